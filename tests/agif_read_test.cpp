/*
 * Builds GIF streams by hand and checks what the reader makes of them: the header and screen
 * descriptor, the blocks before each image, local tables, interlacing, images without pixels, and
 * every cut of a valid file. Screen, Table, GraphicControl, Descriptor and Data each return the
 * bytes of one part of a stream. A test appends these parts in stream order and passes the result
 * to ReadBytes. The ReadResult it gets back tells whether the stream opened, and holds the screen
 * record and every image returned.
 */
#include <gtest/gtest.h>

#include <string>

#include "agif.h"
#include "gif_bytes.h"
#include "gif_files.h"

using namespace quendrel;

namespace {

using testgif::Append;
using testgif::AppendWord;
using testgif::Bytes;
using testgif::CodePacker;
using testgif::ImageData;
using testgif::ReadBytes;
using testgif::ReadResult;
using testgif::RowMajor;

// ---- Hand-built streams -----------------------------------------------------

Bytes Screen(const char* signature, std::uint16_t width, std::uint16_t height, std::uint8_t packed,
             std::uint8_t bgcolor = 0) {
  // Exactly six signature bytes are copied, so `signature` needs at least six characters. The
  // width, height, packed byte, background index and a zero aspect byte follow, 13 bytes in all;
  // EveryTruncation counts on these offsets.
  Bytes out(signature, signature + 6);
  AppendWord(out, width);
  AppendWord(out, height);
  out.push_back(packed);
  out.push_back(bgcolor);
  out.push_back(0);  // pixel aspect ratio
  return out;
}

// A colour table of `entries` colours, entry n = (n, 2n, 255 - n).
Bytes Table(int entries) {
  // The bytes wrap as the casts make them. The last of 256 entries is (255, 254, 0), and entry 15
  // has blue 240; both values are checked below.
  Bytes out;
  for (int n = 0; n < entries; ++n) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(2 * n));
    out.push_back(static_cast<std::uint8_t>(255 - n));
  }
  return out;
}

// As the expectations read the packed byte, it holds the disposal method in bits 2 to 4 and the
// transparent flag in bit 0. For example, 0x09 gives disposal 2 with the index used, and 0x08
// gives disposal 2 with the index ignored.
Bytes GraphicControl(std::uint8_t packed, std::uint16_t delay, std::uint8_t index) {
  // clang-format off
  Bytes out{0x21, 0xF9,  // extension introducer, graphic control label
            0x04,        // block size
            packed};
  // clang-format on
  AppendWord(out, delay);
  out.push_back(index);
  out.push_back(0x00);  // block terminator
  return out;
}

Bytes Descriptor(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                 std::uint8_t packed) {
  // In the packed byte, 0x80 announces a local table of 2 << (packed & 7) entries, which the
  // caller must append next, and 0x40 marks the image interlaced. For example, 0xC3 is interlaced
  // with 16 colours, 0x81 has 4 colours and 0x80 has 2.
  Bytes out{0x2C};
  AppendWord(out, x);
  AppendWord(out, y);
  AppendWord(out, width);
  AppendWord(out, height);
  out.push_back(packed);
  return out;
}

// Literal-coded image data for `pixels` (values below 16).
Bytes Data(const Bytes& pixels, std::size_t block = 255) {
  // With a minimum code size of 4, code 16 clears and code 17 ends the data. Each pixel goes out
  // as its own literal code, which is why pixel values must be below 16. ImageData then cuts the
  // packed bytes into sub-blocks of at most `block` bytes.
  CodePacker packer(4);
  packer.Code(16).Literals(pixels).Code(17);
  return ImageData(4, packer.Data(), block);
}

// Values cycle through 1 to 15 and are never 0, so they fit Data's literals. In EveryTruncation,
// the matching prefix of a cut image therefore ends exactly where reading stopped.
Bytes Ramp(std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<std::uint8_t>(1 + i % 15));
  }
  return out;
}

// ---- The screen -------------------------------------------------------------

