// The K-line block drawn from known bars: candle geometry and colours by column, the price and
// indicator panes fed by the formula runtime, reference images in both themes, and the input a
// trader uses (crosshair, keys, wheel, pan, pane divider, interval statistics, chart menu).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "base/AppServices.h"
#include "chart/ChartHooks.h"
#include "formula/lang/Indicator.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/runtime/KLineSet.h"
#include "platform/gfx/Image.h"
#include "platform/kit/IToolTip.h"
#include "platform/kit/controls/SMenu.h"
#include "tests/chart/ChartFixture.h"
#include "tests/support/WaitLimit.h"

namespace {

using charttest::ChartTest;
using charttest::WaveBars;

// Drives a real K-line block on a host window and judges it by its canvas pixels, its context and
// the values its panes hold. Open creates the block, hands in the bars and waits for the
// calculation thread; a test then sends mouse or key messages, calls UpdateNow to paint, and reads
// the result. After new bars or a new view, WaitForIndicators has to run before pane outputs are
// current. Some tests install process-wide hooks (tooltip factory, skin images, main window) that
// point at their local objects and clear them before those objects go. Px drops the top byte so
// that pixels compare with plain colours.
gfx::COLORREF Px(const gfx::Surface& s, int x, int y) { return s.GetPixel(x, y) & 0xFFFFFF; }

// The folder is created on each call, which does nothing when it exists, so a picture can be saved
// into a fresh build directory.
std::string OutPath(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(DRAVIK_BINARY_DIR) / "tests" / "chart" / "shots";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// Compares the canvas with the stored reference; a missing reference is written (and named in
// the failure) so that it can be looked at and committed.
void ExpectMatchesReference(const gfx::Surface& canvas, const std::string& name) {
  const std::string ref = std::string(DRAVIK_SOURCE_DIR) + "/tests/chart/ref/" + name;
  auto image = gfx::LoadImageFile(ref);
  if (!image) {
    // The picture goes to the build directory and not to the reference folder, so the next run
    // fails too until it has been copied there.
    gfx::SavePng(canvas, OutPath(name));
    ADD_FAILURE() << "no reference " << ref << "; written to " << OutPath(name);
    return;
  }
  std::string why;
  // The last number grows with the picture: a canvas of 640 by 420 has 268800 pixels, and the
  // division by 500 gives 537.
  if (!gfx::ImagesMatch(canvas, image->frames[0].pixels, 8, canvas.Width() * canvas.Height() / 500, &why)) {
    gfx::SavePng(canvas, OutPath("actual_" + name));
    ADD_FAILURE() << name << ": " << why << " (actual in " << OutPath("actual_" + name) << ")";
  }
}

TEST_F(ChartTest, CandlesSitInTheirColumnsInTheDirectionColour) {
  auto* block = Open(WaveBars(60), 700, 500);
  chart::ChartDisplayOptions options = block->GetDisplayOptions();
  options.topBarMode = 0;  // no trade bar over the first candles
  block->SetDisplayOptions(options);
  block->SavePng(OutPath("candles.png"));
  const gfx::Surface& canvas = block->GetCanvas();
  chart::CChartEx* main = block->GetMainPane();
  const chart::ChartColors& colors = chart::ChartColors::Get();
  int checked = 0;
  // The visible end can lie past the newest bar, because room is kept there, so it is cut to the
  // number of bars before GetBar is asked.
  const int end = std::min(Context()->GetVisibleEnd(), Context()->GetBarCount());
  for (int i = Context()->GetVisibleBegin(); i < end; ++i) {
    const KData& bar = *Context()->GetBar(i);
    const int x = Context()->IndexToX(i);
    // The mean of the open and close rows is inside the body whichever of the two is higher.
    const int yBody = (main->ValueToYClamped(bar.open) + main->ValueToYClamped(bar.close)) / 2;
    // A bar that closes where it opened takes its direction from the previous close; if it equals
    // that too, it counts as rising.
    const bool falling = bar.open > bar.close || (bar.open == bar.close && bar.close < bar.prevClose);
    EXPECT_EQ(Px(canvas, x, yBody), falling ? colors.Down() : colors.Up()) << "bar " << i;
    // The wick in the same column (the extreme bars carry the high and low marks there).
    const int yHigh = main->ValueToYClamped(bar.high);
    const int bodyTop = std::min(main->ValueToYClamped(bar.open), main->ValueToYClamped(bar.close));
    // With fewer than three rows between the high and the body, the middle row could already
    // belong to the body's edge, so such short wicks are not sampled.
    if (bodyTop - yHigh >= 3 && i != main->GetHighIndex()) {
      EXPECT_EQ(Px(canvas, x, (yHigh + bodyTop) / 2), falling ? colors.Down() : colors.Up()) << "wick of bar " << i;
    }
    // h is about half the body's width. With a bar width of 11 it is 4, so the pixel at x + 6 has
    // to show something other than the candle's colour.
    const int h = static_cast<int>(Context()->GetBarWidth() / 2.75);
    EXPECT_NE(Px(canvas, x + h + 2, yBody), falling ? colors.Down() : colors.Up()) << "body width of bar " << i;
    ++checked;
  }
  // Without this count the test would pass if the view were empty and the loop never ran.
  EXPECT_EQ(checked, 60);
  const int lastX = Context()->IndexToX(59);
  EXPECT_LT(lastX, main->GetAxisRect().right - 5 * Context()->GetBarWidth()) << "room is kept after the newest bar";
}

// With several bars to a pixel column each candle is one column from its high to its low in its
// colour; the newest of a column, drawn last, shows whole, its wicks and body in either
// direction, and an older bar of the same column shows where it reaches past the newest.
TEST_F(ChartTest, DenseCandlesAreWholeColumnsFromHighToLow) {
  for (bool falling : {false, true}) {
    std::vector<KData> bars = WaveBars(2000);
    // Bars 1997 and 1998 share the column next to the newest bar's in this window.
    KData& older = bars[1997];
    // The older bar runs against the newer one's direction and reaches from 1.092 to 1.108, past
    // the newer one's 1.095 to 1.105 at both ends. Its colour can therefore be looked for above
    // and below the newer bar.
    older.open = falling ? 1.098 : 1.102;
    older.close = falling ? 1.102 : 1.098;
    older.high = 1.108;
    older.low = 1.092;
    KData& last = bars[1998];
    last.open = falling ? 1.102 : 1.098;
    last.close = falling ? 1.098 : 1.102;
    last.high = 1.105;
    last.low = 1.095;
    last.prevClose = older.close;
    auto* block = Open(bars, 700, 500);
    Context()->SetVisibleCount(2000);
    // 2000 bars in a window 700 pixels wide leave less than a pixel for a bar, which the assertion
    // after the wait confirms.
    Context()->SetVisibleRange(0, 2000);
    WaitForIndicators();
    ASSERT_LT(Context()->GetBarWidth(), 1.0);
    block->SavePng(OutPath("dense_candles.png"));
    chart::CChartEx* main = block->GetMainPane();
    const gfx::COLORREF colour = falling ? chart::ChartColors::Get().Down() : chart::ChartColors::Get().Up();
    const int x = Context()->IndexToX(1998);
    // These two assertions guard the premise: bars 1997 and 1998 share a column and 1999 has
    // another. If the layout changes, the test stops here instead of reporting puzzling pixel
    // counts.
    ASSERT_EQ(Context()->IndexToX(1997), x);
    ASSERT_NE(Context()->IndexToX(1999), x);
    const int yHigh = main->ValueToYClamped(last.high), yLow = main->ValueToYClamped(last.low);
    ASSERT_GT(yLow - yHigh, 20);
    int other = 0;
    for (int y = yHigh; y <= yLow; ++y) other += Px(block->GetCanvas(), x, y) != colour;
    // Two odd pixels are tolerated; since yLow - yHigh is above 20, at least 22 rows were
    // compared.
    EXPECT_LE(other, 2) << (falling ? "falling" : "rising") << ": pixels of the column from high to low not in the bar's colour";
    const gfx::COLORREF olderColour = falling ? chart::ChartColors::Get().Up() : chart::ChartColors::Get().Down();
    int outside = 0, shown = 0;
    // Walks the older bar's rows but leaves out the newer bar's range and one row beyond each end
    // of it, where rounding could give the pixel to either bar.
    for (int y = main->ValueToYClamped(older.high); y <= main->ValueToYClamped(older.low); ++y)
      if (y < yHigh - 1 || y > yLow + 1) {
        ++outside;
        shown += Px(block->GetCanvas(), x, y) == olderColour;
      }
    ASSERT_GT(outside, 10);
    EXPECT_GE(shown, outside - 2) << (falling ? "falling" : "rising") << ": the older bar is hidden past the newest";
  }
}

TEST_F(ChartTest, TwoChartsOfOneInstrumentAndPeriodDrawTheirOwnLines) {
  // The main chart and the order dialog's small chart of one instrument and period, their bars
  // a price level apart (the small chart's were loaded at another moment).
  auto* main = Open(WaveBars(60, 1765500000, 1.1), 800, 600);
  win::HWND otherHost = win::CreateWindowEx(0, "", "small", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 400, 300, nullptr);
  auto owned = std::make_unique<chart::CBlockKLine>(false, &http_, &quotes_);
  chart::CBlockKLine& small = *owned;
  short mode = 0;
  int panes = 2;
  small.SetDisplayOptions(chart::PresetOptions("BlockTrialKLine", &mode, &panes));
  small.SetChartMode(mode);
  small.Create(otherHost, gfx::CRect(0, 0, 400, 300));
  small.SetPeriod(2);
  small.SetGoods(goods_->GetId());
  small.GetKLineContext()->SetBars(WaveBars(60, 1765500000, 2.2));
  // WaitForIndicators watches block_ alone, so this waits for the panes of both charts. It gives
  // up at the deadline without failing; the assertions that follow then show what is missing.
  auto settled = [&] {
    const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    while (std::chrono::steady_clock::now() < end) {
      win::PumpPendingMessages();
      bool busy = false;
      for (auto* block : {main, &small})
        for (chart::CChartEx* p : block->GetPanes()) busy |= p->IsCalculating();
      if (!busy) break;
      std::this_thread::yield();
    }
    win::PumpPendingMessages();
  };
  settled();

  // A tick reaches both charts at once: both ask again, one after the other, while the
  // calculation thread is still busy with earlier work.
  CKLineSet busyWork;
  // 200000 bars keep the calculation thread occupied long enough for both charts' requests to be
  // pending together, which is when their inputs could be confused.
  busyWork.Resize(200000);
  for (int i = 0; i < 200000; ++i) {
    KLineBar bar{};
    bar.time = 1765500000 + i * 60;
    bar.open = bar.high = bar.low = bar.close = 1 + (i % 7) * 0.01;
    busyWork.SetBar(i, bar);
  }
  const int busyId = CTechnique::GetInstance()->SetData("MA", &busyWork, nullptr, nullptr, DataKey{}, 0, 2, &busyWork,
                                                        0, 200000);
  auto owner = std::make_shared<int>(0);
  // This result is of no interest, hence the null callbacks; the call is there to occupy the
  // thread before the two Recalculate calls.
  CTechnique::GetInstance()->Calc(busyId, main->GetPanes()[0]->GetIndicator(), owner, 1, nullptr, nullptr, nullptr);
  main->GetPanes()[0]->Recalculate();
  small.GetPanes()[0]->Recalculate();
  settled();
  CTechnique::GetInstance()->ReleaseData(busyId);

  double mainMa = 0, smallMa = 0;
  ASSERT_TRUE(main->GetPanes()[0]->GetOutputValue("MA1", 59, &mainMa));
  ASSERT_TRUE(small.GetPanes()[0]->GetOutputValue("MA1", 59, &smallMa));
  // The closes of WaveBars stay within 0.012 of their base, so an average of them is well inside
  // 0.05 of 1.1 or 2.2, and a line computed from the other chart's bars misses by about 1.1.
  EXPECT_NEAR(mainMa, 1.1, 0.05) << "the main chart's line follows the other chart's bars";
  EXPECT_NEAR(smallMa, 2.2, 0.05) << "the small chart's line follows the other chart's bars";
  // The block goes before the window it was created in, the same order as in the fixture's
  // TearDown.
  owned.reset();
  win::DestroyWindow(otherHost);
}

TEST_F(ChartTest, PanesShowTheIndicatorsTheRuntimeComputed) {
  auto* block = Open(WaveBars(80), 800, 600);
  ASSERT_EQ(block->GetPanes().size(), 2u);
  chart::CChartEx* main = block->GetPanes()[0];
  chart::CChartEx* macd = block->GetPanes()[1];
  EXPECT_EQ(main->GetIndicatorName(), L"MA");
  EXPECT_EQ(macd->GetIndicatorName(), L"MACD");
  double ma1 = 0;
  ASSERT_TRUE(main->GetOutputValue("MA1", 79, &ma1)) << "the main pane's MA arrived";
  double sum = 0;
  // MA1 at bar 79 has to be the mean of the five closes of bars 75 to 79, worked out here without
  // the formula runtime.
  for (int i = 75; i < 80; ++i) sum += Context()->GetClose(i);
  EXPECT_NEAR(ma1, sum / 5, 1e-5);
  double diff = 0;
  ASSERT_TRUE(macd->GetOutputValue("DIFF", 79, &diff));
  // The pane's scale must have some height and must enclose the last DIFF value, which shows that
  // it was fitted to the result.
  EXPECT_GT(macd->GetIndicatorMax(), macd->GetIndicatorMin());
  EXPECT_LE(macd->GetIndicatorMin(), diff);
  EXPECT_GE(macd->GetIndicatorMax(), diff);

  // The MACD sticks are drawn in the up and down colours in the lower pane.
  const gfx::Surface& canvas = block->GetCanvas();
  const gfx::CRect r = macd->GetAxisRect();
  int up = 0, down = 0;
  // Scans the column of each visible bar through the lower pane and counts both colours. The limit
  // of 80 keeps the scan off the empty room after the newest bar.
  for (int i = Context()->GetVisibleBegin(); i < std::min(Context()->GetVisibleEnd(), 80); ++i) {
    const int x = Context()->IndexToX(i);
    for (int y = r.top + 1; y < r.bottom; ++y) {
      up += Px(canvas, x, y) == chart::ChartColors::Get().Up();
      down += Px(canvas, x, y) == chart::ChartColors::Get().Down();
    }
  }
  EXPECT_GT(up, 0);
  EXPECT_GT(down, 0);
  std::vector<std::wstring> labels;
  main->GetLineLabels(labels, 79);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels[0].substr(0, 4), L"MA1=");
}

TEST_F(ChartTest, ReferenceImagesInBothThemes) {
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme));
    // The colours are reloaded after the theme has been switched, so that the chart opened below
    // paints with the new ones.
    chart::ChartColors::Get().Reload();
    EXPECT_EQ(chart::ChartColors::Get().IsDark(), std::string(theme) == "black");
    auto* block = Open(WaveBars(90), 640, 420);
    // The crosshair on bar 60 with its tips.
    Key(win::VK_HOME);
    // Home puts the crosshair on the first visible bar, a known start from which each right arrow
    // moves it on by one bar.
    for (int i = 0; i < 60; ++i) Key(win::VK_RIGHT);
    block->UpdateNow();
    block->SavePng(OutPath(std::string("chart_") + theme + ".png"));
    ExpectMatchesReference(block->GetCanvas(), std::string("chart_") + theme + ".png");
  }
}

