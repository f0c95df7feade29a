// avanim: writes an animated GIF of a Quendrel character, one frame per
// "@D#" item of the command line.
//
//   avanim [-s#] [-d#] <GIF> [INI] [@D# @D# ...]
//
// Prints the title, checks the command line, reads the character description
// file, prints the character summary with the animation settings, and hands
// over to the animation stage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "animation.h"
#include "character.h"
#include "cli.h"
#include "palette.h"

using namespace quendrel;

namespace {

constexpr const char* kDefaultPos = "@E1";
constexpr const char* kSpriteFile = "player.qpk";
constexpr std::int16_t kNoShadow = -1;
constexpr std::uint16_t kDefaultDelay = 100;  // hundredths of a second

void Title() {
  std::printf("Quendrel Player to GIF v0.1\n");
}

[[noreturn]] void Usage() {
  std::printf(
      "avanim [-s#] [-d#] <GIF> [INI] [@D# @D# @D# @D#...]\n"
      " -s#: Shadow Color (0-39, use Badge/Hair Colors) - Optional\n"
      " -d#: Animation delay in 1/100ths of a second (default 100) - Optional\n"
      " GIF: Filename for GIF to create - Mandatory\n"
      " INI: Filename of INI file to use (default to Quendrel.ini) - Optional\n"
      " @D#: Direction and Position for each frame - Optional\n"
      "      Use N, S, E, W for direction\n"
      "      Positions are 0 - Sitting\n"
      "      Positions are 1 - Standing\n"
      "      Positions are 2 - Walking First Position\n"
      "      Positions are 3 - Walking Second Position\n"
      "      Positions are 4 - Lying Down\n");
  std::exit(kExitUsage);
}

void PrintAnimationRate(std::uint16_t anidelay) {
  if (anidelay == 0) {
    std::printf(" Animation Rate: no delay (viewers choose the speed)\n");
    return;
  }
  std::printf(" Animation Rate: %.2f frames per second\n", 1.0 / (anidelay / 100.0));
}

}  // namespace

int main(int argc, char** argv) {
  Title();
  if (argc < 2) {
    Usage();
  }

  PlainArguments plain;
  std::int16_t shadowcolor = kNoShadow;
  std::uint16_t anidelay = kDefaultDelay;
  std::vector<const char*> items;

  // The first failing argument decides the message: the pass stops there.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '@') {
      items.push_back(arg);  // checked when its frame is drawn
    } else if (arg[0] == '-') {
      if (arg[1] == 's') {
        shadowcolor = static_cast<std::int16_t>(ReadOptionNumber(arg + 2));
      } else if (arg[1] == 'd') {
        anidelay = static_cast<std::uint16_t>(ReadOptionNumber(arg + 2));
      } else {
        Usage();
      }
    } else if (!plain.Take(arg)) {
      Usage();
    }
  }
  if (plain.GIFname == nullptr || !ValidColorOption(shadowcolor)) {
    Usage();
  }
  const std::size_t positions = items.size();
  if (items.empty()) {
    items.push_back(kDefaultPos);
  }

  RunInputs inputs;
  if (!ReadRunInputs(plain.ininame, kSpriteFile, &inputs)) {
    return kExitFailure;
  }
  CharacterStruct& character = inputs.character;
  PrintCharacter(&character);
  std::printf("   Shadow Color: %s\n",
              shadowcolor == kNoShadow ? "None" : q_colorname(1, shadowcolor));
  PrintAnimationRate(anidelay);
  std::printf("      Positions: %zu\n", positions == 0 ? std::size_t{1} : positions);
  ClampColors(character.colordata);

  return RunAnimation(inputs.qpk.release(), plain.GIFname, &character, shadowcolor, anidelay,
                      items);
}
