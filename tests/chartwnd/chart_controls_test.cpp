// The chart controls of the layouts: "chart" (one pane bound by its host to a context, with the
// crosshair, the price tip and the price window) and "cdtime" (the time strip), on a context
// whose bars the test hands in.
#include "tests/chart/ChartFixture.h"
#include "tests/chartwnd/ChartWndEnv.h"

#include "chart/BarText.h"
#include "chartwnd/SChart.h"
#include "chartwnd/SChartDateTime.h"
#include "chartwnd/ChartPaint.h"
#include "quote/GoodsFieldId.h"
#include "tests/support/WaitLimit.h"

namespace {

// Sizes the tests rely on: "price" and "strip" both start at x 0 and are 600 wide, so a bar's x is
// the same in both, and "blank" lies just below "price" as a place for the pointer to leave to.
// The host is 700 wide, so the root colour also shows at the right. The price window's left of 4,
// width of 120 and height of 148 come back as expected values in the UpdateInfo test.
constexpr const char* kLayout = R"(<SOUI size="700,460"><root colorBkgnd="#123456">
  <chart name="price" pos="0,0,600,300" mainchart="1" ind="MA">
    <text name="lb_bid" pos="10,4,@60,@16"/>
    <text name="lb_ask" pos="80,4,@60,@16"/>
    <window name="wnd_price" pos="4,32,@120,@148" visible="0" msgTransparent="1" colorBkgnd="@color/panel" font="size:11">
      <text name="lb_time" pos="0,0,-0,@16"/>
      <text name="lb_open" pos="0,16,-0,@16"/>
      <text name="lb_high" pos="0,32,-0,@16"/>
      <text name="lb_low" pos="0,48,-0,@16"/>
      <text name="lb_close" pos="0,64,-0,@16"/>
      <text name="lb_zd" pos="0,80,-0,@16"/>
      <text name="lb_zdf" pos="0,96,-0,@16"/>
    </window>
  </chart>
  <chart name="blank" pos="0,300,600,420"/>
  <cdtime name="strip" pos="0,420,600,-0"/>
</root></SOUI>)";

// Paints first, so a test reads the state after its last action and not an old frame. The point is
// in the host's frame. The mask drops the top byte, which leaves the three colour bytes to
// compare.
gfx::COLORREF Px(kit::SHostWnd& host, int x, int y) {
  host.PaintAll();
  return host.GetBackBuffer()->Surface().GetPixel(x, y) & 0xFFFFFF;
}

// Masked like Px, so that a theme colour and a painted pixel compare equal whatever their top
// bytes hold.
gfx::COLORREF Named(const char* name) { return chartwnd::ChartColor(name) & 0xFFFFFF; }

// One context with 60 bars (indexes 0 to 59) and a host with the three controls, left unbound by
// SetUp. A test that needs a pane calls Bind, then drives the controls with real mouse messages
// and reads the result from the context, the child windows or the painted pixels. The context
// reports to owner_, whose window procedure counts the notices.
class ChartControls : public ::testing::Test {
 protected:
  // The theme comes first because UseTheme makes the kit afresh and registers the chart controls
  // that the layout names. The indicator store is loaded before any pane can ask for "MA".
  void SetUp() override {
    charttest::PinZone("UTC");
    chartwndtest::UseTheme("black");
    driver_ = std::make_unique<kit::TestDriver>();
    ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
    goods_ = charttest::TestGoods();
    owner_ = win::CreateWindowEx(0, "", "owner", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                 [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                   if (m == chart::WM_CHART_OWNER_NOTIFY) ++notices_;
                                   return win::DefWindowProc(h, m, w, l);
                                 });
    context_ = std::make_unique<chart::CChartContext>();
    context_->SetOwner(owner_);
    context_->SetGoods(goods_->GetId());
    context_->SetVisibleCount(60);
    context_->SetBars(charttest::WaveBars(60));
    host_ = std::make_unique<kit::SHostWnd>(kLayout);
    driver_->Open(*host_);
    host_->UpdateWindowNow();
    chart_ = host_->FindChildByName2<SChart>("price");
    ASSERT_NE(chart_, nullptr);
  }
  // After the context, the calculation thread is stopped and its instance released, so the next
  // case starts with a new one.
  void TearDown() override {
    host_.reset();  // the controls leave the context before it goes
    context_.reset();
    if (owner_) win::DestroyWindow(owner_);
    CTechnique::GetInstance()->Stop();
    CTechnique::ReleaseInstance();
  }

