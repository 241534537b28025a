// The compare window with two instruments from the stand-in: each panel's chart, latest day bar
// and live close; a reply for an instrument the panel has left; closing and reopening.
#include "tests/chartwnd/ChartWndEnv.h"

#include <future>
#include <set>

#include "chart/BarText.h"
#include "chartwnd/XChartCompareWnd.h"
#include "platform/kit/Text.h"

namespace {

// Each test opens the compare window through OpenWith and lets it fetch the latest bars through
// the recording relay. PumpUntil brings in replies and quotes, and the panel's bar, its labels and
// the recorded requests are then checked. Some tests put their own answer in the relay before
// opening the window, to control what the reply says or when it comes.
class Compare : public chartwndtest::ChartWndEnv {
 protected:
  // The window is shared through XChartCompareWnd, so one left open would reach the next test. It
  // is closed and its messages are handled while the client and the quote channel still run; the
  // base then takes those down. A test may have closed it already, hence the check.
  void TearDown() override {
    if (XChartCompareWnd* wnd = XChartCompareWnd::Existing()) wnd->OnClose();
    win::PumpPendingMessages();
    ChartWndEnv::TearDown();
  }
  // Looks inside the numbered panel first, because the same label names are asked for in more than
  // one panel.
  static std::wstring Label(XChartCompareWnd* wnd, int panel, const char* name) {
    return wnd->FindChildByName("wnd_chart_" + std::to_string(panel))->FindChildByName(name)->GetWindowText();
  }
  // The window is shown and updated before it gets its instruments. A null second code leaves
  // panel 2 empty.
  XChartCompareWnd* OpenWith(const char* one, const char* two) {
    XChartCompareWnd* wnd = XChartCompareWnd::GetInstance();
    if (!wnd) return nullptr;
    wnd->ShowWindow(win::SW_SHOW);
    wnd->UpdateWindowNow();
    wnd->SetGoods(Goods(one), 1);
    if (two) wnd->SetGoods(Goods(two), 2);
    return wnd;
  }
};

TEST_F(Compare, TwoInstrumentsSideBySide) {
  XChartCompareWnd* wnd = OpenWith("XAUUSD", "EURUSD");
  ASSERT_TRUE(wnd);
  // Replies are handled in the main window's messages, and nothing has been pumped since the
  // instruments were set, so the placeholder must still be there.
  EXPECT_EQ(Label(wnd, 1, "lb_close"), L"---") << "until the latest bar has come";
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetBar(1).start != 0 && wnd->GetBar(2).start != 0; }));
  const std::vector<Json::Value> asked = relay_->Requests("/api/quotation/kchat/latest");
  ASSERT_EQ(asked.size(), 2u);
  // A set, because the two requests may reach the relay in either order.
  std::set<std::string> codes;
  for (const Json::Value& a : asked) {
    codes.insert(a["code"].asString());
    EXPECT_EQ(a["type"], "day");
    EXPECT_EQ(a["count"], 2);
  }
  EXPECT_EQ(codes, (std::set<std::string>{"XAUUSD", "EURUSD"}));
  for (int panel : {1, 2}) {
    chart::CBlockKLine* block = wnd->GetBlock(panel);
    ASSERT_TRUE(block) << panel;
    EXPECT_EQ(block->GetGoodsId(), wnd->GetGoods(panel)->GetId());
    EXPECT_EQ(block->GetKLineContext()->GetPeriod(), 8) << "day bars";
    ASSERT_TRUE(PumpUntil([&] { return block->GetKLineContext()->IsLoaded(); })) << panel;
  }
  // Sent, not posted, so the labels are up to date when the next line reads them.
  wnd->SendMessageToSelf(WM_COMPARE_REFRESH);
  EXPECT_EQ(Label(wnd, 1, "lb_open"), std::wstring(wnd->GetBar(1).openText.begin(), wnd->GetBar(1).openText.end()));
  EXPECT_EQ(wnd->FindChildByName("wnd_title_2")->FindChildByName("lb_codeName")->GetWindowText(), L"EURUSD");
  EXPECT_EQ(wnd->FindChildByName("wnd_title_2")->FindChildByName("lb_prefix")->GetWindowText(), L"Symbol 2-");

  // Live quotes move each panel's close; the other prices only when the quote leaves the range.
  for (int i = 0; i < 5; ++i) {
    StepMarket(5, "XAUUSD");
    for (int panel : {1, 2}) {
      const KData& bar = wnd->GetBar(panel);
      // StepMarket waits only for gold's quote. Panel 2 is compared with whatever value its
      // instrument holds now, so it need not have had a new quote in this step.
      EXPECT_EQ(bar.close, wnd->GetGoods(panel)->GetValue(7)) << panel;
      EXPECT_EQ(Label(wnd, panel, "lb_close"), kit::Utf8ToW(chart::FormatPrice(bar.close, bar.decimals))) << panel;
      // A close outside the range has to widen it, so low and high always enclose the close.
      EXPECT_LE(bar.low, bar.close);
      EXPECT_GE(bar.high, bar.close);
    }
  }
  const int latest = relay_->Count("/api/quotation/kchat/latest");
  wnd->SetGoods(Goods("EURUSD"), 2);
  EXPECT_EQ(relay_->Count("/api/quotation/kchat/latest"), latest) << "the panel's own instrument changes nothing";
}

