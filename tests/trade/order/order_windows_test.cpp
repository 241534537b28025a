// The order windows as a trader uses them, against the stand-in: orders from the panel and the
// dialogs reach the broker once, with the side, price and stops the trader chose; refusals and
// lost replies are told as they really ended.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <vector>

#include "OrderTestEnv.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Input.h"
#include "ctrls/XTipsWnd.h"
#include "net/RequestKinds.h"
#include "tests/support/WaitLimit.h"
#include "trade/LostReplyWatch.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTrialDlg.h"
#include "trade/OrderTexts.h"
#include "trade/XCopyTradeDlg.h"
#include "trade/XCreatOderDlg.h"
#include "trade/XOrderWnd.h"
#include "trade/XTradeDlg.h"

namespace ordertest {
namespace {

// Opens one order panel on the main window with EURUSD chosen, so each test starts from the same
// instrument. The driver, relay, broker and recorded boxes and messages used below are not
// declared here; they come from OrderEnv, which is why its SetUp runs first and its TearDown last.
class OrderPanelTest : public OrderEnv {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    // The window has to exist before its symbol list is rebuilt, and the list before a product is
    // chosen. A fatal failure here makes gtest skip the test body, but TearDown still runs.
    ASSERT_NE(driver_->Open(panel_, main_), nullptr);
    panel_.RebuildSymbolList();
    ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
  }
  void TearDown() override {
    // The panel goes before the environment it was opened in is taken down, because its parent and
    // its driver belong to that environment.
    panel_.DestroyWindow();
    OrderEnv::TearDown();
  }
  // Looks a child up by its layout name. Text and most callers use the result without a null
  // check, so a name passed here has to exist in the panel's layout.
  kit::SWindow* Find(const char* name) { return panel_.FindChildByName(name); }
  std::wstring Text(const char* name) { return Find(name)->GetWindowText(); }
  // Presses submit and pumps messages until the form is no longer busy, that is until the order
  // ended one way or the other. The ASSERT returns from this helper alone: after a time-out the
  // calling test goes on, so callers check the outcome themselves.
  void ClickSubmitAndWait() {
    driver_->Click(Find("btn_submit"));
    ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); })) << "the order never ended";
  }

  XOrderWnd panel_;
};

// Sends one buy and then one sell through the panel and compares three views of each: the prices
// the panel shows, the request the relay recorded and the position the broker opened.
TEST_F(OrderPanelTest, MarketBuyAndSellCarryTheirSideTheirPriceAndTheirStops) {
  // Ticked once, before the loop: a click toggles a box, so a second click inside the loop would
  // send the sell without its stops.
  driver_->Click(Find("ck_stop_loss"));
  driver_->Click(Find("ck_take_profit"));
  struct Case {
    const char* radio;
    int type;
  };
  for (const Case& c : {Case{"rd_mkt_buy", broker::kBuy}, Case{"rd_mkt_sell", broker::kSell}}) {
    driver_->Click(Find(c.radio));
    // Read before submit and used for both the panel's price texts and the fill. Nothing in the
    // loop moves the market between this line and the order, so the fill has to match it exactly.
    const broker::Quote quote = QuoteOf("EURUSD");
    EXPECT_EQ(Text("st_buy_price"), kit::Utf8ToW(broker::Market::Format(quote.ask, 5)));
    EXPECT_EQ(Text("st_sell_price"), kit::Utf8ToW(broker::Market::Format(quote.bid, 5)));
    ASSERT_FALSE(Find("btn_submit")->IsDisabled()) << c.radio;
    // The count has to grow by one before back() is used; otherwise back() could be the previous
    // round's position and the checks below would judge the wrong order.
    const size_t before = Positions().size();
    ClickSubmitAndWait();
    ASSERT_EQ(Positions().size(), before + 1) << c.radio << ": " << kit::WToUtf8(Text("lb_order_notice"));
    const broker::Position p = Positions().back();
    EXPECT_EQ(relay_->Last(kCreate)["type"], c.type) << c.radio << ": the button sent the other side";
    EXPECT_EQ(p.type, c.type) << c.radio;
    // A buy opens at the ask and a sell at the bid. The two differ by the spread, so an order
    // priced from the other side fails here even if its type is right.
    EXPECT_EQ(p.openPoints, c.type == broker::kBuy ? quote.ask : quote.bid) << c.radio << ": priced at the wrong side";
    EXPECT_GT(p.stopLossPoints, 0) << c.radio << ": the stop-loss was lost";
    EXPECT_GT(p.stopProfitPoints, 0) << c.radio << ": the take-profit was lost";
    // A stop-loss lies where the trader loses: below the opening price for a buy, above it for a
    // sell. A buy opened at 108020 points with its stop at 107920 passes, one with its stop at
    // 108120 fails.
    EXPECT_EQ(c.type == broker::kBuy ? p.stopLossLevel < p.openPoints : p.stopLossLevel > p.openPoints, true)
        << c.radio << ": the stop-loss is on the winning side";
    EXPECT_TRUE(Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE)) << "the holdings were not reloaded";
  }
  EXPECT_EQ(relay_->Count(kCreate), 2);
  EXPECT_TRUE(kit::TestDriver::SavePng(panel_, std::string(DRAVIK_BINARY_DIR) + "/order_panel.png"));
}

TEST_F(OrderPanelTest, AMarketOrderThatIsNoCopySaysSoWithCopyIdZero) {
  ClickSubmitAndWait();
  const Json::Value sent = relay_->Last(kCreate);
  ASSERT_TRUE(sent.isMember("copyId")) << "the order leaves out whether it is a copy";
  EXPECT_EQ(sent["copyId"], 0);
  // Both checks are needed. Reading a missing key from a const Json::Value gives null as well, so
  // isNull alone would also pass for a request that leaves the flag out.
  for (const char* flag : {"copyIsSelf", "isCopy"}) {
    EXPECT_TRUE(sent.isMember(flag)) << flag;
    EXPECT_TRUE(sent[flag].isNull()) << flag << " is set for an order that is no copy";
  }
  EXPECT_EQ(Positions().size(), 1u);
}

// Places a market order per case, shows that the line telling its end survives what the program
// does by itself, then makes one kind of edit and expects the line to be gone.
TEST_F(OrderPanelTest, TheLineTellingHowAnOrderEndedGoesWhenTheTraderEditsTheNext) {
  kit::SWindow* notice = Find("lb_order_notice");
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"the side", [&] { driver_->Click(Find("rd_mkt_buy")); }},
      {"the volume", [&] { driver_->Type(Find("et_vol"), L"2"); }},
      {"a stop", [&] { driver_->Click(Find("ck_stop_loss")); }},
      {"the order type", [&] { driver_->Click(Find("rd_lmt")); }},
  };
  for (const Case& c : cases) {
    // Back to a market order before each round, so every case submits the same kind of order and
    // the last edit, to a limit order, is a real change of type.
    driver_->Click(Find("rd_mkt"));
    ClickSubmitAndWait();
    ASSERT_TRUE(notice->IsVisible()) << c.name << ": the order's end is not told";
    // What follows the order by itself is no edit of the trader's.
    win::SendMessage(panel_.GetHwnd(), WM_HOLDINGS_UPDATED, 0, 0);
    win::SendMessage(panel_.GetHwnd(), WM_ORDER_QUOTE_CHANGED, 0, 0);
    // Lets anything the two messages set off in the queue run too, so a line hidden a moment later
    // would also be noticed.
    driver_->PumpUntilIdle();
    EXPECT_TRUE(notice->IsVisible()) << c.name << ": the end went before the trader did anything";
    c.edit();
    EXPECT_FALSE(notice->IsVisible()) << c.name << ": the last order's end stays while the next is made";
  }
}

// The line that tells of a placed order stands while the lists hold that order as it told it:
// a reload that does not hold it yet leaves it, one without it (or at another level) takes it.
TEST_F(OrderPanelTest, TheLineTellingOfAPlacedOrderGoesWithThatOrder) {
  kit::SWindow* notice = Find("lb_order_notice");
  // Plays a full reload by hand: fetches both lists through the HTTP client, puts them in the two
  // data managers and then sends the panel both change messages. SendMessage returns after the
  // panel has handled the message, so the line can be checked right after the call. The ASSERTs
  // leave the lambda and not the test.
  auto relist = [&] {
    XHttpClient& client = XHttpClient::GetInstance();
    PositionHoldList held;
    // The positions reply is read as one model that contains the list, while the pending orders
    // further down come as an array whose items are read one by one.
    ASSERT_TRUE(ReadModel(client.PostToServer("/api/trade/positions/hold/list", Json::Value(), 0).GetText(), &held));
    CPositionDataMgr::Instance().Update(held.holdList);
    std::vector<EntrustHoldModel> orders;
    for (const Json::Value& item : client.PostToServer("/api/trade/entrust/hold/list", Json::Value(), 0).GetData()) {
      EntrustHoldModel o;
      ASSERT_TRUE(ReadModel(item, &o));
      orders.push_back(o);
    }
    CEntrustDataMgr::Instance().Update(orders);
    win::SendMessage(panel_.GetHwnd(), WM_POSITIONS_CHANGED, 0, 0);
    win::SendMessage(panel_.GetHwnd(), WM_ENTRUSTS_CHANGED, 0, 0);
  };
  // One way for an order to stop being what the line tells. The flag pending chooses between a
  // limit and a market order; change then alters the broker's own state behind the panel's back,
  // so the panel can learn of it from the next reload alone.
  struct Case {
    const char* what;
    bool pending;
    std::function<void(broker::Market&, broker::Book&)> change;
  };
  const Case cases[] = {
      {"a pending order moved to another level", true,
       [](broker::Market&, broker::Book& book) {
         // back() is taken to be the order just placed. It is copied, because the book is changed
         // with its values in the next statement.
         const broker::PendingOrder o = book.Orders().back();
         // Passes everything back as it was except the price, 20 points lower, so an order at
         // 108000 moves to 107980. The id stays in the list, which shows that the line follows the
         // told level and not just the id.
         ASSERT_TRUE(book.UpdateOrder(o.id, o.specId, o.type, o.volume, o.pricePoints - 20, o.offset,
                                      o.stopLossPoints, o.stopProfitPoints).ok);
       }},
      {"a pending order cancelled", true,
       [](broker::Market&, broker::Book& book) { ASSERT_TRUE(book.CancelOrder(book.Orders().back().id).ok); }},
      {"a position closed", false,
       [](broker::Market&, broker::Book& book) { ASSERT_TRUE(book.Close(book.Positions().back().id).ok); }},
  };
  // The rounds build on each other: the moved order stays in the book, so in the second round the
  // list still holds a pending order after the new one is cancelled. The line must follow its own
  // order, not the mere presence of one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_->Click(Find(c.pending ? "rd_lmt" : "rd_mkt"));
    ClickSubmitAndWait();
    ASSERT_TRUE(notice->IsVisible()) << "the order's end is not told";
    // A reload asked before the order was placed, then one that holds it.
    CPositionDataMgr::Instance().Clear();
    CEntrustDataMgr::Instance().Clear();
    win::SendMessage(panel_.GetHwnd(), WM_POSITIONS_CHANGED, 0, 0);
    win::SendMessage(panel_.GetHwnd(), WM_ENTRUSTS_CHANGED, 0, 0);
    EXPECT_TRUE(notice->IsVisible()) << "the line went before the lists could hold the order";
    // This reload holds the order as it was told. It has to come before the change: once the order
    // has been seen in a list, its absence from a later one means that it is gone, not that the
    // list is too old.
    relist();
    EXPECT_TRUE(notice->IsVisible()) << "the line went while its order stands as told";
    broker_->WithState(c.change);
    relist();
    EXPECT_FALSE(notice->IsVisible()) << "the line still tells \"" << kit::WToUtf8(notice->GetWindowText()) << "\"";
  }
  // Both managers are reached through Instance() and live on after this test, so what relist put
  // in them is taken out again.
  CPositionDataMgr::Instance().Clear();
  CEntrustDataMgr::Instance().Clear();
}

