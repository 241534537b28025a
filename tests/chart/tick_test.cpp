// Live ticks on a chart: a tick that changes the newest bar in place repaints once, after the
// indicators are back, and only the newest bars' columns, the title bands and what the overlay
// draws from the quote; the picture it leaves is the one a full repaint draws.
#include <cstdio>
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
    for (chart::CChartEx* pane : block->GetPanes()) {
      const gfx::CRect plot = pane->GetAxisRect();
      const gfx::CRect older(plot.left, plot.top + 60, plot.left + plot.Width() / 2, plot.bottom);
      EXPECT_FALSE(invalid.RectInRegion(older)) << c.name << ": older bars invalidated";
    }
  }
}

TEST_F(TickTest, ThePictureReachedByTicksIsTheFullRepaint) {
  struct Setup {
    const char* name;
    int panes;
    bool crosshair;  // stays where it is drawn while ticks repaint around it
    bool priceLine;  // moves with every tick
  };
  const Setup setups[] = {
      {"two panes and a crosshair", 2, true, false},
      {"three panes and the bid's line", 3, false, true},
  };
  for (const Setup& s : setups) {
    auto* block = Open(WaveBars(300), 800, 600);
    chart::ChartDisplayOptions options = block->GetDisplayOptions();
    options.showPriceLine = s.priceLine;
    block->SetDisplayOptions(options);
    block->SetPaneCount(s.panes);
    WaitForIndicators();
    if (s.crosshair) {
      Mouse(win::WM_LBUTTONDBLCLK, 300, 200);
      block->UpdateNow();
    }
    const int ticks = block->TickPaintCount();
    const double shares[] = {0.5, 0.62, 0.38, 0.71, 0.29, 0.5};
    int64_t later = 2;
    for (double share : shares) Tick(Inside(share), later += 3);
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

}  // namespace
