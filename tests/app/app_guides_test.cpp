// The guide steps of the main window and its order panel in the running program against the
// stand-in, where a step must not show: the first-order step once the trader holds a position
// (it came back after an order placed while it waited behind a dialog), and the positions step
// while the list is empty (a new account's gift pointed it into an empty list). The quick-trade
// page's steps point at what they explain, and the step of the quick trades, which both the page
// and its order panel show with one text, is over in both once closed in either (it came back
// beside the bill, over the product list, after it was closed under the order panel).
#include "AppTestEnv.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "message/XNoviceDlgs.h"
#include "platform/kit/Text.h"
#include "quicktrade/XQuickTradeDlg.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "tests/support/StandInBook.h"
#include "tools/broker/Book.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CQuickPositionDataMgr.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

class GuideStepTest : public AppEnv {
 protected:
  CDravikApp& StartApp() {
    CDravikApp& app = NewApp();
    EXPECT_EQ(Start(app), 1);
    return app;
  }
  // Lets the driven clock run on for a while (the bubbles' beats, the order panel's timer).
  bool StaysHidden(SGuild* guide, std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 250ms) {
      driver_->Advance(250ms);
      driver_->PumpUntilIdle();
      if (guide->IsGuideVisible()) return false;
    }
    return true;
  }
};

TEST_F(GuideStepTest, TheFirstOrderStepDoneWhileItWaitedBehindADialogDoesNotComeBack) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  kit::SHostWnd* order = main.PaneWindow("xOrderWnd");
  ASSERT_NE(order, nullptr);
  SGuild* firstOrder = GuideIn(order->FindChildByName("lb_new_order"));
  ASSERT_NE(firstOrder, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return firstOrder->IsGuideVisible();
  })) << "a trader with funds who has not ordered yet is shown where to";

  // A dialog over the main window; meanwhile the trader's order is placed and the holdings bring it.
  bool waited = false, reloaded = false;
  WhenOpen<XNoviceQuanDlg>([&](XNoviceQuanDlg& dlg) {
    waited = !firstOrder->IsGuideVisible();
    teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
    // A reload already out may have left before the order: the next one brings it.
    reloaded = PumpUntil([&] {
      if (!main.HoldingsReloadOut()) driver_->Advance(std::chrono::milliseconds(5000 + kTimerBeatMs));
      return CPositionDataMgr::Instance().Count() > 0;
    });
    driver_->Advance(6000ms);  // the order panel's step timer sees the position
    driver_->PumpUntilIdle();
    dlg.EndDialog(2);
  });
  win::PostMessage(main.GetHwnd(), WM_SHOW_GIFT_STATUS, 1, 0);
  driver_->PumpUntilIdle();
  StopWaiting();
  ASSERT_TRUE(waited) << "the step stood over the dialog";
  ASSERT_TRUE(reloaded) << "no holdings reload while the dialog was up";
  EXPECT_TRUE(StaysHidden(firstOrder, 3s)) << "\"Place your first order here\" came back to a trader holding a position ("
                                           << CPositionDataMgr::Instance().Count() << " held, step \""
                                           << kit::WToUtf8(firstOrder->GetBubble()->FindChildByName("lb_content")->GetWindowText())
                                           << "\")";
}

TEST_F(GuideStepTest, ThePositionsStepWaitsForAPositionInsteadOfPointingIntoAnEmptyList) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  CUserDataMgr::GetInstance().SetUserValue("show_order_tips", "1");  // only the step asked for here
  SGuild* positions = PositionsGuide(main);
  ASSERT_NE(positions, nullptr);

  // The novice gift taken: its step explains the positions, of which a new account has none.
  win::PostMessage(main.GetHwnd(), WM_NOVICE_GIFT_CHANGED, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_TRUE(StaysHidden(positions, 2s)) << "the positions step points into an empty list";

  // The first position comes: now the step has something to show.
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  NextHoldingsReload(main);
  EXPECT_TRUE(PumpUntil([&] {
    driver_->Advance(250ms);
    return positions->IsGuideVisible();
  })) << "the first position is not explained";
}

