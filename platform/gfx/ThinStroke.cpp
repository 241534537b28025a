// Thin anti-aliased strokes written straight into the pixels. The stroke is cut into convex
// pieces (a rectangle per segment or dash, and a wedge on the outer side of each join), each
// piece into vertical trapezoids between its corners, and a pixel gets the area the trapezoids
// cover in it, computed in closed form: the overlap of a row with the band between two straight
// edges, integrated across the column. The work is what the stroke covers on screen, where
// cairo's scan converter walks every active edge on every row of the stroke's height (a zigzag
// indicator line across a full-screen chart took milliseconds).
//
// Pieces that overlap (the inner side of a join) add up, clamped to a full pixel: only the
// partly covered pixels along such an overlap come out a little darker than their true share.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "platform/gfx/CanvasInternal.h"

namespace gfx {

namespace {

struct StrokeTrapezoid {
  double x0, x1;    // x0 < x1
  double lo0, lo1;  // the upper edge (smaller y) at x0 and x1
  double hi0, hi1;  // the lower edge
  // The edges' slopes and their inverses (0 for an edge level enough to take at its middle).
  double loSlope = 0, hiSlope = 0, loInverse = 0, hiInverse = 0;
};

struct StrokePoint {
  double x, y;
};

// The cross-section of a convex polygon on the vertical line at x: [lo, hi].
bool CrossSection(const StrokePoint* p, int n, double x, double& lo, double& hi) {
  lo = INFINITY;
  hi = -INFINITY;
  for (int i = 0; i < n; ++i) {
    const StrokePoint a = p[i], b = p[(i + 1) % n];
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    if (x < left || x > right) continue;
    if (a.x == b.x) {
      lo = std::min({lo, a.y, b.y});
      hi = std::max({hi, a.y, b.y});
      continue;
    }
    const double y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  return lo <= hi;
}

// A convex polygon as trapezoids between the x of its corners.
void AddConvex(const StrokePoint* p, int n, std::vector<StrokeTrapezoid>& out) {
  double xs[4];
  for (int i = 0; i < n; ++i) xs[i] = p[i].x;
  std::sort(xs, xs + n);
  for (int i = 0; i + 1 < n; ++i) {
    const double x0 = xs[i], x1 = xs[i + 1];
    if (!(x1 - x0 > 1e-9)) continue;
    StrokeTrapezoid t{x0, x1, 0, 0, 0, 0};
    if (!CrossSection(p, n, x0, t.lo0, t.hi0) || !CrossSection(p, n, x1, t.lo1, t.hi1)) continue;
    t.loSlope = (t.lo1 - t.lo0) / (x1 - x0);
    t.hiSlope = (t.hi1 - t.hi0) / (x1 - x0);
    t.loInverse = std::fabs(t.loSlope) < 1e-7 ? 0.0 : 1.0 / t.loSlope;
    t.hiInverse = std::fabs(t.hiSlope) < 1e-7 ? 0.0 : 1.0 / t.hiSlope;
    out.push_back(t);
  }
}

// An upright rectangle of the stroke, [x0, x1) x [y0, y1) in pixel units.
struct StrokeBox {
  double x0, y0, x1, y1;
};

// The rectangle of the stroke between a and b (a butt end at both). An upright one goes to
// `boxes` when given: its pixels' shares are products of two overlaps.
void AddSegment(StrokePoint a, StrokePoint b, double halfWidth, std::vector<StrokeTrapezoid>& out,
                std::vector<StrokeBox>* boxes = nullptr) {
  const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
  if (!(length > 1e-9)) return;
  if (boxes && (dx == 0 || dy == 0)) {
    const double hx = dx == 0 ? halfWidth : 0, hy = dy == 0 ? halfWidth : 0;
    boxes->push_back({std::min(a.x, b.x) - hx, std::min(a.y, b.y) - hy, std::max(a.x, b.x) + hx, std::max(a.y, b.y) + hy});
    return;
  }
  const double nx = -dy / length * halfWidth, ny = dx / length * halfWidth;
  const StrokePoint quad[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  AddConvex(quad, 4, out);
}

// The outer side of the join at p from direction d1 into d2 (unit vectors): the wedge up to
// the mitre's tip, or the bevel where the mitre would reach past the limit.
void AddJoin(StrokePoint p, StrokePoint d1, StrokePoint d2, double halfWidth, std::vector<StrokeTrapezoid>& out) {
  const double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
  if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
  const double side = cross > 0 ? -1.0 : 1.0;
  const StrokePoint o1{side * -d1.y * halfWidth, side * d1.x * halfWidth};
  const StrokePoint o2{side * -d2.y * halfWidth, side * d2.x * halfWidth};
  const StrokePoint c1{p.x + o1.x, p.y + o1.y}, c2{p.x + o2.x, p.y + o2.y};
  constexpr double kMiterLimit = 10;  // cairo's default, which the other strokes keep
  if (2 <= kMiterLimit * kMiterLimit * (1 - dot)) {
    const StrokePoint tip{p.x + (o1.x + o2.x) / (1 + dot), p.y + (o1.y + o2.y) / (1 + dot)};
    const StrokePoint wedge[4] = {p, c1, tip, c2};
    AddConvex(wedge, 4, out);
  } else {
    const StrokePoint wedge[3] = {p, c1, c2};
    AddConvex(wedge, 3, out);
  }
}

// The part of the segment a + t (b - a), 0 <= t <= 1, inside box; false when none is.
bool ClipSegment(StrokePoint a, StrokePoint b, double left, double top, double right, double bottom, double& t0,
                 double& t1) {
  t0 = 0;
  t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double from[2] = {a.x, a.y}, low[2] = {left, top}, high[2] = {right, bottom};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (from[k] < low[k] || from[k] > high[k]) return false;
      continue;
    }
    double e0 = (low[k] - from[k]) / d[k], e1 = (high[k] - from[k]) / d[k];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
  }
  return t0 <= t1;
}

// The integral over [0, w] of clamp(t, 0, 1) as t runs straight from t0 to t1; `scale` is
// w / (t1 - t0), the inverse of t's slope, or 0 where t hardly moves.
inline double RampArea(double t0, double t1, double w, double scale) {
  if (t0 <= 0 && t1 <= 0) return 0;
  if (t0 >= 1 && t1 >= 1) return w;
  if (scale == 0) return w * std::clamp(0.5 * (t0 + t1), 0.0, 1.0);
  auto g = [](double t) { return t <= 0 ? 0.0 : t >= 1 ? t - 0.5 : 0.5 * t * t; };
  return (g(t1) - g(t0)) * scale;
}


// src over dst at a/255, two channels a multiplication, rounded to the nearest level.
inline uint32_t StrokeBlend(uint32_t src, uint32_t a, uint32_t dst) {
  const uint32_t na = 255 - a;
  uint32_t rb = (src & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * na + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((src >> 8) & 0x00FF00FFu) * a + ((dst >> 8) & 0x00FF00FFu) * na + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline uint32_t StrokeAlpha(double share) { return uint32_t(std::min(1.0, share) * 255.0 + 0.5); }

// Covers the pixels under the trapezoids, column by column.
void FillTrapezoids(const PixelWriter& w, std::vector<StrokeTrapezoid>& traps, uint32_t pixel) {
  if (traps.empty() || !w.bits || !w.clip || w.clip->empty()) return;
  const CRect bounds = w.Bounds();
  // Stable: a pixel's shares add up in the same order whichever neighbours a call was given.
  std::stable_sort(traps.begin(), traps.end(),
                   [](const StrokeTrapezoid& a, const StrokeTrapezoid& b) { return a.x0 < b.x0; });
  double right = traps.front().x1;
  for (const StrokeTrapezoid& t : traps) right = std::max(right, t.x1);
  const int cEnd = int(std::min<double>(bounds.right, std::ceil(right)));
  // Kept from stroke to stroke, all zero between them: a chart strokes hundreds a paint.
  thread_local std::vector<float> cover;
  if (cover.size() < size_t(std::max(0, bounds.Height()))) cover.assign(size_t(bounds.Height()), 0.0f);
  thread_local std::vector<const StrokeTrapezoid*> active;
  active.clear();
  size_t next = 0;
  int c = int(std::max<double>(bounds.left, std::floor(traps.front().x0)));
  while (c < cEnd) {
    while (next < traps.size() && traps[next].x0 < c + 1) active.push_back(&traps[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [c](const StrokeTrapezoid* t) { return t->x1 <= c; }),
                 active.end());
    if (active.empty()) {
      if (next >= traps.size()) break;
      c = std::max(c + 1, int(std::floor(traps[next].x0)));
      continue;
    }
    int rowMin = bounds.bottom, rowMax = bounds.top - 1;
    for (const StrokeTrapezoid* t : active) {
      const double x0 = std::max(t->x0, double(c)), x1 = std::min(t->x1, double(c + 1));
      if (!(x1 > x0)) continue;
      const double lo0 = t->lo0 + t->loSlope * (x0 - t->x0), lo1 = t->lo0 + t->loSlope * (x1 - t->x0);
      const double hi0 = t->hi0 + t->hiSlope * (x0 - t->x0), hi1 = t->hi0 + t->hiSlope * (x1 - t->x0);
      const int first = int(std::max<double>(bounds.top, std::floor(std::min(lo0, lo1))));
      const int last = int(std::min<double>(bounds.bottom - 1, std::floor(std::max(hi0, hi1))));
      const double wx = x1 - x0;
      const double hiScale = t->hiInverse, loScale = t->loInverse;
      // Rows between both edges all across the column are covered whole.
      const int fullFrom = std::max(first, int(std::ceil(std::max(lo0, lo1))));
      const int fullTo = std::min(last + 1, int(std::floor(std::min(hi0, hi1))));
      for (int r = first; r <= last; ++r) {
        if (r == fullFrom && fullFrom < fullTo) {
          for (; r < fullTo; ++r) cover[size_t(r - bounds.top)] += float(wx);
          if (r > last) break;
        }
        const double area = RampArea(hi0 - r, hi1 - r, wx, hiScale) - RampArea(lo0 - r, lo1 - r, wx, loScale);
        cover[size_t(r - bounds.top)] += float(area);
      }
      rowMin = std::min(rowMin, first);
      rowMax = std::max(rowMax, last);
    }
    for (const CRect& clip : *w.clip) {
      if (c < clip.left || c >= clip.right) continue;
      const int from = std::max(rowMin, int(clip.top)), to = std::min(rowMax + 1, int(clip.bottom));
      for (int r = from; r < to; ++r) {
        const float k = cover[size_t(r - bounds.top)];
        if (!(k > 0)) continue;
        const uint32_t a = StrokeAlpha(k);
        if (a == 0) continue;
        uint32_t& p = w.bits[size_t(r) * w.width + c];
        // A column walk defeats the hardware's prefetch: the pixels a cache line on are asked for.
        if (c + 16 < clip.right) __builtin_prefetch(&p + 16, 1);
        p = a >= 255 ? pixel : StrokeBlend(pixel, a, p);
      }
    }
    for (int r = std::max(rowMin, int(bounds.top)); r <= rowMax; ++r) cover[size_t(r - bounds.top)] = 0;
    ++c;
  }
}

// Covers the pixels under upright rectangles that do not overlap one another.
void FillBoxes(const PixelWriter& w, const std::vector<StrokeBox>& boxes, uint32_t pixel) {
  for (const CRect& clip : *w.clip) {
    for (const StrokeBox& b : boxes) {
      const int left = int(std::max<double>(clip.left, std::floor(b.x0)));
      const int right = int(std::min<double>(clip.right, std::ceil(b.x1)));
      const int top = int(std::max<double>(clip.top, std::floor(b.y0)));
      const int bottom = int(std::min<double>(clip.bottom, std::ceil(b.y1)));
      if (left >= right || top >= bottom) continue;
      auto share = [](double from, double to, int at) {
        return std::max(0.0, std::min(to, double(at + 1)) - std::max(from, double(at)));
      };
      const int inLeft = std::max(left, int(std::ceil(b.x0))), inRight = std::min(right, int(std::floor(b.x1)));
      for (int y = top; y < bottom; ++y) {
        const double sy = share(b.y0, b.y1, y);
        uint32_t* row = w.bits + size_t(y) * w.width;
        auto put = [&](int x, uint32_t a) {
          if (a >= 255) row[x] = pixel;
          else if (a > 0) row[x] = StrokeBlend(pixel, a, row[x]);
        };
        for (int x = left; x < std::min(inLeft, right); ++x) put(x, StrokeAlpha(sy * share(b.x0, b.x1, x)));
        // The columns wholly inside the box all take the row's share.
        const uint32_t inner = StrokeAlpha(sy);
        if (inner >= 255) {
          std::fill(row + inLeft, row + std::max(inLeft, inRight), pixel);
        } else if (inner > 0) {
          // The source's share is the same along the row: worked out once.
          const uint32_t na = 255 - inner;
          const uint32_t srb = (pixel & 0x00FF00FFu) * inner + 0x00800080u;
          const uint32_t sag = ((pixel >> 8) & 0x00FF00FFu) * inner + 0x00800080u;
          for (int x = inLeft; x < inRight; ++x) {
            const uint32_t d = row[x];
            uint32_t rb = (d & 0x00FF00FFu) * na + srb;
            rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            uint32_t ag = ((d >> 8) & 0x00FF00FFu) * na + sag;
            ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
            row[x] = rb | ag;
          }
        }
        for (int x = std::max(inRight, inLeft); x < right; ++x) put(x, StrokeAlpha(sy * share(b.x0, b.x1, x)));
      }
    }
  }
}

}  // namespace

bool StrokeThin(const PixelWriter& w, const PointF* points, int count, CPoint origin, double width,
                std::span<const double> dashes, uint32_t pixel) {
  if (count < 2 || !(width > 0) || width > 4 || !w.bits || !w.clip) return false;
  double period = 0;
  for (double d : dashes) period += d;
  const bool dashed = dashes.size() >= 2 && period > 0;
  if (dashed && (count != 2 || dashes.size() % 2 != 0 || period < 1)) return false;
  const CRect bounds = w.Bounds();
  if (bounds.IsRectEmpty()) return true;
  const double half = width / 2;
  // Device coordinates of the pixel centres, as the cairo path takes them.
  auto at = [&](int i) {
    auto coordinate = [](double v) {
      if (!std::isfinite(v)) return 0.0;
      return std::clamp(v, -double(1 << 22), double(1 << 22));
    };
    return StrokePoint{coordinate(points[i].X) + 0.5 + origin.x, coordinate(points[i].Y) + 0.5 + origin.y};
  };
  thread_local std::vector<StrokeTrapezoid> traps;
  thread_local std::vector<StrokeBox> boxes;
  traps.clear();
  boxes.clear();
  // Only what reaches the clip is cut into pieces: a ray may run far off the picture.
  const double reach = 4 * width + 2;
  const double left = bounds.left - reach, top = bounds.top - reach, right = bounds.right + reach,
               bottom = bounds.bottom + reach;
  if (dashed) {
    const StrokePoint a = at(0), b = at(1);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double t0, t1;
    if (!(length > 1e-9) || !ClipSegment(a, b, left, top, right, bottom, t0, t1)) return true;
    const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    const double from = t0 * length, to = t1 * length;
    // Dashes counted from the first point, as cairo counts them; the clip cuts none that shows.
    double s = std::floor(from / period) * period;
    for (size_t k = 0; s < to; k = (k + 1) % dashes.size()) {
      const double e = s + dashes[k];
      if (k % 2 == 0 && e > from) {
        const double ps = std::max(s, from), pe = std::min(e, to);
        AddSegment({a.x + ux * ps, a.y + uy * ps}, {a.x + ux * pe, a.y + uy * pe}, half, traps, &boxes);
      }
      s = e;
    }
  } else {
    // Segments far outside the clip add nothing but their joins' reach: the rest is skipped.
    bool havePrevious = false;
    StrokePoint prevDir{};
    for (int i = 1; i < count; ++i) {
      const StrokePoint a = at(i - 1), b = at(i);
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      if (!(length > 1e-9)) continue;
      const StrokePoint dir{(b.x - a.x) / length, (b.y - a.y) / length};
      if (havePrevious && a.x >= left && a.x <= right && a.y >= top && a.y <= bottom)
        AddJoin(a, prevDir, dir, half, traps);
      double t0, t1;
      // A single segment alone may be an upright box; in a polyline its neighbours overlap it.
      if (ClipSegment(a, b, left, top, right, bottom, t0, t1))
        AddSegment({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0}, {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1},
                   half, traps, count == 2 ? &boxes : nullptr);
      prevDir = dir;
      havePrevious = true;
    }
  }
  FillTrapezoids(w, traps, pixel);
  FillBoxes(w, boxes, pixel);
  return true;
}

}  // namespace gfx
