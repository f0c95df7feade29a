// The portrait stage of avface: everything after the character summary.
#ifndef QUENDREL_AVFACE_PORTRAIT_H_
#define QUENDREL_AVFACE_PORTRAIT_H_

#include <cstdint>
#include <cstdio>

#include "character.h"

using namespace quendrel;

// Reads the frame of `qpk` (portrait.qpk, open at its start) that matches the
// character's gender and species, writes it recoloured as the one-image GIF
// `GIFname`, framed when `bordercolor` is 0..39, prints the closing line and
// closes `qpk`. `character` is clamped and repaired. Returns the exit status.
int RunPortrait(std::FILE* qpk, const char* GIFname, const CharacterStruct* character,
                std::int16_t bordercolor);

#endif  // QUENDREL_AVFACE_PORTRAIT_H_
