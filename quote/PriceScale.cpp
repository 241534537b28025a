/*
 * Sorts instrument ids into groups by integer division and derives a power-of-ten price scale from
 * the catalogue's decimals.
 */
#include "quote/PriceScale.h"

#include <algorithm>

#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

bool IsCodeGroupA(uint32_t id) {
  const uint32_t g = id / 10000;
  // Id 4021234 gives 402 and belongs here; 4011234 gives 401, the gap left for group B.
  return g == 400 || (g >= 402 && g <= 430);
}

bool IsCodeGroupB(uint32_t id) {
  const uint32_t g = id / 10000;
  return g == 401 || (g >= 431 && g <= 460);
}

bool IsMarketKind3Or5(uint32_t id) {
  const uint32_t m = id / 1000000;
  return m == 3 || m == 5;
}

uint8_t GetGoodsDecimals(uint32_t id, IGoodsManager& catalog) {
  IGoods* g = catalog.GetGoods(static_cast<int32_t>(id), 0);
  // The 0 above only looks the id up, so an unknown one gives null and counts as one decimal, a
  // scale of 10.
  return g ? static_cast<uint8_t>(std::clamp(g->GetDecimals(), 0, 255)) : 1;
}

uint8_t GetGoodsDecimals(uint32_t id) { return GetGoodsDecimals(id, CGoodsManagerNew::GetInstance()); }

int64_t GetPriceScale(uint32_t id, IGoodsManager& catalog) {
  const int decimals = std::min<int>(GetGoodsDecimals(id, catalog), kMaxScaleDecimals);
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return scale;
}

int64_t GetPriceScale(uint32_t id) { return GetPriceScale(id, CGoodsManagerNew::GetInstance()); }
