// avface end to end: the real program in a fresh directory with a sprite file
// built here, its standard output and exit status, and the GIF it leaves as
// giflib and Pillow decode it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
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

// Fur 5 "Chocolate", markings 0, hair 3 "Ember Orange", eyes 12 "Hazel",
// badge 1 "Courage Red", all clothes 1 "Horse Brown"; a male Feline, whose
// portrait is frame 15 + 2.
constexpr char kIni[] = "Colors=% #,!!!!!!\nSpec=12\nName=Tamsin\n";
constexpr int kMaleFeline = 17;
constexpr char kSummary[] =
    "Quendrel Portrait to GIF v0.1\n"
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

// A code that no recolouring rule touches: it lands in the image as itself.
constexpr std::uint8_t kPlain = 120;

// What comes after the summary's Border Color line.
std::string StageLines(const std::string& out) {
  return testutil::LinesAfter(out, "   Border Color: ");
}

class AvfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("quendrel.ini", kIni); }

  // A run that prints `err` on standard error (by default nothing).
  RunResult Run(const std::vector<std::string>& args, const std::string& err = "") {
    RunResult r = testutil::RunProgram(QUENDREL_AVFACE, args, dir_.path());
    EXPECT_EQ(r.err, err);
    return r;
  }

  TempDir dir_;
};

// The fields of every portrait: one image filling the screen, shown for ten
// seconds, nothing transparent, no looping.
void ExpectPortraitLayout(const DecodedGif& gif, int width, int height) {
  EXPECT_EQ(gif.width, width);
  EXPECT_EQ(gif.height, height);
  EXPECT_EQ(gif.loop, -1);
  EXPECT_TRUE(gif.HasQuendrelPalette());
  ASSERT_EQ(gif.frames.size(), 1u);
  const auto& frame = gif.frames[0];
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(frame.width, width);
  EXPECT_EQ(frame.height, height);
  EXPECT_EQ(frame.delay, 1000);
  EXPECT_EQ(frame.disposal, 0);
  EXPECT_EQ(frame.transparent, -1);
  EXPECT_FALSE(frame.interlaced);
  EXPECT_FALSE(frame.local_table);
}

