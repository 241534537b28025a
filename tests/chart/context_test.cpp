// The chart data context: bar width and right margin, coordinate conversions, zoom steps, the
// bar reply, and live quotes that update the last bar or open a new one at the period's end.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "base/JsonUtil.h"
#include "chart/ChartKLineContext.h"
#include "net/XResponse.h"
#include "tests/chart/ChartFixture.h"

namespace {

using chart::CChartKLineContext;

// The context keeps the addresses of both clients, so they are declared before it and destroyed
// after it. Tests feed the context directly, through SetBars, ApplyBars, OnQuote or OnKLineReply,
// instead of waiting for the network.
class Context : public ::testing::Test {
 protected:
  void SetUp() override {
    // Month ends and time labels depend on the time zone. With UTC pinned, the epoch constants in
    // the tests fall on the same calendar days on any machine.
    charttest::PinZone("UTC");
    goods_ = charttest::TestGoods();
    context_.SetChartMode(0);
    context_.SetGoods(101);
  }
  // Shows the `visible` bars that end just before index `end`. With fewer bars than that, the
  // start is held at 0: Hold(3, 60, 3) gives the range 0 to 3, not -57 to 3.
  void Hold(int bars, int visible, int end) {
    context_.SetVisibleCount(visible);
    context_.SetBars(charttest::WaveBars(bars));
    context_.SetVisibleRange(std::max(0, end - visible), end);
  }
  // A quote for the instrument at time t with a bid.
  void Quote(int64_t t, const char* bid) {
    // Price and time are written to the instrument first, because OnQuote is handed only the
    // instrument and no separate values.
    goods_->SetValue(bid, GoodsFieldId::kBid);
    goods_->SetQuoteTime(t);
    context_.OnQuote(goods_);
  }