TEST_F(ChartTest, MouseMovesRepaintOnlyTheOverlay) {
  auto* block = Open(WaveBars(60), 700, 500);
  // The double click brings up the crosshair. It is painted before the count is taken, so that a
  // full repaint caused by the click is not blamed on the moves.
  Mouse(win::WM_LBUTTONDBLCLK, 300, 200);
  block->UpdateNow();
  const int full = block->FullPaintCount();
  // x takes the twelve values 100, 125 and so on up to 375. UpdateNow after each move keeps
  // several moves from merging into one paint, and at least ten overlay paints are expected; the
  // last x also fixes the crosshair bar checked below.
  for (int x = 100; x < 400; x += 25) {
    Mouse(win::WM_MOUSEMOVE, x, 220);
    block->UpdateNow();
  }
  EXPECT_EQ(block->FullPaintCount(), full) << "the static chart is kept while the crosshair moves";
  EXPECT_GE(block->OverlayPaintCount(), 10);
  EXPECT_EQ(Context()->GetCrossIndex(), Context()->XToIndex(375));
}

TEST_F(ChartTest, KeysMoveTheCrosshairZoomAndEscape) {
  auto* block = Open(WaveBars(200), 700, 500);
  Context()->SetVisibleCount(100);
  // The view starts at bar 100 of 200, which leaves older bars to scroll to when the crosshair
  // steps past the left edge.
  Context()->SetVisibleRange(100, 200);
  Key(win::VK_LEFT);
  EXPECT_EQ(Context()->GetShowPrice(), 1);
  EXPECT_EQ(Context()->GetCrossIndex(), 199) << "the first left arrow picks the newest bar";
  Key(win::VK_LEFT);
  EXPECT_EQ(Context()->GetCrossIndex(), 198);
  Key(win::VK_HOME);
  EXPECT_EQ(Context()->GetCrossIndex(), 100);
  Key(win::VK_LEFT);
  EXPECT_EQ(Context()->GetCrossIndex(), 99) << "leaving the view scrolls it";
  EXPECT_EQ(Context()->GetVisibleBegin(), 99);
  Key(win::VK_UP);
  // The counts fit whole-number steps of two thirds and three halves: 100 * 2 / 3 is 66 and 66 * 3
  // / 2 is 99. One step in and one step out by key therefore does not restore the first count.
  EXPECT_EQ(Context()->GetVisibleCount(), 66) << "up zooms in";
  Key(win::VK_DOWN);
  EXPECT_EQ(Context()->GetVisibleCount(), 99) << "down zooms out";
  Key(win::VK_ESCAPE);
  EXPECT_EQ(Context()->GetShowPrice(), 0);

  int forwarded = 0;
  // A key the block does not use itself goes to its parent as WM_CHART_UNHANDLED_KEY with the key
  // code in wParam. The subclass on the host window notes that code and passes the message on.
  win::SetWindowSubclass(host_, [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l, win::UINT_PTR) {
    if (m == chart::WM_CHART_UNHANDLED_KEY) forwarded = static_cast<int>(w);
    return win::DefSubclassProc(h, m, w, l);
  }, 1);
  Key(win::VK_NEXT);
  EXPECT_EQ(forwarded, static_cast<int>(win::VK_DOWN)) << "page down goes to the parent as down";
  (void)block;
}

