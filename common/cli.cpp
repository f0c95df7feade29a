// Command-line pieces shared by avanim and avface.
#include "cli.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "palette.h"

using namespace quendrel;

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) {
      return false;
    }
  }
  return *a == *b;
}

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

void CheckExtension(const char* filename, const char* extension, const char* description) {
  // The whole argument is looked at, so a "." in a directory name counts too.
  const char* dot = std::strchr(filename, '.');
  if (dot != nullptr && std::strchr(dot + 1, '.') == nullptr &&
      EqualIgnoringCase(dot + 1, extension)) {
    return;
  }
  std::printf("Extension for %s must be %s, %s is not a valid %s filename\n", description,
              extension, filename, description);
  std::exit(kExitUsage);
}

std::int32_t ReadOptionNumber(const char* text) {
  while (IsSpace(*text)) {
    ++text;
  }
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  // Unsigned arithmetic wraps where a signed accumulator would overflow.
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  }
  if (negative) {
    value = 0u - value;
  }
  return static_cast<std::int32_t>(value);
}

std::FILE* OpenInput(const char* filename, const char* mode) {
  std::FILE* file = std::fopen(filename, mode);
  if (file == nullptr) {
    return nullptr;
  }
  // A directory opens like a file here but cannot be read.
  struct stat info;
  if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  NoteInput(filename, info);
  return file;
}

bool PlainArguments::Take(const char* arg) {
  if (GIFname == nullptr) {
    GIFname = arg;
    CheckExtension(GIFname, "gif", "GIF image");
  } else if (!ini_given) {
    ininame = arg;
    ini_given = true;
  } else {
    return false;
  }
  return true;
}

bool ValidColorOption(std::int16_t value) {
  return value >= -1 && value < kHairChoices;
}

bool ReadRunInputs(const char* ininame, const char* spritefile, RunInputs* inputs) {
  std::printf("     INI: %s\n", ininame);
  FilePtr in(OpenInput(ininame, "r"));
  if (!in) {
    std::printf("Can't read %s\n", ininame);
    return false;
  }
  inputs->qpk.reset(OpenInput(spritefile, "rb"));
  if (!inputs->qpk) {
    std::printf("Can't read %s\n", spritefile);
    return false;
  }
  const Status read = ReadCharacterFile(in.get(), &inputs->character);
  if (read == Status::kCorruptData) {
    std::printf("Error! Name is given more than once in %s\n", ininame);
    return false;
  }
  if (read != Status::kOk) {
    std::printf("Can't read %s\n", ininame);
    return false;
  }
  if (ReadSpriteSet(inputs->qpk.get(), &inputs->sprites) != Status::kOk) {
    std::printf("Can't read %s\n", spritefile);
    return false;
  }
  return true;
}
