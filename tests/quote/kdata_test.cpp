// A bar's price texts: made from the number with the bar's decimals whenever asked.
#include <gtest/gtest.h>

#include "quote/KData.h"

namespace {

TEST(KData, PriceTextsFromTheNumberAndTheDecimals) {
  // Decimals are limited to 0 to 12 before formatting: -3 acts as 0, so 7.25 reads 7, and 30 acts
  // as 12. Rounding is to nearest, so 1.236 with two decimals gives 1.24.
  struct Case {
    const char* what;
    double value;
    int decimals;
    std::u16string expected;
  } cases[] = {
      {"padded to the decimals", 1.3, 5, u"1.30000"},
      {"cut to the decimals", 1.23456789, 2, u"1.23"},
      {"rounded, not cut", 1.236, 2, u"1.24"},
      {"whole prices", 42, 0, u"42"},
      {"a fall below zero", -0.5, 1, u"-0.5"},
      {"negative decimals read as none", 7.25, -3, u"7"},
      {"decimals beyond twelve are twelve", 0.1, 30, u"0.100000000000"},
  };
  for (const Case& c : cases) {
    KData bar;
    bar.close = c.value;
    bar.decimals = c.decimals;
    // Only plain fields were set, so the text has to be worked out here.
    EXPECT_EQ(bar.GetCloseText(), c.expected) << c.what;
  }
}

}  // namespace
