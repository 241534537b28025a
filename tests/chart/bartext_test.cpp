// Bar texts: prices with the bar's decimals and their up/down/equal colour, change and change
// percent, times in seconds or milliseconds; and the rubber band's hit test.
#include <gtest/gtest.h>

#include "chart/BarText.h"
#include "chart/TrackRect.h"
#include "quote/IGoods.h"
#include "tests/chart/ChartFixture.h"

namespace {

// Checks the texts and colours that the chart's text functions derive from a single bar, and the
// index that a rubber band's hit test returns for a point. Bar builds a flat bar whose open, high,
// low and close are equal, so the previous close and the close alone decide change, percent and
// colour. The tests share no bars; the time test pins the zone first, because its expected texts
// are UTC clock times.
KData Bar(double prevClose, double close, int decimals = 2) {
  KData b;
  b.prevClose = prevClose;
  b.open = b.high = b.low = b.close = close;
  b.decimals = decimals;
  b.start = 1700000000;
  return b;
}

TEST(BarText, ChangeAndPercentWithTheirColours) {
  struct Case {
    const char* what;
    double prev, close;
    const wchar_t* change;
    const wchar_t* percent;
    const char16_t* color;
  } cases[] = {
      {"unchanged", 100, 100, L"0.00", L"0.00%", kColorEq},
      {"up ten", 100, 110, L"10", L"10.00%", kColorUp},
      {"down a hundred", 200, 100, L"-100", L"-50.00%", kColorDown},
      {"a quarter", 100, 100.25, L"0.25", L"0.25%", kColorUp},
      {"too small to print", 100, 100 + 1.5e-7, L"0.00", L"0.00000%", kColorUp},
      {"a tiny percent", 100000, 100000.05, L"0.05", L"0.00005%", kColorUp},
  };
  // The colour follows the raw prices and not the printed text: a rise of 1.5e-7 prints as 0.00
  // and still has to be kColorUp. A percent too small for two decimals gets five: 0.05 on 100000
  // is 0.00005%.
  for (const Case& c : cases) {
    const KData bar = Bar(c.prev, c.close);
    EXPECT_EQ(chart::GetChangeText(bar).text, c.change) << c.what;
    EXPECT_EQ(chart::GetChangePercentText(bar).text, c.percent) << c.what;
    EXPECT_EQ(chart::GetCloseText(bar).color, c.color) << c.what;
  }
  EXPECT_EQ(chart::GetCloseText(Bar(1, 1 - 5e-8)).color, kColorDown) << "any fall is down";
  EXPECT_EQ(chart::GetChangePercentText(Bar(0, 1)).text, L"--") << "no previous close, no percent";
}

TEST(BarText, PricesFollowTheLiveValue) {
  KData bar = Bar(1.2, 1.23456, 5);
  EXPECT_EQ(chart::GetCloseText(bar).text, L"1.23456");
  // The same bar object is changed in place, so a text remembered for the bar would still read
  // 1.23456.
  bar.close = 1.2346;
  EXPECT_EQ(chart::GetCloseText(bar).text, L"1.23460") << "no stale text once the price moved";
}

TEST(BarText, TimesInSecondsOrMilliseconds) {
  charttest::PinZone("UTC");
  KData a = Bar(1, 1), b = Bar(1, 1), c = Bar(1, 1);
  a.start = 1700000000;
  b.start = 1700000000000;
  c.start = 1000000000000;  // still seconds
  EXPECT_EQ(chart::GetTimeText(a), L"14/11/2023 22:13:20");
  EXPECT_EQ(chart::GetTimeText(b), chart::GetTimeText(a));
  // substr(6) skips the day, the month and their slashes, leaving the year. Read as milliseconds,
  // 10^12 would fall in 2001 instead.
  EXPECT_EQ(chart::GetDateText(c).substr(6), L"33658") << "10^12 itself is read as seconds";
  EXPECT_EQ(chart::GetShortTimeText(a), L"14/11 22:13");
}

TEST(TrackRect, HandlesFirstThenTheSegment) {
  chart::CTrackRect band({100, 100}, {200, 100});
  EXPECT_EQ(band.HitTest({101, 102}), 0);
  EXPECT_EQ(band.HitTest({198, 99}), 2);
  // The point lies 8 pixels below the segment and far from both ends, so it gets the segment's
  // answer 8 and not a handle's 0 or 2; at 15 pixels nothing is hit.
  EXPECT_EQ(band.HitTest({150, 108}), 8) << "within the tolerance of the segment";
  EXPECT_EQ(band.HitTest({150, 115}), -1);
  chart::CTrackRect point({50, 50}, {50, 50});
  EXPECT_EQ(point.HitTest({50, 50}), 0) << "a degenerate band finds its handle";
  EXPECT_EQ(point.HitTest({58, 58}), -1);
}

}  // namespace
