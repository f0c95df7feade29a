// The GIF image library: an in-memory model of a GIF picture, a GIF89a
// writer, a GIF reader, and palette and image utilities.
//
// Conventions that hold for the whole interface:
//  - Records are plain structs made by the Allocate* operations and released
//    by the matching Deallocate* operation; a null pointer means "none".
//  - A screen record (GIFGlobalStruct) owns its palette. An image record
//    (GIFImageStruct) borrows its palette, usually the screen's very record,
//    and owns its pixel storage. A palette held by no screen is released by
//    its holder with DeallocatePalette.
//  - Pixels are stored by columns: pixels[x][y] is column x (0 leftmost), row y
//    (0 at the top). Every column is a block of its own. Size an image with
//    SetImageWidth, then SetImageHeight.
//  - Storage of zero bytes is never allocated: an empty column array or an
//    empty column is a null pointer.
//  - Nothing here ends the process or prints: an operation that can fail
//    returns a Status (status.h), and leaves its records as they were when it
//    refuses its arguments or runs out of storage.
//  - The library keeps no state between calls: records, streams and byte
//    vectors are the caller's. Different threads may call it at once on
//    different records, streams and vectors; a record only read by the calls
//    (a screen or palette handed to the writer) may be shared by them.
//  - Numbers in GIF streams are little-endian.
#ifndef QUENDREL_AGIF_H_
#define QUENDREL_AGIF_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "status.h"

