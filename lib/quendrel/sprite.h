// Sprite files ("player.qpk", "portrait.qpk"): a frame count, a table of frame
// record sizes, then the frame records, all numbers little-endian.
//
//   offset 0                 int16  frametotal
//   offset 2                 int16  framesizes[frametotal]   record length in bytes
//   offset 2 + 2*frametotal         frame records, frame 0 first
//
// A frame record is four signed bytes width, height, offx, offy, then
// width*height pixel codes, bottom row of the picture first, each row left to
// right.
//
// The readers never reach outside the file's real frame records: a frame the
// table does not cover, a header the file ends inside, or a width or height
// byte of 128 or more is reported to the caller instead.
#ifndef QUENDREL_SPRITE_H_
#define QUENDREL_SPRITE_H_

#include <cstdint>
#include <cstdio>
#include <vector>

namespace quendrel {

struct FrameTableStruct {
  std::int16_t frametotal;               // declared count; a negative count reads as 0
  std::vector<std::int16_t> framesizes;  // the sizes the file really holds (at most frametotal)
  long filepos;                          // where the record of frame 0 begins
};

struct FrameHeaderStruct {
  std::int8_t width;
  std::int8_t height;
  std::int8_t offx;
  std::int8_t offy;
};

// Reads the count and the size table of a sprite file positioned at its start.
// When the file ends inside the table, framesizes holds only the complete
// entries and frames beyond them cannot be sought.
FrameTableStruct ReadFrameTable(std::FILE* qpk);

// Positions `qpk` at the record of `frame`. Returns false, without moving in a
// way the caller may rely on, when the table has no such frame (negative,
// at or beyond the sizes held) or a size in front of it is negative.
bool SeekFrame(std::FILE* qpk, const FrameTableStruct* table, std::int16_t frame);

// Reads the four header bytes of the record at the current position into
// `header`, leaving the file at the first pixel byte. Returns false when the
// file ends inside the header or width or height is negative (128..255).
bool ReadFrameHeader(std::FILE* qpk, FrameHeaderStruct* header);

}  // namespace quendrel

#endif  // QUENDREL_SPRITE_H_
