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
//
// A stdio stream refills its buffer of a few kilobytes with one system read
// at a time, and image data is taken from it in sub-blocks of at most 255
// bytes. Once the data of an image have proved large, a stream that can seek
// is therefore read ahead in large chunks into a buffer of the caller's (see
// ReadAhead), and what was read beyond the data is given back by seeking
// when the data are done. The stream is left exactly where reading byte by
// byte would have left it, with the same end-of-file and error indicators:
// a read that fails or meets the end ahead of the data only counts once a
// caller's request reaches it.
class ByteSource {
 public:
  explicit ByteSource(std::FILE* fp) : fp_(fp) {}
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // The next byte, or -1 at the end of the data.
  int Get() {
    if (pos_ < size_) {
      return data_[pos_++];
    }
    if (fp_ == nullptr) {
      return -1;
    }
    if (ahead_ == nullptr) {
      const int c = std::getc(fp_);
      return c == EOF ? -1 : c;
    }
    if (!Refill()) {
      reached_end_ = true;
      return -1;
    }
    return data_[pos_++];
  }
  // Up to `size` bytes into `buf`; fewer only at the end of the data.
  std::size_t Read(std::uint8_t* buf, std::size_t size) {
    std::size_t got = 0;
    for (;;) {
      const std::size_t n = std::min(size - got, size_ - pos_);
      if (n > 0) {
        std::memcpy(buf + got, data_ + pos_, n);
      }
      pos_ += n;
      got += n;
      if (got == size || fp_ == nullptr) {
        return got;
      }
      if (ahead_ == nullptr && !StartReadAhead()) {
        const std::size_t read = std::fread(buf + got, 1, size - got, fp_);
        streamed_ += read;
        return got + read;
      }
      if (!Refill()) {
        reached_end_ = true;
        return got;
      }
    }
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
    // Bytes read ahead and not yet taken are still to come.
    return static_cast<std::size_t>(end - here) + (size_ - pos_);
  }
  std::size_t position() const { return pos_; }
  // A stream read failed (as opposed to reaching its end). A failure met
  // only by reading ahead does not count: the data before it may suffice.
  bool error() const {
    return fp_ != nullptr && (ahead_ == nullptr || reached_end_) && std::ferror(fp_) != 0;
  }

  // Lets the stream be read ahead into `buffer` (`capacity` bytes) once
  // kReadAheadAfter bytes have been read through Read. Memory is not read
  // ahead, nor is a stream that cannot tell its position (a pipe or a
  // terminal) or one whose end or an error has been met: such a stream is
  // read as it comes.
  void AllowReadAhead(std::uint8_t* buffer, std::size_t capacity) {
    if (fp_ != nullptr && ahead_ == nullptr) {
      buffer_ = buffer;
      capacity_ = capacity;
      streamed_ = 0;
    }
  }
  // Ends reading ahead: the stream is set back to just after the last byte
  // taken, and indicators set only by reading ahead are cleared. False when
  // the stream cannot be set back; it is then left after the bytes read
  // ahead.
  bool StopReadAhead() {
    buffer_ = nullptr;
    if (ahead_ == nullptr) {
      return true;
    }
    const std::size_t unused = size_ - pos_;
    const long here = start_ + static_cast<long>(taken_ + pos_);
    ahead_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    pos_ = 0;
    if (unused == 0 && (reached_end_ || (std::feof(fp_) == 0 && std::ferror(fp_) == 0))) {
      // The stream is where the last byte taken left it, and its indicators
      // are those the requests met.
      return true;
    }
    if (!reached_end_) {
      std::clearerr(fp_);
    }
    return std::fseek(fp_, here, SEEK_SET) == 0;
  }

 private:
  // Reading ahead costs a few system calls of its own (telling the
  // position, seeking back, reading again what was given back), and a file
  // of many small images would pay them for each: it is only begun after
  // this many bytes of an image's data.
  static constexpr std::size_t kReadAheadAfter = 16384;
  // Chunks start at this size and double up to the size of the buffer, so
  // that what is read beyond the data stays small next to the data read.
  static constexpr std::size_t kFirstChunk = 16384;
  // The size of the C library's buffer, to which its reads are aligned.
  static constexpr std::size_t kBlock = 4096;

  // Begins reading ahead when it is allowed and due. False when the stream
  // is to be read as it comes.
  bool StartReadAhead() {
    if (buffer_ == nullptr || streamed_ < kReadAheadAfter) {
      return false;
    }
    start_ = std::feof(fp_) == 0 && std::ferror(fp_) == 0 ? std::ftell(fp_) : -1;
    if (start_ < 0) {
      buffer_ = nullptr;
      return false;
    }
    ahead_ = buffer_;
    chunk_ = std::min(kFirstChunk, capacity_);
    taken_ = 0;
    reached_end_ = false;
    data_ = ahead_;
    size_ = 0;
    pos_ = 0;
    return true;
  }

  // Replaces the bytes at hand, all taken, with the next chunk of the
  // stream. False when the stream has none left.
  //
  // A chunk ends where the file's blocks of kBlock bytes do. The C
  // library reads its buffer's worth from such a boundary, so the first
  // chunk is what its buffer still holds, and each later one goes to the
  // file in a single read straight into ours instead of one read and the
  // rest through its buffer. (This is only for speed: any size is read
  // right.)
  bool Refill() {
    taken_ += size_;
    pos_ = 0;
    const std::size_t offset =
        static_cast<std::size_t>(start_ + static_cast<long>(taken_)) % kBlock;
    size_ = std::fread(ahead_, 1, chunk_ - offset, fp_);
    chunk_ = std::min(2 * chunk_, capacity_);
    return size_ > 0;
  }

  std::FILE* fp_ = nullptr;
  // The bytes at hand: the memory read from, or the chunk read ahead.
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  // Reading ahead: the buffer it may use (null when it may not), bytes read
  // through Read before it, the buffer in use (null when not reading ahead)
  // and the size of the next chunk.
  std::uint8_t* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t streamed_ = 0;
  std::uint8_t* ahead_ = nullptr;
  std::size_t chunk_ = 0;
  long start_ = 0;            // the stream's position when reading ahead began
  std::size_t taken_ = 0;     // bytes of the chunks before the one at hand
  bool reached_end_ = false;  // a request was cut short by the stream's end or an error
};

// Lets a stream be read ahead for as long as it lives (see ByteSource).
// Stop() reports whether the stream could be set back; the destructor sets
// it back on any other way out.
class ReadAhead {
 public:
  ReadAhead(ByteSource& source, std::uint8_t* buffer, std::size_t capacity) : source_(source) {
    source_.AllowReadAhead(buffer, capacity);
  }
  ~ReadAhead() { static_cast<void>(source_.StopReadAhead()); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  bool Stop() { return source_.StopReadAhead(); }

 private:
  ByteSource& source_;
};

}  // namespace quendrel::gif

#endif  // QUENDREL_GIF_STREAM_H_
