// The small chart host of the multi-chart page, the product information dialog and the loading
// overlay, against the stand-in.
#include "tests/chartwnd/ChartWndEnv.h"

#include <future>

#include "base/AppMessages.h"
#include "chartwnd/CKLineLoadingWnd.h"
#include "chartwnd/XChartWnd.h"
#include "chartwnd/XF10Dlg.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/Attr.h"
#include "platform/win/Input.h"
#include "quote/GoodsFieldId.h"
#include "trade/CPositionDataMgr.h"

namespace {

// Fixture for tests that create the small windows directly on the environment's host or main
// window and drive them with clicks, messages and a clock moved by hand. Replies come through a
// relay, so a test waits with PumpUntil before it reads anything that a reply fills in.
class SmallWindows : public chartwndtest::ChartWndEnv {
 protected:
  // Builds a chart host 440 wide at the given x, so hosts at 0 and 450 lie side by side without
  // overlap. Create makes a plain child window, so the WM_INITDIALOG that a dialog would get is
  // sent by hand. The caller owns the host, and resetting the pointer destroys its window.
  std::unique_ptr<XChartWnd> Host(int x) {
    auto wnd = std::make_unique<XChartWnd>();
    wnd->Create(host_, win::WS_CHILD | win::WS_VISIBLE, 0, x, 0, 440, 300);
    wnd->SendMessageToSelf(win::WM_INITDIALOG);
    wnd->UpdateWindowNow();
    return wnd;
  }
  // A user's click at a point of the chart: the platform's input, which goes to the window that
  // holds the mouse, if any.
  void ClickChart(chart::CBlockKLine* block, gfx::CPoint pt) {
    // The point is in the chart's client coordinates and the input call takes screen ones, hence
    // the conversion. The move goes first, as with a real mouse, and the release carries no button
    // flag because the button is already up by then.
    win::POINT at{pt.x, pt.y};
    win::ClientToScreen(block->GetHwnd(), &at);
    win::SendMouseInput(block->GetHwnd(), win::WM_MOUSEMOVE, at, 0);
    win::SendMouseInput(block->GetHwnd(), win::WM_LBUTTONDOWN, at, win::MK_LBUTTON);
    win::SendMouseInput(block->GetHwnd(), win::WM_LBUTTONUP, at, 0);
    driver_->PumpUntilIdle();
  }
  // Builds n open positions in one instrument with distinct order ids from 100 up. With n = 0 the
  // list is empty, which is how the badge test clears the count.
  static std::vector<PositionHoldModelV2> Positions(const std::string& code, int n) {
    std::vector<PositionHoldModelV2> list(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      list[static_cast<size_t>(i)].orderId = 100 + i;
      list[static_cast<size_t>(i)].productName = code;
      list[static_cast<size_t>(i)].code = code;
    }
    return list;
  }
};

TEST_F(SmallWindows, TheSmallHostShowsPeriodZoomBadgeAndOneActiveHost) {
  auto a = Host(0), b = Host(450);
  IGoods* gold = Goods("XAUUSD");
  a->SetGoods(gold);
  b->SetGoods(Goods("EURUSD"));
  ASSERT_TRUE(WaitCalculated(a->GetBlock()));
  EXPECT_EQ(a->FindChildByName("x_kline_code")->GetWindowText(), L"XAUUSD");
  EXPECT_EQ(a->GetBlock()->GetKLineContext()->GetPeriod(), 8) << "D1 at start";
  // The argument is the row in the combo box, not the period: row 7 gives period 9 here.
  ASSERT_TRUE(driver_->Select(a->FindChildByName("cb_period"), 7));
  EXPECT_EQ(a->GetBlock()->GetKLineContext()->GetPeriod(), 9) << "W1";
  const int shown = a->GetBlock()->GetKLineContext()->GetVisibleCount();
  driver_->Click(a->FindChildByName("x_zoom_out"));
  // Zooming out must never show fewer bars; an unchanged count passes as well.
  EXPECT_GE(a->GetBlock()->GetKLineContext()->GetVisibleCount(), shown);

  // The badge: hidden for none, the count below ten, "9+" from ten on.
  const struct {
    int n;
    bool visible;
    const wchar_t* text;
  } badges[] = {{0, false, L""}, {9, true, L"9"}, {10, true, L"9+"}, {1, true, L"1"}};
  // The cases run on one host in this order, so the badge has to come back from hidden, and from
  // "9+" to a plain number. The last case leaves it visible with one position, which the click on
  // it below needs.
  for (const auto& c : badges) {
    CPositionDataMgr::Instance().Update(Positions("XAUUSD", c.n));
    // Updating the store is followed by the message by hand, as this test stands in for whoever
    // tells the hosts that positions changed.
    a->SendMessageToSelf(WM_POSITIONS_CHANGED);
    kit::SWindow* badge = a->FindChildByName("x_kline_p_num");
    EXPECT_EQ(badge->IsVisible(), c.visible) << c.n;
    if (c.visible) {
      EXPECT_EQ(badge->GetWindowText(), c.text) << c.n;
    }
  }
  // Drops what was posted so far, so that the count of one below belongs to the click alone.
  posted_.clear();
  driver_->Click(a->FindChildByName("x_kline_p_num"));
  win::PumpPendingMessages();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0], std::make_pair(WM_SHOW_SYMBOL_POSITIONS, static_cast<win::WPARAM>(gold->GetId())));

  // A click into a host activates it and deactivates the other.
  driver_->ClickAt(*a, {200, 10});
  win::PumpPendingMessages();
  EXPECT_EQ(XChartWnd::GetActive(), a.get());
  EXPECT_TRUE(a->FindChildByName("wnd_kline")->IsChecked());
  // This press goes through the platform's mouse input to the chart's own window, unlike the click
  // on the host's upper edge above, so both ways of activating a host are covered.
  ClickChart(b->GetBlock(), {100, 100});
  EXPECT_EQ(XChartWnd::GetActive(), b.get()) << "a press in the chart itself counts";
  EXPECT_FALSE(a->FindChildByName("wnd_kline")->IsChecked());
  // Host b is the active one here. Destroying it must reset the shared active pointer, or
  // GetActive would return a dangling address.
  b.reset();
  EXPECT_EQ(XChartWnd::GetActive(), nullptr) << "a destroyed active host is forgotten";
  // The position store is a singleton that outlives the test, so it is emptied for the tests that
  // follow.
  CPositionDataMgr::Instance().Update({});
}

