/*
 * Holds the quick positions by id, fills them from each hold list and answers filtered queries
 * from the map. Update copies the records and parses their price texts into numbers; Reprice later
 * combines those numbers with the live quote and writes point change, progress and the near flag
 * back into the same records. The point step is looked up in Update, so a product that becomes
 * known later takes effect with the next Update.
 */
#include "trade/CQuickPositionDataMgr.h"

#include <climits>
#include <cmath>

#include "base/NumberUtil.h"
#include "base/StrUtil.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"

CQuickPositionDataMgr& CQuickPositionDataMgr::Instance() {
  static CQuickPositionDataMgr instance;
  return instance;
}

// Clearing drops only the map's share of a record: one kept by a window lives on but is no longer
// repriced. For an id sent twice the last record wins.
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
    // The point of the quick-trade product, else of the tradable product, else 1.
    std::string step;
    for (const QuickProduct& product : CTradeCatalogMgr::Instance().GetQuickProducts())
      if (product.contract == stored->contract) step = product.pointStep;
    if (step.empty()) step = CTradeCalculator::Instance().GetProduct(stored->contract).pointStep;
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
  // Matches are appended in ascending id order; out is not cleared first.
  for (const auto& [id, p] : positions_) {
    if (!symbol.empty() && p->contractName != symbol && p->contract != symbol) continue;
    if ((direction == 1 || direction == 2) && p->buyType != direction) continue;
    if ((p->isTest != 0) == demo) out.push_back(p);
  }
}

// Names come from real and demo positions alike; the set sorts them and removes duplicates.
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
    if (!goods || (p->buyType != 1 && p->buyType != 2)) continue;
    // One price per position, the one its row shows: the ask for a down position, else the bid.
    const bool down = p->buyType == 1;
    const double c = goods->GetValue(down ? GoodsFieldId::kAsk : GoodsFieldId::kBid);
    const double o = p->createPriceValue, sl = p->stopLossPriceValue, tp = p->stopProfitPriceValue;
    // Positive means that the position gains. An up position opened at 100 with the bid at 102 and
    // a step of 0.5 has changed by 4.0.
    const double change = (down ? o - c : c - o) / p->pointStepValue;
    if (std::isfinite(change)) p->changePoint = PrintfToString("%.1f", change);
    // The way to the level the price moves towards: the stop loss while the position loses. A
    // missing level, or one at the opening price, has no way to go: no progress, never near.
    const bool losing = down ? c > o : o > c;
    const bool levelKnown = losing ? !p->stopLossPrice.empty() : !p->stopProfitPrice.empty();
    // way runs from the opening price to the level, moved from the opening price to the current
    // one, both counted towards that level. With the opening at 100, a take profit at 105 and a
    // bid of 102, way is 5, moved is 2 and progress is 40.
    const double way = down ? (losing ? sl - o : o - tp) : (losing ? o - sl : tp - o);
    const double moved = down ? (losing ? c - o : o - c) : (losing ? o - c : c - o);
    double progress = levelKnown && way != 0 ? moved * 100.0 / way : 0;
    if (!std::isfinite(progress) || std::fabs(progress) >= INT_MAX) progress = 0;
    // Whole percent cut towards zero; the nudge keeps 50 % from reading 49 through binary
    // fractions of the prices.
    p->progress = static_cast<int32_t>(progress + std::copysign(1e-9, progress));
    // Near starts at 81 whole percent: 80.9 is cut to 80 and does not count. Progress turns
    // negative when the level lies on the unexpected side of the opening price, hence the second
    // test.
    p->aboutClose = p->progress > 80 || p->progress < -80 ? 1 : 0;
  }
}
