// The three pictures the GIF benchmarks encode and decode: a 1165 x 859
// photo-like image of 256 colours, a 1024 x 1024 flat image of 16 colours and
// a 512 x 512 image of 256-colour noise. Each is made once, the same in every
// run, both row by row (for giflib) and by columns (for our records). Also
// the clock that side-by-side runs of ours and giflib's code are timed by.
#ifndef QUENDREL_BENCH_BENCH_IMAGES_H_
#define QUENDREL_BENCH_BENCH_IMAGES_H_

#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

#include "agif.h"

using namespace quendrel;

namespace bench {

enum class Kind { kPhoto, kFlat, kNoise };

struct Picture {
  int width, height, colors;
  std::vector<std::uint8_t> rows;  // row by row, for giflib
  GIFPaletteStruct palette;
  GIFImageStruct* image;  // the same pixels by columns, for us
};

inline std::uint8_t Pixel(Kind kind, int x, int y, std::mt19937& rng) {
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

inline Picture MakePicture(Kind kind, int width, int height, int colors) {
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

inline Picture& Photo() {
  static Picture p = MakePicture(Kind::kPhoto, 1165, 859, 256);
  return p;
}
inline Picture& Flat() {
  static Picture p = MakePicture(Kind::kFlat, 1024, 1024, 16);
  return p;
}
inline Picture& Noise() {
  static Picture p = MakePicture(Kind::kNoise, 512, 512, 256);
  return p;
}

// The calling thread's processor time in seconds: timing both sides of a
// comparison in turn on this clock lets load from other processes fall on
// both alike.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace bench

#endif  // QUENDREL_BENCH_BENCH_IMAGES_H_
