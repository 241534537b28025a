// The chart head of the trading page and what hangs off it, in the running program against the
// stand-in: the drawing-tool palette, product information and compare, the price-alert button
// and panel with the alert store behind it, the display menu, the header's symbol search, and
// the least forms of the copy-trading and quick-trade pages.
#include <algorithm>
#include <filesystem>

#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "alarm/CAlarmDataMgr.h"
#include "alarm/XAlarmListWnd.h"
#include "alarm/XMarketAlarmWnd.h"
#include "app/ProgramWindows.h"
#include "ctrls/SGuild.h"
#include "app/ShellDialogs.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartCompareWnd.h"
#include "chartwnd/XChartWnd.h"
#include "chartwnd/XF10Dlg.h"
#include "copytrade/XDocumentaryWnd.h"
#include "drawtool/CDlgDrawToolWnd.h"
#include "web/CDlgWebView.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "ctrls/XMsgBox.h"
#include "quicktrade/XAddDemoAmountDlg.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/XSymbolComboBox.h"
#include "tools/broker/BrokerState.h"
#include "web/SBrowserTabCtrl.h"
#include "web/XWebBrowser.h"
#include "trade/XWndPopHistory.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/CTrialDlg.h"
#include "trade/CPositionDataMgr.h"

namespace apptest {
namespace {

class ChartHeadTest : public StartedAppEnv {
 protected:
  // Signed in with the first instrument on the chart and the alert list loaded.
  void SignIn() {
    ASSERT_TRUE(SignInThroughDialog(*app_));
    // The instrument and the alerts come in separate replies after the sign-in, so both are
    // awaited; the tests count on three alerts from here on.
    ASSERT_TRUE(PumpUntil([&] { return main_->ChartGoods() && CAlarmDataMgr::GetInstance().GetAlarmCount() == 3; }));
  }

  // Signs in again from the dialog that a sign-out opened.
  void SignInAgain(XLoginDlg& dlg) {
    // The dialog remembers the account; the fields are typed afresh.
    for (const char* field : {"et_account", "et_pwd"}) dlg.FindChildByName(field)->SetWindowText(std::wstring_view());
    driver_->Type(dlg.FindChildByName("et_account"), L"demo");
    driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
    driver_->Click(dlg.FindChildByName("bt_login"));
  }

  IGoods* Goods(const char* code) { return CGoodsManagerNew::GetInstance().FindGoodsA(code); }

  // Chooses an instrument the way the symbol pane does.
  void Choose(IGoods* goods) {
    // The id travels in wParam, and the pump handles the posted message before this returns, so
    // callers can check the chart head straight away. Goods must not be null.
    win::PostMessage(main_->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 0);
    driver_->PumpUntilIdle();
  }

  kit::SWindow* Find(const char* name) { return main_->FindChildByName(name); }
  static size_t StoredAlerts() {
    size_t n = 0;
    // Counts the rows themselves, independently of GetAlarmCount. The callback runs before
    // GetAlarms returns, so the local is filled in time.
    CAlarmDataMgr::GetInstance().GetAlarms("", [&n](bool, const std::vector<AlarmItem>& all) { n = all.size(); });
    return n;
  }
  std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    // A missing control gives a text no test expects, so the comparison fails and names it instead
    // of dereferencing null.
    return w ? w->GetWindowText() : L"<missing>";
  }

  // Null while the pane holds no chart window, so conditions that are polled test the result
  // before using it.
  chart::CBlockKLine* Block() {
    auto* chart = Pane<SChartWnd>(*main_, "xChartWnd");
    return chart ? chart->GetBlock() : nullptr;
  }

  // Picks menu item id once the menu opened by the next click is shown; parent, when given, is
  // the item whose sub-menu holds it.
  void PickFromMenu(int id, int parent = 0) {
    // Only queues the pick, so callers call this first and click the menu's button second. The
    // assertion fails the test if no menu came up.
    driver_->RunWhenIdle([this, id, parent] {
      kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
      ASSERT_NE(popup, nullptr);
      if (!parent) {
        driver_->Click(popup->FindChildByID(id));
        return;
      }
      driver_->Click(popup->FindChildByID(parent));
      // The sub-menu needs a turn of its own to appear, and the active popup is asked for again
      // because it is now the sub-menu's window.
      driver_->RunWhenIdle([this, id] { driver_->Click(kit::SMenu::GetActivePopup()->FindChildByID(id)); });
    });
  }

  // Runs fn once a window of type T is open (inside its modal loop).
  template <class T>
  void WhenOpen(std::function<void(T&)> fn) {
    // The function is held by a shared pointer that it captures itself, which keeps it alive
    // between idle turns after this method has returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, fn, poll] {
      // Each turn looks through the current hosts afresh, since the awaited window may not exist
      // yet when the wait begins. A window made but still hidden does not count.
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* t = dynamic_cast<T*>(h); t && t->GetHwnd() && win::IsWindowVisible(t->GetHwnd())) {
          fn(*t);
          *poll = nullptr;  // ends the cycle the capture makes
          // Clearing the function destroyed its captures, fn among them, so nothing captured may
          // be used after that point.
          return;
        }
      driver_->RunWhenIdle([poll] {
        // A turn still queued when the wait ended finds the function empty and lets the matter
        // rest.
        if (*poll) (*poll)();
      });
    };
    driver_->RunWhenIdle([poll] { (*poll)(); });
  }

  static win::RECT WindowRect(win::HWND h) {
    win::RECT rc{};
    win::GetWindowRect(h, &rc);
    return rc;
  }
  static bool CentredOn(win::HWND popup, win::HWND over) {
    const win::RECT a = WindowRect(popup), b = WindowRect(over);
    // Sums of opposite edges are twice the centre, which avoids halving odd numbers. A difference
    // of 2 is one pixel: edges 100 and 300 sum to 400, edges 150 and 252 to 402, still centred.
    return std::abs((a.left + a.right) - (b.left + b.right)) <= 2 && std::abs((a.top + a.bottom) - (b.top + b.bottom)) <= 2;
  }
};

TEST_F(ChartHeadTest, ThePaletteOpensOverTheChartAndItsCommandsClearItsSelection) {
  SignIn();
  CDlgDrawToolWnd* palette = main_->DrawToolWnd();
  ASSERT_NE(palette, nullptr);
  // The palette exists from the start, so later checks ask whether its window is visible, not
  // whether the pointer is set.
  EXPECT_FALSE(win::IsWindowVisible(palette->GetHwnd())) << "made hidden with the main window";

  driver_->Click(Find("x_draw_tool"));
  ASSERT_TRUE(win::IsWindowVisible(palette->GetHwnd()));
  const win::RECT chart = WindowRect(main_->PaneWindow("xChartWnd")->GetHwnd());
  const win::RECT placed = WindowRect(palette->GetHwnd());
  // The palette is placed by its right edge: with the chart's right edge at 1000 it would end at
  // 925, whatever its own width.
  EXPECT_EQ(placed.right, chart.right - 75) << "just left of the price axis, its labels in sight";
  EXPECT_EQ(placed.top, chart.top + 24);

  // A tool armed on the palette goes through the main window to the chart; the command that
  // ends it clears the palette's pressed button.
  kit::SWindow* trend = palette->GetRoot()->FindChildByID(35);
  ASSERT_NE(trend, nullptr);
  driver_->Click(trend);
  driver_->PumpUntilIdle();
  EXPECT_TRUE(trend->IsChecked());
  // The test posts the ending command itself, so no drawing has to be finished on the chart first.
  win::PostMessage(main_->GetHwnd(), WM_DRAWTOOL_COMMAND, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(trend->IsChecked());

  // The pictures saved here are compared with nothing; the loop's checks are that each theme can
  // be set and both windows still draw.
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(app_->SetTheme(theme));
    driver_->PumpUntilIdle();
    kit::TestDriver::SavePngWithChildren(*main_, std::string(DRAVIK_BINARY_DIR) + "/screens/app_chart_head_" + theme + ".png");
    kit::TestDriver::SavePng(*palette, std::string(DRAVIK_BINARY_DIR) + "/screens/app_draw_palette_" + theme + ".png");
  }

  // Another page hides it; the trading page does not bring it back by itself.
  driver_->Click(Find("btn_news"));
  EXPECT_FALSE(win::IsWindowVisible(palette->GetHwnd()));
  driver_->Click(Find("btn_trade"));
  EXPECT_FALSE(win::IsWindowVisible(palette->GetHwnd()));
}

