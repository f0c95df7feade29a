// The GIF89a writer: the bytes of every block, the layout of a whole
// animation stream, and the result of EndGIF.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "agif.h"
#include "gif_test_util.h"
#include "gifcode.h"

using namespace quendrel;

namespace {

using testutil::Bytes;
using testutil::Capture;
using testutil::GlobalPtr;
using testutil::ImagePtr;
using testutil::MakeImage;
using testutil::MakePalette;
using testutil::PalettePtr;

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  if (from + count > bytes.size()) {
    return {};
  }
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes PaletteBytes(const GIFPaletteStruct& palette, int entries) {
  Bytes bytes;
  for (int i = 0; i < entries; ++i) {
    bytes.insert(bytes.end(),
                 {palette.color[i].red, palette.color[i].green, palette.color[i].blue});
  }
  return bytes;
}

// ---- CountPaletteBits ------------------------------------------------------

TEST(CountPaletteBits, SmallestTableThatHoldsTheColours) {
  struct Case {
    int colors;
    int bits;
  };
  // clang-format off
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {8, 2},
                        {9, 3}, {16, 3}, {17, 4}, {32, 4}, {33, 5}, {64, 5}, {65, 6},
                        {128, 6}, {129, 7}, {256, 7}, {300, 7}};
  // clang-format on
  for (Case c : cases) {
    GIFPaletteStruct palette{};
    palette.totalcolors = static_cast<std::int16_t>(c.colors);
    EXPECT_EQ(CountPaletteBits(&palette), c.bits) << c.colors << " colours";
  }
}

// ---- Single blocks ---------------------------------------------------------

struct BlockCase {
  const char* name;
  std::function<Bytes()> write;
  Bytes want;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class Blocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Blocks, AreWrittenByteForByte) {
  EXPECT_EQ(GetParam().write(), GetParam().want);
}

// The graphic control extension and image descriptor of a 2 x 1 image, with
// `set` applied; the image data is left off.
Bytes ImageHeader(const std::function<void(GIFGlobalStruct*, GIFImageStruct*)>& set) {
  GlobalPtr global(AllocateGlobal());
  global->palette = MakePalette(4).release();
  ImagePtr image = MakeImage(2, 1, global->palette);
  set(global.get(), image.get());
  const Bytes all = Capture([&](std::FILE* fp) { WriteImage(global.get(), image.get(), fp); });
  return Slice(all, 0, 18);
}

const BlockCase kBlockCases[] = {
    {"ScreenWithoutPalette",
     [] {
       GlobalPtr global(AllocateGlobal());
       global->width = 300;
       global->height = 2;
       return Capture([&](std::FILE* fp) { WriteGlobal(global.get(), fp); });
     },
     // clang-format off
     {0x47, 0x49, 0x46, 0x38, 0x39, 0x61,  // "GIF89a"
      0x2C, 0x01,                          // width 300
      0x02, 0x00,                          // height 2
      0x00,                                // no table, resolution 8 written as 0
      0x00,                                // background
      0x00}},                              // aspect ratio
    // clang-format on
    {"ScreenResolutionAndBackground",
     [] {
       GlobalPtr global(AllocateGlobal());
       global->resolution = 5;
       global->bgcolor = 7;
       global->palette = AllocatePalette();
       global->palette->totalcolors = 3;
       global->palette->color[3] = {1, 2, 3};  // the padding entry, as the array holds it
       return Slice(Capture([&](std::FILE* fp) { WriteGlobal(global.get(), fp); }), 10, 3 + 12);
     },
     // clang-format off
     {0xD1,        // table present, resolution 5, unsorted, size field 1
      0x07, 0x00,  // background 7, aspect ratio
      0, 0, 0,  0, 0, 0,  0, 0, 0,  1, 2, 3}},  // four entries
    // clang-format on
    {"PaletteOfZeroColorsIsTwoEntries",
     [] {
       PalettePtr palette(AllocatePalette());
       palette->color[1] = {9, 8, 7};
       palette->color[2] = {6, 5, 4};  // beyond the table: not written
       return Capture([&](std::FILE* fp) { WritePalette(palette.get(), fp); });
     },
     {0, 0, 0, 9, 8, 7}},
    {"LoopZero",
     [] { return Capture([](std::FILE* fp) { WriteNSLoop(0, fp); }); },
     // clang-format off
     {0x21, 0xFF, 0x0B,                                            // application extension
      'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',       // identifier, code
      0x03, 0x01,                                                  // sub-block 3, index 1
      0x00, 0x00,                                                  // loop count 0
      0x00}},                                                      // terminator
    // clang-format on
    {"Loop65535",
     [] { return Slice(Capture([](std::FILE* fp) { WriteNSLoop(65535, fp); }), 16, 3); },
     {0xFF, 0xFF, 0x00}},
    {"DefaultImage",
     [] { return ImageHeader([](GIFGlobalStruct*, GIFImageStruct*) {}); },
     // clang-format off
     {0x21, 0xF9, 0x04,        // graphic control extension
      0x00,                    // disposal 0, no transparency
      0xE8, 0x03,              // delay 1000
      0x00, 0x00,              // transparent index, terminator
      0x2C,                    // image separator
      0x00, 0x00, 0x00, 0x00,  // offsets 0, 0
      0x02, 0x00, 0x01, 0x00,  // 2 x 1
      0x00}},                  // screen's table, not interlaced
    // clang-format on
    {"TransparentZeroAndDisposal2",
     [] {
       return Slice(ImageHeader([](GIFGlobalStruct*, GIFImageStruct* image) {
                      image->transparent = 0;
                      image->disposal = 2;
                      image->delay = 100;
                    }),
                    3, 5);
     },
     {0x09, 0x64, 0x00, 0x00, 0x00}},
    {"TransparentIndexIsItsLowByte",
     [] {
       return Slice(ImageHeader([](GIFGlobalStruct*, GIFImageStruct* image) {
                      image->transparent = 0x1FE;
                      image->disposal = 7;
                    }),
                    3, 5);
     },
     {0x1D, 0xE8, 0x03, 0xFE, 0x00}},
    {"DisposalKeptToTheByte",
     [] {
       return Slice(ImageHeader([](GIFGlobalStruct*, GIFImageStruct* image) {
                      image->disposal = 0x45;  // only 0-7 are meaningful
                    }),
                    3, 1);
     },
     {0x14}},
    {"InterlacedWithScreenPalette",
     [] {
       return Slice(ImageHeader([](GIFGlobalStruct*, GIFImageStruct* image) {
                      image->interlace = -3;
                      image->xoff = 0x1234;
                      image->yoff = 0xFFFF;  // outside the screen: written as it is
                    }),
                    8, 10);
     },
     {0x2C, 0x34, 0x12, 0xFF, 0xFF, 0x02, 0x00, 0x01, 0x00, 0x40}},
};

