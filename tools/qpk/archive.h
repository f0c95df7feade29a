// A sprite file as a directory an artist can work in, and back:
//
//   frames.json      the count, and for each frame its number, size, offsets,
//                    what it shows, and whatever else the file's bytes need
//   frame-NNN.png    one indexed PNG per frame that has pixels: palette index
//                    = pixel code, palette colours = the sample character's
//   trailing.bin     bytes after the last frame, when the file has any
//
// Packing a directory that was unpacked and not changed gives back the
// original file byte for byte, damaged or not.
#ifndef QUENDREL_TOOLS_QPK_ARCHIVE_H_
#define QUENDREL_TOOLS_QPK_ARCHIVE_H_

#include <string>
#include <vector>

#include "qpk_common.h"

namespace qpk {

// The largest sprite file or frames.json the commands read.
inline constexpr std::size_t kMaxInputBytes = 64u << 20;

// Writes the frames of `bytes` (read from `name`) into `dir`, which is made
// when missing. Returns the problems, one sentence each naming the file;
// empty on success.
std::vector<std::string> Unpack(const Bytes& bytes, const std::string& name,
                                const std::string& dir);

// Builds the sprite file described by `dir` into `out`. Returns the
// problems, one line each naming the file, the frame and, for a pixel, the
// pixel; `out` is filled only when there are none.
std::vector<std::string> Pack(const std::string& dir, Bytes* out);

// The name of frame `frame`'s picture: "frame-007.png".
std::string FramePngName(int frame);

}  // namespace qpk

#endif  // QUENDREL_TOOLS_QPK_ARCHIVE_H_
