// Orders of the quick-trade page against the stand-in: up and down trades on both accounts, what
// the trader sees of each, and every way an order can fail.
#include <gtest/gtest.h>

#include "base/StrUtil.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/controls/SItemPanel.h"
#include "quicktrade/XAddDemoAmountDlg.h"
#include "net/RequestKinds.h"
#include "trade/HoldingTexts.h"
#include "trade/LostReplyWatch.h"
#include "tests/quicktrade/QuickTradeEnv.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Routes.h"

namespace quicktest {
namespace {

class QuickOrder : public QuickTradeEnv {
 protected:
  // What the main window's 250 ms timer does: reprice and tell the windows.
  void Tick() {
    CQuickPositionDataMgr::Instance().Reprice();
    AppServices::BroadcastMessage(WM_RESUBSCRIBE_QUOTES, 0, 0);
    driver_->PumpUntilIdle();
  }
  // Waits until the panel's order has its outcome.
  bool OrderDone() { return PumpUntil([&] { return !Panel().IsOrdering(); }) && Settle(); }
  std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"<missing>";
  }
  // The cell of the position list's row.
  kit::SWindow* Cell(int row, const char* name) {
    auto* list = Positions()->FindChildByName2<kit::SMCListView>("lv_position");
    kit::SItemPanel* panel = list ? list->GetItemPanel(row) : nullptr;
    return panel ? panel->FindChildByName(name) : nullptr;
  }
};

TEST_F(QuickOrder, ThePageListsTheProductsAndOffersTheFirstOnesAmounts) {
  XQuickTradeWnd& quick = OpenQuick();
  auto* list = quick.FindChildByName2<kit::SMCListView>("lv_quick_trade");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 8);
  EXPECT_EQ(list->GetSel(), 0);
  EXPECT_EQ(quick.GetGoods(), Goods("EURUSD"));
  EXPECT_EQ(Text(quick, "x_kline_code"), L"EURUSD");
  EXPECT_EQ(Panel().SelectedAmount(), "50") << "the product's default amount is the one chosen";
  EXPECT_EQ(Text(Panel(), "lb_prof"), L"+$42.50");
  EXPECT_TRUE(quick.IsDemo()) << "a trader who never chose starts on the demo account";
}


