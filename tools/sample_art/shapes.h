// The drawing kit of the sample art: the colour codes each part of a figure
// is painted in, shapes made of ellipses, tapered capsules and polygons, and
// the canvas that paints them lit and outlined. Each shape is lit as if it
// were round (light from the upper left, in front), its shade picked from the
// eight steps of its colour code range, and outlined with the range's darkest
// step, so that a recoloured figure keeps its shading and its outlines in the
// character's own colours.
//
// West frames are east frames drawn through a mirror (Canvas::set_mirror);
// the light stays on the upper left in both.
#ifndef QUENDREL_TOOLS_SAMPLE_ART_SHAPES_H_
#define QUENDREL_TOOLS_SAMPLE_ART_SHAPES_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sample_art.h"

namespace sample_art {

// ---------------------------------------------------------------------------
// Colour codes.

// A run of eight codes, step 0 the lightest, that recolouring maps onto one
// row of a shade table; `lo`..`hi` are the steps shading may use and
// `outline` the step of the shape's rim.
struct Ink {
  int first;
  int lo;
  int hi;
  int outline;
};

constexpr Ink kFur{199, 0, 6, 7};
constexpr Ink kMarkings{136, 0, 5, 7};
// Hair steps 4..7 are one colour in every row; shading keeps to 0..3.
constexpr Ink kHair{128, 0, 3, 7};
constexpr Ink kVest{72, 0, 6, 7};
constexpr Ink kBracers{80, 0, 5, 7};
constexpr Ink kCape{32, 0, 6, 7};
constexpr Ink kCapeInside{32, 3, 6, 7};
constexpr Ink kBoots{16, 1, 6, 7};
constexpr Ink kTrousers{224, 0, 6, 7};
// Codes that recolouring passes unchanged: a dusty pink for noses, inner ears
// and bare tails, and a cool backdrop for portraits.
constexpr Ink kPink{145, 0, 5, 7};
constexpr Ink kBackdrop{160, 0, 7, 7};

constexpr std::uint8_t kShadowCode = 10;
constexpr std::uint8_t kBadgeCode = 11;
constexpr std::uint8_t kEyeCode = 50;
constexpr std::uint8_t kGoldCode = 52;    // clasp and buckle, d8b844
constexpr std::uint8_t kWhiteCode = 192;  // eye whites and teeth, f4f4f4
constexpr std::uint8_t kDarkCode = 207;   // pupils, noses, lashes, 141010

constexpr Ink Flat(std::uint8_t code) {
  return Ink{code, 0, 0, 0};
}

// ---------------------------------------------------------------------------
// Shapes.

struct Vec {
  float x;
  float y;
};

struct Normal {
  float x;
  float y;
  float z;
};

// One piece of a shape.
struct Piece {
  enum Kind { kEllipse, kCapsule, kPolygon } kind = kEllipse;
  Vec a{};       // ellipse centre, capsule start
  Vec b{};       // ellipse radii, capsule end
  float ra = 0;  // capsule radius at a
  float rb = 0;  // capsule radius at b
  std::vector<Vec> points;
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
    float r = std::max(ra, rb);
    p.lo = {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r};
    p.hi = {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r};
    pieces_.push_back(p);
    return *this;
  }

  // A chain of capsules through `points`, the radius running from ra at the
  // first point to rb at the last.
  Shape& Limb(const std::vector<Vec>& v, float ra, float rb) {
    float total = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
      total += Length(v[i - 1], v[i]);
    }
    float run = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
      float len = Length(v[i - 1], v[i]);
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
    p.lo = p.hi = p.points.front();
    for (const Vec& v : p.points) {
      p.lo = {std::min(p.lo.x, v.x), std::min(p.lo.y, v.y)};
      p.hi = {std::max(p.hi.x, v.x), std::max(p.hi.y, v.y)};
    }
    pieces_.push_back(p);
    return *this;
  }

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

  static bool PieceNormal(const Piece& p, float x, float y, Normal* n) {
    if (x < p.lo.x || y < p.lo.y || x > p.hi.x || y > p.hi.y) {
      return false;
    }
    switch (p.kind) {
      case Piece::kEllipse: {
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
        float t = len2 > 0 ? ((x - p.a.x) * dx + (y - p.a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        float qx = p.a.x + t * dx;
        float qy = p.a.y + t * dy;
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

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), codes_(static_cast<std::size_t>(width * height), 0) {}

  void set_mirror(bool mirror) { mirror_ = mirror; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t at(int x, int y) const { return codes_[static_cast<std::size_t>(y * width_ + x)]; }
  void put(int x, int y, std::uint8_t code) {
    codes_[static_cast<std::size_t>(y * width_ + x)] = code;
  }
  // Puts one pixel given in drawing coordinates (mirrored like shapes).
  void Mark(int x, int y, std::uint8_t code) {
    if (mirror_) {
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
    if (mirror_) {
      std::swap(lo.x, hi.x);
      lo.x = static_cast<float>(width_) - lo.x;
      hi.x = static_cast<float>(width_) - hi.x;
    }
    int x0 = std::max(0, static_cast<int>(std::floor(lo.x)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(lo.y)) - 1);
    int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(hi.x)) + 1);
    int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(hi.y)) + 1);
    for (int py = y0; py <= y1; ++py) {
      for (int px = x0; px <= x1; ++px) {
        float sx = static_cast<float>(px) + 0.5f;
        float sy = static_cast<float>(py) + 0.5f;
        if (mirror_) {
          sx = static_cast<float>(width_) - sx;
        }
        Normal n;
        if (!shape.SurfaceAt(sx, sy, &n)) {
          continue;
        }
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
            float nx = mirror_ ? -n.x : n.x;
            // Light from the upper left and in front: (-0.4, -0.6, 0.7).
            float light = (-0.4f * nx - 0.6f * n.y + 0.7f * n.z) / 1.005f;
            float dark = std::clamp((1.0f - light) / 0.95f, 0.0f, 1.0f);
            float v = static_cast<float>(ink.lo) + static_cast<float>(ink.hi - ink.lo) * dark;
            // A narrow ordered dither softens the bands between steps.
            float jitter = (static_cast<float>(kBayer[py & 3][px & 3]) + 0.5f) / 16.0f - 0.5f;
            step = static_cast<int>(std::floor(v + 0.5f + 0.45f * jitter));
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
        put(px, py, static_cast<std::uint8_t>(ink.first + step));
      }
    }
  }

  // The smallest frame holding every non-background pixel.
  Frame Crop() const {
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

  Frame Whole() const { return Frame{width_, height_, 0, 0, codes_}; }

 private:
  int width_;
  int height_;
  bool mirror_ = false;
  std::vector<std::uint8_t> codes_;
};

// Shorthand for one-piece shapes.
inline Shape Ellipse(Vec c, float rx, float ry) {
  return Shape().Ellipse(c, rx, ry);
}
inline Shape Circle(Vec c, float r) {
  return Shape().Circle(c, r);
}
inline Shape Capsule(Vec a, Vec b, float ra, float rb) {
  return Shape().Capsule(a, b, ra, rb);
}
inline Shape Polygon(std::initializer_list<Vec> points) {
  return Shape().Polygon(points);
}

}  // namespace sample_art

#endif  // QUENDREL_TOOLS_SAMPLE_ART_SHAPES_H_
