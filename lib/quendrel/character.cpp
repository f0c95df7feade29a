// The character description file, its summary, the colour range rules and
// the recolouring of sprite pixel codes.
#include "character.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "agif.h"
#include "palette.h"

namespace quendrel {

namespace {

// Lines are read in pieces of at most kLineBuffer - 1 characters; the rest of
// a longer line is read as the next line.
constexpr std::size_t kLineBuffer = 1024;
// Ctrl-Z marks the end of a text file written on systems that pad files with
// it; nothing after it is read.
constexpr int kCtrlZ = 26;
// A second "Name=" line stops the run with this status.
constexpr int kExitDuplicateName = 1;

constexpr std::string_view kColorsKey = "Colors=";
constexpr std::string_view kSpecKey = "Spec=";
constexpr std::string_view kNameKey = "Name=";

// Reads a character file the way a text-mode stream presents it: carriage
// returns vanish wherever they stand, and the first Ctrl-Z is the end of the
// file for good.
class TextReader {
 public:
  explicit TextReader(std::FILE* in) : in_(in) {}

  int Get() {
    while (!ended_) {
      const int c = std::getc(in_);
      if (c == EOF || c == kCtrlZ) {
        ended_ = true;
      } else if (c != '\r') {
        return c;
      }
    }
    return EOF;
  }

  // Reads the next piece of a line into `buffer`: up to and including the line
  // feed, but never more than kLineBuffer - 1 characters. The text of the piece
  // ends at its first NUL, as for any C string. Returns false at the end.
  bool ReadPiece(std::array<char, kLineBuffer>& buffer, std::string_view* text) {
    std::size_t length = 0;
    while (length < buffer.size() - 1) {
      const int c = Get();
      if (c == EOF) {
        break;
      }
      buffer[length++] = static_cast<char>(c);
      if (c == '\n') {
        break;
      }
    }
    if (length == 0) {
      return false;
    }
    const void* nul = std::memchr(buffer.data(), '\0', length);
    if (nul != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data());
    }
    *text = std::string_view(buffer.data(), length);
    return true;
  }

 private:
  std::FILE* in_;
  bool ended_ = false;
};

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `line` begins with `key`, letter case aside.
bool StartsWithKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) {
    return false;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (Lower(line[i]) != Lower(key[i])) {
      return false;
    }
  }
  return true;
}

// Decodes the characters after a key into `values`, one value per character,
// each its code taken as a signed 8-bit number minus `zero`. Stops at the line
// feed, at the end of the text or when every value is set.
void DecodeCodes(std::string_view value, std::int16_t* values, std::size_t count, int zero) {
  for (std::size_t i = 0; i < count && i < value.size() && value[i] != '\n'; ++i) {
    values[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(value[i]) - zero);
  }
}

char* CopyName(std::string_view value) {
  const std::size_t length = std::min(value.find('\n'), value.size());
  char* name = static_cast<char*>(std::malloc(length + 1));
  if (name == nullptr) {
    std::printf("Out of memory reading the character name\n");
    std::exit(1);
  }
  std::memcpy(name, value.data(), length);
  name[length] = '\0';
  return name;
}

// The valid range of each colour choice, 0..last, and the gray choice of its
// set that replaces anything else.
struct ColorRange {
  std::int16_t last;
  std::int16_t gray;
};
constexpr std::array<ColorRange, 10> kColorRanges = {{
    {kFurChoices - 1, 0},       // fur
    {kFurChoices - 1, 0},       // markings
    {kHairChoices - 1, 36},     // hair
    {kEyeChoices - 1, 7},       // eyes
    {kHairChoices - 1, 36},     // badge
    {kClothesChoices - 1, 23},  // vest
    {kClothesChoices - 1, 23},  // bracers
    {kClothesChoices - 1, 23},  // cape
    {kClothesChoices - 1, 23},  // boots
    {kClothesChoices - 1, 23},  // trousers
}};

// The clamped choice of `slot`. RemapPixel expects clamped choices; clamping
// again here keeps a caller that forgot inside the tables.
std::size_t Choice(const std::int16_t colordata[10], ColorSlot slot) {
  const std::int16_t value = colordata[slot];
  const ColorRange range = kColorRanges[slot];
  return static_cast<std::size_t>(value >= 0 && value <= range.last ? value : range.gray);
}

}  // namespace