TEST_F(ChartHeadTest, ProductInformationIsOfferedForProductsAndCompareOpensWithTheChartsInstrument) {
  SignIn();
  XF10Dlg* f10 = main_->ProductInfoDialog();
  ASSERT_NE(f10, nullptr);
  IGoods* euro = Goods("EURUSD");
  IGoods* gold = Goods("XAUUSD");
  ASSERT_TRUE(euro && gold);
  // Changes the program's shared instrument object, and does so before gold is chosen, so the
  // choice already meets the new type.
  gold->SetType(6);  // a product with a company behind it

  struct Case {
    const char* name;
    IGoods* goods;
    bool offered;
  };
  // The pair goes first, while the dialog has not been shown yet. After the gold case it stands
  // open, and a check that it stays hidden would fail for the wrong reason.
  for (const Case& c : {Case{"a currency pair has no product information", euro, false},
                        Case{"a product has it", gold, true}}) {
    Choose(c.goods);
    ASSERT_EQ(main_->ChartGoods(), c.goods) << c.name;
    EXPECT_EQ(Find("x_f10")->IsVisible(), c.offered) << c.name;
    // Posted even when the button is hidden: the key bypasses the button, so the handler has to
    // refuse the pair by itself.
    win::PostMessage(main_->GetHwnd(), WM_OPEN_PRODUCT_INFO, 0, 0);  // what the F10 key posts
    driver_->PumpUntilIdle();
    EXPECT_EQ(win::IsWindowVisible(f10->GetHwnd()), c.offered) << c.name;
  }
  EXPECT_EQ(f10->GetGoods(), gold);
  EXPECT_TRUE(CentredOn(f10->GetHwnd(), main_->GetHwnd()));

  driver_->Click(Find("btn_vs"));
  XChartCompareWnd* compare = XChartCompareWnd::Existing();
  ASSERT_NE(compare, nullptr);
  EXPECT_TRUE(win::IsWindowVisible(compare->GetHwnd()));
  // Gold is still on the main chart from the last case above, and that is where the compare window
  // gets it.
  EXPECT_EQ(compare->GetGoods(1), gold) << "the first compare chart shows the main chart's instrument";
  EXPECT_TRUE(CentredOn(compare->GetHwnd(), main_->GetHwnd()));
}

TEST_F(ChartHeadTest, TheAlertButtonOpensThePanelOfTheInstrumentAndTheChartFollowsTheStore) {
  SignIn();
  IGoods* euro = Goods("EURUSD");
  ASSERT_NE(euro, nullptr);
  Choose(euro);
  kit::SWindow* alarm = Find("x_alarm");
  EXPECT_FALSE(alarm->IsDisabled()) << "the product takes alerts";
  // Two of the three loaded alerts, 11 and 12, are EURUSD's; 13 belongs to gold and must not be
  // drawn here.
  ASSERT_TRUE(PumpUntil([&] { return Block() && Block()->AlertLineCount() == 2; })) << "the chart draws EURUSD's two alerts";

  driver_->Click(alarm);
  driver_->PumpUntilIdle();
  XMarketAlarmWnd* panel = main_->PriceAlertPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(win::IsWindowVisible(panel->GetHwnd()));
  EXPECT_EQ(panel->GetGoods(), euro);
  std::vector<int> pids;
  for (const AlarmItem& a : panel->GetRows()) pids.push_back(a.pid);
  EXPECT_EQ(pids, (std::vector<int>{12, 11}));
  EXPECT_EQ(Text(*panel, "lb_code"), L"EURUSD");
  // The panel counts the alerts of its own instrument, 2, while the bill tab checked further down
  // counts all 3.
  EXPECT_EQ(Text(*panel, "lb_alert_title"), L"Price alerts (2)");
  EXPECT_EQ(Text(*panel, "btn_add"), L"Add alert");
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(app_->SetTheme(theme));
    driver_->PumpUntilIdle();
    kit::TestDriver::SavePng(*panel, std::string(DRAVIK_BINARY_DIR) + "/screens/app_alert_panel_" + theme + ".png");
  }

  // A link may bring a guide to the add button with it.
  win::PostMessage(main_->GetHwnd(), WM_OPEN_PRICE_ALERT, static_cast<win::WPARAM>(euro->GetId()),
                   reinterpret_cast<win::LPARAM>(new std::string("Set your first alert here")));
  // The guide's text went along as a heap string of which the test keeps no pointer, so whoever
  // handles the message has to own it.
  driver_->PumpUntilIdle();
  EXPECT_EQ(Text(*panel, "lb_code"), L"EURUSD");
  auto* guide = dynamic_cast<SGuild*>(panel->FindChildByName("wnd_guild"));
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->IsGuideVisible());
  driver_->Click(panel->FindChildByName("btn_hide"));
  EXPECT_FALSE(win::IsWindowVisible(panel->GetHwnd()));

  // The chart's delete button asks the main window: the broker, the store and the lines follow.
  kit::SWindow* tab = Find("panel_tab_bill")->FindChildByID(105);
  // Another tab is chosen, so this one shows the bare count without its title.
  EXPECT_EQ(tab->GetWindowText(), L"(3)");
  win::PostMessage(main_->GetHwnd(), WM_DELETE_ALERTS, 12, 0);
  // The delete is a round trip to the broker, so the effect is awaited. EURUSD goes from two lines
  // to one, and from three alerts in the store two are left.
  ASSERT_TRUE(PumpUntil([&] { return Block()->AlertLineCount() == 1; }));
  EXPECT_EQ(StoredAlerts(), 2u);
  EXPECT_EQ(tab->GetWindowText(), L"(2)") << "the tab counts the rows left at once, not at the next list";

  // An instrument without alert points cannot take alerts.
  IGoods* gas = Goods("XNGUSD");
  ASSERT_NE(gas, nullptr);
  Choose(gas);
  // The same button was enabled for EURUSD at the start, so its state follows the instrument; the
  // tooltip then gives the reason.
  EXPECT_TRUE(alarm->IsDisabled());
  EXPECT_EQ(alarm->GetToolTipText(), CDravikApp::FormatText(L"2_83"));
}

