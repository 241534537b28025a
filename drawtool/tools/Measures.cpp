/*
 * Turns the two points of a stroke, or the three points of two strokes, into measuring lines and
 * labels. The two-point tools work in DrawFigure. The three-point ones are drawn item by item:
 * item 0 is the stroke A-B, item 1 adds C, and DrawLineItem(1) reads A and B back from items_[0].
 * Pixels become bars through Idx and prices through Price, and computed bars go back to pixels
 * through BarX. y grows downward, so a larger y is lower on the chart.
 */
#include "drawtool/tools/Measures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using gfx::DT_BOTTOM;
using gfx::DT_CENTER;
using gfx::DT_RIGHT;

constexpr unsigned kTL = 0, kTC = DT_CENTER, kTR = DT_RIGHT, kBL = DT_BOTTOM, kBR = DT_BOTTOM | DT_RIGHT;

int16_t Bar16(int index) { return static_cast<int16_t>(index); }

}  // namespace

// ---- dcline -------------------------------------------------------------------------------------

CDCLineTool::CDCLineTool() : values_(3, 0) {
  typeName_ = "dcline";
  displayName_ = "对称线";
}

void CDCLineTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const gfx::CRect& p = points_;
  const int W = p.right - p.left;
  // Point 2 mirrored about point 1: left 100 and right 160 give W = 60 and a line at 40. The
  // subtraction runs in 64 bits so that it can't overflow before ClampPixel sees the result.
  values_.assign({p.left, p.right, ClampPixel(int64_t(p.left) - W)});
  for (int x : values_) DrawSegment(fc, x, fc.chart.top, x, fc.chart.bottom);
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}

// ---- sjc ----------------------------------------------------------------------------------------

CSJCTool::CSJCTool() {
  typeName_ = "sjc";
  displayName_ = "时间尺";
}

void CSJCTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  (void)y1;
  const int cx = (x1 + x2) / 2;
  const int16_t i1 = Bar16(Idx(x1)), i2 = Bar16(Idx(x2));
  if (x1 < x2) {
    DrawSegment(fc, x1, y2, cx - 20, y2);
    DrawSegment(fc, cx + 20, y2, x2, y2);
  } else {
    DrawSegment(fc, x2, y2, cx - 20, y2);
    DrawSegment(fc, cx + 20, y2, x1, y2);
  }
  const int yA = YPos(Close(i1)), yB = YPos(Close(i2));
  Label(fc, FormatLabel("%d(T)", std::abs(int(i1) - int(i2))), gfx::CRect(x1, y2 - 8, x2, fc.chart.bottom), kTC);
  // The verticals run from the closes to 10 px beyond the ruler. If at least one close lies above
  // it, both end below: closes at 200 and 260 with y2 = 300 give d = -10 and an end at 310.
  // Otherwise they end 10 px above it.
  const int d = std::min(yA, yB) < y2 ? -10 : 10;
  DrawSegment(fc, x1, yA, x1, y2 - d);
  DrawSegment(fc, x2, yB, x2, y2 - d);
}

// ---- fdc ----------------------------------------------------------------------------------------

CFDCTool::CFDCTool() {
  typeName_ = "fdc";
  displayName_ = "幅度尺";
}

void CFDCTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  const int cx = (x1 + x2) / 2;
  // Prices are read back from the pixels, and the percentage is relative to point 1: from 20 to 25
  // shows 5 and 25%, from 25 to 20 shows -5 and -20%.
  const double pA = Price(y1), pB = Price(y2);
  DrawSegment(fc, x1, y1, x2, y1);
  DrawSegment(fc, x1, y2, x2, y2);
  DrawSegment(fc, cx, y1, cx, y2);
  const gfx::CRect r(cx + 1, std::min(y1, y2), fc.chart.right, std::max(y1, y2));
  Label(fc, PriceText(pB - pA), r, kTL);
  Label(fc, FormatValue("%.2f%%", (pB - pA) / pA * 100), r, kBL);
}