TEST_F(ChartTest, WheelZoomsAndDraggingAnIndicatorPanePans) {
  auto* block = Open(WaveBars(300), 700, 500);
  const int count = Context()->GetVisibleCount();
  win::SendMessage(block->GetHwnd(), win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, 120), win::MAKELPARAM(300, 200));
  EXPECT_LT(Context()->GetVisibleCount(), count);
  // The wheel turn is a signed 16-bit value in the high word, so -120 is cast to an unsigned
  // 16-bit number before it is packed.
  win::SendMessage(block->GetHwnd(), win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, static_cast<uint16_t>(-120)),
                   win::MAKELPARAM(300, 200));
  EXPECT_EQ(Context()->GetVisibleCount(), count);

  const int end = Context()->GetVisibleEnd();
  // The drag starts in the lower pane because a drag in the main pane selects a range of bars
  // instead of panning.
  const int y = block->GetPanes()[1]->GetAxisRect().top + 20;
  // Ten bars and a little to the right of the pressed bar's column.
  const int to = Context()->IndexToX(Context()->XToIndex(400) + 10) + 2;
  Mouse(win::WM_LBUTTONDOWN, 400, y, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, to, y, win::MK_LBUTTON);
  Mouse(win::WM_LBUTTONUP, to, y);
  // The pan goes by whole bars: ten columns to the right take ten off the visible end, and the 2
  // extra pixels add nothing.
  EXPECT_EQ(Context()->GetVisibleEnd(), end - 10) << "dragging right shows older bars";
  EXPECT_EQ(Context()->GetVisibleCount(), count);
}

