// The canvas: state, clipping, lines and shapes. One-pixel pens and opaque rectangle fills on the
// aliased path are written straight into the pixels (that is where the platform's pixel rules are
// exact and where a chart spends its time); everything else goes through cairo.

#include "platform/gfx/Canvas.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <limits>
#include <utility>

#include "platform/gfx/CanvasInternal.h"

namespace gfx {

namespace {

// Cosmetic dash patterns in pixels (on, off, ...); geometric pens scale them by the width.
struct Pattern {
  // Number of runs in use; it is even in each table row, so a pattern ends with a gap and can
  // repeat without on and off changing places.
  int count;
  float runs[6];
};
// Indexed directly by the pen style, so the rows must stay in the order of the style values 0 to
// 4; ThinStyle and ApplyPen clamp the style to that range before they look here.
constexpr Pattern kPatterns[] = {
    {0, {}},                        // PS_SOLID
    {2, {18, 6}},                   // PS_DASH
    {2, {3, 3}},                    // PS_DOT
    {4, {9, 6, 3, 6}},              // PS_DASHDOT
    {6, {9, 3, 3, 3, 3, 3}},        // PS_DASHDOTDOT
};

// Device coordinates are kept well inside what int and cairo's fixed point can hold, so that a
// wild value from a formula draws a clipped line instead of overflowing.
constexpr int64_t kCoordLimit = int64_t(1) << 22;

// The sum is made in 64 bits because two ints near their limit would overflow before the clamp
// could act. The result stays within plus or minus 4194304, so later differences between two
// device coordinates fit an int as well.
int ToDevice(int64_t v, int64_t offset) {
  return int(std::clamp<int64_t>(v + offset, -kCoordLimit, kCoordLimit));
}

double ClampF(double v) {
  // NaN and the infinities go to 0, not to the nearer limit: std::clamp would pass a NaN through,
  // and one bad coordinate can put a cairo context into its error state.
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -double(kCoordLimit), double(kCoordLimit));
}

// The colour goes in with plain alpha; cairo does the premultiplying itself.
void SetSourceColor(cairo_t* cr, ACOLORREF c) {
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0,
                        GetAValue(c) / 255.0);
}

}  // namespace

// COLORREF keeps red in its low byte while the pixel keeps it in bits 16 to 23, so red and blue
// change places: RGB(255, 0, 0) becomes 0xFFFF0000. Alpha is forced to 255, which makes the pixel
// valid in premultiplied formats too.
uint32_t DevicePixel(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// ---- pixel writer -------------------------------------------------------------------------

namespace {

// A run of one pixel value. The library's wide fill is the vector loop the compiler does not make
// of a plain one at -O2: a full-frame fill costs a tenth.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
void FillRun(uint32_t* p, size_t n, uint32_t v) {
  // A candle's column is a pixel a row: a call would cost more than the store.
  if (n < 16) {
    for (size_t i = 0; i < n; ++i) p[i] = v;
    return;
  }
  // The count is in pixels, not bytes. The assertion above is what makes this cast usable: on a
  // platform with a 16-bit wchar_t it stops the build.
  std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(v), n);
}

}  // namespace