INSTANTIATE_TEST_SUITE_P(Writer, Blocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(LocalTable, WrittenForAnotherRecordEvenWithTheSameColours) {
  struct Case {
    bool interlace;
    std::uint8_t packed;
  };
  for (Case c : {Case{false, 0xA3}, Case{true, 0xE3}}) {
    GlobalPtr global(AllocateGlobal());
    global->palette = MakePalette(16, 4).release();
    global->palette->sorted = 1;
    PalettePtr copy = MakePalette(16, 4);  // same colours, another record
    copy->sorted = 1;
    ImagePtr image = MakeImage(3, 2, copy.get(), {1, 2, 3, 4, 5, 15});
    image->interlace = c.interlace ? 1 : 0;
    const Bytes all = Capture([&](std::FILE* fp) { WriteImage(global.get(), image.get(), fp); });
    ASSERT_GT(all.size(), 18u + 48u);
    EXPECT_EQ(all[17], c.packed);
    EXPECT_EQ(Slice(all, 18, 48), PaletteBytes(*copy, 16));
    // The image data follows the table directly.
    const Bytes data = Capture([&](std::FILE* fp) { WriteLWZImage(image.get(), fp); });
    EXPECT_EQ(Slice(all, 18 + 48, all.size() - 18 - 48), data);
  }
}

// ---- A whole animation stream ------------------------------------------------

TEST(Stream, AnimationLayout) {
  GlobalPtr global(AllocateGlobal());
  global->width = 90;
  global->height = 110;
  global->palette = MakePalette(256, 2).release();
  global->palette->sorted = 1;
  ImagePtr image = MakeImage(90, 110, global->palette);
  image->transparent = 0;
  image->disposal = 2;
  image->delay = 100;
  for (unsigned x = 0; x < 90; ++x) {
    image->pixels[x][(x * 7) % 110] = static_cast<std::uint8_t>(x + 1);
  }
  const Bytes data = Capture([&](std::FILE* fp) { WriteLWZImage(image.get(), fp); });

  const testutil::TempDir dir;
  const std::string path = dir.File("stream.gif");
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  WriteGlobal(global.get(), fp);
  WriteNSLoop(32760, fp);
  WriteImage(global.get(), image.get(), fp);
  WriteImage(global.get(), image.get(), fp);
  ASSERT_EQ(EndGIF(fp), 0);
  const Bytes file = testutil::ReadFileBytes(path);

  const Bytes frame = {0x21, 0xF9, 0x04, 0x09, 0x64, 0x00, 0x00, 0x00,  // control
                       0x2C, 0x00, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x6E, 0x00, 0x00};
  struct Span {
    const char* what;
    std::size_t offset;
    Bytes bytes;
  };
  // clang-format off
  const Span spans[] = {
      {"signature",       0x000, {0x47, 0x49, 0x46, 0x38, 0x39, 0x61}},
      {"screen",          0x006, {0x5A, 0x00, 0x6E, 0x00, 0x8F, 0x00, 0x00}},
      {"global table",    0x00D, PaletteBytes(*global->palette, 256)},
      {"loop extension",  0x30D, {0x21, 0xFF, 0x0B, 0x4E, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50,
                                  0x45, 0x32, 0x2E, 0x30, 0x03, 0x01, 0xF8, 0x7F, 0x00}},
      {"first frame",     0x320, frame},
      {"first data",      0x332, data},
      {"second frame",    0x332 + data.size(), frame},
      {"second data",     0x332 + data.size() + 18, data},
      {"trailer",         0x332 + 2 * data.size() + 18, {0x3B}},
  };
  // clang-format on
  for (const Span& s : spans) {
    EXPECT_EQ(Slice(file, s.offset, s.bytes.size()), s.bytes) << s.what;
  }
  EXPECT_EQ(file.size(), 0x332 + 2 * data.size() + 18 + 1);
  EXPECT_EQ(data.at(0), 8);

  // The memory forms append the very same bytes after what the vector holds.
  std::vector<std::uint8_t> memory = {0xAA};
  EXPECT_EQ(WriteGlobal(global.get(), &memory), Status::kOk);
  EXPECT_EQ(WriteNSLoop(32760, &memory), Status::kOk);
  EXPECT_EQ(WriteImage(global.get(), image.get(), &memory), Status::kOk);
  EXPECT_EQ(WriteImage(global.get(), image.get(), &memory), Status::kOk);
  EXPECT_EQ(EndGIF(&memory), Status::kOk);
  ASSERT_EQ(memory.size(), file.size() + 1);
  EXPECT_EQ(memory[0], 0xAA);
  EXPECT_EQ(Bytes(memory.begin() + 1, memory.end()), file);
}

TEST(Stream, NoImageIsHeaderScreenTableAndTrailer) {
  GlobalPtr global(AllocateGlobal());
  global->palette = MakePalette(2).release();
  const testutil::TempDir dir;
  const std::string path = dir.File("empty.gif");
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  WriteGlobal(global.get(), fp);
  EXPECT_EQ(EndGIF(fp), 0);
  const Bytes file = testutil::ReadFileBytes(path);
  ASSERT_EQ(file.size(), 6u + 7u + 6u + 1u);
  EXPECT_EQ(file[10], 0x80);
  EXPECT_EQ(file.back(), 0x3B);
}

TEST(Stream, EndGIFReportsAFailedWrite) {
  // /dev/full takes nothing: the error shows at the latest when the buffered
  // bytes are flushed by the close.
  GlobalPtr global(AllocateGlobal());
  global->palette = MakePalette(256).release();
  ImagePtr image = MakeImage(50, 50, global->palette);
  std::FILE* fp = std::fopen("/dev/full", "wb");
  ASSERT_NE(fp, nullptr);
  WriteGlobal(global.get(), fp);
  WriteImage(global.get(), image.get(), fp);
  EXPECT_EQ(EndGIF(fp), EOF);
}

TEST(Refused, ImagesTheWriterCannotWriteAreRefusedBeforeAnyOfTheirBytes) {
  // Decoders (giflib, Pillow, ImageMagick) refuse a descriptor of width or
  // height 0, without a palette the code size is unknown, and a pixel beyond
  // the code size would be read as a control code. Both forms refuse them
  // before a byte, and the process goes on.
  struct Case {
    const char* name;
    std::uint16_t width, height;
    bool palette;
    std::uint8_t corner;  // the last pixel; 4 is beyond a 4-colour palette
  };
  const Case cases[] = {
      {"ZeroWidth", 0, 0, true, 0},
      {"ZeroHeight", 5, 0, true, 0},
      {"NoPalette", 5, 4, false, 0},
      {"PixelBeyondCodeSize", 5, 4, true, 4},
  };
  for (const Case& c : cases) {
    GlobalPtr global(AllocateGlobal());
    global->palette = MakePalette(4).release();
    ImagePtr image = MakeImage(c.width, c.height, c.palette ? global->palette : nullptr);
    if (c.width > 0 && c.height > 0) {
      image->pixels[c.width - 1][c.height - 1] = c.corner;
    }
    const Bytes file = Capture([&](std::FILE* fp) {
      EXPECT_EQ(WriteImage(global.get(), image.get(), fp), Status::kBadArgument) << c.name;
    });
    EXPECT_TRUE(file.empty()) << c.name << ": bytes of the image were written";
    std::vector<std::uint8_t> memory = {1, 2, 3};
    EXPECT_EQ(WriteImage(global.get(), image.get(), &memory), Status::kBadArgument) << c.name;
    EXPECT_EQ(memory, (std::vector<std::uint8_t>{1, 2, 3})) << c.name;
  }
}

}  // namespace
