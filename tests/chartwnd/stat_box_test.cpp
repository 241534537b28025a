// The interval statistics box over a range dragged on the main chart against the stand-in: its
// figures, the arrows that move the ends, live quotes while the range ends at the newest bar, and
// closing it.
#include "tests/chartwnd/ChartWndEnv.h"

#include <cstdio>

#include "chart/BarText.h"
#include "chartwnd/XStatBoxDlg.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"

namespace {

// Fixture that makes a range the way a user does, by a drag and a menu choice, and then reads the
// box by control name. The expected figures are computed from the chart's own bars, so the tests
// do not depend on particular prices.
class StatBox : public chartwndtest::ChartWndEnv {
 protected:
  // Drags over bars first..last of the price pane and picks the statistics command.
  void DragRange(chart::CBlockKLine* block, int first, int last) {
    chart::CChartKLineContext* c = block->GetKLineContext();
    const int y = block->GetMainPane()->GetAxisRect().top + 120;
    const int x0 = c->IndexToX(first), x1 = c->IndexToX(last);
    const win::HWND hwnd = block->GetHwnd();
    // The moves and the release are posted before the press is sent, so they wait in the queue for
    // the loop that runs inside the press. Sending the press first would block with nothing left
    // to end the drag.
    win::PostMessage(hwnd, win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM((x0 + x1) / 2, y + 10));
    win::PostMessage(hwnd, win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(x1, y + 20));
    win::PostMessage(hwnd, win::WM_LBUTTONUP, 0, win::MAKELPARAM(x1, y + 20));
    // Looks for the menu and, while none is open, puts itself back in the driver's queue. It
    // captures itself by reference, which holds because the send below does not return until the
    // choice has been made.
    std::function<void()> choose = [&] {
      if (kit::SHostWnd* popup = kit::SMenu::GetActivePopup()) driver_->Click(popup->FindChildByID(112));
      else driver_->RunLater(choose);
    };
    driver_->RunLater(choose);
    // Sent and not posted: when it returns, the drag and the menu are over, and callers check the
    // selection straight away without pumping.
    win::SendMessage(hwnd, win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(x0, y));
  }
  static std::wstring Text(XStatBoxDlg* box, const char* name) { return box->FindChildByName(name)->GetWindowText(); }
  static bool Enabled(XStatBoxDlg* box, const char* name) { return !box->FindChildByName(name)->IsDisabled(); }
};

TEST_F(StatBox, ShowsTheDraggedRangeAndMovesItsEnds) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = wnd->GetBlock();
  chart::CChartKLineContext* c = block->GetKLineContext();
  // Both ends belong to the range, so first + 9 makes ten bars. Starting 20 bars into the view
  // leaves room to move the begin back by one.
  const int first = c->GetVisibleBegin() + 20, last = first + 9;
  DragRange(block, first, last);
  ASSERT_EQ(block->GetSelectBegin(), first);
  ASSERT_EQ(block->GetSelectEnd(), last);
  auto* box = dynamic_cast<XStatBoxDlg*>(block->GetStatBox());
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(Text(box, "wnd_stock_name"), L"XAUUSD");
  EXPECT_EQ(Text(box, "k_nums"), L"10");
  EXPECT_EQ(Text(box, "begin_time"), chart::GetShortTimeText(*c->GetBar(first))) << "one-minute bars: day/month time";
  const KData& a = *c->GetBar(first);
  const KData& b = *c->GetBar(last);
  EXPECT_EQ(Text(box, "k_open"), std::wstring(L"") + kit::Utf8ToW(chart::FormatPrice(a.open, a.decimals)));
  EXPECT_EQ(Text(box, "k_close"), kit::Utf8ToW(chart::FormatPrice(b.close, b.decimals))) << "the last bar's close";
  // The expected extremes are worked out bar by bar, with the last bar included. A box that looked
  // at the two end bars alone would fail whenever the extreme lies between them.
  double high = a.high, low = a.low;
  for (int i = first; i <= last; ++i) {
    high = std::max(high, c->GetHigh(i));
    low = std::min(low, c->GetLow(i));
  }
  EXPECT_EQ(Text(box, "k_high"), kit::Utf8ToW(chart::FormatPrice(high, a.decimals)));
  EXPECT_EQ(Text(box, "k_low"), kit::Utf8ToW(chart::FormatPrice(low, a.decimals)));
  char change[32];
  // The change runs from the first bar's open to the last bar's close, relative to the close
  // before the first bar. With open 2000, close 2010 and previous close 2000 it is 10 * 100 /
  // 2000, shown as "0.50%".
  std::snprintf(change, sizeof change, "%.2f%%", (b.close - a.close) * 100 / a.prevClose);
  // Tiny changes are left out because printf keeps the sign of a rounded zero: -0.004 would print
  // as "-0.00%".
  if (std::fabs((b.close - a.close) * 100 / a.prevClose) >= 0.01) {
    EXPECT_EQ(Text(box, "k_zdf"), kit::Utf8ToW(change));
  }

  // Arrows: each moves one end by a bar; a two-bar range cannot shrink further.
  driver_->Click(box->FindChildByName("begin_time_up"));
  EXPECT_EQ(block->GetSelectBegin(), first - 1);
  EXPECT_EQ(Text(box, "k_nums"), L"11");
  // The begin stands at first - 1, so nine steps bring it to first + 8, which is last - 1, and two
  // bars remain.
  for (int i = 0; i < 9; ++i) driver_->Click(box->FindChildByName("begin_time_down"));
  EXPECT_EQ(block->GetSelectBegin(), last - 1);
  EXPECT_EQ(Text(box, "k_nums"), L"2");
  EXPECT_FALSE(Enabled(box, "begin_time_down"));
  // At two bars both arrows that would shrink the range are off: begin forward and end back. The
  // end may still move towards newer bars.
  EXPECT_FALSE(Enabled(box, "end_time_up"));
  EXPECT_TRUE(Enabled(box, "end_time_down"));

  driver_->Click(box->FindChildByName("bt_hide"));
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(block->GetSelectBegin(), -1) << "closing clears the chart's range";
  EXPECT_EQ(block->GetSelectEnd(), -1);
}

TEST_F(StatBox, ARangeEndingAtTheNewestBarFollowsTheQuotes) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = wnd->GetBlock();
  chart::CChartKLineContext* c = block->GetKLineContext();
  const int last = c->GetBarCount() - 1;
  // The drag ends on the last bar there is, which is what makes the box follow live prices.
  DragRange(block, last - 5, last);
  auto* box = dynamic_cast<XStatBoxDlg*>(block->GetStatBox());
  ASSERT_TRUE(box);
  EXPECT_FALSE(Enabled(box, "end_time_down")) << "the range ends at the newest bar";
  for (int i = 0; i < 6; ++i) {
    StepMarket(7, "XAUUSD");
    // The selected end and its bar are read again after each market step, since a step may change
    // the bar or the bars' storage, and an older reference could be stale.
    const KData& bar = *c->GetBar(block->GetSelectEnd());
    EXPECT_EQ(Text(box, "k_close"), kit::Utf8ToW(chart::FormatPrice(bar.close, bar.decimals))) << "tick " << i;
  }
  driver_->Click(box->FindChildByName("bt_hide"));
  // The text is saved after closing, so the comparison covers just the steps taken while the box
  // is closed.
  const std::wstring shown = Text(box, "k_close");
  StepMarket(30, "XAUUSD");
  EXPECT_EQ(Text(box, "k_close"), shown) << "a closed box no longer follows the quotes";
}

}  // namespace
