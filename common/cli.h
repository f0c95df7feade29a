// Pieces of the command line and of the run that avanim and avface share.
#ifndef QUENDREL_CLI_H_
#define QUENDREL_CLI_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "character.h"
#include "sprite_set.h"

using namespace quendrel;

// Exit statuses of both programs.
inline constexpr int kExitCreated = 0;  // the GIF was written with every requested frame
inline constexpr int kExitFailure = 1;  // unreadable input, output not written, fatal stop
inline constexpr int kExitUsage = 2;    // usage lines or the extension message

// Returns only when `filename` holds exactly one "." and the text after it
// equals `extension` without regard to case. Otherwise prints
// "Extension for <description> must be <extension>, <filename> is not a valid
// <description> filename" and exits with kExitUsage.
void CheckExtension(const char* filename, const char* extension, const char* description);

// The number of an option such as "-s12": leading white space, one optional
// sign, decimal digits up to the first other character (none gives 0),
// accumulated with 32-bit wraparound.
std::int32_t ReadOptionNumber(const char* text);

// Opens an input file with `mode` ("r" or "rb"). Returns null, with errno
// set, when it cannot be opened or is a directory, which the C library opens
// but cannot read. A file it opens is one no output of the run may
// overwrite (NoteInput).
std::FILE* OpenInput(const char* filename, const char* mode);

// The plain arguments of a command line: the first is the GIF name, checked
// with CheckExtension at once; the second the character file's name.
struct PlainArguments {
  const char* GIFname = nullptr;
  const char* ininame = "quendrel.ini";
  bool ini_given = false;

  // Takes the next plain argument. Returns false for a third one.
  bool Take(const char* arg);
};

// True for a colour option value that names a hair-set colour (0..39) or
// none (-1).
bool ValidColorOption(std::int16_t value);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The inputs of a run: the open sprite file, its frames and the character as
// read.
struct RunInputs {
  FilePtr qpk;
  SpriteSetStruct sprites;
  CharacterStruct character;
};

// The character as the summary and the progress lines show it. On a
// terminal every control character of the name (bytes below 0x20 and 0x7f)
// is shown as \xNN, so that a character file cannot move the cursor, clear
// the screen or retitle the window; a file or a pipe gets the name's bytes
// exactly.
CharacterStruct ShownCharacter(const CharacterStruct& character);

// Prints the INI line, opens the character file and then `spritefile` (so a
// missing sprite file is reported whatever the character file holds), reads
// the character and then the whole sprite file. On failure prints
// "Can't read <file>" with the reason on standard error (or, for a second
// name in the character file, "Error! Name is given more than once in
// <ininame>") and returns false; the caller ends with kExitFailure.
bool ReadRunInputs(const char* ininame, const char* spritefile, RunInputs* inputs);

#endif  // QUENDREL_CLI_H_