  // Binds "price" as its host would: the context's plot is the pane's, in the control's frame.
  void Bind() {
    // The pane exists only once a context is set, so the plot can be taken from it only after
    // SetContext. IndexToX works from that plot, which is why tests ask for a bar's x after Bind.
    chart_->SetGoods(goods_);
    chart_->SetContext(context_.get());
    context_->SetPlotRect(chart_->GetPane()->GetAxisRect());
    WaitForPane();
  }
  void WaitForPane() {
    // The calculation runs on another thread, so its end is awaited by pumping, up to the shared
    // limit. The pump after the loop handles messages posted between the last pump and the moment
    // the pane stopped calculating.
    const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    while (chart_->GetPane()->IsCalculating() && std::chrono::steady_clock::now() < end) {
      win::PumpPendingMessages();
      std::this_thread::yield();
    }
    win::PumpPendingMessages();
  }
  // A point of the control's frame in the host's.
  kit::CPoint InHost(int x, int y) const { return {chart_->GetWindowRect().left + x, chart_->GetWindowRect().top + y}; }
  // Takes a point in the control's frame, the frame of the plot and of IndexToX, and moves it into
  // the host's.
  void ClickAt(int x, int y) { driver_->ClickAt(*host_, InHost(x, y)); }
  // Takes a point already in the host's frame, unlike ClickAt, so callers pass InHost(...) or a
  // point built from a control's window rectangle.
  void MoveMouse(kit::CPoint pt) {
    win::SendMessage(host_->GetHwnd(), win::WM_MOUSEMOVE, 0, win::MAKELPARAM(pt.x, pt.y));
    driver_->PumpUntilIdle();
  }

  std::unique_ptr<kit::TestDriver> driver_;
  IGoods* goods_ = nullptr;
  win::HWND owner_ = nullptr;
  int notices_ = 0;
  std::unique_ptr<chart::CChartContext> context_;
  std::unique_ptr<kit::SHostWnd> host_;
  SChart* chart_ = nullptr;
};

// "blank" never gets a context or an instrument, so each call here has to cope with having no
// pane.
TEST_F(ChartControls, AnUnboundChartDrawsNothingAndIgnoresTheMouse) {
  auto* blank = host_->FindChildByName2<SChart>("blank");
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->GetPane(), nullptr);
  const kit::CRect r = blank->GetWindowRect();
  // The layout's #123456 is red 12, green 34, blue 56. A COLORREF keeps red in the lowest byte,
  // which gives 0x563412.
  EXPECT_EQ(Px(*host_, r.left + 50, r.top + 50), 0x563412u) << "the layout's background shows through";
  driver_->ClickAt(*host_, {r.left + 50, r.top + 50});
  MoveMouse({r.left + 80, r.top + 60});
  EXPECT_EQ(Px(*host_, r.left + 50, r.top + 50), 0x563412u);
  // The vector starts with an entry so that the test can tell a call that empties it from one that
  // returns without touching it.
  std::vector<std::wstring> values{L"stale"};
  blank->GetValuesAt(values, 5);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(blank->ValueToY(1.1), 0);
  blank->UpdateInfo();  // no instrument: nothing to fill
}