// Each trade is one order of the amount shown, on the account chosen, and then a row of the
// position list that follows the price towards the trade's levels until the stand-in closes it.
TEST_F(QuickOrder, UpAndDownTradesOnBothAccountsShowTheirPositionsGoingTowardsTheirLevels) {
  struct Case {
    const char* name;
    bool demo;
    const char* code;
    const char* amount;
    bool up;
    const wchar_t* pays;
  };
  const Case cases[] = {
      {"up on demo", true, "EURUSD", "100", true, L"+$85.00"},
      {"down on demo, a fractional amount", true, "XAUUSD", "12.5", false, L"+$10.00"},
      {"up on real", false, "BTCUSD", "20", true, L"+$18.00"},
      {"down on real", false, "GBPUSD", "50", false, L"+$42.50"},
  };
  OpenQuick();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChooseAccount(c.demo);
    ChooseProduct(c.code);
    ChooseAmount(c.amount);
    EXPECT_EQ(Text(Panel(), "lb_prof"), c.pays);
    const std::wstring shown = Panel().FindChildByName("cb_amt")->GetWindowText();
    const int sent = relay_->Count("/api/option/order/create");
    Trade(c.up);
    ASSERT_TRUE(OrderDone());
    ASSERT_EQ(relay_->Count("/api/option/order/create"), sent + 1);
    const Json::Value order = relay_->Last("/api/option/order/create");
    EXPECT_EQ(L"$" + kit::Utf8ToW(order["amount"].asString()), shown) << "the amount sent is the amount shown";
    EXPECT_TRUE(order["amount"].isString());
    EXPECT_EQ(order["contract"].asString(), c.code);
    EXPECT_EQ(order["type"].asInt(), c.up ? 2 : 1);
    EXPECT_EQ(order["simulation"].asInt(), c.demo ? 1 : 0);
    ASSERT_NE(XTipsWnd::Current(), nullptr);

    // The main window reloads the quick positions; the list of this account shows the new one.
    broker::BrokerState::QuickPosition held = OpenQuickPositions().back();
    ASSERT_TRUE(PumpUntil([&] {
      for (const QuickPositionPtr& p : Positions()->Rows())
        if (p->id == held.id) return true;
      return false;
    })) << "the position is listed";
    int row = 0;
    while (Positions()->Rows()[static_cast<size_t>(row)]->id != held.id) ++row;
    EXPECT_EQ(Cell(row, "txt_TypeName")->GetWindowText(), kit::SApplication::Get().Translate(c.up ? L"3_4" : L"3_5"));
    EXPECT_EQ(Cell(row, "txt_money")->GetWindowText(), L"$" + kit::Utf8ToW(c.amount));

    // 90 % of the way to the take profit: the change and the take-profit level in the up colour.
    const int64_t towardsProfit = held.stopProfitPoints - held.createPoints;
    const int64_t moved = towardsProfit * 9 / 10;
    SetTradePrice(c.code, held.buyType, held.createPoints + moved);
    Tick();
    kit::SWindow* change = Cell(row, "changePoint")->FindChildByName("lb_text");
    EXPECT_EQ(change->GetAttribute("colorText"), "@color/x_color_up");
    EXPECT_EQ(Cell(row, "stopProfit")->GetAttribute("colorText"), "@color/x_color_up");
    EXPECT_EQ(Cell(row, "stopLoss")->GetAttribute("colorText"), "@color/x_color_eq");
    EXPECT_EQ(change->GetWindowText(), kit::Utf8ToW(PrintfToString("%.1f", static_cast<double>(std::llabs(moved)))));
    int digits = 0;
    broker_->WithState([&](broker::Market& m, broker::Book&) { digits = m.Find(c.code)->digits; });
    EXPECT_EQ(Cell(row, "currentPrice")->GetWindowText(),
              kit::Utf8ToW(broker::Market::Format(held.createPoints + moved, digits)))
        << "the row shows a price other than the one its change comes from";
    // 90 % of the way to the stop loss: the change and the stop-loss level in the down colour.
    const int64_t towardsLoss = held.stopLossPoints - held.createPoints;
    SetTradePrice(c.code, held.buyType, held.createPoints + towardsLoss * 9 / 10);
    Tick();
    EXPECT_EQ(change->GetAttribute("colorText"), "@color/x_color_down");
    EXPECT_EQ(Cell(row, "stopLoss")->GetAttribute("colorText"), "@color/x_color_down");
    EXPECT_EQ(Cell(row, "stopProfit")->GetAttribute("colorText"), "@color/x_color_eq");
    EXPECT_EQ(Cell(row, "realTimeProfitLoss")->FindChildByName("lb_text")->GetWindowText(), L"-$" + kit::Utf8ToW(PrintfToString("%.2f", held.stake)));

    // Past its take profit the stand-in closes it: the row goes and the history has it.
    int64_t margin = 0;  // past the level by more than one tick can move the price back
    broker_->WithState([&](broker::Market& m, broker::Book&) { margin = 2 * m.Find(c.code)->stepPoints + 1; });
    SetTradePrice(c.code, held.buyType, held.stopProfitPoints + (towardsProfit > 0 ? margin : -margin));
    broker_->Step(1);
    ReloadHoldings();
    for (const QuickPositionPtr& p : Positions()->Rows()) EXPECT_NE(p->id, held.id);
    XQuickTradeHistory* history = History();
    ASSERT_TRUE(PumpUntil([&] { return !history->RecordIds().empty() && history->RecordIds()[0] == held.id; }))
        << "the closed trade heads the history of its account";
    EXPECT_EQ(history->Record(0)->closeType, 4);
  }
}


