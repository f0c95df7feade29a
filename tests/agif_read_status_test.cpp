// What the reader reports with a reader record: the status of damaged and
// refused files (cut at every length, corrupt codes, each limit), the
// pixels kept up to the damage, and the blocks beside the images (loop
// count, comments, other application extensions). The stream and memory
// forms must agree on all of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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
using testgif::ReadBytesWith;
using testgif::ReadMemory;
using testgif::ReadResult;
using testgif::RowMajor;

using testutil::PalettePtr;

// A two-image animation made by the writer: a 7 x 5 image on the screen's
// 16 colours, then an interlaced 4 x 3 one with a local table of 4; a
// comment between them. The pixels of each, row by row, come back in
// `pixels`.
Bytes Animation(std::vector<Bytes>* pixels) {
  GIFGlobalStruct* global = AllocateGlobal();
  global->width = 9;
  global->height = 9;
  global->palette = AllocatePalette();
  global->palette->totalcolors = 16;
  PalettePtr local(AllocatePalette());
  local->totalcolors = 4;
  Bytes file;
  EXPECT_EQ(WriteGlobal(global, &file), Status::kOk);
  EXPECT_EQ(WriteNSLoop(3, &file), Status::kOk);
  struct Shape {
    std::uint16_t width, height;
    GIFPaletteStruct* palette;
    int colours;
  };
  const Shape shapes[] = {{7, 5, global->palette, 16}, {4, 3, local.get(), 4}};
  pixels->clear();
  for (const Shape& shape : shapes) {
    testgif::ImagePtr image = testgif::SizedImage(shape.width, shape.height);
    image->palette = shape.palette;
    image->interlace = shape.palette == local.get() ? 1 : 0;
    for (unsigned x = 0; x < shape.width; ++x) {
      for (unsigned y = 0; y < shape.height; ++y) {
        image->pixels[x][y] = static_cast<std::uint8_t>((x * 5 + y * 3 + x * y) % shape.colours);
      }
    }
    EXPECT_EQ(WriteImage(global, image.get(), &file), Status::kOk);
    pixels->push_back(RowMajor(image.get()));
    if (pixels->size() == 1) {
      Append(file, {0x21, 0xFE, 0x02, 'h', 'i', 0x00});
    }
  }
  EXPECT_EQ(EndGIF(&file), Status::kOk);
  DeallocateGlobal(global);
  return file;
}

// The pixels in the order the image data holds them: row by row, the rows
// of an interlaced image in their four passes.
Bytes DataOrder(const Bytes& rows, unsigned width, bool interlaced) {
  const unsigned height = static_cast<unsigned>(rows.size()) / width;
  std::vector<unsigned> order;
  for (unsigned y = 0; y < height; ++y) {
    order.push_back(y);
  }
  if (interlaced) {
    order.clear();
    const unsigned start[] = {0, 4, 2, 1};
    const unsigned step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (unsigned y = start[pass]; y < height; y += step[pass]) {
        order.push_back(y);
      }
    }
  }
  Bytes out;
  for (unsigned y : order) {
    out.insert(out.end(), rows.begin() + y * width, rows.begin() + (y + 1) * width);
  }
  return out;
}

// The pixels, in the order the data holds them, match `want` up to some
// point and are 0 from there on.
void ExpectPrefixThenZero(const GIFImageStruct* image, const Bytes& want_rows) {
  const bool interlaced = image->interlace != 0;
  const Bytes got = DataOrder(RowMajor(image), image->width, interlaced);
  const Bytes want = DataOrder(want_rows, image->width, interlaced);
  ASSERT_EQ(got.size(), want.size());
  std::size_t same = 0;
  while (same < got.size() && got[same] == want[same]) {
    ++same;
  }
  EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(same), got.end(),
                          [](std::uint8_t v) { return v == 0; }));
}

