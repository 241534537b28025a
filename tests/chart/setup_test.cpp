// Set-up of a K-line block as embedding windows use it: period and pane-count changes, the
// quick mini chart without a menu, and the compare overlay taking the price pane's place.
#include <gtest/gtest.h>

#include "platform/kit/controls/SMenu.h"
#include "tests/chart/ChartFixture.h"

namespace {

using charttest::ChartTest;
using charttest::WaveBars;

TEST_F(ChartTest, SettingThePeriodAgainStillResetsTheCrosshairAndSelection) {
  auto* block = Open(WaveBars(60), 700, 500);
  Key(win::VK_LEFT);
  ASSERT_EQ(Context()->GetShowPrice(), 1);
  ASSERT_TRUE(block->SetSelectEnd(40));
  ASSERT_TRUE(block->SetSelectBegin(35));
  block->SetPeriod(Context()->GetPeriod());
  EXPECT_EQ(Context()->GetShowPrice(), 0);
  EXPECT_EQ(block->GetSelectBegin(), -1);
  EXPECT_EQ(block->GetSelectEnd(), -1);
  block->SetPeriod(0);
  EXPECT_EQ(Context()->GetShowHighLow(), 0) << "one-second charts mark no high and low";
  block->SetPeriod(2);
  EXPECT_EQ(Context()->GetShowHighLow(), 1);
}

TEST_F(ChartTest, PaneCountAndIndicatorsFollowTheDefaults) {
  auto* block = Open(WaveBars(60), 700, 600);
  block->SetPaneCount(3);
  ASSERT_EQ(block->GetPanes().size(), 3u);
  EXPECT_EQ(block->GetPanes()[2]->GetIndicatorName(), L"KDJ");
  EXPECT_EQ(block->GetPanes()[0]->GetWeight(), 30);
  EXPECT_EQ(block->GetPanes()[2]->GetWeight(), 10);
  // 30 : 10 : 10 of the plot area, each pane starting a pixel below the one before.
  const auto& panes = block->GetPanes();
  EXPECT_EQ(panes[1]->GetRect().top, panes[0]->GetRect().bottom + 1);
  EXPECT_EQ(panes[2]->GetRect().top, panes[1]->GetRect().bottom + 1);
  EXPECT_NEAR(panes[0]->GetRect().Height(), 3 * panes[1]->GetRect().Height(), 3);
  WaitForIndicators();
  double k = 0;
  EXPECT_TRUE(block->GetPanes()[2]->GetOutputValue("K", 59, &k));
  block->SetIndicatorName(1, L"RSI");
  WaitForIndicators();
  double rsi = 0;
  EXPECT_TRUE(block->GetPanes()[1]->GetOutputValue("RSI1", 59, &rsi));
  EXPECT_GE(rsi, 0);
  EXPECT_LE(rsi, 100);
  block->SetPaneCount(1);
  EXPECT_EQ(block->GetPanes().size(), 1u);
}

TEST_F(ChartTest, APaneKeepsItsChosenIndicatorWhenThePaneCountChanges) {
  auto* block = Open(WaveBars(60), 700, 600);
  // As chosen on the panes' head bars.
  block->GetPanes()[0]->SetIndicator(L"BOLL");
  block->GetPanes()[1]->SetIndicator(L"RSI");
  block->SetPaneCount(3);
  ASSERT_EQ(block->GetPanes().size(), 3u);
  EXPECT_EQ(block->GetPanes()[0]->GetIndicatorName(), L"BOLL") << "three panes reset the main pane";
  EXPECT_EQ(block->GetPanes()[1]->GetIndicatorName(), L"RSI");
  EXPECT_EQ(block->GetPanes()[2]->GetIndicatorName(), L"KDJ") << "a new pane takes its default";
  block->GetPanes()[2]->SetIndicator(L"CCI");
  block->SetPaneCount(1);
  block->SetPaneCount(3);
  EXPECT_EQ(block->GetPanes()[0]->GetIndicatorName(), L"BOLL");
  EXPECT_EQ(block->GetPanes()[2]->GetIndicatorName(), L"CCI") << "a pane shown again keeps its choice";
}

TEST_F(ChartTest, TheQuickMiniChartOpensNoMenu) {
  auto* block = Open(WaveBars(60), 500, 300, "QuickKLine");
  kit::SMenu menu;
  EXPECT_FALSE(block->BuildChartMenu(menu, gfx::CPoint(100, 100)));
  EXPECT_EQ(block->GetPanes().size(), 1u);
  EXPECT_EQ(Context()->GetKLineType(), 3) << "a close area";
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  const gfx::COLORREF shade = chart::ChartColors::Get().Color("x_line_shade_1");
  int line = 0;
  for (int y = plot.top; y < plot.bottom; ++y) line += (block->GetCanvas().GetPixel(plot.left + 100, y) & 0xFFFFFF) == shade;
  EXPECT_GT(line, 0) << "the close line crosses the column";
}

TEST_F(ChartTest, CompareSeriesReplaceTheCandlesInThePricePane) {
  auto* block = Open(WaveBars(60), 700, 500);
  std::vector<chart::CompareSeries::Point> points;
  for (int i = 0; i < 60; ++i) points.push_back({1765500000 + i * 60, 0.1 * i});
  Context()->GetCompareList().push_back({101, points});
  Context()->NotifyDataChanged();
  WaitForIndicators();
  const gfx::Surface& canvas = block->GetCanvas();
  const chart::ChartColors& colors = chart::ChartColors::Get();
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  int candles = 0, line = 0;
  // Right of the trade bar, whose prices carry their rise and fall colours.
  for (int x = plot.left + 220; x < plot.right; ++x)
    for (int y = plot.top; y < plot.bottom; ++y) {
      const gfx::COLORREF c = canvas.GetPixel(x, y) & 0xFFFFFF;
      candles += c == colors.Up() || c == colors.Down();
      line += c == colors.LineColor(0);
    }
  EXPECT_EQ(candles, 0) << "no candles under the overlay";
  EXPECT_GT(line, 100) << "the instrument's own series in the first line colour";
}

}  // namespace
