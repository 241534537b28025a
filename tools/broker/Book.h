// One account of the broker stand-in: funds, open positions, pending orders and their
// histories, priced from the Market. Directions: 1 buys (up), 2 sells (down).
// A buy opens at the ask and closes at the bid; a sell the other way round. A point is one unit
// of the instrument's last price digit. Stop-loss and take-profit are price levels: set as points
// from the opening price, as points from the current closing price (or a price given), or as a
// trailing distance that follows the best closing price; a position whose closing price reaches
// one is closed at that level on the next Tick. At each day's rollover (00:00 of the market
// clock) a position held overnight pays its swap, and one that is not is closed at the market. A
// margin level (equity / used margin) under 50 % closes positions at the market, the worst
// first. Not thread-safe: the Broker guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/broker/Market.h"

namespace broker {

// Order and position directions, as the client sends them in "type".
constexpr int kBuy = 1;
constexpr int kSell = 2;

// One volume option of an instrument; the orders' "productId" names it.
struct Spec {
  std::string id;
  std::string code;
  double lots = 0.01;  // lots per unit of "orderNumber"
  double feePerUnit = 0;
  double swapPerUnit = 0;  // charged per unit of volume at each rollover held overnight
  int minStopPoints = 0;
  int maxStopPoints = 0;
};

// How a stop-loss was set ("slType" of the edit request).
constexpr int kStopByOpenPrice = 1;
constexpr int kStopTrailing = 2;
constexpr int kStopByCurrentPrice = 3;

struct Position {
  std::int64_t id = 0;
  std::string code;
  std::string specId;
  int type = kBuy;
  int volume = 0;
  double lots = 0;
  std::int64_t openPoints = 0;
  std::int64_t openTimeMs = 0;
  int stopLossPoints = 0;    // the distance the trader set; 0: none
  int stopProfitPoints = 0;  // 0: none
  std::int64_t stopLossLevel = 0;    // price in points; 0: none
  std::int64_t stopProfitLevel = 0;  // 0: none
  int slType = kStopByOpenPrice;
  bool overnight = true;  // held past the rollover (paying swap); else closed at the rollover
  double margin = 0;
  double fee = 0;
  bool feeByVouchers = false;  // the fee was paid by vouchers, not by the balance; its result is the trader's
  // Opened with a registration voucher (a trial order): no fee, and the voucher bears a loss, so
  // only a gain reaches the balance.
  bool fundedByVoucher = false;
  double swap = 0;  // charged so far (negative)
  std::int64_t copyId = 0;  // the order of another trader this one copies; 0: none
  bool copyIsSelf = false;  // the trader let others copy it
};

struct ClosedPosition {
  Position position;
  std::int64_t closePoints = 0;
  std::int64_t closeTimeMs = 0;
  double profit = 0;
  int closeType = 1;  // 1 by the trader, 2 stop-loss, 3 take-profit, 4 stop-out, 5 day end
  // What reached the balance: the whole result, or for a voucher-funded position its gain only.
  double TraderProfit() const { return position.fundedByVoucher && profit < 0 ? 0 : profit; }
};

struct PendingOrder {
  std::int64_t id = 0;
  std::string code;
  std::string specId;
  int type = kBuy;
  int volume = 0;
  std::int64_t pricePoints = 0;
  int offset = 0;             // points of slippage the trader accepts around the level
  bool triggerAbove = false;  // fills when the opening price rises to the level (else falls)
  int stopLossPoints = 0;
  int stopProfitPoints = 0;
  std::int64_t createTimeMs = 0;
  std::int64_t expireTimeMs = 0;
  std::int64_t copyId = 0;  // as a position's; the position it fills carries both on
  bool copyIsSelf = false;
};

// Statuses of a finished pending order, numbered as the history's status filter sends them
// (0 is every status). 3, an order the broker voided, is never given here.
constexpr int kOrderFilled = 1;
constexpr int kOrderFailed = 2;  // reached, but the position could not be opened
constexpr int kOrderCancelled = 4;
constexpr int kOrderExpired = 5;

struct FinishedOrder {
  PendingOrder order;
  int status = 0;
  std::int64_t endTimeMs = 0;
  std::int64_t positionId = 0;
  std::int64_t openPoints = 0;  // filled: the opening price
  std::string failReason;
};

struct Funds {
  double balance = 0;
  double equity = 0;
  double usedMargin = 0;
  double freeMargin = 0;
  double profit = 0;
  double marginRatio = 0;  // percent; 0 without positions
};

// What a trading call answers: ok, or a server error code and text.
struct TradeResult {
  bool ok = false;
  std::string errorCode;
  std::string errorInfo;
  std::int64_t id = 0;
  std::int64_t pricePoints = 0;
};

// Something Tick did that the trader is told about on the push channel.
struct BookEvent {
  std::string title;
  std::string body;
};

class Book {
 public:
  // firstId: the first position or order id; each account's book counts from its own.
  Book(const Market& market, double balance, std::int64_t firstId = 100001);

