// Instruments for the trade tests, added to the process-wide catalogue that the calculator and
// the stores look codes up in. Instruments are never removed, so each test uses codes of its
// own (the first instrument of a code is the one found).
#pragma once

#include <memory>
#include <string>

#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsNew.h"
#include "quote/GoodsFieldId.h"

inline IGoods* AddTestGoods(int32_t id, const std::string& code, const std::string& bid, const std::string& ask) {
  auto goods = std::make_unique<CGoodsNew>();
  goods->SetId(id);
  goods->SetValue(code, GoodsFieldId::kName);
  goods->SetValue(code, GoodsFieldId::kCode);
  goods->SetValue(ask, GoodsFieldId::kAsk);
  goods->SetValue(bid, GoodsFieldId::kBid);
  CGoodsNew* raw = goods.get();
  CGoodsManagerNew::GetInstance().AddGoods(std::move(goods));
  return raw;
}
