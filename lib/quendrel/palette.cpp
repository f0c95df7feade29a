// The fixed colour data: palette, shade tables and colour names. Everything
// here is checked at compile time against the properties the rest of the
// system relies on (see the static_asserts at the end).
#include "palette.h"

#include <cstddef>
#include <string_view>

namespace quendrel {

namespace {

// clang-format off
// The palette as 0xRRGGBB, entry n being GIF colour index n.
constexpr std::array<std::uint32_t, 256> kPaletteHex = {
    0xcc50fc, 0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x00f434,  // 0-7
    0x00f434, 0x00f434, 0xfc3434, 0xe02424, 0xc41414, 0xa80808, 0x8c0404, 0x600000,  // 8-15
    0xe4d0d4, 0xd0a0ac, 0xbc7884, 0xa85864, 0x943848, 0x80202c, 0x700c18, 0x5c0008,  // 16-23
    0xa86c4c, 0xa0684c, 0x98644c, 0x905c4c, 0x8c5c4c, 0x845848, 0x7c5448, 0x785048,  // 24-31
    0xfce0cc, 0xf4c098, 0xf0a068, 0xe8843c, 0xd06c24, 0xb85814, 0xa04404, 0x883400,  // 32-39
    0xd8b4a0, 0xd0a890, 0xcca084, 0xc89478, 0xc08c6c, 0xbc8460, 0xb87c54, 0xb4744c,  // 40-47
    0xfcf8e8, 0xf8e8b4, 0xf4dc84, 0xf0d458, 0xd8b844, 0xc49c30, 0xac8424, 0x986c18,  // 48-55
    0xac944c, 0x9c883c, 0x907c30, 0x847024, 0x746818, 0x685c10, 0x5c5008, 0x504804,  // 56-63
    0xa0dc80, 0x8cc868, 0x78b450, 0x68a03c, 0x5c8c2c, 0x4c781c, 0x406410, 0x345008,  // 64-71
    0x80c070, 0x6cac58, 0x5c9840, 0x4c882c, 0x3c741c, 0x306010, 0x285008, 0x244404,  // 72-79
    0xe8f0fc, 0xb4c8e4, 0x8ca8cc, 0x6488b8, 0x446ca0, 0x28548c, 0x144074, 0x043060,  // 80-87
    0xe4e8fc, 0xd8dcf4, 0xc4c8e4, 0xb0b8d8, 0xa0a8cc, 0x8c94b8, 0x7880a4, 0x647094,  // 88-95
    0xf8d0fc, 0xe8b8e8, 0xd4a0cc, 0xc08cb4, 0xb0789c, 0x9c6484, 0x88546c, 0x784458,  // 96-103
    0xece4f0, 0xe4d8e8, 0xccbcd4, 0xb4a0c0, 0xa084ac, 0x8c6c98, 0x785884, 0x644470,  // 104-111
    0xe8e8fc, 0xc8c4ec, 0xaca8dc, 0x948ccc, 0x8470bc, 0x705cac, 0x64449c, 0x583490,  // 112-119
    0xfcfcfc, 0xe8f0e4, 0xd8e4d0, 0xc8d8bc, 0xb8cca8, 0xa8c098, 0x98b488, 0x8cac78,  // 120-127
    0xfcacc0, 0xec7c9c, 0xe04c7c, 0xd02464, 0xc40450, 0xa80444, 0x8c083c, 0x6c042c,  // 128-135
    0xfcf8ac, 0xf0ec9c, 0xe0e490, 0xd0d884, 0xc4cc7c, 0xb4c070, 0xa4b464, 0x98a85c,  // 136-143
    0xf4e4e4, 0xe8cccc, 0xd8b8b8, 0xcca4a4, 0xc09494, 0xb48484, 0xa87474, 0x9c6464,  // 144-151
    0x905454, 0x844848, 0x783c3c, 0x6c3030, 0x602828, 0x541c1c, 0x481414, 0x3c1010,  // 152-159
    0xf0ecf4, 0xe0d8e8, 0xd0c4dc, 0xc0b0d4, 0xb0a0c8, 0xa490c0, 0x9480b4, 0x8470a8,  // 160-167
    0x7864a0, 0x6c5894, 0x604c8c, 0x504080, 0x443474, 0x3c2c6c, 0x302460, 0x281c58,  // 168-175
    0xfcf8dc, 0xece8c8, 0xe0dcb8, 0xd4cca8, 0xc8c098, 0xbcb088, 0xb0a47c, 0xa49870,  // 176-183
    0x988c60, 0x887c54, 0x7c7048, 0x706440, 0x645834, 0x584c2c, 0x4c4024, 0x40341c,  // 184-191
    0xf4f4f4, 0xe4e0e0, 0xd8d0d0, 0xc8c0c0, 0xbcb0b0, 0xaca4a4, 0xa09494, 0x908484,  // 192-199
    0x847878, 0x746868, 0x685c5c, 0x584c4c, 0x4c4040, 0x3c3434, 0x302828, 0x141010,  // 200-207
    0xfcfcfc, 0xf0ece8, 0xe4dcd8, 0xd8d0cc, 0xccc0bc, 0xc0b4b0, 0xb4a8a4, 0xa89c98,  // 208-215
    0x9c9088, 0x90847c, 0x847870, 0x786c64, 0x70645c, 0x645850, 0x584c44, 0x50443c,  // 216-223
    0xe8d4f0, 0xcca4dc, 0xb47cc8, 0xa058b4, 0x903ca4, 0x7c2090, 0x6c0c7c, 0x5c006c,  // 224-231
    0x00f434, 0x00f434, 0x6460fc, 0x4844e0, 0x2c2cc4, 0x1818ac, 0x080890, 0x000078,  // 232-239
    0xfc5c18, 0xfcec04, 0x94d408, 0x008444, 0x008488, 0x105cfc, 0x00f434, 0x00f434,  // 240-247
    0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x00f434, 0x645000,  // 248-255
};
// clang-format on

// 0xRRGGBB words to red, green, blue triples.
constexpr std::array<std::array<std::uint8_t, 3>, 256> ExpandPalette(
    const std::array<std::uint32_t, 256>& hex) {
  std::array<std::array<std::uint8_t, 3>, 256> rgb{};
  for (std::size_t n = 0; n < hex.size(); ++n) {
    rgb[n] = {static_cast<std::uint8_t>(hex[n] >> 16), static_cast<std::uint8_t>(hex[n] >> 8),
              static_cast<std::uint8_t>(hex[n])};
  }
  return rgb;
}

}  // namespace

constexpr std::array<std::array<std::uint8_t, 3>, 256> quendrelpalette = ExpandPalette(kPaletteHex);

// Each shade row runs from the lightest step (0) to the darkest (7).
// clang-format off

constexpr std::array<std::array<std::uint8_t, 8>, kFurChoices> shade_fur = {{
    {199, 200, 201, 202, 203, 204, 205, 206},  //  0 Cat Gray
    { 89,  90,  91,  92,  93,  94,  95, 174},  //  1 Arctic
    {204, 204, 205, 205, 206, 206, 207, 207},  //  2 Black
    {216, 217, 218, 219, 220, 221, 222, 223},  //  3 Mule Tan
    {184, 185, 186, 187, 188, 189, 190, 191},  //  4 Dust
    {152, 153, 154, 155, 156, 157, 158, 159},  //  5 Chocolate
    {104, 105, 106, 107, 108, 109, 110, 111},  //  6 White
    { 96,  97,  98,  99, 100, 101, 102, 103},  //  7 Wolf Gray
    { 32,  33,  34,  35,  36,  37,  38,  39},  //  8 Fox Orange
    { 16,  17,  18,  19,  20,  21,  22,  23},  //  9 Horse Brown
    { 40,  42,  44,  47,  25,  28, 153, 152},  // 10 Tawny
    {146, 147, 149, 150, 151, 152, 153, 155},  // 11 Mocha
    { 33,  34,  35,  36,  37,  12,  38,  20},  // 12 Ruddy
    {177, 178, 179, 180, 181, 182, 148, 150},  // 13 Cream
    { 48,  49,  50,  51,  52,  53,  54,  55},  // 14 Yellow
}};

constexpr std::array<std::array<std::uint8_t, 8>, kHairChoices> shade_hair = {{
    { 12,  13,  14,  15, 159, 159, 159, 159},  //  0 Blood Red
    { 10,  11,  12,  13,  14,  14,  14,  14},  //  1 Courage Red
    { 10,  10,  10,  11,  12,  12,  12,  12},  //  2 Merry Red
    { 34,  35, 240,  37,  38,  38,  38,  38},  //  3 Ember Orange
    {133, 134, 135, 158, 159, 159, 159, 159},  //  4 Hearty Brown
    { 37,  38,  39, 155, 156, 156, 156, 156},  //  5 Burnt Orange
    { 35,  36,  37,  38,  39,  39,  39,  39},  //  6 Busy Orange
    { 33,  34,  35,  36,  37,  37,  37,  37},  //  7 August Orange
    { 24,  26,  27, 154, 156, 156, 156, 156},  //  8 Noble Brown
    { 19,  20,  21,  22,  23,  23,  23,  23},  //  9 Mahogany
    { 53,  54,  55,  61,  62,  62,  62,  62},  // 10 Clever Maize
    { 49,  50,  51,  52,  53,  53,  53,  53},  // 11 Pure Gold
    { 48,  49,  49,  50,  52,  52,  52,  52},  // 12 Moon Yellow
    { 48,  49, 241,  52,  53,  53,  53,  53},  // 13 Sun Yellow
    {141,  56,  56,  57,  58,  58,  58,  58},  // 14 Tan
    { 68,  69,  70,  71,  79,  79,  79,  79},  // 15 Woodland Green
    { 73,  74,  75,  76,  77,  77,  77,  77},  // 16 Friendly Green
    { 64,  72,  73,  74,  75,  75,  75,  75},  // 17 Lucky Green
    { 64,  64, 242,  66,  67,  67,  67,  67},  // 18 Travelers Green
    {244, 244, 244,  84,  85,  85,  85,  85},  // 19 Aquacyan
    { 84,  85,  86,  87, 175, 175, 175, 175},  // 20 Deepsea Blue
    { 83,  84,  85,  86,  87,  87,  87,  87},  // 21 Proud Blue
    { 81,  82,  83,  84,  85,  85,  85,  85},  // 22 Lightsky Blue
    {234, 245, 245, 236, 237, 237, 237, 237},  // 23 Tressin Blue
    {236, 237, 238, 239, 239, 239, 239, 239},  // 24 Straight Blue
    {228, 229, 230, 205, 206, 206, 206, 206},  // 25 Royal Purple
    {226, 227, 228, 229, 230, 230, 230, 230},  // 26 Lonely Orchid
    {224, 225, 226, 227, 228, 228, 228, 228},  // 27 Spiritual Purple
    {137, 233, 233,  67,  69,  69,  69,  69},  // 28 Mad Green
    {235, 236, 237, 238, 239, 239, 239, 239},  // 29 Royal Blue
    {131, 132, 133, 134, 135, 135, 135, 135},  // 30 Passion
    {129, 130, 131, 132, 133, 133, 133, 133},  // 31 Bliss Red
    { 32, 128, 129, 130, 131, 131, 131, 131},  // 32 Blush Pink
    { 97,  98,  99, 100, 101, 101, 101, 101},  // 33 Twilight Sigh
    {234, 234, 235, 236, 236, 236, 236, 236},  // 34 Dreamer Blue
    {109, 110, 111, 204, 205, 205, 205, 205},  // 35 Shadow Gray
    {108, 109, 110, 111, 204, 204, 204, 204},  // 36 Neutral Gray
    {107, 108, 109, 110, 111, 111, 111, 111},  // 37 Tragic Gray
    {113, 114, 115, 116, 118, 118, 118, 118},  // 38 Winter Gray
    {173, 174, 175, 175, 207, 207, 207, 207},  // 39 Indigo
}};

constexpr std::array<std::array<std::uint8_t, 8>, kClothesChoices> shade_clothes = {{
    { 10,  10,  11,  12,  13,  14,  15,  15},  //  0 Red
    { 16,  17,  18,  19,  20,  21,  22,  23},  //  1 Horse Brown
    { 24,  25,  26,  27,  28,  29,  30,  31},  //  2 Gray Brown
    { 32,  33,  34,  35,  36,  37,  38,  39},  //  3 Fox Orange
    { 40,  41,  42,  43,  44,  45,  46,  47},  //  4 Cream Brown
    { 48,  49,  50,  51,  52,  53,  54,  55},  //  5 Yellow
    { 56,  57,  58,  59,  60,  61,  62,  63},  //  6 Pea Green
    { 64,  65,  66,  67,  68,  69,  70,  71},  //  7 Grass Green
    { 72,  73,  74,  75,  76,  77,  78,  79},  //  8 Avocado
    { 80,  81,  82,  83,  84,  85,  86,  87},  //  9 Sea Blue
    { 88,  89,  90,  91,  92,  93,  94,  95},  // 10 Blue Gray
    { 96,  97,  98,  99, 100, 101, 102, 103},  // 11 Wolf Gray
    {104, 105, 106, 107, 108, 109, 110, 111},  // 12 Arctic
    {112, 113, 114, 115, 116, 117, 118, 119},  // 13 Violet Blue
    {120, 121, 122, 123, 124, 125, 126, 127},  // 14 Spring Green
    {128, 129, 130, 131, 132, 133, 134, 135},  // 15 Burgundy
    {136, 137, 138, 139, 140, 141, 142, 143},  // 16 Green Yellow
    {144, 145, 146, 147, 148, 149, 150, 151},  // 17 Light Chocolate
    {152, 153, 154, 155, 156, 157, 158, 159},  // 18 Dark Chocolate
    {160, 161, 162, 163, 164, 165, 166, 167},  // 19 Light Navy
    {168, 169, 170, 171, 172, 173, 174, 175},  // 20 Dark Navy
    {176, 177, 178, 179, 180, 181, 182, 183},  // 21 Light Dust
    {184, 185, 186, 187, 188, 189, 190, 191},  // 22 Dark Dust
    {192, 193, 194, 195, 196, 197, 198, 199},  // 23 Gray
    {200, 201, 202, 203, 204, 205, 206, 207},  // 24 Black
    {208, 209, 210, 211, 212, 213, 214, 215},  // 25 Light Mule
    {216, 217, 218, 219, 220, 221, 222, 223},  // 26 Dark Mule
    {224, 225, 226, 227, 228, 229, 230, 231},  // 27 Violet
    {234, 234, 235, 236, 237, 238, 239, 239},  // 28 Royal Blue
    { 88,  88,  89,  90,  90,  91,  91,  92},  // 29 White
}};

constexpr std::array<std::uint8_t, kEyeChoices> shade_eyes = {
     23,  //  0 Mahogany
     37,  //  1 Tiger Orange
     50,  //  2 Moon Yellow
     52,  //  3 Warm Gold
     67,  //  4 Pond Green
     83,  //  5 Light Blue
     86,  //  6 Sea Blue
    110,  //  7 Storm Gray
    185,  //  8 Dust
    234,  //  9 China Blue
    236,  // 10 Medium Blue
    238,  // 11 Dark Blue
    243,  // 12 Hazel
    244,  // 13 Blue Green
    245,  // 14 Royal Blue
    150,  // 15 Light Brown
    153,  // 16 Medium Brown
    156,  // 17 Dark Brown
    207,  // 18 Black
    129,  // 19 Albino Pink
};
// clang-format on

constexpr std::array<const char*, kFurChoices> q_furname = {
    "Cat Gray",   "Arctic",      "Black", "Mule Tan", "Dust",  "Chocolate", "White",  "Wolf Gray",
    "Fox Orange", "Horse Brown", "Tawny", "Mocha",    "Ruddy", "Cream",     "Yellow",
};

constexpr std::array<const char*, kHairChoices> q_hairname = {
    "Blood Red",      "Courage Red",    "Merry Red",        "Ember Orange",    "Hearty Brown",
    "Burnt Orange",   "Busy Orange",    "August Orange",    "Noble Brown",     "Mahogany",
    "Clever Maize",   "Pure Gold",      "Moon Yellow",      "Sun Yellow",      "Tan",
    "Woodland Green", "Friendly Green", "Lucky Green",      "Travelers Green", "Aquacyan",
    "Deepsea Blue",   "Proud Blue",     "Lightsky Blue",    "Tressin Blue",    "Straight Blue",
    "Royal Purple",   "Lonely Orchid",  "Spiritual Purple", "Mad Green",       "Royal Blue",
    "Passion",        "Bliss Red",      "Blush Pink",       "Twilight Sigh",   "Dreamer Blue",
    "Shadow Gray",    "Neutral Gray",   "Tragic Gray",      "Winter Gray",     "Indigo",
};

constexpr std::array<const char*, kEyeChoices> q_eyename = {
    "Mahogany",    "Tiger Orange", "Moon Yellow", "Warm Gold",  "Pond Green",
    "Light Blue",  "Sea Blue",     "Storm Gray",  "Dust",       "China Blue",
    "Medium Blue", "Dark Blue",    "Hazel",       "Blue Green", "Royal Blue",
    "Light Brown", "Medium Brown", "Dark Brown",  "Black",      "Albino Pink",
};

constexpr std::array<const char*, kClothesChoices> q_clothesname = {
    "Red",        "Horse Brown",  "Gray Brown",      "Fox Orange",     "Cream Brown",
    "Yellow",     "Pea Green",    "Grass Green",     "Avocado",        "Sea Blue",
    "Blue Gray",  "Wolf Gray",    "Arctic",          "Violet Blue",    "Spring Green",
    "Burgundy",   "Green Yellow", "Light Chocolate", "Dark Chocolate", "Light Navy",
    "Dark Navy",  "Light Dust",   "Dark Dust",       "Gray",           "Black",
    "Light Mule", "Dark Mule",    "Violet",          "Royal Blue",     "White",
};

constexpr std::array<const char*, 3> q_gender = {"Female", "Male", "Unspecified"};
constexpr std::array<const char*, 5> q_species = {"Rodent", "Equine", "Feline", "Canine",
                                                  "Musteline"};

constexpr char q_badcolor[] = "Illegal Color - Subsituting Gray";

const char* q_colorname(std::int16_t set, std::int16_t value) {
  if (value < 0) {
    return q_badcolor;
  }
  const auto choice = static_cast<std::size_t>(value);
  switch (set) {
    case 0:
      return choice < q_furname.size() ? q_furname[choice] : q_badcolor;
    case 1:
      return choice < q_hairname.size() ? q_hairname[choice] : q_badcolor;
    case 2:
      return choice < q_eyename.size() ? q_eyename[choice] : q_badcolor;
    case 3:
      return choice < q_clothesname.size() ? q_clothesname[choice] : q_badcolor;
    default:
      return q_badcolor;
  }
}

// ---- Compile-time checks of the data --------------------------------------

namespace {

// Rec. 601 luma, scaled by 1000.
constexpr int Luma(std::size_t n) {
  const auto& c = quendrelpalette[n];
  return 299 * c[0] + 587 * c[1] + 114 * c[2];
}

// Every ramp runs from light to dark.
constexpr bool RampFalls(std::size_t first, std::size_t length) {
  for (std::size_t n = first; n + 1 < first + length; ++n) {
    if (Luma(n) <= Luma(n + 1)) {
      return false;
    }
  }
  return true;
}

constexpr bool RampsFall() {
  if (!RampFalls(10, 6) || !RampFalls(234, 6) || !RampFalls(224, 8)) {
    return false;
  }
  for (std::size_t first = 16; first < 144; first += 8) {
    if (!RampFalls(first, 8)) {
      return false;
    }
  }
  for (std::size_t first = 144; first < 224; first += 16) {
    if (!RampFalls(first, 16)) {
      return false;
    }
  }
  return true;
}
static_assert(RampsFall());

constexpr bool ComponentsAreMultiplesOfFour() {
  for (const auto& c : quendrelpalette) {
    for (std::uint8_t v : c) {
      if (v % 4 != 0) {
        return false;
      }
    }
  }
  return true;
}
static_assert(ComponentsAreMultiplesOfFour());

// The fillers: entries 1-9, 232, 233 and 246-254 are all one bright green.
constexpr bool IsFiller(std::size_t n) {
  return (n >= 1 && n <= 9) || n == 232 || n == 233 || (n >= 246 && n <= 254);
}
constexpr bool FillersAreGreen() {
  for (std::size_t n = 0; n < kPaletteHex.size(); ++n) {
    if (IsFiller(n) != (kPaletteHex[n] == 0x00f434)) {
      return false;
    }
  }
  return true;
}
static_assert(FillersAreGreen());

// A hair-set colour has at most five shades: steps 4 to 7 are one index, which
// the bevelled border relies on.
constexpr bool HairTailsAreFlat() {
  for (const auto& row : shade_hair) {
    if (row[5] != row[4] || row[6] != row[4] || row[7] != row[4]) {
      return false;
    }
  }
  return true;
}
static_assert(HairTailsAreFlat());

// Clothes rows 1 to 27 are the plain 8-step ramps 16-23 ... 224-231.
constexpr bool ClothesRampsAreRuns() {
  for (std::size_t k = 1; k <= 27; ++k) {
    for (std::size_t step = 0; step < 8; ++step) {
      if (shade_clothes[k][step] != 8 * k + 8 + step) {
        return false;
      }
    }
  }
  return true;
}
static_assert(ClothesRampsAreRuns());

// The shade tables never produce the palette's fillers or its two single
// colours 0 and 255, with one exception: hair choice 28 uses the green at 233.
constexpr bool ShadeUsable(std::uint8_t index) {
  return (index >= 10 && index <= 231) || (index >= 233 && index <= 245);
}
template <std::size_t kRows>
constexpr bool RowsUsable(const std::array<std::array<std::uint8_t, 8>, kRows>& table, bool hair) {
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::uint8_t index : table[r]) {
      if (!ShadeUsable(index) || (index == 233 && !(hair && r == 28))) {
        return false;
      }
    }
  }
  return true;
}
constexpr bool EyesUsable() {
  for (std::uint8_t index : shade_eyes) {
    if (!ShadeUsable(index) || index == 233) {
      return false;
    }
  }
  return true;
}
static_assert(RowsUsable(shade_fur, false) && RowsUsable(shade_hair, true) &&
              RowsUsable(shade_clothes, false) && EyesUsable());
static_assert(shade_hair[28][1] == 233);

// The gray choices that ClampColors substitutes.
static_assert(std::string_view(q_furname[0]) == "Cat Gray" &&
              std::string_view(q_hairname[36]) == "Neutral Gray" &&
              std::string_view(q_eyename[7]) == "Storm Gray" &&
              std::string_view(q_clothesname[23]) == "Gray");

}  // namespace

}  // namespace quendrel
