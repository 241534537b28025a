/*
 * Turns one dragged stroke into a whole wave or pattern figure. A constructor loads height ratios
 * through Setup, releasing the button runs GenerateLegs, and drawing and picking then work on
 * items_ alone. PickLeg finds a leg by its place in segments_, so DrawLineItem must draw as many
 * segments per leg as GetRect passes on.
 */
#include "drawtool/tools/Waves.h"

#include <cmath>
#include <cstdlib>

#include "drawtool/DrawToolPainter.h"

// ---- 3lang and its tables -----------------------------------------------------------------------

C3LANGTool::C3LANGTool() { Setup("3lang", "三浪线", {-0.5, 1.0}); }
C5LANGTool::C5LANGTool() { Setup("5lang", "五浪线", {-0.33, 2.0, -0.33, 1.0}); }
C8LANGTool::C8LANGTool() { Setup("8lang", "八浪线", {-0.33, 2.0, -1.5, 2.5, -1.5, 0.75, -1.5}); }
CTJXTool::CTJXTool() { Setup("tjx", "头肩形", {-1.0, 1.8, -1.8, 1.0, -1.0}); }
CWTMDTool::CWTMDTool() { Setup("wtmd", "W头M底", {-1.0, 1.0, -1.0}); }
CMJBLTool::CMJBLTool() { Setup("mjbl", "面积比例", {-0.75, 2.0}); }

void C3LANGTool::Setup(const char* typeName, const char* displayName, std::initializer_list<double> ratios) {
  typeName_ = typeName;
  displayName_ = displayName;
  items_.assign(1, CLineItem());
  // The base constructor has already loaded the 3lang ratios when a subclass calls Setup, so they
  // must go first.
  formulas_.clear();
  for (double r : ratios) formulas_.push_back({r, 0});
}

// With the 3lang ratios -0.5 and 1.0, a first leg from (10, 100) to (50, 160) is followed by (50,
// 160)-(90, 130) and (90, 130)-(130, 190): each leg starts where the last one ended but takes its
// height from the first.
void C3LANGTool::GenerateLegs() {
  for (size_t i = 0; i < formulas_.size(); ++i) {
    const CFormulaItem& f = formulas_[i];
    if (!HasItem(f.sourceLeg)) return;
    const gfx::CRect& source = items_[static_cast<size_t>(f.sourceLeg)].points;
    const double h = source.bottom - source.top;
    const int dy = ClampPixel(static_cast<int64_t>(f.ratio > 0 ? h * f.ratio + 0.5 : h * f.ratio - 0.5));
    const gfx::CRect prev = items_.back().points;
    CLineItem leg;
    leg.placed = 1;
    leg.points.SetRect(prev.right, prev.bottom, ClampPixel(int64_t(prev.right) + prev.right - prev.left),
                       ClampPixel(int64_t(prev.bottom) + dy));
    items_.push_back(leg);
  }
}

void C3LANGTool::OnLButtonUp() {
  if (!tracking_) return;
  // Must come before EndDrag and ScreenToData, so that both find the full set of legs.
  GenerateLegs();
  EndDrag();
  ScreenToData(0);
  DetachTracking();
}

void C3LANGTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& leg = items_[index].points;
  if (index == 0) {
    DrawSegment(fc, leg.left, leg.top, leg.right, leg.bottom);
    return;
  }
  if (!ItemStarted(index)) return;
  // Starting at the previous leg's end, not at this leg's own top left, keeps the figure joined.
  const gfx::CRect& prev = items_[index - 1].points;
  DrawSegment(fc, prev.right, prev.bottom, leg.right, leg.bottom);
}

gfx::CRect C3LANGTool::PickLeg(int x, int y, int perLeg) {
  if (const int leg = HandleItem(x, y); leg >= 0) return StartMove(leg);
  const std::vector<gfx::CPoint>& s = segments_;
  for (int leg = 0; HasItem(leg); ++leg) {
    for (int k = 0; k < perLeg; ++k) {
      // Points lie in pairs, perLeg pairs to a leg: with three segments per leg, the last one of
      // leg 1 has its ends at 2 * (1 * 3 + 2) = 10 and at 11.
      const size_t i = static_cast<size_t>(2 * (leg * perLeg + k));
      if (i + 1 >= s.size()) return StartMove(-1);
      if (IsNearSegment(s[i].x, s[i].y, s[i + 1].x, s[i + 1].y, x, y)) return StartMove(leg);
    }
  }
  return StartMove(-1);
}

gfx::CRect C3LANGTool::GetRect(int x, int y) { return PickLeg(x, y, 1); }

// ---- mjbl ---------------------------------------------------------------------------------------

gfx::CRect CMJBLTool::GetRect(int x, int y) { return PickLeg(x, y, 3); }

void CMJBLTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index) || index > 2) return;
  const gfx::CRect& first = items_[0].points;
  // The product is formed in 64 bits. A first leg 40 wide and 60 high gives 2400, so a second leg
  // 40 wide and 45 high (1800) is labelled 0.75.
  const int64_t area0 = std::abs(int64_t(first.bottom - first.top) * (first.right - first.left));
  // A first leg without height or width has no area to compare with.
  auto ratio = [area0](int64_t area) {
    return area0 == 0 ? std::wstring(L"-") : FormatValue("%.2f", double(std::abs(area)) / double(area0));
  };
  if (index == 0) {
    const gfx::CPoint A = first.TopLeft(), B = first.BottomRight();
    DrawSegment(fc, A.x, A.y, B.x, B.y);
    DrawSegment(fc, B.x, A.y, B.x, B.y);
    DrawSegment(fc, A.x, A.y, B.x, A.y);
    return;
  }
  if (!ItemStarted(index)) return;
  const gfx::CPoint P = items_[index - 1].points.BottomRight(), Q = items_[index].points.BottomRight();
  // The right angle lies at (P.x, Q.y) here and at (Q.x, P.y) for the third leg.
  if (index == 1) {
    const gfx::CRect& leg = items_[1].points;
    const int64_t area = int64_t(leg.bottom - leg.top) * (leg.right - leg.left);
    DrawSegment(fc, P.x, P.y, Q.x, Q.y);
    DrawSegment(fc, P.x, Q.y, Q.x, Q.y);
    DrawSegment(fc, P.x, P.y, P.x, Q.y);
    Label(fc, ratio(area), gfx::CRect(P.x, Q.y, Q.x, fc.chart.bottom), gfx::DT_CENTER);
  } else {
    const int64_t area = int64_t(Q.y - P.y) * (Q.x - P.x);
    DrawSegment(fc, P.x, P.y, Q.x, Q.y);
    DrawSegment(fc, Q.x, P.y, Q.x, Q.y);
    DrawSegment(fc, Q.x, P.y, P.x, P.y);
    Label(fc, ratio(area), gfx::CRect(P.x, P.y, Q.x, fc.chart.bottom), gfx::DT_CENTER);
  }
}
