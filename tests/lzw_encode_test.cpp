// The LZW encoder: exact image data for small images, the width and
// clear-code schedule of long ones, sub-block layout, pixel order, and
// agreement with a plain, slow encoder built from the same rules on many
// images (the library's encoder is tuned for speed; its bytes must not move).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gif_test_util.h"
#include "gifcode.h"

using namespace quendrel;

namespace {

using testutil::Bytes;
using testutil::Capture;
using testutil::ImagePtr;
using testutil::MakeImage;
using testutil::MakePalette;

Bytes Encode(GIFImageStruct* image) {
  return Capture([&](std::FILE* fp) { WriteLWZImage(image, fp); });
}

// ---- A slow encoder: one pixel, one probe and one bit at a time ----------

class SlowEncoder {
 public:
  // What happened to the (0, 0) string, whose key is 0, in the last image:
  // how often it was made, how often a new string was stored over it, and
  // the most strings made since a clear before it.
  struct KeyZero {
    int made = 0, lost = 0, latest = 0;
  };
  KeyZero key_zero() const { return key_zero_; }

  Bytes Encode(const GIFImageStruct* image) {
    out_.clear();
    key_zero_ = {};
    const int colors = image->palette->totalcolors;
    int bpp = 1;
    while (bpp < 8 && colors > (1 << bpp)) {
      ++bpp;
    }
    const int code_size = bpp <= 1 ? 2 : bpp;
    out_.push_back(static_cast<std::uint8_t>(code_size));
    image_ = image;
    x_ = y_ = pass_ = 0;
    left_ = static_cast<std::int32_t>(image->width) * image->height;
    Compress(code_size + 1);
    out_.push_back(0);
    return out_;
  }

 private:
  static constexpr int kSlots = 5003;

  int NextPixel() {
    if (left_ == 0) {
      return -1;
    }
    --left_;
    const int pixel = image_->pixels[x_][y_];
    if (++x_ == image_->width) {
      x_ = 0;
      if (image_->interlace == 0) {
        ++y_;
      } else {
        static constexpr int kStep[] = {8, 8, 4, 2};
        static constexpr int kFirst[] = {0, 4, 2, 1};
        y_ += kStep[pass_];
        while (y_ >= image_->height && pass_ < 3) {
          y_ = kFirst[++pass_];
        }
      }
    }
    return pixel;
  }

  void Output(int code) {
    accum_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += n_bits_;
    while (bits_ >= 8) {
      Byte(accum_ & 0xFF);
      accum_ >>= 8;
      bits_ -= 8;
    }
    if (clear_flg_) {
      n_bits_ = init_bits_;
      maxcode_ = (1 << n_bits_) - 1;
      clear_flg_ = false;
    } else if (free_ent_ > maxcode_) {
      ++n_bits_;
      maxcode_ = n_bits_ == 12 ? 4096 : (1 << n_bits_) - 1;
    }
    if (code == eof_) {
      if (bits_ > 0) {
        Byte(accum_ & 0xFF);
      }
      Flush();
    }
  }

  void Byte(std::uint32_t b) {
    packet_.push_back(static_cast<std::uint8_t>(b));
    if (packet_.size() == 254) {
      Flush();
    }
  }

  void Flush() {
    if (!packet_.empty()) {
      out_.push_back(static_cast<std::uint8_t>(packet_.size()));
      out_.insert(out_.end(), packet_.begin(), packet_.end());
      packet_.clear();
    }
  }

  void Compress(int init_bits) {
    init_bits_ = n_bits_ = init_bits;
    maxcode_ = (1 << n_bits_) - 1;
    clear_ = 1 << (init_bits - 1);
    eof_ = clear_ + 1;
    free_ent_ = clear_ + 2;
    clear_flg_ = false;
    accum_ = 0;
    bits_ = 0;
    htab_.fill(-1);
    Output(clear_);
    int ent = NextPixel();
    if (ent < 0) {
      Output(eof_);
      return;
    }
    for (int c = NextPixel(); c >= 0; c = NextPixel()) {
      const std::int32_t fcode = (c << 12) + ent;
      int i = (c << 4) ^ ent;
      bool found = false;
      if (htab_[i] == fcode) {
        found = true;
      } else if (htab_[i] >= 0) {
        const int disp = i == 0 ? 1 : kSlots - i;
        for (;;) {
          i -= disp;
          if (i < 0) {
            i += kSlots;
          }
          if (htab_[i] == fcode) {
            found = true;
            break;
          }
          if (htab_[i] <= 0) {
            break;
          }
        }
      }
      if (found) {
        ent = codetab_[i];
        continue;
      }
      Output(ent);
      ent = c;
      if (free_ent_ < 4096) {
        if (fcode == 0) {
          ++key_zero_.made;
          key_zero_.latest = std::max(key_zero_.latest, free_ent_ - clear_ - 2);
        }
        key_zero_.lost += htab_[i] == 0 ? 1 : 0;
        codetab_[i] = static_cast<std::uint16_t>(free_ent_++);
        htab_[i] = fcode;
      } else {
        htab_.fill(-1);
        free_ent_ = clear_ + 2;
        clear_flg_ = true;
        Output(clear_);
      }
    }
    Output(ent);
    Output(eof_);
  }

