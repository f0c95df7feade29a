// Our writer next to giflib's encoder (EGifPutLine row by row) on the same
// pixels, in the same run: each writes a whole one-image GIF into memory,
// header, screen, colour table, image and trailer. Ours/ and Giflib/ report
// bytes_per_second as pixels encoded per second; Ratio/ runs both in turn
// and reports giflib's time over ours as `speedup`, the figure least moved
// by other load on the machine.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "agif.h"
#include "bench_images.h"

using namespace quendrel;

namespace {

using bench::Flat;
using bench::Noise;
using bench::Photo;
using bench::Picture;
using bench::Sprite;
using bench::ThreadSeconds;

void Report(benchmark::State& state, const Picture& p, std::size_t out_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.width * p.height);
  state.counters["gif_bytes"] = static_cast<double>(out_bytes);
}

// Our side: a whole GIF into a byte vector, with the vector forms of the
// writer.
class OurEncoder {
 public:
  explicit OurEncoder(const Picture& p) {
    out_.reserve(static_cast<std::size_t>(p.width) * p.height * 2 + 4096);
  }
  std::size_t Encode(const Picture& p) {
    out_.clear();
    if (WriteGlobal(p.global, &out_) != Status::kOk ||
        WriteImage(p.global, p.image, &out_) != Status::kOk || EndGIF(&out_) != Status::kOk) {
      std::abort();
    }
    benchmark::DoNotOptimize(out_.data());
    return out_.size();
  }

 private:
  std::vector<std::uint8_t> out_;
};

int AppendToVector(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

// giflib's side: a whole one-image GIF into memory, row by row.
class GiflibEncoder {
 public:
  explicit GiflibEncoder(const Picture& p) {
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i) {
      const RGBStruct& c = p.global->palette->color[i];
      colors[i] = {c.red, c.green, c.blue};
    }
    while ((1 << bits_) < p.colors) {
      ++bits_;
    }
    map_ = GifMakeMapObject(1 << bits_, colors.data());
    out_.reserve(static_cast<std::size_t>(p.width) * p.height * 2 + 4096);
  }
  ~GiflibEncoder() { GifFreeMapObject(map_); }
  std::size_t Encode(Picture& p) {
    out_.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out_, AppendToVector, &error);
    EGifPutScreenDesc(gif, p.width, p.height, bits_, 0, map_);
    EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
    for (int y = 0; y < p.height; ++y) {
      EGifPutLine(gif, p.rows.data() + static_cast<std::size_t>(y) * p.width, p.width);
    }
    EGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(out_.data());
    return out_.size();
  }

 private:
  int bits_ = 1;
  ColorMapObject* map_ = nullptr;
  std::vector<std::uint8_t> out_;
};

void Ours(benchmark::State& state, Picture& (*picture)()) {
  Picture& p = picture();
  OurEncoder ours(p);
  std::size_t written = 0;
  for (auto _ : state) {
    written = ours.Encode(p);
  }
  Report(state, p, written);
}

void Giflib(benchmark::State& state, Picture& (*picture)()) {
  Picture& p = picture();
  GiflibEncoder giflib(p);
  std::size_t written = 0;
  for (auto _ : state) {
    written = giflib.Encode(p);
  }
  Report(state, p, written);
}

// Both encoders in turn within each iteration, each timed on the thread's
// processor clock, so that load from other processes falls on both alike.
// `speedup` is giflib's time over ours: 2 means ours is twice as fast.
void Ratio(benchmark::State& state, Picture& (*picture)()) {
  Picture& p = picture();
  OurEncoder ours(p);
  GiflibEncoder giflib(p);
  double ours_seconds = 0, giflib_seconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    ours.Encode(p);
    const double t1 = ThreadSeconds();
    giflib.Encode(p);
    const double t2 = ThreadSeconds();
    ours_seconds += t1 - t0;
    giflib_seconds += t2 - t1;
  }
  state.counters["speedup"] = giflib_seconds / ours_seconds;
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_seconds * 1e3 / n;
  state.counters["giflib_ms"] = giflib_seconds * 1e3 / n;
}

BENCHMARK_CAPTURE(Ours, photo_1165x859_256, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Giflib, photo_1165x859_256, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, flat_1024x1024_16, Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Giflib, flat_1024x1024_16, Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, noise_512x512_256, Noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Giflib, noise_512x512_256, Noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, sprite_90x110_256, Sprite)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Giflib, sprite_90x110_256, Sprite)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ratio, photo_1165x859_256, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratio, flat_1024x1024_16, Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratio, noise_512x512_256, Noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratio, sprite_90x110_256, Sprite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
