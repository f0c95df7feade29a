/*
 * Finds what the drawing programs would trip over in a loaded sprite file, and draws a contact
 * sheet of its frames. CheckFrames walks the frames a Kind needs, or every frame for kOther. It
 * reads each FrameView's state, stored pixel count, codes and offsets, and turns each problem into
 * one "frame N: " line, with Needed naming the program that draws the frame. DrawSheet lays the
 * frames out ten to a row in equal cells, each under its number, and paints them into a Picture
 * that scales every pixel to a block and hands its RGB bytes to the Sheet. Both place avanim
 * frames through CanvasX and CanvasY, so the check and the picture agree on where pixels land.
 */
#include "inspect.h"

#include <algorithm>
#include <map>

#include "palette.h"
#include "sprite_set.h"

namespace qpk {

namespace {

// The canvas avanim draws a frame on; CheckFrames counts pixels beyond it, and DrawSheet uses it
// as the cell size for kPlayer.
constexpr int kCanvasWidth = 90;
constexpr int kCanvasHeight = 110;
// What the programs draw for a pixel the file ends before.
constexpr std::uint8_t kMissingPixel = 255;

std::string FrameLabel(int frame) {
  return "frame " + std::to_string(frame) + ": ";
}

// The note appended to a problem line, naming who draws the frame; an unused frame gets an empty
// note, so its problems stand without one.
std::string Needed(Kind kind, int frame) {
  const FrameMeaning m = MeaningOf(kind, frame);
  if (m.unused) {
    return "";
  }
  if (kind == Kind::kPlayer) {
    return " (avanim draws it for " + m.species + ", " + m.item + ")";
  }
  return " (avface draws it for a " + m.gender + " " + m.species + ")";
}

// Canvas position of the pixel in column x, row y counted from the top, as
// avanim places it: negative offsets count as 0.
int CanvasX(const FrameView& f, int x) {
  return std::max(0, f.offx) + x;
}
int CanvasY(const FrameView& f, int y) {
  return std::max(0, f.offy) + y;
}

}  // namespace

// Splits `text` at commas. Each item is one code or "first-last", each number one to three digits
// and at most 255. `codes` is replaced by a fresh set and is left untouched on any failure. For
// example "52,145-147" marks 52, 145, 146 and 147.
bool ParseCodeList(const std::string& text, CodeSet* codes) {
  CodeSet out{};
  std::size_t at = 0;
  // The `<=` lets the part after the last comma be read; an empty text or a trailing comma yields
  // an empty item, which `number` rejects, so the whole list fails.
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string item = text.substr(at, end - at);
    const std::size_t dash = item.find('-');
    // Checking length and digits before std::stoi keeps it from throwing on signs, spaces or long
    // strings.
    auto number = [](const std::string& digits, int* value) {
      if (digits.empty() || digits.size() > 3 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
      }
      *value = std::stoi(digits);
      return *value <= 255;
    };
    int first = 0;
    int last = 0;
    if (dash == std::string::npos) {
      if (!number(item, &first)) {
        return false;
      }
      last = first;
    } else if (!number(item.substr(0, dash), &first) || !number(item.substr(dash + 1), &last) ||
               last < first) {
      // A reversed range such as "9-3" fails the whole list, as does an item with a second dash,
      // since its right part is then not all digits.
      return false;
    }
    for (int c = first; c <= last; ++c) {
      out[static_cast<std::size_t>(c)] = true;
    }
    // Skips the comma; after the last item this passes text.size(), ending the loop.
    at = end + 1;
  }
  *codes = out;
  return true;
}

