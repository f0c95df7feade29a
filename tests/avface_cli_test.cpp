// avface run as a real process: its command line, its input files and the
// character summary, up to the point where the portrait stage takes over.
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

// Every run begins its output with this title, so each expected string starts with kTitle.
const std::string kTitle = "Quendrel Portrait to GIF v0.1\n";
// The usage text printed after the title when the arguments can't be accepted; every case that
// expects it also expects kExitUsage as the stop status.
const std::string kUsage =
    "avface [-b#] <GIF> [INI]\n"
    " -b#: Border Color (0-39, use Badge/Hair Colors) - Optional\n"
    " GIF: Filename for GIF to create - Mandatory\n"
    " INI: Filename of INI file to use (default to Quendrel.ini) - Optional\n";

// The character file written as both quendrel.ini and other.ini, unless a case's Files says
// otherwise.
const std::string kIni = "Spec=02\nColors=&)+!2%&'(-\nName=Ash\n";
// The summary the program prints for kIni, between the INI line and the Border Color line; the
// cases that get past the input files expect it in full.
const std::string kSummary =
    "    Name: Ash\n"
    "        Species: Feline\n"
    "         Gender: Female\n"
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

// Builds the summary line that names the character file in use; for example, Ini("other.ini")
// gives "     INI: other.ini\n".
std::string Ini(const std::string& name) {
  return "     INI: " + name + "\n";
}
// Builds the last summary line; the cases expect "None" with no -b option or with -b-1, and a
// colour name for -b0 through -b39.
std::string Border(const std::string& color) {
  return "   Border Color: " + color + "\n";
}
// The message printed after the title when the GIF name fails the extension check; the cases show
// that face.GIF passes and face.gif.bak fails, so only the last extension counts and letter case
// doesn't matter.
std::string BadName(const std::string& name) {
  return "Extension for GIF image must be gif, " + name + " is not a valid GIF image filename\n";
}

// The input files put into the temporary directory before a run.
struct Files {
  // When unset, neither quendrel.ini nor other.ini is written; otherwise both get this text.
  std::optional<std::string> ini = kIni;
  // When false, portrait.qpk is not written, so the run reports that it can't read it; when true,
  // the file is written empty.
  bool qpk = true;
};

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;
  // Set: the run stops before the portrait stage with this status and exactly
  // `expected` as output. Unset: `expected` is the beginning of the output.
  std::optional<int> stop_status = std::nullopt;
  Files files = {};
  // Compared in full in every case, so the empty default asserts that nothing is printed on
  // standard error.
  const char* err = "";  // all of standard error: the reason for a stop
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

// Aggregate field order is name, args, expected, stop_status, files, err; trailing fields may be
// left out to keep their defaults.
const RunCase kRunCases[] = {
    // ---- Usage lines ----
    {"NoArguments", {}, kTitle + kUsage, kExitUsage},
    {"FourArgumentsBeforeAnythingElse",
     {"-b1", "face.gif", "my.ini", "extra"},
     kTitle + kUsage,
     kExitUsage},
    {"FourArgumentsEvenWithBadName", {"face.bmp", "a", "b", "c"}, kTitle + kUsage, kExitUsage},
    {"LoneDash", {"-", "face.gif"}, kTitle + kUsage, kExitUsage},
    {"OptionLettersAreCaseSensitive", {"-B3", "face.gif"}, kTitle + kUsage, kExitUsage},
    {"ShadowOptionBelongsToAvanim", {"-s3", "face.gif"}, kTitle + kUsage, kExitUsage},
    {"BorderWithoutOutputName", {"-b3"}, kTitle + kUsage, kExitUsage},
    {"BorderAbove39", {"-b40", "face.gif"}, kTitle + kUsage, kExitUsage},
    {"BorderBelowMinusOne", {"-b-2", "face.gif"}, kTitle + kUsage, kExitUsage},
    {"ThirdPlainArgument", {"face.gif", "a.ini", "b.ini"}, kTitle + kUsage, kExitUsage},

    // ---- Extension message ----
    {"NoExtension", {"face"}, kTitle + BadName("face"), kExitUsage},
    {"BadNameBeforeBadOption", {"face.bmp", "-x"}, kTitle + BadName("face.bmp"), kExitUsage},
    {"SecondExtension", {"-b1", "face.gif.bak"}, kTitle + BadName("face.gif.bak"), kExitUsage},

    // ---- Input files ----
    {"MissingCharacterFile",
     {"face.gif", "missing.ini"},
     kTitle + Ini("missing.ini") + "Can't read missing.ini\n",
     kExitFailure,
     {},
     "avface: missing.ini: No such file or directory\n"},
    {"MissingSpriteFile",
     {"face.gif"},
     kTitle + Ini("quendrel.ini") + "Can't read portrait.qpk\n",
     kExitFailure,
     {"", false},
     "avface: portrait.qpk: No such file or directory\n"},
    {"NameGivenTwice",
     {"face.gif"},
     kTitle + Ini("quendrel.ini") + "Error! Name is given more than once in quendrel.ini\n",
     kExitFailure,
     {"NAME=A\nName=A\n", true}},

    // ---- Summary ----
    {"SingleArgumentUpperCaseExtension",
     {"face.GIF"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("None")},
    {"SecondPlainArgumentIsTheCharacterFile",
     {"face.gif", "other.ini"},
     kTitle + Ini("other.ini") + kSummary + Border("None")},
    {"AtSignIsAnOrdinaryName",
     {"@face.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("None")},
    {"BorderNamedFromHairSet",
     {"-b3", "face.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("Ember Orange")},
    {"BorderWithoutNumberIsZero",
     {"-b", "face.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("Blood Red")},
    {"BorderMinusOneIsNone",
     {"face.gif", "-b-1"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("None")},
    {"BorderLast",
     {"face.gif", "-b39"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("Indigo")},
    {"RepeatedBorderOverwrites",
     {"-b1", "-b2", "face.gif"},
     kTitle + Ini("quendrel.ini") + kSummary + Border("Merry Red")},
};

class AvfaceRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(AvfaceRun, PrintsAndStops) {
  const RunCase& c = GetParam();
  // A fresh directory for each case, used as the working directory, so relative file names resolve
  // inside it.
  TempDir dir;
  if (c.files.ini.has_value()) {
    dir.Write("quendrel.ini", *c.files.ini);
    dir.Write("other.ini", *c.files.ini);
  }
  if (c.files.qpk) {
    dir.Write("portrait.qpk", "");
  }
  // Listed after setup, so a stopped run can be checked against it for leaving the directory
  // unchanged.
  const std::vector<std::string> before = dir.List();

  // Runs the program with the case's arguments in the temporary directory, capturing standard
  // output, standard error and exit status.
  const testutil::RunResult r = RunProgram(QUENDREL_AVFACE, c.args, dir.path());
  EXPECT_EQ(r.err, c.err);
  if (c.stop_status.has_value()) {
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.status, *c.stop_status);
    EXPECT_EQ(dir.List(), before);  // nothing created, nothing removed
  } else {
    // Only the prefix is compared, because what the portrait stage prints after the summary is not
    // part of these cases.
    EXPECT_EQ(r.out.substr(0, c.expected.size()), c.expected);
  }
}

// Each instance is named after its case, so case names must be unique and must be valid test
// names.
INSTANTIATE_TEST_SUITE_P(All, AvfaceRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
