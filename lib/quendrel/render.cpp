// Character pictures: the animation and the portrait, drawn from a sprite set
// for a character and written as GIF bytes in memory.
#include "render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "agif.h"
#include "palette.h"

namespace quendrel {

namespace {

// ---- Shared by both pictures ----------------------------------------------

struct GlobalDeleter {
  void operator()(GIFGlobalStruct* global) const { DeallocateGlobal(global); }
};
struct ImageDeleter {
  void operator()(GIFImageStruct* image) const { DeallocateImage(image); }
};
// Releasing the screen also releases its palette, which the image only borrows.
using GlobalPtr = std::unique_ptr<GIFGlobalStruct, GlobalDeleter>;
using ImagePtr = std::unique_ptr<GIFImageStruct, ImageDeleter>;

// A width x height screen whose global colour table is the 256 colours of
// quendrelpalette with the sort flag set, and one image of the same size on
// it that borrows the screen's palette, so that no local colour table is
// written.
struct Picture {
  GlobalPtr global;
  ImagePtr image;
};

Status NewPicture(std::uint16_t width, std::uint16_t height, Picture* picture, RenderStep* step) {
  *step = RenderStep::kRecords;
  GlobalPtr global(AllocateGlobal());
  if (global == nullptr) {
    return Status::kOutOfMemory;
  }
  global->palette = AllocatePalette();
  if (global->palette == nullptr) {
    return Status::kOutOfMemory;
  }
  GIFPaletteStruct* pal = global->palette;
  for (std::size_t n = 0; n < quendrelpalette.size(); ++n) {
    pal->color[n] = {quendrelpalette[n][0], quendrelpalette[n][1], quendrelpalette[n][2]};
  }
  pal->totalcolors = 256;
  pal->sorted = 1;
  global->width = width;
  global->height = height;

  ImagePtr image(AllocateImage());
  if (image == nullptr) {
    return Status::kOutOfMemory;
  }
  image->palette = global->palette;
  *step = RenderStep::kWidth;
  if (const Status status = SetImageWidth(image.get(), width); status != Status::kOk) {
    return status;
  }
  *step = RenderStep::kHeight;
  if (const Status status = SetImageHeight(image.get(), height); status != Status::kOk) {
    return status;
  }
  *step = RenderStep::kWrite;
  picture->global = std::move(global);
  picture->image = std::move(image);
  return Status::kOk;
}

// The character as the pictures use it: species and gender repaired as the
// summary announces, every colour choice within its table.
CharacterStruct Prepared(const CharacterStruct& character) {
  CharacterStruct ch;
  std::copy(std::begin(character.colordata), std::end(character.colordata), ch.colordata);
  std::copy(std::begin(character.specidata), std::end(character.specidata), ch.specidata);
  RepairCharacter(&ch);
  ClampColors(ch.colordata);
  return ch;
}

bool ValidHairChoice(std::int16_t value, std::int16_t none) {
  return value == none || (value >= 0 && value < kHairChoices);
}

// The palette index drawn for a pixel the sprite file ends before: the end
// of file read as a code passes every recolouring rule and keeps its low
// eight bits.
constexpr std::uint8_t kMissingPixel = 255;

// ---- The animation ----------------------------------------------------------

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
constexpr int kShadowStep = 7;

constexpr char kDefaultItem[] = "@E1";
// Room for the encoded poses of a typical animation (twenty distinct poses
// of a few kilobytes each); more grows the store.
constexpr std::size_t kStoreReserve = 256u << 10;

// A frame item that names a pose: "@", a direction letter and a position.
struct Pose {
  int direction;  // kSouth .. kNorth
  int position;   // kSitting .. kLyingDown
};

// Reads a frame item. Valid items have three characters: "@", one of N, S, E,
// W in either case, and a position digit 0-4; a position character that is
// no digit reads as 0 (sitting). Digits 5-9 name no pose and are refused.
bool ParseItem(const std::string& item, Pose* pose) {
  if (item.size() != 3 || item[0] != '@' || item.find('\0') != std::string::npos) {
    return false;
  }
  switch (item[1]) {
    case 's':
    case 'S':
      pose->direction = kSouth;
      break;
    case 'e':
    case 'E':
      pose->direction = kEast;
      break;
    case 'w':
    case 'W':
      pose->direction = kWest;
      break;
    case 'n':
    case 'N':
      pose->direction = kNorth;
      break;
    default:
      return false;
  }
  const char p = item[2];
  pose->position = (p >= '0' && p <= '9') ? p - '0' : kSitting;
  return pose->position <= kLyingDown;
}

// What each sprite code becomes on the canvas: the shadow code takes the
// shadow's hair shade (or 0, transparent, without one), every other code goes
// through RemapPixel.
std::array<std::uint8_t, 256> AnimationColours(const CharacterStruct& ch,
                                               std::int16_t shadowcolor) {
  std::array<std::uint8_t, 256> index = RemapTable(ch.colordata);
  index[kShadowCode] =
      shadowcolor == kNoShadow ? 0 : shade_hair[static_cast<std::size_t>(shadowcolor)][kShadowStep];
  return index;
}

void ClearCanvas(GIFImageStruct* canvas) {
  for (int x = 0; x < canvas->width; ++x) {
    std::memset(canvas->pixels[x], 0, canvas->height);
  }
}

// Draws `frame` onto the cleared canvas. The frame's top-left corner goes to
// (offx, offy), negative offsets count as 0, and whatever would fall right of
// or below the canvas piles up in its last column or row. Every pixel is
// written, code 0 included, so the frame's own background covers what lies
// under it.
void DrawFrame(GIFImageStruct* canvas, const SpriteFrameStruct& frame,
               const std::array<std::uint8_t, 256>& colours) {
  const int offx = frame.offx < 0 ? 0 : frame.offx;
  const int offy = frame.offy < 0 ? 0 : frame.offy;
  ForEachFramePixel(frame, [&](int x, int y, int code) {
    const int column = std::min(x + offx, kCanvasWidth - 1);
    const int row = std::min(y + offy, kCanvasHeight - 1);
    canvas->pixels[column][row] = code >= 0 ? colours[code] : kMissingPixel;
  });
}

bool ShortData(const SpriteFrameStruct& frame) {
  return frame.stored <
         static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

Status Animate(const SpriteSetStruct& player, const CharacterStruct& character,
               const AnimationOptionsStruct& options, RenderResultStruct* result) {
  const CharacterStruct ch = Prepared(character);
  const std::array<std::uint8_t, 256> colours = AnimationColours(ch, options.shadowcolor);

  Picture picture;
  Status status = NewPicture(kCanvasWidth, kCanvasHeight, &picture, &result->step);
  if (status != Status::kOk) {
    return status;
  }
  GIFImageStruct* canvas = picture.image.get();
  canvas->transparent = kTransparent;
  canvas->disposal = kDisposeToBackground;
  canvas->delay = options.delay;

  // A frame of the sprite set always comes out as the same image for one
  // character and set of options, so each is drawn and encoded once, into
  // one store. Everything the loop needs is had before the first image: the
  // encoder's tables, taken and given back for every image, then find the
  // same storage free each time.
  struct Encoded {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool made = false;
  };
  std::array<Encoded, kPlayerFrames> encoded{};
  std::vector<std::uint8_t> store;
  store.reserve(kStoreReserve);
  std::vector<std::int16_t> sequence;
  const std::vector<std::string> default_items = {kDefaultItem};
  const std::vector<std::string>& items = options.items.empty() ? default_items : options.items;
  const std::int16_t species = ch.specidata[1];
  result->events.reserve(items.size());
  sequence.reserve(items.size());
  for (const std::string& item : items) {
    FrameEventStruct event{FrameEventKind::kDrawn, item, -1, -1, -1, false};
    Pose pose;
    if (!ParseItem(item, &pose)) {
      event.kind = FrameEventKind::kInvalidPosition;
      result->events.push_back(std::move(event));
      break;
    }
    event.frame = AnimationFrameNumber(pose.direction, pose.position, species);
    event.position = static_cast<std::int8_t>(pose.position);
    event.direction = static_cast<std::int8_t>(pose.direction);
    SpriteFrameStruct frame;
    const FrameState state = GetSpriteFrame(player, event.frame, &frame);
    if (state != FrameState::kPresent) {
      event.kind =
          state == FrameState::kMissing ? FrameEventKind::kNoFrame : FrameEventKind::kDamagedFrame;
      result->events.push_back(std::move(event));
      break;
    }
    event.short_data = ShortData(frame);
    // Every pose of a repaired species is one of the frames 1..100.
    static_assert(AnimationFrameNumber(kNorth, kLyingDown, kSpeciesCount - 1) < kPlayerFrames &&
                  AnimationFrameNumber(kNorth, kWalkingSecond, kSpeciesCount - 1) < kPlayerFrames);
    Encoded& image = encoded[static_cast<std::size_t>(event.frame)];
    if (!image.made) {
      ClearCanvas(canvas);
      DrawFrame(canvas, frame, colours);
      image.offset = store.size();
      if ((status = WriteImage(picture.global.get(), canvas, &store)) != Status::kOk) {
        return status;
      }
      image.size = store.size() - image.offset;
      image.made = true;
    }
    sequence.push_back(event.frame);
    result->events.push_back(std::move(event));
  }
  if (sequence.empty()) {
    return Status::kOk;  // nothing drawn: no GIF
  }

  // The GIF is put together at once, in storage of its final size.
  std::vector<std::uint8_t>& gif = result->gif;
  if ((status = WriteGlobal(picture.global.get(), &gif)) != Status::kOk ||
      (status = WriteNSLoop(kLoopCount, &gif)) != Status::kOk) {
    return status;
  }
  std::size_t size = gif.size() + 1;
  for (const std::int16_t f : sequence) {
    size += encoded[static_cast<std::size_t>(f)].size;
  }
  gif.reserve(size);
  for (const std::int16_t f : sequence) {
    const Encoded& image = encoded[static_cast<std::size_t>(f)];
    const auto first = store.begin() + static_cast<std::ptrdiff_t>(image.offset);
    gif.insert(gif.end(), first, first + static_cast<std::ptrdiff_t>(image.size));
  }
  result->frames = sequence.size();
  result->complete = result->frames == items.size();
  return EndGIF(&gif);
}

// ---- The portrait -----------------------------------------------------------

// The border adds three pixels at the left and top and two at the right and
// bottom; the portrait's top-left pixel lies at (3, 3).
constexpr int kBorderBefore = 3;
constexpr int kBorderExtra = 5;

// The bevel. A bordered image of a W x H portrait is W + 5 by H + 5. Its
// columns fall into seven bands, and so do its rows:
//   band 0, 1, 2   columns 0, 1, 2
//   band 3         columns 3 to W + 1 (the run along the portrait)
//   band 4         column W + 2, the portrait's last column
//   band 5, 6      columns W + 3, W + 4
// Each cell names the shade step (of the border colour's hair row) of every
// pixel in its band of rows and band of columns; kPortrait marks the
// portrait. For a 95 x 95 portrait the image is 100 x 100 and the bands are
// columns 0, 1, 2, 3-96, 97, 98, 99.
constexpr int kPortrait = -1;
// clang-format off
constexpr std::array<std::array<int, 7>, 7> kBevel = {{
    // columns: 0  1  2  run  W+2  W+3  W+4
    {4, 0, 2, 2,         2,         0, 7},  // row 0
    {4, 2, 4, 4,         4,         0, 7},  // row 1
    {4, 2, 4, 7,         4,         0, 7},  // row 2
    {4, 2, 4, kPortrait, kPortrait, 2, 7},  // rows 3 to H + 1
    {4, 2, 7, kPortrait, kPortrait, 2, 7},  // row H + 2
    {4, 0, 2, 2,         2,         0, 7},  // row H + 3
    {7, 7, 7, 7,         7,         7, 7},  // row H + 4
}};
// clang-format on

// The band of coordinate `v` along a side whose portrait is `size` pixels long.
int Band(int v, int size) {
  if (v < kBorderBefore) {
    return v;
  }
  if (v <= size + 1) {
    return 3;
  }
  return v - size + 2;  // size + 2 -> 4, size + 3 -> 5, size + 4 -> 6
}

// Sets every pixel of the bordered image that does not belong to the portrait.
void DrawBorder(GIFImageStruct* image, int width, int height, std::int16_t bordercolor) {
  const auto& shades = shade_hair[static_cast<std::size_t>(bordercolor)];
  for (int x = 0; x < width + kBorderExtra; ++x) {
    const int column_band = Band(x, width);
    for (int y = 0; y < height + kBorderExtra; ++y) {
      const int step =
          kBevel[static_cast<std::size_t>(Band(y, height))][static_cast<std::size_t>(column_band)];
      if (step != kPortrait) {
        image->pixels[x][y] = shades[static_cast<std::size_t>(step)];
      }
    }
  }
}

// Recolours the portrait's pixels for the character and stores them with the
// top-left pixel at (left, top).
void DrawPortrait(GIFImageStruct* image, const SpriteFrameStruct& frame, int left, int top,
                  const std::array<std::uint8_t, 256>& colours) {
  ForEachFramePixel(frame, [&](int x, int y, int code) {
    image->pixels[left + x][top + y] = code >= 0 ? colours[code] : kMissingPixel;
  });
}

Status Portray(const SpriteSetStruct& portrait, const CharacterStruct& character,
               const PortraitOptionsStruct& options, RenderResultStruct* result) {
  const CharacterStruct ch = Prepared(character);
  FrameEventStruct event{FrameEventKind::kDrawn, "", -1, -1, -1, false};
  event.frame = PortraitFrameNumber(ch.specidata[0], ch.specidata[1]);
  SpriteFrameStruct frame;
  const FrameState state = GetSpriteFrame(portrait, event.frame, &frame);
  if (state != FrameState::kPresent) {
    event.kind =
        state == FrameState::kMissing ? FrameEventKind::kNoFrame : FrameEventKind::kDamagedFrame;
  } else if (frame.width == 0 || frame.height == 0) {
    event.kind = FrameEventKind::kEmptyFrame;
  }
  if (event.kind != FrameEventKind::kDrawn) {
    result->events.push_back(std::move(event));
    return Status::kOk;
  }
  event.short_data = ShortData(frame);

  const bool bordered = options.bordercolor != kNoBorder;
  const int border = bordered ? kBorderBefore : 0;
  const int extra = bordered ? kBorderExtra : 0;
  Picture picture;
  Status status =
      NewPicture(static_cast<std::uint16_t>(frame.width + extra),
                 static_cast<std::uint16_t>(frame.height + extra), &picture, &result->step);
  if (status != Status::kOk) {
    return status;
  }
  if (bordered) {
    DrawBorder(picture.image.get(), frame.width, frame.height, options.bordercolor);
  }
  DrawPortrait(picture.image.get(), frame, border, border, RemapTable(ch.colordata));

  std::vector<std::uint8_t>& gif = result->gif;
  if ((status = WriteGlobal(picture.global.get(), &gif)) != Status::kOk ||
      (status = WriteImage(picture.global.get(), picture.image.get(), &gif)) != Status::kOk ||
      (status = EndGIF(&gif)) != Status::kOk) {
    return status;
  }
  result->events.push_back(std::move(event));
  result->frames = 1;
  result->complete = true;
  return Status::kOk;
}

// Runs a renderer on a fresh result; on failure the result holds no GIF.
template <typename Render>
Status Run(RenderResultStruct* result, Render render) {
  *result = RenderResultStruct{};
  Status status;
  try {
    status = render();
  } catch (const std::bad_alloc&) {
    status = Status::kOutOfMemory;
  }
  if (status != Status::kOk) {
    result->gif.clear();
    result->gif.shrink_to_fit();
    result->frames = 0;
    result->complete = false;
    if (result->step == RenderStep::kNone) {
      result->step = RenderStep::kWrite;  // storage for the events or the bytes
    }
  } else {
    result->step = RenderStep::kNone;
  }
  return status;
}

}  // namespace

Status RenderAnimation(const SpriteSetStruct& player, const CharacterStruct& character,
                       const AnimationOptionsStruct& options, RenderResultStruct* result) {
  if (result == nullptr) {
    return Status::kBadArgument;
  }
  if (!ValidHairChoice(options.shadowcolor, kNoShadow)) {
    *result = RenderResultStruct{};
    return Status::kBadArgument;
  }
  return Run(result, [&] { return Animate(player, character, options, result); });
}

Status RenderPortrait(const SpriteSetStruct& portrait, const CharacterStruct& character,
                      const PortraitOptionsStruct& options, RenderResultStruct* result) {
  if (result == nullptr) {
    return Status::kBadArgument;
  }
  if (!ValidHairChoice(options.bordercolor, kNoBorder)) {
    *result = RenderResultStruct{};
    return Status::kBadArgument;
  }
  return Run(result, [&] { return Portray(portrait, character, options, result); });
}

}  // namespace quendrel