TEST_F(ChartTest, DraggingTheDividerReweighsOnlyItsTwoPanes) {
  auto* block = Open(WaveBars(60), 700, 520);
  block->SetPaneCount(3);
  ASSERT_EQ(block->GetPanes().size(), 3u);
  chart::CChartEx* upper = block->GetPanes()[0];
  chart::CChartEx* lower = block->GetPanes()[1];
  const int third = block->GetPanes()[2]->GetWeight();
  // The divider is the single row at the upper pane's bottom edge, so the lower pane starts one
  // row below it, as checked after the drag.
  const int divider = upper->GetRect().bottom;
  Mouse(win::WM_LBUTTONDOWN, 200, divider, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, 200, divider - 60, win::MK_LBUTTON);
  Mouse(win::WM_LBUTTONUP, 200, divider - 60);
  EXPECT_EQ(upper->GetRect().bottom, divider - 60);
  EXPECT_EQ(lower->GetRect().top, divider - 60 + 1);
  EXPECT_LT(upper->GetWeight(), 30);
  EXPECT_GT(lower->GetWeight(), 10);
  EXPECT_EQ(block->GetPanes()[2]->GetWeight(), third) << "the other pane keeps its weight";
}

TEST_F(ChartTest, IntervalStatisticsIncludeTheEndBar) {
  auto bars = WaveBars(40);
  bars[12].high = 9.0;  // only the end bar holds this high
  bars[12].low = 0.5;
  auto* block = Open(bars, 700, 500);
  // The end is set before the begin because a begin is checked against the end: with the end at
  // 12, a begin at 13 is refused.
  ASSERT_TRUE(block->SetSelectEnd(12));
  ASSERT_TRUE(block->SetSelectBegin(10));
  EXPECT_EQ(block->GetSelectHighText().text, L"9.00000");
  EXPECT_EQ(block->GetSelectLowText().text, L"0.50000");
  // The change runs from the close of the first bar to the close of the last, but is divided by
  // the previous close of the first bar. That divisor is what is set to 0 further down.
  const double change = (bars[12].close - bars[10].close) * 100 / bars[10].prevClose;
  wchar_t expected[32];
  std::swprintf(expected, 32, L"%.2f%%", change);
  EXPECT_EQ(block->GetSelectChangeText().text, expected);
  EXPECT_FALSE(block->SetSelectBegin(13)) << "a start after the end is refused";

  bars[10].prevClose = 0;
  Context()->SetBars(bars);
  // The interval is chosen anew after the bars have been replaced, again with the end first.
  ASSERT_TRUE(block->SetSelectEnd(12));
  ASSERT_TRUE(block->SetSelectBegin(10));
  EXPECT_EQ(block->GetSelectChangeText().text, L"--") << "no division by a zero previous close";
  EXPECT_EQ(block->GetSelectAmplitudeText().text, L"--");
}

TEST_F(ChartTest, DraggingARangeAndChoosingZoomShowsExactlyThoseBars) {
  auto* block = Open(WaveBars(120), 800, 500);
  const int y = block->GetMainPane()->GetAxisRect().top + 100;
  const int first = Context()->GetVisibleBegin() + 10;
  const int x10 = Context()->IndexToX(first), x19 = Context()->IndexToX(first + 9);
  const win::HWND hwnd = block->GetHwnd();
  // The moves and the release are queued before the press is sent, because the press does not
  // return until the button is up; the band takes them from the queue while it runs. Sent after
  // the press, they would come too late.
  win::PostMessage(hwnd, win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM((x10 + x19) / 2, y + 10));
  win::PostMessage(hwnd, win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(x19, y + 20));
  win::PostMessage(hwnd, win::WM_LBUTTONUP, 0, win::MAKELPARAM(x19, y + 20));
  // The menu opens while the press below is still being handled, so the choice is made from a
  // deferred call. It puts itself off again until a popup exists and then clicks the item with id
  // 111; being a named std::function lets it refer to itself.
  std::function<void()> choose = [&] {
    if (kit::SHostWnd* popup = kit::SMenu::GetActivePopup()) driver_->Click(popup->FindChildByID(111));
    else driver_->RunLater(choose);
  };
  driver_->RunLater(choose);
  Mouse(win::WM_LBUTTONDOWN, x10, y, win::MK_LBUTTON);  // the band runs until the button is up
  EXPECT_EQ(Context()->GetVisibleBegin(), first);
  // The visible end is exclusive: the band covers bars first to first + 9, so the end is first +
  // 10 and ten bars are shown.
  EXPECT_EQ(Context()->GetVisibleEnd(), first + 10);
  EXPECT_EQ(Context()->GetVisibleCount(), 10);

  // A press that ends within a bar opens no menu and changes nothing.
  const int x = Context()->IndexToX(first + 2);
  // The release lies one pixel from the press, within the same bar. It is queued first here as
  // well, or the press would wait for it.
  win::PostMessage(hwnd, win::WM_LBUTTONUP, 0, win::MAKELPARAM(x + 1, y));
  Mouse(win::WM_LBUTTONDOWN, x, y, win::MK_LBUTTON);
  EXPECT_EQ(Context()->GetVisibleCount(), 10);
}

