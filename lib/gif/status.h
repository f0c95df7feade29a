// The outcome of a library call. Every operation that can fail returns one of
// these; none of them ends the process or prints.
#ifndef QUENDREL_STATUS_H_
#define QUENDREL_STATUS_H_

#include <cstdint>

namespace quendrel {

enum class Status : std::uint8_t {
  kOk,
  kOutOfMemory,    // storage could not be obtained
  kTruncated,      // the data ends before what it announces
  kCorruptData,    // the data breaks the format's rules
  kLimitExceeded,  // a size or count is beyond the caller's limits
  kBadArgument,    // the caller passed something the call cannot take
  kIoError,        // reading or writing a stream failed (errno tells why)
};

// A short lower-case phrase for each status ("out of memory", ...). Never null.
constexpr const char* StatusMessage(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kOutOfMemory:
      return "out of memory";
    case Status::kTruncated:
      return "data cut short";
    case Status::kCorruptData:
      return "corrupt data";
    case Status::kLimitExceeded:
      return "size beyond the limits";
    case Status::kBadArgument:
      return "bad argument";
    case Status::kIoError:
      return "input/output error";
  }
  return "unknown status";
}

}  // namespace quendrel

#endif  // QUENDREL_STATUS_H_
