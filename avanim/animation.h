// The animation stage of avanim: everything after the character summary.
#ifndef QUENDREL_AVANIM_ANIMATION_H_
#define QUENDREL_AVANIM_ANIMATION_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "character.h"

using namespace quendrel;

// Reads the frame table of `qpk` (player.qpk, open at its start), writes the
// animated GIF `GIFname` with one frame per item of `items` (the "@D#"
// arguments in command-line order, or {"@E1"} when there were none), prints
// the progress and closing lines, and closes `qpk`. `character` is clamped.
// Returns the process exit status.
int RunAnimation(std::FILE* qpk, const char* GIFname, const CharacterStruct* character,
                 std::int16_t shadowcolor, std::uint16_t anidelay,
                 const std::vector<const char*>& items);

#endif  // QUENDREL_AVANIM_ANIMATION_H_
