// Where each picture lies in the sample sprite files: the one place that
// knows the order of the frames in player.qpk and portrait.qpk.
//
// player.qpk holds an unused frame 0, then a block of 20 frames per species
// (0 rodent .. 4 musteline). Within a block, offsets 0-15 are four poses for
// each direction (south, east, west, north), each direction's four in the
// order sitting, walking first step, standing, walking second step; offsets
// 16-19 are the lying-down frames, south, east, north, west, except in the
// Equine block, which keeps them south, west, north, east.
//
// portrait.qpk holds the male (and unspecified) portraits of the five species
// from frame 15 on, the female ones from frame 20 on; frames 0-14 are unused.
#ifndef QUENDREL_FRAME_ORDER_H_
#define QUENDREL_FRAME_ORDER_H_

#include <array>
#include <cstdint>

namespace quendrel {

// Directions in the order of the blocks and of the frame items' letters.
inline constexpr int kSouth = 0;
inline constexpr int kEast = 1;
inline constexpr int kWest = 2;
inline constexpr int kNorth = 3;
// Positions as the frame items' digits.
inline constexpr int kSitting = 0;
inline constexpr int kStanding = 1;
inline constexpr int kWalkingFirst = 2;
inline constexpr int kWalkingSecond = 3;
inline constexpr int kLyingDown = 4;

inline constexpr int kSpeciesCount = 5;
inline constexpr int kEquine = 1;
inline constexpr int kFemale = 0;

inline constexpr int kFramesPerSpecies = 20;
inline constexpr int kPlayerFrames = 1 + kSpeciesCount * kFramesPerSpecies;  // 101
inline constexpr int kFirstPortrait = 15;
inline constexpr int kFemalePortraitOffset = 5;
inline constexpr int kPortraitFrames = kFirstPortrait + 2 * kSpeciesCount;  // 25

// The player.qpk frame of a pose: direction 0..3, position 0..4 and species
// 0..4 (repaired); 1..100.
constexpr std::int16_t AnimationFrameNumber(int direction, int position, int species) {
  constexpr std::array<int, 4> pose_order = {0, 2, 1, 3};
  constexpr std::array<int, 4> lying_order = {0, 1, 3, 2};
  constexpr std::array<int, 4> equine_lying_order = {0, 3, 1, 2};
  constexpr int lying_offset = 16;
  int offset = 0;
  if (position == kLyingDown) {
    offset = lying_offset + (species == kEquine ? equine_lying_order : lying_order)[direction];
  } else {
    offset = 4 * direction + pose_order[position];
  }
  return static_cast<std::int16_t>(kFramesPerSpecies * species + 1 + offset);
}

// The portrait.qpk frame for a gender 0..2 and species 0..4 (repaired): 15..24.
constexpr std::int16_t PortraitFrameNumber(int gender, int species) {
  return static_cast<std::int16_t>(kFirstPortrait + species +
                                   (gender == kFemale ? kFemalePortraitOffset : 0));
}

}  // namespace quendrel

#endif  // QUENDREL_FRAME_ORDER_H_