TEST_F(AvfaceTest, PortraitWithoutBorder) {
  // The offsets 5, 7 of the header play no part in a portrait.
  dir_.Write("portrait.qpk",
             QpkBuilder()
                 .Frame(kMaleFeline, QpkFrame::Picture(5, 7,
                                                       {{199, 10, 0},  // fur, 10 and 0 stay
                                                        {50, 130, kPlain}}))
                 .Bytes());
  RunResult r = Run({"face.gif"});

  EXPECT_EQ(r.out, std::string(kSummary) +
                       "   Border Color: None\n"
                       "face.gif created.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"face.gif", "portrait.qpk", "quendrel.ini"}));
  EXPECT_EQ(testutil::FileMode(dir_.File("face.gif")), testutil::PlainCreateMode());

  DecodedGif gif = testutil::DecodeBoth(dir_.File("face.gif"));
  ExpectPortraitLayout(gif, 3, 2);
  Canvas expected(3, 2);
  expected.Set(0, 0, 152);  // fur step 0 of Chocolate
  expected.Set(1, 0, 10);
  expected.Set(2, 0, 0);
  expected.Set(0, 1, 243);  // Hazel eyes
  expected.Set(1, 1, 240);  // hair step 2 of Ember Orange
  expected.Set(2, 1, kPlain);
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(Canvas::Of(gif.frames[0]), expected);
}

// ---- Which portrait -----------------------------------------------------------

struct ChoiceCase {
  const char* name;
  const char* gender_species;  // the two digits of the "Spec=" line
  int frame;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class AvfaceFrameChoice : public AvfaceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(AvfaceFrameChoice, GenderAndSpeciesPickTheFrame) {
  // Frame n is n pixels wide, so the width of the GIF tells which was drawn.
  QpkBuilder qpk;
  for (int n = 0; n <= 30; ++n) {
    qpk.Frame(n, QpkFrame::Filled(n + 1, 1, kPlain));
  }
  dir_.Write("portrait.qpk", qpk.Bytes());
  dir_.Write("quendrel.ini", std::string("Spec=") + GetParam().gender_species + "\n");
  RunResult r = Run({"face.gif"});
  EXPECT_EQ(StageLines(r.out), "face.gif created.\n");
  EXPECT_EQ(r.status, 0);
  DecodedGif gif = testutil::DecodeBoth(dir_.File("face.gif"));
  ExpectPortraitLayout(gif, GetParam().frame + 1, 1);
}

INSTANTIATE_TEST_SUITE_P(
    All, AvfaceFrameChoice,
    ::testing::Values(ChoiceCase{"FemaleRodent", "00", 20}, ChoiceCase{"FemaleFeline", "02", 22},
                      ChoiceCase{"FemaleMusteline", "04", 24}, ChoiceCase{"MaleRodent", "10", 15},
                      ChoiceCase{"MaleCanine", "13", 18}, ChoiceCase{"UnspecifiedRodent", "20", 15},
                      ChoiceCase{"UnspecifiedMusteline", "24", 19},
                      // Both illegal: repaired to Unspecified and Equine.
                      ChoiceCase{"RepairedToUnspecifiedEquine", "79", 16},
                      ChoiceCase{"FemaleWithIllegalSpecies", "0x", 21}),
    [](const ::testing::TestParamInfo<ChoiceCase>& p) { return std::string(p.param.name); });

// ---- The border ------------------------------------------------------------------

// The border of a W x H portrait as runs of one shade step, read off the
// bevel line by line; the image is W + 5 by H + 5 and the portrait lies at
// columns 3 to W + 2 and rows 3 to H + 2.
struct BevelRun {
  int x0, x1, y0, y1, step;
};
std::vector<BevelRun> BorderRuns(int w, int h) {
  const int right = w + 4;   // last column
  const int bottom = h + 4;  // last row
  return {
      {right, right, 0, bottom, 7},     // last column
      {0, right, bottom, bottom, 7},    // last row
      {0, 0, 0, bottom - 1, 4},         // column 0
      {2, w + 2, 0, 0, 2},              // row 0
      {1, 1, 0, 0, 0},                  //   and its ends
      {right - 1, right - 1, 0, 0, 0},  //
      {1, 1, 1, h + 2, 2},              // column 1
      {1, 1, h + 3, h + 3, 0},          //   and its end
      {w + 3, w + 3, 0, 2, 0},          // second-last column
      {w + 3, w + 3, 3, h + 2, 2},      //
      {w + 3, w + 3, h + 3, h + 3, 0},  //
      {2, w + 2, 1, 1, 4},              // row 1
      {3, w + 1, 2, 2, 7},              // row 2
      {2, 2, 2, 2, 4},                  //   and its ends
      {w + 2, w + 2, 2, 2, 4},          //
      {2, 2, 1, h + 1, 4},              // column 2
      {2, 2, h + 2, h + 2, 7},          //   and its end
      {2, w + 2, h + 3, h + 3, 2},      // second-last row
  };
}

struct BorderCase {
  const char* name;
  int width, height;
  int color;
  const char* color_name;
  std::array<std::uint8_t, 8> shades;  // the colour's row of shade_hair
};
void PrintTo(const BorderCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const BorderCase kBorderCases[] = {
    {"Full",     95,  95,  3, "Ember Orange", {34, 35, 240, 37, 38, 38, 38, 38}},
    {"Tiny",      1,   1,  0, "Blood Red",    {12, 13, 14, 15, 159, 159, 159, 159}},
    {"Narrow",    2,   3, 39, "Indigo",       {173, 174, 175, 175, 207, 207, 207, 207}},
    {"Wide",     40,   7,  3, "Ember Orange", {34, 35, 240, 37, 38, 38, 38, 38}},
    {"Largest", 127, 127, 39, "Indigo",       {173, 174, 175, 175, 207, 207, 207, 207}},
};
// clang-format on

class AvfaceBorder : public AvfaceTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(AvfaceBorder, FramesThePortraitWithTheBevel) {
  const BorderCase& c = GetParam();
  // A plain portrait with a marked corner, to see it upright at (3, 3).
  QpkFrame portrait = QpkFrame::Filled(c.width, c.height, kPlain);
  portrait.rows[0][0] = 1;
  portrait.rows.back().back() = 2;
  dir_.Write("portrait.qpk", QpkBuilder().Frame(kMaleFeline, portrait).Bytes());

  RunResult r = Run({"-b" + std::to_string(c.color), "face.gif"});
  EXPECT_EQ(StageLines(r.out), "face.gif created.\n");
  EXPECT_NE(r.out.find(std::string("   Border Color: ") + c.color_name + "\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);

  Canvas expected(c.width + 5, c.height + 5);
  std::vector<bool> covered(static_cast<std::size_t>(expected.width()) * expected.height());
  auto cover = [&](int x, int y, std::uint8_t index) {
    expected.Set(x, y, index);
    covered[static_cast<std::size_t>(y) * expected.width() + x] = true;
  };
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      cover(3 + x, 3 + y, kPlain);
    }
  }
  expected.Set(3, 3, 1);
  expected.Set(c.width + 2, c.height + 2, 2);
  for (const BevelRun& run : BorderRuns(c.width, c.height)) {
    for (int y = run.y0; y <= run.y1; ++y) {
      for (int x = run.x0; x <= run.x1; ++x) {
        cover(x, y, c.shades[static_cast<std::size_t>(run.step)]);
      }
    }
  }
  ASSERT_TRUE(std::all_of(covered.begin(), covered.end(), [](bool b) { return b; }))
      << "the expected border leaves pixels unset";

  DecodedGif gif = testutil::DecodeBoth(dir_.File("face.gif"));
  ExpectPortraitLayout(gif, c.width + 5, c.height + 5);
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(Canvas::Of(gif.frames[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(All, AvfaceBorder, ::testing::ValuesIn(kBorderCases),
                         [](const ::testing::TestParamInfo<BorderCase>& p) {
                           return std::string(p.param.name);
                         });

// ---- Frames that cannot be drawn, and bad files ---------------------------------

struct FrameFaultCase {
  const char* name;
  std::string bytes;
  std::string stage;
};
void PrintTo(const FrameFaultCase& c, std::ostream* os) {
  *os << c.name;
}

QpkFrame WithHeader(std::uint8_t width, std::uint8_t height) {
  QpkFrame f = QpkFrame::Filled(2, 2, kPlain);
  f.width = width;
  f.height = height;
  return f;
}

const FrameFaultCase kFrameFaults[] = {
    {"FrameBeyondTheTable", QpkBuilder().Frame(16, QpkFrame::Filled(2, 2, kPlain)).Bytes(),
     "portrait.qpk has no frame 17\n"},
    {"NegativeWidth", QpkBuilder().Frame(kMaleFeline, WithHeader(130, 2)).Bytes(),
     "Frame 17 of portrait.qpk is damaged\n"},
    {"HeaderCutShort",
     QpkBuilder().Frame(kMaleFeline, QpkFrame::Filled(2, 2, kPlain)).Size(16, 9000).Bytes(),
     "Frame 17 of portrait.qpk is damaged\n"},
    {"TableCutShort", QpkBuilder().Count(30000).Truncate(20).Bytes(),
     "Frame 17 of portrait.qpk is damaged\n"},
    {"HugeTableWithoutRecords",
     [] {
       QpkBuilder qpk;
       qpk.Count(32767);
       for (int n = 0; n < 32767; ++n) {
         qpk.Size(n, 32767);
       }
       return qpk.Bytes();
     }(),
     "Frame 17 of portrait.qpk is damaged\n"},
    {"EmptyFrame", QpkBuilder().Frame(kMaleFeline, WithHeader(0, 5)).Bytes(),
     "Frame 17 of portrait.qpk is empty\n"},
};

class AvfaceFrameFault : public AvfaceTest, public ::testing::WithParamInterface<FrameFaultCase> {};

TEST_P(AvfaceFrameFault, NamesTheFrameAndWritesNothing) {
  dir_.Write("portrait.qpk", GetParam().bytes);
  dir_.Write("face.gif", "an earlier portrait");
  RunResult r = Run({"face.gif"});
  EXPECT_EQ(StageLines(r.out), GetParam().stage);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"face.gif", "portrait.qpk", "quendrel.ini"}));
  EXPECT_EQ(testutil::ReadFile(dir_.File("face.gif")), "an earlier portrait");
}

INSTANTIATE_TEST_SUITE_P(All, AvfaceFrameFault, ::testing::ValuesIn(kFrameFaults),
                         [](const ::testing::TestParamInfo<FrameFaultCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(AvfaceTest, PixelsPastTheEndOfTheFileAreIndex255) {
  // The header claims 3 x 2; the file holds the bottom row and one more byte.
  QpkFrame f = QpkFrame::Picture(0, 0,
                                 {{1, 2, 3},  //
                                  {4, 5, 6}});
  std::string bytes = QpkBuilder().Frame(kMaleFeline, f).Bytes();
  bytes.resize(bytes.size() - 2);
  dir_.Write("portrait.qpk", bytes);
  RunResult r = Run({"-b0", "face.gif"},
                    "avface: portrait.qpk: frame 17 is cut short; missing pixels drawn as 255\n");
  EXPECT_EQ(StageLines(r.out), "face.gif created.\n");
  EXPECT_EQ(r.status, 0);
  DecodedGif gif = testutil::DecodeBoth(dir_.File("face.gif"));
  ExpectPortraitLayout(gif, 8, 7);
  ASSERT_FALSE(gif.frames.empty());
  const auto& frame = gif.frames[0];
  EXPECT_EQ(frame.At(3, 3), 1);
  EXPECT_EQ(frame.At(4, 3), 255);
  EXPECT_EQ(frame.At(5, 3), 255);
  EXPECT_EQ(frame.At(3, 4), 4);
  EXPECT_EQ(frame.At(4, 4), 5);
  EXPECT_EQ(frame.At(5, 4), 6);
}

// ---- An earlier file survives every early stop --------------------------------

struct EarlyStopCase {
  const char* name;
  std::vector<std::string> args;
  const char* ini;       // null: no quendrel.ini
  std::string portrait;  // empty: no portrait.qpk
  int status;
  std::string err = "";  // standard error
};
void PrintTo(const EarlyStopCase& c, std::ostream* os) {
  *os << c.name;
}

std::string GoodPortraitFile() {
  return QpkBuilder().Frame(kMaleFeline, QpkFrame::Filled(4, 4, kPlain)).Bytes();
}

const EarlyStopCase kEarlyStops[] = {
    {"TooManyArguments", {"-b1", "face.gif", "my.ini", "extra"}, kIni, GoodPortraitFile(), 2},
    {"BorderOutOfRange", {"-b40", "face.gif"}, kIni, GoodPortraitFile(), 2},
    {"MissingCharacterFile",
     {"face.gif", "other.ini"},
     kIni,
     GoodPortraitFile(),
     1,
     "avface: other.ini: No such file or directory\n"},
    {"MissingSpriteFile",
     {"face.gif"},
     kIni,
     "",
     1,
     "avface: portrait.qpk: No such file or directory\n"},
    {"NameGivenTwice", {"face.gif"}, "Name=A\nName=B\n", GoodPortraitFile(), 1},
    {"NoSuchFrame",
     {"face.gif"},
     kIni,
     QpkBuilder().Frame(3, QpkFrame::Filled(1, 1, 1)).Bytes(),
     1},
};

class AvfaceEarlyStop : public ::testing::TestWithParam<EarlyStopCase> {};

TEST_P(AvfaceEarlyStop, LeavesTheEarlierFileUntouched) {
  const EarlyStopCase& c = GetParam();
  testutil::ExpectEarlyStopLeavesEarlierFile(QUENDREL_AVFACE, c.args, c.ini, "portrait.qpk",
                                             c.portrait, "face.gif", c.status, c.err);
}

INSTANTIATE_TEST_SUITE_P(All, AvfaceEarlyStop, ::testing::ValuesIn(kEarlyStops),
                         [](const ::testing::TestParamInfo<EarlyStopCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(AvfaceTest, OutputInAMissingDirectoryIsReportedAfterTheSummary) {
  dir_.Write("portrait.qpk", GoodPortraitFile());
  RunResult r = Run({"missing/face.gif"}, "avface: missing/face.gif: No such file or directory\n");
  EXPECT_EQ(StageLines(r.out), "Unable to create file missing/face.gif\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"portrait.qpk", "quendrel.ini"}));
}

TEST_F(AvfaceTest, ReplacesAnEarlierFileKeepingItsPermissions) {
  dir_.Write("portrait.qpk", GoodPortraitFile());
  dir_.Write("face.gif", "an earlier portrait");
  ASSERT_EQ(chmod(dir_.File("face.gif").c_str(), 0600), 0);
  RunResult r = Run({"face.gif"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"face.gif", "portrait.qpk", "quendrel.ini"}));
  ExpectPortraitLayout(testutil::DecodeBoth(dir_.File("face.gif")), 4, 4);
  EXPECT_EQ(testutil::FileMode(dir_.File("face.gif")), 0600u);
}

TEST_F(AvfaceTest, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
  dir_.Write("portrait.qpk", GoodPortraitFile());
  dir_.Write("face.gif", "an earlier portrait");
  // Room for the header, not for the whole colour table.
  RunResult r =
      testutil::RunWithFileSizeLimit(QUENDREL_AVFACE, {"-b2", "face.gif"}, dir_.path(), 100);
  EXPECT_EQ(StageLines(r.out), "Unable to write file face.gif: File too large\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"face.gif", "portrait.qpk", "quendrel.ini"}));
  EXPECT_EQ(testutil::ReadFile(dir_.File("face.gif")), "an earlier portrait");
}

// Random bytes as either input: the run ends with status 0 or 1, no temporary
// file is left, and a GIF is left only when the run says it was created.
struct RandomInputCase {
  const char* name;
  const char* file;  // the file that gets random bytes
  std::uint32_t seed;
  bool sound_table;  // random records behind a sound size table
};
void PrintTo(const RandomInputCase& c, std::ostream* os) {
  *os << c.name;
}

class AvfaceRandomInput : public AvfaceTest,
                          public ::testing::WithParamInterface<RandomInputCase> {};

TEST_P(AvfaceRandomInput, EndsCleanly) {
  const RandomInputCase& c = GetParam();
  std::mt19937 rng(c.seed);
  dir_.Write("portrait.qpk", GoodPortraitFile());
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    if (c.sound_table) {
      bytes = testutil::RandomRecordsFile(rng, 25, 200);
    } else {
      bytes.resize(rng() % 4000);
      for (char& b : bytes) {
        b = static_cast<char>(rng());
      }
    }
    dir_.Write(c.file, bytes);
    RunResult r = testutil::RunProgram(QUENDREL_AVFACE, {"-b7", "face.gif"}, dir_.path());
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.out;
    EXPECT_TRUE(testutil::OnlyCutShortWarnings(r.err, "avface", "portrait.qpk"));
    const bool created = r.out.find("face.gif created.\n") != std::string::npos;
    EXPECT_EQ(created, r.status == 0) << r.out;
    std::vector<std::string> expected = {"portrait.qpk", "quendrel.ini"};
    if (created) {
      expected.insert(expected.begin(), "face.gif");
    }
    EXPECT_EQ(dir_.List(), expected) << r.out;
    if (created) {
      DecodedGif gif = testutil::DecodeBoth(dir_.File("face.gif"));
      ASSERT_EQ(gif.frames.size(), 1u);
      EXPECT_EQ(gif.frames[0].delay, 1000);
      std::remove(dir_.File("face.gif").c_str());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, AvfaceRandomInput,
    ::testing::Values(RandomInputCase{"SpriteFile", "portrait.qpk", 7, false},
                      RandomInputCase{"SpriteFileWithSoundTable", "portrait.qpk", 8, true},
                      RandomInputCase{"CharacterFile", "quendrel.ini", 9, false}),
    [](const ::testing::TestParamInfo<RandomInputCase>& p) { return std::string(p.param.name); });

}  // namespace
