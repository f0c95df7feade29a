// Command-line pieces shared by avanim and avface.
#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fatal.h"
#include "output.h"
#include "palette.h"

using namespace quendrel;

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal only when both strings end together, so "GIF" matches "gif" but "gifs" does not.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) {
      return false;
    }
  }
  return *a == *b;
}

bool IsSpace(char c) {
  // Space or any of the bytes tab through carriage return (0x09 to 0x0D).
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

void CheckExtension(const char* filename, const char* extension, const char* description) {
  // The whole argument is looked at, so a "." in a directory name counts too.
  const char* dot = std::strchr(filename, '.');
  // `dot` is the first "." and the second search rejects any later one, so "a.b.gif" and
  // "dir.v2/a.gif" both fail.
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
  // Digits stop at the first other byte; with none the result is 0.
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  }
  if (negative) {
    // Negation in unsigned arithmetic: "-5" accumulates 5, becomes 4294967291, and the cast gives
    // -5.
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
  // If fstat fails, the errno it set is the one returned to the caller.
  const bool known = ::fstat(::fileno(file), &info) == 0;
  if (!known || S_ISDIR(info.st_mode)) {
    const int error = known ? EISDIR : errno;
    std::fclose(file);
    // errno is set again after fclose, which may change it.
    errno = error;
    return nullptr;
  }
  NoteInput(filename, info);
  return file;
}

bool PlainArguments::Take(const char* arg) {
  // The first argument is always the GIF name, and CheckExtension exits on a bad extension; the
  // second replaces the default "quendrel.ini".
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
  // Accepts -1 through kHairChoices - 1.
  return value >= -1 && value < kHairChoices;
}

CharacterStruct ShownCharacter(const CharacterStruct& character) {
  CharacterStruct shown = character;
  // Without a name, or when standard output is not a terminal, the copy goes back unchanged.
  if (!shown.name.has_value() || ::isatty(STDOUT_FILENO) == 0) {
    return shown;
  }
  std::string escaped;
  for (const char c : *shown.name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      // A byte of 0x1b becomes the four characters \x1b.
      escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
    } else {
      escaped += c;
    }
  }
  shown.name = std::move(escaped);
  return shown;
}

bool ReadRunInputs(const char* ininame, const char* spritefile, RunInputs* inputs) {
  std::printf("     INI: %s\n", ininame);
  FilePtr in(OpenInput(ininame, "r"));
  if (!in) {
    // errno is saved before printf, which may overwrite it.
    const int error = errno;
    std::printf("Can't read %s\n", ininame);
    ExplainError(ininame, error);
    return false;
  }
  // The sprite file stays open in `inputs` for the caller; the character file closes when `in`
  // goes out of scope.
  inputs->qpk.reset(OpenInput(spritefile, "rb"));
  if (!inputs->qpk) {
    const int error = errno;
    std::printf("Can't read %s\n", spritefile);
    ExplainError(spritefile, error);
    return false;
  }
  // Cleared so that Explain falls back to EIO for an I/O failure that set no errno.
  errno = 0;
  Status read = ReadCharacterFile(in.get(), &inputs->character);
  // kCorruptData from ReadCharacterFile is reported only as a repeated name.
  if (read == Status::kCorruptData) {
    std::printf("Error! Name is given more than once in %s\n", ininame);
    return false;
  }
  if (read != Status::kOk) {
    const int error = errno;
    std::printf("Can't read %s\n", ininame);
    errno = error;
    Explain(ininame, read);
    return false;
  }
  errno = 0;
  read = ReadSpriteSet(inputs->qpk.get(), &inputs->sprites);
  if (read != Status::kOk) {
    const int error = errno;
    std::printf("Can't read %s\n", spritefile);
    errno = error;
    Explain(spritefile, read);
    return false;
  }
  return true;
}
