#include <gtest/gtest.h>

#include <string>

#include "gif_bytes.h"
#include "gifcode.h"

using namespace quendrel;

namespace {

using testgif::Append;
using testgif::Bytes;
using testgif::CodePacker;
using testgif::ImageData;
using testgif::ImagePtr;
using testgif::MemoryStream;
using testgif::RowMajor;
using testgif::SizedImage;

// Pixels that the decoder never reached keep this value.
constexpr std::uint8_t kUntouched = 0xEE;
// A byte placed after the image data, to see where the stream was left.
constexpr std::uint8_t kAfter = 0x3B;

struct Decoded {
  Bytes pixels;  // row by row
  long end;      // stream position after ReadLWZImage
};

Decoded Decode(const Bytes& data, std::uint16_t width, std::uint16_t height,
               bool interlace = false) {
  ImagePtr image = SizedImage(width, height, kUntouched);
  image->interlace = interlace ? 1 : 0;
  Bytes stream = data;
  stream.push_back(kAfter);
  MemoryStream in(stream);
  ReadLWZImage(image.get(), in.get());
  return {RowMajor(image.get()), in.Position()};
}

struct KnownCase {
  const char* name;
  Bytes data;
  std::uint16_t width;
  Bytes pixels;
};

void PrintTo(const KnownCase& c, std::ostream* os) {
  *os << c.name;
}

class KnownData : public ::testing::TestWithParam<KnownCase> {};

// Image data as a GIF encoder writes it for small images, each exercising
// one rule: code widths of 3 and 9 bits, the width growing before the end
// code, and the code that is defined by its own reading.
TEST_P(KnownData, DecodesToItsPixelsAndStopsAfterTheTerminator) {
  const KnownCase& c = GetParam();
  const Decoded d = Decode(c.data, c.width, 1);
  EXPECT_EQ(d.pixels, c.pixels);
  EXPECT_EQ(d.end, static_cast<long>(c.data.size()));
}

const KnownCase kKnownCases[] = {
    {"OnePixelZero", {0x02, 0x02, 0x44, 0x01, 0x00}, 1, {0}},
    {"OnePixelOne", {0x02, 0x02, 0x4C, 0x01, 0x00}, 1, {1}},
    {"FourZerosWidthGrowsBeforeEnd", {0x02, 0x02, 0x84, 0x51, 0x00}, 4, {0, 0, 0, 0}},
    {"Alternating", {0x02, 0x03, 0x44, 0x6C, 0x05, 0x00}, 6, {0, 1, 0, 1, 0, 1}},
    {"TenZerosNineBitCodes",
     {0x08, 0x07, 0x00, 0x01, 0x08, 0x1C, 0x48, 0x30, 0x20, 0x00},
     10,
     Bytes(10, 0)},
    {"OnePixelFiveOf256", {0x08, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00}, 1, {5}},
};

std::string CaseName(const ::testing::TestParamInfo<KnownCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(All, KnownData, ::testing::ValuesIn(kKnownCases), CaseName);

// A ramp of literal codes long enough to take the width from 9 to 12 bits
// and fill the table (no clear code after it), in sub-blocks of every
// awkward size: with one-byte sub-blocks a 12-bit code spans two or three.
TEST(LiteralStream, DecodesAcrossAnySubBlockSize) {
  constexpr std::uint16_t kWidth = 97;
  constexpr std::uint16_t kHeight = 53;  // 5141 codes: the table fills at 4096
  Bytes pixels;
  for (unsigned i = 0; i < kWidth * kHeight; ++i) {
    pixels.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
  }
  CodePacker packer(8);
  packer.Code(packer.clear_code()).Literals(pixels).Code(packer.end_code());
  ASSERT_EQ(packer.width(), 12);
  for (std::size_t block : {1, 2, 3, 5, 127, 254, 255}) {
    SCOPED_TRACE(block);
    const Bytes data = ImageData(8, packer.Data(), block);
    const Decoded d = Decode(data, kWidth, kHeight);
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_EQ(d.end, static_cast<long>(data.size()));
  }
}

// Strings of distinct values s0 s1 ... sk for k up to 39 are made (each by
// its string's code before it followed by the literal sk), then literals run
// until value number `starts_at`, then the string of `length` values comes
// `repeats` times more, each time followed by one literal, then literals up
// to the end of the image. Long strings come out whole and in order wherever
// they were made: from the recent output, down their prefixes once that
// output is gone (the table stays full, no clear code, as some encoders
// leave it), and, repeated over 160000 values, across wherever the decoder
// ends a batch of rows.
TEST(LongStrings, ComeOutWholeWhereverTheyWereMade) {
  struct Case {
    const char* name;
    std::size_t starts_at;
    int length;
    int repeats;
  };
  constexpr int kLongest = 40;
  constexpr std::uint16_t kWidth = 1000;
  const Case cases[] = {
      {"EightJustMade", 0, 8, 1},       {"NineJustMade", 0, 9, 1},
      {"FortyJustMade", 0, 40, 1},      {"EightLongAgo", 40000, 8, 1},
      {"NineLongAgo", 40000, 9, 1},     {"FortyLongAgo", 40000, 40, 1},
      {"NineOverAndOver", 0, 9, 16000}, {"FortyOverAndOver", 0, 40, 4000},
  };
  auto value = [](int i) { return static_cast<std::uint8_t>(i * 37 + 11); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodePacker packer(8);
    // The string s0 .. sk is entry first_free + 2 (k - 1); the entries
    // between are the literal before it followed by s0.
    const int first_free = packer.clear_code() + 2;
    auto string_code = [&](int length) { return first_free + 2 * (length - 2); };
    packer.Code(packer.clear_code()).Code(value(0)).Code(value(1));
    Bytes pixels = {value(0), value(1)};
    for (int k = 1; k + 1 < kLongest; ++k) {
      packer.Code(string_code(k + 1)).Code(value(k + 1));
      for (int i = 0; i <= k + 1; ++i) {
        pixels.push_back(value(i));
      }
    }
    Bytes gap;
    for (std::size_t i = pixels.size(); i < c.starts_at; ++i) {
      gap.push_back(static_cast<std::uint8_t>(i % 251));
    }
    packer.Literals(gap);
    Append(pixels, gap);
    for (int r = 0; r < c.repeats; ++r) {
      packer.Code(string_code(c.length)).Code(r % 7);
      for (int i = 0; i < c.length; ++i) {
        pixels.push_back(value(i));
      }
      pixels.push_back(static_cast<std::uint8_t>(r % 7));
    }
    const auto height = static_cast<std::uint16_t>((pixels.size() + 2 * kWidth) / kWidth);
    const Bytes tail(std::size_t{height} * kWidth - pixels.size(), 3);
    packer.Literals(tail).Code(packer.end_code());
    Append(pixels, tail);
    const Bytes data = ImageData(8, packer.Data());
    const Decoded d = Decode(data, kWidth, height);
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_EQ(d.end, static_cast<long>(data.size()));
  }
}

// Each row holds its own row number, so the rows' order in the data shows
// where the decoder put them.
TEST(Interlace, RowsArriveInFourPasses) {
  struct Case {
    std::uint16_t height;
    Bytes order;  // rows in the order the data holds them
  };
  const Case cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {4, {0, 2, 1, 3}},
      {5, {0, 4, 2, 1, 3}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
      {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
  };
  constexpr std::uint16_t kWidth = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    CodePacker packer(5);
    packer.Code(packer.clear_code());
    Bytes expected(kWidth * c.height);
    for (std::uint8_t row : c.order) {
      packer.Literals(Bytes(kWidth, row));
    }
    for (unsigned y = 0; y < c.height; ++y) {
      for (unsigned x = 0; x < kWidth; ++x) {
        expected[y * kWidth + x] = static_cast<std::uint8_t>(y);
      }
    }
    packer.Code(packer.end_code());
    EXPECT_EQ(Decode(ImageData(5, packer.Data()), kWidth, c.height, true).pixels, expected);
  }
}

// Clear codes before the first pixel are skipped, and one in mid-stream
// takes the width back to the minimum code size + 1: decoding on at the old
// width would misread every code after it.
TEST(ClearCode, LeadingAndMidStreamClearCodes) {
  Bytes first(900);
  Bytes second(60);
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<std::uint8_t>(i % 251);
  }
  for (std::size_t i = 0; i < second.size(); ++i) {
    second[i] = static_cast<std::uint8_t>(255 - i);
  }
  CodePacker packer(8);
  packer.Code(256).Code(256).Code(256).Literals(first);
  ASSERT_EQ(packer.width(), 11);
  packer.Code(256).Literals(second).Code(257);
  Bytes all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(Decode(ImageData(8, packer.Data()), 64, 15).pixels, all);
}

// Data that ends early or holds more than the image: what was decoded
// stands, nothing is made up, and the stream is always left after the
// image data's terminator.
TEST(DataLength, EarlyEndsAndSurplus) {
  const Bytes values = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    Bytes data;
    std::size_t decoded;  // how many of `values` land in the 3 x 2 image
  };
  auto packed = [&](std::size_t count, bool end_code) {
    CodePacker packer(3);
    packer.Code(8).Literals(Bytes(values.begin(), values.begin() + count));
    if (end_code) {
      packer.Code(9);
    }
    return packer.Data();
  };
  const Bytes full = ImageData(3, packed(6, true));
  Bytes end_then_blocks = ImageData(3, packed(3, true));
  end_then_blocks.pop_back();
  testgif::Append(end_then_blocks, {2, 0xFF, 0xFF, 1, 0x17, 0});
  CodePacker surplus(3);
  surplus.Code(8).Literals(values).Literals(values).Code(9);

