// The output file of both programs, written so that no data is lost.
//
// Where the kernel offers it the GIF is written to an unnamed file in the
// directory of the output, which gets a name only for the instant between
// linking it and renaming it over the output; elsewhere it is written to a
// temporary file of a fresh, unpredictable name beside the output. Either
// way the output name changes only once the file is complete: until then an
// earlier file of that name stays exactly as it was, and a run that stops
// early, through an error, FatalError's exit or any signal that ends the
// process, leaves no temporary file behind.
//
// A directory that refuses new files (or the replacing of a file in it) while
// the output file itself may be written gets the finished picture written
// into that file in place instead.
//
// One output is pending at a time per process: CreateOutput, the writes,
// EndGIF on the stream, then CommitOutput or DiscardOutput.
#ifndef QUENDREL_OUTPUT_H_
#define QUENDREL_OUTPUT_H_

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Keeps a run independent of its console; called first thing in main. A
// standard descriptor (0-2) that the run was started without is opened on
// /dev/null, so that no file the run opens can take its number and receive
// its messages. A reader of standard output that leaves early cannot end the
// run (SIGPIPE is ignored): the messages that find no reader are lost, the
// picture and the exit status are not.
void GuardStandardStreams();

// Records that the run reads the file `info` (from fstat) under `name`: an
// output name that leads to the same file is refused.
void NoteInput(const char* name, const struct stat& info);

// Opens the temporary file for the output `name` for writing as raw bytes and
// returns its stream, or null (with errno set) when it cannot be made: the
// directory is missing or not writable (and no earlier file of that name may
// be written in place), or `name` is a directory, another non-regular file,
// an existing file the user may not write, or a file that NoteInput recorded.
// A symbolic link is followed: the file it points to is the one replaced.
std::FILE* CreateOutput(const char* name);

// Prints the line for a CreateOutput that failed for `name`:
// "Unable to create file <name>", followed, when the name leads to a file the
// run reads, by ": it is the same file as <input>, which this run reads";
// otherwise the reason, from errno, follows on standard error.
void ReportCreateFailure(const char* name);

// Finishes the pending output after EndGIF closed its stream; `endstatus` is
// what EndGIF returned. On success the finished file stands under its name
// with the permissions a plain create gives it: those of the earlier file it
// replaces, or 0666 less the umask for a new one; the result is true. Otherwise (a write or the
// close failed, or the file cannot be put in place) the temporary file is
// removed, the earlier file is untouched (unless it was being written in
// place and that write failed), errno tells why and the result is false.
bool CommitOutput(int endstatus);

// Drops the pending output after its stream was closed: removes the temporary
// file and leaves any earlier file of that name untouched.
void DiscardOutput();

// Writes the finished picture `bytes` to the output's stream and closes it.
// Returns 0 when the writes and the close succeeded, EOF otherwise: the
// `endstatus` that CommitOutput takes.
int WriteOutput(std::FILE* fp, const std::vector<std::uint8_t>& bytes);

#endif  // QUENDREL_OUTPUT_H_
