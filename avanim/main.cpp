// avanim: writes an animated GIF of a Quendrel character, one frame per
// "@D#" item of the command line.
//
//   avanim [-s#] [-d#] <GIF> [INI] [@D# @D# ...]
//
// Prints the title, checks the command line, reads the character description
// file and player.qpk, prints the character summary with the animation
// settings, renders the animation through the library, prints what happened
// to each frame item and puts the GIF in place.
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "character.h"
#include "cli.h"
#include "fatal.h"
#include "output.h"
#include "palette.h"
#include "render.h"
#include "short_run.h"

using namespace quendrel;

namespace {

constexpr const char* kSpriteFile = "player.qpk";

// Words of the progress line, by position digit and by direction.
constexpr std::array<const char*, 5> posdescs = {"sitting", "standing", "walking", "walking",
                                                 "lying down"};
constexpr std::array<const char*, 4> dirdescs = {"south", "east", "west", "north"};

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

// The line each frame item earned, in order. A frame whose pixels the file
// ends inside is drawn all the same; the first time it is drawn a warning
// says so on standard error.
void PrintEvents(const RenderResultStruct& result, const CharacterStruct& character) {
  const char* name = character.name.has_value() ? character.name->c_str() : "(null)";
  std::bitset<32768> warned;  // by frame number
  for (const FrameEventStruct& e : result.events) {
    const char* item = e.item.c_str();
    switch (e.kind) {
      case FrameEventKind::kDrawn:
        std::printf("Drawing %s %s %s...\n", name, posdescs[static_cast<std::size_t>(e.position)],
                    dirdescs[static_cast<std::size_t>(e.direction)]);
        if (e.short_data && e.frame >= 0 && !warned[static_cast<std::size_t>(e.frame)]) {
          warned.set(static_cast<std::size_t>(e.frame));
          WarnCutShort(kSpriteFile, e.frame);
        }
        break;
      case FrameEventKind::kInvalidPosition:
        std::printf("Invalid Position: %s\n", item);
        break;
      case FrameEventKind::kNoFrame:
        std::printf("%s has no frame %d for %s\n", kSpriteFile, e.frame, item);
        break;
      case FrameEventKind::kDamagedFrame:
        std::printf("Frame %d of %s is damaged (%s)\n", e.frame, kSpriteFile, item);
        break;
      case FrameEventKind::kEmptyFrame:
        break;  // portraits only
    }
  }
}

}  // namespace

int main(int argc, char** argv) try {
  SetProgramName("avanim");
  GuardStandardStreams();
  KeepStorageForTheRun();
  Title();
  if (argc < 2) {
    Usage();
  }

  PlainArguments plain;
  AnimationOptionsStruct options;

  // The first failing argument decides the message: the pass stops there.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '@') {
      options.items.emplace_back(arg);  // checked when its frame is drawn
    } else if (arg[0] == '-') {
      if (arg[1] == 's') {
        options.shadowcolor = static_cast<std::int16_t>(ReadOptionNumber(arg + 2));
      } else if (arg[1] == 'd') {
        options.delay = static_cast<std::uint16_t>(ReadOptionNumber(arg + 2));
      } else {
        Usage();
      }
    } else if (!plain.Take(arg)) {
      Usage();
    }
  }
  if (plain.GIFname == nullptr || !ValidColorOption(options.shadowcolor)) {
    Usage();
  }
  const std::size_t positions = options.items.size();

  RunInputs inputs;
  if (!ReadRunInputs(plain.ininame, kSpriteFile, &inputs)) {
    return kExitFailure;
  }
  CharacterStruct& character = inputs.character;
  const CharacterStruct shown = ShownCharacter(character);
  std::fputs(FormatCharacter(shown).c_str(), stdout);
  RepairCharacter(&character);
  std::printf("   Shadow Color: %s\n",
              options.shadowcolor == kNoShadow ? "None" : q_colorname(1, options.shadowcolor));
  PrintAnimationRate(options.delay);
  std::printf("      Positions: %zu\n", positions == 0 ? std::size_t{1} : positions);
  inputs.qpk.reset();

  // The output is made before anything is drawn, so that a name that cannot
  // be written is reported before the progress lines.
  std::FILE* out = CreateOutput(plain.GIFname);
  if (out == nullptr) {
    ReportCreateFailure(plain.GIFname);
    return kExitFailure;
  }
  RenderResultStruct result;
  const Status status = RenderAnimation(inputs.sprites, character, options, &result);
  PrintEvents(result, shown);
  if (status != Status::kOk) {
    FatalError(RenderFailureMessage(status, result.step), status);
  }
  if (result.frames == 0) {
    std::fclose(out);
    DiscardOutput();
    std::printf("No valid animation positions\n%s aborted\n", plain.GIFname);
    return kExitFailure;
  }
  if (!CommitOutput(WriteOutput(out, result.gif))) {
    std::printf("Unable to write file %s: %s\n", plain.GIFname, std::strerror(errno));
    return kExitFailure;
  }
  std::printf("%s created.\n", plain.GIFname);
  return result.complete ? kExitCreated : kExitFailure;
} catch (const std::bad_alloc&) {
  // Storage the program itself asks for; the library reports its own as a
  // status. The exit removes a pending output file.
  Diagnose("out of memory");
  return kExitFailure;
}
