// The LZW coder as the block writer and reader use it: image data to and
// from the library's byte sinks and sources. Internal to the library.
#ifndef QUENDREL_LZW_H_
#define QUENDREL_LZW_H_

#include "agif.h"
#include "gif_stream.h"
#include "status.h"

namespace quendrel::gif {

// kBadArgument when the image cannot be encoded: no palette, or a pixel at
// or above 2^(minimum code size), which a decoder would take for a control
// code or a string not yet made. Looks at every pixel; writes nothing.
Status CheckEncodable(const GIFImageStruct* image);

// Writes the image data of an image that CheckEncodable accepted: the
// minimum code size byte, the data sub-blocks and the terminator. The
// sink's status, or kOutOfMemory when the encoder's tables cannot be had.
Status EncodeImageData(const GIFImageStruct* image, ByteSink& sink);

// Reads image data, from the minimum code size byte on, into the already
// sized pixels of `image`. Pixels the data does not reach keep their
// values. kTruncated when the data ends before the image is full (or
// before its terminator), kCorruptData for codes that cannot be decoded,
// kIoError for a failed read, kOutOfMemory when the decoder's tables cannot
// be had. Unless the source ended, it is left after the data's terminator.
Status DecodeImageData(GIFImageStruct* image, ByteSource& source);

}  // namespace quendrel::gif

#endif  // QUENDREL_LZW_H_
