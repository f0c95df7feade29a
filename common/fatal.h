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
