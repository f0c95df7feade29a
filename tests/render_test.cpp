// Rendering into memory: the pictures as giflib and Pillow decode them, the
// events for every way a frame item can stop the animation, any number of
// items, and the options the calls refuse.
#include "render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "palette.h"
#include "qpk_builder.h"

using namespace quendrel;
using testutil::Canvas;
using testutil::DecodedGif;
using testutil::QpkBuilder;
using testutil::QpkFrame;

namespace {

constexpr int kRodent = 0;

SpriteSetStruct SetOf(const std::string& bytes) {
  SpriteSetStruct set;
  EXPECT_EQ(LoadSpriteSet(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &set),
            Status::kOk);
  return set;
}

// The GIF as both independent decoders see it.
DecodedGif Decode(const std::vector<std::uint8_t>& gif) {
  testutil::TempDir dir;
  dir.Write("picture.gif", std::string(gif.begin(), gif.end()));
  return testutil::DecodeBoth(dir.File("picture.gif"));
}

CharacterStruct Character(std::int16_t species, std::int16_t gender = 1) {
  CharacterStruct ch;
  ch.specidata[0] = gender;
  ch.specidata[1] = species;
  ch.name = "Tam";
  return ch;
}

std::int16_t Frame(int direction, int position, int species = kRodent) {
  return AnimationFrameNumber(direction, position, species);
}

std::vector<FrameEventKind> Kinds(const RenderResultStruct& result) {
  std::vector<FrameEventKind> kinds;
  for (const FrameEventStruct& e : result.events) {
    kinds.push_back(e.kind);
  }
  return kinds;
}

// ---- The animation as decoded ---------------------------------------------------

TEST(RenderAnimation, DrawsEachItemRecolouredAtItsPlace) {
  QpkBuilder qpk;
  // Fur, transparent background, the shadow and hair, two rows down and
  // three across from the corner.
  qpk.Frame(Frame(kSouth, kStanding), QpkFrame::Picture(2, 3, {{199, 0}, {10, 128}}));
  // A negative column offset counts as 0; rows below the canvas pile up in
  // its last row, the picture's higher row drawn last.
  qpk.Frame(Frame(kEast, kWalkingFirst),
            QpkFrame::Picture(255, 108, {{50, 51}, {11, 12}, {13, 14}}));
  // Columns right of the canvas pile up in its last column.
  qpk.Frame(Frame(kWest, kSitting), QpkFrame::Picture(89, 0, {{20, 21}}));
  const SpriteSetStruct set = SetOf(qpk.Bytes());

  CharacterStruct ch = Character(kRodent);
  using enum ColorSlot;
  ch.colordata[+kFur] = 3;
  ch.colordata[+kHair] = 45;  // out of range: drawn as gray 36
  ch.colordata[+kEyes] = 4;
  ch.colordata[+kBadge] = 12;
  ch.colordata[+kBoots] = 9;
  AnimationOptionsStruct options;
  options.shadowcolor = 5;
  options.delay = 25;
  options.items = {"@S1", "@e2", "@W0"};

  RenderResultStruct result;
  ASSERT_EQ(RenderAnimation(set, ch, options, &result), Status::kOk);
  EXPECT_EQ(result.frames, 3u);
  EXPECT_TRUE(result.complete);
  ASSERT_EQ(result.events.size(), 3u);
  const std::int16_t frames[] = {Frame(kSouth, kStanding), Frame(kEast, kWalkingFirst),
                                 Frame(kWest, kSitting)};
  const int positions[] = {kStanding, kWalkingFirst, kSitting};
  const int directions[] = {kSouth, kEast, kWest};
  for (std::size_t i = 0; i < 3; ++i) {
    const FrameEventStruct& e = result.events[i];
    EXPECT_EQ(e.kind, FrameEventKind::kDrawn);
    EXPECT_EQ(e.item, options.items[i]);
    EXPECT_EQ(e.frame, frames[i]);
    EXPECT_EQ(e.position, positions[i]);
    EXPECT_EQ(e.direction, directions[i]);
    EXPECT_FALSE(e.short_data);
  }

  Canvas south(90, 110);
  south.Set(2, 3, shade_fur[3][0]);
  south.Set(2, 4, shade_hair[5][7]);
  south.Set(3, 4, shade_hair[36][0]);
  Canvas east(90, 110);
  east.Set(0, 108, shade_eyes[4]);
  east.Set(1, 108, 51);
  east.Set(0, 109, shade_hair[12][2]);
  east.Set(1, 109, 12);
  Canvas west(90, 110);
  west.Set(89, 0, shade_clothes[9][5]);

  const DecodedGif gif = Decode(result.gif);
  EXPECT_EQ(gif.width, 90);
  EXPECT_EQ(gif.height, 110);
  EXPECT_EQ(gif.loop, 32760);
  EXPECT_TRUE(gif.HasQuendrelPalette());
  ASSERT_EQ(gif.frames.size(), 3u);
  const Canvas* expected[] = {&south, &east, &west};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const testutil::DecodedFrame& f = gif.frames[i];
    EXPECT_EQ(f.width, 90);
    EXPECT_EQ(f.height, 110);
    EXPECT_EQ(f.delay, 25);
    EXPECT_EQ(f.disposal, 2);
    EXPECT_EQ(f.transparent, 0);
    EXPECT_FALSE(f.local_table);
    EXPECT_EQ(Canvas::Of(f), *expected[i]);
  }
}

