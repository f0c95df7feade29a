// Feeds any bytes to the GIF reader: ReadGIF, then ReadImage until it gives
// null, touching every pixel of every image and releasing everything. The
// reader takes a file name, so the input is handed over as a memory file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agif.h"

using namespace quendrel;

namespace {

// Images are sized as their descriptors say, up to 65535 x 65535. Inputs
// that would ask for more than this many bytes of pixels and columns are
// skipped, since running out of storage is the model's fatal exit, not a
// fault of the reader.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (DeclaredPixels(data, size) > kPixelBudget) {
    return 0;
  }
  const std::string& path = MemoryFile();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
    std::abort();
  }

  GIFGlobalStruct* global = nullptr;
  std::FILE* fp = ReadGIF(&global, path.c_str());
  if (fp == nullptr) {
    if (global != nullptr) {
      std::abort();
    }
    return 0;
  }
  unsigned sum = 0;
  while (GIFImageStruct* image = ReadImage(global, fp)) {
    if ((image->width == 0) != (image->pixels == nullptr)) {
      std::abort();
    }
    for (unsigned x = 0; x < image->width; ++x) {
      for (unsigned y = 0; y < image->height; ++y) {
        sum += image->pixels[x][y];
      }
    }
    if (image->palette != nullptr && image->palette != global->palette) {
      if (image->palette->totalcolors < 2 || image->palette->totalcolors > 256) {
        std::abort();
      }
      DeallocatePalette(image->palette);
    }
    DeallocateImage(image);
  }
  std::fclose(fp);
  DeallocateGlobal(global);
  pixel_sum = sum;
  return 0;
}
