// GIF files that other programs wrote (ImageMagick, gifsicle, giflib's
// tools, giflib itself) read to exactly what giflib decodes from them: the
// screen, every image's placement, colour tables and graphic control values,
// and every pixel. Each file is also read again with its image data cut into
// sub-blocks of 1 and 7 bytes, which no tool writes, so that codes span many
// sub-blocks.

#include <gif_lib.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "agif.h"
#include "gif_bytes.h"
#include "gif_files.h"
#include "test_util.h"

using namespace quendrel;

namespace {

using testgif::Bytes;
using testgif::ReadBytes;
using testgif::ReadResult;

// Runs a shell command in `dir`.
void RunIn(const std::string& dir, const std::string& command) {
  const testutil::RunResult r = testutil::RunCommand("cd '" + dir + "' && " + command);
  ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
}

// A GIF of random pixels written by giflib, with images of several sizes,
// local colour tables, interlacing and graphic control blocks.
void WriteWithGiflib(const std::string& path) {
  std::mt19937 random(7);
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  gif->SWidth = 300;
  gif->SHeight = 200;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 3;
  GifColorType colours[256];
  for (int n = 0; n < 256; ++n) {
    colours[n] = {static_cast<GifByteType>(n), static_cast<GifByteType>(random()),
                  static_cast<GifByteType>(255 - n)};
  }
  ColorMapObject* const screen_map = GifMakeMapObject(256, colours);
  gif->SColorMap = screen_map;
  struct Frame {
    int left, top, width, height, colours;
    bool interlace, local;
    int disposal, delay, transparent;
  };
  const Frame frames[] = {
      {0, 0, 300, 200, 256, false, false, 0, 0, NO_TRANSPARENT_COLOR},
      {10, 20, 37, 71, 16, true, true, 2, 15, 5},
      {299, 199, 1, 1, 2, false, true, 1, 65535, 1},
      {3, 4, 129, 9, 5, true, false, 3, 7, NO_TRANSPARENT_COLOR},
  };
  for (const Frame& f : frames) {
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    image->ImageDesc = {f.left, f.top, f.width, f.height, f.interlace, nullptr};
    if (f.local) {
      image->ImageDesc.ColorMap = GifMakeMapObject(f.colours <= 2 ? 2 : 16, colours + 40);
    }
    image->RasterBits = static_cast<GifByteType*>(std::malloc(f.width * f.height));
    // Runs of repeated values give long strings; the rest is noise.
    for (int i = 0; i < f.width * f.height; ++i) {
      image->RasterBits[i] =
          static_cast<GifByteType>((i / 50) % 3 == 0 ? (i / 50) % f.colours : random() % f.colours);
    }
    GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
    EGifGCBToSavedExtension(&gcb, gif, gif->ImageCount - 1);
  }
  // EGifSpew releases the file record but not the images it was given.
  GifFileType images{};
  images.SavedImages = gif->SavedImages;
  images.ImageCount = gif->ImageCount;
  // giflib's encoder keeps copies of local tables that it never releases:
  // not ours to report.
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  EXPECT_EQ(EGifSpew(gif), GIF_OK);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  GifFreeSavedImages(&images);
  // The screen's table too was copied, and the copy released instead.
  GifFreeMapObject(screen_map);
}

// The same file with every image's data cut into sub-blocks of `block`
// bytes. Everything else is copied as it stands.
Bytes Reblock(const Bytes& file, std::size_t block) {
  std::size_t at = 13;
  if (file[10] & 0x80) {
    at += 3u * (2u << (file[10] & 7));
  }
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  auto copy = [&](std::size_t n) {
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  };
  auto take_blocks = [&]() {
    Bytes data;
    while (file[at] != 0) {
      const std::size_t n = file[at];
      data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
      at += 1 + n;
    }
    ++at;
    return data;
  };
  while (at < file.size() && file[at] != 0x3B) {
    if (file[at] == 0x21) {
      // Extensions keep their sub-blocks as they are.
      copy(2);
      while (file[at] != 0) {
        copy(1u + file[at]);
      }
      copy(1);
      continue;
    }
    EXPECT_EQ(file[at], 0x2C);
    const std::uint8_t packed = file[at + 9];
    copy(10);
    if (packed & 0x80) {
      copy(3u * (2u << (packed & 7)));
    }
    copy(1);  // minimum code size
    testgif::Append(out, testgif::SubBlocks(take_blocks(), block));
    out.push_back(0);
  }
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  return out;
}

void ExpectPalette(const GIFPaletteStruct* palette, const ColorMapObject* map) {
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->totalcolors, map->ColorCount);
  for (int n = 0; n < map->ColorCount; ++n) {
    EXPECT_EQ(palette->color[n].red, map->Colors[n].Red) << n;
    EXPECT_EQ(palette->color[n].green, map->Colors[n].Green) << n;
    EXPECT_EQ(palette->color[n].blue, map->Colors[n].Blue) << n;
  }
}

