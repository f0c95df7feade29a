#include "fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using quendrel::Status;

namespace {

const char* program_name = "quendrel";

}  // namespace

void FatalError(const char* msg) {
  std::printf("%s\n", msg);
  std::exit(1);
}

void FatalError(const char* msg, Status why) {
  std::printf("%s\n", msg);
  Explain(nullptr, why);
  std::exit(1);
}

void SetProgramName(const char* name) {
  program_name = name;
}

void Diagnose(const char* format, ...) {
  std::fflush(stdout);
  // Standard error is unbuffered: each piece goes out as it is formatted,
  // through a buffer on the stack.
  std::fprintf(stderr, "%s: ", program_name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void ExplainError(const char* file, int error) {
  if (error == ENOMEM) {
    Diagnose("out of memory");
  } else if (file != nullptr) {
    Diagnose("%s: %s", file, std::strerror(error));
  } else {
    Diagnose("%s", std::strerror(error));
  }
}

void WarnCutShort(const char* spritefile, int frame) {
  Diagnose("%s: frame %d is cut short; missing pixels drawn as 255", spritefile, frame);
}

void Explain(const char* file, Status status) {
  switch (status) {
    case Status::kOutOfMemory:
      ExplainError(file, ENOMEM);
      break;
    case Status::kIoError:
      ExplainError(file, errno != 0 ? errno : EIO);
      break;
    case Status::kLimitExceeded:
      ExplainError(file, EFBIG);
      break;
    default:
      break;
  }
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
