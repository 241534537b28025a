// One K-line bar, shared by reference-counted pointer (KDataPtr, made with std::make_shared):
// the chart contexts keep their bars this way, chart windows copy and format them, and the
// K-line cache hands them out. A bar lives as long as anyone holds it. Plain value, no lock:
// the user-interface thread owns the bars it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct KData {
  // Formatted prices; an empty text is made from the number with `decimals` on first ask
  // (the Get*Text accessors) and kept.
  std::u16string highText, lowText, openText, closeText;
  std::u16string prevCloseText;
  std::u16string extraText1, extraText2;  // further formatted forms kept by the chart code

  int64_t start = 0;  // bar start and (exclusive) end, as the server sends them
  int64_t end = 0;
  double high = 0.0;
  double low = 0.0;
  double open = 0.0;
  double close = 0.0;
  double value1 = 0.0;  // further values the chart code fills; the cache leaves them 0
  double value2 = 0.0;
  double prevClose = 0.0;  // close of the bar before; the first bar's own close
  int32_t decimals = 0;    // digits after the point of the price texts

  const std::u16string& GetHighText() { return TextOf(highText, high); }
  const std::u16string& GetLowText() { return TextOf(lowText, low); }
  const std::u16string& GetOpenText() { return TextOf(openText, open); }
  const std::u16string& GetCloseText() { return TextOf(closeText, close); }
  const std::u16string& GetPrevCloseText() { return TextOf(prevCloseText, prevClose); }

  // The price with `decimals` digits after the point (rounded), as the bars' texts show it.
  std::u16string FormatPrice(double value) const;

 private:
  const std::u16string& TextOf(std::u16string& text, double value) {
    if (text.empty()) text = FormatPrice(value);
    return text;
  }
};

using KDataPtr = std::shared_ptr<KData>;
