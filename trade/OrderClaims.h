// Which order a position or pending order belongs to, for the orders whose reply was lost.
//
// Such an order can only be recognised in the holdings by its terms, and orders of the same
// terms look alike. So a position (or pending order) is claimed by at most one order; an order
// may claim only what was not held when it was sent; and while several orders of the same terms
// are still open, a holding goes to one of them only when no other could own it, or when there
// are as many new holdings as open orders (then each of them was carried out, and they pair up
// in the order they were sent).
//
// Process-wide; user-interface thread only. Times are on the program's clock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// What tells one order's holdings from another's in the broker's lists.
struct OrderTerms {
  std::string code;
  std::string productId;
  int32_t side = 0;
  int32_t volume = 0;
  uint64_t copyId = 0;  // the copied order's id; 0 and 1 (published for copying) hold none
  bool market = true;
  std::string price;    // a pending order's level
  bool operator==(const OrderTerms& o) const {
    return code == o.code && productId == o.productId && side == o.side && volume == o.volume && copyId == o.copyId &&
           market == o.market && price == o.price;
  }
};

// A holding the broker lists now, and when it was opened on the broker's clock (0: unknown).
struct Holding {
  int64_t id = 0;
  int64_t openedAt = 0;
};

class OrderClaims {
 public:
  static OrderClaims& Get();

  // An order about to be sent, with the ids held just before: its number. It stays open (its
  // holding unknown) until Close or until the clock passes openUntilMs.
  uint64_t Open(const OrderTerms& terms, std::set<int64_t> positions, std::set<int64_t> entrusts,
                uint64_t openUntilMs);
  // The broker's time of the price the order was sent at: what the broker opened before it is
  // not the order's.
  void SentAt(uint64_t order, int64_t brokerTime);
  // Its outcome is known: id (a position, or a pending order when entrust) is its own; 0: none.
  void Close(uint64_t order, int64_t id = 0, bool entrust = false);
  bool Claimed(int64_t id, bool entrust) const;
  // The pending orders claimed by orders of these terms (less the level and kind).
  std::set<int64_t> ClaimedEntrustsLike(const OrderTerms& terms) const;

  // Among the unclaimed holdings of the order's terms and kind that the broker holds now
  // (candidates, oldest first), the one the order may claim; 0 when none may be told its own.
  int64_t Choose(uint64_t order, const std::vector<Holding>& candidates, bool entrust) const;

  // Open orders of these terms (a test's view).
  int OpenOrders(const OrderTerms& terms) const;
  // Forgets every open order and claim (a sign-out); numbers are not given twice.
  void Clear();

 private:
  struct Unresolved {
    OrderTerms terms;
    std::set<int64_t> positions, entrusts;  // held when it was sent
    uint64_t untilMs = 0;
    int64_t sentAt = 0;  // broker time, milliseconds; 0: unknown
  };
  // Whether the order could have opened the holding.
  static bool CouldOwn(const Unresolved& order, const Holding& h, bool entrust);
  // The orders of this one's terms still open, in the order they were sent, and its place.
  std::vector<const Unresolved*> Group(uint64_t order, size_t* self) const;
  void Forget();  // orders whose time has passed

  std::map<uint64_t, Unresolved> open_;  // by number: the order they were sent in
  std::map<int64_t, OrderTerms> positions_, entrusts_;  // claimed, with their order's terms
  uint64_t next_ = 1;
};