TEST_F(ChartHeadTest, ThePositionBadgeCountsTheInstrumentsPositionsAndShowsThem) {
  SignIn();
  IGoods* euro = Goods("EURUSD");
  ASSERT_NE(euro, nullptr);
  Choose(euro);
  kit::SWindow* badge = Find("x_kline_p_num");
  EXPECT_FALSE(badge->IsVisible()) << "no positions, no badge";

  // Positions are opened in the broker's book behind the program's back; it learns of them with
  // the next holdings reload.
  auto open = [this](int n) {
    broker_->WithState([n](broker::Market&, broker::Book& book) {
      // The book opens positions by instrument id, so the id is first looked up by code. Returning
      // after the first match keeps the number opened at n.
      for (const broker::Spec& spec : book.Specs())
        if (spec.code == "EURUSD") {
          for (int i = 0; i < n; ++i) book.Open(spec.id, broker::kBuy, 1, 0, 0, 0);
          return;
        }
    });
  };
  struct Case {
    int more;
    const wchar_t* shown;
  };
  // The second case adds to the first: 9 positions show as 9, and 9 + 3 = 12 no longer fit one
  // digit and show as 9+.
  for (const Case& c : {Case{9, L"9"}, Case{3, L"9+"}}) {
    open(c.more);
    NextHoldingsReload(*main_);
    EXPECT_TRUE(PumpUntil([&] { return badge->IsVisible() && badge->GetWindowText() == c.shown; }))
        << "shown " << kit::WToUtf8(badge->GetWindowText());
  }

  // The badge opens the positions page of the bill panel.
  driver_->Click(Find("panel_tab_bill")->FindChildByID(102));
  // Page 102 was chosen just before, so finding page 0 afterwards can only be the badge's doing.
  driver_->Click(badge);
  driver_->PumpUntilIdle();
  EXPECT_EQ(main_->FindChildByName2<kit::STabCtrl>("tb_his")->GetCurSel(), 0);

  // The four-chart view hides the main chart's head and its badge, also after a reload of the
  // holdings; each small chart has a badge of its own.
  driver_->Click(Find("btn_mv"));
  EXPECT_FALSE(badge->IsVisible(true)) << "the hidden main chart's badge stays in the head";
  const int held = CPositionDataMgr::Instance().Count();
  open(1);
  NextHoldingsReload(*main_);
  // Waits for the reloaded count, 12 + 1 = 13, before looking at the badge. Without it the check
  // could pass before the reload had any chance to bring the badge back.
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == held + 1; }));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(badge->IsVisible(true)) << "a reload brought the hidden main chart's badge back";
  driver_->Click(Find("btn_sv"));
  EXPECT_TRUE(badge->IsVisible(true));
}

TEST_F(ChartHeadTest, SignInLoadsTheAlertsAndTheAccountRefreshKeepsThemCurrent) {
  SignIn();
  kit::SWindow* alerts = Find("panel_tab_bill")->FindChildByID(105);
  EXPECT_EQ(alerts->GetWindowText(), L"(3)") << "a tab not chosen shows its count only";
  driver_->Click(alerts);
  EXPECT_EQ(alerts->GetWindowText(), L"Price alerts (3)");

  // An alert goes on the broker's side; the 10-second refresh brings the store and the tab along.
  auto dropOne = [this] { broker_->WithApiState([](broker::BrokerState& s) { s.alerts.pop_back(); }); };
  dropOne();
  NextAccountRefresh(*main_);
  ASSERT_TRUE(PumpUntil([&] { return CAlarmDataMgr::GetInstance().GetAlarmCount() == 2; }));
  EXPECT_TRUE(PumpUntil([&] { return alerts->GetWindowText() == L"Price alerts (2)"; }));

  // Signed out nothing is asked; the next sign-in starts from an empty store, not from the
  // last account's alerts, until its own list arrives (here the first reply is lost).
  WhenSignInOpens([&](XLoginDlg& dlg) {
    // Runs inside the dialog's modal loop, between the two sign-ins, the one moment at which the
    // signed-out state can be seen.
    EXPECT_EQ(CAlarmDataMgr::GetInstance().GetAlarmCount(), 0) << "the signed-out account's alerts stay";
    const int asked = Calls("/api/quotation/reminder/list");
    // One alert is left at the broker, so the lists can be told apart by size: 3 at the first
    // sign-in, 2 after the refresh, 1 at the end.
    dropOne();
    // Eleven seconds pass the account timer's ten, so a refresh that went on while signed out
    // would show in the call count.
    driver_->Advance(std::chrono::milliseconds(11000));
    win::PumpPendingMessages();
    EXPECT_EQ(Calls("/api/quotation/reminder/list"), asked) << "no refresh while signed out";
    broker::Misbehaviour lost;
    // With the list's reply lost, nothing can refill the store after the new sign-in, which makes
    // leftovers of the old account visible.
    lost.loseReplyPath = "/api/quotation/reminder/list";
    broker_->SetMisbehaviour(lost);
    SignInAgain(dlg);
  });
  // Signing out opens the dialog, so the script that answers it had to be set up beforehand.
  SignOut();
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  EXPECT_EQ(CAlarmDataMgr::GetInstance().GetAlarmCount(), 0);
  EXPECT_EQ(StoredAlerts(), 0u);
  // Replies get through again, and the next refresh recovers from the lost one without another
  // sign-in.
  broker_->SetMisbehaviour({});
  NextAccountRefresh(*main_);
  EXPECT_TRUE(PumpUntil([&] { return CAlarmDataMgr::GetInstance().GetAlarmCount() == 1; }));
}

