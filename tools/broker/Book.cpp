/*
 * Keeps the money and trades of one account, with prices held as integer points and turned into
 * dollars when margin or profit is needed. Market trades and reached pending orders end in OpenAt,
 * which tests free margin and takes the fee; closings end in CloseAt, which settles the result
 * into the balance and moves the position to the history. Open profit and used margin are not
 * stored as totals: GetFunds sums them from the open positions on request. Tick reads whatever the
 * Market holds at that moment, so the caller must move the market first.
 */
#include "tools/broker/Book.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace broker {

namespace {

// With 5 digits, 110000 points give 1.1.
double ToPrice(std::int64_t points, int digits) { return static_cast<double>(points) / std::pow(10.0, digits); }

// ok stays false by default, and that is what callers test.
TradeResult Refuse(const std::string& code, const std::string& info) {
  TradeResult r;
  r.errorCode = code;
  r.errorInfo = info;
  return r;
}

// Dividing a market time by this drops the time of day and leaves a day number, so two times fall
// on the same day when their quotients are equal.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

}  // namespace

// The Market is kept by pointer and must outlive the book. day_ starts at the current market day,
// so a new book does not roll over on its first Tick unless midnight has passed since.
Book::Book(const Market& market, double balance, std::int64_t firstId)
    : market_(&market), balance_(balance), nextId_(firstId), day_(market.NowMs() / kDayMs) {
  int index = 0;
  for (const Instrument& in : market.Instruments()) {
    ++index;
    const double lots[] = {0.01, 0.1, 1.0};
    for (int k = 0; k < 3; ++k) {
      Spec s;
      // The first instrument gets 1011, 1012 and 1013, the second 1021 to 1023. The ids follow the
      // order of the market's list, so reordering it gives the same id to another product.
      s.id = std::to_string(1000 + index * 10 + k + 1);
      s.code = in.code;
      s.lots = lots[k];
      // Fees per unit run 0.5, 1.0, 1.5 while the lots grow tenfold from one option to the next.
      s.feePerUnit = 0.5 * (k + 1);
      s.swapPerUnit = 0.3 * (k + 1);
      s.minStopPoints = static_cast<int>(in.spreadPoints * 2);
      s.maxStopPoints = static_cast<int>(in.startPoints / 2);
      specs_.push_back(s);
    }
  }
}

// The pointer leads into specs_, which is filled in the constructor and not changed by later
// calls; adding specs later could leave such pointers dangling.
const Spec* Book::FindSpec(const std::string& id) const {
  for (const Spec& s : specs_)
    if (s.id == id) return &s;
  return nullptr;
}

std::int64_t Book::OpeningPoints(const std::string& code, int type) const {
  const Quote* q = market_->GetQuote(code);
  if (!q) return 0;
  return type == kBuy ? q->ask : q->bid;
}

// Without a quote the opening price stands in, so the position shows neither gain nor loss.
std::int64_t Book::ClosingPoints(const Position& p) const {
  const Quote* q = market_->GetQuote(p.code);
  if (!q) return p.openPoints;
  return p.type == kBuy ? q->bid : q->ask;
}

// For EURUSD at 1.1, 0.1 lots of a 100000 contract are 10000 units, or 11000 dollars; a margin
// rate of 0.01 holds 110. For a code that starts with USD the 10000 units are dollars already, and
// 100 is held.
double Book::MarginOf(const std::string& code, double lots, std::int64_t points) const {
  const Instrument* in = market_->Find(code);
  if (!in) return 0;
  double notional = lots * in->contractSize;
  // A pair quoted against the dollar's counterpart is already in dollars per unit.
  if (in->code.rfind("USD", 0) != 0) notional *= ToPrice(points, in->digits);
  return notional * in->marginRate;
}

