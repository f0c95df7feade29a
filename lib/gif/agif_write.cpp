// The GIF89a writer: header, logical screen descriptor, colour tables, the
// looping application extension, graphic control extensions, image
// descriptors and the trailer. The LZW image data come from WriteLWZImage.
// Every two-byte number is written low byte first.

#include <array>
#include <cstdint>
#include <cstdio>

#include "agif.h"
#include "gif_format.h"
#include "gifcode.h"

namespace quendrel {

namespace {

// The signature and version, with a terminating zero that is not written.
constexpr char giflabel[] = "GIF89a";
static_assert(sizeof giflabel == 7);

// powers[n] = 2^(n + 1): the entries of a colour table with size field n.
constexpr std::array<std::int16_t, 8> powers = {2, 4, 8, 16, 32, 64, 128, 256};

// The looping extension up to its data: introducer, application label, block
// size 11, application identifier and authentication code "NETSCAPE2.0",
// sub-block size 3 and sub-block index 1. The loop count and a terminator
// follow.
constexpr std::array<std::uint8_t, 16> kLoopHeader = {gif::kExtensionIntroducer,
                                                      gif::kApplicationLabel,
                                                      0x0B,
                                                      'N',
                                                      'E',
                                                      'T',
                                                      'S',
                                                      'C',
                                                      'A',
                                                      'P',
                                                      'E',
                                                      '2',
                                                      '.',
                                                      '0',
                                                      0x03,
                                                      0x01};

void PutByte(std::uint8_t byte, std::FILE* fp) {
  std::fputc(byte, fp);
}

void PutWord(std::uint16_t word, std::FILE* fp) {
  PutByte(static_cast<std::uint8_t>(word & 0xFF), fp);
  PutByte(static_cast<std::uint8_t>(word >> 8), fp);
}

}  // namespace

std::uint8_t CountPaletteBits(GIFPaletteStruct* palette) {
  for (std::uint8_t n = 0; n < powers.size(); ++n) {
    if (palette->totalcolors <= powers[n]) {
      return n;
    }
  }
  return 7;
}

void WritePalette(GIFPaletteStruct* palette, std::FILE* fp) {
  // The table is padded to a power of two with the entries the array holds.
  const int mincolors = 1 << (CountPaletteBits(palette) + 1);
  for (int i = 0; i < mincolors; ++i) {
    const RGBStruct& c = palette->color[i];
    const std::uint8_t rgb[3] = {c.red, c.green, c.blue};
    std::fwrite(rgb, 1, sizeof rgb, fp);
  }
}

void WriteGlobal(GIFGlobalStruct* global, std::FILE* fp) {
  std::fwrite(giflabel, 1, 6, fp);
  PutWord(global->width, fp);
  PutWord(global->height, fp);
  // The resolution field holds three bits; the default 8 is written as 0.
  std::uint8_t packed = static_cast<std::uint8_t>((global->resolution & 0x07) << 4);
  if (global->palette != nullptr) {
    packed |= gif::kGlobalTableFlag;
    if (global->palette->sorted != 0) {
      packed |= gif::kGlobalSortFlag;
    }
    packed |= CountPaletteBits(global->palette);
  }
  PutByte(packed, fp);
  PutByte(global->bgcolor, fp);
  PutByte(0, fp);  // pixel aspect ratio: none given
  if (global->palette != nullptr) {
    WritePalette(global->palette, fp);
  }
}

void WriteNSLoop(std::uint16_t loop, std::FILE* fp) {
  std::fwrite(kLoopHeader.data(), 1, kLoopHeader.size(), fp);
  PutWord(loop, fp);
  PutByte(gif::kBlockTerminator, fp);
}

void WriteImage(GIFGlobalStruct* global, GIFImageStruct* image, std::FILE* fp) {
  // Decoders refuse an image descriptor of width or height 0, so such an
  // image is not written at all; nor one whose colour count is unknown.
  if (image->width == 0 || image->height == 0) {
    FatalError("Can't Write Image: No Pixels");
  }
  if (image->palette == nullptr) {
    FatalError("Can't Write Image: No Palette");
  }

  // Graphic control extension, written for every image.
  PutByte(gif::kExtensionIntroducer, fp);
  PutByte(gif::kGraphicControlLabel, fp);
  PutByte(gif::kGraphicControlSize, fp);
  std::uint8_t packed = static_cast<std::uint8_t>(image->disposal << 2);
  if (image->transparent != -1) {
    packed |= gif::kTransparentFlag;
  }
  PutByte(packed, fp);
  PutWord(image->delay, fp);
  PutByte(image->transparent != -1 ? static_cast<std::uint8_t>(image->transparent & 0xFF) : 0, fp);
  PutByte(gif::kBlockTerminator, fp);

  // Image descriptor. An image palette that is another record than the
  // screen's (even with the same colours) is written as a local table.
  PutByte(gif::kImageSeparator, fp);
  PutWord(image->xoff, fp);
  PutWord(image->yoff, fp);
  PutWord(image->width, fp);
  PutWord(image->height, fp);
  const bool local = image->palette != nullptr && image->palette != global->palette;
  packed = image->interlace != 0 ? gif::kInterlaceFlag : 0;
  if (local) {
    packed |= gif::kLocalTableFlag;
    if (image->palette->sorted != 0) {
      packed |= gif::kLocalSortFlag;
    }
    packed |= CountPaletteBits(image->palette);
  }
  PutByte(packed, fp);
  if (local) {
    WritePalette(image->palette, fp);
  }

  WriteLWZImage(image, fp);
}

int EndGIF(std::FILE* fp) {
  PutByte(gif::kTrailer, fp);
  // A write that failed anywhere in the file leaves the stream's error flag
  // set; the close reports the last buffered bytes.
  const bool failed = std::ferror(fp) != 0;
  const bool closed = std::fclose(fp) == 0;
  return failed || !closed ? EOF : 0;
}

}  // namespace quendrel
