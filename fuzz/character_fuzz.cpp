// Feeds any bytes to the character file reader, as a text file and from
// memory (both must read the same), then formats the summary, repairs the
// character, clamps the colours and recolours every pixel code with them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "character.h"

using namespace quendrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen refuses an empty buffer; an empty file is one spare byte read
  // away at once.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');
  std::FILE* in = fmemopen(bytes.data(), size == 0 ? 1 : size, "r");
  if (in == nullptr) {
    std::abort();
  }
  if (size == 0) {
    std::fgetc(in);
  }
  CharacterStruct ch;
  const Status status = ReadCharacterFile(in, &ch);
  std::fclose(in);
  CharacterStruct from_memory;
  const Status memory_status =
      ReadCharacterData(reinterpret_cast<const char*>(data), size, &from_memory);
  if (status != memory_status || ch.name != from_memory.name ||
      !std::equal(std::begin(ch.colordata), std::end(ch.colordata), from_memory.colordata) ||
      !std::equal(std::begin(ch.specidata), std::end(ch.specidata), from_memory.specidata)) {
    std::abort();
  }
  if (status != Status::kOk && status != Status::kCorruptData) {
    std::abort();
  }
  const std::string summary = FormatCharacter(ch);
  if (std::count(summary.begin(), summary.end(), '\n') != 13) {
    std::abort();
  }
  RepairCharacter(&ch);
  ClampColors(ch.colordata);
  for (int c = -1; c < 256; ++c) {
    const std::int16_t index = RemapPixel(static_cast<std::int16_t>(c), ch.colordata);
    if (index < -1 || index > 255) {
      std::abort();
    }
  }
  return 0;
}
