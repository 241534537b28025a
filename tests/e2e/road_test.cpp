// The main road, as a trader walks it: start, sign in to the demo account, watch quotes move,
// chart BTCUSD, trade it, sign out, quit and come back. Each test walks one stretch from the
// program's start, checks what the user sees and what the stand-in booked, and keeps a picture
// of every step.
#include <algorithm>
#include <cmath>

#include "E2eEnv.h"
#include "account/XLoginDlg.h"
#include "account/XSettingWnd.h"
#include "account/XUserWnd.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "ctrls/XMsgBox.h"
#include "net/XNetClient.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "platform/kit/controls/SEdit.h"
#include "trade/CPositionEditDlg.h"
#include "trade/XEntrustHistoryWnd.h"
#include "trade/XEntrustWnd.h"
#include "trade/XOrderWnd.h"
#include "trade/XPositionHistoryWnd.h"
#include "trade/XPositionWnd.h"

namespace e2e {
namespace {

class MainRoad : public RoadEnv {
 protected:
  std::wstring MarketBid(const char* code, int digits) {
    std::string bid;
    broker_->WithState([&](broker::Market& m, broker::Book&) { bid = broker::Market::Format(m.GetQuote(code)->bid, digits); });
    return kit::Utf8ToW(bid);
  }
  // The one open position at the stand-in (a copy; id 0 when there is not exactly one).
  broker::Position OnlyPosition() {
    broker::Position p;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      if (book.Positions().size() == 1) p = book.Positions().front();
    });
    return p;
  }
  // The row widget of a holdings list (its body list, its operation column), row 0 when one.
  static kit::SWindow* RowPart(kit::SHostWnd* pane, const char* list, const char* part, int row = 0) {
    auto* lv = pane ? pane->FindChildByName2<kit::SListViewBase>(list) : nullptr;
    kit::SItemPanel* panel = lv ? lv->GetItemPanel(row) : nullptr;
    return panel ? panel->FindChildByName(part) : nullptr;
  }
};

TEST_F(MainRoad, StartsAndSignsInThroughTheDialogOverTheMainWindow) {
  ASSERT_TRUE(StartProgram());
  WhenShown<XLoginDlg>([&](XLoginDlg& dlg) {
    EXPECT_TRUE(win::IsWindowVisible(main_->GetHwnd())) << "the dialog opens over the main window";
    EXPECT_EQ(main_->MainPage(), 0) << "the trading page comes first";
    Shot(*main_, "started");
    Shot(dlg, "sign-in-dialog");
    driver_->Type(dlg.FindChildByName("et_account"), L"demo");
    driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
    driver_->Click(dlg.FindChildByName("bt_login"));
  });
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); })) << "the dialog did not sign in";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetAccount().uuid, broker_->Uuid());
  EXPECT_EQ(CUserDataMgr::GetInstance().GetAccount().tradeToken, broker_->TradeToken()) << "another session's token";
  EXPECT_TRUE(AdvanceUntil([&] { return SymbolRow("BTCUSD") != nullptr; })) << "the favourites did not load";
  Shot("signed-in");
}

TEST_F(MainRoad, QuotesMoveInTheSymbolPane) {
  ASSERT_TRUE(StartSignedIn());
  ASSERT_TRUE(AdvanceUntil([&] { return SymbolRow("BTCUSD") != nullptr; })) << "BTCUSD is among the favourites";
  ASSERT_TRUE(AdvanceUntil([&] { return XNetClient::GetInstance().GetState() == XNetClient::kConnected; }));
  for (int tick = 0; tick < 3; ++tick) {
    broker_->Step();
    const std::wstring expected = MarketBid("BTCUSD", 2);
    EXPECT_TRUE(AdvanceUntil([&] { return TextOf(SymbolRow("BTCUSD")->FindChildByName("lb_bid")) == expected; }))
        << "tick " << tick << ": the row shows " << kit::WToUtf8(TextOf(SymbolRow("BTCUSD")->FindChildByName("lb_bid")))
        << ", the market " << kit::WToUtf8(expected);
  }
  Shot("quotes-moved");
}

// The chart area still holds an empty pane: the shell does not host the chart windows yet.
TEST_F(MainRoad, DISABLED_ChartsBtcusdWithMaAndMacdAndFollowsPeriodAndParameterChanges) {}

