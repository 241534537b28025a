/*
 * Converts between point distance, price and money for stops and open positions, using live
 * quotes. CalcStopLoss and CalcTakeProfit both lead into CalcRisk, which takes the field named by
 * calcField as input and derives the other two from it. PositionProfitAt and UnitMarginAt apply
 * the same kind of symbol data to a held position and to the margin. The mutex guards the product
 * table, which the calculations do not read.
 */
#include "trade/CTradeCalculator.h"

#include <climits>
#include <cmath>

#include "base/NumberUtil.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"

namespace {

double ParseOr0(const std::string& text) {
  double value = 0;
  return StringToDouble(text, &value) && std::isfinite(value) ? value : 0.0;
}

// A point count from a quotient, rounded to the nearest whole point; false when the quotient
// is no number or does not fit (a float-to-int conversion out of range is undefined).
bool ToPoints(double value, int32_t* out) {
  // INT_MAX itself is refused, so rounding up cannot leave the range, and the output is untouched
  // on false. Halves round away from zero: 12.5 becomes 13.
  if (!std::isfinite(value) || std::fabs(value) >= static_cast<double>(INT_MAX)) return false;
  *out = static_cast<int32_t>(std::lround(value));
  return true;
}

}  // namespace

CTradeCalculator& CTradeCalculator::Instance() {
  static CTradeCalculator instance;
  return instance;
}

void CTradeCalculator::SetProduct(const std::string& code, const TradeProduct& product) {
  std::lock_guard<std::mutex> lock(mutex_);
  products_[code] = product;
}

// An unknown code gives a default product, not an error; HasProduct tells the two apart.
TradeProduct CTradeCalculator::GetProduct(const std::string& code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = products_.find(code);
  return it == products_.end() ? TradeProduct{} : it->second;
}

bool CTradeCalculator::HasProduct(const std::string& code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return products_.count(code) != 0;
}

bool CTradeCalculator::CalcStopLoss(RiskInfo& risk, TradeCalcContext& context) {
  return CalcRisk(risk, context.symbol, context.spec, static_cast<uint32_t>(context.volume), context.direction == kTradeBuy,
                  true, context.basePriceText, context.useExactPoints);
}

bool CTradeCalculator::CalcTakeProfit(RiskInfo& risk, TradeCalcContext& context) {
  return CalcRisk(risk, context.symbol, context.spec, static_cast<uint32_t>(context.volume), context.direction == kTradeBuy,
                  false, context.basePriceText, context.useExactPoints);
}

// Works on a copy and writes it back on success, so a missing instrument, pip or rate leaves risk
// as it was. An empty input text is the exception: the values derived from it are cleared in risk
// itself before false is returned. The texts of the input fields are tested only for emptiness;
// the numbers come from points, price or profit, so the caller has to fill both.
bool CTradeCalculator::CalcRisk(RiskInfo& risk, const TradeSymbol& symbol, const TradeProductSpec& spec,
                                uint32_t volume, bool isBuy, bool stopLossSide, const std::string& basePriceText,
                                bool useExactPoints) {
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(symbol.code);
  if (!goods) return false;

  const double ask = goods->GetValue(GoodsFieldId::kAsk);
  const double bid = goods->GetValue(GoodsFieldId::kBid);
  double base = basePriceText.empty() ? (isBuy ? ask : bid) : ParseOr0(basePriceText);
  const double yk = ParseOr0(spec.yk);
  const double pip = ParseOr0(symbol.onePip);
  const double rate = symbol.plSymbol.empty() ? 1.0 : GetConversionRate(symbol.plSymbol, isBuy);
  // A buy's stop loss and a sell's take profit lie below the base.
  const bool below = isBuy == stopLossSide;
  const int decimals = goods->GetDecimals();
  if (pip <= 0 || rate <= 0) return false;

  RiskInfo r = risk;
  // Captures base by reference, because CALC_POINTS may replace it before the call. With a base of
  // 1.2000 and a pip of 0.0001, 50 points give 1.1950 below or 1.2050 above.
  auto priceAt = [&](double distance) { return below ? base - distance * pip : base + distance * pip; };
  auto setPrice = [&](double price) {
    r.pointsText = std::to_string(r.points);
    r.price = price;
    r.priceText = DoubleToString(price, decimals);
  };
  auto setProfit = [&](double points) {
    r.profitText = CalcProfitAmount(symbol, points, yk, rate, volume, 3);
    r.profit = ParseOr0(r.profitText);
  };

  switch (r.calcField) {
    case CALC_POINTS: {
      if (r.pointsText.empty()) {
        risk.profit = 0;
        risk.profitText.clear();
        risk.priceText.clear();
        risk.price = 0;
        return false;
      }
      // Mode 2 measures from the current quote instead of the given base: the bid for a level
      // below it, the ask for one above.
      if (r.mode == 2) base = isBuy != stopLossSide ? ask : bid;
      const double distance = useExactPoints ? r.pointsExact : static_cast<double>(r.points);
      setPrice(priceAt(distance));
      setProfit(distance);
      break;
    }
    case CALC_PRICE: {
      if (r.priceText.empty()) {
        risk.points = 0;
        risk.pointsText.clear();
        risk.profitText.clear();
        risk.profit = 0;
        return false;
      }
      const double diff = below ? base - r.price : r.price - base;
      const double exact = diff / pip;
      if (!ToPoints(exact, &r.points)) return false;
      r.pointsText = std::to_string(r.points);
      // The amount uses the exact quotient, not the rounded count: a distance of 12.6 points shows
      // as 13 but is valued as 12.6.
      setProfit(exact);
      break;
    }
    case CALC_PROFIT: {
      if (r.profitText.empty()) {
        risk.points = 0;
        risk.pointsText.clear();
        risk.priceText.clear();
        risk.price = 0;
        return false;
      }
      if (volume == 0 || yk == 0) return false;
      double amount = r.profit;
      // Undoes the conversion of CalcProfitAmount. Without a conversion symbol, an amount of 35
      // with volume 2 and yk 10 is 1.75, so 2 points; the amount stays as entered.
      if (!symbol.plSymbol.empty()) amount = symbol.reverse == 0 ? amount * rate : amount / rate;
      if (!ToPoints(amount / volume / yk, &r.points)) return false;
      setPrice(priceAt(static_cast<double>(r.points)));
      break;
    }
    default:
      return true;
  }
  risk = r;
  return true;
}