TEST_F(ChartHeadTest, TheDisplayMenuAppliesItsChoices) {
  SignIn();
  chart::CBlockKLine* block = Block();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetDisplayOptions().showAlerts, 1) << "sign-in turns the alert lines on";
  // Choices that outlast the window are read back from the user's store: OHLC on is kept as 1,
  // OHLC off as an empty value.
  CUserDataMgr& store = CUserDataMgr::GetInstance();

  struct Case {
    const char* name;
    int item;
    int parent;
    std::function<bool()> applied;
  };
  // The rows run in order on one chart, each starting from what the last one left. Item 105 is a
  // switch: the first pick turns the alert lines off, the second turns them on again, so rows
  // cannot be moved freely.
  const Case single[] = {
      {"the chart's own trade bar hides the quote header", 202, 101,
       [&] { return block->GetDisplayOptions().topBarMode == 1 && !Find("wnd_k_price")->IsVisible(); }},
      {"the quote header comes back", 201, 101,
       [&] { return block->GetDisplayOptions().topBarMode == 2 && Find("wnd_k_price")->IsVisible(); }},
      {"alert lines off", 105, 0, [&] { return block->GetDisplayOptions().showAlerts == 0; }},
      {"alert lines on", 105, 0, [&] { return block->GetDisplayOptions().showAlerts == 1; }},
      {"position lines off", 103, 0, [&] { return block->GetDisplayOptions().showPositions == 0; }},
      {"OHLC on is kept for the user", 302, 106,
       [&] { return store.GetUserValue("OHLC") == "1" && chart::CChartEx::OhlcBars(); }},
      {"OHLC off", 301, 106, [&] { return store.GetUserValue("OHLC").empty() && !chart::CChartEx::OhlcBars(); }},
  };
  for (const Case& c : single) {
    // The pick is queued before the click that opens the menu, as PickFromMenu requires.
    PickFromMenu(c.item, c.parent);
    driver_->Click(Find("bt_show"));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(c.applied()) << c.name;
  }

  // In the four-chart view the menu sets the small charts and leaves the main chart alone.
  const chart::ChartDisplayOptions mainBefore = block->GetDisplayOptions();
  driver_->Click(Find("btn_mv"));
  auto* small = Pane<XChartWnd>(*main_, "xSimpleChartWnd2");
  ASSERT_NE(small, nullptr);
  ASSERT_NE(small->GetBlock(), nullptr);
  PickFromMenu(102);
  driver_->Click(Find("bt_show"));
  driver_->PumpUntilIdle();
  // A reference into the small chart's block, whereas mainBefore is a copy made before the pick
  // and so still holds the old values.
  const chart::ChartDisplayOptions& o = small->GetBlock()->GetDisplayOptions();
  EXPECT_EQ(o.clickCrosshair, 0) << "the crosshair click is off for the small charts";
  EXPECT_EQ(o.tradeButtons, 1);
  EXPECT_EQ(o.compact, 1);
  EXPECT_EQ(o.contextMenu, 0);
  EXPECT_EQ(o.showPositions, 0);
  // The same menu item must not have touched the main chart, which is hidden in this view.
  EXPECT_EQ(block->GetDisplayOptions().clickCrosshair, mainBefore.clickCrosshair);

  // Cancelling changes nothing.
  driver_->RunWhenIdle([] { kit::SMenu::EndMenu(); });
  driver_->Click(Find("bt_show"));
  driver_->PumpUntilIdle();
  // The earlier pick left this at 0; a cancelled menu that still applied the switch would have
  // turned it back to 1.
  EXPECT_EQ(small->GetBlock()->GetDisplayOptions().clickCrosshair, 0);

  // The pane-count button shows the count it chose.
  driver_->Click(Find("btn_sv"));
  // In this button's menu item 3 gives three panes, and the button's picture follows.
  PickFromMenu(3);
  driver_->Click(Find("x_charts"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(block->GetPaneCount(), 3);
  EXPECT_EQ(Find("x_charts")->GetAttribute("skin"), "skin_btn_chart3");
}

TEST_F(ChartHeadTest, TheHeaderSearchOpensTheTradingPageWithTheChosenSymbol) {
  SignIn();
  driver_->Click(Find("btn_news"));
  // Starting on another page makes the later check for page 0 prove a real change of page.
  ASSERT_EQ(main_->MainPage(), 3);

  driver_->Click(Find("wnd_search"));
  XSymbolComboBox* box = XSymbolComboBox::GetOpenInstance();
  ASSERT_NE(box, nullptr);
  kit::CRect anchor = Find("wnd_search")->GetWindowRect();
  win::POINT corner{anchor.left, anchor.top};
  // The control's rectangle is relative to the main window, the popup's is in screen coordinates,
  // so the corner is converted before the two are compared.
  win::ClientToScreen(main_->GetHwnd(), &corner);
  EXPECT_EQ(WindowRect(box->GetHwnd()).left, corner.x) << "over the search box";
  EXPECT_EQ(WindowRect(box->GetHwnd()).top, corner.y);

  // A second request while it is open opens nothing more.
  const win::HWND opened = box->GetHwnd();
  main_->OpenSearch(L"x");
  // The handle is compared as well, because an open instance alone could also be a second box that
  // took the first one's place.
  EXPECT_TRUE(XSymbolComboBox::GetOpenInstance() && XSymbolComboBox::GetOpenInstance()->GetHwnd() == opened);

  IGoods* gold = Goods("XAUUSD");
  ASSERT_NE(gold, nullptr);
  driver_->Type(box->FindChildByName("et_search_code"), L"XAU");
  driver_->PumpUntilIdle();
  ASSERT_FALSE(box->GetResults().empty());
  // Return takes the result at the top of the list, so gold has to be first for the checks that
  // follow.
  ASSERT_EQ(box->GetResults().front(), gold);
  driver_->Key(*box, win::VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return XSymbolComboBox::GetOpenInstance() == nullptr; }));
  EXPECT_EQ(main_->MainPage(), 0) << "the trading page opens";
  // The choice has to arrive in three places: the program's current instrument, the chart head's,
  // and the id of the block that draws the candles.
  EXPECT_EQ(main_->CurrentGoods(), gold);
  EXPECT_EQ(main_->ChartGoods(), gold);
  EXPECT_EQ(Block()->GetGoodsId(), gold->GetId());

  // Typing over the chart page opens the search with what was typed.
  main_->OpenSearch(L"e");
  // The first box has closed, so its pointer is stale and the new instance has to be fetched.
  box = XSymbolComboBox::GetOpenInstance();
  ASSERT_NE(box, nullptr);
  driver_->PumpUntilIdle();
  EXPECT_EQ(box->FindChildByName("et_search_code")->GetWindowText(), L"e");
  driver_->Key(*box, win::VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return XSymbolComboBox::GetOpenInstance() == nullptr; }));
}

