// Renders the frames of a sprite file, recoloured for a character, side by
// side into one PPM picture, to look at the artwork as the programs will show
// it:
//
//   qpkview [-c] <sprite.qpk> <character.ini> <out.ppm> [first [last]]
//
// -c places every frame on its own 90 x 110 canvas by the frame's offsets, as
// the animator does (transparent pixels show as a light checkerboard, the
// shadow code in the animator's gray of hair colour 36); without it each
// frame is shown at its own size, as the portrait program does. Ten frames
// to a row. Exits with status 1 and a message naming the file when a file
// cannot be read or written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "character.h"
#include "palette.h"
#include "sprite.h"

using namespace quendrel;

namespace {

constexpr int kColumns = 10;
constexpr int kCanvasWidth = 90;
constexpr int kCanvasHeight = 110;
constexpr int kShadowColor = 36;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  void Put(int x, int y, const std::array<std::uint8_t, 3>& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
      return;
    }
    std::copy(c.begin(), c.end(), rgb.begin() + 3 * (static_cast<std::ptrdiff_t>(y) * width + x));
  }
};

int Fail(const char* what, const char* name) {
  std::printf("qpkview: %s %s\n", what, name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool canvas = argc > 1 && std::strcmp(argv[1], "-c") == 0;
  arg += canvas ? 1 : 0;
  if (argc - arg < 3 || argc - arg > 5) {
    std::printf("usage: qpkview [-c] <sprite.qpk> <character.ini> <out.ppm> [first [last]]\n");
    return 2;
  }
  const char* qpkname = argv[arg];
  const char* ininame = argv[arg + 1];
  const char* outname = argv[arg + 2];

  std::FILE* ini = std::fopen(ininame, "r");
  if (ini == nullptr) {
    return Fail("cannot read", ininame);
  }
  CharacterStruct ch;
  const Status read = ReadCharacterFile(ini, &ch);
  std::fclose(ini);
  if (read != Status::kOk) {
    return Fail(StatusMessage(read), ininame);
  }
  ClampColors(ch.colordata);

  std::FILE* qpk = std::fopen(qpkname, "rb");
  if (qpk == nullptr) {
    return Fail("cannot read", qpkname);
  }
  FrameTableStruct table = ReadFrameTable(qpk);
  int count = static_cast<int>(table.framesizes.size());
  int first = argc - arg > 3 ? std::atoi(argv[arg + 3]) : 0;
  int last = argc - arg > 4 ? std::atoi(argv[arg + 4]) : count - 1;
  first = std::clamp(first, 0, std::max(0, count - 1));
  last = std::clamp(last, first, std::max(0, count - 1));

  // Read the frames first to learn the cell size.
  struct Cell {
    FrameHeaderStruct header{};
    std::vector<int> codes;
  };
  std::vector<Cell> cells;
  int cellw = canvas ? kCanvasWidth : 1;
  int cellh = canvas ? kCanvasHeight : 1;
  for (int f = first; f <= last && count > 0; ++f) {
    Cell cell;
    if (!SeekFrame(qpk, &table, static_cast<std::int16_t>(f)) ||
        !ReadFrameHeader(qpk, &cell.header)) {
      std::fclose(qpk);
      return Fail("broken frame in", qpkname);
    }
    for (int i = 0; i < cell.header.width * cell.header.height; ++i) {
      cell.codes.push_back(std::fgetc(qpk));
    }
    if (!canvas) {
      cellw = std::max<int>(cellw, cell.header.width);
      cellh = std::max<int>(cellh, cell.header.height);
    }
    cells.push_back(std::move(cell));
  }
  std::fclose(qpk);

  int n = static_cast<int>(cells.size());
  Picture pic;
  pic.width = std::max(1, std::min(n, kColumns)) * (cellw + 2);
  pic.height = std::max(1, (n + kColumns - 1) / kColumns) * (cellh + 2);
  pic.rgb.assign(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 3,
                 96);
  const std::array<std::uint8_t, 3> light{232, 232, 232};
  const std::array<std::uint8_t, 3> dark{208, 208, 208};
  for (int i = 0; i < n; ++i) {
    const Cell& cell = cells[static_cast<std::size_t>(i)];
    int x0 = (i % kColumns) * (cellw + 2) + 1;
    int y0 = (i / kColumns) * (cellh + 2) + 1;
    for (int y = 0; y < cellh; ++y) {
      for (int x = 0; x < cellw; ++x) {
        pic.Put(x0 + x, y0 + y, ((x / 4 + y / 4) & 1) ? dark : light);
      }
    }
    int offx = canvas ? std::max<int>(0, cell.header.offx) : 0;
    int offy = canvas ? std::max<int>(0, cell.header.offy) : 0;
    int w = cell.header.width;
    int h = cell.header.height;
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        int code = cell.codes[static_cast<std::size_t>(r * w + c)];
        int index;
        if (canvas && code == 10) {
          index = shade_hair[kShadowColor][7];
        } else {
          index = RemapPixel(static_cast<std::int16_t>(code), ch.colordata) & 0xFF;
        }
        if (canvas && index == 0) {
          continue;  // transparent
        }
        int x = std::min(c + offx, cellw - 1);
        int y = std::min(offy + h - 1 - r, cellh - 1);
        pic.Put(x0 + x, y0 + y, quendrelpalette[static_cast<std::size_t>(index)]);
      }
    }
  }

  std::FILE* out = std::fopen(outname, "wb");
  if (out == nullptr) {
    return Fail("cannot create", outname);
  }
  std::fprintf(out, "P6\n%d %d\n255\n", pic.width, pic.height);
  bool ok = std::fwrite(pic.rgb.data(), 1, pic.rgb.size(), out) == pic.rgb.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::remove(outname);
    return Fail("cannot write", outname);
  }
  return 0;
}