CharacterStruct ReadCharacterFile(std::FILE* in, const char* ininame) {
  CharacterStruct ch{};
  TextReader reader(in);
  std::array<char, kLineBuffer> buffer;
  std::string_view line;
  while (reader.ReadPiece(buffer, &line)) {
    if (StartsWithKey(line, kColorsKey)) {
      DecodeCodes(line.substr(kColorsKey.size()), ch.colordata, std::size(ch.colordata), ' ');
    } else if (StartsWithKey(line, kSpecKey)) {
      DecodeCodes(line.substr(kSpecKey.size()), ch.specidata, std::size(ch.specidata), '0');
    } else if (StartsWithKey(line, kNameKey)) {
      if (ch.name != nullptr) {
        std::printf("Error! Name is given more than once in %s\n", ininame);
        std::free(ch.name);
        std::exit(kExitDuplicateName);
      }
      ch.name = CopyName(line.substr(kNameKey.size()));
    }
  }
  return ch;
}

void PrintCharacter(CharacterStruct* ch) {
  std::printf("    Name: %s\n", ch->name != nullptr ? ch->name : "(null)");

  std::int16_t& species = ch->specidata[1];
  if (species < 0 || species >= static_cast<int>(q_species.size())) {
    std::printf("Illegal Species: Substituting Equine\n");
    species = 1;
  } else {
    std::printf("        Species: %s\n", q_species[static_cast<std::size_t>(species)]);
  }
  std::int16_t& gender = ch->specidata[0];
  if (gender < 0 || gender >= static_cast<int>(q_gender.size())) {
    std::printf(" Illegal Gender: Substituting Unspecified\n");
    gender = 2;
  } else {
    std::printf("         Gender: %s\n", q_gender[static_cast<std::size_t>(gender)]);
  }

  const std::int16_t* c = ch->colordata;
  std::printf("            Fur: %s\n", q_colorname(0, c[kFur]));
  std::printf("       Markings: %s\n", q_colorname(0, c[kMarkings]));
  std::printf("           Hair: %s\n", q_colorname(1, c[kHair]));
  std::printf("           Eyes: %s\n", q_colorname(2, c[kEyes]));
  std::printf("          Badge: %s\n", q_colorname(1, c[kBadge]));
  std::printf("           Vest: %s\n", q_colorname(3, c[kVest]));
  std::printf("        Bracers: %s\n", q_colorname(3, c[kBracers]));
  std::printf("           Cape: %s\n", q_colorname(3, c[kCape]));
  std::printf("          Boots: %s\n", q_colorname(3, c[kBoots]));
  std::printf("       Trousers: %s\n", q_colorname(3, c[kTrousers]));
}

void ClampColors(std::int16_t colordata[10]) {
  for (std::size_t n = 0; n < kColorRanges.size(); ++n) {
    if (colordata[n] < 0 || colordata[n] > kColorRanges[n].last) {
      colordata[n] = kColorRanges[n].gray;
    }
  }
}

std::int16_t RemapPixel(std::int16_t c, const std::int16_t colordata[10]) {
  // Each part of the figure owns a run of codes, one per shade step.
  const auto in = [c](int first, int last) { return c >= first && c <= last; };
  if (in(199, 206)) {
    return shade_fur[Choice(colordata, kFur)][c - 199];
  }
  if (in(136, 143)) {
    return shade_fur[Choice(colordata, kMarkings)][c - 136];
  }
  if (in(128, 135)) {
    return shade_hair[Choice(colordata, kHair)][c - 128];
  }
  if (c == 50) {
    return shade_eyes[Choice(colordata, kEyes)];
  }
  if (c == 11) {
    // The badge is a single code drawn in the third shade of its hair colour.
    return shade_hair[Choice(colordata, kBadge)][2];
  }
  if (in(72, 79)) {
    return shade_clothes[Choice(colordata, kVest)][c - 72];
  }
  if (in(80, 87)) {
    return shade_clothes[Choice(colordata, kBracers)][c - 80];
  }
  if (in(32, 39)) {
    return shade_clothes[Choice(colordata, kCape)][c - 32];
  }
  if (in(16, 23)) {
    return shade_clothes[Choice(colordata, kBoots)][c - 16];
  }
  if (in(224, 231)) {
    return shade_clothes[Choice(colordata, kTrousers)][c - 224];
  }
  // Every other code is already a palette index; -1 (end of file) passes too.
  return c;
}

std::array<std::uint8_t, 256> RemapTable(const std::int16_t colordata[10]) {
  std::array<std::uint8_t, 256> table;
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = static_cast<std::uint8_t>(RemapPixel(static_cast<std::int16_t>(c), colordata));
  }
  return table;
}

}  // namespace quendrel