TEST_F(ChartHeadTest, TheHeaderMenusAndCustomerServiceOpenWhatTheyName) {
  SignIn();
  // The address of customer service comes in a reply after the sign-in; the cases that expect a
  // dialog need it to be there first.
  ASSERT_TRUE(PumpUntil([&] { return !main_->HelplineUrl().empty(); }));
  struct Case {
    const char* name;
    const char* text;  // nullptr: no text at all
    size_t dialogs;
  };
  // The text counts when it begins with the word, in capitals or not. In openCustomerService the
  // word starts only at the fifth letter, and customer ends too early, so neither opens anything.
  const Case cases[] = {
      {"the word itself", "customerService", 1},
      {"in capitals with more after it", "CUSTOMERSERVICE?from=order", 1},
      {"the word later in the text does nothing", "openCustomerService", 0},
      {"a shorter text", "customer", 0},
      {"no text", nullptr, 0},
  };
  for (const Case& c : cases) {
    // Each case counts from zero, so a dialog left by the case before cannot pass for this one's.
    CloseAllWebDialogs();
    driver_->PumpUntilIdle();
    // The string is allocated for the message and handed over with it. A null pointer is a valid
    // argument too and stands for no text.
    win::PostMessage(main_->GetHwnd(), WM_OPEN_CUSTOMER_SERVICE,
                     reinterpret_cast<win::WPARAM>(c.text ? new std::string(c.text) : nullptr), 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(OpenWebDialogCount(), c.dialogs) << c.name;
  }

  CloseAllWebDialogs();
  PickFromMenu(301);
  driver_->Click(Find("btn_help"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(OpenWebDialogCount(), 1u) << "the help menu's customer service";

  // The about menu's update item asks the server and shows the prompt whatever it answers.
  CDlgCheckUpdate* prompt = main_->UpdatePrompt();
  ASSERT_NE(prompt, nullptr);
  // The prompt is already made but hidden, so becoming visible is what shows that the menu item
  // worked.
  ASSERT_FALSE(win::IsWindowVisible(prompt->GetHwnd()));
  PickFromMenu(102);
  driver_->Click(Find("btn_about"));
  // The prompt waits for the server's answer, so pumping until idle once would not be enough.
  EXPECT_TRUE(PumpUntil([&] { return win::IsWindowVisible(prompt->GetHwnd()); }));

  // The window buttons go through the system command: the buttons swap with the state.
  driver_->Click(Find("btn_app_max"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(win::IsZoomed(main_->GetHwnd()));
  // Of the two buttons just one is shown at a time, and restoring the window must swap them back.
  EXPECT_TRUE(Find("btn_app_restore")->IsVisible());
  EXPECT_FALSE(Find("btn_app_max")->IsVisible());
  driver_->Click(Find("btn_app_restore"));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsZoomed(main_->GetHwnd()));
  EXPECT_TRUE(Find("btn_app_max")->IsVisible());
}

TEST_F(ChartHeadTest, TheCopyTradingAndQuickTradePagesAnswerTheMainWindow) {
  SignIn();
  driver_->Click(Find("btn_follow"));
  auto* follow = Pane<XDocumentaryWnd>(*main_, "xDocumentaryWnd");
  ASSERT_NE(follow, nullptr);
  auto* codes = follow->FindChildByName2<kit::SComboBox>("cb_fl_code");
  ASSERT_NE(codes, nullptr);
  // Index 0 is the entry for all symbols, so more than four entries make sure that index 3 names a
  // real symbol with others around it.
  ASSERT_GT(codes->GetCount(), 4);
  EXPECT_EQ(codes->GetLBText(0), L"All symbols");
  EXPECT_EQ(codes->GetCurSel(), 0);
  // The text is kept, not the index, because reading the symbols again may move the entry to
  // another place in the list.
  const std::wstring chosen = codes->GetLBText(3);
  codes->SetCurSel(3);

  // 4079: the trade symbols are read again; the choice survives when it is still listed.
  app_->BroadcastMessage(WM_VOUCHER_POSITIONS_CLOSED, 0, 0);
  EXPECT_EQ(codes->GetLBText(codes->GetCurSel()), chosen);
  // 3128: the tip of new orders goes away.
  follow->FindChildByName("wnd_copy_tips")->SetVisible(true, true);
  app_->BroadcastMessage(3128, 0, 0);
  EXPECT_FALSE(follow->FindChildByName("wnd_copy_tips")->IsVisible());
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  kit::TestDriver::SavePngWithChildren(*main_, std::string(DRAVIK_BINARY_DIR) + "/screens/app_follow_page.png");

  // The quick-trade page takes the keyboard to its mini chart, which shows the first quick-trade
  // product once the products came (after the demo account's one-time introduction); only the
  // page's own choice of a product (lParam 100) changes it, not the program's other choices.
  bool introduced = false;
  // The wait is set up before the click that leads to the introduction, since the dialog holds the
  // program in its own loop until a button is pressed.
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) {
    introduced = true;
    driver_->Click(ShownButton(intro.GetRoot(), 2));
  });
  driver_->Click(Find("btn_quick_trade"));
  auto* quick = Pane<XQuickTradeWnd>(*main_, "xQuickTradeWnd");
  ASSERT_NE(quick, nullptr);
  ASSERT_NE(quick->GetChartHwnd(), nullptr);
  // Product and introduction come at their own pace, so both are awaited; the focus is judged
  // after the dialog has gone.
  ASSERT_TRUE(PumpUntil([&] { return quick->GetGoods() && introduced; }));
  StopWaiting();
  EXPECT_EQ(win::GetFocus(), quick->GetChartHwnd());
  EXPECT_EQ(quick->GetGoods(), Goods("EURUSD"));
  IGoods* gold = Goods("XAUUSD");
  // A choice made elsewhere in the program reaches this page as a broadcast with another lParam,
  // and the page keeps its own product.
  app_->BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(gold->GetId()), 1);
  EXPECT_EQ(quick->GetGoods(), Goods("EURUSD"));
  // SendMessage returns after the page has handled the message, so the new product can be read
  // without a pump.
  win::SendMessage(quick->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(gold->GetId()), 100);
  EXPECT_EQ(quick->GetGoods(), gold);
  kit::TestDriver::SavePngWithChildren(*main_, std::string(DRAVIK_BINARY_DIR) + "/screens/app_quick_page.png");
}

TEST_F(ChartHeadTest, ADemoOrderShortOfFundsOffersTheTopUpWithinTheBrokersLimits) {
  SignIn();
  // 800 falls short of the 900 order below and leaves room for 200 under the limit of 1000. Typing
  // 300 would make 1100 and brings the tip; 150 makes 950 and is allowed.
  CUserDataMgr::GetInstance().SetDemoBalance("800");
  std::vector<std::wstring> offered;
  struct Typed {
    const wchar_t* text;
    // What the field holds after filtering: leading zeros and letters are dropped, and input
    // without any digit ends as 0, which cannot be added.
    const wchar_t* kept;
    bool tip;
    bool addable;
  };
  // The broker allows a demo balance up to 1000 and asks at least 500 after an order's top-up.
  const Typed typed[] = {
      {L"0012", L"12", false, true},
      {L"12ab", L"12", false, true},
      {L"ab", L"0", false, false},
      {L"300", L"300", true, false},
      {L"150", L"150", false, true},
  };
  int ended = -1;
  WhenOpen<XMsgBox>([&](XMsgBox& box) {
    // The waits are nested because one window leads to the other: button 1 of the message box
    // opens the top-up dialog, so the inner wait has to be queued before that click.
    WhenOpen<XAddDemoAmountDlg>([&](XAddDemoAmountDlg& dlg) {
      // The suggested amounts come from the broker, so the buttons are not there as soon as the
      // dialog opens.
      ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("btn_am3")->IsVisible(); })) << "the suggestions arrive";
      for (const char* name : {"btn_am1", "btn_am2", "btn_am3"}) offered.push_back(Text(dlg, name));
      // Inside the dialog's own loop input waits for a pump.
      auto* edit = dlg.FindChildByName("edit_amount");
      driver_->Click(dlg.FindChildByName("btn_am2"));
      driver_->PumpUntilIdle();
      EXPECT_EQ(edit->GetWindowText(true), L"150");
      for (const Typed& t : typed) {
        // Typing adds to what the field already holds, so it is emptied before each row.
        edit->SetWindowText(std::wstring_view());
        driver_->Type(edit, t.text);
        driver_->PumpUntilIdle();
        EXPECT_EQ(edit->GetWindowText(true), t.kept) << kit::WToUtf8(t.text);
        EXPECT_EQ(dlg.FindChildByName("error_tip")->IsVisible(), t.tip) << kit::WToUtf8(t.text);
        EXPECT_EQ(!dlg.FindChildByName("btn_add")->IsDisabled(), t.addable) << kit::WToUtf8(t.text);
        if (t.tip) {
          EXPECT_NE(Text(dlg, "error_tip").find(L"1000"), std::wstring::npos) << "the limit is named";
        }
      }
      // Adds what the last row left in the field, 150. Any row put after it would change the
      // amount and the balance checked at the end.
      driver_->Click(dlg.FindChildByName("btn_add"));
      driver_->PumpUntilIdle();
    });
    driver_->Click(ShownButton(box.GetRoot(), 1));
  });
  Json::Value notice(Json::objectValue);
  notice["contract"] = "EURUSD";
  notice["amount"] = "900";
  notice["direction"] = 1;
  notice["IsMarket"] = true;
  // The call does not return until both dialogs are closed, so everything queued above runs inside
  // it. The notice is a heap copy passed on with the message.
  ended = static_cast<int>(win::SendMessage(main_->GetHwnd(), WM_SHOW_ORDER_NOTICE,
                                            reinterpret_cast<win::WPARAM>(new Json::Value(notice)), 1));
  EXPECT_EQ(ended, 0) << "the order itself is not confirmed";
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"$100", L"$150", L"$200"}));
  double balance = 0;
  broker_->WithApiState([&](broker::BrokerState& s) { balance = s.demoBalance; });
  // 800 + 150 = 950; a request sent twice would have added 300.
  EXPECT_EQ(balance, 950) << "the top-up reached the broker once";
}

