// One bar's time, prices and change as text with an up, down or equal colour name, so every
// window formats a bar the same way. Prices are formatted from the bar's current values each
// time: the live last bar always shows its latest close.
#pragma once

#include <cstdint>
#include <string>

#include "quote/KData.h"

namespace chart {

struct BarText {
  std::wstring text;
  std::u16string color;
};

// Times: seconds, or milliseconds when above 10^12; local calendar time.
std::wstring FormatTimeOfDay(int64_t time);  // "%H:%M:%S"
std::wstring FormatIsoDate(int64_t time);    // "%Y-%m-%d"
std::wstring FormatShortTime(int64_t time);  // "%02d/%02d %02d:%02d" day, month, hour, minute
std::wstring GetTimeText(const KData& bar);       // "%02d/%02d/%04d %02d:%02d:%02d"
std::wstring GetDateText(const KData& bar);       // "%02d/%02d/%04d"
std::wstring GetShortTimeText(const KData& bar);  // "%02d/%02d %02d:%02d"

// "%.0<decimals>f" of the value.
std::string FormatPrice(double value, int decimals);
// Up at or above 1e-7 over the previous close, down below it, equal otherwise (and for NaN).
std::u16string ColorOf(const KData& bar, double value);
BarText GetHighText(const KData& bar);
BarText GetLowText(const KData& bar);
BarText GetOpenText(const KData& bar);
BarText GetCloseText(const KData& bar);
// (close - previous close) * 100 / previous close with "%"; "--" when the previous close is 0.
BarText GetChangePercentText(const KData& bar);
// close - previous close without trailing zeros; "0.00" when it rounds to nothing.
BarText GetChangeText(const KData& bar);

}  // namespace chart