TEST_F(SmallWindows, AClickInTheSmallChartLeavesTheMouseToTheChart) {
  auto a = Host(0);
  a->SetGoods(Goods("XAUUSD"));
  chart::CBlockKLine* block = a->GetBlock();
  ASSERT_TRUE(WaitCalculated(block));
  ASSERT_NE(block->GetMainPane(), nullptr);
  const gfx::CPoint in = block->GetMainPane()->GetAxisRect().CenterPoint();

  // Two clicks at the same point tell whether the host lets go of the mouse. If it kept the
  // capture after the first, the second would go to the host and the crosshair would stay at 1
  // instead of returning to 0.
  ClickChart(block, in);
  EXPECT_EQ(XChartWnd::GetActive(), a.get());
  EXPECT_EQ(win::GetCapture(), nullptr) << "nothing holds the mouse once the button is up";
  EXPECT_EQ(block->GetKLineContext()->GetShowPrice(), 1) << "the click put the crosshair on";
  ClickChart(block, in);
  EXPECT_EQ(block->GetKLineContext()->GetShowPrice(), 0) << "the next click reached the chart";
  EXPECT_EQ(win::GetCapture(), nullptr);
}

TEST_F(SmallWindows, ProductInformationFollowsItsInstrumentAndDropsLateReplies) {
  SignIn();
  XF10Dlg dlg;
  ASSERT_TRUE(dlg.CreateHidden(main_));
  // The window must be registered for broadcasts exactly once, already while it is hidden.
  EXPECT_EQ(std::count(registered_.begin(), registered_.end(), dlg.GetHwnd()), 1);
  IGoods* gold = Goods("XAUUSD");
  dlg.SetGoods(gold);
  dlg.ShowWindow(win::SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !dlg.FindChildByName("companyName")->GetWindowText().empty(); }));
  // Rows are addressed by position: child 0 is the first row, filled from the reply, and child 6
  // below is a row that the reply has no data for.
  ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("params_wnd")->GetChild(0)->FindChildByName("lb_value")->GetWindowText() == L"XAUUSD"; }));
  EXPECT_EQ(relay_->Last("/api/product/des/info")["code"], "XAUUSD");
  EXPECT_EQ(dlg.FindChildByName("lb_code")->GetWindowText(), L"XAUUSD");
  EXPECT_EQ(dlg.FindChildByName("params_wnd")->GetChild(6)->FindChildByName("lb_value")->GetWindowText(), L"")
      << "pre-laid rows past the data keep their texts";

  // The price line and its colour by the change text.
  const struct {
    const char* change;
    const char* colour;
  } lines[] = {{"0", "@color/x_color_eq"}, {"", "@color/x_color_eq"}, {"-1.5", "@color/x_color_down"},
               {"+0.3", "@color/x_color_up"}, {"0.00", "@color/x_color_up"}};
  for (const auto& l : lines) {
    // The colour goes by the text and not by its numeric value: "0" and an empty text give the
    // neutral colour, while "0.00" counts as up. ShowQuote is called directly, so no market step
    // is needed.
    gold->SetValue(l.change, GoodsFieldId::kChange);
    dlg.ShowQuote();
    EXPECT_EQ(dlg.FindChildByName("lb_prc")->GetTextColor(), *kit::ParseColor(l.colour)) << l.change;
  }

  // The rows are asked again every two seconds while shown, not while hidden.
  const int asked = relay_->Count("/api/product/des/stockpk");
  // Moves the driver's clock by one full interval. The request then travels through the relay, so
  // the test pumps until it has been counted.
  driver_->Advance(std::chrono::milliseconds(2000));
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/product/des/stockpk") == asked + 1; }));
  driver_->Click(dlg.FindChildByID(2));
  EXPECT_FALSE(win::IsWindowVisible(dlg.GetHwnd()));
  // Two intervals pass while the dialog is hidden. A timer left running would have raised the
  // count above asked + 1.
  driver_->Advance(std::chrono::milliseconds(4000));
  win::PumpPendingMessages();
  EXPECT_EQ(relay_->Count("/api/product/des/stockpk"), asked + 1);

  // A slow profile of the instrument shown before never replaces the new one's.
  std::promise<void> go;
  // The answer below captures this by value, and a callable kept in a std::function has to be
  // copyable, which a plain std::future is not. If an assertion returns early, destroying the
  // promise also ends the wait.
  std::shared_future<void> released = go.get_future().share();
  relay_->SetAnswer("/api/product/des/info", [released](const Json::Value& request) {
    // Holds back the EURUSD profile alone; the one for XAUUSD is answered at once and so overtakes
    // it.
    if (request["code"] == "EURUSD") released.wait();
    Json::Value data;
    data["stockDesObj"]["companyName"] = request["code"].asString() + " Inc.";
    return apitest::Relay::Ok(data);
  });
  dlg.SetGoods(Goods("EURUSD"));
  // The first request was for gold, so a count of 2 means that the EURUSD request has reached the
  // relay. Switching back before that could leave no late reply to test.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/product/des/info") == 2; }));
  dlg.SetGoods(gold);
  ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("companyName")->GetWindowText() == L"XAUUSD Inc."; }));
  // Taken before the held answer is released, so the wait below ends on a reply that came
  // afterwards. Without that wait the last check could pass before the late profile had arrived.
  const int replies = replies_;
  go.set_value();
  ASSERT_TRUE(PumpUntil([&] { return replies_ > replies; })) << "the late profile came back";
  EXPECT_EQ(dlg.FindChildByName("companyName")->GetWindowText(), L"XAUUSD Inc.");
  // Kept aside because the handle is needed for the comparison after the window is gone.
  const win::HWND hwnd = dlg.GetHwnd();
  dlg.DestroyWindow();
  EXPECT_GE(std::count(unregistered_.begin(), unregistered_.end(), hwnd), 1) << "out of the broadcast set";
}

