#include "fatal.h"

#include <cstdio>
#include <cstdlib>

using quendrel::Status;

void FatalError(const char* msg) {
  std::printf("%s\n", msg);
  std::exit(1);
}

const char* SetWidthMessage(Status status, const quendrel::GIFImageStruct* image) {
  // New columns are allocated only for an image that already has a height;
  // otherwise the column array is the only storage asked for.
  if (status == Status::kOutOfMemory && image != nullptr && image->height > 0) {
    return "Can't Set Width2";
  }
  return "Can't Set Width1";
}

const char* SetHeightMessage(Status status) {
  // Without columns (width 0) there is nothing to give a height to.
  return status == Status::kOutOfMemory ? "Can't Set Height2" : "Can't Set Height1";
}

const char* RenderFailureMessage(Status status, quendrel::RenderStep step) {
  switch (step) {
    case quendrel::RenderStep::kWidth:
      return SetWidthMessage(status, nullptr);  // the width is set first
    case quendrel::RenderStep::kHeight:
      return SetHeightMessage(status);
    default:
      return "Out of memory";
  }
}
