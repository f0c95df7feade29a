// Draws the sample figures and portraits from unions of ellipses, tapered
// capsules and polygons. Each shape is lit as if it were round (light from the
// upper left, in front), its shade picked from the eight steps of its colour
// code range, and outlined with the range's darkest step, so that a recoloured
// figure keeps its shading and its outlines in the character's own colours.
//
// West frames are east frames drawn through a mirror; the light stays on the
// upper left in both.
#include "sample_art.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>

namespace sample_art {
namespace {

// ---------------------------------------------------------------------------
// Colour codes.

// A run of eight codes, step 0 the lightest, that recolouring maps onto one
// row of a shade table; `lo`..`hi` are the steps shading may use and
// `outline` the step of the shape's rim.
struct Ink {
  // First code of the eight-code run; step s is painted as code first + s.
  int first;
  // Lightest step shading may use, and the only step kSolid paints.
  int lo;
  // Darkest step that shading and darkening may reach.
  int hi;
  // Step painted on the rim by kLit and kSolidRimmed. It is added to first like any step, so it
  // can reach outside the run: the eye white uses kDarkCode - kWhiteCode to get a dark rim.
  int outline;
};

constexpr Ink kFur{199, 0, 6, 7};
constexpr Ink kMarkings{136, 0, 5, 7};
// Hair steps 4..7 are one colour in every row; shading keeps to 0..3.
constexpr Ink kHair{128, 0, 3, 7};
constexpr Ink kVest{72, 0, 6, 7};
constexpr Ink kBracers{80, 0, 5, 7};
constexpr Ink kCape{32, 0, 6, 7};
// Same run as kCape but starting at step 3, so the cape's lining never takes its three lightest
// steps.
constexpr Ink kCapeInside{32, 3, 6, 7};
// Starts at step 1, so boots never take the lightest step.
constexpr Ink kBoots{16, 1, 6, 7};
constexpr Ink kTrousers{224, 0, 6, 7};
// Codes that recolouring passes unchanged: a dusty pink for noses, inner ears
// and bare tails, and a cool backdrop for portraits.
constexpr Ink kPink{145, 0, 5, 7};
constexpr Ink kBackdrop{160, 0, 7, 7};

// Painted by DrawShadow under every figure; viewers draw this code as the shadow rather than as a
// recoloured colour.
constexpr std::uint8_t kShadowCode = 10;
constexpr std::uint8_t kBadgeCode = 11;
constexpr std::uint8_t kEyeCode = 50;
constexpr std::uint8_t kGoldCode = 52;    // clasp and buckle, d8b844
constexpr std::uint8_t kWhiteCode = 192;  // eye whites and teeth, f4f4f4
constexpr std::uint8_t kDarkCode = 207;   // pupils, noses, lashes, 141010

// Every step, the outline included, is step 0, so the shape paints `code` everywhere whatever the
// finish.
constexpr Ink Flat(std::uint8_t code) {
  return Ink{code, 0, 0, 0};
}

// ---------------------------------------------------------------------------
// Shapes.

struct Vec {
  float x;
  float y;
};

// z points towards the viewer; SurfaceAt keeps the piece whose normal has the largest z.
struct Normal {
  float x;
  float y;
  float z;
};

// One piece of a shape.
struct Piece {
  // Picks the formula PieceNormal uses; only kPolygon reads `points`.
  enum Kind { kEllipse, kCapsule, kPolygon } kind = kEllipse;
  Vec a{};       // ellipse centre, capsule start
  Vec b{};       // ellipse radii, capsule end
  float ra = 0;  // capsule radius at a
  float rb = 0;  // capsule radius at b
  std::vector<Vec> points;
  // Box that PieceNormal tests first to reject far points, and that Shape::lo and hi combine to
  // bound Paint's pixel loop.
  Vec lo{}, hi{};  // bounds
};

// A union of pieces, painted as one: one outline around the whole.
class Shape {
 public:
  Shape& Ellipse(Vec c, float rx, float ry) {
    Piece p;
    p.kind = Piece::kEllipse;
    p.a = c;
    p.b = {rx, ry};
    // The box is the centre plus or minus the radii.
    p.lo = {c.x - rx, c.y - ry};
    p.hi = {c.x + rx, c.y + ry};
    pieces_.push_back(p);
    return *this;
  }
  Shape& Circle(Vec c, float r) { return Ellipse(c, r, r); }

  // A segment with round ends whose radius runs from ra at a to rb at b.
  Shape& Capsule(Vec a, Vec b, float ra, float rb) {
    Piece p;
    p.kind = Piece::kCapsule;
    p.a = a;
    p.b = b;
    p.ra = ra;
    p.rb = rb;
    // Using the larger radius at both ends gives a box that holds the whole tapered capsule.
    float r = std::max(ra, rb);
    p.lo = {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r};
    p.hi = {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r};
    pieces_.push_back(p);
    return *this;
  }

