// The instrument and the bars the chart benchmarks draw: one five-decimal instrument and a
// deterministic wave of one-minute bars, so every run and every benchmark paints the same picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/KData.h"

namespace benchdata {

inline IGoods* Goods() {
  CGoodsManagerNew& catalog = CGoodsManagerNew::GetInstance();
  if (IGoods* g = catalog.GetGoods(101, 0)) return g;
  auto g = std::make_unique<CGoodsNew>();
  g->SetId(101);
  g->SetValue("BENCH", GoodsFieldId::kName);
  g->SetValue("BENCH", GoodsFieldId::kCode);
  g->SetValue("1.10000", GoodsFieldId::kAsk);
  g->SetValue("1.09990", GoodsFieldId::kBid);
  catalog.AddGoods(std::move(g));
  return catalog.GetGoods(101, 0);
}

inline std::vector<KData> Bars(int n) {
  std::vector<KData> bars;
  bars.reserve(static_cast<size_t>(n));
  double close = 1.1;
  for (int i = 0; i < n; ++i) {
    KData b;
    b.start = 1765500000 + i * 60;
    b.end = b.start + 60;
    b.open = close;
    b.close = 1.1 + 0.02 * std::sin(i / 40.0) + 0.003 * std::sin(i * 1.7);
    b.high = std::max(b.open, b.close) + 0.0012;
    b.low = std::min(b.open, b.close) - 0.0012;
    b.prevClose = close;
    b.decimals = 5;
    close = b.close;
    bars.push_back(b);
  }
  return bars;
}

}  // namespace benchdata
