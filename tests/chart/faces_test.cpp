// What a trader reads around the bars: the time strip of second charts, whose labels never run
// into each other; the head values, which follow the newest bar once the crosshair is off, the
// bar in sight a click puts it on, and name no lines the chart does not draw; the price axis,
// which shows nothing without bars and keeps the round price at the reference row.
#include <gtest/gtest.h>

#include <set>

#include "chart/ChartHooks.h"
#include "tests/chart/ChartFixture.h"

namespace {

using charttest::ChartTest;

// Bars of `seconds` each from t0, a slow wave as WaveBars draws.
std::vector<KData> SecondBars(int n, int64_t t0, int seconds) {
  std::vector<KData> bars = charttest::WaveBars(n, t0);
  for (int i = 0; i < n; ++i) {
    bars[i].start = t0 + int64_t(i) * seconds;
    bars[i].end = bars[i].start + seconds;
  }
  return bars;
}

// A head bar that keeps what the pane hands it.
struct RecordedHead : chart::IPaneHead {
  std::vector<std::wstring>* texts;
  explicit RecordedHead(std::vector<std::wstring>* out) : texts(out) {}
  void MoveTo(const gfx::CRect&) override {}
  void SetIndicatorName(const std::wstring&) override {}
  void UpdateLineLabels(const IndicatorSettingsModel&, const std::vector<std::wstring>& t) override { *texts = t; }
};

class ChartFaces : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    chart::ChartHooks::Get().makeHead = [this](chart::CChartEx* pane, bool, win::HWND) {
      return std::make_unique<RecordedHead>(&heads_[pane]);
    };
  }
  void TearDown() override {
    ChartTest::TearDown();
    chart::ChartHooks::Get() = chart::ChartHooks();
  }
  // A left click: the press tracks a rubber band until the button is up.
  void Click(int x, int y) {
    win::PostMessage(block_->GetHwnd(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(x, y));
    Mouse(win::WM_LBUTTONDOWN, x, y, win::MK_LBUTTON);
    win::PumpPendingMessages();
    block_->UpdateNow();
  }
  std::vector<std::wstring> LabelsAt(chart::CChartEx* pane, int index) {
    std::vector<std::wstring> out;
    pane->GetLineLabels(out, index);
    return out;
  }
  std::map<chart::CChartEx*, std::vector<std::wstring>> heads_;
};

TEST_F(ChartFaces, SecondChartsTimeLabelsNeverRunIntoEachOther) {
  const struct {
    int period, seconds;
  } periods[] = {{0, 1}, {1, 5}};
  gfx::Surface surface;
  surface.Create(10, 10);
  gfx::CDC dc(&surface);
  for (const auto& p : periods) {
    for (int firstSecond : {0, 13, 44, 58}) {
      for (int visible : {40, 100, 250}) {
        SCOPED_TRACE("period " + std::to_string(p.period) + " from second " + std::to_string(firstSecond) +
                     ", " + std::to_string(visible) + " bars");
        // 2025-12-12 00:40:00 UTC, then the first bar's second.
        auto* block = Open(SecondBars(300, 1765500000 + firstSecond, p.seconds), 800, 400, "BlockKLine", p.period);
        Context()->SetVisibleCount(visible);
        Context()->SetVisibleRange(300 - visible, 300);
        WaitForIndicators();
        const chart::CChartTimeBar* strip = block->GetTimeBar();
        ASSERT_TRUE(strip);
        const auto placed = strip->Layout(&dc);
        ASSERT_GE(placed.size(), 2u);
        for (size_t i = 0; i < placed.size(); ++i) {
          const chart::AxisLabel& label = strip->GetLabels()[placed[i].index];
          const int barX = Context()->IndexToX(Context()->TimeToIndex(label.time));
          EXPECT_EQ(label.x, barX) << "\"" << std::string(label.text.begin(), label.text.end())
                                   << "\" stands at the bar it names";
          if (i > 0) {
            EXPECT_GT(placed[i].box.left, placed[i - 1].box.right) << "labels " << i - 1 << " and " << i;
          }
        }
      }
    }
  }
}

// The strip names every minute the axis laid out, at the zooms where minutes have room, though
// the second before it stands close: centred, "45" and the "12:41" three bars on would run into
// each other, and the minute's name is the one kept.
TEST_F(ChartFaces, SecondChartsStripNamesEveryMinute) {
  gfx::Surface surface;
  surface.Create(10, 10);
  gfx::CDC dc(&surface);
  for (int firstSecond : {0, 13, 44}) {
    for (int visible : {50, 60, 72, 90, 110}) {
      SCOPED_TRACE("from second " + std::to_string(firstSecond) + ", " + std::to_string(visible) + " bars");
      // From 12:40, the minutes' names five characters wide.
      auto* block = Open(SecondBars(300, 1765500000 + 12 * 3600 + firstSecond, 5), 800, 400, "BlockKLine", 1);
      Context()->SetVisibleCount(visible);
      Context()->SetVisibleRange(300 - visible, 300);
      WaitForIndicators();
      const chart::CChartTimeBar* strip = block->GetTimeBar();
      ASSERT_TRUE(strip);
      std::set<size_t> placed;
      for (const auto& p : strip->Layout(&dc)) placed.insert(p.index);
      int minutes = 0;
      for (size_t i = 0; i < strip->GetLabels().size(); ++i) {
        const chart::AxisLabel& label = strip->GetLabels()[i];
        if (label.kind != 3 || label.x > block->GetMainPane()->GetAxisRect().right - 30) continue;
        ++minutes;
        EXPECT_TRUE(placed.count(i)) << "\"" << std::string(label.text.begin(), label.text.end()) << "\" left out";
      }
      EXPECT_GE(minutes, visible / 12 - 1) << "a minute the axis did not name";
    }
  }
}

