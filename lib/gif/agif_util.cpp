// Palette and image utilities: colour look-up, pixel value exchange and
// replacement, and copying or drawing one image into another. None of them
// touches a stream or consults a palette when moving pixels.

#include <cstdint>

#include "agif.h"

namespace quendrel {

namespace {

// Colour and index arguments are 16-bit; a pixel matches one only when the
// argument lies in 0..255, so a value outside never matches.
bool Matches(std::uint8_t pixel, std::int16_t value) {
  return pixel == value;
}

}  // namespace

void CopyPalette(GIFPaletteStruct* dest, GIFPaletteStruct* src) {
  dest->totalcolors = src->totalcolors;
  dest->sorted = src->sorted;
  for (int n = 0; n < src->totalcolors && n < 256; ++n) {
    dest->color[n] = src->color[n];
  }
}

std::int16_t ClosestColor(GIFPaletteStruct* palette, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue, std::int16_t ignore) {
  // Every entry counts, used or not: a caller asking for a colour that only
  // the padding holds gets the padding entry.
  std::int32_t best_distance = 3 * 255 * 255 + 1;
  std::int16_t best = 0;
  for (std::int16_t n = 0; n < 256; ++n) {
    if (n == ignore) {
      continue;
    }
    const RGBStruct& c = palette->color[n];
    const std::int32_t dr = c.red - red;
    const std::int32_t dg = c.green - green;
    const std::int32_t db = c.blue - blue;
    const std::int32_t distance = dr * dr + dg * dg + db * db;
    if (distance == 0) {
      return n;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = n;
    }
  }
  return best;
}

std::int16_t ExactColor(GIFPaletteStruct* palette, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue) {
  for (std::int16_t n = 0; n < palette->totalcolors && n < 256; ++n) {
    const RGBStruct& c = palette->color[n];
    if (c.red == red && c.green == green && c.blue == blue) {
      return n;
    }
  }
  return -1;
}

void SwapColors(GIFImageStruct* image, std::int16_t first, std::int16_t second) {
  for (unsigned x = 0; x < image->width; ++x) {
    std::uint8_t* column = image->pixels[x];
    for (unsigned y = 0; y < image->height; ++y) {
      if (Matches(column[y], first)) {
        column[y] = static_cast<std::uint8_t>(second);
      } else if (Matches(column[y], second)) {
        column[y] = static_cast<std::uint8_t>(first);
      }
    }
  }
}

void RemapColors(GIFImageStruct* image, std::int16_t oldc, std::int16_t newc) {
  for (unsigned x = 0; x < image->width; ++x) {
    std::uint8_t* column = image->pixels[x];
    for (unsigned y = 0; y < image->height; ++y) {
      if (Matches(column[y], oldc)) {
        column[y] = static_cast<std::uint8_t>(newc);
      }
    }
  }
}

void CopyImage(GIFImageStruct* dest, GIFImageStruct* src, std::uint16_t xoff, std::uint16_t yoff,
               std::uint16_t xlow, std::uint16_t ylow, std::uint16_t xhigh, std::uint16_t yhigh) {
  // Positions are computed in 32 bits so that a window near the 16-bit limit
  // clips instead of wrapping round to column 0.
  for (std::uint32_t x = xlow; x <= xhigh; ++x) {
    const std::uint32_t dx = xoff + x - xlow;
    if (dx >= dest->width) {
      break;
    }
    for (std::uint32_t y = ylow; y <= yhigh; ++y) {
      const std::uint32_t dy = yoff + y - ylow;
      if (dy >= dest->height) {
        break;
      }
      dest->pixels[dx][dy] = src->pixels[x][y];
    }
  }
}

void DrawImage(GIFImageStruct* dest, GIFImageStruct* src) {
  for (std::uint32_t x = 0; x < src->width && x + src->xoff < dest->width; ++x) {
    const std::uint8_t* from = src->pixels[x];
    std::uint8_t* to = dest->pixels[x + src->xoff];
    for (std::uint32_t y = 0; y < src->height && y + src->yoff < dest->height; ++y) {
      if (!Matches(from[y], src->transparent)) {
        to[y + src->yoff] = from[y];
      }
    }
  }
}

}  // namespace quendrel