// Right and bottom edges are exclusive, as in the other writer methods. The walk is linear in the
// clip rectangles, so long runs are better given to Span, Column or Box, which clip once per
// rectangle.
bool PixelWriter::Inside(int x, int y) const {
  for (const CRect& r : *clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

uint32_t PixelWriter::Inverted(uint32_t p) const {
  // The mask leaves the top byte as it is. Applying it twice gives the first pixel back, which is
  // what drawing and erasing with R2_NOT depends on.
  if (opaque) return p ^ 0x00FFFFFFu;
  // Premultiplied: inverting the colour means alpha minus each channel.
  const uint32_t a = p >> 24;
  // With alpha 0x80 a channel of 0x30 becomes 0x50. The min keeps a channel larger than its alpha
  // from wrapping below zero and spilling into its neighbours.
  const uint32_t r = a - std::min(a, (p >> 16) & 0xFF), g = a - std::min(a, (p >> 8) & 0xFF),
                 b = a - std::min(a, p & 0xFF);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

void PixelWriter::Put(int x, int y, uint32_t v) {
  // This test is also the bounds check of the write below: Writer cuts the clip to the surface, so
  // a point inside the clip has a pixel in memory.
  if (!Inside(x, y)) return;
  uint32_t& p = bits[size_t(y) * width + x];
  // When inverting, v is not used, which is why callers may pass 0 for it.
  p = invert ? Inverted(p) : v;
}

// Fills x0 up to but not including x1. The clip rectangles must not overlap, since a pixel covered
// by two of them would be inverted twice and look untouched; Box and Column depend on the same
// rule.
void PixelWriter::Span(int x0, int x1, int y, uint32_t v) {
  for (const CRect& r : *clip) {
    if (y < r.top || y >= r.bottom) continue;
    const int a = std::max(x0, int(r.left)), b = std::min(x1, int(r.right));
    if (a >= b) continue;
    uint32_t* p = bits + size_t(y) * width;
    if (invert) {
      for (int x = a; x < b; ++x) p[x] = Inverted(p[x]);
    } else {
      FillRun(p + a, size_t(b - a), v);
    }
  }
}

void PixelWriter::Box(const CRect& box, uint32_t v) {
  for (const CRect& r : *clip) {
    CRect c;
    if (!c.IntersectRect(box, r)) continue;
    // Rows lie directly after each other in memory, so a box across the full width is a single
    // run: 800 by 600 is one fill of 480000 pixels. A narrower box has to be done row by row to
    // leave its neighbours alone.
    if (!invert && c.left == 0 && c.right == width) {
      FillRun(bits + size_t(c.top) * width, size_t(c.Height()) * size_t(width), v);
      continue;
    }
    for (int y = c.top; y < c.bottom; ++y) {
      uint32_t* p = bits + size_t(y) * width;
      if (invert) {
        for (int x = c.left; x < c.right; ++x) p[x] = Inverted(p[x]);
      } else {
        FillRun(p + c.left, size_t(c.Width()), v);
      }
    }
  }
}

// Covers y0 up to but not including y1, stepping one row of width pixels at a time.
void PixelWriter::Column(int x, int y0, int y1, uint32_t v) {
  for (const CRect& r : *clip) {
    if (x < r.left || x >= r.right) continue;
    const int a = std::max(y0, int(r.top)), b = std::min(y1, int(r.bottom));
    uint32_t* p = bits + size_t(a) * width + x;
    for (int y = a; y < b; ++y, p += width) *p = invert ? Inverted(*p) : v;
  }
}

// The box around the clip may contain pixels that are not in the clip, so it serves to limit
// loops; each write still has to be clipped by itself.
CRect PixelWriter::Bounds() const {
  CRect b;
  for (const CRect& r : *clip) b.UnionRect(b, r);
  return b;
}

// Pixel i of the line from (x0, y0) with n steps lies at x0 + round(i * dx / n).
static int64_t StepCoord(int64_t from, int64_t d, int64_t i, int64_t n) {
  // Rounding becomes a floor of (2*i*d + n) / (2*n), in integers and therefore exact. With d = 1,
  // n = 2, i = 1 it is 4 / 4 = 1: a half goes to the larger coordinate, and it does so for
  // negative d as well.
  const int64_t num = 2 * i * d + n;
  const int64_t den = 2 * n;
  int64_t q = num / den;
  // C++ division cuts towards zero, which for a negative quotient is one too high. With d = -3, n
  // = 4, i = 1 the fraction is -2 / 8, which gives 0 and is lowered to -1, the right rounding of
  // -0.75.
  if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
  return from + q;
}

// Draws one pixel per step along the longer axis. The phase is the position in the dash pattern:
// it comes in from the previous segment and leaves advanced by this one's steps, so a polyline's
// dashes run on around its corners.
void PixelWriter::Line(int x0, int y0, int x1, int y1, bool includeLast, const LineStyle& style, int64_t& phase) {
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  // A line without length has no direction to step in. It paints its single pixel only if the end
  // point is wanted, and otherwise leaves the phase as it was.
  if (n == 0) {
    if (includeLast) {
      if (style.On(phase)) Put(x0, y0, style.fg);
      else if (style.drawBg) Put(x0, y0, style.bg);
      ++phase;
    }
    return;
  }
  const int64_t steps = includeLast ? n + 1 : n;
  // Solid axis-aligned lines are spans; they are most of what a chart draws.
  if (style.Solid() && dy == 0) {
    // Leftwards the span must be given by its lowest pixel. From 10 to 5 without the last point
    // there are 5 steps, so a = 10 - 5 + 1 = 6 and the span 6 to 11 (exclusive) paints 10 down to
    // 6, leaving 5 out.
    const int a = dx > 0 ? x0 : int(x0 - steps + 1);
    Span(a, int(a + steps), y0, style.fg);
    phase += steps;
    return;
  }
  if (style.Solid() && dx == 0) {
    // The same turn for a line going up: the column starts at the lowest row painted, which keeps
    // the excluded end point unpainted.
    const int a = dy > 0 ? y0 : int(y0 - steps + 1);
    Column(x0, a, int(a + steps), style.fg);
    phase += steps;
    return;
  }
  // Only the part of the line that can reach the clip is walked.
  const CRect b = Bounds();
  if (b.IsRectEmpty()) {
    // The phase moves on even though nothing is drawn; otherwise the dashes of later segments
    // would shift with what happens to be clipped.
    phase += steps;
    return;
  }
  // Narrows iLo and iHi to the steps whose coordinate can lie between lo and hi. It solves from +
  // t * d / n for the two limits, with a margin of a pixel and a step against floating-point
  // error. Too wide a range costs time only, because Put clips exactly.
  auto range = [&](int64_t from, int64_t d, int lo, int hi, int64_t& iLo, int64_t& iHi) {
    if (d == 0) {
      // A line parallel to this axis and outside the limits has no visible step; 1 to 0 is an
      // empty range, and a following call can only narrow it further.
      if (from < lo || from >= hi) iLo = 1, iHi = 0;
      return;
    }
    double t0 = double(lo - 1 - from) * n / double(d), t1 = double(hi + 1 - from) * n / double(d);
    // When the line runs towards smaller coordinates, the upper limit is reached first.
    if (t0 > t1) std::swap(t0, t1);
    iLo = std::max<int64_t>(iLo, int64_t(std::floor(t0)) - 1);
    iHi = std::min<int64_t>(iHi, int64_t(std::ceil(t1)) + 1);
  };
  int64_t iLo = 0, iHi = steps - 1;
  range(x0, dx, b.left, b.right, iLo, iHi);
  range(y0, dy, b.top, b.bottom, iLo, iHi);
  for (int64_t i = std::max<int64_t>(iLo, 0); i <= iHi && i < steps; ++i) {
    const int x = int(StepCoord(x0, dx, i, n)), y = int(StepCoord(y0, dy, i, n));
    // The dash is chosen by the step from the line's true start, so starting the walk at iLo does
    // not move the pattern. Steps are counted, not length: on a diagonal a dash of 3 is three
    // pixels, as it is on a level line.
    if (style.On(phase + i)) Put(x, y, style.fg);
    else if (style.drawBg) Put(x, y, style.bg);
  }
  phase += steps;
}

// Even runs are drawn and odd runs are gaps. For PS_DASH (18 on, 6 off, total 24), i = 44 gives k
// = 20, which passes the first run, leaves 2 and falls in the gap.
bool LineStyle::On(int64_t i) const {
  // A solid style has a total of 0, so this return must come before the modulo.
  if (count == 0) return true;
  int64_t k = i % total;
  for (int j = 0; j < count; ++j) {
    if (k < runs[j]) return (j % 2) == 0;
    k -= runs[j];
  }
  return true;
}

// ---- CDC state ----------------------------------------------------------------------------

struct CDC::State {
  // The attributes the DC draws with, held by value. SaveDC fills this struct by position, so a
  // field added or moved here has to be added or moved in the same place there.
  CPen pen;
  CBrush brush;
  CFont font;
  // The objects the caller selected, kept so that SelectObject can hand them back after a restore.
  // They are not owned.
  CPen* penSelected;
  CBrush* brushSelected;
  CFont* fontSelected;
  COLORREF textColor, bkColor;
  int bkMode, rop2, polyFillMode, arcDirection;
  bool antialias;
  CPoint pos, origin;
  // In device coordinates; null means no clip beyond the surface itself, which is different from
  // an empty region that lets nothing through.
  std::unique_ptr<CRgn> clip;
};

namespace {
// The stock objects are function statics shared by the DCs, so a pointer handed out as the old
// selection stays good until the program ends. An index other than the white or null pen gives the
// black one.
CPen& StockPen(int index) {
  static CPen black(PS_SOLID, 1, RGB(0, 0, 0)), white(PS_SOLID, 1, RGB(255, 255, 255)),
      null(PS_NULL, 1, 0);
  return index == WHITE_PEN ? white : index == NULL_PEN ? null : black;
}
CBrush& StockBrush(int index) {
  static CBrush white(RGB(255, 255, 255)), black(RGB(0, 0, 0)), null = [] {
    CBrush b;
    b.CreateHollowBrush();
    return b;
  }();
  return index == BLACK_BRUSH ? black : index == NULL_BRUSH ? null : white;
}
CFont& StockFont() {
  static CFont font = [] {
    CFont f;
    f.CreateFont(-12);
    return f;
  }();
  return font;
}
}  // namespace

// The selected pointers begin at stock objects, so the first SelectObject already returns
// something a caller can select back when it has finished.
CDC::CDC() {
  pen_ = StockPen(BLACK_PEN);
  brush_ = StockBrush(WHITE_BRUSH);
  penSelected_ = &StockPen(BLACK_PEN);
  brushSelected_ = &StockBrush(WHITE_BRUSH);
  fontSelected_ = &StockFont();
  font_ = StockFont();
}

CDC::CDC(Surface* target) : CDC() { Attach(target); }

// Only the cairo context belongs to the DC; the surface stays with its owner.
CDC::~CDC() {
  if (cr_) cairo_destroy(cr_);
}

// The argument is not used: the DC merely starts without a surface, and nothing can be drawn until
// one is attached.
bool CDC::CreateCompatibleDC(CDC*) {
  Attach(nullptr);
  return true;
}

void CDC::DeleteDC() {
  Attach(nullptr);
  saved_.clear();
}

Surface* CDC::Attach(Surface* target) {
  Surface* old = target_;
  // The context was made for the old surface and cannot be moved to another; Context makes a new
  // one at the next cairo drawing.
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  // A surface without pixels counts as none, so later code need only test target_.
  target_ = target && !target->IsNull() ? target : nullptr;
  // Recorded for FollowSurface, which compares them before drawing to notice that the surface was
  // re-created under the DC.
  bound_ = target_ ? target_->Native() : nullptr;
  boundSize_ = target_ ? CSize(target_->Width(), target_->Height()) : CSize();
  // The cached device clip was cut to the old surface's size and has to be built again.
  ClipChanged();
  return old;
}

// Drawing uses the copy in pen_; the pointer is only remembered, to be returned by the next
// selection. A null or empty pen is refused with the current one left in place. The brush and font
// versions work alike.
CPen* CDC::SelectObject(CPen* pen) {
  if (!pen || pen->IsNull()) return nullptr;
  CPen* old = penSelected_;
  pen_ = *pen;
  penSelected_ = pen;
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush || brush->IsNull()) return nullptr;
  CBrush* old = brushSelected_;
  brush_ = *brush;
  brushSelected_ = brush;
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font || font->IsNull()) return nullptr;
  CFont* old = fontSelected_;
  font_ = *font;
  fontSelected_ = font;
  return old;
}

// The result is the former object of the same kind as the one selected, so it can be given back to
// SelectObject. An unknown index changes nothing.
CGdiObject* CDC::SelectStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
      return SelectObject(&StockBrush(index));
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
      return SelectObject(&StockPen(index));
    case DEFAULT_GUI_FONT:
      return SelectObject(&StockFont());
    default:
      return nullptr;
  }
}

