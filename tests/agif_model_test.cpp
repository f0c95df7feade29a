/*
 * Tests the image, screen and palette records: what each allocator starts with, how SetImageWidth
 * and SetImageHeight build and resize column storage indexed pixels[x][y], which sizes they refuse
 * without touching the image, and that every deallocator accepts null. Columns exist once a width
 * is set but stay null until a height is also set, so helpers always set width before height.
 */
#include <gtest/gtest.h>

#include "agif.h"
#include "gif_test_util.h"

using namespace quendrel;

namespace {

// Lets each test hold an image that is released through DeallocateImage even when an ASSERT
// returns early.
struct ImageDeleter {
  void operator()(GIFImageStruct* image) const { DeallocateImage(image); }
};
using ImagePtr = std::unique_ptr<GIFImageStruct, ImageDeleter>;

// Width comes first because a height set while there are no columns is refused with kBadArgument.
ImagePtr SizedImage(std::uint16_t width, std::uint16_t height) {
  ImagePtr image(AllocateImage());
  SetImageWidth(image.get(), width);
  SetImageHeight(image.get(), height);
  return image;
}

// Gives each pixel a value from its position, wrapped to a byte; for example (2, 3) holds 18. The
// checks recompute the same formula.
void Fill(GIFImageStruct* image) {
  for (unsigned x = 0; x < image->width; ++x) {
    for (unsigned y = 0; y < image->height; ++y) {
      image->pixels[x][y] = static_cast<std::uint8_t>(x * 7 + y + 1);
    }
  }
}

TEST(Allocate, RecordsStartWithTheirDefaults) {
  GIFGlobalStruct* global = AllocateGlobal();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->width, 0);
  EXPECT_EQ(global->height, 0);
  EXPECT_EQ(global->bgcolor, 0);
  EXPECT_EQ(global->resolution, 8);
  EXPECT_EQ(global->palette, nullptr);

  ImagePtr image(AllocateImage());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->xoff, 0);
  EXPECT_EQ(image->yoff, 0);
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->height, 0);
  EXPECT_EQ(image->interlace, 0);
  EXPECT_EQ(image->disposal, 0);
  EXPECT_EQ(image->transparent, -1);
  EXPECT_EQ(image->delay, 1000);
  EXPECT_EQ(image->palette, nullptr);
  EXPECT_EQ(image->pixels, nullptr);

  GIFPaletteStruct* palette = AllocatePalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->totalcolors, 0);
  EXPECT_EQ(palette->sorted, 0);
  for (const RGBStruct& c : palette->color) {
    EXPECT_EQ(c.red | c.green | c.blue, 0);
  }
  // The screen owns the palette; the image only borrows it.
  global->palette = palette;
  image->palette = palette;
  // The image is released first, while the palette it borrows still exists; DeallocateGlobal then
  // releases the screen and the palette it owns.
  image.reset();
  DeallocateGlobal(global);
}

// A width alone gives an array of null column pointers; the height then allocates every column,
// zeroed.
TEST(SetImageSize, WidthThenHeightGivesZeroedColumns) {
  ImagePtr image(AllocateImage());
  SetImageWidth(image.get(), 90);
  ASSERT_NE(image->pixels, nullptr);
  EXPECT_EQ(image->width, 90);
  for (unsigned x = 0; x < 90; ++x) {
    EXPECT_EQ(image->pixels[x], nullptr);
  }
  SetImageHeight(image.get(), 110);
  EXPECT_EQ(image->height, 110);
  for (unsigned x = 0; x < 90; ++x) {
    ASSERT_NE(image->pixels[x], nullptr);
    for (unsigned y = 0; y < 110; ++y) {
      ASSERT_EQ(image->pixels[x][y], 0);
    }
  }
}

