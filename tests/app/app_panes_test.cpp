// The signed-in main window with the subsystems' panes: the symbol pane driving the header and
// the order panel, the bill lists, closing a position through the main window (confirmation
// with the live closing price, a lost reply checked against the holdings) and the order
// confirmation's funds check.
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "app/ShellDialogs.h"
#include "app/XStatusWnd.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartWnd.h"
#include "base/AppMessages.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "ctrls/STipCtrl2.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "drawtool/CDrawToolData.h"
#include "message/XTaskWnd.h"
#include "net/QuoteRecord.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/STabCtrl.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/XEntrustHistoryWnd.h"
#include "trade/XEntrustWnd.h"
#include "trade/XOrderWnd.h"
#include "trade/XPositionHistoryWnd.h"
#include "trade/XPositionWnd.h"
#include "web/SMBWebView.h"
#include "web/CDlgWebView.h"
#include "platform/web/HeadlessWebView.h"
#include "tests/support/WaitLimit.h"

namespace apptest {
namespace {

class PanesTest : public StartedAppEnv {
 protected:
  void SignIn() {
    ASSERT_TRUE(SignInThroughDialog(*app_));
    driver_->Advance(std::chrono::milliseconds(200));  // timer 11: the first holdings reload
  }

  static std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"<missing " + kit::Utf8ToW(name) + L">";
  }

  // The order panel's banner view.
  web::HeadlessWebView* Banner() {
    auto* order = Pane<XOrderWnd>(*main_, "xOrderWnd");
    auto* banner = order ? order->FindChildByName2<kit::SMBWebView>("img_benefit") : nullptr;
    web::HeadlessWebView* strip = banner ? web::HeadlessWebView::From(banner->GetWebViewHandle()) : nullptr;
    return strip && !strip->Loads().empty() ? strip : nullptr;
  }

  // The stand-in's page at that address, as its server sends it.
  std::string Page(const std::string& url) {
    httplib::Client site("127.0.0.1", broker_->ApiPort());
    site.set_follow_location(true);
    const size_t host = url.find("//");
    const size_t path = url.find('/', host == std::string::npos ? 0 : host + 2);
    auto reply = site.Get(path == std::string::npos ? "/" : url.substr(path));
    return reply ? reply->body : std::string();
  }

  // The in-app links of the banner's slides, one for each slide.
  std::vector<std::string> BannerTargets(web::HeadlessWebView& strip) {
    const std::string html = Page(strip.Loads().back());
    std::vector<std::string> targets;
    static const std::regex kTarget(R"re(class="slide"[^>]*onclick="location\.href='([^']+)'")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kTarget); it != std::sregex_iterator(); ++it)
      targets.push_back((*it)[1].str());
    size_t slides = 0;
    for (size_t at = html.find("class=\"slide\""); at != std::string::npos; at = html.find("class=\"slide\"", at + 1))
      ++slides;
    EXPECT_EQ(targets.size(), slides) << "a slide that is no link the panel hands on: " << html;
    return targets;
  }

  // The view showing an address of the stand-in's page, newest first.
  static web::HeadlessWebView* ViewOf(const std::string& path) {
    auto views = web::HeadlessWebView::All();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
      for (const std::string& load : (*it)->Loads())
        if (load.find(path) != std::string::npos) return *it;
    return nullptr;
  }

  static constexpr char kAccountRead[] = "/api/user/account/info/V2";
  // Signed in with the funds shown in the order panel, then a read of the account carried out by
  // the stand-in and its reply held until ReleaseHeldReplies.
  void SignInWithTheAccountReadHeld(XOrderWnd** order) {
    SignIn();
    *order = Pane<XOrderWnd>(*main_, "xOrderWnd");
    ASSERT_NE(*order, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !Text(**order, "balance").empty(); }));
    ASSERT_TRUE(HttpSettled());
    broker::Misbehaviour held;
    held.delayPath = kAccountRead;
    held.delayAfterCall = true;
    held.holdUntilReleased = true;
    broker_->SetMisbehaviour(held);
    const int calls = Calls(kAccountRead);
    win::PostMessage(main_->GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Calls(kAccountRead) > calls; })) << "no read of the account";
  }

  int64_t OpenPosition(int type) {
    int64_t id = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& s : book.Specs())
        if (s.code == "EURUSD") {
          book.Open(s.id, type, 1, 0, 0, 0);
          id = book.Positions().back().id;
          return;
        }
    });
    return id;
  }
};

TEST_F(PanesTest, SignedInTheTradingPageHoldsTheRealPanesAndASymbolChoiceReachesHeaderAndOrderPanel) {
  SignIn();
  EXPECT_NE(Pane<XSymbolWnd>(*main_, "xSymbolWnd"), nullptr);
  EXPECT_NE(Pane<XStatusWnd>(*main_, "xStatusWnd"), nullptr);
  EXPECT_NE(Pane<XPositionWnd>(*main_, "xPositionWnd"), nullptr);
  EXPECT_NE(Pane<XEntrustWnd>(*main_, "xEntrustWnd"), nullptr);
  // The histories are made when their tab is first chosen.
  kit::SWindow* billTabs = main_->FindChildByName("panel_tab_bill");
  driver_->Click(billTabs->FindChildByID(103));
  EXPECT_NE(Pane<XPositionHistoryWnd>(*main_, "xPositionHistoryWnd"), nullptr);
  driver_->Click(billTabs->FindChildByID(104));
  EXPECT_NE(Pane<XEntrustHistoryWnd>(*main_, "xEntrustHistoryWnd"), nullptr);
  driver_->Click(billTabs->FindChildByID(101));
  auto* order = Pane<XOrderWnd>(*main_, "xOrderWnd");
  ASSERT_NE(order, nullptr);

  // The sign-in loads pick the first instrument for the whole page.
  ASSERT_TRUE(PumpUntil([&] { return main_->CurrentGoods() && order->Form().Goods(); }));
  EXPECT_EQ(order->Form().Goods(), main_->CurrentGoods());

  // The trader picks another instrument in the symbol pane's full list.
  auto* symbols = Pane<XSymbolWnd>(*main_, "xSymbolWnd");
  driver_->Click(symbols->FindChildByName("bt_tb_all_symbols"));
  IGoods* gold = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
  ASSERT_NE(gold, nullptr);
  ASSERT_NE(gold, main_->CurrentGoods());
  auto* list = symbols->FindChildByName2<kit::SListViewBase>("lv_symbols");
  ASSERT_NE(list, nullptr);
  const int row = symbols->GetAllSymbolsAdapter().FindRow(gold);
  ASSERT_GE(row, 0);
  symbols->UpdateLayout();
  list->EnsureVisible(row);
  symbols->UpdateLayout();
  driver_->Click(list->GetItemPanel(row));
  ASSERT_TRUE(PumpUntil([&] { return main_->CurrentGoods() == gold; })) << "the header follows the choice";
  EXPECT_TRUE(PumpUntil([&] { return order->Form().Goods() == gold; })) << "the order panel follows the choice";
  EXPECT_EQ(Text(*main_, "x_kline_code"), L"XAUUSD");
  ASSERT_TRUE(PumpUntil([&] { return !Text(*main_, "lb_bid").empty(); })) << "the header shows the live prices";

  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  OpenPosition(broker::kBuy);
  NextHoldingsReload(*main_);
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == 1; }));
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(app_->SetTheme(theme));
    driver_->PumpUntilIdle();
    kit::TestDriver::SavePngWithChildren(*main_, std::string(DRAVIK_BINARY_DIR) + "/screens/app_main_" + theme + ".png");
  }
}

