// GIFs written by our writer, decoded by giflib (tests/decoders/gifdump) and
// by Pillow (tests/decoders/pildump.py): every frame must come back with the
// pixels, offsets, delay, disposal, transparent index, interlace flag and
// colour table written, and the file with its loop count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "agif.h"
#include "gif_test_util.h"

using namespace quendrel;

namespace {

using testutil::GlobalPtr;
using testutil::ImagePtr;
using testutil::MakeImage;
using testutil::MakePalette;
using testutil::PalettePtr;

// One frame to write: its image record, plus the local palette it owns when it has one; the
// image's own palette pointer refers to that palette or to the screen's.
struct Frame {
  PalettePtr local;  // null: the frame uses the screen's palette
  ImagePtr image;
};

// A whole stream: the screen record, the loop count (written only when set), then the frames in
// order.
struct Picture {
  GlobalPtr global;
  std::optional<std::uint16_t> loop;
  std::vector<Frame> frames;
};

// Gives the number of entries a table of `palette`'s size occupies in the file. For example, 5
// colours give CountPaletteBits 2, so 1 << 3 = 8 entries, padding included. The const_cast is
// there only because CountPaletteBits takes a non-const pointer.
int TableEntries(const GIFPaletteStruct* palette) {
  return 1 << (CountPaletteBits(const_cast<GIFPaletteStruct*>(palette)) + 1);
}

// The decoders' text for a picture, built from the records (see gifdump.cpp).
std::string Expected(const Picture& p) {
  // The text has to match the decoders' output character for character, so each value is printed
  // in the same normalised form they produce.
  std::ostringstream out;
  char hex[8];
  out << "screen " << p.global->width << " " << p.global->height << "\n";
  out << "loop " << (p.loop ? std::to_string(*p.loop) : "none") << "\n";
  for (std::size_t n = 0; n < p.frames.size(); ++n) {
    const GIFImageStruct& im = *p.frames[n].image;
    out << "frame " << n << " left " << im.xoff << " top " << im.yoff << " width " << im.width
        << " height " << im.height << " delay " << im.delay << " disposal "
        << static_cast<int>(im.disposal) << " transparent "
        << (im.transparent == -1 ? -1 : im.transparent & 0xFF) << " interlace "
        << (im.interlace != 0 ? 1 : 0) << " local " << (p.frames[n].local ? 1 : 0) << "\n";
    out << "colors";
    const GIFPaletteStruct* table = im.palette;
    // A frame with no palette still gets its "colors" line, with nothing after it.
    for (int c = 0; table != nullptr && c < TableEntries(table); ++c) {
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", table->color[c].red, table->color[c].green,
                    table->color[c].blue);
      out << " " << hex;
    }
    out << "\n";
    // Pixels are stored column-major as [x][y], so y runs in the outer loop to print row by row.
    for (unsigned y = 0; y < im.height; ++y) {
      out << "row ";
      for (unsigned x = 0; x < im.width; ++x) {
        std::snprintf(hex, sizeof hex, "%02x", im.pixels[x][y]);
        out << hex;
      }
      out << "\n";
    }
  }
  return out.str();
}

void Write(const Picture& p, const std::string& path) {
  // A failed ASSERT only returns from this function, so the caller goes on with whatever was
  // written.
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr) << path;
  WriteGlobal(p.global.get(), fp);
  // The loop extension has to come after the screen and before the first frame.
  if (p.loop) {
    WriteNSLoop(*p.loop, fp);
  }
  for (const Frame& f : p.frames) {
    WriteImage(p.global.get(), f.image.get(), fp);
  }
  ASSERT_EQ(EndGIF(fp), 0) << path;
}

