// Anti-aliased polylines as cairo 1.16 draws them on an image surface: the path in 24.8 fixed
// point with its collinear points merged, the polygon stroker's contours (butt caps, mitre joins
// within a limit of 10, bevels otherwise), the polygon clipped to the clip box where the stroke
// may reach past it, and the scan converter that samples 15 rows a pixel, or takes a pixel row
// in one step where no edge starts, ends or crosses another in it. Every rounding is cairo's, so
// the pixels are the ones cairo writes; the tests compare the two on many shapes.

#include "platform/gfx/StrokeScan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace gfx {

namespace {

using Fixed = int32_t;

struct FPoint {
  Fixed x = 0, y = 0;
  bool operator==(const FPoint&) const = default;
};

struct FBox {
  FPoint p1, p2;
};

// cairo's double to 24.8 conversion: round to nearest, ties to even, through the mantissa.
Fixed FixedFromDouble(double d) {
  // At this magnitude a double's lowest mantissa bit is worth 1/256, so the addition itself does
  // the rounding and leaves the 24.8 value as two's complement in the low 32 bits: 1.5 becomes
  // 384. The factor 1.5 keeps negative values in the same binade. The result fits only while d
  // lies within about plus or minus 2^23; beyond that the high bits are lost.
  const double shifted = d + 26388279066624.0;  // 1.5 * 2^44
  uint64_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return static_cast<Fixed>(static_cast<uint32_t>(bits));
}

double FixedToDouble(Fixed f) { return static_cast<double>(f) / 256.0; }

struct Slope {
  Fixed dx = 0, dy = 0;
};

// Orders two directions by the sign of their cross product, in 64 bits because the products of two
// 24.8 values overflow 32. With y growing downward, -1 means b lies clockwise of a on screen:
// (1,0) against (0,1) compares 0 with 1 and gives -1. LineTo takes the side of a join from this
// sign.
int SlopeCompare(const Slope& a, const Slope& b) {
  const int64_t ady_bdx = int64_t(a.dy) * b.dx, bdy_adx = int64_t(b.dy) * a.dx;
  if (ady_bdx != bdy_adx) return ady_bdx < bdy_adx ? -1 : 1;
  if (a.dx == 0 && a.dy == 0 && b.dx == 0 && b.dy == 0) return 0;
  // A zero vector equals another zero vector and sorts after every real direction.
  if (a.dx == 0 && a.dy == 0) return 1;
  if (b.dx == 0 && b.dy == 0) return -1;
  // Parallel vectors that point opposite ways must not compare equal, or a line doubling back on
  // itself would get no join. The sign of a alone decides, so (5,0) against (-5,0) gives -1.
  if ((a.dx ^ b.dx) < 0 || (a.dy ^ b.dy) < 0) return (a.dx > 0 || (a.dx == 0 && a.dy > 0)) ? -1 : 1;
  return 0;
}

// ---- path -------------------------------------------------------------------------------

struct Path {
  std::vector<FPoint> points;  // the move, then the lines
  // True while each segment is horizontal or vertical; ScanStrokePolyline declines such a path.
  bool rectilinear = true;
  FBox extents;
};

// Turns the points into 24.8 device positions, dropping repeats and merging a segment into the one
// before when it runs on in the same direction. Needs at least one input point. The output always
// starts with the first point, and the extents cover the merged points too.
void BuildPath(std::span<const PointF> in, CPoint origin, Path* path) {
  auto device = [&](const PointF& p) {
    // A non-finite coordinate becomes 0, and the clamp at 2^22 leaves room below the 2^23 limit of
    // 24.8 for the half pixel and the origin.
    auto clamp = [](double v) {
      if (!std::isfinite(v)) return 0.0;
      return std::clamp(v, -4194304.0, 4194304.0);
    };
    return FPoint{FixedFromDouble(clamp(p.X) + 0.5 + origin.x), FixedFromDouble(clamp(p.Y) + 0.5 + origin.y)};
  };
  std::vector<FPoint>& pts = path->points;
  pts.clear();
  path->rectilinear = true;
  FPoint current = device(in[0]);
  pts.push_back(current);
  path->extents = {current, current};
  for (size_t i = 1; i < in.size(); ++i) {
    const FPoint p = device(in[i]);
    // A repeated point is skipped, except directly after the first one: that zero-length line is
    // kept until a different point follows and replaces it below.
    if (pts.size() > 1 && p == current) continue;
    if (pts.size() > 1) {
      const FPoint before = pts[pts.size() - 2];
      if (before == current) {
        pts.pop_back();
      } else {
        // The corner between two segments is dropped when their slopes have equal ratios and their
        // dot product is not negative: (0,0), (10,0), (20,0) leaves only the two ends. A segment
        // that turns straight back has a negative dot product and keeps its corner, since the
        // stroke has to reach out to it.
        const Slope prev{current.x - before.x, current.y - before.y}, self{p.x - current.x, p.y - current.y};
        const bool equal = int64_t(prev.dy) * self.dx == int64_t(self.dy) * prev.dx;
        const bool backwards = int64_t(prev.dx) * self.dx + int64_t(prev.dy) * self.dy < 0;
        if (equal && !backwards) pts.pop_back();
      }
    }
    if (path->rectilinear) path->rectilinear = current.x == p.x || current.y == p.y;
    current = p;
    path->extents.p1.x = std::min(path->extents.p1.x, p.x);
    path->extents.p1.y = std::min(path->extents.p1.y, p.y);
    path->extents.p2.x = std::max(path->extents.p2.x, p.x);
    path->extents.p2.y = std::max(path->extents.p2.y, p.y);
    pts.push_back(p);
  }
}

// ---- polygon ----------------------------------------------------------------------------

struct PolyEdge {
  FPoint p1, p2;  // the line, p1 above p2
  // The part of the line that counts. Clipping narrows top and bottom but leaves p1 and p2 as they
  // were, so the slope, and with it the rounding of each x, does not change.
  Fixed top = 0, bottom = 0;
  // Winding contribution, +1 or -1, for the line taken downward.
  int dir = 0;
};

struct Polygon {
  std::vector<PolyEdge> edges;
  bool limited = false;
  FBox limit;
  // Starts inverted so that the first edge sets all four sides.
  FBox extents{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
};

Fixed IntersectXForY(const FPoint& p1, const FPoint& p2, Fixed y) {
  if (y == p1.y) return p1.x;
  if (y == p2.y) return p2.x;
  Fixed x = p1.x;
  const Fixed dy = p2.y - p1.y;
  // The division truncates, so the result falls on p1's side of the true crossing by less than one
  // unit. AddClippedEdge allows for that when it looks for the row where an edge enters or leaves
  // the box.
  if (dy != 0) x += static_cast<Fixed>(int64_t(y - p1.y) * (p2.x - p1.x) / dy);
  return x;
}

Fixed IntersectYForX(const FPoint& p1, const FPoint& p2, Fixed x) {
  if (x == p1.x) return p1.y;
  if (x == p2.x) return p2.y;
  Fixed y = p1.y;
  const Fixed dx = p2.x - p1.x;
  if (dx != 0) y += static_cast<Fixed>(int64_t(x - p1.x) * (p2.y - p1.y) / dx);
  return y;
}

// Stores an edge and grows the extents by the part between top and bottom only.
void AddEdge(Polygon& poly, const FPoint& p1, const FPoint& p2, Fixed top, Fixed bottom, int dir) {
  poly.edges.push_back({p1, p2, top, bottom, dir});
  FBox& e = poly.extents;
  if (top < e.p1.y) e.p1.y = top;
  if (bottom > e.p2.y) e.p2.y = bottom;
  // An end of the line inside the current x range needs no work: the used part lies between the
  // two ends, so the other end's test covers whatever sticks out. When an end is outside, the x at
  // top or bottom counts, not the end itself, which clipping may have cut away.
  if (p1.x < e.p1.x || p1.x > e.p2.x) {
    const Fixed x = top != p1.y ? IntersectXForY(p1, p2, top) : p1.x;
    if (x < e.p1.x) e.p1.x = x;
    if (x > e.p2.x) e.p2.x = x;
  }
  if (p2.x < e.p1.x || p2.x > e.p2.x) {
    const Fixed x = bottom != p2.y ? IntersectXForY(p1, p2, bottom) : p2.x;
    if (x < e.p1.x) e.p1.x = x;
    if (x > e.p2.x) e.p2.x = x;
  }
}

// An edge clipped to the limit box: what lies left or right of it becomes the box's side, so
// the winding inside the box stays the same.
void AddClippedEdge(Polygon& poly, const FPoint& p1, const FPoint& p2, Fixed top, Fixed bottom, int dir) {
  const FBox& limits = poly.limit;
  if (top >= limits.p2.y || bottom <= limits.p1.y) return;
  const FPoint botLeft{limits.p1.x, limits.p2.y}, topRight{limits.p2.x, limits.p1.y};
  Fixed topY = std::max(top, limits.p1.y), botY = std::min(bottom, limits.p2.y);
  const Fixed pleft = std::min(p1.x, p2.x), pright = std::max(p1.x, p2.x);
  if (limits.p1.x <= pleft && pright <= limits.p2.x) {
    AddEdge(poly, p1, p2, topY, botY, dir);
  } else if (pright <= limits.p1.x) {
    AddEdge(poly, limits.p1, botLeft, topY, botY, dir);
  } else if (limits.p2.x <= pleft) {
    // An edge right of the box covers nothing in it but still has to be stored, as it brings the
    // winding back to zero. FullRow walks right until that happens and has no other stop.
    AddEdge(poly, topRight, limits.p2, topY, botY, dir);
  } else {
    Fixed leftY, rightY;
    // The edge runs rightward going down, so from top to bottom it may be left of the box, then
    // inside, then right of it. Each outside stretch is moved onto the box's side and topY or botY
    // pulled in, until only the inside stretch remains. The other branch is the mirror image:
    // right side first, then left.
    if ((p1.x <= p2.x) == (p1.y <= p2.y)) {
      if (pleft >= limits.p1.x) {
        leftY = topY;
      } else {
        leftY = IntersectYForX(p1, p2, limits.p1.x);
        // The truncated crossing may still be outside, so it moves one unit further in. With the
        // left side at 0 and an edge from (-10,0) to (20,7), the crossing computes as 70/30 = 2,
        // where x is -10 + 60/7 = -2; stepping to 3 gives x = 2.
        if (IntersectXForY(p1, p2, leftY) < limits.p1.x) leftY++;
      }
      // The crossing is taken on the whole line, so it may lie below the part in use; then all of
      // that part goes to the side.
      leftY = std::min(leftY, botY);
      if (topY < leftY) {
        AddEdge(poly, limits.p1, botLeft, topY, leftY, dir);
        topY = leftY;
      }
      if (pright <= limits.p2.x) {
        rightY = botY;
      } else {
        rightY = IntersectYForX(p1, p2, limits.p2.x);
        if (IntersectXForY(p1, p2, rightY) > limits.p2.x) rightY--;
      }
      rightY = std::max(rightY, topY);
      if (botY > rightY) {
        AddEdge(poly, topRight, limits.p2, rightY, botY, dir);
        botY = rightY;
      }
    } else {
      if (pright <= limits.p2.x) {
        rightY = topY;
      } else {
        rightY = IntersectYForX(p1, p2, limits.p2.x);
        if (IntersectXForY(p1, p2, rightY) > limits.p2.x) rightY++;
      }
      rightY = std::min(rightY, botY);
      if (topY < rightY) {
        AddEdge(poly, topRight, limits.p2, topY, rightY, dir);
        topY = rightY;
      }
      if (pleft >= limits.p1.x) {
        leftY = botY;
      } else {
        leftY = IntersectYForX(p1, p2, limits.p1.x);
        if (IntersectXForY(p1, p2, leftY) < limits.p1.x) leftY--;
      }
      leftY = std::max(leftY, topY);
      if (botY > leftY) {
        AddEdge(poly, limits.p1, botLeft, leftY, botY, dir);
        botY = leftY;
      }
    }
    // Nothing is left when the line passes a corner of the box without entering it.
    if (topY != botY) AddEdge(poly, p1, p2, topY, botY, dir);
  }
}

void AddPolygonEdge(Polygon& poly, FPoint p1, FPoint p2, int dir) {
  // A horizontal edge crosses no sample row and would also divide by zero in the slopes.
  if (p1.y == p2.y) return;
  if (p1.y > p2.y) {
    std::swap(p1, p2);
    // Turning the edge upside down reverses its direction, so the sign must flip to keep the same
    // winding.
    dir = -dir;
  }
  if (poly.limited) {
    if (p2.y <= poly.limit.p1.y || p1.y >= poly.limit.p2.y) return;
    AddClippedEdge(poly, p1, p2, p1.y, p2.y, dir);
  } else {
    AddEdge(poly, p1, p2, p1.y, p2.y, dir);
  }
}

// Adds the lines between successive points and does not close the contour: the pieces AddCaps
// passes in close each other. The first round pairs the first point with itself, which
// AddPolygonEdge drops as horizontal.
void AddContour(Polygon& poly, const std::vector<FPoint>& contour, int dir) {
  if (contour.size() <= 1) return;
  FPoint prev = contour[0];
  for (const FPoint& p : contour) {
    AddPolygonEdge(poly, prev, p, dir);
    prev = p;
  }
}

// ---- stroker ----------------------------------------------------------------------------

struct Face {
  FPoint ccw, point, cw;
  Slope devVector;
  double devSlopeX = 0, devSlopeY = 0;
};

// Scales the vector to length 1 and returns the old length; (3,4) becomes (0.6,0.8) and returns 5.
// Axis-parallel vectors get an exact 1 or -1 without passing through hypot. A zero vector comes
// out as (0,-1) with length 0, so LineTo leaves before asking for one.
double NormalizeSlope(double* dx, double* dy) {
  const double dx0 = *dx, dy0 = *dy;
  double mag;
  if (dx0 == 0.0) {
    *dx = 0.0;
    if (dy0 > 0.0) {
      mag = dy0;
      *dy = 1.0;
    } else {
      mag = -dy0;
      *dy = -1.0;
    }
  } else if (dy0 == 0.0) {
    *dy = 0.0;
    if (dx0 > 0.0) {
      mag = dx0;
      *dx = 1.0;
    } else {
      mag = -dx0;
      *dx = -1.0;
    }
  } else {
    mag = std::hypot(dx0, dy0);
    *dx = dx0 / mag;
    *dy = dy0 / mag;
  }
  return mag;
}

// Sign of the cross product, positive when the second vector is clockwise of the first on screen.
// SlopeCompare uses the opposite sign.
int SlopeCompareSign(double dx1, double dy1, double dx2, double dy2) {
  const double c = dx1 * dy2 - dx2 * dy1;
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Walks the path once, building the outline's two sides in cw_ and ccw_ together, and hands them
// to the polygon at the end. Each corner is mitred or bevelled on the outer side and led through
// the centre on the inner side. The overlaps this makes do no harm because the scan converter
// fills wherever the winding is not zero.
class Stroker {
 public:
  Stroker(double lineWidth, bool identity, Polygon* poly)
      : halfWidth_(lineWidth / 2.0), identity_(identity), poly_(poly) {}

  void Stroke(const std::vector<FPoint>& path) {
    current_.point = path[0];
    for (size_t i = 1; i < path.size(); ++i) LineTo(path[i]);
    AddCaps();
  }

 private:
  void ComputeFace(const FPoint& point, const Slope& slope, Face* face) const {
    double sx = FixedToDouble(slope.dx), sy = FixedToDouble(slope.dy);
    NormalizeSlope(&sx, &sy);
    face->devSlopeX = sx;
    face->devSlopeY = sy;
    // Under a translation cairo takes the slope to user space and back, normalising it again.
    if (!identity_) NormalizeSlope(&sx, &sy);
    // The offset is the direction turned by a right angle. Going right with a width of 2 gives
    // (0,1), so ccw lies one pixel, 256 units, below the path and cw one above. It is rounded once
    // and then added and subtracted, which keeps both sides equally far from the centre.
    const double faceDx = -sy * halfWidth_, faceDy = sx * halfWidth_;
    const FPoint offset{FixedFromDouble(faceDx), FixedFromDouble(faceDy)};
    face->ccw = {point.x + offset.x, point.y + offset.y};
    face->point = point;
    face->cw = {point.x - offset.x, point.y - offset.y};
    face->devVector = slope;
  }

  void OuterJoin(const Face& in, const Face& out, bool clockwise) {
    if (in.cw == out.cw && in.ccw == out.ccw) return;
    // Turning clockwise opens the gap on the cw side, otherwise on the ccw side.
    const FPoint& inpt = clockwise ? in.cw : in.ccw;
    const FPoint& outpt = clockwise ? out.cw : out.ccw;
    std::vector<FPoint>& outer = clockwise ? cw_ : ccw_;
    constexpr double kMiterLimit = 10.0;
    const double inDotOut = in.devSlopeX * out.devSlopeX + in.devSlopeY * out.devSlopeY;
    // The mitre test without trigonometry, from the cosine of the turn. A right angle has 0, and 2
    // <= 100 allows the mitre; a full reversal has -1, giving 0, and is bevelled. The limit lies
    // at a cosine of -0.98. Reversals also must not get further, since the denominator below is
    // zero for parallel directions.
    if (2 <= kMiterLimit * kMiterLimit * (1 + inDotOut)) {
      const double x1 = FixedToDouble(inpt.x), y1 = FixedToDouble(inpt.y);
      const double dx1 = in.devSlopeX, dy1 = in.devSlopeY;
      const double x2 = FixedToDouble(outpt.x), y2 = FixedToDouble(outpt.y);
      const double dx2 = out.devSlopeX, dy2 = out.devSlopeY;
      // The tip is where the two outer lines meet. Its y comes first, then its x from the steeper
      // of the two lines, which avoids dividing by a dy that is zero or close to it.
      const double my = (((x2 - x1) * dy1 * dy2 - y2 * dx2 * dy1 + y1 * dx1 * dy2) / (dx1 * dy2 - dx2 * dy1));
      const double mx = std::fabs(dy1) >= std::fabs(dy2) ? (my - y1) * dx1 / dy1 + x1 : (my - y2) * dx2 / dy2 + x2;
      const double ix = FixedToDouble(in.point.x), iy = FixedToDouble(in.point.y);
      const double fdx1 = x1 - ix, fdy1 = y1 - iy, fdx2 = x2 - ix, fdy2 = y2 - iy;
      const double mdx = mx - ix, mdy = my - iy;
      // The tip has to lie in the angle between the two face vectors, which shows as opposite
      // signs. If it doesn't, the corner falls back to the bevel.
      if (SlopeCompareSign(fdx1, fdy1, mdx, mdy) != SlopeCompareSign(fdx2, fdy2, mdx, mdy)) {
        // The last outer point is the end of the incoming side, pushed by LineTo. The tip replaces
        // it and lies on both outer lines, so neither face point is needed.
        outer.back() = {FixedFromDouble(mx), FixedFromDouble(my)};
        return;
      }
    }
    outer.push_back(outpt);
  }

  void InnerJoin(const Face& in, const Face& out, bool clockwise) {
    std::vector<FPoint>& inner = clockwise ? ccw_ : cw_;
    // The inner side goes from the incoming end to the joint's centre and on to the outgoing face,
    // with no search for where the inner lines cross.
    inner.push_back(in.point);
    inner.push_back(clockwise ? out.ccw : out.cw);
  }

  void LineTo(const FPoint& point) {
    const FPoint p1 = current_.point;
    if (p1 == point) return;
    const Slope slope{point.x - p1.x, point.y - p1.y};
    Face start;
    ComputeFace(p1, slope, &start);
    if (hasCurrent_) {
      // Zero means the direction is unchanged, so the outline simply runs on with no join.
      const int turn = SlopeCompare(current_.devVector, start.devVector);
      if (turn) {
        OuterJoin(current_, start, turn < 0);
        InnerJoin(current_, start, turn < 0);
      }
    } else {
      if (!hasFirst_) {
        first_ = start;
        hasFirst_ = true;
      }
      hasCurrent_ = true;
      cw_.push_back(start.cw);
      ccw_.push_back(start.ccw);
    }
    // The face is moved to the segment's far end by the exact difference instead of being computed
    // again, so both sides stay parallel to the path. The joins of the next call rely on these
    // points being the last ones in cw_ and ccw_.
    current_ = start;
    current_.point = point;
    current_.ccw.x += slope.dx;
    current_.ccw.y += slope.dy;
    current_.cw.x += slope.dx;
    current_.cw.y += slope.dy;
    cw_.push_back(current_.cw);
    ccw_.push_back(current_.ccw);
  }

  // Emits the outline as three open pieces that together close it: the ccw side with the end cap,
  // the start cap from cw to ccw, and the cw side. The cw side was gathered in the path's
  // direction and so runs against the loop, which is why it takes the opposite sign.
  void AddCaps() {
    if (hasCurrent_) ccw_.push_back(current_.cw);  // the butt cap at the end
    AddContour(*poly_, ccw_, -1);
    ccw_.clear();
    if (hasFirst_) {
      ccw_.push_back(first_.cw);
      ccw_.push_back(first_.ccw);  // the butt cap at the start
      AddContour(*poly_, ccw_, -1);
      ccw_.clear();
    }
    AddContour(*poly_, cw_, 1);
    cw_.clear();
  }

  double halfWidth_;
  bool identity_;
  Polygon* poly_;
  std::vector<FPoint> cw_, ccw_;
  Face current_, first_;
  // Both stay false when all points coincide; AddCaps then adds no edges.
  bool hasCurrent_ = false, hasFirst_ = false;
};

// cairo's span renderer: two channels at a time times a/255, rounded, and a saturating add.
uint32_t MulUn8x2(uint32_t a, uint32_t b) {
  // Each channel sits in a 16-bit lane, and 255 * 255 + 127 still fits, so nothing spills into the
  // neighbour. Adding the high byte back divides by 255 rather than 256: 200 times 128 gives
  // 25727, then 25827, and 100.
  const uint32_t t = (a & 0x00ff00ffu) * b + 0x007f007fu;
  return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

uint32_t AddUn8x2(uint32_t a, uint32_t b) {
  uint32_t t = a + b;
  // A lane that passed 255 has bit 8 set, which turns 0x100 into 0xff and fills the channel: 200 +
  // 100 ends as 255. Otherwise only bit 8 is set here and the mask removes it.
  t |= 0x01000100u - ((t >> 8) & 0x00ff00ffu);
  return t & 0x00ff00ffu;
}

// ---- scan converter ---------------------------------------------------------------------

constexpr int kGridY = 15;
// Equal to the fraction of 24.8, so a fixed-point x is a grid position as it stands.
constexpr int kGridX = 256;

// An exact fraction, quo + rem / dy, with dy kept in the edge. Positions hold rem in 0 to dy - 1;
// steps may have a negative rem.
struct QuoRem {
  int32_t quo = 0;
  int64_t rem = 0;
};

struct ScanEdge {
  ScanEdge *next = nullptr, *prev = nullptr;
  // Both count sample rows, 15 to the pixel, not 24.8 units.
  int ytop = 0, heightLeft = 0;
  int dir = 0, cell = 0;
  // x is taken at the middle of the current sample row; dxdy moves it one sample row and dxdyFull
  // a whole pixel row. cell is x rounded to nearest and is the key by which the edge lists are
  // sorted.
  QuoRem x, dxdy, dxdyFull;
  // dy is the denominator for the fractions above; 0 marks a vertical edge, which has no steps.
  int64_t dy = 0, halfDy = 0;
};

// One pixel of the current row that edges pass through: what they leave uncovered of it and the
// height they cover, which carries on to the pixels right of it. A row's cells form a list
// sorted by x, searched from where the last search ended, as edges come mostly left to right.
struct Cell {
  Cell* next = nullptr;
  int x = 0;
  // Area counts 512 for a pixel's width in one sample row, so a full pixel is 15 * 512 = 7680;
  // height counts sample rows.
  int16_t uncoveredArea = 0, coveredHeight = 0;
};

// Turns a polygon into blended pixels, one pixel row at a time: edges wait in a bucket for the row
// where they start, join a list sorted by x, leave their coverage in cells, and EmitRow paints and
// clears the cells. One object serves one Render call, and as the buffers are shared by the
// thread, two must not be in use at once on it.
class Scanner {
 public:
  Scanner(const Polygon& poly, const CRect& box, const ScanTarget& target, uint32_t pixel)
      : box_(box), target_(target), pixel_(pixel) {
    ymin_ = box.top * kGridY;
    ymax_ = box.bottom * kGridY;
    const int rows = box.bottom - box.top;
    buckets_.assign(static_cast<size_t>(rows) + 1, nullptr);
    edges_.clear();
    // Buckets and lists point into edges_, so it must not grow while edges are added. AddEdge
    // makes at most one entry per polygon edge.
    edges_.reserve(poly.edges.size());
    for (const PolyEdge& e : poly.edges) AddEdge(e);
    // A row has at most a cell a column the polygon reaches, and a few beyond: a row's first and
    // last edge positions are taken half a sample row past the edge's ends.
    const size_t cells = static_cast<size_t>((poly.extents.p2.x >> 8) - (poly.extents.p1.x >> 8)) + 16;
    if (pool_.size() < cells) pool_.resize(cells);
    // The outermost x values let cell searches end without testing for null. The edge list below
    // has the same kind of ends, whose huge heights keep them out of the minimum height.
    cellHead_.x = INT_MIN;
    cellTail_.x = INT_MAX;
    cellHead_.next = &cellTail_;
    cursor_ = &cellHead_;
    rewind_ = &cellHead_;
    head_.heightLeft = INT_MAX;
    head_.cell = INT_MIN;
    head_.next = &tail_;
    tail_.prev = &head_;
    tail_.cell = INT_MAX;
    tail_.heightLeft = INT_MAX;
  }

  void Render() {
    const int ymaxI = ymax_ / kGridY, yminI = ymin_ / kGridY;
    const int h = ymaxI - yminI;
    ScanEdge* buckets[kGridY] = {};
    for (int i = 0, j; i < h; i = j) {
      bool doFullRow = false;
      j = i + 1;
      // A result of 0 means that no edge starts below the row's first sample row, the first
      // condition for taking the row in one step.
      if (FillBuckets(buckets_[static_cast<size_t>(i)], (i + yminI) * kGridY, buckets) == 0) {
        if (buckets[0]) {
          head_.next = MergeUnsorted(head_.next, buckets[0]);
          buckets[0] = nullptr;
        }
        if (head_.next == &tail_) {
          // With no edge active, the rows up to the next filled bucket are skipped, and the two
          // summaries are reset so that only the edges to come count.
          minHeight_ = INT_MAX;
          isVertical_ = true;
          for (; j < h && !buckets_[static_cast<size_t>(j)]; j++) {
          }
          continue;
        }
        doFullRow = CanDoFullRow();
      }
      if (doFullRow) {
        FullRow();
        if (isVertical_) {
          // With only vertical edges the next rows look the same, so they share this row's cells
          // as long as no edge starts or ends in them. A minimum height of 45 goes to 30 and then
          // 15, so three rows are painted at once.
          while (j < h && buckets_[static_cast<size_t>(j)] == nullptr && minHeight_ >= 2 * kGridY) {
            minHeight_ -= kGridY;
            j++;
          }
          if (j != i + 1) StepEdges(j - (i + 1));
        }
      } else {
        for (int sub = 0; sub < kGridY; sub++) {
          if (buckets[sub]) {
            head_.next = MergeUnsorted(head_.next, buckets[sub]);
            buckets[sub] = nullptr;
          }
          SubRow();
        }
      }
      EmitRow(i + yminI, j - i);
      minHeight_ -= kGridY;
    }
  }

 private:
  void AddEdge(const PolyEdge& in) {
    // Rounds to the nearest sample row: a top at half a pixel, 128, gives 2048 >> 8 = 8. An edge
    // whose ends round to the same sample row covers none and is left out.
    int ytop = static_cast<int>((int64_t(kGridY) * in.top + 128) >> 8);
    if (ytop < ymin_) ytop = ymin_;
    int ybot = static_cast<int>((int64_t(kGridY) * in.bottom + 128) >> 8);
    if (ybot > ymax_) ybot = ymax_;
    if (ybot <= ytop) return;
    ScanEdge& e = edges_.emplace_back();
    e.ytop = ytop;
    e.heightLeft = ybot - ytop;
    const FPoint *p1, *p2;
    if (in.p2.y > in.p1.y) {
      e.dir = in.dir;
      p1 = &in.p1;
      p2 = &in.p2;
    } else {
      e.dir = -in.dir;
      p1 = &in.p2;
      p2 = &in.p1;
    }
    if (p2->x == p1->x) {
      e.cell = p1->x;
      e.x = {p1->x, 0};
      e.dxdy = {0, 0};
      e.dxdyFull = {0, 0};
      e.dy = 0;
    } else {
      const int64_t ex = int64_t(p2->x - p1->x) * kGridX;
      const int64_t ey = int64_t(p2->y - p1->y) * kGridY * (2 << 8);
      // The x movement per sample row, as a fraction over ey. An edge going 256 right over 256
      // down gives 17 and 131072/1966080, which is 256/15; keeping the remainder stops errors from
      // piling up along the edge.
      e.dxdy.quo = static_cast<int32_t>(ex * (2 << 8) / ey);
      e.dxdy.rem = ex * (2 << 8) % ey;
      // Twice the distance from p1 down to the middle of the first sample row; the extra 1 is that
      // half row.
      int64_t tmp = int64_t(2 * ytop + 1) << 8;
      tmp -= int64_t(p1->y) * kGridY * 2;
      tmp *= ex;
      e.x.quo = static_cast<int32_t>(tmp / ey);
      e.x.rem = tmp % ey;
      e.x.quo += p1->x;
      // C++ division truncates towards zero, so a negative remainder is turned into the floor form
      // that the stepping expects.
      if (e.x.rem < 0) {
        e.x.quo--;
        e.x.rem += ey;
      } else if (e.x.rem >= ey) {
        e.x.quo++;
        e.x.rem -= ey;
      }
      // Shorter edges need no full step, because CanDoFullRow refuses a row while one of them is
      // active.
      if (e.heightLeft >= kGridY) {
        tmp = ex * (2 * kGridY << 8);
        e.dxdyFull.quo = static_cast<int32_t>(tmp / ey);
        e.dxdyFull.rem = tmp % ey;
      }
      e.cell = e.x.quo + (e.x.rem >= ey / 2);
      e.dy = ey;
      e.halfDy = ey / 2;
    }
    ScanEdge*& bucket = buckets_[static_cast<size_t>((e.ytop - ymin_) / kGridY)];
    e.next = bucket;
    bucket = &e;
  }

  // Merges two non-empty sorted lists and repairs the prev links as well. The result's first edge
  // takes over headA's prev, so in the active list it still points at head_, which unlinking
  // needs.
  static ScanEdge* MergeSorted(ScanEdge* headA, ScanEdge* headB) {
    ScanEdge *head, **next, *prev;
    int32_t x;
    prev = headA->prev;
    next = &head;
    if (headA->cell <= headB->cell) {
      head = headA;
    } else {
      head = headB;
      headB->prev = prev;
      goto start_with_b;
    }
    do {
      x = headB->cell;
      while (headA != nullptr && headA->cell <= x) {
        prev = headA;
        next = &headA->next;
        headA = headA->next;
      }
      headB->prev = prev;
      *next = headB;
      if (headA == nullptr) return head;
    start_with_b:
      x = headA->cell;
      while (headB != nullptr && headB->cell <= x) {
        prev = headB;
        next = &headB->next;
        headB = headB->next;
      }
      headA->prev = prev;
      *next = headA;
      if (headB == nullptr) return head;
    } while (true);
  }

  // Sorts a leading part of the list and returns the rest. Level 0 takes two edges, and each
  // further level doubles that by merging in another sorted part, so UINT_MAX sorts everything.
  static ScanEdge* SortEdges(ScanEdge* list, unsigned level, ScanEdge** headOut) {
    ScanEdge* headOther = list->next;
    if (headOther == nullptr) {
      *headOut = list;
      return nullptr;
    }
    ScanEdge* remaining = headOther->next;
    if (list->cell <= headOther->cell) {
      *headOut = list;
      headOther->next = nullptr;
    } else {
      *headOut = headOther;
      headOther->prev = list->prev;
      headOther->next = list;
      list->prev = headOther;
      list->next = nullptr;
    }
    for (unsigned i = 0; i < level && remaining; i++) {
      remaining = SortEdges(remaining, i, &headOther);
      *headOut = MergeSorted(*headOut, headOther);
    }
    return remaining;
  }

  static ScanEdge* MergeUnsorted(ScanEdge* head, ScanEdge* unsorted) {
    SortEdges(unsorted, UINT_MAX, &unsorted);
    return MergeSorted(head, unsorted);
  }

  // Distributes a row's new edges by the sample row they start in, returns the last of those, and
  // folds the edges into the minimum height and the all-vertical flag. The sublists come out
  // unsorted; MergeUnsorted orders them.
  int FillBuckets(ScanEdge* edge, int y, ScanEdge** buckets) {
    int minHeight = minHeight_;
    bool isVertical = isVertical_;
    int maxSuby = 0;
    while (edge) {
      ScanEdge* next = edge->next;
      const int suby = edge->ytop - y;
      if (buckets[suby]) buckets[suby]->prev = edge;
      edge->next = buckets[suby];
      edge->prev = nullptr;
      buckets[suby] = edge;
      if (edge->heightLeft < minHeight) minHeight = edge->heightLeft;
      isVertical &= edge->dy == 0;
      edge = next;
      if (suby > maxSuby) maxSuby = suby;
    }
    isVertical_ = isVertical;
    minHeight_ = minHeight;
    return maxSuby;
  }

  static void Advance(QuoRem& x, const QuoRem& by, int64_t dy) {
    x.quo += by.quo;
    // Both remainders are smaller than dy in size, so a single correction brings the sum back into
    // range.
    x.rem += by.rem;
    if (x.rem < 0) {
      --x.quo;
      x.rem += dy;
    } else if (x.rem >= dy) {
      ++x.quo;
      x.rem -= dy;
    }
  }

  static void Step(ScanEdge* e) {
    if (e->dy == 0) return;
    Advance(e->x, e->dxdy, e->dy);
    e->cell = e->x.quo + (e->x.rem >= e->halfDy);
  }

  static void FullStep(ScanEdge* e) {
    if (e->dy == 0) return;
    Advance(e->x, e->dxdyFull, e->dy);
    e->cell = e->x.quo + (e->x.rem >= e->halfDy);
  }

  // Says whether the active edges cover the whole pixel row and are still in order at its end. As
  // they are sorted at its start, that order means no two straight edges cross within it.
  bool CanDoFullRow() {
    // Zero or less marks the summaries as out of date, so they are gathered again from the list.
    if (minHeight_ <= 0) {
      int minHeight = INT_MAX;
      bool isVertical = true;
      for (ScanEdge* e = head_.next; e != nullptr; e = e->next) {
        if (e->heightLeft < minHeight) minHeight = e->heightLeft;
        isVertical &= e->dy == 0;
      }
      isVertical_ = isVertical;
      minHeight_ = minHeight;
    }
    if (minHeight_ < kGridY) return false;
    int prevX = INT_MIN;
    for (ScanEdge* e = head_.next; e != &tail_; e = e->next) {
      int cell;
      if (e->dy) {
        QuoRem x = e->x;
        Advance(x, e->dxdyFull, e->dy);
        cell = x.quo + (x.rem >= e->halfDy);
      } else {
        cell = e->cell;
      }
      if (cell < prevX) return false;
      prevX = cell;
    }
    return true;
  }

  // The row's cell at x, made when missing; the search starts at the cursor, which must not be
  // right of x.
  Cell* CellAt(int x) {
    Cell* tail = cursor_;
    if (tail->x == x) return tail;
    while (tail->next->x <= x) tail = tail->next;
    if (tail->x != x) {
      // There is no bounds check here; the constructor sized the pool for the columns a row can
      // reach, and EmitRow frees all cells after each row.
      Cell* cell = &pool_[used_++];
      cell->next = tail->next;
      cell->x = x;
      cell->uncoveredArea = 0;
      cell->coveredHeight = 0;
      tail->next = cell;
      tail = cell;
    }
    return cursor_ = tail;
  }

  void Rewind() { cursor_ = &cellHead_; }
  // The right edge of a span may reach further left than where the left edge's cells ended. The
  // search then resumes from where the span began, or from the list's start if that is too far
  // right as well.
  void MaybeRewind(int x) {
    if (x < cursor_->x) {
      cursor_ = rewind_;
      if (x < cursor_->x) cursor_ = &cellHead_;
    }
  }

  // Records one covered sample row from x1 to x2. From 64 to 640, pixel 0 gets height +1 and
  // uncovered 128, pixel 2 height -1 and uncovered -256. EmitRow sums that to 384, 512 and 256 of
  // 512: three quarters, full and half.
  void AddSubspan(int x1, int x2) {
    if (x1 == x2) return;
    const int ix1 = x1 >> 8, fx1 = x1 & 255, ix2 = x2 >> 8, fx2 = x2 & 255;
    if (ix1 != ix2) {
      Cell* c1 = CellAt(ix1);
      c1->uncoveredArea = static_cast<int16_t>(c1->uncoveredArea + 2 * fx1);
      ++c1->coveredHeight;
      Cell* c2 = CellAt(ix2);
      c2->uncoveredArea = static_cast<int16_t>(c2->uncoveredArea - 2 * fx2);
      --c2->coveredHeight;
    } else {
      Cell* c = CellAt(ix1);
      c->uncoveredArea = static_cast<int16_t>(c->uncoveredArea + 2 * (fx1 - fx2));
    }
  }

  // Takes one sample row: joins the edges into spans by winding and, in the same walk, moves each
  // edge on to the next sample row and keeps the list sorted.
  void SubRow() {
    Rewind();
    ScanEdge* edge = head_.next;
    int xstart = INT_MIN, prevX = INT_MIN;
    int winding = 0;
    while (&tail_ != edge) {
      // Position and successor are read first, because the edge may be stepped, moved back in the
      // list or removed before they are used.
      ScanEdge* next = edge->next;
      const int xend = edge->cell;
      if (--edge->heightLeft) {
        Step(edge);
        // The edge has passed one to its left, so it is taken out and put back behind the first
        // edge that is not right of it. head_ with its INT_MIN ends the search.
        if (edge->cell < prevX) {
          ScanEdge* pos = edge->prev;
          pos->next = next;
          next->prev = pos;
          do {
            pos = pos->prev;
          } while (edge->cell < pos->cell);
          pos->next->prev = edge;
          edge->next = pos->next;
          edge->prev = pos;
          pos->next = edge;
        } else {
          prevX = edge->cell;
        }
        minHeight_ = -1;
      } else {
        edge->prev->next = next;
        next->prev = edge->prev;
      }
      winding += edge->dir;
      if (winding == 0) {
        // If another edge sits at the same x, the span stays open, so two spans that touch are
        // recorded as one.
        if (next->cell != xend) {
          AddSubspan(xstart, xend);
          xstart = INT_MIN;
        }
      } else if (xstart == INT_MIN) {
        xstart = xend;
      }
      edge = next;
    }
  }

  void Dec(ScanEdge* e, int h) {
    // An edge that ends is unlinked but keeps its own links and position, so FullRow can still
    // render it and walk on from it.
    e->heightLeft -= h;
    if (e->heightLeft == 0) {
      e->prev->next = e->next;
      e->next->prev = e->prev;
      minHeight_ = -1;
    }
  }

  // Edge positions are at the middle of a sample row. Half a step back moves them to its upper
  // boundary, so RenderEdge gets the x at the top and bottom of the pixel row.
  static void BackHalfStep(QuoRem& x, const ScanEdge& e) {
    x.quo -= e.dxdy.quo / 2;
    x.rem -= e.dxdy.rem / 2;
    if (x.rem < 0) {
      --x.quo;
      x.rem += e.dy;
    } else if (x.rem >= e.dy) {
      ++x.quo;
      x.rem -= e.dy;
    }
  }

  // Adds an edge's exact area over a whole pixel row to the cells, with +1 where a span starts and
  // -1 where it ends, and steps the edge. Whatever the number of columns crossed, the heights add
  // up to 15, so a left and a right edge cancel beyond the span.
  void RenderEdge(ScanEdge* edge, int sign) {
    QuoRem x1 = edge->x;
    FullStep(edge);
    QuoRem x2 = edge->x;
    if (edge->dy) {
      BackHalfStep(x1, *edge);
      BackHalfStep(x2, *edge);
    }
    int ix1 = x1.quo >> 8, fx1 = x1.quo & 255, ix2 = x2.quo >> 8, fx2 = x2.quo & 255;
    MaybeRewind(std::min(ix1, ix2));
    if (ix1 == ix2) {
      Cell* c = CellAt(ix1);
      c->coveredHeight = static_cast<int16_t>(c->coveredHeight + sign * kGridY);
      c->uncoveredArea = static_cast<int16_t>(c->uncoveredArea + sign * (fx1 + fx2) * kGridY);
      return;
    }
    // Area does not depend on whether the edge leans left or right, so the columns can be taken
    // from left to right either way.
    if (ix2 < ix1) {
      std::swap(ix1, ix2);
      std::swap(fx1, fx2);
      std::swap(x1, x2);
    }
    const int64_t dx = int64_t(x2.quo - x1.quo) * edge->dy + (x2.rem - x1.rem);
    int64_t tmp = int64_t(ix1 + 1) * kGridX * edge->dy;
    tmp -= int64_t(x1.quo) * edge->dy + x1.rem;
    tmp *= kGridY;
    // The sample rows spent in the first column. From the middle of one pixel to the middle of the
    // next it is 7.5, so 7 rows count there and the other 8 in the second column; further columns
    // carry the remainder on.
    QuoRem y{static_cast<int32_t>(tmp / dx), tmp % dx};
    Cell* first = CellAt(ix1);
    Cell* cell = CellAt(ix1 + 1);
    first->uncoveredArea = static_cast<int16_t>(first->uncoveredArea + sign * y.quo * (kGridX + fx1));
    first->coveredHeight = static_cast<int16_t>(first->coveredHeight + sign * y.quo);
    int yLast = y.quo;
    if (ix1 + 1 < ix2) {
      const QuoRem dydxFull{static_cast<int32_t>(kGridY * kGridX * edge->dy / dx), kGridY * kGridX * edge->dy % dx};
      ++ix1;
      do {
        y.quo += dydxFull.quo;
        y.rem += dydxFull.rem;
        if (y.rem >= dx) {
          y.quo++;
          y.rem -= dx;
        }
        cell->uncoveredArea = static_cast<int16_t>(cell->uncoveredArea + sign * (y.quo - yLast) * kGridX);
        cell->coveredHeight = static_cast<int16_t>(cell->coveredHeight + sign * (y.quo - yLast));
        yLast = y.quo;
        ++ix1;
        cell = CellAt(ix1);
      } while (ix1 != ix2);
    }
    cell->uncoveredArea = static_cast<int16_t>(cell->uncoveredArea + sign * (kGridY - yLast) * fx2);
    cell->coveredHeight = static_cast<int16_t>(cell->coveredHeight + sign * (kGridY - yLast));
  }

  // Handles a pixel row in which the edges keep their order, so each span needs only its outer two
  // edges; those between are just stepped. A span ends as in SubRow, when the winding is zero and
  // the next edge is not at the same x.
  void FullRow() {
    ScanEdge* left = head_.next;
    while (&tail_ != left) {
      Dec(left, kGridY);
      int winding = left->dir;
      ScanEdge* right = left->next;
      do {
        Dec(right, kGridY);
        winding += right->dir;
        if (winding == 0 && right->next->cell != right->cell) break;
        FullStep(right);
        right = right->next;
      } while (true);
      rewind_ = cursor_;
      RenderEdge(left, +1);
      RenderEdge(right, -1);
      left = right->next;
    }
  }

  void StepEdges(int count) {
    count *= kGridY;
    // Only heights change, as this runs just when every active edge is vertical.
    for (ScanEdge* e = head_.next; e != &tail_; e = e->next) {
      e->heightLeft -= count;
      if (!e->heightLeft) {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        minHeight_ = -1;
      }
    }
  }

  // Maps 0 to 7680 onto 0 to 255 as 17c / 512 rounded: 3840 gives 128 and 7680 gives 255.
  static uint8_t Alpha(int16_t c) { return static_cast<uint8_t>((c + (c << 4) + 256) >> 9); }

  // The row's coverage from its cells, blended into the pixels as cairo's span renderer does:
  // each cell's own pixel, and the pixels between cells at the coverage carried over them.
  void EmitRow(int y, int height) {
    Cell* first = cellHead_.next;
    if (first != &cellTail_) {
      const int xmin = box_.left, xmax = box_.right;
      int16_t cover = 0;
      // Cells left of the box paint nothing, but the height they carry still covers the pixels to
      // their right.
      for (; first->x < xmin; first = first->next) cover = static_cast<int16_t>(cover + first->coveredHeight);
      cover = static_cast<int16_t>(cover * kGridX * 2);
      // The next row's pixels are far away in memory: fetch them while this row is blended.
      if (y + height < target_.height && first->x < xmax)
        __builtin_prefetch(target_.bits + size_t(y + height) * static_cast<size_t>(target_.width) + std::max(first->x, xmin));
      for (int r = y; r < y + height; ++r) {
        uint32_t* row = target_.bits + size_t(r) * static_cast<size_t>(target_.width);
        int16_t c = cover;
        int prevX = xmin;
        for (Cell* cell = first; cell->x < xmax; cell = cell->next) {
          const int x = cell->x;
          if (x > prevX && c != 0) Run(row, prevX, x, Alpha(c));
          // The height goes into the running cover before the pixel is painted, and the uncovered
          // part is subtracted for this pixel alone; the pixels to the right get the plain cover.
          c = static_cast<int16_t>(c + cell->coveredHeight * kGridX * 2);
          Blend(row + x, Alpha(static_cast<int16_t>(c - cell->uncoveredArea)));
          prevX = x + 1;
        }
        if (prevX < xmax && c != 0) Run(row, prevX, xmax, Alpha(c));
      }
    }
    cellHead_.next = &cellTail_;
    used_ = 0;
    cursor_ = &cellHead_;
  }

  void Blend(uint32_t* p, uint8_t a) const {
    // Mixes by coverage alone: the alpha inside pixel_ is not consulted, and full coverage
    // replaces the pixel outright.
    if (a == 0xff) *p = pixel_;
    else if (a) *p = AddUn8x2(MulUn8x2(pixel_, a), MulUn8x2(*p, uint8_t(~a))) |
                     (AddUn8x2(MulUn8x2(pixel_ >> 8, a), MulUn8x2(*p >> 8, uint8_t(~a))) << 8);
  }

  void Run(uint32_t* row, int x0, int x1, uint8_t a) const {
    if (a == 0xff) {
      std::fill(row + x0, row + x1, pixel_);
    } else if (a) {
      // The source's share of the blend is the same along the run.
      const uint8_t na = static_cast<uint8_t>(~a);
      const uint32_t srb = MulUn8x2(pixel_, a), sag = MulUn8x2(pixel_ >> 8, a);
      for (int x = x0; x < x1; ++x) row[x] = AddUn8x2(srb, MulUn8x2(row[x], na)) | (AddUn8x2(sag, MulUn8x2(row[x] >> 8, na)) << 8);
    }
  }

  CRect box_;
  ScanTarget target_;
  uint32_t pixel_;
  int ymin_ = 0, ymax_ = 0;
  // Kept from stroke to stroke: a chart paints hundreds of strokes a frame.
  static thread_local std::vector<ScanEdge*> buckets_;
  static thread_local std::vector<ScanEdge> edges_;
  ScanEdge head_, tail_;
  // Sample rows until the first active edge ends; zero or less means it must be counted again.
  int minHeight_ = 0;
  bool isVertical_ = true;
  static thread_local std::vector<Cell> pool_;
  size_t used_ = 0;
  Cell cellHead_, cellTail_;
  Cell* cursor_ = nullptr;
  Cell* rewind_ = nullptr;
};

thread_local std::vector<ScanEdge*> Scanner::buckets_;
thread_local std::vector<ScanEdge> Scanner::edges_;
thread_local std::vector<Cell> Scanner::pool_;


}  // namespace

// Draws the stroke, or returns false before touching a pixel when the path is rectilinear or more
// than one clip box is reached. True also covers the cases in which there is nothing to paint.
bool ScanStrokePolyline(const ScanTarget& target, std::span<const PointF> points, CPoint origin, double lineWidth,
                        std::span<const CRect> clipBoxes, uint32_t pixel) {
  if (points.size() < 2) return true;
  // cairo's pen needs more than one vertex at its tolerance of 0.1, or nothing is drawn.
  if (!(lineWidth / 2 > 0.025)) return true;
  thread_local Path path;
  BuildPath(points, origin, &path);
  if (path.rectilinear) return false;
  // The stroke's approximate extents (the longest mitre reaches sqrt(2) * 10 widths): the clip's
  // rectangles they reach, and where they pass that one the polygon is clipped to it.
  const Fixed reach = FixedFromDouble(M_SQRT2 * 10.0 * lineWidth);
  const FBox& e = path.extents;
  // Rounds outward to whole pixels: the shift floors the near sides, and the added 255 lifts the
  // far ones.
  const CRect mask((e.p1.x - reach) >> 8, (e.p1.y - reach) >> 8, (e.p2.x + reach + 255) >> 8, (e.p2.y + reach + 255) >> 8);
  CRect clip, bounded;
  int reached = 0;
  for (const CRect& r : clipBoxes) {
    CRect c;
    if (!c.IntersectRect(r, mask)) continue;
    if (++reached > 1) return false;
    // clip keeps the whole box, to tell whether the stroke can pass it; bounded is the part the
    // stroke can reach.
    clip = r;
    bounded = c;
  }
  if (reached == 0) return true;
  thread_local Polygon poly;
  // The polygon is kept per thread for its memory, so the last stroke's edges and extents must be
  // cleared.
  poly.edges.clear();
  poly.extents = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  poly.limited = !(clip.left <= mask.left && clip.top <= mask.top && mask.right <= clip.right && mask.bottom <= clip.bottom);
  if (poly.limited) poly.limit = {{bounded.left * 256, bounded.top * 256}, {bounded.right * 256, bounded.bottom * 256}};
  Stroker(lineWidth, origin.x == 0 && origin.y == 0, &poly).Stroke(path.points);
  if (poly.edges.empty()) return true;
  // Rows and columns the polygon reaches, inside the clip.
  const CRect box(std::max<int>(bounded.left, poly.extents.p1.x >> 8), std::max<int>(bounded.top, poly.extents.p1.y >> 8),
                  std::min<int>(bounded.right, (poly.extents.p2.x + 255) >> 8),
                  std::min<int>(bounded.bottom, (poly.extents.p2.y + 255) >> 8));
  // Scanner counts on a box with at least one row and column.
  if (box.left >= box.right || box.top >= box.bottom) return true;
  Scanner(poly, box, target, pixel).Render();
  return true;
}

}  // namespace gfx