TEST_F(MainRoad, BuysBtcusdWithStopsWatchesItsProfitClosesItAndFindsItInHistory) {
  ASSERT_TRUE(StartSignedIn());
  auto* order = Pane<XOrderWnd>("xOrderWnd");
  auto* positions = Pane<XPositionWnd>("xPositionWnd");
  ASSERT_TRUE(order && positions) << "the order panel and the position list are on the trading page";
  ASSERT_TRUE(ChooseInSymbolPane("BTCUSD", *order));

  driver_->Click(order->FindChildByName("rd_mkt_buy"));
  driver_->Click(order->FindChildByName("ck_stop_loss"));
  driver_->Click(order->FindChildByName("ck_take_profit"));
  Shot("buy-ready");
  const int calls = broker_->OrderCalls();
  driver_->Click(order->FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return broker_->OrderCalls() > calls && !order->Form().Busy(); }))
      << "no order reached the stand-in: " << kit::WToUtf8(TextOf(order->FindChildByName("lb_order_notice")));
  EXPECT_EQ(broker_->OrderCalls(), calls + 1) << "one press, one order";
  const broker::Position booked = OnlyPosition();
  ASSERT_NE(booked.id, 0) << "the stand-in holds no single position";
  EXPECT_EQ(booked.code, "BTCUSD");
  EXPECT_EQ(booked.type, broker::kBuy);
  EXPECT_GT(booked.stopLossLevel, 0) << "the stop-loss was lost on the way";
  EXPECT_GT(booked.stopProfitLevel, 0) << "the take-profit was lost on the way";
  EXPECT_LT(booked.stopLossLevel, booked.openPoints);
  EXPECT_GT(booked.stopProfitLevel, booked.openPoints);

  ASSERT_TRUE(AdvanceUntil([&] { return positions->Rows().size() == 1; })) << "no position row";
  Shot("position-open");

  // Live profit: the market moves, the next reload shows what the stand-in says it is worth.
  broker_->Step(5);
  double worth = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) { worth = book.ProfitOf(book.Positions().front()); });
  auto shownProfit = [&] {
    kit::SWindow* cell = RowPart(positions, "lv_position", "realTimeProfitLoss");
    kit::SWindow* text = cell ? cell->FindChildByName("lb_text") : nullptr;
    return text ? kit::WToUtf8(text->GetWindowText()) : std::string();
  };
  EXPECT_TRUE(AdvanceUntil([&] {
    std::string t = shownProfit();  // "-$33.68"
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '$' || c == ','; }), t.end());
    return !t.empty() && std::fabs(std::atof(t.c_str()) - worth) < 0.01;
  })) << "the row shows " << shownProfit() << ", the stand-in " << worth;
  Shot("position-profit");

  // Closing from the row: the main window asks, the trader confirms.
  WhenShown<XMsgBox>([&](XMsgBox& box) {
    Shot(box, "close-confirmation");
    driver_->Click(box.FindChildByID(1));
  });
  driver_->Click(RowPart(positions, "lv_op", "btn_del"));
  ASSERT_TRUE(PumpUntil([&] { return OpenPositions() == 0; })) << "the position stayed open";
  EXPECT_TRUE(AdvanceUntil([&] { return positions->Rows().empty(); })) << "the closed position still shows";

  driver_->Click(main_->FindChildByName("panel_tab_bill")->FindChildByID(103));
  auto* history = Pane<XPositionHistoryWnd>("xPositionHistoryWnd");
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(AdvanceUntil([&] {
    const PositionHistoryModel* newest = history->Records().Newest();
    return newest && newest->orderId == booked.id;
  })) << "the closed position is not in the history";
  Shot("position-history");
}

