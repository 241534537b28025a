// Where the bar of a period that holds a time begins and ends, in the system's local time
// (daylight saving as the system decides for that date). Seconds periods align to their own
// length; minutes and hours to the local clock; day to local midnight; week to Monday 00:00;
// month to the first of the month 00:00.
#pragma once

#include <cstdint>

namespace chart {

struct BarSpan {
  int64_t start = 0;
  int64_t end = 0;  // exclusive
};

// Period index 0..10 (KLinePeriod); an unknown index is taken as one day.
BarSpan PeriodSpan(int period, int64_t t);

}  // namespace chart
