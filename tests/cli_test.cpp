/*
 * Tests three command-line helpers: CheckExtension, which returns on a matching filename and
 * otherwise prints a usage message and exits with kExitUsage; ReadOptionNumber, which reads a
 * signed decimal prefix and wraps modulo 2^32; and OpenInput, which gives a stream for a regular
 * file and nullptr for a missing path or a directory.
 */
#include "cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "test_util.h"

using namespace quendrel;

namespace {

// ---- CheckExtension -----------------------------------------------------------

struct ExtensionCase {
  const char* name;
  const char* filename;
  bool accepted;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << c.name;
}

// A name is accepted only with one dot in the whole path followed by the extension in any case, so
// a dot in a directory name or a leading "./" rejects it.
const ExtensionCase kExtensionCases[] = {
    {"Plain", "anim.gif", true},
    {"UpperCase", "anim.GIF", true},
    {"MixedCase", "anim.gIf", true},
    {"OnlyTheExtension", ".gif", true},
    {"InDirectoryWithoutDot", "out/anim.gif", true},
    {"SecondExtension", "anim.gif.bak", false},
    {"NoDot", "anim", false},
    {"EmptyName", "", false},
    {"DotInDirectory", "my.dir/anim.gif", false},
    {"RelativeDirectory", "./anim.gif", false},
    {"ShorterExtension", "anim.gi", false},
    {"LongerExtension", "anim.gifs", false},
    {"TrailingDot", "anim.", false},
    {"DoubleDot", "anim..gif", false},
    {"OtherExtension", "anim.bmp", false},
};

class Extension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, AcceptsExactlyOneDotAndTheExtension) {
  const ExtensionCase& c = GetParam();
  if (c.accepted) {
    // An accepted name must return; a rejection would exit the test process and fail the test.
    CheckExtension(c.filename, "gif", "GIF image");  // returns
    return;
  }
  // The message goes to standard output; the statement sends it to the error
  // stream so that the death test can match it.
  const std::string expected = std::string("^Extension for GIF image must be gif, ") + c.filename +
                               " is not a valid GIF image filename\n$";
  // EXPECT_EXIT runs the block in a child process, so the exit and the redirected output do not
  // reach the test runner.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        CheckExtension(c.filename, "gif", "GIF image");
      },
      ::testing::ExitedWithCode(kExitUsage), ::testing::ContainsRegex(expected));
}

INSTANTIATE_TEST_SUITE_P(All, Extension, ::testing::ValuesIn(kExtensionCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- ReadOptionNumber -----------------------------------------------------------

struct NumberCase {
  const char* name;
  const char* text;
  std::int32_t value;
};
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const NumberCase kNumberCases[] = {
    {"Empty",                 "",             0},
    {"Digits",                "39",           39},
    {"LeadingZeros",          "007",          7},
    {"Minus",                 "-1",           -1},
    {"Plus",                  "+25",          25},
    {"LeadingWhiteSpace",     " \t\n\v\f\r12", 12},
    {"StopsAtFirstNonDigit",  "12abc3",       12},
    {"NoDigits",              "abc",          0},
    {"SignAlone",             "-",            0},
    {"TwoSigns",              "--5",          0},
    {"SpaceAfterSign",        "- 5",          0},
    {"TrailingSpace",         "5 ",           5},
    {"Int32Max",              "2147483647",   2147483647},
    {"Int32Min",              "-2147483648",  -2147483647 - 1},
    {"WrapsPastInt32Max",     "2147483648",   -2147483647 - 1},
    {"WrapsAtTwoToThe32",     "4294967297",   1},
    {"ManyDigitsWrap",        "99999999999",  1215752191},
};
// clang-format on

class OptionNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(OptionNumber, ReadsLikeTheDecimalNumberOfAnOption) {
  EXPECT_EQ(ReadOptionNumber(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(All, OptionNumber, ::testing::ValuesIn(kNumberCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(OptionNumber, LowSixteenBitsGiveTheOptionValues) {
  // What the programs keep of the number: -d-1 is the longest delay and
  // -s65535 is no shadow.
  EXPECT_EQ(static_cast<std::uint16_t>(ReadOptionNumber("-1")), 65535);
  EXPECT_EQ(static_cast<std::int16_t>(ReadOptionNumber("65535")), -1);
  // 65541 is 65536 + 5, so its low sixteen bits are 5.
  EXPECT_EQ(static_cast<std::int16_t>(ReadOptionNumber("65541")), 5);
}

// ---- OpenInput ----------------------------------------------------------------

TEST(OpenInput, OpensFilesOnly) {
  testutil::TempDir dir;
  dir.Write("quendrel.ini", "Name=Ash\n");
  // The first byte read proves the stream opened the file just written.
  std::FILE* file = OpenInput(dir.File("quendrel.ini").c_str(), "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fgetc(file), 'N');
  std::fclose(file);

  EXPECT_EQ(OpenInput(dir.File("missing.ini").c_str(), "r"), nullptr);
  // A directory is refused in text and binary mode alike.
  EXPECT_EQ(OpenInput(dir.path().c_str(), "r"), nullptr);
  EXPECT_EQ(OpenInput(dir.path().c_str(), "rb"), nullptr);
}

}  // namespace