// After a change of language the line speaks the new one: our own words are said again in it,
// the broker's words (which came in the old one) go.
TEST_F(OrderPanelTest, TheLineUnderSubmitFollowsAChangeOfLanguage) {
  kit::SWindow* notice = Find("lb_order_notice");
  struct Case {
    const char* what;
    std::function<void()> tell;
    const char* language;
    const wchar_t* says;  // null: the line goes
  };
  auto placePending = [&] {
    driver_->Click(Find("rd_lmt"));
    ClickSubmitAndWait();
  };
  // Brings up a message of the panel's own: chooses a limit order, empties its price field and
  // submits. Submit is called on the form itself, so the case does not depend on the button being
  // enabled. No order is placed.
  auto withoutPrice = [&] {
    driver_->Click(Find("rd_lmt"));
    auto* price = dynamic_cast<kit::SEdit*>(Find("et_lmt_price"));
    driver_->Click(price);
    price->SelectAll();
    driver_->Key(panel_, win::VK_DELETE);
    // Makes sure the field really is empty; otherwise a valid order would go out and the cases for
    // a missing price would test something else.
    ASSERT_TRUE(Text("et_lmt_price").empty());
    panel_.Form().Submit();
  };
  const Case cases[] = {
      {"a placed order, in German", placePending, "de-DE", nullptr},
      {"a placed order, in Spanish", placePending, "es-ES", nullptr},
      {"a missing price, in German", withoutPrice, "de-DE", L"Geben Sie den Limitpreis ein."},
      {"a missing price, in Spanish", withoutPrice, "es-ES", L"Introduzca el precio límite."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round begins in English, so the line is first written in that language and the change
    // that follows is a real one.
    kit::SApplication::Get().SetLanguage("en");
    c.tell();
    ASSERT_TRUE(notice->IsVisible()) << "nothing is told";
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    if (c.says) {
      EXPECT_TRUE(notice->IsVisible());
      EXPECT_EQ(notice->GetWindowText(), c.says);
    } else {
      EXPECT_FALSE(notice->IsVisible()) << "the line still tells \"" << kit::WToUtf8(notice->GetWindowText()) << "\"";
    }
  }
  // The language belongs to the whole application, not to this panel, and the other tests compare
  // English texts.
  kit::SApplication::Get().SetLanguage("en");
}

// A pending order has no price of its own when placed: the panel and the tips window tell it as
// the broker describes it, or at its limit price when the broker says nothing more.
TEST_F(OrderPanelTest, APlacedPendingOrderIsToldWithItsPriceNeverWithAnEmptyOne) {
  driver_->Click(Find("rd_lmt"));
  // Choosing a limit order fills in a price; it is read before submit, as the expected texts of
  // both rounds contain it.
  const std::wstring price = Text("et_lmt_price");
  ASSERT_FALSE(price.empty());
  ClickSubmitAndWait();
  ASSERT_EQ(PendingOrders().size(), 1u) << kit::WToUtf8(Text("lb_order_notice"));
  // The panel joins title and description with two spaces, while the tips window shows the
  // description by itself in msgContent. A missing price would leave the text ending in a blank.
  EXPECT_EQ(Text("lb_order_notice"), L"Pending order placed  Fills when the price reaches " + price);
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->FindChildByName("msgContent")->GetWindowText(), L"Fills when the price reaches " + price);

  // This reply carries a message and an order id but nothing about the price, so the text has to
  // be built from the order itself: its code and its limit price.
  relay_->SetAnswer(kEntrust, [](const Json::Value&) {
    Json::Value data;
    data["msg"] = "Pending order placed";
    data["orderId"] = 4242;
    return apitest::Relay::Ok(data);
  });
  ClickSubmitAndWait();
  EXPECT_EQ(Text("lb_order_notice"), L"Pending order placed  EURUSD @ " + price);
  // Current() is asked again instead of reusing tips, because the second order may have brought up
  // another window than the one the pointer names.
  EXPECT_EQ(XTipsWnd::Current()->FindChildByName("msgContent")->GetWindowText(), L"EURUSD @ " + price);
}

// A pending order the free margin cannot hold is told when it is placed: the broker refuses it,
// the panel says why and the deposit offer opens; nothing is left to fail unseen later.
TEST_F(OrderPanelTest, APendingOrderBeyondTheFreeMarginIsToldWhenPlaced) {
  driver_->Click(Find("rd_lmt"));
  auto* volume = dynamic_cast<kit::SEdit*>(Find("et_vol"));
  driver_->Click(volume);
  // Selecting the whole text first makes the typed digits replace the preset volume instead of
  // being added to it; the ASSERT below confirms that the field reads exactly 50.
  volume->SelectAll();
  driver_->TypeChars(panel_, L"50");
  ASSERT_EQ(Text("et_vol"), L"50");
  // Forgets what was posted so far, so a deposit offer found below can come from this order alone.
  posted_.clear();
  ClickSubmitAndWait();
  EXPECT_TRUE(PendingOrders().empty()) << "the broker took an order the account cannot hold";
  EXPECT_NE(Text("lb_order_notice").find(L"free margin"), std::wstring::npos) << kit::WToUtf8(Text("lb_order_notice"));
  // The offer is a posted message and may still be queued when the form stops being busy; pumping
  // once more lets it reach the record.
  win::PumpPendingMessages();
  EXPECT_NE(std::find(posted_.begin(), posted_.end(), std::make_pair(WM_OPEN_DEPOSIT, win::WPARAM(2))), posted_.end())
      << "no deposit offer";
}

// A double click presses twice while the first order is under way. One order from that, plus one
// from the later single click, makes two; if both quick presses had been sent, the count would be
// three.
TEST_F(OrderPanelTest, ADoubleClickOnSubmitSendsOneOrder) {
  driver_->DoubleClick(Find("btn_submit"));
  EXPECT_TRUE(Find("btn_submit")->IsDisabled()) << "submit is enabled while the order is under way";
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); }));
  driver_->Click(Find("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); }));
  EXPECT_EQ(relay_->Count(kCreate), 2) << "one order per press that came after the first had ended";
  EXPECT_EQ(Positions().size(), 2u);
}

// Quotes make the panel work out its state again. This checks that the result does not enable
// submit in the middle of an order, and that presses in that time send nothing.
TEST_F(OrderPanelTest, QuotesArrivingWhileAnOrderIsUnderWayKeepSubmitDisabled) {
  driver_->Click(Find("ck_stop_loss"));
  broker::Misbehaviour slow;
  // Holds back the reply to the create request for 300 ms, which leaves room for the five quotes
  // and clicks of the loop while the form is still busy.
  slow.replyDelayMs = 300;
  slow.delayPath = kCreate;
  slow.delayAfterCall = true;
  broker_->SetMisbehaviour(slow);
  driver_->Click(Find("btn_submit"));
  for (int i = 0; i < 5; ++i) {
    broker_->Step();
    UpdatePrices();
    win::SendMessage(panel_.GetHwnd(), WM_ORDER_QUOTE_CHANGED, 0, 0);
    EXPECT_TRUE(Find("btn_submit")->IsDisabled()) << "a price update enabled submit during the order";
    driver_->Click(Find("btn_submit"));
  }
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); }));
  // Five further clicks were made during the loop, yet one request is expected. The button is
  // enabled again once the order has ended.
  EXPECT_EQ(relay_->Count(kCreate), 1);
  EXPECT_FALSE(Find("btn_submit")->IsDisabled());
}