// An instrument chosen in the symbol pane before the sign-in's product data came could not be
// shown by the order panel then; when they came, the panel showed the first instrument instead,
// beside a chart of the one chosen.
TEST_F(PanesTest, AnInstrumentChosenBeforeTheProductsCameIsTheOrderPanelsOnceTheyCome) {
  broker::Misbehaviour held;
  held.delayPath = "/api/startup/switch";  // the product data come with it
  held.delayAfterCall = true;
  held.holdUntilReleased = true;
  broker_->SetMisbehaviour(held);
  // Gold's product is not known before this sign-in's product data, whatever an earlier case of
  // this process loaded.
  CTradeCalculator::Instance().SetProduct("XAUUSD", TradeProduct{});
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return Calls("/api/startup/switch") == 1; }));
  auto* order = Pane<XOrderWnd>(*main_, "xOrderWnd");
  ASSERT_NE(order, nullptr);
  IGoods* gold = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
  ASSERT_NE(gold, nullptr);
  // As the symbol pane tells a choice: to the main window and to every window that follows it.
  win::PostMessage(main_->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(gold->GetId()), 999);
  app_->BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(gold->GetId()), 999);
  ASSERT_TRUE(PumpUntil([&] { return main_->ChartGoods() == gold; }));
  EXPECT_NE(order->Form().Goods(), gold) << "gold's product is not known yet";
  broker_->ReleaseHeldReplies();
  EXPECT_TRUE(PumpUntil([&] { return order->Form().Goods() == gold; }))
      << "the order panel shows " << (order->Form().Goods() ? order->Form().Goods()->GetCode() : "nothing");
  EXPECT_EQ(main_->ChartGoods(), gold);
}

TEST_F(PanesTest, TheChartAreaShowsTheChoiceInTheViewShownWithThePeriodAndPanesChosen) {
  SignIn();
  auto* chart = Pane<SChartWnd>(*main_, "xChartWnd");
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return main_->ChartGoods() != nullptr; })) << "the first instrument reaches the chart";
  ASSERT_NE(chart->GetBlock(), nullptr);
  EXPECT_EQ(chart->GetBlock()->GetGoodsId(), main_->ChartGoods()->GetId());
  EXPECT_EQ(chart->GetPeriod(), 8) << "the chart opens at D1, as the period box says";

  // The period box switches the chart.
  auto* period = main_->FindChildByName2<kit::SComboBox>("cb_period");
  ASSERT_NE(period, nullptr);
  driver_->Select(period, 4);  // H1
  EXPECT_EQ(chart->GetPeriod(), 6);

  // The pane-count menu.
  driver_->RunWhenIdle([&] {
    kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
    ASSERT_NE(popup, nullptr);
    driver_->Click(popup->FindChildByID(3));
  });
  driver_->Click(main_->FindChildByName("x_charts"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(main_->PaneCount(), 3);
  EXPECT_EQ(chart->GetBlock()->GetPaneCount(), 3);

  // Multiple charts: the first four trade symbols; a choice goes to the active small chart and
  // leaves the main chart as it was.
  IGoods* mainGoods = main_->ChartGoods();
  driver_->Click(main_->FindChildByName("btn_mv"));
  std::vector<XChartWnd*> small;
  for (const char* name : {"xSimpleChartWnd1", "xSimpleChartWnd2", "xSimpleChartWnd3", "xSimpleChartWnd4"})
    small.push_back(Pane<XChartWnd>(*main_, name));
  for (XChartWnd* c : small) ASSERT_NE(c, nullptr);
  for (XChartWnd* c : small) EXPECT_NE(c->GetGoods(), nullptr);
  ASSERT_EQ(XChartWnd::GetActive(), small[0]) << "the first small chart is the active one";
  IGoods* oil = nullptr;
  for (const char* code : {"US30", "NAS100", "BTCUSD", "ETHUSD"})
    if (IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(code);
        g && std::none_of(small.begin(), small.end(), [g](XChartWnd* c) { return c->GetGoods() == g; }))
      oil = g;
  ASSERT_NE(oil, nullptr);
  win::PostMessage(main_->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(oil->GetId()), 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(small[0]->GetGoods(), oil);
  EXPECT_EQ(main_->ChartGoods(), mainGoods);
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  kit::TestDriver::SavePngWithChildren(*main_, std::string(DRAVIK_BINARY_DIR) + "/screens/app_main_charts4.png");

  // Back to the single chart: a chart-opening choice shows there.
  win::PostMessage(main_->GetHwnd(), WM_SHOW_SYMBOL_CHART, static_cast<win::WPARAM>(oil->GetId()), 0);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(main_->FindChildByName2<kit::STabCtrl>("tb_kline")->GetCurSel() == 1);
  EXPECT_EQ(main_->ChartGoods(), oil);
  EXPECT_EQ(chart->GetBlock()->GetGoodsId(), oil->GetId());
}

TEST_F(PanesTest, ClosingABuyPositionAsksAtTheBidAndClosesItOnlyWhenConfirmed) {
  const int64_t id = OpenPosition(broker::kBuy);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Find(id) != nullptr; }));
  IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  ASSERT_NE(eur, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !eur->GetText(GoodsFieldId::kBid).empty(); }));

  struct Case {
    const char* name;
    int button;  // 1 OK, 2 Cancel
    bool closed;
  };
  for (const Case& c : {Case{"cancel keeps it", 2, false}, Case{"OK closes it", 1, true}}) {
    std::wstring shown, bid, ask;
    WhenOpen<XMsgBox>([&](XMsgBox& box) {
      shown = Text(box, "msgTitle");
      bid = kit::Utf8ToW(WideToUtf8(eur->GetText(GoodsFieldId::kBid)));
      ask = kit::Utf8ToW(WideToUtf8(eur->GetText(GoodsFieldId::kAsk)));
      driver_->Click(ShownButton(box.GetRoot(), c.button));
    });
    const win::LRESULT result =
        win::SendMessage(main_->GetHwnd(), WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(new int64_t(id)), 1);
    EXPECT_EQ(result, c.button) << c.name;
    EXPECT_NE(shown.find(L"EURUSD"), std::wstring::npos) << c.name << ": " << shown;
    ASSERT_NE(bid, ask) << "the stand-in quotes a spread";
    EXPECT_NE(shown.find(bid), std::wstring::npos) << c.name << ": a long closes at the bid " << bid << ", shown " << shown;
    EXPECT_TRUE(PumpUntil([&] {
      bool open = false;
      broker_->WithState([&](broker::Market&, broker::Book& book) {
        for (const auto& p : book.Positions()) open |= p.id == id;
      });
      return open != c.closed;
    }))
        << c.name;
  }
}

