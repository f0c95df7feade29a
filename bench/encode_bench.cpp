// WriteLWZImage next to giflib's encoder (EGifPutLine row by row into
// memory) on the same pixels, in the same run. Both report bytes_per_second
// as pixels encoded per second; compare the two rows of each image.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "agif.h"
#include "gifcode.h"

namespace {

enum class Kind { kPhoto, kFlat, kNoise };

struct Picture {
  int width, height, colors;
  std::vector<std::uint8_t> rows;  // row by row, for giflib
  GIFPaletteStruct palette;
  GIFImageStruct* image;  // the same pixels by columns, for us
};

std::uint8_t Pixel(Kind kind, int x, int y, std::mt19937& rng) {
  switch (kind) {
    case Kind::kPhoto: {
      // Smooth light and shade with a little sensor noise, as a photo
      // reduced to 256 colours looks to the compressor.
      const int base = (x * 3 / 7 + y / 3 + ((x * y) >> 12)) % 240;
      return static_cast<std::uint8_t>(base + static_cast<int>(rng() % 8));
    }
    case Kind::kFlat:
      // Large areas of one colour: bands of 16 colours crossed by blocks.
      return static_cast<std::uint8_t>(((x / 96) + (y / 64) * 3) % 16);
    case Kind::kNoise:
      return static_cast<std::uint8_t>(rng());
  }
  return 0;
}

Picture MakePicture(Kind kind, int width, int height, int colors) {
  Picture p{width, height, colors, {}, {}, AllocateImage()};
  p.palette.totalcolors = static_cast<std::int16_t>(colors);
  for (int i = 0; i < 256; ++i) {
    p.palette.color[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 7)};
  }
  p.image->palette = &p.palette;
  SetImageWidth(p.image, static_cast<std::uint16_t>(width));
  SetImageHeight(p.image, static_cast<std::uint16_t>(height));
  p.rows.resize(static_cast<std::size_t>(width) * height);
  std::mt19937 rng(1234);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t v = Pixel(kind, x, y, rng);
      p.rows[static_cast<std::size_t>(y) * width + x] = v;
      p.image->pixels[x][y] = v;
    }
  }
  return p;
}

Picture& Photo() {
  static Picture p = MakePicture(Kind::kPhoto, 1165, 859, 256);
  return p;
}
Picture& Flat() {
  static Picture p = MakePicture(Kind::kFlat, 1024, 1024, 16);
  return p;
}
Picture& Noise() {
  static Picture p = MakePicture(Kind::kNoise, 512, 512, 256);
  return p;
}

void Report(benchmark::State& state, const Picture& p, std::size_t out_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.width * p.height);
  state.counters["gif_bytes"] = static_cast<double>(out_bytes);
}

void Ours(benchmark::State& state, Picture& (*picture)()) {
  Picture& p = picture();
  // Room for the worst case, 12 bits per pixel plus packet counts.
  std::vector<char> buffer(static_cast<std::size_t>(p.width) * p.height * 2 + 4096);
  std::FILE* fp = fmemopen(buffer.data(), buffer.size(), "wb");
  long written = 0;
  for (auto _ : state) {
    std::rewind(fp);
    WriteLWZImage(p.image, fp);
    written = std::ftell(fp);
  }
  std::fclose(fp);
  Report(state, p, static_cast<std::size_t>(written));
}

int AppendToVector(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

void Giflib(benchmark::State& state, Picture& (*picture)()) {
  Picture& p = picture();
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) {
    colors[i] = {p.palette.color[i].red, p.palette.color[i].green, p.palette.color[i].blue};
  }
  int bits = 1;
  while ((1 << bits) < p.colors) {
    ++bits;
  }
  ColorMapObject* map = GifMakeMapObject(1 << bits, colors.data());
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(p.width) * p.height * 2 + 4096);
  for (auto _ : state) {
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToVector, &error);
    EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map);
    EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
    for (int y = 0; y < p.height; ++y) {
      EGifPutLine(gif, p.rows.data() + static_cast<std::size_t>(y) * p.width, p.width);
    }
    EGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(out.data());
  }
  GifFreeMapObject(map);
  Report(state, p, out.size());
}

BENCHMARK_CAPTURE(Ours, photo_1165x859_256, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Giflib, photo_1165x859_256, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, flat_1024x1024_16, Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Giflib, flat_1024x1024_16, Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, noise_512x512_256, Noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Giflib, noise_512x512_256, Noise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
