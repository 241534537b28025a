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
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartHeadWnd.h"
#include "chartwnd/XIndParamDlg.h"
#include "ctrls/XMsgBox.h"
#include "net/XNetClient.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "platform/kit/controls/SComboBox.h"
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
  // The digits must be those the row shows, or equal prices would differ as text: 6012345 points
  // with 2 digits read 60123.45.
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
  SChartWnd* Chart() const { return Pane<SChartWnd>("xChartWnd"); }
  XChartHeadWnd* Head(size_t pane) const {
    // Pane 0 holds the prices and pane 1 the indicator below them. An index past the end gives
    // null, as does a head of another class.
    const auto& panes = Chart()->GetBlock()->GetPanes();
    return pane < panes.size() ? dynamic_cast<XChartHeadWnd*>(panes[pane]->GetHead()) : nullptr;
  }
  // The n-th line value of a pane's head bar.
  std::wstring Label(size_t pane, int n) const {
    // The widgets are numbered from 1, so the first line of a pane is lb_p_1.
    XChartHeadWnd* head = Head(pane);
    return head ? TextOf(head->FindChildByName("lb_p_" + std::to_string(n))) : L"<no head>";
  }
  // The main chart shows the instrument at the period (KLinePeriod; -1 any) with its bars in and
  // every indicator calculated.
  bool ChartReady(IGoods* goods, int period) const {
    SChartWnd* chart = Chart();
    chart::CChartKLineContext* context = chart ? chart->GetContext() : nullptr;
    if (!context || context->GetGoods() != goods || !context->IsLoaded() || context->GetBarCount() == 0) return false;
    // The chart and its data context are asked separately. After a change of period the chart may
    // already name the new one while the context still holds the old bars.
    if (period >= 0 && (chart->GetPeriod() != period || context->GetPeriod() != period)) return false;
    for (chart::CChartEx* pane : chart->GetBlock()->GetPanes())
      if (pane->IsCalculating()) return false;
    // Reached only when all the checks pass. It brings the block up to date, so the head bar texts
    // read next belong to the indicators just calculated.
    chart->GetBlock()->UpdateNow();
    return true;
  }
  // The chart holds the bars the stand-in serves for the period: as many, the same last bar.
  void ExpectBarsAsBooked(const char* period) {
    chart::CChartKLineContext* context = Chart()->GetContext();
    std::vector<broker::Bar> booked;
    broker_->WithState([&](broker::Market& m, broker::Book&) { booked = m.KLine("BTCUSD", period, context->GetBarCount()); });
    // A failed ASSERT in a helper leaves the helper only; the calling test goes on with its next
    // line.
    ASSERT_FALSE(booked.empty());
    const int last = context->GetBarCount() - 1;
    EXPECT_EQ(context->GetBarCount(), 300) << period << ": the stand-in serves 300 bars";
    // The distance between the last two bars proves the period itself: 3600 s for the hour bars.
    // It needs at least two bars.
    EXPECT_EQ(context->GetBarTime(last) - context->GetBarTime(last - 1), broker::Market::PeriodSeconds(period))
        << period << ": bars of another length";
    EXPECT_EQ(std::llround(context->GetClose(last) * 100), booked.back().close) << period << ": another last bar";
    EXPECT_EQ(std::llround(context->GetOpen(0) * 100), booked.front().open) << period << ": another first bar";
  }
  // Without a crosshair a head bar shows its pane's values at the newest bar.
  void ExpectHeadShowsNewestBar(size_t pane) {
    chart::CChartEx* p = Chart()->GetBlock()->GetPanes()[pane];
    std::vector<std::wstring> lines;
    // The expected texts come from the pane itself for its last bar, so this checks that the head
    // bar is current, not that the indicator's figures are right. At most the first three lines
    // are compared.
    p->GetLineLabels(lines, p->GetContext()->GetBarCount() - 1);
    ASSERT_FALSE(lines.empty()) << "pane " << pane << " has no lines";
    for (size_t n = 0; n < lines.size() && n < 3; ++n)
      EXPECT_EQ(Label(pane, static_cast<int>(n + 1)), lines[n]) << "pane " << pane << ", line " << n + 1;
  }
  // The row widget of a holdings list (its body list, its operation column), row 0 when one.
  static kit::SWindow* RowPart(kit::SHostWnd* pane, const char* list, const char* part, int row = 0) {
    // Null comes back when the list, the row or the part is not there yet, which lets callers poll
    // for a row that is still loading. The data columns and the operation buttons are separate
    // lists, so the same row number is used in both.
    auto* lv = pane ? pane->FindChildByName2<kit::SListViewBase>(list) : nullptr;
    kit::SItemPanel* panel = lv ? lv->GetItemPanel(row) : nullptr;
    return panel ? panel->FindChildByName(part) : nullptr;
  }
};

