// The GIF reader: header, logical screen descriptor and global colour table
// (ReadGIF), then one image at a time (ReadImage), with the graphic control
// values met before it and its optional local colour table. WriteGlobal and
// WriteImage emit this layout; files from other writers are read the same way.
//
// The reader keeps no state of its own: the stream's position (or the
// reader record's, for memory) carries from one call to the next. A stream
// may end anywhere; what was read stands and nothing is made up for the
// rest. Sizes are checked against the limits before any storage is asked
// for.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "agif.h"
#include "gif_format.h"
#include "gif_stream.h"
#include "lzw.h"

namespace quendrel {

namespace {

// After these nothing more is read from the file.
constexpr bool Stops(Status s) {
  return s == Status::kLimitExceeded || s == Status::kOutOfMemory || s == Status::kIoError ||
         s == Status::kBadArgument;
}

// One call's reading: where the bytes come from, the caller's record (null
// for the forms without one) and the limits in force.
class Scan {
 public:
  Scan(gif::ByteSource& source, GIFReaderStruct* record)
      : src(source),
        reader(record),
        limits(record != nullptr ? record->limits : GIFLimitsStruct{}) {}

  // Keeps the first problem met in the caller's record, except that the
  // data's limits, memory or a read failing replace damage met before: the
  // record must say why reading ended, and later calls go by it to read
  // nothing more. (A call made after the end, or without a screen, changes
  // nothing.)
  void Note(Status status) {
    if (status == Status::kOk) {
      return;
    }
    // A failed read shows as an early end; it is reported as what it is.
    if (status == Status::kTruncated && src.error()) {
      status = Status::kIoError;
    }
    if (reader != nullptr &&
        (reader->status == Status::kOk ||
         (status != Status::kBadArgument && Stops(status) && !Stops(reader->status)))) {
      reader->status = status;
    }
  }