namespace quendrel {

struct RGBStruct {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

struct GIFPaletteStruct {
  RGBStruct color[256];      // all entries always exist; black after AllocatePalette
  std::int16_t totalcolors;  // entries in use, from index 0; 0..256
  std::uint8_t sorted;       // non-zero: ordered by importance (the GIF sort flag)
};

struct GIFImageStruct {
  std::uint16_t xoff;         // column of the screen at which the left edge lies
  std::uint16_t yoff;         // row of the screen at which the top edge lies
  std::uint16_t width;        // changed only through SetImageWidth
  std::uint16_t height;       // changed only through SetImageHeight
  std::int8_t interlace;      // non-zero: rows stored in the four-pass order
  std::uint8_t disposal;      // GIF89a disposal method 0..7
  std::int16_t transparent;   // transparent palette index, or -1 for none
  std::uint16_t delay;        // hundredths of a second
  GIFPaletteStruct* palette;  // borrowed; null for none
  std::uint8_t** pixels;      // width column pointers, each height bytes; owned
};

struct GIFGlobalStruct {
  std::uint16_t width;  // logical screen size
  std::uint16_t height;
  std::uint8_t bgcolor;       // background colour index
  std::uint8_t resolution;    // colour-resolution field; default 8 is written as 0
  GIFPaletteStruct* palette;  // global colour table; null for none; owned
};

using RGBtype = RGBStruct;
using gifpaltype = GIFPaletteStruct;
using gifimgtype = GIFImageStruct;
using gifglbltype = GIFGlobalStruct;

// ---- Image model ----------------------------------------------------------

// New records with their defaults, or null when no storage is available.
// Screen: 0 x 0, bgcolor 0, resolution 8, no palette.
// Image: offsets 0, 0 x 0, not interlaced, disposal 0, transparent -1,
//        delay 1000, no palette, no pixels.
// Palette: 256 black entries, totalcolors 0, sorted 0.
GIFGlobalStruct* AllocateGlobal();
GIFImageStruct* AllocateImage();
GIFPaletteStruct* AllocatePalette();

// Release a record; null does nothing. DeallocateGlobal also releases the
// screen's palette; DeallocateImage releases the pixels but never the palette.
void DeallocateGlobal(GIFGlobalStruct* global);
void DeallocateImage(GIFImageStruct* image);
void DeallocatePalette(GIFPaletteStruct* palette);

// Resize the pixel storage. Pixels inside both the old and the new extent
// keep their place; rows added by SetImageHeight are 0. kBadArgument when
// the width is set to 0 from above 0 or the height is changed at width 0
// (or `image` is null), kOutOfMemory when storage runs out; the image is
// then unchanged.
Status SetImageWidth(GIFImageStruct* image, std::uint16_t width);
Status SetImageHeight(GIFImageStruct* image, std::uint16_t height);

// ---- GIF89a writer --------------------------------------------------------
// Calling order: WriteGlobal; WriteNSLoop when the picture loops; WriteImage
// for each image, with the same screen record; EndGIF.
//
// Each operation comes in two forms with the same bytes: one writes to a
// stdio stream, the other appends to a byte vector. A vector call that
// fails leaves the vector as it was; a stream call may have handed part of
// its bytes to the stream. kIoError: a write to the stream failed;
// kOutOfMemory: the vector or the encoder's tables could not grow;
// kBadArgument: a null record, stream or vector, or an image the writer
// refuses (see WriteImage).

// Header "GIF89a", logical screen descriptor and, when the screen has a
// palette, the global colour table.
Status WriteGlobal(const GIFGlobalStruct* global, std::FILE* fp);
Status WriteGlobal(const GIFGlobalStruct* global, std::vector<std::uint8_t>* out);
// The looping application extension with `loop` repetitions (0: forever).
Status WriteNSLoop(std::uint16_t loop, std::FILE* fp);
Status WriteNSLoop(std::uint16_t loop, std::vector<std::uint8_t>* out);
// Graphic control extension, image descriptor, a local colour table when the
// image's palette is not the screen's palette record, and the LZW image data.
// An image of width or height 0 (which decoders refuse), without palette, or
// with a pixel at or above 2^(minimum code size) (which a decoder would take
// for a control code) is refused with kBadArgument before any of its bytes
// is written.
Status WriteImage(const GIFGlobalStruct* global, const GIFImageStruct* image, std::FILE* fp);
Status WriteImage(const GIFGlobalStruct* global, const GIFImageStruct* image,
                  std::vector<std::uint8_t>* out);
// The first 2^(CountPaletteBits + 1) entries of the palette, 3 bytes each.
Status WritePalette(const GIFPaletteStruct* palette, std::FILE* fp);
// The colour-table size field 0..7 for the palette's totalcolors.
std::uint8_t CountPaletteBits(const GIFPaletteStruct* palette);
// Writes the trailer and closes the stream. Returns 0 when every write to the
// stream and the close succeeded, EOF otherwise.
int EndGIF(std::FILE* fp);
// Appends the trailer.
Status EndGIF(std::vector<std::uint8_t>* out);

// ---- Palette and image utilities ------------------------------------------

// Copies totalcolors, sorted and the used entries of `src` into `dest`.
void CopyPalette(GIFPaletteStruct* dest, GIFPaletteStruct* src);
// The entry of all 256 nearest to the colour (sum of squared differences),
// skipping index `ignore`; lowest index on ties.
std::int16_t ClosestColor(GIFPaletteStruct* palette, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue, std::int16_t ignore);
// The first used entry equal to the colour, or -1.
std::int16_t ExactColor(GIFPaletteStruct* palette, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue);
// Exchanges the pixel values `first` and `second` throughout the image.
void SwapColors(GIFImageStruct* image, std::int16_t first, std::int16_t second);
// Sets every pixel equal to `oldc` to `newc`.
void RemapColors(GIFImageStruct* image, std::int16_t oldc, std::int16_t newc);
// Copies the window (xlow..xhigh, ylow..yhigh) of `src` to (xoff, yoff) of
// `dest`, clipped to `dest`.
void CopyImage(GIFImageStruct* dest, GIFImageStruct* src, std::uint16_t xoff, std::uint16_t yoff,
               std::uint16_t xlow, std::uint16_t ylow, std::uint16_t xhigh, std::uint16_t yhigh);
// Draws `src` at its own offsets into `dest`, leaving out its transparent index.
void DrawImage(GIFImageStruct* dest, GIFImageStruct* src);

// ---- GIF reader -----------------------------------------------------------
// Calling order: ReadGIF; ReadImage until it returns null; fclose the stream
// (stream form); DeallocateImage each image, DeallocatePalette each local
// palette (an image palette that is not the screen's), DeallocateGlobal the
// screen.
//
// The reader takes files from anywhere. A reader record (GIFReaderStruct)
// carries the caller's limits, which are checked before any storage is
// obtained, and brings back what the file held beside its images and the
// first damage met. The forms without one read with the default limits and
// report nothing: damaged data ends the image where it stands, with the
// pixels already read kept, and the image comes back all the same.

// Bounds on what one file may make the reader allocate. The defaults admit
// every GIF met in practice and refuse a few bytes claiming a gigapixel.
struct GIFLimitsStruct {
  std::uint16_t maxwidth = 65535;              // image width
  std::uint16_t maxheight = 65535;             // image height
  std::uint64_t maxpixels = 1ull << 27;        // width x height of one image (128 Mi)
  std::uint32_t maxframes = 100000;            // images in one file
  std::uint32_t maxextensionbytes = 1u << 20;  // comment and application bytes kept
};

// An application extension other than the looping one, as found.
struct GIFApplicationStruct {
  std::string identifier;          // its 8 identifier and 3 authentication bytes
  std::vector<std::uint8_t> data;  // its sub-blocks' payloads, one after the other
  std::uint32_t before_image;      // the number of images read before it
};

// A comment extension, its sub-blocks joined.
struct GIFCommentStruct {
  std::string text;
  std::uint32_t before_image;  // the number of images read before it
};

struct GIFReaderStruct {
  GIFLimitsStruct limits;  // set before ReadGIF

