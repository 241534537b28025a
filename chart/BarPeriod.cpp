#include "chart/BarPeriod.h"

#include <ctime>

namespace chart {

namespace {

int64_t Local(std::tm tm, int isdst = -1) {
  tm.tm_isdst = isdst;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

BarSpan PeriodSpan(int period, int64_t t) {
  if (period == 0) return {t, t + 1};
  if (period == 1) {
    const int64_t start = t - ((t % 5) + 5) % 5;
    return {start, start + 5};
  }
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  std::tm start = lt;
  std::tm end = lt;
  start.tm_sec = end.tm_sec = 0;
  switch (period) {
    case 2: end.tm_min += 1; break;
    case 3:
    case 4:
    case 5: {
      const int len = period == 3 ? 5 : period == 4 ? 15 : 30;
      start.tm_min -= lt.tm_min % len;
      end.tm_min = start.tm_min + len;
      break;
    }
    case 6:
    case 7: {
      const int len = period == 6 ? 1 : 4;
      start.tm_min = end.tm_min = 0;
      start.tm_hour -= lt.tm_hour % len;
      end.tm_hour = start.tm_hour + len;
      break;
    }
    case 9: {
      const int fromMonday = (lt.tm_wday + 6) % 7;
      start.tm_min = end.tm_min = start.tm_hour = end.tm_hour = 0;
      start.tm_mday -= fromMonday;
      end.tm_mday = start.tm_mday + 7;
      break;
    }
    case 10:
      start.tm_min = end.tm_min = start.tm_hour = end.tm_hour = 0;
      start.tm_mday = end.tm_mday = 1;
      end.tm_mon += 1;
      break;
    default:  // day
      start.tm_min = end.tm_min = start.tm_hour = end.tm_hour = 0;
      end.tm_mday += 1;
      break;
  }
  // Within a day the start keeps the offset in force at t, so the repeated hour of a change back
  // from daylight saving opens its own bars.
  const bool intraday = period >= 2 && period <= 7;
  return {Local(start, intraday ? lt.tm_isdst : -1), Local(end)};
}

}  // namespace chart