TEST_F(OrderPanelTest, AnInvalidStopRefusesTheOrderAndMarksItsField) {
  driver_->Click(Find("ck_stop_loss"));
  auto* points = dynamic_cast<kit::SEdit*>(Find("ip_sl")->FindChildByName("et_pips"));
  ASSERT_NE(points, nullptr);
  driver_->Click(points);
  points->SelectAll();
  // One point is below the smallest distance allowed, so the field is marked and submit is closed
  // as soon as the text is typed.
  driver_->TypeChars(panel_, L"1");
  EXPECT_TRUE(points->GetErrorState()) << "the stop out of range is not marked";
  EXPECT_TRUE(Find("btn_submit")->IsDisabled());
  panel_.Form().Submit();  // a press that got through anyway
  // The condition can never become true, so this just pumps for the full 200 ms and gives an order
  // that slipped through time to reach the relay. Its result is ignored on purpose.
  PumpUntil([] { return false; }, 200ms);
  EXPECT_EQ(relay_->Count(kCreate), 0) << "the order went out without the stop the trader asked for";
  EXPECT_TRUE(Find("lb_order_notice")->IsVisible());

  points->SelectAll();
  // One point more than the minimum, so it lies inside the range: with a minSl of 50 the text
  // typed is 51.
  driver_->TypeChars(panel_, kit::Utf8ToW(std::to_string(std::stoi(panel_.Form().Product().specs[0].minSl) + 1)));
  EXPECT_FALSE(points->GetErrorState());
  EXPECT_FALSE(Find("btn_submit")->IsDisabled()) << "a corrected stop keeps the order blocked";
}

// A stop that cannot be is told in the panel as soon as it is typed, in the words of its fault;
// it stays where it was typed, marked, when the trader moves on with Tab, and once it is right
// the order may go.
TEST_F(OrderPanelTest, AWrongStopIsToldAtOnceAndStaysWhereItWasTyped) {
  const broker::Quote quote = QuoteOf("EURUSD");
  const TradeProduct product = panel_.Form().Product();
  // The limits belong to a volume option, so they are read from the one selected in the panel;
  // another option could have other limits and the expected text would not match.
  const TradeProductSpec& spec = product.specs.at(static_cast<size_t>(dynamic_cast<kit::SComboBox*>(Find("cb_trade_type"))->GetCurSel()));
  const std::wstring range = order_text::Format(L"order_stop_invalid", {kit::Utf8ToW(spec.minSl), kit::Utf8ToW(spec.maxSl)});
  // Each row names the side, the box that opens the stop, the stop's panel and the edit inside it,
  // then the wrong value to type and the words expected for it.
  struct Case {
    const char* what;
    const char* side;
    const char* box;
    const char* panel;
    const char* edit;
    std::string typed;
    std::wstring says;
  } cases[] = {
      {"a buy's stop loss above the price", "rd_mkt_buy", "ck_stop_loss", "ip_sl", "et_price",
       broker::Market::Format(quote.ask + 300, 5), order_text::Tr(L"order_sl_beyond_market")},
      {"a sell's take profit above the price", "rd_mkt_sell", "ck_take_profit", "ip_tp", "et_price",
       broker::Market::Format(quote.ask + 300, 5), order_text::Tr(L"order_tp_beyond_market")},
      {"a stop loss nearer than the option allows", "rd_mkt_buy", "ck_stop_loss", "ip_sl", "et_pips", "1", range},
  };
  kit::SWindow* notice = Find("lb_order_notice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_->Click(Find(c.side));
    // A click toggles, so the box is clicked only when it is off; the case ends by switching it
    // off again.
    if (!Find(c.box)->IsChecked()) driver_->Click(Find(c.box));
    auto* edit = dynamic_cast<kit::SEdit*>(Find(c.panel)->FindChildByName(c.edit));
    ASSERT_NE(edit, nullptr);
    driver_->Click(edit);
    edit->SelectAll();
    driver_->TypeChars(panel_, kit::Utf8ToW(c.typed));
    // The line must appear from typing alone, before submit is pressed or the field is left, and
    // submit must be closed at the same time.
    EXPECT_TRUE(notice->IsVisible(true) && notice->GetWindowText() == c.says)
        << "the panel says \"" << kit::WToUtf8(notice->GetWindowText()) << "\"";
    EXPECT_TRUE(Find("btn_submit")->IsDisabled());

    // Tab takes the focus out of the field, and then a quote arrives. Both are moments at which
    // the panel could rewrite the field from its other values, which would erase what the trader
    // typed and its mark.
    driver_->Key(panel_, win::VK_TAB);
    UpdatePrices();
    panel_.SendMessageToSelf(WM_ORDER_QUOTE_CHANGED);  // a quote comes meanwhile
    EXPECT_EQ(edit->GetWindowText(), kit::Utf8ToW(c.typed)) << "the value typed was erased";
    EXPECT_TRUE(edit->GetErrorState()) << "the value typed is no longer marked";
    EXPECT_TRUE(notice->IsVisible(true) && notice->GetWindowText() == c.says) << "the fault is no longer told";
    // Calls the form directly, past the disabled button, to show that the form itself holds the
    // order back.
    panel_.Form().Submit();  // a press that got through anyway
    EXPECT_EQ(relay_->Count(kCreate), 0) << "the order went out without the stop the trader asked for";

    // Put right where it was typed: the line goes and the order may go.
    driver_->Click(edit);
    edit->SelectAll();
    // Below the price both: a buy's stop loss, a sell's take profit.
    const std::string right = std::string(c.edit) == "et_pips" ? spec.minSl : broker::Market::Format(quote.bid - 300, 5);
    // For the points this types the minimum itself, so the lower limit counts as allowed. For the
    // prices it is 300 points under the bid: with a bid of 108000 the text is 1.07700, on the
    // losing side of a buy and the winning side of a sell.
    driver_->TypeChars(panel_, kit::Utf8ToW(right));
    EXPECT_FALSE(edit->GetErrorState());
    EXPECT_FALSE(notice->IsVisible(true)) << "still says \"" << kit::WToUtf8(notice->GetWindowText()) << "\"";
    EXPECT_FALSE(Find("btn_submit")->IsDisabled());
    driver_->Click(Find(c.box));  // off again for the next case
  }
}

// A stop keeps the field the trader is in: typed points stay while the market moves and the
// level follows it; once the trader has moved into the price edit (Tab), that level is kept and
// the points follow the market instead.
TEST_F(OrderPanelTest, AStopKeepsTheFieldTheTraderIsIn) {
  driver_->Click(Find("rd_mkt_buy"));
  driver_->Click(Find("ck_stop_loss"));
  auto* points = dynamic_cast<kit::SEdit*>(Find("ip_sl")->FindChildByName("et_pips"));
  kit::SWindow* price = Find("ip_sl")->FindChildByName("et_price");
  ASSERT_TRUE(points && price);
  // Thirty points above the minimum, so the value is valid when typed and stays clear of the lower
  // limit while the market moves.
  const std::string typed = std::to_string(std::stoi(panel_.Form().Product().specs[0].minSl) + 30);
  auto moveMarket = [&](int by) {
    broker_->WithState([by](broker::Market& m, broker::Book&) { m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid + by); });
    UpdatePrices();
    panel_.SendMessageToSelf(WM_ORDER_QUOTE_CHANGED);
  };
  struct Case {
    const char* what;
    bool tab;
  } cases[] = {{"staying in the points", false}, {"gone on to the price", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_->Click(points);
    points->SelectAll();
    driver_->TypeChars(panel_, kit::Utf8ToW(typed));
    if (c.tab) driver_->Key(panel_, win::VK_TAB);
    // Read after the Tab and before the move, so it is the level the trader sees when the market
    // starts to move.
    const std::wstring level = price->GetWindowText();
    moveMarket(22);
    if (c.tab) {
      EXPECT_EQ(price->GetWindowText(), level) << "the level the trader moved to went with the market";
      // A buy's stop lies below the price. When the market rises by 22 and the level stays, the
      // distance grows by 22: typed 80 becomes 102.
      EXPECT_EQ(points->GetWindowText(), kit::Utf8ToW(std::to_string(std::stoi(typed) + 22)));
    } else {
      // The other way round: the typed distance stays at, say, 80 points, so the level has to rise
      // with the market.
      EXPECT_EQ(points->GetWindowText(), kit::Utf8ToW(typed)) << "the points typed went with the market";
      EXPECT_NE(price->GetWindowText(), level) << "the level stayed while the market moved";
    }
  }
}

// "Vouchers" can pay a market order only while the wallet holds one that may pay for this
// instrument; without one it cannot be chosen (the order would only be refused).
TEST_F(OrderPanelTest, VouchersCanBeChosenOnlyWhileTheWalletHoldsOneForTheInstrument) {
  // Builds a voucher that differs in two respects: the instruments it may pay for, given as a
  // comma-separated list, and whether it is in use. The amount is the same in every case, so it
  // cannot decide the result.
  auto voucher = [](const char* id, const char* contracts, bool inUse) {
    VoucherModel v;
    v.voucherId = id;
    v.title = u"Voucher";
    v.amount = u"10";
    v.contracts = contracts;
    v.inUse = inUse;
    return v;
  };
  struct Case {
    const char* what;
    std::vector<VoucherModel> wallet;
    bool choosable;
  } cases[] = {
      {"an empty wallet", {}, false},
      {"a voucher for gold only", {voucher("1", "XAUUSD", true)}, false},
      {"a voucher not yet in use", {voucher("2", "", false)}, false},
      {"a voucher for any instrument", {voucher("3", "", true)}, true},
      {"a voucher for this instrument", {voucher("4", "GBPUSD,EURUSD", true)}, true},
  };
  kit::SWindow* wallet = Find("rd_wallet");
  kit::SWindow* margin = Find("rd_all_margin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store().SetCreditVoucherList(c.wallet);
    // The store is changed behind the panel's back, so the panel has to be told before it works
    // out again whether vouchers may be chosen.
    panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
    // Starting from margin gives every case the same state. If the click on the wallet then does
    // nothing, margin is still the one chosen, which is what the cases without a usable voucher
    // expect.
    driver_->Click(margin);
    driver_->Click(wallet);
    EXPECT_EQ(wallet->IsChecked(), c.choosable);
    EXPECT_EQ(margin->IsChecked(), !c.choosable);
    EXPECT_EQ(wallet->IsDisabled(), !c.choosable);
  }
  // The last case left a voucher that fits this instrument, so it is the change to a pending
  // order, and not the wallet, that closes the choice here.
  driver_->Click(Find("rd_lmt"));
  EXPECT_TRUE(wallet->IsDisabled()) << "a pending order is paid from margin";
  Store().SetCreditVoucherList({});
}