int CDC::SaveDC() {
  // The clip is copied as a region of its own, because IntersectClipRect changes the current one
  // in place and would otherwise alter the saved state too. The surface is not part of the state.
  auto s = std::make_unique<State>(State{pen_, brush_, font_, penSelected_, brushSelected_, fontSelected_,
                                         textColor_, bkColor_, bkMode_, rop2_, polyFillMode_, arcDirection_,
                                         antialias_, pos_, origin_, clip_ ? std::make_unique<CRgn>(*clip_) : nullptr});
  saved_.push_back(std::move(s));
  // Levels count from 1, so 0 can stand for failure in RestoreDC.
  return int(saved_.size());
}

bool CDC::RestoreDC(int saved) {
  // A negative level counts back from the newest: with three states saved, -1 becomes 3 + 1 - 1 =
  // 3 and -3 becomes 1.
  if (saved < 0) saved = int(saved_.size()) + 1 + saved;
  if (saved <= 0 || saved > int(saved_.size())) return false;
  State& s = *saved_[saved - 1];
  pen_ = s.pen;
  brush_ = s.brush;
  font_ = s.font;
  penSelected_ = s.penSelected;
  brushSelected_ = s.brushSelected;
  fontSelected_ = s.fontSelected;
  textColor_ = s.textColor;
  bkColor_ = s.bkColor;
  bkMode_ = s.bkMode;
  rop2_ = s.rop2;
  polyFillMode_ = s.polyFillMode;
  arcDirection_ = s.arcDirection;
  antialias_ = s.antialias;
  pos_ = s.pos;
  origin_ = s.origin;
  // The region can be moved out because its state is dropped just below.
  clip_ = std::move(s.clip);
  // Drops the restored level together with the newer ones, so each saved level can be restored
  // once. The reference s is dead after this.
  saved_.resize(saved - 1);
  ClipChanged();
  return true;
}

// Moves what is drawn later; the clip region stays where it is, being in device coordinates. The
// cairo matrix includes the origin, hence the call to ClipChanged.
CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint old = origin_;
  origin_ = CPoint(x, y);
  ClipChanged();
  return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  // ToDevice serves here as an addition that cannot overflow, so repeated offsets stop at the
  // coordinate limit.
  return SetViewportOrg(ToDevice(origin_.x, dx), ToDevice(origin_.y, dy));
}

int CDC::SelectClipRgn(const CRgn* region) {
  ClipChanged();
  // No region means no clipping, so this widens the drawing area to the whole surface.
  if (!region || region->IsNull()) {
    clip_.reset();
    return SIMPLEREGION;
  }
  // The DC keeps its own copy. The region is taken as device coordinates, without adding the
  // origin.
  clip_ = std::make_unique<CRgn>(*region);
  return clip_->GetRgnBox(nullptr);
}

int CDC::IntersectClipRect(const CRect& rect) {
  ClipChanged();
  CRect r = rect;
  // Unlike SelectClipRgn this takes logical coordinates, so they are moved to the device before
  // they meet the clip. With the origin at (100, 0), a left edge of 10 cuts at 110.
  r.OffsetRect(origin_.x, origin_.y);
  CRgn add;
  add.CreateRectRgnIndirect(r);
  if (!clip_) {
    clip_ = std::make_unique<CRgn>(std::move(add));
  } else {
    cairo_region_intersect(RegionOf(*clip_), RegionOf(add));
  }
  return clip_->GetRgnBox(nullptr);
}

