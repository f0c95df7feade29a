// The character description file ("quendrel.ini" by default), the summary
// both programs print from it, the range rules for colour choices, and the
// recolouring of sprite pixel codes for a character.
//
// File format, read as text, one key per line at the very start of the line
// (key compared without regard to case, no spaces around "="):
//   Colors=<up to 10 chars>   choice n = (signed 8-bit char code) - 32
//   Spec=<up to 3 chars>      gender, species, unused; each = char - '0'
//   Name=<rest of line>       at most once
// Carriage returns are dropped wherever they stand, Ctrl-Z ends the file, and
// lines are read in pieces of at most 1023 characters.
#ifndef QUENDREL_CHARACTER_H_
#define QUENDREL_CHARACTER_H_

#include <array>
#include <cstdint>
#include <cstdio>

namespace quendrel {

// Indices into CharacterStruct::colordata.
enum ColorSlot {
  kFur = 0,
  kMarkings = 1,
  kHair = 2,
  kEyes = 3,
  kBadge = 4,
  kVest = 5,
  kBracers = 6,
  kCape = 7,
  kBoots = 8,
  kTrousers = 9,
};

struct CharacterStruct {
  std::int16_t colordata[10];  // colour choices, indexed by ColorSlot
  std::int16_t specidata[3];   // 0 gender, 1 species, 2 unused
  char* name;                  // null when the file has no "Name=" line; malloc'd, owned
};

// Reads `in` to its end. A second "Name=" line prints
// "Error! Name is given more than once in <ininame>" and ends the process
// with status 1. The caller closes `in`; the name may be released with free().
CharacterStruct ReadCharacterFile(std::FILE* in, const char* ininame);

// Prints the shared summary block (Name to Trousers) on standard output and
// repairs an illegal species (to 1, Equine) or gender (to 2, Unspecified).
void PrintCharacter(CharacterStruct* ch);

// Replaces every colour choice outside its range by its set's gray choice.
void ClampColors(std::int16_t colordata[10]);

// The palette index for sprite pixel code `c` (0..255, or -1 for end of file,
// which passes unchanged) for a character whose colordata has been clamped.
std::int16_t RemapPixel(std::int16_t c, const std::int16_t colordata[10]);

// RemapPixel for every code 0..255 at once, for recolouring whole frames.
std::array<std::uint8_t, 256> RemapTable(const std::int16_t colordata[10]);

}  // namespace quendrel

#endif  // QUENDREL_CHARACTER_H_