// A buy of 10000 units from 1.10000 to 1.10100 gains 0.001 * 10000 = 10; the same move costs a
// sell 10.
double Book::ProfitInUsd(const Instrument& in, double lots, std::int64_t openPoints, std::int64_t closePoints,
                         int type) const {
  double direction = type == kBuy ? 1.0 : -1.0;
  double diff = ToPrice(closePoints - openPoints, in.digits);
  double profit = diff * direction * lots * in.contractSize;
  // When the dollar comes first the difference is in the other currency, so it is converted at the
  // closing price: 3000 yen at 150.300 are about 19.96 dollars. The test on closePoints keeps a
  // zero price from being a divisor.
  if (in.code.rfind("USD", 0) == 0 && closePoints > 0) profit /= ToPrice(closePoints, in.digits);
  return profit;
}

// Fee and swap are not part of this figure; they leave the balance when they are charged.
double Book::ProfitOf(const Position& p) const {
  const Instrument* in = market_->Find(p.code);
  if (!in) return 0;
  return ProfitInUsd(*in, p.lots, p.openPoints, ClosingPoints(p), p.type);
}

double Book::TraderProfitOf(const Position& p) const {
  const double profit = ProfitOf(p);
  return p.fundedByVoucher && profit < 0 ? 0 : profit;
}

// With a balance of 1000, an open loss of 400 and 500 of margin, equity is 600, free margin 100
// and the ratio 120. A ratio of 0 also stands for no used margin, so a caller comparing it with a
// limit must look at the positions too.
Funds Book::GetFunds() const {
  Funds f;
  f.balance = balance_;
  for (const Position& p : positions_) {
    f.profit += TraderProfitOf(p);
    f.usedMargin += p.margin;
  }
  f.equity = f.balance + f.profit;
  f.freeMargin = f.equity - f.usedMargin;
  f.marginRatio = f.usedMargin > 0 ? 100.0 * f.equity / f.usedMargin : 0;
  return f;
}

// The null test comes first because the stop limits are read from spec; after an ok result callers
// may dereference it. A distance of 0 means no stop and passes, while with a minimum of 30 points
// 29 is refused and 30 accepted.
TradeResult Book::CheckTerms(const Spec* spec, int type, int volume, int stopLossPoints, int stopProfitPoints) const {
  if (!spec) return Refuse("20001", "Unknown product");
  if (type != kBuy && type != kSell) return Refuse("20002", "Unknown order direction");
  if (volume < 1 || volume > 200) return Refuse("20003", "Volume out of range");
  for (int points : {stopLossPoints, stopProfitPoints}) {
    if (points < 0 || (points > 0 && (points < spec->minStopPoints || points > spec->maxStopPoints)))
      return Refuse("20004", "Stop-loss or take-profit out of range");
  }
  TradeResult ok;
  ok.ok = true;
  return ok;
}

TradeResult Book::Open(const std::string& specId, int type, int volume, int stopLossPoints, int stopProfitPoints,
                       std::int64_t copyId, bool copyIsSelf, bool feeByVouchers) {
  const Spec* spec = FindSpec(specId);
  TradeResult terms = CheckTerms(spec, type, volume, stopLossPoints, stopProfitPoints);
  if (!terms.ok) return terms;
  return OpenAt(*spec, type, volume, OpeningPoints(spec->code, type), stopLossPoints, stopProfitPoints, copyId,
                copyIsSelf, feeByVouchers);
}

TradeResult Book::OpenWithVoucher(const std::string& specId, int type, int volume, int stopLossPoints,
                                  int stopProfitPoints) {
  const Spec* spec = FindSpec(specId);
  TradeResult terms = CheckTerms(spec, type, volume, stopLossPoints, stopProfitPoints);
  if (!terms.ok) return terms;
  // The closing true marks the position as voucher-funded, which drops the fee in OpenAt. The
  // margin must still fit the free margin.
  return OpenAt(*spec, type, volume, OpeningPoints(spec->code, type), stopLossPoints, stopProfitPoints, 0, false,
                false, true);
}