TEST(ReadGIF, HeaderAndScreenDescriptor) {
  // Per the expectations, packed 0xF7 means a global table of 256 entries with resolution 7.
  // Packed 0x88 means two entries with the sorted bit, which reads back as 8, and resolution 0;
  // 0x00 means no table. Only an upper-case "GIF" is required: the version bytes may be anything.
  struct Case {
    const char* name;
    Bytes bytes;
    bool accepted;
    int colours;  // -1: no global palette
    int resolution;
    int sorted;
  };
  auto with_table = [](Bytes screen, int entries) {
    Append(screen, Table(entries));
    return screen;
  };
  const Case cases[] = {
      {"Gif89a", with_table(Screen("GIF89a", 7, 5, 0xF7, 3), 256), true, 256, 7, 0},
      {"Gif87a", with_table(Screen("GIF87a", 7, 5, 0xF7, 3), 256), true, 256, 7, 0},
      {"AnyVersion", with_table(Screen("GIF12z", 7, 5, 0xF7, 3), 256), true, 256, 7, 0},
      {"TwoColoursSorted", with_table(Screen("GIF89a", 7, 5, 0x88, 3), 2), true, 2, 0, 8},
      {"NoGlobalTable", Screen("GIF89a", 7, 5, 0x00, 3), true, -1, 0, 0},
      {"LowerCaseRefused", with_table(Screen("gif89a", 7, 5, 0xF7, 3), 256), false, -1, 0, 0},
      {"OtherSignatureRefused", Screen("GIT89a", 7, 5, 0x00, 3), false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = ReadBytes(c.bytes);
    EXPECT_EQ(r.opened, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(r.global, nullptr);
      continue;
    }
    ASSERT_NE(r.global, nullptr);
    EXPECT_EQ(r.global->width, 7);
    EXPECT_EQ(r.global->height, 5);
    EXPECT_EQ(r.global->bgcolor, 3);
    EXPECT_EQ(r.global->resolution, c.resolution);
    EXPECT_TRUE(r.images.empty());
    if (c.colours < 0) {
      EXPECT_EQ(r.global->palette, nullptr);
      continue;
    }
    ASSERT_NE(r.global->palette, nullptr);
    EXPECT_EQ(r.global->palette->totalcolors, c.colours);
    EXPECT_EQ(r.global->palette->sorted, c.sorted);
    // Checking the last entry shows that the whole table was read, not just its start.
    const RGBStruct last = r.global->palette->color[c.colours - 1];
    EXPECT_EQ(last.red, c.colours - 1);
    EXPECT_EQ(last.green, static_cast<std::uint8_t>(2 * (c.colours - 1)));
    EXPECT_EQ(last.blue, 256 - c.colours);
  }
}

TEST(ReadGIF, MissingFileLeavesTheScreenPointerAlone) {
  // On failure, ReadGIF must leave *global untouched. The sentinel's address shows that it was
  // neither nulled nor replaced.
  GIFGlobalStruct sentinel{};
  GIFGlobalStruct* global = &sentinel;
  EXPECT_EQ(ReadGIF(&global, "/nonexistent/quendrel/none.gif"), nullptr);
  EXPECT_EQ(global, &sentinel);
}

// ---- Images -----------------------------------------------------------------

// The image fields that ReadImage sets.
struct ImageFields {
  std::uint16_t xoff, yoff, width, height;
  int interlace, disposal, transparent, delay;
};

// An image with no graphic control block keeps the defaults: disposal 0, transparent -1 and delay
// 1000.
void ExpectFields(const GIFImageStruct* image, const ImageFields& want) {
  EXPECT_EQ(image->xoff, want.xoff);
  EXPECT_EQ(image->yoff, want.yoff);
  EXPECT_EQ(image->width, want.width);
  EXPECT_EQ(image->height, want.height);
  EXPECT_EQ(image->interlace, want.interlace);
  EXPECT_EQ(image->disposal, want.disposal);
  EXPECT_EQ(image->transparent, want.transparent);
  EXPECT_EQ(image->delay, want.delay);
}

TEST(ReadImage, BlocksBeforeEachImage) {
  // The reader must pass over these blocks by their sub-block lengths. Scanning for marker bytes
  // would find the separator and introducer inside the comment's text, or the separator inside the
  // long control block.
  const Bytes netscape = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                          'E',  '2',  '.',  '0', 0x03, 0x01, 0xF8, 0x7F, 0x00};
  // A comment whose text holds an image separator and an introducer.
  const Bytes comment = {0x21, 0xFE, 0x03, 0x2C, 0x21, 0xF9, 0x02, 'o', 'k', 0x00};
  // A graphic control block of 5 bytes: its fifth byte is an image
  // separator that must not be taken for one.
  const Bytes long_control = {0x21, 0xF9, 0x05, 0x09, 0x64, 0x00, 0x02, 0x2C, 0x00};
  struct Case {
    const char* name;
    Bytes blocks;  // what comes between the screen and the image descriptor
    ImageFields fields;
  };
  const Case cases[] = {
      {"NoGraphicControlKeepsDefaults", {}, {0, 0, 4, 3, 0, 0, -1, 1000}},
      {"GraphicControl", GraphicControl(0x09, 100, 7), {0, 0, 4, 3, 0, 2, 7, 100}},
      {"TransparentFlagClear", GraphicControl(0x08, 100, 7), {0, 0, 4, 3, 0, 2, -1, 100}},
      {"LaterControlWins",
       [] {
         // The second block sets disposal 3 and delay 20. Because its flag is clear, it leaves the
         // index 4 from the first block, so the result mixes both blocks.
         Bytes b = GraphicControl(0x05, 10, 4);
         Append(b, GraphicControl(0x0C, 20, 9));  // disposal 3, flag clear
         return b;
       }(),
       {0, 0, 4, 3, 0, 3, 4, 20}},
      {"OtherExtensionsAndStrayBytesSkipped",
       [&] {
         // The stray bytes 0x00, 0x3B and 0x17 between blocks are skipped, even the trailer byte.
         // The control block 0x01 gives disposal 0, index 2 and delay 5.
         Bytes b = netscape;
         Append(b, {0x00, 0x3B, 0x17});
         Append(b, comment);
         Append(b, GraphicControl(0x01, 5, 2));
         Append(b, comment);
         return b;
       }(),
       {0, 0, 4, 3, 0, 0, 2, 5}},
      {"ControlBlockOfFiveBytes", long_control, {0, 0, 4, 3, 0, 2, 2, 100}},
  };
  const Bytes pixels = Ramp(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Packed 0xB3 gives a global table of 16 entries at resolution 3, matching Table(16). The
    // descriptor's 0x00 has no local table, so the image shares the global palette.
    Bytes file = Screen("GIF89a", 4, 3, 0xB3);
    Append(file, Table(16));
    Append(file, c.blocks);
    Append(file, Descriptor(0, 0, 4, 3, 0x00));
    Append(file, Data(pixels));
    file.push_back(0x3B);
    const ReadResult r = ReadBytes(file);
    ASSERT_EQ(r.images.size(), 1u);
    ExpectFields(r.images[0].get(), c.fields);
    EXPECT_EQ(r.images[0]->palette, r.global->palette);
    EXPECT_EQ(RowMajor(r.images[0].get()), pixels);
  }
}