  gif::ByteSource& src;
  GIFReaderStruct* reader;
  GIFLimitsStruct limits;
};

bool Stopped(const GIFReaderStruct* reader) {
  return reader != nullptr && Stops(reader->status);
}

// Every byte is read through these two: false at the end of the stream, and
// `out` is then left as it was.
bool ReadByte(gif::ByteSource& src, std::uint8_t* out) {
  const int c = src.Get();
  if (c < 0) {
    return false;
  }
  *out = static_cast<std::uint8_t>(c);
  return true;
}

bool ReadWord(gif::ByteSource& src, std::uint16_t* out) {
  std::uint8_t low;
  std::uint8_t high;
  if (!ReadByte(src, &low) || !ReadByte(src, &high)) {
    return false;
  }
  *out = gif::Word(low, high);
  return true;
}

// Reads one sub-block into `buf` (room for 255 bytes). Returns its count, 0
// for the terminator, or -1 when the stream ends before the whole sub-block.
int ReadSubBlock(gif::ByteSource& src, std::uint8_t* buf) {
  std::uint8_t count;
  if (!ReadByte(src, &count)) {
    return -1;
  }
  if (count > 0 && src.Read(buf, count) != count) {
    return -1;
  }
  return count;
}

// Passes over sub-blocks up to and including the terminator; kTruncated
// when the stream ends first.
Status SkipSubBlocks(gif::ByteSource& src) {
  std::uint8_t scratch[gif::kMaxSubBlock];
  int count;
  while ((count = ReadSubBlock(src, scratch)) > 0) {
  }
  return count < 0 ? Status::kTruncated : Status::kOk;
}

// Reads sub-blocks up to the terminator, appending their payloads to `out`
// while the limit on kept extension bytes allows; the rest is passed over.
template <typename Bytes>
Status GatherSubBlocks(Scan& scan, Bytes* out) {
  std::uint8_t block[gif::kMaxSubBlock];
  int count;
  while ((count = ReadSubBlock(scan.src, block)) > 0) {
    std::size_t& kept = scan.reader->extensionbytes;
    const std::size_t room =
        scan.limits.maxextensionbytes > kept ? scan.limits.maxextensionbytes - kept : 0;
    const std::size_t take = std::min(room, static_cast<std::size_t>(count));
    try {
      out->insert(out->end(), block, block + take);
    } catch (const std::bad_alloc&) {
      return Status::kOutOfMemory;
    }
    kept += take;
  }
  return count < 0 ? Status::kTruncated : Status::kOk;
}

// The graphic control extension after its label. Its first sub-block holds
// the packed byte, the delay and the transparent index; the disposal and the
// delay of a later one replace those of an earlier one, and the transparent
// index is taken only when its flag is set. The rest of the extension, up to
// its terminator, is passed over by sub-blocks, so that a block of another
// size than 4 is never mistaken for the blocks after it.
Status ReadGraphicControl(GIFImageStruct* image, gif::ByteSource& src) {
  std::uint8_t block[gif::kMaxSubBlock];
  const int size = ReadSubBlock(src, block);
  if (size < 0) {
    return Status::kTruncated;
  }
  if (size == 0) {
    return Status::kOk;
  }
  const std::uint8_t packed = block[0];
  image->disposal = static_cast<std::uint8_t>(packed >> gif::kDisposalShift & gif::kDisposalMask);
  if (size >= 3) {
    image->delay = gif::Word(block[1], block[2]);
  }
  if (size >= gif::kGraphicControlSize && (packed & gif::kTransparentFlag) != 0) {
    image->transparent = block[3];
  }
  return SkipSubBlocks(src);
}

// An application extension after its label: the looping extension gives
// the loop count, any other is kept whole for the caller.
Status ReadApplication(Scan& scan) {
  std::uint8_t block[gif::kMaxSubBlock];
  const int size = ReadSubBlock(scan.src, block);
  if (size <= 0) {
    return size < 0 ? Status::kTruncated : Status::kOk;
  }
  const std::string identifier(reinterpret_cast<const char*>(block),
                               static_cast<std::size_t>(size));
  const auto is = [&](const auto& application) {
    return static_cast<std::size_t>(size) == application.size() &&
           std::equal(application.begin(), application.end(), block);
  };
  if (is(gif::kLoopApplication) || is(gif::kLoopApplicationOther)) {
    int count;
    while ((count = ReadSubBlock(scan.src, block)) > 0) {
      if (count >= gif::kLoopSubBlockSize && block[0] == gif::kLoopSubBlockIndex) {
        scan.reader->loop = gif::Word(block[1], block[2]);
      }
    }
    return count < 0 ? Status::kTruncated : Status::kOk;
  }
  try {
    scan.reader->applications.push_back(GIFApplicationStruct{identifier, {}, scan.reader->frames});
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  }
  return GatherSubBlocks(scan, &scan.reader->applications.back().data);
}

Status ReadComment(Scan& scan) {
  try {
    scan.reader->comments.push_back(GIFCommentStruct{{}, scan.reader->frames});
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  }
  return GatherSubBlocks(scan, &scan.reader->comments.back().text);
}

// A colour table of 2^(size + 1) entries into a new palette; a table cut
// short holds (and counts) the entries that are wholly there. Null when no
// storage is left.
GIFPaletteStruct* ReadTable(std::uint8_t size, gif::ByteSource& src) {
  GIFPaletteStruct* palette = AllocatePalette();
  if (palette == nullptr) {
    return nullptr;
  }
  const int entries = gif::TableEntries(size);
  std::uint8_t rgb[gif::kMaxTableBytes];
  const std::size_t got = src.Read(rgb, static_cast<std::size_t>(3 * entries)) / 3;
  for (std::size_t n = 0; n < got; ++n) {
    palette->color[n] = RGBStruct{rgb[3 * n], rgb[3 * n + 1], rgb[3 * n + 2]};
  }
  palette->totalcolors = static_cast<std::int16_t>(got);
  return palette;
}

// The most pixels `bytes` of image data can stand for: every code is at
// least one bit and no string is longer than the table.
std::uint64_t MostPixels(std::size_t bytes) {
  constexpr std::uint64_t kPerByte = 8 * gif::kMaxCodes;
  if (bytes > std::numeric_limits<std::uint64_t>::max() / kPerByte - 1) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return (static_cast<std::uint64_t>(bytes) + 1) * kPerByte;
}

// Reads what follows the image separator. A status other than kOk leaves
// the image record without pixels and without a palette of its own.
Status ReadImageDescriptor(GIFGlobalStruct* global, GIFImageStruct* image, Scan& scan) {
  gif::ByteSource& src = scan.src;
  image->palette = global->palette;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t packed = 0;
  if (!ReadWord(src, &image->xoff) || !ReadWord(src, &image->yoff) || !ReadWord(src, &width) ||
      !ReadWord(src, &height) || !ReadByte(src, &packed)) {
    return Status::kTruncated;
  }
  image->interlace = (packed & gif::kInterlaceFlag) != 0 ? 1 : 0;

  // The size is weighed before any storage: against the caller's limits,
  // and against what the rest of the data could hold at all.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (width > scan.limits.maxwidth || height > scan.limits.maxheight ||
      pixels > scan.limits.maxpixels) {
    return Status::kLimitExceeded;
  }
  constexpr std::uint64_t kWorthMeasuring = 1u << 20;
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  if (pixels > kWorthMeasuring) {
    const std::size_t left = src.Remaining(kUnknown);
    if (left != kUnknown && pixels > MostPixels(left)) {
      return Status::kTruncated;
    }
  }