// A refusal, a failure on the way and a lack of funds are each told in their own words; only a
// lack of funds offers money, and on the real account only when the trader asks for it.
TEST_F(QuickOrder, EveryFailureIsToldInItsOwnWordsAndOnlyALackOfFundsOffersADeposit) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool demo;
    const char* code;
    const wchar_t* title;  // null: no message box
    const char* says;      // part of the box's text
    int press;             // the box's button the trader presses
    win::UINT posted;      // what the main window is asked then (0: nothing)
    const char* link;      // the page the main window is asked to open
    bool reachesBroker;
  };
  auto refuse = [this](const char* code, const char* info, const char* link) {
    return [this, code, info, link] {
      WithState([&](broker::BrokerState& s) {
        s.quickRefuseCode = code;
        s.quickRefuseInfo = info;
        s.quickRefuseLink = link;
      });
    };
  };
  const Case cases[] = {
      {"a product closed for quick trading", [] {}, true, "XNGUSD", L"13_53", "closed", 1, 0, "", true},
      {"the broker's own refusal", refuse("30040", "Quick trading pauses for maintenance", ""), false, "EURUSD", L"13_53",
       "pauses for maintenance", 1, 0, "", true},
      {"no funds on the real account, deposit chosen",
       [this] { WithState([](broker::BrokerState& s) { s.book.PayQuickTrade(-9990); }); }, false, "EURUSD", L"13_52",
       "free funds are too low", 1, WM_OPEN_DEPOSIT, "", true},
      {"no funds on the real account, declined", [] {}, false, "EURUSD", L"13_52", "free funds are too low", 2, 0, "", true},
      {"a refusal that names a page", refuse("20241", "Verify your account first", "zerkit://mywallet"), false, "EURUSD",
       nullptr, "", 0, 0, "mywallet", true},
      {"the broker out of service",
       [this] {
         broker::Misbehaviour m;
         m.httpStatus = 503;
         broker_->SetMisbehaviour(m);
       },
       true, "EURUSD", L"13_53", "Service Unavailable", 1, 0, "", false},
  };
  OpenQuick();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    broker_->SetMisbehaviour({});
    ChooseAccount(c.demo);
    ChooseProduct(c.code);
    c.arrange();
    posted_.clear();
    links_.clear();
    const int orders = relay_->Count("/api/option/order/create");
    std::wstring title, content;
    if (c.title)
      WhenOpen<XMsgBox>([&](XMsgBox& box) {
        title = Text(box, "msgTitle");
        content = Text(box, "msgContent");
        driver_->Click(ShownButton(box.GetRoot(), c.press));
      });
    Trade(true);
    ASSERT_TRUE(OrderDone());
    EXPECT_EQ(relay_->Count("/api/option/order/create"), orders + (c.reachesBroker ? 1 : 0));
    if (c.title) {
      EXPECT_EQ(title, kit::SApplication::Get().Translate(c.title));
      EXPECT_NE(kit::WToUtf8(content).find(c.says), std::string::npos) << kit::WToUtf8(content);
    }
    const bool deposit = std::count(posted_.begin(), posted_.end(), std::make_pair(WM_OPEN_DEPOSIT, win::WPARAM(2))) == 1;
    EXPECT_EQ(deposit, c.posted == WM_OPEN_DEPOSIT) << "the deposit page only for a lack of funds, on the trader's word";
    EXPECT_EQ(links_, std::vector<std::string>(*c.link ? 1 : 0, c.link));
    EXPECT_EQ(holdingRefreshes_, 0) << "nothing was placed";
    EXPECT_FALSE(Panel().FindChildByName("btn_buy")->IsDisabled()) << "the next order can go";
    StopWaiting();
  }
  EXPECT_TRUE(OpenQuickPositions().empty());
}

