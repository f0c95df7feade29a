// Whole figures in every pose, put together from the parts, and the portrait
// bust.
#include <algorithm>
#include <cmath>

#include "parts.h"

namespace sample_art {

// ---------------------------------------------------------------------------
// Whole figures. The ground line is y = 103 on the 90 x 110 canvas.

void DrawUpright(Canvas& cv, Species sp, Pose pose, bool back) {
  // The pose decides the bounce: in both walking steps the hips, torso, arms and head rise by one
  // pixel (b = -1, since y grows downwards), while the ankles keep their own ground values.
  bool walking = pose == kStepOne || pose == kStepTwo;
  float b = walking ? -1.0f : 0.0f;
  // Which leg steps towards the viewer: the viewer's left one in step one.
  float lead = pose == kStepOne ? -1.0f : (pose == kStepTwo ? 1.0f : 0.0f);
  // The lead value is used by both the legs and the arms below, so both are flipped together for
  // the back view.
  if (back) {
    lead = -lead;  // seen from behind the figure's own left and right swap
  }

  // The shadow comes first so that every later paint lies over it. The calls in these functions
  // run from the back of the figure to the front.
  DrawShadow(cv, {kMid, 103}, 13.5f, 2.6f);
  // From the front, the tail and the inside of the cape are painted before the body, so the
  // trousers and vest then cover all but their edges.
  if (!back) {
    DrawTail(cv, sp, {kMid + 3, 82 + b}, 0.9f);
    cv.Paint(Polygon({{35, 56 + b}, {55, 56 + b}, {60.5f, 94}, {29.5f, 94}}), kCapeInside);
  }

  // Legs and hips in one pair of trousers.
  Shape trousers;
  trousers.Ellipse({kMid, 78 + b}, 8.5f, 4.5f);
  float ankle[2];
  for (int i = 0; i < 2; ++i) {
    float side = i == 0 ? -1.0f : 1.0f;
    float x = kMid + side * 4.5f;
    // The stepping foot comes forward (lower), the other one lifts.
    ankle[i] = 96 + (lead == side ? 1.0f : (lead == -side ? -3.0f : 0.0f));
    // The limb ends one pixel above the ankle. The boot drawn there then overlaps the end of the
    // trouser leg, so no gap shows.
    trousers.Limb({{x, 78 + b}, {x + side * 0.3f, ankle[i] - 1}}, 4.3f, 3.7f);
  }
  cv.Paint(trousers, kTrousers);
  for (int i = 0; i < 2; ++i) {
    float side = i == 0 ? -1.0f : 1.0f;
    // The leg's lower end is at kMid + side * (4.5 + 0.3). That is the same x as this boot, so the
    // boot sits squarely under the trouser leg.
    DrawBootFront(cv, {kMid + side * 4.8f, ankle[i]});
  }

  // Torso: the vest, open at the front over the chest.
  cv.Paint(Polygon({{35.5f, 57 + b},
                    {54.5f, 57 + b},
                    {53.5f, 70 + b},
                    {52.5f, 79 + b},
                    {37.5f, 79 + b},
                    {36.5f, 70 + b}}),
           kVest);
  if (!back) {
    cv.Paint(Polygon({{41.5f, 57.5f + b}, {48.5f, 57.5f + b}, {45.6f, 72 + b}, {44.4f, 72 + b}}),
             kMarkings);
    DrawBadge(cv, {50.5f, 63 + b}, 2.6f);
  }
  DrawBelt(cv, 37.5f, 52.5f, 78 + b, kMid);

  // From behind, the cape covers the vest and belt. Its folds and then the tail are painted over
  // it.
  if (back) {
    cv.Paint(Polygon({{35, 56 + b}, {55, 56 + b}, {59, 92.5f}, {31, 92.5f}}), kCape);
    DrawFolds(cv, {kMid, 60 + b}, 91.5f, 4.5f, 7.0f);
    DrawTail(cv, sp, {kMid + 1, 84 + b}, 0.9f, 0.9f);
  } else {
    // The cape's edges lie over the shoulders.
    cv.Paint(Ellipse({37.5f, 57.5f + b}, 4.2f, 2.8f), kCape);
    cv.Paint(Ellipse({52.5f, 57.5f + b}, 4.2f, 2.8f), kCape);
  }

  // Arms swing against the legs.
  for (int i = 0; i < 2; ++i) {
    float side = i == 0 ? -1.0f : 1.0f;
    // Each arm swings against the leg on its own side. In step one (lead -1), the left arm gets
    // swing -1 (back) and the right arm gets +1 (forward). Both get 0 when standing.
    float swing = lead == 0 ? 0 : (lead == side ? -1.0f : 1.0f);  // +1 forward
    float sh = kMid + side * 10.0f;
    Vec shoulder{sh, 59 + b};
    // A forward swing pulls the elbow and wrist towards the middle and upwards. For the right arm
    // with swing +1, the wrist lands at (sh - 0.4, 71.8 + b) instead of (sh + 2.2, 74 + b).
    Vec elbow{sh + side * 1.8f - side * 0.8f * swing, 67 + b - 0.8f * swing};
    Vec wrist{sh + side * 2.2f - side * 2.6f * swing, 74 + b - 2.2f * swing};
    // The paw hangs 2.6 below the wrist and slightly inwards.
    Vec paw{wrist.x - side * 0.2f, wrist.y + 2.6f};
    DrawArm(cv, shoulder, elbow, wrist, paw);
  }

  HeadPlace head{{kMid, 44 + b}, 1};
  if (back) {
    DrawHeadBack(cv, sp, head);
  } else {
    DrawHeadFront(cv, sp, head, false);
  }
}

// Only the east-facing view is drawn here, with toes and face towards +x. DrawFigure gets the west
// view by mirroring the canvas.
void DrawUprightSide(Canvas& cv, Species sp, Pose pose) {
  bool walking = pose == kStepOne || pose == kStepTwo;
  float b = walking ? -1.0f : 0.0f;
  // +1: the near leg is forward, -1: back, 0: standing.
  float near = pose == kStepOne ? 1.0f : (pose == kStepTwo ? -1.0f : 0.0f);

  DrawShadow(cv, {kMid, 103}, 14.0f, 2.6f);
  // While walking, the trailing corners of the cape move 2.5 pixels backwards (towards -x), and
  // the middle corner half as far.
  float flutter = walking ? -2.5f : 0.0f;
  cv.Paint(Polygon({{40, 55.5f + b},
                    {46, 56 + b},
                    {42, 94},
                    {29 + flutter, 94},
                    {33 + flutter / 2, 72 + b}}),
           kCapeInside);
  DrawTail(cv, sp, {38.5f, 80 + b}, -1.0f);

  // Worked example with stride +1 and hipx 45: knee (49, 87 + b), ankle (51.5, 96). With stride -1
  // the ankle is at (38.5, 94.5), so the back foot lifts 1.5. Stride 0 gives a straight leg with
  // the ankle at hipx + 0.5.
  auto leg = [&](float stride, float hipx, int darken) {
    Vec hip{hipx, 78 + b};
    Vec knee{hipx + 4.0f * stride, 87 + b};
    Vec ankle{hipx + 6.5f * stride, 96 - (stride < 0 ? 1.5f : 0.0f)};
    // This exact comparison holds because stride is only ever exactly 0, 1 or -1.
    if (stride == 0) {
      knee = {hipx, 87 + b};
      ankle = {hipx + 0.5f, 96};
    }
    cv.Paint(Shape().Limb({hip, knee, {ankle.x, ankle.y - 1}}, 4.3f, 3.6f), kTrousers, Finish::kLit,
             darken);
    DrawBootSide(cv, ankle, darken);
  };
  auto arm = [&](float swing, float shx, int darken) {
    Vec shoulder{shx, 60 + b};
    Vec elbow{shx + 0.5f + 2.5f * swing, 67.5f + b};
    Vec wrist{shx + 2.0f + 5.5f * swing, 74.5f + b - (swing > 0 ? 2.0f * swing : 0.0f)};
    DrawArm(cv, shoulder, elbow, wrist, {wrist.x + 0.6f, wrist.y + 2.4f}, darken);
  };

  // The far arm and the far leg are painted first and darker (darken 2 and 1) so that they read as
  // behind the body. Next come the hip ellipse joining the legs, the near leg, the torso, and last
  // the near arm.
  arm(near, 43.0f, 2);  // the far arm swings with the near leg
  leg(-near, 43.0f, 1);
  cv.Paint(Ellipse({44, 78 + b}, 6.5f, 4.5f), kTrousers);
  leg(near, 45.0f, 0);

  cv.Paint(Polygon({{38.5f, 57 + b},
                    {50, 57 + b},
                    {51.5f, 64 + b},
                    {50.5f, 79 + b},
                    {38, 79 + b},
                    {37.5f, 66 + b}}),
           kVest);
  cv.Paint(Polygon({{46.5f, 57.5f + b}, {50, 57.5f + b}, {51, 64 + b}, {48.5f, 70 + b}}),
           kMarkings);
  DrawBadge(cv, {46.5f, 63.5f + b}, 2.5f);
  DrawBelt(cv, 38.5f, 50.5f, 78 + b, 49.5f);
  cv.Paint(Ellipse({42, 57.5f + b}, 4.5f, 2.8f), kCape);
  // The near arm swings opposite to the far arm. It is painted after the vest and shoulder cape so
  // that it lies across the torso.
  arm(-near, 44.5f, 0);

  DrawHeadSide(cv, sp, HeadPlace{{47, 44 + b}, 1});
}

// Sitting lowers the upright figure by 15 pixels: the vest top moves from 57 to 72 and the head
// from 44 to 59. The seat is the trouser ellipse at y 94.
void DrawSitting(Canvas& cv, Species sp, bool back) {
  DrawShadow(cv, {kMid, 102.5f}, 16.0f, 2.8f);
  if (!back) {
    DrawTail(cv, sp, {kMid + 4, 95}, 1.1f, 0.6f);
    cv.Paint(Polygon({{35, 71}, {55, 71}, {61, 101}, {29, 101}}), kCapeInside);
  }
  cv.Paint(Ellipse({kMid, 94}, 10.5f, 5.0f), kTrousers);
  cv.Paint(Polygon({{35.5f, 72}, {54.5f, 72}, {53, 93}, {37, 93}}), kVest);
  if (!back) {
    cv.Paint(Polygon({{41.5f, 72.5f}, {48.5f, 72.5f}, {45.6f, 86}, {44.4f, 86}}), kMarkings);
    DrawBadge(cv, {50.5f, 78}, 2.6f);
  }
  DrawBelt(cv, 37.5f, 52.5f, 92, kMid);
  if (back) {
    cv.Paint(Polygon({{35, 71}, {55, 71}, {61, 101}, {29, 101}}), kCape);
    DrawFolds(cv, {kMid, 75}, 100.0f, 4.5f, 8.0f);
    DrawTail(cv, sp, {kMid + 3, 99}, 1.1f, 0.5f);
    // From behind, only the upper arms show beside the cape, as bare fur limbs.
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Shape().Limb({{kMid + side * 10, 74}, {kMid + side * 11.5f, 82}}, 2.7f, 2.5f), kFur);
    }
  } else {
    // Legs crossed in front: knees out to the sides, boots under the shins.
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Shape().Limb({{kMid + side * 4, 94}, {kMid + side * 13.5f, 96.5f}}, 4.6f, 4.2f),
               kTrousers);
    }
    // Each boot crosses over to the opposite side below the other shin. The left one (side < 0) is
    // darkened by 1.
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Shape()
                   .Capsule({kMid + side * 13, 98.5f}, {kMid - side * 1.5f, 100}, 3.8f, 3.4f)
                   .Ellipse({kMid - side * 3.5f, 100.5f}, 3.6f, 2.6f),
               kBoots, Finish::kLit, side < 0 ? 1 : 0);
    }
    // Shoulder capes and arms are painted last, over the legs, so the paws at y 93 rest on the
    // crossed knees.
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Ellipse({kMid + side * 10, 72.5f}, 4.2f, 2.8f), kCape);
      Vec shoulder{kMid + side * 10, 74};
      Vec elbow{kMid + side * 11.5f, 82};
      Vec wrist{kMid + side * 12.5f, 90.5f};
      DrawArm(cv, shoulder, elbow, wrist, {kMid + side * 12.5f, 93});
    }
  }
  HeadPlace head{{kMid, 59}, 1};
  if (back) {
    DrawHeadBack(cv, sp, head);
  } else {
    DrawHeadFront(cv, sp, head, false);
  }
}

