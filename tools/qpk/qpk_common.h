// What the qpk commands share: which program a sprite file is for, the
// colours its codes are shown in, the frames those programs ask for, reading
// a sprite file's frames, and whole-file input and output.
#ifndef QUENDREL_TOOLS_QPK_QPK_COMMON_H_
#define QUENDREL_TOOLS_QPK_QPK_COMMON_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "png_frame.h"
#include "sprite_layout.h"
#include "sprite_set.h"

namespace qpk {

// What a sprite file is: avanim's player.qpk, avface's portrait.qpk, or some
// other file of the same layout.
enum class Kind { kPlayer, kPortrait, kOther };

// Recognises a file by its name (player.qpk, portrait.qpk, in any directory),
// else by its frame count (101 or 25).
Kind KindOf(const std::string& path, int count);
const char* KindName(Kind kind);  // "player", "portrait", "other"
bool KindFromName(const std::string& name, Kind* kind);

// The frame numbers a program asks for: 1..100 of player.qpk for avanim,
// 15..24 of portrait.qpk for avface.
std::vector<int> FramesNeeded(Kind kind);

// What frame `frame` shows in a file of `kind`, as "Rodent, south, sitting
// (@S0)" parts; empty when the programs never use it.
struct FrameMeaning {
  std::string species;
  std::string gender;     // portraits
  std::string direction;  // animation frames
  std::string position;
  std::string item;  // the avanim frame item that draws it, "@S0"
  bool unused = true;
};
FrameMeaning MeaningOf(Kind kind, int frame);

// The character's colour choices recolour codes into palette indices; `kind`
// decides what the codes without a colour of their own show as: in animation
// frames code 0 is transparent (`transparent_zero`) and code 10 is the shadow,
// shown in the neutral gray shadow; in portraits every code is drawn.
struct CodeColours {
  PngPalette rgb{};
  bool transparent_zero = false;
};
CodeColours ColoursFor(Kind kind, const std::int16_t colordata[10]);
// The same for the sample character, the reference the sheets are shown in.
CodeColours ReferenceColours(Kind kind);
// The sample character's colour choices.
void SampleColours(std::int16_t colordata[10]);

// True for the codes a program recolours or gives a meaning to (code 0 and
// the shadow in animation frames); the others show one fixed colour for
// every character.
bool CodeRecolours(Kind kind, int code);

// One frame as the programs find it, through the library's sprite set.
using FrameState = quendrel::FrameState;
struct FrameView {
  FrameState state = FrameState::kMissing;
  int width = 0;
  int height = 0;
  int offx = 0;
  int offy = 0;
  const std::uint8_t* codes = nullptr;  // bottom row first
  std::size_t stored = 0;               // fewer than width * height when cut short
  std::string why;                      // for a damaged frame
};

// A sprite file held in memory, its frames looked up as the programs do.
class SpriteFile {
 public:
  // Takes the file's bytes; false (with the library's status) when they
  // cannot be held.
  bool Load(const Bytes& bytes, quendrel::Status* status);
  int count() const { return set_.frametotal; }  // declared frames; a negative count is 0
  FrameView Frame(int frame) const;

 private:
  quendrel::SpriteSetStruct set_;
};

// Reads a whole file of at most `limit` bytes. Returns an empty string or a
// sentence naming the file and the reason.
std::string ReadWholeFile(const std::string& path, std::size_t limit, Bytes* bytes);
// Writes a whole file under a temporary name, then renames it into place, so
// an earlier file of that name stays as it was until the new one is complete.
std::string WriteWholeFile(const std::string& path, const void* data, std::size_t size);

}  // namespace qpk

#endif  // QUENDREL_TOOLS_QPK_QPK_COMMON_H_
