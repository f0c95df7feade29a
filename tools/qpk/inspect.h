// Looking at a sprite file: the problems the programs would meet in it, and
// a contact sheet of its frames recoloured for a character.
#ifndef QUENDREL_TOOLS_QPK_INSPECT_H_
#define QUENDREL_TOOLS_QPK_INSPECT_H_

#include <array>
#include <string>
#include <vector>

#include "qpk_common.h"

namespace qpk {

// The frames a program needs that it would not find whole (missing,
// damaged, cut short, or for avface empty), the frames with pixel codes that
// do not recolour, and for avanim the frames whose offsets put pixels off its
// 90 x 110 canvas. `kind` says which program's needs: kPlayer avanim's,
// kPortrait avface's, kOther every frame of the file, without a canvas.
// Codes marked in `fixed` are fixed colours the art uses on purpose (outlines,
// eye whites) and are not reported. One line per problem, each starting with
// "frame N: ".
using CodeSet = std::array<bool, 256>;
std::vector<std::string> CheckFrames(const SpriteFile& file, Kind kind, const CodeSet& fixed = {});

// Reads a list of codes and ranges such as "52,145-152,207" into `codes`.
bool ParseCodeList(const std::string& text, CodeSet* codes);

// The frames of `file`, recoloured for a character with `colordata`, each in
// its cell under its number, drawn as the program of `kind` draws them, every
// pixel `scale` x `scale`. Fills an RGB picture, top row first.
struct Sheet {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  int frames = 0;  // frames shown (a file may declare more than a sheet holds)
};
inline constexpr int kMaxSheetFrames = 2000;
inline constexpr int kMaxScale = 8;
// A sheet larger than this is not drawn (its `rgb` stays empty), so that a
// large scale on a file of many frames cannot take all the memory there is.
inline constexpr long kMaxSheetPixels = 64L << 20;
Sheet DrawSheet(const SpriteFile& file, Kind kind, const std::int16_t colordata[10], int scale);

}  // namespace qpk

#endif  // QUENDREL_TOOLS_QPK_INSPECT_H_