// Fills an image with noise, runs, or a mixture, below `values`.
void Fill(GIFImageStruct* image, int values, std::mt19937& rng) {
  // Kind 0 draws a new value for every pixel. Kind 1 makes runs of up to 60 pixels, and kind 2
  // runs of up to 4. Every value is below `values`, so no pixel falls outside the table.
  const unsigned kind = rng() % 3;
  const auto v = static_cast<unsigned>(values);
  unsigned run = 0, value = 0;
  for (unsigned y = 0; y < image->height; ++y) {
    for (unsigned x = 0; x < image->width; ++x) {
      // Since run starts at 0, the first pixel always draws a value. For kind 0 the short-circuit
      // leaves run untouched.
      if (kind == 0 || run-- == 0) {
        run = kind == 1 ? rng() % 60 : rng() % 4;
        value = rng() % v;
      }
      image->pixels[x][y] = static_cast<std::uint8_t>(value);
    }
  }
}

// A picture of a few frames inside its screen. Palette sizes are taken from
// `sizes` (the screen's first, when it has one; then each frame with a table
// of its own) so that a run over many pictures meets every size.
Picture RandomPicture(std::mt19937& rng, std::vector<int>& sizes) {
  auto take = [&] {
    // Once `sizes` is used up, a size from 1 to 256 is drawn at random.
    const int n = sizes.empty() ? static_cast<int>(rng() % 256) + 1 : sizes.back();
    if (!sizes.empty()) {
      sizes.pop_back();
    }
    return n;
  };
  Picture p;
  p.global.reset(AllocateGlobal());
  const bool big = rng() % 4 == 0;
  // One screen in four is large, up to 400 x 300; the rest are at most 60 x 60.
  p.global->width = static_cast<std::uint16_t>(1 + rng() % (big ? 400 : 60));
  p.global->height = static_cast<std::uint16_t>(1 + rng() % (big ? 300 : 60));
  p.global->bgcolor = static_cast<std::uint8_t>(rng() % 2);
  // One screen in five has no palette, and then every frame takes a local table at the check
  // below.
  if (rng() % 5 != 0) {
    p.global->palette = MakePalette(take(), rng()).release();
    p.global->palette->sorted = static_cast<std::uint8_t>(rng() % 2);
  }
  if (rng() % 3 != 0) {
    // A third of the looping pictures loop forever (count 0), and the rest get any count.
    p.loop = static_cast<std::uint16_t>(rng() % 3 == 0 ? 0 : rng() % 65536);
  }
  const int count = 1 + static_cast<int>(rng() % 6);
  for (int n = 0; n < count; ++n) {
    Frame f;
    GIFPaletteStruct* palette = p.global->palette;
    if (palette == nullptr || rng() % 2 == 0) {
      f.local = MakePalette(take(), rng());
      f.local->sorted = static_cast<std::uint8_t>(rng() % 2);
      palette = f.local.get();
    }
    const auto width = static_cast<std::uint16_t>(1 + rng() % p.global->width);
    const auto height = static_cast<std::uint16_t>(1 + rng() % p.global->height);
    f.image = MakeImage(width, height, palette);
    // The offset keeps the frame inside the screen. For example, a screen 60 wide with a frame 20
    // wide gives xoff from 0 to 40.
    f.image->xoff = static_cast<std::uint16_t>(rng() % (p.global->width - width + 1));
    f.image->yoff = static_cast<std::uint16_t>(rng() % (p.global->height - height + 1));
    f.image->interlace = static_cast<std::int8_t>(rng() % 2);
    f.image->disposal = static_cast<std::uint8_t>(rng() % 4);
    f.image->delay = static_cast<std::uint16_t>(rng() % 3 == 0 ? 0 : rng() % 65536);
    // The transparent index and the pixel values are drawn below the table's entry count, padding
    // entries included.
    const int entries = TableEntries(palette);
    f.image->transparent =
        rng() % 2 == 0 ? std::int16_t{-1} : static_cast<std::int16_t>(rng() % entries);
    Fill(f.image.get(), entries, rng);
    p.frames.push_back(std::move(f));
  }
  return p;
}