  const GIFImageStruct* image_ = nullptr;
  int x_ = 0, y_ = 0, pass_ = 0;
  std::int32_t left_ = 0;
  int init_bits_ = 0, n_bits_ = 0, maxcode_ = 0, clear_ = 0, eof_ = 0, free_ent_ = 0;
  bool clear_flg_ = false;
  std::uint32_t accum_ = 0;
  int bits_ = 0;
  std::array<std::int32_t, kSlots> htab_{};
  std::array<std::uint16_t, kSlots> codetab_{};
  Bytes packet_, out_;
  KeyZero key_zero_;
};

// ---- Reading image data back, bit by bit -----------------------------------

// The codes of image data, with the width each was read at; the widths follow
// the decoder's rule (one above the encoder's, since the decoder adds its
// table entry a code later), so a misplaced width change shows as garbage.
struct Code {
  int code, width;
};

std::vector<Code> ReadCodes(const Bytes& data, std::size_t* end = nullptr) {
  const int code_size = data.at(0);
  const int clear = 1 << code_size;
  std::vector<std::uint8_t> bits;
  std::size_t pos = 1;
  while (data.at(pos) != 0) {
    const std::size_t n = data[pos];
    bits.insert(bits.end(), data.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                data.begin() + static_cast<std::ptrdiff_t>(pos + 1 + n));
    pos += 1 + n;
  }
  if (end != nullptr) {
    *end = pos + 1;
  }
  std::vector<Code> codes;
  std::size_t bit = 0;
  int width = code_size + 1;
  int next = clear + 2;
  bool first = true;
  while (bit + static_cast<std::size_t>(width) <= bits.size() * 8) {
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) {
      code |= ((bits[bit / 8] >> (bit % 8)) & 1) << k;
    }
    codes.push_back({code, width});
    if (code == clear + 1) {
      break;
    }
    if (code == clear) {
      width = code_size + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (!first && next < 4096) {
      ++next;
    }
    first = false;
    if (next == (1 << width) && width < 12) {
      ++width;
    }
  }
  return codes;
}

// ---- Exact image data ------------------------------------------------------

struct ExactCase {
  const char* name;
  int colors;
  std::uint16_t width, height;
  Bytes rows;
  Bytes data;
};

void PrintTo(const ExactCase& c, std::ostream* os) {
  *os << c.name;
}

class ExactData : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactData, IsWrittenByteForByte) {
  const ExactCase& c = GetParam();
  auto palette = MakePalette(c.colors);
  ImagePtr image = MakeImage(c.width, c.height, palette.get(), c.rows);
  EXPECT_EQ(Encode(image.get()), c.data);
}

