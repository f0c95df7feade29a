// The parts the sample figures are put together from, each drawn by the file
// named beside it, so that a change to one part of every figure is made in
// one place:
//   species.cpp   heads (ears, eyes, muzzles, whiskers, hair) and tails
//   clothes.cpp   badge, belt, arms with their bracers, boots, cape folds,
//                 the shadow on the ground
//   bodies.cpp    whole figures in every pose, and the portrait bust
//   frames.cpp    which picture goes in which frame, and the file bytes
#ifndef QUENDREL_TOOLS_SAMPLE_ART_PARTS_H_
#define QUENDREL_TOOLS_SAMPLE_ART_PARTS_H_

#include "sample_art.h"
#include "shapes.h"

namespace sample_art {

// Where a head is drawn. `c` is the centre of the skull, `s` the scale (1 on
// the animation canvas, about 3 in portraits); every length in the head
// drawings is at scale 1.
struct HeadPlace {
  Vec c;
  float s;
  // Relative point and length at this scale.
  Vec P(float dx, float dy) const { return {c.x + s * dx, c.y + s * dy}; }
  float R(float r) const { return s * r; }
};

// The ground line of the tails (species.cpp); the figures stand on y = 103.
constexpr float kGround = 102.0f;
// The middle of the 90 x 110 animation canvas.
constexpr float kMid = kCanvasWidth / 2.0f;

// species.cpp: heads seen from the front, from behind and facing right, and
// the tails. Tail points are relative to `root`, +x pointing away from the
// body and -y up; `sx` scales and turns the x axis for the view.
void DrawHeadFront(Canvas& cv, Species sp, const HeadPlace& h, bool female);
void DrawHeadBack(Canvas& cv, Species sp, const HeadPlace& h);
void DrawHeadSide(Canvas& cv, Species sp, const HeadPlace& h);
void DrawTail(Canvas& cv, Species sp, Vec root, float sx, float sy = 1.0f, int darken = 0);

// clothes.cpp. `darken` shifts the shading towards the dark end, for limbs
// on the far side of the body.
void DrawBadge(Canvas& cv, Vec c, float r);
void DrawBelt(Canvas& cv, float x0, float x1, float y, float buckle);
void DrawArm(Canvas& cv, Vec shoulder, Vec elbow, Vec wrist, Vec paw, int darken = 0);
void DrawBootFront(Canvas& cv, Vec ankle, int darken = 0);
void DrawBootSide(Canvas& cv, Vec ankle, int darken = 0);
void DrawFolds(Canvas& cv, Vec top, float bottom, float near, float far);
void DrawShadow(Canvas& cv, Vec c, float rx, float ry);

// bodies.cpp: whole figures, facing south or north (`back`), or east (the
// side views; west is drawn through the canvas mirror), and the portrait.
void DrawUpright(Canvas& cv, Species sp, Pose pose, bool back);
void DrawUprightSide(Canvas& cv, Species sp, Pose pose);
void DrawSitting(Canvas& cv, Species sp, bool back);
void DrawSittingSide(Canvas& cv, Species sp);
void DrawLyingSide(Canvas& cv, Species sp);
void DrawLyingFront(Canvas& cv, Species sp);
void DrawLyingBack(Canvas& cv, Species sp);
void DrawBust(Canvas& cv, Species sp, bool female);

}  // namespace sample_art

#endif  // QUENDREL_TOOLS_SAMPLE_ART_PARTS_H_
