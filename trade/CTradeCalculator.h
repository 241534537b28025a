// The stop-loss / take-profit calculator: a stop given as a distance in points, as a price or
// as a profit amount is turned into the other two, for either side of a buy or a sell, from the
// symbol's point size and profit conversion, the volume option's profit per point and the live
// quote of the catalogue. It also keeps the tradable products by code.
//
// Threads: the calculations run on the user-interface thread (they read the catalogue); the
// product map is guarded by its own mutex. A calculation that cannot be done (unknown
// instrument, a zero point size, volume or profit per point, a conversion rate of 0, a result
// too large for a point count) answers false and leaves the RiskInfo as it was.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/ReplyModels.h"

class IGoods;

// Directions as the broker numbers them in the "type" of orders, positions and pending orders:
// 1 buys (opens at the ask), 2 sells (opens at the bid). The one mapping of the program.
inline constexpr int kTradeBuy = 1;
inline constexpr int kTradeSell = 2;
inline bool IsBuyType(const std::string& type) { return type != "2"; }

// Which value of a stop the trader edited.
enum CALC_FILED : int32_t {
  CALC_NONE = 0,
  CALC_POINTS = 1,
  CALC_PRICE = 2,
  CALC_PROFIT = 3,
};

// One stop's three forms and the limits the panels carry with them.
struct RiskInfo {
  std::string pointsText = "10";
  std::string priceText;
  std::string profitText;  // three decimals when computed
  double pointsExact = 10.0;
  int32_t points = 10;
  int32_t minPoints = 10;
  int32_t maxPoints = 99999;
  double price = 0;
  double minPrice = 0;
  double maxPrice = 99999.0;
  double profit = 0;
  double minProfit = 0;
  double maxProfit = 100000000.0;
  int32_t calcField = CALC_NONE;
  // 0 open-price stop, 1 take profit, 2 stop from the current price, 3 trailing stop. Only 2
  // changes the calculation: the distance is measured from the live quote.
  int32_t mode = 0;
};

// What a stop is computed for.
struct TradeCalcContext {
  int32_t direction = kTradeBuy;
  std::string stopLossText;    // the stop-loss distance in points, kept for the panels
  std::string takeProfitText;  // the take-profit distance in points, kept for the panels
  int32_t volume = 0;
  TradeProductSpec spec;  // yk: profit per point for one unit of volume
  TradeSymbol symbol;     // code, plSymbol, reverse and onePip are read
  double pointStep = 1e-8;
  std::string entryPriceText;
  std::string ykUnit;
  double calculatePoint = 0;
  double pointValue = 0;      // onePip as a number, for the panels
  std::string basePriceText;  // empty: the live quote is the base
  bool useExactPoints = false;
};

class CTradeCalculator {
 public:
  static CTradeCalculator& Instance();

  void SetProduct(const std::string& code, const TradeProduct& product);
  // A copy, or a product whose every member is 0 or empty.
  TradeProduct GetProduct(const std::string& code) const;
  bool HasProduct(const std::string& code) const;

  static bool CalcStopLoss(RiskInfo& risk, TradeCalcContext& context);
  static bool CalcTakeProfit(RiskInfo& risk, TradeCalcContext& context);
  static bool CalcRisk(RiskInfo& risk, const TradeSymbol& symbol, const TradeProductSpec& spec, uint32_t volume,
                       bool isBuy, bool stopLossSide, const std::string& basePriceText, bool useExactPoints);

  // points x yk x volume in the account currency (divided by the rate, or multiplied when the
  // symbol is reversed, when the symbol has a conversion symbol); `decimals` after the point.
  static std::string CalcProfitAmount(const TradeSymbol& symbol, double points, double yk, double rate,
                                      uint32_t volume, int decimals);
  // The instrument's ask for a buy, its bid for a sell; 1.0 when the catalogue has no such code.
  static double GetConversionRate(const std::string& code, bool isBuy);
  static double ConvertAmount(const std::string& code, bool isBuy, double amount, bool multiply);
  // What an open position makes were it closed at closePrice (the price its row shows, so that
  // both come from one quote): the profit in the account currency and the move from the opening
  // price in points. False when the record or its symbol lacks a figure this takes.
  static bool PositionProfitAt(const PositionHoldModelV2& position, const TradeSymbol& symbol, double closePrice,
                               double* profit, double* points);
  // The margin one unit of the volume option takes when the order fills at `price`: the option's
  // "price" (the broker's figure at the bid its product list was made at, the product's "sell")
  // moved with the price. A pair whose profit converts at its own price has the account
  // currency as its base: its margin does not move. The option's own figure when either price
  // is not a number above 0.
  static double UnitMarginAt(const TradeProduct& product, const TradeProductSpec& spec, const TradeSymbol& symbol,
                             double price);
  // The amount of `points` for a position of the instrument; empty when its rate is 0.
  static std::string ProfitText(int direction, int points, int volume, double yk, double decimals, bool reverse,
                                IGoods* goods);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TradeProduct> products_;
};