// A task's link to hold a position, followed with no position held yet: the positions tab comes
// to the front and its step names the task, whose point is to open one.
TEST_F(GuideStepTest, ATaskLinkToHoldAPositionShowsItsStepAlsoWithNoPositionHeldYet) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  ASSERT_TRUE(HttpSettled());
  ASSERT_EQ(CPositionDataMgr::Instance().Count(), 0);
  SGuild* positions = PositionsGuide(main);
  ASSERT_NE(positions, nullptr);
  auto* link = new AppCommandParam;
  link->link = "trade_hold?id=3";
  link->id = 3;
  link->name = "Hold a position for a day";
  win::PostMessage(main.GetHwnd(), WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(link), 0);
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(250ms);
    return positions->IsGuideVisible();
  })) << "the task's link showed no step";
  const std::wstring content = positions->GetBubble()->FindChildByName("lb_content")->GetWindowText();
  EXPECT_NE(content.find(L"Hold a position for a day"), std::wstring::npos) << kit::WToUtf8(content);

  // A link without the task's name points at the positions all the same, with no raw "&value&".
  positions->HideGuide();
  driver_->PumpUntilIdle();
  link = new AppCommandParam;
  link->link = "trade_hold?id=4";
  link->id = 4;
  win::PostMessage(main.GetHwnd(), WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(link), 0);
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(250ms);
    return positions->IsGuideVisible();
  })) << "a link without a name showed no step";
  EXPECT_EQ(positions->GetBubble()->FindChildByName("lb_content")->GetWindowText(), L"Your positions are here.");
}