// The side sitting view follows the same order as DrawUprightSide: the darkened far arm and far
// leg, then the hips, torso, near leg and near arm.
void DrawSittingSide(Canvas& cv, Species sp) {
  DrawShadow(cv, {47, 102.5f}, 18.0f, 2.8f);
  cv.Paint(Polygon({{39, 71}, {44, 71.5f}, {41, 101}, {27, 101}, {32, 86}}), kCapeInside);
  DrawTail(cv, sp, {37.5f, 97}, -1.0f, 0.5f);
  DrawArm(cv, {43, 75}, {44, 83}, {50, 88}, {52, 89}, 2);
  cv.Paint(Shape().Limb({{43, 93}, {52, 88}, {57, 95.5f}}, 4.3f, 3.6f), kTrousers, Finish::kLit, 1);
  DrawBootSide(cv, {57.5f, 95.5f}, 1);
  cv.Paint(Ellipse({44, 94}, 7.0f, 5.0f), kTrousers);
  cv.Paint(Polygon({{38.5f, 72}, {50, 72}, {51.5f, 79}, {50.5f, 94}, {38, 94}, {37.5f, 81}}),
           kVest);
  cv.Paint(Polygon({{46.5f, 72.5f}, {50, 72.5f}, {51, 79}, {48.5f, 85}}), kMarkings);
  DrawBadge(cv, {46.5f, 78.5f}, 2.5f);
  DrawBelt(cv, 38.5f, 50.5f, 92.5f, 49.5f);
  cv.Paint(Shape().Limb({{45, 95}, {55, 91}, {60, 97}}, 4.4f, 3.7f), kTrousers);
  DrawBootSide(cv, {60.5f, 96});
  cv.Paint(Ellipse({42, 72.5f}, 4.5f, 2.8f), kCape);
  DrawArm(cv, {44.5f, 75}, {45.5f, 83}, {52, 89}, {54.5f, 90});
  DrawHeadSide(cv, sp, HeadPlace{{47, 59}, 1});
}