// The first line where `got` and `want` differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  // Lines are numbered from 1. A side that has run out shows "(end)", and long lines are cut to
  // 120 characters.
  std::istringstream g(got), w(want);
  std::string gl, wl;
  for (int line = 1;; ++line) {
    const bool has_g = static_cast<bool>(std::getline(g, gl));
    const bool has_w = static_cast<bool>(std::getline(w, wl));
    if (!has_g && !has_w) {
      return "no difference";
    }
    if (!has_g || !has_w || gl != wl) {
      auto cut = [](const std::string& s) { return s.size() > 120 ? s.substr(0, 120) + "..." : s; };
      return "line " + std::to_string(line) + "\n  decoded: " + (has_g ? cut(gl) : "(end)") +
             "\n  written: " + (has_w ? cut(wl) : "(end)");
    }
  }
}

// `command` is a prefix for RunCommand; the GIF's path is appended after a space.
struct Decoder {
  const char* name;
  const char* command;
};

void PrintTo(const Decoder& d, std::ostream* os) {
  *os << d.name;
}

class Decoders : public ::testing::TestWithParam<Decoder> {
 protected:
  void ExpectDecodes(const Picture& p, const std::string& what) {
    testutil::TempDir dir;
    const std::string path = dir.File("decoded.gif");
    Write(p, path);
    const auto result = testutil::RunCommand(std::string(GetParam().command) + " " + path);
    const std::string want = Expected(p);
    // The temporary file's path is printed so the failing GIF can be found.
    EXPECT_EQ(result.status, 0) << what << " (kept in " << path << ")\n" << result.err;
    EXPECT_TRUE(result.out == want)
        << what << ": " << FirstDifference(result.out, want) << "\n(kept in " << path << ")";
    // On any failure the directory is kept instead of deleted, so the file named in the message
    // survives.
    if (result.status != 0 || result.out != want) {
      dir.Keep();
    }
  }
};

TEST_P(Decoders, RandomPicturesDecodeToWhatWasWritten) {
  // Every palette size from 1 to 256 comes up once in some table.
  std::mt19937 rng(20240611);
  // The sizes 1 to 256 are shuffled, and each table a picture makes pops one, so pictures are
  // generated until all are consumed.
  std::vector<int> sizes(256);
  for (int i = 0; i < 256; ++i) {
    sizes[static_cast<std::size_t>(i)] = i + 1;
  }
  std::shuffle(sizes.begin(), sizes.end(), rng);
  // Stops at the first failure, so that one bad picture does not flood the log.
  for (int n = 0; !sizes.empty() && !HasFailure(); ++n) {
    const Picture p = RandomPicture(rng, sizes);
    ExpectDecodes(p, "picture " + std::to_string(n));
  }
}

TEST_P(Decoders, LongEightBitImageWithClearCodes) {
  // Enough noise for several clear codes, interlaced, in a 256-colour table.
  std::mt19937 rng(77);
  Picture p;
  p.global.reset(AllocateGlobal());
  p.global->width = 350;
  p.global->height = 220;
  p.global->palette = MakePalette(256, 5).release();
  p.loop = 32760;
  for (int interlace : {0, 1}) {
    Frame f;
    f.image = MakeImage(350, 220, p.global->palette);
    f.image->interlace = static_cast<std::int8_t>(interlace);
    for (unsigned x = 0; x < 350; ++x) {
      for (unsigned y = 0; y < 220; ++y) {
        // The top 110 rows are noise over all 256 values. The bottom rows use 3 values, so the
        // image has both hard and easily compressed data.
        f.image->pixels[x][y] = static_cast<std::uint8_t>(rng() % (y < 110 ? 256 : 3));
      }
    }
    p.frames.push_back(std::move(f));
  }
  ExpectDecodes(p, "350 x 220 noise");
}

// GIFDUMP and PILDUMP are the decoders' command strings. The tests are named after the decoder.
INSTANTIATE_TEST_SUITE_P(Independent, Decoders,
                         ::testing::Values(Decoder{"giflib", GIFDUMP}, Decoder{"Pillow", PILDUMP}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
