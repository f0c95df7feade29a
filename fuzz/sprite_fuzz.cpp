// Feeds any bytes to the sprite file readers: the frame table, then seeking to
// frames and reading their headers and pixel codes through a stream; then the
// same bytes as a sprite set, rendered as an animation of every pose and as
// every portrait, with and without shadow and border.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render.h"
#include "sprite.h"
#include "sprite_set.h"

using namespace quendrel;

namespace {

// Seeking walks the size table from the start, so only the first frames and
// a few beyond the table are visited.
constexpr int kFramesVisited = 64;

volatile unsigned code_sum;

void ReadFrame(std::FILE* qpk, const FrameTableStruct& table, std::int16_t frame) {
  if (!SeekFrame(qpk, &table, frame)) {
    return;
  }
  FrameHeaderStruct header;
  if (!ReadFrameHeader(qpk, &header)) {
    return;
  }
  unsigned sum = 0;
  for (int n = 0; n < header.width * header.height; ++n) {
    const int c = std::getc(qpk);
    if (c == EOF) {
      break;
    }
    sum += static_cast<unsigned>(c);
  }
  code_sum = sum;
}

// Every frame the set hands out lies inside its bytes; every render either
// succeeds with a GIF whose frames match its events or draws nothing.
void RenderSet(const std::uint8_t* data, std::size_t size) {
  SpriteSetStruct set;
  if (LoadSpriteSet(data, size, &set) != Status::kOk) {
    std::abort();
  }
  for (int k = -1; k <= set.frametotal && k < kFramesVisited; ++k) {
    SpriteFrameStruct frame;
    if (GetSpriteFrame(set, k, &frame) == FrameState::kPresent &&
        (frame.codes < set.bytes.data() ||
         frame.codes + frame.stored > set.bytes.data() + set.bytes.size())) {
      std::abort();
    }
  }
  // One species and gender per input, so that an input costs a few images.
  CharacterStruct ch;
  ch.specidata[1] = static_cast<std::int16_t>(size % 5);
  ch.specidata[0] = static_cast<std::int16_t>(size % 3);
  AnimationOptionsStruct animation;
  animation.shadowcolor = static_cast<std::int16_t>(size % 41) - 1;
  for (const char* d : {"@S", "@E", "@W", "@N"}) {
    for (char p = '0'; p <= '4'; ++p) {
      animation.items.push_back(d + std::string(1, p));
    }
  }
  RenderResultStruct result;
  if (RenderAnimation(set, ch, animation, &result) != Status::kOk ||
      result.gif.empty() != (result.frames == 0)) {
    std::abort();
  }
  PortraitOptionsStruct portrait;
  portrait.bordercolor = static_cast<std::int16_t>(size % 41) - 1;
  if (RenderPortrait(set, ch, portrait, &result) != Status::kOk ||
      result.complete == result.gif.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen refuses an empty buffer; an empty file is one spare byte read
  // away at once.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');
  std::FILE* qpk = fmemopen(bytes.data(), size == 0 ? 1 : size, "rb");
  if (qpk == nullptr) {
    std::abort();
  }
  if (size == 0) {
    std::fgetc(qpk);
  }
  const FrameTableStruct table = ReadFrameTable(qpk);
  if (table.frametotal >= 0 &&
      table.framesizes.size() > static_cast<std::size_t>(table.frametotal)) {
    std::abort();
  }
  for (int frame = -1; frame < kFramesVisited; ++frame) {
    ReadFrame(qpk, table, static_cast<std::int16_t>(frame));
  }
  ReadFrame(qpk, table, static_cast<std::int16_t>(table.framesizes.size()));
  ReadFrame(qpk, table, table.frametotal);
  std::fclose(qpk);
  RenderSet(data, size);
  return 0;
}