// "Vouchers" (the picker) serves the payment by vouchers; while the order is paid from margin it
// is not available, and it looks so: its text is drawn in the theme's colour for what is not.
TEST_F(OrderPanelTest, ThePickerButtonLooksUnavailableWhileMarginPays) {
  VoucherModel v;
  v.voucherId = "5";
  v.title = u"Voucher";
  v.amount = u"10";
  v.inUse = true;
  Store().SetCreditVoucherList({v});
  for (const char* theme : {"black", "white"}) {
    SCOPED_TRACE(theme);
    // As the program makes it: the theme is there before the window.
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme);
    // A panel of its own for each theme, since the fixture's panel_ was opened before the theme
    // was set.
    XOrderWnd panel;
    ASSERT_NE(driver_->Open(panel, main_), nullptr);
    win::SetWindowPos(panel.GetHwnd(), nullptr, 0, 0, 300, 1800, win::SWP_NOZORDER | win::SWP_NOMOVE);
    panel.RebuildSymbolList();
    ASSERT_TRUE(panel.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
    kit::SWindow* picker = panel.FindChildByName("btn_yhq");
    driver_->Click(panel.FindChildByName("rd_wallet"));
    ASSERT_FALSE(picker->IsDisabled());
    // The colour while the button can be used is taken under the same theme and in the same panel,
    // so the later difference comes from the disabled state and not from the theme.
    const kit::COLORREF usable = picker->GetTextColor();
    driver_->Click(panel.FindChildByName("rd_all_margin"));
    EXPECT_TRUE(picker->IsDisabled()) << "the picker serves the vouchers' payment only";
    EXPECT_NE(picker->GetTextColor(), usable) << "the button looks as usable as it did";
    // Being different is not enough: it has to be the theme's own named colour for disabled text,
    // looked up in the theme now loaded.
    EXPECT_EQ(picker->GetTextColor(), *kit::SApplication::Get().GetNamedColor("text_disabled"));
    EXPECT_TRUE(kit::TestDriver::SavePng(panel, std::string(DRAVIK_BINARY_DIR) + "/order_panel_margin_" + theme + ".png"));
    panel.DestroyWindow();
  }
  Store().SetCreditVoucherList({});
}

// After a sign-in the volume option chosen by default is the one a start with the account's
// funds known chooses, also when the funds come after the instrument; one the trader chose
// before they came stays.
TEST_F(OrderPanelTest, TheDefaultVolumeOptionAfterASignInIsTheOneTheFundsAllow) {
  auto* specs = dynamic_cast<kit::SComboBox*>(Find("cb_trade_type"));
  const int fresh = specs->GetCurSel();
  // Index 0 is the smallest option. If the funds led to that one too, the test could not tell a
  // choice made from the funds from one made without them.
  ASSERT_GT(fresh, 0) << "$10000 affords more than the smallest option";
  // Keeps the account's funds, so that exactly these come back after the sign-in and have to lead
  // to the same option as at the start.
  const TradeAccount funds = Store().GetAccountBalance();
  for (const bool traderChooses : {false, true}) {
    SCOPED_TRACE(traderChooses ? "the trader chose one meanwhile" : "nobody chose");
    // Signed out, then in again (the same account or another): the funds come after the sign-in.
    Store().SetAccountBalance(TradeAccount{});
    // The order matters: the funds are already empty when the panel hears of the sign-out, the
    // reload and the sign-in, so any default it chooses at this point is made without knowing
    // them.
    panel_.SendMessageToSelf(WM_LOGGED_OUT);
    panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
    panel_.SendMessageToSelf(WM_LOGIN_CHANGED);
    // Made in the gap between the sign-in and the funds, so the trader's choice is there when the
    // default would otherwise be chosen again.
    if (traderChooses) driver_->Select(specs, 1);
    Store().SetAccountBalance(funds);
    // This message is what lets the panel choose again, now with the funds known. It has to
    // replace its own earlier default but leave the trader's option 1 alone.
    panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
    EXPECT_EQ(specs->GetCurSel(), traderChooses ? 1 : fresh);
  }
}

TEST_F(OrderPanelTest, APastedPriceIsCutToTheInstrumentsDecimals) {
  driver_->Click(Find("rd_lmt"));
  driver_->Click(Find("ck_stop_loss"));
  // Replaces the field's text by a real Ctrl+V from the clipboard, so the text passes through the
  // edit's own paste handling instead of being set directly.
  auto paste = [&](kit::SWindow* field, const char* text) {
    auto* edit = dynamic_cast<kit::SEdit*>(field);
    ASSERT_NE(edit, nullptr);
    driver_->Click(edit);
    edit->SelectAll();
    ASSERT_TRUE(win::SetClipboardText(text));
    // Control is held down around the V and released afterwards; left down, it would turn later
    // keys into shortcuts.
    win::SendKeyInput(win::WM_KEYDOWN, win::VK_CONTROL);
    driver_->Key(panel_, 'V');
    win::SendKeyInput(win::WM_KEYUP, win::VK_CONTROL);
    driver_->PumpUntilIdle();
    // The caret has to stand at the end of the text as cut, not of the text as pasted: for
    // 1.0812345678 that is position 7, after 1.08123.
    EXPECT_EQ(edit->GetCaret(), static_cast<int>(edit->GetWindowText().size())) << text << ": the caret";
  };
  // EURUSD has five decimals.
  paste(Find("et_lmt_price"), "1.0812345678");
  EXPECT_EQ(Text("et_lmt_price"), L"1.08123") << "the pasted limit price was thrown away";
  EXPECT_NE(Text("st_price_tips").find(L"1.08"), std::wstring::npos) << "the range does not follow the pasted price";

  // The sell's stop-loss a hundred points above its limit price.
  kit::SWindow* stop = Find("ip_sl")->FindChildByName("et_price");
  paste(stop, "1.0822345678");
  // 1.08223 lies 100 points above the limit price 1.08123. The points field is derived from the
  // two, so it has to be filled although nothing was typed into it.
  EXPECT_EQ(stop->GetWindowText(), L"1.08223") << "the pasted stop price was thrown away";
  EXPECT_FALSE(Find("ip_sl")->FindChildByName("et_pips")->GetWindowText().empty())
      << "the stop's points were not derived from the pasted price";
}

TEST_F(OrderPanelTest, EachFigureSaysWhatItIsInItsUnit) {
  // The free margin is named so.
  EXPECT_EQ(Text("rd_all_margin").rfind(L"Free margin $", 0), 0u) << kit::WToUtf8(Text("rd_all_margin"));
  // Money in dollars and cents, the sign before the dollar.
  const std::wregex money(L"-?\\$[0-9]+\\.[0-9]{2}");
  // The minus may stand only in front of the dollar sign, and two decimals are required: -$12.50
  // matches, $-12.50 and $12.5 do not.
  for (const char* figure : {"st_total_cost", "st_total_sxf"})
    EXPECT_TRUE(std::regex_match(Text(figure), money)) << figure << ": " << kit::WToUtf8(Text(figure));
  TradeAccount losing = Store().GetAccountBalance();
  losing.freeMargin = "-12.50";
  Store().SetAccountBalance(losing);
  win::SendMessage(panel_.GetHwnd(), WM_HOLDINGS_UPDATED, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(Text("rd_all_margin"), L"Free margin -$12.50");

  // The profit tip is per point: a stop 100 points away risks 100 times it.
  const std::wstring tip = Text("st_profit_tips");
  // Comparing rfind(lead, 0) with 0 asks whether the text begins with lead. What follows it is
  // then read as a number, the profit for one point.
  const std::wstring lead = L"Profit per point ";
  ASSERT_EQ(tip.rfind(lead, 0), 0u) << kit::WToUtf8(tip);
  const double perPoint = std::stod(kit::WToUtf8(tip.substr(lead.size())));
  driver_->Click(Find("ck_stop_loss"));
  kit::SWindow* panel = Find("ip_sl");
  auto* points = dynamic_cast<kit::SEdit*>(panel->FindChildByName("et_pips"));
  driver_->Click(points);
  points->SelectAll();
  driver_->TypeChars(panel_, L"100");
  // The sign is dropped, because the field tells a loss and only its size matters here. With 0.03
  // per point, a stop 100 points away has to show 3.00.
  const double amount = std::fabs(std::stod(kit::WToUtf8(panel->FindChildByName("et_profit")->GetWindowText())));
  EXPECT_NEAR(amount, 100 * perPoint, 1e-6) << "the tip's profit is not per point";

  // Each of the three stop fields carries a label naming what it holds.
  for (const char* name : {"ip_sl", "ip_tp"}) {
    std::vector<std::wstring> labels;
    // Gathers the texts of a stop panel in tree order, calling itself for nested windows; a
    // std::function is used because a lambda cannot name itself. It does not go into edits, so
    // texts inside a field are not taken for labels.
    std::function<void(kit::SWindow*)> collect = [&](kit::SWindow* w) {
      for (int i = 0; i < w->GetChildrenCount(); ++i) {
        kit::SWindow* c = w->GetChild(i);
        if (c->IsClass("text")) labels.push_back(c->GetWindowText());
        if (!dynamic_cast<kit::SEdit*>(c)) collect(c);
      }
    };
    collect(Find(name));
    // Compares the whole list, so a missing label, an extra one or another order fails as well as
    // a wrong word.
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"Points", L"Price", L"Amount ($)"})) << name;
  }
}

