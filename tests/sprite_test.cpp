#include "sprite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quendrel;

namespace {

struct Frame {
  std::uint8_t width, height, offx, offy;
  std::string pixels;   // width * height codes, bottom row first
  std::size_t pad = 0;  // bytes after the pixels that the size entry covers
};

void PutInt16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// A sprite file of `frames`, each size entry covering its record exactly.
std::string SpriteFile(const std::vector<Frame>& frames) {
  std::string out;
  PutInt16(out, static_cast<int>(frames.size()));
  for (const Frame& f : frames) {
    PutInt16(out, static_cast<int>(4 + f.pixels.size() + f.pad));
  }
  for (const Frame& f : frames) {
    out.push_back(static_cast<char>(f.width));
    out.push_back(static_cast<char>(f.height));
    out.push_back(static_cast<char>(f.offx));
    out.push_back(static_cast<char>(f.offy));
    out += f.pixels;
    out.append(f.pad, '\xee');
  }
  return out;
}

// A sprite file on disk holding `bytes`, open at its start. A real file, since
// a stream over a memory buffer refuses to seek past its end where a file
// does not.
class SpriteStream {
 public:
  explicit SpriteStream(const std::string& bytes) : file_(std::tmpfile()) {
    if (file_ == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      throw std::runtime_error("cannot write a temporary sprite file");
    }
    std::rewind(file_);
  }
  ~SpriteStream() { std::fclose(file_); }
  SpriteStream(const SpriteStream&) = delete;
  SpriteStream& operator=(const SpriteStream&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// 121 frames of different lengths; frame k has offx k and its pixels count up
// from k, so any frame read from the wrong place shows.
std::vector<Frame> ManyFrames() {
  std::vector<Frame> frames;
  for (int k = 0; k <= 120; ++k) {
    Frame f{static_cast<std::uint8_t>(k % 4),
            static_cast<std::uint8_t>(k % 3),
            static_cast<std::uint8_t>(k),
            7,
            "",
            static_cast<std::size_t>(k % 5)};
    for (int i = 0; i < f.width * f.height; ++i) {
      f.pixels.push_back(static_cast<char>(k + i));
    }
    frames.push_back(f);
  }
  return frames;
}

TEST(FrameTable, HoldsEveryDeclaredSize) {
  SpriteStream file(SpriteFile(ManyFrames()));
  const FrameTableStruct table = ReadFrameTable(file.get());
  EXPECT_EQ(table.frametotal, 121);
  ASSERT_EQ(table.framesizes.size(), 121u);
  EXPECT_EQ(table.filepos, 2 + 2 * 121);
  EXPECT_EQ(table.framesizes[0], 4);          // 0 x 0 picture, no padding
  EXPECT_EQ(table.framesizes[5], 4 + 2 + 0);  // 1 x 2, pad 0
  EXPECT_EQ(table.framesizes[7], 4 + 3 + 2);  // 3 x 1, pad 2
}

TEST(FrameTable, CountOf120StartsRecordsAt242) {
  std::vector<Frame> frames(120, Frame{1, 1, 0, 0, "A"});
  SpriteStream file(SpriteFile(frames));
  const FrameTableStruct table = ReadFrameTable(file.get());
  EXPECT_EQ(table.filepos, 242);
  ASSERT_TRUE(SeekFrame(file.get(), &table, 0));
  EXPECT_EQ(std::ftell(file.get()), 242);
}

TEST(FrameTable, EveryFrameFoundInAnyOrder) {
  const std::vector<Frame> frames = ManyFrames();
  SpriteStream file(SpriteFile(frames));
  const FrameTableStruct table = ReadFrameTable(file.get());
  // Backwards, forwards, then frame 100 twice: every call starts afresh.
  std::vector<int> order;
  for (int k = 120; k >= 0; --k) {
    order.push_back(k);
  }
  for (int k = 0; k <= 120; ++k) {
    order.push_back(k);
  }
  order.push_back(100);
  order.push_back(100);
  for (int k : order) {
    SCOPED_TRACE("frame " + std::to_string(k));
    ASSERT_TRUE(SeekFrame(file.get(), &table, static_cast<std::int16_t>(k)));
    FrameHeaderStruct header{};
    ASSERT_TRUE(ReadFrameHeader(file.get(), &header));
    const Frame& f = frames[static_cast<std::size_t>(k)];
    EXPECT_EQ(header.width, f.width);
    EXPECT_EQ(header.height, f.height);
    EXPECT_EQ(header.offx, k);
    EXPECT_EQ(header.offy, 7);
    std::string pixels;
    for (int i = 0; i < header.width * header.height; ++i) {
      pixels.push_back(static_cast<char>(std::fgetc(file.get())));
    }
    EXPECT_EQ(pixels, f.pixels);
  }
}

TEST(FrameHeader, OffsetsAreSigned) {
  SpriteStream file(SpriteFile({Frame{2, 1, 255, 128, "ab"}}));
  const FrameTableStruct table = ReadFrameTable(file.get());
  ASSERT_TRUE(SeekFrame(file.get(), &table, 0));
  FrameHeaderStruct header{};
  ASSERT_TRUE(ReadFrameHeader(file.get(), &header));
  EXPECT_EQ(header.offx, -1);
  EXPECT_EQ(header.offy, -128);
  EXPECT_EQ(std::fgetc(file.get()), 'a');  // left at the first pixel
}

// ---- Files the readers must refuse ------------------------------------------

struct RefusedCase {
  const char* name;
  std::string bytes;
  std::int16_t frame;
  bool seek_ok;  // false: SeekFrame refuses; true: it succeeds and the header is refused
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Cut(std::string bytes, std::size_t length) {
  return bytes.substr(0, length);
}

const std::string kThreeFrames =
    SpriteFile({Frame{1, 1, 0, 0, "a"}, Frame{2, 1, 0, 0, "bc"}, Frame{1, 2, 0, 0, "de"}});

const RefusedCase kRefusedCases[] = {
    {"NegativeFrame", kThreeFrames, -1, false},
    {"FrameAtTotal", kThreeFrames, 3, false},
    {"FrameFarBeyond", kThreeFrames, 32767, false},
    {"EmptyFile", "", 0, false},
    {"OneByteFile", "\x03", 0, false},
    {"NegativeCountHasNoFrames", std::string("\xff\xff\x04\x00", 4), 0, false},
    // Count 3, but the file ends after two sizes: only frames 0 and 1 exist.
    {"TableCutShort", Cut(kThreeFrames, 2 + 2 * 2 + 1), 2, false},
    {"NegativeSizeInFront", std::string("\x02\x00\xff\xff\x04\x00", 6) + "\x01\x01\x00\x00z", 1,
     false},
    {"HeaderCutShort", Cut(kThreeFrames, 8 + 5 + 6 + 2), 2, true},
    {"RecordsMissing", Cut(kThreeFrames, 8), 0, true},
    {"Width128", std::string("\x01\x00\x05\x00\x80\x01\x00\x00z", 9), 0, true},
    {"Height255", std::string("\x01\x00\x05\x00\x01\xff\x00\x00z", 9), 0, true},
};

class RefusedFrame : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFrame, IsReportedToTheCaller) {
  const RefusedCase& c = GetParam();
  SpriteStream file(c.bytes);
  const FrameTableStruct table = ReadFrameTable(file.get());
  EXPECT_GE(table.frametotal, 0);
  ASSERT_EQ(SeekFrame(file.get(), &table, c.frame), c.seek_ok);
  if (c.seek_ok) {
    FrameHeaderStruct header{};
    EXPECT_FALSE(ReadFrameHeader(file.get(), &header));
  }
}

INSTANTIATE_TEST_SUITE_P(All, RefusedFrame, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SpriteFile, EmptyPictureStillSkipsItsRecord) {
  // Frame 0 is 0 x 5 with a size entry covering 3 bytes more than its header.
  SpriteStream file(SpriteFile({Frame{0, 5, 0, 0, "", 3}, Frame{1, 1, 9, 0, "q"}}));
  const FrameTableStruct table = ReadFrameTable(file.get());
  ASSERT_TRUE(SeekFrame(file.get(), &table, 1));
  FrameHeaderStruct header{};
  ASSERT_TRUE(ReadFrameHeader(file.get(), &header));
  EXPECT_EQ(header.offx, 9);
  EXPECT_EQ(std::fgetc(file.get()), 'q');
}

// Cut a valid file at every length: a frame is found and its header read
// exactly when both its size entry and its four header bytes are in the file.
TEST(SpriteFile, TruncatedAtEveryLength) {
  const std::size_t starts[] = {8, 8 + 5, 8 + 5 + 6};  // record offsets
  for (std::size_t length = 0; length <= kThreeFrames.size(); ++length) {
    SpriteStream file(Cut(kThreeFrames, length));
    const FrameTableStruct table = ReadFrameTable(file.get());
    for (std::int16_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("length " + std::to_string(length) + " frame " + std::to_string(k));
      const bool size_present = length >= 2 + 2 * static_cast<std::size_t>(k + 1);
      const bool header_present = length >= starts[k] + 4;
      FrameHeaderStruct header{};
      const bool found = SeekFrame(file.get(), &table, k);
      EXPECT_EQ(found, size_present);
      EXPECT_EQ(found && ReadFrameHeader(file.get(), &header), size_present && header_present);
    }
  }
}

TEST(SpriteFile, RandomBytes) {
  std::mt19937 random(4242);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 600, '\0');
    for (char& b : bytes) {
      b = static_cast<char>(random());
    }
    // Small counts most of the time, so that records are reached too.
    if (bytes.size() >= 2 && round % 2 == 0) {
      bytes[0] = static_cast<char>(random() % 8);
      bytes[1] = 0;
    }
    SpriteStream file(bytes);
    const FrameTableStruct table = ReadFrameTable(file.get());
    ASSERT_GE(table.frametotal, 0);
    ASSERT_LE(table.framesizes.size(), static_cast<std::size_t>(table.frametotal));
    ASSERT_EQ(table.filepos, 2 + 2 * table.frametotal);
    for (int k = -1; k <= static_cast<int>(table.framesizes.size()); ++k) {
      if (!SeekFrame(file.get(), &table, static_cast<std::int16_t>(k))) {
        continue;
      }
      const long start = std::ftell(file.get());
      FrameHeaderStruct header{};
      if (!ReadFrameHeader(file.get(), &header)) {
        continue;
      }
      ASSERT_GE(header.width, 0);
      ASSERT_GE(header.height, 0);
      ASSERT_EQ(std::ftell(file.get()), start + 4);
      ASSERT_LE(static_cast<std::size_t>(start + 4), bytes.size());
      // Reading the pixels runs into the end of the file at worst.
      for (int i = 0; i < header.width * header.height; ++i) {
        const int c = std::fgetc(file.get());
        ASSERT_GE(c, -1);
        ASSERT_LE(c, 255);
      }
    }
  }
}

}  // namespace
