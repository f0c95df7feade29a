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

using namespace quendrel;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  Title();
  // At most an option, the GIF name and the INI name.
  if (argc < 2 || argc > 4) {
    Usage();
  }

  PlainArguments plain;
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
    } else if (!plain.Take(arg)) {
      Usage();
    }
  }
  if (plain.GIFname == nullptr || !ValidColorOption(bordercolor)) {
    Usage();
  }

  RunInputs inputs;
  if (!ReadRunInputs(plain.ininame, kSpriteFile, &inputs)) {
    return kExitFailure;
  }
  CharacterStruct& character = inputs.character;
  PrintCharacter(&character);
  std::printf("   Border Color: %s\n",
              bordercolor == kNoBorder ? "None" : q_colorname(1, bordercolor));
  ClampColors(character.colordata);

  return RunPortrait(inputs.qpk.release(), plain.GIFname, &character, bordercolor);
}
