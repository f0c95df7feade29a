// What tells the species apart: the heads with their ears, eyes, muzzles,
// whiskers and hair, and the tails.
#include <algorithm>
#include <cmath>

#include "parts.h"

namespace sample_art {
namespace {

// Draws one eye at `at`, given in scale-1 units from the skull centre. `side` marks the profile
// view, and `lashes` adds three lashes. Below scale 2 it sets single pixels through Mark, so the
// tiny eye is mirrored like the shapes. At portrait scale it paints the white, iris, pupil, glint
// and lid in that order, each over the last.
void DrawEye(Canvas& cv, const HeadPlace& h, Vec at, bool side, bool lashes) {
  if (h.s < 2) {
    // Two by three pixels: iris, a pupil on the side the eye looks to, and a
    // white glint that keeps dark eyes visible on dark fur.
    Vec e = h.P(at.x, at.y);
    // The block is two pixels wide and three tall, starting one pixel left of and above the eye
    // point. Example at scale 1, skull centre (45, 30), at = (-4.3, -1): e = (40.7, 29), so the
    // block covers x 39..40 and y 28..30.
    int x = static_cast<int>(std::floor(e.x)) - 1;
    int y = static_cast<int>(std::floor(e.y)) - 1;
    // The pupil takes the column towards the nose in a front view: the left eye (at.x < 0) uses
    // the right column and the right eye uses the left one. A profile eye uses the right column.
    // In the example above, inner = 1, so the pupil fills (40, 29) and (40, 30) and the glint sits
    // at (39, 28).
    int inner = side ? 1 : (at.x < 0 ? 1 : 0);
    for (int dy = 0; dy < 3; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        cv.Mark(x + dx, y + dy, kEyeCode);
      }
    }
    cv.Mark(x + inner, y + 1, kDarkCode);
    cv.Mark(x + inner, y + 2, kDarkCode);
    cv.Mark(x + 1 - inner, y, kWhiteCode);
    return;
  }
  // This is the half-width of the eye white; a profile eye is narrower. The lid and lashes below
  // reuse it so they span the same width.
  float w = side ? 1.7f : 2.3f;
  // With kSolidRimmed, the inside takes step lo = 0, which is kWhiteCode. The rim takes step
  // outline = kDarkCode - kWhiteCode, which adds back to kDarkCode. So the white gets a dark rim
  // without needing a run of eight codes.
  cv.Paint(Ellipse(h.P(at.x, at.y), h.R(w), h.R(2.5f)),
           Ink{kWhiteCode, 0, 0, kDarkCode - kWhiteCode}, Finish::kSolidRimmed);
  // The iris here and the pupil next are moved towards +x and down, further in profile. The glint
  // then goes up and left, the side the light comes from.
  cv.Paint(Ellipse(h.P(at.x + (side ? 0.6f : 0.2f), at.y + 0.3f), h.R(1.45f), h.R(1.95f)),
           Flat(kEyeCode), Finish::kSolid);
  cv.Paint(Ellipse(h.P(at.x + (side ? 0.8f : 0.3f), at.y + 0.5f), h.R(0.7f), h.R(1.0f)),
           Flat(kDarkCode), Finish::kSolid);
  cv.Paint(Circle(h.P(at.x - 0.3f, at.y - 0.6f), h.R(0.45f)), Flat(kWhiteCode), Finish::kSolid);
  // Upper lid, arched.
  cv.Paint(
      Shape().Limb({h.P(at.x - w, at.y - 1.3f), h.P(at.x, at.y - 2.6f), h.P(at.x + w, at.y - 1.3f)},
                   h.R(0.3f), h.R(0.3f)),
      Flat(kDarkCode), Finish::kSolid);
  // outer points away from the face centre: -1 for the left eye in a front view, +1 for the right
  // eye and for a profile eye.
  if (lashes) {
    float outer = side ? 1 : (at.x < 0 ? -1 : 1);
    for (int i = 0; i < 3; ++i) {
      float k = static_cast<float>(i);
      // Each lash starts 0.7 units further inward than the one before and a little higher. It runs
      // 1.4 units outward and about 1.1 up from its start, so the three fan out from the lid's
      // outer end.
      Vec from = h.P(at.x + outer * (w - 0.5f - 0.7f * k), at.y - 1.9f - 0.1f * k);
      Vec to = h.P(at.x + outer * (w + 0.9f - 0.7f * k), at.y - 3.0f - 0.2f * k);
      cv.Paint(Capsule(from, to, h.R(0.25f), h.R(0.2f)), Flat(kDarkCode), Finish::kSolid);
    }
  }
}

// Draws three whisker strokes from `root`, given in scale-1 head units. `dir` is -1 for the left
// side and +1 for the right.
void DrawWhiskers(Canvas& cv, const HeadPlace& h, Vec root, float dir) {
  if (h.s < 2) {
    return;  // too fine for the animation canvas
  }
  for (int i = 0; i < 3; ++i) {
    // k runs -1, 0, 1. The strokes start 0.8 units apart, end 2.2 apart and reach 7.5 units
    // sideways, so they spread outward.
    float k = static_cast<float>(i) - 1;
    cv.Paint(Capsule(h.P(root.x, root.y + 0.8f * k), h.P(root.x + dir * 7.5f, root.y + 2.2f * k),
                     h.R(0.26f), h.R(0.2f)),
             Flat(kDarkCode), Finish::kSolid);
  }
}

// Ears on both sides of a front or back view, drawn before the skull.
void DrawEarsPair(Canvas& cv, Species sp, const HeadPlace& h, bool back) {
  // side -1 draws the left ear; +1 mirrors every x offset for the right ear. The inner ear is left
  // out in the back view. Callers paint the skull after this, so it covers each ear's base.
  for (float side : {-1.0f, 1.0f}) {
    switch (sp) {
      case kRodent:
        cv.Paint(Circle(h.P(side * 9.0f, -8.0f), h.R(6.2f)), kFur);
        if (!back) {
          cv.Paint(Circle(h.P(side * 9.3f, -8.3f), h.R(3.6f)), kPink, Finish::kLitBare);
        }
        break;
      case kEquine:
        cv.Paint(
            Polygon({h.P(side * 3.0f, -8.0f), h.P(side * 9.0f, -6.0f), h.P(side * 8.5f, -18.5f)}),
            kFur);
        if (!back) {
          cv.Paint(
              Polygon({h.P(side * 5.0f, -8.3f), h.P(side * 7.8f, -7.5f), h.P(side * 8.2f, -15.5f)}),
              kPink, Finish::kLitBare);
        }
        break;
      case kFeline:
        cv.Paint(
            Polygon({h.P(side * 2.5f, -8.5f), h.P(side * 11.0f, -3.0f), h.P(side * 10.0f, -16.5f)}),
            kFur);
        if (!back) {
          cv.Paint(
              Polygon({h.P(side * 5.0f, -8.0f), h.P(side * 9.3f, -5.5f), h.P(side * 9.3f, -13.5f)}),
              kPink, Finish::kLitBare);
        }
        break;
      case kCanine:
        cv.Paint(
            Polygon({h.P(side * 2.0f, -8.5f), h.P(side * 10.5f, -4.0f), h.P(side * 8.5f, -20.5f)}),
            kFur);
        if (!back) {
          // The canine inner ear uses the markings colour rather than kPink.
          cv.Paint(
              Polygon({h.P(side * 4.3f, -8.5f), h.P(side * 8.8f, -6.0f), h.P(side * 8.0f, -16.5f)}),
              kMarkings, Finish::kLitBare);
        }
        break;
      case kMusteline:
        cv.Paint(Circle(h.P(side * 9.5f, -5.5f), h.R(3.8f)), kFur);
        if (!back) {
          cv.Paint(Circle(h.P(side * 9.7f, -5.7f), h.R(1.9f)), kPink, Finish::kLitBare);
        }
        break;
    }
  }
}

// The skull's radii by species.
Vec SkullRadii(Species sp) {
  // Gives the skull's half-width (x) and half-height (y) at scale 1. The final return covers any
  // value outside the five listed.
  switch (sp) {
    case kRodent:
      return {10.0f, 9.5f};
    case kEquine:
      return {9.0f, 10.5f};
    case kFeline:
      return {11.0f, 9.5f};
    case kCanine:
      return {10.0f, 9.8f};
    case kMusteline:
      return {11.0f, 8.8f};
  }
  return {10, 10};
}

}  // namespace

