// The fixed colour data of Quendrel characters: the 256-colour palette that
// every written GIF carries, the shade tables that turn a character's colour
// choices into palette indices, and the names of every choice.
//
// A colour choice means something only within its colour set:
//   set 0  fur and markings                       15 choices, gray  0 "Cat Gray"
//   set 1  hair, badge, shadow and border colour  40 choices, gray 36 "Neutral Gray"
//   set 2  eyes                                   20 choices, gray  7 "Storm Gray"
//   set 3  vest, bracers, cape, boots, trousers   30 choices, gray 23 "Gray"
//
// All of it is compile-time constant data; nothing here changes at run time.
#ifndef QUENDREL_PALETTE_H_
#define QUENDREL_PALETTE_H_

#include <array>
#include <cstdint>

namespace quendrel {

// Number of choices in each colour set.
inline constexpr int kFurChoices = 15;
inline constexpr int kHairChoices = 40;
inline constexpr int kEyeChoices = 20;
inline constexpr int kClothesChoices = 30;

// Entry n is GIF colour index n, as red, green, blue.
extern const std::array<std::array<std::uint8_t, 3>, 256> quendrelpalette;

// One row of eight palette indices per choice; the column is the shade step
// 0 (lightest) to 7 that a sprite pixel asks for.
extern const std::array<std::array<std::uint8_t, 8>, kFurChoices> shade_fur;
extern const std::array<std::array<std::uint8_t, 8>, kHairChoices> shade_hair;
extern const std::array<std::array<std::uint8_t, 8>, kClothesChoices> shade_clothes;
// One palette index per eye choice.
extern const std::array<std::uint8_t, kEyeChoices> shade_eyes;

// Names of the choices of each set, in choice order.
extern const std::array<const char*, kFurChoices> q_furname;
extern const std::array<const char*, kHairChoices> q_hairname;
extern const std::array<const char*, kEyeChoices> q_eyename;
extern const std::array<const char*, kClothesChoices> q_clothesname;
// Indexed by the gender digit (0..2) and the species digit (0..4).
extern const std::array<const char*, 3> q_gender;
extern const std::array<const char*, 5> q_species;

// Printed in place of a colour name for a choice outside its set.
extern const char q_badcolor[];

// The name of choice `value` in colour set `set` (0..3), or q_badcolor when
// either is out of range. Never null; points into the constant tables.
const char* q_colorname(std::int16_t set, std::int16_t value);

}  // namespace quendrel

#endif  // QUENDREL_PALETTE_H_