// Takes the price from its caller, which lets a pending order open at its level instead of the
// current quote. The terms are not checked again here, so they must have passed CheckTerms before.
TradeResult Book::OpenAt(const Spec& spec, int type, int volume, std::int64_t price, int stopLossPoints,
                         int stopProfitPoints, std::int64_t copyId, bool copyIsSelf, bool feeByVouchers,
                         bool fundedByVoucher) {
  double lots = spec.lots * volume;
  double margin = MarginOf(spec.code, lots, price);
  double fee = fundedByVoucher ? 0 : spec.feePerUnit * volume;
  // The position records the full fee even when vouchers pay it; charged is the part the balance
  // bears.
  const double charged = feeByVouchers ? 0 : fee;
  // Tested before an id is taken or the balance touched, so a refusal leaves the book unchanged. A
  // cost equal to the free margin is accepted.
  if (margin + charged > GetFunds().freeMargin) return Refuse("20005", "Insufficient free margin");

  Position p;
  p.id = nextId_++;
  p.code = spec.code;
  p.specId = spec.id;
  p.type = type;
  p.volume = volume;
  p.lots = lots;
  p.openPoints = price;
  p.openTimeMs = market_->NowMs();
  p.stopLossPoints = stopLossPoints;
  p.stopProfitPoints = stopProfitPoints;
  const int below = type == kBuy ? -1 : 1;  // a buy's stop-loss lies below its price
  // A buy at 110000 with a stop-loss of 200 and a take-profit of 300 gets the levels 109800 and
  // 110300; a sell gets 110200 and 109700.
  if (stopLossPoints > 0) p.stopLossLevel = price + below * stopLossPoints;
  if (stopProfitPoints > 0) p.stopProfitLevel = price - below * stopProfitPoints;
  p.margin = margin;
  p.fee = fee;
  p.feeByVouchers = feeByVouchers;
  p.fundedByVoucher = fundedByVoucher;
  p.copyId = copyId;
  p.copyIsSelf = copyIsSelf;
  // The margin is not deducted: it counts against free margin through GetFunds for as long as the
  // position is in positions_.
  balance_ -= charged;
  positions_.push_back(p);
  TradeResult r;
  r.ok = true;
  r.id = p.id;
  r.pricePoints = price;
  return r;
}

// The index must be valid. Erasing shifts the later positions down by one, so a loop must look at
// the same index again, and references into positions_ from this index on no longer hold.
void Book::CloseAt(std::size_t index, std::int64_t points, int closeType) {
  Position p = positions_[index];
  const Instrument* in = market_->Find(p.code);
  ClosedPosition c;
  c.position = p;
  c.closePoints = points;
  c.closeTimeMs = market_->NowMs();
  // The profit is worked out at the given price, which for a stop is its level and not the current
  // quote.
  c.profit = in ? ProfitInUsd(*in, p.lots, p.openPoints, points, p.type) : 0;
  c.closeType = closeType;
  balance_ += c.TraderProfit();
  closed_.push_back(c);
  positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(index));
}

TradeResult Book::Close(std::int64_t positionId) {
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    if (positions_[i].id != positionId) continue;
    // Read before CloseAt, since the position is gone from positions_ afterwards and the reply
    // still needs the price.
    std::int64_t points = ClosingPoints(positions_[i]);
    CloseAt(i, points, 1);
    TradeResult r;
    r.ok = true;
    r.id = positionId;
    r.pricePoints = points;
    return r;
  }
  return Refuse("20006", "Position not found");
}

