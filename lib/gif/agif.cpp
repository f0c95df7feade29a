// The image model: record creation, release and pixel storage sizing.

#include "agif.h"

#include <cstdlib>
#include <cstring>

namespace quendrel {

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
    // From the last column back: the allocator sets the last few blocks
    // released aside for reuse as they are, and those, allocated last, lie at
    // the top of its heap. The storage below them then stays with the
    // process for the next image instead of going back to the system and
    // being faulted in again, page by page, when the next image is sized.
    for (unsigned x = image->width; x-- > 0;) {
      std::free(image->pixels[x]);
    }
    std::free(image->pixels);
  }
  std::free(image);
}

void DeallocatePalette(GIFPaletteStruct* palette) {
  std::free(palette);
}

Status SetImageWidth(GIFImageStruct* image, std::uint16_t width) {
  if (image == nullptr) {
    return Status::kBadArgument;
  }
  if (width == image->width) {
    return Status::kOk;
  }
  if (width == 0) {
    // Storage of zero bytes is never allocated, so an image cannot be
    // narrowed to nothing.
    return Status::kBadArgument;
  }
  auto** columns = static_cast<std::uint8_t**>(std::malloc(width * sizeof(std::uint8_t*)));
  if (columns == nullptr) {
    return Status::kOutOfMemory;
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
        // Back to the image as it was: only the new columns are released.
        for (unsigned n = old_width; n < x; ++n) {
          std::free(columns[n]);
        }
        std::free(columns);
        return Status::kOutOfMemory;
      }
    }
  }
  for (unsigned x = width; x < old_width; ++x) {
    std::free(image->pixels[x]);
  }
  std::free(image->pixels);
  image->pixels = columns;
  image->width = width;
  return Status::kOk;
}

Status SetImageHeight(GIFImageStruct* image, std::uint16_t height) {
  if (image == nullptr) {
    return Status::kBadArgument;
  }
  if (height == image->height) {
    return Status::kOk;
  }
  // The columns hang off the column array, so there is nothing to resize
  // without one.
  if (image->width == 0 || image->pixels == nullptr) {
    return Status::kBadArgument;
  }
  const unsigned width = image->width;
  const unsigned old_height = image->height;
  if (height == 0) {
    for (unsigned x = 0; x < width; ++x) {
      std::free(image->pixels[x]);
      image->pixels[x] = nullptr;
    }
    image->height = 0;
    return Status::kOk;
  }
  // Every new column is obtained before any old one is given up, so that
  // running out of storage half-way leaves the image as it was.
  auto** columns = static_cast<std::uint8_t**>(std::malloc(width * sizeof(std::uint8_t*)));
  if (columns == nullptr) {
    return Status::kOutOfMemory;
  }
  for (unsigned x = 0; x < width; ++x) {
    std::uint8_t* column = static_cast<std::uint8_t*>(std::malloc(height));
    if (column == nullptr) {
      for (unsigned n = 0; n < x; ++n) {
        std::free(columns[n]);
      }
      std::free(columns);
      return Status::kOutOfMemory;
    }
    const unsigned kept = height < old_height ? height : old_height;
    if (kept > 0) {
      std::memcpy(column, image->pixels[x], kept);
    }
    std::memset(column + kept, 0, height - kept);
    columns[x] = column;
  }
  for (unsigned x = 0; x < width; ++x) {
    std::free(image->pixels[x]);
  }
  std::free(image->pixels);
  image->pixels = columns;
  image->height = height;
  return Status::kOk;
}

}  // namespace quendrel