TEST_F(MainRoad, StartsAndSignsInThroughTheDialogOverTheMainWindow) {
  ASSERT_TRUE(StartProgram());
  // The handler is set up first and does its work when the dialog appears, during the wait that
  // follows it.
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
  // A price step taken before the channel is connected might reach no client, and the row would
  // then wait for a quote that had already gone by.
  ASSERT_TRUE(AdvanceUntil([&] { return XNetClient::GetInstance().GetState() == XNetClient::kConnected; }));
  for (int tick = 0; tick < 3; ++tick) {
    broker_->Step();
    const std::wstring expected = MarketBid("BTCUSD", 2);
    // The row is looked up again at every poll instead of being kept, so a list that rebuilds its
    // rows does not leave a stale pointer. The wait above has made sure that the row exists.
    EXPECT_TRUE(AdvanceUntil([&] { return TextOf(SymbolRow("BTCUSD")->FindChildByName("lb_bid")) == expected; }))
        << "tick " << tick << ": the row shows " << kit::WToUtf8(TextOf(SymbolRow("BTCUSD")->FindChildByName("lb_bid")))
        << ", the market " << kit::WToUtf8(expected);
  }
  Shot("quotes-moved");
}

TEST_F(MainRoad, ChartsBtcusdWithMaAndMacdAndFollowsPeriodAndParameterChanges) {
  ASSERT_TRUE(StartSignedIn());
  auto* order = Pane<XOrderWnd>("xOrderWnd");
  ASSERT_TRUE(order && Chart()) << "the order panel and the main chart are on the trading page";
  // ChartReady compares this pointer with the one the chart's context holds, so it must come from
  // the same manager.
  IGoods* btc = CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD");
  // The trader's click on the row charts it too.
  ASSERT_TRUE(ChooseInSymbolPane("BTCUSD", *order));
  ASSERT_TRUE(AdvanceUntil([&] { return ChartReady(btc, 8); })) << "BTCUSD's daily bars never came in";
  EXPECT_EQ(TextOf(main_->FindChildByName("x_kline_code")), L"BTCUSD");
  auto* period = main_->FindChildByName2<kit::SComboBox>("cb_period");
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(TextOf(period), L"D1") << "the chart opens by day";
  const auto& panes = Chart()->GetBlock()->GetPanes();
  ASSERT_EQ(panes.size(), 2u) << "the price pane and one indicator pane";
  EXPECT_EQ(TextOf(Head(0)->FindChildByName("cb_ind")), L"SMA") << "MA over the prices";
  EXPECT_EQ(TextOf(Head(1)->FindChildByName("cb_ind")), L"MACD") << "MACD below them";
  ExpectBarsAsBooked("day");
  ExpectHeadShowsNewestBar(1);
  Shot("chart-btcusd-day");

  // The period box: H1 brings the hour bars, and the indicators follow them.
  ASSERT_TRUE(driver_->Select(period, 4));
  EXPECT_EQ(TextOf(period), L"H1");
  // The daily bars still in the chart cannot satisfy this wait, since both periods must read 6.
  ASSERT_TRUE(AdvanceUntil([&] { return ChartReady(btc, 6); })) << "the hour bars never came in";
  ExpectBarsAsBooked("min60");
  ExpectHeadShowsNewestBar(0);
  ExpectHeadShowsNewestBar(1);
  Shot("chart-btcusd-h1");

  // A live tick moves the last bar to the new price.
  broker_->Step();
  // The bid is in points, so the bar's close is multiplied by 100 and rounded before the two are
  // compared.
  std::int64_t bid = 0;
  broker_->WithState([&](broker::Market& m, broker::Book&) { bid = m.GetQuote("BTCUSD")->bid; });
  chart::CChartKLineContext* bars = Chart()->GetContext();
  EXPECT_TRUE(AdvanceUntil([&] {
    return std::llround(bars->GetClose(bars->GetBarCount() - 1) * 100) == bid;
  })) << "the last bar closes at " << bars->GetClose(bars->GetBarCount() - 1) << ", the market at " << bid;

  // MACD's parameters through the head bar's settings button: the head shows the new values.
  chart::CChartEx* macd = panes[1];
  // Kept from before the change, as proof later that the head bar was drawn anew and not merely
  // left alone.
  const std::wstring diffBefore = Label(1, 1);
  // Set up before the click on the settings button, which is what opens the dialog.
  WhenShown<XIndParamDlg>([&](XIndParamDlg& dlg) {
    dlg.UpdateWindowNow();
    auto* list = dlg.FindChildByName2<kit::SListViewBase>("lv_par");
    kit::SItemPanel* row = list ? list->GetItemPanel(0) : nullptr;
    auto* edit = row ? dynamic_cast<kit::SEdit*>(row->FindChildByName("et_p")) : nullptr;
    // ADD_FAILURE does not stop the handler. The dialog is cancelled by hand before returning,
    // since one left open would hold up the rest of the road.
    if (!edit) {
      ADD_FAILURE() << "no value edit on the first parameter row";
      driver_->Click(dlg.FindChildByID(XIndParamDlg::kCancel));
      return;
    }
    EXPECT_EQ(edit->GetWindowText(), L"26");
    // The click, the typing and the OK are separate steps, so that each can take effect before the
    // next. The edit pointer is a local of this handler and is captured by value; a step that ran
    // after the handler had returned would otherwise read a dead variable.
    InTurn({[&, edit] { driver_->Click(edit); },
            [&, edit] {
              // Selecting everything makes the typing replace the old value; without it 40 would
              // be added to the 26 already there.
              edit->SelectAll();
              driver_->TypeChars(dlg, L"40");
            },
            [&, edit] {
              EXPECT_EQ(edit->GetWindowText(), L"40");
              Shot(dlg, "macd-parameters");
              driver_->Click(dlg.FindChildByName("bt_ok"));
              ExpectEnds(dlg, "the parameter dialog");
            }});
  });
  driver_->Click(Head(1)->FindChildByName("btn_setting"));
  // Both conditions are needed: the dialog must be gone and the indicators recalculated with the
  // new parameter. Reading the head bar earlier could still find the old values.
  ASSERT_TRUE(AdvanceUntil([&] { return !XIndParamDlg::GetRunning() && ChartReady(btc, 6); }));
  // The size is asserted first because the next line indexes the vector.
  ASSERT_EQ(macd->GetIndicatorSettings().params.size(), 3u);
  EXPECT_EQ(macd->GetIndicatorSettings().params[0].value, 40) << "the typed value was not applied";
  EXPECT_NE(Label(1, 1), diffBefore) << "the head bar still shows the old DIFF";
  ExpectHeadShowsNewestBar(1);
  // The setting reaches the broker on its own path, after the chart has already changed, so it is
  // waited for separately. The search is on plain text and relies on JSON written without a space
  // after the colon.
  EXPECT_TRUE(PumpUntil([&] { return broker_->UserValue("MACD").find("\"value\":40") != std::string::npos; }))
      << "the choice was not saved for the user: " << broker_->UserValue("MACD");
  Shot("chart-macd-changed");

  // Quit and come back: the chart reads the trader's MACD again.
  win::PostMessage(main_->GetHwnd(), WM_APP_QUIT, 0, 0);
  ASSERT_TRUE(EndProgram());
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  // The pane and instrument pointers from before the quit belong to the ended program, so both are
  // fetched again.
  order = Pane<XOrderWnd>("xOrderWnd");
  ASSERT_TRUE(order && Chart());
  btc = CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD");
  ASSERT_TRUE(ChooseInSymbolPane("BTCUSD", *order));
  // Any period will do here: what must survive the restart is the parameter, and the test makes no
  // claim about the period the chart opens with.
  ASSERT_TRUE(AdvanceUntil([&] { return ChartReady(btc, -1); }));
  const IndicatorSettingsModel kept = Chart()->GetBlock()->GetPanes()[1]->GetIndicatorSettings();
  ASSERT_EQ(kept.params.size(), 3u);
  EXPECT_EQ(kept.params[0].value, 40) << "the MACD choice was forgotten across the restart";
  ExpectHeadShowsNewestBar(1);
  Shot("restarted-chart");
}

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
  // Counted just before the press, so that the later check for calls + 1 measures this press
  // alone.
  const int calls = broker_->OrderCalls();
  driver_->Click(order->FindChildByName("btn_submit"));
  // The call count shows that the order arrived and Busy() that the form has dealt with the
  // answer. Either alone could let the checks below run too early.
  ASSERT_TRUE(PumpUntil([&] { return broker_->OrderCalls() > calls && !order->Form().Busy(); }))
      << "no order reached the stand-in: " << kit::WToUtf8(TextOf(order->FindChildByName("lb_order_notice")));
  EXPECT_EQ(broker_->OrderCalls(), calls + 1) << "one press, one order";
  // A copy, still usable after the position is closed; its id finds the record in the history at
  // the end.
  const broker::Position booked = OnlyPosition();
  ASSERT_NE(booked.id, 0) << "the stand-in holds no single position";
  EXPECT_EQ(booked.code, "BTCUSD");
  EXPECT_EQ(booked.type, broker::kBuy);
  EXPECT_GT(booked.stopLossLevel, 0) << "the stop-loss was lost on the way";
  EXPECT_GT(booked.stopProfitLevel, 0) << "the take-profit was lost on the way";
  // For a buy, the stop-loss must lie below the opening price and the take-profit above it.
  // Swapped levels would pass the two checks against 0 but fail here.
  EXPECT_LT(booked.stopLossLevel, booked.openPoints);
  EXPECT_GT(booked.stopProfitLevel, booked.openPoints);

  ASSERT_TRUE(AdvanceUntil([&] { return positions->Rows().size() == 1; })) << "no position row";
  Shot("position-open");

  // Live profit: the market moves, the next reload shows what the stand-in says it is worth.
  broker_->Step(5);
  double worth = 0;
  // The profit is worked out from the market after the five steps. The single position asserted
  // above is what makes front() valid.
  broker_->WithState([&](broker::Market&, broker::Book& book) { worth = book.ProfitOf(book.Positions().front()); });
  // The cell is found anew on each call, because a reload may replace the row. A missing cell
  // gives an empty text, which the poll below takes as not shown yet.
  auto shownProfit = [&] {
    kit::SWindow* cell = RowPart(positions, "lv_position", "realTimeProfitLoss");
    kit::SWindow* text = cell ? cell->FindChildByName("lb_text") : nullptr;
    return text ? kit::WToUtf8(text->GetWindowText()) : std::string();
  };
  EXPECT_TRUE(AdvanceUntil([&] {
    std::string t = shownProfit();  // "-$33.68"
    // The signs must go before atof, which stops at the first character it cannot read:
    // "-$1,033.68" would give 0, while "-1033.68" gives the amount.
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

  // The history page is made when its tab is first shown, so looking for the pane before this
  // click could find nothing.
  driver_->Click(main_->FindChildByName("panel_tab_bill")->FindChildByID(103));
  auto* history = Pane<XPositionHistoryWnd>("xPositionHistoryWnd");
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(AdvanceUntil([&] {
    // Newest() is null while no records have come in, hence the check before the id is read.
    const PositionHistoryModel* newest = history->Records().Newest();
    return newest && newest->orderId == booked.id;
  })) << "the closed position is not in the history";
  Shot("position-history");
}

TEST_F(MainRoad, MovesThePositionsTakeProfit) {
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
  // The new value is built on this one, so a position without a take profit must stop the test
  // here.
  ASSERT_GT(before.stopProfitPoints, 0) << "the order went out without its take profit";
  // An offset from the booked value is sure to differ from it: 500 points would become 600. A
  // fixed number might equal what is already set, and the test would pass with nothing saved.
  const int wanted = before.stopProfitPoints + 100;

  // Set in the last step of the handler. The check right after the click has no wait of its own,
  // so the click must not return before the steps have run; a dialog without the expected controls
  // also leaves this false.
  bool opened = false;
  WhenShown<CPositionEditDlg>([&](CPositionEditDlg& dlg) {
    kit::SWindow* box = dlg.FindChildByName("ck_mkt_take_profit");
    kit::SWindow* panel = dlg.FindChildByName("ip_tp");
    auto* edit = panel ? dynamic_cast<kit::SEdit*>(panel->FindChildByName("et_pips")) : nullptr;
    if (!box || !edit) {
      ADD_FAILURE() << "no take-profit box or points edit";
      dlg.EndDialog(win::IDCANCEL);
      return;
    }
    // An unticked box would mean that the dialog did not take over the position's level, and
    // saving could then clear it.
    EXPECT_TRUE(box->IsChecked()) << "the position's take profit is not shown as set";
    InTurn({[&, edit] { driver_->Click(edit); },
            [&, edit] {
              edit->SelectAll();
              driver_->TypeChars(dlg, std::to_wstring(wanted));
            },
            [&, edit] {
              EXPECT_EQ(edit->GetWindowText(), std::to_wstring(wanted));
              Shot(dlg, "take-profit-edit");
              driver_->Click(dlg.FindChildByID(win::IDOK));
              opened = true;
              ExpectEnds(dlg, "the position edit dialog", [&dlg] { return dlg.Busy(); });
            }});
  });
  driver_->Click(RowPart(positions, "lv_op", "btn_edit"));
  ASSERT_TRUE(opened) << "the edit dialog did not open from the row";
  EXPECT_TRUE(PumpUntil([&] { return OnlyPosition().stopProfitPoints == wanted; }))
      << "the stand-in holds " << OnlyPosition().stopProfitPoints << " points, not " << wanted;
  // The dialog edits the position's stops, so saving one must leave the other as it was.
  EXPECT_EQ(OnlyPosition().stopLossPoints, before.stopLossPoints) << "the stop loss moved too";
  const std::wstring level = kit::Utf8ToW(broker::Market::Format(OnlyPosition().stopProfitLevel, 2));
  auto shown = [&] {
    kit::SWindow* cell = RowPart(positions, "lv_position", "stopProfit");
    return cell ? cell->GetWindowText() : L"<no cell>";
  };
  EXPECT_TRUE(AdvanceUntil([&] { return shown() == level; }))
      << "the row shows " << kit::WToUtf8(shown()) << ", the stand-in " << kit::WToUtf8(level);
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
  // In points of 0.01, 20000 is the 200 named above: an ask of 6000000 gives 5980000, typed as
  // 59800.00.
  broker_->WithState([&](broker::Market& m, broker::Book&) { level = m.GetQuote("BTCUSD")->ask - 20000; });
  auto* price = dynamic_cast<kit::SEdit*>(order->FindChildByName("et_lmt_price"));
  ASSERT_NE(price, nullptr);
  driver_->Click(price);
  // The field may already hold a price, and typing without a selection would mix the two.
  price->SelectAll();
  driver_->TypeChars(*order, kit::Utf8ToW(broker::Market::Format(level, 2)));
  Shot("pending-ready");
  const int calls = broker_->OrderCalls();
  driver_->Click(order->FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return broker_->OrderCalls() > calls && !order->Form().Busy(); }))
      << "no order reached the stand-in: " << kit::WToUtf8(TextOf(order->FindChildByName("lb_order_notice")));
  // Filled only when the book holds exactly one pending order; otherwise the id stays at its
  // default and the assertion below stops the test.
  broker::PendingOrder booked;
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    if (book.Orders().size() == 1) booked = book.Orders().front();
  });
  ASSERT_NE(booked.id, 0) << "the stand-in holds no single pending order";
  EXPECT_EQ(booked.code, "BTCUSD");
  EXPECT_EQ(booked.type, broker::kBuy);
  EXPECT_EQ(booked.pricePoints, level) << "the order rests at another price than typed";
  EXPECT_EQ(OpenPositions(), 0) << "the pending order was filled at once";

  // The pending orders have their own tab, which is opened so that the list and its buttons are on
  // screen for the click below.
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
  // The 0 in brackets is the count of open positions, so the test needs an account that holds
  // none.
  EXPECT_EQ(TextOf(tabs->FindChildByID(101)), L"Positions (0)");
}