  // A chain of capsules through `points`, the radius running from ra at the
  // first point to rb at the last.
  Shape& Limb(const std::vector<Vec>& v, float ra, float rb) {
    // The total length lets each segment's radii follow distance along the chain rather than
    // segment count. Points at 0, 3 and 4 on a line with ra 4 and rb 0 give radii 4 to 1 and then
    // 1 to 0.
    float total = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
      total += Length(v[i - 1], v[i]);
    }
    float run = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
      float len = Length(v[i - 1], v[i]);
      // For a chain of zero length every segment runs from ra to rb.
      float r0 = ra + (rb - ra) * (total > 0 ? run / total : 0);
      float r1 = ra + (rb - ra) * (total > 0 ? (run + len) / total : 1);
      Capsule(v[i - 1], v[i], r0, r1);
      run += len;
    }
    return *this;
  }

  Shape& Polygon(std::initializer_list<Vec> points) {
    Piece p;
    p.kind = Piece::kPolygon;
    p.points = points;
    // points must not be empty; the box starts from the first point and grows.
    p.lo = p.hi = p.points.front();
    for (const Vec& v : p.points) {
      p.lo = {std::min(p.lo.x, v.x), std::min(p.lo.y, v.y)};
      p.hi = {std::max(p.hi.x, v.x), std::max(p.hi.y, v.y)};
    }
    pieces_.push_back(p);
    return *this;
  }

  // True when any piece holds the point; the null normal tells PieceNormal not to compute one.
  bool Inside(float x, float y) const {
    for (const Piece& p : pieces_) {
      if (PieceNormal(p, x, y, nullptr)) {
        return true;
      }
    }
    return false;
  }

  // The surface normal of the piece nearest the viewer at (x, y); false
  // when the point lies outside the shape.
  bool SurfaceAt(float x, float y, Normal* n) const {
    bool inside = false;
    // Starts below any z a piece returns (ellipses and capsules give at least 0, polygons more),
    // so the first hit always replaces it. A point outside every piece leaves *n at (0, 0, -1).
    Normal best{0, 0, -1};
    for (const Piece& p : pieces_) {
      Normal m;
      if (PieceNormal(p, x, y, &m) && m.z > best.z) {
        best = m;
        inside = true;
      }
    }
    *n = best;
    return inside;
  }

  Vec lo() const {
    // pieces_ must not be empty; Paint checks empty() before calling lo or hi.
    Vec v = pieces_.front().lo;
    for (const Piece& p : pieces_) {
      v = {std::min(v.x, p.lo.x), std::min(v.y, p.lo.y)};
    }
    return v;
  }
  Vec hi() const {
    Vec v = pieces_.front().hi;
    for (const Piece& p : pieces_) {
      v = {std::max(v.x, p.hi.x), std::max(v.y, p.hi.y)};
    }
    return v;
  }
  bool empty() const { return pieces_.empty(); }

 private:
  static float Length(Vec a, Vec b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  }