// A demo order beyond the demo balance offers the top-up; the top-up reaches the stand-in and the
// next order goes through on the new balance.
TEST_F(QuickOrder, ADemoOrderShortOfFundsOffersTheTopUpAndTheNextOrderGoesThrough) {
  WithState([](broker::BrokerState& s) { s.demoBalance = 20; });
  OpenQuick();
  ChooseAmount("50");
  bool offered = false;
  WhenOpen<XMsgBox>([&](XMsgBox& box) {
    offered = Text(box, "msgTitle") == kit::SApplication::Get().Translate(L"13_50");
    WhenOpen<XAddDemoAmountDlg>([&](XAddDemoAmountDlg& dlg) {
      ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("btn_am1")->IsVisible(); }));
      kit::SWindow* edit = dlg.FindChildByName("edit_amount");
      edit->SetWindowText(std::wstring_view());
      driver_->Type(edit, L"500");
      driver_->PumpUntilIdle();
      driver_->Click(dlg.FindChildByName("btn_add"));
      ASSERT_TRUE(PumpUntil([&] { return DemoBalance() == 520; })) << "the top-up reached the stand-in";
    });
    driver_->Click(ShownButton(box.GetRoot(), 1));
  });
  Trade(true);
  ASSERT_TRUE(OrderDone());
  StopWaiting();
  EXPECT_TRUE(offered);
  EXPECT_EQ(DemoBalance(), 520);
  EXPECT_TRUE(OpenQuickPositions().empty());
  Trade(true);
  ASSERT_TRUE(OrderDone());
  ASSERT_EQ(OpenQuickPositions().size(), 1u);
  EXPECT_EQ(DemoBalance(), 470);
}

// An order whose reply never came back is looked for in the reloaded quick positions before the
// trader is told anything: placed when it is there; otherwise unconfirmed, never not placed, and
// told placed when it turns up later.
TEST_F(QuickOrder, AnOrderWhoseReplyWasLostIsToldAsTheQuickPositionsShowIt) {
  static constexpr char kCreate[] = "/api/option/order/create";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const wchar_t* title;  // the message box's title, or null: told placed at once
    size_t positions;      // quick positions held afterwards
    int createLateMs = 0;  // the order reaches the broker this late
  };
  const Case cases[] = {
      {"carried out", [this] {
         broker::Misbehaviour m;
         m.loseReplyPath = kCreate;
         broker_->SetMisbehaviour(m);
       }, nullptr, 1},
      // The client gives up at 8 s; the order may still land until 38 s.
      {"carried out after the client gave up", [] {}, nullptr, 2, 20000},
      {"the positions cannot be read", [this] {
         broker::Misbehaviour m;
         m.loseReplyPath = kCreate;
         broker_->SetMisbehaviour(m);
         auto reads = std::make_shared<int>(0);
         relay_->SetAnswer("/api/option/hold/list", [reads](const Json::Value&) {
           if ((*reads)++ == 0) return apitest::Relay::Ok(Json::Value(Json::arrayValue));
           Json::Value r;
           r["success"] = false;
           r["errorCode"] = "50001";
           r["errorInfo"] = "Positions unavailable";
           return r;
         });
       }, L"13_55", 3},
  };
  OpenQuick();
  // The newest tip seen, known by its window handle: a tip closed meanwhile gives its address to
  // the next one, its handle never.
  win::HWND before = nullptr;
  std::wstring tip;  // the title of the last tip shown
  // Notes the newest tip, then steps the clock as DriveQuietly does.
  auto drive = [&] {
    if (XTipsWnd* now = XTipsWnd::Current(); now && now->GetHwnd() != before) {
      before = now->GetHwnd();
      tip = now->FindChildByName("msgTitle")->GetWindowText();
    }
    DriveQuietly();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reads the last case asked for are over before this one's replies are arranged.
    ASSERT_TRUE(PumpUntil([&] {
      DriveQuietly();
      return XHttpClient::GetInstance().RequestsForTesting() == 0;
    }));
    c.arrange();
    // The positions are read before the order is sent; each later read comes half a second
    // later, so the trader is seen told of the checking before a look can end it.
    const int create = relay_->Count(kCreate), snapshot = relay_->Count("/api/option/hold/list");
    relay_->SetFaults([create, snapshot, late = c.createLateMs](const std::string& path, int index) {
      apitest::Relay::Fault f;
      if (path == kCreate && index == create) f.thereMs = late;
      if (path == "/api/option/hold/list" && index > snapshot) f.thereMs = 500;
      return f;
    });
    holdingRefreshes_ = 0;
    before = XTipsWnd::Current() ? XTipsWnd::Current()->GetHwnd() : nullptr;
    tip.clear();
    std::wstring title;
    if (c.title)
      WhenOpen<XMsgBox>([&](XMsgBox& box) {
        title = Text(box, "msgTitle");
        kit::SWindow* ok = ShownButton(box.GetRoot(), 1);
        box.UpdateLayout();
        kit::CRect inBox;
        inBox.IntersectRect(ok->GetWindowRect(), box.GetRoot()->GetWindowRect());
        EXPECT_EQ(inBox, ok->GetWindowRect()) << "the box is tall enough for its message and its button";
        if (inBox == ok->GetWindowRect()) return driver_->Click(ok);
        box.EndDialog(win::IDOK);
      });
    Trade(true);
    bool checking = false;
    ASSERT_TRUE(PumpUntil([&] {
      if (Panel().FindChildByName("lb_checking")->IsVisible()) checking = true;
      drive();
      return !Panel().IsOrdering();
    }));
    EXPECT_TRUE(checking) << "the trader saw that the order is being checked";
    if (c.title) {
      EXPECT_EQ(title, kit::SApplication::Get().Translate(c.title)) << "unconfirmed, never not placed";
      EXPECT_TRUE(tip.empty()) << "nothing told placed yet";
    }
    StopWaiting();
    // The positions can be read again: the order is found in them, and told placed.
    broker_->SetMisbehaviour({});
    relay_->SetAnswer("/api/option/hold/list", nullptr);
    relay_->SetFaults(nullptr);
    ASSERT_TRUE(PumpUntil([&] {
      drive();
      return !tip.empty() && OpenQuickPositions().size() == c.positions;
    }));
    EXPECT_EQ(tip, kit::SApplication::Get().Translate(L"13_58"));
    EXPECT_GT(holdingRefreshes_, 0) << "the main window reloads the quick positions";
  }
  EXPECT_EQ(relay_->Count(kCreate), 3) << "each order was sent once";
}