// ---- ldmb ---------------------------------------------------------------------------------------

CLDMBTool::CLDMBTool() {
  typeName_ = "ldmb";
  displayName_ = "量度目标";
}

void CLDMBTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  DrawSegment(fc, x1, y1, x2, y1);
  DrawSegment(fc, x1, y2, x2, y2);
  const int H = y2 - y1, h = std::abs(H);
  // base is the lower of the two lines, so the drag direction doesn't matter: y1 = 100 and y2 =
  // 150, or the reverse, give h = 50, base = 150 and projections at 200 and 250.
  const int base = H >= 0 ? y2 : y1;
  DrawSegment(fc, x1, base + h, x2, base + h);
  DrawSegment(fc, x1, base + 2 * h, x2, base + 2 * h);
  const int left = std::min(x1, x2);
  Label(fc, L"100% " + PriceText(Price(base + h)), gfx::CRect(left, base + h, fc.chart.right, fc.chart.bottom), kTL);
  Label(fc, L"200% " + PriceText(Price(base + 2 * h)),
        gfx::CRect(left, base + 2 * h, fc.chart.right, fc.chart.bottom), kTL);
}

// ---- skjx ---------------------------------------------------------------------------------------

CSKJXTool::CSKJXTool() {
  typeName_ = "skjx";
  displayName_ = "时空矩形";
}

void CSKJXTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  const int16_t i1 = Bar16(Idx(x1)), i2 = Bar16(Idx(x2));
  DrawSegment(fc, x1, y2, x2, y2);
  DrawSegment(fc, x1, y1, x2, y1);
  Label(fc, FormatLabel("%d(T)", std::abs(int(i1) - int(i2))), gfx::CRect(x1, y1, x2, fc.chart.bottom), kTC);
  DrawSegment(fc, x1, y1, x1, y2);
  DrawSegment(fc, x2, y1, x2, y2);
  const gfx::CRect r(std::max(x1, x2), std::min(y1, y2), fc.chart.right, std::max(y1, y2));
  Label(fc, PriceText(price2_ - price1_), r, kTL);
  Label(fc, FormatValue("%.2f%%", (price2_ - price1_) / price1_ * 100), r, kBL);
}

// ---- jnx ----------------------------------------------------------------------------------------

CJNXTool::CJNXTool() {
  typeName_ = "jnx";
  displayName_ = "江恩箱";
}

void CJNXTool::DrawFigure(FigureContext& fc) {
  CBoxTool::DrawFigure(fc);
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  // The second pass swaps top and bottom, so h4 changes sign and the same code draws the fan from
  // the other left corner. A box 400 by 200 has w4 = 100 and h4 = 50, then -50. This pass also
  // supplies the three-quarter level, a quarter counted from the far side.
  for (int pass = 0; pass < 2; ++pass) {
    const gfx::CPoint K(x1, pass == 0 ? y1 : y2);
    const int l = x1, t = pass == 0 ? y1 : y2, r = x2, b = pass == 0 ? y2 : y1;
    const int w4 = (r - l) / 4, h4 = (b - t) / 4;
    auto ray = [&](int x, int y) {
      // One measure text for the whole box, drawn below.
      const bool tracking = fc.tracking;
      fc.tracking = false;
      DrawRay(fc, K.x, K.y, x, y);
      // Put back at once, since the test for the measure text at the end of the method reads it.
      fc.tracking = tracking;
    };
    ray(l + w4, b);
    DrawSegment(fc, l + w4, t, l + w4, b);
    ray(l + 2 * w4, b);
    DrawSegment(fc, l + 2 * w4, t, l + 2 * w4, b);
    DrawSegment(fc, l + 3 * w4, t, l + 3 * w4, b);
    ray(r, t + h4);
    DrawSegment(fc, l, t + h4, r, t + h4);
    ray(r, t + 2 * h4);
    if (pass == 0) DrawSegment(fc, l, t + 2 * h4, r, t + 2 * h4);
    ray(r, b);
  }
  Label(fc, PriceText(Price(y1)), gfx::CRect(x1, fc.chart.top, x2, y1), kBL);
  Label(fc, PriceText(Price(y2)), gfx::CRect(x1, y2, x2, fc.chart.bottom), kTL);
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}

