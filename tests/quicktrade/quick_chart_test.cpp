// The quick-trade page's mini chart: its period, zoom, display menu, maximise and restore, and
// the quick positions it marks.
#include <gtest/gtest.h>

#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/controls/SMenu.h"
#include "tests/quicktrade/QuickTradeEnv.h"

namespace quicktest {
namespace {

class QuickChart : public QuickTradeEnv {
 protected:
  chart::CBlockKLine* Chart() { return quick_->GetChart(); }
  // Opens the display menu and takes the item (0: dismisses it).
  void Menu(int id, int parent = 0) {
    driver_->RunWhenIdle([this, id, parent] {
      kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
      ASSERT_NE(popup, nullptr);
      if (id == 0) return kit::SMenu::EndMenu();
      if (parent) {
        driver_->Click(popup->FindChildByID(parent));
        return driver_->RunWhenIdle([this, id] { driver_->Click(kit::SMenu::GetActivePopup()->FindChildByID(id)); });
      }
      driver_->Click(popup->FindChildByID(id));
    });
    driver_->Click(quick_->FindChildByName("bt_show"));
  }
};

TEST_F(QuickChart, ThePeriodComboSwitchesTheChartAndOneSecondBarsDrawAsALine) {
  XQuickTradeWnd& quick = OpenQuick();
  auto* period = quick.FindChildByName2<kit::SComboBox>("cb_period");
  period->AddString(L"Q9");
  struct Case {
    const wchar_t* code;
    int index;
    int type;
  };
  const Case cases[] = {{L"H1", 6, 0}, {L"1S", 0, 3}, {L"M15", 4, 0}, {L"Q9", 8, 0}, {L"5S", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kit::WToUtf8(c.code));
    for (int i = 0; i < period->GetCount(); ++i)
      if (period->GetLBText(i) == c.code) period->SetCurSel(i);
    EXPECT_EQ(Chart()->GetKLineContext()->GetPeriod(), c.index);
    EXPECT_EQ(Chart()->GetKLineContext()->GetKLineType(), c.type);
    EXPECT_EQ(win::GetFocus(), quick.GetChartHwnd());
  }
}

TEST_F(QuickChart, ZoomButtonsShowFewerAndMoreBars) {
  XQuickTradeWnd& quick = OpenQuick();
  chart::CChartKLineContext* context = Chart()->GetKLineContext();
  ASSERT_TRUE(PumpUntil([&] { return context->IsLoaded() && context->GetVisibleCount() > 0; }));
  const int shown = context->GetVisibleCount();
  driver_->Click(Find(quick, "x_zoom_in"));
  const int zoomed = context->GetVisibleCount();
  EXPECT_LT(zoomed, shown);
  driver_->Click(Find(quick, "x_zoom_out"));
  EXPECT_GT(context->GetVisibleCount(), zoomed);
}

// The display menu: dismissed it changes nothing; a toggle stores the menu's working values; the
// bar style is every chart's and the trader's setting.
TEST_F(QuickChart, TheDisplayMenuTogglesTheChartsOptionsAndTheBarStyle) {
  OpenQuick();
  const chart::ChartDisplayOptions before = quick_->GetDisplayOptions();
  Menu(0);
  EXPECT_EQ(quick_->GetDisplayOptions().clickCrosshair, before.clickCrosshair);
  EXPECT_EQ(quick_->GetDisplayOptions().secondWord, 4);

  Menu(101);
  const chart::ChartDisplayOptions& o = quick_->GetDisplayOptions();
  EXPECT_EQ(o.clickCrosshair, 0);
  EXPECT_EQ(o.secondWord, 0) << "the setting is empty: word 1 is 0";
  EXPECT_EQ(o.popupFlag, 1);
  EXPECT_EQ(Chart()->GetDisplayOptions().clickCrosshair, 0) << "the chart has the new options";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("OHLC"), "");