// The close confirmation stands in the middle of the main window, as the other boxes do, and a
// second click on the row's Close while it is open asks nothing more.
TEST_F(PanesTest, TheCloseConfirmationStandsOverTheMainWindowOnceForAPosition) {
  const int64_t id = OpenPosition(broker::kBuy);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Find(id) != nullptr; }));
  // The main window away from the middle of the screen.
  win::SetWindowPos(main_->GetHwnd(), nullptr, 20, 30, 1100, 700, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  win::RECT mainRect{};
  win::GetWindowRect(main_->GetHwnd(), &mainRect);
  auto shownBoxes = [] {
    std::vector<XMsgBox*> boxes;
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* box = dynamic_cast<XMsgBox*>(h); box && box->GetHwnd() && win::IsWindowVisible(box->GetHwnd()))
        boxes.push_back(box);
    return boxes;
  };
  win::RECT boxRect{};
  size_t open = 0;
  WhenOpen<XMsgBox>([&](XMsgBox& box) {
    win::GetWindowRect(box.GetHwnd(), &boxRect);
    // The row's Close again, as the list posts it.
    win::PostMessage(main_->GetHwnd(), WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(new int64_t(id)), 1);
    driver_->RunWhenIdle([&] {
      const std::vector<XMsgBox*> boxes = shownBoxes();
      open = boxes.size();
      for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) driver_->Click(ShownButton((*it)->GetRoot(), 2));
    });
  });
  win::SendMessage(main_->GetHwnd(), WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(new int64_t(id)), 1);
  ASSERT_TRUE(PumpUntil([&] { return open > 0 && shownBoxes().empty(); }));
  EXPECT_EQ(open, 1u) << "a second box asks again about the same position";
  const int boxMiddleX = (boxRect.left + boxRect.right) / 2, boxMiddleY = (boxRect.top + boxRect.bottom) / 2;
  EXPECT_NEAR(boxMiddleX, (mainRect.left + mainRect.right) / 2, 1);
  EXPECT_NEAR(boxMiddleY, (mainRect.top + mainRect.bottom) / 2, 1);
  EXPECT_NE(CPositionDataMgr::Instance().Find(id), nullptr) << "Cancel keeps the position";
}

// While the confirmation is open the market moves: the box shows the price the close would get
// now, as the order panel does, not the one of the moment it opened.
TEST_F(PanesTest, TheCloseConfirmationFollowsTheMarket) {
  const int64_t id = OpenPosition(broker::kBuy);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Find(id) != nullptr; }));
  IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  ASSERT_TRUE(PumpUntil([&] { return !eur->GetText(GoodsFieldId::kBid).empty(); }));
  std::wstring opened, moved, shownLater;
  // The quotes come over the stand-in's channel on their own thread: the box is watched until it
  // shows the new bid, however long that takes, up to the limit of a wait.
  std::chrono::steady_clock::time_point end;
  std::function<void(XMsgBox&)> watch = [&](XMsgBox& box) {
    shownLater = Text(box, "msgTitle");
    if (shownLater.find(moved) != std::wstring::npos || std::chrono::steady_clock::now() > end) {
      driver_->Click(ShownButton(box.GetRoot(), 2));
      return;
    }
    driver_->Advance(std::chrono::milliseconds(250));  // the main window's quote pump
    driver_->RunWhenIdle([&] { watch(box); });
  };
  WhenOpen<XMsgBox>([&](XMsgBox& box) {
    opened = Text(box, "msgTitle");
    // The market moves until the bid is another.
    for (int i = 0; i < 50 && (moved.empty() || opened.find(moved) != std::wstring::npos); ++i) {
      broker_->Step(1);
      broker_->WithState([&](broker::Market& m, broker::Book&) {
        moved = kit::Utf8ToW(broker::Market::Format(m.GetQuote("EURUSD")->bid, m.Find("EURUSD")->digits));
      });
    }
    end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    watch(box);
  });
  win::SendMessage(main_->GetHwnd(), WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(new int64_t(id)), 1);
  ASSERT_EQ(opened.find(moved), std::wstring::npos) << "the market did not move";
  EXPECT_NE(shownLater.find(moved), std::wstring::npos)
      << "the box still shows " << kit::WToUtf8(shownLater) << " with the bid at " << kit::WToUtf8(moved);
}