// The figure lies on its side along the ground, with its boots at the left edge near x 10 and its
// head at (65, 86). The far leg and far arm are darkened and painted before the near ones.
void DrawLyingSide(Canvas& cv, Species sp) {
  DrawShadow(cv, {44, 102.5f}, 30.0f, 2.8f);
  DrawTail(cv, sp, {27, 94}, -1.0f);
  DrawArm(cv, {56, 92}, {60, 98.5f}, {68, 99}, {70, 99.5f}, 2);
  cv.Paint(Shape().Limb({{37, 95}, {25, 96}, {16, 96.5f}}, 4.2f, 3.6f), kTrousers, Finish::kLit, 1);
  cv.Paint(Shape().Capsule({17, 96.5f}, {11, 96.5f}, 3.5f, 3.5f).Ellipse({10.5f, 99}, 2.8f, 3.6f),
           kBoots, Finish::kLit, 1);
  cv.Paint(Shape().Limb({{38, 97.5f}, {26, 99}, {17, 99.5f}}, 4.3f, 3.7f), kTrousers);
  cv.Paint(Shape().Capsule({18, 99.5f}, {12, 99.5f}, 3.6f, 3.6f).Ellipse({11, 101.5f}, 2.8f, 2.5f),
           kBoots);
  cv.Paint(Ellipse({38, 97}, 6.5f, 5.0f), kTrousers);
  cv.Paint(Capsule({40, 96}, {56, 94}, 6.0f, 6.2f), kVest);
  DrawBelt(cv, 41, 42, 96, 41.5f);
  cv.Paint(Polygon({{58, 87}, {46, 88.5f}, {30, 91.5f}, {19, 95}, {30, 96.5f}, {46, 94}, {58, 92}}),
           kCape);
  DrawArm(cv, {56, 93}, {59, 100}, {68, 101}, {70.5f, 101});
  DrawHeadSide(cv, sp, HeadPlace{{65, 86}, 1});
}

