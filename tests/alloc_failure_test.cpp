// Running out of storage at every allocation the library makes: each one is
// failed in turn, and the call must come back with kOutOfMemory, leave its
// records and vectors as they were (or, for the reader, keep what it read),
// release everything it took, and let the process go on. The test counts
// and fails allocations by standing in for the C library's allocator in
// this executable (glibc keeps its own under __libc_*), so it is not built
// with the sanitizers, which stand in for the allocator themselves.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "agif.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* ptr, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* ptr);
}

namespace {

// The allocator's bookkeeping. Only this test's thread allocates while a
// scenario runs.
struct Ledger {
  bool armed = false;     // count (and maybe fail) allocations
  long countdown = 0;     // fail the allocation that brings this to 0
  bool failed = false;    // an allocation was failed
  long live = 0;          // blocks held, counted whether armed or not
  std::size_t bytes = 0;  // bytes held
  std::size_t peak = 0;   // most bytes held since the last reset
};
Ledger ledger;

bool FailThisOne() {
  if (!ledger.armed || ledger.failed) {
    return false;
  }
  if (--ledger.countdown == 0) {
    ledger.failed = true;
    return true;
  }
  return false;
}

void* Took(void* p) {
  if (p != nullptr) {
    ++ledger.live;
    ledger.bytes += malloc_usable_size(p);
    ledger.peak = std::max(ledger.peak, ledger.bytes);
  }
  return p;
}

void Gave(void* p) {
  if (p != nullptr) {
    --ledger.live;
    ledger.bytes -= malloc_usable_size(p);
  }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return Took(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return Took(__libc_calloc(count, size));
}

void* realloc(void* ptr, std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  Gave(ptr);
  void* p = __libc_realloc(ptr, size);
  if (p == nullptr && ptr != nullptr && size > 0) {
    Took(ptr);  // the old block stays
    return nullptr;
  }
  return Took(p);
}

void free(void* ptr) {
  Gave(ptr);
  __libc_free(ptr);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return Took(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) {
    return ENOMEM;
  }
  *out = p;
  return 0;
}

}  // extern "C"

using namespace quendrel;

namespace {

struct Outcome {
  Status status = Status::kOk;
  bool unchanged = true;  // what a failed call must leave alone was left alone
};

// A screen of 256 colours with two 40 x 30 images, the second with a local
// table, written with the stream-independent memory form.
std::vector<std::uint8_t> Picture() {
  std::vector<std::uint8_t> file;
  GIFGlobalStruct* global = AllocateGlobal();
  global->width = 40;
  global->height = 30;
  global->palette = AllocatePalette();
  global->palette->totalcolors = 256;
  GIFPaletteStruct* local = AllocatePalette();
  local->totalcolors = 16;
  GIFImageStruct* image = AllocateImage();
  SetImageWidth(image, 40);
  SetImageHeight(image, 30);
  WriteGlobal(global, &file);
  WriteNSLoop(0, &file);
  for (GIFPaletteStruct* palette : {global->palette, local}) {
    image->palette = palette;
    for (unsigned x = 0; x < 40; ++x) {
      for (unsigned y = 0; y < 30; ++y) {
        image->pixels[x][y] = static_cast<std::uint8_t>((x * y + x) % palette->totalcolors);
      }
    }
    WriteImage(global, image, &file);
  }
  const std::uint8_t comment[] = {0x21, 0xFE, 2, 'o', 'k', 0};
  file.insert(file.end(), comment, comment + sizeof comment);
  EndGIF(&file);
  DeallocateImage(image);
  DeallocatePalette(local);
  DeallocateGlobal(global);
  return file;
}

// Reads the whole picture from memory and releases everything.
Outcome ReadAll(const std::vector<std::uint8_t>& file, const GIFLimitsStruct& limits) {
  Outcome outcome;
  auto* reader = new GIFReaderStruct;  // made before the count starts
  reader->limits = limits;
  reader->comments.reserve(4);
  reader->applications.reserve(4);
  GIFGlobalStruct* global = nullptr;
  ledger.armed = true;
  ReadGIF(&global, file.data(), file.size(), reader);
  GIFImageStruct* images[4] = {};
  int count = 0;
  while (count < 4 && (images[count] = ReadImage(global, reader)) != nullptr) {
    ++count;
  }
  ledger.armed = false;
  for (int i = 0; i < count; ++i) {
    if (images[i]->palette != global->palette) {
      DeallocatePalette(images[i]->palette);
    }
    DeallocateImage(images[i]);
  }
  DeallocateGlobal(global);
  outcome.status = reader->status;
  if (reader->status == Status::kOk) {
    outcome.unchanged = count == 2;  // a complete reading has both images
  }
  delete reader;
  return outcome;
}

// Writes the picture into a vector that already holds bytes, one call at a
// time; the first failing call must leave the vector as it was.
Outcome WriteAll() {
  Outcome outcome;
  GIFGlobalStruct* global = AllocateGlobal();
  global->width = 64;
  global->height = 64;
  global->palette = AllocatePalette();
  global->palette->totalcolors = 256;
  GIFImageStruct* image = AllocateImage();
  SetImageWidth(image, 64);
  SetImageHeight(image, 64);
  image->palette = global->palette;
  for (unsigned x = 0; x < 64; ++x) {
    for (unsigned y = 0; y < 64; ++y) {
      image->pixels[x][y] = static_cast<std::uint8_t>(x ^ (y * 3));
    }
  }
  auto* out = new std::vector<std::uint8_t>(5, 0xEE);
  ledger.armed = true;
  for (int step = 0; step < 4 && outcome.status == Status::kOk; ++step) {
    ledger.armed = false;
    const std::vector<std::uint8_t> before = *out;
    ledger.armed = true;
    switch (step) {
      case 0:
        outcome.status = WriteGlobal(global, out);
        break;
      case 1:
        outcome.status = WriteNSLoop(0, out);
        break;
      case 2:
        outcome.status = WriteImage(global, image, out);
        break;
      default:
        outcome.status = EndGIF(out);
    }
    if (outcome.status != Status::kOk) {
      outcome.unchanged = *out == before;
    }
  }
  ledger.armed = false;
  delete out;
  DeallocateImage(image);
  DeallocateGlobal(global);
  return outcome;
}

// Sizes a 90 x 110 image and then changes both sizes.
Outcome Resize() {
  Outcome outcome;
  GIFImageStruct* image = AllocateImage();
  ledger.armed = true;
  const std::uint16_t sizes[][2] = {{90, 110}, {120, 110}, {120, 130}, {60, 40}};
  for (const auto& size : sizes) {
    const unsigned width = image->width;
    const unsigned height = image->height;
    std::uint8_t** const pixels = image->pixels;
    outcome.status = SetImageWidth(image, size[0]);
    if (outcome.status == Status::kOk) {
      outcome.status = SetImageHeight(image, size[1]);
    }
    if (outcome.status != Status::kOk) {
      // A failed width leaves everything; a failed height, the new width.
      outcome.unchanged =
          image->height == height &&
          (image->width == width ? image->pixels == pixels : image->width == size[0]);
      break;
    }
  }
  ledger.armed = false;
  DeallocateImage(image);
  return outcome;
}

TEST(OutOfMemory, EveryAllocationFailsInTurnAndTheCallsReportIt) {
  const std::vector<std::uint8_t> file = Picture();
  struct Case {
    const char* name;
    Outcome (*run)(const std::vector<std::uint8_t>&);
  };
  const Case cases[] = {
      {"ReadFromMemory", [](const std::vector<std::uint8_t>& f) { return ReadAll(f, {}); }},
      {"WriteIntoMemory", [](const std::vector<std::uint8_t>&) { return WriteAll(); }},
      {"ResizeImage", [](const std::vector<std::uint8_t>&) { return Resize(); }},
  };
  for (const Case& c : cases) {
    int failures = 0;
    for (long n = 1;; ++n) {
      ledger.countdown = n;
      ledger.failed = false;
      const long live = ledger.live;
      const Outcome outcome = c.run(file);
      EXPECT_EQ(ledger.live, live)
          << c.name << ": blocks leaked with allocation " << n << " failed";
      EXPECT_TRUE(outcome.unchanged) << c.name << ", allocation " << n;
      if (!ledger.failed) {
        EXPECT_EQ(outcome.status, Status::kOk) << c.name;
        break;
      }
      ++failures;
      EXPECT_EQ(outcome.status, Status::kOutOfMemory)
          << c.name << ", allocation " << n << ": " << StatusMessage(outcome.status);
      ASSERT_LT(n, 100000) << c.name;
    }
    EXPECT_GT(failures, 0) << c.name << " allocated nothing";
    std::printf("%s: %d allocations failed in turn\n", c.name, failures);
  }
}

TEST(OutOfMemory, AGigapixelClaimCostsNoStorage) {
  // 35 bytes claiming 65535 x 65535, with the default limits and with the
  // pixel limit lifted: refused before any pixel storage is asked for.
  std::vector<std::uint8_t> file = {
      'G',  'I',  'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
      0xFF, 0x2C, 0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
  GIFLimitsStruct lifted;
  lifted.maxpixels = std::numeric_limits<std::uint64_t>::max();
  for (const GIFLimitsStruct& limits : {GIFLimitsStruct{}, lifted}) {
    ledger.countdown = 0;
    ledger.failed = false;
    const std::size_t before = ledger.bytes;
    ledger.peak = before;
    const Outcome outcome = ReadAll(file, limits);
    EXPECT_NE(outcome.status, Status::kOk);
    EXPECT_LT(ledger.peak - before, std::size_t{1} << 20);
  }
}

}  // namespace
