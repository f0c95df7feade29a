// The image model: record creation, release and pixel storage sizing.

#include "agif.h"

#include <cstdlib>
#include <cstring>

namespace quendrel {

void FatalError(const char* msg) {
  std::printf("%s\n", msg);
  std::exit(1);
}

GIFGlobalStruct* AllocateGlobal() {
  auto* global = static_cast<GIFGlobalStruct*>(std::malloc(sizeof(GIFGlobalStruct)));
  if (global == nullptr) {
    return nullptr;
  }
  global->width = 0;
  global->height = 0;
  global->bgcolor = 0;
  global->resolution = 8;
  global->palette = nullptr;
  return global;
}

GIFImageStruct* AllocateImage() {
  auto* image = static_cast<GIFImageStruct*>(std::malloc(sizeof(GIFImageStruct)));
  if (image == nullptr) {
    return nullptr;
  }
  image->xoff = 0;
  image->yoff = 0;
  image->width = 0;
  image->height = 0;
  image->interlace = 0;
  image->disposal = 0;
  image->transparent = -1;
  image->delay = 1000;
  image->palette = nullptr;
  image->pixels = nullptr;
  return image;
}

GIFPaletteStruct* AllocatePalette() {
  // calloc gives the 256 black entries, totalcolors 0 and sorted 0 at once.
  return static_cast<GIFPaletteStruct*>(std::calloc(1, sizeof(GIFPaletteStruct)));
}

void DeallocateGlobal(GIFGlobalStruct* global) {
  if (global == nullptr) {
    return;
  }
  DeallocatePalette(global->palette);
  std::free(global);
}

void DeallocateImage(GIFImageStruct* image) {
  if (image == nullptr) {
    return;
  }
  if (image->pixels != nullptr) {
    for (unsigned x = 0; x < image->width; ++x) {
      std::free(image->pixels[x]);
    }
    std::free(image->pixels);
  }
  std::free(image);
}

void DeallocatePalette(GIFPaletteStruct* palette) {
  std::free(palette);
}

void SetImageWidth(GIFImageStruct* image, std::uint16_t width) {
  if (width == image->width) {
    return;
  }
  // A request for no columns counts as one that got no storage.
  auto** columns = width == 0
                       ? nullptr
                       : static_cast<std::uint8_t**>(std::malloc(width * sizeof(std::uint8_t*)));
  if (columns == nullptr) {
    FatalError("Can't Set Width1");
  }
  const unsigned old_width = image->width;
  for (unsigned x = 0; x < width; ++x) {
    if (x < old_width) {
      // The column keeps its height, so the old block serves unchanged.
      columns[x] = image->pixels[x];
      continue;
    }
    columns[x] = nullptr;
    if (image->height > 0) {
      columns[x] = static_cast<std::uint8_t*>(std::calloc(image->height, 1));
      if (columns[x] == nullptr) {
        FatalError("Can't Set Width2");
      }
    }
  }
  for (unsigned x = width; x < old_width; ++x) {
    std::free(image->pixels[x]);
  }
  std::free(image->pixels);
  image->pixels = columns;
  image->width = width;
}

void SetImageHeight(GIFImageStruct* image, std::uint16_t height) {
  if (height == image->height) {
    return;
  }
  // The columns hang off the column array, so there is nothing to resize
  // without one.
  if (image->width == 0 || image->pixels == nullptr) {
    FatalError("Can't Set Height1");
  }
  const unsigned old_height = image->height;
  for (unsigned x = 0; x < image->width; ++x) {
    std::uint8_t* column = nullptr;
    if (height > 0) {
      column = static_cast<std::uint8_t*>(std::malloc(height));
      if (column == nullptr) {
        FatalError("Can't Set Height2");
      }
      const unsigned kept = height < old_height ? height : old_height;
      if (kept > 0) {
        std::memcpy(column, image->pixels[x], kept);
      }
      std::memset(column + kept, 0, height - kept);
    }
    std::free(image->pixels[x]);
    image->pixels[x] = column;
  }
  image->height = height;
}

}  // namespace quendrel