// ---- zybl ---------------------------------------------------------------------------------------

CZYBLTool::CZYBLTool() : ratios_{0.382, 0.618, 0.809} {
  typeName_ = "zybl";
  displayName_ = "自由比例";
}

void CZYBLTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  const double W = x2 - x1, H = y2 - y1;
  DrawSegment(fc, x1, y1, x2, y1);
  DrawSegment(fc, x2, y1, x2, y2);
  DrawSegment(fc, x1, y1, x2, y2);
  // Every text stands on its line from the line's left end; in a small box only those that fit
  // between the lines show.
  LevelLabels labels(fc);
  const std::wstring top = PriceText(Price(y1));
  labels.Add(top, std::min(x1, x2), y1);
  const int16_t i1 = Bar16(Idx(x1));
  std::vector<std::pair<std::wstring, int>> bars;  // each level's bar count, at its drop
  for (double r : ratios_) {
    // Each ratio picks a point on the diagonal; a level runs to it from x1 and a drop leaves it
    // for y2. With x1 = 100, W = 200, y1 = 50 and H = 100, ratio 0.382 gives (176, 88).
    const int xr = ClampPixel(static_cast<int64_t>(x1 + W * r + 0.5));
    const int yr = ClampPixel(static_cast<int64_t>(y1 + H * r + 0.5));
    DrawSegment(fc, x1, yr, xr, yr);
    labels.Add(FormatLabel("%.02f%%(", r * 100) + PriceText(Price(yr)) + L")", std::min(x1, xr), yr);
    bars.emplace_back(FormatLabel("%d", int(Bar16(Idx(xr))) - int(i1)), xr);
    DrawSegment(fc, xr, yr, xr, y2);
  }
  const int xE = ClampPixel(static_cast<int64_t>(x1 + W * 1.382 + 0.5));
  const int yE = ClampPixel(static_cast<int64_t>(y1 + H * 1.382 + 0.5));
  DrawSegment(fc, xE, yE, x1, yE);
  labels.Add(FormatLabel("%.02f%%(", 138.2) + PriceText(Price(yE)) + L")", std::min(x1, xE), yE);
  DrawSegment(fc, xE, yE, xE, y2);
  DrawSegment(fc, xE, yE, x2, y1);
  for (const auto& [text, x] : bars) labels.Add(text, x, y2);
  labels.Show(segments_);
}

// ---- zzc ----------------------------------------------------------------------------------------

CZZCTool::CZZCTool() {
  typeName_ = "zzc";
  displayName_ = "转折尺";
  ratios_ = {0.382, 0.618, 0.809};
}

void CZZCTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  const int W = x2 - x1, H = y2 - y1;
  DrawSegment(fc, x1, y1, x2, y2);
  DrawSegment(fc, x2, y2, x2 + W, y1);
  // W is the divisor below, and two points in one column have no slope to mirror.
  if (W == 0) return;
  for (double r : ratios_) {
    // d is the distance along the mirrored leg and e the height there. For W = 100 and H = -50,
    // 0.382 gives d = 38 and e = -19, a point 38 px right of point 2 and 19 below it. From there a
    // ticked segment returns to y2's level within another d pixels.
    const int d = ClampPixel(static_cast<int64_t>(W * r + 0.5));
    const int e = MulDiv(d, H, W);
    DrawSegment(fc, x2 + d - 15, y2 - e, x2 + d + 15, y2 - e);
    DrawTickedSegment(fc, gfx::CRect(x2 + d, y2 - e, x2 + 2 * d, y2));
  }
}

