/*
 * Tests that a sprite set, loaded from bytes in memory or read from a file, finds each frame
 * through its size table and hands out only codes inside the loaded bytes. Load wraps
 * LoadSpriteSet and returns whatever set it filled. The parameterised SpriteLookup test reads the
 * LookupCase table below, asks GetSpriteFrame for one frame and compares header values and codes
 * only when the frame is present. The later tests check that reading from a path or a stream
 * matches loading from memory, that byte limits apply, and that every failure leaves the set
 * empty.
 */
#include "sprite_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "qpk_builder.h"
#include "test_util.h"

using namespace quendrel;
using testutil::QpkBuilder;
using testutil::QpkFrame;

namespace {

// EXPECT_EQ rather than ASSERT_EQ, so a failed load is recorded but the caller still gets the set
// and goes on to check its lookups.
SpriteSetStruct Load(const std::string& bytes) {
  SpriteSetStruct set;
  EXPECT_EQ(LoadSpriteSet(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &set),
            Status::kOk);
  return set;
}

// ---- Looking up frames -------------------------------------------------------

struct LookupCase {
  const char* name;
  std::string file;
  int frame;
  FrameState state;
  // For kPresent: the header values and the codes the set hands out.
  int width = 0, height = 0, offx = 0, offy = 0;
  std::string codes = "";
};
// Names the case in test listings instead of dumping its file bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.name;
}

// Three frames of different lengths; each frame's codes say which it is.
QpkBuilder ThreeFrames() {
  QpkBuilder qpk;
  qpk.Frame(0, QpkFrame::Picture(1, 2, {{10, 11}}));
  qpk.Frame(1, QpkFrame::Picture(3, 4, {{20, 21, 22}, {23, 24, 25}}));
  qpk.Frame(2, QpkFrame::Picture(5, 6, {{30}, {31}}));
  return qpk;
}

// Offsets in the truncation cases follow from an 8-byte table (a 2-byte count and three 2-byte
// sizes), then frame 0's 6-byte record (4 header bytes, 2 codes). So 8 + 6 + 3 stops one byte into
// frame 1's header, and 8 + 6 + 4 + 2 leaves its header and two codes. For example, Picture(1, 2,
// {{10, 11}}) gives width 2, height 1, offx 1, offy 2 and codes 0x0a 0x0b.
const LookupCase kLookupCases[] = {
    {"FirstFrame", ThreeFrames().Bytes(), 0, FrameState::kPresent, 2, 1, 1, 2, "\x0a\x0b"},
    // Rows are stored bottom first.
    {"FrameBehindOthers", ThreeFrames().Bytes(), 1, FrameState::kPresent, 3, 2, 3, 4,
     "\x17\x18\x19\x14\x15\x16"},
    {"LastFrame", ThreeFrames().Bytes(), 2, FrameState::kPresent, 1, 2, 5, 6, "\x1f\x1e"},
    {"OffsetsAreSigned", QpkBuilder().Frame(0, QpkFrame::Picture(255, 128, {{1}})).Bytes(), 0,
     FrameState::kPresent, 1, 1, -1, -128, "\x01"},
    {"EmptyRecord", QpkBuilder().Frame(1, QpkFrame::Filled(1, 1, 7)).Bytes(), 0,
     FrameState::kPresent, 0, 0, 0, 0, ""},
    {"AtTheCount", ThreeFrames().Bytes(), 3, FrameState::kMissing},
    {"Negative", ThreeFrames().Bytes(), -1, FrameState::kMissing},
    {"BeyondASmallerCount", ThreeFrames().Count(2).Bytes(), 2, FrameState::kMissing},
    {"NegativeCountHoldsNothing", ThreeFrames().Count(-3).Bytes(), 0, FrameState::kMissing},
    {"EmptyFile", "", 0, FrameState::kMissing},
    {"OneByteFile", "\x05", 0, FrameState::kMissing},
    // The count says 3 but the file ends inside the second size entry.
    {"TableCutShort", ThreeFrames().Truncate(5).Bytes(), 1, FrameState::kDamaged},
    {"RecordsOfACutTableLieBeyondTheEnd", ThreeFrames().Truncate(5).Bytes(), 0,
     FrameState::kDamaged},
    {"NegativeSizeInFront", ThreeFrames().Size(0, -1).Bytes(), 1, FrameState::kDamaged},
    {"OwnNegativeSizeDoesNotMatter", ThreeFrames().Size(2, -1).Bytes(), 2, FrameState::kPresent, 1,
     2, 5, 6, "\x1f\x1e"},
    {"SizesPointPastTheEnd", ThreeFrames().Size(0, 30000).Bytes(), 1, FrameState::kDamaged},
    {"HeaderCutShort", ThreeFrames().Truncate(8 + 6 + 3).Bytes(), 1, FrameState::kDamaged},
    {"WidthOf128OrMore", QpkBuilder().Frame(0, QpkFrame{200, 1, 0, 0, {{1}}}).Bytes(), 0,
     FrameState::kDamaged},
    {"HeightOf128OrMore", QpkBuilder().Frame(0, QpkFrame{1, 255, 0, 0, {{1}}}).Bytes(), 0,
     FrameState::kDamaged},
    // The size entry only places the next record: pixels run on beyond it.
    {"PixelsReadPastASmallSizeEntry", ThreeFrames().Size(0, 4).Bytes(), 0, FrameState::kPresent, 2,
     1, 1, 2, "\x0a\x0b"},
    // The file ends inside the pixels: the set hands out what is there.
    {"PixelsCutShort", ThreeFrames().Truncate(8 + 6 + 4 + 2).Bytes(), 1, FrameState::kPresent, 3, 2,
     3, 4, "\x17\x18"},
};

class SpriteLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SpriteLookup, FindsTheRecordTheTableLocates) {
  const LookupCase& c = GetParam();
  const SpriteSetStruct set = Load(c.file);
  SpriteFrameStruct frame{};
  // ASSERT so that a wrong state ends the case before fields of a frame that was never filled are
  // compared.
  ASSERT_EQ(GetSpriteFrame(set, c.frame, &frame), c.state);
  if (c.state != FrameState::kPresent) {
    return;
  }
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.height);
  EXPECT_EQ(frame.offx, c.offx);
  EXPECT_EQ(frame.offy, c.offy);
  // The codes are compared as exactly frame.stored bytes, so a frame cut short yields a shorter
  // string rather than reading on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.codes), frame.stored), c.codes);
}

// The case name becomes the test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(All, SpriteLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Every byte string is a set, and no lookup reaches outside it.
TEST(SpriteLookup, RandomFilesStayInsideTheirBytes) {
  // A fixed seed makes any failing round repeat.
  std::mt19937 rng(20261213);
  for (int round = 0; round < 200; ++round) {
    std::string file = testutil::RandomRecordsFile(rng, static_cast<int>(rng() % 40), 300);
    // Cuts the file to a random length from 0 to its full size, so ends can fall inside the table,
    // a header or pixels.
    file.resize(rng() % (file.size() + 1));
    const SpriteSetStruct set = Load(file);
    // Running from -1 to frametotal tries one index beyond each end of the valid range as well as
    // every frame.
    for (int k = -1; k <= set.frametotal; ++k) {
      SpriteFrameStruct frame{};
      if (GetSpriteFrame(set, k, &frame) != FrameState::kPresent) {
        continue;
      }
      ASSERT_GE(frame.codes, set.bytes.data());
      ASSERT_LE(frame.codes + frame.stored, set.bytes.data() + set.bytes.size());
      // The stored codes may fall short of width times height when the file is cut, but never
      // exceed it.
      ASSERT_LE(frame.stored, static_cast<std::size_t>(frame.width) * frame.height);
    }
  }
}

// ---- Reading and loading -------------------------------------------------------

TEST(SpriteSetRead, FileAndMemoryGiveTheSameSet) {
  testutil::TempDir dir;
  const std::string bytes = ThreeFrames().Bytes();
  dir.Write("player.qpk", bytes);
  SpriteSetStruct from_file;
  ASSERT_EQ(ReadSpriteSet(dir.File("player.qpk").c_str(), &from_file), Status::kOk);
  const SpriteSetStruct from_memory = Load(bytes);
  EXPECT_EQ(from_file.bytes, from_memory.bytes);
  EXPECT_EQ(from_file.frametotal, 3);
  EXPECT_EQ(from_file.offsets, from_memory.offsets);
}

