// The sample artwork that ships with the programs: "player.qpk",
// "portrait.qpk" and the sample character files, drawn procedurally from a
// few shaded primitives. Everything here is deterministic: the same build
// draws the same bytes on every run and every machine (no randomness, and
// only float arithmetic whose results the rounding rules fix).
//
// Pixels are colour codes, not colours: fur 199..206, markings 136..143,
// hair 128..135, eyes 50, badge 11, vest 72..79, bracers 80..87, cape 32..39,
// boots 16..23, trousers 224..231, the shadow 10, and a few codes that pass
// through recolouring unchanged for outlines, noses and eye whites. Code 0 is
// the transparent background of the animation frames.
#ifndef QUENDREL_TOOLS_SAMPLE_ART_H_
#define QUENDREL_TOOLS_SAMPLE_ART_H_

#include <cstdint>
#include <string>
#include <vector>

namespace sample_art {

// The canvas avanim draws on, and the size of a portrait.
inline constexpr int kCanvasWidth = 90;
inline constexpr int kCanvasHeight = 110;
inline constexpr int kPortraitSize = 95;

enum Species { kRodent, kEquine, kFeline, kCanine, kMusteline };
inline constexpr int kSpeciesCount = 5;

enum Facing { kSouth, kEast, kWest, kNorth };

// Position digits of a frame item: 0 sitting, 1 standing, 2 and 3 the two
// walking steps, 4 lying down.
enum Pose { kSitting = 0, kStanding = 1, kStepOne = 2, kStepTwo = 3, kLying = 4 };

// One frame record. `codes` holds width * height pixel codes, top row first
// (the file stores the bottom row first; EncodeSpriteFile turns them over).
struct Frame {
  int width = 0;
  int height = 0;
  int offx = 0;
  int offy = 0;
  std::vector<std::uint8_t> codes;
};

// A figure in one pose, cropped to its pixels and placed by its offsets on
// the 90 x 110 canvas, feet near the bottom.
Frame DrawFigure(Species species, Facing facing, Pose pose);

// The 101 frames of "player.qpk": frame 0, then per species the block of 20
// in the order the animator numbers them.
std::vector<Frame> PlayerFrames();

// A 95 x 95 head-and-shoulders portrait on an opaque background.
Frame DrawPortrait(Species species, bool female);

// The 25 frames of "portrait.qpk": 0..14 small placeholders, 15 + species
// the male portraits, 20 + species the female ones.
std::vector<Frame> PortraitFrames();

// The bytes of a sprite file holding `frames`. Every frame must be at most
// 127 x 127 with offsets 0..127.
std::vector<std::uint8_t> EncodeSpriteFile(const std::vector<Frame>& frames);

// A sample character file for `species`, with colours chosen to suit it.
std::string SampleCharacter(Species species);

// File names of the per-species sample characters ("rodent.ini", ...).
const char* SampleCharacterName(Species species);

// The species of the default sample character, written as "quendrel.ini".
inline constexpr Species kDefaultSpecies = kCanine;

}  // namespace sample_art

#endif  // QUENDREL_TOOLS_SAMPLE_ART_H_