// Not yet passing: after OK the dialog, run modally from the row, does not end under the driven
// clock, so the test waits until killed; the dialog itself is tested in the trade tests.
TEST_F(MainRoad, DISABLED_MovesThePositionsTakeProfit) {
  ASSERT_TRUE(StartSignedIn());
  auto* order = Pane<XOrderWnd>("xOrderWnd");
  auto* positions = Pane<XPositionWnd>("xPositionWnd");
  ASSERT_TRUE(order && positions);
  ASSERT_TRUE(ChooseInSymbolPane("BTCUSD", *order));
  driver_->Click(order->FindChildByName("rd_mkt_buy"));
  driver_->Click(order->FindChildByName("ck_take_profit"));
  driver_->Click(order->FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return OpenPositions() == 1 && !order->Form().Busy(); }));
  ASSERT_TRUE(AdvanceUntil([&] { return RowPart(positions, "lv_op", "btn_edit") != nullptr; }));
  const broker::Position before = OnlyPosition();
  ASSERT_GT(before.stopProfitPoints, 0) << "the order went out without its take profit";
  const int wanted = before.stopProfitPoints + 100;

  bool ended = false;
  WhenShown<CPositionEditDlg>([&](CPositionEditDlg& dlg) {
    auto* box = dlg.FindChildByName("ck_mkt_take_profit");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsChecked()) << "the position's take profit is not shown as set";
    auto* edit = dynamic_cast<kit::SEdit*>(dlg.FindChildByName("ip_tp")->FindChildByName("et_pips"));
    ASSERT_NE(edit, nullptr);
    driver_->Click(edit);
    edit->SelectAll();
    driver_->TypeChars(dlg, std::to_wstring(wanted));
    Shot(dlg, "take-profit-edit");
    driver_->Click(dlg.FindChildByID(win::IDOK));
    ended = true;
  });
  driver_->Click(RowPart(positions, "lv_op", "btn_edit"));
  ASSERT_TRUE(ended) << "the edit dialog did not open from the row";
  EXPECT_TRUE(PumpUntil([&] { return OnlyPosition().stopProfitPoints == wanted; }))
      << "the stand-in holds " << OnlyPosition().stopProfitPoints << " points, not " << wanted;
  EXPECT_EQ(OnlyPosition().stopLossPoints, before.stopLossPoints) << "the stop loss moved too";
  Shot("take-profit-moved");
}

TEST_F(MainRoad, PlacesAPendingOrderAndCancelsIt) {
  ASSERT_TRUE(StartSignedIn());
  auto* order = Pane<XOrderWnd>("xOrderWnd");
  auto* entrusts = Pane<XEntrustWnd>("xEntrustWnd");
  ASSERT_TRUE(order && entrusts) << "the order panel and the pending-order list are on the trading page";
  ASSERT_TRUE(ChooseInSymbolPane("BTCUSD", *order));

  driver_->Click(order->FindChildByName("rd_lmt"));
  driver_->Click(order->FindChildByName("rd_lmt_buy"));
  // A buy limit 200 below the ask rests until the market comes down to it.
  std::int64_t level = 0;
  broker_->WithState([&](broker::Market& m, broker::Book&) { level = m.GetQuote("BTCUSD")->ask - 20000; });
  auto* price = dynamic_cast<kit::SEdit*>(order->FindChildByName("et_lmt_price"));
  ASSERT_NE(price, nullptr);
  driver_->Click(price);
  price->SelectAll();
  driver_->TypeChars(*order, kit::Utf8ToW(broker::Market::Format(level, 2)));
  Shot("pending-ready");
  const int calls = broker_->OrderCalls();
  driver_->Click(order->FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return broker_->OrderCalls() > calls && !order->Form().Busy(); }))
      << "no order reached the stand-in: " << kit::WToUtf8(TextOf(order->FindChildByName("lb_order_notice")));
  broker::PendingOrder booked;
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    if (book.Orders().size() == 1) booked = book.Orders().front();
  });
  ASSERT_NE(booked.id, 0) << "the stand-in holds no single pending order";
  EXPECT_EQ(booked.code, "BTCUSD");
  EXPECT_EQ(booked.type, broker::kBuy);
  EXPECT_EQ(booked.pricePoints, level) << "the order rests at another price than typed";
  EXPECT_EQ(OpenPositions(), 0) << "the pending order was filled at once";

  driver_->Click(main_->FindChildByName("panel_tab_bill")->FindChildByID(102));
  ASSERT_TRUE(AdvanceUntil([&] { return entrusts->Rows().size() == 1; })) << "no pending-order row";
  Shot("pending-order-listed");
  WhenShown<XMsgBox>([&](XMsgBox& box) {
    Shot(box, "cancel-confirmation");
    driver_->Click(box.FindChildByID(1));
  });
  driver_->Click(RowPart(entrusts, "lv_op", "btn_del"));
  ASSERT_TRUE(PumpUntil([&] {
    bool gone = false;
    broker_->WithState([&](broker::Market&, broker::Book& book) { gone = book.Orders().empty(); });
    return gone;
  })) << "the order was not cancelled";
  EXPECT_TRUE(AdvanceUntil([&] { return entrusts->Rows().empty(); })) << "the cancelled order still shows";

  driver_->Click(main_->FindChildByName("panel_tab_bill")->FindChildByID(104));
  auto* history = Pane<XEntrustHistoryWnd>("xEntrustHistoryWnd");
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(AdvanceUntil([&] {
    const EntrustHistoryModel* newest = history->Records().Newest();
    return newest && newest->orderId == booked.id;
  })) << "the cancelled order is not among the finished ones";
  Shot("pending-order-history");
}

