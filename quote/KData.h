// One K-line bar, held by value: the chart contexts keep their bars in one vector of these, the
// K-line cache reads them out into one, and windows copy the ones they show. The prices' texts
// are made when asked for, from the number and `decimals`, so a bar is numbers only and stays
// within a cache line (a chart of many thousand bars costs 64 bytes a bar). Plain value, no
// lock: the user-interface thread owns the bars it holds.
#pragma once

#include <cstdint>
#include <string>

struct KData {
  int64_t start = 0;  // bar start and (exclusive) end, as the server sends them
  int64_t end = 0;
  double high = 0.0;
  double low = 0.0;
  double open = 0.0;
  double close = 0.0;
  double prevClose = 0.0;  // close of the bar before; the first bar's own close
  int32_t decimals = 0;    // digits after the point of the price texts

  std::u16string GetHighText() const { return FormatPrice(high); }
  std::u16string GetLowText() const { return FormatPrice(low); }
  std::u16string GetOpenText() const { return FormatPrice(open); }
  std::u16string GetCloseText() const { return FormatPrice(close); }
  std::u16string GetPrevCloseText() const { return FormatPrice(prevClose); }

  // The price with `decimals` digits after the point (rounded), as the bars' texts show it.
  std::u16string FormatPrice(double value) const;
};