// The position's stop closes it while its confirmation is open: OK then tells the trader there is
// nothing left to close, instead of closing the box as if the close had been sent.
TEST_F(PanesTest, AConfirmationOutlivingItsPositionSaysItIsNoLongerOpen) {
  const int64_t id = OpenPosition(broker::kBuy);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Find(id) != nullptr; }));
  const std::string orderNum = CPositionDataMgr::Instance().Find(id)->orderNum;
  const int closesBefore = Calls("/api/trade/positions/close/V2");
  bool gone = false;
  std::chrono::steady_clock::time_point end;
  std::function<void(XMsgBox&)> waitForReload = [&](XMsgBox& box) {
    gone = CPositionDataMgr::Instance().Find(id) == nullptr;
    if (gone || std::chrono::steady_clock::now() > end) {
      driver_->Click(ShownButton(box.GetRoot(), 1));
      return;
    }
    driver_->RunWhenIdle([&] { waitForReload(box); });
  };
  WhenOpen<XMsgBox>([&](XMsgBox& box) {
    broker_->WithState([&](broker::Market&, broker::Book& book) { book.Close(id); });
    win::PostMessage(main_->GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);  // the reload that follows it
    end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    waitForReload(box);
  });
  win::SendMessage(main_->GetHwnd(), WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(new int64_t(id)), 1);
  ASSERT_TRUE(gone) << "the holdings were not reloaded while the box was open";
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_NE(tips, nullptr) << "OK closed the box without a word";
  EXPECT_EQ(Text(*tips, "msgTitle"), CDravikApp::FormatText(L"hold_edit_position_gone"));
  EXPECT_EQ(Text(*tips, "msgContent"), kit::Utf8ToW(orderNum));
  ASSERT_TRUE(HttpSettled());
  EXPECT_EQ(Calls("/api/trade/positions/close/V2"), closesBefore) << "a close was sent for nothing";
  EXPECT_EQ(OpenHost<XMsgBox>(), nullptr) << "no failure box";
}

TEST_F(PanesTest, ACloseWhoseReplyWasLostIsReportedFromTheReloadedHoldings) {
  const int64_t id = OpenPosition(broker::kSell);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Find(id) != nullptr; }));
  broker::Misbehaviour lose;
  lose.loseReplyPath = "/api/trade/positions/close/V2";
  broker_->SetMisbehaviour(lose);
  win::SendMessage(main_->GetHwnd(), WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(new int64_t(id)), 0);
  auto shownTips = [] {
    std::vector<std::wstring> titles;
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd()) titles.push_back(Text(*tips, "msgTitle"));
    return titles;
  };
  auto shown = [&](const wchar_t* id) {
    auto titles = shownTips();
    return std::find(titles.begin(), titles.end(), CDravikApp::FormatText(id)) != titles.end();
  };
  ASSERT_TRUE(PumpUntil([&] { return shown(L"4_34"); })) << "the reloaded holdings show it closed";
  EXPECT_TRUE(shown(L"4_33")) << "the lost reply was said to be checked, not reported as a failure";
  EXPECT_EQ(CPositionDataMgr::Instance().Find(id), nullptr);
  EXPECT_EQ(OpenHost<XMsgBox>(), nullptr) << "no failure box";
}

// A drawing left out of an oversize save is named to the trader, with the instrument.
TEST_F(PanesTest, ADrawingLeftOutOfASaveIsNamedToTheTrader) {
  CDrawToolData* store = CDrawToolData::GetInstance();
  store->LoadIndex((folder_ / "drawings").string());
  const std::string note = R"({"dt":"text","l":7,"r":7,"t":1.7,"b":1.7,"txt":"Buy zone )" +
                           std::string(CDrawToolData::kMaxFileBytes, 'x') + "\"}";
  store->SetDrawing("BTCUSD", "day", R"({"day":[{"dt":"line","l":1,"r":2,"t":1.1,"b":1.2},)" + note + "]}");
  store->SaveGoods("BTCUSD");
  store->LoadIndex("");
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_NE(tips, nullptr) << "the trader is not told";
  EXPECT_EQ(Text(*tips, "msgTitle"), CDravikApp::FormatText(L"7_dt_file_too_large"));
  const std::wstring body = Text(*tips, "msgContent");
  EXPECT_NE(body.find(CDravikApp::FormatText(L"7_dt_23") + L" \u201CBuy zone xxx"), std::wstring::npos)
      << kit::WToUtf8(body);
  EXPECT_NE(body.find(L"BTCUSD"), std::wstring::npos) << kit::WToUtf8(body);
  EXPECT_EQ(body.find(L"&value"), std::wstring::npos) << kit::WToUtf8(body);
}

TEST_F(PanesTest, TheOrderConfirmationChecksTheFundsFirst) {
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return !CUserDataMgr::GetInstance().GetAccountBalance().freeMargin.empty(); }));
  struct Case {
    const char* name;
    const char* amount;
    bool market;
    const char* expectWindow;  // "box", "confirm" or "" (none)
    int answer;                // the result 3208 gives
  };
  const Case cases[] = {
      {"an amount that does not read is not confirmed blind", "12abc", true, "box", 0},
      {"more than the free margin goes to the deposit instead", "99999999", true, "", 0},
      {"within the funds the trader confirms", "10", true, "confirm", 1},
      {"a pending order is confirmed whatever its amount", "99999999", false, "confirm", 1},
  };
  for (const Case& c : cases) {
    std::string seen;
    WhenOpen<kit::SHostDialog>([&](kit::SHostDialog& dlg) {
      if (auto* box = dynamic_cast<XMsgBox*>(&dlg)) {
        seen = "box";
        driver_->Click(ShownButton(box->GetRoot(), 1));
      } else {
        seen = "confirm";
        driver_->Click(dlg.FindChildByName("lb_ok"));
      }
    });
    Json::Value notice(Json::objectValue);
    notice["contract"] = "EURUSD";
    notice["amount"] = c.amount;
    notice["direction"] = 1;
    notice["IsMarket"] = c.market;
    notice["creatPrice"] = "1.1";
    const win::LRESULT result = win::SendMessage(main_->GetHwnd(), WM_SHOW_ORDER_NOTICE,
                                                 reinterpret_cast<win::WPARAM>(new Json::Value(notice)), 0);
    EXPECT_EQ(result, c.answer) << c.name;
    EXPECT_EQ(seen, c.expectWindow) << c.name;
    StopWaiting();
    // Too little margin asks for a deposit: the questionnaire comes first (the stand-in's trader
    // has not answered it), in a web dialog that the next case must not take for its own.
    driver_->PumpUntilIdle();
    CloseAllWebDialogs();
  }
}