TEST_F(ChartTest, ChartMenuShowsPanesAndPeriodAndAppliesChoices) {
  auto* block = Open(WaveBars(60), 700, 500);
  kit::SMenu menu;
  const gfx::CPoint inMain(200, 200);
  ASSERT_TRUE(block->BuildChartMenu(menu, inMain));
  ASSERT_NE(menu.FindItem(32), nullptr);
  EXPECT_TRUE(menu.FindItem(32)->checked) << "two panes shown";
  // The period items stand 41 above the period they select: 43 is period 2 and 49 is period 8. By
  // that rule 50 would be period 9, the week, but as a command it leaves the period alone.
  EXPECT_TRUE(menu.FindItem(43)->checked) << "one minute";
  EXPECT_TRUE(menu.FindItem(5)->disabled) << "no alerts for the instrument";
  EXPECT_FALSE(block->BuildChartMenu(menu, gfx::CPoint(690, 200))) << "the label column is not a pane's plot";
  block->OnChartMenuCommand(31);
  EXPECT_EQ(block->GetPanes().size(), 1u);
  block->OnChartMenuCommand(49);
  EXPECT_EQ(Context()->GetPeriod(), 8);
  block->OnChartMenuCommand(50);
  EXPECT_EQ(Context()->GetPeriod(), 8) << "week is not a menu command";
}

TEST_F(ChartTest, AScrollCalculatesTheIndicatorsAgain) {
  // A formula that marks the first visible bar with 1 and the last with 2.
  CIndicatorManager* catalog = CIndicatorManager::GetInstance();
  // The catalogue is one object for the whole program, so the formula is added only if an earlier
  // run of this test in the same process has not done so.
  if (!catalog->FindIndicator("VIEWEDGE", false)) {
    auto* edge = new CPZIndicator();
    edge->SetNameAndFormula("VIEWEDGE", "E:DISPSTATUS;");
    ASSERT_TRUE(catalog->AddIndicator(edge, false));
  }
  auto* block = Open(WaveBars(120), 700, 500);
  chart::CChartEx* pane = block->GetPanes()[1];
  pane->SetIndicator(L"VIEWEDGE");
  WaitForIndicators();
  const int first = Context()->GetVisibleBegin();
  // The view is moved five bars to the left below, so there must be enough older bars in front of
  // it.
  ASSERT_GT(first, 10);
  double v = 0;
  ASSERT_TRUE(pane->GetOutputValue("E", first, &v));
  EXPECT_EQ(v, 1);
  // Both ends move by five, so the number of visible bars stays the same and the scroll alone is
  // the reason to calculate again.
  Context()->SetVisibleRange(first - 5, Context()->GetVisibleEnd() - 5);
  WaitForIndicators();
  ASSERT_TRUE(pane->GetOutputValue("E", first - 5, &v));
  EXPECT_EQ(v, 1) << "the new first visible bar";
  // The bar that used to be first is now inside the view. A 1 here would mean that the old result
  // was still being shown.
  ASSERT_TRUE(pane->GetOutputValue("E", first, &v));
  EXPECT_EQ(v, 0);
}