TEST(RenderAnimation, NoItemsDrawsEastStanding) {
  QpkBuilder qpk;
  qpk.Frame(Frame(kEast, kStanding), QpkFrame::Filled(1, 1, 7));
  RenderResultStruct result;
  ASSERT_EQ(RenderAnimation(SetOf(qpk.Bytes()), Character(kRodent), {}, &result), Status::kOk);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].item, "@E1");
  EXPECT_EQ(result.events[0].frame, Frame(kEast, kStanding));
  const DecodedGif gif = Decode(result.gif);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].delay, 100);
  EXPECT_EQ(gif.frames[0].At(0, 0), 7);
}

// The species and gender are repaired as the summary says before the frame
// is chosen: an illegal species draws from the Equine block.
TEST(RenderAnimation, IllegalSpeciesDrawsTheEquineFrames) {
  const std::int16_t equine_lying = Frame(kEast, kLyingDown, kEquine);
  ASSERT_NE(equine_lying, Frame(kEast, kLyingDown, kRodent));
  QpkBuilder qpk;
  qpk.Frame(equine_lying, QpkFrame::Filled(1, 1, 7));
  AnimationOptionsStruct options;
  options.items = {"@E4"};
  RenderResultStruct result;
  ASSERT_EQ(RenderAnimation(SetOf(qpk.Bytes()), Character(9), options, &result), Status::kOk);
  ASSERT_EQ(Kinds(result), std::vector<FrameEventKind>{FrameEventKind::kDrawn});
  EXPECT_EQ(result.events[0].frame, equine_lying);
}

// ---- Items that stop the animation -------------------------------------------------

