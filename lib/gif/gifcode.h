// The variable-length-code LZW of GIF image data. The encoder and the decoder
// each keep one process-wide set of working state and tables, reset at the
// start of every image: one image is coded at a time, and neither is
// re-entrant.
#ifndef QUENDREL_GIFCODE_H_
#define QUENDREL_GIFCODE_H_

#include <cstdio>

#include "agif.h"

namespace quendrel {

// Writes the image data of `image`: the LZW minimum code size byte (from the
// image palette's totalcolors), the data sub-blocks and the block terminator.
// An image without pixels gets a clear code and the end code. An image
// without palette, or with a pixel at or above 2^(minimum code size), stops
// the program through FatalError before a byte is written. Obtains no storage.
void WriteLWZImage(GIFImageStruct* image, std::FILE* fp);

// Reads image data from `fd`, positioned at the minimum code size byte, into
// the already sized pixel storage of `image`, row by row (in interlaced order
// when `interlace` is set). Pixels the data does not reach keep their values.
// Data that cannot be decoded (a code beyond the table, a minimum code size
// above 11) ends the image where it stands, and an image without pixels has
// its data passed over; the stream is always left after the image data's
// terminator, or at its end. Obtains no storage.
void ReadLWZImage(GIFImageStruct* image, std::FILE* fd);

}  // namespace quendrel

#endif  // QUENDREL_GIFCODE_H_
