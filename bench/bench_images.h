// The pictures the GIF benchmarks encode and decode: a 1165 x 859 photo-like
// image of 256 colours, a 1024 x 1024 flat image of 16 colours, a 512 x 512
// image of 256-colour noise, and a 90 x 110 figure on a plain background of
// 256 colours, the size of one frame of an animation. Each is made once, the
// same in every run, both row by row (for giflib) and by columns (for our
// records). Also the clock that side-by-side runs of ours and giflib's code
// are timed by.
#ifndef QUENDREL_BENCH_BENCH_IMAGES_H_
#define QUENDREL_BENCH_BENCH_IMAGES_H_

#include <cstdint>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "agif.h"

using namespace quendrel;

namespace bench {

enum class Kind { kPhoto, kFlat, kNoise, kSprite };

struct Picture {
  int width, height, colors;
  std::vector<std::uint8_t> rows;  // row by row, for giflib
  GIFGlobalStruct* global;         // a screen of the picture's size with its palette
  GIFImageStruct* image;           // the same pixels by columns, on the screen's palette
};

// A figure as an animation frame shows it: background 0 all around, a head,
// a body and two legs in a few colours each, shaded in bands from the light
// side, with a dark outline.
inline std::uint8_t SpriteFill(int x, int y) {
  const int hx = x - 45, hy = y - 22;  // head, radius 14
  if (hx * hx + hy * hy <= 14 * 14) {
    return static_cast<std::uint8_t>(40 + (hx + 14) / 6 + (hy > 6 ? 8 : 0));
  }
  const int bx = x - 45, by = y - 58;  // body, an ellipse 22 x 24
  if (bx * bx * 24 * 24 + by * by * 22 * 22 <= 22 * 22 * 24 * 24) {
    return static_cast<std::uint8_t>(96 + (bx + 22) / 9 + ((x + y) % 11 == 0 ? 16 : 0));
  }
  if (y >= 78 && y < 106 && ((x >= 30 && x < 42) || (x >= 48 && x < 60))) {  // legs
    return static_cast<std::uint8_t>(160 + (x % 12) / 4 + (y >= 100 ? 20 : 0));
  }
  return 0;
}

inline std::uint8_t SpritePixel(int x, int y) {
  const std::uint8_t fill = SpriteFill(x, y);
  if (fill == 0) {
    // Outline: background next to the figure.
    for (const auto& [dx, dy] :
         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      if (SpriteFill(x + dx, y + dy) != 0) {
        return 255;
      }
    }
  }
  return fill;
}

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
    case Kind::kSprite:
      return SpritePixel(x, y);
  }
  return 0;
}

inline Picture MakePicture(Kind kind, int width, int height, int colors) {
  Picture p{width, height, colors, {}, AllocateGlobal(), AllocateImage()};
  p.global->width = static_cast<std::uint16_t>(width);
  p.global->height = static_cast<std::uint16_t>(height);
  p.global->palette = AllocatePalette();
  p.global->palette->totalcolors = static_cast<std::int16_t>(colors);
  for (int i = 0; i < 256; ++i) {
    p.global->palette->color[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 7)};
  }
  p.image->palette = p.global->palette;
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
inline Picture& Sprite() {
  static Picture p = MakePicture(Kind::kSprite, 90, 110, 256);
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
