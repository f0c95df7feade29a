// The GIF reader: header, logical screen descriptor and global colour table
// (ReadGIF), then one image at a time (ReadImage), with the graphic control
// values met before it and its optional local colour table. WriteGlobal and
// WriteImage emit this layout; files from other writers are read the same way.
//
// The reader keeps no state: the stream's position carries from one call to
// the next. A stream may end anywhere; what was read stands and nothing is
// made up for the rest.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "agif.h"
#include "gif_format.h"
#include "gifcode.h"

namespace quendrel {

namespace {

constexpr std::uint8_t kInterlaceBit = gif::kInterlaceFlag;
constexpr int kDisposalShift = 2;
constexpr std::uint8_t kDisposalMask = 0x07;
constexpr int kResolutionShift = 4;

// Every byte is read through these two: false at the end of the stream, and
// `out` is then left as it was.
bool ReadByte(std::FILE* fp, std::uint8_t* out) {
  const int c = std::getc(fp);
  if (c == EOF) {
    return false;
  }
  *out = static_cast<std::uint8_t>(c);
  return true;
}

bool ReadWord(std::FILE* fp, std::uint16_t* out) {
  std::uint8_t low;
  std::uint8_t high;
  if (!ReadByte(fp, &low) || !ReadByte(fp, &high)) {
    return false;
  }
  *out = static_cast<std::uint16_t>(low | high << 8);
  return true;
}

// Reads one sub-block into `buf` (room for 255 bytes). Returns its count, 0
// for the terminator, or -1 when the stream ends before the whole sub-block.
int ReadSubBlock(std::FILE* fp, std::uint8_t* buf) {
  std::uint8_t count;
  if (!ReadByte(fp, &count)) {
    return -1;
  }
  if (count > 0 && std::fread(buf, 1, count, fp) != count) {
    return -1;
  }
  return count;
}

void SkipSubBlocks(std::FILE* fp) {
  std::uint8_t scratch[255];
  while (ReadSubBlock(fp, scratch) > 0) {
  }
}

// The graphic control extension after its label. Its first sub-block holds
// the packed byte, the delay and the transparent index; the disposal and the
// delay of a later one replace those of an earlier one, and the transparent
// index is taken only when its flag is set. The rest of the extension, up to
// its terminator, is passed over by sub-blocks, so that a block of another
// size than 4 is never mistaken for the blocks after it.
void ReadGraphicControl(GIFImageStruct* image, std::FILE* fp) {
  std::uint8_t block[255];
  const int size = ReadSubBlock(fp, block);
  if (size <= 0) {
    return;
  }
  const std::uint8_t packed = block[0];
  image->disposal = static_cast<std::uint8_t>(packed >> kDisposalShift & kDisposalMask);
  if (size >= 3) {
    image->delay = static_cast<std::uint16_t>(block[1] | block[2] << 8);
  }
  if (size >= 4 && (packed & gif::kTransparentFlag) != 0) {
    image->transparent = block[3];
  }
  SkipSubBlocks(fp);
}

// Reads what follows the image separator. False when the stream ends inside
// the descriptor or the local colour table, or no storage is left for the
// table; the image record is then not usable.
bool ReadImageDescriptor(GIFGlobalStruct* global, GIFImageStruct* image, std::FILE* fp) {
  image->palette = global->palette;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t packed = 0;
  if (!ReadWord(fp, &image->xoff) || !ReadWord(fp, &image->yoff) || !ReadWord(fp, &width) ||
      !ReadWord(fp, &height) || !ReadByte(fp, &packed)) {
    return false;
  }
  image->interlace = (packed & kInterlaceBit) != 0 ? 1 : 0;
  if ((packed & gif::kLocalTableFlag) != 0) {
    GIFPaletteStruct* local = ReadPalette(packed & gif::kTableSizeMask, fp);
    if (local == nullptr) {
      return false;
    }
    const int entries = 2 << (packed & gif::kTableSizeMask);
    if (local->totalcolors < entries) {
      DeallocatePalette(local);
      return false;
    }
    image->palette = local;
  }
  // An image with no pixels at all has no storage to size (a height cannot
  // be given to an image without columns): it stays 0 x 0, and its data is
  // passed over by the decoder.
  if (width > 0 && height > 0) {
    if (SetImageWidth(image, width) != Status::kOk ||
        SetImageHeight(image, height) != Status::kOk) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::FILE* ReadGIF(GIFGlobalStruct** globalp, const char* filename) {
  std::FILE* fp = std::fopen(filename, "rb");
  if (fp == nullptr) {
    return nullptr;
  }
  GIFGlobalStruct* global = AllocateGlobal();
  std::uint8_t header[6];
  if (global == nullptr || std::fread(header, 1, sizeof header, fp) < 3 ||
      std::memcmp(header, "GIF", 3) != 0) {
    DeallocateGlobal(global);
    std::fclose(fp);
    *globalp = nullptr;
    return nullptr;
  }
  *globalp = global;

  // The version bytes are not examined: 87a, 89a and any other are read
  // alike. A descriptor cut short leaves the fields it did not reach at
  // their defaults.
  std::uint8_t packed;
  if (!ReadWord(fp, &global->width) || !ReadWord(fp, &global->height) || !ReadByte(fp, &packed)) {
    return fp;
  }
  global->resolution = static_cast<std::uint8_t>(packed >> kResolutionShift & 0x07);
  std::uint8_t aspect;
  if (!ReadByte(fp, &global->bgcolor) || !ReadByte(fp, &aspect)) {
    return fp;
  }
  if ((packed & gif::kGlobalTableFlag) != 0) {
    global->palette = ReadPalette(packed & gif::kTableSizeMask, fp);
    if (global->palette != nullptr) {
      global->palette->sorted = packed & gif::kGlobalSortFlag;
    } else {
      // No storage for the table: it is passed over, so that its bytes are
      // not taken for blocks, and the screen goes without one.
      std::uint8_t rgb[3 * 256];
      const std::size_t skipped =
          std::fread(rgb, 3, static_cast<std::size_t>(2 << (packed & gif::kTableSizeMask)), fp);
      static_cast<void>(skipped);
    }
  }
  return fp;
}

GIFPaletteStruct* ReadPalette(std::uint8_t size, std::FILE* fp) {
  GIFPaletteStruct* palette = AllocatePalette();
  if (palette == nullptr) {
    return nullptr;
  }
  // A table cut short by the end of the stream holds the entries that are
  // wholly there; totalcolors counts only those.
  const int entries = 2 << (size & gif::kTableSizeMask);
  std::uint8_t rgb[3 * 256];
  const std::size_t got = std::fread(rgb, 3, static_cast<std::size_t>(entries), fp);
  for (std::size_t n = 0; n < got; ++n) {
    palette->color[n] = RGBStruct{rgb[3 * n], rgb[3 * n + 1], rgb[3 * n + 2]};
  }
  palette->totalcolors = static_cast<std::int16_t>(got);
  return palette;
}

GIFImageStruct* ReadImage(GIFGlobalStruct* global, std::FILE* fp) {
  GIFImageStruct* image = AllocateImage();
  if (image == nullptr) {
    return nullptr;
  }
  std::uint8_t ch;
  while (ReadByte(fp, &ch)) {
    if (ch == gif::kExtensionIntroducer) {
      std::uint8_t label;
      if (!ReadByte(fp, &label)) {
        break;
      }
      if (label == gif::kGraphicControlLabel) {
        ReadGraphicControl(image, fp);
      } else {
        // Application, comment, plain text or unknown: nothing is taken.
        SkipSubBlocks(fp);
      }
    } else if (ch == gif::kImageSeparator) {
      if (!ReadImageDescriptor(global, image, fp)) {
        break;
      }
      static_cast<void>(ReadLWZImage(image, fp));
      return image;
    }
    // Any other byte between blocks, block terminators left over and the
    // trailer included, is passed over: only the end of the stream ends the
    // scan.
  }
  DeallocateImage(image);
  return nullptr;
}

}  // namespace quendrel