// Takes the rectangle as a directed line from left-top to right-bottom, so w and h may be negative
// and it must not be normalised. Ticks sit at ratios of the width: w = 100 and h = 50 put the
// 0.618 tick 62 px along and 31 px down.
void CZZCTool::DrawTickedSegment(FigureContext& fc, const gfx::CRect& s) {
  const int w = s.right - s.left, h = s.bottom - s.top;
  DrawSegment(fc, s.left, s.top, s.right, s.bottom);
  if (w == 0) return;
  for (double q : ratios_) {
    const int dq = ClampPixel(static_cast<int64_t>(w * q + 0.5));
    const int eq = MulDiv(h, dq, w) + s.top;
    DrawSegment(fc, s.left + dq - 10, eq, s.left + dq + 10, eq);
  }
}

// ---- zyfsx --------------------------------------------------------------------------------------

CZyfsxTool::CZyfsxTool() {
  typeName_ = "zyfsx";
  displayName_ = "自由费氏线";
}

void CZyfsxTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  const int T = fc.chart.top, Bm = fc.chart.bottom, R = fc.chart.right;
  if (index == 0) {
    DrawSegment(fc, ab.left, T, ab.left, Bm);
    DrawSegment(fc, ab.right, T, ab.right, Bm);
    return;
  }
  if (index != 1 || items_[1].points.IsRectNull()) return;
  const int Cx = items_[1].points.right;
  const int base = Idx(ab.left);
  // a and b start as the bar counts from A to B and from A to C, and each further line lies at the
  // sum of the last two. With A, B and C on bars 10, 13 and 15, a = 3 and b = 5 lead to offsets 8,
  // 13 and 21, that is bars 18, 23 and 31.
  int64_t a = int16_t(Idx(ab.right) - base);
  Label(fc, FormatLabel("%d", int(a)), gfx::CRect(ab.right, T, R, Bm), kBL);
  DrawSegment(fc, Cx, T, Cx, Bm);
  int64_t b = int16_t(Idx(Cx) - base);
  // With a also 0, every sum would stay 0 and the run would never leave A's bar.
  if (b == 0) b = 1;
  Label(fc, FormatLabel("%d", int(b)), gfx::CRect(Cx, T, R, Bm), kBL);
  int lastRight = 0;
  // The offsets grow like Fibonacci numbers; a run that heads left ends at the chart's left
  // side, and a bounded count ends any run.
  for (int step = 0; step < 64; ++step) {
    const int64_t offset = a + b;
    const int64_t n = base + offset;
    a = b;
    b = offset;
    // The clamp must come before the cast, because after many steps the offset may no longer fit
    // an int.
    const int x = ClampPixel(BarX(static_cast<int>(std::clamp<int64_t>(n, -(1 << 24), 1 << 24))));
    if (x >= R) break;
    // Two offsets at or below zero can only sum to another such, so the run can't come back. With
    // mixed signs it still may: 5 and -2 go on to 3, 1, 4.
    if (x < fc.chart.left && a <= 0 && b <= 0) break;
    DrawSegment(fc, x, T, x, Bm);
    if (fc.normal) {
      const std::wstring text = FormatLabel("%d", static_cast<int>(offset));
      if (x > lastRight + 2) {
        fc.sink.Text(text, gfx::CRect(x, T, R, Bm), kBL | gfx::DT_SINGLELINE);
        lastRight = x + fc.sink.MeasureText(text).cx;
      }
    }
  }
}

// Handles are tried before the outline, so a handle wins over the line beneath it. B and C both
// answer 2, as each is the end point of its stroke.
int CZyfsxTool::HitTest(int x, int y) {
  if (HasItem(0)) {
    const gfx::CRect& p = items_[0].points;
    if (InHandle(p.left, p.top, x, y, 1)) return 1;
    if (InHandle(p.right, p.bottom, x, y, 1)) return 2;
  }
  if (HasItem(1) && InHandle(items_[1].points.right, items_[1].points.bottom, x, y, 1)) return 2;
  return HitTestOutline(x, y) ? 3 : 0;
}

// ---- zqc ----------------------------------------------------------------------------------------

