#include "trade/OrderReference.h"

#include "base/NumberUtil.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"

namespace order_ref {

TradeProduct GetProduct(const std::string& code) { return CTradeCalculator::Instance().GetProduct(code); }

std::vector<TradeSymbol> GetTradeSymbols() { return CTradeCatalogMgr::Instance().GetTradeSymbols(); }

TradeSymbol FindTradeSymbol(const std::string& code) { return CTradeCatalogMgr::Instance().FindTradeSymbol(code); }

bool CalcStop(Stop& stop, const StopBasis& basis) {
  if (basis.volume <= 0) return false;
  RiskInfo risk;
  risk.calcField = static_cast<int32_t>(stop.field);
  risk.pointsText = stop.pointsText;
  risk.priceText = stop.priceText;
  risk.profitText = stop.profitText;
  risk.points = 0;
  double number = 0;
  switch (stop.field) {
    case StopField::kPoints:
      StringToInt(stop.pointsText, &risk.points);  // the leading digits of a text that is no number
      risk.pointsExact = risk.points;
      break;
    case StopField::kPrice:
      if (!StringToDouble(stop.priceText, &number)) return false;
      risk.price = number;
      break;
    case StopField::kProfit:
      if (!StringToDouble(stop.profitText, &number)) return false;
      risk.profit = number;
      break;
    default:
      return false;
  }
  if (!CTradeCalculator::CalcRisk(risk, basis.symbol, basis.spec, static_cast<uint32_t>(basis.volume),
                                  basis.side == OrderSide::kBuy, basis.stopLoss, basis.basePriceText, false))
    return false;
  stop.points = risk.points;
  stop.price = risk.price;
  stop.profit = risk.profit;
  stop.pointsText = risk.pointsText;
  stop.priceText = risk.priceText;
  stop.profitText = risk.profitText;
  return true;
}

}  // namespace order_ref
