// The value ids of an instrument (IGoods::SetValue, GetValue, GetText, Format). The quote
// channel's own ids (bid, ask, change, change percent) live with it in net/QuoteRecord.h; this
// header adds the rest to the same namespace.
#pragma once

#include <cstdint>

#include "net/QuoteRecord.h"

namespace GoodsFieldId {
inline constexpr int16_t kPrevClose = 0;  // reference of the up/down colour
inline constexpr int16_t kOpen = 1;       // the quote's further prices, in the channel's order
inline constexpr int16_t kHigh = 2;
inline constexpr int16_t kLow = 3;
inline constexpr int16_t kName = -1;      // primary code: the symbol shown ("name")
inline constexpr int16_t kCode = -2;      // secondary code ("code")
inline constexpr int16_t kWebName = -3;   // long name, UTF-8
inline constexpr int16_t kGroupName = -207;  // the exchange group's name; not in the value map
}  // namespace GoodsFieldId