class QuickTradeStepTest : public GuideStepTest {
 protected:
  // Signs in and shows the quick-trade page once its order panel can trade. The demo account's
  // introduction and the account step are dealt with, and the close prices' button step unless
  // asked for: only the steps asked for here show.
  XQuickTradeWnd* OpenQuickTrade(CDravikApp& app, bool expandStep = false) {
    // A start that remembers the trader signs in by itself; otherwise the dialog asks, with the
    // name signed in last filled in: it is typed anew.
    std::function<void()> signIn = [&] {
      if (app.IsLoggedIn()) return;
      if (auto* dlg = OpenHost<XLoginDlg>(); dlg && dlg->IsInModalLoop()) {
        dlg->FindChildByName("et_account")->SetWindowText(std::wstring_view(L""));
        driver_->Type(dlg->FindChildByName("et_account"), L"demo");
        driver_->Type(dlg->FindChildByName("et_pwd"), L"demo1234");
        driver_->Click(dlg->FindChildByName("bt_login"));
        return;
      }
      driver_->RunWhenIdle([&] { signIn(); });
    };
    driver_->RunWhenIdle([&] { signIn(); });
    if (!PumpUntil([&] { return app.IsLoggedIn(); })) return nullptr;
    CUserDataMgr& store = CUserDataMgr::GetInstance();
    for (const char* key : {"demo_acct_dlg", "quick_acct_click"}) store.SetUserValue(key, "1");
    if (!expandStep) store.SetUserValue("quick_expand_click", "1");
    XMainWnd& main = *app.GetMainWnd();
    driver_->Click(main.FindChildByName("btn_quick_trade"));
    auto* quick = Pane<XQuickTradeWnd>(main, "xQuickTradeWnd");
    if (!quick) return nullptr;
    kit::SWindow* buy = quick->GetOrderPanel().FindChildByName("btn_buy");
    return PumpUntil([&] { return quick->GetGoods() && buy && !buy->IsDisabled(); }) ? quick : nullptr;
  }
  // An up trade from the order panel, until the page's bill holds it.
  bool Trade(XQuickTradeWnd& quick) {
    const int before = CQuickPositionDataMgr::Instance().Count(quick.IsDemo());
    driver_->Click(quick.GetOrderPanel().FindChildByName("btn_buy"));
    return PumpUntil([&] { return CQuickPositionDataMgr::Instance().Count(quick.IsDemo()) > before; });
  }
  // Opens or folds the order panel's close prices.
  void ToggleClosePrices(XQuickTradeWnd& quick) {
    driver_->Click(quick.GetOrderPanel().FindChildByName("ck_expand"));
    driver_->PumpUntilIdle();
  }
  static SGuild* BillStep(XQuickTradeWnd& quick) { return GuideIn(quick.FindChildByName("wnd_bill")); }
  static SGuild* ClosePricesStep(XQuickTradeWnd& quick) {
    return GuideIn(quick.GetOrderPanel().FindChildByName("close_price"));
  }
  static SGuild* ExpandStep(XQuickTradeWnd& quick) { return GuideIn(quick.GetOrderPanel().FindChildByName("ck_expand")); }
  bool Shows(SGuild* guide) {
    return guide && PumpUntil([&] {
      driver_->Advance(250ms);
      return guide->IsGuideVisible();
    });
  }
  void CloseWithX(SGuild* guide) {
    driver_->Click(guide->GetBubble()->FindChildByName("btn_close"));
    driver_->PumpUntilIdle();
  }
  // The screen rectangle of an element of a window.
  static kit::CRect OnScreen(kit::SWindow* w) {
    kit::CRect rc = w->GetWindowRect();
    win::POINT origin{0, 0};
    win::ClientToScreen(w->GetHostWnd()->GetHwnd(), &origin);
    rc.OffsetRect(origin.x, origin.y);
    return rc;
  }
  // Where the bubble's pulsing dot, which marks what the step explains, stands on the screen.
  static win::POINT Dot(SGuild* guide) {
    const kit::CRect box = guide->GetBubble()->DotBox();
    win::RECT at{};
    win::GetWindowRect(guide->GetBubble()->GetHwnd(), &at);
    return {at.left + (box.left + box.right) / 2, at.top + (box.top + box.bottom) / 2};
  }
  static std::string Where(const kit::CRect& rc) {
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "-" + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
  }
  // The step's dot lies on its target (or `below` px under it, for a control that its dot must
  // leave clickable), and its bubble inside `over` when one is given.
  static void ExpectPointsAt(SGuild* guide, kit::SWindow* target, kit::SWindow* over, const char* what,
                             int below = 0) {
    const win::POINT dot = Dot(guide);
    kit::CRect on = OnScreen(target);
    if (below > 0) on = kit::CRect(on.left, on.bottom, on.right, on.bottom + below);
    EXPECT_TRUE(on.PtInRect(kit::CPoint(dot.x, dot.y)))
        << what << ": its dot at " << dot.x << "," << dot.y << " is not on " << Where(on);
    if (!over) return;
    win::RECT r{};
    win::GetWindowRect(guide->GetBubble()->GetHwnd(), &r);
    const kit::CRect bubble(r.left, r.top, r.right, r.bottom), area = OnScreen(over);
    kit::CRect both;
    both.IntersectRect(bubble, area);
    EXPECT_EQ(both, bubble) << what << ": the bubble at " << Where(bubble) << " stands outside " << Where(area);
  }
  void Quit(CDravikApp& app) {
    const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
    win::PostMessage(hwnd, WM_APP_QUIT, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    win::MSG quit;
    while (win::PeekMessage(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
    }
    app.Run();
    apps_.clear();
  }
};

TEST_F(QuickTradeStepTest, EachStepPointsAtWhatItExplainsAndOnlyWhileItIsOnTheScreen) {
  CDravikApp& app = StartApp();
  XQuickTradeWnd* quick = OpenQuickTrade(app, true);
  ASSERT_NE(quick, nullptr);
  XQuickTradeDlg& panel = quick->GetOrderPanel();

  // The order panel's steps, right under what they explain (a dot over the control would take its
  // clicks): where its close prices open, then the close prices themselves.
  ASSERT_TRUE(Shows(ExpandStep(*quick))) << "no step for the close prices' button";
  ExpectPointsAt(ExpandStep(*quick), panel.FindChildByName("ck_expand"), nullptr, "the close prices' button step", 34);
  ToggleClosePrices(*quick);
  ASSERT_TRUE(Shows(ClosePricesStep(*quick))) << "no step under the close prices";
  ExpectPointsAt(ClosePricesStep(*quick), panel.FindChildByName("close_price"), nullptr, "the close prices' step", 34);

  // The page's step beside its bill, for a trader who has not met it under the panel.
  CloseWithX(ClosePricesStep(*quick));
  CUserDataMgr::GetInstance().SetUserValue("quick_hold_click", "");
  CUserDataMgr::GetInstance().SetUserValue("quick_sl_click", "");
  ASSERT_TRUE(Trade(*quick));
  SGuild* bill = BillStep(*quick);
  ASSERT_TRUE(Shows(bill)) << "no step beside the bill after the first quick trade:" << ShownHosts();
  kit::SWindow* trades = quick->FindChildByName("xQuickPosition");
  ASSERT_NE(trades, nullptr);
  ExpectPointsAt(bill, trades, quick->FindChildByName("wnd_bill"), "the bill's step");

  // The bill folded away takes its step along; unfolded, the step is back where it was.
  kit::SWindow* fold = quick->FindChildByName("ck_show_bill");
  driver_->Click(fold);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(bill->IsGuideVisible()) << "the step stays with the bill folded away";
  driver_->Click(fold);
  ASSERT_TRUE(Shows(bill)) << "the step did not come back with the bill";
  ExpectPointsAt(bill, trades, quick->FindChildByName("wnd_bill"), "the bill's step unfolded");
}

// The step of the quick trades closed with its x in one place never comes back in the other,
// in whatever order the two were met, nor after a restart.
TEST_F(QuickTradeStepTest, TheQuickTradesStepClosedInOnePlaceStaysClosedInBoth) {
  enum Order { kPanelThenTrade, kBillThenPanel, kPanelWhileTheBillsWaits };
  struct Case {
    const char* name;
    Order order;
    bool restart;  // the program starts again between the close and the other place's turn
  };
  const Case cases[] = {
      {"closed under the panel, then a trade", kPanelThenTrade, false},
      {"closed under the panel, then a trade after a restart", kPanelThenTrade, true},
      {"closed beside the bill, then the close prices opened", kBillThenPanel, false},
      {"closed beside the bill, then the close prices opened after a restart", kBillThenPanel, true},
      {"closed under the panel while the bill's waited for its turn", kPanelWhileTheBillsWaits, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDravikApp* app = &StartApp();
    XQuickTradeWnd* quick = OpenQuickTrade(*app);
    ASSERT_NE(quick, nullptr);
    // A trader who has met neither place yet.
    CUserDataMgr& store = CUserDataMgr::GetInstance();
    store.SetUserValue("quick_hold_click", "");
    store.SetUserValue("quick_sl_click", "");
    auto again = [&] {
      if (!c.restart) return;
      Quit(*app);
      app = &StartApp();
      quick = OpenQuickTrade(*app);
      ASSERT_NE(quick, nullptr);
    };
    SGuild* later = nullptr;
    switch (c.order) {
      case kPanelThenTrade:
        ToggleClosePrices(*quick);
        ASSERT_TRUE(Shows(ClosePricesStep(*quick)));
        CloseWithX(ClosePricesStep(*quick));
        again();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Trade(*quick));
        later = BillStep(*quick);
        break;
      case kBillThenPanel:
        ASSERT_TRUE(Trade(*quick));
        ASSERT_TRUE(Shows(BillStep(*quick)));
        CloseWithX(BillStep(*quick));
        again();
        if (HasFatalFailure()) return;
        ToggleClosePrices(*quick);
        later = ClosePricesStep(*quick);
        break;
      case kPanelWhileTheBillsWaits:
        ToggleClosePrices(*quick);
        ASSERT_TRUE(Shows(ClosePricesStep(*quick)));
        ASSERT_TRUE(Trade(*quick));
        CloseWithX(ClosePricesStep(*quick));
        later = BillStep(*quick);
        break;
    }
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(StaysHidden(later, 3s)) << "the closed step came back: \""
                                        << kit::WToUtf8(later->GetBubble()->FindChildByName("lb_content")->GetWindowText())
                                        << "\"";
    Quit(*app);
  }
}

}  // namespace
}  // namespace apptest
