#include "chart/BarText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "quote/IGoods.h"

namespace chart {

namespace {

std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

std::tm LocalOf(int64_t time) {
  if (time > 1000000000000LL) time /= 1000;
  std::time_t t = static_cast<std::time_t>(time);
  std::tm lt{};
  localtime_r(&t, &lt);
  return lt;
}

BarText Price(const KData& bar, double value) {
  const std::string s = FormatPrice(value, bar.decimals);
  return {std::wstring(s.begin(), s.end()), ColorOf(bar, value)};
}

}  // namespace

std::wstring FormatTimeOfDay(int64_t time) {
  const std::tm lt = LocalOf(time);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  return Wide(buf);
}

std::wstring FormatIsoDate(int64_t time) {
  const std::tm lt = LocalOf(time);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  return Wide(buf);
}

std::wstring FormatShortTime(int64_t time) {
  const std::tm lt = LocalOf(time);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", lt.tm_mday, lt.tm_mon + 1, lt.tm_hour, lt.tm_min);
  return Wide(buf);
}

std::wstring GetTimeText(const KData& bar) {
  const std::tm lt = LocalOf(bar.start);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900,
                lt.tm_hour, lt.tm_min, lt.tm_sec);
  return Wide(buf);
}

std::wstring GetDateText(const KData& bar) {
  const std::tm lt = LocalOf(bar.start);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900);
  return Wide(buf);
}

std::wstring GetShortTimeText(const KData& bar) { return FormatShortTime(bar.start); }

std::string FormatPrice(double value, int decimals) {
  char format[16], buf[64];
  std::snprintf(format, sizeof format, "%%.0%df", std::clamp(decimals, 0, 10));
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::u16string ColorOf(const KData& bar, double value) {
  const double x = value - bar.prevClose;
  if (std::isnan(x)) return kColorEq;
  if (x >= 1e-7) return kColorUp;
  if (x < 0) return kColorDown;
  return kColorEq;
}

BarText GetHighText(const KData& bar) { return Price(bar, bar.high); }
BarText GetLowText(const KData& bar) { return Price(bar, bar.low); }
BarText GetOpenText(const KData& bar) { return Price(bar, bar.open); }
BarText GetCloseText(const KData& bar) { return Price(bar, bar.close); }

BarText GetChangePercentText(const KData& bar) {
  if (bar.prevClose == 0) return {L"--", kColorEq};
  const double p = (bar.close - bar.prevClose) * 100 / bar.prevClose;
  if (std::fabs(p) < 1e-7) return {L"0.00%", kColorEq};
  const double a = std::fabs(p);
  char buf[64];
  std::snprintf(buf, sizeof buf, a < 0.0001 ? "%.5f%%" : a < 0.001 ? "%.4f%%" : a < 0.01 ? "%.3f%%" : "%.2f%%", p);
  return {Wide(buf), ColorOf(bar, bar.close)};
}

BarText GetChangeText(const KData& bar) {
  const double d = bar.close - bar.prevClose;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", d);
  std::string s = buf;
  if (s.find_first_of("123456789") == std::string::npos) return {L"0.00", kColorEq};
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return {std::wstring(s.begin(), s.end()), ColorOf(bar, bar.close)};
}

}  // namespace chart