// Both new levels are worked out and checked in locals first, so a refused edit leaves the old
// stops and overnight choice in place.
TradeResult Book::UpdateStops(std::int64_t positionId, int slType, int stopLossPoints, std::int64_t stopLossPrice,
                              int stopProfitPoints, bool overnight) {
  Position* p = nullptr;
  for (Position& candidate : positions_)
    if (candidate.id == positionId) p = &candidate;
  if (!p) return Refuse("20006", "Position not found");
  if (slType != kStopByOpenPrice && slType != kStopTrailing && slType != kStopByCurrentPrice)
    return Refuse("20010", "Unknown stop-loss type");
  const Spec* spec = FindSpec(p->specId);
  const std::int64_t now = ClosingPoints(*p);
  const int below = p->type == kBuy ? -1 : 1;  // the losing side of the price, as a sign

  std::int64_t lossLevel = 0;
  int lossPoints = stopLossPoints;
  if (slType == kStopByCurrentPrice && stopLossPrice > 0) {
    lossLevel = stopLossPrice;
    // A stop given as a price is turned into its distance from the market, so that CheckTerms can
    // hold it to the same range as the others.
    lossPoints = static_cast<int>(std::llabs(now - stopLossPrice));
  } else if (stopLossPoints > 0) {
    // For a buy opened at 110000 and now closing at 110500, 200 points give 109800 by open price,
    // but 110300 when trailing or by current price.
    lossLevel = (slType == kStopByOpenPrice ? p->openPoints : now) + below * stopLossPoints;
  }
  std::int64_t profitLevel = stopProfitPoints > 0 ? p->openPoints - below * stopProfitPoints : 0;
  TradeResult terms = CheckTerms(spec, p->type, p->volume, lossLevel ? lossPoints : 0, stopProfitPoints);
  if (!terms.ok) return terms;
  // A level the market has already passed would close the position at once.
  if (lossLevel && (lossLevel - now) * below <= 0) return Refuse("20009", "The stop-loss is beyond the market price");
  if (profitLevel && (profitLevel - now) * below >= 0)
    return Refuse("20011", "The take-profit is beyond the market price");

  p->slType = slType;
  // For a trailing stop Tick reads this distance again to move the level, so it must be kept along
  // with the level.
  p->stopLossPoints = lossLevel ? lossPoints : 0;
  p->stopLossLevel = lossLevel;
  p->stopProfitPoints = stopProfitPoints > 0 ? stopProfitPoints : 0;
  p->stopProfitLevel = profitLevel;
  p->overnight = overnight;
  TradeResult r;
  r.ok = true;
  r.id = positionId;
  return r;
}

// Nothing is reserved by this check: several orders can pass against the same free margin, and
// OpenAt tests again when one is reached.
TradeResult Book::CheckOrderFunds(const Spec& spec, int volume, std::int64_t pricePoints) const {
  const double cost = MarginOf(spec.code, spec.lots * volume, pricePoints) + spec.feePerUnit * volume;
  if (cost > GetFunds().freeMargin)
    return Refuse("30026", "Your free margin does not cover this order: deposit, or order a smaller volume");
  TradeResult ok;
  ok.ok = true;
  return ok;
}

TradeResult Book::PlaceOrder(const std::string& specId, int type, int volume, std::int64_t pricePoints,
                             int stopLossPoints, int stopProfitPoints, std::int64_t copyId, int offset,
                             bool copyIsSelf) {
  const Spec* spec = FindSpec(specId);
  TradeResult terms = CheckTerms(spec, type, volume, stopLossPoints, stopProfitPoints);
  if (!terms.ok) return terms;
  if (pricePoints <= 0) return Refuse("20007", "Invalid order price");
  if (offset < 0) return Refuse("20012", "Invalid price offset");
  if (TradeResult funds = CheckOrderFunds(*spec, volume, pricePoints); !funds.ok) return funds;
  PendingOrder o;
  // Orders and positions draw on one counter, so their ids do not collide; the position an order
  // opens gets a new id of its own.
  o.id = nextId_++;
  o.code = spec->code;
  o.specId = spec->id;
  o.type = type;
  o.volume = volume;
  o.pricePoints = pricePoints;
  o.offset = offset;
  // The side is fixed here, as the price alone would not tell which way it must be crossed. With
  // the ask at 110000, a buy order at 110500 waits for a rise and one at 109500 for a fall.
  o.triggerAbove = pricePoints > OpeningPoints(spec->code, type);
  o.stopLossPoints = stopLossPoints;
  o.stopProfitPoints = stopProfitPoints;
  o.createTimeMs = market_->NowMs();
  o.expireTimeMs = o.createTimeMs + kOrderLifetimeMs;
  o.copyId = copyId;
  o.copyIsSelf = copyIsSelf;
  orders_.push_back(o);
  TradeResult r;
  r.ok = true;
  r.id = o.id;
  r.pricePoints = pricePoints;
  return r;
}