  // Returns whether (x, y) lies in the piece and, when n is not null, sets a normal from the
  // point's offset scaled by the piece's radius.
  static bool PieceNormal(const Piece& p, float x, float y, Normal* n) {
    if (x < p.lo.x || y < p.lo.y || x > p.hi.x || y > p.hi.y) {
      return false;
    }
    switch (p.kind) {
      case Piece::kEllipse: {
        // u and v are the offset in units of the radii, so d reaches 1 on the edge. Centre (10,
        // 10), radii (4, 2) and point (12, 10) give u = 0.5, v = 0, d = 0.25 and the normal (0.5,
        // 0, 0.87).
        float u = (x - p.a.x) / p.b.x;
        float v = (y - p.a.y) / p.b.y;
        float d = u * u + v * v;
        if (d > 1) {
          return false;
        }
        if (n) {
          *n = {u, v, std::sqrt(1 - d)};
        }
        return true;
      }
      case Piece::kCapsule: {
        float dx = p.b.x - p.a.x;
        float dy = p.b.y - p.a.y;
        float len2 = dx * dx + dy * dy;
        // Projects the point onto the segment and clamps it to the ends, which rounds the ends. A
        // zero-length capsule projects to a and acts as a circle of radius ra.
        float t = len2 > 0 ? ((x - p.a.x) * dx + (y - p.a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        float qx = p.a.x + t * dx;
        float qy = p.a.y + t * dy;
        // The radius at the projected point runs from ra to rb, giving the taper.
        float r = p.ra + t * (p.rb - p.ra);
        float u = (x - qx) / r;
        float v = (y - qy) / r;
        float d = u * u + v * v;
        if (d > 1) {
          return false;
        }
        if (n) {
          *n = {u, v, std::sqrt(1 - d)};
        }
        return true;
      }
      case Piece::kPolygon: {
        bool in = false;
        const std::vector<Vec>& q = p.points;
        // Even-odd ray test: each edge whose y span straddles y and lies right of x flips `in`.
        // The straddle test also keeps horizontal edges out of the division.
        for (std::size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) {
          if ((q[i].y > y) != (q[j].y > y) &&
              x < (q[j].x - q[i].x) * (y - q[i].y) / (q[j].y - q[i].y) + q[i].x) {
            in = !in;
          }
        }
        if (!in) {
          return false;
        }
        if (n) {
          // Lit like a gently rounded cloth panel.
          float u = 0.7f * (2 * (x - p.lo.x) / (p.hi.x - p.lo.x) - 1);
          float v = 0.4f * (2 * (y - p.lo.y) / (p.hi.y - p.lo.y) - 1);
          *n = {u, v, std::sqrt(std::max(0.05f, 1 - u * u - v * v))};
        }
        return true;
      }
    }
    return false;
  }

  std::vector<Piece> pieces_;
};

// ---------------------------------------------------------------------------
// The canvas.

// 4 x 4 ordered-dither thresholds, in sixteenths.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

enum class Finish {
  kLit,         // shaded by the light, outlined with the darkest step
  kLitBare,     // shaded, no outline
  kSolid,       // one step everywhere (lo), no outline
  kSolidRimmed  // one step inside, outlined
};

// One code per pixel, 0 meaning nothing drawn. Shapes are given in drawing coordinates, which the
// mirror flips left to right.
class Canvas {
 public:
  // Every pixel starts as code 0, which Crop treats as background.
  Canvas(int width, int height)
      : width_(width), height_(height), codes_(static_cast<std::size_t>(width * height), 0) {}

  // The mirror affects only Mark and Paint; at and put always take canvas coordinates.
  void set_mirror(bool mirror) { mirror_ = mirror; }
  int width() const { return width_; }
  int height() const { return height_; }
  // No bounds check; callers keep x and y inside the canvas.
  std::uint8_t at(int x, int y) const { return codes_[static_cast<std::size_t>(y * width_ + x)]; }
  void put(int x, int y, std::uint8_t code) {
    codes_[static_cast<std::size_t>(y * width_ + x)] = code;
  }
  // Puts one pixel given in drawing coordinates (mirrored like shapes).
  void Mark(int x, int y, std::uint8_t code) {
    if (mirror_) {
      // x becomes width - 1 - x, so the first and last columns swap.
      x = width_ - 1 - x;
    }
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      put(x, y, code);
    }
  }

  // Paints `shape` over what is there. `darken` shifts every shade step
  // towards the dark end, for limbs on the far side of the body.
  void Paint(const Shape& shape, Ink ink, Finish finish = Finish::kLit, int darken = 0) {
    if (shape.empty()) {
      return;
    }
    Vec lo = shape.lo();
    Vec hi = shape.hi();
    // The box is in drawing coordinates; under the mirror its x range becomes width - hi.x ..
    // width - lo.x, so lo and hi are swapped first to keep lo the smaller.
    if (mirror_) {
      std::swap(lo.x, hi.x);
      lo.x = static_cast<float>(width_) - lo.x;
      hi.x = static_cast<float>(width_) - hi.x;
    }
    // One pixel of margin on each side catches rim pixels, and clamping keeps shapes that reach
    // off the canvas within it.
    int x0 = std::max(0, static_cast<int>(std::floor(lo.x)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(lo.y)) - 1);
    int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(hi.x)) + 1);
    int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(hi.y)) + 1);
    for (int py = y0; py <= y1; ++py) {
      for (int px = x0; px <= x1; ++px) {
        // Each pixel is sampled at its centre. Under the mirror the sample is taken at width minus
        // that centre, which matches Mark's width - 1 - x at pixel centres.
        float sx = static_cast<float>(px) + 0.5f;
        float sy = static_cast<float>(py) + 0.5f;
        if (mirror_) {
          sx = static_cast<float>(width_) - sx;
        }
        Normal n;
        if (!shape.SurfaceAt(sx, sy, &n)) {
          continue;
        }
        // A pixel is on the rim when any neighbour one unit away lies outside the whole shape, so
        // overlapping pieces share one outline.
        bool rim = !shape.Inside(sx - 1, sy) || !shape.Inside(sx + 1, sy) ||
                   !shape.Inside(sx, sy - 1) || !shape.Inside(sx, sy + 1);
        int step;
        switch (finish) {
          case Finish::kLit:
          case Finish::kLitBare: {
            if (finish == Finish::kLit && rim) {
              step = ink.outline;
              break;
            }
            // The normal's x is flipped back under the mirror, so the light stays on the upper
            // left in both facings.
            float nx = mirror_ ? -n.x : n.x;
            // Light from the upper left and in front: (-0.4, -0.6, 0.7).
            float light = (-0.4f * nx - 0.6f * n.y + 0.7f * n.z) / 1.005f;
            // A front-facing normal (0, 0, 1) gives light 0.697 and dark 0.32. For kFur (steps
            // 0..6) that is v = 1.92, which rounds to step 2 at every dither threshold.
            float dark = std::clamp((1.0f - light) / 0.95f, 0.0f, 1.0f);
            float v = static_cast<float>(ink.lo) + static_cast<float>(ink.hi - ink.lo) * dark;
            // A narrow ordered dither softens the bands between steps.
            float jitter = (static_cast<float>(kBayer[py & 3][px & 3]) + 0.5f) / 16.0f - 0.5f;
            step = static_cast<int>(std::floor(v + 0.5f + 0.45f * jitter));
            // darken is added after rounding and clamped to lo..hi, so a darkened shape never
            // takes the outline step.
            step = std::clamp(step + darken, ink.lo, ink.hi);
            break;
          }
          case Finish::kSolidRimmed:
            step = rim ? ink.outline : ink.lo;
            break;
          case Finish::kSolid:
          default:
            step = ink.lo;
            break;
        }
        // The step is an offset from first: kFur step 3 is code 199 + 3 = 202.
        put(px, py, static_cast<std::uint8_t>(ink.first + step));
      }
    }
  }

  // The smallest frame holding every non-background pixel.
  Frame Crop() const {
    // The crop is the bounding box of the nonzero codes, and its top-left becomes offx and offy.
    // An all-zero canvas gives a default Frame.
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (at(x, y) != 0) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
      }
    }
    Frame f;
    if (x1 < 0) {
      return f;
    }
    f.width = x1 - x0 + 1;
    f.height = y1 - y0 + 1;
    f.offx = x0;
    f.offy = y0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        f.codes.push_back(at(x, y));
      }
    }
    return f;
  }

  // The whole canvas with zero offsets, so code 0 areas are kept rather than cropped away.
  Frame Whole() const { return Frame{width_, height_, 0, 0, codes_}; }

 private:
  int width_;
  int height_;
  bool mirror_ = false;
  std::vector<std::uint8_t> codes_;
};