TEST_F(PanesTest, TheCloseChoiceIsStoredOnlyByOk) {
  SignIn();
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  struct Case {
    const char* name;
    const char* stored;  // nullptr: none
    bool exitShown;
    const char* choose;  // radio clicked, or nullptr
    int button;
    const char* after;
  };
  const Case cases[] = {
      {"nothing stored reads as the tray; OK stores it", nullptr, false, nullptr, 1, "0"},
      {"a stored quit shows; Cancel keeps it", "1", true, "rd_tray", 2, "1"},
      {"any other value is the tray", "true", false, "rd_exit", 1, "1"},
  };
  for (const Case& c : cases) {
    store.SetUserValue("close_to_tray", c.stored ? c.stored : "");
    bool exitShown = false;
    WhenOpen<XDlgSetting>([&](XDlgSetting& dlg) {
      exitShown = dlg.FindChildByName("rd_exit")->IsChecked();
      if (c.choose) driver_->Click(dlg.FindChildByName(c.choose));
      driver_->Click(ShownButton(dlg.GetRoot(), c.button));
    });
    win::SendMessage(main_->GetHwnd(), WM_OPEN_SETTINGS, 0, 0);
    StopWaiting();
    EXPECT_EQ(exitShown, c.exitShown) << c.name;
    EXPECT_EQ(store.GetUserValue("close_to_tray"), c.after) << c.name;
  }
}

TEST_F(PanesTest, TheUpdatePromptShowsThePageOfTheVersionAndAForcedOneHoldsTheProgram) {
  SignIn();
  CDlgCheckUpdate* prompt = main_->UpdatePrompt();
  ASSERT_NE(prompt, nullptr);
  Json::Value info;
  info["v"] = "2.0.0";
  info["message"] = "Faster charts";
  // The caption says what the page tells: no "New version" over "you have the latest version".
  auto caption = [&] {
    return std::make_pair(win::GetWindowText(prompt->GetHwnd()), kit::WToUtf8(Text(*prompt, "lb_caption")));
  };
  struct Case {
    bool update;
    int page;
    const char* caption;
  };
  for (const Case& c : {Case{false, 1, "Check for updates"}, Case{true, 2, "New version "}, Case{false, 1, "Check for updates"}}) {
    prompt->SetVersion(false, c.update, "https://www.dravik.example/download", info);
    win::SendMessage(main_->GetHwnd(), WM_SHOW_UPDATE_DIALOG, 0, 0);
    EXPECT_EQ(prompt->ShownPage(), c.page);
    EXPECT_EQ(caption(), std::make_pair(std::string(c.caption), std::string(c.caption))) << "(title, caption) of page " << c.page;
    EXPECT_TRUE(win::IsWindowVisible(prompt->GetHwnd()));
    EXPECT_TRUE(win::IsWindowEnabled(main_->GetHwnd())) << "an update the user may skip holds nothing";
    driver_->Click(ShownButton(prompt->GetRoot(), 2));
    EXPECT_FALSE(win::IsWindowVisible(prompt->GetHwnd()));
  }
  EXPECT_NE(Text(*prompt, "msgTitle").find(L"2.0.0"), std::wstring::npos);

  // A forced update, whatever the other flag says: the main window waits, and closing quits.
  prompt->SetVersion(true, false, "https://www.dravik.example/download", info);
  win::SendMessage(main_->GetHwnd(), WM_SHOW_UPDATE_DIALOG, 0, 0);
  EXPECT_EQ(prompt->ShownPage(), 3);
  EXPECT_EQ(caption(), std::make_pair(std::string("New version "), std::string("New version ")));
  EXPECT_FALSE(win::IsWindowEnabled(main_->GetHwnd()));
  win::HWND hwnd = main_->GetHwnd();
  driver_->Click(ShownButton(prompt->GetRoot(), 2));
  EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); })) << "closing a forced prompt quits";
}