void ExpectSameReading(const ReadResult& a, const ReadResult& b) {
  EXPECT_EQ(a.opened, b.opened);
  EXPECT_EQ(a.reader.status, b.reader.status);
  EXPECT_EQ(a.reader.frames, b.reader.frames);
  EXPECT_EQ(a.reader.loop, b.reader.loop);
  EXPECT_EQ(a.reader.comments.size(), b.reader.comments.size());
  ASSERT_EQ(a.images.size(), b.images.size());
  for (std::size_t i = 0; i < a.images.size(); ++i) {
    EXPECT_EQ(RowMajor(a.images[i].get()), RowMajor(b.images[i].get())) << "image " << i;
  }
}

TEST(ReadStatus, EveryTruncationIsReportedAndKeepsWhatWasDecoded) {
  std::vector<Bytes> pixels;
  const Bytes file = Animation(&pixels);
  for (std::size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    const ReadResult memory = ReadMemory(cut);
    const ReadResult stream = ReadBytesWith(cut);
    ExpectSameReading(memory, stream);
    const Status want = length == file.size() ? Status::kOk
                        : length < 3          ? Status::kCorruptData  // not even "GIF"
                                              : Status::kTruncated;
    EXPECT_EQ(memory.reader.status, want) << StatusMessage(memory.reader.status);
    EXPECT_EQ(memory.opened, length >= 3);
    ASSERT_LE(memory.images.size(), pixels.size());
    EXPECT_EQ(memory.reader.frames, memory.images.size());
    for (std::size_t i = 0; i < memory.images.size(); ++i) {
      ExpectPrefixThenZero(memory.images[i].get(), pixels[i]);
    }
  }
  const ReadResult whole = ReadMemory(file);
  ASSERT_EQ(whole.images.size(), 2u);
  EXPECT_EQ(RowMajor(whole.images[0].get()), pixels[0]);
  EXPECT_EQ(RowMajor(whole.images[1].get()), pixels[1]);
  EXPECT_TRUE(whole.reader.trailer);
}

// A screen of 16 colours and one image of 4 x 1 with the given image data,
// then a good 2 x 1 image, then the trailer.
Bytes WithImageData(const Bytes& data) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 1, 0, 0x83, 0, 0};
  file.resize(file.size() + 3 * 16, 0x40);
  Append(file, {0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0});
  Append(file, data);
  Append(file, {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0});
  CodePacker good(4);
  good.Code(16).Literals({7, 9}).Code(17);
  Append(file, ImageData(4, good.Data()));
  file.push_back(0x3B);
  return file;
}

