/*
 * Prints prices with a digit count held to 0..12: 1.5 with three decimals gives "1.500".
 */
#include "quote/KData.h"

#include <cstdio>

std::u16string KData::FormatPrice(double value) const {
  char text[64];
  const int digits = decimals < 0 ? 0 : (decimals > 12 ? 12 : decimals);
  const int n = std::snprintf(text, sizeof text, "%.*f", digits, value);
  return std::u16string(text, text + (n > 0 ? n : 0));
}
