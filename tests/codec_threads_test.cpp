// The GIF codec from 8 threads at once: every thread writes and reads back
// the same set of pictures (in its own order) while the others do, and each
// result must equal the one made alone. Run under ThreadSanitizer too,
// which reports any state the calls share behind the caller's back.
//
// A job is any function that makes bytes from nothing but its own inputs;
// more kinds of work join the run by adding jobs to the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agif.h"

using namespace quendrel;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;

using Bytes = std::vector<std::uint8_t>;

struct Job {
  std::string name;
  std::function<Bytes()> run;
};

// Runs every job alone, then from kThreads threads at once, each thread
// taking all jobs kRounds times in an order of its own; every result must
// equal the job's result alone.
void ExpectSameFromManyThreads(const std::vector<Job>& jobs) {
  std::vector<Bytes> alone;
  for (const Job& job : jobs) {
    alone.push_back(job.run());
    ASSERT_FALSE(alone.back().empty()) << job.name;
  }
  // Which job differed, per thread; written by that thread only.
  std::vector<std::vector<std::string>> differed(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::size_t> order(jobs.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
      }
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int round = 0; round < kRounds; ++round) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i : order) {
          if (jobs[i].run() != alone[i]) {
            differed[static_cast<std::size_t>(t)].push_back(jobs[i].name);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(differed[static_cast<std::size_t>(t)].empty())
        << "thread " << t << " got other bytes for "
        << differed[static_cast<std::size_t>(t)].front();
  }
}

enum class Kind { kNoise, kRuns, kGradient };

// A picture made only from its arguments: screen, palette and one image.
struct Picture {
  GIFGlobalStruct* global;
  GIFImageStruct* image;
  Picture(Kind kind, std::uint16_t width, std::uint16_t height, int colours, bool interlace) {
    global = AllocateGlobal();
    global->width = width;
    global->height = height;
    global->palette = AllocatePalette();
    global->palette->totalcolors = static_cast<std::int16_t>(colours);
    for (int n = 0; n < 256; ++n) {
      global->palette->color[n] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n / 2),
                                   static_cast<std::uint8_t>(255 - n)};
    }
    image = AllocateImage();
    image->palette = global->palette;
    image->interlace = interlace ? 1 : 0;
    SetImageWidth(image, width);
    SetImageHeight(image, height);
    std::mt19937 rng(width * 7919u + height);
    for (unsigned x = 0; x < width; ++x) {
      for (unsigned y = 0; y < height; ++y) {
        unsigned v = 0;
        switch (kind) {
          case Kind::kNoise:
            v = rng();
            break;
          case Kind::kRuns:
            v = (x / 13 + y / 7) * 5;
            break;
          case Kind::kGradient:
            v = x + y / 3 + rng() % 3;
            break;
        }
        image->pixels[x][y] = static_cast<std::uint8_t>(v % static_cast<unsigned>(colours));
      }
    }
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    DeallocateImage(image);
    DeallocateGlobal(global);
  }
};

// The whole GIF of a picture, written into memory.
Bytes Write(Kind kind, std::uint16_t width, std::uint16_t height, int colours, bool interlace) {
  const Picture p(kind, width, height, colours, interlace);
  Bytes gif;
  if (WriteGlobal(p.global, &gif) != Status::kOk || WriteNSLoop(0, &gif) != Status::kOk ||
      WriteImage(p.global, p.image, &gif) != Status::kOk || EndGIF(&gif) != Status::kOk) {
    return {};
  }
  return gif;
}

// The GIF read back from memory: the status, then every image's size and
// pixels row by row.
Bytes Read(const Bytes& gif) {
  GIFReaderStruct reader;
  GIFGlobalStruct* global = nullptr;
  ReadGIF(&global, gif.data(), gif.size(), &reader);
  Bytes out;
  while (GIFImageStruct* image = ReadImage(global, &reader)) {
    out.push_back(static_cast<std::uint8_t>(image->width));
    out.push_back(static_cast<std::uint8_t>(image->height));
    for (unsigned y = 0; y < image->height; ++y) {
      for (unsigned x = 0; x < image->width; ++x) {
        out.push_back(image->pixels[x][y]);
      }
    }
    DeallocateImage(image);
  }
  DeallocateGlobal(global);
  out.push_back(static_cast<std::uint8_t>(reader.status));
  return out;
}

TEST(Threads, CodecFromEightThreadsMatchesTheCodecAlone) {
  struct Shape {
    Kind kind;
    std::uint16_t width, height;
    int colours;
    bool interlace;
  };
  // Small frames, ones long enough to fill the string table (and clear it),
  // few colours and many, interlaced or not.
  const Shape shapes[] = {
      {Kind::kRuns, 90, 110, 256, false},     {Kind::kNoise, 160, 120, 256, false},
      {Kind::kGradient, 300, 200, 256, true}, {Kind::kNoise, 97, 61, 16, true},
      {Kind::kRuns, 64, 64, 4, false},        {Kind::kGradient, 1, 1, 2, false},
  };
  std::vector<Job> jobs;
  for (const Shape& s : shapes) {
    const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                             std::to_string(s.colours) + (s.interlace ? "i" : "");
    jobs.push_back({"write " + name,
                    [s] { return Write(s.kind, s.width, s.height, s.colours, s.interlace); }});
    // Reading works on a GIF made once, before the threads start.
    const Bytes gif = Write(s.kind, s.width, s.height, s.colours, s.interlace);
    jobs.push_back({"read " + name, [gif] { return Read(gif); }});
    // A cut-short copy exercises the damaged-data paths at the same time.
    const Bytes cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(gif.size() * 2 / 3));
    jobs.push_back({"read cut " + name, [cut] { return Read(cut); }});
  }
  ExpectSameFromManyThreads(jobs);
}

}  // namespace