  GIFPaletteStruct* local = nullptr;
  if ((packed & gif::kLocalTableFlag) != 0) {
    local = ReadTable(packed & gif::kTableSizeMask, src);
    if (local == nullptr) {
      return Status::kOutOfMemory;
    }
    if (local->totalcolors < gif::TableEntries(packed & gif::kTableSizeMask)) {
      DeallocatePalette(local);
      return Status::kTruncated;
    }
  }
  // An image with no pixels at all has no storage to size (a height cannot
  // be given to an image without columns): it stays 0 x 0, and its data is
  // passed over by the decoder.
  if (width > 0 && height > 0) {
    if (SetImageWidth(image, width) != Status::kOk ||
        SetImageHeight(image, height) != Status::kOk) {
      DeallocatePalette(local);
      return Status::kOutOfMemory;
    }
  }
  if (local != nullptr) {
    image->palette = local;
  }
  return Status::kOk;
}

void ResetFindings(GIFReaderStruct* reader) {
  if (reader == nullptr) {
    return;
  }
  reader->status = Status::kOk;
  reader->loop = -1;
  reader->comments.clear();
  reader->applications.clear();
  reader->frames = 0;
  reader->trailer = false;
  reader->extensionbytes = 0;
}

// Header, screen descriptor and global table into a new screen record.
// False (with null stored) when the bytes are no GIF or no record can be had.
bool ReadScreen(GIFGlobalStruct** globalp, Scan& scan) {
  gif::ByteSource& src = scan.src;
  GIFGlobalStruct* global = AllocateGlobal();
  if (global == nullptr) {
    *globalp = nullptr;
    scan.Note(Status::kOutOfMemory);
    return false;
  }
  std::uint8_t header[gif::kHeader89a.size()];
  const std::size_t got = src.Read(header, sizeof header);
  if (got < gif::kSignature.size() ||
      !std::equal(gif::kSignature.begin(), gif::kSignature.end(), header)) {
    DeallocateGlobal(global);
    *globalp = nullptr;
    scan.Note(src.error() ? Status::kIoError : Status::kCorruptData);
    return false;
  }
  *globalp = global;

  // The version bytes are not examined: 87a, 89a and any other are read
  // alike. A descriptor cut short leaves the fields it did not reach at
  // their defaults.
  std::uint8_t packed;
  std::uint8_t aspect;
  if (got < sizeof header || !ReadWord(src, &global->width) || !ReadWord(src, &global->height) ||
      !ReadByte(src, &packed)) {
    scan.Note(Status::kTruncated);
    return true;
  }
  global->resolution =
      static_cast<std::uint8_t>(packed >> gif::kResolutionShift & gif::kResolutionMask);
  if (!ReadByte(src, &global->bgcolor) || !ReadByte(src, &aspect)) {
    scan.Note(Status::kTruncated);
    return true;
  }
  if ((packed & gif::kGlobalTableFlag) != 0) {
    const std::uint8_t size = packed & gif::kTableSizeMask;
    global->palette = ReadTable(size, src);
    if (global->palette == nullptr) {
      // No storage for the table: it is passed over, so that its bytes are
      // not taken for blocks, and the screen goes without one.
      std::uint8_t rgb[gif::kMaxTableBytes];
      static_cast<void>(src.Read(rgb, static_cast<std::size_t>(3 * gif::TableEntries(size))));
      scan.Note(Status::kOutOfMemory);
    } else {
      global->palette->sorted = packed & gif::kGlobalSortFlag;
      if (global->palette->totalcolors < gif::TableEntries(size)) {
        scan.Note(Status::kTruncated);
      }
    }
  }
  return true;
}

GIFImageStruct* NextImage(GIFGlobalStruct* global, Scan& scan) {
  GIFReaderStruct* const reader = scan.reader;
  if (global == nullptr || Stopped(reader)) {
    scan.Note(Status::kBadArgument);
    return nullptr;
  }
  gif::ByteSource& src = scan.src;
  GIFImageStruct* image = AllocateImage();
  if (image == nullptr) {
    scan.Note(Status::kOutOfMemory);
    return nullptr;
  }
  Status damage = Status::kOk;
  bool trailer = reader != nullptr && reader->trailer;
  std::uint8_t ch;
  while (damage == Status::kOk && ReadByte(src, &ch)) {
    if (ch == gif::kExtensionIntroducer) {
      std::uint8_t label;
      if (!ReadByte(src, &label)) {
        damage = Status::kTruncated;
      } else if (label == gif::kGraphicControlLabel) {
        damage = ReadGraphicControl(image, src);
      } else if (reader != nullptr && label == gif::kApplicationLabel) {
        damage = ReadApplication(scan);
      } else if (reader != nullptr && label == gif::kCommentLabel) {
        damage = ReadComment(scan);
      } else {
        // Plain text or an extension of unknown kind: nothing is taken.
        damage = SkipSubBlocks(src);
      }
    } else if (ch == gif::kImageSeparator) {
      if (reader != nullptr && reader->frames >= scan.limits.maxframes) {
        damage = Status::kLimitExceeded;
        break;
      }
      damage = ReadImageDescriptor(global, image, scan);
      if (damage != Status::kOk) {
        break;
      }
      scan.Note(gif::DecodeImageData(image, src));
      if (reader != nullptr) {
        ++reader->frames;
      }
      return image;
    } else if (ch == gif::kTrailer) {
      trailer = true;
      if (reader != nullptr) {
        reader->trailer = true;
      }
    }
    // Any other byte between blocks, block terminators left over included,
    // is passed over: only the end of the stream ends the scan, so that
    // bytes after the trailer are read on through.
  }
  if (damage == Status::kOk && !trailer) {
    damage = Status::kTruncated;  // the file ends without its trailer
  }
  scan.Note(damage);
  DeallocateImage(image);
  return nullptr;
}

}  // namespace

