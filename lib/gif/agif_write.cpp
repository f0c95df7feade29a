// The GIF89a writer: header, logical screen descriptor, colour tables, the
// looping application extension, graphic control extensions, image
// descriptors and the trailer. The LZW image data come from the encoder.
// Every two-byte number is written low byte first. Each operation writes
// through a ByteSink, so the stream and the vector forms share every byte.

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "agif.h"
#include "gif_format.h"
#include "gif_stream.h"
#include "lzw.h"

namespace quendrel {

namespace {

void PutPalette(const GIFPaletteStruct* palette, gif::ByteSink& sink) {
  // The table is padded to a power of two with the entries the array holds.
  const int mincolors = gif::TableEntries(CountPaletteBits(palette));
  std::array<std::uint8_t, gif::kMaxTableBytes> rgb;
  for (int i = 0; i < mincolors; ++i) {
    const RGBStruct& c = palette->color[i];
    rgb[3 * i] = c.red;
    rgb[3 * i + 1] = c.green;
    rgb[3 * i + 2] = c.blue;
  }
  sink.Put(rgb.data(), static_cast<std::size_t>(3 * mincolors));
}

Status PutGlobal(const GIFGlobalStruct* global, gif::ByteSink& sink) {
  if (global == nullptr) {
    return Status::kBadArgument;
  }
  sink.Put(gif::kHeader89a.data(), gif::kHeader89a.size());
  sink.Word(global->width);
  sink.Word(global->height);
  // The resolution field holds three bits; the default 8 is written as 0.
  auto packed = static_cast<std::uint8_t>((global->resolution & gif::kResolutionMask)
                                          << gif::kResolutionShift);
  if (global->palette != nullptr) {
    packed |= gif::kGlobalTableFlag;
    if (global->palette->sorted != 0) {
      packed |= gif::kGlobalSortFlag;
    }
    packed |= CountPaletteBits(global->palette);
  }
  sink.Byte(packed);
  sink.Byte(global->bgcolor);
  sink.Byte(0);  // pixel aspect ratio: none given
  if (global->palette != nullptr) {
    PutPalette(global->palette, sink);
  }
  return sink.status();
}

Status PutNSLoop(std::uint16_t loop, gif::ByteSink& sink) {
  sink.Byte(gif::kExtensionIntroducer);
  sink.Byte(gif::kApplicationLabel);
  sink.Byte(gif::kApplicationBlockSize);
  sink.Put(gif::kLoopApplication.data(), gif::kLoopApplication.size());
  sink.Byte(gif::kLoopSubBlockSize);
  sink.Byte(gif::kLoopSubBlockIndex);
  sink.Word(loop);
  sink.Byte(gif::kBlockTerminator);
  return sink.status();
}

// Everything WriteImage refuses, found before a byte is written: decoders
// refuse an image descriptor of width or height 0, and without a palette the
// code size is unknown.
Status CheckImage(const GIFGlobalStruct* global, const GIFImageStruct* image) {
  if (global == nullptr || image == nullptr || image->width == 0 || image->height == 0) {
    return Status::kBadArgument;
  }
  return gif::CheckEncodable(image);
}

Status PutImage(const GIFGlobalStruct* global, const GIFImageStruct* image, gif::ByteSink& sink) {
  // Graphic control extension, written for every image.
  sink.Byte(gif::kExtensionIntroducer);
  sink.Byte(gif::kGraphicControlLabel);
  sink.Byte(gif::kGraphicControlSize);
  auto packed = static_cast<std::uint8_t>(image->disposal << gif::kDisposalShift);
  if (image->transparent != -1) {
    packed |= gif::kTransparentFlag;
  }
  sink.Byte(packed);
  sink.Word(image->delay);
  sink.Byte(image->transparent != -1 ? static_cast<std::uint8_t>(image->transparent & 0xFF) : 0);
  sink.Byte(gif::kBlockTerminator);

  // Image descriptor. An image palette that is another record than the
  // screen's (even with the same colours) is written as a local table.
  sink.Byte(gif::kImageSeparator);
  sink.Word(image->xoff);
  sink.Word(image->yoff);
  sink.Word(image->width);
  sink.Word(image->height);
  const bool local = image->palette != global->palette;
  packed = image->interlace != 0 ? gif::kInterlaceFlag : 0;
  if (local) {
    packed |= gif::kLocalTableFlag;
    if (image->palette->sorted != 0) {
      packed |= gif::kLocalSortFlag;
    }
    packed |= CountPaletteBits(image->palette);
  }
  sink.Byte(packed);
  if (local) {
    PutPalette(image->palette, sink);
  }
  if (sink.status() != Status::kOk) {
    return sink.status();
  }
  return gif::EncodeImageData(image, sink);
}

// Runs `put` into the end of `out`; on failure `out` is cut back to where it
// was.
template <typename Put>
Status AppendTo(std::vector<std::uint8_t>* out, Put put) {
  if (out == nullptr) {
    return Status::kBadArgument;
  }
  const std::size_t before = out->size();
  gif::ByteSink sink(out);
  const Status status = put(sink);
  if (status != Status::kOk) {
    out->resize(before);
  }
  return status;
}

template <typename Put>
Status WriteTo(std::FILE* fp, Put put) {
  if (fp == nullptr) {
    return Status::kBadArgument;
  }
  gif::ByteSink sink(fp);
  return put(sink);
}

}  // namespace

std::uint8_t CountPaletteBits(const GIFPaletteStruct* palette) {
  std::uint8_t n = 0;
  while (n < gif::kTableSizeMask && palette->totalcolors > gif::TableEntries(n)) {
    ++n;
  }
  return n;
}

Status WritePalette(const GIFPaletteStruct* palette, std::FILE* fp) {
  if (palette == nullptr) {
    return Status::kBadArgument;
  }
  return WriteTo(fp, [&](gif::ByteSink& sink) {
    PutPalette(palette, sink);
    return sink.status();
  });
}

Status WriteGlobal(const GIFGlobalStruct* global, std::FILE* fp) {
  return WriteTo(fp, [&](gif::ByteSink& sink) { return PutGlobal(global, sink); });
}

Status WriteGlobal(const GIFGlobalStruct* global, std::vector<std::uint8_t>* out) {
  return AppendTo(out, [&](gif::ByteSink& sink) { return PutGlobal(global, sink); });
}

Status WriteNSLoop(std::uint16_t loop, std::FILE* fp) {
  return WriteTo(fp, [&](gif::ByteSink& sink) { return PutNSLoop(loop, sink); });
}

Status WriteNSLoop(std::uint16_t loop, std::vector<std::uint8_t>* out) {
  return AppendTo(out, [&](gif::ByteSink& sink) { return PutNSLoop(loop, sink); });
}

Status WriteImage(const GIFGlobalStruct* global, const GIFImageStruct* image, std::FILE* fp) {
  if (const Status checked = CheckImage(global, image); checked != Status::kOk) {
    return checked;
  }
  return WriteTo(fp, [&](gif::ByteSink& sink) { return PutImage(global, image, sink); });
}

Status WriteImage(const GIFGlobalStruct* global, const GIFImageStruct* image,
                  std::vector<std::uint8_t>* out) {
  if (const Status checked = CheckImage(global, image); checked != Status::kOk) {
    return checked;
  }
  return AppendTo(out, [&](gif::ByteSink& sink) { return PutImage(global, image, sink); });
}

int EndGIF(std::FILE* fp) {
  std::fputc(gif::kTrailer, fp);
  // A write that failed anywhere in the file leaves the stream's error flag
  // set; the close reports the last buffered bytes.
  const bool failed = std::ferror(fp) != 0;
  const bool closed = std::fclose(fp) == 0;
  return failed || !closed ? EOF : 0;
}

Status EndGIF(std::vector<std::uint8_t>* out) {
  return AppendTo(out, [](gif::ByteSink& sink) {
    sink.Byte(gif::kTrailer);
    return sink.status();
  });
}

}  // namespace quendrel
