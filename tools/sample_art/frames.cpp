// Which picture goes in which frame of the sample sprite files, the bytes of
// those files, and the sample characters. The order of the frames comes from
// the library's frame_order.h, the one place the programs take it from too.
#include <cassert>

#include "frame_order.h"
#include "parts.h"

namespace sample_art {

// The figures' directions and poses are the frame items' numbers.
static_assert(kSouth == quendrel::kSouth && kEast == quendrel::kEast && kWest == quendrel::kWest &&
              kNorth == quendrel::kNorth);
// These checks let the loops below cast plain ints to Species, Facing and Pose and pass the same
// ints to the library's numbering functions. Among the species, only kEquine's value and the count
// are compared.
static_assert(kSitting == quendrel::kSitting && kStanding == quendrel::kStanding &&
              kStepOne == quendrel::kWalkingFirst && kStepTwo == quendrel::kWalkingSecond &&
              kLying == quendrel::kLyingDown);
static_assert(kSpeciesCount == quendrel::kSpeciesCount && kEquine == quendrel::kEquine);

namespace {

// Each placeholder is a 12 x 12 disc with two eye pixels. Odd indices move both eyes one pixel
// right. Whole is used instead of the Crop that DrawFigure uses.
Frame Placeholder(int index) {
  Canvas cv(12, 12);
  cv.Paint(Circle({6, 6}, 5.5f), kFur);
  cv.put(4 + index % 2, 5, kEyeCode);
  cv.put(7 + index % 2, 5, kEyeCode);
  return cv.Whole();
}

// Writes the low 16 bits, low byte first. For example, 300 is written as 0x2C then 0x01.
void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

struct Look {
  const char* file;
  const char* name;
  int gender;
  // fur, markings, hair, eyes, badge, vest, bracers, cape, boots, trousers
  int colors[10];
};

// This table is indexed by Species, so its rows must stay in the enum's order.
constexpr Look kLooks[kSpeciesCount] = {
    {"rodent.ini", "Pip Thimbleby", 1, {4, 13, 8, 17, 11, 4, 2, 7, 18, 21}},
    {"equine.ini", "Bramble Ironshoe", 0, {10, 6, 39, 16, 13, 0, 21, 20, 24, 22}},
    {"feline.ini", "Sable Moonwhisker", 0, {0, 6, 25, 4, 11, 27, 23, 13, 24, 20}},
    {"canine.ini", "Rowan Emberfox", 1, {8, 6, 5, 3, 21, 9, 25, 15, 2, 26}},
    {"musteline.ini", "Fenwick Otterly", 2, {5, 13, 4, 18, 1, 7, 4, 2, 18, 21}},
};

}  // namespace

Frame DrawFigure(Species species, Facing facing, Pose pose) {
  Canvas cv(kCanvasWidth, kCanvasHeight);
  // The mirror is set before any drawing, so DrawUprightSide and the other side views serve both
  // east and west.
  cv.set_mirror(facing == kWest);
  bool side = facing == kEast || facing == kWest;
  bool back = facing == kNorth;
  switch (pose) {
    case kSitting:
      if (side) {
        DrawSittingSide(cv, species);
      } else {
        DrawSitting(cv, species, back);
      }
      break;
    case kLying:
      if (side) {
        DrawLyingSide(cv, species);
      } else if (back) {
        DrawLyingBack(cv, species);
      } else {
        DrawLyingFront(cv, species);
      }
      break;
    case kStanding:
    case kStepOne:
    case kStepTwo:
      if (side) {
        DrawUprightSide(cv, species, pose);
      } else {
        DrawUpright(cv, species, pose, back);
      }
      break;
  }
  return cv.Crop();
}

// There are 5 species × 4 directions × 5 poses = 100 figures. Each goes to the slot that
// AnimationFrameNumber gives it, plus frame 0.
std::vector<Frame> PlayerFrames() {
  // Frame 0 is never animated; it holds a figure so that the file has no
  // empty record.
  std::vector<Frame> frames(quendrel::kPlayerFrames);
  frames[0] = DrawFigure(kRodent, kSouth, kStanding);
  for (int s = 0; s < kSpeciesCount; ++s) {
    for (int d = 0; d < 4; ++d) {
      for (int p = kSitting; p <= kLying; ++p) {
        frames[static_cast<std::size_t>(quendrel::AnimationFrameNumber(d, p, s))] =
            DrawFigure(static_cast<Species>(s), static_cast<Facing>(d), static_cast<Pose>(p));
      }
    }
  }
  return frames;
}

Frame DrawPortrait(Species species, bool female) {
  Canvas cv(kPortraitSize, kPortraitSize);
  DrawBust(cv, species, female);
  return cv.Whole();
}

std::vector<Frame> PortraitFrames() {
  std::vector<Frame> frames(quendrel::kPortraitFrames);
  for (int i = 0; i < quendrel::kFirstPortrait; ++i) {
    frames[static_cast<std::size_t>(i)] = Placeholder(i);
  }
  // Male is 1 here. The female value and the slot numbers come from the library.
  constexpr int kMale = 1;
  for (int gender : {kMale, quendrel::kFemale}) {
    for (int s = 0; s < kSpeciesCount; ++s) {
      frames[static_cast<std::size_t>(quendrel::PortraitFrameNumber(gender, s))] =
          DrawPortrait(static_cast<Species>(s), gender == quendrel::kFemale);
    }
  }
  return frames;
}

// The layout is a frame count, then one 16-bit record size per frame, then the records. Each size
// counts 4 header bytes plus the pixels, so a 12 x 12 placeholder gives 148.
std::vector<std::uint8_t> EncodeSpriteFile(const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> out;
  Put16(out, static_cast<int>(frames.size()));
  for (const Frame& f : frames) {
    Put16(out, 4 + f.width * f.height);
  }
  for (const Frame& f : frames) {
    // These checks run only in builds where assert is active. Each value must fit in one byte
    // below 128.
    assert(f.width >= 0 && f.width <= 127 && f.height >= 0 && f.height <= 127);
    assert(f.offx >= 0 && f.offx <= 127 && f.offy >= 0 && f.offy <= 127);
    out.push_back(static_cast<std::uint8_t>(f.width));
    out.push_back(static_cast<std::uint8_t>(f.height));
    out.push_back(static_cast<std::uint8_t>(f.offx));
    out.push_back(static_cast<std::uint8_t>(f.offy));
    // The file holds the bottom row first.
    for (int row = f.height - 1; row >= 0; --row) {
      auto begin = f.codes.begin() + static_cast<std::ptrdiff_t>(row * f.width);
      out.insert(out.end(), begin, begin + f.width);
    }
  }
  return out;
}

std::string SampleCharacter(Species species) {
  const Look& look = kLooks[species];
  std::string text = "Colors=";
  for (int c : look.colors) {
    // Each colour number is shifted into the printable range, so 4 is written as character code
    // 36.
    text += static_cast<char>(c + 32);
  }
  text += "\nSpec=";
  // Spec is the gender digit, the species digit and a trailing 0. The canine sample, with gender 1
  // and species 3, gives "Spec=130".
  text += static_cast<char>('0' + look.gender);
  text += static_cast<char>('0' + species);
  text += "0\nName=";
  text += look.name;
  text += '\n';
  return text;
}

const char* SampleCharacterName(Species species) {
  return kLooks[species].file;
}

}  // namespace sample_art
