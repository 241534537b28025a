// The road when the broker misbehaves under the trader: the quote channel drops, a pushed
// message arrives garbled, a reply comes back after the client gave up on it. The program
// recovers by itself, tells the trader what failed, and loses or doubles no order.
#include "E2eEnv.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "tests/support/WaitLimit.h"
#include "trade/XOrderWnd.h"

namespace e2e {
namespace {

// Each test here starts signed in with the quote channel up, injects one fault through broker_,
// and then checks both what the windows show and what the broker counted. AdvanceUntil's last
// argument counts steps of 250 ms: 24 of them make the 6 s named in the reconnect check.
class RoadFaults : public RoadEnv {
 protected:
  void SetUp() override {
    RoadEnv::SetUp();
    ASSERT_TRUE(StartSignedIn());
    // A test that drops or moves quotes needs a channel that is already up; otherwise a slow first
    // connect would look like the fault under test.
    ASSERT_TRUE(AdvanceUntil([] { return XNetClient::GetInstance().GetState() == XNetClient::kConnected; }));
  }

  // Every missing piece on the way gives a placeholder text instead of a null, so a caller that
  // polls for a price just sees a mismatch and tries again.
  std::wstring RowBid(const char* code) {
    auto* pane = Pane<XSymbolWnd>("xSymbolWnd");
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code);
    auto* list = pane ? pane->FindChildByName2<kit::SListViewBase>("lv_fav") : nullptr;
    if (!list || !goods) return L"<no row>";
    pane->UpdateLayout();
    kit::SItemPanel* row = list->GetItemPanel(pane->GetFavoritesAdapter().FindRow(goods));
    return row ? TextOf(row->FindChildByName("lb_bid")) : L"<no row>";
  }
  // The quote is formatted inside the callback and only the text leaves it. Two decimals suit
  // BTCUSD; a row shown with other digits would not compare equal. The code must be one the market
  // quotes, as the pointer is used unchecked.
  std::wstring MarketBid(const char* code) {
    std::string bid;
    broker_->WithState([&](broker::Market& m, broker::Book&) { bid = broker::Market::Format(m.GetQuote(code)->bid, 2); });
    return kit::Utf8ToW(bid);
  }
  // Moves the market and waits until BTCUSD's row shows the new price.
  bool QuotesFlow() {
    broker_->Step();
    const std::wstring expected = MarketBid("BTCUSD");
    return AdvanceUntil([&] { return RowBid("BTCUSD") == expected; }, 40);
  }
  std::wstring NetworkState() {
    kit::SHostWnd* bar = Pane<kit::SHostWnd>("xStatusWnd");
    return bar ? TextOf(bar->FindChildByName("btn_network")) : L"<no status bar>";
  }
};

TEST_F(RoadFaults, TheQuoteChannelComesBackWithinSecondsOfADrop) {
  ASSERT_TRUE(QuotesFlow());
  const std::wstring connected = CDravikApp::FormatText(L"5_8");
  ASSERT_TRUE(AdvanceUntil([&] { return NetworkState() == connected; })) << "the status bar never said connected";
  // Taken before the drop, so that only a connection accepted afterwards makes the count greater.
  const int connects = broker_->QuoteServer().ConnectsAccepted();
  broker_->QuoteServer().DropConnections();
  // Eight steps are 2 s, less than one keep-alive turn.
  ASSERT_TRUE(AdvanceUntil([] { return XNetClient::GetInstance().GetState() != XNetClient::kConnected; }, 8))
      << "the client did not notice the drop";
  EXPECT_TRUE(AdvanceUntil([&] { return NetworkState() != connected; }, 4)) << "the status bar still says connected";
  Shot("quote-channel-dropped");

  // The keep-alive runs every 3 s: two of its turns are plenty.
  EXPECT_TRUE(AdvanceUntil([&] { return broker_->QuoteServer().ConnectsAccepted() > connects; }, 24))
      << "no reconnect within 6 s";
  EXPECT_TRUE(QuotesFlow()) << "prices stopped after the reconnect";
  EXPECT_TRUE(AdvanceUntil([&] { return NetworkState() == connected; }, 4)) << "the status bar does not say so";
  Shot("quote-channel-back");
}

TEST_F(RoadFaults, AGarbledPushIsDroppedAndTheNextNoticesArrive) {
  Json::Value probe;
  probe["type"] = "notice";
  probe["sendType"] = 4;
  probe["title"] = "probe";
  // The probe is sent again at every poll, because one sent before the push channel is up may be
  // lost. Several copies can therefore be listed, and late ones may still come after the count
  // below, so the test later looks at the last title and not at an exact number.
  ASSERT_TRUE(AdvanceUntil([&] {
    broker_->PushNotice(probe);
    return !main_->ListedPushes().empty();
  })) << "the push channel never delivered";
  const size_t before = main_->ListedPushes().size();
  // A message cut short inside its text, bytes that are not JSON, then a sound notice.
  broker_->PushServer().SendRaw("{\"type\":\"notice\",\"sendType\":4,\"title\":\"cut$_");
  broker_->PushServer().SendRaw("\x01\xff\xfe not json at all$_");
  Json::Value after = probe;
  after["title"] = "after the garble";
  broker_->PushNotice(after);
  ASSERT_TRUE(AdvanceUntil([&] {
    return main_->ListedPushes().size() > before && main_->ListedPushes().back()["title"] == "after the garble";
  })) << "the notice after the garbled ones was lost";
  for (size_t i = before; i < main_->ListedPushes().size(); ++i)
    EXPECT_NE(main_->ListedPushes()[i]["title"].asString(), "cut") << "a garbled message was shown as a notice";
  EXPECT_TRUE(QuotesFlow()) << "the garble stopped the quotes";
}

// The broker books the order but answers too late, so the client sees a failure for an order that
// exists. A second order, sent by the second press or by a retry, would show in the call count.
TEST_F(RoadFaults, AnOrderWhoseReplyComesAfterTheTimeOutIsToldAndPlacedOnce) {
  // With time-outs divided by 20, the 1500 ms delay below outlasts any time-out whose full length
  // is under 30 s.
  XHttpClient::GetInstance().SetTimeoutDivisorForTesting(20);
  auto* panel = Pane<XOrderWnd>("xOrderWnd");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(ChooseInSymbolPane("BTCUSD", *panel));
  broker::Misbehaviour slow;
  slow.replyDelayMs = 1500;  // past the shortened time-out
  slow.delayPath = "/api/trade/positions/create/V2";
  slow.delayAfterCall = true;
  broker_->SetMisbehaviour(slow);
  const int before = OpenPositions();
  driver_->Click(panel->FindChildByName("rd_mkt_buy"));
  driver_->Click(panel->FindChildByName("btn_submit"));
  driver_->Click(panel->FindChildByName("btn_submit"));  // an impatient second press
  // The calls are counted only once the form has finished, when the outcome of the first press is
  // settled.
  ASSERT_TRUE(PumpUntil([&] { return !panel->Form().Busy(); }, dravik_test::WaitLimit()));
  broker_->SetMisbehaviour({});
  EXPECT_EQ(broker_->OrderCalls(), 1) << "the order went out twice";
  EXPECT_EQ(OpenPositions(), before + 1);
  EXPECT_FALSE(TextOf(panel->FindChildByName("lb_order_notice")).empty()) << "the trader was not told";
  Shot("late-order-reply");
}

}  // namespace
}  // namespace e2e