TEST_F(ChartHeadTest, TheLayoutTogglesHideTheirPanelsAndRestoringKeepsTheOrderPanelsOwnChoice) {
  SignIn();
  kit::SWindow* bill = Find("wnd_bill");
  kit::SWindow* order = Find("wnd_order");
  ASSERT_TRUE(bill && order && bill->IsVisible(true) && order->IsVisible(true));
  struct Case {
    const char* name;
    const char* click;
    std::function<bool()> shown;
  };
  // The rows run in order and carry the layout along. The order panel is hidden by its own box
  // before the chart is maximised, so restoring must bring back the left side and the bill lists
  // but not the order panel.
  const Case cases[] = {
      {"the bill box folds the bill lists", "ck_show_bill",
       [&] { return !bill->IsVisible(true) && Find("ck_show_bill")->GetToolTipText() == CDravikApp::FormatText(L"2_54"); }},
      {"and unfolds them", "ck_show_bill",
       [&] { return bill->IsVisible(true) && Find("ck_show_bill")->GetToolTipText() == CDravikApp::FormatText(L"2_55"); }},
      {"the right box hides the order panel", "ck_hide_right", [&] { return !order->IsVisible(true); }},
      {"maximised: only the chart head and the chart are left", "btn_kline_max",
       [&] {
         return !Find("wnd_left")->IsVisible(true) && !Find("wnd_panel_bill")->IsVisible(true) && !bill->IsVisible(true) &&
                !order->IsVisible(true) && Find("btn_kine_restore")->IsVisible(true) && !Find("btn_kline_max")->IsVisible(true);
       }},
      {"restored: the order panel stays as its box says", "btn_kine_restore",
       [&] {
         return Find("wnd_left")->IsVisible(true) && bill->IsVisible(true) && !order->IsVisible(true) &&
                Find("btn_kline_max")->IsVisible(true) && !Find("btn_kine_restore")->IsVisible(true);
       }},
      {"the right box brings the order panel back", "ck_hide_right", [&] { return order->IsVisible(true); }},
      {"maximised again", "btn_kline_max", [&] { return !order->IsVisible(true); }},
  };
  for (const Case& c : cases) {
    driver_->Click(Find(c.click));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(c.shown()) << c.name;
  }
  // Every sign-in starts from the normal layout.
  WhenSignInOpens([&](XLoginDlg& dlg) { SignInAgain(dlg); });
  // The last row left the chart maximised, so the new sign-in has a layout to put back.
  SignOut();
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  EXPECT_TRUE(Find("wnd_left")->IsVisible(true) && bill->IsVisible(true) && order->IsVisible(true));
}

TEST_F(ChartHeadTest, TheThemeMenuChecksTheStoredThemeAndSwitchesToTheChoice) {
  SignIn();
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  struct Case {
    const char* stored;
    int checked;
    int pick;  // 0: the menu is cancelled
    const char* after;
  };
  // Item 1 is white and item 2 black. With nothing stored black is checked, and picking 1 stores
  // white; the cancelled menu leaves white; picking 2 stores black.
  const Case cases[] = {{"", 2, 1, "white"}, {"white", 1, 0, "white"}, {"white", 1, 2, "black"}};
  for (const Case& c : cases) {
    store.SetUserValue("dravik_skin", c.stored);
    // Stays 0 if the menu shows no checked item, which matches no case.
    int checked = 0;
    // Runs while the click below is being handled, so it may refer to the loop's own variables.
    driver_->RunWhenIdle([&] {
      kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
      ASSERT_NE(popup, nullptr);
      for (int id : {1, 2})
        if (popup->FindChildByID(id) && popup->FindChildByID(id)->IsChecked()) checked = id;
      if (c.pick)
        driver_->Click(popup->FindChildByID(c.pick));
      else
        kit::SMenu::EndMenu();
    });
    driver_->Click(Find("btn_skin"));
    driver_->PumpUntilIdle();
    EXPECT_EQ(checked, c.checked) << "stored \"" << c.stored << "\"";
    EXPECT_EQ(store.GetUserValue("dravik_skin"), c.after);
    // The theme's web parameter must follow the switch as well: 0 for white, 1 for black.
    EXPECT_EQ(app_->GetThemeParam(), std::string("theme=") + (std::string(c.after) == "white" ? "0" : "1"));
  }
}

TEST_F(ChartHeadTest, TheBillTabsNameTheChosenOneAndTheBillWindowFollowsTheMainPanel) {
  SignIn();
  auto open = [this](int n) {
    broker_->WithState([n](broker::Market&, broker::Book& book) {
      for (const broker::Spec& spec : book.Specs())
        if (spec.code == "EURUSD") {
          for (int i = 0; i < n; ++i) book.Open(spec.id, broker::kBuy, 1, 0, 0, 0);
          return;
        }
    });
  };
  open(2);
  NextHoldingsReload(*main_);
  // The count is awaited because the tab titles checked next are built from it.
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == 2; }));
  kit::SWindow* tabs = Find("panel_tab_bill");
  auto text = [tabs](int id) { return tabs->FindChildByID(id)->GetWindowText(); };
  driver_->Click(tabs->FindChildByID(102));
  // The tab not chosen shows its count alone and keeps its name in the tooltip; the chosen one
  // shows name and count together.
  EXPECT_EQ(text(101), L"(2)");
  EXPECT_EQ(text(102), CDravikApp::FormatText(L"3_61") + L" (0)");
  EXPECT_EQ(tabs->FindChildByID(101)->GetToolTipText(), CDravikApp::FormatText(L"3_36") + L" (2)");

  // The trader opens the position history on the main panel and goes back: the bill window
  // learns it too, so a position the server closes later marks both, and opening it clears both.
  XWndPopHistory* popup = main_->PopHistory();
  ASSERT_NE(popup, nullptr);
  driver_->Click(tabs->FindChildByID(103));
  driver_->Click(tabs->FindChildByID(101));  // news that comes while the history shows is seen at once
  driver_->PumpUntilIdle();
  kit::SWindow* positions = tabs->FindChildByID(101);
  // Measured in the tab's own font, so a title cut off at the edge fails here even though its text
  // is complete.
  EXPECT_GE(positions->GetWindowRect().Width(),
            kit::SApplication::Get().MeasureText(positions->GetWindowText(), positions->GetFont()).cx)
      << "the chosen tab has room for its title";
  // Closed on the broker's side, so the program finds out from the next reload, as with a close it
  // did not ask for.
  broker_->WithState([](broker::Market&, broker::Book& book) { book.Close(book.Positions().front().id); });
  NextHoldingsReload(*main_);
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == 1; }));
  kit::SWindow* mark = tabs->FindChildByID(103)->FindChildByName("img_icon_new");
  EXPECT_TRUE(mark->IsVisible());
  // The bill window has not been shown yet in this test, and still has to keep its marks up to
  // date.
  EXPECT_TRUE(popup->IsNewMarkShown(103)) << "the bill window saw the close";
  EXPECT_EQ(popup->FindChildByName("panel_tab_bill")->FindChildByID(101)->GetWindowText().find(L"(1)") != std::wstring::npos, true)
      << "the bill window counts the reloaded positions";
  driver_->Click(tabs->FindChildByID(103));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(mark->IsVisible());
  // The history was opened on the main panel, yet the mark in the other window goes too: one look
  // counts for both.
  EXPECT_FALSE(popup->IsNewMarkShown(103));

  // 3137 shows the bill window on the page asked, and keeps it shown for the next.
  for (int page : {104, 105}) {
    win::PostMessage(main_->GetHwnd(), WM_SELECT_BILL_PAGE, page, 0);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(win::IsWindowVisible(popup->GetHwnd()));
    // Tab ids start at 101 and page indices at 0, so 104 selects page 3 and 105 page 4.
    EXPECT_EQ(popup->FindChildByName2<kit::STabCtrl>("tb_his")->GetCurSel(), page - 101);
  }
}