// ---------------------------------------------------------------------------
// Heads.

void DrawHeadFront(Canvas& cv, Species sp, const HeadPlace& h, bool female) {
  Vec r = SkullRadii(sp);
  // Long hair falls behind the head and onto the shoulders.
  if (female) {
    // The hair goes down first, so the skull painted later covers most of it. What shows is a rim
    // about 1.2 units wide at the sides, a band below the chin, and two locks. The locks taper
    // from radius 3.4 to 1.8 and reach 16 units below the centre.
    cv.Paint(Shape()
                 .Ellipse(h.P(0, 1.5f), h.R(r.x + 1.2f), h.R(r.y + 0.5f))
                 .Limb({h.P(-r.x + 1.5f, -2.0f), h.P(-r.x - 0.5f, 8.0f), h.P(-r.x + 1.0f, 16.0f)},
                       h.R(3.4f), h.R(1.8f))
                 .Limb({h.P(r.x - 1.5f, -2.0f), h.P(r.x + 0.5f, 8.0f), h.P(r.x - 1.0f, 16.0f)},
                       h.R(3.4f), h.R(1.8f)),
             kHair);
  }
  if (sp == kEquine) {
    // The mane shows at both sides of the neck.
    cv.Paint(
        Shape()
            .Limb({h.P(-5.0f, -6.0f), h.P(-8.0f, 4.0f), h.P(-8.0f, 12.0f)}, h.R(3.5f), h.R(2.5f))
            .Limb({h.P(5.0f, -6.0f), h.P(8.0f, 4.0f), h.P(8.0f, 12.0f)}, h.R(3.5f), h.R(2.5f)),
        kHair);
  }
  // The ears, like the hair and mane before them, are painted before the skull so the skull covers
  // their roots.
  DrawEarsPair(cv, sp, h, false);
  cv.Paint(Ellipse(h.c, h.R(r.x), h.R(r.y)), kFur);

  // Muzzle, nose and mouth.
  switch (sp) {
    case kRodent:
      // The rodent gets a muzzle pad, a pink nose above it and a white tooth block 2.2 by 2 units
      // below it.
      cv.Paint(Ellipse(h.P(0, 4.5f), h.R(5.0f), h.R(3.6f)), kMarkings);
      cv.Paint(Ellipse(h.P(0, 2.6f), h.R(1.6f), h.R(1.0f)), kPink, Finish::kLitBare);
      cv.Paint(Polygon({h.P(-1.1f, 5.6f), h.P(1.1f, 5.6f), h.P(1.1f, 7.6f), h.P(-1.1f, 7.6f)}),
               Flat(kWhiteCode), Finish::kSolid);
      DrawWhiskers(cv, h, {-3.5f, 4.0f}, -1);
      DrawWhiskers(cv, h, {3.5f, 4.0f}, 1);
      break;
    case kEquine:
      // A long face with a blaze down to the nose.
      cv.Paint(Ellipse(h.P(0, 6.5f), h.R(6.2f), h.R(5.8f)), kFur);
      // The forehead strip and nose patch are one shape painted with no outline. They lie as one
      // pale blaze over the lengthened face painted just before.
      cv.Paint(Shape()
                   .Ellipse(h.P(0, 0.5f), h.R(1.6f), h.R(6.0f))
                   .Ellipse(h.P(0, 8.0f), h.R(4.6f), h.R(3.6f)),
               kMarkings, Finish::kLitBare);
      // These are the nostrils, one at each side of the nose patch.
      cv.Paint(Circle(h.P(-2.4f, 8.6f), h.R(0.9f)), Flat(kDarkCode), Finish::kSolid);
      cv.Paint(Circle(h.P(2.4f, 8.6f), h.R(0.9f)), Flat(kDarkCode), Finish::kSolid);
      break;
    case kFeline:
      // The two pads are one shape, so a single outline runs round both.
      cv.Paint(Shape()
                   .Ellipse(h.P(-2.0f, 4.3f), h.R(3.0f), h.R(2.3f))
                   .Ellipse(h.P(2.0f, 4.3f), h.R(3.0f), h.R(2.3f)),
               kMarkings);
      // kSolid fills the whole nose with kPink's lightest step.
      cv.Paint(Polygon({h.P(-1.5f, 2.2f), h.P(1.5f, 2.2f), h.P(0, 3.8f)}), kPink, Finish::kSolid);
      DrawWhiskers(cv, h, {-4.0f, 4.0f}, -1);
      DrawWhiskers(cv, h, {4.0f, 4.0f}, 1);
      break;
    case kCanine:
      cv.Paint(Ellipse(h.P(0, 5.0f), h.R(5.0f), h.R(4.2f)), kMarkings);
      // The canine gets a dark nose at the top of its muzzle.
      cv.Paint(Ellipse(h.P(0, 3.0f), h.R(2.0f), h.R(1.3f)), Flat(kDarkCode), Finish::kSolid);
      break;
    case kMusteline:
      // A light face with the fur left as a mask around the eyes.
      cv.Paint(Shape()
                   .Ellipse(h.P(0, 4.0f), h.R(8.5f), h.R(4.5f))
                   .Ellipse(h.P(0, -4.0f), h.R(2.2f), h.R(4.0f)),
               kMarkings);
      cv.Paint(Ellipse(h.P(0, 2.4f), h.R(1.6f), h.R(1.0f)), kPink, Finish::kLitBare);
      DrawWhiskers(cv, h, {-4.0f, 3.5f}, -1);
      DrawWhiskers(cv, h, {4.0f, 3.5f}, 1);
      break;
  }
  // The mouth line is drawn only at portrait scale. For the equine it sits lower, below the longer
  // muzzle.
  if (h.s >= 2) {
    float y = sp == kEquine ? 10.5f : 6.0f;
    cv.Paint(Capsule(h.P(-1.5f, y), h.P(1.5f, y), h.R(0.25f), h.R(0.25f)), Flat(kDarkCode),
             Finish::kSolid);
  }

  // Hair: a fringe over the forehead, swept to one side for female
  // characters.
  if (sp == kEquine) {
    // The fringe is painted after the skull and muzzle so it lies over the forehead. The eyes come
    // after it, so they are painted over any part it reaches.
    cv.Paint(Shape()
                 .Ellipse(h.P(0, -8.5f), h.R(4.0f), h.R(3.0f))
                 .Polygon({h.P(-3.5f, -8.0f), h.P(3.0f, -8.0f), h.P(1.0f, -3.5f)}),
             kHair);
  } else if (female) {
    cv.Paint(
        Shape()
            .Ellipse(h.P(1.0f, -8.0f), h.R(6.5f), h.R(2.8f))
            .Polygon({h.P(-6.5f, -8.0f), h.P(2.0f, -9.5f), h.P(-1.5f, -6.0f), h.P(-8.5f, -4.0f)})
            .Polygon({h.P(2.0f, -9.0f), h.P(7.0f, -8.5f), h.P(6.0f, -5.5f)}),
        kHair);
  } else {
    cv.Paint(Shape()
                 .Ellipse(h.P(0, -8.0f), h.R(5.5f), h.R(3.0f))
                 .Polygon({h.P(-5.0f, -8.0f), h.P(-1.0f, -8.0f), h.P(-3.5f, -3.8f)})
                 .Polygon({h.P(-1.5f, -8.0f), h.P(3.0f, -8.0f), h.P(1.0f, -4.0f)})
                 .Polygon({h.P(2.0f, -8.0f), h.P(5.5f, -8.0f), h.P(4.5f, -4.5f)}),
             kHair);
  }

  // The equine eyes sit higher and further apart. Lashes are drawn only for female characters.
  float eyey = sp == kEquine ? -2.5f : -1.0f;
  float eyex = sp == kEquine ? 5.0f : 4.3f;
  DrawEye(cv, h, {-eyex, eyey}, false, female);
  DrawEye(cv, h, {eyex, eyey}, false, female);
}