// An order lost on its way: told unconfirmed, never not placed, while its request may still
// arrive; then told not placed, over the main window, whatever the panel does meanwhile. The
// broker holds no position of it and took no stake.
TEST_F(QuickOrder, AnOrderLostOnItsWayIsToldNotPlacedOnceItCanNoLongerArrive) {
  static constexpr char kCreate[] = "/api/option/order/create";
  OpenQuick();
  double balance = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) { balance = book.GetFunds().balance; });
  const size_t held = OpenQuickPositions().size();
  apitest::Relay::Fault lost;
  lost.loseRequest = true;
  const int call = relay_->Count(kCreate);
  relay_->SetFaults([call, lost](const std::string& path, int index) {
    return path == kCreate && index == call ? lost : apitest::Relay::Fault{};
  });
  std::wstring title;
  WhenOpen<XMsgBox>([&](XMsgBox& box) {
    title = Text(box, "msgTitle");
    driver_->Click(ShownButton(box.GetRoot(), 1));
  });
  const win::HWND before = XTipsWnd::Current() ? XTipsWnd::Current()->GetHwnd() : nullptr;
  const uint64_t sentAt = win::ClockNowMs();  // its reply was lost later still
  Trade(true);
  // The checks of the positions each wait for a reply and a quiet moment: slow on a loaded machine.
  ASSERT_TRUE(DriveUntil([&] { return !Panel().IsOrdering(); }));
  EXPECT_EQ(title, kit::SApplication::Get().Translate(L"13_55")) << "unconfirmed, never not placed";
  StopWaiting();
  auto toldTitle = [&] {
    XTipsWnd* tips = XTipsWnd::Current();
    return tips && tips->GetHwnd() != before ? tips->FindChildByName("msgTitle")->GetWindowText() : std::wstring();
  };
  ASSERT_TRUE(teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); PumpQuotes(); },
                                     [&] {
                                       DriveQuietly();
                                       return !toldTitle().empty();
                                     },
                                     dravik_test::WaitLimit()));
  EXPECT_GE(win::ClockNowMs() - sentAt, request_kind::kLateArrivalMs)
      << "told while its request could still arrive";
  EXPECT_EQ(toldTitle(), kit::SApplication::Get().Translate(L"13_53"));
  EXPECT_EQ(XTipsWnd::Current()->FindChildByName("msgContent")->GetWindowText(),
            kit::SApplication::Get().Translate(L"qt_not_placed_lost"));
  EXPECT_EQ(relay_->Count(kCreate), call + 1) << "sent once";
  EXPECT_EQ(OpenQuickPositions().size(), held);
  broker_->WithState([&](broker::Market&, broker::Book& book) { EXPECT_EQ(book.GetFunds().balance, balance); });
}

