// Helpers that build GIF bytes by hand for the reader and decoder tests: a
// packer that lays out any sequence of LZW codes (well-formed or not) at the
// widths a decoder expects, sub-blocks of any size, and images to decode
// into.
#ifndef QUENDREL_TESTS_GIF_BYTES_H_
#define QUENDREL_TESTS_GIF_BYTES_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "agif.h"
#include "gif_test_util.h"

using namespace quendrel;

namespace testgif {

using testutil::Bytes;
using testutil::ImagePtr;
using testutil::MemoryStream;

// Packs codes least significant bit first. The width follows the table a
// decoder builds: every code after the first one past a clear code defines
// an entry, and the width grows when the next entry would not fit.
class CodePacker {
 public:
  explicit CodePacker(int min_code_size) : min_(min_code_size) { Reset(); }

  int clear_code() const { return 1 << min_; }
  int end_code() const { return clear_code() + 1; }
  int width() const { return width_; }

  CodePacker& Code(int code) {
    accum_ |= static_cast<std::uint64_t>(code) << nbits_;
    nbits_ += width_;
    while (nbits_ >= 8) {
      data_.push_back(static_cast<std::uint8_t>(accum_));
      accum_ >>= 8;
      nbits_ -= 8;
    }
    if (code == clear_code()) {
      Reset();
    } else if (code != end_code()) {
      if (first_) {
        first_ = false;
      } else if (next_ < 4096) {
        ++next_;
        if (next_ >= (1 << width_) && width_ < 12) {
          ++width_;
        }
      }
    }
    return *this;
  }

  // Literal codes, one per value.
  CodePacker& Literals(const Bytes& values) {
    for (std::uint8_t v : values) {
      Code(v);
    }
    return *this;
  }

  // The packed codes, the last byte padded with zero bits.
  Bytes Data() const {
    Bytes out = data_;
    if (nbits_ > 0) {
      out.push_back(static_cast<std::uint8_t>(accum_));
    }
    return out;
  }

 private:
  void Reset() {
    width_ = min_ + 1;
    next_ = clear_code() + 2;
    first_ = true;
  }

  int min_;
  int width_ = 0;
  int next_ = 0;
  bool first_ = true;
  std::uint64_t accum_ = 0;
  int nbits_ = 0;
  Bytes data_;
};

// `data` cut into sub-blocks of `block` bytes (the last may be shorter),
// without the terminator.
inline Bytes SubBlocks(const Bytes& data, std::size_t block) {
  Bytes out;
  for (std::size_t at = 0; at < data.size(); at += block) {
    const std::size_t n = std::min(block, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

// Image data: minimum code size, the sub-blocks and the terminator.
inline Bytes ImageData(int min_code_size, const Bytes& packed, std::size_t block = 255) {
  Bytes out{static_cast<std::uint8_t>(min_code_size)};
  const Bytes blocks = SubBlocks(packed, block);
  out.insert(out.end(), blocks.begin(), blocks.end());
  out.push_back(0);
  return out;
}

inline void Append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

inline void AppendWord(Bytes& to, unsigned value) {
  to.push_back(static_cast<std::uint8_t>(value & 0xFF));
  to.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline ImagePtr SizedImage(std::uint16_t width, std::uint16_t height, std::uint8_t fill = 0) {
  ImagePtr image(AllocateImage());
  SetImageWidth(image.get(), width);
  SetImageHeight(image.get(), height);
  for (unsigned x = 0; x < width; ++x) {
    for (unsigned y = 0; y < height; ++y) {
      image->pixels[x][y] = fill;
    }
  }
  return image;
}

// The pixels row by row, top to bottom.
inline Bytes RowMajor(const GIFImageStruct* image) {
  Bytes out;
  for (unsigned y = 0; y < image->height; ++y) {
    for (unsigned x = 0; x < image->width; ++x) {
      out.push_back(image->pixels[x][y]);
    }
  }
  return out;
}

}  // namespace testgif

#endif  // QUENDREL_TESTS_GIF_BYTES_H_
