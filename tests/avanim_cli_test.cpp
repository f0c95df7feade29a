// avanim run as a real process: its command line, its input files and the
// character summary, up to the point where the animation stage takes over.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli.h"
#include "test_util.h"

using namespace quendrel;

namespace {

using testutil::RunProgram;
using testutil::TempDir;

// Every case expects standard output to begin with this title, whether the run stops early or goes
// on to draw.
const std::string kTitle = "Quendrel Player to GIF v0.1\n";
// The text printed after the title when the command line cannot be used. Cases with an unknown
// option, a third plain argument, no output name or a shadow outside -1..39 expect exactly title
// plus usage and kExitUsage. -s65576 lands here because 65576 - 65536 = 40.
const std::string kUsage =
    "avanim [-s#] [-d#] <GIF> [INI] [@D# @D# @D# @D#...]\n"
    " -s#: Shadow Color (0-39, use Badge/Hair Colors) - Optional\n"
    " -d#: Animation delay in 1/100ths of a second (default 100) - Optional\n"
    " GIF: Filename for GIF to create - Mandatory\n"
    " INI: Filename of INI file to use (default to Quendrel.ini) - Optional\n"
    " @D#: Direction and Position for each frame - Optional\n"
    "      Use N, S, E, W for direction\n"
    "      Positions are 0 - Sitting\n"
    "      Positions are 1 - Standing\n"
    "      Positions are 2 - Walking First Position\n"
    "      Positions are 3 - Walking Second Position\n"
    "      Positions are 4 - Lying Down\n";

// The fixture character and its summary block.
const std::string kIni = "Colors=&)+!2%&'(-\r\nSpec=12\r\nName=Tamsin Reedwhistle\r\n";
// The summary that kIni's Colors and Spec lines produce. Each case that reads the fixture file
// expects it between the INI line and the settings lines.
const std::string kSummary =
    "    Name: Tamsin Reedwhistle\n"
    "        Species: Feline\n"
    "         Gender: Male\n"
    "            Fur: White\n"
    "       Markings: Horse Brown\n"
    "           Hair: Pure Gold\n"
    "           Eyes: Tiger Orange\n"
    "          Badge: Travelers Green\n"
    "           Vest: Yellow\n"
    "        Bracers: Pea Green\n"
    "           Cape: Grass Green\n"
    "          Boots: Avocado\n"
    "       Trousers: Violet Blue\n";

// The INI line follows the title before the file is read, so even a missing or unreadable file is
// named first (see MissingCharacterFile).
std::string Ini(const std::string& name) {
  return "     INI: " + name + "\n";
}

// The summary's closing lines. positions counts every argument that begins with @, valid or not:
// "@Q1" and a bare "@" count too, and a run with no such argument reports 1.
std::string Settings(const std::string& shadow, const std::string& rate, int positions) {
  return "   Shadow Color: " + shadow + "\n Animation Rate: " + rate +
         "\n      Positions: " + std::to_string(positions) + "\n";
}
// The rate text for a nonzero delay, 100 divided by the delay in hundredths, with two decimals.
// -d25 gives 100 / 25 = 4.00, -d30 gives 3.33, and -d-1, the longest delay, gives 0.00.
std::string Fps(const char* value) {
  return std::string(value) + " frames per second";
}

// The lines of a run with no -s, no -d and no @ argument: no shadow, the default delay of 100
// hundredths (1.00 frames per second) and one position.
const std::string kDefaultSettings = Settings("None", Fps("1.00"), 1);

// What each case puts in the fresh working directory: the fixture character
// as quendrel.ini and other.ini, and a player.qpk, unless it says otherwise.
struct Files {
  // An empty string still writes both files, and they give a summary made of defaults
  // (EmptyCharacterFile). With nullopt neither file is written.
  std::optional<std::string> ini = kIni;
  // False leaves player.qpk out, for the cases whose stop is a sprite file that cannot be read.
  bool qpk = true;
};

// One run of the real program with args in a fresh directory, checked by PrintsAndStops against
// these fields.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;  // the whole of standard output, or its beginning
  // Set: a run that stops before the animation stage, with this exit status
  // and exactly `expected` as output. Unset: `expected` is the beginning of the
  // output, all that is printed before the animation stage takes over.
  std::optional<int> stop_status = std::nullopt;
  Files files = {};
  const char* err = "";  // all of standard error: the reason for a stop
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

// Argument order matters. "-x out.bmp" gives the usage text while "out.bmp -x" gives the extension
// message, so whichever fault comes first wins. The shadow range is tested after the pass, so
// "anim.gif -s40" still ends in usage.
const RunCase kRunCases[] = {
    // ---- Usage lines ----
    {"NoArguments", {}, kTitle + kUsage, kExitUsage},
    {"LoneDash", {"-"}, kTitle + kUsage, kExitUsage},
    {"UnknownOption", {"-x", "anim.gif"}, kTitle + kUsage, kExitUsage},
    {"OptionLettersAreCaseSensitive", {"-S3", "anim.gif"}, kTitle + kUsage, kExitUsage},
    {"BadOptionBeforeBadName", {"-x", "out.bmp"}, kTitle + kUsage, kExitUsage},
    {"ThirdPlainArgument", {"anim.gif", "my.ini", "extra"}, kTitle + kUsage, kExitUsage},
    {"ThirdPlainAfterDefaultIniNamed",
     {"anim.gif", "quendrel.ini", "extra"},
     kTitle + kUsage,
     kExitUsage},
    {"NoOutputName", {"-s3", "@S1"}, kTitle + kUsage, kExitUsage},
    {"ShadowAbove39", {"-s40", "anim.gif"}, kTitle + kUsage, kExitUsage},
    {"ShadowBelowMinusOne", {"-s-2", "anim.gif"}, kTitle + kUsage, kExitUsage},
    {"ShadowTestedAfterThePass", {"anim.gif", "-s40"}, kTitle + kUsage, kExitUsage},
    {"ShadowWrapsTo40", {"-s65576", "anim.gif"}, kTitle + kUsage, kExitUsage},

    // ---- Extension message ----
    {"BadNameBeforeBadOption",
     {"out.bmp", "-x"},
     kTitle + "Extension for GIF image must be gif, out.bmp is not a valid GIF image filename\n",
     kExitUsage},
    {"SecondExtension",
     {"anim.gif.bak"},
     kTitle +
         "Extension for GIF image must be gif, anim.gif.bak is not a valid GIF image filename\n",
     kExitUsage},
    {"NoExtension",
     {"anim"},
     kTitle + "Extension for GIF image must be gif, anim is not a valid GIF image filename\n",
     kExitUsage},
    {"EmptyArgument",
     {""},
     kTitle + "Extension for GIF image must be gif,  is not a valid GIF image filename\n",
     kExitUsage},
    {"DotInDirectory",
     {"my.dir/anim.gif"},
     kTitle + "Extension for GIF image must be gif, my.dir/anim.gif is not a valid GIF image "
              "filename\n",
     kExitUsage},

    // ---- Input files ----
    {"MissingCharacterFile",
     {"anim.gif", "missing.ini"},
     kTitle + Ini("missing.ini") + "Can't read missing.ini\n",
     kExitFailure,
     {},
     "avanim: missing.ini: No such file or directory\n"},
    {"CharacterFileIsADirectory",
     {"anim.gif", "."},
     kTitle + Ini(".") + "Can't read .\n",
     kExitFailure,
     {},
     "avanim: .: Is a directory\n"},
    {"MissingSpriteFileWithEmptyCharacterFile",
     {"anim.gif"},
     kTitle + Ini("quendrel.ini") + "Can't read player.qpk\n",
     kExitFailure,
     {"", false},
     "avanim: player.qpk: No such file or directory\n"},
    {"MissingSpriteFileWithBrokenCharacterFile",
     {"anim.gif"},
     kTitle + Ini("quendrel.ini") + "Can't read player.qpk\n",
     kExitFailure,
     {"Name=A\nName=B\n", false},
     "avanim: player.qpk: No such file or directory\n"},
    {"NameGivenTwice",
     {"anim.gif"},
     kTitle + Ini("quendrel.ini") + "Error! Name is given more than once in quendrel.ini\n",
     kExitFailure,
     {"Name=A\nColors=!!!!!!!!!!\nname=B\n", true}},

    // ---- Summary ----
    {"SingleArgumentUpperCaseExtension",
     {"anim.GIF"},
     kTitle + Ini("quendrel.ini") + kSummary + kDefaultSettings},
    {"SecondPlainArgumentIsTheCharacterFile",
     {"anim.gif", "other.ini"},
     kTitle + Ini("other.ini") + kSummary + kDefaultSettings},
    {"EmptyCharacterFile",
     {"anim.gif"},
     kTitle + Ini("quendrel.ini") +
         "    Name: (null)\n"
         "        Species: Rodent\n"
         "         Gender: Female\n"
         "            Fur: Cat Gray\n"
         "       Markings: Cat Gray\n"
         "           Hair: Blood Red\n"
         "           Eyes: Mahogany\n"
         "          Badge: Blood Red\n"
         "           Vest: Red\n"
         "        Bracers: Red\n"
         "           Cape: Red\n"
         "          Boots: Red\n"
         "       Trousers: Red\n" +
         kDefaultSettings,
     std::nullopt,
     {"", true}},
    {"IllegalValuesNamedAsRead",
     {"anim.gif"},
     kTitle + Ini("quendrel.ini") +
         "    Name: Ash\n"
         "Illegal Species: Substituting Equine\n"
         " Illegal Gender: Substituting Unspecified\n"
         "            Fur: Cat Gray\n"
         "       Markings: Cat Gray\n"
         "           Hair: Illegal Color - Subsituting Gray\n"
         "           Eyes: Mahogany\n"
         "          Badge: Blood Red\n"
         "           Vest: Red\n"
         "        Bracers: Red\n"
         "           Cape: Red\n"
         "          Boots: Red\n"
         "       Trousers: Red\n" +
         kDefaultSettings,
     std::nullopt,
     {"Colors=  M\nSpec=95\nName=Ash\n", true}},
    {"Delay25",
     {"-d25", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("None", Fps("4.00"), 1)},
    {"Delay30",
     {"anim.gif", "-d30"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("None", Fps("3.33"), 1)},
    {"DelayMinusOneIsLongest",
     {"-d-1", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("None", Fps("0.00"), 1)},
    {"DelayZero",
     {"-d0", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary +
         Settings("None", "no delay (viewers choose the speed)", 1)},
    {"DelayWithoutDigitsIsZero",
     {"-dx", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary +
         Settings("None", "no delay (viewers choose the speed)", 1)},
    {"ShadowMinusOneIsNone",
     {"-s-1", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + kDefaultSettings},
    {"ShadowLast",
     {"-s39", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("Indigo", Fps("1.00"), 1)},
    {"ShadowWithoutNumberIsZero",
     {"-s", "anim.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("Blood Red", Fps("1.00"), 1)},
    {"RepeatedOptionsOverwrite",
     {"-s3", "-d50", "anim.gif", "-s5", "-d25"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("Burnt Orange", Fps("4.00"), 1)},
    {"EveryItemCounted",
     {"anim.gif", "@Q1", "@S1"},
     kTitle + Ini("quendrel.ini") + kSummary + Settings("None", Fps("1.00"), 2)},
    {"ItemsAnywhere",
     {"@N0", "anim.gif", "@", "other.ini", "@E4"},
     kTitle + Ini("other.ini") + kSummary + Settings("None", Fps("1.00"), 3)},
};

// Each entry of kRunCases becomes one test of this suite.
class AvanimRun : public ::testing::TestWithParam<RunCase> {};

// Builds the directory the case asks for, runs the program there, and checks standard error in
// every case and the rest according to stop_status.
TEST_P(AvanimRun, PrintsAndStops) {
  const RunCase& c = GetParam();
  // A new directory for each case, so no file from an earlier case can change what this run finds.
  TempDir dir;
  if (c.files.ini.has_value()) {
    dir.Write("quendrel.ini", *c.files.ini);
    // other.ini holds the same text, so a case naming it as the character file prints the same
    // summary.
    dir.Write("other.ini", *c.files.ini);
  }
  if (c.files.qpk) {
    // An empty sprite file is enough here. Only output up to the animation stage is compared, so
    // the frames are never needed.
    dir.Write("player.qpk", "");
  }
  // A listing taken before the run. A stopping run must leave the same listing, so no anim.gif or
  // any other file may appear.
  const std::vector<std::string> before = dir.List();

  // Runs with dir as the working directory, so the default names quendrel.ini and player.qpk
  // resolve to the files written above.
  const testutil::RunResult r = RunProgram(QUENDREL_AVANIM, c.args, dir.path());
  // Compared for every case, so a run that reaches the summary must print nothing on standard
  // error.
  EXPECT_EQ(r.err, c.err);
  if (c.stop_status.has_value()) {
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.status, *c.stop_status);
    EXPECT_EQ(dir.List(), before);  // nothing created, nothing removed
  } else {
    // Only the prefix is compared, since later lines come from the animation stage. If the output
    // is shorter than expected, substr returns all of it and the comparison fails.
    EXPECT_EQ(r.out.substr(0, c.expected.size()), c.expected);
  }
}

// Names each test after its case, so case names must be unique and may use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, AvanimRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
