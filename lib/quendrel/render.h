// Character pictures rendered into GIF bytes in memory: the animation of
// avanim and the portrait of avface, for a character record and options.
// Nothing is printed; what the programs print about each frame item comes
// back as data.
//
// Threads: the calls keep all their working state in the call, so any number
// of threads may render at once, sharing one sprite set and one character
// record (both only read); each thread needs its own RenderResultStruct.
//
// The animation: a 90 x 110 screen with the 256-colour Quendrel palette, the
// looping extension (32760 repetitions), then one image per frame item until
// the first item that cannot be drawn, each with transparent index 0,
// disposal "restore to background" and the options' delay. The portrait: the
// frame for the character's gender and species, one image the frame's size,
// or 5 pixels wider and taller inside a bevelled border.
#ifndef QUENDREL_RENDER_H_
#define QUENDREL_RENDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "character.h"
#include "frame_order.h"
#include "sprite_set.h"
#include "status.h"

namespace quendrel {

inline constexpr std::int16_t kNoShadow = -1;
inline constexpr std::int16_t kNoBorder = -1;
inline constexpr std::uint16_t kDefaultDelay = 100;  // hundredths of a second

struct AnimationOptionsStruct {
  std::int16_t shadowcolor = kNoShadow;  // hair choice 0..39, or kNoShadow
  std::uint16_t delay = kDefaultDelay;   // 0: viewers choose the speed
  std::vector<std::string> items;        // "@E1" ... as on the command line; empty: "@E1"
};

struct PortraitOptionsStruct {
  std::int16_t bordercolor = kNoBorder;  // hair choice 0..39, or kNoBorder
};

enum class FrameEventKind : std::uint8_t {
  kDrawn,            // "Drawing <name> <position> <direction>..."
  kInvalidPosition,  // "Invalid Position: <item>"; ends the animation
  kNoFrame,          // "<file> has no frame <frame> ..."; ends it
  kDamagedFrame,     // "Frame <frame> of <file> is damaged ..."; ends it
  kEmptyFrame,       // portrait only: width or height 0
};

// What happened to one frame item (or to the portrait), in order. Rendering
// stops at the first event that is not kDrawn. For the portrait there is one
// event, with `frame` the portrait frame looked for.
struct FrameEventStruct {
  FrameEventKind kind;
  std::string item;       // the frame item as given ("" for the portrait)
  std::int16_t frame;     // sprite frame number, or -1 when the item named none
  std::int8_t position;   // 0..4 for a parsed item, else -1
  std::int8_t direction;  // 0 south, 1 east, 2 west, 3 north; else -1
  bool short_data;        // kDrawn, but the file ended inside the frame's pixels
};

// Where a failed call stopped: making the records, sizing the image's width
// or its height, or drawing and writing the images.
enum class RenderStep : std::uint8_t {
  kNone,  // the call succeeded
  kRecords,
  kWidth,
  kHeight,
  kWrite,
};

struct RenderResultStruct {
  std::vector<std::uint8_t> gif;  // the whole GIF; empty when nothing was drawn
  std::vector<FrameEventStruct> events;
  std::size_t frames = 0;               // images in `gif`
  bool complete = false;                // every item (or the portrait) was drawn
  RenderStep step = RenderStep::kNone;  // after a failed status: where it failed
};

// The character is used as given after repairing species and gender the way
// the summary does and clamping the colours (on a copy; `character` is not
// changed). `result` is filled afresh. kBadArgument for a shadow or border
// colour outside -1..39; kOutOfMemory when storage runs out (the result then
// holds no GIF). Invalid or missing frames are not errors: they end the
// animation and show in `events`, and the GIF holds the frames before them.
// Any number of frame items may be given; the images of repeated poses are
// encoded once.
Status RenderAnimation(const SpriteSetStruct& player, const CharacterStruct& character,
                       const AnimationOptionsStruct& options, RenderResultStruct* result);
Status RenderPortrait(const SpriteSetStruct& portrait, const CharacterStruct& character,
                      const PortraitOptionsStruct& options, RenderResultStruct* result);

}  // namespace quendrel

#endif  // QUENDREL_RENDER_H_