// The back view paints the ears without their inner parts, then the skull, then hair over the
// crown.
void DrawHeadBack(Canvas& cv, Species sp, const HeadPlace& h) {
  Vec r = SkullRadii(sp);
  DrawEarsPair(cv, sp, h, true);
  cv.Paint(Ellipse(h.c, h.R(r.x), h.R(r.y)), kFur);
  // The hair covers the crown and falls to the nape.
  cv.Paint(Shape()
               .Ellipse(h.P(0, -6.5f), h.R(5.5f), h.R(3.2f))
               .Polygon({h.P(-4.5f, -6.5f), h.P(-1.0f, -6.5f), h.P(-3.0f, -2.5f)})
               .Polygon({h.P(1.0f, -6.5f), h.P(4.5f, -6.5f), h.P(3.0f, -2.5f)}),
           kHair);
  if (sp == kEquine) {
    // The equine mane runs down the nape from 4 to 13 units below the skull centre. It lies over
    // the skull because it is painted after it.
    cv.Paint(Capsule(h.P(0, 4.0f), h.P(0, 13.0f), h.R(3.2f), h.R(2.4f)), kHair);
  }
}

// Facing right. `c` is the skull's centre.
void DrawHeadSide(Canvas& cv, Species sp, const HeadPlace& h) {
  Vec r = SkullRadii(sp);
  // In profile the skull is at most 9.5 units wide, which narrows the 11-unit feline and musteline
  // skulls.
  float rx = std::min(r.x, 9.5f);
  if (sp == kEquine) {
    // The mane runs from the poll down the back of the neck.
    cv.Paint(
        Shape().Limb({h.P(-2.0f, -8.0f), h.P(-7.5f, 0.0f), h.P(-8.5f, 9.0f)}, h.R(3.8f), h.R(2.5f)),
        kHair);
  }
  // Both ears stand behind the skull, the far one a little forward and darker.
  auto ear = [&](float dx, int darken) {
    switch (sp) {
      case kRodent:
        cv.Paint(Circle(h.P(-3.5f + dx, -9.0f), h.R(5.6f)), kFur, Finish::kLit, darken);
        // Only the near ear (darken 0) gets the rodent's pink inside.
        if (darken == 0) {
          cv.Paint(Circle(h.P(-3.0f + dx, -9.6f), h.R(3.2f)), kPink, Finish::kLitBare);
        }
        break;
      case kEquine:
        cv.Paint(Polygon({h.P(-5.0f + dx, -5.0f), h.P(0.0f + dx, -7.0f), h.P(-3.5f + dx, -17.5f)}),
                 kFur, Finish::kLit, darken);
        break;
      case kFeline:
        cv.Paint(Polygon({h.P(-7.0f + dx, -4.0f), h.P(2.0f + dx, -7.0f), h.P(-3.0f + dx, -17.0f)}),
                 kFur, Finish::kLit, darken);
        break;
      case kCanine:
        cv.Paint(Polygon({h.P(-7.0f + dx, -4.0f), h.P(1.5f + dx, -7.0f), h.P(-4.0f + dx, -20.0f)}),
                 kFur, Finish::kLit, darken);
        break;
      case kMusteline:
        cv.Paint(Circle(h.P(-5.0f + dx, -6.0f), h.R(3.6f)), kFur, Finish::kLit, darken);
        break;
    }
  };
  // The far ear goes first, 4 units forward and two steps darker, so the near ear covers it where
  // they overlap. The skull then covers the roots of both.
  ear(4.0f, 2);
  ear(0.0f, 0);
  cv.Paint(Ellipse(h.c, h.R(rx), h.R(r.y)), kFur);

  // The head faces +x, so each muzzle reaches forward of the skull. Each nose sits near the front,
  // for example 15 units ahead for the canine.
  switch (sp) {
    case kRodent:
      // The rodent snout is a triangle reaching 13.5 units forward, with the pink nose near its
      // tip.
      cv.Paint(Shape().Polygon({h.P(4.0f, -1.5f), h.P(13.5f, 3.5f), h.P(4.0f, 7.0f)}), kFur);
      cv.Paint(Ellipse(h.P(7.5f, 4.8f), h.R(4.0f), h.R(2.2f)), kMarkings);
      cv.Paint(Circle(h.P(13.0f, 3.3f), h.R(1.4f)), kPink, Finish::kLitBare);
      break;
    case kEquine:
      cv.Paint(Shape().Ellipse(h.P(8.0f, 4.5f), h.R(7.5f), h.R(5.0f)), kFur);
      cv.Paint(Ellipse(h.P(11.0f, 6.2f), h.R(4.8f), h.R(3.4f)), kMarkings);
      cv.Paint(Circle(h.P(14.2f, 4.8f), h.R(0.8f)), Flat(kDarkCode), Finish::kSolid);
      break;
    case kFeline:
      cv.Paint(Ellipse(h.P(8.0f, 3.0f), h.R(3.6f), h.R(2.8f)), kMarkings);
      cv.Paint(Circle(h.P(11.0f, 1.8f), h.R(1.1f)), kPink, Finish::kSolid);
      break;
    case kCanine:
      cv.Paint(Ellipse(h.P(9.0f, 3.2f), h.R(6.5f), h.R(3.4f)), kMarkings);
      cv.Paint(Circle(h.P(15.0f, 2.2f), h.R(1.4f)), Flat(kDarkCode), Finish::kSolid);
      break;
    case kMusteline:
      cv.Paint(Ellipse(h.P(7.5f, 3.0f), h.R(5.0f), h.R(3.2f)), kMarkings);
      cv.Paint(Circle(h.P(12.0f, 2.0f), h.R(1.2f)), kPink, Finish::kLitBare);
      break;
  }
  // The eye sits 4.5 units forward of the centre, at y -2 for the equine and -1 otherwise. `side`
  // turns the pupil forward, and no lashes are drawn.
  DrawEye(cv, h, {sp == kEquine ? 4.5f : 4.5f, sp == kEquine ? -2.0f : -1.0f}, true, false);
  // A tuft of hair over the crown, swept back.
  if (sp == kEquine) {
    cv.Paint(Shape()
                 .Ellipse(h.P(0.0f, -8.5f), h.R(3.5f), h.R(2.3f))
                 .Polygon({h.P(0.0f, -9.0f), h.P(5.0f, -7.5f), h.P(2.5f, -4.5f)}),
             kHair);
  } else {
    cv.Paint(Shape()
                 .Ellipse(h.P(0.5f, -7.8f), h.R(4.5f), h.R(2.2f))
                 .Polygon({h.P(2.0f, -8.5f), h.P(6.0f, -6.5f), h.P(3.0f, -5.0f)}),
             kHair);
  }
}