TEST_F(MainRoad, SignsOutQuitsFromTheSignInDialogAndComesBackRemembered) {
  ASSERT_TRUE(StartSignedIn());
  Shot("signed-in");
  // The two handlers are nested in the order the windows appear: the account window first, then
  // the sign-in dialog that its logout button brings up. The inner one is set up before that
  // button is clicked.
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
  // Written by the handler and checked after the program has ended. If the dialog never appears it
  // stays false, so a program that signs in by itself after a sign-out fails the test too.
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
  // Picks one of the two closing choices in the preferences and closes them again. The name is
  // captured by value because it is a parameter of this lambda, and the handler may outlive the
  // call.
  auto choose = [&](const char* radio) {
    WhenShown<XSettingWnd>([&, radio](XSettingWnd& prefs) {
      driver_->Click(prefs.FindChildByName(radio));
      driver_->Click(prefs.FindChildByName("btn_hide"));
    });
    driver_->Click(main_->FindChildByName("btn_setting"));
    // Lets the preferences window finish closing before the main window's close button is pressed.
    driver_->PumpUntilIdle();
  };
  choose("rd_tray");
  driver_->Click(main_->FindChildByName("btn_app_close"));
  driver_->PumpUntilIdle();
  // Existence and visibility are checked apart: hidden in the tray, the window must still exist
  // but no longer be visible.
  ASSERT_TRUE(win::IsWindow(main_->GetHwnd())) << "\"hide to the tray\" quit the program";
  EXPECT_FALSE(win::IsWindowVisible(main_->GetHwnd()));
  // SendMessage returns after the window has handled the message, so visibility can be asserted on
  // the next line without a wait.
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
  // No handler for the sign-in dialog is set up in this test, so nothing here types a name or
  // password: the program has to sign in from what it kept.
  EXPECT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); })) << "\"keep me signed in\" signs in at the start";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetAccount().uuid, broker_->Uuid());
  Shot("restarted-signed-in");
}

}  // namespace
}  // namespace e2e
