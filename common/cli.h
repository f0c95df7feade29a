// Pieces of the command line and of the run that avanim and avface share.
#ifndef QUENDREL_CLI_H_
#define QUENDREL_CLI_H_

#include <cstdint>
#include <cstdio>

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

// Opens an input file with `mode` ("r" or "rb"). Returns null when it cannot
// be opened or is a directory, which the C library opens but cannot read.
std::FILE* OpenInput(const char* filename, const char* mode);

#endif  // QUENDREL_CLI_H_