// The figure lies with its head towards the viewer. The boots are highest on the canvas (y 70.5),
// and the head at y 84 is painted over the body. The forearms are painted after the head so that
// they fold in front of it, with the paws meeting near the middle at y 98.
void DrawLyingFront(Canvas& cv, Species sp) {
  DrawShadow(cv, {kMid, 100.5f}, 22.0f, 3.5f);
  DrawTail(cv, sp, {kMid + 2, 76}, 0.8f, 1.0f);
  cv.Paint(Ellipse({kMid - 6, 70.5f}, 3.2f, 2.6f), kBoots);
  cv.Paint(Ellipse({kMid + 6, 70.5f}, 3.2f, 2.6f), kBoots);
  cv.Paint(Ellipse({kMid, 76}, 9.5f, 4.5f), kTrousers);
  cv.Paint(Ellipse({kMid, 83}, 13.5f, 7.0f), kVest);
  cv.Paint(Polygon({{31, 82}, {38, 75.5f}, {52, 75.5f}, {59, 82}, {55, 86}, {35, 86}}), kCape);
  for (float side : {-1.0f, 1.0f}) {
    cv.Paint(Shape().Limb({{kMid + side * 12, 85}, {kMid + side * 14, 93}}, 2.8f, 2.6f), kFur);
  }
  DrawHeadFront(cv, sp, HeadPlace{{kMid, 84}, 1}, false);
  for (float side : {-1.0f, 1.0f}) {
    cv.Paint(Shape().Limb({{kMid + side * 14, 93.5f}, {kMid + side * 3, 97.5f}}, 3.0f, 2.8f),
             kBracers);
    cv.Paint(Circle({kMid + side * 2.5f, 98}, 2.6f), kFur);
  }
}