  // The first problem met, kOk while there is none (one that stops the
  // reading replaces damage met before it). kIoError: the file could
  // not be opened or a read failed; kCorruptData: no GIF header, or image
  // data that cannot be decoded; kTruncated: the data end before what they
  // announce (inside a block, before an image is full, or without the
  // trailer); kLimitExceeded: an image beyond the limits (it is not read,
  // nor is anything after it); kOutOfMemory: storage ran out (nothing more
  // is read). Pixels not reached by damaged image data are 0.
  Status status = Status::kOk;

  // What the file holds beside its images, as far as it has been read.
  std::int32_t loop = -1;  // repetitions from the looping extension (0: forever); -1: none
  std::vector<GIFCommentStruct> comments;
  std::vector<GIFApplicationStruct> applications;
  std::uint32_t frames = 0;        // images returned so far
  bool trailer = false;            // the trailer has been met
  std::size_t extensionbytes = 0;  // comment and application bytes kept so far

  // The bytes being read by the memory form, and how far it has come.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};

// Opens `filename` and reads the header, screen descriptor and global colour
// table into a new screen record stored through `globalp`. Returns the open
// stream, or null (and stores null when the file is no GIF).
std::FILE* ReadGIF(GIFGlobalStruct** globalp, const char* filename);
std::FILE* ReadGIF(GIFGlobalStruct** globalp, const char* filename, GIFReaderStruct* reader);
// The same from `size` bytes at `data`, which must stay in place until the
// last ReadImage. Returns reader->status; *globalp is null when the bytes
// are no GIF (and for kOutOfMemory).
Status ReadGIF(GIFGlobalStruct** globalp, const std::uint8_t* data, std::size_t size,
               GIFReaderStruct* reader);
// Scans to the next image and reads it into a new record, taking the values of
// graphic control extensions met on the way. Null at the end of the stream,
// also when it ends inside the image descriptor or local colour table, or
// when no storage is left. Image data cut short leaves the rest of the
// pixels 0; an image of width or height 0 comes back 0 x 0 without pixels.
// With a reader record, also null for an image beyond the limits, and once
// reading has stopped (see GIFReaderStruct::status).
GIFImageStruct* ReadImage(GIFGlobalStruct* global, std::FILE* fp);
GIFImageStruct* ReadImage(GIFGlobalStruct* global, std::FILE* fp, GIFReaderStruct* reader);
// The next image of the bytes given to the memory form of ReadGIF.
GIFImageStruct* ReadImage(GIFGlobalStruct* global, GIFReaderStruct* reader);
// Reads a colour table of 2^(size + 1) entries into a new palette; a table
// cut short by the end of the stream holds (and counts) the entries that are
// wholly there. Null when no storage is left.
GIFPaletteStruct* ReadPalette(std::uint8_t size, std::FILE* fp);

}  // namespace quendrel

#endif  // QUENDREL_AGIF_H_