std::FILE* ReadGIF(GIFGlobalStruct** globalp, const char* filename) {
  return ReadGIF(globalp, filename, nullptr);
}

std::FILE* ReadGIF(GIFGlobalStruct** globalp, const char* filename, GIFReaderStruct* reader) {
  ResetFindings(reader);
  std::FILE* fp = std::fopen(filename, "rb");
  if (fp == nullptr) {
    if (reader != nullptr) {
      reader->status = Status::kIoError;
    }
    return nullptr;
  }
  gif::ByteSource src(fp);
  Scan scan(src, reader);
  if (!ReadScreen(globalp, scan)) {
    std::fclose(fp);
    return nullptr;
  }
  return fp;
}

Status ReadGIF(GIFGlobalStruct** globalp, const std::uint8_t* data, std::size_t size,
               GIFReaderStruct* reader) {
  if (reader == nullptr || globalp == nullptr || (data == nullptr && size > 0)) {
    return Status::kBadArgument;
  }
  ResetFindings(reader);
  reader->data = data;
  reader->size = size;
  reader->position = 0;
  gif::ByteSource src(data, size);
  Scan scan(src, reader);
  ReadScreen(globalp, scan);
  reader->position = src.position();
  return reader->status;
}

GIFImageStruct* ReadImage(GIFGlobalStruct* global, std::FILE* fp) {
  return ReadImage(global, fp, nullptr);
}

GIFImageStruct* ReadImage(GIFGlobalStruct* global, std::FILE* fp, GIFReaderStruct* reader) {
  if (fp == nullptr) {
    return nullptr;
  }
  gif::ByteSource src(fp);
  Scan scan(src, reader);
  return NextImage(global, scan);
}

GIFImageStruct* ReadImage(GIFGlobalStruct* global, GIFReaderStruct* reader) {
  if (reader == nullptr || reader->position > reader->size) {
    return nullptr;
  }
  gif::ByteSource src(reader->data + reader->position, reader->size - reader->position);
  Scan scan(src, reader);
  GIFImageStruct* image = NextImage(global, scan);
  reader->position += src.position();
  return image;
}

GIFPaletteStruct* ReadPalette(std::uint8_t size, std::FILE* fp) {
  gif::ByteSource src(fp);
  return ReadTable(size, src);
}

}  // namespace quendrel