// Gives the box in logical coordinates, ready to compare with what is about to be drawn. Without a
// surface it is empty.
int CDC::GetClipBox(CRect* box) const {
  CRect b = target_ ? CRect(0, 0, target_->Width(), target_->Height()) : CRect();
  int kind = SIMPLEREGION;
  if (clip_) {
    CRect c;
    kind = clip_->GetRgnBox(&c);
    b.IntersectRect(b, c);
  }
  // The region may be filled and yet lie wholly off the surface, so emptiness is judged after the
  // two were intersected.
  if (b.IsRectEmpty()) kind = NULLREGION;
  b.OffsetRect(-origin_.x, -origin_.y);
  if (box) *box = b;
  return kind;
}

// The top byte is dropped so that a colour carrying alpha is stored as a plain one.
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(textColor_, c & 0x00FFFFFFu); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(bkColor_, c & 0x00FFFFFFu); }
int CDC::SetBkMode(int mode) { return mode == TRANSPARENT || mode == OPAQUE ? std::exchange(bkMode_, mode) : 0; }
// Only inverting and plain copying are supported. Another mode returns 0 and leaves the current
// one, so 0 must not be taken for a former mode; the setters around this one do the same.
int CDC::SetROP2(int rop) { return rop == R2_NOT || rop == R2_COPYPEN ? std::exchange(rop2_, rop) : 0; }
int CDC::SetPolyFillMode(int mode) {
  return mode == ALTERNATE || mode == WINDING ? std::exchange(polyFillMode_, mode) : 0;
}
int CDC::SetArcDirection(int d) {
  return d == AD_CLOCKWISE || d == AD_COUNTERCLOCKWISE ? std::exchange(arcDirection_, d) : 0;
}
bool CDC::SetAntialias(bool on) { return std::exchange(antialias_, on); }

// ---- helpers ------------------------------------------------------------------------------

void CDC::FollowSurface() {
  // A surface resized or re-created under the DC has new pixel memory and a new size. One
  // destroyed and created again may come back at the address it had: the clip cut to the old
  // size would let pixel writes run past the new pixels, so the size is compared as well.
  if (target_ && (target_->Native() != bound_ || target_->Width() != boundSize_.cx ||
                  target_->Height() != boundSize_.cy)) {
    // The context still refers to the former native surface; it is dropped here and made again by
    // Context when needed.
    if (cr_) cairo_destroy(cr_);
    cr_ = nullptr;
    bound_ = target_->Native();
    boundSize_ = CSize(target_->Width(), target_->Height());
    ClipChanged();
  }
}

// The caller must have made sure that there is a surface. The writer borrows the pixels and the
// DC's clip list, so it is for use at once, before the clip or the surface changes; whoever writes
// through it calls MarkDirty afterwards, so that cairo sees the pixels.
PixelWriter CDC::Writer(bool invert) {
  FollowSurface();
  PixelWriter w;
  w.bits = target_->Bits();
  w.width = target_->Width();
  w.opaque = target_->Format() == PixelFormat::Rgb32;
  w.invert = invert;
  // The list is kept between calls, since a chart makes very many small ones. Cutting each
  // rectangle to the surface here is what lets the writer skip further bounds checks.
  if (!deviceClipValid_) {
    deviceClip_.clear();
    const CRect all(0, 0, target_->Width(), target_->Height());
    if (!clip_) {
      deviceClip_.push_back(all);
    } else {
      for (const CRect& r : clip_->Rects()) {
        CRect c;
        if (c.IntersectRect(r, all)) deviceClip_.push_back(c);
      }
    }
    deviceClipValid_ = true;
  }
  w.clip = &deviceClip_;
  return w;
}

cairo_t* CDC::Context() {
  if (!target_) return nullptr;
  FollowSurface();
  // An error in cairo is permanent for its context, which then ignores further drawing. A new
  // context keeps one failed call from blanking what follows.
  if (cr_ && cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cr_ = nullptr;
  }
  if (!cr_) {
    cr_ = cairo_create(target_->Native());
    // A new context knows neither the clip nor the origin, so the state below has to be set up.
    ClipChanged();
  }
  // Direct pixel writes may have happened since cairo last looked.
  target_->MarkDirty();
  if (!crStateValid_) {
    // The clip can only shrink in cairo, so it is reset before the current region is applied.
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    if (clip_) {
      // The rectangles are added under the identity matrix because they are in device coordinates;
      // the origin must be applied after the clip. A region without rectangles leaves an empty
      // path, and clipping to that rightly hides everything.
      for (const CRect& r : clip_->Rects()) cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
      cairo_clip(cr_);
    }
    cairo_translate(cr_, origin_.x, origin_.y);
    crStateValid_ = true;
  }
  // Each caller starts with an empty path and the plain operator, whatever the previous drawing
  // left behind.
  cairo_new_path(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr_, antialias_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  return cr_;
}

cairo_t* CDC::Native() { return Context(); }

// Tells which pens the pixel writer can draw: one pixel wide or less (0 included), a built-in
// style, and no antialiasing.
bool CDC::ThinPen() const {
  return !antialias_ && !pen_.customDash_ && pen_.width_ <= 1 && pen_.style_ != PS_NULL;
}

bool CDC::PenVisible() const { return !pen_.IsNull() && pen_.style_ != PS_NULL; }

bool CDC::BrushVisible(const CBrush& b) const {
  return b.kind_ != CBrush::Kind::None && b.kind_ != CBrush::Kind::Hollow;
}

LineStyle CDC::ThinStyle() const {
  LineStyle s;
  // A style outside the table is drawn as the nearest row instead of reading past the array.
  const Pattern& p = kPatterns[std::clamp(pen_.style_, 0, 4)];
  s.count = p.count;
  s.total = 0;
  for (int i = 0; i < p.count; ++i) {
    s.runs[i] = int(p.runs[i]);
    s.total += s.runs[i];
  }
  s.fg = DevicePixel(pen_.color_);
  s.bg = DevicePixel(bkColor_);
  // Gaps take the background colour only in OPAQUE mode. Under R2_NOT they must stay untouched:
  // the writer would invert them like the dashes, and the line would come out solid.
  s.drawBg = s.count > 0 && bkMode_ == OPAQUE && rop2_ != R2_NOT;
  return s;
}

void CDC::ApplyPen(cairo_t* cr) {
  const bool cosmetic = !pen_.customDash_ && pen_.width_ <= 1;
  // Dash lengths are multiples of this width, so PS_DASH with a pen of 3 pixels gives 54 on and 18
  // off.
  const double w = cosmetic ? 1.0 : pen_.width_;
  cairo_set_line_width(cr, w);
  double dashes[8];
  int n = 0;
  double sum = 0;
  if (pen_.customDash_) {
    for (int i = 0; i < pen_.dashCount_; ++i) sum += dashes[n++] = pen_.dashes_[i] * w;
  } else {
    const Pattern& p = kPatterns[std::clamp(pen_.style_, 0, 4)];
    for (int i = 0; i < p.count; ++i) sum += dashes[n++] = p.runs[i] * w;
  }
  // Cairo runs an odd list twice with dashes and gaps exchanged the second time; dropping the last
  // entry keeps each entry in its role.
  if (n % 2 == 1) n = std::max(0, n - 1);
  // A list of zeros would put the context into its error state, so a sum of 0 asks for a solid
  // line instead.
  cairo_set_dash(cr, dashes, sum > 0 ? n : 0, 0);
  // Butt caps keep dashes at their stated length. Round caps, used for wide built-in styles, add
  // half the width at each end of a dash and so shorten the gaps.
  if (pen_.customDash_ || cosmetic) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  } else {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  }
  ApplyRopColor(cr, WithAlpha(pen_.color_, 255));
}