// clang-format off
const ExactCase kExactCases[] = {
    // codes 4, 0, 5 at 3 bits
    {"OnePixelTwoColors", 2, 1, 1, {0},
     {0x02,              // minimum code size
      0x02, 0x44, 0x01,  // one sub-block of 2 bytes
      0x00}},            // terminator
    {"OnePixelValueOne", 2, 1, 1, {1}, {0x02, 0x02, 0x4C, 0x01, 0x00}},
    // codes 4, 0, 6, 0 at 3 bits; the end code 5 already at 4 bits
    {"FourZerosWidenBeforeEndCode", 2, 4, 1, {0, 0, 0, 0}, {0x02, 0x02, 0x84, 0x51, 0x00}},
    {"Alternating", 2, 6, 1, {0, 1, 0, 1, 0, 1}, {0x02, 0x03, 0x44, 0x6C, 0x05, 0x00}},
    // codes 256, 0, 258, 259, 260, 257 at 9 bits; (0, 0) has key 0, slot 0
    {"TenZeros256Colors", 256, 10, 1, Bytes(10, 0),
     {0x08, 0x07, 0x00, 0x01, 0x08, 0x1C, 0x48, 0x30, 0x20, 0x00}},
    {"OnePixel256Colors", 256, 1, 1, {5}, {0x08, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00}},
    // (16, 1) takes slot 0, so (0, 0) probes on to slot 5002; (32, 2) also
    // starts at slot 0, meets key 0 at 5002 while probing and stores over it.
    // The next "0 0" is then not found and made again at 5001 (code 264), and
    // found there by the last pixel. Codes 256 16 1 0 0 32 2 0 264 257, 9 bits.
    {"KeyZeroStringOverwritten", 256, 9, 1, {16, 1, 0, 0, 32, 2, 0, 0, 0},
     {0x08, 0x0C, 0x00, 0x21, 0x04, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x08, 0x03, 0x02,
      0x00}},
    // The code size byte: 3 or 4 colours give 2, 5 give 3; 0 colours count as 2.
    {"ThreeColors", 3, 1, 1, {0}, {0x02, 0x02, 0x44, 0x01, 0x00}},
    {"FourColors", 4, 1, 1, {3}, {0x02, 0x02, 0x5C, 0x01, 0x00}},
    {"ZeroColors", 0, 1, 1, {1}, {0x02, 0x02, 0x4C, 0x01, 0x00}},
    // codes 8, 4, 9 at 4 bits
    {"FiveColors", 5, 1, 1, {4}, {0x03, 0x02, 0x48, 0x09, 0x00}},
    // No pixel: clear code and end code alone
    {"ZeroWidth", 2, 0, 0, {}, {0x02, 0x01, 0x2C, 0x00}},
    {"ZeroHeight256Colors", 256, 7, 0, {}, {0x08, 0x03, 0x00, 0x03, 0x02, 0x00}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lzw, ExactData, ::testing::ValuesIn(kExactCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Long images: widths, clear codes, sub-blocks --------------------------

// Noise in 256 colours never repeats a pair for long, so the table fills at
// the pace of one code per pixel or so.
ImagePtr NoiseImage(GIFPaletteStruct* palette, std::uint16_t width, std::uint16_t height,
                    std::uint32_t seed, int colors = 256) {
  ImagePtr image = MakeImage(width, height, palette);
  std::mt19937 rng(seed);
  for (unsigned x = 0; x < width; ++x) {
    for (unsigned y = 0; y < height; ++y) {
      image->pixels[x][y] = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(colors));
    }
  }
  return image;
}

TEST(LongImage, EightBitCodesFollowTheClearCodeSchedule) {
  auto palette = MakePalette(256);
  ImagePtr image = NoiseImage(palette.get(), 300, 100, 7);
  const std::vector<Code> codes = ReadCodes(Encode(image.get()));
  ASSERT_GE(codes.size(), 2u * 3840);
  ASSERT_EQ(codes.front().code, 256);

  // Positions of the clear codes: the first, then one after every 3839 codes.
  std::vector<std::size_t> clears;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].code == 256) {
      clears.push_back(i);
    }
  }
  ASSERT_GE(clears.size(), 3u);
  for (std::size_t k = 1; k < clears.size(); ++k) {
    EXPECT_EQ(clears[k] - clears[k - 1], 3840u) << "clear code " << k;
  }

  // Within a run: codes 1-255 after the clear are 9 bits, 256-767 10 bits,
  // 768-1791 11 bits, 1792-3839 12 bits; the next clear code is 12 bits and
  // the code after it 9 bits.
  const std::size_t start = clears[1];
  EXPECT_EQ(codes[start].width, 12);
  for (std::size_t n = 1; n <= 3839; ++n) {
    const int want = n < 256 ? 9 : n < 768 ? 10 : n < 1792 ? 11 : 12;
    ASSERT_EQ(codes[start + n].width, want) << "code " << n << " after the clear code";
  }
  EXPECT_EQ(codes[start + 3840].code, 256);
  EXPECT_EQ(codes[start + 3840].width, 12);
  EXPECT_EQ(codes[start + 3841].width, 9);
  EXPECT_EQ(codes.back().code, 257);
}

TEST(LongImage, SubBlocksHold254BytesButTheLast) {
  auto palette = MakePalette(256);
  ImagePtr image = NoiseImage(palette.get(), 97, 89, 3);
  const Bytes data = Encode(image.get());
  std::size_t pos = 1;
  std::vector<int> counts;
  while (data.at(pos) != 0) {
    counts.push_back(data[pos]);
    pos += 1 + data[pos];
  }
  EXPECT_EQ(pos + 1, data.size()) << "terminator is the last byte";
  ASSERT_GE(counts.size(), 3u);
  for (std::size_t k = 0; k + 1 < counts.size(); ++k) {
    EXPECT_EQ(counts[k], 254) << "sub-block " << k;
  }
  EXPECT_GE(counts.back(), 1);
  EXPECT_LE(counts.back(), 254);
}