TEST_F(Compare, AReplyForAnInstrumentThePanelLeftIsDropped) {
  // Gold's reply waits until bitcoin's has been shown, then comes back late.
  std::promise<void> go;
  // A shared_future can be copied into the answer function and waited on more than once. If a
  // check fails before go is set, destroying the promise also ends the wait, so the relay is not
  // left hanging.
  std::shared_future<void> released = go.get_future().share();
  relay_->SetAnswer("/api/quotation/kchat/latest", [released](const Json::Value& request) {
    const bool gold = request["code"] == "XAUUSD";
    if (gold) released.wait();
    Json::Value bar;
    // All four prices and the start carry a number that tells the replies apart: 1111 for gold,
    // 2222 for bitcoin.
    bar["o"] = bar["h"] = bar["l"] = bar["c"] = gold ? "1111.11" : "2222.22";
    bar["u"] = Json::Int64(gold ? 1111 : 2222);
    Json::Value data(Json::arrayValue);
    data.append(bar);
    return apitest::Relay::Ok(data);
  });
  XChartCompareWnd* wnd = OpenWith("XAUUSD", nullptr);
  // Gold's request must have reached the relay before the panel changes, otherwise there might be
  // no late reply to drop.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/quotation/kchat/latest") == 1; }));
  wnd->SetGoods(Goods("BTCUSD"), 1);
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetBar(1).start == 2222; }));
  const int replies = replies_;
  go.set_value();
  // The count goes up in the same message that runs Process, so when the wait sees it change, the
  // reply handling of that message is over.
  ASSERT_TRUE(PumpUntil([&] { return replies_ > replies; })) << "gold's reply came back";
  EXPECT_EQ(wnd->GetBar(1).start, 2222) << "gold's late bar is not shown for bitcoin";
}

TEST_F(Compare, BeforeTheBarTheFirstQuoteOpensTheRange) {
  // Set before the window opens, so that the first request already gets the refusal and the bar
  // can come from quotes alone.
  relay_->SetAnswer("/api/quotation/kchat/latest", [](const Json::Value&) {
    Json::Value reply;
    reply["success"] = false;
    reply["errorCode"] = "50000";
    reply["errorInfo"] = "busy";
    return reply;
  });
  XChartCompareWnd* wnd = OpenWith("XAUUSD", nullptr);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/quotation/kchat/latest") == 1; }));
  StepMarket(3, "XAUUSD");
  const double bid = Goods("XAUUSD")->GetValue(7);
  const KData& bar = wnd->GetBar(1);
  // Taking the smaller of 0 and the bid would keep the low at 0. With a bid of 2000, for example,
  // the low has to start from 2000.
  EXPECT_GT(bar.low, 0) << "the first quote opens the range instead of a low of 0";
  EXPECT_LE(bar.low, bid);
  EXPECT_GE(bar.high, bid);
  EXPECT_EQ(bar.close, bid);
}

TEST_F(Compare, ExpandingPanelThreeAndReopening) {
  XChartCompareWnd* wnd = OpenWith("XAUUSD", nullptr);
  kit::SWindow* panel3 = wnd->FindChildByName("wnd_chart_3");
  EXPECT_FALSE(panel3->IsVisible()) << "panel 3 starts collapsed";
  kit::SWindow* expand = wnd->FindChildByName("wnd_title_3")->FindChildByName("ck_expand");
  driver_->Click(expand);
  EXPECT_TRUE(panel3->IsVisible());
  // The panel has just become visible, so the window is brought up to date before its chart block
  // is asked for.
  wnd->UpdateWindowNow();
  ASSERT_TRUE(wnd->GetBlock(3));
  wnd->SetGoods(Goods("BTCUSD"), 3);
  EXPECT_EQ(wnd->GetBlock(3)->GetGoodsId(), Goods("BTCUSD")->GetId());
  EXPECT_EQ(std::count(registered_.begin(), registered_.end(), wnd->GetHwnd()), 1);
  // Kept because the window is gone after the click below, and wnd must not be used from there on.
  const win::HWND hwnd = wnd->GetHwnd();
  driver_->Click(wnd->FindChildByID(2));
  // Closing finishes through messages, so they are pumped before the window is expected to be
  // gone.
  win::PumpPendingMessages();
  EXPECT_EQ(XChartCompareWnd::Existing(), nullptr);
  EXPECT_GE(std::count(unregistered_.begin(), unregistered_.end(), hwnd), 1) << "a closed window leaves the broadcast set";
  XChartCompareWnd* again = OpenWith("EURUSD", nullptr);
  ASSERT_TRUE(again);
  // Panel 2 was never given an instrument, and the new window must not bring back anything from
  // the closed one.
  EXPECT_EQ(again->GetGoods(2), nullptr) << "a fresh window";
  EXPECT_EQ(again->GetGoods(1), Goods("EURUSD"));
}

}  // namespace