TEST_F(PanesTest, WebPagesOpenInTheWebDialogAndSigningOutClosesThem) {
  SignIn();
  auto* url = new std::string("https://www.dravik.example/help");
  win::PostMessage(main_->GetHwnd(), WM_OPEN_WEB_DIALOG, reinterpret_cast<win::WPARAM>(url), 0);
  ASSERT_TRUE(PumpUntil([] { return OpenWebDialogCount() == 1; })) << "the page opens inside the program";
  WhenSignInOpens([&](XLoginDlg& dlg) {
    EXPECT_EQ(OpenWebDialogCount(), 0u) << "the signed-out account's pages are closed";
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
}


TEST_F(PanesTest, SigningOutLeavesNothingOfTheAccountBehindTheSignInDialog) {
  OpenPosition(broker::kBuy);
  SignIn();
  auto* order = Pane<XOrderWnd>(*main_, "xOrderWnd");
  ASSERT_NE(order, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    return CPositionDataMgr::Instance().Count() == 1 && !Text(*order, "balance").empty() && order->Form().Goods() &&
           !order->FindChildByName("btn_submit")->IsDisabled();
  }));
  driver_->Click(order->FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !order->Form().Busy() && order->FindChildByName("lb_order_notice")->IsVisible(); }));
  ASSERT_TRUE(PumpUntil([&] {
    return CPositionDataMgr::Instance().Count() == 2 && main_->FindChildByName("x_kline_p_num")->IsVisible(true);
  }));

  struct Seen {
    bool opened = false;
    std::wstring balance, freeMargin, margin, notice;
    bool noticeShown = true;
    int positions = -1;
    std::wstring positionsTab;
    bool badge = true;
  } seen;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    driver_->PumpUntilIdle();
    seen.opened = true;
    seen.balance = Text(*order, "balance");
    seen.freeMargin = Text(*order, "freeMargin");
    seen.margin = Text(*order, "rd_all_margin");
    seen.noticeShown = order->FindChildByName("lb_order_notice")->IsVisible();
    seen.positions = CPositionDataMgr::Instance().Count();
    seen.positionsTab = main_->FindChildByName("panel_tab_bill")->FindChildByID(101)->GetWindowText();
    seen.badge = main_->FindChildByName("x_kline_p_num")->IsVisible(true);
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
  ASSERT_TRUE(seen.opened) << "signing out shows no sign-in dialog";
  EXPECT_EQ(seen.balance, L"") << "the signed-out account's balance stays on screen";
  EXPECT_EQ(seen.freeMargin, L"");
  EXPECT_EQ(seen.margin, L"Free margin") << "the signed-out account's free margin stays on screen";
  EXPECT_FALSE(seen.noticeShown) << "the signed-out account's last order is still told";
  EXPECT_EQ(seen.positions, 0) << "the signed-out account's positions stay listed";
  EXPECT_EQ(seen.positionsTab.find(L"2"), std::wstring::npos) << kit::WToUtf8(seen.positionsTab);
  EXPECT_FALSE(seen.badge) << "the chart still counts the signed-out account's positions";
}

// Whether an account may publish its orders for copying goes with it: after the sign-out the order
// panel offered "Let others copy this order", ticked, above "Sign in to trade".
TEST_F(PanesTest, SigningOutTakesAwayTheOfferToPublishTheNextOrder) {
  broker_->WithApiState([](broker::BrokerState& s) { s.copyType = 1; });
  SignIn();
  auto* order = Pane<XOrderWnd>(*main_, "xOrderWnd");
  ASSERT_NE(order, nullptr);
  kit::SWindow* offer = order->FindChildByName("wnd_pub_copy");
  kit::SWindow* box = order->FindChildByName("ck_allow_copy");
  ASSERT_TRUE(offer && box);
  ASSERT_TRUE(PumpUntil([&] { return offer->IsVisible() && box->IsChecked(); }))
      << "an account that may publish is not offered to";

  bool opened = false, offered = true, ticked = true, permitted = true;
  std::wstring submit;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    driver_->PumpUntilIdle();
    opened = true;
    offered = offer->IsVisible();
    ticked = box->IsChecked();
    permitted = CUserDataMgr::GetInstance().GetCopyType();
    submit = Text(*order, "btn_submit");
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
  ASSERT_TRUE(opened) << "signing out shows no sign-in dialog";
  EXPECT_FALSE(offered) << "offered to publish above \"" << kit::WToUtf8(submit) << "\"";
  EXPECT_FALSE(ticked);
  EXPECT_FALSE(permitted) << "the signed-out account's permission to publish is kept";
}

// A read of the account asked before the sign-out and answered after it is not shown: the
// signed-out panel kept the funds of the account that had gone.
TEST_F(PanesTest, AnAccountReadAnsweredAfterTheSignOutLeavesTheSignedOutPanelEmpty) {
  XOrderWnd* order = nullptr;
  ASSERT_NO_FATAL_FAILURE(SignInWithTheAccountReadHeld(&order));

  std::wstring balance = L"?", freeMargin = L"?";
  WhenSignInOpens([&](XLoginDlg& dlg) {
    broker_->ReleaseHeldReplies();
    ASSERT_TRUE(HttpSettled()) << "the held read was never answered";
    balance = Text(*order, "balance");
    freeMargin = Text(*order, "freeMargin");
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
  EXPECT_EQ(balance, L"") << "the signed-out account's balance came back";
  EXPECT_EQ(freeMargin, L"");
}

// The funds come with the holdings reloads and with the account reads. A read of the account
// carried out before the balance changed and answered after a reload showed the new balance does
// not put the old one back (a quick trade's stake came back on the screen after it was paid out).
TEST_F(PanesTest, AnAccountReadAnsweredAfterANewerReloadLeavesTheNewerFunds) {
  XOrderWnd* order = nullptr;
  ASSERT_NO_FATAL_FAILURE(SignInWithTheAccountReadHeld(&order));
  const std::wstring before = Text(*order, "balance");
  const int calls = Calls(kAccountRead);

  // Read: now the balance moves, and the next refresh shows it.
  broker_->SetMisbehaviour({});
  broker_->WithState([](broker::Market&, broker::Book& book) { book.Deposit(500); });
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Text(*order, "balance") != before; })) << "no refresh showed the deposit";
  // The newer read told too: only the held one is out.
  ASSERT_TRUE(PumpUntil([&] {
    const XHttpClient& http = XHttpClient::GetInstance();
    return Calls(kAccountRead) > calls && http.RequestsForTesting() == 1 && http.TransfersForTesting() == 1 &&
           http.QueuedTasksForTesting() == 0;
  })) << "the newer read was never answered";
  driver_->PumpUntilIdle();
  const std::wstring after = Text(*order, "balance");
  broker_->ReleaseHeldReplies();
  ASSERT_TRUE(HttpSettled()) << "the held read was never answered";
  driver_->PumpUntilIdle();
  EXPECT_EQ(kit::WToUtf8(Text(*order, "balance")), kit::WToUtf8(after)) << "the older read put back " << kit::WToUtf8(before);
}