// A result that has arrived is painted only once the pane has fitted its scale to it: the
// lines and the values in the head bar never belong to different results.
TEST_F(ChartTest, AResultIsShownOnlyWithTheScaleFittedToIt) {
  auto* block = Open(WaveBars(90), 640, 420);
  chart::CChartEx* macd = block->GetPanes()[1];
  double before = 0;
  ASSERT_TRUE(macd->GetOutputValue("DIFF", 80, &before));

  // Prices ten times higher: a DIFF ten times larger. A last task on the calculation thread tells
  // when the pane's answer has arrived; no message is pumped until then.
  std::vector<KData> higher = WaveBars(90);
  // DIFF is the difference of two moving averages of the close, so multiplying the prices by ten
  // multiplies it by ten as well, which tells the old result from the new one.
  for (KData& b : higher)
    for (double* price : {&b.open, &b.high, &b.low, &b.close, &b.prevClose}) *price *= 10;
  Context()->SetBars(higher);
  ASSERT_TRUE(macd->IsCalculating());
  CKLineSet marker;
  // The marker has just three bars; its result does not matter, only the moment it is finished,
  // after the pane's own request made before it.
  marker.Resize(3);
  const int markerId =
      CTechnique::GetInstance()->SetData("MA", &marker, nullptr, nullptr, DataKey{}, 0, 2, &marker, 0, 3);
  auto owner = std::make_shared<int>(0);
  // The flag is atomic because the calculation thread may set it while this thread reads it, and
  // shared so that a late callback still finds it. Both the result and the error callback set it,
  // so a failed marker ends the wait too.
  auto arrived = std::make_shared<std::atomic<bool>>(false);
  CTechnique::GetInstance()->Calc(
      markerId, macd->GetIndicator(), owner, 1, nullptr, [arrived](int, const CResultSet*) { *arrived = true; },
      [arrived](int, const std::string&) { *arrived = true; });
  const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
  while (!*arrived && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  ASSERT_TRUE(*arrived);
  double shown = 0;
  ASSERT_TRUE(macd->GetOutputValue("DIFF", 80, &shown));
  // Exact equality is meant: the pane has to go on serving the old number, not one close to it. It
  // also still counts as calculating until the new result is taken over.
  EXPECT_EQ(shown, before) << "the new lines wait for their scale";
  EXPECT_TRUE(macd->IsCalculating());

  WaitForIndicators();
  CTechnique::GetInstance()->ReleaseData(markerId);
  double after = 0;
  ASSERT_TRUE(macd->GetOutputValue("DIFF", 80, &after));
  // The tolerance is one percent of the old value, which is a tenth of a percent of the expected
  // one.
  EXPECT_NEAR(after, before * 10, std::fabs(before) * 0.01);
  const gfx::CRect& r = macd->GetAxisRect();
  // The top row stands for the larger value, so DIFF has to lie at or below the top row's value
  // and at or above the bottom row's.
  EXPECT_LE(after, macd->YToValue(r.top));
  EXPECT_GE(after, macd->YToValue(r.bottom));
}

TEST_F(ChartTest, PositionMarkersSelectAndCloseThroughTheMainWindow) {
  int64_t closed = 0;
  win::LPARAM closeParam = 0;
  win::HWND main = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                       [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                         if (m == chart::WM_CLOSE_POSITION) {
                                           // wParam carries a pointer to an id on the heap, and
                                           // whoever handles the message owns it. The id is copied
                                           // out before it is deleted.
                                           auto* id = reinterpret_cast<int64_t*>(w);
                                           closed = *id;
                                           delete id;
                                           closeParam = l;
                                         }
                                         return win::DefWindowProc(h, m, w, l);
                                       });
  AppServices::SetMainHwnd(main);
  auto* block = Open(WaveBars(60), 700, 500);
  chart::ChartPosition mine{11, 100, "TEST", "1.10000", "1", L"Buy | 0.10 lot | +12.00"};
  chart::ChartPosition other{12, 200, "OTHER", "1.10000", "2", L"Sell"};
  block->UpdatePositionMarks({mine, other});
  EXPECT_EQ(block->PositionMarkCount(), 1u) << "positions of other instruments are not marked";
  block->UpdateNow();
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  const int y = block->GetMainPane()->ValueToY(1.1);
  Mouse(win::WM_LBUTTONDOWN, plot.left + 20, y, win::MK_LBUTTON);
  EXPECT_EQ(block->SelectedPosition(), 11);
  // The close button belongs to the selected state, so the chart is painted once more before the
  // button's rectangle is read.
  block->UpdateNow();
  const gfx::CRect button = block->MarkButtonRect(11);
  ASSERT_FALSE(button.IsRectEmpty()) << "a selected marker shows its close button";
  Mouse(win::WM_LBUTTONDOWN, (button.left + button.right) / 2, (button.top + button.bottom) / 2, win::MK_LBUTTON);
  // Pumping lets a posted close request reach the main window's procedure before the captured
  // values are checked.
  win::PumpPendingMessages();
  EXPECT_EQ(closed, 11);
  EXPECT_EQ(closeParam, 1) << "closing from the chart always passes 1";
  // A press on an empty part of the plot runs the selection band until the button is up, so the
  // release is queued beforehand.
  win::PostMessage(block->GetHwnd(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(plot.left + 300, plot.top + 30));
  Mouse(win::WM_LBUTTONDOWN, plot.left + 300, plot.top + 30, win::MK_LBUTTON);
  EXPECT_EQ(block->SelectedPosition(), -1) << "a press away from every marker deselects";
  block->UpdatePositionMarks({other});
  EXPECT_EQ(block->PositionMarkCount(), 0u);
  // The program-wide handle is cleared before the window is destroyed, so that nothing later sends
  // to a dead window.
  AppServices::SetMainHwnd(nullptr);
  win::DestroyWindow(main);
}

// What the block asks of its tooltip.
struct RecordingTip : kit::IToolTip, kit::IToolTipFactory {
  win::BOOL PreTranslateMessage(win::MSG*) override { return win::FALSE; }
  // Keeps the latest text and rectangle, so a test can ask after each mouse move what the tooltip
  // would show and where.
  void UpdateTip(const kit::TIPID&, const kit::CRect& rc, const std::wstring& t, int) override {
    text = t;
    area = rc;
  }
  void ClearTip() override { text = L"<none>"; }
  void RelayEvent(const win::MSG*) override { ++relayed; }
  // The recorder is its own factory and returns itself, so DestroyToolTip must not delete it: the
  // test's shared pointer owns it.
  kit::IToolTip* CreateToolTip(win::HWND) override { return this; }
  void DestroyToolTip(kit::IToolTip*) override {}
  // The marker text tells a cleared or never shown tooltip apart from one with an empty text.
  std::wstring text = L"<none>";
  kit::CRect area;
  int relayed = 0;
};

// A chart with one buy position of TEST at 1.1, its marker drawn.
class MarkerTest : public charttest::ChartTest {
 protected:
  // Paints after the position is set, so that the marker is on the canvas before a test looks for
  // it or points at it.
  chart::CBlockKLine* OpenWithPosition() {
    auto* block = Open(WaveBars(60), 700, 500);
    block->UpdatePositionMarks({chart::ChartPosition{11, 100, "TEST", "1.10000", "1", L"Buy | 0.10 lot | +12.00"}});
    block->UpdateNow();
    return block;
  }
};

TEST_F(MarkerTest, AMarkerTellsWhatItIsInATooltip) {
  auto tips = std::make_shared<RecordingTip>();
  // The factory is installed before the block is opened, so that the block gets the recorder as
  // its tooltip.
  kit::SApplication::Get().SetToolTipFactory(tips);
  auto* block = OpenWithPosition();
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  const int y = block->GetMainPane()->ValueToY(1.1);
  const struct {
    const char* name;
    int x, y;
    std::wstring tip;
  } unselected[] = {
      {"over the marker", plot.left + 20, y, L"Buy | 0.10 lot | +12.00"},
      {"along its line", plot.left + 300, y + 1, L"Buy | 0.10 lot | +12.00"},
      {"away from it", plot.left + 300, y + 40, L"<none>"},
  };
  for (const auto& c : unselected) {
    Mouse(win::WM_MOUSEMOVE, c.x, c.y);
    EXPECT_EQ(tips->text, c.tip) << c.name;
  }
  EXPECT_GT(tips->relayed, 0) << "the tooltip hears the mouse";
  Mouse(win::WM_LBUTTONDOWN, plot.left + 20, y, win::MK_LBUTTON);
  block->UpdateNow();
  const gfx::CRect button = block->MarkButtonRect(11);
  ASSERT_FALSE(button.IsRectEmpty());
  Mouse(win::WM_MOUSEMOVE, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
  EXPECT_EQ(tips->text, kit::SApplication::Get().Translate(L"3_52")) << "the close button names itself";
  EXPECT_EQ(tips->area, kit::CRect(button.left, button.top, button.right, button.bottom));
  // The block goes while the recorder it was given still exists. Left to TearDown, it would be
  // destroyed after tips has gone out of scope.
  block_.reset();
  kit::SApplication::Get().SetToolTipFactory(nullptr);
}

TEST_F(MarkerTest, MarkersAreDrawnWithTheSkinsArtwork) {
  // A skin whose buy tag is a plain green picture.
  gfx::Surface tag(24, 24, gfx::PixelFormat::Argb32);
  tag.Fill(gfx::RGB(10, 200, 10));
  // The hook hands out the address of the local picture for one name and null for the others, so
  // it has to be cleared before the test ends.
  chart::ChartHooks::Get().image = [&](const std::string& name) { return name == "k_tip_buy" ? &tag : nullptr; };
  auto* block = OpenWithPosition();
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  const int y = block->GetMainPane()->ValueToY(1.1);
  auto green = [&](const gfx::CRect& r) {
    int n = 0;
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) n += (block->GetCanvas().GetPixel(px, py) & 0xFFFFFF) == gfx::RGB(10, 200, 10);
    return n;
  };
  // The tag starts 16 pixels from the plot's left edge and is centred on the price row;
  // unselected, all 576 pixels of that square are the picture's green.
  EXPECT_EQ(green(gfx::CRect(plot.left + 16, y - 12, plot.left + 40, y + 12)), 24 * 24) << "the tag at its own size";
  Mouse(win::WM_LBUTTONDOWN, plot.left + 20, y, win::MK_LBUTTON);
  block->UpdateNow();
  // Selected, the tag stretches under the label; the text stands over it.
  const gfx::CRect button = block->MarkButtonRect(11);
  ASSERT_FALSE(button.IsRectEmpty());
  // The label's text hides part of the stretched green, so the check asks just for more green than
  // the 576 pixels of the tag at its own size.
  EXPECT_GT(green(gfx::CRect(plot.left + 16, y - 12, button.left - 8, y + 12)), 24 * 24);
  chart::ChartHooks::Get().image = nullptr;
}

// Which way the white arrow in the 24-pixel square points: 1 up, -1 down, 0 none; read from the
// widths of its top and bottom rows.
int ArrowWay(const gfx::Surface& s, const gfx::CRect& square) {
  // top keeps the white count of the first row that has any, bottom that of the last. With 2 white
  // pixels in the first such row and 10 in the last, the arrow widens downwards and the answer is
  // 1. No white at all, or equal rows, gives 0. A margin of 4 pixels around the square is left
  // out.
  int top = -1, bottom = -1;
  for (int y = square.top + 4; y < square.bottom - 4; ++y) {
    int white = 0;
    for (int x = square.left + 4; x < square.left + 20; ++x) {
      const gfx::COLORREF c = Px(s, x, y);
      // All three channels must be above 220, so tinted pixels on the arrow's soft edge do not
      // count.
      white += gfx::GetRValue(c) > 220 && gfx::GetGValue(c) > 220 && gfx::GetBValue(c) > 220;
    }
    if (white == 0) continue;
    if (top < 0) top = white;
    bottom = white;
  }
  return top < 0 || top == bottom ? 0 : top < bottom ? 1 : -1;
}

// The marker tags point the trade's way: a quick trade's up (buyType 2) and a buy position's
// (type "1") tags show an arrow up, the others an arrow down. Their colours are the chart's for
// the direction: green for a quick trade up, red for one down, and for positions the red the chart
// gives direction 1 (a buy) and the green of direction 2; a skin without the pictures draws its
// tags in those colours.
TEST_F(MarkerTest, TagsPointTheTradesWayInItsColour) {
  // The pictures are kept in a map for the whole test because the hook returns pointers into it.
  std::map<std::string, gfx::Surface> skin;
  for (const char* name : {"c_r_bg", "c_g_bg", "k_tip_buy", "k_tip_sell"}) {
    auto image = gfx::LoadImageFile(std::string(DRAVIK_SOURCE_DIR) + "/skin/image/" + name + ".png");
    ASSERT_TRUE(image) << name;
    skin.emplace(name, std::move(image->frames[0].pixels));
  }
  const chart::ChartColors& colors = chart::ChartColors::Get();
  const struct {
    const char* name;
    bool quick;
    int direction;  // a quick trade's buyType, or a position's type
    bool skinned;
    int way;
    gfx::COLORREF color;
  } cases[] = {
      {"a quick trade down", true, 1, true, -1, gfx::RGB(0xEF, 0x53, 0x50)},
      {"a quick trade up", true, 2, true, 1, gfx::RGB(0x26, 0xA6, 0x9A)},
      {"a buy position", false, 1, true, 1, gfx::RGB(0xEF, 0x53, 0x50)},
      {"a sell position", false, 2, true, -1, gfx::RGB(0x26, 0xA6, 0x9A)},
      {"a quick trade down, no skin", true, 1, false, 0, colors.Down()},
      {"a quick trade up, no skin", true, 2, false, 0, colors.Up()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed before Open so that the new block already paints with this case's artwork; the
    // cases without a skin get null for each name.
    chart::ChartHooks::Get().image = [&](const std::string& name) -> const gfx::Surface* {
      auto it = skin.find(name);
      return c.skinned && it != skin.end() ? &it->second : nullptr;
    };
    auto* block = Open(WaveBars(60), 700, 500, c.quick ? "QuickKLine" : "BlockKLine");
    gfx::CRect square;
    if (c.quick) {
      chart::ChartQuickPosition p;
      p.id = 9;
      p.contract = "TEST";
      p.createPrice = 1.1;
      // Bar 40 of the one-minute series, in milliseconds: 1765500000 plus 2400 seconds, times
      // 1000.
      p.createTime = (1765500000LL + 40 * 60) * 1000;
      p.amount = "50";
      p.buyType = c.direction;
      p.aboutClose = true;  // its tag drawn whole
      block->UpdateQuickPositionMarks({p});
      WaitForIndicators();
      block->UpdateNow();
      ASSERT_EQ(block->QuickAreas().size(), 1u);
      const gfx::CRect tag = block->QuickAreas()[0].tag;
      ASSERT_GE(tag.Width(), 40);
      const int cy = (tag.top + tag.bottom) / 2;
      // The arrow is looked for in the leftmost 24 pixels of the tag, in a square centred on its
      // height.
      square = gfx::CRect(tag.left, cy - 12, tag.left + 24, cy + 12);
    } else {
      block->UpdatePositionMarks({chart::ChartPosition{11, 100, "TEST", "1.10000", std::to_string(c.direction), L"x"}});
      block->UpdateNow();
      const int left = block->GetMainPane()->GetAxisRect().left + 16, y = block->GetMainPane()->ValueToY(1.1);
      square = gfx::CRect(left, y - 12, left + 24, y + 12);
    }
    const gfx::Surface& canvas = block->GetCanvas();
    EXPECT_EQ(ArrowWay(canvas, square), c.way) << "1 points up, -1 down";
    // Sampled 2 pixels from the left edge, in the margin that ArrowWay leaves out, so that the
    // arrow is not hit and the tag's own colour is read.
    EXPECT_EQ(Px(canvas, square.left + 2, (square.top + square.bottom) / 2), c.color);
  }
  chart::ChartHooks::Get().image = nullptr;
}

TEST_F(ChartTest, QuickPositionWithoutStopsKeepsThePriceRange) {
  auto* block = Open(WaveBars(60), 700, 500, "QuickKLine");
  // The lower limit is read before the position is added, as the value that must survive it; only
  // the upper limit may move, to take in 1.2.
  const double min = block->GetMainPane()->GetPriceMin();
  chart::ChartQuickPosition p;
  p.id = 7;
  p.contract = "TEST";
  p.createPrice = 1.1;
  p.createTime = 1765500000000;  // milliseconds
  p.stopProfitPrice = 1.2;       // no stop-loss
  block->UpdateQuickPositionMarks({p});
  WaitForIndicators();
  EXPECT_NEAR(block->GetMainPane()->GetPriceMin(), min, 1e-9) << "no stop-loss must not pull the range to 0";
  EXPECT_GE(block->GetMainPane()->GetPriceMax(), 1.2) << "the take-profit line stays inside the plot";
}

// A quick-trade position on the mini chart: its stop-loss and take-profit stand as named tags at
// the plot's left edge with their lines, its opening as a dot that grows into the labelled tag
// when chosen; a press on any part chooses it, a second press or a miss lets it go.
TEST_F(MarkerTest, QuickTradeLevelsAreNamedTagsThatChooseThePosition) {
  auto tips = std::make_shared<RecordingTip>();
  kit::SApplication::Get().SetToolTipFactory(tips);
  auto* block = Open(WaveBars(60), 700, 500, "QuickKLine");
  chart::ChartQuickPosition p;
  p.id = 9;
  p.contract = "TEST";
  p.createPrice = 1.1;
  p.createTime = (1765500000LL + 40 * 60) * 1000;
  p.stopLossPrice = 1.094;
  p.stopProfitPrice = 1.106;
  p.amount = "50";
  block->UpdateQuickPositionMarks({p});
  WaitForIndicators();
  block->UpdateNow();
  ASSERT_EQ(block->QuickAreas().size(), 1u);
  // A copy, because the list is read again after later paints and the geometry before any choice
  // is needed for comparison.
  const chart::CBlockKLine::QuickArea unchosen = block->QuickAreas()[0];
  const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
  const struct {
    const char* name;
    gfx::CRect tag;
    double price;
  } levels[] = {{"stop-loss", unchosen.stopLoss, 1.094}, {"take-profit", unchosen.takeProfit, 1.106}};
  for (const auto& l : levels) {
    ASSERT_FALSE(l.tag.IsRectEmpty()) << l.name << " has no tag";
    EXPECT_EQ(l.tag.left, plot.left + 4) << l.name;
    // The row comes from the price, independently of the tag, so a tag placed at the wrong level
    // is caught.
    const int y = block->GetMainPane()->ValueToY(l.price);
    EXPECT_TRUE(l.tag.top < y && y < l.tag.bottom) << l.name << " tag is centred on its line";
    EXPECT_GT(l.tag.Width(), 16) << l.name << " tag holds its name";
  }
  EXPECT_EQ(unchosen.stopLoss.Width(), unchosen.takeProfit.Width()) << "the two tags stand flush";
  ASSERT_FALSE(unchosen.tag.IsRectEmpty()) << "the opening is marked";
  EXPECT_LT(unchosen.tag.Width(), 20) << "a position not chosen shows a dot";

  // Over a level's line, the position's amount.
  const int slY = (unchosen.stopLoss.top + unchosen.stopLoss.bottom) / 2;
  // 300 pixels into the plot is well to the right of the tag, so this point can hit nothing of the
  // level but its line.
  Mouse(win::WM_MOUSEMOVE, plot.left + 300, slY);
  EXPECT_EQ(tips->text, L"$50") << "the line tells the position";

  const struct {
    const char* name;
    int x, y;
    int64_t chosen;
  } presses[] = {
      {"on the stop-loss tag", unchosen.stopLoss.left + 4, slY, 9},
      {"again: let go", unchosen.stopLoss.left + 4, slY, 0},
      {"on the take-profit line", plot.left + 300, (unchosen.takeProfit.top + unchosen.takeProfit.bottom) / 2, 9},
      {"on the take-profit tag: let go", unchosen.takeProfit.left + 4,
       (unchosen.takeProfit.top + unchosen.takeProfit.bottom) / 2, 0},
      {"on the dot", (unchosen.tag.left + unchosen.tag.right) / 2, (unchosen.tag.top + unchosen.tag.bottom) / 2, 9},
  };
  // The presses build on one another: the choice made by one row is let go by the next, whichever
  // part of the position is pressed, so their order matters. Here 0 means that no position is
  // chosen.
  for (const auto& c : presses) {
    Mouse(win::WM_LBUTTONDOWN, c.x, c.y, win::MK_LBUTTON);
    block->UpdateNow();
    EXPECT_EQ(block->GetSelectedQuickPosition(), c.chosen) << c.name;
  }
  // Chosen, the opening carries the labelled tag.
  ASSERT_EQ(block->QuickAreas().size(), 1u);
  EXPECT_GT(block->QuickAreas()[0].tag.Width(), unchosen.tag.Width() + 30) << "the chosen position's tag holds its label";

  // About to close, the label says so whether chosen or not.
  p.aboutClose = true;
  block->UpdateQuickPositionMarks({p});
  WaitForIndicators();
  // The label joins the amount with the translated notice, so the expected text is looked up in
  // the same language table.
  EXPECT_EQ(block->QuickPositionMarks()[0].label, L"$50 | " + kit::SApplication::Get().Translate(L"13_12"));
  // As with the other recorder, the block has to be gone before the local tooltip is.
  block_.reset();
  kit::SApplication::Get().SetToolTipFactory(nullptr);
}

}  // namespace