// From the click until the outcome is known the buttons refuse clicks: a double click, a second
// click and the other button all send nothing more.
TEST_F(QuickOrder, WhileAnOrderIsUnderWayNoOtherGoes) {
  OpenQuick();
  relay_->Hold("/api/option/order/create");
  Trade(true);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() == 1; }));
  kit::SWindow* up = Panel().FindChildByName("btn_buy");
  kit::SWindow* down = Panel().FindChildByName("btn_sell");
  EXPECT_TRUE(up->IsDisabled() && down->IsDisabled());
  driver_->DoubleClick(up);
  Trade(true);
  Trade(false);
  Panel().PlaceOrder(true);  // even past the buttons
  driver_->PumpUntilIdle();
  EXPECT_EQ(relay_->Count("/api/option/order/create"), 1);
  relay_->Hold("");
  relay_->Release(1);
  ASSERT_TRUE(OrderDone());
  EXPECT_FALSE(up->IsDisabled() || down->IsDisabled());
  EXPECT_EQ(OpenQuickPositions().size(), 1u);

  // A double click sends one order, not two.
  driver_->Advance(std::chrono::milliseconds(250));
  driver_->DoubleClick(up);
  ASSERT_TRUE(OrderDone());
  EXPECT_EQ(relay_->Count("/api/option/order/create"), 2);
  EXPECT_EQ(OpenQuickPositions().size(), 2u);
}

// Another product keeps the chosen amount only when it offers the same amount at that place;
// otherwise its own default amount is chosen, shown and sent, never an amount of the old row.
TEST_F(QuickOrder, TheAmountShownAfterAProductChangeIsTheAmountSent) {
  struct Step {
    const char* code;
    const char* choose;  // null: keep what the panel chose
    const char* expected;
  };
  const Step steps[] = {
      {"EURUSD", "50", "50"},
      {"XAUUSD", nullptr, "25"},  // its default at the row that showed 50
      {"EURUSD", "100", "100"},
      {"XAUUSD", nullptr, "25"},  // its row 2 is 50: the default
      {"XAUUSD", "50", "50"},
      {"GBPUSD", nullptr, "50"},  // its row 2 is 100: its default
      {"EURUSD", "10", "10"},
      {"GBPUSD", nullptr, "10"},  // the same amount at the same row stays
  };
  OpenQuick();
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.code) + " " + (st.choose ? st.choose : "-"));
    ChooseProduct(st.code);
    if (st.choose) ChooseAmount(st.choose);
    EXPECT_EQ(Panel().SelectedAmount(), st.expected);
    EXPECT_EQ(Panel().FindChildByName("cb_amt")->GetWindowText(), L"$" + kit::Utf8ToW(st.expected));
  }
  Trade(false);
  ASSERT_TRUE(OrderDone());
  EXPECT_EQ(relay_->Last("/api/option/order/create")["amount"].asString(), "10");
  EXPECT_EQ(relay_->Last("/api/option/order/create")["contract"].asString(), "GBPUSD");
}

