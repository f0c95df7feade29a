#include "palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

using namespace quendrel;

namespace {

struct NameCase {
  const char* name;
  std::int16_t set;
  std::int16_t value;
  const char* expected;  // null: the bad-colour text
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr std::int16_t kMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t kMax = std::numeric_limits<std::int16_t>::max();

// clang-format off
const NameCase kNameCases[] = {
    {"FurFirst",          0,  0, "Cat Gray"},
    {"FurLast",           0, 14, "Yellow"},
    {"FurPastEnd",        0, 15, nullptr},
    {"FurNegative",       0, -1, nullptr},
    {"HairFirst",         1,  0, "Blood Red"},
    {"HairTressin",       1, 23, "Tressin Blue"},
    {"HairGray",          1, 36, "Neutral Gray"},
    {"HairLast",          1, 39, "Indigo"},
    {"HairPastEnd",       1, 40, nullptr},
    {"HairNegative",      1, -1, nullptr},
    {"EyesFirst",         2,  0, "Mahogany"},
    {"EyesLast",          2, 19, "Albino Pink"},
    {"EyesPastEnd",       2, 20, nullptr},
    {"EyesNegative",      2, -1, nullptr},
    {"ClothesFirst",      3,  0, "Red"},
    {"ClothesGray",       3, 23, "Gray"},
    {"ClothesLast",       3, 29, "White"},
    {"ClothesPastEnd",    3, 30, nullptr},
    {"ClothesNegative",   3, -1, nullptr},
    {"ClothesSmallest",   3, kMin, nullptr},
    {"ClothesLargest",    3, kMax, nullptr},
    {"SetFourValueZero",  4,  0, nullptr},
    {"SetMinusOne",      -1,  0, nullptr},
    {"SetLargest",     kMax,  0, nullptr},
    {"SetSmallest",    kMin,  0, nullptr},
};
// clang-format on

class ColorName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ColorName, NamesChoiceWithinItsSet) {
  const NameCase& c = GetParam();
  const char* got = q_colorname(c.set, c.value);
  ASSERT_NE(got, nullptr);
  if (c.expected == nullptr) {
    EXPECT_EQ(got, q_badcolor);  // the very text, not a copy
    EXPECT_STREQ(got, "Illegal Color - Subsituting Gray");
  } else {
    EXPECT_STREQ(got, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(All, ColorName, ::testing::ValuesIn(kNameCases),
                         [](const auto& c) { return std::string(c.param.name); });

std::string Hex(std::size_t n) {
  char text[8];
  const auto& c = quendrelpalette[n];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c[0], c[1], c[2]);
  return text;
}

TEST(Palette, LandmarkEntries) {
  EXPECT_EQ(Hex(0), "cc50fc");    // never in a shade table; avanim's transparent colour
  EXPECT_EQ(Hex(10), "fc3434");   // the shadow code that avface keeps as it is
  EXPECT_EQ(Hex(233), "00f434");  // the filler green, reached only through hair choice 28
  EXPECT_EQ(Hex(255), "645000");  // where a sprite read past its end lands
  EXPECT_EQ(shade_hair[28][1], 233);
}

TEST(Palette, NameTablesAgreeWithTheirSizes) {
  // Every choice has a real name; a missing initialiser would leave a null.
  for (std::int16_t set = 0; set < 4; ++set) {
    const int choices[] = {kFurChoices, kHairChoices, kEyeChoices, kClothesChoices};
    for (std::int16_t v = 0; v < choices[set]; ++v) {
      const char* name = q_colorname(set, v);
      ASSERT_NE(name, nullptr);
      EXPECT_NE(name, q_badcolor) << "set " << set << " value " << v;
      EXPECT_GT(std::string(name).size(), 2u) << "set " << set << " value " << v;
    }
  }
  for (const char* name : q_gender) {
    EXPECT_NE(name, nullptr);
  }
  for (const char* name : q_species) {
    EXPECT_NE(name, nullptr);
  }
}

}  // namespace
