// Sprite files held in memory: the whole file read once, every frame record
// the size table locates worked out once, and frames handed out as views into
// the bytes.
#include "sprite_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

namespace quendrel {

namespace {

// The header of a frame record: width, height, offx, offy.
constexpr std::size_t kHeaderBytes = 4;
// Bytes read from a file per call; a sprite file is a few hundred kilobytes.
constexpr std::size_t kReadChunk = 64u << 10;

std::int16_t Int16At(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// The bytes from the stream's position to its end, or -1 when the stream
// cannot tell (a pipe). The position is kept.
long RemainingLength(std::FILE* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long end = std::ftell(file);
  if (std::fseek(file, at, SEEK_SET) != 0 || end < at) {
    return -1;
  }
  return end - at;
}

// Fills in the count and the offsets from set->bytes. A table cut short by
// the end of the file locates only its complete entries; a negative size
// leaves every frame behind it unlocated, as nothing says where they start.
void IndexFrames(SpriteSetStruct* set) {
  const std::vector<std::uint8_t>& bytes = set->bytes;
  set->frametotal = bytes.size() >= 2 ? Int16At(bytes.data()) : 0;
  if (set->frametotal < 0) {
    set->frametotal = 0;
  }
  const std::size_t declared = static_cast<std::size_t>(set->frametotal);
  const std::size_t held = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
  const std::size_t entries = declared < held ? declared : held;

  set->offsets.assign(entries, kUnlocated);
  // The records begin after the table the count declares, even when the file
  // ends inside it. At most 32767 sizes of at most 32767 bytes: no overflow.
  std::size_t position = 2 + 2 * declared;
  for (std::size_t k = 0; k < entries; ++k) {
    set->offsets[k] = position;
    const std::int16_t size = Int16At(&bytes[2 + 2 * k]);
    if (size < 0) {
      break;
    }
    position += static_cast<std::size_t>(size);
  }
}

}  // namespace

Status LoadSpriteSet(const std::uint8_t* data, std::size_t size, SpriteSetStruct* set,
                     const SpriteLimitsStruct& limits) {
  if (set == nullptr || (data == nullptr && size != 0)) {
    return Status::kBadArgument;
  }
  if (size > limits.maxbytes) {
    return Status::kLimitExceeded;
  }
  try {
    set->bytes.assign(data, data + size);
    IndexFrames(set);
  } catch (const std::bad_alloc&) {
    *set = SpriteSetStruct{};
    return Status::kOutOfMemory;
  }
  return Status::kOk;
}

Status ReadSpriteSet(std::FILE* file, SpriteSetStruct* set, const SpriteLimitsStruct& limits) {
  if (file == nullptr || set == nullptr) {
    return Status::kBadArgument;
  }
  Status status = Status::kOk;
  try {
    // A file whose length can be learnt is read into storage of that size at
    // once; the reads still go on to the real end, which may lie elsewhere.
    std::vector<std::uint8_t> bytes;
    std::size_t chunk = kReadChunk;
    // A length beyond the limit is left to the reads to confirm: a directory
    // tells a length of its own and then fails to be read.
    if (const long length = RemainingLength(file);
        length >= 0 && static_cast<unsigned long>(length) <= limits.maxbytes) {
      chunk = static_cast<std::size_t>(length) + 1;
    }
    std::size_t got = chunk;
    while (status == Status::kOk && got == chunk) {
      bytes.resize(bytes.size() + chunk);
      got = std::fread(bytes.data() + bytes.size() - chunk, 1, chunk, file);
      bytes.resize(bytes.size() - chunk + got);
      if (bytes.size() > limits.maxbytes) {
        status = Status::kLimitExceeded;
      }
      chunk = std::max(kReadChunk, bytes.size());
    }
    // A short read is the end of the data only when the stream says so: a
    // failing disk or a directory stops the read with the error flag set.
    if (status == Status::kOk && std::ferror(file)) {
      if (errno == 0) {
        errno = EIO;
      }
      status = Status::kIoError;
    }
    if (status == Status::kOk) {
      set->bytes = std::move(bytes);
      IndexFrames(set);
    }
  } catch (const std::bad_alloc&) {
    status = Status::kOutOfMemory;
  }
  if (status != Status::kOk) {
    *set = SpriteSetStruct{};
  }
  return status;
}

Status ReadSpriteSet(const char* filename, SpriteSetStruct* set, const SpriteLimitsStruct& limits) {
  if (filename == nullptr || set == nullptr) {
    return Status::kBadArgument;
  }
  std::FILE* file = std::fopen(filename, "rb");
  if (file == nullptr) {
    const int saved = errno;
    *set = SpriteSetStruct{};
    errno = saved;
    return Status::kIoError;
  }
  errno = 0;
  const Status status = ReadSpriteSet(file, set, limits);
  const int saved = errno;
  std::fclose(file);
  errno = saved;
  return status;
}

FrameState GetSpriteFrame(const SpriteSetStruct& set, int frame, SpriteFrameStruct* out) {
  if (frame < 0 || frame >= set.frametotal) {
    return FrameState::kMissing;
  }
  const auto k = static_cast<std::size_t>(frame);
  if (k >= set.offsets.size() || set.offsets[k] == kUnlocated) {
    return FrameState::kDamaged;
  }
  const std::size_t start = set.offsets[k];
  if (start > set.bytes.size() || set.bytes.size() - start < kHeaderBytes) {
    return FrameState::kDamaged;
  }
  const std::uint8_t* record = set.bytes.data() + start;
  SpriteFrameStruct f;
  f.width = static_cast<std::int8_t>(record[0]);
  f.height = static_cast<std::int8_t>(record[1]);
  f.offx = static_cast<std::int8_t>(record[2]);
  f.offy = static_cast<std::int8_t>(record[3]);
  if (f.width < 0 || f.height < 0) {
    return FrameState::kDamaged;
  }
  // The pixels are read on from the header as far as the file goes; the size
  // entry only says where the next record begins.
  const std::size_t wanted = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
  const std::size_t left = set.bytes.size() - start - kHeaderBytes;
  f.codes = record + kHeaderBytes;
  f.stored = wanted < left ? wanted : left;
  if (out != nullptr) {
    *out = f;
  }
  return FrameState::kPresent;
}

}  // namespace quendrel
