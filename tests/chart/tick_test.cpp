// Live ticks on a chart: a tick that changes the newest bar in place repaints once, after the
// indicators are back, and only the newest bars' columns, the title bands and what the overlay
// draws from the quote; the picture it leaves is the one a full repaint draws.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ChartFixture.h"
#include "platform/gfx/Surface.h"
#include "platform/win/WindowBackend.h"

namespace {

using charttest::ChartTest;
using charttest::WaveBars;

// Where the window system was told the chart needs painting.
class InvalidationLog : public win::HeadlessBackend {
 public:
  void OnInvalidate(win::HWND hwnd, const win::RECT& r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hwnd == watched_) rects_.emplace_back(r);
  }
  void Watch(win::HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_ = hwnd;
    rects_.clear();
  }
  std::vector<gfx::CRect> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(rects_, {});
  }

 private:
  std::mutex mutex_;
  win::HWND watched_ = nullptr;
  std::vector<gfx::CRect> rects_;
};

class TickTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    win::SetWindowBackend(log_);
  }
  void TearDown() override {
    ChartTest::TearDown();
    win::SetWindowBackend(nullptr);
  }
  // A quote at `bid`, `later` seconds after the newest bar's start, as the quote channel delivers it.
  void Tick(double bid, int64_t later) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", bid);
    goods_->SetValue(text, GoodsFieldId::kBid);
    goods_->SetQuoteTime(Context()->GetBar(Context()->GetBarCount() - 1)->start + later);
    Context()->OnQuote(goods_);
    WaitForIndicators();
  }
  int Paints() const { return block_->FullPaintCount() + block_->OverlayPaintCount() + block_->TickPaintCount(); }
  // A price inside the visible range, clear of its edges; beyond 1 above it.
  double Inside(double share) const {
    chart::CChartEx* main = block_->GetMainPane();
    return main->GetPriceMin() + (main->GetPriceMax() - main->GetPriceMin()) * share;
  }
  int Differing(const gfx::Surface& a, const gfx::Surface& b, gfx::CPoint* first) const {
    int differing = 0;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.GetPixel(x, y) != b.GetPixel(x, y) && differing++ == 0) *first = gfx::CPoint(x, y);
    return differing;
  }

  std::shared_ptr<InvalidationLog> log_ = std::make_shared<InvalidationLog>();
};

TEST_F(TickTest, ATickRepaintsOnceAndOnlyWhatItChanged) {
  auto* block = Open(WaveBars(300), 800, 600);
  const int64_t canvas = 800LL * 600;
  log_->Watch(block->GetHwnd());
  struct Case {
    const char* name;
    double share;   // where in the visible price range the bid goes; beyond 1 a new high
    int64_t later;  // seconds after the newest bar's start; beyond its period a new bar
    bool whole;
  };
  const Case cases[] = {
      {"a tick inside the range", 0.55, 5, false},
      {"another tick inside the range", 0.45, 20, false},
      {"a tick above the range", 1.2, 30, true},
      {"a tick that opens a bar", 0.5, 65, true},
      {"a tick on the new bar", 0.52, 5, false},
  };
  for (const Case& c : cases) {
    const int full = block->FullPaintCount(), ticks = block->TickPaintCount(), paints = Paints();
    const int bases = block->BasePaintCount();
    log_->Take();
    Tick(Inside(c.share), c.later);
    EXPECT_EQ(Paints(), paints + 1) << c.name << ": one repaint per tick";
    EXPECT_EQ(block->FullPaintCount(), full + (c.whole ? 1 : 0)) << c.name;
    EXPECT_EQ(block->TickPaintCount(), ticks + (c.whole ? 0 : 1)) << c.name;
    if (c.whole) continue;
    EXPECT_EQ(block->BasePaintCount(), bases) << c.name << ": the tick drew the axes and grid again";
    EXPECT_LT(block->LastPaintedArea(), canvas / 4) << c.name << ": painted " << block->LastPaintedArea();
    // What the window system was asked to show again: the newest bars at the right, the title
    // bands and the trade boxes at the top, nothing of the older bars further left.
    gfx::CRgn invalid;
    invalid.CreateRectRgn(0, 0, 0, 0);
    for (const gfx::CRect& r : log_->Take()) {
      gfx::CRgn part;
      part.CreateRectRgnIndirect(r);
      invalid.CombineRgn(&invalid, &part, gfx::RGN_OR);
    }
    int64_t area = 0;
    for (const gfx::CRect& r : invalid.Rects()) area += int64_t(r.Width()) * r.Height();
    EXPECT_GT(area, 0) << c.name;
    EXPECT_LT(area, canvas / 4) << c.name << ": invalidated " << area;
    // Below the title bands and the trade boxes, nothing left of the newest bars' columns.
    const int newest = Context()->IndexToX(Context()->GetBarCount() - 1);
    for (chart::CChartEx* pane : block->GetPanes()) {
      const gfx::CRect plot = pane->GetAxisRect();
      const gfx::CRect older(plot.left, plot.top + 60, newest - 2 * static_cast<int>(Context()->GetBarWidth()) - 8,
                             plot.bottom);
      EXPECT_FALSE(invalid.RectInRegion(older)) << c.name << ": older bars invalidated";
    }
  }
}