// ---------------------------------------------------------------------------
// Tails. Points are relative to the root, +x pointing away from the body and
// -y up; `sx` scales and turns the x axis for the view. A tail that would
// reach below the ground line lies along it.

void DrawTail(Canvas& cv, Species sp, Vec root, float sx, float sy, int darken) {
  // This maps tail points: x is scaled by sx, y by sy, and y is then capped at kGround. Any point
  // that would fall below the ground line is pulled onto it. Example: with root.y = 98 and sy = 1,
  // the equine point (6, 9) gives 107 and is drawn at 102. Radii are not scaled by sx or sy.
  auto at = [&](float x, float y) {
    return Vec{root.x + sx * x, std::min(kGround, root.y + sy * y)};
  };
  // Every case passes `darken` on, so a tail behind the body is shaded darker.
  switch (sp) {
    case kRodent:
      // The rodent tail is bare and in kPink, thinning from 1.7 to 0.9 and curling upward at the
      // end, with no outline.
      cv.Paint(Shape().Limb({at(0, 0), at(5, 2), at(11, 1.5f), at(15, -3), at(16, -9)}, 1.7f, 0.9f),
               kPink, Finish::kLitBare, darken);
      break;
    case kEquine:
      // The equine tail is two hanging strands of hair in one shape, so one outline runs round
      // both.
      cv.Paint(Shape()
                   .Limb({at(0, -1), at(4, 2), at(6, 9), at(5, 16)}, 3.4f, 2.0f)
                   .Limb({at(1, 0), at(6, 4), at(9, 10), at(9.5f, 15)}, 2.6f, 1.6f),
               kHair, Finish::kLit, darken);
      break;
    case kFeline:
      // The feline tail curls up; the marking-coloured tip below is centred just past its last
      // point.
      cv.Paint(Shape().Limb({at(0, 0), at(5, 1), at(9, -3), at(10, -10), at(8, -14)}, 2.2f, 2.0f),
               kFur, Finish::kLit, darken);
      cv.Paint(Circle(at(8.2f, -14.5f), 2.1f), kMarkings, Finish::kLit, darken);
      break;
    case kCanine:
      // The canine tail widens from 2.5 to 4.4 towards the end and is capped by a marking-coloured
      // ellipse beyond its last point.
      cv.Paint(Shape().Limb({at(0, 0), at(6, -1), at(11, -5), at(13, -10)}, 2.5f, 4.4f), kFur,
               Finish::kLit, darken);
      cv.Paint(Ellipse(at(13.5f, -13.0f), 3.4f, 3.6f), kMarkings, Finish::kLit, darken);
      break;
    case kMusteline:
      // The musteline tail is thick along its whole length, tapering only from 3.3 to 2.4.
      cv.Paint(Shape().Limb({at(0, 0), at(6, 2.5f), at(12, 2), at(17, -2)}, 3.3f, 2.4f), kFur,
               Finish::kLit, darken);
      break;
  }
}

}  // namespace sample_art