// The order panel's banner as the stand-in serves it: each slide, clicked, opens what it names.
// The panel's view hands in-app links to the main window and has no page-message channel, so a
// slide that only sends a message to its page's host does nothing. From the help centre, its
// "Contact support" reaches the customer-service page.
TEST_F(PanesTest, EverySlideOfTheOrderPanelsBannerOpensWhatItNames) {
  SignIn();
  web::HeadlessWebView* strip = Banner();
  ASSERT_NE(strip, nullptr);
  const std::vector<std::string> targets = BannerTargets(*strip);
  ASSERT_EQ(targets.size(), 3u);
  auto* tabs = main_->FindChildByName2<kit::STabCtrl>("tb_main");
  ASSERT_NE(tabs, nullptr);
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(strip->Navigate(target)) << "the banner loaded the link itself";
    if (target.find("welfareCenter") != std::string::npos) {
      const std::string named = target.substr(target.find("/pages/"));
      EXPECT_TRUE(PumpUntil([&] { return tabs->GetCurSel() == 4 && ViewOf(named) != nullptr; }))
          << "the welfare page with the page the slide names among its tabs is not shown";
      driver_->Click(main_->FindChildByName("btn_trade"));
    } else if (target.find("/pages/help") != std::string::npos) {
      ASSERT_TRUE(PumpUntil([&] { return ViewOf("/pages/help") != nullptr; })) << "no help centre";
      web::HeadlessWebView* help = ViewOf("/pages/help");
      EXPECT_TRUE(win::IsWindowVisible(win::GetAncestor(help->Host(), win::GA_ROOT)));
      std::smatch contact;
      const std::string helpHtml = Page(help->Loads().back());
      ASSERT_TRUE(std::regex_search(helpHtml, contact, std::regex(R"re(href="([^"]+)">Contact support<)re")));
      EXPECT_FALSE(help->Navigate(contact[1].str()));
      EXPECT_TRUE(PumpUntil([&] { return ViewOf("/pages/support") != nullptr; }))
          << "Contact support opened no customer-service page";
    } else if (target.find("mission") != std::string::npos) {
      EXPECT_TRUE(PumpUntil([] { return win::FindWindow("", "Tasks") != nullptr; })) << "no task centre";
      // "Daily tasks" opens the task centre on its daily tab, not on the newcomer's.
      XTaskWnd* tasks = OpenHost<XTaskWnd>();
      ASSERT_NE(tasks, nullptr);
      EXPECT_TRUE(PumpUntil([&] {
        kit::SWindow* daily = tasks->FindChildByName("rd_task_2");
        return daily && daily->IsVisible() && daily->IsChecked();
      })) << "the task centre opened on another tab than \"Daily\"";
    } else {
      ADD_FAILURE() << "a slide the test does not know";
    }
  }
}

// The program's own tooltip over the mark beside a trial order's "$0" in the history: a pointer
// that comes to rest on the mark in one move is told who paid the loss.
TEST_F(PanesTest, TheTrialOrdersMarkInTheHistoryTellsWhoPaid) {
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "XAUUSD") {
        book.Close(book.OpenWithVoucher(spec.id, broker::kBuy, 1, 0, 0).id);
        break;
      }
  });
  SignIn();
  driver_->Click(main_->FindChildByName("panel_tab_bill")->FindChildByID(103));
  auto* history = Pane<XPositionHistoryWnd>(*main_, "xPositionHistoryWnd");
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return history->Records().KeyCount() == 1; }));
  history->UpdateLayout();
  kit::SItemPanel* row = history->FindChildByName2<kit::SMCListView>("lv_his")->GetItemPanel(0);
  ASSERT_NE(row, nullptr);
  kit::SWindow* mark = row->FindChildByName("profitLoss")->FindChildByName("img_tips");
  ASSERT_TRUE(mark->IsVisible(true));
  const std::wstring words = kit::SApplication::Get().Translate(L"3_216");
  // The tip window of the history's own host that shows those words.
  auto tipShown = [&] {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* tip = dynamic_cast<STipCtrl2*>(h); tip && tip->GetHwnd() && win::IsWindowVisible(tip->GetHwnd()))
        if (kit::SWindow* text = tip->FindChildByName("txt_tip"); text && text->GetWindowText() == words) return true;
    return false;
  };
  // The pointer comes to rest on the mark, as a trader's hand does: one move onto it.
  driver_->MoveTo(mark);
  EXPECT_TRUE(PumpUntil([&] {
    driver_->Advance(std::chrono::milliseconds(100));
    return tipShown();
  }, dravik_test::WaitLimit())) << "nothing under the pointer";
}

// Followed before the sign-in data came (the welfare area's switch, the help line's addresses),
// the slides open their pages once what they need has come. They did nothing: the welfare link
// found no welfare button yet, and "Contact support" handed on an empty address.
TEST_F(PanesTest, ASlideFollowedBeforeTheSignInDataCameOpensItsPageOnceTheyCome) {
  broker::Misbehaviour held;
  held.delayPath = "/api/startup/switch";
  held.delayAfterCall = true;
  held.holdUntilReleased = true;
  broker_->SetMisbehaviour(held);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return Calls("/api/startup/switch") == 1; }));
  ASSERT_TRUE(main_->HelplineUrl().empty()) << "the help line is asked with the sign-in data";
  web::HeadlessWebView* strip = Banner();
  ASSERT_NE(strip, nullptr);
  std::string welfare, help;
  for (const std::string& target : BannerTargets(*strip)) {
    if (target.find("welfareCenter") != std::string::npos) welfare = target;
    if (target.find("/pages/help") != std::string::npos) help = target;
  }
  ASSERT_FALSE(welfare.empty());
  ASSERT_FALSE(help.empty());
  auto* tabs = main_->FindChildByName2<kit::STabCtrl>("tb_main");
  ASSERT_NE(tabs, nullptr);

  // The help centre needs nothing; its "Contact support" asks for the address it lacks.
  EXPECT_FALSE(strip->Navigate(help));
  ASSERT_TRUE(PumpUntil([&] { return ViewOf("/pages/help") != nullptr; }));
  EXPECT_FALSE(ViewOf("/pages/help")->Navigate("zerkit://customerService"));
  EXPECT_TRUE(PumpUntil([&] { return ViewOf("/pages/support") != nullptr; }))
      << "Contact support before the help-line reply opened no customer-service page";
  EXPECT_EQ(Calls("/api/helpline/click/V2"), 1);

  EXPECT_FALSE(strip->Navigate(welfare));
  driver_->PumpUntilIdle();
  EXPECT_NE(tabs->GetCurSel(), 4) << "the welfare page before the broker said there is one";
  broker_->ReleaseHeldReplies();
  const std::string named = welfare.substr(welfare.find("/pages/"));
  EXPECT_TRUE(PumpUntil([&] { return tabs->GetCurSel() == 4 && ViewOf(named) != nullptr; }))
      << "the welfare link followed before the sign-in data was lost";
}

