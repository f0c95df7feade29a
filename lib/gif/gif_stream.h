// Where the writer's bytes go and where the reader's come from: a stdio
// stream or memory, behind one small interface, so that the block code and
// the LZW coder are written once for both. Internal to the library.
#ifndef QUENDREL_GIF_STREAM_H_
#define QUENDREL_GIF_STREAM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "status.h"

namespace quendrel::gif {

// Appends bytes to a stdio stream or to the end of a vector. The first
// failure is kept (kIoError for a short write, kOutOfMemory when the vector
// cannot grow); writes after it are dropped.
class ByteSink {
 public:
  explicit ByteSink(std::FILE* fp) : fp_(fp) {}
  explicit ByteSink(std::vector<std::uint8_t>* out) : out_(out) {}

  void Put(const std::uint8_t* data, std::size_t size) {
    if (status_ != Status::kOk || size == 0) {
      return;
    }
    if (fp_ != nullptr) {
      if (std::fwrite(data, 1, size, fp_) != size) {
        status_ = Status::kIoError;
      }
      return;
    }
    try {
      out_->insert(out_->end(), data, data + size);
    } catch (const std::bad_alloc&) {
      status_ = Status::kOutOfMemory;
    } catch (const std::length_error&) {
      status_ = Status::kOutOfMemory;
    }
  }
  void Byte(std::uint8_t byte) { Put(&byte, 1); }
  void Word(std::uint16_t word) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF),
                                   static_cast<std::uint8_t>(word >> 8)};
    Put(bytes, sizeof bytes);
  }
  // Hands buffered bytes of a stdio stream on to the system.
  void Flush() {
    if (fp_ != nullptr && status_ == Status::kOk && std::fflush(fp_) != 0) {
      status_ = Status::kIoError;
    }
  }
  Status status() const { return status_; }

 private:
  std::FILE* fp_ = nullptr;
  std::vector<std::uint8_t>* out_ = nullptr;
  Status status_ = Status::kOk;
};

// Reads bytes from a stdio stream or from a span of memory. The end of the
// data and a read error look alike to the callers that take bytes (they get
// fewer than they asked for); `error()` tells them apart afterwards.
class ByteSource {
 public:
  explicit ByteSource(std::FILE* fp) : fp_(fp) {}
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next byte, or -1 at the end of the data.
  int Get() {
    if (fp_ != nullptr) {
      const int c = std::getc(fp_);
      return c == EOF ? -1 : c;
    }
    return pos_ < size_ ? data_[pos_++] : -1;
  }
  // Up to `size` bytes into `buf`; fewer only at the end of the data.
  std::size_t Read(std::uint8_t* buf, std::size_t size) {
    if (fp_ != nullptr) {
      return std::fread(buf, 1, size, fp_);
    }
    const std::size_t n = std::min(size, size_ - pos_);
    if (n > 0) {
      std::memcpy(buf, data_ + pos_, n);
    }
    pos_ += n;
    return n;
  }
  // Bytes still to come, or `unknown` when that cannot be told (a pipe). A
  // stream is measured by seeking to its end and back.
  std::size_t Remaining(std::size_t unknown) const {
    if (fp_ == nullptr) {
      return size_ - pos_;
    }
    const long here = std::ftell(fp_);
    if (here < 0 || std::fseek(fp_, 0, SEEK_END) != 0) {
      return unknown;
    }
    const long end = std::ftell(fp_);
    if (std::fseek(fp_, here, SEEK_SET) != 0 || end < here) {
      return unknown;
    }
    return static_cast<std::size_t>(end - here);
  }
  std::size_t position() const { return pos_; }
  // A stream read failed (as opposed to reaching its end).
  bool error() const { return fp_ != nullptr && std::ferror(fp_) != 0; }

 private:
  std::FILE* fp_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace quendrel::gif

#endif  // QUENDREL_GIF_STREAM_H_