// Each frame reports at most one of missing or damaged and then stops; a present frame can report
// several problems at once.
std::vector<std::string> CheckFrames(const SpriteFile& file, Kind kind, const CodeSet& fixed) {
  std::vector<std::string> problems;
  std::vector<int> frames = FramesNeeded(kind);
  // For kOther every frame of the file is appended to whatever FramesNeeded returns for that kind.
  if (kind == Kind::kOther) {
    for (int i = 0; i < file.count(); ++i) {
      frames.push_back(i);
    }
  }
  for (int frame : frames) {
    const FrameView f = file.Frame(frame);
    const std::string label = FrameLabel(frame);
    const std::string needed = Needed(kind, frame);
    if (f.state == FrameState::kMissing) {
      problems.push_back(label + "missing: the file has " + std::to_string(file.count()) +
                         " frames" + needed);
      continue;
    }
    if (f.state == FrameState::kDamaged) {
      problems.push_back(label + "damaged: " + f.why + needed);
      continue;
    }
    // A frame can store fewer pixels than width x height when the file ends early; only the
    // `stored` ones are scanned for codes below.
    const std::size_t pixels = static_cast<std::size_t>(f.width * f.height);
    if (f.stored < pixels) {
      problems.push_back(label + "cut short: the file ends after " + std::to_string(f.stored) +
                         " of its " + std::to_string(pixels) + " pixels" + needed);
    }
    // Only avface frames must have pixels; a 0 x N frame elsewhere passes.
    if (kind == Kind::kPortrait && pixels == 0) {
      problems.push_back(label + "empty: " + std::to_string(f.width) + " x " +
                         std::to_string(f.height) + " pixels" + needed);
    }
    // Keyed by code, so the list below comes out in ascending code order with a count per code.
    std::map<int, int> strays;
    for (std::size_t i = 0; i < f.stored; ++i) {
      if (!CodeRecolours(kind, f.codes[i]) && !fixed[f.codes[i]]) {
        ++strays[f.codes[i]];
      }
    }
    if (!strays.empty()) {
      int total = 0;
      std::string list;
      for (const auto& [code, n] : strays) {
        total += n;
        list += (list.empty() ? "" : ", ") + std::to_string(code) + " (" + std::to_string(n) +
                (n == 1 ? " pixel)" : " pixels)");
      }
      problems.push_back(label + std::to_string(total) +
                         (total == 1 ? " pixel has a code" : " pixels have codes") +
                         " that do not recolour: " + list);
    }
    if (kind == Kind::kPlayer) {
      // Negative offsets are clamped to 0 by CanvasX and CanvasY, so this line reports the shift,
      // and the count below works from the clamped origin.
      if (f.offx < 0 || f.offy < 0) {
        problems.push_back(label + "offsets (" + std::to_string(f.offx) + ", " +
                           std::to_string(f.offy) + ") put pixels off the canvas; avanim draws " +
                           "the frame from (" + std::to_string(std::max(0, f.offx)) + ", " +
                           std::to_string(std::max(0, f.offy)) + ") instead");
      }
      long off = 0;
      for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
          // For example offx 50 with width 50 puts columns 90 to 99 off the canvas, ten pixels per
          // row.
          if (CanvasX(f, x) >= kCanvasWidth || CanvasY(f, y) >= kCanvasHeight) {
            ++off;
          }
        }
      }
      if (off > 0) {
        problems.push_back(label + std::to_string(off) + " pixels fall off the 90 x 110 canvas " +
                           "(a " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                           " frame at " + std::to_string(CanvasX(f, 0)) + ", " +
                           std::to_string(CanvasY(f, 0)) +
                           "); avanim piles them up in its last column or row");
      }
    }
  }
  return problems;
}

namespace {

// Digits three pixels wide and five high, one row per entry, bit 2 leftmost.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
// Cells per row on the sheet.
constexpr int kColumns = 10;
constexpr int kGap = 2;          // between cells, in sheet pixels before scaling
constexpr int kLabelHeight = 7;  // a row of digits with a pixel above and below
constexpr Rgb kBackground{56, 56, 64};
constexpr Rgb kLabel{240, 240, 240};
constexpr Rgb kCheckLight{232, 232, 232};
constexpr Rgb kCheckDark{204, 204, 204};
constexpr Rgb kMissingCell{90, 90, 96};
constexpr Rgb kDamagedCell{150, 40, 40};

// An RGB image of `width` x `height` logical pixels, each stored as a `scale` x `scale` block,
// filled with kBackground at construction.
class Picture {
 public:
  Picture(int width, int height, int scale)
      : width_(width),
        height_(height),
        scale_(scale),
        rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 *
                 static_cast<std::size_t>(scale * scale),
             0) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        Put(x, y, kBackground);
      }
    }
  }
  // Puts one unscaled pixel as a scale x scale block.
  void Put(int x, int y, const Rgb& c) {
    // Writes outside the picture are dropped, so cells and digits never need clipping by their
    // callers.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
      return;
    }
    // Bytes in one scaled row; a logical pixel (x, y) starts at scaled row y * scale and byte (x *
    // scale) * 3.
    const std::size_t row_length = static_cast<std::size_t>(width_ * scale_) * 3;
    for (int dy = 0; dy < scale_; ++dy) {
      for (int dx = 0; dx < scale_; ++dx) {
        const std::size_t at = static_cast<std::size_t>(y * scale_ + dy) * row_length +
                               static_cast<std::size_t>(x * scale_ + dx) * 3;
        std::copy(c.begin(), c.end(), rgb_.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }
  // Draws the decimal digits of `n` from (x, y), four logical pixels apart: three for the glyph
  // and one gap.
  void Number(int x, int y, int n) {
    const std::string text = std::to_string(n);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto& glyph = kDigits[text[i] - '0'];
      for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
          // Bit 2 is the glyph's left column, so `4 >> c` tests columns 0, 1 and 2 in turn.
          if (glyph[r] & (4 >> c)) {
            Put(x + static_cast<int>(i) * 4 + c, y + r, kLabel);
          }
        }
      }
    }
  }
  // Moves the pixels out; the Picture is empty afterwards.
  std::vector<std::uint8_t> Take() { return std::move(rgb_); }

 private:
  int width_;
  int height_;
  int scale_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace

// Frames beyond kMaxSheetFrames are not drawn; `frames` tells the caller how many were. When the
// sheet would exceed kMaxSheetPixels, only its size is filled and `rgb` stays empty.
Sheet DrawSheet(const SpriteFile& file, Kind kind, const std::int16_t colordata[10], int scale) {
  const CodeColours colours = ColoursFor(kind, colordata);
  const int shown = std::min(file.count(), kMaxSheetFrames);
  // Animation frames sit on avanim's canvas; the others at their own size,
  // in cells as large as the largest frame.
  int cellw = kind == Kind::kPlayer ? kCanvasWidth : 1;
  int cellh = kind == Kind::kPlayer ? kCanvasHeight : 1;
  if (kind != Kind::kPlayer) {
    for (int i = 0; i < shown; ++i) {
      const FrameView f = file.Frame(i);
      if (f.state == FrameState::kPresent) {
        cellw = std::max(cellw, f.width);
        cellh = std::max(cellh, f.height);
      }
    }
  }
  // Room for the widest number.
  cellw = std::max(cellw, 4 * static_cast<int>(std::to_string(std::max(0, shown - 1)).size()));
  // For 25 kPlayer frames: columns 10, rows 3, pitchx 92, pitchy 119, so at scale 2 the sheet is
  // (920 + 2) * 2 = 1844 by (357 + 2) * 2 = 718. With no frames it still has one empty cell.
  const int columns = std::max(1, std::min(shown, kColumns));
  const int rows = std::max(1, (shown + kColumns - 1) / kColumns);
  const int pitchx = cellw + kGap;
  const int pitchy = kLabelHeight + cellh + kGap;
  Sheet sheet;
  sheet.width = (columns * pitchx + kGap) * scale;
  sheet.height = (rows * pitchy + kGap) * scale;
  sheet.frames = shown;
  // The size is checked before the Picture allocates, so an oversized request costs no memory.
  if (static_cast<long>(sheet.width) * sheet.height > kMaxSheetPixels) {
    return sheet;
  }
  Picture pic(columns * pitchx + kGap, rows * pitchy + kGap, scale);

  for (int i = 0; i < shown; ++i) {
    const int x0 = kGap + (i % kColumns) * pitchx;
    const int y0 = kGap + (i / kColumns) * pitchy;
    pic.Number(x0, y0 + 1, i);
    const int top = y0 + kLabelHeight;
    const FrameView f = file.Frame(i);
    // Missing and damaged frames fill their cell with diagonal stripes, grey or red, in place of
    // pixels.
    if (f.state != FrameState::kPresent) {
      const Rgb& c = f.state == FrameState::kMissing ? kMissingCell : kDamagedCell;
      for (int y = 0; y < cellh; ++y) {
        for (int x = 0; x < cellw; ++x) {
          if ((x + y) % 6 < 3) {
            pic.Put(x0 + x, top + y, c);
          }
        }
      }
      continue;
    }
    // Where code 0 is transparent, a checkerboard of 4 x 4 squares shows through; it is drawn over
    // the whole cell so areas outside the frame match.
    if (colours.transparent_zero) {
      for (int y = 0; y < cellh; ++y) {
        for (int x = 0; x < cellw; ++x) {
          pic.Put(x0 + x, top + y, ((x / 4 + y / 4) & 1) ? kCheckDark : kCheckLight);
        }
      }
    }
    // On the canvas, whatever falls outside piles up in the last column or
    // row, as avanim draws it.
    quendrel::ForEachFramePixel(f, [&](int x, int y, int code) {
      int cx = x;
      int cy = y;
      // Clamping to the last column and row reproduces avanim's pile-up that CheckFrames reports.
      if (kind == Kind::kPlayer) {
        cx = std::min(CanvasX(f, x), kCanvasWidth - 1);
        cy = std::min(CanvasY(f, y), kCanvasHeight - 1);
      }
      // A negative code is a pixel the file ends before, drawn in the palette colour the programs
      // use for it.
      Rgb c = quendrel::quendrelpalette[kMissingPixel];
      if (code >= 0) {
        c = colours.rgb[code];
        // The checker is computed from the pixel's own cell position, so it lines up with the
        // background checker drawn earlier.
        if (code == 0 && colours.transparent_zero) {
          c = ((cx / 4 + cy / 4) & 1) ? kCheckDark : kCheckLight;
        }
      }
      pic.Put(x0 + cx, top + cy, c);
    });
  }
  sheet.rgb = pic.Take();
  return sheet;
}

}  // namespace qpk
