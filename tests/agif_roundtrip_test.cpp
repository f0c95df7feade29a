// Every file our writer makes reads back into equal records and pixels:
// random screens, palettes of every size, global and local tables,
// interlacing, graphic control values and any number of images.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "agif.h"
#include "gif_bytes.h"
#include "gif_files.h"

using namespace quendrel;

namespace {

using testgif::ImagePtr;
using testgif::ReadResult;
using testgif::RowMajor;

// Lets the `locals` vector free each local palette through DeallocatePalette.
struct PaletteDeleter {
  void operator()(GIFPaletteStruct* palette) const { DeallocatePalette(palette); }
};
using PalettePtr = std::unique_ptr<GIFPaletteStruct, PaletteDeleter>;

// Each case seeds its own mt19937, so a case always writes the same file.
struct RoundTripCase {
  const char* name;
  unsigned seed;
  int images;
  int max_side;     // widths and heights are 1..max_side
  bool locals;      // some images get a table of their own
  bool no_global;   // the screen has no table (every image then has one)
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The palette has 1 to 256 colours and a random sorted flag.
GIFPaletteStruct* RandomPalette(std::mt19937& random) {
  GIFPaletteStruct* palette = AllocatePalette();
  palette->totalcolors = static_cast<std::int16_t>(1 + random() % 256);
  palette->sorted = static_cast<std::uint8_t>(random() % 2);
  // Every entry, used or not: the writer pads the table from the array.
  for (RGBStruct& c : palette->color) {
    c = RGBStruct{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                  static_cast<std::uint8_t>(random())};
  }
  return palette;
}

void ExpectSamePalette(const GIFPaletteStruct* read, const GIFPaletteStruct* written) {
  ASSERT_NE(read, nullptr);
  // The read table should hold the padded count of 2 << CountPaletteBits(written) entries, so
  // padding entries beyond totalcolors are compared too. The const_cast is needed only because the
  // parameter is not const.
  const int entries = 2 << CountPaletteBits(const_cast<GIFPaletteStruct*>(written));
  ASSERT_EQ(read->totalcolors, entries);
  for (int n = 0; n < entries; ++n) {
    EXPECT_EQ(read->color[n].red, written->color[n].red) << n;
    EXPECT_EQ(read->color[n].green, written->color[n].green) << n;
    EXPECT_EQ(read->color[n].blue, written->color[n].blue) << n;
  }
}

// The test writes a screen, a loop block and the images through a stdio stream, ends the file,
// reads it back with ReadPath, and compares the results field by field.
TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  std::mt19937 random(c.seed);
  GIFGlobalStruct* global = AllocateGlobal();
  // The screen size is 0 to 1999 and does not depend on the image sizes or offsets.
  global->width = static_cast<std::uint16_t>(random() % 2000);
  global->height = static_cast<std::uint16_t>(random() % 2000);
  global->bgcolor = static_cast<std::uint8_t>(random());
  global->resolution = static_cast<std::uint8_t>(random() % 8);
  if (!c.no_global) {
    global->palette = RandomPalette(random);
  }

  std::vector<ImagePtr> written;
  std::vector<PalettePtr> locals;
  testgif::TempFile file({});
  std::FILE* fp = std::fopen(file.path().c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  WriteGlobal(global, fp);
  WriteNSLoop(static_cast<std::uint16_t>(random()), fp);
  for (int i = 0; i < c.images; ++i) {
    ImagePtr image(AllocateImage());
    image->xoff = static_cast<std::uint16_t>(random());
    image->yoff = static_cast<std::uint16_t>(random());
    image->interlace = static_cast<std::int8_t>(random() % 2);
    image->disposal = static_cast<std::uint8_t>(random() % 8);
    image->delay = static_cast<std::uint16_t>(random());
    // About a third of the images have no transparent index; the others get any byte, even one
    // beyond the palette.
    image->transparent = static_cast<std::int16_t>(random() % 3 == 0 ? -1 : random() % 256);
    image->palette = global->palette;
    // With no global table, every image needs its own. Images only point at their local palettes,
    // so `locals` keeps them alive until the test ends.
    if (c.no_global || (c.locals && random() % 2 == 0)) {
      locals.emplace_back(RandomPalette(random));
      image->palette = locals.back().get();
    }
    SetImageWidth(image.get(), static_cast<std::uint16_t>(1 + random() % c.max_side));
    SetImageHeight(image.get(), static_cast<std::uint16_t>(1 + random() % c.max_side));
    // Runs of one value give long strings, the rest is noise.
    const unsigned colours = static_cast<unsigned>(image->palette->totalcolors);
    std::uint8_t value = 0;
    for (unsigned y = 0; y < image->height; ++y) {
      for (unsigned x = 0; x < image->width; ++x) {
        if (random() % 4 == 0) {
          value = static_cast<std::uint8_t>(random() % colours);
        }
        // Each pixel keeps the previous value unless a one-in-four draw changes it.
        image->pixels[x][y] = value;
      }
    }
    WriteImage(global, image.get(), fp);
    written.push_back(std::move(image));
  }
  ASSERT_EQ(EndGIF(fp), 0);

  const ReadResult r = testgif::ReadPath(file.path());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.global->width, global->width);
  EXPECT_EQ(r.global->height, global->height);
  EXPECT_EQ(r.global->bgcolor, global->bgcolor);
  EXPECT_EQ(r.global->resolution, global->resolution);
  if (c.no_global) {
    EXPECT_EQ(r.global->palette, nullptr);
  } else {
    ExpectSamePalette(r.global->palette, global->palette);
    // For the global table, `sorted` is compared only as a flag.
    EXPECT_EQ(r.global->palette->sorted != 0, global->palette->sorted != 0);
  }
  ASSERT_EQ(r.images.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const GIFImageStruct* got = r.images[i].get();
    const GIFImageStruct* want = written[i].get();
    EXPECT_EQ(got->xoff, want->xoff);
    EXPECT_EQ(got->yoff, want->yoff);
    EXPECT_EQ(got->width, want->width);
    EXPECT_EQ(got->height, want->height);
    EXPECT_EQ(got->interlace, want->interlace);
    EXPECT_EQ(got->disposal, want->disposal);
    EXPECT_EQ(got->delay, want->delay);
    EXPECT_EQ(got->transparent, want->transparent);
    // An image written on the global palette must read back pointing at the reader's global
    // palette. An image with a local table must get a distinct palette with the same padded
    // entries.
    if (want->palette == global->palette) {
      EXPECT_EQ(got->palette, r.global->palette);
    } else {
      EXPECT_NE(got->palette, r.global->palette);
      ExpectSamePalette(got->palette, want->palette);
    }
    EXPECT_EQ(RowMajor(got), RowMajor(want));
  }
  // The images are released before the global whose palette some of them point at.
  written.clear();
  DeallocateGlobal(global);
}

const RoundTripCase kRoundTripCases[] = {
    {"OneSmallImage", 1, 1, 4, false, false},
    {"ManySmallImagesLocalTables", 2, 40, 9, true, false},
    {"TallAndWideImages", 3, 6, 700, true, false},
    {"NoGlobalTable", 4, 8, 60, true, true},
    {"LargeImagesFillTheTable", 5, 3, 1500, false, false},
};

// Names each instantiated test after its case.
std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(All, RoundTrip, ::testing::ValuesIn(kRoundTripCases), CaseName);

}  // namespace