TEST_F(OrderPanelTest, RefusalsAreShownWithTheBrokersText) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* text;
  };
  const Case cases[] = {
      {"insufficient margin",
       [&] {
         // Chooses the third option, then sends three backspaces to remove the preset volume
         // before typing 200, so the order needs more margin than the account has free.
         driver_->Select(Find("cb_trade_type"), 2);
         driver_->Type(Find("et_vol"), L"\b\b\b200");
       },
       "Insufficient free margin"},
      {"closed market", [&] { broker_->SetMarketClosed("EURUSD", true); }, "The market is closed"},
  };
  for (const Case& c : cases) {
    c.arrange();
    // The number of calls before the order. One more afterwards shows that the refusal came from
    // the broker and not from a check in the panel, and that the refused order was not sent again.
    const int calls = broker_->OrderCalls();
    boxes_.clear();
    ClickSubmitAndWait();
    ASSERT_EQ(boxes_.size(), 1u) << c.name << ": the refusal was not told in a message box";
    EXPECT_EQ(boxes_[0].caption, L"Order failed") << c.name;
    EXPECT_EQ(boxes_[0].content, kit::Utf8ToW(c.text)) << c.name;
    EXPECT_EQ(boxes_[0].owner, main_) << c.name << ": a market order's box stands over the main window";
    // The refusal is told twice, in the box and in the line under submit, and submit is open again
    // for another try.
    EXPECT_NE(Text("lb_order_notice").find(kit::Utf8ToW(c.text)), std::wstring::npos)
        << c.name << ": " << kit::WToUtf8(Text("lb_order_notice"));
    EXPECT_EQ(broker_->OrderCalls(), calls + 1) << c.name;
    EXPECT_FALSE(Find("btn_submit")->IsDisabled()) << c.name;
  }
  EXPECT_TRUE(Positions().empty());
}

// How an order ended, told beyond its window: a refusal in a message box (unless the deposit page
// or the broker's link stands in), whether the window is open or gone; an order whose reply was
// lost and that the holdings do not show is never told as a failure, and what became of it, learnt
// later, is told in a tips window with the positions it may own.
TEST_F(OrderPanelTest, HowAnOrderEndedIsToldBeyondItsWindow) {
  // The icons are a theme's skins: without one the tips window's icon has none to name.
  ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black"));
  // One row is one ending of an order with where it has to be told: a box, a tips window, or
  // neither when the panel, the deposit page or a link does it.
  struct Case {
    const char* name;
    bool market;
    OrderEnd end;
    int32_t code;
    const char* link;
    const char* voucherIds;
    bool windowGone;
    const wchar_t* box;  // caption of the box told, or null
    bool overMain;
    const char* tipsIcon;  // icon of the tips window told, or null
    // Rows that leave this out get the text for an unconfirmed order. It is compared only when
    // tipsIcon is set, so for the other rows its value does not matter.
    const wchar_t* tipsText = L"may still be executed";  // in the tips window's title or text
  };
  // Neighbouring rows differ in one respect to show what decides. Code 30026 brings no box, but
  // with a voucher id in the ticket it does; an unconfirmed order is told in a tips window only
  // when its own window is gone.
  const Case cases[] = {
      {"a market order refused", true, OrderEnd::kRefused, 20002, "", "", false, L"Order failed", true, nullptr},
      {"a pending order refused", false, OrderEnd::kRefused, 20002, "", "", false, L"Pending order failed", false, nullptr},
      {"refused after its window closed", true, OrderEnd::kRefused, 20002, "", "", true, L"Order failed", true, nullptr},
      {"never reached the broker", true, OrderEnd::kNotSent, 0, "", "", true, L"Order failed", true, nullptr},
      {"no funds: the deposit page instead", true, OrderEnd::kRefused, 30026, "", "", false, nullptr, false, nullptr},
      {"no funds, paid with vouchers", true, OrderEnd::kRefused, 30026, "", "V-1", false, L"Order failed", true, nullptr},
      {"a pending order lacks funds only by 30026", false, OrderEnd::kRefused, 640019, "", "", false,
       L"Pending order failed", false, nullptr},
      {"the broker's link instead", true, OrderEnd::kRefused, 20002, "app://wallet", "", false, nullptr, false, nullptr},
      {"unconfirmed, its window tells it", true, OrderEnd::kUnconfirmed, 0, "", "", false, nullptr, false, nullptr},
      {"unconfirmed after its window closed", true, OrderEnd::kUnconfirmed, 0, "", "", true, nullptr, false,
       "skin_icon_warn"},
      {"not carried out, told late", true, OrderEnd::kNotCarriedOut, 0, "", "", true, nullptr, false, "skin_icon_warn",
       L"Your order was not carried out"},
      {"in doubt among alike orders, told late", true, OrderEnd::kInDoubt, 0, "", "", true, nullptr, false,
       "skin_icon_warn", L"Positions 1001, 1002 may belong to any of them"},
      {"a pending order in doubt, told late", false, OrderEnd::kInDoubt, 0, "", "", true, nullptr, false,
       "skin_icon_warn", L"Pending orders 1001, 1002 may belong"},
      {"not to be found out, told late", true, OrderEnd::kUnknown, 0, "", "", true, nullptr, false, "skin_icon_warn",
       L"cannot be told"},
      {"told not carried out, then perhaps carried out late", true, OrderEnd::kCarriedOutLate, 0, "", "", true,
       nullptr, false, "skin_icon_warn",
       L"Order may have been carried out late|Your EUR/USD order, told not carried out, may have been carried out "
       L"late: position 1001, 1002."},
      {"a pending order perhaps carried out late", false, OrderEnd::kCarriedOutLate, 0, "", "", true, nullptr, false,
       "skin_icon_warn", L"may have been carried out late: pending order 1001, 1002."},
      {"not carried out while the window is open: the window tells it", true, OrderEnd::kNotCarriedOut, 0, "", "",
       false, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    while (XTipsWnd* old = XTipsWnd::Current()) old->DestroyWindow();
    // Called directly with a made-up ticket and result, without sending an order, so endings that
    // are hard to provoke can be tested too. Ids and times are filled in for every row, including
    // those whose text does not use them.
    OrderTicket ticket;
    ticket.market = c.market;
    ticket.code = "EURUSD";
    ticket.voucherIds = c.voucherIds;
    OrderResult result;
    result.end = c.end;
    result.errorCode = c.code;
    result.errorText = "The broker says no";
    result.link = c.link;
    result.mayBeIds = {1001, 1002};
    result.alikeSentAt = {1765400000000};
    boxes_.clear();
    AnswerNextBox();
    TellOrderEnd(result, ticket, L"EUR/USD", c.windowGone);
    StopAnsweringBoxes();
    if (c.box) {
      ASSERT_EQ(boxes_.size(), 1u) << c.name;
      EXPECT_EQ(boxes_[0].caption, c.box) << c.name;
      EXPECT_EQ(boxes_[0].content, L"The broker says no") << c.name;
      EXPECT_EQ(boxes_[0].owner, c.overMain ? main_ : nullptr) << c.name;
    } else {
      EXPECT_TRUE(boxes_.empty()) << c.name;
    }
    XTipsWnd* tips = XTipsWnd::Current();
    if (c.tipsIcon) {
      ASSERT_NE(tips, nullptr) << c.name;
      EXPECT_EQ(tips->FindChildByName("tips_icon")->GetSkin()->GetName(), c.tipsIcon) << c.name;
      // Title and text are joined with a bar, so one expected string can cover either of them or,
      // as in the row for a late execution, the end of one and the start of the other.
      const std::wstring told =
          tips->FindChildByName("msgTitle")->GetWindowText() + L"|" + tips->FindChildByName("msgContent")->GetWindowText();
      EXPECT_NE(told.find(c.tipsText), std::wstring::npos) << c.name << ": " << kit::WToUtf8(told);
    } else {
      // The tips windows of earlier rows were destroyed at the top of the loop, so a window found
      // here could only come from this row.
      EXPECT_EQ(tips, nullptr) << c.name;
    }
  }
}

TEST_F(OrderPanelTest, AnOrderWhoseReplyWasLostIsReportedExecutedWithItsPosition) {
  broker::Misbehaviour lost;
  // The create request reaches the broker, but its reply does not come back. The client cannot
  // tell this from a lost order and has to look at the holdings.
  lost.loseReplyPath = kCreate;
  lost.replyDelayMs = 200;  // the holdings answer slowly, so the check can be watched
  lost.delayPath = "/api/trade/positions/hold/list";
  broker_->SetMisbehaviour(lost);
  driver_->Click(Find("btn_submit"));
  // The state in between has to be seen while it lasts: the button itself says that the outcome is
  // being checked, and it stays closed for that time.
  ASSERT_TRUE(PumpUntil([&] { return Text("btn_submit") == L"Checking…"; }));
  EXPECT_TRUE(Find("btn_submit")->IsDisabled()) << "submit is open while the outcome is unknown";
  EXPECT_NE(Text("lb_order_notice").find(L"Checking"), std::wstring::npos);
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); }));
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_EQ(Text("lb_order_notice").find(L"failed"), std::wstring::npos) << "an executed order was told as failed";
  // The position's id is in the text, which shows that the panel found this order among the
  // holdings and did not merely assume success.
  EXPECT_NE(Text("lb_order_notice").find(L"executed: position " + std::to_wstring(Positions()[0].id)),
            std::wstring::npos)
      << kit::WToUtf8(Text("lb_order_notice"));
  EXPECT_EQ(relay_->Count(kCreate), 1);
  EXPECT_TRUE(Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE));
}