  const Case cases[] = {
      {"Complete", full, 6},
      {"TerminatorAfterHalf", ImageData(3, packed(3, false)), 3},
      {"EndCodeAfterHalfThenMoreSubBlocks", end_then_blocks, 3},
      {"TwiceThePixels", ImageData(3, surplus.Data()), 6},
      {"SurplusInOneByteSubBlocks", ImageData(3, surplus.Data(), 1), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.data, 3, 2);
    Bytes expected(6, kUntouched);
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(c.decoded),
              expected.begin());
    EXPECT_EQ(d.pixels, expected);
    EXPECT_EQ(d.end, static_cast<long>(c.data.size()));
  }
}

// Data no encoder writes: the image ends where the damage is, the pixels
// before it stand, and the stream is left after the terminator so that
// reading can go on with the next block.
TEST(CorruptData, EndsTheImageCleanly) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes decoded;  // the leading pixels of the 4 x 1 image that are set
  };
  auto codes = [](int min, std::initializer_list<int> list) {
    CodePacker packer(min);
    for (int c : list) {
      packer.Code(c);
    }
    return ImageData(min, packer.Data());
  };
  // With minimum code size 2: clear 4, end 5, and after the first literal
  // the next entry to be defined is 6, so 6 may be read but 7 may not.
  const Case cases[] = {
      {"CodeBeyondTheTable", codes(2, {4, 1, 7, 3, 5}), {1}},
      {"CodeBeyondTheTableLater", codes(2, {4, 1, 2, 2, 9, 5}), {1, 2, 2}},
      {"FirstCodeNotALiteral", codes(2, {4, 6, 1, 5}), {}},
      {"FirstCodeAfterClearNotALiteral", codes(2, {4, 1, 4, 7, 5}), {1}},
      {"EndCodeFirst", codes(2, {4, 5, 1, 1}), {}},
      {"MinimumCodeSizeTwelve", ImageData(12, {0x00, 0x10, 0x01, 0x00}), {}},
      {"MinimumCodeSize255", ImageData(255, {0xFF, 0xFF}), {}},
      {"NoSubBlocks", {2, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.data, 4, 1);
    Bytes expected(4, kUntouched);
    std::copy(c.decoded.begin(), c.decoded.end(), expected.begin());
    EXPECT_EQ(d.pixels, expected);
    EXPECT_EQ(d.end, static_cast<long>(c.data.size()));
  }
}

