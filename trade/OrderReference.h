// What order entry reads of the trading reference data (products with their volume options,
// trade symbols) and how it turns a stop given in points, price or amount into the other two:
// the holdings' calculator and reference lists, seen through the order windows' own direction
// (OrderSide), which the calculator numbers the other way round.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ReplyModels.h"
#include "trade/COrderSender.h"

namespace order_ref {

// A copy of the product of the trade code; an empty product (no specs) when none.
TradeProduct GetProduct(const std::string& code);
// The trade symbols in the server's order.
std::vector<TradeSymbol> GetTradeSymbols();
// An empty record when the code has none.
TradeSymbol FindTradeSymbol(const std::string& code);

// Which of a stop's three values the trader edited.
enum class StopField : int32_t { kNone = 0, kPoints = 1, kPrice = 2, kProfit = 3 };

// One stop-loss or take-profit level in its three forms.
struct Stop {
  StopField field = StopField::kPoints;
  std::string pointsText = "10";
  std::string priceText;
  std::string profitText;
  int32_t points = 10;
  double price = 0;
  double profit = 0;
};

// What a stop is computed for.
struct StopBasis {
  OrderSide side = OrderSide::kBuy;
  bool stopLoss = true;       // else take-profit
  TradeSymbol symbol;         // code (the catalogue's quote and decimals), onePip, conversion
  TradeProductSpec spec;      // yk: profit per point of one unit of volume
  int32_t volume = 1;
  std::string basePriceText;  // empty: the price the order opens at now
};

// Fills the two values the trader did not edit. False, and the stop unchanged, when it cannot be
// computed (unknown instrument, a point size or volume of 0, an empty edited value).
bool CalcStop(Stop& stop, const StopBasis& basis);

}  // namespace order_ref