// The bill window's alert page is the alert list itself, with the count its tab shows; none of
// the window's pages offers the button that opens the window they are in.
TEST_F(ChartHeadTest, TheBillWindowsAlertPageListsTheAlertsItsTabCounts) {
  SignIn();
  XWndPopHistory* popup = main_->PopHistory();
  ASSERT_NE(popup, nullptr);
  win::PostMessage(main_->GetHwnd(), WM_SELECT_BILL_PAGE, 105, 0);
  driver_->PumpUntilIdle();
  ASSERT_TRUE(win::IsWindowVisible(popup->GetHwnd()));
  auto* pages = popup->FindChildByName2<kit::STabCtrl>("tb_his");
  ASSERT_EQ(pages->GetCurSel(), 4);
  auto* alerts = dynamic_cast<XAlarmListWnd*>(PaneOf(popup->FindChildByName2<kit::SRealWnd>("xpop_alarm")));
  ASSERT_NE(alerts, nullptr) << "the alert page holds no alert list";
  EXPECT_TRUE(win::IsWindowVisible(alerts->GetHwnd()));
  // Three rows are also what makes it valid to take the first one for the delete below.
  ASSERT_TRUE(PumpUntil([&] { return alerts->GetRows().size() == 3; })) << alerts->GetRows().size();
  EXPECT_EQ(popup->FindChildByName("panel_tab_bill")->FindChildByID(105)->GetWindowText(),
            CDravikApp::FormatText(L"2_65") + L" (3)");

  // Deleting one: the list follows the store at once, the tab with the next list the account
  // refresh brings.
  win::PostMessage(main_->GetHwnd(), WM_DELETE_ALERTS, static_cast<win::WPARAM>(alerts->GetRows().front().pid), 0);
  // The delete passes through the broker and the store before the list shows it; the list follows
  // without a refresh of the account.
  ASSERT_TRUE(PumpUntil([&] { return alerts->GetRows().size() == 2; }));
  EXPECT_EQ(StoredAlerts(), 2u);
  NextAccountRefresh(*main_);
  EXPECT_TRUE(PumpUntil([&] {
    return popup->FindChildByName("panel_tab_bill")->FindChildByID(105)->GetWindowText() ==
           CDravikApp::FormatText(L"2_65") + L" (2)";
  }));

  // Listed in the order of the tab ids, because the loop indexes by id minus 101: 103 gives
  // xpop_position_history. A new page has to keep that order.
  const char* const pageNames[] = {"xpop_position", "xpop_entrust", "xpop_position_history", "xpop_entrust_history",
                                   "xpop_alarm"};
  for (int id = 101; id <= 105; ++id) {
    const char* page = pageNames[id - 101];
    win::PostMessage(main_->GetHwnd(), WM_SELECT_BILL_PAGE, id, 0);
    driver_->PumpUntilIdle();
    kit::SHostWnd* pane = PaneOf(popup->FindChildByName2<kit::SRealWnd>(page));
    ASSERT_NE(pane, nullptr) << page;
    kit::SWindow* opener = pane->FindChildByName("btn_pop_history");
    // The button must exist and be hidden. Requiring it first keeps a renamed button from passing
    // as a hidden one.
    ASSERT_NE(opener, nullptr) << page;
    EXPECT_FALSE(opener->IsVisible()) << page << " offers to open the window it is in";
  }

  win::PostMessage(main_->GetHwnd(), WM_SELECT_BILL_PAGE, 105, 0);
  driver_->PumpUntilIdle();
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(app_->SetTheme(theme));
    driver_->PumpUntilIdle();
    kit::TestDriver::SavePngWithChildren(*popup, std::string(DRAVIK_BINARY_DIR) + "/screens/app_bill_alerts_" + theme + ".png");
  }
}

TEST_F(ChartHeadTest, TheSameChoiceReloadsNothingOnTheMainChartButReachesTheActiveSmallChartEveryTime) {
  SignIn();
  IGoods* euro = Goods("EURUSD");
  IGoods* gold = Goods("XAUUSD");
  ASSERT_TRUE(euro && gold);
  Choose(euro);
  ASSERT_TRUE(PumpUntil([&] { return Block() && Block()->GetGoodsId() == euro->GetId(); }));
  // Requests still under way from the first choice would raise the count later and look like a
  // reload, so they are let finish before it is read.
  ASSERT_TRUE(HttpSettled());
  const int asked = Calls("/api/quotation/kchat");
  Choose(euro);
  driver_->PumpUntilIdle();
  ASSERT_TRUE(HttpSettled());
  EXPECT_EQ(Calls("/api/quotation/kchat"), asked) << "the chart already shows it";

  driver_->Click(Find("btn_mv"));
  XChartWnd* active = XChartWnd::GetActive();
  ASSERT_NE(active, nullptr);
  Choose(euro);
  EXPECT_EQ(active->GetGoods(), euro);
  // Set on the small chart directly, so the program's current instrument stays EURUSD. The next
  // choice is then a repeat for the main window but a change for this chart.
  active->SetGoods(gold);  // the small chart's own choice
  Choose(euro);
  EXPECT_EQ(active->GetGoods(), euro) << "the same choice is handed again";
  EXPECT_EQ(main_->ChartGoods(), euro);
}

TEST_F(ChartHeadTest, TheFourChartViewShowsOnlyTheTradeSymbolsThereAre) {
  SignIn();
  // The symbols are asked for again once the favourites are in: a late answer would bring all back.
  ASSERT_TRUE(HttpSettled());
  CTradeCatalogMgr& catalog = CTradeCatalogMgr::Instance();
  const std::vector<TradeSymbol> all = catalog.GetTradeSymbols();
  ASSERT_GE(all.size(), 4u);
  // Leaves two symbols for four charts; the full list is kept in a copy to put back later.
  catalog.SetTradeSymbols({all[0], all[1]});
  driver_->Click(Find("btn_mv"));
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "xSimpleChartWnd" + std::to_string(n);
    // Charts 1 and 2 have a symbol to show, 3 and 4 have none and are hidden.
    EXPECT_EQ(Find(name.c_str())->IsVisible(), n <= 2) << name;
  }
  EXPECT_EQ(Pane<XChartWnd>(*main_, "xSimpleChartWnd2")->GetGoods(), Goods(all[1].code.c_str()));
  // The layout is brought up to date before any rectangle is read, or the heights could be those
  // from before the charts were hidden.
  main_->UpdateLayout();
  EXPECT_GE(Find("xSimpleChartWnd1")->GetWindowRect().Height(), Find("tb_kline")->GetWindowRect().Height() - 2)
      << "the two charts take the whole area";
  EXPECT_FALSE(Find("x_kline_code")->IsVisible(true)) << "the hidden main chart's title goes with it";
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  kit::TestDriver::SavePngWithChildren(*main_, std::string(DRAVIK_BINARY_DIR) + "/screens/app_main_charts2.png");
  // All four again once the symbols are back.
  catalog.SetTradeSymbols(all);
  // Clicking the view's button again makes it count the symbols anew, so the view need not be left
  // first.
  driver_->Click(Find("btn_mv"));
  for (const char* name : {"xSimpleChartWnd3", "xSimpleChartWnd4"}) EXPECT_TRUE(Find(name)->IsVisible(true)) << name;
  driver_->Click(Find("btn_sv"));
  EXPECT_TRUE(Find("x_kline_code")->IsVisible(true));
  EXPECT_TRUE(Find("lb_bid")->IsVisible(true));
}

