// What a pane draws: background, value axis, head labels, price bars, high/low marks,
// crosshair and price tips. The indicator results are in PaneResults.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/ChartHooks.h"
#include "chart/Layers.h"
#include "formula/runtime/ResultSet.h"

namespace chart {

namespace {

// Keeps a pen selected for the length of a scope, so that an early return cannot leave the device
// context holding a pen that is gone. The pen lives inside the object, so the object has to stay
// in scope for as long as lines are drawn with it.
struct PenScope {
  PenScope(gfx::CDC* dc, int style, int width, gfx::COLORREF color) : dc(dc), pen(style, width, color) {
    old = dc->SelectObject(&pen);
  }
  // The body of a destructor runs before the members are destroyed, so the old pen is back in
  // place by the time the member pen is deleted.
  ~PenScope() { dc->SelectObject(old); }
  gfx::CDC* dc;
  gfx::CPen pen;
  gfx::CPen* old;
};

}  // namespace

// The flag is a function-local static handed out by reference: callers set it through the
// reference, and one value holds for all charts. DrawMain reads it at every draw.
bool& CChartEx::OhlcBars() {
  static bool ohlc = false;
  return ohlc;
}

// Draws the layers of the list from the bottom up. The top layer is not among them: it is drawn by
// DrawTopLayer alone, so it can be repainted without the bars.
void CChartEx::DrawLayers(gfx::CDC* dc) {
  DrawBaseLayer(dc);
  DrawDataLayer(dc);
}

// The base is the first entry of the list. The test for an empty list is needed here because
// front() on an empty vector is undefined.
void CChartEx::DrawBaseLayer(gfx::CDC* dc) {
  if (!context_ || !visible_ || layers_.empty()) return;
  layers_.front()->Draw(dc);
}

void CChartEx::DrawDataLayer(gfx::CDC* dc) {
  if (!context_ || !visible_) return;
  // Starts at 1, as entry 0 belongs to DrawBaseLayer. With an empty list or a single layer the
  // loop does not run, so no separate test is needed.
  for (size_t i = 1; i < layers_.size(); ++i) layers_[i]->Draw(dc);
}

// Draws the top layer with an optional repaint area. The area is only lent: paintArea_ points to
// it while Draw runs and is cleared afterwards, so InPaint never sees a region from an earlier
// paint.
void CChartEx::DrawTopLayer(gfx::CDC* dc, const gfx::CRgn* area) {
  if (!top_) return;
  paintArea_ = area;
  top_->Draw(dc);
  paintArea_ = nullptr;
}

// With no area set, everything counts as inside, so code that asks here draws in full when it is
// called outside DrawTopLayer.
bool CChartEx::InPaint(const gfx::CRect& r) const { return !paintArea_ || paintArea_->RectInRegion(r); }

// Turns the crosshair's index into the bar whose values are shown. With 200 bars, -1 gives 199,
// and so does 50 while the price display is off. With no bars at all the result is -1. The context
// must be set, as it is read on either path.
int CChartEx::HeadIndex(int index) const {
  // The crosshair's bar stays set when the crosshair goes off: the values then follow the newest.
  return index < 0 || !context_->GetShowPrice() ? context_->GetBarCount() - 1 : index;
}

void CChartEx::BandLabels(int index, std::vector<BandLabel>* out) const {
  std::vector<std::wstring> texts;
  // Values of lines the pane does not draw would name nothing on the chart.
  if (!IsMainPane() || showOutputs_) GetLineLabels(texts, HeadIndex(index));
  const ChartColors& colors = ChartColors::Get();
  out->clear();
  for (size_t i = 0; i < texts.size(); ++i) {
    const bool styled = i < settings_.styles.size();
    if (texts[i].empty() || (styled && !settings_.styles[i].enable)) continue;
    // The text is moved out of the local list, which is fine only because the test for an empty
    // text has already been made. Lines beyond the stored styles fall back to the colour table.
    out->push_back({std::move(texts[i]), styled ? colors.StyledLineColor(static_cast<int>(i), settings_.styles[i].colorValue)
                                                : colors.LineColor(static_cast<int>(i))});
  }
}

void CChartEx::DrawBackground(gfx::CDC*) {
  // The block fills the canvas with the chart background; panes add no image of their own.
}

// The main pane and overlay indicators are read against axis1_, other panes against axis2_.
void CChartEx::DrawAxis(gfx::CDC* dc) {
  if (IsOverlayIndicator() || IsMainPane()) axis1_.Draw(dc);
  else axis2_.Draw(dc);
}

// The labels have two ways to the screen. If there is a head, it receives them as data and nothing
// is painted here; otherwise they are painted on the canvas as a title band.
void CChartEx::UpdateHeadLabels(gfx::CDC* dc, int index) {
  if (!showTitle_ || !context_ || !dc) return;
  if (head_) HandHeadLabels(index);
  else DrawTitleBand(dc, index);
}

// Refreshes the labels without a device context, which is possible only when a head takes them. A
// pane that paints its own band has to go through UpdateHeadLabels instead.
void CChartEx::RefreshHead() {
  if (showTitle_ && context_ && head_) HandHeadLabels(context_->GetCrossIndex());
}

// Passes the labels and a matching set of styles to the head. Both callers have checked that the
// context and the head exist; this method does not check again.
void CChartEx::HandHeadLabels(int index) {
  std::vector<std::wstring> labels;
  // Values of lines the pane does not draw would name nothing on the chart.
  if (!IsMainPane() || showOutputs_) GetLineLabels(labels, HeadIndex(index));
  // The labels take the colours the lines are drawn in.
  IndicatorSettingsModel shown = settings_;
  for (size_t i = 0; i < shown.styles.size(); ++i)
    shown.styles[i].colorValue = ChartColors::Get().StyledLineColor(static_cast<int>(i), shown.styles[i].colorValue);
  // Runs only when the pane has no styles at all, and then makes one enabled style for each label.
  // The test looks at settings_ because shown.styles grows in the loop. With two stored styles and
  // three labels, nothing is added for the third.
  for (size_t i = shown.styles.size(); settings_.styles.empty() && i < labels.size(); ++i) {
    IndStyleModel style;
    style.enable = true;
    // Only the lower 24 bits, the colour itself, go into the style.
    style.colorValue = ChartColors::Get().LineColor(static_cast<int>(i)) & 0xFFFFFF;
    shown.styles.push_back(style);
  }
  head_->UpdateLineLabels(shown, labels);
}

// Paints the title and as many labels as fit, from left to right, and records in bandShown_ what
// was placed where. Positions come from measured widths alone, so a partial repaint arrives at the
// same layout as a full one.
void CChartEx::DrawTitleBand(gfx::CDC* dc, int index) {
  const ChartColors& colors = ChartColors::Get();
  // The title band is repainted whole each time, so both layers may call this.
  const gfx::CRect band = TitleBandRect();
  dc->FillSolidRect(band, colors.Color("x_chart_background"));
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_txt_12"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  int x = band.left + 6;
  // A reference to the member, so the record is filled in as the band is laid out. It may hold
  // more labels than positions: xs gets entries only for labels that fitted.
  BandShown& shown = bandShown_;
  shown.title = name_ == L"MA" ? L"SMA" : name_;
  dc->SetTextColor(colors.Color("title"));
  gfx::CRect r(x, band.top, band.right, band.bottom);
  // Text outside the area a tick repaints is left as it stands: it is the costly part.
  if (InPaint(r)) dc->DrawText(std::wstring_view(shown.title), &r, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  // Measured even when the title itself was not drawn, since the labels after it depend on its
  // width.
  x += dc->GetTextExtent(std::wstring_view(shown.title)).cx + 12;
  BandLabels(index, &shown.labels);
  shown.xs.clear();
  for (const BandLabel& label : shown.labels) {
    const int w = dc->GetTextExtent(std::wstring_view(label.text)).cx;
    // Ends at the first label that does not fit, and does not try shorter ones behind it. With the
    // right edge at 300 and x at 250, a label 60 wide would reach 310, so the loop stops.
    if (x + w > band.right) break;
    shown.xs.push_back(x);
    dc->SetTextColor(label.color);
    gfx::CRect lr(x, band.top, x + w + 2, band.bottom);
    if (InPaint(lr)) dc->DrawText(std::wstring_view(label.text), &lr, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    x += w + 12;
  }
  // The end includes the gap of 12 pixels after the last text placed.
  shown.end = x;
  shown.valid = true;
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

// Draws the indicator results first, then the bars over them, then the high and low marks on top.
// A change of this order changes what covers what.
void CChartEx::DrawMain(gfx::CDC* dc) {
  if ((!IsMainPane() || showOutputs_)) {
    // The result is read only under this mutex, and DrawOutputs and DrawElements rely on it being
    // held here. The bars below are drawn after it is released.
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->result && state_->result->GetTag() == 0) {
      DrawOutputs(dc);
      DrawElements(dc);
    }
  }
  if (IsMainPane() || IsOverlayIndicator()) {
    // The line type chosen for the chart counts only in the main pane; an overlay indicator gets
    // type 0 and with it solid candles.
    const int type = IsMainPane() ? context_->GetKLineType() : 0;
    // The OHLC flag goes before the type, even before type 5, which otherwise draws no bars. It
    // has no effect while the period is 0 or less.
    if (OhlcBars() && context_->GetPeriod() > 0) DrawOhlcBars(dc);
    else switch (type) {
      case 3: DrawCloseArea(dc); break;
      case 5: break;
      case 6: DrawCandles(dc, true); break;
      default: DrawCandles(dc, false); break;
    }
  }
  if (IsMainPane()) DrawHighLowMarks(dc);
}

// Decides the colour of a bar. If open and close are equal, the close before decides: open and
// close 10 after a close of 10.5 is falling. Without a previous bar the bar's own open stands in,
// which equals the close, so the result is not falling.
bool CChartEx::IsFalling(int i) const {
  const auto b = context_->GetBar(i);
  if (!b) return false;
  if (b->open > b->close) return true;
  if (b->open < b->close) return false;
  const double prev = i > 0 && context_->GetBar(i - 1) ? context_->GetBar(i - 1)->close : b->open;
  return b->close < prev;
}

// Both ranges are half open: the begin belongs to them, the end does not. The element drawing uses
// this as its guard before it asks for the position of a bar.
bool CChartEx::IsVisibleBar(int i) const {
  return i >= context_->GetVisibleBegin() && i < context_->GetVisibleEnd() && i >= context_->GetDataBegin() &&
         i < context_->GetBarCount();
}

// Draws one candle per visible bar. The hollow form frames rising bodies and fills falling ones,
// and judges by open and close alone, so a bar with equal open and close is framed as rising.
void CChartEx::DrawCandles(gfx::CDC* dc, bool hollow) {
  const ChartColors& colors = ChartColors::Get();
  const gfx::COLORREF up = colors.Up(), down = colors.Down();
  const double barWidth = context_->GetBarWidth();
  // Half the body, cut to whole pixels: a bar width of 8 gives 2, and the body is 2 * 2 + 1 = 5
  // pixels wide. Below a width of 2.75 it is 0.
  const int h = static_cast<int>(barWidth / 2.75);
  const auto& bars = context_->GetBars();
  // The visible range may reach past the data on both sides, and the bars are indexed directly
  // below, so the range is cut to what exists.
  const int begin = std::max(context_->GetVisibleBegin(), context_->GetDataBegin());
  const int end = std::min(context_->GetVisibleEnd(), context_->GetBarCount());
  if (h == 0 && !hollow) {
    DrawDenseCandles(dc, begin, end);
    return;
  }
  // A repaint of a few columns draws only the candles in them.
  gfx::CRect clip;
  dc->GetClipBox(&clip);
  for (int i = begin; i < end; ++i) {
    const KData& b = bars[i];
    const int x = context_->IndexToX(i, barWidth);
    // Positions grow with the index, so the first solid candle that would cross the right edge
    // ends the loop. Hollow candles are not cut here.
    if (!hollow && x + h > rect_.right) break;
    if (x + h < clip.left || x - h >= clip.right) continue;
    const bool falling = hollow ? b.open > b.close : IsFalling(i);
    const gfx::COLORREF color = falling ? down : up;
    const int yo = ValueToYClamped(b.open), yc = ValueToYClamped(b.close);
    const int yh = ValueToYClamped(b.high), yl = ValueToYClamped(b.low);
    // Wicks and bodies are filled rectangles on whole pixels.
    const int bodyTop = std::min(yo, yc), bodyBottom = std::max(yo, yc) + 1;
    // Only falling bars of the hollow form come here, since solid candles of this width went to
    // DrawDenseCandles. The tests on high and low make sure that the single column covers the same
    // rows as the three parts would.
    if (h == 0 && !(hollow && !falling) && yh <= bodyTop && bodyBottom <= yl + 1) {
      // A body no wider than its wick: the three parts are one column, drawn at once (thousands
      // of bars on a screen).
      dc->FillSolidRect(gfx::CRect(x, yh, x + 1, yl + 1), color);
      continue;
    }
    // The wicks stop at the body instead of running through it, as a line would otherwise show
    // inside a hollow candle.
    dc->FillSolidRect(gfx::CRect(x, yh, x + 1, bodyTop), color);
    dc->FillSolidRect(gfx::CRect(x, bodyBottom, x + 1, yl + 1), color);
    const gfx::CRect body(x - h, bodyTop, x + h + 1, bodyBottom);
    if (hollow && !falling) {
      gfx::CBrush frame(color);
      dc->FrameRect(body, &frame);
    } else {
      dc->FillSolidRect(body, color);
    }
  }
}

void CChartEx::DrawDenseCandles(gfx::CDC* dc, int begin, int end) {
  // Candles no wider than a pixel: each is one column from its high (or body) to its low, and
  // several bars share a column. Drawn newest first, each bar writes only the rows no newer bar
  // of its column has written: the picture of drawing them oldest first, each pixel written once.
  const ChartColors& colors = ChartColors::Get();
  const double barWidth = context_->GetBarWidth();
  const gfx::COLORREF up = colors.Up(), down = colors.Down();
  const auto& bars = context_->GetBars();
  // Finds the first bar past the right edge, because the main loop runs backwards and must start
  // at the newest bar that is drawn.
  int last = begin;
  while (last < end && context_->IndexToX(last, barWidth) <= rect_.right) ++last;
  std::vector<std::pair<int, int>> covered;  // rows [top, bottom) of the column, sorted, disjoint
  int column = 0;
  gfx::CRect clip;
  dc->GetClipBox(&clip);
  for (int i = last - 1; i >= begin; --i) {
    const KData& b = bars[i];
    const int x = context_->IndexToX(i, barWidth);
    // A new column starts with nothing covered. The first bar is tested by its index, as the
    // starting value 0 of column could also be a real position.
    if (i == last - 1 || x != column) {
      covered.clear();
      column = x;
    }
    if (x < clip.left || x >= clip.right) continue;
    const int yo = ValueToYClamped(b.open), yc = ValueToYClamped(b.close);
    const int yh = ValueToYClamped(b.high), yl = ValueToYClamped(b.low);
    const int bodyTop = std::min(yo, yc), bodyBottom = std::max(yo, yc) + 1;
    // Wick above, body, wick below: any of the wicks may be empty, the body never is.
    const int top = std::min(yh, bodyTop), bottom = std::max(yl + 1, bodyBottom);
    const gfx::COLORREF color = IsFalling(i) ? down : up;
    // Walks down through the gaps between the covered rows. With rows 10 to 20 covered, a bar from
    // 5 to 25 fills 5 to 10, jumps to 20, and the line after the loop fills 20 to 25.
    int from = top;
    for (const auto& [coveredTop, coveredBottom] : covered) {
      if (coveredBottom <= from) continue;
      if (coveredTop >= bottom) break;
      if (coveredTop > from) dc->FillSolidRect(gfx::CRect(x, from, x + 1, coveredTop), color);
      from = std::max(from, coveredBottom);
    }
    if (from < bottom) dc->FillSolidRect(gfx::CRect(x, from, x + 1, bottom), color);
    // Joined into the rows already covered.
    auto at = std::lower_bound(covered.begin(), covered.end(), std::make_pair(top, bottom));
    at = covered.insert(at, {top, bottom});
    // The range before the new one may overlap or touch it, so joining starts one step earlier.
    if (at != covered.begin()) --at;
    while (at + 1 != covered.end()) {
      if ((at + 1)->first <= at->second) {
        at->second = std::max(at->second, (at + 1)->second);
        // Erasing behind the iterator leaves it valid in a vector, so the loop can go on and join
        // the next range as well.
        covered.erase(at + 1);
      } else if ((at + 1)->first > bottom) {
        break;
      } else {
        // The earlier range does not reach the new one, so step on to the new one and try to join
        // from there.
        ++at;
      }
    }
  }
}

// Draws each bar as a vertical line from high to low, with a tick to the left for the open and one
// to the right for the close.
void CChartEx::DrawOhlcBars(gfx::CDC* dc) {
  const ChartColors& colors = ChartColors::Get();
  const double barWidth = context_->GetBarWidth();
  // The tick length leaves room between neighbours: a bar width of 12 gives 4. At widths of 4 and
  // less it is 0, and then only the vertical line is left to see.
  const int t = std::max(0, static_cast<int>(barWidth / 2 - 2));
  const auto& bars = context_->GetBars();
  const int begin = std::max(context_->GetVisibleBegin(), context_->GetDataBegin());
  const int end = std::min(context_->GetVisibleEnd(), context_->GetBarCount());
  for (int i = begin; i < end; ++i) {
    const KData& b = bars[i];
    const int x = context_->IndexToX(i, barWidth);
    if (x + t > rect_.right) break;
    const gfx::COLORREF color = IsFalling(i) ? colors.Down() : colors.Up();
    const int yh = ValueToYClamped(b.high), yl = ValueToYClamped(b.low);
    const int yo = ValueToYClamped(b.open), yc = ValueToYClamped(b.close);
    dc->FillSolidRect(gfx::CRect(x, std::min(yh, yl), x + 1, std::max(yh, yl) + 1), color);
    dc->FillSolidRect(gfx::CRect(x, yc, x + t + 1, yc + 1), color);
    dc->FillSolidRect(gfx::CRect(x - t, yo, x, yo + 1), color);
  }
}

// Fills the area below the closes and draws the line of closes over it. One list of points serves
// both: the closes, with a point on the bottom edge at each end to close the shape.
void CChartEx::DrawCloseArea(gfx::CDC* dc) {
  const ChartColors& colors = ChartColors::Get();
  const gfx::COLORREF c1 = colors.Color("x_line_shade_1"), c2 = colors.Color("x_line_shade_2");
  const double barWidth = context_->GetBarWidth();
  std::vector<gfx::PointF> points;
  const auto& bars = context_->GetBars();
  const int begin = std::max(context_->GetVisibleBegin(), context_->GetDataBegin());
  const int end = std::min(context_->GetVisibleEnd(), context_->GetBarCount());
  float minY = static_cast<float>(rect_.bottom);
  for (int i = begin; i < end; ++i) {
    const float x = static_cast<float>(context_->IndexToX(i, barWidth));
    if (points.empty()) points.push_back({x, static_cast<float>(rect_.bottom)});
    const float y = static_cast<float>(axis1_.ValueToPos(bars[i].close, true));
    // The highest point of the line, that is the smallest y, is where the gradient begins.
    minY = std::min(minY, y);
    points.push_back({x, y});
  }
  if (points.empty()) return;
  points.push_back({points.back().X, static_cast<float>(rect_.bottom)});
  const bool aa = dc->SetAntialias(true);
  gfx::CBrush fill;
  fill.CreateLinearGradient({static_cast<float>(rect_.left), minY}, (38u << 24) | (c1 & 0xFFFFFF),
                            {static_cast<float>(rect_.left), static_cast<float>(rect_.bottom)}, c2 & 0xFFFFFF);
  // Without the null pen the polygon would be outlined, sides and bottom edge included.
  gfx::CPen none(gfx::PS_NULL, 0, 0);
  gfx::CPen* oldPen = dc->SelectObject(&none);
  gfx::CBrush* oldBrush = dc->SelectObject(&fill);
  dc->Polygon(points.data(), static_cast<int>(points.size()));
  dc->SelectObject(oldBrush);
  if (points.size() > 2) {
    gfx::CPen line;
    const float dash[] = {0};
    line.CreateDashPen(c1, 1.5f, std::span<const float>(dash, 0));
    dc->SelectObject(&line);
    // Leaves out the first and the last point, which lie on the bottom edge, so only the closes
    // are joined.
    dc->Polyline(points.data() + 1, static_cast<int>(points.size()) - 2);
  }
  dc->SelectObject(oldPen);
  dc->SetAntialias(aa);
}

// Writes the highest and lowest price beside their bars, each with a short line to the text. A
// negative index means there is no such bar, and then neither mark is drawn.
void CChartEx::DrawHighLowMarks(gfx::CDC* dc) {
  if (!context_->GetShowHighLow() || highIndex_ < 0 || lowIndex_ < 0) return;
  const ChartColors& colors = ChartColors::Get();
  const gfx::COLORREF color = colors.Color("valueexplain");
  PenScope pen(dc, gfx::PS_SOLID, 1, color);
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  dc->SetTextColor(color);
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  int decimals = Decimals();
  if (decimals < 1 || decimals > 5) decimals = 2;
  char format[8], buf[64];
  // Builds the number format from the digits: 2 gives "%.02f", which prints two decimals. The
  // limit to 1 to 5 above keeps it to one digit, so it fits the buffer.
  std::snprintf(format, sizeof format, "%%.0%df", decimals);
  gfx::CRect clip;
  dc->GetClipBox(&clip);
  auto mark = [&](int index, double price, bool high) {
    const int x = context_->IndexToX(index), y = ValueToYClamped(price);
    std::snprintf(buf, sizeof buf, format, price);
    const gfx::CSize size = dc->GetTextExtent(std::string_view(buf));
    // Turns the text to the left if it would reach the right margin. With the limit at 800, x at
    // 770 and a text 40 wide, 815 is too far, so the text starts at 725.
    const bool mirror = x + 5 + size.cx >= rect_.right - marginRight_;
    const int tx = mirror ? x - 5 - size.cx : x + 5;
    const int ty = high ? y + 8 : y - size.cy;
    // The line ends at half the height of the text, on the side that faces the bar.
    const gfx::CPoint end(mirror ? x - 5 : x + 5, high ? y + 8 + size.cy / 2 : y - size.cy / 2);
    gfx::CRect r(tx, ty, tx + size.cx, ty + size.cy);
    // A repaint of a few columns elsewhere leaves the mark alone: its text is the costly part.
    gfx::CRect reach(std::min({x, end.x, tx}), std::min({y, end.y, ty}), std::max({x, end.x, int(r.right)}) + 1,
                     std::max({y, end.y, int(r.bottom)}) + 1);
    if (gfx::CRect both; !both.IntersectRect(reach, clip)) return;
    dc->MoveTo(x, y);
    dc->LineTo(end);
    dc->DrawText(std::string_view(buf), &r, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  };
  mark(highIndex_, context_->GetHigh(highIndex_), true);
  mark(lowIndex_, context_->GetLow(lowIndex_), false);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

// The frame is drawn after the fill, on the same rectangle, so it lies over the edge of the fill.
void CChartEx::DrawBoxRect(gfx::CDC* dc, int l, int t, int r, int b, gfx::COLORREF fill, gfx::COLORREF frame) {
  dc->FillSolidRect(gfx::CRect(l, t, r, b), fill);
  gfx::CBrush brush(frame);
  dc->FrameRect(gfx::CRect(l, t, r, b), &brush);
}

// Draws the crosshair's two lines. The vertical one is held within the margins and always drawn;
// the horizontal one is drawn only if y lies inside the pane, so a pane the pointer is not in
// still shows the bar's line.
void CChartEx::DrawCross(gfx::CDC* dc, int x, int y) {
  const ChartColors& colors = ChartColors::Get();
  const int left = rect_.left + marginLeft_, right = rect_.right - marginRight_;
  const int top = rect_.top + (showTitle_ ? titleHeight_ : 0), bottom = rect_.bottom;
  // std::clamp requires left to be no greater than right, so the margins must fit into the pane's
  // width.
  x = std::clamp(x, left, right);
  PenScope pen(dc, gfx::PS_DOT, 1, colors.Color("color_chart_cross_line"));
  dc->MoveTo(x, top + 1);
  dc->LineTo(x, bottom);
  if (top < y && y < bottom) {
    dc->MoveTo(left + 1, y);
    dc->LineTo(right - 1, y);
  }
}

void CChartEx::DrawPriceTip(gfx::CDC* dc, int y, double value) {
  if (!context_ || !context_->GetShowPrice() || context_->GetBarCount() == 0) return;
  const int top = rect_.top + titleHeight_, bottom = rect_.bottom;
  if (!(top < y && y < bottom)) return;
  const CAxeY& axis = IsMainPane() ? axis1_ : axis2_;
  // A pixel row covers a range of values. If the given value falls on this very row it is shown
  // exactly; otherwise the value of the row is computed back from the axis.
  const double shown = static_cast<int>(axis.ValueToPos(value, false)) == y ? value : axis.PosToValue(y);
  char buf[64];
  // The axis supplies the printf format, which has to take exactly one double.
  std::snprintf(buf, sizeof buf, axis.GetLabelFormat().c_str(), shown);
  const gfx::CRect& ar = axis.GetRect();
  gfx::CRect box(ar.right + 4, y - 9, ar.right + marginRight_ - 2, y + 9);
  // The box is moved, not cut, so it stays 18 pixels high at both edges. With the axis ending at
  // 500 and y at 495, 486 to 504 becomes 482 to 500.
  if (box.top < rect_.top) box = gfx::CRect(box.left, rect_.top, box.right, rect_.top + 18);
  if (box.bottom > ar.bottom) box = gfx::CRect(box.left, ar.bottom - 18, box.right, ar.bottom);
  const ChartColors& colors = ChartColors::Get();
  DrawBoxRect(dc, box.left, box.top, box.right, box.bottom, colors.Color("tips_background"), colors.Color("line"));
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  dc->SetTextColor(colors.Color("text"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  dc->DrawText(std::string_view(buf), &box, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

}  // namespace chart
