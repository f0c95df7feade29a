// The GIF format's constants and rules, shared by the block reader and
// writer and by the LZW encoder and decoder. Internal to the library.
#ifndef QUENDREL_GIF_FORMAT_H_
#define QUENDREL_GIF_FORMAT_H_

#include <array>
#include <cstdint>

namespace quendrel::gif {

// The header: the signature, then the version. Readers take any version;
// the writer writes 89a, whose extensions it uses.
inline constexpr std::array<std::uint8_t, 3> kSignature = {'G', 'I', 'F'};
inline constexpr std::array<std::uint8_t, 6> kHeader89a = {'G', 'I', 'F', '8', '9', 'a'};

// Two-byte numbers are stored low byte first.
constexpr std::uint16_t Word(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(low | high << 8);
}

// Block introducers and labels.
inline constexpr std::uint8_t kExtensionIntroducer = 0x21;
inline constexpr std::uint8_t kGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kCommentLabel = 0xFE;
inline constexpr std::uint8_t kApplicationLabel = 0xFF;
inline constexpr std::uint8_t kImageSeparator = 0x2C;
inline constexpr std::uint8_t kTrailer = 0x3B;
inline constexpr std::uint8_t kBlockTerminator = 0x00;
inline constexpr std::uint8_t kGraphicControlSize = 4;
inline constexpr std::uint8_t kApplicationBlockSize = 11;  // identifier 8 + authentication 3
inline constexpr int kMaxSubBlock = 255;                   // payload bytes of one sub-block

// Logical screen descriptor packed byte.
inline constexpr std::uint8_t kGlobalTableFlag = 0x80;
inline constexpr int kResolutionShift = 4;
inline constexpr std::uint8_t kResolutionMask = 0x07;
inline constexpr std::uint8_t kGlobalSortFlag = 0x08;
// Image descriptor packed byte.
inline constexpr std::uint8_t kLocalTableFlag = 0x80;
inline constexpr std::uint8_t kInterlaceFlag = 0x40;
inline constexpr std::uint8_t kLocalSortFlag = 0x20;
// Colour-table size field of both: the table has 2^(field + 1) entries,
// 3 bytes (red, green, blue) each.
inline constexpr std::uint8_t kTableSizeMask = 0x07;
constexpr int TableEntries(std::uint8_t size_field) {
  return 2 << (size_field & kTableSizeMask);
}
inline constexpr int kMaxTableEntries = TableEntries(kTableSizeMask);
inline constexpr int kMaxTableBytes = 3 * kMaxTableEntries;
// Graphic control packed byte.
inline constexpr std::uint8_t kTransparentFlag = 0x01;
inline constexpr int kDisposalShift = 2;
inline constexpr std::uint8_t kDisposalMask = 0x07;

// The looping application extension: identifier and authentication code,
// and its one data sub-block: the index, then the loop count as a word.
// A second application carries the count the same way; it is read, never
// written.
inline constexpr std::array<std::uint8_t, kApplicationBlockSize> kLoopApplication = {
    'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
inline constexpr std::array<std::uint8_t, kApplicationBlockSize> kLoopApplicationOther = {
    'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'};
inline constexpr std::uint8_t kLoopSubBlockSize = 3;
inline constexpr std::uint8_t kLoopSubBlockIndex = 1;

// LZW: codes grow to 12 bits, so the string table holds 4096 entries; the
// minimum code size is at most 11, which keeps the clear and end codes
// inside it, and is written as 2 at least, also for two-colour images.
inline constexpr int kMaxCodeBits = 12;
inline constexpr int kMaxCodes = 1 << kMaxCodeBits;
inline constexpr int kMaxMinCodeSize = kMaxCodeBits - 1;
inline constexpr int kLeastMinCodeSize = 2;

// Interlaced rows come in four passes: rows 0, 8, 16...; 4, 12...; 2, 6...;
// 1, 3....
inline constexpr int kInterlacePasses = 4;
inline constexpr std::array<std::uint32_t, kInterlacePasses> kPassStart = {0, 4, 2, 1};
inline constexpr std::array<std::uint32_t, kInterlacePasses> kPassStep = {8, 8, 4, 2};

// The rows of an image in the order its data holds them.
class RowOrder {
 public:
  RowOrder(std::uint32_t height, bool interlaced) : height_(height), interlaced_(interlaced) {}

  // The next row, or false when every row has been given.
  bool Next(std::uint32_t* y) {
    if (y_ >= height_) {
      return false;
    }
    *y = y_;
    if (!interlaced_) {
      ++y_;
      return true;
    }
    y_ += kPassStep[pass_];
    // A pass whose first row lies below the image has no rows.
    while (y_ >= height_ && pass_ + 1 < kInterlacePasses) {
      ++pass_;
      y_ = kPassStart[pass_];
    }
    return true;
  }
  // Every row has been given.
  bool Done() const { return y_ >= height_; }

 private:
  std::uint32_t height_;
  bool interlaced_;
  int pass_ = 0;
  std::uint32_t y_ = 0;
};

}  // namespace quendrel::gif

#endif  // QUENDREL_GIF_FORMAT_H_