TEST(ReadStatus, CorruptCodesEndTheImageAndTheNextOneIsRead) {
  struct Case {
    const char* name;
    Bytes data;
    Status want;
    Bytes first;  // the first image, row by row
  };
  const auto codes = [](std::initializer_list<int> list) {
    CodePacker packer(4);
    for (int code : list) {
      packer.Code(code);
    }
    return ImageData(4, packer.Data());
  };
  const Case cases[] = {
      {"Intact", codes({16, 1, 2, 3, 4, 17}), Status::kOk, {1, 2, 3, 4}},
      {"CodeBeyondTheTable", codes({16, 1, 2, 30, 4, 17}), Status::kCorruptData, {1, 2, 0, 0}},
      {"FirstCodeNoLiteral", codes({16, 18, 1, 17}), Status::kCorruptData, {0, 0, 0, 0}},
      {"CodeSizeAbove11", {12, 2, 0xFF, 0xFF, 0}, Status::kCorruptData, {0, 0, 0, 0}},
      {"EndCodeBeforeTheImageIsFull", codes({16, 1, 2, 17}), Status::kTruncated, {1, 2, 0, 0}},
      {"TerminatorBeforeTheImageIsFull", codes({16, 1}), Status::kTruncated, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WithImageData(c.data);
    const ReadResult memory = ReadMemory(file);
    ExpectSameReading(memory, ReadBytesWith(file));
    EXPECT_EQ(memory.reader.status, c.want) << StatusMessage(memory.reader.status);
    ASSERT_EQ(memory.images.size(), 2u);
    EXPECT_EQ(RowMajor(memory.images[0].get()), c.first);
    EXPECT_EQ(RowMajor(memory.images[1].get()), (Bytes{7, 9}));
  }
}

TEST(ReadStatus, AStopAfterDamageSaysWhyReadingEnded) {
  // The first image's codes are damaged, which reading goes past; the
  // second image is beyond the frame limit, which ends the reading. The
  // record names the limit, and asking again reads nothing more.
  CodePacker damaged(4);
  damaged.Code(16).Literals({1, 2}).Code(30).Code(17);
  const Bytes file = WithImageData(ImageData(4, damaged.Data()));
  GIFLimitsStruct limits;
  limits.maxframes = 1;
  ReadResult memory = ReadMemory(file, limits);
  ExpectSameReading(memory, ReadBytesWith(file, limits));
  EXPECT_EQ(memory.reader.status, Status::kLimitExceeded) << StatusMessage(memory.reader.status);
  ASSERT_EQ(memory.images.size(), 1u);
  EXPECT_EQ(RowMajor(memory.images[0].get()), (Bytes{1, 2, 0, 0}));
  EXPECT_EQ(ReadImage(memory.global, &memory.reader), nullptr);
  EXPECT_EQ(memory.reader.status, Status::kLimitExceeded);
}

TEST(ReadStatus, EachLimitRefusesBeforeAllocating) {
  std::vector<Bytes> pixels;
  const Bytes file = Animation(&pixels);  // 7 x 5, then 4 x 3
  struct Case {
    const char* name;
    GIFLimitsStruct limits;
    Status want;
    std::size_t images;
  };
  const auto with = [](auto set) {
    GIFLimitsStruct limits;
    set(limits);
    return limits;
  };
  const Case cases[] = {
      {"Defaults", {}, Status::kOk, 2},
      {"WidthAtTheLimit", with([](auto& l) { l.maxwidth = 7; }), Status::kOk, 2},
      {"WidthBeyond", with([](auto& l) { l.maxwidth = 6; }), Status::kLimitExceeded, 0},
      {"HeightBeyond", with([](auto& l) { l.maxheight = 4; }), Status::kLimitExceeded, 0},
      {"PixelsAtTheLimit", with([](auto& l) { l.maxpixels = 35; }), Status::kOk, 2},
      {"PixelsBeyond", with([](auto& l) { l.maxpixels = 34; }), Status::kLimitExceeded, 0},
      {"SecondImageBeyond", with([](auto& l) { l.maxpixels = 12; }), Status::kLimitExceeded, 0},
      {"FramesAtTheLimit", with([](auto& l) { l.maxframes = 2; }), Status::kOk, 2},
      {"FramesBeyond", with([](auto& l) { l.maxframes = 1; }), Status::kLimitExceeded, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult memory = ReadMemory(file, c.limits);
    ExpectSameReading(memory, ReadBytesWith(file, c.limits));
    EXPECT_EQ(memory.reader.status, c.want) << StatusMessage(memory.reader.status);
    EXPECT_EQ(memory.images.size(), c.images);
  }
}

TEST(ReadStatus, AGigapixelClaimInAFewBytesIsRefused) {
  // 35 bytes claiming a 65535 x 65535 image: refused by the default limits,
  // and with the limits lifted, by what 9 bytes of image data could hold.
  Bytes file = {'G', 'I',  'F',  '8',  '9',  'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0,    0,    0, 0,
                0,   0xFF, 0xFF, 0xFF, 0x2C, 0,   0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0};
  Append(file, {2, 2, 0x44, 0x01, 0, 0x3B});
  ASSERT_EQ(file.size(), 35u);
  GIFLimitsStruct lifted;
  lifted.maxpixels = std::numeric_limits<std::uint64_t>::max();
  for (const auto& [limits, want] : {std::pair{GIFLimitsStruct{}, Status::kLimitExceeded},
                                     std::pair{lifted, Status::kTruncated}}) {
    const ReadResult memory = ReadMemory(file, limits);
    ExpectSameReading(memory, ReadBytesWith(file, limits));
    EXPECT_EQ(memory.reader.status, want) << StatusMessage(memory.reader.status);
    EXPECT_TRUE(memory.images.empty());
  }
  // The forms without a reader record give no image either.
  EXPECT_TRUE(testgif::ReadBytes(file).images.empty());
}

TEST(ReadFindings, LoopCountCommentsAndOtherApplications) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 9, 9, 9};
  // A comment in two sub-blocks, an application of another kind and the
  // looping extension, then an image; another comment after it.
  Append(file, {0x21, 0xFE, 3, 'o', 'n', 'e', 4, ' ', 't', 'w', 'o', 0});
  Append(file, {0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'});
  Append(file, {2, 0xAB, 0xCD, 1, 0xEF, 0});
  Append(file, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
  AppendWord(file, 513);
  file.push_back(0);
  Append(file, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  Append(file, {0x21, 0xFE, 5, 'l', 'a', 's', 't', '!', 0, 0x3B});

  const ReadResult r = ReadMemory(file);
  ExpectSameReading(r, ReadBytesWith(file));
  EXPECT_EQ(r.reader.status, Status::kOk);
  EXPECT_EQ(r.reader.loop, 513);
  ASSERT_EQ(r.reader.comments.size(), 2u);
  EXPECT_EQ(r.reader.comments[0].text, "one two");
  EXPECT_EQ(r.reader.comments[0].before_image, 0u);
  EXPECT_EQ(r.reader.comments[1].text, "last!");
  EXPECT_EQ(r.reader.comments[1].before_image, 1u);
  ASSERT_EQ(r.reader.applications.size(), 1u);
  EXPECT_EQ(r.reader.applications[0].identifier, "XMP DataXMP");
  EXPECT_EQ(r.reader.applications[0].data, (Bytes{0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(r.images.size(), 1u);

  // Kept bytes stop at the limit; the blocks are still passed over whole.
  GIFLimitsStruct small;
  small.maxextensionbytes = 4;
  const ReadResult capped = ReadMemory(file, small);
  EXPECT_EQ(capped.reader.status, Status::kOk);
  ASSERT_EQ(capped.reader.comments.size(), 2u);
  EXPECT_EQ(capped.reader.comments[0].text, "one ");
  EXPECT_EQ(capped.reader.comments[1].text, "");
  EXPECT_TRUE(capped.reader.applications.at(0).data.empty());
  EXPECT_EQ(capped.reader.loop, 513);
  EXPECT_EQ(capped.images.size(), 1u);
}

TEST(ReadFindings, NoLoopWithoutTheExtensionAndAFileWithoutTrailerIsCut) {
  Bytes file = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 9, 9, 9};
  Append(file, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  const ReadResult r = ReadMemory(file);
  EXPECT_EQ(r.reader.loop, -1);
  EXPECT_EQ(r.images.size(), 1u);
  EXPECT_FALSE(r.reader.trailer);
  EXPECT_EQ(r.reader.status, Status::kTruncated);
}

TEST(ReadStatus, MissingFileAndBadArguments) {
  GIFReaderStruct reader;
  GIFGlobalStruct* global = reinterpret_cast<GIFGlobalStruct*>(&reader);  // must stay untouched
  EXPECT_EQ(ReadGIF(&global, "/nonexistent/x.gif", &reader), nullptr);
  EXPECT_EQ(reader.status, Status::kIoError);
  EXPECT_EQ(global, reinterpret_cast<GIFGlobalStruct*>(&reader));
  EXPECT_EQ(ReadGIF(&global, nullptr, 4, &reader), Status::kBadArgument);
  const std::uint8_t gif[] = {'G', 'I', 'F'};
  EXPECT_EQ(ReadGIF(&global, gif, sizeof gif, nullptr), Status::kBadArgument);
}

}  // namespace