// Reads `bytes` with our reader and with giflib, and compares everything.
void ExpectSameAsGiflib(const Bytes& bytes) {
  const testutil::TempDir dir;
  const std::string path = dir.Write("read.gif", bytes);
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);

  const ReadResult r = testgif::ReadPath(path);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.global->width, gif->SWidth);
  EXPECT_EQ(r.global->height, gif->SHeight);
  EXPECT_EQ(r.global->bgcolor, gif->SBackGroundColor);
  if (gif->SColorMap != nullptr) {
    ExpectPalette(r.global->palette, gif->SColorMap);
    EXPECT_EQ(r.global->palette->sorted != 0, gif->SColorMap->SortFlag);
  } else {
    EXPECT_EQ(r.global->palette, nullptr);
  }
  ASSERT_EQ(r.images.size(), static_cast<std::size_t>(gif->ImageCount));
  for (int i = 0; i < gif->ImageCount; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const SavedImage& saved = gif->SavedImages[i];
    const GIFImageStruct* image = r.images[i].get();
    EXPECT_EQ(image->xoff, saved.ImageDesc.Left);
    EXPECT_EQ(image->yoff, saved.ImageDesc.Top);
    ASSERT_EQ(image->width, saved.ImageDesc.Width);
    ASSERT_EQ(image->height, saved.ImageDesc.Height);
    EXPECT_EQ(image->interlace != 0, saved.ImageDesc.Interlace);
    if (saved.ImageDesc.ColorMap != nullptr) {
      EXPECT_NE(image->palette, r.global->palette);
      ExpectPalette(image->palette, saved.ImageDesc.ColorMap);
    } else {
      EXPECT_EQ(image->palette, r.global->palette);
    }
    // Without a graphic control block an image keeps the record's defaults.
    GraphicsControlBlock gcb{0, false, 1000, NO_TRANSPARENT_COLOR};
    for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
      if (saved.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE) {
        DGifSavedExtensionToGCB(gif, i, &gcb);
      }
    }
    EXPECT_EQ(image->disposal, gcb.DisposalMode);
    EXPECT_EQ(image->delay, gcb.DelayTime);
    EXPECT_EQ(image->transparent, gcb.TransparentColor);
    const Bytes want(saved.RasterBits,
                     saved.RasterBits + saved.ImageDesc.Width * saved.ImageDesc.Height);
    EXPECT_EQ(testgif::RowMajor(image), want);
  }
  DGifCloseFile(gif, &error);
}

struct OutsideCase {
  const char* name;
  const char* command;  // writes <name>.gif in the scratch directory
};

void PrintTo(const OutsideCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case makes its files in a directory of its own, removed afterwards.
class OutsideFile : public ::testing::TestWithParam<OutsideCase> {
 protected:
  testutil::TempDir dir_;
};

TEST_P(OutsideFile, ReadsAsGiflibDecodesIt) {
  const OutsideCase& c = GetParam();
  const std::string name = std::string(c.name) + ".gif";
  if (std::string(c.command) == "giflib") {
    WriteWithGiflib(dir_.File(name));
  } else {
    RunIn(dir_.path(), c.command);
  }
  const Bytes bytes = testutil::ReadFileBytes(dir_.File(name));
  ASSERT_GT(bytes.size(), 13u);
  {
    SCOPED_TRACE("as written");
    ExpectSameAsGiflib(bytes);
  }
  for (std::size_t block : {1, 7}) {
    SCOPED_TRACE("sub-blocks of " + std::to_string(block));
    ExpectSameAsGiflib(Reblock(bytes, block));
  }
}

// ImageMagick is called by its full name: the real one, not a wrapper of the
// same name earlier on the path.
const OutsideCase kOutsideCases[] = {
    {"ImageMagick", "/usr/bin/convert rose: -colors 64 ImageMagick.gif"},
    {"ImageMagickInterlaced", "/usr/bin/convert rose: -interlace GIF ImageMagickInterlaced.gif"},
    {"ImageMagickGif87a", "/usr/bin/convert rose: -colors 7 GIF87:ImageMagickGif87a.gif"},
    {"ImageMagickTransparentWithComment",
     "/usr/bin/convert logo: -resize 25% -transparent white -comment 'made for a test' "
     "ImageMagickTransparentWithComment.gif"},
    {"ImageMagickAnimationLocalTables",
     "/usr/bin/convert -delay 7 -dispose background rose: '(' logo: -resize 15% ')' '(' granite: "
     "-colors 5 ')' "
     "-loop 0 ImageMagickAnimationLocalTables.gif"},
    {"GifsicleInterlacedComment",
     "/usr/bin/convert rose: r.gif && gifsicle --interlace --comment 'hi' --loopcount=3 -d 20 "
     "r.gif "
     "> GifsicleInterlacedComment.gif"},
    {"GifsicleOptimisedAnimation",
     "/usr/bin/convert -delay 5 rose: '(' rose: -roll +3+2 ')' '(' rose: -roll +6+4 ')' a.gif && "
     "gifsicle -O3 --colors 32 a.gif > GifsicleOptimisedAnimation.gif"},
    {"GiflibGifbuild",
     "/usr/bin/convert rose: -colors 50 g.gif && gifbuild -d g.gif > d.txt && gifbuild d.txt > "
     "GiflibGifbuild.gif"},
    {"Giflib", "giflib"},
};

std::string CaseName(const ::testing::TestParamInfo<OutsideCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(All, OutsideFile, ::testing::ValuesIn(kOutsideCases), CaseName);

}  // namespace