TEST_F(ChartFaces, HeadValuesFollowTheNewestBarOnceTheCrosshairIsOff) {
  // Enough bars for the slowest average (250) at the newest bar, none at the crosshair's.
  std::vector<KData> bars = charttest::WaveBars(300);
  auto* block = Open(bars, 800, 500);
  chart::CChartEx* main = block->GetMainPane();
  const gfx::CRect plot = main->GetAxisRect();
  const int x = Context()->IndexToX(Context()->GetVisibleBegin() + 3);
  Click(x, plot.CenterPoint().y);
  ASSERT_EQ(Context()->GetShowPrice(), 1);
  const int cross = Context()->GetCrossIndex();
  EXPECT_EQ(heads_[main], LabelsAt(main, cross)) << "the crosshair's bar";
  Click(x, plot.CenterPoint().y);
  ASSERT_EQ(Context()->GetShowPrice(), 0);

  // A tick moves the newest bar on; the head follows it, every line with its value.
  bars.back().close += 0.004;
  bars.back().high = std::max(bars.back().high, bars.back().close);
  Context()->SetBars(bars);
  WaitForIndicators();
  const int last = Context()->GetBarCount() - 1;
  ASSERT_NE(LabelsAt(main, last), LabelsAt(main, cross));
  EXPECT_EQ(heads_[main], LabelsAt(main, last));
  for (const std::wstring& text : heads_[main]) EXPECT_FALSE(text.empty()) << "a line lost its value";
  EXPECT_EQ(heads_[block->GetPanes()[1]], LabelsAt(block->GetPanes()[1], last));
}

TEST_F(ChartFaces, AClickOnThePriceLabelsPutsTheCrosshairOnTheNewestBarInSight) {
  auto* block = Open(charttest::WaveBars(300), 800, 500);
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  Click(plot.right + 30, plot.CenterPoint().y);
  ASSERT_EQ(Context()->GetShowPrice(), 1);
  EXPECT_EQ(Context()->GetCrossIndex(), 299) << "not the first bar of the data, out of sight";
  EXPECT_EQ(heads_[block->GetMainPane()], LabelsAt(block->GetMainPane(), 299));
}

TEST_F(ChartFaces, LinesThePriceChartDoesNotDrawGetNoValuesAndNoRoom) {
  std::vector<KData> bars = charttest::WaveBars(150);
  auto* block = Open(bars, 800, 500, "QuickKLine", 0);
  chart::CChartEx* main = block->GetMainPane();
  ASSERT_FALSE(block->GetDisplayOptions().mainPaneFlag) << "the quick chart draws no indicator lines";
  ASSERT_FALSE(LabelsAt(main, Context()->GetBarCount() - 1).empty());
  for (const std::wstring& text : heads_[main]) EXPECT_TRUE(text.empty()) << "a value of a line not drawn";
  double high = 0;
  for (int i = Context()->GetVisibleBegin(); i < Context()->GetBarCount(); ++i) high = std::max(high, bars[i].high);
  EXPECT_NEAR(main->GetPriceMax(), high * 1.00001, 1e-9) << "the scale fits the bars, not the hidden lines";

  // Switched on, the lines come back with their values and their room.
  chart::ChartDisplayOptions options = block->GetDisplayOptions();
  options.mainPaneFlag = 1;
  block->SetDisplayOptions(options);
  block->UpdateNow();
  EXPECT_EQ(heads_[main], LabelsAt(main, Context()->GetBarCount() - 1));
  EXPECT_GE(main->GetPriceMax(), main->GetIndicatorMax());
}

TEST_F(ChartFaces, WithoutBarsThePriceAxisShowsNothing) {
  auto* block = Open({}, 700, 400);
  for (chart::CChartEx* pane : block->GetPanes()) {
    EXPECT_TRUE(pane->GetPriceAxis().GetGrid().GetLines().empty()) << "price labels of no bars";
    EXPECT_TRUE(pane->GetValueAxis().GetGrid().GetLines().empty()) << "value labels of no bars";
  }
  Context()->SetBars(charttest::WaveBars(60));
  WaitForIndicators();
  EXPECT_FALSE(block->GetMainPane()->GetPriceAxis().GetGrid().GetLines().empty()) << "the bars bring the labels";
}

TEST_F(ChartFaces, TheReferencePriceKeepsItsRoundLabel) {
  // The previous close sits on a round price inside the range.
  goods_->SetValue("1.10000", GoodsFieldId::kPrevClose);
  auto* block = Open(charttest::WaveBars(120), 800, 500);
  chart::CChartEx* main = block->GetMainPane();
  chart::CAxeY& axis = main->GetPriceAxis();
  const int refRow = static_cast<int>(axis.ValueToPos(1.1, false));
  bool labelled = false;
  for (const auto& line : axis.GetGrid().GetLines()) labelled |= line.position == refRow;
  goods_->SetValue("1.05000", GoodsFieldId::kPrevClose);
  EXPECT_TRUE(labelled) << "no label at 1.10000, the row of the reference";
}

}  // namespace