std::string CTradeCalculator::CalcProfitAmount(const TradeSymbol& symbol, double points, double yk, double rate,
                                               uint32_t volume, int decimals) {
  double amount = points * yk * volume;
  // At a rate of 1.25, an amount of 100 becomes 80 when reverse is 0 and 125 otherwise.
  if (!symbol.plSymbol.empty()) amount = symbol.reverse == 0 ? amount / rate : points * yk * rate * volume;
  return DoubleToString(amount, decimals);
}

bool CTradeCalculator::PositionProfitAt(const PositionHoldModelV2& position, const TradeSymbol& symbol,
                                        double closePrice, double* profit, double* points) {
  double open = 0, yk = 0, volume = 0, pip = 0;
  if (!StringToDouble(position.createPrice, &open) || !StringToDouble(position.yk, &yk) ||
      !StringToDouble(position.orderNumber, &volume) || !StringToDouble(symbol.onePip, &pip))
    return false;
  if (!std::isfinite(open + yk + volume + closePrice) || pip <= 0 || !std::isfinite(pip) || closePrice <= 0)
    return false;
  const bool buy = IsBuyType(position.type);
  // The move follows the price, not the trade: a sell opened at 100 and closed at 98 with a pip of
  // 0.5 reports -4 points, while its amount is valued as 4 points gained.
  const double move = (closePrice - open) / pip;
  double amount = (buy ? move : -move) * yk * volume;
  if (!symbol.plSymbol.empty()) {
    // Converted at the price the closing trade would get: a buy closes by selling.
    const double rate = GetConversionRate(symbol.plSymbol, !buy);
    if (!(rate > 0)) return false;
    amount = symbol.reverse == 0 ? amount / rate : amount * rate;
  }
  if (profit) *profit = amount;
  if (points) *points = move;
  return true;
}

double CTradeCalculator::UnitMarginAt(const TradeProduct& product, const TradeProductSpec& spec,
                                      const TradeSymbol& symbol, double price) {
  double margin = 0, listed = 0;
  if (!StringToDouble(spec.price, &margin) || !std::isfinite(margin)) return 0;
  if (!StringToDouble(product.sell, &listed) || !(listed > 0) || !std::isfinite(listed) || !(price > 0) ||
      !std::isfinite(price))
    return margin;
  if (!symbol.plSymbol.empty() && symbol.plSymbol == product.code && symbol.reverse == 0) return margin;
  // Scales the margin from the listed price to the given one: 200 at a listed 100 becomes 220 at
  // 110. Without a usable price the margin is returned unscaled.
  return margin * price / listed;
}

double CTradeCalculator::GetConversionRate(const std::string& code, bool isBuy) {
  IGoods* goods = code.empty() ? nullptr : CGoodsManagerNew::GetInstance().FindGoodsA(code);
  // An unknown instrument counts as rate 1, which leaves amounts unconverted. A known one returns
  // its quote as it is, possibly 0, so a rate is tested before it divides.
  if (!goods) return 1.0;
  return goods->GetValue(isBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid);
}

double CTradeCalculator::ConvertAmount(const std::string& code, bool isBuy, double amount, bool multiply) {
  const double rate = GetConversionRate(code, isBuy);
  if (multiply) return amount * rate;
  return rate == 0 ? 0.0 : amount / rate;
}

// Without an instrument the rate is 1; a rate of 0 or less gives an empty text.
std::string CTradeCalculator::ProfitText(int direction, int points, int volume, double yk, double decimals,
                                         bool reverse, IGoods* goods) {
  const double rate = goods ? goods->GetValue(direction == kTradeBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid) : 1.0;
  if (rate <= 0) return {};
  const double amount = reverse ? points * yk * rate * volume : points * yk * volume / rate;
  return DoubleToString(amount, static_cast<int>(decimals));
}