// Contact support while the sign-in data are still out and the help line cannot be reached: the
// trader is told, rather than left with a button that does nothing.
TEST_F(PanesTest, ContactSupportWhoseAddressCannotBeHadSaysSo) {
  broker::Misbehaviour held;
  held.delayPath = "/api/startup/switch";
  held.delayAfterCall = true;
  held.holdUntilReleased = true;
  held.loseCallPath = "/api/helpline/click/V2";
  broker_->SetMisbehaviour(held);
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return Calls("/api/startup/switch") == 1; }));
  const size_t dialogs = OpenWebDialogCount();
  driver_->Click(main_->FindChildByName("btn_kf"));
  const std::wstring told = CDravikApp::FormatText(L"login_no_answer");
  EXPECT_TRUE(PumpUntil([&] { return XTipsWnd::Current() && Text(*XTipsWnd::Current(), "msgTitle") == told; }))
      << "the trader is not told";
  EXPECT_EQ(OpenWebDialogCount(), dialogs);
  broker_->ReleaseHeldReplies();
}

// The withdrawal page is one click away in the header, beside the deposit button.
TEST_F(PanesTest, TheHeaderOffersWithdrawalBesideDeposit) {
  SignIn();
  std::vector<std::pair<std::string, std::string>> opened;  // title, address
  XMainWnd::SetWebDialogOpener([&](const std::string& title, const std::string& url) -> win::HWND {
    opened.emplace_back(title, url);
    return nullptr;
  });
  main_->UpdateLayout();
  kit::SWindow* draw = main_->FindChildByName("btn_draw");
  kit::SWindow* deposit = main_->FindChildByName("skn_bt_deposit");
  ASSERT_NE(draw, nullptr);
  ASSERT_NE(deposit, nullptr);
  EXPECT_TRUE(draw->IsVisible(true));
  const kit::CRect at = draw->GetWindowRect(), beside = deposit->GetWindowRect();
  EXPECT_GE(at.Width(), kit::SApplication::Get().MeasureText(draw->GetWindowText(), draw->GetFont()).cx);
  EXPECT_LE(at.left - beside.right, 8) << "not beside the deposit button";
  EXPECT_EQ(draw->GetWindowText(), CDravikApp::FormatText(L"5_45"));
  driver_->Click(draw);
  driver_->PumpUntilIdle();
  XMainWnd::SetWebDialogOpener(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(std::string("5_45"), app_->Config().withdrawUrl));
}

TEST_F(PanesTest, LanguageAndThemeSwitchesReachTheMainWindowAndThePanesRows) {
  SignIn();
  auto* symbols = Pane<XSymbolWnd>(*main_, "xSymbolWnd");
  ASSERT_NE(symbols, nullptr);
  driver_->Click(symbols->FindChildByName("bt_tb_all_symbols"));
  auto* list = symbols->FindChildByName2<kit::SListViewBase>("lv_symbols");
  ASSERT_NE(list, nullptr);
  symbols->UpdateLayout();
  kit::SItemPanel* row = list->GetItemPanel(list->GetFirstVisibleItem());
  ASSERT_NE(row, nullptr);
  kit::SWindow* name = row->FindChildByName("lb_symbol");
  ASSERT_NE(name, nullptr);

  // The order panel's banner is the broker's page in the theme's look.
  auto* order = Pane<XOrderWnd>(*main_, "xOrderWnd");
  ASSERT_NE(order, nullptr);
  auto* banner = order->FindChildByName2<kit::SMBWebView>("img_benefit");
  ASSERT_NE(banner, nullptr);
  auto bannerTheme = [&] {
    const std::wstring url = banner->GetUrl();
    return url.find(L"theme=0") != std::wstring::npos ? "white" : url.find(L"theme=1") != std::wstring::npos ? "black" : "none";
  };

  ASSERT_TRUE(app_->SetTheme("black"));
  driver_->PumpUntilIdle();
  EXPECT_STREQ(bannerTheme(), "black");
  const win::COLORREF onBlack = name->GetTextColor();
  int painted = main_->PaintCount();
  ASSERT_TRUE(app_->SetTheme("white"));
  driver_->PumpUntilIdle();
  symbols->UpdateLayout();
  EXPECT_NE(name->GetTextColor(), onBlack) << "a row already shown takes the new theme's text colour";
  EXPECT_EQ(app_->GetThemeParam(), "theme=0");
  EXPECT_STREQ(bannerTheme(), "white") << "the banner keeps the dark look in the light theme";
  EXPECT_GT(main_->PaintCount(), painted) << "the main window repaints in the new theme";

  // The preferences' language choice (index 1): texts, repaint, and the lists in that language.
  const int listed = Calls("/api/quotation/symbol/list"), countries = Calls("/api/dict/login/country");
  painted = main_->PaintCount();
  win::PostMessage(main_->GetHwnd(), WM_SET_LANGUAGE, 1, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(main_->FindChildByName("btn_trade")->GetWindowText(), L"交易");
  EXPECT_GT(main_->PaintCount(), painted);
  EXPECT_TRUE(PumpUntil([&] {
    return Calls("/api/quotation/symbol/list") > listed && Calls("/api/dict/login/country") > countries;
  })) << "the instrument and country lists are asked again";
  app_->SetLanguage("en-US");
  driver_->PumpUntilIdle();
  EXPECT_EQ(main_->FindChildByName("btn_trade")->GetWindowText(), L"Trade");
}

}  // namespace
}  // namespace apptest
