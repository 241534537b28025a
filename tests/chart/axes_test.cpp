// Axes: tick steps and label formats per range and height, time labels per period family,
// where the bar of each period begins and ends (days, weeks, months, a daylight-saving change),
// the dashed-line rule and the compare overlay's percent ticks.
#include <gtest/gtest.h>

#include "chart/Axe.h"
#include "chart/BarPeriod.h"
#include "chart/ChartContext.h"
#include "chart/ChartOverlay.h"
#include "tests/chart/ChartFixture.h"

namespace {

using chart::CAxeY;

TEST(AxisTicks, StepsAndLabelsFollowRangeAndHeight) {
  struct Case {
    const char* what;
    double max, min;
    int height;
    double step;
    int ticksPerLabel;
    double labelStep;
    const char* format;
  } cases[] = {
      {"0.1 over 200 px: a step a hair above 0.002 rounds up to 0.005", 1.1, 1.0, 200, 0.005, 2, 0.01, "%.3f"},
      {"0.1 over 400 px", 1.1, 1.0, 400, 0.002, 5, 0.01, "%.3f"},
      {"50 over 300 px", 1950, 1900, 300, 1, 5, 5, "%.0f"},
      {"forex range over a short pane", 1.2345, 1.2300, 100, 0.0002, 5, 0.001, "%.4f"},
  };
  for (const Case& c : cases) {
    CAxeY axis(nullptr);
    axis.SetRect(gfx::CRect(0, 0, 75 + 100, c.height));
    axis.SetRange(c.max, c.min);
    axis.CalcTicks();
    EXPECT_NEAR(axis.GetStep(), c.step, c.step * 1e-6) << c.what;
    EXPECT_EQ(axis.GetTicksPerLabel(), c.ticksPerLabel) << c.what;
    EXPECT_NEAR(axis.GetLabelStep(), c.labelStep, c.labelStep * 1e-6) << c.what;
    EXPECT_EQ(axis.GetLabelFormat(), c.format) << c.what;
  }
}

TEST(AxisTicks, LabelFormatByStepAndScaleMode) {
  struct Case {
    double max, min;
    int height;
    int mode;
    int decimals;
    const char* format;
  } cases[] = {
      {10, 0, 400, 0, -1, "%.1f"},    // label step 1
      {400, 0, 40, 0, -1, "%.0f"},    // label step 20 or more
      {10, 0, 40, 3, -1, "%.2f%%"},   // percent of the reference, whatever the step
      {1.2, 1.1, 200, 0, 5, "%.5f"},  // the instrument's decimals win
  };
  for (const Case& c : cases) {
    CAxeY axis(nullptr);
    axis.SetRect(gfx::CRect(0, 0, 175, c.height));
    axis.SetRange(c.max, c.min);
    axis.SetScaleMode(c.mode);
    axis.SetDecimals(c.decimals);
    axis.CalcTicks();
    EXPECT_EQ(axis.GetLabelFormat(), c.format) << c.max << " " << c.min << " mode " << c.mode;
  }
}

TEST(AxisTicks, EqualLimitsAreWidenedSoTheAxisCanDivide) {
  CAxeY axis(nullptr);
  axis.SetRect(gfx::CRect(0, 0, 175, 100));
  axis.SetRange(2.0, 2.0);
  axis.SetDecimals(5);
  axis.CalcTicks();
  EXPECT_NEAR(axis.GetMax(), 2.0 + 1e-8, 1e-12);
  EXPECT_NEAR(axis.GetMin(), 2.0 - 1e-8, 1e-12);
  axis.SetRange(2.0, 2.0);
  axis.SetDecimals(0);
  axis.CalcTicks();
  EXPECT_NEAR(axis.GetMax(), 2.0 + 1e-8, 1e-12) << "with no decimals only the top moves";
  EXPECT_DOUBLE_EQ(axis.GetMin(), 2.0);
}

TEST(AxisMapping, ValuesMapIntoThePlotAndBack) {
  CAxeY axis(nullptr);
  axis.SetLabelArea(0, 75);
  axis.SetRect(gfx::CRect(0, 100, 475, 300));
  axis.SetRange(2.0, 1.0);
  EXPECT_EQ(axis.GetRect(), gfx::CRect(0, 100, 400, 300)) << "the label column is off the plot";
  EXPECT_NEAR(axis.ValueToPos(2.0, false), 100.05, 1e-9);
  EXPECT_NEAR(axis.ValueToPos(1.5, false), 200.05, 1e-9);
  EXPECT_NEAR(axis.PosToValue(200), 1.5, 1e-12);
  EXPECT_EQ(axis.ValueToPos(5.0, true), 101) << "clamped below the top";
  EXPECT_EQ(axis.ValueToPos(-5.0, true), 298) << "clamped above the bottom";
  axis.SetRect(gfx::CRect(0, 100, 475, 100));
  EXPECT_EQ(axis.ValueToPos(1.2, false), 100) << "an empty axis answers its middle";
}

// Time labels of a context with one bar per period from t0, every bar `pixels` wide, the last
// `visible` bars in view (all by default).
std::vector<chart::AxisLabel> LabelsOf(int period, int64_t t0, int64_t seconds, int count, double pixels = 10,
                                       int visible = 0) {
  if (visible <= 0) visible = count;
  charttest::TestGoods();
  chart::CChartContext context;
  context.SetGoods(101);
  context.SetPeriod(period);
  std::vector<KData> bars;
  for (int i = 0; i < count; ++i) {
    KData b;
    b.start = t0 + i * seconds;
    b.end = b.start + seconds;
    b.open = b.high = b.low = b.close = 1;
    bars.push_back(b);
  }
  context.SetVisibleCount(visible);
  context.SetBars(bars);
  context.SetPlotRect(gfx::CRect(0, 0, static_cast<int>(visible * pixels) + 2, 100));
  return context.GetAxeX().GetLabels();
}

std::vector<std::wstring> TextsOf(const std::vector<chart::AxisLabel>& labels) {
  std::vector<std::wstring> texts;
  for (const auto& l : labels) texts.push_back(l.text);
  return texts;
}

TEST(TimeLabels, DailyBarsAcrossAYearMarkMonthsAndTheNewYear) {
  charttest::PinZone("UTC");
  // 2025-11-01 .. 2026-02-28, one bar a day.
  const auto labels = LabelsOf(8, 1761955200, 86400, 120);
  std::vector<std::wstring> texts;
  for (const auto& l : labels) texts.push_back(l.text);
  ASSERT_EQ(texts, (std::vector<std::wstring>{L"12", L"1/2026", L"2"}));
  EXPECT_EQ(labels[1].kind, 3) << "the new year is a major label";
  EXPECT_EQ(labels[0].kind, 2);
}

TEST(TimeLabels, MinuteBarsMarkHalfHoursAndTheDay) {
  charttest::PinZone("UTC");
  // 2025-12-11 23:00 .. 2025-12-12 01:59, one bar a minute.
  const auto labels = LabelsOf(2, 1765494000, 60, 180);
  std::vector<std::wstring> texts;
  for (const auto& l : labels) texts.push_back(l.text);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"23:30"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"12/12"), texts.end()) << "the first bar of the day";
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"1:00"), texts.end());
  for (size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].x, labels[i - 1].x) << "labels never overlap";
}