// With the confirmation on, the main window is asked first, for the account the order is for:
// it checks a demo order against the demo balance and a real one against the real funds.
TEST_F(QuickOrder, TheConfirmationIsAskedForTheAccountTheOrderIsFor) {
  CUserDataMgr::GetInstance().SetUserValue("quick_creat_oder", "1");
  OpenQuick();
  struct Case {
    bool demo;
    int answer;
    int orders;
  };
  for (const Case& c : {Case{true, 0, 0}, Case{true, 1, 1}, Case{false, 0, 1}, Case{false, 1, 2}}) {
    SCOPED_TRACE(std::string(c.demo ? "demo" : "real") + (c.answer == 1 ? ", confirmed" : ", declined"));
    ChooseAccount(c.demo);
    notices_.clear();
    confirmAnswer_ = c.answer;
    Trade(true);
    ASSERT_TRUE(OrderDone());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].second, c.demo ? 1 : 0);
    EXPECT_EQ(notices_[0].first["amount"].asString(), "50");
    EXPECT_EQ(notices_[0].first["direction"].asInt(), 2);
    EXPECT_TRUE(notices_[0].first["IsMarket"].asBool());
    EXPECT_EQ(relay_->Count("/api/option/order/create"), c.orders);
    EXPECT_FALSE(Panel().FindChildByName("btn_buy")->IsDisabled());
  }
}

// The panel's buttons, prices and close prices; the colours follow the trader's up/down choice.
TEST_F(QuickOrder, ThePanelShowsThePriceTheClosePricesAndTheTradersColours) {
  XQuickTradeWnd& quick = OpenQuick();
  SetBid("EURUSD", 108520);
  EXPECT_EQ(Text(Panel(), "btn_buy"), L"1.08520");
  EXPECT_EQ(Text(Panel(), "btn_sell"), L"1.08532") << "a down trade opens at the ask, 12 points over the bid";
  EXPECT_EQ(Text(Panel(), "close_price"), L"1.08540/1.08500") << "20 points either side, the take profit first";
  EXPECT_EQ(Text(Panel(), "close_price_down"), L"1.08512/1.08552") << "a down trade's, from the ask";
  kit::SWindow* prices = Panel().FindChildByName("wnd_prc");
  EXPECT_FALSE(prices->IsVisible());
  driver_->Click(Panel().FindChildByName("ck_expand"));
  EXPECT_TRUE(prices->IsVisible());
  EXPECT_EQ(Panel().FindChildByName("btn_buy")->GetAttribute("skin"), "skn_btn_buy");
  CUserDataMgr::GetInstance().SetUserValue("rise_fall_color", "1");
  win::SendMessage(Panel().GetHwnd(), WM_RISE_FALL_COLOR_CHANGED, 0, 0);
  EXPECT_EQ(Panel().FindChildByName("btn_buy")->GetAttribute("skin"), "skn_btn_sell");
  EXPECT_EQ(Panel().FindChildByName("btn_sell")->GetAttribute("skin"), "skn_btn_buy");

  // It floats centred over the chart's foot and is kept inside the chart's area when moved.
  win::RECT chart{}, panel{};
  win::GetWindowRect(quick.GetChartHwnd(), &chart);
  win::GetWindowRect(Panel().GetHwnd(), &panel);
  EXPECT_EQ(panel.top, chart.bottom - 88);
  EXPECT_EQ(panel.left, chart.left + ((chart.right - chart.left) - (panel.right - panel.left)) / 2);
  const kit::CRect area = quick.GetWorkAreaRect();
  win::SetWindowPos(Panel().GetHwnd(), nullptr, area.right + 300, area.top - 50, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  win::GetWindowRect(Panel().GetHwnd(), &panel);
  EXPECT_EQ(panel.right, area.right);
  EXPECT_EQ(panel.top, area.top);
}

// Each trade button shows the price its trade opens at, on the account chosen: an up trade the
// bid, a down trade the ask, the price it then lives on; and the close prices shown for each
// direction are the levels its trade is given.
TEST_F(QuickOrder, EachDirectionShowsThePriceItsTradeOpensAtAndTheLevelsItClosesAt) {
  struct Case {
    const char* name;
    bool demo;
    const char* code;
    bool up;
  };
  const Case cases[] = {
      {"down on demo", true, "EURUSD", false},
      {"up on demo", true, "EURUSD", true},
      {"down on real", false, "XAUUSD", false},
      {"up on real", false, "XAUUSD", true},
  };
  OpenQuick();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChooseAccount(c.demo);
    ChooseProduct(c.code);
    SetBid(c.code, BidPoints(c.code) + 3);
    const std::wstring shown = Text(Panel(), c.up ? "btn_buy" : "btn_sell");
    const std::wstring levels = Text(Panel(), c.up ? "close_price" : "close_price_down");
    const size_t open = OpenQuickPositions().size();
    Trade(c.up);
    ASSERT_TRUE(OrderDone());
    const std::vector<broker::BrokerState::QuickPosition> held = OpenQuickPositions();
    ASSERT_EQ(held.size(), open + 1);
    const broker::BrokerState::QuickPosition& p = held.back();
    EXPECT_EQ(p.buyType, c.up ? 2 : 1);
    EXPECT_EQ(kit::Utf8ToW(broker::Market::Format(p.createPoints, p.digits)), shown)
        << "the trade opened at a price its button did not show";
    EXPECT_EQ(kit::Utf8ToW(broker::Market::Format(p.stopProfitPoints, p.digits) + "/" +
                           broker::Market::Format(p.stopLossPoints, p.digits)),
              levels)
        << "the trade closes at other levels than its direction showed";
  }
}