// Shorthand for one-piece shapes.
Shape Ellipse(Vec c, float rx, float ry) {
  return Shape().Ellipse(c, rx, ry);
}
Shape Circle(Vec c, float r) {
  return Shape().Circle(c, r);
}
Shape Capsule(Vec a, Vec b, float ra, float rb) {
  return Shape().Capsule(a, b, ra, rb);
}
Shape Polygon(std::initializer_list<Vec> points) {
  return Shape().Polygon(points);
}

// ---------------------------------------------------------------------------
// Heads. `c` is the centre of the skull, `s` the scale (1 on the animation
// canvas, about 3 in portraits); every length below is at scale 1.

enum class View { kFront, kSide, kBack };

// Maps head-relative points and lengths, given at scale 1, onto the canvas, so one head drawing
// serves both the figures (s = 1) and the bust (s = 2.5).
struct HeadPlace {
  Vec c;
  float s;
  // Relative point and length at this scale.
  Vec P(float dx, float dy) const { return {c.x + s * dx, c.y + s * dy}; }
  float R(float r) const { return s * r; }
};

void DrawEye(Canvas& cv, const HeadPlace& h, Vec at, bool side, bool lashes) {
  // Below scale 2 the eye is a fixed block of pixels set with Mark. At larger scales it is painted
  // as white, iris, pupil, glint and lid, each over the last. `side` moves the iris and pupil
  // forward for a profile.
  if (h.s < 2) {
    // Two by three pixels: iris, a pupil on the side the eye looks to, and a
    // white glint that keeps dark eyes visible on dark fur.
    Vec e = h.P(at.x, at.y);
    int x = static_cast<int>(std::floor(e.x)) - 1;
    int y = static_cast<int>(std::floor(e.y)) - 1;
    // The pupil column nearer the nose: 1 for the viewer's left eye (at.x < 0) and for any profile
    // eye, else 0.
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
  float w = side ? 1.7f : 2.3f;
  // The white's outline offset gives its rim the dark code while the inside stays white.
  cv.Paint(Ellipse(h.P(at.x, at.y), h.R(w), h.R(2.5f)),
           Ink{kWhiteCode, 0, 0, kDarkCode - kWhiteCode}, Finish::kSolidRimmed);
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
  if (lashes) {
    // -1 for the viewer's left eye, so the lashes fan outward, away from the nose, on both sides.
    float outer = side ? 1 : (at.x < 0 ? -1 : 1);
    for (int i = 0; i < 3; ++i) {
      float k = static_cast<float>(i);
      Vec from = h.P(at.x + outer * (w - 0.5f - 0.7f * k), at.y - 1.9f - 0.1f * k);
      Vec to = h.P(at.x + outer * (w + 0.9f - 0.7f * k), at.y - 3.0f - 0.2f * k);
      cv.Paint(Capsule(from, to, h.R(0.25f), h.R(0.2f)), Flat(kDarkCode), Finish::kSolid);
    }
  }
}

void DrawWhiskers(Canvas& cv, const HeadPlace& h, Vec root, float dir) {
  // Below scale 2 nothing is drawn.
  if (h.s < 2) {
    return;  // too fine for the animation canvas
  }
  for (int i = 0; i < 3; ++i) {
    // Three strokes with k = -1, 0, 1. Their roots are 0.8 apart and their tips 7.5 units out in
    // direction dir and 2.2 apart, so they fan out.
    float k = static_cast<float>(i) - 1;
    cv.Paint(Capsule(h.P(root.x, root.y + 0.8f * k), h.P(root.x + dir * 7.5f, root.y + 2.2f * k),
                     h.R(0.26f), h.R(0.2f)),
             Flat(kDarkCode), Finish::kSolid);
  }
}

// Ears on both sides of a front or back view, drawn before the skull.
void DrawEarsPair(Canvas& cv, Species sp, const HeadPlace& h, bool back) {
  // Side -1 and +1 mirror each ear's x offsets. The back view leaves out the inner-ear colour.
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
  // Reached only for a value outside the five species.
  return {10, 10};
}

void DrawHeadFront(Canvas& cv, Species sp, const HeadPlace& h, bool female) {
  // Painted back to front: long hair or mane, ears, skull, muzzle, mouth, fringe, then eyes, so
  // each layer covers the ones before it.
  Vec r = SkullRadii(sp);
  // Long hair falls behind the head and onto the shoulders.
  if (female) {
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
  DrawEarsPair(cv, sp, h, false);
  cv.Paint(Ellipse(h.c, h.R(r.x), h.R(r.y)), kFur);

  // Muzzle, nose and mouth.
  switch (sp) {
    case kRodent:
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
      cv.Paint(Shape()
                   .Ellipse(h.P(0, 0.5f), h.R(1.6f), h.R(6.0f))
                   .Ellipse(h.P(0, 8.0f), h.R(4.6f), h.R(3.6f)),
               kMarkings, Finish::kLitBare);
      cv.Paint(Circle(h.P(-2.4f, 8.6f), h.R(0.9f)), Flat(kDarkCode), Finish::kSolid);
      cv.Paint(Circle(h.P(2.4f, 8.6f), h.R(0.9f)), Flat(kDarkCode), Finish::kSolid);
      break;
    case kFeline:
      cv.Paint(Shape()
                   .Ellipse(h.P(-2.0f, 4.3f), h.R(3.0f), h.R(2.3f))
                   .Ellipse(h.P(2.0f, 4.3f), h.R(3.0f), h.R(2.3f)),
               kMarkings);
      cv.Paint(Polygon({h.P(-1.5f, 2.2f), h.P(1.5f, 2.2f), h.P(0, 3.8f)}), kPink, Finish::kSolid);
      DrawWhiskers(cv, h, {-4.0f, 4.0f}, -1);
      DrawWhiskers(cv, h, {4.0f, 4.0f}, 1);
      break;
    case kCanine:
      cv.Paint(Ellipse(h.P(0, 5.0f), h.R(5.0f), h.R(4.2f)), kMarkings);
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
  // The mouth line is painted only at portrait scale; on the equine face it sits lower, at 10.5.
  if (h.s >= 2) {
    float y = sp == kEquine ? 10.5f : 6.0f;
    cv.Paint(Capsule(h.P(-1.5f, y), h.P(1.5f, y), h.R(0.25f), h.R(0.25f)), Flat(kDarkCode),
             Finish::kSolid);
  }

  // Hair: a fringe over the forehead, swept to one side for female
  // characters.
  if (sp == kEquine) {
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

  // Equine eyes sit higher (-2.5) and wider apart (5.0) than the other species' (-1.0, 4.3). The
  // female flag also adds lashes.
  float eyey = sp == kEquine ? -2.5f : -1.0f;
  float eyex = sp == kEquine ? 5.0f : 4.3f;
  DrawEye(cv, h, {-eyex, eyey}, false, female);
  DrawEye(cv, h, {eyex, eyey}, false, female);
}

void DrawHeadBack(Canvas& cv, Species sp, const HeadPlace& h) {
  // Ears first, then the skull over their base, then the hair over the crown. An equine head adds
  // a mane strip down the nape.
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
    cv.Paint(Capsule(h.P(0, 4.0f), h.P(0, 13.0f), h.R(3.2f), h.R(2.4f)), kHair);
  }
}

// Facing right. `c` is the skull's centre.
void DrawHeadSide(Canvas& cv, Species sp, const HeadPlace& h) {
  Vec r = SkullRadii(sp);
  // Capped at 9.5, so feline and musteline skulls, 11 wide from the front, are narrower in
  // profile.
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
  // The far ear is drawn first, 4 units forward and two steps darker, so the near ear covers it;
  // only the near rodent ear gets a pink inside.
  ear(4.0f, 2);
  ear(0.0f, 0);
  cv.Paint(Ellipse(h.c, h.R(rx), h.R(r.y)), kFur);

  // The muzzle extends towards +x from the skull; the eye is then placed in profile at (4.5, -1 or
  // -2).
  switch (sp) {
    case kRodent:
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

constexpr float kGround = 102.0f;

void DrawTail(Canvas& cv, Species sp, Vec root, float sx, float sy = 1.0f, int darken = 0) {
  auto at = [&](float x, float y) {
    // Only y is clamped: a scaled point below 102 is moved up to that line, so a tail from a low
    // root lies along the ground.
    return Vec{root.x + sx * x, std::min(kGround, root.y + sy * y)};
  };
  switch (sp) {
    case kRodent:
      cv.Paint(Shape().Limb({at(0, 0), at(5, 2), at(11, 1.5f), at(15, -3), at(16, -9)}, 1.7f, 0.9f),
               kPink, Finish::kLitBare, darken);
      break;
    case kEquine:
      cv.Paint(Shape()
                   .Limb({at(0, -1), at(4, 2), at(6, 9), at(5, 16)}, 3.4f, 2.0f)
                   .Limb({at(1, 0), at(6, 4), at(9, 10), at(9.5f, 15)}, 2.6f, 1.6f),
               kHair, Finish::kLit, darken);
      break;
    case kFeline:
      cv.Paint(Shape().Limb({at(0, 0), at(5, 1), at(9, -3), at(10, -10), at(8, -14)}, 2.2f, 2.0f),
               kFur, Finish::kLit, darken);
      cv.Paint(Circle(at(8.2f, -14.5f), 2.1f), kMarkings, Finish::kLit, darken);
      break;
    case kCanine:
      cv.Paint(Shape().Limb({at(0, 0), at(6, -1), at(11, -5), at(13, -10)}, 2.5f, 4.4f), kFur,
               Finish::kLit, darken);
      cv.Paint(Ellipse(at(13.5f, -13.0f), 3.4f, 3.6f), kMarkings, Finish::kLit, darken);
      break;
    case kMusteline:
      cv.Paint(Shape().Limb({at(0, 0), at(6, 2.5f), at(12, 2), at(17, -2)}, 3.3f, 2.4f), kFur,
               Finish::kLit, darken);
      break;
  }
}

// ---------------------------------------------------------------------------
// Pieces of the body.

void DrawBadge(Canvas& cv, Vec c, float r) {
  // A diamond of radius r in the badge code, rimmed with the dark code through its outline offset.
  cv.Paint(Polygon({{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}}),
           Ink{kBadgeCode, 0, 0, kDarkCode - kBadgeCode}, Finish::kSolidRimmed);
}

void DrawBelt(Canvas& cv, float x0, float x1, float y, float buckle) {
  // The belt strap uses the boots' colour run, with a gold buckle at x `buckle`.
  cv.Paint(Capsule({x0, y}, {x1, y}, 1.6f, 1.6f), kBoots);
  cv.Paint(Ellipse({buckle, y}, 1.3f, 1.3f), Flat(kGoldCode), Finish::kSolid);
}

// An arm from shoulder through elbow to wrist: bare fur above, a bracer on
// the forearm, the paw below the wrist.
void DrawArm(Canvas& cv, Vec shoulder, Vec elbow, Vec wrist, Vec paw, int darken = 0) {
  cv.Paint(Shape().Limb({shoulder, elbow, wrist}, 2.7f, 2.3f), kFur, Finish::kLit, darken);
  // The bracer starts a quarter of the way from elbow to wrist: elbow y 67 and wrist y 75 put the
  // cuff at y 69.
  Vec cuff{elbow.x + 0.25f * (wrist.x - elbow.x), elbow.y + 0.25f * (wrist.y - elbow.y)};
  cv.Paint(Capsule(cuff, wrist, 3.0f, 2.9f), kBracers, Finish::kLit, darken);
  cv.Paint(Circle(paw, 2.6f), kFur, Finish::kLit, darken);
}

// A boot seen from the front or back, its sole at y + 7.3.
void DrawBootFront(Canvas& cv, Vec ankle, int darken = 0) {
  cv.Paint(Shape()
               .Capsule({ankle.x, ankle.y - 4}, {ankle.x, ankle.y + 1.5f}, 4.0f, 4.0f)
               .Ellipse({ankle.x, ankle.y + 4.5f}, 4.7f, 2.8f),
           kBoots, Finish::kLit, darken);
}

// A boot seen from the side, toes towards +x, its sole at y + 7.3.
void DrawBootSide(Canvas& cv, Vec ankle, int darken = 0) {
  cv.Paint(Shape()
               .Capsule({ankle.x, ankle.y - 3.5f}, {ankle.x, ankle.y + 1.5f}, 3.7f, 3.7f)
               .Ellipse({ankle.x + 2.4f, ankle.y + 4.6f}, 5.3f, 2.7f),
           kBoots, Finish::kLit, darken);
}

// Two folds of a cape seen from behind, from `top` down to `bottom`,
// spreading from `near` to `far` either side of the middle.
void DrawFolds(Canvas& cv, Vec top, float bottom, float near, float far) {
  // Each fold is a thin flat line in step 5 of the cape's run.
  for (float side : {-1.0f, 1.0f}) {
    cv.Paint(
        Capsule({top.x + side * near, top.y}, {top.x + side * far, bottom - 1.5f}, 0.45f, 0.6f),
        Ink{kCape.first + 5, 0, 0, 0}, Finish::kSolid);
  }
}

void DrawShadow(Canvas& cv, Vec c, float rx, float ry) {
  cv.Paint(Ellipse(c, rx, ry), Flat(kShadowCode), Finish::kSolid);
}

// ---------------------------------------------------------------------------
// Whole figures. The ground line is y = 103 on the 90 x 110 canvas.

constexpr float kMid = kCanvasWidth / 2.0f;

void DrawUpright(Canvas& cv, Species sp, Pose pose, bool back) {
  // Walking lifts the whole body one pixel (b = -1).
  bool walking = pose == kStepOne || pose == kStepTwo;
  float b = walking ? -1.0f : 0.0f;
  // Which leg steps towards the viewer: the viewer's left one in step one.
  float lead = pose == kStepOne ? -1.0f : (pose == kStepTwo ? 1.0f : 0.0f);
  if (back) {
    lead = -lead;  // seen from behind the figure's own left and right swap
  }

  // Paint order gives depth: shadow, then the tail and cape lining in front views, trousers,
  // boots, vest, belt, the cape over the back or its edges over the shoulders, arms, and the head
  // last.
  DrawShadow(cv, {kMid, 103}, 13.5f, 2.6f);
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
    trousers.Limb({{x, 78 + b}, {x + side * 0.3f, ankle[i] - 1}}, 4.3f, 3.7f);
  }
  cv.Paint(trousers, kTrousers);
  for (int i = 0; i < 2; ++i) {
    float side = i == 0 ? -1.0f : 1.0f;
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
    // Each arm swings against the leg on its side: with lead -1 the left arm (side -1) gets -1,
    // back, and the right arm +1, forward.
    float swing = lead == 0 ? 0 : (lead == side ? -1.0f : 1.0f);  // +1 forward
    float sh = kMid + side * 10.0f;
    Vec shoulder{sh, 59 + b};
    Vec elbow{sh + side * 1.8f - side * 0.8f * swing, 67 + b - 0.8f * swing};
    Vec wrist{sh + side * 2.2f - side * 2.6f * swing, 74 + b - 2.2f * swing};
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

void DrawUprightSide(Canvas& cv, Species sp, Pose pose) {
  // Profile facing +x; west frames reuse it through the canvas mirror.
  bool walking = pose == kStepOne || pose == kStepTwo;
  float b = walking ? -1.0f : 0.0f;
  // +1: the near leg is forward, -1: back, 0: standing.
  float near = pose == kStepOne ? 1.0f : (pose == kStepTwo ? -1.0f : 0.0f);

  DrawShadow(cv, {kMid, 103}, 14.0f, 2.6f);
  float flutter = walking ? -2.5f : 0.0f;
  cv.Paint(Polygon({{40, 55.5f + b},
                    {46, 56 + b},
                    {42, 94},
                    {29 + flutter, 94},
                    {33 + flutter / 2, 72 + b}}),
           kCapeInside);
  DrawTail(cv, sp, {38.5f, 80 + b}, -1.0f);

  // Far limbs are painted first and darkened (arm 2, leg 1), then hips, near leg, body and near
  // arm cover them.
  auto leg = [&](float stride, float hipx, int darken) {
    Vec hip{hipx, 78 + b};
    Vec knee{hipx + 4.0f * stride, 87 + b};
    // A leg stepping back lifts its ankle 1.5.
    Vec ankle{hipx + 6.5f * stride, 96 - (stride < 0 ? 1.5f : 0.0f)};
    // A stride of 0 is the standing pose: a straight leg with the boot under the hip.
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
  arm(-near, 44.5f, 0);

  DrawHeadSide(cv, sp, HeadPlace{{47, 44 + b}, 1});
}

// In front, legs cross with boots under the shins and arms rest beside the knees. From behind, the
// cape covers the body and only the upper arms show.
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
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Shape().Limb({{kMid + side * 10, 74}, {kMid + side * 11.5f, 82}}, 2.7f, 2.5f), kFur);
    }
  } else {
    // Legs crossed in front: knees out to the sides, boots under the shins.
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Shape().Limb({{kMid + side * 4, 94}, {kMid + side * 13.5f, 96.5f}}, 4.6f, 4.2f),
               kTrousers);
    }
    for (float side : {-1.0f, 1.0f}) {
      cv.Paint(Shape()
                   .Capsule({kMid + side * 13, 98.5f}, {kMid - side * 1.5f, 100}, 3.8f, 3.4f)
                   .Ellipse({kMid - side * 3.5f, 100.5f}, 3.6f, 2.6f),
               kBoots, Finish::kLit, side < 0 ? 1 : 0);
    }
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

void DrawSittingSide(Canvas& cv, Species sp) {
  // Profile drawn far side first: the lining, the tail, the darker far arm and leg, then hips,
  // vest, near leg, cape edge, near arm and head.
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

void DrawLyingSide(Canvas& cv, Species sp) {
  // Lying on its side with the head at the right and the feet at the left; far limbs darkened,
  // near ones painted over them.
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

void DrawLyingFront(Canvas& cv, Species sp) {
  // The head is painted before the forearms, so the arms fold over the chin.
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

void DrawLyingBack(Canvas& cv, Species sp) {
  // Painted from the head down: raised arms, head, vest, cape, trousers and boots, with the tail
  // last over the legs.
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
  // The negative sy turns the tail's upward offsets downward.
  DrawTail(cv, sp, {kMid + 1, 89}, 0.9f, -0.5f);
}

// ---------------------------------------------------------------------------
// Portraits.

void DrawBust(Canvas& cv, Species sp, bool female) {
  // The lit backdrop fills the whole square first, so no pixel stays at code 0. Then come the body
  // layers and the head at scale 2.5, centred at y 48.
  constexpr float kW = kPortraitSize;
  cv.Paint(Polygon({{0, 0}, {kW, 0}, {kW, kW}, {0, kW}}), Ink{kBackdrop.first, 1, 5, 7},
           Finish::kLitBare);
  cv.Paint(Polygon({{6, kW}, {15, 77}, {80, 77}, {89, kW}}), kCapeInside);
  cv.Paint(Capsule({kW / 2, 64}, {kW / 2, 82}, 9.0f, 10.0f), kFur);
  cv.Paint(Polygon({{12, kW}, {19, 81}, {36, 75}, {59, 75}, {76, 81}, {83, kW}}), kVest);
  cv.Paint(Polygon({{38, 74.5f}, {57, 74.5f}, {49, kW}, {46, kW}}), kMarkings);
  for (float side : {-1.0f, 1.0f}) {
    cv.Paint(Ellipse({kW / 2 + side * 27, 82}, 12.0f, 7.0f), kCape);
    cv.Paint(Circle({kW / 2 + side * 11, 79}, 2.6f), Ink{kGoldCode, 0, 0, kDarkCode - kGoldCode},
             Finish::kSolidRimmed);
  }
  cv.Paint(Capsule({kW / 2 - 9, 80.5f}, {kW / 2 + 9, 80.5f}, 0.6f, 0.6f), Flat(kGoldCode),
           Finish::kSolid);
  DrawBadge(cv, {kW / 2 + 17, 88}, 4.5f);
  DrawHeadFront(cv, sp, HeadPlace{{kW / 2, 48}, 2.5f}, female);
}

Frame Placeholder(int index) {
  // A 12 x 12 fur circle with two eye pixels, which shift one pixel right for odd indices so
  // neighbouring placeholders differ.
  Canvas cv(12, 12);
  cv.Paint(Circle({6, 6}, 5.5f), kFur);
  cv.put(4 + index % 2, 5, kEyeCode);
  cv.put(7 + index % 2, 5, kEyeCode);
  return cv.Whole();
}

// Low byte first; masking keeps only the low 16 bits of v.
void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// One sample character: its file name, its name, the gender digit written into Spec=, and ten
// colour choices.
struct Look {
  const char* file;
  const char* name;
  int gender;
  // fur, markings, hair, eyes, badge, vest, bracers, cape, boots, trousers
  int colors[10];
};

// Indexed by Species, so the entries must follow its order: kLooks[kEquine] is the equine entry.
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
  // West frames are the east drawing seen through the mirror; north is the back view.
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
  // The frame is cropped, so its offsets place it on the 90 x 110 canvas.
  return cv.Crop();
}

std::vector<Frame> PlayerFrames() {
  // Offsets 0..15 of a species' block: per direction sitting, first step,
  // standing, second step; 16..19 lying down.
  constexpr Facing kDirections[4] = {kSouth, kEast, kWest, kNorth};
  constexpr Pose kPoses[4] = {kSitting, kStepOne, kStanding, kStepTwo};
  constexpr Facing kLyingOrder[4] = {kSouth, kEast, kNorth, kWest};
  // For the equine species, lying east and lying west swap places in its block.
  constexpr Facing kEquineLyingOrder[4] = {kSouth, kWest, kNorth, kEast};

  std::vector<Frame> frames;
  // One frame ahead of the blocks puts each species' first frame at 1 + 20 * s: 16 upright frames,
  // then 4 lying ones.
  frames.push_back(DrawFigure(kRodent, kSouth, kStanding));  // frame 0, never animated
  for (int s = 0; s < kSpeciesCount; ++s) {
    auto sp = static_cast<Species>(s);
    for (Facing d : kDirections) {
      for (Pose p : kPoses) {
        frames.push_back(DrawFigure(sp, d, p));
      }
    }
    for (Facing d : (sp == kEquine ? kEquineLyingOrder : kLyingOrder)) {
      frames.push_back(DrawFigure(sp, d, kLying));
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
  std::vector<Frame> frames;
  // Fifteen placeholders fill frames 0..14, so the portraits start at 15: first the non-female
  // portrait of each species, then the female ones.
  for (int i = 0; i < 15; ++i) {
    frames.push_back(Placeholder(i));
  }
  for (int female = 0; female < 2; ++female) {
    for (int s = 0; s < kSpeciesCount; ++s) {
      frames.push_back(DrawPortrait(static_cast<Species>(s), female == 1));
    }
  }
  return frames;
}

// Writes the count, one size entry per frame (4 + width * height), then each header and its pixels
// in the same order, so each record's offset is the sum of the sizes before it. Frames of 3 x 2
// and 1 x 1 give sizes 10 and 5 and a file of 2 + 4 + 15 = 21 bytes.
std::vector<std::uint8_t> EncodeSpriteFile(const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> out;
  Put16(out, static_cast<int>(frames.size()));
  for (const Frame& f : frames) {
    Put16(out, 4 + f.width * f.height);
  }
  for (const Frame& f : frames) {
    // The header bytes are read back as signed, so each must stay within 0..127.
    assert(f.width >= 0 && f.width <= 127 && f.height >= 0 && f.height <= 127);
    assert(f.offx >= 0 && f.offx <= 127 && f.offy >= 0 && f.offy <= 127);
    out.push_back(static_cast<std::uint8_t>(f.width));
    out.push_back(static_cast<std::uint8_t>(f.height));
    out.push_back(static_cast<std::uint8_t>(f.offx));
    out.push_back(static_cast<std::uint8_t>(f.offy));
    // The file holds the bottom row first.
    for (int row = f.height - 1; row >= 0; --row) {
      // Row `row` of the top-down codes starts at row * width.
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
    // Each choice is one character, c + 32: choice 0 becomes a space and 21 becomes '5'.
    text += static_cast<char>(c + 32);
  }
  text += "\nSpec=";
  // Spec= holds the gender digit, the species digit and a final 0.
  text += static_cast<char>('0' + look.gender);
  text += static_cast<char>('0' + species);
  text += "0\nName=";
  text += look.name;
  text += '\n';
  return text;
}

const char* SampleCharacterName(Species species) {
  // The file name qpkgen gives this species' character file.
  return kLooks[species].file;
}

}  // namespace sample_art