  Menu(102);
  EXPECT_EQ(Chart()->GetDisplayOptions().showQuickTags, 0);
  Menu(302, 106);
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("OHLC"), "1");
  EXPECT_TRUE(chart::CChartEx::OhlcBars());
  EXPECT_EQ(quick_->GetDisplayOptions().secondWord, 2);
  bool ohlcChecked = false;
  driver_->RunWhenIdle([&] {
    kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
    ASSERT_NE(popup, nullptr);
    driver_->Click(popup->FindChildByID(106));
    driver_->RunWhenIdle([&] {
      ohlcChecked = kit::SMenu::GetActivePopup()->FindChildByID(302)->IsChecked();
      kit::SMenu::EndMenu();
    });
  });
  driver_->Click(quick_->FindChildByName("bt_show"));
  EXPECT_TRUE(ohlcChecked) << "the next menu shows the bar style chosen";
  Menu(301, 106);
  EXPECT_FALSE(chart::CChartEx::OhlcBars());
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("OHLC"), "");
}

TEST_F(QuickChart, MaximisingHidesTheSidePanelsAndTheGuideAndRestoringBringsThemBack) {
  XQuickTradeWnd& quick = OpenQuick();
  auto shown = [&](const char* name) { return Find(quick, name)->IsVisible(); };
  driver_->Click(Find(quick, "btn_kline_max"));
  EXPECT_FALSE(shown("wnd_left") || shown("wnd_panel_bill") || shown("wnd_acct_panel") || shown("btn_kline_max"));
  EXPECT_TRUE(shown("btn_kine_restore"));
  driver_->Click(Find(quick, "btn_kine_restore"));
  EXPECT_TRUE(shown("wnd_left") && shown("wnd_panel_bill") && shown("btn_kline_max"));
  EXPECT_FALSE(shown("btn_kine_restore"));
  driver_->Click(Find(quick, "btn_kline_max"));
  win::SendMessage(quick.GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  EXPECT_TRUE(shown("wnd_left")) << "a sign-in restores the chart";
}

// The chart marks the quick positions of the instrument and account shown, and highlights the one
// chosen in the position list, whatever the size of its id.
TEST_F(QuickChart, TheChartMarksTheAccountsPositionsAndHighlightsTheChosenOne) {
  XQuickTradeWnd& quick = OpenQuick();
  for (bool up : {true, false, true}) {
    Trade(up);
    ASSERT_TRUE(PumpUntil([&] { return !Panel().IsOrdering(); }));
  }
  ChooseAccount(false);
  Trade(true);  // a real one
  ASSERT_TRUE(PumpUntil([&] { return !Panel().IsOrdering(); }) && Settle());
  ChooseAccount(true);
  ReloadHoldings();
  ASSERT_EQ(Chart()->QuickPositionMarks().size(), 3u) << "the demo positions of EURUSD";
  ChooseAccount(false);
  win::SendMessage(quick.GetHwnd(), WM_RESUBSCRIBE_QUOTES, 0, 0);
  ASSERT_EQ(Chart()->QuickPositionMarks().size(), 1u);

  const int64_t id = (int64_t{7} << 32) | 0x12345678;
  win::SendMessage(quick.GetHwnd(), WM_QUICK_POSITION_SELECTED, static_cast<win::WPARAM>(id & 0xFFFFFFFF),
                   static_cast<win::LPARAM>(id >> 32));
  EXPECT_EQ(Chart()->GetSelectedQuickPosition(), id);
}

// A down trade lives on the ask, and the ask reaches its stop and take-profit: while one is open
// on the instrument and account shown, the chart shows the ask's line and price beside the bid's,
// and a quote moves them as a full repaint draws them. Up trades alone leave the bid's line alone.
TEST_F(QuickChart, WhileADownTradeIsOpenTheChartShowsTheAskThatReachesItsLevels) {
  XQuickTradeWnd& quick = OpenQuick();
  chart::CBlockKLine* chart = Chart();
  // Bars of fifteen minutes: a quote changes the newest bar in place and repaints only what it moved.
  auto* period = quick.FindChildByName2<kit::SComboBox>("cb_period");
  for (int i = 0; i < period->GetCount(); ++i)
    if (period->GetLBText(i) == L"M15") period->SetCurSel(i);
  chart::CChartKLineContext* context = chart->GetKLineContext();
  ASSERT_TRUE(PumpUntil([&] { return context->IsLoaded() && context->GetBarCount() > 0; }));
  IGoods* eur = Goods("EURUSD");
  // Painted, with the ask's tag on the ask's line, or standing on the bid's tag where the two
  // prices lie closer than a tag is high.
  auto tagOnTheAsk = [&] {
    chart->UpdateNow();
    const gfx::CRect tag = chart->AskTagRect();
    const int y = chart->GetMainPane()->ValueToY(eur->GetValue(GoodsFieldId::kAsk));
    const int bidTop = chart->GetMainPane()->ValueToY(eur->GetValue(GoodsFieldId::kBid)) - tag.Height() / 2;
    return !tag.IsRectEmpty() && ((tag.top <= y && y < tag.bottom) || tag.bottom == bidTop);
  };
  auto trade = [&](bool up) {
    const size_t open = OpenQuickPositions().size();
    Trade(up);
    ASSERT_TRUE(PumpUntil([&] { return !Panel().IsOrdering(); }) && Settle());
    ASSERT_EQ(OpenQuickPositions().size(), open + 1);
    ReloadHoldings();
    ASSERT_TRUE(PumpUntil([&] { return Chart()->QuickPositionMarks().size() == open + 1; }));
  };
  trade(true);
  chart->UpdateNow();
  EXPECT_TRUE(chart->AskTagRect().IsRectEmpty()) << "an up trade lives on the bid: no ask line";

  trade(false);
  ASSERT_TRUE(PumpUntil(tagOnTheAsk)) << "no ask line beside the down trade's levels";
  const broker::BrokerState::QuickPosition down = OpenQuickPositions().back();
  ASSERT_EQ(down.buyType, 1);
  const gfx::CRect before = chart->AskTagRect();
  const int ticks = chart->TickPaintCount();
  SetTradePrice("EURUSD", down.buyType, down.createPoints + 6);
  ASSERT_TRUE(PumpUntil([&] { return tagOnTheAsk() && chart->AskTagRect() != before; })) << "the ask's line stayed behind";
  ASSERT_GT(chart->TickPaintCount(), ticks) << "no quote took the short way; the comparison shows nothing";
  const gfx::Surface byTicks = chart->GetCanvas().Clone();
  chart->Invalidate(true);
  chart->UpdateNow();
  int differing = 0;
  gfx::CPoint first;
  for (int y = 0; y < byTicks.Height(); ++y)
    for (int x = 0; x < byTicks.Width(); ++x)
      if (byTicks.GetPixel(x, y) != chart->GetCanvas().GetPixel(x, y) && differing++ == 0) first = gfx::CPoint(x, y);
  EXPECT_EQ(differing, 0) << "a quote left the ask's line otherwise than a full repaint draws it; first at " << first.x
                          << "," << first.y;

  // As the trader sees it in each theme, on the page's own one-second bars.
  for (int i = 0; i < period->GetCount(); ++i)
    if (period->GetLBText(i) == L"1S") period->SetCurSel(i);
  ASSERT_TRUE(PumpUntil([&] { return context->IsLoaded() && context->GetBarCount() > 0 && tagOnTheAsk(); }));
  const std::filesystem::path shots = std::filesystem::path(DRAVIK_BINARY_DIR) / "quicktrade-shots";
  std::filesystem::create_directories(shots);
  for (const char* theme : {"black", "white"}) {
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme);
    kit::SApplication::Get().NotifyThemeChanged();
    chart::ChartColors::Get().Reload();
    chart->Invalidate(true);
    chart->UpdateNow();
    EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(quick, (shots / (std::string("down-trade_") + theme + ".png")).string()));
    EXPECT_TRUE(kit::TestDriver::SavePng(Panel(), (shots / (std::string("order-panel_") + theme + ".png")).string()));
  }
}

}  // namespace
}  // namespace quicktest