TEST(TimeLabels, SecondBarsMarkMinutesAndQuarterMinutes) {
  charttest::PinZone("UTC");
  const auto labels = LabelsOf(0, 1765500000 - 30, 1, 120);
  std::vector<std::wstring> texts;
  for (const auto& l : labels) texts.push_back(l.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"0:40"), texts.end()) << "the new minute";
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"45"), texts.end()) << "a quarter minute";
}

// Five-second bars to 9:35:45 in view from 9:29:50 (or 9:30:00) at several zooms: a minute is
// named at its first bar wherever the minute named before leaves room, the first bar in view too;
// a quarter-minute label never takes the next minute's place, and a minute left unnamed shows none
// of its seconds, so every second named reads against the minute before it.
TEST(TimeLabels, FiveSecondBarsNameEveryMinuteThatFits) {
  charttest::PinZone("UTC");
  const int64_t nine30 = 1765500000 - 1765500000 % 86400 + 9 * 3600 + 30 * 60, end = nine30 + 6 * 60;
  const struct {
    const char* name;
    double pixels;  // a bar
    int64_t from;   // the first bar in view
    std::vector<std::wstring> texts;
  } cases[] = {
      {"room for every other minute", 4, nine30 - 10, {L"9:30", L"9:32", L"9:34"}},
      {"room for every minute", 6.5, nine30 - 10, {L"9:30", L"9:31", L"9:32", L"9:33", L"9:34", L"9:35", L"45"}},
      {"room for the half minutes", 9, nine30 - 10,
       {L"9:30", L"30", L"9:31", L"30", L"9:32", L"30", L"9:33", L"30", L"9:34", L"30", L"9:35", L"30"}},
      {"room for every quarter", 20, nine30 - 10,
       {L"9:30", L"15", L"30", L"45", L"9:31", L"15", L"30", L"45", L"9:32", L"15", L"30", L"45", L"9:33", L"15",
        L"30", L"45", L"9:34", L"15", L"30", L"45", L"9:35", L"15", L"30", L"45"}},
      {"a minute's first bar first in view", 6.5, nine30, {L"9:30", L"9:31", L"9:32", L"9:33", L"9:34", L"9:35", L"45"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " (" << c.pixels << " px a bar)");
    // Two minutes of bars before the view.
    const int visible = static_cast<int>((end - c.from) / 5);
    const auto labels = LabelsOf(1, c.from - 120, 5, visible + 24, c.pixels, visible);
    EXPECT_EQ(TextsOf(labels), c.texts);
    for (const auto& l : labels) {
      const bool minute = l.text.find(L':') != std::wstring::npos;
      EXPECT_EQ(l.kind, minute ? 3 : 2);
      if (minute) {
        EXPECT_EQ(l.time % 60, 0) << std::string(l.text.begin(), l.text.end()) << " stands at a bar inside its minute";
      }
    }
  }
}

TEST(BarPeriods, EachPeriodEndsWhereTheNextBegins) {
  struct Case {
    const char* zone;
    int period;
    const char* time;   // local "YYYY-MM-DD HH:MM:SS" of the quote
    const char* start;  // local start of its bar
    const char* end;    // local end
  } cases[] = {
      {"UTC", 0, "2025-12-12 10:15:07", "2025-12-12 10:15:07", "2025-12-12 10:15:08"},
      {"UTC", 1, "2025-12-12 10:15:07", "2025-12-12 10:15:05", "2025-12-12 10:15:10"},
      {"UTC", 2, "2025-12-12 10:15:07", "2025-12-12 10:15:00", "2025-12-12 10:16:00"},
      {"UTC", 3, "2025-12-12 10:17:07", "2025-12-12 10:15:00", "2025-12-12 10:20:00"},
      {"UTC", 4, "2025-12-12 10:59:59", "2025-12-12 10:45:00", "2025-12-12 11:00:00"},
      {"UTC", 5, "2025-12-12 23:31:00", "2025-12-12 23:30:00", "2025-12-13 00:00:00"},
      {"UTC", 6, "2025-12-31 23:10:00", "2025-12-31 23:00:00", "2026-01-01 00:00:00"},
      {"UTC", 7, "2025-12-12 13:00:00", "2025-12-12 12:00:00", "2025-12-12 16:00:00"},
      {"UTC", 8, "2025-12-31 18:00:00", "2025-12-31 00:00:00", "2026-01-01 00:00:00"},
      // A week runs Monday to Monday: a Sunday belongs to the week that began six days before.
      {"UTC", 9, "2025-12-14 12:00:00", "2025-12-08 00:00:00", "2025-12-15 00:00:00"},
      {"UTC", 9, "2025-12-15 00:00:00", "2025-12-15 00:00:00", "2025-12-22 00:00:00"},
      // A month ends on the first of the next month, also across the year.
      {"UTC", 10, "2025-12-12 10:00:00", "2025-12-01 00:00:00", "2026-01-01 00:00:00"},
      {"UTC", 10, "2024-02-29 10:00:00", "2024-02-01 00:00:00", "2024-03-01 00:00:00"},
      // The day the clocks go forward has 23 hours, the day they go back 25.
      {"Europe/Berlin", 8, "2025-03-30 12:00:00", "2025-03-30 00:00:00", "2025-03-31 00:00:00"},
      {"Europe/Berlin", 8, "2025-10-26 12:00:00", "2025-10-26 00:00:00", "2025-10-27 00:00:00"},
      // Four-hour bars follow the local clock: the first one of that day lasts three hours.
      {"Europe/Berlin", 7, "2025-03-30 01:30:00", "2025-03-30 00:00:00", "2025-03-30 04:00:00"},
      {"Europe/Berlin", 7, "2025-03-30 04:30:00", "2025-03-30 04:00:00", "2025-03-30 08:00:00"},
  };
  for (const Case& c : cases) {
    charttest::PinZone(c.zone);
    auto local = [](const char* text) {
      std::tm tm{};
      strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
      tm.tm_isdst = -1;
      return static_cast<int64_t>(std::mktime(&tm));
    };
    const chart::BarSpan span = chart::PeriodSpan(c.period, local(c.time));
    EXPECT_EQ(span.start, local(c.start)) << c.zone << " period " << c.period << " " << c.time;
    EXPECT_EQ(span.end, local(c.end)) << c.zone << " period " << c.period << " " << c.time;
  }
  const int64_t forward = chart::PeriodSpan(8, 1743336000).end - chart::PeriodSpan(8, 1743336000).start;
  EXPECT_EQ(forward, 23 * 3600) << "Berlin, 2025-03-30";
  charttest::PinZone("UTC");
}

TEST(DashedLines, SegmentsStartEveryDashPlusGapAndDiagonalsDrawNothing) {
  gfx::Surface s(20, 20);
  s.Fill(0xFFFFFF);
  gfx::CDC dc(&s);
  gfx::CPen pen(gfx::PS_SOLID, 1, 0);
  dc.SelectObject(&pen);
  chart::DrawDashedLine(&dc, 1, 3, 5, 0, 5, 10);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(s.GetPixel(5, y), (y % 4 == 0) ? 0u : 0xFFFFFFu) << "y " << y;
  chart::DrawDashedLine(&dc, 1, 3, 10, 10, 15, 15);
  chart::DrawDashedLine(&dc, 1, 3, 12, 10, 12, 5);
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 20; ++x) EXPECT_EQ(s.GetPixel(x, y), 0xFFFFFFu) << "diagonal or reversed at " << x << "," << y;
}

TEST(CompareOverlay, TicksCoverTheSeriesInRoundPercentSteps) {
  chart::CChartContext context;
  chart::CCChartOverlay overlay(&context);
  overlay.SetRect(gfx::CRect(0, 0, 400, 300));
  context.GetCompareList().push_back({101, {{1, 1.2}, {2, 5.8}}});
  overlay.UpdateRange();
  ASSERT_FALSE(overlay.GetTicks().empty());
  EXPECT_LE(overlay.GetTicks().front(), 0.495);
  EXPECT_GT(overlay.GetTicks().back(), 5.8 * 1.01);
  EXPECT_EQ(overlay.GetDecimals(), 1);

  context.GetCompareList()[0].points = {{1, -3}, {2, 2.5}};
  overlay.UpdateRange();
  EXPECT_LE(overlay.GetTicks().front(), -3.03) << "a negative minimum widens away from zero";
  EXPECT_GE(overlay.GetTicks().back(), 2.525);
}

}  // namespace
