/*
 * Turns a list of pending orders into shared records with ready-made stop texts, and answers
 * lookups by id, by symbol and direction, and by product name. Update rebuilds the map from the
 * list and runs ComputeStopTexts on each stored copy, so the queries read finished records. Since
 * they walk the map, orders come out in ascending order id.
 */
#include "trade/CEntrustDataMgr.h"

#include "base/NumberUtil.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"

namespace {

void ComputeStopTexts(EntrustHoldModel& order) {
  TradeCalcContext context;
  context.spec.yk = order.yk;
  context.spec.minSl = std::to_string(order.minStopLoss);
  context.spec.maxSl = std::to_string(order.maxStopLoss);
  context.spec.minSp = std::to_string(order.minStopProfit);
  context.spec.maxSp = std::to_string(order.maxStopProfit);
  context.symbol = CTradeCatalogMgr::Instance().FindTradeSymbol(order.code);
  // The order's own price serves as both base and entry, so no live quote is handed to the
  // calculation.
  context.basePriceText = order.entrustPrice;
  context.entryPriceText = order.entrustPrice;
  context.direction = IsBuyType(order.type) ? kTradeBuy : kTradeSell;
  StringToDouble(context.symbol.onePip, &context.pointValue);
  StringToDouble(order.pointStep, &context.pointStep);
  context.calculatePoint = order.calculatePoint;
  context.ykUnit = order.ykUnit;

  // "-" without a distance; empty when the symbol cannot be priced.
  RiskInfo risk;
  risk.calcField = CALC_POINTS;
  auto stopText = [&](int32_t points, bool stopLoss) -> std::string {
    if (points == 0) return "-";
    risk.points = points;
    risk.pointsText = std::to_string(points);
    // One RiskInfo serves both stops, so the previous text has to go first. Otherwise a
    // calculation that writes nothing would return the stop loss as the take profit.
    risk.priceText.clear();
    if (stopLoss) CTradeCalculator::CalcStopLoss(risk, context);
    else CTradeCalculator::CalcTakeProfit(risk, context);
    return risk.priceText;
  };
  order.stopLoss = stopText(order.stopLossPoint, true);
  order.stopProfit = stopText(order.stopProfitPoint, false);
}

}  // namespace

CEntrustDataMgr& CEntrustDataMgr::Instance() {
  static CEntrustDataMgr instance;
  return instance;
}

void CEntrustDataMgr::Update(const std::vector<EntrustHoldModel>& list) {
  // This drops only the store's references. A dialog holding an EntrustPtr keeps its old record,
  // and the reloaded order becomes a new object.
  orders_.clear();
  for (const EntrustHoldModel& record : list) {
    EntrustPtr& stored = orders_[record.orderId];
    // The slot is already filled only when an id occurs twice in the list; the later record then
    // overwrites the earlier one.
    if (!stored) stored = std::make_shared<EntrustHoldModel>();
    *stored = record;
    ComputeStopTexts(*stored);
  }
}

EntrustPtr CEntrustDataMgr::Find(int64_t orderId) const {
  auto it = orders_.find(orderId);
  return it == orders_.end() ? nullptr : it->second;
}

void CEntrustDataMgr::GetOrders(const std::string& symbol, int direction, std::vector<EntrustPtr>& out) const {
  for (const auto& [id, o] : orders_) {
    if (!symbol.empty() && o->productName != symbol && o->code != symbol) continue;
    if (MatchesDirection(o->type, direction)) out.push_back(o);
  }
}

void CEntrustDataMgr::GetSymbolNames(std::vector<std::string>& out) const {
  std::set<std::string> names;
  CollectSymbols(names);
  // Names are appended to whatever out already holds: the all-symbols entry first, then the
  // product names, sorted and without duplicates by the set.
  out.push_back(kAllSymbolsTextId);
  out.insert(out.end(), names.begin(), names.end());
}

void CEntrustDataMgr::CollectSymbols(std::set<std::string>& names) const {
  for (const auto& [id, o] : orders_) names.insert(o->productName);
}
