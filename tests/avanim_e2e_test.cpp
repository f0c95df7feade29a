// avanim end to end: the real program in a fresh directory with a sprite file
// built here, its standard output and exit status, and the GIF it leaves as
// giflib and Pillow decode it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "qpk_builder.h"
#include "test_util.h"

using namespace quendrel;

namespace {

using testutil::Canvas;
using testutil::DecodedGif;
using testutil::QpkBuilder;
using testutil::QpkFrame;
using testutil::RunResult;
using testutil::TempDir;

constexpr int kWidth = 90;
constexpr int kHeight = 110;

// Fur 5 "Chocolate", markings 0, hair 3 "Ember Orange", eyes 12 "Hazel",
// badge 1 "Courage Red", all clothes 1 "Horse Brown"; a male Feline.
constexpr char kIni[] = "Colors=% #,!!!!!!\nSpec=12\nName=Tamsin\n";
constexpr char kSummary[] =
    "Quendrel Player to GIF v0.1\n"
    "     INI: quendrel.ini\n"
    "    Name: Tamsin\n"
    "        Species: Feline\n"
    "         Gender: Male\n"
    "            Fur: Chocolate\n"
    "       Markings: Cat Gray\n"
    "           Hair: Ember Orange\n"
    "           Eyes: Hazel\n"
    "          Badge: Courage Red\n"
    "           Vest: Horse Brown\n"
    "        Bracers: Horse Brown\n"
    "           Cape: Horse Brown\n"
    "          Boots: Horse Brown\n"
    "       Trousers: Horse Brown\n";

// A Feline's "@E1" (east, standing) is frame 20 * 2 + 1 + 6.
constexpr int kFelineEastStanding = 47;

// A code that no recolouring rule touches: it lands on the canvas as itself.
constexpr std::uint8_t kPlain = 120;

// What comes after the summary's Positions line: the animation stage's lines.
std::string StageLines(const std::string& out) {
  return testutil::LinesAfter(out, "      Positions: ");
}

class AvanimTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("quendrel.ini", kIni); }

  // A run that prints `err` on standard error (by default nothing).
  RunResult Run(const std::vector<std::string>& args, const std::string& err = "") {
    RunResult r = testutil::RunProgram(QUENDREL_AVANIM, args, dir_.path());
    EXPECT_EQ(r.err, err);
    return r;
  }

  // Every frame of the animation as both decoders see it; they must agree.
  DecodedGif Decode(const std::string& name) { return testutil::DecodeBoth(dir_.File(name)); }

  TempDir dir_;
};

// The fields every image of every animation has, whatever it shows.
void ExpectAnimationLayout(const DecodedGif& gif, std::uint16_t delay) {
  EXPECT_EQ(gif.width, kWidth);
  EXPECT_EQ(gif.height, kHeight);
  EXPECT_EQ(gif.loop, 32760);
  EXPECT_TRUE(gif.HasQuendrelPalette());
  for (const auto& frame : gif.frames) {
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.width, kWidth);
    EXPECT_EQ(frame.height, kHeight);
    EXPECT_EQ(frame.delay, delay);
    EXPECT_EQ(frame.disposal, 2);
    EXPECT_EQ(frame.transparent, 0);
    EXPECT_FALSE(frame.interlaced);
    EXPECT_FALSE(frame.local_table);
  }
}