TEST_F(TickTest, ThePictureReachedByTicksIsTheFullRepaint) {
  struct Setup {
    const char* name;
    int bars;
    int visible;  // bars in view; 0 the chart's own choice
    std::vector<std::wstring> indicators;  // of the panes from the top; empty the chart's own
    bool crosshair;  // stays where it is drawn while ticks repaint around it
    bool priceLine;  // moves with every tick
    std::vector<double> shares;  // where the ticks go in the visible price range
  };
  // Wide swings, where values change sign and labels their width, and small moves, where a tick
  // repaints only the few rows its bar and values moved in.
  const std::vector<double> swings = {0.5, 0.62, 0.38, 0.71, 0.29, 0.5, 0.05, 0.95, 0.1};
  const std::vector<double> small = {0.5, 0.505, 0.497, 0.503, 0.499, 0.502};
  const Setup setups[] = {
      {"two panes and a crosshair", 300, 0, {L"MA", L"MACD"}, true, false, swings},
      {"three panes and the bid's line", 300, 0, {L"MA", L"MACD", L"KDJ"}, false, true, swings},
      {"averages that look back, sticks and volume", 300, 0, {L"EMA", L"MACD", L"VOL", L"RSI"}, false, false, swings},
      {"several bars to a pixel column", 3000, 3000, {L"MA", L"MACD"}, false, true, swings},
      {"a few wide bars", 300, 40, {L"EMA", L"MACD"}, true, false, swings},
      {"small moves", 300, 0, {L"EMA", L"MACD", L"VOL"}, false, false, small},
      {"small moves, several bars to a column", 3000, 3000, {L"MA", L"MACD"}, false, false, small},
  };
  for (const Setup& s : setups) {
    auto* block = Open(WaveBars(s.bars), 800, 600);
    chart::ChartDisplayOptions options = block->GetDisplayOptions();
    options.showPriceLine = s.priceLine;
    block->SetDisplayOptions(options);
    for (size_t i = 0; i < s.indicators.size(); ++i) block->SetIndicatorName(static_cast<int>(i), s.indicators[i]);
    block->SetPaneCount(static_cast<int>(s.indicators.size()));
    if (s.visible) {
      Context()->SetVisibleCount(s.visible);
      Context()->FitVisibleRange();
      Context()->NotifyDataChanged();
    }
    WaitForIndicators();
    if (s.crosshair) {
      Mouse(win::WM_LBUTTONDBLCLK, 300, 200);
      block->UpdateNow();
    }
    const int ticks = block->TickPaintCount();
    int64_t later = 2;
    for (double share : s.shares) Tick(Inside(share), later += 3);
    ASSERT_GT(block->TickPaintCount(), ticks) << s.name << ": no tick took the short way; the comparison shows nothing";
    const gfx::Surface byTicks = block->GetCanvas().Clone();
    block->Invalidate(true);
    block->UpdateNow();
    gfx::CPoint first;
    EXPECT_EQ(Differing(block->GetCanvas(), byTicks, &first), 0) << s.name << ": first at " << first.x << "," << first.y;
    // The kept base under it is the one drawn afresh.
    const int bases = block->BasePaintCount();
    chart::ChartColors::Get().Reload(chart::ChartColors::Get().IsDark() ? 1 : 0);
    block->Invalidate(true);
    block->UpdateNow();
    ASSERT_GT(block->BasePaintCount(), bases) << s.name;
    EXPECT_EQ(Differing(block->GetCanvas(), byTicks, &first), 0)
        << s.name << ": with the base drawn afresh, first at " << first.x << "," << first.y;
  }
}

// A tick's indicators are calculated from the service's kept state near the newest bar: after
// ticks in the bar, a new bar and a tick on it, every value of every line is the one a
// calculation of all the bars gives.
TEST_F(TickTest, IndicatorsAfterTicksEqualACalculationOfAllTheBars) {
  auto* block = Open(WaveBars(300), 800, 600);
  const std::vector<std::wstring> indicators = {L"EMA", L"MACD", L"KDJ", L"RSI"};
  for (size_t i = 0; i < indicators.size(); ++i) block->SetIndicatorName(static_cast<int>(i), indicators[i]);
  block->SetPaneCount(static_cast<int>(indicators.size()));
  WaitForIndicators();
  const double shares[] = {0.5, 0.7, 0.2};
  const int64_t laters[] = {5, 20, 70};  // the last opens a bar
  for (size_t i = 0; i < std::size(shares); ++i) Tick(Inside(shares[i]), laters[i]);
  Tick(Inside(0.6), 5);
  // Every line's value at every bar, by pane and line name.
  auto values = [&] {
    std::vector<std::vector<double>> all;
    const int bars = Context()->GetBarCount();
    for (chart::CChartEx* pane : block->GetPanes()) {
      std::vector<std::wstring> labels;
      pane->GetLineLabels(labels, bars - 1);
      for (const std::wstring& label : labels) {
        const std::string name(label.begin(), label.begin() + static_cast<std::ptrdiff_t>(label.find(L'=')));
        std::vector<double> line(static_cast<size_t>(bars), -1e300);
        for (int i = 0; i < bars; ++i) pane->GetOutputValue(name, i, &line[static_cast<size_t>(i)]);
        all.push_back(std::move(line));
      }
    }
    return all;
  };
  const std::vector<std::vector<double>> byTicks = values();
  ASSERT_GE(byTicks.size(), 8u) << "lines missing";
  for (chart::CChartEx* pane : block->GetPanes()) pane->Recalculate();
  WaitForIndicators();
  const std::vector<std::vector<double>> whole = values();
  ASSERT_EQ(whole.size(), byTicks.size());
  for (size_t k = 0; k < whole.size(); ++k)
    for (size_t i = 0; i < whole[k].size(); ++i)
      ASSERT_EQ(std::memcmp(&whole[k][i], &byTicks[k][i], sizeof(double)), 0)
          << "line " << k << " bar " << i << ": " << byTicks[k][i] << " after ticks, " << whole[k][i] << " in full";
}

