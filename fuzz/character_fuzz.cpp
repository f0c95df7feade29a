// Feeds any bytes to the character file reader as a text file, then prints
// the summary, clamps the colours and recolours every pixel code with them.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "character.h"

using namespace quendrel;

namespace {

// A second "Name=" line is the reader's documented stop: it ends the
// process. Inputs that could hold one are skipped: after dropping carriage
// returns (which the reader drops wherever they stand), any two occurrences
// of the key, at a line start or not.
bool MayRepeatName(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\r') {
      text.push_back(static_cast<char>(std::tolower(data[i])));
    }
  }
  const std::size_t first = text.find("name=");
  return first != std::string::npos && text.find("name=", first + 1) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (MayRepeatName(data, size)) {
    return 0;
  }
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
  CharacterStruct ch = ReadCharacterFile(in, "fuzz.ini");
  std::fclose(in);
  PrintCharacter(&ch);
  ClampColors(ch.colordata);
  for (int c = -1; c < 256; ++c) {
    const std::int16_t index = RemapPixel(static_cast<std::int16_t>(c), ch.colordata);
    if (index < -1 || index > 255) {
      std::abort();
    }
  }
  std::free(ch.name);
  return 0;
}