TEST(LongImage, DataOfExactly254BytesIsOneFullSubBlock) {
  // Grow a noise image one pixel at a time until its packed codes fill
  // exactly 254 bytes: then no short sub-block follows the full one.
  auto palette = MakePalette(256);
  bool seen = false;
  for (std::uint16_t width = 150; width < 250 && !seen; ++width) {
    ImagePtr image = NoiseImage(palette.get(), width, 1, 11);
    const Bytes data = Encode(image.get());
    if (data.size() == 1 + 1 + 254 + 1) {
      seen = true;
      EXPECT_EQ(data[1], 254);
      EXPECT_EQ(data.back(), 0);
    }
  }
  EXPECT_TRUE(seen) << "no width gave 254 bytes of codes";
}

// ---- Pixel order -----------------------------------------------------------

// With two colours and each row a different single pixel pattern, the first
// codes after the clear code name the rows in the order they were read.
TEST(PixelOrder, InterlacedRowsAreReadInPassOrder) {
  struct Case {
    std::uint16_t height;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
  };
  for (const Case& c : cases) {
    // One pixel per row, holding the row number, in 256 colours: with no
    // repeats every pixel is written as its own code.
    auto palette = MakePalette(256);
    ImagePtr image = MakeImage(1, c.height, palette.get());
    for (unsigned y = 0; y < c.height; ++y) {
      image->pixels[0][y] = static_cast<std::uint8_t>(y);
    }
    image->interlace = 1;
    std::vector<int> read;
    for (const Code& code : ReadCodes(Encode(image.get()))) {
      if (code.code < 256) {
        read.push_back(code.code);
      }
    }
    EXPECT_EQ(read, c.rows) << "height " << c.height;
  }
}

// ---- Agreement with the slow encoder ----------------------------------------

struct Sample {
  int colors;
  std::uint16_t width, height;
  bool interlace;
  // 0 noise, 1 runs, 2 mostly colour 0 (the key-0 string), 3 stripes of 48
  // rows of noise and of runs, so that short and long strings take turns
  int kind;
};

ImagePtr SampleImage(const Sample& s, GIFPaletteStruct* palette, std::uint32_t seed) {
  // Every value the code size allows, including those above the colour count.
  unsigned values = 4;
  while (values < 256 && static_cast<int>(values) < s.colors) {
    values *= 2;
  }
  ImagePtr image = MakeImage(s.width, s.height, palette);
  image->interlace = s.interlace ? 1 : 0;
  std::mt19937 rng(seed);
  int run = 0;
  unsigned value = 0;
  for (unsigned y = 0; y < s.height; ++y) {
    for (unsigned x = 0; x < s.width; ++x) {
      if (s.kind == 0 || (s.kind == 3 && y / 48 % 2 == 0)) {
        value = rng() % values;
      } else if (run-- <= 0) {
        run = static_cast<int>(rng() % 40);
        value = s.kind == 2 && rng() % 4 != 0 ? 0 : rng() % values;
      }
      image->pixels[x][y] = static_cast<std::uint8_t>(value);
    }
  }
  return image;
}

TEST(SlowEncoderAgreement, SameBytesOnVariedImages) {
  std::vector<Sample> samples;
  for (int colors : {1, 2, 4, 7, 16, 33, 128, 200, 256}) {
    for (int kind : {0, 1, 2}) {
      samples.push_back({colors, 61, 47, kind == 1, kind});
      samples.push_back({colors, 400, 300, kind == 2, kind});
    }
  }
  for (int colors : {16, 256}) {
    samples.push_back({colors, 400, 300, false, 3});
    samples.push_back({colors, 1200, 200, true, 3});
  }
  samples.push_back({256, 1, 2000, false, 2});
  samples.push_back({256, 5000, 1, true, 0});
  samples.push_back({16, 40000, 3, true, 1});  // wider than a signed 16-bit width
  SlowEncoder slow;
  std::uint32_t seed = 100;
  for (const Sample& s : samples) {
    auto palette = MakePalette(s.colors);
    ImagePtr image = SampleImage(s, palette.get(), ++seed);
    ASSERT_EQ(Encode(image.get()), slow.Encode(image.get()))
        << s.colors << " colours, " << s.width << "x" << s.height << " kind " << s.kind
        << " interlace " << s.interlace << " seed " << seed;
  }
}

// The (0, 0) string is the one string whose slot in the 5003-slot table
// shows in the output: made early or late after a clear, stored over by
// another string and made again. Each image here goes through that, as the
// slow encoder reports, and must come out the same from both encoders.
struct KeyZeroCase {
  const char* name;
  Sample sample;
  std::uint32_t seed;
  int latest;  // if not 0: the (0, 0) string made after at least this many strings
};