CZQCTool::CZQCTool() {
  typeName_ = "zqc";
  displayName_ = "周期尺";
}

void CZQCTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const int T = fc.chart.top, Bm = fc.chart.bottom, R = fc.chart.right;
  const gfx::CRect& ab = items_[0].points;
  const gfx::CPoint A(ab.left, ab.top), B(ab.right, ab.bottom);
  if (index == 0) {
    DrawSegment(fc, A.x, A.y, B.x, B.y);
    DrawSegment(fc, A.x, A.y, A.x, Bm);
    DrawSegment(fc, B.x, B.y, B.x, Bm);
    Label(fc, FormatLabel("%d", std::abs(Idx(B.x) - Idx(A.x))), gfx::CRect(B.x, T, R, Bm), kBL);
    return;
  }
  if (index != 1 || !ItemStarted(1)) return;
  const gfx::CPoint C(items_[1].points.right, items_[1].points.bottom);
  auto drop = [&](int x) { DrawSegment(fc, x, C.y, x, Bm); };
  DrawSegment(fc, B.x, B.y, C.x, C.y);
  drop(C.x);
  Label(fc, FormatLabel("%d", std::abs(Idx(C.x) - Idx(B.x))), gfx::CRect(C.x, T, R, Bm), kBL);
  int P = std::abs(int(int16_t(Idx(B.x) - Idx(A.x))));
  // The loop at the end advances by P, so 0 would repeat the same marks.
  if (P == 0) P = 1;
  // Ratios are rounded to whole bars: A, B and C on bars 10, 20 and 26 give P = 10, s1 = 4 and s2
  // = 6, so marks fall on bars 30, 32, 36, 40, 42, 46 and so on, labelled with their distance from
  // C.
  const int s1 = static_cast<int>(P * 0.382 + 0.5), s2 = static_cast<int>(P * 0.618 + 0.5);
  DrawSegment(fc, C.x, C.y, R, C.y);
  const int c0 = Idx(C.x);
  auto mark = [&](int n) {
    const int x = BarX(n);
    if (x >= R) return false;
    drop(x);
    Label(fc, FormatLabel("%d", n - c0), gfx::CRect(x, T, R, Bm), kBL);
    return true;
  };
  // The marks move right by at least one bar each period; the count bound only guards a
  // chart whose bars are narrower than a pixel.
  for (int n = c0, periods = 0; periods < 100000; n += P, ++periods) {
    if (!mark(n + s1) || !mark(n + s2) || !mark(n + P)) break;
  }
}

// ---- bolang -------------------------------------------------------------------------------------

CBoLangTool::CBoLangTool() : levels_{0, 382, 618, 1000, 1618, 2618} {
  typeName_ = "bolang";
  displayName_ = "波浪尺";
}

void CBoLangTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  if (index == 0) {
    DrawSegment(fc, ab.left, ab.top, ab.right, ab.bottom);
    return;
  }
  if (index != 1 || !ItemStarted(1)) return;
  const gfx::CPoint C(items_[1].points.right, items_[1].points.bottom);
  DrawSegment(fc, ab.right, ab.bottom, C.x, C.y);
  const int h = ab.bottom - ab.top;
  int e = C.y;
  LevelLabels labels(fc);
  for (int v : levels_) {
    // h keeps the sign of the move, so an upward A-B projects upward from C: h = -500 and C.y =
    // 600 put 38.2% at y = 409 and 100% at y = 100.
    e = MulDiv(h, v, 1000) + C.y;
    DrawSegment(fc, C.x, e, C.x + 30, e);
    labels.Add(FormatLabel("%.01f%%(", double(float(v) / 10.0f)) + PriceText(Price(e)) + L")", C.x + 30, e);
  }
  // e still holds the last level, so the spine reaches the farthest mark only while levels_ ends
  // with its largest value.
  DrawSegment(fc, C.x + 15, C.y, C.x + 15, e);
  labels.Show(segments_);
}