// After a clear code the entries defined before it are gone: a code naming
// one of them is beyond the table, even though the decoder still holds the
// old string. Early in the new table and deep in a long run of literals,
// where strings are decoded many codes at a time.
TEST(CorruptData, ACodeFromBeforeAClearEndsTheImage) {
  constexpr std::uint16_t kWidth = 64;
  constexpr std::uint16_t kHeight = 20;
  Bytes before(400);
  for (std::size_t i = 0; i < before.size(); ++i) {
    before[i] = static_cast<std::uint8_t>(i * 7);
  }
  for (std::size_t after_clear : {1, 2, 100, 240}) {
    SCOPED_TRACE(after_clear);
    Bytes run(after_clear);
    for (std::size_t i = 0; i < run.size(); ++i) {
      run[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    // Entries 258..656 are defined before the clear, 258 up to
    // 256 + after_clear after it; 500 is one of the first, none of the others.
    CodePacker packer(8);
    packer.Code(256).Literals(before).Code(256).Literals(run).Code(500).Literals(before).Code(257);
    const Bytes data = ImageData(8, packer.Data());
    const Decoded d = Decode(data, kWidth, kHeight);
    Bytes expected = before;
    expected.insert(expected.end(), run.begin(), run.end());
    expected.resize(std::size_t{kWidth} * kHeight, kUntouched);
    EXPECT_EQ(d.pixels, expected);
    EXPECT_EQ(d.end, static_cast<long>(data.size()));
  }
}

// Truncating valid data at every length: the decoder reads only what is
// there, and every pixel it sets is the one the whole data gives.
TEST(Truncation, EveryPrefixDecodesToAPrefixOfTheImage) {
  constexpr std::uint16_t kWidth = 13;
  constexpr std::uint16_t kHeight = 11;
  Bytes pixels;
  for (unsigned i = 0; i < kWidth * kHeight; ++i) {
    pixels.push_back(static_cast<std::uint8_t>((i * i) % 61 % 16));
  }
  CodePacker packer(4);
  packer.Code(16).Literals(pixels).Code(17);
  const Bytes data = ImageData(4, packer.Data(), 7);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    ImagePtr image = SizedImage(kWidth, kHeight, kUntouched);
    MemoryStream in(cut);
    ReadLWZImage(image.get(), in.get());
    const Bytes got = RowMajor(image.get());
    std::size_t set = 0;
    while (set < got.size() && got[set] != kUntouched) {
      ++set;
    }
    EXPECT_TRUE(
        std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(set), pixels.begin()));
    EXPECT_EQ(std::count(got.begin() + static_cast<std::ptrdiff_t>(set), got.end(), kUntouched),
              static_cast<std::ptrdiff_t>(got.size() - set));
    if (length == data.size()) {
      EXPECT_EQ(set, pixels.size());
    }
  }
}

// An image without pixels has no storage to write to; its data is passed
// over whole.
TEST(EmptyImage, DataIsSkipped) {
  const Bytes data = {0x02, 0x02, 0x4C, 0x01, 0x00};
  for (std::uint16_t width : {0, 3}) {
    SCOPED_TRACE(width);
    ImagePtr image(AllocateImage());
    SetImageWidth(image.get(), width);
    Bytes stream = data;
    stream.push_back(kAfter);
    MemoryStream in(stream);
    ReadLWZImage(image.get(), in.get());
    EXPECT_EQ(in.Position(), static_cast<long>(data.size()));
  }
}

}  // namespace
