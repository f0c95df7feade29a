// TEMPORARY: stands in for the library's in-memory rendering until it lands.
// Removed before merging.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "agif.h"
#include "character.h"
#include "palette.h"
#include "records.h"
#include "render.h"
#include "sprite.h"
#include "sprite_set.h"

namespace quendrel {
namespace {
// Both render functions hold this lock for their whole run, so concurrent renders happen one at a
// time.
std::mutex stub_mutex;

// Collects a GIF in memory through open_memstream. buf and size are only brought up to date when
// the stream is flushed or closed, so Take is called after EndGIF has closed it.
struct Mem {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = nullptr;
  Mem() { f = open_memstream(&buf, &size); }
  std::vector<std::uint8_t> Take() {
    std::vector<std::uint8_t> v(buf, buf + size);
    return v;
  }
  ~Mem() { std::free(buf); }
};
}  // namespace

// Refuses data over maxbytes before copying. The offsets are the running sum of the table's frame
// sizes from its start position: filepos 100 with sizes 20 and 30 gives offsets 100 and 120.
Status LoadSpriteSet(const std::uint8_t* data, std::size_t size, SpriteSetStruct* set,
                     const SpriteLimitsStruct& limits) {
  if (size > limits.maxbytes)
    return Status::kLimitExceeded;
  set->bytes.assign(data, data + size);
  // fmemopen is given at least one byte, since a zero-sized buffer may be refused.
  FILE* f = fmemopen(set->bytes.data(), set->bytes.size() ? set->bytes.size() : 1, "rb");
  FrameTableStruct t = ReadFrameTable(f);
  std::fclose(f);
  set->frametotal = t.frametotal;
  set->offsets.clear();
  long pos = t.filepos;
  for (auto s : t.framesizes) {
    set->offsets.push_back(static_cast<std::size_t>(pos));
    pos += s;
  }
  return Status::kOk;
}

// Reads the whole file and hands it to LoadSpriteSet, so a file and an in-memory set go through
// the same size limit and table reading.
Status ReadSpriteSet(const char* filename, SpriteSetStruct* set, const SpriteLimitsStruct& limits) {
  FILE* f = std::fopen(filename, "rb");
  if (!f)
    return Status::kIoError;
  std::vector<std::uint8_t> v;
  int c;
  while ((c = std::getc(f)) != EOF)
    v.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return LoadSpriteSet(v.data(), v.size(), set, limits);
}

// Each frame starts with four signed bytes (width, height, x and y offset), followed by
// width*height pixel codes. An index past frametotal is missing. An index with no offset, a header
// past the end or a negative size is damaged.
FrameState GetSpriteFrame(const SpriteSetStruct& set, int frame, SpriteFrameStruct* out) {
  if (frame < 0 || frame >= set.frametotal)
    return FrameState::kMissing;
  if (static_cast<std::size_t>(frame) >= set.offsets.size())
    return FrameState::kDamaged;
  std::size_t o = set.offsets[frame];
  if (o + 4 > set.bytes.size())
    return FrameState::kDamaged;
  out->width = static_cast<std::int8_t>(set.bytes[o]);
  out->height = static_cast<std::int8_t>(set.bytes[o + 1]);
  out->offx = static_cast<std::int8_t>(set.bytes[o + 2]);
  out->offy = static_cast<std::int8_t>(set.bytes[o + 3]);
  if (out->width < 0 || out->height < 0)
    return FrameState::kDamaged;
  out->codes = set.bytes.data() + o + 4;
  std::size_t want = static_cast<std::size_t>(out->width) * out->height;
  // A frame cut short still counts as present. Width 10 and height 10 want 100 codes; with 60
  // bytes left, stored is 60 and the rest is drawn in the missing colour.
  out->stored = std::min(want, set.bytes.size() - o - 4);
  return FrameState::kPresent;
}

Status RenderAnimation(const SpriteSetStruct& player, const CharacterStruct& character_in,
                       const AnimationOptionsStruct& options, RenderResultStruct* result) {
  std::lock_guard lock(stub_mutex);
  CharacterStruct ch = character_in;
  // Species outside 0..4 is drawn as 1 and the colours are clamped. These are the same repairs
  // AnimationKey applies, so key and picture agree.
  if (ch.specidata[1] < 0 || ch.specidata[1] > 4)
    ch.specidata[1] = 1;
  ClampColors(ch.colordata);
  *result = {};
  Mem mem;
  GlobalPtr global = NewQuendrelScreen(90, 110);
  ImagePtr image = NewScreenImage(global.get(), 90, 110);
  image->transparent = 0;
  image->disposal = 2;
  image->delay = options.delay;
  WriteGlobal(global.get(), mem.f);
  WriteNSLoop(32760, mem.f);
  auto index = RemapTable(ch.colordata);
  auto missing = static_cast<std::uint8_t>(RemapPixel(EOF, ch.colordata));
  // Sprite code 10 is the shadow. It gets the last of the eight shades of the chosen hair row, or
  // index 0 when there is no shadow.
  index[10] = options.shadowcolor == kNoShadow ? 0 : shade_hair[options.shadowcolor][7];
  std::vector<std::string> items = options.items;
  if (items.empty())
    items.push_back("@E1");
  bool complete = true;
  for (const auto& item : items) {
    for (int x = 0; x < 90; ++x)
      std::memset(image->pixels[x], 0, 110);
    int dir = -1, pos = 0;
    // item[0] is not checked. A letter in either case sets the direction, a digit 0-9 sets the
    // position and any other byte gives position 0, so '@E7' reaches the check below with pos 7.
    if (item.size() == 3) {
      switch (item[1]) {
        case 's':
        case 'S':
          dir = 0;
          break;
        case 'e':
        case 'E':
          dir = 1;
          break;
        case 'w':
        case 'W':
          dir = 2;
          break;
        case 'n':
        case 'N':
          dir = 3;
          break;
      }
      pos = (item[2] >= '0' && item[2] <= '9') ? item[2] - '0' : 0;
    }
    if (dir < 0 || pos > 4) {
      result->events.push_back({FrameEventKind::kInvalidPosition, item, -1, -1, -1, false});
      complete = false;
      // Drawing stops at the first bad item. Frames written before it stay in the GIF, and
      // complete is false.
      break;
    }
    auto frame = AnimationFrameNumber(dir, pos, ch.specidata[1]);
    SpriteFrameStruct f;
    auto st = GetSpriteFrame(player, frame, &f);
    if (st != FrameState::kPresent) {
      result->events.push_back(
          {st == FrameState::kMissing ? FrameEventKind::kNoFrame : FrameEventKind::kDamagedFrame,
           item, frame, static_cast<std::int8_t>(pos), static_cast<std::int8_t>(dir), false});
      complete = false;
      break;
    }
    // Negative offsets count as 0. Rows are stored bottom-up, so sprite row y goes to image row
    // offy+height-1-y. Rows or columns past the image are clamped onto its last row or column.
    int offx = f.offx < 0 ? 0 : f.offx, offy = f.offy < 0 ? 0 : f.offy;
    std::size_t i = 0;
    for (int y = 0; y < f.height; ++y) {
      int row = std::min(offy + f.height - 1 - y, 109);
      for (int x = 0; x < f.width; ++x, ++i) {
        int col = std::min(x + offx, 89);
        image->pixels[col][row] = i < f.stored ? index[f.codes[i]] : missing;
      }
    }
    WriteImage(global.get(), image.get(), mem.f);
    // The last field is true when the frame was cut short and partly drawn in the missing colour.
    result->events.push_back({FrameEventKind::kDrawn, item, frame, static_cast<std::int8_t>(pos),
                              static_cast<std::int8_t>(dir),
                              f.stored < static_cast<std::size_t>(f.width) * f.height});
    ++result->frames;
  }
  EndGIF(mem.f);  // closes the stream
  // With no frame drawn the result holds no GIF. The status stays kOk either way, and callers
  // learn of failures from complete and the events.
  if (result->frames > 0)
    result->gif = mem.Take();
  result->complete = complete;
  return Status::kOk;
}

Status RenderPortrait(const SpriteSetStruct& portrait, const CharacterStruct& character_in,
                      const PortraitOptionsStruct& options, RenderResultStruct* result) {
  // Simplest faithful stand-in: run the real program's steps through a file.
  std::lock_guard lock(stub_mutex);
  CharacterStruct ch = character_in;
  if (ch.specidata[1] < 0 || ch.specidata[1] > 4)
    ch.specidata[1] = 1;
  // A gender outside 0..2 becomes 2, which PortraitKey also treats as not female.
  if (ch.specidata[0] < 0 || ch.specidata[0] > 2)
    ch.specidata[0] = 2;
  ClampColors(ch.colordata);
  *result = {};
  int frame = PortraitFrameNumber(ch.specidata[0], ch.specidata[1]);
  SpriteFrameStruct f;
  auto st = GetSpriteFrame(portrait, frame, &f);
  // A missing, damaged or zero-sized frame yields only an event: no GIF and frames 0, still with
  // Status::kOk.
  if (st != FrameState::kPresent || f.width == 0 || f.height == 0) {
    result->events.push_back({st == FrameState::kMissing   ? FrameEventKind::kNoFrame
                              : st == FrameState::kDamaged ? FrameEventKind::kDamagedFrame
                                                           : FrameEventKind::kEmptyFrame,
                              "", static_cast<std::int16_t>(frame), -1, -1, false});
    return Status::kOk;
  }
  bool bordered = options.bordercolor != kNoBorder;
  // A border adds 3 pixels on the left and top and 2 on the right and bottom, 5 in all, and the
  // sprite is placed at offset 3.
  int border = bordered ? 3 : 0, extra = bordered ? 5 : 0;
  Mem mem;
  GlobalPtr global = NewQuendrelScreen(static_cast<std::uint16_t>(f.width + extra),
                                       static_cast<std::uint16_t>(f.height + extra));
  ImagePtr image = NewScreenImage(global.get(), global->width, global->height);
  if (bordered) {
    static const int bevel[7][7] = {{4, 0, 2, 2, 2, 0, 7},   {4, 2, 4, 4, 4, 0, 7},
                                    {4, 2, 4, 7, 4, 0, 7},   {4, 2, 4, -1, -1, 2, 7},
                                    {4, 2, 7, -1, -1, 2, 7}, {4, 0, 2, 2, 2, 0, 7},
                                    {7, 7, 7, 7, 7, 7, 7}};
    // Maps a coordinate to one of seven bands: 0, 1 and 2 for the first three, 3 across the
    // inside, then 4, 5 and 6 for the last three. With width 10, x runs 0..14, and x 12, 13 and 14
    // fall in bands 4, 5 and 6.
    auto band = [](int v, int size) { return v < 3 ? v : v <= size + 1 ? 3 : v - size + 2; };
    for (int x = 0; x < f.width + 5; ++x)
      for (int y = 0; y < f.height + 5; ++y) {
        int s = bevel[band(y, f.height)][band(x, f.width)];
        // Cells marked -1 are left untouched, and the sprite is then drawn over the inside.
        if (s >= 0)
          image->pixels[x][y] = shade_hair[options.bordercolor][s];
      }
  }
  auto index = RemapTable(ch.colordata);
  auto missing = static_cast<std::uint8_t>(RemapPixel(EOF, ch.colordata));
  std::size_t i = 0;
  for (int r = 0; r < f.height; ++r)
    for (int c = 0; c < f.width; ++c, ++i)
      image->pixels[border + c][border + f.height - 1 - r] =
          i < f.stored ? index[f.codes[i]] : missing;
  WriteGlobal(global.get(), mem.f);
  WriteImage(global.get(), image.get(), mem.f);
  EndGIF(mem.f);
  result->gif = mem.Take();
  result->frames = 1;
  result->complete = true;
  result->events.push_back(
      {FrameEventKind::kDrawn, "", static_cast<std::int16_t>(frame), -1, -1, false});
  return Status::kOk;
}

Status ReadCharacterData(const char* data, std::size_t size, CharacterStruct* character) {
  // Duplicate names end the process in the file reader; refuse them first.
  int names = 0;
  bool start = true;
  for (std::size_t i = 0; i < size; ++i) {
    if (start && size - i >= 5 && strncasecmp(data + i, "name=", 5) == 0)
      ++names;
    start = data[i] == '\n';
  }
  if (names > 1)
    return Status::kCorruptData;
  FILE* f = fmemopen(const_cast<char*>(data), size ? size : 1, "rb");
  // Empty data gives a default character without running the file reader.
  if (size == 0) {
    *character = {};
    std::fclose(f);
    return Status::kOk;
  }
  *character = ReadCharacterFile(f, "body");
  std::fclose(f);
  return Status::kOk;
}

}  // namespace quendrel