TEST_F(AvanimTest, DefaultItemDrawsTheFigureStandingEast) {
  dir_.Write("player.qpk", QpkBuilder()
                               .Frame(kFelineEastStanding, QpkFrame::Picture(40, 50,
                                                                             {{kPlain, 0},  //
                                                                              {0, kPlain}}))
                               .Bytes());
  RunResult r = Run({"anim.gif"});

  EXPECT_EQ(r.out, std::string(kSummary) +
                       "   Shadow Color: None\n"
                       " Animation Rate: 1.00 frames per second\n"
                       "      Positions: 1\n"
                       "Drawing Tamsin standing east...\n"
                       "anim.gif created.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"anim.gif", "player.qpk", "quendrel.ini"}));
  EXPECT_EQ(testutil::FileMode(dir_.File("anim.gif")), testutil::PlainCreateMode());

  DecodedGif gif = Decode("anim.gif");
  ASSERT_EQ(gif.frames.size(), 1u);
  ExpectAnimationLayout(gif, 100);
  Canvas expected(kWidth, kHeight);
  expected.Set(40, 50, kPlain);
  expected.Set(41, 51, kPlain);
  EXPECT_EQ(Canvas::Of(gif.frames[0]), expected);
}

// ---- Which frame each item draws -------------------------------------------

// The 20 poses of one species' block, in the order of the block.
struct PoseSlot {
  const char* item;
  const char* words;  // position and direction words of the progress line
  int offset;         // frame within the species' block of 20
  int equine_offset;  // the same for the Equine block
};
// clang-format off
constexpr PoseSlot kPoses[] = {
    {"@S0", "sitting south",      0,  0},
    {"@S2", "walking south",      1,  1},
    {"@S1", "standing south",     2,  2},
    {"@S3", "walking south",      3,  3},
    {"@E0", "sitting east",       4,  4},
    {"@e2", "walking east",       5,  5},
    {"@E1", "standing east",      6,  6},
    {"@E3", "walking east",       7,  7},
    {"@W0", "sitting west",       8,  8},
    {"@W2", "walking west",       9,  9},
    {"@w1", "standing west",     10, 10},
    {"@W3", "walking west",      11, 11},
    {"@N0", "sitting north",     12, 12},
    {"@n2", "walking north",     13, 13},
    {"@N1", "standing north",    14, 14},
    {"@N3", "walking north",     15, 15},
    {"@S4", "lying down south",  16, 16},
    {"@E4", "lying down east",   17, 19},
    {"@N4", "lying down north",  18, 18},
    {"@W4", "lying down west",   19, 17},
    {"@Sx", "sitting south",      0,  0},  // a position that is no digit: sitting
};
// clang-format on

// Frame n of this file is one plain pixel at (n % 50, n / 50), so the pixel's
// place in a decoded image tells which frame was drawn.
std::string NumberedPlayerFile() {
  QpkBuilder qpk;
  for (int n = 1; n <= 100; ++n) {
    qpk.Frame(n, QpkFrame::Picture(n % 50, n / 50, {{kPlain}}));
  }
  return qpk.Bytes();
}

int DrawnFrameNumber(const testutil::DecodedFrame& frame) {
  int found = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.At(x, y) == 0) {
        continue;
      }
      if (found != -1 || frame.At(x, y) != kPlain) {
        return -2;  // more than one pixel, or another colour
      }
      found = y * 50 + x;
    }
  }
  return found;
}

struct SpeciesCase {
  const char* name;
  char digit;
};
void PrintTo(const SpeciesCase& c, std::ostream* os) {
  *os << c.name;
}

class AvanimFrameChoice : public AvanimTest, public ::testing::WithParamInterface<SpeciesCase> {};