// Every check runs before the first write, so a refused edit leaves the order as it was. The id,
// the expiry time and the copy fields are kept; editing does not extend an order's life.
TradeResult Book::UpdateOrder(std::int64_t orderId, const std::string& specId, int type, int volume,
                              std::int64_t pricePoints, int offset, int stopLossPoints, int stopProfitPoints) {
  PendingOrder* o = nullptr;
  for (PendingOrder& candidate : orders_)
    if (candidate.id == orderId) o = &candidate;
  if (!o) return Refuse("20008", "Pending order not found");
  const Spec* spec = FindSpec(specId);
  TradeResult terms = CheckTerms(spec, type, volume, stopLossPoints, stopProfitPoints);
  if (!terms.ok) return terms;
  // The edit may switch to another volume option of the same instrument, but not to another
  // instrument.
  if (spec->code != o->code) return Refuse("20001", "Unknown product");
  if (pricePoints <= 0) return Refuse("20007", "Invalid order price");
  if (offset < 0) return Refuse("20012", "Invalid price offset");
  if (TradeResult funds = CheckOrderFunds(*spec, volume, pricePoints); !funds.ok) return funds;
  o->specId = spec->id;
  o->type = type;
  o->volume = volume;
  o->pricePoints = pricePoints;
  o->offset = offset;
  // Worked out anew against the current quote, because the new level may lie on the other side of
  // it and a changed direction reads the other quote side.
  o->triggerAbove = pricePoints > OpeningPoints(o->code, type);
  o->stopLossPoints = stopLossPoints;
  o->stopProfitPoints = stopProfitPoints;
  TradeResult r;
  r.ok = true;
  r.id = orderId;
  r.pricePoints = pricePoints;
  return r;
}

TradeResult Book::CancelOrder(std::int64_t orderId) {
  for (std::size_t i = 0; i < orders_.size(); ++i) {
    if (orders_[i].id != orderId) continue;
    FinishedOrder f;
    f.order = orders_[i];
    f.status = kOrderCancelled;
    f.endTimeMs = market_->NowMs();
    finished_.push_back(f);
    orders_.erase(orders_.begin() + static_cast<std::ptrdiff_t>(i));
    TradeResult r;
    r.ok = true;
    r.id = orderId;
    return r;
  }
  return Refuse("20008", "Pending order not found");
}

// Does not touch day_, so a direct call does not replace the rollover Tick makes when the day
// changes.
std::vector<BookEvent> Book::Rollover() {
  std::vector<BookEvent> events;
  for (std::size_t i = 0; i < positions_.size();) {
    Position& p = positions_[i];
    if (p.overnight) {
      const Spec* spec = FindSpec(p.specId);
      double swap = spec ? spec->swapPerUnit * p.volume : 0;
      // At 0.6 per unit, 5 units cost 3: the position's swap falls by 3, and the balance at once
      // with it.
      p.swap -= swap;
      balance_ -= swap;
      ++i;
      continue;
    }
    // Copied because CloseAt erases the element p refers to; i stays put, as the next position
    // moves into its place.
    std::int64_t id = p.id;
    std::string code = p.code;
    CloseAt(i, ClosingPoints(p), 5);
    events.push_back({"Day end", "Position " + std::to_string(id) + " " + code + " closed at the day's end"});
  }
  return events;
}