TEST_F(ChartControls, AttributesChooseTheIndicatorAndThePaneKind) {
  EXPECT_EQ(chart_->GetIndicatorName(), L"MA");
  EXPECT_TRUE(chart_->IsMainChart());
  const struct {
    const char* value;
    bool main;
  } flags[] = {{"0", false}, {"FALSE", false}, {"False", false}, {"1", true}, {"yes", true}, {"", true}};
  for (const auto& f : flags) {
    SChart control;
    control.SetAttribute("MainChart", f.value);
    EXPECT_EQ(control.IsMainChart(), f.main) << "\"" << f.value << "\"";
  }
  Bind();
  chart::CChartEx* pane = chart_->GetPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->IsMainPane());
  EXPECT_EQ(pane->GetIndicatorName(), L"MA");
  EXPECT_EQ(pane->GetAxisRect().right, chart_->GetWindowRect().Width() - SChart::kAxisWidth)
      << "the price axis strip on the right";
  // A second context is refused. It is a local that goes at the end of the test while the control
  // lives until TearDown, so a control that took it would be left with a dangling pointer.
  chart::CChartContext other;
  chart_->SetContext(&other);
  EXPECT_EQ(chart_->GetPane(), pane) << "bound once";
  EXPECT_EQ(chart_->GetContext(), context_.get());

  std::vector<std::wstring> values;
  // 59 is the last of the 60 bars, where the averages have the most bars behind them.
  chart_->GetValuesAt(values, 59);
  ASSERT_FALSE(values.empty()) << "the indicator's lines at the last bar";
  // rfind with position 0 can match only at the start, so this tests for the prefix and leaves the
  // value after "MA1=" open.
  EXPECT_EQ(values[0].rfind(L"MA1=", 0), 0u) << std::string(values[0].begin(), values[0].end());
  // -1 is the index the context holds when there is no cross, so it must give no values and also
  // clear those of the call before.
  chart_->GetValuesAt(values, -1);
  EXPECT_TRUE(values.empty());
  // Another instrument: the pane's results go until it is calculated again.
  auto other_goods = std::make_unique<CGoodsNew>();
  chart_->SetGoods(other_goods.get());
  // The same index that gave values above now gives none, which shows that the old instrument's
  // results are not offered for the new one.
  chart_->GetValuesAt(values, 59);
  EXPECT_TRUE(values.empty());
}

TEST_F(ChartControls, AClickTogglesTheCrosshairAndLeavingClearsTheCross) {
  Bind();
  const gfx::CRect plot = chart_->GetPane()->GetAxisRect();
  // The bar's own x is used, so the index read back must be exactly 30. y is kept because the tip
  // box is looked for at the same height.
  const int x = context_->IndexToX(30), y = plot.top + 40;
  ClickAt(x, y);
  EXPECT_TRUE(context_->GetShowPrice());
  EXPECT_EQ(context_->GetCrossIndex(), 30);
  EXPECT_EQ(context_->GetCursorPos(), gfx::CPoint(x, y));
  EXPECT_EQ(context_->GetAnchorPos(), gfx::CPoint(x, y));
  EXPECT_GE(notices_, 1) << "the owner hears of it";
  // Ten pixels right of the plot lies in the axis strip, where the tip box is drawn at the
  // pointer's height.
  const kit::CPoint tip = InHost(plot.right + 10, y);
  EXPECT_EQ(Px(*host_, tip.x, tip.y), Named("color_price_tips_bg")) << "the price tip beside the axis";

  // Moving with the tip on follows the pointer.
  const int moved = notices_;
  // Bar 40 and 20 pixels lower: both the index and the height of the tip box have to change.
  MoveMouse(InHost(context_->IndexToX(40), y + 20));
  EXPECT_EQ(context_->GetCrossIndex(), 40);
  EXPECT_GT(notices_, moved);

  // Leaving keeps the tip on but clears the cross: no tip box, no horizontal line.
  const kit::CRect blank = host_->FindChildByName("blank")->GetWindowRect();
  // The pointer goes to the control below, which is how "price" learns that it has been left.
  MoveMouse({blank.left + 10, blank.top + 10});
  EXPECT_TRUE(context_->GetShowPrice());
  EXPECT_EQ(context_->GetCrossIndex(), -1);
  EXPECT_EQ(context_->GetCursorPos(), gfx::CPoint(-1, -1));
  // The last move put the tip box 20 pixels below the click, so that is where it must have
  // vanished; at the old height it would be gone anyway.
  EXPECT_NE(Px(*host_, tip.x, tip.y + 20), Named("color_price_tips_bg"));
  // The price window follows the show flag and not the cross index, so it stays up although the
  // index is now -1.
  chart_->UpdateInfo();
  EXPECT_TRUE(host_->FindChildByName("wnd_price")->IsVisible()) << "the tip flag is still on";

  // A click hides it.
  ClickAt(x, y);
  EXPECT_FALSE(context_->GetShowPrice());
  chart_->UpdateInfo();
  EXPECT_FALSE(host_->FindChildByName("wnd_price")->IsVisible());
}

