/*
 * Tests the character-record reader, its summary and repair, colour clamping and pixel
 * recolouring. Each file case goes through ReadFrom, which reads the same bytes from a stream and
 * from memory and requires the two records to agree before the case checks the fields. Summary
 * cases build a record by hand, format it before repairing it, then check the repaired spec values
 * and that the colours stay untouched. The bad-input tests feed random bytes, filler-only files
 * and a generated 50 MiB stream, then check that the record stays within the ranges the decoders
 * can produce.
 */
#include "character.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

using namespace quendrel;

namespace {

using Colors = std::array<std::int16_t, 10>;
using Spec = std::array<std::int16_t, 3>;

using testutil::MemoryStream;

// Plain copy of a record whose fields EXPECT_EQ can compare and print; has_name keeps an empty
// name apart from no name at all.
struct Read {
  Colors colors;
  Spec spec;
  bool has_name;
  std::string name;
};

// Copies the C arrays into std::array, because raw arrays cannot be compared as wholes; name stays
// empty when the record holds none.
Read ReadOf(const CharacterStruct& ch) {
  Read r{};
  std::copy(std::begin(ch.colordata), std::end(ch.colordata), r.colors.begin());
  std::copy(std::begin(ch.specidata), std::end(ch.specidata), r.spec.begin());
  r.has_name = ch.name.has_value();
  if (r.has_name) {
    r.name = *ch.name;
  }
  return r;
}

// Reads `bytes` as a file and from memory; both forms must agree.
Read ReadFrom(const std::string& bytes, Status expected = Status::kOk) {
  // EXPECT rather than ASSERT, because ASSERT macros only work in functions returning void.
  MemoryStream file(bytes);
  EXPECT_NE(file.get(), nullptr);
  CharacterStruct ch;
  EXPECT_EQ(ReadCharacterFile(file.get(), &ch), expected);
  CharacterStruct from_memory;
  EXPECT_EQ(ReadCharacterData(bytes.data(), bytes.size(), &from_memory), expected);
  // The stream result is returned; the memory result only has to match it field by field.
  const Read r = ReadOf(ch);
  const Read m = ReadOf(from_memory);
  EXPECT_EQ(m.colors, r.colors);
  EXPECT_EQ(m.spec, r.spec);
  EXPECT_EQ(m.has_name, r.has_name);
  EXPECT_EQ(m.name, r.name);
  return r;
}

constexpr Colors kZeroColors{};
constexpr Colors kOnes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// ---- Reading the file ------------------------------------------------------

struct FileCase {
  const char* name;
  std::string bytes;
  Colors colors;
  Spec spec;
  // Codes in these cases follow the byte taken as a signed char minus the space character: '!' is
  // 33 − 32 = 1, and 0x80 is −128 − 32 = −160. Spec digits are the byte minus '0', so 0xff gives
  // −1 − 48 = −49.
  std::optional<std::string> character_name;  // none: no "Name=" line was taken
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

// Pieces are counted after carriage returns are dropped, as the last case shows with 1022 of them
// in front.
const std::string kLong(1023, 'x');  // one whole piece of a line

// A second line with the same key overwrites only as many slots as it holds: "Colors=!!!!" after
// ten '%' leaves {1,1,1,1,5,...}, and "Spec=4" after "Spec=123" gives {4,2,3}. Keys match in any
// case but only at the very start of a line, and the value begins right after '='. A Ctrl-Z ends
// the whole file, even in the middle of a line. The explicit lengths 31 and 10 keep the embedded
// NULs that a plain char* constructor would cut off. A 2000-character name keeps 1023 − 5 = 1018
// characters, the rest of its first piece after "Name=".
const FileCase kFileCases[] = {
    {"EmptyFile", "", kZeroColors, {0, 0, 0}, std::nullopt},
    {"NoRecognisedLine", "[Character]\nColour=!!!\n", kZeroColors, {0, 0, 0}, std::nullopt},
    {"SpacesAreZero", "Colors=          \n", kZeroColors, {0, 0, 0}, std::nullopt},
    {"ExclamationIsOne", "Colors=!!!!!!!!!!\n", kOnes, {0, 0, 0}, std::nullopt},
    {"EachCharacterItsOwnChoice",
     "Colors=&)+!2%&'(-\nSpec=12\nName=Tamsin Reedwhistle\n",
     {6, 9, 11, 1, 18, 5, 6, 7, 8, 13},
     {1, 2, 0},
     "Tamsin Reedwhistle"},
    {"KeysInAnyCase", "colors=!!!!!!!!!!\nsPEC=21\nNAME=Ash\n", kOnes, {2, 1, 0}, "Ash"},
    {"KeyAfterSpaceIgnored",
     " Colors=!!!!!!!!!!\n\tName=Ash\n",
     kZeroColors,
     {0, 0, 0},
     std::nullopt},
    {"NoSpaceAroundEquals", "Colors =!!!!!!!!!!\nName= Ash\n", kZeroColors, {0, 0, 0}, " Ash"},
    {"ShortLineKeepsLaterChoices",
     "Colors=%%%%%%%%%%\nColors=!!!!\n",
     {1, 1, 1, 1, 5, 5, 5, 5, 5, 5},
     {0, 0, 0},
     std::nullopt},
    {"ShortLastLineWithoutLineFeed",
     "Colors=%%%%%%%%%%\nColors=!!!!",
     {1, 1, 1, 1, 5, 5, 5, 5, 5, 5},
     {0, 0, 0},
     std::nullopt},
    {"ExtraCharactersIgnored", "Colors=!!!!!!!!!!%%%%\n", kOnes, {0, 0, 0}, std::nullopt},
    {"CodesAreSigned8Bit",
     "Colors=\x80\xff\x7f~\n",
     {-160, -33, 95, 94, 0, 0, 0, 0, 0, 0},
     {0, 0, 0},
     std::nullopt},
    {"SpecLetterIsNotADigit", "Spec=1x9\n", kZeroColors, {1, 'x' - '0', 9}, std::nullopt},
    {"SpecHighByte", "Spec=\xff\n", kZeroColors, {-49, 0, 0}, std::nullopt},
    {"SpecShortLine", "Spec=123\nSpec=4\n", kZeroColors, {4, 2, 3}, std::nullopt},
    {"EmptyName", "Name=\n", kZeroColors, {0, 0, 0}, ""},
    {"NameKeepsSpaces", "Name=  Two  Words \n", kZeroColors, {0, 0, 0}, "  Two  Words "},
    {"NameWithoutLineFeed", "Name=Ash", kZeroColors, {0, 0, 0}, "Ash"},
    {"CarriageReturnsDropped",
     "Colors=!!!!!!!!!!\r\nSpec=12\r\nName=Ash\r\n",
     kOnes,
     {1, 2, 0},
     "Ash"},
    {"CarriageReturnsDroppedInsideKeysAndValues",
     "Col\rors=!!\r!!!!!!!!\nNa\rme=A\rsh\r\r\n",
     kOnes,
     {0, 0, 0},
     "Ash"},
    {"CtrlZEndsTheFile", "Name=Ash\x1a\nColors=!!!!!!!!!!\n", kZeroColors, {0, 0, 0}, "Ash"},
    {"CtrlZEndsTheFileForGood", "Spec=1\x1aName=A\nName=B\n", kZeroColors, {1, 0, 0}, std::nullopt},
    {"NulEndsTheTextOfALine",
     std::string("Colors=!!\0!!!!!!!!\nName=Al\0ice\n", 31),
     {1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0},
     "Al"},
    {"NulBeforeKey", std::string("\0Name=Ash\n", 10), kZeroColors, {0, 0, 0}, std::nullopt},
    {"PieceOfLongLineStartsWithKey", kLong + "Name=Piece\n", kZeroColors, {0, 0, 0}, "Piece"},
    {"LineOfExactlyOnePieceThenLineFeed", kLong + "\nName=Ash\n", kZeroColors, {0, 0, 0}, "Ash"},
    {"LongNameCutAtThePiece",
     "Name=" + std::string(2000, 'n') + "\n",
     kZeroColors,
     {0, 0, 0},
     std::string(1018, 'n')},
    {"CarriageReturnsDoNotCountTowardsThePiece",
     std::string(1022, '\r') + kLong + "Name=Piece\n",
     kZeroColors,
     {0, 0, 0},
     "Piece"},
};

// Fixture only so that the cases can be run as value-parameterised tests.
class CharacterFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(CharacterFile, ReadsAsTheTextStreamPresentsIt) {
  const FileCase& c = GetParam();
  // ReadFrom also checks that both read paths return kOk for every case here.
  const Read r = ReadFrom(c.bytes);
  EXPECT_EQ(r.colors, c.colors);
  EXPECT_EQ(r.spec, c.spec);
  // The name is compared only when one is expected, because an absent name leaves r.name empty.
  EXPECT_EQ(r.has_name, c.character_name.has_value());
  if (c.character_name.has_value()) {
    EXPECT_EQ(r.name, *c.character_name);
  }
}

// The generator turns each case's name into its test name, so the names must stay unique and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(All, CharacterFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A second "Name=" line stops the reading there with kCorruptData; what came
// before it stays in the record, nothing after it is read, and the process
// goes on.
struct DuplicateCase {
  // Each case also runs through the stream and memory forms, which must stop at the same place.
  const char* name;
  const char* bytes;
  // In TwoNames, "Colors=!!!" sets three slots to 1 before the second name, and the later
  // Colors='"' line, which would give 2, is never applied.
  Colors colors;  // as read before the second name
  const char* first_name;
};
void PrintTo(const DuplicateCase& c, std::ostream* os) {
  *os << c.name;
}
// SameNameTwiceInAnyCase shows that the key matches case-insensitively and that even an identical
// value counts as a second name.
const DuplicateCase kDuplicateCases[] = {
    {"TwoNames", "Name=A\nColors=!!!\nName=B\nColors=\"\n", {1, 1, 1}, "A"},
    {"EmptyNameThenName", "Name=\nName=B\n", kZeroColors, ""},
    {"SameNameTwiceInAnyCase", "Name=A\nname=A\n", kZeroColors, "A"},
};

class DuplicateName : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateName, IsCorruptDataAndStopsTheReading) {
  const DuplicateCase& c = GetParam();
  // The status passed in replaces kOk for both read paths inside ReadFrom.
  const Read r = ReadFrom(c.bytes, Status::kCorruptData);
  EXPECT_EQ(r.colors, c.colors);
  EXPECT_TRUE(r.has_name);
  EXPECT_EQ(r.name, c.first_name);
}

INSTANTIATE_TEST_SUITE_P(All, DuplicateName, ::testing::ValuesIn(kDuplicateCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A read error is reported, never taken for the end of the file.
TEST(CharacterFileErrors, ReadErrorIsIoError) {
  // A directory opens as a stream but every read fails.
  std::FILE* dir = std::fopen("/", "r");
  // ASSERT stops the test here, so fclose is never called on a null stream.
  ASSERT_NE(dir, nullptr);
  CharacterStruct ch;
  // On Linux a directory opened with fopen fails each read with EISDIR, which the reader has to
  // tell apart from end of file.
  EXPECT_EQ(ReadCharacterFile(dir, &ch), Status::kIoError);
  std::fclose(dir);
}

// A second read into the same record must reset all of it, not just the fields the new data names.
TEST(CharacterFileErrors, ReadingAfreshDropsAnEarlierRecord) {
  CharacterStruct ch;
  const std::string first = "Name=A\nColors=!!!!!!!!!!\nSpec=12\n";
  ASSERT_EQ(ReadCharacterData(first.data(), first.size(), &ch), Status::kOk);
  const std::string second = "Spec=0\n";
  // The second data holds only a Spec line, so the name and colours can only come out empty if the
  // record was cleared first.
  ASSERT_EQ(ReadCharacterData(second.data(), second.size(), &ch), Status::kOk);
  EXPECT_FALSE(ch.name.has_value());
  EXPECT_EQ(ReadOf(ch).colors, kZeroColors);
  EXPECT_EQ(ReadOf(ch).spec, (Spec{0, 0, 0}));
}

// ---- The summary -----------------------------------------------------------

// The summary of the character as read, then the repairs it announces.
std::string Summary(CharacterStruct* ch) {
  // Formatting comes first so the summary shows the substitution messages, which describe the
  // values before RepairCharacter changes them.
  std::string summary = FormatCharacter(*ch);
  RepairCharacter(ch);
  return summary;
}

struct SummaryCase {
  const char* name;
  Colors colors;
  Spec spec;
  const char* character_name;
  std::string expected;
  // The spec after RepairCharacter: a gender outside 0..2 becomes 2 and a species outside 0..4
  // becomes 1, while the third value is kept, as {3,-1,7} becoming {2,1,7} shows.
  Spec repaired;
};
void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << c.name;
}

// The colour choices run 0..14 for fur and markings, 0..39 for hair and badge, 0..19 for eyes and
// 0..29 for the clothes; the first value past each end, and −1, print the illegal-colour line
// instead of a name.
const SummaryCase kSummaryCases[] = {
    {"NothingRead",
     kZeroColors,
     {0, 0, 0},
     nullptr,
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
     "       Trousers: Red\n",
     {0, 0, 0}},
    {"LastChoiceOfEverySet",
     {14, 14, 39, 19, 39, 29, 29, 29, 29, 29},
     {2, 4, 9},
     "Tamsin",
     "    Name: Tamsin\n"
     "        Species: Musteline\n"
     "         Gender: Unspecified\n"
     "            Fur: Yellow\n"
     "       Markings: Yellow\n"
     "           Hair: Indigo\n"
     "           Eyes: Albino Pink\n"
     "          Badge: Indigo\n"
     "           Vest: White\n"
     "        Bracers: White\n"
     "           Cape: White\n"
     "          Boots: White\n"
     "       Trousers: White\n",
     {2, 4, 9}},
    {"FirstPastEndOfEverySet",
     {15, 15, 40, 20, 40, 30, 30, 30, 30, 30},
     {1, 3, 0},
     "",
     "    Name: \n"
     "        Species: Canine\n"
     "         Gender: Male\n"
     "            Fur: Illegal Color - Subsituting Gray\n"
     "       Markings: Illegal Color - Subsituting Gray\n"
     "           Hair: Illegal Color - Subsituting Gray\n"
     "           Eyes: Illegal Color - Subsituting Gray\n"
     "          Badge: Illegal Color - Subsituting Gray\n"
     "           Vest: Illegal Color - Subsituting Gray\n"
     "        Bracers: Illegal Color - Subsituting Gray\n"
     "           Cape: Illegal Color - Subsituting Gray\n"
     "          Boots: Illegal Color - Subsituting Gray\n"
     "       Trousers: Illegal Color - Subsituting Gray\n",
     {1, 3, 0}},
    {"EachSlotNamedFromItsOwnSet",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, -1},
     {0, 2, 0},
     "Ash",
     "    Name: Ash\n"
     "        Species: Feline\n"
     "         Gender: Female\n"
     "            Fur: Arctic\n"
     "       Markings: Black\n"
     "           Hair: Ember Orange\n"
     "           Eyes: Pond Green\n"
     "          Badge: Burnt Orange\n"
     "           Vest: Pea Green\n"
     "        Bracers: Grass Green\n"
     "           Cape: Avocado\n"
     "          Boots: Sea Blue\n"
     "       Trousers: Illegal Color - Subsituting Gray\n",
     {0, 2, 0}},
    {"SpeciesFiveSubstituted",
     kZeroColors,
     {1, 5, 0},
     "Ash",
     "    Name: Ash\n"
     "Illegal Species: Substituting Equine\n"
     "         Gender: Male\n"
     "            Fur: Cat Gray\n"
     "       Markings: Cat Gray\n"
     "           Hair: Blood Red\n"
     "           Eyes: Mahogany\n"
     "          Badge: Blood Red\n"
     "           Vest: Red\n"
     "        Bracers: Red\n"
     "           Cape: Red\n"
     "          Boots: Red\n"
     "       Trousers: Red\n",
     {1, 1, 0}},
    {"NegativeGenderSubstituted",
     kZeroColors,
     {-1, 0, 0},
     "Ash",
     "    Name: Ash\n"
     "        Species: Rodent\n"
     " Illegal Gender: Substituting Unspecified\n"
     "            Fur: Cat Gray\n"
     "       Markings: Cat Gray\n"
     "           Hair: Blood Red\n"
     "           Eyes: Mahogany\n"
     "          Badge: Blood Red\n"
     "           Vest: Red\n"
     "        Bracers: Red\n"
     "           Cape: Red\n"
     "          Boots: Red\n"
     "       Trousers: Red\n",
     {2, 0, 0}},
    {"BothSubstitutedHair45",
     {0, 0, 45, 0, 0, 0, 0, 0, 0, 0},
     {3, -1, 7},
     "Ash",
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
     "       Trousers: Red\n",
     {2, 1, 7}},
};

class CharacterSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(CharacterSummary, PrintsEveryLineAndRepairsSpec) {
  const SummaryCase& c = GetParam();
  // Value-initialised, so slots not set below are zero and the name starts absent.
  CharacterStruct ch{};
  std::copy(c.colors.begin(), c.colors.end(), ch.colordata);
  std::copy(c.spec.begin(), c.spec.end(), ch.specidata);
  // A null case name leaves the record without a name, which the first case shows printed as
  // "(null)".
  if (c.character_name != nullptr) {
    ch.name = c.character_name;
  }