// An order that reaches the broker only after its client gave up: the panel checks the holdings
// while it may still land, and tells it executed as soon as it turns up, never unconfirmed first.
TEST_F(OrderPanelTest, AnOrderThatReachesTheBrokerAfterItsTimeOutIsToldExecutedWhenItTurnsUp) {
  apitest::Relay::Fault late;
  late.thereMs = 20000;  // the client gives up at 8 s; the order may still land until 38 s
  // The number of create requests so far is the index of the next one, so the fault strikes that
  // request alone: with none sent yet, call is 0 and index 0 is delayed. A repeated request would
  // pass undisturbed and raise the count checked at the end.
  const int call = relay_->Count(kCreate);
  relay_->SetFaults([call, late](const std::string& path, int index) {
    return path == kCreate && index == call ? late : apitest::Relay::Fault{};
  });
  posted_.clear();
  driver_->Click(Find("btn_submit"));
  // Watched on every turn of the wait, since the line could show the wrong message for a moment
  // and be replaced before the form ends.
  bool unconfirmed = false;
  ASSERT_TRUE(PumpUntil([&] {
    if (Text("lb_order_notice").find(L"may still be executed") != std::wstring::npos) unconfirmed = true;
    return !panel_.Form().Busy();
  }, dravik_test::WaitLimit()));
  EXPECT_FALSE(unconfirmed) << "told unconfirmed while the order could still land";
  EXPECT_FALSE(Find("btn_submit")->IsDisabled()) << "the trader may go on trading";
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_NE(Text("lb_order_notice").find(L"executed: position " + std::to_wstring(Positions()[0].id)),
            std::wstring::npos)
      << kit::WToUtf8(Text("lb_order_notice"));
  EXPECT_TRUE(Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE));
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_NE(tips, nullptr) << "no notice over the main window";
  EXPECT_NE(tips->FindChildByName("msgContent")->GetWindowText().find(L" @ "), std::wstring::npos);
  EXPECT_EQ(relay_->Count(kCreate), call + 1) << "the order was sent once";
}

// An order lost on its way: told unconfirmed after the checks, the trader may go on trading, and
// once its request can no longer arrive told not carried out, in the panel and over the main
// window; the book, the balance and the history hold nothing of it.
TEST_F(OrderPanelTest, AnOrderLostOnItsWayIsToldNotCarriedOutOnceItCanNoLongerArrive) {
  // The funds and the number of closed positions before the order, to show at the end that the
  // lost order changed nothing at the broker.
  broker::Funds funds;
  size_t closed = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    funds = book.GetFunds();
    closed = book.ClosedPositions().size();
  });
  apitest::Relay::Fault lost;
  lost.loseRequest = true;
  const int call = relay_->Count(kCreate);
  relay_->SetFaults([call, lost](const std::string& path, int index) {
    return path == kCreate && index == call ? lost : apitest::Relay::Fault{};
  });
  posted_.clear();
  // A tips window from before may still be there. Its handle is kept, so the check below asks for
  // a new window and does not accept the old one.
  const win::HWND before = XTipsWnd::Current() ? XTipsWnd::Current()->GetHwnd() : nullptr;
  const uint64_t sentAt = win::ClockNowMs();  // its reply was lost later still
  driver_->Click(Find("btn_submit"));
  // The first of two steps: the form is free and the line still leaves the outcome open. The
  // second wait then expects the same line to settle it without anything further from the trader.
  ASSERT_TRUE(PumpUntil([&] { return Text("lb_order_notice").find(L"may still be executed") != std::wstring::npos; },
                        dravik_test::WaitLimit()));
  EXPECT_FALSE(Find("btn_submit")->IsDisabled()) << "the trader may go on trading";
  ASSERT_TRUE(PumpUntil([&] { return Text("lb_order_notice").find(L"not carried out") != std::wstring::npos; }, dravik_test::WaitLimit()));
  // The order may be declared dead no sooner than kLateArrivalMs after it was sent; told earlier,
  // the trader might repeat an order that still lands, and hold two.
  EXPECT_GE(win::ClockNowMs() - sentAt, request_kind::kLateArrivalMs)
      << "told not carried out while its request could still arrive";
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_TRUE(tips != nullptr && tips->GetHwnd() != before) << "not told over the main window";
  EXPECT_EQ(tips->FindChildByName("msgTitle")->GetWindowText(), L"Order not carried out");
  EXPECT_EQ(relay_->Count(kCreate), call + 1) << "sent once";
  EXPECT_FALSE(Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE)) << "nothing to reload";
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    EXPECT_TRUE(book.Positions().empty());
    EXPECT_EQ(book.ClosedPositions().size(), closed);
    EXPECT_EQ(book.GetFunds().balance, funds.balance);
  });
}

TEST_F(OrderPanelTest, TheConfirmationDecidesWhetherTheOrderGoes) {
  // With the value 1 the panel asks before it sends. confirm_ then stands for the trader's answer:
  // 1 sends the order, 0 drops it.
  Store().SetUserValue("creat_oder", "1");
  confirm_ = [](const Json::Value&) { return 0; };
  driver_->Click(Find("rd_mkt_buy"));
  driver_->Click(Find("btn_submit"));
  // Pumps for a fixed 100 ms, so an order sent in spite of the refusal would have time to reach
  // the relay before it is counted.
  PumpUntil([] { return false; }, 100ms);
  ASSERT_EQ(summaries_.size(), 1u);
  EXPECT_EQ(summaries_[0]["contract"], "EURUSD");
  EXPECT_EQ(summaries_[0]["direction"], 1) << "a buy is direction 1";
  EXPECT_TRUE(summaries_[0]["IsMarket"].asBool());
  EXPECT_EQ(relay_->Count(kCreate), 0) << "sent without confirmation";
  EXPECT_FALSE(Find("btn_submit")->IsDisabled());

  confirm_ = [](const Json::Value&) { return 1; };
  ClickSubmitAndWait();
  // The count is 1 although submit was pressed twice: the refused press left no trace and did not
  // block the next one.
  EXPECT_EQ(relay_->Count(kCreate), 1);
}

// A volume option whose fee of 2 is discounted to 80 %, in each of the three order windows.
class OrderCostsTest : public OrderEnv {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    // A theme the program runs with: it names the neutral colour.
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
    TradeProduct product = CTradeCalculator::Instance().GetProduct("EURUSD");
    ASSERT_FALSE(product.specs.empty());
    // Every option gets the same fee, so the figures do not depend on which one is selected. The
    // changed copy has to be put back into the calculator, or the windows would still see the old
    // fee.
    for (TradeProductSpec& s : product.specs) {
      s.sxf = "2";
      s.sxfDiscount = "0.8";
    }
    CTradeCalculator::Instance().SetProduct("EURUSD", product);
    // A voucher in the wallet that can pay the fee.
    VoucherModel voucher;
    voucher.voucherId = "801";
    voucher.title = u"Fee voucher";
    voucher.amount = u"10";
    voucher.inUse = true;
    Store().SetCreditVoucherList({voucher});
    price_ = std::stod(product.specs[0].price);
    // The list's margin is at the bid; a buy's is at the ask.
    IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
    // Scales the listed margin from the listed sell price to the current ask. With a listed margin
    // of 400 at 1.08000 and an ask of 1.08027, a buy needs 400.10.
    buyMargin_ = price_ * eur->GetValue(GoodsFieldId::kAsk) / std::stod(product.sell);
  }

  void TearDown() override {
    Store().SetCreditVoucherList({});
    OrderEnv::TearDown();
  }

  // Volume 3 of the first option on the buy side, then vouchers, then the margin again.
  void CheckCosts(kit::SHostWnd& host, const char* window) {
    auto find = [&](const char* name) { return host.FindChildByName(name); };
    auto money = [](double v) { return kit::Utf8ToW(fmt::format("${:.2f}", v)); };
    driver_->Select(find("cb_trade_type"), 0);
    driver_->Click(find("rd_mkt_buy"));
    kit::SWindow* volume = find("et_vol");
    driver_->Click(volume);
    dynamic_cast<kit::SEdit*>(volume)->SelectAll();
    driver_->TypeChars(host, L"3");
    kit::SWindow* fee = find("st_total_sxf");
    kit::SWindow* paid = find("st_real_sxf");
    kit::SWindow* total = find("st_total_cost");
    kit::SWindow* wallet = find("rd_wallet");
    kit::SWindow* margin = find("rd_all_margin");

    // Three units at a fee of 2 make 6.00, struck through; 80 % of that, 4.80, is what is really
    // paid and what goes into the total.
    EXPECT_EQ(fee->GetWindowText(), L"$6.00") << window;
    EXPECT_TRUE(fee->GetFont().strike) << window << ": the undiscounted fee is not struck through";
    EXPECT_EQ(fee->GetFont().size, 16) << window << ": struck through in another size than the fee's own";
    EXPECT_EQ(paid->GetWindowText(), L"$4.80") << window;
    EXPECT_TRUE(paid->IsVisible(true) && !paid->IsDisabled()) << window;
    EXPECT_EQ(total->GetWindowText(), money(3 * buyMargin_ + 4.8)) << window;
    EXPECT_EQ(total->GetAttribute("colorText"), order_text::UpColour()) << window;

    driver_->Click(wallet);
    EXPECT_FALSE(margin->IsChecked()) << window << ": margin and vouchers are both chosen";
    // Vouchers take over the fee: both fee figures fall to $0, nothing is struck through, and the
    // total is the margin of three units alone.
    EXPECT_EQ(fee->GetWindowText(), L"$0") << window;
    EXPECT_FALSE(fee->GetFont().strike) << window;
    EXPECT_EQ(fee->GetFont().size, 16) << window;
    EXPECT_EQ(paid->GetWindowText(), L"$0") << window;
    EXPECT_TRUE(paid->IsDisabled()) << window;
    EXPECT_EQ(total->GetWindowText(), money(3 * buyMargin_)) << window << ": vouchers pay the fee";
    EXPECT_EQ(total->GetAttribute("colorText"), "@color/x_color_eq") << window << ": the total keeps the side's colour";

    driver_->Click(margin);
    EXPECT_FALSE(wallet->IsChecked()) << window << ": margin and vouchers are both chosen";
    // Back to the first state, so switching to vouchers has not changed the fee or the total for
    // good.
    EXPECT_EQ(total->GetWindowText(), money(3 * buyMargin_ + 4.8)) << window;
    EXPECT_EQ(total->GetAttribute("colorText"), order_text::UpColour()) << window;
  }
  double price_ = 0;
  double buyMargin_ = 0;
};