struct StopCase {
  const char* name;
  std::string file;
  std::vector<std::string> items;
  std::vector<FrameEventKind> kinds;
  std::int16_t last_frame;  // the frame the last event names
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

// @S1 and @E2 of the rodent block, each a 1 x 1 picture.
QpkBuilder TwoPoses() {
  QpkBuilder qpk;
  qpk.Frame(Frame(kSouth, kStanding), QpkFrame::Filled(1, 1, 7));
  qpk.Frame(Frame(kEast, kWalkingFirst), QpkFrame::Filled(1, 1, 8));
  return qpk;
}

using K = FrameEventKind;
const StopCase kStopCases[] = {
    {"PositionFive",
     TwoPoses().Bytes(),
     {"@S1", "@S5", "@S1"},
     {K::kDrawn, K::kInvalidPosition},
     -1},
    {"UnknownDirection", TwoPoses().Bytes(), {"@S1", "@Q1"}, {K::kDrawn, K::kInvalidPosition}, -1},
    {"TooLong", TwoPoses().Bytes(), {"@S1", "@S12"}, {K::kDrawn, K::kInvalidPosition}, -1},
    {"TooShort", TwoPoses().Bytes(), {"@S1", "@S"}, {K::kDrawn, K::kInvalidPosition}, -1},
    {"NoAtSign", TwoPoses().Bytes(), {"@S1", "xS1"}, {K::kDrawn, K::kInvalidPosition}, -1},
    {"FrameBeyondTheCount",
     TwoPoses().Count(Frame(kEast, kWalkingFirst)).Bytes(),
     {"@S1", "@E2", "@S1"},
     {K::kDrawn, K::kNoFrame},
     Frame(kEast, kWalkingFirst)},
    {"FrameBehindANegativeSize",
     TwoPoses().Size(Frame(kSouth, kStanding), -5).Bytes(),
     {"@S1", "@E2"},
     {K::kDrawn, K::kDamagedFrame},
     Frame(kEast, kWalkingFirst)},
    {"FrameWithANegativeWidth",
     TwoPoses().Frame(Frame(kEast, kWalkingFirst), QpkFrame{130, 1, 0, 0, {{1}}}).Bytes(),
     {"@S1", "@E2"},
     {K::kDrawn, K::kDamagedFrame},
     Frame(kEast, kWalkingFirst)},
    {"FirstItemInvalid", TwoPoses().Bytes(), {"@S9", "@S1"}, {K::kInvalidPosition}, -1},
    {"FirstFrameMissing",
     TwoPoses().Count(3).Bytes(),
     {"@E2"},
     {K::kNoFrame},
     Frame(kEast, kWalkingFirst)},
};

class AnimationStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(AnimationStops, AtTheFirstItemThatCannotBeDrawn) {
  const StopCase& c = GetParam();
  AnimationOptionsStruct options;
  options.items = c.items;
  RenderResultStruct result;
  ASSERT_EQ(RenderAnimation(SetOf(c.file), Character(kRodent), options, &result), Status::kOk);
  EXPECT_EQ(Kinds(result), c.kinds);
  EXPECT_FALSE(result.complete);
  ASSERT_FALSE(result.events.empty());
  const FrameEventStruct& last = result.events.back();
  EXPECT_EQ(last.item, c.items[c.kinds.size() - 1]);
  EXPECT_EQ(last.frame, c.last_frame);
  const std::size_t drawn = c.kinds.size() - 1;
  EXPECT_EQ(result.frames, drawn);
  if (drawn == 0) {
    EXPECT_TRUE(result.gif.empty());
  } else {
    // The frames before the stop make a whole GIF.
    EXPECT_EQ(Decode(result.gif).frames.size(), drawn);
  }
}

INSTANTIATE_TEST_SUITE_P(All, AnimationStops, ::testing::ValuesIn(kStopCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A frame whose pixel data the file ends inside is drawn, the missing pixels
// as palette index 255, and the event says so.
TEST(RenderAnimation, ShortPixelDataIsDrawnAndReported) {
  QpkBuilder qpk;
  qpk.Frame(Frame(kSouth, kStanding), QpkFrame::Picture(0, 0, {{1, 2, 3}, {4, 5, 6}}));
  std::string file = qpk.Bytes();
  file.resize(file.size() - 2);  // the bottom row and one pixel of the top row remain
  AnimationOptionsStruct options;
  options.items = {"@S1", "@S1"};
  RenderResultStruct result;
  ASSERT_EQ(RenderAnimation(SetOf(file), Character(kRodent), options, &result), Status::kOk);
  EXPECT_TRUE(result.complete);
  ASSERT_EQ(result.events.size(), 2u);
  EXPECT_TRUE(result.events[0].short_data);
  EXPECT_TRUE(result.events[1].short_data);

  Canvas expected(90, 110);
  expected.Set(0, 0, 1);
  expected.Set(1, 0, 255);
  expected.Set(2, 0, 255);
  expected.Set(0, 1, 4);
  expected.Set(1, 1, 5);
  expected.Set(2, 1, 6);
  const DecodedGif gif = Decode(result.gif);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(Canvas::Of(gif.frames[1]), expected);
}

// ---- Any number of items ------------------------------------------------------------

// Counts beyond 16 bits must neither wrap nor end the animation early. Every
// image is the same, so the GIF is its head, the image N times and the trailer.
TEST(RenderAnimation, CountsBeyondSixteenBits) {
  QpkBuilder qpk;
  qpk.Frame(Frame(kSouth, kStanding), QpkFrame::Filled(3, 3, 7));
  qpk.Frame(Frame(kEast, kStanding), QpkFrame::Filled(2, 2, 8));
  const SpriteSetStruct set = SetOf(qpk.Bytes());
  const CharacterStruct ch = Character(kRodent);

  AnimationOptionsStruct options;
  options.items = {"@S1"};
  RenderResultStruct one;
  ASSERT_EQ(RenderAnimation(set, ch, options, &one), Status::kOk);
  options.items = {"@S1", "@S1"};
  RenderResultStruct two;
  ASSERT_EQ(RenderAnimation(set, ch, options, &two), Status::kOk);
  const std::size_t image = two.gif.size() - one.gif.size();
  const std::size_t head = one.gif.size() - image - 1;

  for (std::size_t count : {std::size_t{65536}, std::size_t{131072}}) {
    SCOPED_TRACE(count);
    options.items.assign(count, "@S1");
    options.items.push_back("@E1");  // a different image at the very end
    RenderResultStruct result;
    ASSERT_EQ(RenderAnimation(set, ch, options, &result), Status::kOk);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.frames, count + 1);
    ASSERT_EQ(result.events.size(), count + 1);
    EXPECT_EQ(result.events.back().frame, Frame(kEast, kStanding));
    ASSERT_GT(result.gif.size(), head + count * image);
    EXPECT_TRUE(std::equal(one.gif.begin(), one.gif.end() - 1, result.gif.begin()));
    EXPECT_TRUE(
        std::equal(one.gif.begin() + static_cast<std::ptrdiff_t>(head), one.gif.end() - 1,
                   result.gif.begin() + static_cast<std::ptrdiff_t>(head + (count - 1) * image)));
    EXPECT_EQ(result.gif.back(), 0x3B);
  }
}

// ---- Options the calls refuse ---------------------------------------------------------

TEST(RenderOptions, ColourOutsideTheHairSetIsABadArgument) {
  QpkBuilder qpk;
  qpk.Frame(Frame(kEast, kStanding), QpkFrame::Filled(1, 1, 10));
  qpk.Frame(PortraitFrameNumber(1, kRodent), QpkFrame::Filled(1, 1, 10));
  const SpriteSetStruct set = SetOf(qpk.Bytes());
  const CharacterStruct ch = Character(kRodent);
  struct Case {
    std::int16_t colour;
    Status status;
  } cases[] = {{-2, Status::kBadArgument}, {-1, Status::kOk},
               {0, Status::kOk},           {39, Status::kOk},
               {40, Status::kBadArgument}, {-32768, Status::kBadArgument}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    RenderResultStruct result;
    result.frames = 99;  // the result is filled afresh either way
    AnimationOptionsStruct animation;
    animation.shadowcolor = c.colour;
    EXPECT_EQ(RenderAnimation(set, ch, animation, &result), c.status);
    EXPECT_EQ(result.frames, c.status == Status::kOk ? 1u : 0u);
    EXPECT_EQ(result.gif.empty(), c.status != Status::kOk);

    PortraitOptionsStruct portrait;
    portrait.bordercolor = c.colour;
    EXPECT_EQ(RenderPortrait(set, ch, portrait, &result), c.status);
    EXPECT_EQ(result.frames, c.status == Status::kOk ? 1u : 0u);
    EXPECT_EQ(result.gif.empty(), c.status != Status::kOk);
  }
  EXPECT_EQ(RenderAnimation(set, ch, {}, nullptr), Status::kBadArgument);
  EXPECT_EQ(RenderPortrait(set, ch, {}, nullptr), Status::kBadArgument);
}

// ---- The portrait --------------------------------------------------------------------

struct PortraitCase {
  const char* name;
  std::string file;
  std::int16_t gender, species;
  FrameEventKind kind;
  std::int16_t frame;
};
void PrintTo(const PortraitCase& c, std::ostream* os) {
  *os << c.name;
}

// Portrait k is filled with code 100 + k, a code no recolouring changes.
constexpr int kPortraitCode = 100;
QpkBuilder AllPortraits() {
  QpkBuilder qpk;
  for (int k = kFirstPortrait; k < kPortraitFrames; ++k) {
    qpk.Frame(k, QpkFrame::Filled(2, 2, static_cast<std::uint8_t>(kPortraitCode + k)));
  }
  return qpk;
}

const PortraitCase kPortraitCases[] = {
    {"FemaleFeline", AllPortraits().Bytes(), 0, 2, K::kDrawn, 22},
    {"MaleCanine", AllPortraits().Bytes(), 1, 3, K::kDrawn, 18},
    {"UnspecifiedRodent", AllPortraits().Bytes(), 2, 0, K::kDrawn, 15},
    {"BothIllegalRepaired", AllPortraits().Bytes(), 7, 9, K::kDrawn, 16},
    {"NoSuchFrame", AllPortraits().Count(18).Bytes(), 1, 3, K::kNoFrame, 18},
    {"Damaged", AllPortraits().Size(3, -1).Bytes(), 1, 3, K::kDamagedFrame, 18},
    {"Empty", AllPortraits().Frame(18, QpkFrame::Filled(0, 5, 1)).Bytes(), 1, 3, K::kEmptyFrame,
     18},
};

class Portrait : public ::testing::TestWithParam<PortraitCase> {};

TEST_P(Portrait, ChoosesTheFrameOfGenderAndSpecies) {
  const PortraitCase& c = GetParam();
  RenderResultStruct result;
  ASSERT_EQ(RenderPortrait(SetOf(c.file), Character(c.species, c.gender), {}, &result),
            Status::kOk);
  ASSERT_EQ(Kinds(result), std::vector<FrameEventKind>{c.kind});
  EXPECT_EQ(result.events[0].frame, c.frame);
  EXPECT_EQ(result.complete, c.kind == K::kDrawn);
  if (c.kind != K::kDrawn) {
    EXPECT_TRUE(result.gif.empty());
    return;
  }
  const DecodedGif gif = Decode(result.gif);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.loop, -1);
  EXPECT_EQ(gif.frames[0].transparent, -1);
  EXPECT_EQ(Canvas::Of(gif.frames[0]), Canvas(2, 2, static_cast<std::uint8_t>(kPortraitCode + c.frame)));
}

INSTANTIATE_TEST_SUITE_P(All, Portrait, ::testing::ValuesIn(kPortraitCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A bordered portrait of a small frame: the portrait at (3, 3), the bevel
// around it laid out for the frame's size; pixels the file ends before are
// palette index 255.
TEST(RenderPortrait, BorderAroundAShortFrame) {
  const int female_musteline = PortraitFrameNumber(kFemale, 4);
  ASSERT_EQ(female_musteline, kPortraitFrames - 1);  // the last record of the file
  QpkBuilder qpk = AllPortraits();
  qpk.Frame(female_musteline, QpkFrame::Picture(0, 0, {{199, 10, 1}, {2, 3, 4}}));
  std::string file = qpk.Bytes();
  file.resize(file.size() - 2);  // one pixel of the top row remains
  CharacterStruct ch = Character(4, kFemale);
  ch.colordata[+ColorSlot::kFur] = 2;
  PortraitOptionsStruct options;
  options.bordercolor = 3;
  RenderResultStruct result;
  ASSERT_EQ(RenderPortrait(SetOf(file), ch, options, &result), Status::kOk);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_TRUE(result.events[0].short_data);

  // Steps 0, 2, 4 and 7 of hair row 3 as a, c, e and h. The frame is 3 x 2,
  // the image 8 x 7: three border pixels before the portrait, two after.
  const auto& s = shade_hair[3];
  const std::uint8_t a = s[0], c = s[2], e = s[4], h = s[7];
  const std::uint8_t fur = shade_fur[2][0];
  const std::vector<std::vector<std::uint8_t>> rows = {
      {e, a, c, c, c, c, a, h},        //
      {e, c, e, e, e, e, a, h},        //
      {e, c, e, h, h, e, a, h},        //
      {e, c, e, fur, 255, 255, c, h},  // the portrait's top row
      {e, c, h, 2, 3, 4, c, h},        // and its bottom row
      {e, a, c, c, c, c, a, h},        //
      {h, h, h, h, h, h, h, h},        //
  };
  Canvas expected(8, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 8; ++x) {
      expected.Set(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    }
  }
  const DecodedGif gif = Decode(result.gif);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.width, 8);
  EXPECT_EQ(gif.height, 7);
  EXPECT_EQ(Canvas::Of(gif.frames[0]), expected);
}

}  // namespace
