// Feeds any bytes to the GIF reader, both forms: from memory with a reader
// record and limits, and from a file (a memory file) without one. Each reads
// ReadGIF, then ReadImage until it gives null, touching every pixel of every
// image and releasing everything; where the limits did not stop the memory
// form, both forms must give the same images.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "agif.h"

using namespace quendrel;

namespace {

// Images are sized as their descriptors say, up to 65535 x 65535. The form
// without a reader record reads with the default limits, so inputs that
// would ask it for more than this many bytes of pixels and columns are not
// given to it.
constexpr std::uint64_t kPixelBudget = 1u << 18;
// A column is a block of its own; its allocation counts as this many pixels.
constexpr std::uint64_t kColumnCost = 64;

// Walks the blocks the way ReadImage does and adds up what the images ask
// for. Every image's data ends at its first empty sub-block, whatever the
// decoder made of it.
std::uint64_t DeclaredPixels(const std::uint8_t* data, std::size_t size) {
  auto byte = [&](std::size_t at) -> unsigned { return at < size ? data[at] : 0; };
  auto skip_blocks = [&](std::size_t at) {
    while (at < size && data[at] != 0) {
      at += 1u + data[at];
    }
    return at + 1;
  };
  std::size_t at = 13;
  if (byte(10) & 0x80) {
    at += 3u * (2u << (byte(10) & 7));
  }
  std::uint64_t total = 0;
  while (at < size) {
    if (data[at] == 0x21) {
      at = skip_blocks(at + 2);
    } else if (data[at] == 0x2C) {
      const std::uint64_t width = byte(at + 5) | byte(at + 6) << 8;
      const std::uint64_t height = byte(at + 7) | byte(at + 8) << 8;
      if (width > 0 && height > 0) {
        total += width * height + width * kColumnCost;
      }
      const unsigned packed = byte(at + 9);
      at += 10;
      if (packed & 0x80) {
        at += 3u * (2u << (packed & 7));
      }
      at = skip_blocks(at + 1);
    } else {
      ++at;
    }
  }
  return total;
}

// Keeps the pixel reads from being optimised away.
volatile unsigned pixel_sum;

// One memory file for the whole run; every ReadGIF opens it afresh.
const std::string& MemoryFile() {
  static const std::string path = [] {
    const int fd = memfd_create("read_gif_fuzz", 0);
    if (fd < 0) {
      std::abort();
    }
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

// The pixels of every image read, row by row, one vector per image.
using Pictures = std::vector<std::vector<std::uint8_t>>;

void Keep(GIFGlobalStruct* global, GIFImageStruct* image, Pictures* pictures) {
  if ((image->width == 0) != (image->pixels == nullptr)) {
    std::abort();
  }
  std::vector<std::uint8_t> pixels;
  for (unsigned y = 0; y < image->height; ++y) {
    for (unsigned x = 0; x < image->width; ++x) {
      pixels.push_back(image->pixels[x][y]);
    }
  }
  pictures->push_back(std::move(pixels));
  if (image->palette != nullptr && image->palette != global->palette) {
    if (image->palette->totalcolors < 2 || image->palette->totalcolors > 256) {
      std::abort();
    }
    DeallocatePalette(image->palette);
  }
  DeallocateImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GIFReaderStruct reader;
  reader.limits.maxpixels = kPixelBudget / 4;
  reader.limits.maxframes = 16;
  GIFGlobalStruct* global = nullptr;
  ReadGIF(&global, data, size, &reader);
  Pictures from_memory;
  while (GIFImageStruct* image = ReadImage(global, &reader)) {
    Keep(global, image, &from_memory);
  }
  DeallocateGlobal(global);
  if (reader.position > size || reader.frames != from_memory.size()) {
    std::abort();
  }

  if (DeclaredPixels(data, size) > kPixelBudget) {
    return 0;
  }
  const std::string& path = MemoryFile();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
    std::abort();
  }
  global = nullptr;
  std::FILE* fp = ReadGIF(&global, path.c_str());
  if (fp == nullptr) {
    if (global != nullptr) {
      std::abort();
    }
    return 0;
  }
  Pictures from_file;
  while (GIFImageStruct* image = ReadImage(global, fp)) {
    Keep(global, image, &from_file);
  }
  std::fclose(fp);
  DeallocateGlobal(global);
  if (reader.status != Status::kLimitExceeded && reader.status != Status::kOutOfMemory &&
      from_file != from_memory) {
    std::abort();
  }
  unsigned sum = 0;
  for (const auto& pixels : from_file) {
    for (std::uint8_t v : pixels) {
      sum += v;
    }
  }
  pixel_sum = sum;
  return 0;
}