TEST_F(ChartControls, ClicksOffTheBarsLandOnTheNearestBarOfTheData) {
  context_->SetVisibleCount(70);
  // Slots 20 to 69 are shown. The data ends at 59, so slots 60 to 69 are empty. The range is set
  // before Bind, and the x positions are worked out after it.
  context_->SetVisibleRange(20, 70);  // 40 bars and 10 empty slots on the right
  Bind();
  const gfx::CRect plot = chart_->GetPane()->GetAxisRect();
  // Three pixels inside the plot's right edge is an empty slot, and the index falls back to 59,
  // the last bar. On the axis strip the index is 0, the first bar of the data, although the
  // leftmost bar in view is 20.
  const struct {
    const char* where;
    int x;
    int index;
  } cases[] = {
      {"right of the last bar", plot.right - 3, 59},
      {"on the price axis strip", chart_->GetWindowRect().Width() - 20, 0},
      {"on a bar", context_->IndexToX(25), 25},
  };
  for (const auto& c : cases) {
    // A click toggles the tip, so without this reset the second case would turn it off and fail.
    context_->SetShowPrice(0);
    ClickAt(c.x, plot.top + 30);
    EXPECT_TRUE(context_->GetShowPrice()) << c.where;
    EXPECT_EQ(context_->GetCrossIndex(), c.index) << c.where;
  }
}

TEST_F(ChartControls, UpdateInfoFillsThePricesAndTheBarUnderTheCross) {
  Bind();
  chart_->UpdateInfo();
  kit::SWindow* bid = host_->FindChildByName("lb_bid");
  EXPECT_EQ(bid->GetWindowText(), L"1.09990");
  const FormattedValue formatted = goods_->Format(GoodsFieldId::kBid);
  // The colour is taken from the same formatter, so the test holds whichever way the price counts
  // as having moved.
  EXPECT_EQ(bid->GetAttribute("colorText"), std::string(formatted.color.begin(), formatted.color.end()));
  EXPECT_EQ(host_->FindChildByName("lb_ask")->GetWindowText(), L"1.10000");
  kit::SWindow* price = host_->FindChildByName("wnd_price");
  EXPECT_FALSE(price->IsVisible()) << "no tip, no price window";

  // The window takes the side away from the pointer.
  const gfx::CRect pane = chart_->GetPane()->GetRect();
  // Bar 5 is near the left edge, so the window's 120 pixels end at the pane's right edge. Bar 55
  // is near the right edge, and the window goes back to the layout's left of 4.
  const struct {
    int index;
    int left;
  } sides[] = {{5, pane.right - 120}, {55, 4}};
  for (const auto& s : sides) {
    // Turned off first, because the click toggles and the second round has to turn the tip on
    // again.
    context_->SetShowPrice(0);
    ClickAt(context_->IndexToX(s.index), 60);
    chart_->UpdateInfo();
    EXPECT_TRUE(price->IsVisible());
    EXPECT_EQ(price->GetWindowRect().left - chart_->GetWindowRect().left, s.left) << "bar " << s.index;
    EXPECT_EQ(price->GetWindowRect().Width(), 120);
    EXPECT_EQ(price->GetWindowRect().Height(), 148);
    // The labels are checked against the bar's own texts, so a window that showed another bar,
    // such as the last one, would fail.
    const KData& bar = *context_->GetBar(s.index);
    EXPECT_EQ(price->FindChildByName("lb_time")->GetWindowText(), chart::GetTimeText(bar));
    const chart::BarText close = chart::GetCloseText(bar);
    EXPECT_EQ(price->FindChildByName("lb_close")->GetWindowText(), close.text);
    EXPECT_EQ(price->FindChildByName("lb_close")->GetAttribute("colorText"),
              std::string(close.color.begin(), close.color.end()));
    EXPECT_EQ(price->FindChildByName("lb_zdf")->GetWindowText(), chart::GetChangePercentText(bar).text);
  }

  // While trading is closed the prices are grey.
  goods_->closeTimes = {{0, 4000000000}};
  chart_->UpdateInfo();
  EXPECT_EQ(bid->GetAttribute("colorText"), "#7989A9");
  // The fixture only points to the instrument and does not delete it, so the closed span is taken
  // off again.
  goods_->closeTimes.clear();
}