  const std::vector<Spec>& Specs() const { return specs_; }
  const Spec* FindSpec(const std::string& id) const;

  // feeByVouchers: the fee is paid by vouchers (the caller spends them), not by the balance.
  TradeResult Open(const std::string& specId, int type, int volume, int stopLossPoints, int stopProfitPoints,
                   std::int64_t copyId, bool copyIsSelf = false, bool feeByVouchers = false);
  // A trial order paid for by a registration voucher (the caller marks the voucher used).
  TradeResult OpenWithVoucher(const std::string& specId, int type, int volume, int stopLossPoints,
                              int stopProfitPoints);
  TradeResult Close(std::int64_t positionId);
  // Replaces a position's stops and overnight choice. stopLossPoints 0 (or stopProfitPoints 0)
  // removes that stop. By current price the level is stopLossPrice when it is above 0, else the
  // distance from the closing price. A stop on the wrong side of the market is refused.
  TradeResult UpdateStops(std::int64_t positionId, int slType, int stopLossPoints, std::int64_t stopLossPrice,
                          int stopProfitPoints, bool overnight);
  // A pending order whose margin at its level and fee the free margin does not cover now is
  // refused ("30026"), as a market order is; one that no longer fits when reached fails then.
  TradeResult PlaceOrder(const std::string& specId, int type, int volume, std::int64_t pricePoints,
                         int stopLossPoints, int stopProfitPoints, std::int64_t copyId, int offset = 0,
                         bool copyIsSelf = false);
  // Replaces every term of a pending order; refused like a new order.
  TradeResult UpdateOrder(std::int64_t orderId, const std::string& specId, int type, int volume,
                          std::int64_t pricePoints, int offset, int stopLossPoints, int stopProfitPoints);
  TradeResult CancelOrder(std::int64_t orderId);

  // Applies the current prices: trailing stops follow, stop-loss, take-profit, the rollover when
  // the market clock passed midnight, the stop-out (while the margin level is below
  // kStopOutPercent the most losing position is closed), pending orders and their expiry.
  std::vector<BookEvent> Tick();
  // The day's end now: swaps of positions held overnight, the others closed at the market.
  std::vector<BookEvent> Rollover();

  Funds GetFunds() const;
  // Money paid in (a deposit finished on the payment page).
  void Deposit(double amount) { balance_ += amount; }
  // A quick trade of the real account: its stake taken at the order (negative), what it returns
  // when it closes (positive).
  void PayQuickTrade(double amount) { balance_ += amount; }
  // The margin `lots` of the instrument hold when opened at `points`.
  double MarginOf(const std::string& code, double lots, std::int64_t points) const;
  double ProfitOf(const Position& p) const;
  // The part of ProfitOf that is the trader's: a voucher-funded position's loss is the voucher's.
  double TraderProfitOf(const Position& p) const;
  // The price the position would close at now, in points.
  std::int64_t ClosingPoints(const Position& p) const;
  std::int64_t StopLossLevel(const Position& p) const { return p.stopLossLevel; }      // 0 when none
  std::int64_t StopProfitLevel(const Position& p) const { return p.stopProfitLevel; }  // 0 when none

  const std::vector<Position>& Positions() const { return positions_; }
  const std::vector<ClosedPosition>& ClosedPositions() const { return closed_; }
  const std::vector<PendingOrder>& Orders() const { return orders_; }
  const std::vector<FinishedOrder>& FinishedOrders() const { return finished_; }

  static constexpr double kStopOutPercent = 50;
  static constexpr std::int64_t kOrderLifetimeMs = 7LL * 24 * 3600 * 1000;

 private:
  double ProfitInUsd(const Instrument& in, double lots, std::int64_t openPoints, std::int64_t closePoints,
                     int type) const;
  void CloseAt(std::size_t index, std::int64_t points, int closeType);
  std::int64_t OpeningPoints(const std::string& code, int type) const;
  TradeResult CheckTerms(const Spec* spec, int type, int volume, int stopLossPoints, int stopProfitPoints) const;
  TradeResult CheckOrderFunds(const Spec& spec, int volume, std::int64_t pricePoints) const;
  TradeResult OpenAt(const Spec& spec, int type, int volume, std::int64_t price, int stopLossPoints,
                     int stopProfitPoints, std::int64_t copyId, bool copyIsSelf, bool feeByVouchers = false,
                     bool fundedByVoucher = false);

  const Market* market_;
  std::vector<Spec> specs_;
  double balance_;
  std::int64_t nextId_ = 100001;
  std::vector<Position> positions_;
  std::vector<ClosedPosition> closed_;
  std::vector<PendingOrder> orders_;
  std::vector<FinishedOrder> finished_;
  std::int64_t day_ = 0;  // the market day of the last Tick
};

}  // namespace broker