void PrintTo(const KeyZeroCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyZeroString : public ::testing::TestWithParam<KeyZeroCase> {};

TEST_P(KeyZeroString, LostAndMadeAgainAsInTheSlowEncoder) {
  const KeyZeroCase& c = GetParam();
  auto palette = MakePalette(c.sample.colors);
  ImagePtr image = SampleImage(c.sample, palette.get(), c.seed);
  SlowEncoder slow;
  const Bytes want = slow.Encode(image.get());
  const SlowEncoder::KeyZero key_zero = slow.key_zero();
  EXPECT_GE(key_zero.lost, 1) << "the image no longer loses the (0, 0) string";
  EXPECT_GT(key_zero.made, key_zero.lost) << "the image no longer makes it again";
  if (c.latest > 0) {
    EXPECT_GE(key_zero.latest, c.latest) << "the (0, 0) string is no longer made late";
  }
  EXPECT_EQ(Encode(image.get()), want);
}

// clang-format off
const KeyZeroCase kKeyZeroCases[] = {
    {"TwoColorNoise",           {2, 400, 300, false, 0},  108, 2000},
    {"FourColorNoise",          {4, 400, 300, false, 0},  114, 2000},
    {"SixteenColorNoise",       {16, 400, 300, false, 0}, 126, 2000},
    {"SixteenColorRunsWide",    {16, 40000, 3, true, 1},  157, 0},
    {"SixteenColorRuns",        {16, 400, 300, false, 1}, 128, 0},
    {"ThirtyThreeColorNoise",   {33, 400, 300, false, 0}, 132, 2000},
    {"SevenColorNoise",         {7, 400, 300, false, 0},  120, 2000},
    {"ColorsAboveCountRuns",    {200, 400, 300, false, 1}, 146, 0},
    {"TwoHundredFiftySixRuns",  {256, 400, 300, false, 1}, 152, 0},
    {"OneTwentyEightNoise",     {128, 400, 300, false, 0}, 138, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lzw, KeyZeroString, ::testing::ValuesIn(kKeyZeroCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Repeat, SameImageTwiceGivesSameBytes) {
  auto palette = MakePalette(256);
  ImagePtr big = NoiseImage(palette.get(), 120, 90, 9);
  auto small_palette = MakePalette(3);
  ImagePtr small = MakeImage(3, 2, small_palette.get(), {0, 1, 2, 2, 1, 0});
  const Bytes first = Encode(big.get());
  const Bytes between = Encode(small.get());
  EXPECT_EQ(Encode(big.get()), first);
  EXPECT_EQ(Encode(small.get()), between);
}

// ---- Refused images --------------------------------------------------------

TEST(Refused, NoPaletteOrPixelBeyondCodeSizeIsRefusedBeforeAnyByte) {
  struct Case {
    const char* name;
    int colors;  // -1: no palette at all
    std::uint8_t pixel;
  };
  const Case cases[] = {
      {"NoPalette", -1, 0},
      {"FourBeyondTwoBitCodes", 2, 4},
      {"SixteenBeyond16Colors", 16, 16},
      {"128Beyond128Colors", 128, 128},
  };
  for (const Case& c : cases) {
    auto palette = MakePalette(c.colors < 0 ? 2 : c.colors);
    ImagePtr image = MakeImage(5, 4, c.colors < 0 ? nullptr : palette.get());
    image->pixels[4][3] = c.pixel;
    const Bytes file = Capture([&](std::FILE* fp) {
      EXPECT_EQ(WriteLWZImage(image.get(), fp), Status::kBadArgument) << c.name;
    });
    EXPECT_TRUE(file.empty()) << c.name;
    std::vector<std::uint8_t> memory;
    EXPECT_EQ(WriteLWZImage(image.get(), &memory), Status::kBadArgument) << c.name;
    EXPECT_TRUE(memory.empty()) << c.name;
  }
}

TEST(Accepted, PixelsUpToTheCodeSizeAreWritten) {
  // Values between the colour count and the code size's limit are legal
  // image data (the table is padded up to a power of two).
  struct Case {
    int colors;
    std::uint8_t pixel;
  };
  for (Case c : {Case{2, 3}, Case{5, 7}, Case{129, 255}}) {
    auto palette = MakePalette(c.colors);
    ImagePtr image = MakeImage(2, 1, palette.get(), {c.pixel, 0});
    const std::vector<Code> codes = ReadCodes(Encode(image.get()));
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[1].code, c.pixel) << c.colors << " colours";
  }
}

}  // namespace