// Three images: one on the global table, an interlaced one with a local
// table of 16 colours, and one after the trailer, which does not end the
// scan. Graphic control values belong to the next image only.
TEST(ReadImage, SeveralImagesLocalTablesAndBytesAfterTheTrailer) {
  // Packed 0x91 gives a 4-entry global table. The first image's control block 0x09 gives disposal
  // 2, transparent index 0 and delay 30.
  Bytes file = Screen("GIF89a", 20, 10, 0x91);
  Append(file, Table(4));
  Append(file, GraphicControl(0x09, 30, 0));
  Append(file, Descriptor(1, 2, 3, 2, 0x00));
  Append(file, Data({1, 2, 3, 3, 2, 1}));
  Append(file, Descriptor(5, 6, 2, 5, 0xC3));
  Append(file, Table(16));
  // Rows in interlaced order: 0, 4, 2, 1, 3.
  Append(file, Data({10, 11, 14, 15, 12, 13, 1, 2, 3, 4}, 1));
  // A third image follows the trailer, and the reader still returns it.
  file.push_back(0x3B);
  Append(file, Descriptor(0, 0, 1, 1, 0x00));
  Append(file, Data({3}));

  const ReadResult r = ReadBytes(file);
  ASSERT_EQ(r.images.size(), 3u);
  ExpectFields(r.images[0].get(), {1, 2, 3, 2, 0, 2, 0, 30});
  EXPECT_EQ(r.images[0]->palette, r.global->palette);
  EXPECT_EQ(RowMajor(r.images[0].get()), (Bytes{1, 2, 3, 3, 2, 1}));

  const GIFImageStruct* second = r.images[1].get();
  // This image has the defaults because the only control block was used up by the first image.
  ExpectFields(second, {5, 6, 2, 5, 1, 0, -1, 1000});
  ASSERT_NE(second->palette, nullptr);
  EXPECT_NE(second->palette, r.global->palette);
  EXPECT_EQ(second->palette->totalcolors, 16);
  EXPECT_EQ(second->palette->sorted, 0);
  EXPECT_EQ(second->palette->color[15].blue, 240);
  // De-interlaced, rows 0 to 4 are {10,11}, {1,2}, {12,13}, {3,4} and {14,15}, taken from stream
  // positions 0, 3, 2, 4 and 1.
  EXPECT_EQ(RowMajor(second), (Bytes{10, 11, 1, 2, 12, 13, 3, 4, 14, 15}));

  EXPECT_EQ(RowMajor(r.images[2].get()), (Bytes{3}));
  // The global table still has 4 entries, so reading the 16-entry local table did not replace it.
  EXPECT_EQ(r.global->palette->totalcolors, 4);
}