TEST_F(SmallWindows, TheLoadingOverlayShowsItsTwoStates) {
  // Counts the reload calls. It is declared before the overlay, so it outlives the overlay that is
  // given its address.
  struct Owner : CKLineLoadingWnd::IOwner {
    int reloads = 0;
    void Reload() override { ++reloads; }
  } owner;
  CKLineLoadingWnd overlay;
  // Created without WS_VISIBLE, so the overlay starts hidden and ShowReload has to bring it up.
  overlay.Create(host_, win::WS_CHILD, 0, 100, 100, 220, 90);
  driver_->Click(overlay.FindChildByName("btn_reload"));  // without an owner: nothing
  EXPECT_FALSE(win::IsWindowVisible(overlay.GetHwnd()));
  overlay.ShowReload();
  EXPECT_TRUE(win::IsWindowVisible(overlay.GetHwnd())) << "a hidden overlay shows itself";
  EXPECT_TRUE(overlay.FindChildByName("wnd_reload")->IsVisible());
  EXPECT_FALSE(overlay.FindChildByName("wnd_loading")->IsVisible());
  overlay.SetOwner(&owner);
  overlay.UpdateWindowNow();
  driver_->Click(overlay.FindChildByName("btn_reload"));
  // Exactly one: the click made before an owner was set must not be delivered later.
  EXPECT_EQ(owner.reloads, 1);
  overlay.ShowLoading();
  EXPECT_TRUE(overlay.FindChildByName("wnd_loading")->IsVisible());
  EXPECT_FALSE(overlay.FindChildByName("wnd_reload")->IsVisible());
}

}  // namespace
