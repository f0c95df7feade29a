// Feeds any bytes to the sprite file reader: the frame table, then seeking to
// frames and reading their headers and pixel codes as the programs do.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sprite.h"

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
  return 0;
}
