// A sprite file held in memory: read once (from a file or from bytes), its
// frame table checked once, then shared read-only by any number of threads.
//
// The file's layout (all numbers little-endian):
//   offset 0                 int16  frametotal
//   offset 2                 int16  framesizes[frametotal]   record length in bytes
//   offset 2 + 2*frametotal         frame records, frame 0 first
// A frame record is four signed bytes width, height, offx, offy, then
// width*height pixel codes, bottom row of the picture first, each row left to
// right. Records are located through the size table only.
#ifndef QUENDREL_SPRITE_SET_H_
#define QUENDREL_SPRITE_SET_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "status.h"

namespace quendrel {

// Bounds a caller sets before a sprite file is read.
struct SpriteLimitsStruct {
  std::size_t maxbytes = 64u << 20;  // a larger file is refused (kLimitExceeded)
};

// One frame record as found in the set. `codes` points into the set and holds
// `stored` pixel codes, bottom row of the picture first, each row left to
// right; `stored` is less than width * height when the file ends inside the
// frame's pixels (the rest are drawn as missing).
struct SpriteFrameStruct {
  std::int8_t width;   // 0..127
  std::int8_t height;  // 0..127
  std::int8_t offx;
  std::int8_t offy;
  const std::uint8_t* codes;
  std::size_t stored;
};

enum class FrameState : std::uint8_t {
  kPresent,  // header read; pixels possibly cut short (stored < width * height)
  kMissing,  // the file declares fewer frames (or a negative frame number)
  kDamaged,  // declared, but its table entry, position or header is not there
};

// An entry of SpriteSetStruct::offsets for a frame behind a negative size
// entry: nothing says where its record starts.
inline constexpr std::size_t kUnlocated = static_cast<std::size_t>(-1);

struct SpriteSetStruct {
  std::vector<std::uint8_t> bytes;  // the whole file
  std::int16_t frametotal = 0;      // declared frame count; a negative count reads as 0
  // Start of each frame record the table locates: one entry per complete size
  // entry the file holds (fewer than frametotal when the file ends inside the
  // table), kUnlocated behind a negative size.
  std::vector<std::size_t> offsets;
};

// Takes a copy of `size` bytes of a sprite file. Any bytes make a set: what the
// file lacks shows when a frame is looked up. kLimitExceeded above
// limits.maxbytes, kOutOfMemory when the copy cannot be made; on failure the
// set is left empty.
Status LoadSpriteSet(const std::uint8_t* data, std::size_t size, SpriteSetStruct* set,
                     const SpriteLimitsStruct& limits = {});
// Reads the whole named file. kIoError (errno kept) when it cannot be opened,
// is a directory, or a read fails part-way: a read error is never taken for
// the end of the data.
Status ReadSpriteSet(const char* filename, SpriteSetStruct* set,
                     const SpriteLimitsStruct& limits = {});
// The same for a stream open for reading, read from where it stands to its
// end; the caller closes it.
Status ReadSpriteSet(std::FILE* file, SpriteSetStruct* set, const SpriteLimitsStruct& limits = {});

// Calls visit(x, y, code) for every pixel of `frame`, (0, 0) being its
// top-left corner, in the order the file stores them: rows from the bottom
// of the picture up, each left to right. `code` is the pixel's code, or -1
// where the file ends before the pixel. `Frame` is SpriteFrameStruct, or a
// record with the same width, height, codes and stored.
template <typename Frame, typename Visit>
void ForEachFramePixel(const Frame& frame, Visit visit) {
  std::size_t i = 0;
  for (int y = frame.height - 1; y >= 0; --y) {
    for (int x = 0; x < frame.width; ++x, ++i) {
      visit(x, y, i < frame.stored ? int{frame.codes[i]} : -1);
    }
  }
}

// Looks up frame `frame`; fills `out` when the result is kPresent. Only reads
// the set, so any number of threads may look up frames of one set at once.
FrameState GetSpriteFrame(const SpriteSetStruct& set, int frame, SpriteFrameStruct* out);

}  // namespace quendrel

#endif  // QUENDREL_SPRITE_SET_H_
