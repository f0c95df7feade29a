// The output file of both programs, written so that no data is lost.
//
// The GIF is written to a temporary file of a fresh, unpredictable name in the
// directory of the output and renamed over the output name only once it is
// complete. Until then an earlier file of that name stays exactly
// as it was, and a run that stops early, through an error, FatalError's exit
// or a terminating signal, leaves no temporary file behind.
//
// One output is pending at a time per process: CreateOutput, the writes,
// EndGIF on the stream, then CommitOutput or DiscardOutput.
#ifndef QUENDREL_OUTPUT_H_
#define QUENDREL_OUTPUT_H_

#include <cstdint>
#include <cstdio>
#include <vector>

// Opens the temporary file for the output `name` for writing as raw bytes and
// returns its stream, or null (with errno set) when it cannot be made: the
// directory is missing or not writable, or `name` is a directory, another
// non-regular file or an existing file the user may not write. A symbolic
// link is followed: the file it points to is the one replaced.
std::FILE* CreateOutput(const char* name);

// Finishes the pending output after EndGIF closed its stream; `endstatus` is
// what EndGIF returned. On success the finished file stands under its name
// with the permissions a plain create gives it: those of the earlier file it
// replaces, or 0666 less the umask for a new one; the result is true. Otherwise (a write or the
// close failed, or the file cannot be put in place) the temporary file is
// removed, the earlier file is untouched, errno tells why and the result is false.
bool CommitOutput(int endstatus);

// Drops the pending output after its stream was closed: removes the temporary
// file and leaves any earlier file of that name untouched.
void DiscardOutput();

// Writes the finished picture `bytes` to the output's stream and closes it.
// Returns 0 when the writes and the close succeeded, EOF otherwise: the
// `endstatus` that CommitOutput takes.
int WriteOutput(std::FILE* fp, const std::vector<std::uint8_t>& bytes);

#endif  // QUENDREL_OUTPUT_H_