// The figure lies with its head away from the viewer. The arms and head are painted first, at the
// top, and the body, legs and boots then cover their lower parts. The boots nearest the viewer are
// at y 100.
void DrawLyingBack(Canvas& cv, Species sp) {
  DrawShadow(cv, {kMid, 99.5f}, 20.0f, 4.0f);
  for (float side : {-1.0f, 1.0f}) {
    Vec shoulder{kMid + side * 10, 77};
    DrawArm(cv, shoulder, {kMid + side * 13, 71}, {kMid + side * 9, 66}, {kMid + side * 8, 64.5f});
  }
  DrawHeadBack(cv, sp, HeadPlace{{kMid, 66}, 1});
  cv.Paint(Ellipse({kMid, 81}, 12.0f, 7.0f), kVest);
  cv.Paint(Polygon({{33.5f, 76}, {56.5f, 76}, {55, 90}, {35, 90}}), kCape);
  cv.Paint(Shape()
               .Ellipse({kMid, 90}, 9.0f, 4.0f)
               .Limb({{kMid - 4, 90}, {kMid - 5, 96.5f}}, 4.0f, 3.8f)
               .Limb({{kMid + 4, 90}, {kMid + 5, 96.5f}}, 4.0f, 3.8f),
           kTrousers);
  cv.Paint(Ellipse({kMid - 5.2f, 100}, 3.9f, 3.2f), kBoots);
  cv.Paint(Ellipse({kMid + 5.2f, 100}, 3.9f, 3.2f), kBoots);
  // The tail is painted last, so it lies over the cape and trousers.
  DrawTail(cv, sp, {kMid + 1, 89}, 0.9f, -0.5f);
}

// ---------------------------------------------------------------------------
// Portraits.

void DrawBust(Canvas& cv, Species sp, bool female) {
  // A float copy of the portrait size, so the coordinates below are computed in float. The first
  // paint fills the whole 95 x 95 square, which makes the portrait opaque.
  constexpr float kW = kPortraitSize;
  cv.Paint(Polygon({{0, 0}, {kW, 0}, {kW, kW}, {0, kW}}), Ink{kBackdrop.first, 1, 5, 7},
           Finish::kLitBare);
  cv.Paint(Polygon({{6, kW}, {15, 77}, {80, 77}, {89, kW}}), kCapeInside);
  // The neck runs from y 64 down to 82, under the vest and cape.
  cv.Paint(Capsule({kW / 2, 64}, {kW / 2, 82}, 9.0f, 10.0f), kFur);
  cv.Paint(Polygon({{12, kW}, {19, 81}, {36, 75}, {59, 75}, {76, 81}, {83, kW}}), kVest);
  cv.Paint(Polygon({{38, 74.5f}, {57, 74.5f}, {49, kW}, {46, kW}}), kMarkings);
  for (float side : {-1.0f, 1.0f}) {
    cv.Paint(Ellipse({kW / 2 + side * 27, 82}, 12.0f, 7.0f), kCape);
    // There are two gold circles at x 36.5 and 58.5, y 79. The thin gold capsule below spans from
    // x 38.5 to 56.5 between them.
    cv.Paint(Circle({kW / 2 + side * 11, 79}, 2.6f), Ink{kGoldCode, 0, 0, kDarkCode - kGoldCode},
             Finish::kSolidRimmed);
  }
  cv.Paint(Capsule({kW / 2 - 9, 80.5f}, {kW / 2 + 9, 80.5f}, 0.6f, 0.6f), Flat(kGoldCode),
           Finish::kSolid);
  DrawBadge(cv, {kW / 2 + 17, 88}, 4.5f);
  // The head is drawn at 2.5 times the figure scale. The female flag reaches DrawHeadFront only
  // here, because every figure passes false.
  DrawHeadFront(cv, sp, HeadPlace{{kW / 2, 48}, 2.5f}, female);
}

}  // namespace sample_art
