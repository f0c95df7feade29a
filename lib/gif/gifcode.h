// The variable-length-code LZW of GIF image data, for callers that lay out
// the blocks around it themselves. Each call works with state of its own,
// so any number may run at once on different threads (on different images
// and streams).
#ifndef QUENDREL_GIFCODE_H_
#define QUENDREL_GIFCODE_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "agif.h"
#include "status.h"

namespace quendrel {

// Writes the image data of `image`: the LZW minimum code size byte (from the
// image palette's totalcolors), the data sub-blocks and the block terminator.
// An image without pixels gets a clear code and the end code.
// kBadArgument, before a byte is written, for an image without palette or
// with a pixel at or above 2^(minimum code size); kIoError when a write to
// the stream fails; kOutOfMemory when the encoder's tables (about 240 KB,
// released before the call returns) cannot be had. The vector form appends
// to `out`, which is left as it was unless the call succeeds.
Status WriteLWZImage(const GIFImageStruct* image, std::FILE* fp);
Status WriteLWZImage(const GIFImageStruct* image, std::vector<std::uint8_t>* out);

// Reads image data from `fd`, positioned at the minimum code size byte, into
// the already sized pixel storage of `image`, row by row (in interlaced order
// when `interlace` is set). Pixels the data does not reach keep their values;
// the stream is left after the image data's terminator, or at its end.
// kTruncated when the data ends before the image is full, kCorruptData for
// data that cannot be decoded (a code beyond the table, a first code that is
// no literal, a minimum code size above 11), kIoError for a failed read,
// kOutOfMemory when the decoder's tables cannot be had. An image without
// pixels has its data passed over.
Status ReadLWZImage(GIFImageStruct* image, std::FILE* fd);

}  // namespace quendrel

#endif  // QUENDREL_GIFCODE_H_