TEST_F(ChartControls, TheTimeStripCentresLabelsOnTheirBarsAndSkipsThosePastItsEdge) {
  auto* strip = host_->FindChildByName2<SChartDateTime>("strip");
  ASSERT_NE(strip, nullptr);
  const kit::CRect r = strip->GetWindowRect();
  strip->SetContext(context_.get());
  auto label = [](int x, const wchar_t* text) {
    chart::AxisLabel l;
    l.x = x;
    l.text = text;
    return l;
  };
  // The labels are set by hand, each for one rule: the first at the left edge, one with room on
  // both sides, and one 12 pixels from the edge. Centred on x 588 of 600, "13:00" would need more
  // than the 12 pixels left on its right.
  strip->SetLabels({label(0, L"01/12"), label(200, L"12:00"), label(r.Width() - 12, L"13:00")});
  const gfx::COLORREF text = Named("x_text_medium");
  const gfx::COLORREF back = Named("x_background");
  // Counts tick pixels in the three rows below the strip's top row: 3 means a whole tick, 0 none.
  auto tickAt = [&](int x) {
    int lit = 0;
    for (int y = r.top + 1; y < r.top + 4; ++y) lit += Px(*host_, r.left + x, y) == text;
    return lit;
  };
  EXPECT_EQ(tickAt(200), 3) << "a tick under every label but the first";
  EXPECT_EQ(tickAt(0), 0) << "the first label has no tick";
  // The text's ink is centred on the tick: "12:00" names the bar at 200, not one to its right.
  int inkLeft = r.Width(), inkRight = -1;
  // The scan starts below the tick rows, so only text counts. Ink from 186 to 214, for example,
  // gives a centre of 200. The starting values are crossed over, so finding no ink leaves inkRight
  // below inkLeft, which the next check catches.
  for (int x = 150; x < 250; ++x)
    for (int y = r.top + 5; y < r.bottom; ++y)
      if (Px(*host_, r.left + x, y) != back) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  ASSERT_GE(inkRight, inkLeft) << "no text drawn for the label at 200";
  EXPECT_NEAR((inkLeft + inkRight) / 2.0, 200, 2) << "the label stands beside its bar";
  EXPECT_EQ(tickAt(r.Width() - 12), 0) << "a label that would run past the edge is left out, tick and all";
  int lastText = 0;
  // Columns 588 to 599 must hold nothing but background, so half a label cut off at the edge would
  // fail too.
  for (int x = r.Width() - 12; x < r.Width(); ++x)
    for (int y = r.top + 2; y < r.bottom; ++y) lastText += Px(*host_, r.left + x, y) != back;
  EXPECT_EQ(lastText, 0);

  // Clicks and moves do nothing to the chart.
  driver_->ClickAt(*host_, {r.left + 100, r.top + 5});
  MoveMouse({r.left + 150, r.top + 5});
  EXPECT_FALSE(context_->GetShowPrice());
  EXPECT_EQ(notices_, 0);
}

// A bound price pane with its crosshair and price window, in both themes.
class ChartControlLooks : public ChartControls, public ::testing::WithParamInterface<const char*> {
 protected:
  // The base opens a host in black. The chosen theme makes the kit afresh, so the layout is built
  // again under it, and chart_ is looked up again because the old pointer belonged to the replaced
  // host. The context and its bars are kept.
  void SetUp() override {
    ChartControls::SetUp();
    chartwndtest::UseTheme(GetParam());
    host_ = std::make_unique<kit::SHostWnd>(kLayout);
    driver_->Open(*host_);
    host_->UpdateWindowNow();
    chart_ = host_->FindChildByName2<SChart>("price");
  }
};

TEST_P(ChartControlLooks, PricePaneWithCrosshair) {
  Bind();
  auto* strip = host_->FindChildByName2<SChartDateTime>("strip");
  strip->SetContext(context_.get());
  // The labels come from the context's own axis, so Bind must have set the plot first. Both
  // controls start at x 0, so each label stands under its bar.
  strip->SetLabels(context_->GetAxeX().GetLabels());
  const gfx::CRect plot = chart_->GetPane()->GetAxisRect();
  // Bar 20 is left of the middle, so the price window opens on the right and leaves the cross in
  // view.
  ClickAt(context_->IndexToX(20), plot.top + 90);
  chart_->UpdateInfo();
  host_->UpdateWindowNow();
  chartwndtest::ChartWndEnv::ExpectMatchesReference(*host_, std::string("chart_control_") + GetParam() + ".png");
}

// Each value names both the theme to load and the reference picture, as in
// chart_control_black.png.
INSTANTIATE_TEST_SUITE_P(Themes, ChartControlLooks, ::testing::Values("black", "white"));

}  // namespace