  EXPECT_EQ(Summary(&ch), c.expected);
  EXPECT_EQ((Spec{ch.specidata[0], ch.specidata[1], ch.specidata[2]}), c.repaired);
  // The summary names the colours; it never changes them.
  EXPECT_TRUE(std::equal(c.colors.begin(), c.colors.end(), ch.colordata));
}

INSTANTIATE_TEST_SUITE_P(All, CharacterSummary, ::testing::ValuesIn(kSummaryCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Clamping --------------------------------------------------------------

TEST(ClampColors, ReplacesOnlyValuesOutsideEachRange) {
  // last is the highest valid choice of a slot and gray the value put in place of any choice
  // outside 0..last.
  struct Range {
    std::int16_t last, gray;
  };
  // fur, markings, hair, eyes, badge, vest, bracers, cape, boots, trousers
  const Range ranges[10] = {{14, 0},  {14, 0},  {39, 36}, {19, 7},  {39, 36},
                            {29, 23}, {29, 23}, {29, 23}, {29, 23}, {29, 23}};
  for (int slot = 0; slot < 10; ++slot) {
    const Range r = ranges[slot];
    // Each row pairs a value written into the slot with the value expected after clamping: 0, 1
    // and last are kept; last + 1, negatives and the int16 extremes become gray.
    const std::int16_t probes[][2] = {
        {0, 0},       {1, 1},         {r.last, r.last}, {std::int16_t(r.last + 1), r.gray},
        {-1, r.gray}, {-160, r.gray}, {32767, r.gray},  {-32768, r.gray},
    };
    for (const auto& probe : probes) {
      // Every other slot holds a value valid in all sets, which must survive.
      std::int16_t colordata[10] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
      colordata[slot] = probe[0];
      ClampColors(colordata);
      for (int other = 0; other < 10; ++other) {
        EXPECT_EQ(colordata[other], other == slot ? probe[1] : 3)
            << "slot " << slot << " value " << probe[0];
      }
    }
  }
}

// ---- Recolouring -----------------------------------------------------------

// Ten different choices, so that a code read through the wrong slot shows.
// Clothes rows 6..10 are plain runs: row k holds indices 8k+8 .. 8k+15.
constexpr std::int16_t kChoices[10] = {
    1,   // fur: Arctic          89 90 91 92 93 94 95 174
    2,   // markings: Black      204 204 205 205 206 206 207 207
    3,   // hair: Ember Orange   34 35 240 37 38 38 38 38
    4,   // eyes: Pond Green     67
    5,   // badge: Burnt Orange  37 38 39 155 ...
    6,   // vest                 56..63
    7,   // bracers              64..71
    8,   // cape                 72..79
    9,   // boots                80..87
    10,  // trousers             88..95
};

// A palette code read from a frame and the code expected after recolouring with kChoices.
struct RemapCase {
  const char* name;
  std::int16_t code;
  std::int16_t expected;
};
void PrintTo(const RemapCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const RemapCase kRemapCases[] = {
    {"BelowFur",            198, 198},
    {"FurFirst",            199,  89},
    {"FurThird",            201,  91},
    {"FurLast",             206, 174},
    {"AboveFur",            207, 207},
    {"MarkingsFirst",       136, 204},
    {"MarkingsLast",        143, 207},
    {"AboveMarkings",       144, 144},
    {"BelowHair",           127, 127},
    {"HairFirst",           128,  34},
    {"HairThird",           130, 240},
    {"HairLast",            135,  38},
    {"BelowEyes",            49,  49},
    {"Eyes",                 50,  67},
    {"AboveEyes",            51,  51},
    {"Shadow",               10,  10},  // only avanim gives code 10 a meaning
    {"Badge",                11,  39},
    {"AboveBadge",           12,  12},
    {"BelowVest",            71,  71},
    {"VestFirst",            72,  56},
    {"VestLast",             79,  63},
    {"BracersFirst",         80,  64},
    {"BracersLast",          87,  71},
    {"AboveBracers",         88,  88},
    {"BelowCape",            31,  31},
    {"CapeFirst",            32,  72},
    {"CapeLast",             39,  79},
    {"AboveCape",            40,  40},
    {"BelowBoots",           15,  15},
    {"BootsFirst",           16,  80},
    {"BootsLast",            23,  87},
    {"AboveBoots",           24,  24},
    {"BelowTrousers",       223, 223},
    {"TrousersFirst",       224,  88},
    {"TrousersLast",        231,  95},
    {"AboveTrousers",       232, 232},
    {"Transparent",           0,   0},
    {"HighestCode",         255, 255},
    {"EndOfFile",            -1,  -1},
};
// clang-format on

class Remap : public ::testing::TestWithParam<RemapCase> {};

TEST_P(Remap, MapsCodeThroughItsSlot) {
  const RemapCase& c = GetParam();
  // VestFirst, for example: vest choice 6 gives row start 8 × 6 + 8 = 56, so code 72, the first
  // vest code, becomes 56.
  EXPECT_EQ(RemapPixel(c.code, kChoices), c.expected);
  // RemapTable is indexed by code, so −1 has no entry and is checked through RemapPixel only.
  if (c.code >= 0) {
    // The table that recolours whole frames agrees code for code.
    EXPECT_EQ(RemapTable(kChoices)[static_cast<std::size_t>(c.code)], c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(All, Remap, ::testing::ValuesIn(kRemapCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(RemapPixel, BadgeTakesThirdShadeOfItsHairRow) {
  std::int16_t colordata[10] = {};
  colordata[+ColorSlot::kBadge] = 36;  // Neutral Gray: 108 109 110 111 204 ...
  // Code 11 is the badge code, so the third entry of the row chosen for the badge slot comes out.
  EXPECT_EQ(RemapPixel(11, colordata), 110);
}

TEST(RemapPixel, ChoiceOutsideItsTableFallsBackToGray) {
  // Callers clamp first; one that forgets still reads inside the tables.
  const std::int16_t unclamped[10] = {99, -1, 40, 20, 1000, 30, -30, 30, 30, 30};
  // Every slot here holds a choice outside its own range, so each code falls back to the gray row
  // of its slot.
  EXPECT_EQ(RemapPixel(199, unclamped), 199);  // Cat Gray row starts at 199
  EXPECT_EQ(RemapPixel(136, unclamped), 199);
  EXPECT_EQ(RemapPixel(128, unclamped), 108);  // Neutral Gray
  EXPECT_EQ(RemapPixel(50, unclamped), 110);   // Storm Gray
  EXPECT_EQ(RemapPixel(11, unclamped), 110);
  EXPECT_EQ(RemapPixel(72, unclamped), 192);  // Gray
  EXPECT_EQ(RemapPixel(231, unclamped), 199);
}

// ---- Any bytes at all ------------------------------------------------------

// Whatever the file holds, the record stays within what the format can say and
// the summary keeps its thirteen lines.
void ExpectSaneRecord(CharacterStruct& ch) {
  // −160 and 95 are the signed bytes −128 and 127 less the space character, the widest codes a
  // line can yield.
  for (std::int16_t v : ch.colordata) {
    EXPECT_GE(v, -160);
    EXPECT_LE(v, 95);
  }
  if (ch.name.has_value()) {
    // 1018 is one 1023-character piece less the five characters of "Name=".
    EXPECT_LE(ch.name->size(), 1018u);
    // The explicit length 4 keeps the NUL in the set of characters that no name may contain.
    EXPECT_EQ(ch.name->find_first_of(std::string("\r\n\x1a\0", 4)), std::string::npos);
  }
  const std::string summary = Summary(&ch);
  // Thirteen lines: the name, species, gender and the ten colour slots, whatever the values were.
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 13);
  // Checked after Summary, so these are the repaired species and gender values.
  EXPECT_GE(ch.specidata[0], 0);
  EXPECT_LE(ch.specidata[0], 2);
  EXPECT_GE(ch.specidata[1], 0);
  EXPECT_LE(ch.specidata[1], 4);
}

TEST(CharacterFileBadInput, RandomBytes) {
  // A fixed seed makes every failing round repeat the same way.
  std::mt19937 random(20261212);
  for (int round = 0; round < 300; ++round) {
    // Lengths 0..4999 cover empty input and lines longer than one piece.
    std::string bytes(random() % 5000, '\0');
    for (char& b : bytes) {
      b = static_cast<char>(random());
    }
    // No key but the ones put in front, so that no run meets a second name;
    // the keys make the decoders run on random values.
    std::replace(bytes.begin(), bytes.end(), '=', '_');
    // Each key goes in at position 0, so the last one inserted leads the line and the keys
    // inserted before it become part of its value: round 0 starts "Name=Spec=Colors=".
    if (round % 2 == 0) {
      bytes.insert(0, "Colors=");
    }
    if (round % 3 == 0) {
      bytes.insert(0, "Spec=");
    }
    if (round % 5 == 0) {
      bytes.insert(0, "Name=");
    }
    SCOPED_TRACE("round " + std::to_string(round));
    CharacterStruct ch;
    // ReadFrom keeps only a copy of the fields, so the bytes are read once more into ch for the
    // checks that need the record itself.
    ReadFrom(bytes);  // the file and the memory forms agree
    MemoryStream file(bytes);
    ASSERT_EQ(ReadCharacterFile(file.get(), &ch), Status::kOk);
    ExpectSaneRecord(ch);
  }
}

TEST(CharacterFileBadInput, OnlyNulsAndCarriageReturns) {
  // One file each of NULs, carriage returns and Ctrl-Z characters, 100000 bytes long.
  for (char filler : {'\0', '\r', '\x1a'}) {
    MemoryStream file(std::string(100000, filler));
    CharacterStruct ch;
    ASSERT_EQ(ReadCharacterFile(file.get(), &ch), Status::kOk);
    EXPECT_FALSE(ch.name.has_value());
    ExpectSaneRecord(ch);
  }
}

// A stream of `size` bytes made on the fly: "Name=", then 'x' up to the last
// line, "\nColors=!!!!!!!!!!\n". Nothing this large is ever held in memory.
struct GeneratedStream {
  // Total bytes the stream hands out before it reports end of file.
  std::size_t size;
  std::size_t position = 0;
  std::string head = "Name=";
  std::string tail = "\nColors=!!!!!!!!!!\n";

  // Read callback for fopencookie: fills up to want bytes from the current position and returns 0
  // once position reaches size, which the stream takes as end of file.
  static ssize_t Read(void* cookie, char* buffer, std::size_t want) {
    auto* s = static_cast<GeneratedStream*>(cookie);
    std::size_t n = 0;
    for (; n < want && s->position < s->size; ++n, ++s->position) {
      // from_end counts the bytes left including this one, so the last tail.size() positions give
      // the tail in order.
      const std::size_t from_end = s->size - s->position;
      if (s->position < s->head.size()) {
        buffer[n] = s->head[s->position];
      } else if (from_end <= s->tail.size()) {
        buffer[n] = s->tail[s->tail.size() - from_end];
      } else {
        buffer[n] = 'x';
      }
    }
    return static_cast<ssize_t>(n);
  }
};

TEST(CharacterFileBadInput, FiftyMegabyteLine) {
  // 50u << 20 is 52,428,800 bytes, almost all of them one line of 'x' after "Name=".
  GeneratedStream stream{50u << 20};
  // Only read is set; the other callbacks stay null, so the stream can only be read.
  cookie_io_functions_t io{};
  io.read = &GeneratedStream::Read;
  std::FILE* file = ::fopencookie(&stream, "r", io);
  ASSERT_NE(file, nullptr);
  CharacterStruct ch;
  ASSERT_EQ(ReadCharacterFile(file, &ch), Status::kOk);
  std::fclose(file);
  // Read to the very end, and the name is one piece of the line.
  EXPECT_EQ(stream.position, stream.size);
  // The Colors line after the long one must still be found, giving ten slots of 1.
  EXPECT_TRUE(std::equal(std::begin(ch.colordata), std::end(ch.colordata), kOnes.begin()));
  ASSERT_TRUE(ch.name.has_value());
  EXPECT_EQ(*ch.name, std::string(1018, 'x'));
  ExpectSaneRecord(ch);
}

}  // namespace