// The tab's text id once had a second meaning in the order texts, which won.
TEST_F(MainRoad, ThePositionsTabSaysPositions) {
  ASSERT_TRUE(StartSignedIn());
  kit::SWindow* tabs = main_->FindChildByName("panel_tab_bill");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(TextOf(tabs->FindChildByID(101)), L"Positions (0)");
}

TEST_F(MainRoad, SignsOutQuitsFromTheSignInDialogAndComesBackRemembered) {
  ASSERT_TRUE(StartSignedIn());
  Shot("signed-in");
  WhenShown<XUserWnd>([&](XUserWnd& user) {
    Shot(user, "account-window");
    // Signed out, the sign-in dialog comes back; closing it quits the program.
    WhenShown<XLoginDlg>([&](XLoginDlg& dlg) {
      EXPECT_FALSE(app_->IsLoggedIn());
      EXPECT_EQ(TextOf(dlg.FindChildByName("et_account")), L"demo") << "the account name is kept";
      Shot(dlg, "signed-out");
      driver_->Click(dlg.FindChildByName("bt_close"));
    });
    driver_->Click(user.FindChildByName("btn_logout"));
  });
  driver_->Click(main_->FindChildByName("btn_acct"));
  ASSERT_TRUE(EndProgram()) << "closing the sign-in dialog did not quit";

  ASSERT_TRUE(StartProgram()) << "a second start in the same folder";
  bool remembered = false;
  WhenShown<XLoginDlg>([&](XLoginDlg& dlg) {
    remembered = TextOf(dlg.FindChildByName("et_account")) == L"demo";
    Shot(dlg, "restarted");
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  EXPECT_TRUE(EndProgram());
  EXPECT_TRUE(remembered) << "the account was forgotten across the restart";
}

TEST_F(MainRoad, ClosingDoesWhatThePreferencesChose) {
  ASSERT_TRUE(StartSignedIn());
  auto choose = [&](const char* radio) {
    WhenShown<XSettingWnd>([&, radio](XSettingWnd& prefs) {
      driver_->Click(prefs.FindChildByName(radio));
      driver_->Click(prefs.FindChildByName("btn_hide"));
    });
    driver_->Click(main_->FindChildByName("btn_setting"));
    driver_->PumpUntilIdle();
  };
  choose("rd_tray");
  driver_->Click(main_->FindChildByName("btn_app_close"));
  driver_->PumpUntilIdle();
  ASSERT_TRUE(win::IsWindow(main_->GetHwnd())) << "\"hide to the tray\" quit the program";
  EXPECT_FALSE(win::IsWindowVisible(main_->GetHwnd()));
  win::SendMessage(main_->GetHwnd(), WM_TRAY_RESTORE, 0, 0);
  ASSERT_TRUE(win::IsWindowVisible(main_->GetHwnd()));

  choose("rd_exit");
  driver_->Click(main_->FindChildByName("btn_app_close"));
  EXPECT_TRUE(EndProgram()) << "\"quit\" only hid the window";
}

TEST_F(MainRoad, StaysSignedInAcrossARestart) {
  ASSERT_TRUE(StartSignedIn());
  // The tray's exit command quits whatever closing the window does.
  win::PostMessage(main_->GetHwnd(), WM_APP_QUIT, 0, 0);
  ASSERT_TRUE(EndProgram());

  ASSERT_TRUE(StartProgram());
  EXPECT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); })) << "\"keep me signed in\" signs in at the start";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetAccount().uuid, broker_->Uuid());
  Shot("restarted-signed-in");
}

}  // namespace
}  // namespace e2e
