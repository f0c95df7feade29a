// The portrait stage of avface: from the frame table of portrait.qpk to the
// finished one-image GIF, framed by a bevelled border on request.
#include "portrait.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "agif.h"
#include "cli.h"
#include "output.h"
#include "palette.h"
#include "records.h"
#include "sprite.h"

using namespace quendrel;

namespace {

constexpr char kSpriteName[] = "portrait.qpk";

constexpr std::int16_t kNoBorder = -1;
// The border adds three pixels at the left and top and two at the right and
// bottom; the portrait's top-left pixel lies at (3, 3).
constexpr int kBorderBefore = 3;
constexpr int kBorderExtra = 5;

// portrait.qpk holds the male (and unspecified) portraits of the five species
// from frame 15 on, the female ones from frame 20 on.
constexpr int kFirstPortrait = 15;
constexpr int kFemaleOffset = 5;
constexpr int kFemale = 0;

// Largest frame a sprite file can describe: width and height are 0..127.
constexpr int kMaxFramePixels = 127 * 127;

// The bevel. A bordered image of a W x H portrait is W + 5 by H + 5. Its
// columns fall into seven bands, and so do its rows:
//   band 0, 1, 2   columns 0, 1, 2
//   band 3         columns 3 to W + 1 (the run along the portrait)
//   band 4         column W + 2, the portrait's last column
//   band 5, 6      columns W + 3, W + 4
// Each cell names the shade step (of the border colour's hair row) of every
// pixel in its band of rows and band of columns; kPortrait marks the
// portrait. For a 95 x 95 portrait the image is 100 x 100 and the bands are
// columns 0, 1, 2, 3-96, 97, 98, 99.
constexpr int kPortrait = -1;
// clang-format off
constexpr std::array<std::array<int, 7>, 7> kBevel = {{
    // columns: 0  1  2  run  W+2  W+3  W+4
    {4, 0, 2, 2,         2,         0, 7},  // row 0
    {4, 2, 4, 4,         4,         0, 7},  // row 1
    {4, 2, 4, 7,         4,         0, 7},  // row 2
    {4, 2, 4, kPortrait, kPortrait, 2, 7},  // rows 3 to H + 1
    {4, 2, 7, kPortrait, kPortrait, 2, 7},  // row H + 2
    {4, 0, 2, 2,         2,         0, 7},  // row H + 3
    {7, 7, 7, 7,         7,         7, 7},  // row H + 4
}};
// clang-format on

// The band of coordinate `v` along a side whose portrait is `size` pixels long.
int Band(int v, int size) {
  if (v < kBorderBefore) {
    return v;
  }
  if (v <= size + 1) {
    return 3;
  }
  return v - size + 2;  // size + 2 -> 4, size + 3 -> 5, size + 4 -> 6
}

// Sets every pixel of the bordered image that does not belong to the portrait.
void DrawBorder(GIFImageStruct* image, int width, int height, std::int16_t bordercolor) {
  const auto& shades = shade_hair[bordercolor];
  for (int x = 0; x < width + kBorderExtra; ++x) {
    const int column_band = Band(x, width);
    for (int y = 0; y < height + kBorderExtra; ++y) {
      const int step = kBevel[Band(y, height)][column_band];
      if (step != kPortrait) {
        image->pixels[x][y] = shades[step];
      }
    }
  }
}

// Reads the portrait's pixels from `qpk`, recolours them for the character and
// stores them with the top-left pixel at (left, top). Stored rows run from the
// bottom of the picture up, each left to right; pixels the file ends before
// are stored as palette index 255.
void DrawPortrait(GIFImageStruct* image, std::FILE* qpk, int width, int height, int left, int top,
                  const std::int16_t colordata[10]) {
  const std::array<std::uint8_t, 256> palette_index = RemapTable(colordata);
  const auto missing = static_cast<std::uint8_t>(RemapPixel(EOF, colordata));

  static std::array<std::uint8_t, kMaxFramePixels> codes;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const std::size_t got = std::fread(codes.data(), 1, count, qpk);

  std::size_t i = 0;
  for (int r = 0; r < height; ++r) {
    const int y = top + height - 1 - r;
    for (int c = 0; c < width; ++c, ++i) {
      image->pixels[left + c][y] = i < got ? palette_index[codes[i]] : missing;
    }
  }
}

}  // namespace

int RunPortrait(std::FILE* qpk, const char* GIFname, const CharacterStruct* character,
                std::int16_t bordercolor) {
  const int framenum = kFirstPortrait + character->specidata[1] +
                       (character->specidata[0] == kFemale ? kFemaleOffset : 0);

  FrameTableStruct table = ReadFrameTable(qpk);
  FrameHeaderStruct header;
  if (framenum >= table.frametotal) {
    std::printf("%s has no frame %d\n", kSpriteName, framenum);
    std::fclose(qpk);
    return kExitFailure;
  }
  if (!SeekFrame(qpk, &table, static_cast<std::int16_t>(framenum)) ||
      !ReadFrameHeader(qpk, &header)) {
    std::printf("Frame %d of %s is damaged\n", framenum, kSpriteName);
    std::fclose(qpk);
    return kExitFailure;
  }
  const int width = header.width;
  const int height = header.height;
  if (width == 0 || height == 0) {
    std::printf("Frame %d of %s is empty\n", framenum, kSpriteName);
    std::fclose(qpk);
    return kExitFailure;
  }

  std::FILE* out = CreateOutput(GIFname);
  if (out == nullptr) {
    std::printf("Unable to create file %s\n", GIFname);
    std::fclose(qpk);
    return kExitFailure;
  }

  const bool bordered = bordercolor != kNoBorder;
  const int border = bordered ? kBorderBefore : 0;
  const int extra = bordered ? kBorderExtra : 0;
  GlobalPtr global = NewQuendrelScreen(static_cast<std::uint16_t>(width + extra),
                                       static_cast<std::uint16_t>(height + extra));
  ImagePtr image = NewScreenImage(global.get(), global->width, global->height);
  if (bordered) {
    DrawBorder(image.get(), width, height, bordercolor);
  }
  DrawPortrait(image.get(), qpk, width, height, border, border, character->colordata);

  WriteGlobal(global.get(), out);
  WriteImage(global.get(), image.get(), out);
  const int endstatus = EndGIF(out);
  std::fclose(qpk);
  image.reset();
  global.reset();

  if (!CommitOutput(endstatus)) {
    std::printf("Unable to write file %s: %s\n", GIFname, std::strerror(errno));
    return kExitFailure;
  }
  std::printf("%s created.\n", GIFname);
  return kExitCreated;
}