TEST_F(ChartHeadTest, TheChartsOwnPeriodAndPaneChoicesReachTheChartHead) {
  SignIn();
  auto* period = main_->FindChildByName2<kit::SComboBox>("cb_period");
  ASSERT_NE(period, nullptr);
  // The chart's menu reports its period index (0 = 1S ... 10 = MN).
  const struct {
    int period;
    const wchar_t* shown;
    // The entry of the combo box, or -1 for a period it does not list. The listed ones sit two
    // places lower: period 2 is entry 0, 4 is entry 2 and 8 is entry 6. The two second-based
    // periods show as text without a selected entry.
    int entry;
  } cases[] = {{4, L"M15", 2}, {0, L"1S", -1}, {1, L"5S", -1}, {2, L"M1", 0}, {8, L"D1", 6}};
  for (const auto& c : cases) {
    win::PostMessage(main_->GetHwnd(), WM_SYNC_PERIOD_COMBO, c.period, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(period->GetWindowText(), c.shown) << "period " << c.period;
    EXPECT_EQ(period->GetCurSel(), c.entry) << "period " << c.period;
  }
  // The message carries the number of panes, and both the main window's count and the button's
  // picture have to follow.
  win::PostMessage(main_->GetHwnd(), WM_CHART_LAYOUT_CHANGED, 1, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(main_->PaneCount(), 1);
  EXPECT_EQ(Find("x_charts")->GetAttribute("skin"), "skin_btn_chart1");
}

TEST_F(ChartHeadTest, TypingOverTheChartPageOpensOneSearchWithTheKeyTyped) {
  SignIn();
  ASSERT_EQ(main_->MainPage(), 0);
  win::SetForegroundWindow(main_->GetHwnd());
  // A key as the program's loop hands it to the main window's filter.
  auto type = [this](wchar_t c) {
    // The message is given to the filter directly, so the test does not depend on which control
    // has the focus.
    win::MSG m{};
    m.hwnd = main_->GetHwnd();
    m.message = win::WM_CHAR;
    m.wParam = c;
    main_->PreTranslateMessage(&m);
    driver_->PumpUntilIdle();
  };
  type(L'a');
  XSymbolComboBox* box = XSymbolComboBox::GetOpenInstance();
  ASSERT_NE(box, nullptr);
  const win::HWND opened = box->GetHwnd();
  EXPECT_EQ(box->FindChildByName("et_search_code")->GetWindowText(), L"a");
  // Aimed at the main window again although the search is open, as a key typed in quick succession
  // would be.
  type(L'b');
  ASSERT_TRUE(XSymbolComboBox::GetOpenInstance() && XSymbolComboBox::GetOpenInstance()->GetHwnd() == opened)
      << "no second search window";
  // Counts the visible windows as well, since a second box could be open without being the one
  // GetOpenInstance returns.
  int open = 0;
  for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
    if (dynamic_cast<XSymbolComboBox*>(h) && h->GetHwnd() && win::IsWindowVisible(h->GetHwnd())) ++open;
  EXPECT_EQ(open, 1);
  driver_->Key(*box, win::VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return XSymbolComboBox::GetOpenInstance() == nullptr; }));
}

TEST_F(ChartHeadTest, TheCopyTradingMarkShowsOnceAndTheFollowPageTakesItAway) {
  SignIn();
  kit::SWindow* mark = Find("img_icon_follw_notify");
  ASSERT_NE(mark, nullptr);
  ASSERT_FALSE(mark->IsVisible());
  // Sent twice, so a handler that switched the mark over, instead of setting it, would leave it
  // hidden.
  for (int i = 0; i < 2; ++i) win::PostMessage(main_->GetHwnd(), WM_FOLLOW_NOTIFY, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_TRUE(mark->IsVisible());
  driver_->Click(Find("btn_follow"));
  EXPECT_FALSE(mark->IsVisible());
  // The visit is kept as a setting of the user, not just by hiding the mark.
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("followWndClicked"), "1");
}

TEST_F(ChartHeadTest, AConfiguredWebTabOpensInItsPageAndAMissingOneLoadsNothing) {
  const std::string page = broker_->BaseUrl() + "/promo";
  const std::string icon = broker_->BaseUrl() + "/static/quick/sign.png";
  broker_->WithApiState([&](broker::BrokerState& s) {
    Json::Value tab;
    tab["url"] = page;
    tab["title"] = "Promotions";
    tab["icon"] = icon;
    s.mainTabs.append(tab);
  });
  SignIn();
  kit::SWindow* first = Find("btn_hd_1");
  kit::SWindow* second = Find("btn_hd_2");
  ASSERT_TRUE(first && second);
  // The picture is fetched separately, so the button appears some time after the sign-in has
  // ended.
  ASSERT_TRUE(PumpUntil([&] { return first->IsVisible(); })) << "the button shows once its picture is in";
  EXPECT_EQ(first->GetAttribute("bgskin"), icon) << "the picture is the button's skin, named by its address";
  EXPECT_EQ(first->GetToolTipText(), L"Promotions");
  EXPECT_FALSE(second->IsVisible());

  // The second button is hidden and cannot be clicked, so its command is fired directly.
  second->FireCommand();
  driver_->PumpUntilIdle();
  EXPECT_EQ(main_->MainPage(), 6);
  auto* view2 = Pane<XWebBrowser>(*main_, "web_view_2");
  ASSERT_NE(view2, nullptr);
  // The page itself opens, but with nothing configured for it no browser tab is created.
  EXPECT_EQ(view2->GetTabs()->GetTabCount(), 0) << "no second tab is configured";
  driver_->Click(first);
  EXPECT_EQ(main_->MainPage(), 5);
  auto* view1 = Pane<XWebBrowser>(*main_, "web_view_1");
  ASSERT_NE(view1, nullptr);
  // The two buttons lead to pages 5 and 6, each with a browser of its own, and the configured
  // address opens one tab in the first.
  EXPECT_EQ(view1->GetTabs()->GetTabCount(), 1);
}

TEST_F(ChartHeadTest, TheGuidedTrialOrderOpensOnlyForAKnownInstrumentWithAVoucher) {
  SignIn();
  IGoods* euro = Goods("EURUSD");
  ASSERT_NE(euro, nullptr);
  RegVoucherModel voucher;
  voucher.voucherId = u"TV-1";
  voucher.status = 1;
  struct Case {
    const char* name;
    bool withVoucher;
    int64_t id;
    bool opens;
  };
  const Case cases[] = {
      {"a known instrument with a voucher", true, euro->GetId(), true},
      {"an unknown instrument", true, 987654, false},
      {"no voucher to trade with", false, euro->GetId(), false},
  };
  for (const Case& c : cases) {
    // The list is replaced in each case, so the voucher of an earlier case cannot open the dialog
    // in the last one.
    CUserDataMgr::GetInstance().SetVoucherList(c.withVoucher ? std::vector<RegVoucherModel>{voucher}
                                                             : std::vector<RegVoucherModel>{});
    bool opened = false;
    // The base class's wait is named on purpose: StopWaiting can end it, while this fixture's own
    // WhenOpen goes on polling until a window opens, which two of the cases do not expect.
    AppEnv::WhenOpen<CTrialDlg>([&](CTrialDlg& dlg) {
      opened = true;
      // The message below is sent, not posted, and the dialog holds it up; without this the test
      // would not go on.
      dlg.EndDialog(0);
    });
    win::SendMessage(main_->GetHwnd(), WM_SHOW_TRIAL_TRADE, 0, static_cast<win::LPARAM>(c.id));
    // Ends the wait before opened goes out of scope, or a wait left over from this case could
    // write to it when a later dialog opens.
    StopWaiting();
    EXPECT_EQ(opened, c.opens) << c.name;
  }
}

TEST_F(ChartHeadTest, TheHelpButtonsMarkFollowsTheLowByteOfTheFlag) {
  SignIn();
  kit::SWindow* mark = Find("feed_red");
  ASSERT_NE(mark, nullptr);
  // 0x100 is not zero, but its low byte is, so the mark stays hidden; 0x101 has 1 in the low byte
  // and shows it. Testing the whole number would get 0x100 wrong.
  for (auto [flag, shown] : {std::pair{1, true}, std::pair{0x100, false}, std::pair{0x101, true}, std::pair{0, false}}) {
    main_->ShowFeedbackMark(flag);
    EXPECT_EQ(mark->IsVisible(), shown) << flag;
  }
}

}  // namespace
}  // namespace apptest