// Every subscriber hears of every dispatch, also of other instruments' quotes: a quote that
// leaves the bars as they are starts no calculation, and repaints only what it moved, here the
// buy box's price, or nothing at all.
TEST_F(TickTest, AQuoteThatLeavesTheBarsAsTheyAreStartsNoCalculation) {
  auto* block = Open(WaveBars(300), 800, 600);
  Tick(Inside(0.5), 5);
  auto calculating = [&] {
    bool any = false;
    for (chart::CChartEx* pane : block->GetPanes()) any |= pane->IsCalculating();
    return any;
  };
  struct Step {
    const char* name;
    const char* ask;
    bool repaint;
  };
  const Step steps[] = {{"the ask moved", "1.20001", true}, {"nothing moved", "1.20001", false}};
  for (const Step& step : steps) {
    const int paints = Paints(), ticks = block->TickPaintCount();
    goods_->SetValue(step.ask, GoodsFieldId::kAsk);
    Context()->OnQuote(goods_);
    EXPECT_FALSE(calculating()) << step.name << ": the indicators were asked again";
    WaitForIndicators();
    EXPECT_EQ(Paints(), paints + (step.repaint ? 1 : 0)) << step.name;
    if (!step.repaint) continue;
    EXPECT_EQ(block->TickPaintCount(), ticks + 1) << step.name;
    EXPECT_LE(block->LastPaintedArea(), block->TradeBoxRect(true).Width() * block->TradeBoxRect(true).Height())
        << step.name << ": more than the buy box repainted";
    const gfx::Surface byQuote = block->GetCanvas().Clone();
    block->Invalidate(true);
    block->UpdateNow();
    gfx::CPoint first;
    EXPECT_EQ(Differing(block->GetCanvas(), byQuote, &first), 0) << step.name << ": first at " << first.x << "," << first.y;
  }
}

// The title band is repainted from the first label whose value changed to the end of the longer
// of the old and new labels: a label that loses its arrow leaves no trace of it, one that gets
// it back shows it whole.
TEST_F(TickTest, AValueLabelThatShrinksOrGrowsLeavesTheBandAsAFullRepaintDrawsIt) {
  std::vector<KData> bars = WaveBars(300);
  // Prices of five decimals, as quotes bring them, so that a quote can repeat a close exactly.
  auto round = [](double v) { return std::round(v * 1e5) / 1e5; };
  for (KData& b : bars) {
    b.open = round(b.open);
    b.high = round(b.high);
    b.low = round(b.low);
    b.close = round(b.close);
  }
  auto* block = Open(bars, 800, 600);
  block->SetIndicatorName(0, L"MA");
  block->SetPaneCount(1);
  WaitForIndicators();
  chart::CChartEx* pane = block->GetMainPane();
  const int last = Context()->GetBarCount() - 1;
  auto arrowed = [&] {
    std::vector<std::wstring> labels;
    pane->GetLineLabels(labels, last);
    return !labels.empty() && (labels[0].back() == L'\u2191' || labels[0].back() == L'\u2193');
  };
  Tick(Inside(0.5), 5);
  ASSERT_TRUE(arrowed());
  struct Step {
    const char* name;
    bool repeat;  // the close five bars back again: the five-bar average stands still, without an arrow
  };
  const Step steps[] = {{"the arrow goes", true}, {"the arrow comes back", false}};
  int64_t later = 5;
  for (const Step& step : steps) {
    const int ticks = block->TickPaintCount();
    Tick(step.repeat ? Context()->GetBar(last - 5)->close : Inside(0.55), later += 5);
    ASSERT_EQ(arrowed(), !step.repeat) << step.name << ": the label did not change as the case needs";
    ASSERT_EQ(block->TickPaintCount(), ticks + 1) << step.name << ": the tick repainted everything";
    const gfx::Surface byTick = block->GetCanvas().Clone();
    block->Invalidate(true);
    block->UpdateNow();
    gfx::CPoint first;
    EXPECT_EQ(Differing(block->GetCanvas(), byTick, &first), 0) << step.name << ": first at " << first.x << "," << first.y;
  }
}

}  // namespace