TEST_F(OrderCostsTest, TheFeeShowsItsDiscountAndVouchersPayItInEveryOrderWindow) {
  {
    XOrderWnd panel;
    ASSERT_NE(driver_->Open(panel, main_), nullptr);
    win::SetWindowPos(panel.GetHwnd(), nullptr, 0, 0, 300, 1800, win::SWP_NOZORDER | win::SWP_NOMOVE);
    panel.RebuildSymbolList();
    // The panel gets its product once it is open, after its symbol list is built; the two dialogs
    // below get theirs before they are opened.
    ASSERT_TRUE(panel.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
    CheckCosts(panel, "order panel");
    panel.DestroyWindow();
  }
  {
    XTradeDlg dlg;
    dlg.SetProduct("EURUSD", OrderSide::kBuy);
    ASSERT_NE(driver_->Open(dlg, main_), nullptr);
    CheckCosts(dlg, "order dialog");
    dlg.DestroyWindow();
  }
  XCopyTradeDlg copy;
  copy.SetProduct("EURUSD", OrderSide::kBuy);
  // The copied direction has to be a buy, because the dialog hides the button of the other side
  // and CheckCosts clicks rd_mkt_buy.
  copy.SetCopyInfo(57, OrderSide::kBuy);
  ASSERT_NE(driver_->Open(copy, main_), nullptr);
  CheckCosts(copy, "copy-order dialog");
  copy.DestroyWindow();
}

// No window of its own: these tests set up and open their dialogs themselves, since product, side
// and copy data are given before opening.
class OrderDialogTest : public OrderEnv {};

TEST_F(OrderDialogTest, ALimitOrderRestsAtItsPriceWithItsSide) {
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kBuy);
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  driver_->Click(dlg.FindChildByName("rd_lmt"));
  driver_->Click(dlg.FindChildByName("rd_lmt_buy"));
  const broker::Quote quote = QuoteOf("EURUSD");
  const std::string preset = kit::WToUtf8(dlg.FindChildByName("et_lmt_price")->GetWindowText());
  // With an ask of 108020 points the preset is 108000, written as 1.08000. The order must then
  // rest at exactly this price at the broker.
  EXPECT_EQ(preset, broker::Market::Format(quote.ask - 20, 5)) << "a buy limit waits 20 points under the ask";
  // find returns 0 when the text starts with the tilde, so this asks that something stands before
  // it: the range has its lower end.
  EXPECT_NE(dlg.FindChildByName("st_price_tips")->GetWindowText().find(L"~"), 0u);
  driver_->Click(dlg.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.Form().Busy(); }));
  ASSERT_EQ(PendingOrders().size(), 1u) << kit::WToUtf8(dlg.FindChildByName("lb_order_notice")->GetWindowText());
  EXPECT_EQ(PendingOrders()[0].type, broker::kBuy);
  EXPECT_EQ(PendingOrders()[0].pricePoints, quote.ask - 20);
  EXPECT_EQ(relay_->Count(kEntrust), 1);
  // A pending order asks for WM_REFRESH_ACCOUNT, a market order for
  // WM_REFRESH_ACCOUNT_AFTER_TRADE.
  EXPECT_TRUE(Posted(WM_REFRESH_ACCOUNT));
  dlg.DestroyWindow();
}

TEST_F(OrderDialogTest, ARefusedPendingOrderIsToldInABoxOfItsOwnAndTheDialogStaysForAnotherTry) {
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kBuy);
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  driver_->Click(dlg.FindChildByName("rd_lmt"));
  broker_->SetMarketClosed("EURUSD", true);
  AnswerNextBox();
  driver_->Click(dlg.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.Form().Busy(); }));
  ASSERT_EQ(boxes_.size(), 1u) << "the refusal was not told in a message box";
  EXPECT_EQ(boxes_[0].caption, L"Pending order failed");
  EXPECT_EQ(boxes_[0].content, L"The market is closed");
  EXPECT_EQ(boxes_[0].owner, nullptr) << "a pending order's box stands on its own";
  // A refusal must not close the dialog or leave it blocked: the window still exists and submit
  // can be pressed again.
  EXPECT_TRUE(win::IsWindow(dlg.GetHwnd()));
  EXPECT_FALSE(dlg.FindChildByName("btn_submit")->IsDisabled());
  EXPECT_TRUE(PendingOrders().empty());
  EXPECT_EQ(relay_->Count(kEntrust), 1);
  dlg.DestroyWindow();
}

// The amount field of a stop-loss waits for a loss, that of a take-profit for a profit, in every
// order window.
TEST_F(OrderDialogTest, EachStopsAmountFieldSaysWhatItWaitsFor) {
  for (const char* layout : {"LAYOUT:XML_DLG_ORDER_WND", "LAYOUT:XML_TRADE_WND", "LAYOUT:XML_COPY_TRADE_WND"}) {
    // The layouts are opened in a plain host window, without the dialogs' classes, so what is
    // checked is the hint the layout itself gives.
    kit::SHostWnd host(layout);
    ASSERT_NE(driver_->Open(host, main_), nullptr) << layout;
    for (auto [panel, cue] : {std::pair{"ip_sl", L"Loss"}, std::pair{"ip_tp", L"Profit"}}) {
      kit::SWindow* stops = host.FindChildByName(panel);
      kit::SWindow* amount = stops ? stops->FindChildByName("et_profit") : nullptr;
      ASSERT_NE(amount, nullptr) << layout << " " << panel;
      // The attribute holds a key, not the words, so it is translated before it is compared.
      EXPECT_EQ(kit::SApplication::Get().Translate(kit::Utf8ToW(amount->GetAttribute("cueText"))), cue)
          << layout << " " << panel;
    }
    host.DestroyWindow();
  }
}

TEST_F(OrderDialogTest, APlacedOrderEndsTheModalDialogWithOne) {
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kSell);
  // Queued before DoModal, because DoModal does not return until the dialog ends; the click then
  // runs inside the dialog's own message loop.
  driver_->RunLater([&] { driver_->Click(dlg.FindChildByName("btn_submit")); });
  EXPECT_EQ(dlg.DoModal(main_), 1);
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_EQ(Positions()[0].type, broker::kSell);
}

TEST_F(OrderDialogTest, AReplyAfterTheDialogClosedStillTellsTheTraderAndTouchesNothingOfIt) {
  broker::Misbehaviour slow;
  // The reply is held for 300 ms, long enough to close and delete the dialog first.
  slow.replyDelayMs = 300;
  slow.delayPath = kCreate;
  slow.delayAfterCall = true;
  broker_->SetMisbehaviour(slow);
  auto dlg = std::make_unique<XTradeDlg>();
  dlg->SetProduct("EURUSD", OrderSide::kBuy);
  ASSERT_NE(driver_->Open(*dlg, main_), nullptr);
  driver_->Click(dlg->FindChildByName("btn_submit"));
  // Without this the test could pass for the wrong reason, with an order that had already ended
  // before the dialog was closed.
  ASSERT_TRUE(dlg->Form().Busy());
  // The trader closes the dialog while the order is on its way.
  dlg->DestroyWindow();
  // The window is destroyed first and then the object itself is freed, so whatever handles the
  // reply cannot rely on either. That is why the dialog is held by a unique_ptr here.
  dlg.reset();
  ASSERT_TRUE(PumpUntil([&] { return Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE); })) << "the holdings were not reloaded";
  ASSERT_EQ(Positions().size(), 1u);
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_NE(tips, nullptr) << "the trader was not told that the order executed";
  EXPECT_NE(tips->FindChildByName("msgContent")->GetWindowText().find(L"EURUSD @ "), std::wstring::npos);
  EXPECT_EQ(relay_->Count(kCreate), 1);
}

TEST_F(OrderDialogTest, LowFreeMarginKeepsCopyingOffWithAStableReason) {
  Store().SetCopyType(true);
  Store().SetCopyLimit("0");
  TradeAccount funds;
  // One cent under the limit of 40, and below it is raised to exactly 40, which has to be enough.
  funds.freeMargin = "39.99";
  Store().SetAccountBalance(funds);
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kBuy);
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  kit::SWindow* copy = dlg.FindChildByName("ck_allow_copy");
  ASSERT_TRUE(copy->IsVisible(true));
  // Repeated quotes must neither enable the box nor change or clear its reason, as each of them
  // makes the dialog work out its state again.
  for (int quote = 0; quote < 3; ++quote) {
    win::SendMessage(dlg.GetHwnd(), WM_ORDER_QUOTE_CHANGED, 0, 0);
    EXPECT_TRUE(copy->IsDisabled()) << "quote " << quote;
    EXPECT_EQ(copy->GetToolTipText(), L"Orders of at least $40 can be copied.") << "quote " << quote;
  }
  funds.freeMargin = "40";
  Store().SetAccountBalance(funds);
  win::SendMessage(dlg.GetHwnd(), WM_HOLDINGS_UPDATED, 0, 0);
  EXPECT_FALSE(copy->IsDisabled());
  EXPECT_TRUE(copy->GetToolTipText().empty());
  dlg.DestroyWindow();
  Store().SetCopyType(false);
}

TEST_F(OrderDialogTest, ACopyOrderCarriesTheCopiedIdWholeInItsDirection) {
  XCopyTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kSell);
  // The id does not fit in 32 bits: cut to its lower half, 9000000000 would arrive as 410065408.
  // The dialog is first given a sell, and the copied order's side, a buy, has to win.
  dlg.SetCopyInfo(9000000000ULL, OrderSide::kBuy);
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  EXPECT_FALSE(dlg.FindChildByName("rd_mkt_sell")->IsVisible());
  EXPECT_TRUE(dlg.FindChildByName("rd_mkt_buy")->IsVisible());
  driver_->Click(dlg.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.Form().Busy(); }));
  const Json::Value sent = relay_->Last(kCreate);
  EXPECT_EQ(sent["copyId"].asUInt64(), 9000000000ULL) << "the copied order's id was cut";
  EXPECT_EQ(sent["isCopy"], 1);
  EXPECT_EQ(sent["type"], broker::kBuy);
  ASSERT_EQ(Positions().size(), 1u);
  // Checks the id a second time at the broker, so a loss on the way from the request to the stored
  // position would show too.
  EXPECT_EQ(Positions()[0].copyId, 9000000000LL);
  dlg.DestroyWindow();
}

class ConfirmationTest : public OrderEnv {};