TEST_P(AvanimFrameChoice, EachItemDrawsTheFrameOfItsPose) {
  const int species = GetParam().digit - '0';
  dir_.Write("quendrel.ini", std::string("Spec=1") + GetParam().digit + "\nName=Tamsin\n");
  dir_.Write("player.qpk", NumberedPlayerFile());
  std::vector<std::string> args = {"anim.gif"};
  std::string expected_lines;
  for (const PoseSlot& pose : kPoses) {
    args.push_back(pose.item);
    expected_lines += std::string("Drawing Tamsin ") + pose.words + "...\n";
  }
  RunResult r = Run(args);
  EXPECT_EQ(StageLines(r.out), expected_lines + "anim.gif created.\n");
  EXPECT_EQ(r.status, 0);

  DecodedGif gif = Decode("anim.gif");
  ASSERT_EQ(gif.frames.size(), std::size(kPoses));
  ExpectAnimationLayout(gif, 100);
  for (std::size_t i = 0; i < std::size(kPoses); ++i) {
    const int offset = species == 1 ? kPoses[i].equine_offset : kPoses[i].offset;
    EXPECT_EQ(DrawnFrameNumber(gif.frames[i]), 20 * species + 1 + offset) << kPoses[i].item;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSpecies, AvanimFrameChoice,
                         ::testing::Values(SpeciesCase{"Rodent", '0'}, SpeciesCase{"Equine", '1'},
                                           SpeciesCase{"Feline", '2'}, SpeciesCase{"Canine", '3'},
                                           SpeciesCase{"Musteline", '4'}),
                         [](const ::testing::TestParamInfo<SpeciesCase>& p) {
                           return std::string(p.param.name);
                         });

// ---- How a frame is drawn ----------------------------------------------------

struct DrawCase {
  const char* name;
  std::vector<std::string> options;
  QpkFrame frame;
  std::size_t truncate_by;                               // bytes cut from the end of the file
  std::uint8_t fill;                                     // the index of every pixel not listed
  std::map<std::pair<int, int>, std::uint8_t> expected;  // (x, y) -> index
  std::string err = "";                                  // standard error
};
void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const DrawCase kDrawCases[] = {
    {"RowsAreStoredBottomFirst", {},
     QpkFrame::Picture(10, 20, {{1, 2},
                                {3, 4},
                                {5, 6}}), 0, 0,
     {{{10, 20}, 1}, {{11, 20}, 2}, {{10, 21}, 3}, {{11, 21}, 4}, {{10, 22}, 5}, {{11, 22}, 6}}},
    {"NegativeOffsetsCountAsZero", {},
     QpkFrame::Picture(-1, -3, {{1, 2}}), 0, 0,
     {{{0, 0}, 1}, {{1, 0}, 2}}},
    {"ColumnsPastTheRightEdgePileUpInTheLast", {},
     QpkFrame::Picture(88, 5, {{1, 2, 3, 4}}), 0, 0,
     {{{88, 5}, 1}, {{89, 5}, 4}}},
    {"RowsPastTheBottomPileUpInTheLast", {},
     QpkFrame::Picture(7, 120, {{1, 2},
                                {3, 4}}), 0, 0,
     // Drawn bottom row first, so the picture's top row is drawn last.
     {{{7, 109}, 1}, {{8, 109}, 2}}},
    {"ALargeFrameCoversTheWholeCanvas", {},
     QpkFrame::Filled(127, 127, 5), 0, 5,
     {}},
    {"ShadowIsLeftOutWithoutShadowColour", {},
     QpkFrame::Picture(0, 0, {{10, 1}}), 0, 0,
     {{{1, 0}, 1}}},
    {"ShadowTakesTheLastShadeOfItsHairRow", {"-s5"},
     QpkFrame::Picture(0, 0, {{10, 1}}), 0, 0,
     {{{0, 0}, 156}, {{1, 0}, 1}}},
    {"CodesAreRecolouredForTheCharacter", {},
     // fur step 0 and 7, markings step 0, hair step 2, eyes, badge, trousers step 7
     QpkFrame::Picture(0, 0, {{199, 206, 136, 130, 50, 11, 231}}), 0, 0,
     {{{0, 0}, 152}, {{1, 0}, 159}, {{2, 0}, 199}, {{3, 0}, 240}, {{4, 0}, 243}, {{5, 0}, 12},
      {{6, 0}, 23}}},
    {"PixelsPastTheEndOfTheFileAreIndex255", {},
     QpkFrame::Picture(0, 0, {{1, 2},
                              {3, 4}}), 3, 0,
     // Only the bottom-left pixel is in the file.
     {{{0, 0}, 255}, {{1, 0}, 255}, {{0, 1}, 3}, {{1, 1}, 255}},
     "avanim: player.qpk: frame 47 is cut short; missing pixels drawn as 255\n"},
};
// clang-format on

class AvanimDrawing : public AvanimTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(AvanimDrawing, CanvasHoldsTheRecolouredFrame) {
  const DrawCase& c = GetParam();
  QpkBuilder qpk;
  qpk.Frame(kFelineEastStanding, c.frame);
  std::string bytes = qpk.Bytes();
  bytes.resize(bytes.size() - c.truncate_by);
  dir_.Write("player.qpk", bytes);

  std::vector<std::string> args = c.options;
  args.push_back("anim.gif");
  RunResult r = Run(args, c.err);
  EXPECT_EQ(StageLines(r.out), "Drawing Tamsin standing east...\nanim.gif created.\n");
  EXPECT_EQ(r.status, 0);

  DecodedGif gif = Decode("anim.gif");
  ASSERT_EQ(gif.frames.size(), 1u);
  Canvas expected(kWidth, kHeight, c.fill);
  for (const auto& [at, index] : c.expected) {
    expected.Set(at.first, at.second, index);
  }
  EXPECT_EQ(Canvas::Of(gif.frames[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(All, AvanimDrawing, ::testing::ValuesIn(kDrawCases),
                         [](const ::testing::TestParamInfo<DrawCase>& p) {
                           return std::string(p.param.name);
                         });

// ---- Settings of the whole animation -----------------------------------------

struct DelayCase {
  const char* name;
  std::vector<std::string> options;
  std::uint16_t delay;
};
void PrintTo(const DelayCase& c, std::ostream* os) {
  *os << c.name;
}

class AvanimDelay : public AvanimTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(AvanimDelay, EveryImageHasTheDelayOfTheOption) {
  dir_.Write("player.qpk", NumberedPlayerFile());
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"anim.gif", "@S1", "@E2", "@N4"});
  RunResult r = Run(args);
  EXPECT_EQ(r.status, 0);
  DecodedGif gif = Decode("anim.gif");
  ASSERT_EQ(gif.frames.size(), 3u);
  ExpectAnimationLayout(gif, GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(
    All, AvanimDelay,
    ::testing::Values(DelayCase{"Default", {}, 100}, DelayCase{"Quarter", {"-d25"}, 25},
                      DelayCase{"None", {"-d0"}, 0}, DelayCase{"WrapsToLargest", {"-d-1"}, 65535}),
    [](const ::testing::TestParamInfo<DelayCase>& p) { return std::string(p.param.name); });

// Counts of items that a 16-bit counter would wrap to 0 or to a small number:
// every item is drawn, and the last image is the last item's pose. The
// command line stays within the system's argument size (about 12 bytes an
// item of the 2 MiB allowed). The frames are counted by gifsicle and Pillow;
// the last one is taken out with gifsicle and decoded by both decoders.
TEST_F(AvanimTest, EveryOneOfTensOfThousandsOfItemsIsDrawn) {
  dir_.Write("player.qpk", NumberedPlayerFile());
  for (std::size_t count : {std::size_t{65536}, std::size_t{131072}}) {
    SCOPED_TRACE(count);
    std::vector<std::string> args = {"anim.gif"};
    std::string expected_lines;
    for (std::size_t i = 0; i + 1 < count; ++i) {
      args.push_back(i % 2 == 0 ? "@S1" : "@E2");
      expected_lines +=
          i % 2 == 0 ? "Drawing Tamsin standing south...\n" : "Drawing Tamsin walking east...\n";
    }
    args.push_back("@N4");
    expected_lines += "Drawing Tamsin lying down north...\nanim.gif created.\n";

    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("      Positions: " + std::to_string(count) + "\n"), std::string::npos);
    EXPECT_TRUE(StageLines(r.out) == expected_lines) << "the lines after the summary differ";

    const std::string path = dir_.File("anim.gif");
    const auto gifsicle = testutil::RunCommand("gifsicle --info '" + path + "'");
    EXPECT_EQ(gifsicle.status, 0);
    EXPECT_NE(gifsicle.out.find("anim.gif " + std::to_string(count) + " images\n"),
              std::string::npos)
        << gifsicle.out.substr(0, 200);
    const auto pillow = testutil::RunCommand(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; "
        "print(Image.open(sys.argv[1]).n_frames)' '" +
        path + "'");
    EXPECT_EQ(pillow.status, 0);
    EXPECT_EQ(pillow.out, std::to_string(count) + "\n");

    const std::string last = dir_.File("last.gif");
    ASSERT_EQ(testutil::RunCommand("gifsicle '" + path + "' '#-1' -o '" + last + "'").status, 0);
    DecodedGif gif = testutil::DecodeBoth(last);
    ASSERT_EQ(gif.frames.size(), 1u);
    // gifsicle keeps only the colours in use, so the pixels are told by colour.
    testutil::DecodedFrame frame = gif.frames[0];
    const auto& plain = quendrelpalette[kPlain];
    const std::uint32_t plain_rgb =
        std::uint32_t{plain[0]} << 16 | std::uint32_t{plain[1]} << 8 | plain[2];
    for (std::uint8_t& p : frame.pixels) {
      p = p == frame.transparent ? 0 : frame.colors.at(p) == plain_rgb ? kPlain : 1;
    }
    EXPECT_EQ(DrawnFrameNumber(frame), 20 * 2 + 1 + 18);  // Feline @N4
    std::remove(last.c_str());
  }
}

// ---- Items that cannot be drawn --------------------------------------------

struct StopCase {
  const char* name;
  std::vector<std::string> items;
  int last_frame;      // the sprite file holds frames 1 to last_frame
  std::string stage;   // expected lines after the summary
  std::size_t frames;  // images in the finished file; 0: no file
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

// Feline frames: @S1 is 43, @E1 47, @W1 51.
// clang-format off
const StopCase kStopCases[] = {
    {"InvalidLetterEndsTheAnimation", {"@E1", "@X1", "@W1"}, 100,
     "Drawing Tamsin standing east...\n"
     "Invalid Position: @X1\n"
     "anim.gif created.\n", 1},
    {"InvalidFirstItemAborts", {"@E12", "@S1"}, 100,
     "Invalid Position: @E12\n"
     "No valid animation positions\n"
     "anim.gif aborted\n", 0},
    {"PositionBeyondFourIsInvalid", {"@S1", "@S7"}, 100,
     "Drawing Tamsin standing south...\n"
     "Invalid Position: @S7\n"
     "anim.gif created.\n", 1},
    {"TooShortItemIsInvalid", {"@E"}, 100,
     "Invalid Position: @E\n"
     "No valid animation positions\n"
     "anim.gif aborted\n", 0},
    {"FrameMissingFromTheFileEndsTheAnimation", {"@S1", "@E1", "@S1"}, 45,
     "Drawing Tamsin standing south...\n"
     "player.qpk has no frame 47 for @E1\n"
     "anim.gif created.\n", 1},
    {"FrameMissingForTheFirstItemAborts", {"@W1"}, 50,
     "player.qpk has no frame 51 for @W1\n"
     "No valid animation positions\n"
     "anim.gif aborted\n", 0},
};
// clang-format on

class AvanimStop : public AvanimTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(AvanimStop, ReportsTheItemAndEndsWithFailure) {
  const StopCase& c = GetParam();
  QpkBuilder qpk;
  for (int n = 1; n <= c.last_frame; ++n) {
    qpk.Frame(n, QpkFrame::Filled(2, 2, kPlain));
  }
  dir_.Write("player.qpk", qpk.Bytes());
  dir_.Write("anim.gif", "an earlier picture");

  std::vector<std::string> args = {"anim.gif"};
  args.insert(args.end(), c.items.begin(), c.items.end());
  RunResult r = Run(args);
  EXPECT_EQ(StageLines(r.out), c.stage);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"anim.gif", "player.qpk", "quendrel.ini"}));
  if (c.frames == 0) {
    EXPECT_EQ(testutil::ReadFile(dir_.File("anim.gif")), "an earlier picture");
  } else {
    DecodedGif gif = Decode("anim.gif");
    EXPECT_EQ(gif.frames.size(), c.frames);
    ExpectAnimationLayout(gif, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(All, AvanimStop, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(AvanimTest, DamagedFrameIsNamedWithTheFile) {
  QpkFrame damaged = QpkFrame::Filled(2, 2, kPlain);
  damaged.width = 200;  // reads as a negative width
  dir_.Write("player.qpk", QpkBuilder().Frame(kFelineEastStanding, damaged).Bytes());
  RunResult r = Run({"anim.gif"});
  EXPECT_EQ(StageLines(r.out),
            "Frame 47 of player.qpk is damaged (@E1)\n"
            "No valid animation positions\n"
            "anim.gif aborted\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"player.qpk", "quendrel.ini"}));
}

// ---- An earlier file survives every early stop -----------------------------

struct EarlyStopCase {
  const char* name;
  std::vector<std::string> args;
  const char* ini;     // null: no quendrel.ini
  std::string player;  // empty: no player.qpk
  int status;
  std::string err = "";  // standard error
};
void PrintTo(const EarlyStopCase& c, std::ostream* os) {
  *os << c.name;
}

const EarlyStopCase kEarlyStops[] = {
    {"Usage", {"-x", "anim.gif"}, kIni, NumberedPlayerFile(), 2},
    {"ShadowOutOfRange", {"-s40", "anim.gif"}, kIni, NumberedPlayerFile(), 2},
    {"MissingCharacterFile",
     {"anim.gif", "other.ini"},
     kIni,
     NumberedPlayerFile(),
     1,
     "avanim: other.ini: No such file or directory\n"},
    {"MissingSpriteFile",
     {"anim.gif"},
     kIni,
     "",
     1,
     "avanim: player.qpk: No such file or directory\n"},
    {"NameGivenTwice", {"anim.gif"}, "Name=A\nName=B\n", NumberedPlayerFile(), 1},
    {"NoValidItem", {"anim.gif", "@Q1"}, kIni, NumberedPlayerFile(), 1},
    {"NoSuchFrame",
     {"anim.gif", "@E1"},
     kIni,
     QpkBuilder().Frame(3, QpkFrame::Filled(1, 1, 1)).Bytes(),
     1},
};

class AvanimEarlyStop : public ::testing::TestWithParam<EarlyStopCase> {};

TEST_P(AvanimEarlyStop, LeavesTheEarlierFileUntouched) {
  const EarlyStopCase& c = GetParam();
  testutil::ExpectEarlyStopLeavesEarlierFile(QUENDREL_AVANIM, c.args, c.ini, "player.qpk", c.player,
                                             "anim.gif", c.status, c.err);
}

INSTANTIATE_TEST_SUITE_P(All, AvanimEarlyStop, ::testing::ValuesIn(kEarlyStops),
                         [](const ::testing::TestParamInfo<EarlyStopCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(AvanimTest, OutputInAMissingDirectoryIsReportedAfterTheSummary) {
  dir_.Write("player.qpk", NumberedPlayerFile());
  RunResult r = Run({"missing/anim.gif"}, "avanim: missing/anim.gif: No such file or directory\n");
  EXPECT_EQ(StageLines(r.out), "Unable to create file missing/anim.gif\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"player.qpk", "quendrel.ini"}));
}

TEST_F(AvanimTest, ReplacesAnEarlierFileKeepingItsPermissions) {
  dir_.Write("player.qpk", NumberedPlayerFile());
  dir_.Write("anim.gif", "an earlier picture");
  ASSERT_EQ(chmod(dir_.File("anim.gif").c_str(), 0600), 0);
  RunResult r = Run({"anim.gif", "@S1"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"anim.gif", "player.qpk", "quendrel.ini"}));
  EXPECT_EQ(Decode("anim.gif").frames.size(), 1u);
  EXPECT_EQ(testutil::FileMode(dir_.File("anim.gif")), 0600u);
}

TEST_F(AvanimTest, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
  dir_.Write("player.qpk", NumberedPlayerFile());
  dir_.Write("anim.gif", "an earlier picture");
  // Room for the header and the colour table, not for the frames.
  RunResult r = testutil::RunWithFileSizeLimit(QUENDREL_AVANIM, {"anim.gif", "@S1", "@E1"},
                                               dir_.path(), 1000);
  EXPECT_EQ(StageLines(r.out),
            "Drawing Tamsin standing south...\n"
            "Drawing Tamsin standing east...\n"
            "Unable to write file anim.gif: File too large\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"anim.gif", "player.qpk", "quendrel.ini"}));
  EXPECT_EQ(testutil::ReadFile(dir_.File("anim.gif")), "an earlier picture");
}

// ---- Bad input ---------------------------------------------------------------

// Whatever the input, the program ends normally with a closing line, and a
// GIF is left only when it says so, complete. Frames that the file ends
// inside are drawn with a warning each.
void ExpectCleanEnd(const TempDir& dir, const RunResult& r, std::vector<std::string> inputs) {
  ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.out;
  EXPECT_TRUE(testutil::OnlyCutShortWarnings(r.err, "avanim", "player.qpk"));
  const bool created = r.out.find("anim.gif created.\n") != std::string::npos;
  if (created) {
    inputs.push_back("anim.gif");
    std::sort(inputs.begin(), inputs.end());
  }
  EXPECT_EQ(dir.List(), inputs) << r.out;
  if (created) {
    DecodedGif gif = testutil::DecodeBoth(dir.File("anim.gif"));
    EXPECT_FALSE(gif.frames.empty());
    ExpectAnimationLayout(gif, 100);
  }
}

TEST_F(AvanimTest, RandomBytesAsSpriteFile) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    if (round % 2 == 0) {
      bytes.resize(rng() % 3000);
      for (char& b : bytes) {
        b = static_cast<char>(rng());
      }
    } else {
      // A sound table, so that the random records are sought and drawn.
      bytes = testutil::RandomRecordsFile(rng, 101, 80);
    }
    dir_.Write("player.qpk", bytes);
    RunResult r = testutil::RunProgram(QUENDREL_AVANIM, {"anim.gif", "@S0", "@E1", "@W4", "@N2"},
                                       dir_.path());
    ExpectCleanEnd(dir_, r, {"player.qpk", "quendrel.ini"});
    std::remove(dir_.File("anim.gif").c_str());
  }
}

TEST_F(AvanimTest, RandomBytesAsCharacterFile) {
  std::mt19937 rng(4);
  dir_.Write("player.qpk", NumberedPlayerFile());
  for (int round = 0; round < 12; ++round) {
    std::string bytes(rng() % 5000, '\0');
    for (char& b : bytes) {
      b = static_cast<char>(rng());
    }
    SCOPED_TRACE(round);
    dir_.Write("quendrel.ini", bytes);
    RunResult r = Run({"anim.gif", "@S1", "@N4"});
    ExpectCleanEnd(dir_, r, {"player.qpk", "quendrel.ini"});
    std::remove(dir_.File("anim.gif").c_str());
  }
}

struct DamagedFileCase {
  const char* name;
  std::string bytes;
  std::string stage;
  std::string err = "";  // standard error
};
void PrintTo(const DamagedFileCase& c, std::ostream* os) {
  *os << c.name;
}

const DamagedFileCase kDamagedFiles[] = {
    // 32767 frames declared, each of the largest size, and nothing else.
    {"HugeTableWithoutRecords",
     [] {
       QpkBuilder qpk;
       qpk.Count(32767);
       for (int n = 0; n < 32767; ++n) {
         qpk.Size(n, 32767);
       }
       return qpk.Bytes();
     }(),
     "Frame 47 of player.qpk is damaged (@E1)\nNo valid animation positions\nanim.gif aborted\n"},
    // The count promises a table the file ends inside.
    {"TableCutShort", QpkBuilder().Count(32767).Truncate(50).Bytes(),
     "Frame 47 of player.qpk is damaged (@E1)\nNo valid animation positions\nanim.gif aborted\n"},
    {"NegativeCount", QpkBuilder().Count(-5).Bytes(),
     "player.qpk has no frame 47 for @E1\nNo valid animation positions\nanim.gif aborted\n"},
    // A size in front of the frame is negative: the frame cannot be found.
    {"NegativeSizeInFront",
     QpkBuilder().Frame(kFelineEastStanding, QpkFrame::Filled(1, 1, 1)).Size(3, -20).Bytes(),
     "Frame 47 of player.qpk is damaged (@E1)\nNo valid animation positions\nanim.gif aborted\n"},
    // The sizes in front point far beyond the end of the file.
    {"SizesBeyondTheFile",
     QpkBuilder().Frame(kFelineEastStanding, QpkFrame::Filled(1, 1, 1)).Size(2, 30000).Bytes(),
     "Frame 47 of player.qpk is damaged (@E1)\nNo valid animation positions\nanim.gif aborted\n"},
    // The header claims the largest picture and the file holds 3 of its bytes.
    {"FrameClaimsMoreThanTheFileHolds",
     [] {
       QpkFrame f = QpkFrame::Filled(1, 3, kPlain);
       f.width = 127;
       f.height = 127;
       return QpkBuilder().Frame(kFelineEastStanding, f).Bytes();
     }(),
     "Drawing Tamsin standing east...\nanim.gif created.\n",
     "avanim: player.qpk: frame 47 is cut short; missing pixels drawn as 255\n"},
};

class AvanimDamagedFile : public AvanimTest,
                          public ::testing::WithParamInterface<DamagedFileCase> {};

TEST_P(AvanimDamagedFile, EndsWithAClearMessage) {
  dir_.Write("player.qpk", GetParam().bytes);
  RunResult r = Run({"anim.gif"}, GetParam().err);
  EXPECT_EQ(StageLines(r.out), GetParam().stage);
  ExpectCleanEnd(dir_, r, {"player.qpk", "quendrel.ini"});
}

INSTANTIATE_TEST_SUITE_P(All, AvanimDamagedFile, ::testing::ValuesIn(kDamagedFiles),
                         [](const ::testing::TestParamInfo<DamagedFileCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