// The order of the steps matters: trailing levels move before stops are tested, and stops and the
// rollover settle before the margin level is judged. Pending orders come last, so a position
// filled here first meets its stops on the next Tick.
std::vector<BookEvent> Book::Tick() {
  std::vector<BookEvent> events;
  for (Position& p : positions_) {
    if (p.slType != kStopTrailing || p.stopLossPoints <= 0) continue;
    std::int64_t follow = ClosingPoints(p) + (p.type == kBuy ? -p.stopLossPoints : p.stopLossPoints);
    // The level moves only in the trader's favour. For a buy trailing by 200, a price of 110500
    // sets 110300; a fall to 110400 would give 110200, and 110300 stays.
    p.stopLossLevel = p.type == kBuy ? std::max(p.stopLossLevel, follow) : std::min(p.stopLossLevel, follow);
  }
  for (std::size_t i = 0; i < positions_.size();) {
    const Position& p = positions_[i];
    std::int64_t now = ClosingPoints(p);
    std::int64_t sl = StopLossLevel(p), tp = StopProfitLevel(p);
    bool buy = p.type == kBuy;
    bool hitSl = sl > 0 && (buy ? now <= sl : now >= sl);
    bool hitTp = tp > 0 && (buy ? now >= tp : now <= tp);
    if (hitSl || hitTp) {
      std::string code = p.code;
      std::int64_t id = p.id;
      // When both levels are hit, the stop-loss wins.
      CloseAt(i, hitSl ? sl : tp, hitSl ? 2 : 3);
      events.push_back({hitSl ? "Stop-loss" : "Take-profit",
                        "Position " + std::to_string(id) + " " + code + " closed by " + (hitSl ? "stop-loss" : "take-profit")});
      continue;
    }
    ++i;
  }
  const std::int64_t day = market_->NowMs() / kDayMs;
  // A clock that jumps over several midnights between two Ticks brings one rollover, not one per
  // day.
  if (day > day_) {
    day_ = day;
    auto rolled = Rollover();
    events.insert(events.end(), rolled.begin(), rolled.end());
  }
  // Funds are taken afresh after each closing because the margin it frees raises the ratio: equity
  // 240 on 500 is 48, and closing a position that held 200 leaves 240 on 300, or 80, which ends
  // the loop. Without the empty test, the ratio of 0 of an empty book would enter it.
  for (Funds f = GetFunds(); !positions_.empty() && f.marginRatio < kStopOutPercent; f = GetFunds()) {
    std::size_t worst = 0;
    // Compares the full loss, so a voucher-funded position can be the worst although its loss does
    // not lower equity.
    for (std::size_t i = 1; i < positions_.size(); ++i)
      if (ProfitOf(positions_[i]) < ProfitOf(positions_[worst])) worst = i;
    std::int64_t id = positions_[worst].id;
    std::string code = positions_[worst].code;
    CloseAt(worst, ClosingPoints(positions_[worst]), 4);
    events.push_back({"Stop-out", "Position " + std::to_string(id) + " " + code + " closed: margin level too low"});
  }
  for (std::size_t i = 0; i < orders_.size();) {
    // A copy, since the order is erased below while its fields are still needed.
    PendingOrder o = orders_[i];
    std::int64_t now = OpeningPoints(o.code, o.type);
    bool reached = o.triggerAbove ? now >= o.pricePoints : now <= o.pricePoints;
    FinishedOrder f;
    f.order = o;
    f.endTimeMs = market_->NowMs();
    // Expiry is tested before the price, so an order reached on the Tick that finds it expired is
    // not filled.
    if (market_->NowMs() >= o.expireTimeMs) {
      f.status = kOrderExpired;
      finished_.push_back(f);
      orders_.erase(orders_.begin() + static_cast<std::ptrdiff_t>(i));
      events.push_back({"Pending order", "Pending order " + std::to_string(o.id) + " expired"});
      continue;
    }
    if (!reached) {
      ++i;
      continue;
    }
    // Removed before the attempt to open, so an order that fails for lack of margin goes to the
    // history as failed and is not tried again.
    orders_.erase(orders_.begin() + static_cast<std::ptrdiff_t>(i));
    // A pending order fills at its own level.
    const Spec* spec = FindSpec(o.specId);
    TradeResult r = spec ? OpenAt(*spec, o.type, o.volume, o.pricePoints, o.stopLossPoints, o.stopProfitPoints,
                                  o.copyId, o.copyIsSelf)
                         : Refuse("20001", "Unknown product");
    if (r.ok) {
      f.status = kOrderFilled;
      f.positionId = r.id;
      f.openPoints = o.pricePoints;
      events.push_back({"Pending order", "Pending order " + std::to_string(o.id) + " " + o.code + " filled"});
    } else {
      f.status = kOrderFailed;
      f.failReason = r.errorInfo;
      events.push_back({"Pending order", "Pending order " + std::to_string(o.id) + " failed: " + r.errorInfo});
    }
    finished_.push_back(f);
  }
  return events;
}

}  // namespace broker