TEST(SetImageSize, ResizingKeepsTheCommonExtent) {
  struct Case {
    std::uint16_t width, height;
  };
  // The cases cover taller, shorter, narrower and wider sizes, and a height of 0, which leaves
  // every column null.
  for (Case to : {Case{90, 120}, Case{90, 50}, Case{60, 110}, Case{120, 110}, Case{90, 0}}) {
    ImagePtr image = SizedImage(90, 110);
    Fill(image.get());
    SetImageWidth(image.get(), to.width);
    SetImageHeight(image.get(), to.height);
    ASSERT_EQ(image->width, to.width);
    ASSERT_EQ(image->height, to.height);
    for (unsigned x = 0; x < to.width; ++x) {
      if (to.height == 0) {
        EXPECT_EQ(image->pixels[x], nullptr);
        continue;
      }
      for (unsigned y = 0; y < to.height; ++y) {
        // A pixel inside the old 90 x 110 extent keeps Fill's value; one outside it is new storage
        // and reads 0. For example, at 120 x 110 the pixel (100, 5) reads 0.
        const bool kept = x < 90 && y < 110;
        const std::uint8_t want = kept ? static_cast<std::uint8_t>(x * 7 + y + 1) : 0;
        ASSERT_EQ(image->pixels[x][y], want)
            << to.width << "x" << to.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(SetImageSize, SameSizeChangesNothing) {
  ImagePtr image = SizedImage(4, 3);
  // The pointers are kept so that the checks show that setting the same size allocates nothing
  // new.
  std::uint8_t** columns = image->pixels;
  std::uint8_t* first = image->pixels[0];
  SetImageWidth(image.get(), 4);
  SetImageHeight(image.get(), 3);
  EXPECT_EQ(image->pixels, columns);
  EXPECT_EQ(image->pixels[0], first);

  ImagePtr fresh(AllocateImage());
  // A width of 0 on an image that is already 0 wide succeeds and allocates nothing, unlike a
  // change from 90 to 0, which is refused.
  SetImageWidth(fresh.get(), 0);
  EXPECT_EQ(fresh->pixels, nullptr);
  EXPECT_EQ(fresh->width, 0);
}

TEST(SetImageSize, ImpossibleSizesAreRefusedAndLeaveTheImageAsItWas) {
  // A height without columns, and a width of 0 from above 0 (storage of no
  // bytes is never allocated), come back as kBadArgument; the process goes on.
  struct Case {
    const char* name;
    std::uint16_t width, height;  // the image before
    bool set_width;               // SetImageWidth, else SetImageHeight
    std::uint16_t value;
  };
  const Case cases[] = {
      {"HeightAtWidthZero", 0, 0, false, 110},
      {"WidthZeroFromAbove", 90, 110, true, 0},
      {"WidthZeroFromAboveWithoutRows", 90, 0, true, 0},
  };
  for (const Case& c : cases) {
    ImagePtr image = SizedImage(c.width, c.height);
    Fill(image.get());
    std::uint8_t** columns = image->pixels;
    const Status status = c.set_width ? SetImageWidth(image.get(), c.value)
                                      : SetImageHeight(image.get(), c.value);
    EXPECT_EQ(status, Status::kBadArgument) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->pixels, columns) << c.name;
    // Only with rows is there a last pixel to check. For 90 x 110, the pixel (89, 109) must still
    // hold 733 wrapped to a byte, which is 221.
    if (c.height > 0) {
      EXPECT_EQ(image->pixels[c.width - 1][c.height - 1],
                static_cast<std::uint8_t>((c.width - 1) * 7 + c.height - 1 + 1))
          << c.name;
    }
  }
  EXPECT_EQ(SetImageWidth(nullptr, 3), Status::kBadArgument);
  EXPECT_EQ(SetImageHeight(nullptr, 3), Status::kBadArgument);
}

TEST(Deallocate, NullAndEmptyColumnsAreFine) {
  DeallocateImage(nullptr);
  DeallocateGlobal(nullptr);
  DeallocatePalette(nullptr);
  // The image is released with all five columns null, which DeallocateImage must handle.
  ImagePtr image(AllocateImage());
  SetImageWidth(image.get(), 5);  // five null columns
}

}  // namespace
