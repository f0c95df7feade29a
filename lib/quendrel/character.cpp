// The character description file, its summary, the colour range rules and
// the recolouring of sprite pixel codes.
#include "character.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "palette.h"

namespace quendrel {

namespace {

// Lines are read in pieces of at most kLineBuffer - 1 characters; the rest of
// a longer line is read as the next line.
constexpr std::size_t kLineBuffer = 1024;
// Ctrl-Z marks the end of a text file written on systems that pad files with
// it; nothing after it is read.
constexpr int kCtrlZ = 26;
// What an illegal species or gender becomes: Equine, Unspecified.
constexpr std::int16_t kRepairedSpecies = 1;
constexpr std::int16_t kRepairedGender = 2;

constexpr std::string_view kColorsKey = "Colors=";
constexpr std::string_view kSpecKey = "Spec=";
constexpr std::string_view kNameKey = "Name=";

// The bytes of a character file, as a text-mode stream presents them:
// carriage returns vanish wherever they stand, and the first Ctrl-Z is the end
// of the file for good. `Source` gives the raw bytes: int Next() returns a
// byte or EOF.
template <typename Source>
class TextReader {
 public:
  explicit TextReader(Source& source) : source_(source) {}

  int Get() {
    while (!ended_) {
      const int c = source_.Next();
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
  Source& source_;
  bool ended_ = false;
};

struct FileSource {
  std::FILE* in;
  int Next() { return std::getc(in); }
};

struct MemorySource {
  const char* data;
  std::size_t size;
  std::size_t at = 0;
  int Next() { return at < size ? static_cast<unsigned char>(data[at++]) : EOF; }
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

std::string NameOf(std::string_view value) {
  return std::string(value.substr(0, value.find('\n')));
}

// Fills `ch` from the pieces of the file. kCorruptData at a second name.
template <typename Source>
Status Parse(Source& source, CharacterStruct* ch) {
  *ch = CharacterStruct{};
  TextReader<Source> reader(source);
  std::array<char, kLineBuffer> buffer;
  std::string_view line;
  try {
    while (reader.ReadPiece(buffer, &line)) {
      if (StartsWithKey(line, kColorsKey)) {
        DecodeCodes(line.substr(kColorsKey.size()), ch->colordata, std::size(ch->colordata), ' ');
      } else if (StartsWithKey(line, kSpecKey)) {
        DecodeCodes(line.substr(kSpecKey.size()), ch->specidata, std::size(ch->specidata), '0');
      } else if (StartsWithKey(line, kNameKey)) {
        if (ch->name.has_value()) {
          return Status::kCorruptData;
        }
        ch->name = NameOf(line.substr(kNameKey.size()));
      }
    }
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  }
  return Status::kOk;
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
std::size_t Choice(const std::int16_t colordata[kColorSlots], ColorSlot slot) {
  const std::int16_t value = colordata[+slot];
  const ColorRange range = kColorRanges[+slot];
  return static_cast<std::size_t>(value >= 0 && value <= range.last ? value : range.gray);
}

}  // namespace

Status ReadCharacterFile(std::FILE* in, CharacterStruct* character) {
  if (in == nullptr || character == nullptr) {
    return Status::kBadArgument;
  }
  FileSource source{in};
  const Status status = Parse(source, character);
  if (status == Status::kOk && std::ferror(in)) {
    return Status::kIoError;
  }
  return status;
}

Status ReadCharacterData(const char* data, std::size_t size, CharacterStruct* character) {
  if (character == nullptr || (data == nullptr && size != 0)) {
    return Status::kBadArgument;
  }
  MemorySource source{data, size};
  return Parse(source, character);
}

std::string FormatCharacter(const CharacterStruct& ch) {
  std::string out;
  const auto line = [&out](const char* label, const char* value) {
    out += label;
    out += value;
    out += '\n';
  };
  line("    Name: ", ch.name.has_value() ? ch.name->c_str() : "(null)");

  const std::int16_t species = ch.specidata[1];
  if (species < 0 || species >= static_cast<int>(q_species.size())) {
    out += "Illegal Species: Substituting Equine\n";
  } else {
    line("        Species: ", q_species[static_cast<std::size_t>(species)]);
  }
  const std::int16_t gender = ch.specidata[0];
  if (gender < 0 || gender >= static_cast<int>(q_gender.size())) {
    out += " Illegal Gender: Substituting Unspecified\n";
  } else {
    line("         Gender: ", q_gender[static_cast<std::size_t>(gender)]);
  }

  const std::int16_t* c = ch.colordata;
  line("            Fur: ", q_colorname(0, c[+ColorSlot::kFur]));
  line("       Markings: ", q_colorname(0, c[+ColorSlot::kMarkings]));
  line("           Hair: ", q_colorname(1, c[+ColorSlot::kHair]));
  line("           Eyes: ", q_colorname(2, c[+ColorSlot::kEyes]));
  line("          Badge: ", q_colorname(1, c[+ColorSlot::kBadge]));
  line("           Vest: ", q_colorname(3, c[+ColorSlot::kVest]));
  line("        Bracers: ", q_colorname(3, c[+ColorSlot::kBracers]));
  line("           Cape: ", q_colorname(3, c[+ColorSlot::kCape]));
  line("          Boots: ", q_colorname(3, c[+ColorSlot::kBoots]));
  line("       Trousers: ", q_colorname(3, c[+ColorSlot::kTrousers]));
  return out;
}

void RepairCharacter(CharacterStruct* ch) {
  std::int16_t& species = ch->specidata[1];
  if (species < 0 || species >= static_cast<int>(q_species.size())) {
    species = kRepairedSpecies;
  }
  std::int16_t& gender = ch->specidata[0];
  if (gender < 0 || gender >= static_cast<int>(q_gender.size())) {
    gender = kRepairedGender;
  }
}

void ClampColors(std::int16_t colordata[kColorSlots]) {
  for (std::size_t n = 0; n < kColorRanges.size(); ++n) {
    if (colordata[n] < 0 || colordata[n] > kColorRanges[n].last) {
      colordata[n] = kColorRanges[n].gray;
    }
  }
}

std::int16_t RemapPixel(std::int16_t c, const std::int16_t colordata[kColorSlots]) {
  using enum ColorSlot;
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

std::array<std::uint8_t, 256> RemapTable(const std::int16_t colordata[kColorSlots]) {
  std::array<std::uint8_t, 256> table;
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = static_cast<std::uint8_t>(RemapPixel(static_cast<std::int16_t>(c), colordata));
  }
  return table;
}

}  // namespace quendrel
