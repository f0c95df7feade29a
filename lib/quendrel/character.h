// The character description file ("quendrel.ini" by default), the summary
// both programs print from it, the repairs and range rules, and the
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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "status.h"

namespace quendrel {

// The ten colour choices, in the order of CharacterStruct::colordata.
enum class ColorSlot : std::uint8_t {
  kFur,
  kMarkings,
  kHair,
  kEyes,
  kBadge,
  kVest,
  kBracers,
  kCape,
  kBoots,
  kTrousers,
};
inline constexpr std::size_t kColorSlots = 10;

// The place of a slot in colordata: colordata[+ColorSlot::kHair].
constexpr std::size_t operator+(ColorSlot slot) {
  return static_cast<std::size_t>(slot);
}

struct CharacterStruct {
  std::int16_t colordata[kColorSlots] = {};  // colour choices, indexed by ColorSlot
  std::int16_t specidata[3] = {};            // 0 gender, 1 species, 2 unused
  std::optional<std::string> name;           // none when the file has no "Name=" line
};

// Reads the character file `in` to its end into `character`, which starts
// afresh. Status:
//   kOk
//   kCorruptData  a second "Name=" line; reading stopped there, and
//                 `character` holds what came before it
//   kIoError      a read failed (errno tells why): never taken for the end
//   kOutOfMemory  the name could not be stored
// The caller opens and closes `in`.
Status ReadCharacterFile(std::FILE* in, CharacterStruct* character);

// The same for a character file held in memory: `size` bytes at `data`, read
// exactly as the file would be (carriage returns dropped, Ctrl-Z ends it, a
// NUL byte is data like any other).
Status ReadCharacterData(const char* data, std::size_t size, CharacterStruct* character);

// The summary block (Name to Trousers) as both programs print it, one line
// each, for the character as read: an illegal species or gender shows as its
// substitution line, a colour out of range as the illegal-colour text.
std::string FormatCharacter(const CharacterStruct& character);

// Replaces an illegal species by 1 (Equine) and an illegal gender by 2
// (Unspecified), as the summary announces.
void RepairCharacter(CharacterStruct* character);

// Replaces every colour choice outside its range by its set's gray choice.
void ClampColors(std::int16_t colordata[kColorSlots]);

// The palette index for sprite pixel code `c` (0..255, or -1 for end of file,
// which passes unchanged) for a character whose colordata has been clamped.
std::int16_t RemapPixel(std::int16_t c, const std::int16_t colordata[kColorSlots]);

// RemapPixel for every code 0..255 at once, for recolouring whole frames.
std::array<std::uint8_t, 256> RemapTable(const std::int16_t colordata[kColorSlots]);

}  // namespace quendrel

#endif  // QUENDREL_CHARACTER_H_
