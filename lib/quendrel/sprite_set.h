// A sprite file held in memory: read once (from a file or from bytes), its
// frame table checked once, then shared read-only by any number of threads.
//
// (Contract header: the implementation lands with the rendering work.)
#ifndef QUENDREL_SPRITE_SET_H_
#define QUENDREL_SPRITE_SET_H_

#include <cstddef>
#include <cstdint>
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

struct SpriteSetStruct {
  std::vector<std::uint8_t> bytes;  // the whole file
  std::int16_t frametotal = 0;      // declared frame count; a negative count reads as 0
  std::vector<std::size_t> offsets; // start of each frame record the table locates
  // Implementation may add private bookkeeping; callers use the functions below.
};

// Takes a copy of `size` bytes of a sprite file.
Status LoadSpriteSet(const std::uint8_t* data, std::size_t size, SpriteSetStruct* set,
                     const SpriteLimitsStruct& limits = {});
// Reads the whole named file. kIoError (errno kept) when it cannot be opened,
// is a directory, or a read fails part-way: a read error is never taken for
// the end of the data.
Status ReadSpriteSet(const char* filename, SpriteSetStruct* set,
                     const SpriteLimitsStruct& limits = {});

// Looks up frame `frame`; fills `out` when the result is kPresent.
FrameState GetSpriteFrame(const SpriteSetStruct& set, int frame, SpriteFrameStruct* out);

}  // namespace quendrel

#endif  // QUENDREL_SPRITE_SET_H_
