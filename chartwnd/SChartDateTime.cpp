/*
 * Paints a strip of ready-made time labels with tick marks and, over them, a boxed time for the
 * bar under the crosshair. Labels arrive already in the strip's own coordinates, while the tip
 * asks the context for the bar's position and shifts it by offset_.
 */
#include "chartwnd/SChartDateTime.h"

#include <algorithm>

#include "chart/BarText.h"
#include "chart/ChartContext.h"
#include "chartwnd/ChartPaint.h"
#include "platform/kit/IRenderTarget.h"

using chartwnd::ChartColor;

void SChartDateTime::OnPaint(kit::IRenderTarget* rt) {
  kit::CRect r = GetWindowRect();
  if (r.IsRectEmpty()) return;
  rt->FillSolidRect(r, ChartColor("x_background"));
  rt->DrawLine({r.left, r.top}, {r.right, r.top}, ChartColor("color_line"));
  if (labels_.empty() || !context_) return;
  r.top += 1;
  r.right -= 1;
  kit::FontDesc font = GetFont();
  const kit::COLORREF text = ChartColor("x_text_medium");
  // Label positions are relative to the control; the render target to the host.
  // Each text stands centred under the tick of the bar whose time it names.
  for (size_t i = 0; i < labels_.size(); ++i) {
    const chart::AxisLabel& label = labels_[i];
    const int w = rt->MeasureText(label.text, font).cx;
    const int x = r.left + label.x;
    // A label near the left edge is pushed inward: a text 40 wide at label.x 10 starts at r.left +
    // 1, not at r.left - 10. One that would cross the right edge is left out whole.
    const int left = std::max<int>(r.left + 1, x - w / 2);
    if (left + w > r.right) continue;
    if (i > 0) rt->DrawLine({x, r.top}, {x, r.top + 4}, text);
    rt->DrawText(label.text, kit::CRect(left, r.top + 4, left + w + 1, r.bottom), kit::DT_LEFT | kit::DT_SINGLELINE,
                 font, text);
  }
  if (!context_->GetShowPrice()) return;
  // The cross index wins when there is one; otherwise the hovered bar is used, and no tip is drawn
  // if GetBar finds none.
  const int index = context_->GetCrossIndex() >= 0 ? context_->GetCrossIndex() : context_->GetHoverIndex();
  const KData* bar = context_->GetBar(index);
  if (!bar) return;
  const std::wstring tip = chart::GetTimeText(*bar);
  kit::FontDesc tipFont = font;
  tipFont.size = 12;
  const int w = rt->MeasureText(tip, tipFont).cx;
  const int x = GetWindowRect().left + offset_ + context_->IndexToX(index);
  kit::CRect box = GetWindowRect();
  box.left = x - w / 2 - 8;
  box.right = x + w / 2 + 8;
  rt->FillSolidRect(box, ChartColor("color_price_tips_bg"));
  rt->DrawRectangle(box, ChartColor("color_chart_cross_line"));
  rt->DrawText(tip, box, kit::DT_CENTER | kit::DT_VCENTER | kit::DT_SINGLELINE, tipFont, ChartColor("x_text_normal"));
}
