// The compact K-line control: its grid and scale rules as a table, and the control on the
// stand-in's bitcoin day bars with its background render, live quotes and crosshair.
#include "tests/chartwnd/ChartWndEnv.h"

#include "chartwnd/SKChart.h"
#include "quote/CKLineCache.h"

namespace {

TEST(KChartScale, GridStepsFormatsAndPadding) {
  const struct {
    const char* name;
    int height;
    double minY, maxY;
    double minor, major;
    int multiplier;
  } grids[] = {
      {"range 10 over 40 px", 40, 0, 10, 2, 10, 5},
      {"range 45000 over 300 px", 300, 0, 45000, 1000, 5000, 5},
      {"a flat range is widened", 40, 1, 1, 1e-8, 1e-8, 1},
  };
  for (const auto& g : grids) {
    // ComputeGrid takes the range by reference and may widen it, so the table's values are copied
    // first.
    double lo = g.minY, hi = g.maxY;
    kchart::Grid grid;
    ASSERT_TRUE(kchart::ComputeGrid(g.height, lo, hi, &grid)) << g.name;
    // The tolerance scales with the step, since the table runs from 1e-8 to 5000.
    EXPECT_NEAR(grid.minor, g.minor, g.minor * 1e-6) << g.name;
    EXPECT_NEAR(grid.major, g.major, g.major * 1e-6) << g.name;
    EXPECT_EQ(grid.multiplier, g.multiplier) << g.name;
  }
  double lo = 1, hi = 1;
  kchart::Grid grid;
  kchart::ComputeGrid(40, lo, hi, &grid);
  EXPECT_NEAR(hi - lo, 2e-8, 1e-15) << "widened by 1e-8 on each side";
  EXPECT_FALSE(kchart::ComputeGrid(0, lo, hi, &grid)) << "no plot height";
  double inf = INFINITY, zero = 0;
  EXPECT_FALSE(kchart::ComputeGrid(40, zero, inf, &grid)) << "not-finite values stop it";

  const struct {
    double step;
    const char* format;
  } formats[] = {{0.00005, "%.5f"}, {0.001, "%.4f"}, {0.005, "%.3f"}, {0.05, "%.2f"}, {0.5, "%.1f"}, {1, "%.1f"}, {2, "%.0f"}};
  // The rows pin the borders between formats: 0.001 still gets four decimals, while 0.005 gets
  // three.
  for (const auto& f : formats) EXPECT_STREQ(kchart::PriceFormat(f.step), f.format) << f.step;
  // The padding jumps from 6 to 10 between 199 and 200.
  EXPECT_EQ(kchart::RightPadding(199, 199), 6);
  EXPECT_EQ(kchart::RightPadding(200, 200), 10);
}

class KChart : public chartwndtest::ChartWndEnv {};

TEST_F(KChart, RendersBitcoinDayBarsAndFollowsTheQuotes) {
  CKLineCache::GetInstance().CreateTable();
  kit::SHostWnd host(R"(<SOUI size="640,320"><root layout="vbox"><kchart name="k" weight="1"/></root></SOUI>)");
  driver_->Open(host);
  host.UpdateWindowNow();
  auto* chart = host.FindChildByName2<SKChart>("k");
  ASSERT_TRUE(chart);
  // Bars and render arrive separately, and the checks below need both: the bars for the range, the
  // render for grid and labels.
  ASSERT_TRUE(PumpUntil([&] { return chart->GetBars().size() > 100 && chart->RenderCount() > 0; }));
  EXPECT_EQ(relay_->Last("/api/quotation/kchat")["code"], "BTCUSD");
  EXPECT_EQ(relay_->Last("/api/quotation/kchat")["type"], "day");
  double lo = 1e300, hi = 0;
  for (const KData& b : chart->GetBars()) {
    lo = std::min(lo, b.low);
    hi = std::max(hi, b.high);
  }
  // The lower end stays at its starting 0 although all bars lie above it; the upper end is the
  // highest high.
  EXPECT_EQ(chart->GetMinY(), 0) << "the starting range only widens";
  EXPECT_EQ(chart->GetMaxY(), hi);
  EXPECT_GT(chart->GetGrid().major, 0);
  EXPECT_FALSE(chart->GetLabels().empty());

  const size_t bars = chart->GetBars().size();
  StepMarket(5, "BTCUSD");
  EXPECT_EQ(chart->GetBars().back().close, Goods("BTCUSD")->GetValue(7)) << "a quote moves the last bar";
  // The quote must change the last bar in place, not append another.
  EXPECT_EQ(chart->GetBars().size(), bars);

  driver_->ClickAt(host, {100, 100});
  EXPECT_TRUE(chart->IsCrosshairOn());
  driver_->ClickAt(host, {100, 100});
  EXPECT_FALSE(chart->IsCrosshairOn()) << "a click toggles the crosshair";
}

TEST_F(KChart, ARenderStillRunningWhenTheControlGoesTouchesNothing) {
  CKLineCache::GetInstance().CreateTable();
  // Repeated because it depends on timing whether a render is still running when the control goes.
  for (int i = 0; i < 5; ++i) {
    auto host = std::make_unique<kit::SHostWnd>(
        R"(<SOUI size="640,320"><root layout="vbox"><kchart name="k" weight="1"/></root></SOUI>)");
    driver_->Open(*host);
    host->UpdateWindowNow();
    host.reset();  // renders queued by the first layout may still run
  }
  // Delivers whatever the renders posted before the windows were destroyed. Getting through this
  // without a crash is the result.
  win::PumpPendingMessages();
  SUCCEED();
}

}  // namespace
