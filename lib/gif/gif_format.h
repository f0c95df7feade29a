// Block bytes and labels of the GIF stream that the writer and the reader
// share. Internal to the library.
#ifndef QUENDREL_GIF_FORMAT_H_
#define QUENDREL_GIF_FORMAT_H_

#include <cstdint>

namespace quendrel::gif {

inline constexpr std::uint8_t kExtensionIntroducer = 0x21;
inline constexpr std::uint8_t kGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kApplicationLabel = 0xFF;
inline constexpr std::uint8_t kImageSeparator = 0x2C;
inline constexpr std::uint8_t kTrailer = 0x3B;
inline constexpr std::uint8_t kBlockTerminator = 0x00;
inline constexpr std::uint8_t kGraphicControlSize = 4;

// Logical screen descriptor packed byte.
inline constexpr std::uint8_t kGlobalTableFlag = 0x80;
inline constexpr std::uint8_t kGlobalSortFlag = 0x08;
// Image descriptor packed byte.
inline constexpr std::uint8_t kLocalTableFlag = 0x80;
inline constexpr std::uint8_t kInterlaceFlag = 0x40;
inline constexpr std::uint8_t kLocalSortFlag = 0x20;
// Graphic control packed byte.
inline constexpr std::uint8_t kTransparentFlag = 0x01;

inline constexpr std::uint8_t kTableSizeMask = 0x07;

}  // namespace quendrel::gif

#endif  // QUENDREL_GIF_FORMAT_H_
