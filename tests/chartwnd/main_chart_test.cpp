// The main chart window against the stand-in: an instrument and its bars, period switches, an
// unknown instrument, live quotes, and the window's look in both themes.
#include "tests/chartwnd/ChartWndEnv.h"

#include "chart/BlockKLine.h"
#include "base/AppMessages.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/SChartWnd.h"

namespace {

class MainChart : public chartwndtest::ChartWndEnv {
 protected:
  // Opens the window without naming an instrument, which leaves the choice to the test.
  SChartWnd* Open() { return OpenMainChart(nullptr); }
  chart::CChartKLineContext* Context() { return static_cast<SChartWnd*>(chartWnd_.get())->GetContext(); }
  bool WaitLoaded() { return WaitCalculated(static_cast<SChartWnd*>(chartWnd_.get())->GetBlock()); }
};

TEST_F(MainChart, ShowsTheInstrumentAndSwitchesPeriods) {
  SChartWnd* wnd = Open();
  IGoods* gold = Goods("XAUUSD");
  ASSERT_TRUE(gold);
  // The instrument is chosen by its id, while the requests below name it by its code.
  ASSERT_TRUE(chartwnd::ShowInstrument(wnd, gold->GetId()));
  ASSERT_TRUE(WaitLoaded());
  EXPECT_EQ(Context()->GetGoodsId(), gold->GetId());
  EXPECT_EQ(relay_->Last("/api/quotation/kchat")["code"], "XAUUSD");
  EXPECT_EQ(relay_->Last("/api/quotation/kchat")["type"], "min1") << "the main chart starts at one minute";
  EXPECT_GT(Context()->GetLoadedCount(), 100);

  const struct {
    int period;
    const char* type;
  } cases[] = {{3, "min5"}, {7, "hr4"}, {8, "day"}, {2, "min1"}};
  // The last case returns to the starting period, so going back to one minute must also send a
  // request.
  for (const auto& c : cases) {
    // Counted before the switch: the bars of the previous period may still be loaded, so IsLoaded
    // alone could be true before the new request is made.
    const int before = relay_->Count("/api/quotation/kchat");
    ASSERT_TRUE(chartwnd::SetPeriod(wnd, c.period));
    ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/quotation/kchat") > before && Context()->IsLoaded(); }))
        << c.type;
    EXPECT_EQ(relay_->Last("/api/quotation/kchat")["type"], c.type);
    EXPECT_EQ(Context()->GetPeriod(), c.period);
  }
}

// Periods 0 and 1 draw type 3 without marks, the others draw another type with them. Ending on 1
// after 8 checks that the line comes back after candles.
TEST_F(MainChart, SecondsDrawACloseLineWithoutHighLowMarks) {
  SChartWnd* wnd = Open();
  const struct {
    int period;
    bool line;
  } cases[] = {{0, true}, {1, true}, {2, false}, {8, false}, {1, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(chartwnd::SetPeriod(wnd, c.period));
    EXPECT_EQ(Context()->GetKLineType() == 3, c.line) << c.period;
    EXPECT_EQ(Context()->GetShowHighLow() != 0, !c.line) << c.period;
  }
}

TEST_F(MainChart, AnUnknownInstrumentKeepsTheOneShown) {
  SChartWnd* wnd = Open();
  IGoods* euro = Goods("EURUSD");
  ASSERT_TRUE(euro);
  // A shown instrument with loaded bars is the starting point, so that there is something to lose
  // when the unknown id arrives.
  win::SendMessage(wnd->GetHwnd(), WM_SELECT_SYMBOL, euro->GetId(), 0);
  ASSERT_TRUE(WaitLoaded());
  const int requests = relay_->Count("/api/quotation/kchat");
  win::SendMessage(wnd->GetHwnd(), WM_SELECT_SYMBOL, 987654321, 0);
  // Lets queued messages run first, so a request made with delay would still be counted below.
  win::PumpPendingMessages();
  EXPECT_EQ(wnd->GetGoods(), euro);
  EXPECT_EQ(Context()->GetGoodsId(), euro->GetId());
  EXPECT_GT(Context()->GetLoadedCount(), 0) << "the bars stay";
  EXPECT_EQ(relay_->Count("/api/quotation/kchat"), requests);
}

// Most of a chart is its background: the share of the canvas in the given colour.
double Share(const gfx::Surface& canvas, gfx::COLORREF colour) {
  int n = 0;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) n += (canvas.GetPixel(x, y) & 0xFFFFFF) == colour;
  return static_cast<double>(n) / (canvas.Width() * canvas.Height());
}

TEST_F(MainChart, FollowsASwitchOfTheme) {
  SChartWnd* wnd = Open();
  ASSERT_TRUE(chartwnd::ShowInstrument(wnd, Goods("XAUUSD")->GetId()));
  ASSERT_TRUE(WaitLoaded());
  // Copied before the switch, because the same name gives another colour once the theme has
  // changed.
  const gfx::COLORREF dark = chart::ChartColors::Get().Color("x_chart_background");
  EXPECT_GT(Share(wnd->GetBlock()->GetCanvas(), dark), 0.5);
  kit::SApplication& app = kit::SApplication::Get();
  ASSERT_TRUE(app.SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/white"));
  // Loading the theme comes first, then the notice to the windows, then a forced paint, because
  // the canvas keeps its old pixels until it is drawn again.
  app.NotifyThemeChanged();
  wnd->GetBlock()->UpdateNow();
  const gfx::COLORREF light = chart::ChartColors::Get().Color("x_chart_background");
  EXPECT_NE(light, dark);
  EXPECT_GT(Share(wnd->GetBlock()->GetCanvas(), light), 0.5) << "the chart is painted in the white theme's colours";
}

TEST_F(MainChart, FollowsTheUsersChoiceOfReversedColours) {
  SignIn();  // the choice is the user's
  SChartWnd* wnd = Open();
  ASSERT_TRUE(chartwnd::ShowInstrument(wnd, Goods("XAUUSD")->GetId()));
  ASSERT_TRUE(WaitLoaded());
  chart::ChartColors& colors = chart::ChartColors::Get();
  // Kept as values from before the change, since Up and Down swap their answers afterwards.
  const gfx::COLORREF up = colors.Up(), down = colors.Down();
  ASSERT_NE(up, down);
  // The most common candle colour of the canvas, to see the chart itself change.
  auto count = [&](gfx::COLORREF c) { return Share(wnd->GetBlock()->GetCanvas(), c); };
  const double upBefore = count(up), downBefore = count(down);
  CUserDataMgr::GetInstance().SetUserValue("rise_fall_color", "1");
  // Storing the choice is followed by this message, which tells the chart that the colours have
  // changed.
  win::SendMessage(wnd->GetHwnd(), WM_RISE_FALL_COLOR_CHANGED, 0, 0);
  wnd->GetBlock()->UpdateNow();
  EXPECT_EQ(colors.Up(), down);
  EXPECT_EQ(colors.Down(), up);
  // The shares are compared crosswise: the pixels once drawn in the rising colour must now be
  // found in the falling one. The margin is a thousandth of the canvas.
  EXPECT_NEAR(count(down), upBefore, 1e-3) << "rising candles now in the other colour";
  EXPECT_NEAR(count(up), downBefore, 1e-3);
  // The colours are shared by all charts, so the choice is put back and the return to the first
  // order is checked as well.
  CUserDataMgr::GetInstance().SetUserValue("rise_fall_color", "0");
  win::SendMessage(wnd->GetHwnd(), WM_RISE_FALL_COLOR_CHANGED, 0, 0);
  EXPECT_EQ(colors.Up(), up);
}

TEST_F(MainChart, LooksRightInBothThemes) {
  for (const char* theme : {"black", "white"}) {
    // The theme has to be in place before the window opens, as here it is not told of any switch.
    chartwndtest::UseTheme(theme);
    SChartWnd* wnd = Open();
    ASSERT_TRUE(chartwnd::ShowInstrument(wnd, Goods("XAUUSD")->GetId()));
    ASSERT_TRUE(WaitLoaded());
    wnd->GetBlock()->UpdateNow();
    ExpectMatchesReference(*wnd, std::string("main_chart_") + theme + ".png");
    // Destroys the window so that the next pass builds a new one under the other theme.
    chartWnd_.reset();
  }
}

}  // namespace
