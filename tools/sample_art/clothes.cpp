// The pieces every figure wears or carries: the badge, the belt, the arms
// with their bracers, the boots, the folds of the cape, and the shadow on the
// ground.
#include "parts.h"

namespace sample_art {

// ---------------------------------------------------------------------------
// Pieces of the body.

void DrawBadge(Canvas& cv, Vec c, float r) {
  cv.Paint(Polygon({{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}}),
           Ink{kBadgeCode, 0, 0, kDarkCode - kBadgeCode}, Finish::kSolidRimmed);
}

void DrawBelt(Canvas& cv, float x0, float x1, float y, float buckle) {
  cv.Paint(Capsule({x0, y}, {x1, y}, 1.6f, 1.6f), kBoots);
  cv.Paint(Ellipse({buckle, y}, 1.3f, 1.3f), Flat(kGoldCode), Finish::kSolid);
}

// An arm from shoulder through elbow to wrist: bare fur above, a bracer on
// the forearm, the paw below the wrist.
void DrawArm(Canvas& cv, Vec shoulder, Vec elbow, Vec wrist, Vec paw, int darken) {
  cv.Paint(Shape().Limb({shoulder, elbow, wrist}, 2.7f, 2.3f), kFur, Finish::kLit, darken);
  Vec cuff{elbow.x + 0.25f * (wrist.x - elbow.x), elbow.y + 0.25f * (wrist.y - elbow.y)};
  cv.Paint(Capsule(cuff, wrist, 3.0f, 2.9f), kBracers, Finish::kLit, darken);
  cv.Paint(Circle(paw, 2.6f), kFur, Finish::kLit, darken);
}

// A boot seen from the front or back, its sole at y + 7.3.
void DrawBootFront(Canvas& cv, Vec ankle, int darken) {
  cv.Paint(Shape()
               .Capsule({ankle.x, ankle.y - 4}, {ankle.x, ankle.y + 1.5f}, 4.0f, 4.0f)
               .Ellipse({ankle.x, ankle.y + 4.5f}, 4.7f, 2.8f),
           kBoots, Finish::kLit, darken);
}

// A boot seen from the side, toes towards +x, its sole at y + 7.3.
void DrawBootSide(Canvas& cv, Vec ankle, int darken) {
  cv.Paint(Shape()
               .Capsule({ankle.x, ankle.y - 3.5f}, {ankle.x, ankle.y + 1.5f}, 3.7f, 3.7f)
               .Ellipse({ankle.x + 2.4f, ankle.y + 4.6f}, 5.3f, 2.7f),
           kBoots, Finish::kLit, darken);
}

// Two folds of a cape seen from behind, from `top` down to `bottom`,
// spreading from `near` to `far` either side of the middle.
void DrawFolds(Canvas& cv, Vec top, float bottom, float near, float far) {
  for (float side : {-1.0f, 1.0f}) {
    cv.Paint(
        Capsule({top.x + side * near, top.y}, {top.x + side * far, bottom - 1.5f}, 0.45f, 0.6f),
        Ink{kCape.first + 5, 0, 0, 0}, Finish::kSolid);
  }
}

void DrawShadow(Canvas& cv, Vec c, float rx, float ry) {
  cv.Paint(Ellipse(c, rx, ry), Flat(kShadowCode), Finish::kSolid);
}

}  // namespace sample_art