  IGoods* goods_ = nullptr;
  XHttpClient http_;  // never initialised: requests go nowhere
  XNetClient quotes_;
  CChartKLineContext context_{&http_, &quotes_};
};

TEST_F(Context, RightMarginLeavesRoomAfterTheNewestBar) {
  struct Case {
    const char* what;
    int bars, visible;
    bool atNewest;
    int margin;
  } cases[] = {
      {"more room than bars: a twentieth of the view", 3, 60, true, 3},
      {"a short view of many bars", 300, 60, true, 6},
      {"a long view", 300, 250, true, 12},
      {"scrolled back from the newest bar", 300, 60, false, 1},
  };
  for (const Case& c : cases) {
    Hold(c.bars, c.visible, c.atNewest ? c.bars : c.bars - 10);
    // Hold ends by setting the range. Here the count is set last, so the margin is asked for with
    // 60 bars wanted and three held.
    if (c.bars < c.visible) {
      context_.SetVisibleRange(0, c.bars);
      context_.SetVisibleCount(c.visible);
    }
    EXPECT_EQ(context_.GetRightMargin(), c.margin) << c.what;
  }
  // The width is 632 - 2 = 630 pixels, shared by 60 bars and a margin of 6, about 9.545 pixels
  // each. Bar widths are fractions, hence the tolerance.
  context_.SetPlotRect(gfx::CRect(0, 0, 632, 300));
  Hold(300, 60, 300);
  EXPECT_NEAR(context_.GetBarWidth(), 630.0 / 66, 1e-5) << "plot width less 2 over visible bars plus margin";
}

TEST_F(Context, BarsMapToColumnsAndBack) {
  Hold(100, 50, 100);
  // The view begins at bar 50, so bar 99 is the 50th column: 49 * 10 + 5 = 495 to its middle, then
  // the plot's left edge and one pixel more. Unclamped, bar 200 would land at 10 + 1505 + 1 =
  // 1516, far past the right edge at 572.
  context_.SetPlotRect(gfx::CRect(10, 0, 10 + 2 + 560, 300));  // 560 / 56 = 10 pixels a bar
  EXPECT_EQ(context_.IndexToX(50), 10 + 5 + 1);
  EXPECT_EQ(context_.IndexToX(99), 10 + 495 + 1);
  EXPECT_EQ(context_.XToIndex(16), 50);
  EXPECT_EQ(context_.XToIndex(10 + 560), 99) << "the margin past the newest bar answers the newest bar";
  EXPECT_EQ(context_.XToIndex(5), -1) << "left of the plot";
  EXPECT_EQ(context_.IndexToX(200), 10 + 2 + 560) << "kept inside the plot";
  // A lookup by time takes a bar's end as outside it: second 59 of bar 7 is still bar 7, but the
  // end of bar 99 finds nothing. Live quotes differ, as there the end still belongs to the bar.
  EXPECT_EQ(context_.TimeToIndex(1765500000 + 60 * 7 + 59), 7);
  EXPECT_EQ(context_.TimeToIndex(1765500000 + 60 * 100), -1) << "after the last bar";
  context_.SetPeriod(0);
  EXPECT_EQ(context_.IndexToX(200), 10 + 2 + 560 - 1) << "one-second charts keep a pixel free";
}

TEST_F(Context, ZoomStepsKeepTheViewInsideTheBars) {
  struct Case {
    const char* what;
    bool in;
    int bars, visible;
    int expected;
  } cases[] = {
      {"in from 30 bars", true, 200, 30, 20},
      {"in at 25 bars does nothing", true, 200, 25, 25},
      {"out from 100 of 200", false, 200, 100, 150},
      {"out from 100 of 120 stops at what is held", false, 120, 100, 120},
  };
  for (const Case& c : cases) {
    Hold(c.bars, c.visible, c.bars);
    if (c.in) context_.ZoomIn();
    else context_.ZoomOut();
    EXPECT_EQ(context_.GetVisibleCount(), c.expected) << c.what;
    // The count and the range are read separately. A zoom that changed one without the other would
    // pass the count check but fail here.
    EXPECT_GE(context_.GetVisibleBegin(), 0) << c.what;
    EXPECT_LE(context_.GetVisibleEnd(), c.bars) << c.what;
    EXPECT_EQ(context_.GetVisibleEnd() - context_.GetVisibleBegin(), c.expected) << c.what;
  }
}

TEST_F(Context, QuotesUpdateTheLastBarUntilItsEndThenOpenTheNextPeriod) {
  Hold(10, 10, 10);
  // These are copies, because the stored bar itself changes with the next quote.
  const int64_t lastEnd = context_.GetBar(9)->end;
  const double high = context_.GetBar(9)->high;
  const std::u16string oldText = context_.GetBar(9)->GetCloseText();

  Quote(lastEnd, "1.30000");  // the end itself still belongs to the bar
  ASSERT_EQ(context_.GetLoadedCount(), 10);
  EXPECT_DOUBLE_EQ(context_.GetBar(9)->close, 1.3);
  EXPECT_DOUBLE_EQ(context_.GetBar(9)->high, 1.3) << "a close above the high raises it";
  // Proves that the wave's own high was below 1.3, without which the check above would say nothing
  // about raising it.
  EXPECT_GT(1.3, high);
  EXPECT_NE(context_.GetBar(9)->GetCloseText(), oldText) << "the close text follows the live price";
  EXPECT_EQ(context_.GetBar(9)->GetCloseText(), u"1.30000");

  Quote(lastEnd + 1, "1.29000");
  ASSERT_EQ(context_.GetLoadedCount(), 11) << "one second later a new bar opens";
  // The bars are stored by value, so adding one can move them all. This reference is taken after
  // the quote that adds the bar and is not used after the next one.
  const KData& next = *context_.GetBar(10);
  EXPECT_EQ(next.start, lastEnd);
  EXPECT_EQ(next.end, lastEnd + 60);
  EXPECT_DOUBLE_EQ(next.open, 1.29);
  EXPECT_DOUBLE_EQ(next.prevClose, 1.3);
  EXPECT_EQ(context_.GetVisibleEnd(), 11) << "a view at the newest bar follows it";

  // After a gap of several minutes the new bar is the minute of the quote.
  const int64_t gapQuote = lastEnd + 60 * 5 + 17;
  Quote(gapQuote, "1.28000");
  // The quiet minutes get no bars of their own: the count goes from 11 to 12. The quote comes 317
  // seconds after lastEnd, which rounds down to a start at 300.
  ASSERT_EQ(context_.GetLoadedCount(), 12);
  EXPECT_EQ(context_.GetBar(11)->start, lastEnd + 60 * 5);
  EXPECT_EQ(context_.GetBar(11)->end, lastEnd + 60 * 6);

  Quote(gapQuote + 1, "0");
  EXPECT_DOUBLE_EQ(context_.GetBar(11)->close, 1.28) << "a quote without a price changes nothing";
}

// The answer is an index from which bars must be redone. The bar count means none, and -1 means
// that the changes can't be told, so everything must be redone.
TEST_F(Context, TellsWhichBarsChangedSinceAGeneration) {
  Hold(10, 10, 10);
  const uint64_t loaded = context_.GetDataGeneration();
  const int64_t lastEnd = context_.GetBar(9)->end;
  EXPECT_EQ(context_.FirstChangedBarSince(loaded), 10) << "nothing changed";

  Quote(lastEnd - 5, "1.30000");
  EXPECT_EQ(context_.FirstChangedBarSince(loaded), 9) << "a tick changes the newest bar";
  const uint64_t ticked = context_.GetDataGeneration();
  Quote(lastEnd + 1, "1.29000");
  EXPECT_EQ(context_.FirstChangedBarSince(ticked), 10) << "a new bar changes nothing before it";
  // Since `loaded`, the tick touched bar 9 and the new quote opened bar 10; the lower index wins.
  EXPECT_EQ(context_.FirstChangedBarSince(loaded), 9) << "changes since an older generation add up";

  // The two prices alternate so that no quote repeats the one before it, and each is a real change
  // to bar 10.
  for (int i = 0; i < 100; ++i) Quote(lastEnd + 2, i % 2 ? "1.29100" : "1.29200");
  EXPECT_EQ(context_.FirstChangedBarSince(ticked), -1) << "too many changes since to tell";
  const uint64_t busy = context_.GetDataGeneration();
  // One step back is still known after the long run of ticks, so a caller that keeps up gets an
  // exact answer.
  EXPECT_EQ(context_.FirstChangedBarSince(busy - 1), 10);

  context_.SetBars(charttest::WaveBars(12));
  EXPECT_EQ(context_.FirstChangedBarSince(busy), -1) << "replaced bars";
  const uint64_t replaced = context_.GetDataGeneration();
  context_.SetGoods(0);
  EXPECT_EQ(context_.FirstChangedBarSince(replaced), -1) << "another instrument";
}

// The time labels are kept while quotes move the newest bar's prices, and made again when the
// bars or the view change, also for as many bars at other times.
TEST_F(Context, TimeLabelsFollowTheBarTimesNotTheirPrices) {
  context_.SetPlotRect(gfx::CRect(0, 0, 800, 400));
  Hold(300, 60, 300);
  // Text and x position are joined, so a label that moves without changing its text also counts as
  // different.
  auto texts = [&] {
    std::vector<std::wstring> out;
    for (const chart::AxisLabel& l : context_.GetAxeX().GetLabels()) out.push_back(l.text + L"@" + std::to_wstring(l.x));
    return out;
  };
  const std::vector<std::wstring> before = texts();
  ASSERT_FALSE(before.empty());
  Quote(context_.GetBar(299)->start + 5, "1.10123");
  EXPECT_EQ(texts(), before) << "a quote in the newest bar";
  // The count and the range stay as before while the times shift by 7 hours 17 minutes, so labels
  // cached by bar count or indices alone would be caught.
  context_.SetBars(charttest::WaveBars(300, 1765500000 + 7 * 3600 + 17 * 60));
  context_.SetVisibleRange(240, 300);
  EXPECT_NE(texts(), before) << "the same number of bars at other times kept the old labels";
  const std::vector<std::wstring> later = texts();
  // The view is again 60 bars wide, so the width alone can't reveal the scroll.
  context_.SetVisibleRange(200, 260);
  context_.NotifyDataChanged();
  EXPECT_NE(texts(), later) << "a scroll kept the labels";
}

TEST_F(Context, MonthBarsEndOnTheFirstOfTheNextMonth) {
  context_.SetPeriod(10);
  KData bar;
  bar.start = 1764547200;  // 2025-12-01
  bar.end = 1767225600;    // 2026-01-01
  bar.open = bar.high = bar.low = bar.close = 1;
  context_.SetBars({bar});
  // A quote on 4 January lies past December's end and opens a bar up to 1 February. The one on 5
  // January falls inside that bar, so the count stays at two.
  Quote(1767225600 + 86400 * 3, "1.1");
  Quote(1767225600 + 86400 * 4, "1.2");
  ASSERT_EQ(context_.GetLoadedCount(), 2) << "later quotes of January update January's bar";
  EXPECT_EQ(context_.GetBar(1)->end, 1769904000) << "2026-02-01";
  EXPECT_DOUBLE_EQ(context_.GetBar(1)->close, 1.2);
}


TEST_F(Context, BarReplyFillsTheBarsAndKeepsThemWhenItCarriesNone) {
  // The reply carries prices as strings and the span as `u` and `e`. It has no previous close, so
  // bar 1 takes the close of bar 0, 1.2.
  context_.ApplyBars(ParseJson(R"([{"o":"1.1","h":"1.3","l":"1.0","c":"1.2","u":60,"e":120},)"
                              R"({"o":"1.2","h":"1.25","l":"1.15","c":"1.21","u":120,"e":180},)"
                              R"({"o":"x","u":0,"e":0}])"));
  ASSERT_EQ(context_.GetLoadedCount(), 2) << "an entry without a time span is not a bar";
  EXPECT_DOUBLE_EQ(context_.GetBar(1)->prevClose, 1.2);
  EXPECT_EQ(context_.GetBar(0)->decimals, 5);
  EXPECT_EQ(context_.GetBar(0)->GetHighText(), u"1.30000") << "texts with the instrument's decimals";
  EXPECT_EQ(context_.GetBar(1)->GetLowText(), u"1.15000");

  context_.ApplyBars(ParseJson("null"));
  EXPECT_EQ(context_.GetLoadedCount(), 2) << "a reply without data keeps the bars";
}

TEST_F(Context, BarsAreHeldByValueWithinACacheLine) {
  using Stored = std::decay_t<decltype(context_.GetBars())>::value_type;
  static_assert(std::is_same_v<Stored, KData>, "the store holds the bars themselves, not pointers to them");
  static_assert(sizeof(Stored) <= 64, "a chart of thousands of bars pays this for each");

  std::string reply = "[";
  for (int i = 1; i <= 5000; ++i)
    reply += std::string(i > 1 ? "," : "") + R"({"o":"1.1","h":"1.3","l":"1.0","c":"1.2","u":)" +
             std::to_string(i * 60) + R"(,"e":)" + std::to_string(i * 60 + 60) + "}";
  context_.ApplyBars(ParseJson(reply + "]"));
  ASSERT_EQ(context_.GetLoadedCount(), 5000);
  // Capacity is measured rather than size, since spare room costs memory too. At 64 bytes a bar,
  // growth by doubling would end at 8192 slots, about 104 bytes for each of the 5000 bars.
  const size_t bytes = context_.GetBars().capacity() * sizeof(KData);
  EXPECT_LE(bytes / 5000, 68u) << "a reply's bars are stored without per-bar blocks or doubling slack";

  // Texts are made from the numbers when asked, so they follow a live tick.
  Quote(context_.GetBar(4999)->end, "1.23456");
  // The tick came at the bar's end, so it updated this bar and opened no other. At 1.23456 it lies
  // between the low and the high, so only the close moves.
  const KData& last = *context_.GetBar(4999);
  struct Case {
    const char* what;
    std::u16string text, expected;
  } cases[] = {
      {"open", last.GetOpenText(), u"1.10000"},
      {"high keeps its price", last.GetHighText(), u"1.30000"},
      {"low", last.GetLowText(), u"1.00000"},
      {"close is the tick", last.GetCloseText(), u"1.23456"},
      {"previous close", last.GetPrevCloseText(), u"1.20000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST_F(Context, FailedReplyArmsTheRetryTimerOfTheOwner) {
  int timers = 0;
  win::HWND owner = win::CreateWindowEx(0, "", "owner", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                        [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                          // Other timers of the window are not counted. The
                                          // procedure holds `timers` by reference, so the window
                                          // is destroyed before the test returns.
                                          if (m == win::WM_TIMER && w == chart::kRetryTimer) ++timers;
                                          return win::DefWindowProc(h, m, w, l);
                                        });
  kit::TestDriver driver;
  context_.SetOwner(owner);
  Hold(5, 5, 5);
  // A default-made response stands for a failed request.
  context_.OnKLineReply(XResponse());
  EXPECT_EQ(context_.GetLoadedCount(), 5) << "a failure keeps the bars";
  // The extra 100 milliseconds carry the clock past the one-second delay; pumping then delivers
  // the timer message to the window.
  driver.Advance(std::chrono::milliseconds(1100));
  driver.PumpUntilIdle();
  EXPECT_GE(timers, 1) << "the owner is asked to retry after a second";
  win::DestroyWindow(owner);
}

}  // namespace
