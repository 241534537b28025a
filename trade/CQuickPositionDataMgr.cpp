#include "trade/CQuickPositionDataMgr.h"

#include <climits>
#include <cmath>

#include "base/NumberUtil.h"
#include "base/StrUtil.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"

CQuickPositionDataMgr& CQuickPositionDataMgr::Instance() {
  static CQuickPositionDataMgr instance;
  return instance;
}

void CQuickPositionDataMgr::Update(const std::vector<PositionHoldModelQuick>& list) {
  positions_.clear();
  ids_.clear();
  for (const PositionHoldModelQuick& record : list) {
    QuickPositionPtr& stored = positions_[record.id];
    if (!stored) {
      stored = std::make_shared<PositionHoldModelQuick>();
      ids_.insert(record.id);
    }
    *stored = record;
    StringToDouble(stored->createPrice, &stored->createPriceValue);
    StringToDouble(stored->stopLossPrice, &stored->stopLossPriceValue);
    StringToDouble(stored->stopProfitPrice, &stored->stopProfitPriceValue);
    const std::string step = CTradeCalculator::Instance().GetProduct(stored->contract).pointStep;
    stored->pointStepValue = 1.0;
    if (!step.empty()) StringToDouble(step, &stored->pointStepValue);
  }
}

QuickPositionPtr CQuickPositionDataMgr::Find(int64_t id) const {
  auto it = positions_.find(id);
  return it == positions_.end() ? nullptr : it->second;
}

void CQuickPositionDataMgr::GetPositions(bool demo, const std::string& symbol, int direction,
                                         std::vector<QuickPositionPtr>& out) const {
  for (const auto& [id, p] : positions_) {
    if (!symbol.empty() && p->contractName != symbol && p->contract != symbol) continue;
    if ((direction == 1 || direction == 2) && p->buyType != direction) continue;
    if ((p->isTest != 0) == demo) out.push_back(p);
  }
}

void CQuickPositionDataMgr::GetSymbolNames(std::vector<std::string>& out) const {
  std::set<std::string> names;
  for (const auto& [id, p] : positions_) names.insert(p->contractName);
  out.push_back(kAllSymbolsTextId);
  out.insert(out.end(), names.begin(), names.end());
}

void CQuickPositionDataMgr::GetSymbolCodes(std::vector<std::string>& out) const {
  std::set<std::string> codes;
  CollectContracts(codes);
  out.push_back(kAllSymbolsTextId);
  out.insert(out.end(), codes.begin(), codes.end());
}

void CQuickPositionDataMgr::CollectContracts(std::set<std::string>& contracts) const {
  for (const auto& [id, p] : positions_) contracts.insert(p->contract);
}

int CQuickPositionDataMgr::Count(bool demo) const {
  int n = 0;
  for (const auto& [id, p] : positions_) n += (p->isTest != 0) == demo ? 1 : 0;
  return n;
}

int CQuickPositionDataMgr::CountBySymbol(const std::string& code, bool demo) const {
  int n = 0;
  for (const auto& [id, p] : positions_)
    n += (p->contractName == code || p->contract == code) && (p->isTest != 0) == demo ? 1 : 0;
  return n;
}

void CQuickPositionDataMgr::Reprice() {
  for (auto& [id, p] : positions_) {
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(p->contract);
    if (!goods) continue;
    const double c = goods->GetValue(GoodsFieldId::kBid);
    const double o = p->createPriceValue, sl = p->stopLossPriceValue, tp = p->stopProfitPriceValue;
    const double s = p->pointStepValue;
    if (p->buyType == 1 || p->buyType == 2) {
      const bool down = p->buyType == 1;
      const double change = (down ? o - c : c - o) / s;
      // The level the price is moving towards: the stop loss when the position is losing.
      const bool losing = down ? c > o : o > c;
      double progress = 0;
      if (down) progress = losing ? (c - o) * 100.0 / (sl - o) : (o - c) * 100.0 / (o - tp);
      else progress = losing ? (o - c) * 100.0 / (o - sl) : (c - o) * 100.0 / (tp - o);
      if (std::isfinite(change) && std::isfinite(progress) && std::fabs(progress) < INT_MAX) {
        p->changePoint = PrintfToString("%.1f", change);
        // Whole percent cut towards zero; the nudge keeps 50 % from reading 49 through binary
        // fractions of the prices.
        p->progress = static_cast<int32_t>(progress + std::copysign(1e-9, progress));
      }
    }
    p->aboutClose = p->progress > 80 || p->progress < -80 ? 1 : 0;
  }
}
