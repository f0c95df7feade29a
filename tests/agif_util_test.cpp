/*
 * Tests the palette and pixel helpers: copying palettes, finding the closest and the exact colour,
 * swapping and remapping pixel values, and copying or drawing one image onto another. Bright16 and
 * Numbered build fixtures whose every entry or pixel is known. Each test then checks every entry
 * or pixel against a model computed inside the test, so clipping, ties and out-of-range arguments
 * are covered case by case.
 */
#include <gtest/gtest.h>

#include <memory>

#include "agif.h"
#include "gif_bytes.h"

using namespace quendrel;

namespace {

using testgif::ImagePtr;
using testgif::SizedImage;

using testutil::PalettePtr;

// A 16-colour palette whose used entries are bright, and whose unused
// entries 16..255 are black as AllocatePalette leaves them.
PalettePtr Bright16() {
  // Used entries are (100 + 9n, 200, 250 - 3n), all far from black, which lets unused black
  // entries win ClosestColor for dark colours.
  PalettePtr palette(AllocatePalette());
  palette->totalcolors = 16;
  for (int n = 0; n < 16; ++n) {
    palette->color[n] = RGBStruct{static_cast<std::uint8_t>(100 + n * 9), 200,
                                  static_cast<std::uint8_t>(250 - n * 3)};
  }
  return palette;
}

// Each pixel tells its own place: column x, row y holds x * 16 + y.
ImagePtr Numbered(std::uint16_t width, std::uint16_t height) {
  // The value wraps as a byte, so it can repeat. In a 20 by 12 image, column 17 row 2 gives 274,
  // which stores 18, the same value as column 1 row 2.
  ImagePtr image = SizedImage(width, height);
  for (unsigned x = 0; x < width; ++x) {
    for (unsigned y = 0; y < height; ++y) {
      image->pixels[x][y] = static_cast<std::uint8_t>(x * 16 + y);
    }
  }
  return image;
}

TEST(CopyPalette, CopiesTheUsedEntriesOnly) {
  PalettePtr src = Bright16();
  src->sorted = 1;
  PalettePtr dest(AllocatePalette());
  for (RGBStruct& c : dest->color) {
    c = RGBStruct{1, 2, 3};
  }
  // Only totalcolors, sorted and the first 16 entries are copied; entries 16 to 255 keep (1, 2,
  // 3).
  CopyPalette(dest.get(), src.get());
  EXPECT_EQ(dest->totalcolors, 16);
  EXPECT_EQ(dest->sorted, 1);
  for (int n = 0; n < 256; ++n) {
    const RGBStruct want = n < 16 ? src->color[n] : RGBStruct{1, 2, 3};
    EXPECT_EQ(dest->color[n].red, want.red) << n;
    EXPECT_EQ(dest->color[n].green, want.green) << n;
    EXPECT_EQ(dest->color[n].blue, want.blue) << n;
  }
}

TEST(ClosestColor, ExactTiesIgnoreAndUnusedEntries) {
  PalettePtr palette = Bright16();
  // Entries 5 and 9 are identical to make an exact tie, and entries 3 and 7 differ by 4 in blue.
  palette->color[5] = palette->color[9] = RGBStruct{10, 20, 30};
  palette->color[3] = RGBStruct{50, 60, 70};
  palette->color[7] = RGBStruct{50, 60, 74};
  struct Case {
    const char* name;
    RGBStruct colour;
    std::int16_t ignore;
    std::int16_t expected;
  };
  // {50,60,72} is 2 away from both entry 3 and entry 7, so the lower index wins. {50,60,73} is 3
  // from entry 3 and 1 from entry 7, so entry 7 wins.
  const Case cases[] = {
      {"FirstExactMatch", {10, 20, 30}, -1, 5},
      {"IgnoredMatchGivesTheNext", {10, 20, 30}, 5, 9},
      {"IgnoreOutsideTheTableSkipsNothing", {10, 20, 30}, 300, 5},
      {"EqualDistanceGivesTheLowerIndex", {50, 60, 72}, -1, 3},
      {"NearestWins", {50, 60, 73}, -1, 7},
      // Entry 16 is unused but black, and nearer than every used entry.
      {"UnusedEntriesCount", {1, 1, 1}, -1, 16},
      {"IgnoringEntry16GivesEntry17", {1, 1, 1}, 16, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClosestColor(palette.get(), c.colour.red, c.colour.green, c.colour.blue, c.ignore),
              c.expected);
  }
}

TEST(ExactColor, LooksAtUsedEntriesOnly) {
  PalettePtr palette = Bright16();
  palette->color[4] = palette->color[12] = RGBStruct{7, 8, 9};
  EXPECT_EQ(ExactColor(palette.get(), 7, 8, 9), 4);
  // Black exists only in unused entries, so ExactColor finds nothing for it.
  EXPECT_EQ(ExactColor(palette.get(), 0, 0, 0), -1);  // only unused entries are black
  palette->totalcolors = 0;
  EXPECT_EQ(ExactColor(palette.get(), 7, 8, 9), -1);
}

TEST(SwapAndRemap, ChangeOnlyMatchingValues) {
  struct Case {
    const char* name;
    bool swap;
    std::int16_t a;
    std::int16_t b;
  };
  // `a` and `b` are compared as whole integers against byte pixels. So 259 and -253 match no
  // pixel, although both truncate to 3, and swapping 3 with 259 writes the byte 3 back over each
  // 3.
  const Case cases[] = {
      {"SwapExchanges", true, 3, 17},
      {"SwapSameValueChangesNothing", true, 3, 3},
      {"SwapWithValueOutOfRange", true, 3, 259},
      {"RemapReplaces", false, 3, 17},
      {"RemapSameValueChangesNothing", false, 17, 17},
      {"RemapNegativeMatchesNothing", false, -253, 4},
      {"RemapAbove255MatchesNothing", false, 259, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image = Numbered(3, 5);  // holds 3 at (0, 3) and 17 at (1, 1)
    ImagePtr before = Numbered(3, 5);
    if (c.swap) {
      SwapColors(image.get(), c.a, c.b);
    } else {
      RemapColors(image.get(), c.a, c.b);
    }
    for (unsigned x = 0; x < 3; ++x) {
      for (unsigned y = 0; y < 5; ++y) {
        const int old = before->pixels[x][y];
        // The model: a pixel equal to `a` becomes `b` cast to a byte. In a swap, a pixel equal to
        // `b` also becomes `a`.
        int want = old;
        if (old == c.a) {
          want = static_cast<std::uint8_t>(c.b);
        } else if (c.swap && old == c.b) {
          want = static_cast<std::uint8_t>(c.a);
        }
        EXPECT_EQ(image->pixels[x][y], want) << x << "," << y;
      }
    }
  }
}

// Copies and draws onto a blank destination, then compares every pixel with
// where it should have come from.
TEST(CopyImage, CopiesTheWindowClippedToTheDestination) {
  struct Case {
    const char* name;
    std::uint16_t xoff, yoff, xlow, ylow, xhigh, yhigh;
  };
  // The high corner is inclusive. ClippedBottom puts 10 rows at row 105 of 110, so 5 are copied;
  // EmptyWhenLowAboveHigh copies nothing.
  const Case cases[] = {
      {"Inside", 2, 3, 1, 1, 4, 2},
      {"ClippedRight", 85, 0, 0, 0, 9, 9},  // 10 columns to column 85 of 90: 5 copied
      {"ClippedBottom", 0, 105, 0, 0, 9, 9},
      {"EmptyWhenLowAboveHigh", 0, 0, 5, 0, 4, 9},
      {"OffsetsNearTheLimitDoNotWrap", 65535, 65535, 0, 0, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr src = Numbered(10, 10);
    ImagePtr dest = SizedImage(90, 110, 0xFF);
    CopyImage(dest.get(), src.get(), c.xoff, c.yoff, c.xlow, c.ylow, c.xhigh, c.yhigh);
    for (unsigned x = 0; x < 90; ++x) {
      for (unsigned y = 0; y < 110; ++y) {
        // Long arithmetic keeps the model from wrapping at offsets near 65535, where it expects
        // nothing drawn. A dest pixel written there shows up as a mismatch.
        const long sx = static_cast<long>(x) - c.xoff + c.xlow;
        const long sy = static_cast<long>(y) - c.yoff + c.ylow;
        // sx >= xlow and sy >= ylow follow from the offset checks, so the model needs no separate
        // test for them.
        const bool inside = x >= c.xoff && y >= c.yoff && sx <= c.xhigh && sy <= c.yhigh;
        const int want = inside ? src->pixels[sx][sy] : 0xFF;
        ASSERT_EQ(dest->pixels[x][y], want) << x << "," << y;
      }
    }
  }
}

TEST(DrawImage, DrawsAtItsOffsetsLeavingOutTransparent) {
  struct Case {
    const char* name;
    std::uint16_t xoff, yoff;
    std::int16_t transparent;
  };
  // 0x12 matches pixels at (1,2) and, through wrapping, at (17,2). 0x112 is above any byte, so it
  // never matches a pixel.
  const Case cases[] = {
      {"Inside", 4, 6, -1},
      {"ClippedRight", 80, 0, -1},  // 10 of its 20 columns land in a 90-column image
      {"ClippedBottom", 0, 100, -1},
      {"TransparentLeftOut", 4, 6, 0x12},
      {"TransparentOutOfRangeDrawsAll", 4, 6, 0x112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr src = Numbered(20, 12);
    src->xoff = c.xoff;
    src->yoff = c.yoff;
    src->transparent = c.transparent;
    ImagePtr dest = SizedImage(90, 110, 0xFF);
    DrawImage(dest.get(), src.get());
    for (unsigned x = 0; x < 90; ++x) {
      for (unsigned y = 0; y < 110; ++y) {
        // x - c.xoff is evaluated only after x >= c.xoff holds, so the unsigned difference cannot
        // wrap.
        const bool inside = x >= c.xoff && y >= c.yoff && x - c.xoff < 20 && y - c.yoff < 12;
        int want = 0xFF;
        if (inside && src->pixels[x - c.xoff][y - c.yoff] != c.transparent) {
          want = src->pixels[x - c.xoff][y - c.yoff];
        }
        ASSERT_EQ(dest->pixels[x][y], want) << x << "," << y;
      }
    }
  }
}

}  // namespace
