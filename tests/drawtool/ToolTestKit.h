// What the drawing-tool tests share: a chart stand-in with fixed arithmetic (FakePanel) and a
// sink that keeps a figure as numbers (RecordingSink), so the geometry of every kind is read as
// a table of lines and labels.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "drawtool/FigureSink.h"
#include "drawtool/IDrawToolsPanel.h"

namespace drawtest {

// A chart of `count` bars: bar i is `barWidth` px wide with its middle at L + w*(i + 0.5) + 1;
// price p is at y = top + (priceTop - p) * pxPerPrice; bar keys are keyBase + 60 * i.
class FakePanel : public IDrawToolsPanel {
 public:
  gfx::CRect chart{0, 0, 800, 400};
  double barWidth = 10;
  int count = 80;
  double priceTop = 2.0;
  double pxPerPrice = 400;
  int64_t keyBase = 1765500000;
  // Filled by the test and independent of count: a bar without an entry reads as 0.0 through
  // Value.
  std::vector<double> open, high, low, close;
  win::HWND hwnd = nullptr;
  int goodsId = 0;
  std::wstring period = L"min5";
  // Counts calls that switch clipping on and off alike, while clipped keeps the last state asked
  // for.
  int clipCalls = 0;
  bool clipped = false;
  int toolbarNotes = 0;

  // The result is clamped to the nearest bar, so -1 comes back only without bars or with an empty
  // chart. With the defaults x = 36 gives int(35 / 10) = 3, x = -50 gives 0 and x = 900 gives 79.
  int XToBarIndex(int x) override {
    if (count == 0 || chart.IsRectEmpty()) return -1;
    const int i = static_cast<int>((x - chart.left - 1) / barWidth);
    return i < 0 ? 0 : i >= count ? count - 1 : i;
  }
  // Unlike XToBarIndex this does not clamp: with the defaults bar 3 is at 36, index -1 at -4 and
  // index 80 at 806, outside the chart.
  int BarIndexToX(int index) override { return chart.left + static_cast<int>(barWidth * (index + 0.5)) + 1; }
  double YToPrice(int y) override { return priceTop - (y - chart.top) / pxPerPrice; }
  // Rounds to the nearest pixel, which is 0.0025 of price with the defaults. Price 1.5 gives y =
  // 200 and YToPrice returns 1.5, but 1.999 lands on y = 0 and comes back as 2.0.
  int PriceToY(double price) override {
    return chart.top + static_cast<int>(std::lround((priceTop - price) * pxPerPrice));
  }
  int64_t XToBarKey(int x) override {
    const int i = XToBarIndex(x);
    return i < 0 ? -1 : keyBase + 60 * int64_t(i);
  }
  // Finds the first bar whose key is not below the given one: keyBase + 90 falls between bars 1
  // and 2 and gives bar 2, x = 26 with the defaults. An earlier key gives bar 0.
  int BarKeyToX(int64_t key) override {
    for (int i = 0; i < count; ++i)
      if (keyBase + 60 * int64_t(i) >= key) return BarIndexToX(i);
    // A key after the last bar, or a chart without bars, lands one bar left of the first, at x =
    // -4 with the defaults.
    return BarIndexToX(-1);
  }
  double GetBarOpen(int i) override { return Value(open, i); }
  double GetBarHigh(int i) override { return Value(high, i); }
  double GetBarLow(int i) override { return Value(low, i); }
  double GetBarClose(int i) override { return Value(close, i); }
  double GetBarValue(int) override { return 0.0; }
  win::HWND GetHwnd() override { return hwnd; }
  gfx::CRect GetChartRect() override { return chart; }
  double GetBarWidth() override { return barWidth; }
  int GetGoodsId() override { return goodsId; }
  bool IsBarRangeValid(int first, int last) override { return first >= 0 && last < count; }
  void ClipCursorToChart(bool on) override {
    ++clipCalls;
    clipped = on;
  }
  void NotifyToolbar() override { ++toolbarNotes; }
  std::wstring GetPeriodName() override { return period; }

 private:
  static double Value(const std::vector<double>& v, int i) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : 0.0;
  }
};

// Text extents: 7 px a character, 14 px high; wrapped text at `width` per line.
class RecordingSink : public IFigureSink {
 public:
  struct Stroke {
    gfx::CPoint a, b;
    FigurePen pen;
    // Compares both ends in order and the pen, so the same segment drawn from b to a is a
    // different stroke.
    bool operator==(const Stroke&) const = default;
  };
  struct Label {
    std::wstring text;
    gfx::CRect rect;
    unsigned format;
  };
  // Each kind of call has its own list, so order is kept within a kind but not between, say, a
  // line and a label.
  std::vector<Stroke> lines;
  std::vector<std::vector<gfx::CPoint>> polylines;
  std::vector<gfx::CRect> ellipses;
  struct ArcCall {
    gfx::CRect box;
    gfx::CPoint start, end;
  };
  std::vector<ArcCall> arcs;
  std::vector<Label> labels;
  std::vector<gfx::CRect> fills;
  int arrows = 0;

  void Line(gfx::CPoint a, gfx::CPoint b, FigurePen pen) override { lines.push_back({a, b, pen}); }
  void Polyline(std::span<const gfx::CPoint> points, FigurePen) override {
    // The span does not own its points, so they are copied to outlive the call.
    polylines.emplace_back(points.begin(), points.end());
  }
  void Ellipse(const gfx::CRect& box, FigurePen) override { ellipses.push_back(box); }
  void Arc(const gfx::CRect& box, gfx::CPoint start, gfx::CPoint end, FigurePen) override {
    arcs.push_back({box, start, end});
  }
  void Text(const std::wstring& text, const gfx::CRect& rect, unsigned format, std::optional<gfx::COLORREF>,
            FigureFont) override {
    labels.push_back({text, rect, format});
  }
  gfx::CSize MeasureText(const std::wstring& text, FigureFont) override {
    return gfx::CSize(7 * static_cast<int>(text.size()), 14);
  }
  // The line count is rounded up, so width must not be zero. Twenty characters at width 50 make
  // 140 px: 50 wide, (140 + 49) / 50 = 3 lines, 42 high. Empty text gives height 0 here but 14 in
  // MeasureText.
  gfx::CSize MeasureWrapped(const std::wstring& text, int width, FigureFont) override {
    const int w = 7 * static_cast<int>(text.size());
    return gfx::CSize(std::min(w, width), 14 * ((w + width - 1) / width));
  }
  void Fill(const gfx::CRect& rect, gfx::COLORREF) override { fills.push_back(rect); }
  void Arrow(int, int, int, gfx::COLORREF, double, double) override { ++arrows; }

  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> out;
    for (const auto& l : labels) out.push_back(l.text);
    return out;
  }
};

}  // namespace drawtest
