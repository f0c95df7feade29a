// avface: writes the portrait of a Quendrel character as a one-image GIF,
// optionally framed by a bevelled border.
//
//   avface [-b#] <GIF> [INI]
//
// Prints the title, checks the command line, reads the character description
// file and portrait.qpk, prints the character summary with the border colour,
// renders the portrait through the library and puts the GIF in place.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "character.h"
#include "cli.h"
#include "fatal.h"
#include "output.h"
#include "palette.h"
#include "render.h"
#include "short_run.h"

using namespace quendrel;

namespace {

constexpr const char* kSpriteFile = "portrait.qpk";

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

int main(int argc, char** argv) try {
  SetProgramName("avface");
  GuardStandardStreams();
  KeepStorageForTheRun();
  Title();
  // At most an option, the GIF name and the INI name.
  if (argc < 2 || argc > 4) {
    Usage();
  }

  PlainArguments plain;
  PortraitOptionsStruct options;

  // The first failing argument decides the message: the pass stops there.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      if (arg[1] == 'b') {
        options.bordercolor = static_cast<std::int16_t>(ReadOptionNumber(arg + 2));
      } else {
        Usage();
      }
    } else if (!plain.Take(arg)) {
      Usage();
    }
  }
  if (plain.GIFname == nullptr || !ValidColorOption(options.bordercolor)) {
    Usage();
  }

  RunInputs inputs;
  if (!ReadRunInputs(plain.ininame, kSpriteFile, &inputs)) {
    return kExitFailure;
  }
  CharacterStruct& character = inputs.character;
  std::fputs(FormatCharacter(ShownCharacter(character)).c_str(), stdout);
  RepairCharacter(&character);
  std::printf("   Border Color: %s\n",
              options.bordercolor == kNoBorder ? "None" : q_colorname(1, options.bordercolor));
  inputs.qpk.reset();

  // A portrait that cannot be drawn is reported before the output is made,
  // and nothing is written.
  RenderResultStruct result;
  const Status status = RenderPortrait(inputs.sprites, character, options, &result);
  if (status != Status::kOk) {
    FatalError(RenderFailureMessage(status, result.step), status);
  }
  if (!result.complete) {
    const FrameEventStruct& e = result.events.front();
    if (e.kind == FrameEventKind::kNoFrame) {
      std::printf("%s has no frame %d\n", kSpriteFile, e.frame);
    } else if (e.kind == FrameEventKind::kDamagedFrame) {
      std::printf("Frame %d of %s is damaged\n", e.frame, kSpriteFile);
    } else {
      std::printf("Frame %d of %s is empty\n", e.frame, kSpriteFile);
    }
    return kExitFailure;
  }
  if (result.events.front().short_data) {
    WarnCutShort(kSpriteFile, result.events.front().frame);
  }

  std::FILE* out = CreateOutput(plain.GIFname);
  if (out == nullptr) {
    ReportCreateFailure(plain.GIFname);
    return kExitFailure;
  }
  if (!CommitOutput(WriteOutput(out, result.gif))) {
    std::printf("Unable to write file %s: %s\n", plain.GIFname, std::strerror(errno));
    return kExitFailure;
  }
  std::printf("%s created.\n", plain.GIFname);
  return kExitCreated;
} catch (const std::bad_alloc&) {
  // Storage the program itself asks for; the library reports its own as a
  // status.
  Diagnose("out of memory");
  return kExitFailure;
}
