// The animation stage of avanim: from the frame table of player.qpk to the
// finished animated GIF, one image per frame item.
#include "animation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "agif.h"
#include "cli.h"
#include "output.h"
#include "palette.h"
#include "records.h"
#include "sprite.h"

using namespace quendrel;

namespace {

constexpr char kSpriteName[] = "player.qpk";

// Every frame is drawn on one canvas of this size and written whole.
constexpr int kCanvasWidth = 90;
constexpr int kCanvasHeight = 110;

// Repetitions the animation asks viewers for: as good as endless.
constexpr std::uint16_t kLoopCount = 32760;
// Palette index shown as transparent; the cleared canvas holds it.
constexpr std::int16_t kTransparent = 0;
// Restore to background: each image shows one pose, never a trace of the last.
constexpr std::uint8_t kDisposeToBackground = 2;

// The sprite code of the figure's shadow, drawn in a hair shade or left out.
constexpr int kShadowCode = 10;
constexpr std::int16_t kNoShadow = -1;
constexpr int kShadowStep = 7;

// Largest frame a sprite file can describe: width and height are 0..127.
constexpr int kMaxFramePixels = 127 * 127;

// player.qpk holds a block of 20 frames per species, after an unused frame 0.
// Within a block: offsets 0-15 are four poses for each direction (south,
// east, west, north), offsets 16-19 the lying-down frames.
constexpr int kFramesPerSpecies = 20;
constexpr int kLyingDownOffset = 16;
constexpr int kLyingDown = 4;
constexpr int kEquine = 1;

// Words of the progress line, by position digit and by direction.
constexpr std::array<const char*, 5> posdescs = {"sitting", "standing", "walking", "walking",
                                                 "lying down"};
constexpr std::array<const char*, 4> dirdescs = {"south", "east", "west", "north"};

// Order of a pose within its direction's four frames, by position digit 0-3:
// sitting, walking first step, standing, walking second step.
constexpr std::array<int, 4> kPoseOrder = {0, 2, 1, 3};

// Lying-down frames by direction (south, east, west, north): the Equine block
// keeps them in the order south, west, north, east; every other block in the
// order south, east, north, west.
constexpr std::array<int, 4> kLyingOrder = {0, 1, 3, 2};
constexpr std::array<int, 4> kEquineLyingOrder = {0, 3, 1, 2};

// A frame item that names a pose: "@", a direction letter and a position.
struct Pose {
  int direction;  // 0 south, 1 east, 2 west, 3 north
  int position;   // 0..4
};

// Reads a frame item. Valid items have three characters: "@", one of N, S, E,
// W in either case, and a position digit 0-4; a position character that is
// no digit reads as 0 (sitting). Digits 5-9 name no pose and are refused.
bool ParseItem(const char* item, Pose* pose) {
  if (std::strlen(item) != 3) {
    return false;
  }
  switch (item[1]) {
    case 's':
    case 'S':
      pose->direction = 0;
      break;
    case 'e':
    case 'E':
      pose->direction = 1;
      break;
    case 'w':
    case 'W':
      pose->direction = 2;
      break;
    case 'n':
    case 'N':
      pose->direction = 3;
      break;
    default:
      return false;
  }
  char p = item[2];
  pose->position = (p >= '0' && p <= '9') ? p - '0' : 0;
  return pose->position <= kLyingDown;
}

// The player.qpk frame of a pose for a species 0..4 (repaired by
// PrintCharacter): 1..100.
std::int16_t FrameNumber(const Pose& pose, std::int16_t species) {
  int offset;
  if (pose.position == kLyingDown) {
    const auto& order = species == kEquine ? kEquineLyingOrder : kLyingOrder;
    offset = kLyingDownOffset + order[pose.direction];
  } else {
    offset = 4 * pose.direction + kPoseOrder[pose.position];
  }
  return static_cast<std::int16_t>(kFramesPerSpecies * species + 1 + offset);
}

// Positions `qpk` at the pixels of `frame` and reads its header, or prints
// why the frame cannot be drawn for `item`.
bool LocateFrame(std::FILE* qpk, const FrameTableStruct* table, std::int16_t frame,
                 const char* item, FrameHeaderStruct* header) {
  if (frame >= table->frametotal) {
    std::printf("%s has no frame %d for %s\n", kSpriteName, frame, item);
    return false;
  }
  if (!SeekFrame(qpk, table, frame) || !ReadFrameHeader(qpk, header)) {
    std::printf("Frame %d of %s is damaged (%s)\n", frame, kSpriteName, item);
    return false;
  }
  return true;
}

void ClearCanvas(GIFImageStruct* canvas) {
  for (int x = 0; x < canvas->width; ++x) {
    std::memset(canvas->pixels[x], 0, canvas->height);
  }
}

// What each sprite code becomes on the canvas for this character and shadow
// colour, worked out once per run: the shadow code 10 takes the shadow's hair
// shade (or 0, transparent, without one), every other code goes through
// RemapPixel. `missing` is drawn for a pixel the file ends before.
struct Recolouring {
  std::array<std::uint8_t, 256> index;
  std::uint8_t missing;
};

Recolouring MakeRecolouring(const std::int16_t colordata[10], std::int16_t shadowcolor) {
  Recolouring r{RemapTable(colordata), static_cast<std::uint8_t>(RemapPixel(EOF, colordata))};
  r.index[kShadowCode] = shadowcolor == kNoShadow ? 0 : shade_hair[shadowcolor][kShadowStep];
  return r;
}

// Draws the frame whose pixels `qpk` is positioned at onto the cleared canvas.
// The frame's top-left corner goes to (offx, offy), negative offsets count as
// 0, and whatever would fall right of or below the canvas piles up in its last
// column or row. Every pixel is written, code 0 included, so the frame's own
// background covers what lies under it.
void DrawFrame(GIFImageStruct* canvas, std::FILE* qpk, const FrameHeaderStruct& header,
               const Recolouring& recolour) {
  const int width = header.width;
  const int height = header.height;
  const int offx = header.offx < 0 ? 0 : header.offx;
  const int offy = header.offy < 0 ? 0 : header.offy;

  static std::array<std::uint8_t, kMaxFramePixels> codes;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const std::size_t got = std::fread(codes.data(), 1, count, qpk);

  std::size_t i = 0;
  // Stored rows run from the bottom of the picture up, each left to right.
  for (int y = 0; y < height; ++y) {
    const int row = std::min(offy + height - 1 - y, kCanvasHeight - 1);
    for (int x = 0; x < width; ++x, ++i) {
      const int column = std::min(x + offx, kCanvasWidth - 1);
      canvas->pixels[column][row] = i < got ? recolour.index[codes[i]] : recolour.missing;
    }
  }
}

// Writes the whole animation to `out`: screen, looping extension, then one
// image per frame item until the first item that cannot be drawn. Prints the
// progress lines and the closing line, closes `out` and `qpk`, and puts the
// file in place only when at least one frame was written. Returns the exit
// status.
int WriteAnimation(std::FILE* out, std::FILE* qpk, const FrameTableStruct* table,
                   const CharacterStruct* character, std::int16_t shadowcolor,
                   std::uint16_t anidelay, const std::vector<const char*>& items,
                   const char* GIFname) {
  GlobalPtr global = NewQuendrelScreen(kCanvasWidth, kCanvasHeight);
  ImagePtr image = NewScreenImage(global.get(), kCanvasWidth, kCanvasHeight);
  image->transparent = kTransparent;
  image->disposal = kDisposeToBackground;
  image->delay = anidelay;

  WriteGlobal(global.get(), out);
  WriteNSLoop(kLoopCount, out);

  const Recolouring recolour = MakeRecolouring(character->colordata, shadowcolor);
  const char* name = character->name != nullptr ? character->name : "(null)";
  std::int16_t celcnt = 0;
  bool cut_short = false;
  for (const char* item : items) {
    ClearCanvas(image.get());
    Pose pose;
    if (!ParseItem(item, &pose)) {
      std::printf("Invalid Position: %s\n", item);
      cut_short = true;
      break;
    }
    std::int16_t frame = FrameNumber(pose, character->specidata[1]);
    FrameHeaderStruct header;
    if (!LocateFrame(qpk, table, frame, item, &header)) {
      cut_short = true;
      break;
    }
    std::printf("Drawing %s %s %s...\n", name, posdescs[pose.position], dirdescs[pose.direction]);
    DrawFrame(image.get(), qpk, header, recolour);
    WriteImage(global.get(), image.get(), out);
    ++celcnt;
  }

  int endstatus = EndGIF(out);
  std::fclose(qpk);
  image.reset();
  global.reset();

  if (celcnt == 0) {
    DiscardOutput();
    std::printf("No valid animation positions\n%s aborted\n", GIFname);
    return kExitFailure;
  }
  if (!CommitOutput(endstatus)) {
    std::printf("Unable to write file %s: %s\n", GIFname, std::strerror(errno));
    return kExitFailure;
  }
  std::printf("%s created.\n", GIFname);
  return cut_short ? kExitFailure : kExitCreated;
}

}  // namespace

int RunAnimation(std::FILE* qpk, const char* GIFname, const CharacterStruct* character,
                 std::int16_t shadowcolor, std::uint16_t anidelay,
                 const std::vector<const char*>& items) {
  FrameTableStruct table = ReadFrameTable(qpk);
  std::FILE* out = CreateOutput(GIFname);
  if (out == nullptr) {
    std::printf("Unable to create file %s\n", GIFname);
    std::fclose(qpk);
    return kExitFailure;
  }
  return WriteAnimation(out, qpk, &table, character, shadowcolor, anidelay, items, GIFname);
}