void CDC::ApplyRopColor(cairo_t* cr, ACOLORREF color) {
  if (rop2_ == R2_NOT) {
    // The difference from white is the inverse: a channel of 0.2 becomes 0.8, and a second pass
    // brings 0.2 back. This is the cairo counterpart of PixelWriter::Inverted.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
  } else {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    SetSourceColor(cr, color);
  }
}

// Returns false when there is nothing to paint with, and the caller then skips the fill. The
// callers that pass useRop as false fill with the brush itself whatever the raster mode.
bool CDC::ApplyBrush(cairo_t* cr, const CBrush& b, bool useRop) {
  if (useRop && rop2_ == R2_NOT) {
    ApplyRopColor(cr, 0);
    return true;
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  switch (b.kind_) {
    case CBrush::Kind::Solid:
      SetSourceColor(cr, b.color_);
      return true;
    case CBrush::Kind::LinearGradient: {
      cairo_pattern_t* p = cairo_pattern_create_linear(b.from_.X, b.from_.Y, b.to_.X, b.to_.Y);
      for (auto [offset, c] : {std::pair{0.0, b.color_}, std::pair{1.0, b.color2_}})
        cairo_pattern_add_color_stop_rgba(p, offset, GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                                          GetBValue(c) / 255.0, GetAValue(c) / 255.0);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
      cairo_set_source(cr, p);
      // The context holds its own reference to the pattern by now, so this gives up only ours.
      cairo_pattern_destroy(p);
      return true;
    }
    case CBrush::Kind::Texture: {
      cairo_pattern_t* p = cairo_pattern_create_for_surface(b.image_->Native());
      cairo_matrix_t m;
      // A pattern matrix leads from the drawing to the image, so the scale is image size over
      // target size. An image 100 wide mapped to X = 10, Width = 50 has scale 2, and x = 35 reads
      // image column (35 - 10) * 2 = 50.
      cairo_matrix_init_scale(&m, b.image_->Width() / b.mapTo_.Width, b.image_->Height() / b.mapTo_.Height);
      // Cairo applies this shift before the scale set above, so it is given in drawing units.
      cairo_matrix_translate(&m, -b.mapTo_.X, -b.mapTo_.Y);
      cairo_pattern_set_matrix(p, &m);
      cairo_pattern_set_extend(p, b.clamp_ ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
      cairo_set_source(cr, p);
      cairo_pattern_destroy(p);
      return true;
    }
    default:
      return false;
  }
}

void CDC::FillAndStroke(cairo_t* cr, bool fill, bool stroke) {
  // Set on each call because FillRects leaves its own rule on the context.
  cairo_set_fill_rule(cr, polyFillMode_ == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // The path is kept for the outline, which goes on top of the fill: half of a wide pen lies
  // inside the shape and would be covered in the other order.
  if (fill && ApplyBrush(cr, brush_, true)) cairo_fill_preserve(cr);
  if (stroke && PenVisible()) {
    ApplyPen(cr);
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
}

void CDC::FillDeviceRect(const CRect& device, const CBrush& b) {
  // An opaque colour replaces what is there, so it can be stored directly. Anything with alpha has
  // to be blended and goes through cairo.
  if (b.kind_ == CBrush::Kind::Solid && GetAValue(b.color_) == 255) {
    PixelWriter w = Writer(false);
    w.Box(device, DevicePixel(b.color_));
    target_->MarkDirty();
    return;
  }
  cairo_t* cr = Context();
  if (!cr || !ApplyBrush(cr, b, false)) return;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // Brush geometry is in logical coordinates.
  cairo_translate(cr, origin_.x, origin_.y);
  // The origin is taken off again because the matrix adds it. The detour keeps gradients and
  // textures lined up with logical coordinates.
  cairo_rectangle(cr, device.left - origin_.x, device.top - origin_.y, device.Width(), device.Height());
  cairo_fill(cr);
  cairo_restore(cr);
}

CRect CDC::ToDeviceRect(int l, int t, int r, int b) const {
  return CRect(ToDevice(l, origin_.x), ToDevice(t, origin_.y), ToDevice(r, origin_.x), ToDevice(b, origin_.y));
}

// ---- lines --------------------------------------------------------------------------------

CPoint CDC::MoveTo(int x, int y) { return std::exchange(pos_, CPoint(x, y)); }

bool CDC::LineTo(int x, int y) {
  // The position moves even when nothing can be drawn, so a following LineTo starts from the right
  // place.
  const CPoint from = std::exchange(pos_, CPoint(x, y));
  const CPoint pts[2] = {from, CPoint(x, y)};
  return Ready() && Polyline(pts, 2);
}

bool CDC::Polyline(const CPoint* points, int count) {
  if (!Ready() || !points || count < 2) return false;
  // An invisible pen is not a failure: the line was handled, and there was nothing to show.
  if (!PenVisible()) return true;
  if (ThinPen()) {
    PixelWriter w = Writer(rop2_ == R2_NOT);
    const LineStyle style = ThinStyle();
    // One phase for the whole polyline. Each segment leaves its end point to the next, so a joint
    // is painted once, which matters under R2_NOT; the final point stays unpainted.
    int64_t phase = 0;
    for (int i = 1; i < count; ++i)
      w.Line(ToDevice(points[i - 1].x, origin_.x), ToDevice(points[i - 1].y, origin_.y), ToDevice(points[i].x, origin_.x),
             ToDevice(points[i].y, origin_.y), false, style, phase);
    target_->MarkDirty();
    return true;
  }
  if (antialias_) {
    std::vector<PointF> floats(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) floats[size_t(i)] = PointF(float(points[i].x), float(points[i].y));
    // The direct stroker refuses pens it does not handle, and these go on to cairo below.
    if (StrokeDirect(floats.data(), count, nullptr)) return true;
  }
  cairo_t* cr = Context();
  // Integer coordinates name pixels, so half a pixel is added to run through their centres; a
  // one-pixel line would otherwise be spread over two rows at half strength.
  cairo_move_to(cr, ClampF(points[0].x) + 0.5, ClampF(points[0].y) + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, ClampF(points[i].x) + 0.5, ClampF(points[i].y) + 0.5);
  FillAndStroke(cr, false, true);
  return true;
}

bool CDC::StrokeDirect(const PointF* points, int count, const CRect* clip) {
  if (!antialias_ || rop2_ != R2_COPYPEN || !PenVisible()) return false;
  const bool cosmetic = !pen_.customDash_ && pen_.width_ <= 1;
  // Takes pens with custom dashes and thin solid ones. Wide built-in pens need round caps and
  // joins, which ApplyPen gives them.
  if (!pen_.customDash_ && !(cosmetic && pen_.style_ == PS_SOLID)) return false;
  const double width = cosmetic ? 1.0 : pen_.width_;
  // The dashes as ApplyPen gives them to cairo.
  double dashes[8];
  int n = 0;
  double sum = 0;
  for (int i = 0; pen_.customDash_ && i < pen_.dashCount_; ++i) sum += dashes[n++] = pen_.dashes_[i] * width;
  if (n % 2 == 1) --n;
  // An empty dash list means a solid line. Written as a negation, the test also catches a sum that
  // is NaN.
  if (!(sum > 0)) n = 0;
  PixelWriter w = Writer(false);
  std::vector<CRect> clipped;
  if (clip) {
    const CRect c = ToDeviceRect(clip->left, clip->top, clip->right, clip->bottom);
    for (const CRect& r : *w.clip)
      if (CRect both; both.IntersectRect(r, c)) clipped.push_back(both);
    // The writer now points at the local list, which therefore has to outlive the StrokeThin call.
    // The DC's own cached clip is not touched.
    w.clip = &clipped;
  }
  if (!StrokeThin(w, points, count, origin_, width, std::span<const double>(dashes, size_t(n)), DevicePixel(pen_.color_)))
    return false;
  target_->MarkDirty();
  return true;
}

bool CDC::Polyline(const PointF* points, int count) {
  if (!Ready() || !points || count < 2) return false;
  if (!PenVisible()) return true;
  // There is no step to the thin-pen writer here: fractional points without antialiasing are left
  // to cairo.
  if (StrokeDirect(points, count, nullptr)) return true;
  cairo_t* cr = Context();
  cairo_move_to(cr, ClampF(points[0].X) + 0.5, ClampF(points[0].Y) + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, ClampF(points[i].X) + 0.5, ClampF(points[i].Y) + 0.5);
  FillAndStroke(cr, false, true);
  return true;
}

bool CDC::Polyline(const PointF* points, int count, const CRect& clip) {
  if (!Ready() || !points || count < 2) return false;
  if (!PenVisible()) return true;
  if (StrokeDirect(points, count, &clip)) return true;
  cairo_t* cr = Context();
  // Straight on the cairo context: the DC's own clip would be rebuilt twice a call.
  cairo_save(cr);
  // Given in logical coordinates, and intersected with the DC's clip that Context has already set.
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  cairo_move_to(cr, ClampF(points[0].X) + 0.5, ClampF(points[0].Y) + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, ClampF(points[i].X) + 0.5, ClampF(points[i].Y) + 0.5);
  FillAndStroke(cr, false, true);
  cairo_restore(cr);
  return true;
}

bool CDC::Polygon(const CPoint* points, int count) {
  if (!Ready() || !points || count < 2) return false;
  cairo_t* cr = Context();
  if (BrushVisible(brush_)) {
    // The fill runs along the pixel corners and the outline further down along the centres, hence
    // two separate paths.
    cairo_move_to(cr, ClampF(points[0].x), ClampF(points[0].y));
    for (int i = 1; i < count; ++i) cairo_line_to(cr, ClampF(points[i].x), ClampF(points[i].y));
    cairo_close_path(cr);
    FillAndStroke(cr, true, false);
  }
  if (!PenVisible()) return true;
  if (ThinPen()) {
    std::vector<CPoint> closed(points, points + count);
    // Polyline leaves its last point unpainted, so the repeated start closes the figure without
    // painting that pixel twice.
    closed.push_back(points[0]);
    return Polyline(closed.data(), int(closed.size()));
  }
  cr = Context();
  cairo_move_to(cr, ClampF(points[0].x) + 0.5, ClampF(points[0].y) + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, ClampF(points[i].x) + 0.5, ClampF(points[i].y) + 0.5);
  cairo_close_path(cr);
  FillAndStroke(cr, false, true);
  return true;
}

bool CDC::Polygon(const PointF* points, int count) {
  if (!Ready() || !points || count < 2) return false;
  cairo_t* cr = Context();
  cairo_move_to(cr, ClampF(points[0].X) + 0.5, ClampF(points[0].Y) + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, ClampF(points[i].X) + 0.5, ClampF(points[i].Y) + 0.5);
  cairo_close_path(cr);
  FillAndStroke(cr, BrushVisible(brush_), true);
  return true;
}

bool CDC::Rectangle(int l, int t, int r, int b) {
  if (!Ready()) return false;
  CRect rc(l, t, r, b);
  // Corners may come in either order; after this the width and height are not negative.
  rc.NormalizeRect();
  if (!PenVisible()) {
    // Without a pen the platform fills one pixel less to the right and bottom.
    const CRect area = ToDeviceRect(rc.left, rc.top, rc.right - 1, rc.bottom - 1);
    if (BrushVisible(brush_) && rop2_ == R2_NOT) {
      Writer(true).Box(area, 0);
      target_->MarkDirty();
    } else if (BrushVisible(brush_)) {
      FillDeviceRect(area, brush_);
    }
    return true;
  }
  if (ThinPen()) {
    // The fill stops inside the frame, so under R2_NOT no pixel is inverted by both.
    const CRect inside = ToDeviceRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
    if (BrushVisible(brush_) && rop2_ == R2_NOT) {
      Writer(true).Box(inside, 0);
      target_->MarkDirty();
    } else if (BrushVisible(brush_)) {
      FillDeviceRect(inside, brush_);
    }
    if (rc.Width() == 0 || rc.Height() == 0) return true;
    // Right and bottom are exclusive: Rectangle(0, 0, 10, 10) has its frame on columns and rows 0
    // and 9.
    const CPoint frame[5] = {{rc.left, rc.top}, {rc.right - 1, rc.top}, {rc.right - 1, rc.bottom - 1},
                             {rc.left, rc.bottom - 1}, {rc.left, rc.top}};
    if (rc.Width() == 1 || rc.Height() == 1) {
      // A one-pixel-wide frame would invert its pixels twice under R2_NOT.
      PixelWriter w = Writer(rop2_ == R2_NOT);
      const LineStyle style = ThinStyle();
      int64_t phase = 0;
      // The single stroke includes its end point, as no further segment would paint it: a box 1
      // wide and 5 high covers rows 0 to 4.
      w.Line(ToDevice(rc.left, origin_.x), ToDevice(rc.top, origin_.y), ToDevice(rc.right - 1, origin_.x),
             ToDevice(rc.bottom - 1, origin_.y), true, style, phase);
      target_->MarkDirty();
      return true;
    }
    return Polyline(frame, 5);
  }
  cairo_t* cr = Context();
  // The path runs through the centres of the border pixels, so it is one pixel shorter each way
  // than the box.
  cairo_rectangle(cr, rc.left + 0.5, rc.top + 0.5, rc.Width() - 1, rc.Height() - 1);
  FillAndStroke(cr, BrushVisible(brush_), true);
  return true;
}

void CDC::EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // The scaling applies to the path only. It is undone before the outline is drawn, or the pen
  // would be stretched along with the circle.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // A scale of 0 cannot be inverted and would put the context into its error state; a flat ellipse
  // gets a tiny radius instead.
  cairo_scale(cr, std::max(rx, 0.01), std::max(ry, 0.01));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

bool CDC::Ellipse(int l, int t, int r, int b) {
  if (!Ready()) return false;
  CRect rc(l, t, r, b);
  rc.NormalizeRect();
  // A box 11 wide from 0 has centre 5.5 and radius 5, so the outline runs from 0.5 to 10.5. One
  // pixel is the smallest size drawn, with radius 0 raised by EllipsePath.
  if (rc.Width() < 1 || rc.Height() < 1) return true;
  cairo_t* cr = Context();
  // Pixel columns l .. r-1: the outline runs through their centres.
  EllipsePath(cr, ClampF((rc.left + rc.right) / 2.0), ClampF((rc.top + rc.bottom) / 2.0), (rc.Width() - 1) / 2.0,
              (rc.Height() - 1) / 2.0);
  FillAndStroke(cr, BrushVisible(brush_), true);
  return true;
}

bool CDC::Ellipse(const RectF& r) {
  if (!Ready()) return false;
  // The negated comparisons turn away NaN along with zero and negative sizes; unlike the integer
  // version, this one does not swap reversed corners.
  if (!(r.Width > 0) || !(r.Height > 0)) return true;
  cairo_t* cr = Context();
  EllipsePath(cr, ClampF(r.X + r.Width / 2.0) + 0.5, ClampF(r.Y + r.Height / 2.0) + 0.5, r.Width / 2.0,
              r.Height / 2.0);
  FillAndStroke(cr, BrushVisible(brush_), true);
  return true;
}

bool CDC::Arc(const CRect& box, const CPoint& start, const CPoint& end) {
  if (!Ready()) return false;
  CRect rc = box;
  rc.NormalizeRect();
  if (rc.Width() < 1 || rc.Height() < 1 || !PenVisible()) return true;
  const double cx = ClampF((rc.left + rc.right) / 2.0), cy = ClampF((rc.top + rc.bottom) / 2.0);
  // The lower limit keeps the divisions below and the scale clear of zero for a box one pixel wide
  // or high.
  const double rx = std::max((rc.Width() - 1) / 2.0, 0.01), ry = std::max((rc.Height() - 1) / 2.0, 0.01);
  // Angles of the two rays, measured on the unit circle the ellipse is stretched from.
  const double a0 = std::atan2((start.y + 0.5 - cy) / ry, (start.x + 0.5 - cx) / rx);
  const double a1 = std::atan2((end.y + 0.5 - cy) / ry, (end.x + 0.5 - cx) / rx);
  cairo_t* cr = Context();
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  // y grows downwards, so counter-clockwise on screen is decreasing cairo angle.
  if (arcDirection_ == AD_COUNTERCLOCKWISE) cairo_arc_negative(cr, 0, 0, 1, a0, a1);
  else cairo_arc(cr, 0, 0, 1, a0, a1);
  // The matrix is restored before stroking, so the pen keeps an even width around the arc.
  cairo_restore(cr);
  FillAndStroke(cr, false, true);
  return true;
}

// ---- fills and pixels ---------------------------------------------------------------------

void CDC::FillRect(const CRect& rect, const CBrush* brush) {
  if (!Ready() || !brush || !BrushVisible(*brush) || rect.IsRectEmpty()) return;
  FillDeviceRect(ToDeviceRect(rect.left, rect.top, rect.right, rect.bottom), *brush);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  if (!Ready() || rect.IsRectEmpty()) return;
  // Neither the selected brush nor the raster mode plays a part here: the colour always replaces
  // the pixels.
  PixelWriter w = Writer(false);
  w.Box(ToDeviceRect(rect.left, rect.top, rect.right, rect.bottom), DevicePixel(color));
  target_->MarkDirty();
}

namespace {

// What cairo's scan converter gives a pixel row of a box edge: the covered part of the row in
// 1/256ths of a pixel (cairo's fixed point, rounded half to even), full rows as 255.
int64_t ToFixed(double v) { return static_cast<int64_t>(std::nearbyint(v * 256.0)); }

// Pixel channel x times a/255, rounded as cairo's span renderer rounds.
uint32_t MulUn8(uint32_t x, uint32_t a) {
  // Divides by 255 without a division: for x = 255, a = 128, t is 32767, and (32767 + 127) >> 8
  // gives 128.
  const uint32_t t = x * a + 0x7f;
  return (t + (t >> 8)) >> 8;
}

uint32_t Lerp(uint32_t src, uint32_t a, uint32_t dst) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The two products are rounded separately; the cap keeps an excess from carrying into the next
    // channel. Alpha is blended like the colours.
    const uint32_t c = std::min<uint32_t>(255, MulUn8((src >> shift) & 0xFF, a) + MulUn8((dst >> shift) & 0xFF, 255 - a));
    out |= c << shift;
  }
  return out;
}

// Whole-pixel columns side by side, left to right: only the top and bottom rows of each are
// partly covered, so the pixels are written here instead of through cairo's general fill, which
// costs about a microsecond a box. False, having drawn nothing, for any other rectangles.
bool FillColumns(const RectF* rects, int count, uint32_t pixel, CPoint origin, const std::function<PixelWriter()>& writer) {
  float lastRight = -std::numeric_limits<float>::infinity();
  for (int i = 0; i < count; ++i) {
    const RectF& r = rects[i];
    if (!(r.Width > 0 && r.Height > 0)) continue;
    // Columns may touch but not overlap or go back: a shared, partly covered row would be blended
    // twice, whereas cairo blends the union once. A NaN in X or Width fails its own comparison and
    // is refused too.
    if (r.X != std::floor(r.X) || r.Width != std::floor(r.Width) || r.X < lastRight || std::fabs(r.X) > kCoordLimit ||
        !std::isfinite(r.Y) || !std::isfinite(r.Height))
      return false;
    lastRight = r.X + r.Width;
  }
  // The writer is asked for only after the checks, so a refusal leaves the surface as it was.
  PixelWriter w = writer();
  const CRect bounds = w.Bounds();
  for (int i = 0; i < count; ++i) {
    const RectF& r = rects[i];
    if (!(r.Width > 0 && r.Height > 0)) continue;
    // As cairo_rectangle builds it: the top corner in device space, then the height as a distance.
    const int64_t top = ToFixed(ClampF(r.Y) + origin.y), bottom = top + ToFixed(r.Height);
    const int left = int(r.X) + origin.x, right = int(r.X + r.Width) + origin.x;
    // Limiting the rows to the clip keeps a column of enormous height from looping over rows
    // nobody sees. The shift rounds down for negative values too.
    const int64_t firstRow = std::max<int64_t>(top >> 8, bounds.top);
    const int64_t lastRow = std::min<int64_t>(bottom >> 8, int64_t(bounds.bottom) - 1);
    // The rows wholly covered, written a column at a time.
    const int64_t fullFrom = std::max<int64_t>((top + 255) >> 8, firstRow), fullTo = std::min<int64_t>(bottom >> 8, lastRow + 1);
    if (fullFrom < fullTo)
      for (int x = left; x < right; ++x) w.Column(x, int(fullFrom), int(fullTo), pixel);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
      if (y >= fullFrom && y < fullTo) continue;
      // For Y = 10.5 and Height = 2.25, top is 2688 and bottom 3264: row 10 gets 256 - 128 = 128,
      // row 11 is full, and row 12 gets 192. When both edges fall in one row, both terms apply:
      // 10.25 to 10.75 gives 192 - 64 = 128.
      const int64_t cover = (y == bottom >> 8 ? bottom & 0xFF : 256) - (y == top >> 8 ? top & 0xFF : 0);
      // A bottom edge exactly on a row boundary makes that next row the last one with cover 0; it
      // must stay untouched.
      if (cover <= 0) continue;
      if (cover >= 256) {
        w.Span(left, right, int(y), pixel);
        continue;
      }
      // Clipped by hand because the row has to be blended with what is there, while Span and Put
      // replace it.
      for (const CRect& c : *w.clip) {
        if (y < c.top || y >= c.bottom) continue;
        uint32_t* row = w.bits + size_t(y) * w.width;
        for (int x = std::max(left, int(c.left)); x < std::min(right, int(c.right)); ++x)
          row[x] = Lerp(pixel, uint32_t(cover), row[x]);
      }
    }
  }
  return true;
}

}  // namespace

bool CDC::FillRects(const RectF* rects, int count, COLORREF color) {
  if (!Ready() || !rects || count <= 0) return false;
  // Without antialiasing a partly covered row must be all or nothing, and R2_NOT does not blend a
  // colour, so both are left to cairo.
  if (antialias_ && rop2_ != R2_NOT &&
      FillColumns(rects, count, DevicePixel(color), origin_, [this] { return Writer(false); })) {
    target_->MarkDirty();
    return true;
  }
  cairo_t* cr = Context();
  for (int i = 0; i < count; ++i) {
    const RectF& r = rects[i];
    // The rectangles are gathered in one path and filled once, so overlapping ones are inverted
    // only once under R2_NOT.
    if (r.Width > 0 && r.Height > 0) cairo_rectangle(cr, ClampF(r.X), ClampF(r.Y), r.Width, r.Height);
  }
  ApplyRopColor(cr, WithAlpha(color, 255));
  // With the even-odd rule, an area shared by two rectangles would remain a hole.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  return true;
}

void CDC::FrameRect(const CRect& rect, const CBrush* brush) {
  if (!Ready() || !brush || !BrushVisible(*brush) || rect.IsRectEmpty()) return;
  const CRect d = ToDeviceRect(rect.left, rect.top, rect.right, rect.bottom);
  FillDeviceRect(CRect(d.left, d.top, d.right, d.top + 1), *brush);
  if (d.Height() > 1) FillDeviceRect(CRect(d.left, d.bottom - 1, d.right, d.bottom), *brush);
  // The sides leave out the corner pixels that the top and bottom rows already have, so a
  // translucent brush does not darken them. Boxes one or two rows high are complete without sides.
  if (d.Height() > 2) {
    FillDeviceRect(CRect(d.left, d.top + 1, d.left + 1, d.bottom - 1), *brush);
    if (d.Width() > 1) FillDeviceRect(CRect(d.right - 1, d.top + 1, d.right, d.bottom - 1), *brush);
  }
}

bool CDC::FillRgn(const CRgn* region, const CBrush* brush) {
  if (!Ready() || !region || region->IsNull() || !brush || !BrushVisible(*brush)) return false;
  // Regions are in device coordinates.
  for (const CRect& r : region->Rects()) FillDeviceRect(r, *brush);
  return true;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  if (!Ready()) return CLR_INVALID;
  const int dx = ToDevice(x, origin_.x), dy = ToDevice(y, origin_.y);
  PixelWriter w = Writer(false);
  // Put drops a clipped pixel silently, so the test is made here first to be able to report it.
  if (!w.Inside(dx, dy)) return CLR_INVALID;
  w.Put(dx, dy, DevicePixel(color));
  target_->MarkDirty();
  return color & 0x00FFFFFFu;
}

COLORREF CDC::GetPixel(int x, int y) const {
  if (!target_) return CLR_INVALID;
  // Reads the surface without regard to the clip, so a pixel that SetPixel refuses may still be
  // read.
  return target_->GetPixel(ToDevice(x, origin_.x), ToDevice(y, origin_.y));
}

}  // namespace gfx
