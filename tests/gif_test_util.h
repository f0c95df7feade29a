// Helpers shared by the tests of the GIF library: the owners of the
// library's records (the one place that releases them for tests), and
// seeded images and palettes. Brings test_util.h along.
#ifndef QUENDREL_TESTS_GIF_TEST_UTIL_H_
#define QUENDREL_TESTS_GIF_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "agif.h"
#include "test_util.h"

using namespace quendrel;

namespace testutil {

struct ImageDeleter {
  void operator()(GIFImageStruct* image) const { DeallocateImage(image); }
};
struct GlobalDeleter {
  void operator()(GIFGlobalStruct* global) const { DeallocateGlobal(global); }
};
struct PaletteDeleter {
  void operator()(GIFPaletteStruct* palette) const { DeallocatePalette(palette); }
};
using ImagePtr = std::unique_ptr<GIFImageStruct, ImageDeleter>;
using GlobalPtr = std::unique_ptr<GIFGlobalStruct, GlobalDeleter>;
using PalettePtr = std::unique_ptr<GIFPaletteStruct, PaletteDeleter>;

// An image of the given size whose pixels are given row by row (or all 0).
inline ImagePtr MakeImage(std::uint16_t width, std::uint16_t height, GIFPaletteStruct* palette,
                          const Bytes& rows = {}) {
  ImagePtr image(AllocateImage());
  image->palette = palette;
  SetImageWidth(image.get(), width);
  if (width > 0) {
    SetImageHeight(image.get(), height);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    image->pixels[i % width][i / width] = rows[i];
  }
  return image;
}

// A palette of `colors` entries; the entries come from `seed`.
inline PalettePtr MakePalette(int colors, std::uint32_t seed = 1) {
  PalettePtr palette(AllocatePalette());
  palette->totalcolors = static_cast<std::int16_t>(colors);
  std::mt19937 rng(seed);
  for (RGBStruct& c : palette->color) {
    c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
         static_cast<std::uint8_t>(rng())};
  }
  return palette;
}

}  // namespace testutil

#endif  // QUENDREL_TESTS_GIF_TEST_UTIL_H_
