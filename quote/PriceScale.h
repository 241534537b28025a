// Instrument id tests and the integer price scale the chart axes and contexts scale prices by.
// Ids are read as unsigned 32-bit numbers. User-interface thread (the scale reads the catalogue).
#pragma once

#include <cstdint>

class IGoodsManager;

// id / 10000 is 400 or in 402..430.
bool IsCodeGroupA(uint32_t id);
// id / 10000 is 401 or in 431..460.
bool IsCodeGroupB(uint32_t id);
// id / 1000000 is 3 or 5.
bool IsMarketKind3Or5(uint32_t id);

// The most decimals a price scale follows: 10^10 still leaves room in 64 bits for prices up to
// about 9 x 10^8.
inline constexpr int kMaxScaleDecimals = 10;

// The instrument's decimals (IGoods::GetDecimals), 1 when the catalogue lacks the id; never
// creates an instrument.
uint8_t GetGoodsDecimals(uint32_t id, IGoodsManager& catalog);
uint8_t GetGoodsDecimals(uint32_t id);
// 10^decimals, the decimals capped at kMaxScaleDecimals; 1 for 0 decimals.
int64_t GetPriceScale(uint32_t id, IGoodsManager& catalog);
int64_t GetPriceScale(uint32_t id);