TEST_F(ConfirmationTest, ShowsTheOrderAndRemembersNotToAskAgain) {
  XCreatOderDlg dlg(L"3_169", "EURUSD", "", OrderSide::kSell, "12.500", true, false);
  bool shown = false;
  // The box is modal, so the checks run from inside its loop. The flag shown proves that they ran
  // at all; otherwise the test would pass without having looked at anything.
  driver_->RunLater([&] {
    shown = true;
    EXPECT_EQ(dlg.FindChildByName("direction")->GetWindowText(), L"Sell");
    EXPECT_EQ(dlg.FindChildByName("creat_amount")->GetWindowText(), L"-$12.500");
    const broker::Quote quote = QuoteOf("EURUSD");
    EXPECT_EQ(dlg.FindChildByName("creat_price")->GetWindowText(),
              L"Price " + kit::Utf8ToW(broker::Market::Format(quote.bid, 5)))
        << "a sell is priced at the bid";
    // Ticking this and confirming stores the value 0. The setting is put to 1 before DoModal, so
    // the 0 found at the end was written by the box.
    driver_->Click(dlg.FindChildByName("select"));
    driver_->Click(dlg.FindChildByName("lb_ok"));
  });
  Store().SetUserValue("creat_oder", "1");
  EXPECT_EQ(dlg.DoModal(main_), 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Store().GetUserValue("creat_oder"), "0");
}

// The amount is what the order takes from the account: the box says so beside it, on its line,
// whole, in each language; bare, "-$1085.52" read as a loss.
TEST_F(ConfirmationTest, TheAmountIsSaidToBeTheOrdersCost) {
  struct Case {
    const char* language;
    const wchar_t* label;
  } cases[] = {{"en", L"Order cost"}, {"de-DE", L"Kosten der Order"}, {"es-ES", L"Coste de la orden"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    XCreatOderDlg dlg(L"3_169", "EURUSD", "", OrderSide::kBuy, "1085.52", true, false);
    std::vector<std::string> cut;
    driver_->RunLater([&] {
      kit::SWindow* label = dlg.FindChildByName("lb_creat_amount");
      kit::SWindow* amount = dlg.FindChildByName("creat_amount");
      if (label && amount) {
        EXPECT_TRUE(label->IsVisible(true));
        EXPECT_EQ(label->GetWindowText(), c.label);
        EXPECT_EQ(amount->GetWindowText(), L"-$1085.52");
        const kit::CRect l = label->GetWindowRect(), a = amount->GetWindowRect();
        // Beside means that the label ends before the amount begins and that their vertical
        // extents overlap, so a label above or below the amount fails.
        EXPECT_TRUE(l.right <= a.left && l.top < a.bottom && a.top < l.bottom) << "the label is not beside the amount";
      } else {
        ADD_FAILURE() << "the amount has no label";
      }
      // Called for texts as they are drawn. It measures each text that is not broken into lines
      // against its box and notes those too wide. One pixel is allowed: in a box of 82 a text of
      // 83 passes and one of 84 is noted.
      kit::SetTextDrawObserver([&](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                                   const kit::CRect&, uint32_t format, const kit::FontDesc& font) {
        if (format & kit::DT_WORDBREAK) return;
        const int need = target.MeasureText(text, font).cx;
        if (need > box.Width() + 1)
          cut.push_back("\"" + kit::WToUtf8(text) + "\" needs " + std::to_string(need) + " px of " +
                        std::to_string(box.Width()));
      });
      // The picture is not wanted; saving it makes the dialog draw itself now, while the observer
      // is in place. The observer is removed right after, as it refers to variables of this test.
      kit::TestDriver::SavePng(dlg, "/dev/null");
      kit::SetTextDrawObserver(nullptr);
      // Ends the modal loop. Without it DoModal would not return and the next language would not
      // be reached.
      driver_->Key(dlg, win::VK_ESCAPE);
    });
    dlg.DoModal(main_);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
  }
  kit::SApplication::Get().SetLanguage("en");
}

TEST_F(ConfirmationTest, ClosingWithoutOkIsNoConfirmation) {
  Json::Value summary;
  summary["contract"] = "EURUSD";
  summary["direction"] = 1;
  summary["amount"] = "3.000";
  summary["IsMarket"] = false;
  summary["creatPrice"] = "1.07000";
  summary["offset"] = "0";
  // RunOrderConfirmation makes the dialog itself, so the test has no object to address and finds
  // the window as the active one once the loop runs.
  driver_->RunLater([&] { driver_->Key(*kit::SHostWnd::FromHwnd(win::GetActiveWindow()), win::VK_ESCAPE); });
  EXPECT_NE(RunOrderConfirmation(summary, false, main_), 1);
}

}  // namespace
}  // namespace ordertest

namespace ordertest {
namespace {

class TrialTest : public OrderEnv {
 protected:
  RegVoucherModel Voucher(const char16_t* id) {
    RegVoucherModel v;
    v.voucherId = id;
    v.status = 1;
    return v;
  }
};

TEST_F(TrialTest, ATrialOrderIsPaidByItsVoucherOnceWithItsFixedStops) {
  CTrialDlg dlg;
  dlg.SetRegVoucher(Voucher(u"TV-100"));
  dlg.SetProduct(order_ref::GetProduct("EURUSD"));
  // Presses twice in quick succession, so the count of requests below also shows that the second
  // press is ignored.
  driver_->RunLater([&] { driver_->DoubleClick(dlg.FindChildByName("btn_submit")); });
  EXPECT_EQ(dlg.DoModal(main_), 1);
  // Handles what is still queued after the dialog ended, so a second order or the message to
  // reload would be recorded before the checks.
  win::PumpPendingMessages();
  EXPECT_EQ(relay_->Count("/api/trade/positions/regvoucher/create"), 1) << "the trial order went out twice";
  const Json::Value sent = relay_->Last("/api/trade/positions/regvoucher/create");
  EXPECT_EQ(sent["voucherIds"][0u], "TV-100");
  EXPECT_EQ(sent["type"], broker::kBuy) << "the trial opens as a buy";
  ASSERT_EQ(Positions().size(), 1u);
  const TradeProductSpec spec = order_ref::GetProduct("EURUSD").specs[0];
  // The trial's stops and volume are not chosen in the dialog: they have to equal the product's
  // fixed values. The points are turned into text because the product keeps them as text.
  EXPECT_EQ(std::to_string(Positions()[0].stopLossPoints), spec.noviceVoucherPointSl);
  EXPECT_EQ(std::to_string(Positions()[0].stopProfitPoints), spec.noviceVoucherPointSp);
  EXPECT_EQ(Positions()[0].volume, spec.noviceVoucherMaxNumber);
  EXPECT_TRUE(Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE));
}

// The market moves after the product list came: the contract's margin and the total the trial
// dialog tells are what the stand-in then takes for the order.
TEST_F(TrialTest, TheMarginToldIsTheOneTheOrderTakesAtThePriceNow) {
  CTrialDlg dlg;
  dlg.SetRegVoucher(Voucher(u"TV-100"));
  dlg.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  const std::wstring listed = dlg.FindChildByName("lb_spec_price")->GetWindowText();
  // A move of 730 points, large enough to change a margin rounded to cents; the ASSERT below stops
  // the test if it did not, since the old and the new figure could then not be told apart.
  broker_->WithState([](broker::Market& m, broker::Book&) { m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid + 730); });
  UpdatePrices();
  win::SendMessage(dlg.GetHwnd(), WM_ORDER_QUOTE_CHANGED, 0, 0);
  const std::wstring shown = dlg.FindChildByName("lb_spec_price")->GetWindowText();
  const std::wstring total = dlg.FindChildByName("st_total_cost")->GetWindowText();
  ASSERT_NE(shown, listed) << "the price did not move the margin";
  driver_->Click(dlg.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.Busy(); }));
  ASSERT_EQ(Positions().size(), 1u);
  const broker::Position p = Positions()[0];
  // The broker keeps the margin of the whole position, so the figure for one contract is that
  // margin divided by the volume, and the total is compared undivided.
  EXPECT_EQ(shown, kit::Utf8ToW(fmt::format("${:.2f}", p.margin / p.volume)));
  EXPECT_EQ(total, kit::Utf8ToW(fmt::format("${:.2f}", p.margin)))
      << "the total of " << p.volume << " units";
  dlg.DestroyWindow();
}

TEST_F(TrialTest, AUsedVoucherIsRefusedWithTheBrokersTextAndTheDialogStays) {
  // Two rounds with the same voucher id, each in a new dialog. The first uses the voucher up,
  // which the single position after the loop confirms; the second has to be refused.
  for (const char* expected : {"", "This voucher has been used"}) {
    boxes_.clear();  // a box over the main window is answered by the main window's test double
    CTrialDlg dlg;
    dlg.SetRegVoucher(Voucher(u"TV-101"));
    dlg.SetProduct(order_ref::GetProduct("EURUSD"));
    ASSERT_NE(driver_->Open(dlg, main_), nullptr);
    driver_->Click(dlg.FindChildByName("rd_mkt_sell"));
    driver_->Click(dlg.FindChildByName("btn_submit"));
    ASSERT_TRUE(PumpUntil([&] { return !dlg.Busy(); }));
    const std::wstring notice = dlg.FindChildByName("lb_order_notice")->GetWindowText();
    if (*expected) {
      EXPECT_NE(notice.find(kit::Utf8ToW(expected)), std::wstring::npos) << kit::WToUtf8(notice);
      ASSERT_EQ(boxes_.size(), 1u) << "the refusal was not told in a message box";
      EXPECT_EQ(boxes_[0].caption, L"Order failed");
      EXPECT_EQ(boxes_[0].content, kit::Utf8ToW(expected));
      EXPECT_TRUE(win::IsWindow(dlg.GetHwnd())) << "the dialog stays for another try";
    }
    dlg.DestroyWindow();
  }
  ASSERT_EQ(Positions().size(), 1u) << "one voucher, one trial order";
  // The position left is the sell of the first round, so the refused round neither added one nor
  // replaced it.
  EXPECT_EQ(Positions()[0].type, broker::kSell);
}

}  // namespace
}  // namespace ordertest