// The win or loss a position's row shows is what an expiry at that moment pays: at the opening
// price the stake comes back, ahead of it the win, behind it the stake is lost. Expired there, the
// history tells the same and the demo balance moved by it.
TEST_F(QuickOrder, TheWinOrLossShownIsWhatAnExpiryAtThatPricePays) {
  struct Case {
    const char* name;
    bool up;
    int64_t ahead;  // points the price stands in the trade's favour
    const wchar_t* shows;
    double pays;  // to the balance, against what it held before the order
  };
  const Case cases[] = {
      {"up at its opening price", true, 0, L"$0.00", 0},
      {"down at its opening price", false, 0, L"$0.00", 0},
      {"up a point ahead", true, 1, L"$42.50", 42.5},
      {"down a point ahead", false, 1, L"$42.50", 42.5},
      {"down a point behind", false, -1, L"-$50.00", -50},
  };
  OpenQuick();
  ChooseAccount(true);
  ChooseProduct("EURUSD");
  ChooseAmount("50");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double balance = DemoBalance();
    Trade(c.up);
    ASSERT_TRUE(OrderDone());
    const broker::BrokerState::QuickPosition held = OpenQuickPositions().back();
    SetTradePrice("EURUSD", held.buyType, held.createPoints + (c.up ? c.ahead : -c.ahead));
    ReloadHoldings();
    Tick();
    int row = -1;
    ASSERT_TRUE(PumpUntil([&] {
      const auto& rows = Positions()->Rows();
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->id == held.id) row = static_cast<int>(i);
      return row >= 0;
    }));
    EXPECT_EQ(Cell(row, "realTimeProfitLoss")->FindChildByName("lb_text")->GetWindowText(), c.shows)
        << "change " << kit::WToUtf8(Cell(row, "changePoint")->FindChildByName("lb_text")->GetWindowText());

    // It expires now, at that price.
    WithState([](broker::BrokerState& s) {
      const int lives = s.quickExpirySeconds;
      s.quickExpirySeconds = 0;
      broker::StepQuickTrade(s);
      s.quickExpirySeconds = lives;
    });
    ReloadHoldings();
    XQuickTradeHistory* history = History();
    ASSERT_TRUE(PumpUntil([&] { return !history->RecordIds().empty() && history->RecordIds()[0] == held.id; }));
    EXPECT_EQ(history->Record(0)->closeType, 6);
    EXPECT_EQ(holding_text::ProfitLossText(*history->Record(0)), c.shows) << "the history tells other money";
    EXPECT_NEAR(DemoBalance() - balance, c.pays, 0.005) << "the stand-in paid other money";
  }
}

}  // namespace
}  // namespace quicktest
