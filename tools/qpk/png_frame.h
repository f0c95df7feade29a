// PNG pictures of sprite frames and contact sheets, through libspng.
//
// A frame is written as an 8-bit indexed PNG whose palette index is the pixel
// code itself, so no code is ever lost, and whose palette shows each code in
// the colour a reference character gives it. Reading takes any indexed PNG
// (bit depth 1 to 8, interlaced or not) and refuses everything else with a
// sentence naming the problem, and the pixel where there is one.
#ifndef QUENDREL_TOOLS_QPK_PNG_FRAME_H_
#define QUENDREL_TOOLS_QPK_PNG_FRAME_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qpk {

using Rgb = std::array<std::uint8_t, 3>;
using PngPalette = std::array<Rgb, 256>;

// The largest picture a frame record can hold.
inline constexpr int kMaxFrameSide = 127;

// An indexed picture, top row first.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  PngPalette palette{};
  int palette_size = 0;  // entries the PNG's palette has
};

// An 8-bit indexed PNG of `picture` (width and height 1 or more) with all 256
// palette entries; index 0 is fully transparent when `transparent_zero`.
// Returns false when the encoder fails.
bool EncodeIndexedPng(const IndexedPicture& picture, bool transparent_zero,
                      std::vector<std::uint8_t>* png);

// A truecolour PNG of `rgb` (width * height * 3 bytes, top row first).
bool EncodeRgbPng(int width, int height, const std::vector<std::uint8_t>& rgb,
                  std::vector<std::uint8_t>* png);

// Reads the PNG in `data` as a frame picture. Returns an empty string on
// success; otherwise what is wrong, without the file's name: damaged or not a
// PNG, not indexed, larger than a frame can hold (naming the first pixel that
// does not fit), or a pixel whose index lies beyond the PNG's own palette.
// Never decodes more than a frame's worth of pixels, whatever the header says.
std::string DecodeFramePng(const std::uint8_t* data, std::size_t size, IndexedPicture* picture);

}  // namespace qpk

#endif  // QUENDREL_TOOLS_QPK_PNG_FRAME_H_
