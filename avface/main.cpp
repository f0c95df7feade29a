// avface: writes the portrait of a Quendrel character as a one-image GIF,
// optionally framed by a bevelled border.
//
//   avface [-b#] <GIF> [INI]
//
// Prints the title, checks the command line, reads the character description
// file, prints the character summary with the border colour, and hands over
// to the portrait stage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "character.h"
#include "cli.h"
#include "palette.h"
#include "portrait.h"

namespace {

constexpr const char* kDefaultIni = "quendrel.ini";
constexpr const char* kSpriteFile = "portrait.qpk";
constexpr std::int16_t kNoBorder = -1;

void Title() {
  std::printf("Quendrel Portrait to GIF v0.1\n");
}

[[noreturn]] void Usage() {
  std::printf(
      "avface [-b#] <GIF> [INI]\n"
      " -b#: Border Color (0-39, use Badge/Hair Colors) - Optional\n"
      " GIF: Filename for GIF to create - Mandatory\n"
      " INI: Filename of INI file to use (default to Quendrel.ini) - Optional\n");
  std::exit(kExitUsage);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct NameFreer {
  void operator()(char* name) const { std::free(name); }
};

}  // namespace

int main(int argc, char** argv) {
  Title();
  // At most an option, the GIF name and the INI name.
  if (argc < 2 || argc > 4) {
    Usage();
  }

  const char* GIFname = nullptr;
  const char* ininame = kDefaultIni;
  bool ini_given = false;
  std::int16_t bordercolor = kNoBorder;

  // The first failing argument decides the message: the pass stops there.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      if (arg[1] == 'b') {
        bordercolor = static_cast<std::int16_t>(ReadOptionNumber(arg + 2));
      } else {
        Usage();
      }
    } else if (GIFname == nullptr) {
      GIFname = arg;
      CheckExtension(GIFname, "gif", "GIF image");
    } else if (!ini_given) {
      ininame = arg;
      ini_given = true;
    } else {
      Usage();
    }
  }
  if (GIFname == nullptr) {
    Usage();
  }
  if (bordercolor != kNoBorder && (bordercolor < 0 || bordercolor >= kHairChoices)) {
    Usage();
  }

  std::printf("     INI: %s\n", ininame);
  std::unique_ptr<std::FILE, FileCloser> in(OpenInput(ininame, "r"));
  if (!in) {
    std::printf("Can't read %s\n", ininame);
    return kExitFailure;
  }
  // The sprite file is opened before the character is read, so a missing one
  // is reported whatever the character file holds.
  std::unique_ptr<std::FILE, FileCloser> qpk(OpenInput(kSpriteFile, "rb"));
  if (!qpk) {
    std::printf("Can't read %s\n", kSpriteFile);
    return kExitFailure;
  }

  CharacterStruct character = ReadCharacterFile(in.get(), ininame);
  std::unique_ptr<char, NameFreer> name(character.name);
  if (std::ferror(in.get())) {
    std::printf("Can't read %s\n", ininame);
    return kExitFailure;
  }
  PrintCharacter(&character);
  std::printf("   Border Color: %s\n",
              bordercolor == kNoBorder ? "None" : q_colorname(1, bordercolor));
  ClampColors(character.colordata);
  in.reset();

  return RunPortrait(qpk.release(), GIFname, &character, bordercolor);
}
