/*
 * Scales and draws the compared instruments' percent series. A data notice or a new rectangle
 * leads to UpdateRange, which finds the extremes of the compare series and has BuildTicks turn
 * them into round ticks, whose outermost values become the ends of the scale. Drawing only reads
 * that state through ValueToY, while the context supplies the columns. The context must outlive
 * the overlay, whose destructor unregisters from it.
 */
#include "chart/ChartOverlay.h"

#include <cmath>
#include <cstdio>

#include "chart/ChartColors.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

namespace chart {

CCChartOverlay::CCChartOverlay(CChartContext* context) : context_(context) {
  if (context_) context_->AddListener(this);
}

CCChartOverlay::~CCChartOverlay() {
  if (context_) context_->RemoveListener(this);
}

void CCChartOverlay::SetRect(const gfx::CRect& rect) {
  rect_ = rect;
  UpdateRange();
}

void CCChartOverlay::UpdateRange() {
  top_ = -0.5;
  bottom_ = 0.5;
  // The seeds are crossed, so without points min stays above max and BuildTicks returns with no
  // ticks. They also enter the result: points 2 and 5 give min 0.495 and max 5.05.
  double max = -0.5, min = 0.5;
  if (context_) {
    for (const CompareSeries& s : context_->GetCompareList()) {
      for (const CompareSeries::Point& p : s.points) {
        max = std::max(max, p.value);
        min = std::min(min, p.value);
      }
    }
    // One percent of margin on both sides, away from zero whatever the sign.
    max += std::fabs(max) * 0.01;
    min -= std::fabs(min) * 0.01;
  }
  ticks_.clear();
  BuildTicks(min, max, 7);
  if (!ticks_.empty()) {
    bottom_ = ticks_.front();
    top_ = ticks_.back();
  } else {
    top_ = -0.5;
    bottom_ = 0.5;
  }
}

void CCChartOverlay::BuildTicks(double a, double b, int n) {
  if (n <= 0 || a > b) return;
  double A = a * 10000, B = b * 10000, span = B - A;
  decimals_ = std::abs(static_cast<long long>(span)) < 100 ? 2 : 1;
  // A flat range is widened evenly to a span of 1, because log10 of zero gives no usable step.
  if (span < 1) {
    const double d = (1 - span) / 2;
    A -= d;
    B += d;
    span = B - A;
  }
  if (std::isnan(A) || std::isnan(B) || std::isnan(span)) return;
  // Picks the smallest multiplier whose step count stays within n. For a = -1, b = 3 and n = 7 the
  // span is 40000 and unit 100; multiplier 50 gives 9, 100 gives 5, so the step is 10000 and the
  // ticks run from -2 to 4.
  const double unit = std::pow(10.0, std::trunc(std::log10(span)) - 2);
  static const double kMultipliers[] = {1, 2, 2.5, 5, 10, 20, 25, 50, 100, 200, 250, 500};
  double step = unit * kMultipliers[11];
  for (double m : kMultipliers) {
    if (n >= std::trunc(span / (unit * m)) + 1) {
      step = unit * m;
      break;
    }
  }
  // One step below the first multiple at or above A, so the lowest tick lies strictly under the
  // data.
  const double first = (std::ceil(A / step) - 1) * step;
  for (int k = 0; k < 101; ++k) {
    const double t = first + k * step;
    ticks_.push_back(t / 10000);
    if (t > B) break;
  }
}

int CCChartOverlay::ValueToY(double v) const {
  const int h = rect_.Height();
  // With top_ 4, bottom_ -2 and 300 rows, the value 1 lies 150 rows down. Without height or span
  // the middle row avoids dividing by zero.
  if (h > 0 && std::fabs(top_ - bottom_) > 1e-4)
    return static_cast<int>(std::trunc((top_ - v) / (top_ - bottom_) * h)) + rect_.top;
  return (rect_.top + rect_.bottom) / 2;
}

int CCChartOverlay::TimeToX(int64_t t) const {
  if (!context_) return 0;
  return context_->IndexToX(context_->TimeToIndex(t));
}

void CCChartOverlay::Draw(gfx::CDC* dc) {
  DrawAxis(dc);
  DrawLines(dc);
}

void CCChartOverlay::DrawAxis(gfx::CDC* dc) {
  if (ticks_.empty()) return;
  const ChartColors& colors = ChartColors::Get();
  gfx::CPen pen(gfx::PS_SOLID, 1, colors.Color("line"));
  gfx::CPen* oldPen = dc->SelectObject(&pen);
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  dc->SetTextColor(colors.Color("text"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  char buf[32];
  // The topmost tick gets neither line nor label.
  for (size_t i = 0; i + 1 < ticks_.size(); ++i) {
    const int y = ValueToY(ticks_[i]);
    dc->MoveTo(rect_.left + 1, y);
    dc->LineTo(rect_.right, y);
    std::snprintf(buf, sizeof buf, decimals_ == 1 ? "%.01f%%" : "%.02f%%", ticks_[i]);
    const gfx::CSize size = dc->GetTextExtent(std::string_view(buf));
    gfx::CRect box(rect_.left - 6 - size.cx, y + 8 - size.cy, rect_.left - 6, y + 8);
    if (i == 0) box = gfx::CRect(box.left, y + 2, box.right, y + 2 + size.cy);
    dc->DrawText(std::string_view(buf), &box, gfx::DT_RIGHT | gfx::DT_SINGLELINE);
  }
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
  dc->SelectObject(oldPen);
}

void CCChartOverlay::DrawLines(gfx::CDC* dc) {
  if (!context_) return;
  const ChartColors& colors = ChartColors::Get();
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_txt_11"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  int k = 0;
  for (const CompareSeries& s : context_->GetCompareList()) {
    // The chart's own instrument takes colour 0 wherever it stands; k still advances, so the
    // others are coloured by list position.
    const gfx::COLORREF color = colors.LineColor(s.goodsId == context_->GetGoodsId() ? 0 : k);
    ++k;
    gfx::CPen pen(gfx::PS_SOLID, 1, color);
    gfx::CPen* oldPen = dc->SelectObject(&pen);
    int x = 0, y = 0;
    for (size_t i = 0; i < s.points.size(); ++i) {
      x = TimeToX(s.points[i].time);
      y = ValueToY(s.points[i].value);
      if (i == 0) dc->MoveTo(x, y);
      else dc->LineTo(x, y);
    }
    if (!s.points.empty()) {
      // x and y still hold the last point; an instrument the manager does not return keeps its
      // line but gets no label.
      if (IGoods* g = CGoodsManagerNew::GetInstance().GetGoods(s.goodsId, 0)) {
        const std::string code = g->GetCode();
        const gfx::CSize size = dc->GetTextExtent(std::string_view(code));
        gfx::CRect box(x + 1, y - size.cy / 2 - 1, x + size.cx + 2, y + size.cy / 2 + 1);
        dc->SetTextColor(color);
        dc->DrawText(std::string_view(code), &box, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
        gfx::CBrush frame(color);
        dc->FrameRect(box, &frame);
      }
    }
    dc->SelectObject(oldPen);
  }
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

}  // namespace chart