// An image without pixels has no storage; its data is passed over and the
// images after it are read as usual.
TEST(ReadImage, ImagesWithoutPixels) {
  // Each pair has a zero side. The descriptor's 0x81 still brings a 4-entry local table and three
  // pixels of data, all of which must be skipped before the next image.
  for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Bytes file = Screen("GIF89a", 8, 8, 0x00);
    Append(file, Descriptor(0, 0, static_cast<std::uint16_t>(width),
                            static_cast<std::uint16_t>(height), 0x81));
    Append(file, Table(4));
    Append(file, Data({1, 2, 3}));
    Append(file, Descriptor(0, 0, 2, 1, 0x80));
    Append(file, Table(2));
    Append(file, Data({1, 0}));
    const ReadResult r = ReadBytes(file);
    ASSERT_EQ(r.images.size(), 2u);
    // Both sides read as 0, even when only one of them was zero.
    EXPECT_EQ(r.images[0]->width, 0);
    EXPECT_EQ(r.images[0]->height, 0);
    EXPECT_EQ(r.images[0]->pixels, nullptr);
    EXPECT_EQ(RowMajor(r.images[1].get()), (Bytes{1, 0}));
  }
}

// ---- Any cut of a valid file ------------------------------------------------

// A file cut at every length reads without fault: the screen takes the
// fields that are wholly there, an image is returned once its descriptor and
// local table are complete, and its pixels are the leading pixels of the
// whole image with the rest left 0.
TEST(ReadImage, EveryTruncation) {
  // The first image is 7 by 5, which is 35 pixels, and the second is 4 by 3, which is 12 pixels.
  const Bytes first = Ramp(35);
  const Bytes second = Ramp(12);
  Bytes file = Screen("GIF89a", 9, 9, 0x93, 6);
  Append(file, Table(16));
  Append(file, GraphicControl(0x05, 40, 3));
  Append(file, Descriptor(2, 1, 7, 5, 0x00));
  // The first image is returned as soon as its descriptor is whole, because packed 0x00 brings no
  // local table.
  const std::size_t first_ready = file.size();
  // Sub-blocks of 3 bytes give many cut points inside the first image's data.
  Append(file, Data(first, 3));
  const Bytes comment = {0x21, 0xFE, 0x02, 'h', 'i', 0x00};
  Append(file, comment);
  Append(file, Descriptor(0, 0, 4, 3, 0x81));
  Append(file, Table(4));
  const std::size_t second_ready = file.size();
  Append(file, Data(second));
  file.push_back(0x3B);

  for (std::size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    const ReadResult r =
        ReadBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    // Three bytes are enough to open the stream, and screen fields not yet reached stay 0.
    ASSERT_EQ(r.opened, length >= 3);
    if (!r.opened) {
      continue;
    }
    EXPECT_EQ(r.global->width, length >= 8 ? 9 : 0);
    EXPECT_EQ(r.global->bgcolor, length >= 12 ? 6 : 0);
    // The table starts at byte 13. For example, length 13 gives a palette of 0 colours, 19 gives
    // 2, and 61 or more gives all 16.
    const int colours = length >= 13 ? std::min<int>(16, static_cast<int>(length - 13) / 3) : -1;
    if (colours < 0) {
      EXPECT_EQ(r.global->palette, nullptr);
    } else {
      ASSERT_NE(r.global->palette, nullptr);
      EXPECT_EQ(r.global->palette->totalcolors, colours);
    }
    // The two comparisons add up to 0, 1 or 2 images.
    const std::size_t count = (length >= first_ready) + (length >= second_ready);
    ASSERT_EQ(r.images.size(), count);
    const Bytes* expected[] = {&first, &second};
    for (std::size_t i = 0; i < count; ++i) {
      const Bytes got = RowMajor(r.images[i].get());
      ASSERT_EQ(got.size(), expected[i]->size());
      // After the longest prefix that matches the full image, every remaining pixel must be 0.
      std::size_t set = 0;
      while (set < got.size() && got[set] == (*expected[i])[set]) {
        ++set;
      }
      EXPECT_EQ(std::count(got.begin() + static_cast<std::ptrdiff_t>(set), got.end(), 0),
                static_cast<std::ptrdiff_t>(got.size() - set));
    }
    if (length == file.size()) {
      // With the whole file present, control block 0x05 gives disposal 1 and transparent index 3.
      ExpectFields(r.images[0].get(), {2, 1, 7, 5, 0, 1, 3, 40});
      EXPECT_EQ(RowMajor(r.images[0].get()), first);
      EXPECT_EQ(RowMajor(r.images[1].get()), second);
    }
  }
}

}  // namespace