TEST(SpriteSetRead, ALargeFileIsReadWhole) {
  // Larger than any one read, so the reads must add up.
  QpkBuilder qpk;
  // 400 frames of 127 x 127 codes make about 400 × 16133 bytes, over six million, plus the
  // 802-byte table.
  for (int k = 0; k < 400; ++k) {
    qpk.Frame(k, QpkFrame::Filled(127, 127, static_cast<std::uint8_t>(k)));
  }
  const std::string bytes = qpk.Bytes();
  testutil::TempDir dir;
  dir.Write("big.qpk", bytes);
  SpriteSetStruct set;
  ASSERT_EQ(ReadSpriteSet(dir.File("big.qpk").c_str(), &set), Status::kOk);
  ASSERT_EQ(set.bytes.size(), bytes.size());
  SpriteFrameStruct frame{};
  ASSERT_EQ(GetSpriteFrame(set, 399, &frame), FrameState::kPresent);
  EXPECT_EQ(frame.stored, 127u * 127u);
  // Filled takes the code as uint8_t, so frame 399 is filled with 399 % 256, that is 143.
  EXPECT_EQ(frame.codes[0], 399 % 256);
}

TEST(SpriteSetRead, FailuresLeaveTheSetEmpty) {
  testutil::TempDir dir;
  dir.Write("player.qpk", ThreeFrames().Bytes());
  struct Case {
    const char* name;
    std::string path;
    SpriteLimitsStruct limits;
    Status status;
    int error;  // errno after an I/O error, else 0
  } cases[] = {
      {"Missing", dir.File("none.qpk"), {}, Status::kIoError, ENOENT},
      {"Directory", dir.path(), {}, Status::kIoError, EISDIR},
      {"BeyondTheLimit", dir.File("player.qpk"), {8}, Status::kLimitExceeded, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The set starts out loaded so that the check below shows the failure emptied it, not merely
    // left it untouched.
    SpriteSetStruct set = Load(ThreeFrames().Bytes());
    // Cleared first so a value left over from an earlier call cannot satisfy the errno check.
    errno = 0;
    EXPECT_EQ(ReadSpriteSet(c.path.c_str(), &set, c.limits), c.status);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_TRUE(set.bytes.empty());
    EXPECT_EQ(set.frametotal, 0);
  }
}

TEST(SpriteSetRead, LimitHoldsForBytesInMemoryToo) {
  const std::string bytes = ThreeFrames().Bytes();
  SpriteSetStruct set;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The limit is inclusive: a file exactly at the limit loads, one byte more is refused.
  EXPECT_EQ(LoadSpriteSet(data, bytes.size(), &set, {bytes.size() - 1}), Status::kLimitExceeded);
  EXPECT_EQ(LoadSpriteSet(data, bytes.size(), &set, {bytes.size()}), Status::kOk);
  EXPECT_EQ(LoadSpriteSet(nullptr, 4, &set), Status::kBadArgument);
}

// A stream that hands out `good` bytes and then fails, as a disk does.
struct FailingStream {
  std::string bytes;
  std::size_t at = 0;
  std::size_t good;

  // Matches the read hook of fopencookie: copies up to want bytes from the current position, and
  // once good bytes have gone out, every later call fails with EIO.
  static ssize_t Read(void* cookie, char* buffer, std::size_t want) {
    auto* s = static_cast<FailingStream*>(cookie);
    if (s->at >= s->good) {
      errno = EIO;
      return -1;
    }
    // Never hands out more than what remains before the failure point.
    const std::size_t n = std::min(want, s->good - s->at);
    s->bytes.copy(buffer, n, s->at);
    s->at += n;
    return static_cast<ssize_t>(n);
  }
};

TEST(SpriteSetRead, AReadErrorIsNeverTheEndOfTheData) {
  // The error comes after a whole frame table and the first frames, where a
  // reader that took it for the end would hand out a plausible set.
  FailingStream stream{ThreeFrames().Bytes(), 0, 12};
  // Zero-initialised, so only the read hook is set and the others stay null.
  cookie_io_functions_t io{};
  io.read = &FailingStream::Read;
  std::FILE* file = ::fopencookie(&stream, "r", io);
  ASSERT_NE(file, nullptr);
  SpriteSetStruct set;
  errno = 0;
  EXPECT_EQ(ReadSpriteSet(file, &set), Status::kIoError);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(set.bytes.empty());
  std::fclose(file);
}

}  // namespace
