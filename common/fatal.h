// The programs' one way to stop on an error they cannot go on from.
#ifndef QUENDREL_FATAL_H_
#define QUENDREL_FATAL_H_

#include <cstdint>

#include "agif.h"
#include "render.h"
#include "status.h"

// Prints `msg` and a newline on standard output and exits with status 1
// (open output streams are flushed and closed by the exit, and a pending
// output file is removed by its exit handler).
[[noreturn]] void FatalError(const char* msg);

// The same, and then the reason `why` on standard error (see Explain).
[[noreturn]] void FatalError(const char* msg, quendrel::Status why);

// Lines on standard error, "<program>: <text>", that tell why a run went
// wrong or what it drew in place of missing data. Standard output keeps the
// programs' own messages; it is flushed first, so that where both streams
// reach one file a reason follows the message it explains. None of these
// allocate storage, so they also serve once storage has run out.
void SetProgramName(const char* name);
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<program>: <file>: <the system's text for error>", or "<program>: out of
// memory" for ENOMEM.
void ExplainError(const char* file, int error);

// The warning for a frame of `spritefile` whose pixels the file ends inside:
// "<file>: frame <frame> is cut short; missing pixels drawn as 255".
void WarnCutShort(const char* spritefile, int frame);

// The reason a read of `file` (or anything else, `file` may be null) failed
// with `status`: out of memory, the system's text for errno after a failed
// read, or "File too large" for a file over the size limit. Nothing for the
// other statuses, whose messages on standard output say it all.
void Explain(const char* file, quendrel::Status status);

// The lines the programs print when sizing an image fails: "Can't Set
// Width1" for a column array that could not be had (or a width of 0),
// "Can't Set Width2" for a column, and "Can't Set Height1" / "Can't Set
// Height2" alike for the height. `image` is the image as the failed call
// left it, unchanged.
const char* SetWidthMessage(quendrel::Status status, const quendrel::GIFImageStruct* image);
const char* SetHeightMessage(quendrel::Status status);

// The line for a rendering call that failed at `step`: the sizing lines
// above for the image's width (of an image without height) and height,
// "Out of memory" otherwise.
const char* RenderFailureMessage(quendrel::Status status, quendrel::RenderStep step);

#endif  // QUENDREL_FATAL_H_
