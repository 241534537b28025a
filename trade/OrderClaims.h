// Which order a position or pending order belongs to, for the orders whose reply was lost.
//
// The broker's lists carry no id of the client's, so such an order can only be recognised by its
// terms and by when its holding appeared, and orders of the same terms look alike. The rule:
// - an order could have opened any holding of its terms that appeared after it was sent, and
//   until request_kind::kLateWatchMs after its reply was lost;
// - a holding appeared by the first read that listed it (the reads of the road are logged here,
//   on the program's clock);
// - a holding is claimed by at most one order, and only when exactly one order that is still in
//   doubt could have opened it (the others were sent after it appeared). Claiming it leaves that
//   order out for the other holdings, which may then have one possible owner left.
// A holding no order in doubt could have opened is nobody's here (another device, a filled
// pending order). A holding stays a candidate once seen, also after it closed. Nothing is ever
// paired by guesswork: alike orders stay in doubt until the holdings tell them apart. Each is
// settled once its own window has passed, whether its alike orders' have or not (alike orders
// lost one after another would keep a group open for as long as they come): it is told the
// holdings that may be its own so far and the alike orders that may own them instead, and told
// again as the holdings tell more.
// An order's window runs from the moment it was sent until request_kind::kLateArrivalMs after its
// reply was lost (a request still under way has no end yet). It decides when an order is told not
// carried out or is settled, not what a later holding means: a call held
// longer still lands. So an order whose window has passed stays a possible owner of a holding of
// its terms that appears later, whether it was settled in doubt or told not carried out: such a
// holding is never given to another order, and joins the holdings it may own (it is its own when
// nothing else can be).
//
// One per order road; user-interface thread only. Times are on the program's clock.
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
  bool operator==(const Holding& o) const { return id == o.id && openedAt == o.openedAt; }
};

// What the holdings tell of one order in doubt.
struct Choice {
  int64_t id = 0;          // the holding that is certainly its own; 0: none (yet)
  bool doubtful = false;   // some holding may be its own, but cannot be told its own yet
  bool settled = false;    // doubtful, and its own window has passed: it is told what may be its own
  std::vector<int64_t> mayBe;        // doubtful: the holdings that may be its own, as listed so far
  std::vector<int64_t> alikeSentAt;  // doubtful: when the alike orders that may own them instead were
                                     // sent, ms since 1970
};

class OrderClaims {
 public:
  static OrderClaims& Get();

  // A read of the road's holdings (or pending orders when entrust) that was sent at issuedMs
  // and answered at answeredMs with these ids.
  void Saw(bool entrust, uint64_t issuedMs, uint64_t answeredMs, const std::set<int64_t>& ids);

  // An order about to be sent now, with the ids held just before: its number. It stays in doubt
  // until Close.
  uint64_t Open(const OrderTerms& terms, std::set<int64_t> positions, std::set<int64_t> entrusts);
  // The broker's time of the price the order was sent at: what the broker opened before it is
  // not the order's.
  void SentAt(uint64_t order, int64_t brokerTime);
  // Its reply was lost now: its window ends request_kind::kLateArrivalMs later, and what is
  // listed later than request_kind::kLateWatchMs is none of its own.
  void Lost(uint64_t order);
  // It was told not carried out: it waits for no other order's call any more (a holding of its
  // terms that appears later may still be its own).
  void NotCarriedOut(uint64_t order);
  // When its window ends; 0 while its request is still under way (or it is not in doubt).
  uint64_t WindowEnd(uint64_t order) const;
  // Its outcome is known: id (a position, or a pending order when entrust) is its own; 0: none.
  void Close(uint64_t order, int64_t id = 0, bool entrust = false);
  bool Claimed(int64_t id, bool entrust) const;
  // The pending orders claimed by orders of these terms (less the level and kind), and those that
  // settled pending orders of these terms may own.
  std::set<int64_t> ClaimedEntrustsLike(const OrderTerms& terms) const;

  // Among the unclaimed holdings of the order's terms and kind that the broker holds now (read
  // with a request sent at readSentMs), the one that is certainly the order's, or those that could
  // be its own but cannot be told its own yet. When that read was sent after the order's own
  // window, it is settled (told `settled` at each later look, with the holdings that may be its
  // own listed by then), also while alike orders that may own the same holdings are still in
  // their windows. A settled order stays open: a holding that appears later may still be its own.
  Choice Judge(uint64_t order, const std::vector<Holding>& candidates, bool entrust, uint64_t readSentMs);

  // Orders of these terms whose outcome is not known, settled in doubt or told not carried out
  // (a test's view).
  int OpenOrders(const OrderTerms& terms) const;
  // Forgets every order, claim and read (a sign-out); numbers are not given twice.
  void Clear();

 private:
  struct Unresolved {
    OrderTerms terms;
    std::set<int64_t> positions, entrusts;  // held when it was sent
    uint64_t sentMs = 0;
    uint64_t endMs = 0;  // 0: still under way
    uint64_t ownsUntilMs = UINT64_MAX;  // what is listed after this is no call of its
    int64_t sentAt = 0;  // broker time, milliseconds; 0: unknown
    int64_t sentClockMs = 0;  // the trader's clock, for telling it apart
    // Waits for no other order (settled, or told not carried out): a holding of its terms may
    // yet be its own.
    bool late = false;
    // Every holding of its terms seen while it was in doubt: one that closed since (a stop, an
    // expired quick trade) may still be its own.
    std::map<int64_t, Holding> seen;
  };
  // The orders in doubt that may own the holdings fresh[i] (by index), after the holdings only
  // one order can own have been given; owned: those given. The rest fall apart into groups: the
  // holdings an order may own, the orders that may own them instead, theirs in turn.
  struct Owners {
    std::vector<Holding> fresh;
    std::vector<std::set<uint64_t>> owners;
    std::map<uint64_t, size_t> owned;
    std::set<size_t> taken;
    struct Group {
      std::vector<size_t> holdings;
      std::vector<uint64_t> orders;
    };
    std::vector<Group> groups;
    std::map<uint64_t, size_t> groupOf;  // of each order that may own a holding not given
    // The holdings not given that each of those may own, also as bits by index: which alike
    // orders may own one of an order's holdings is asked of a hundred orders at each read.
    std::map<uint64_t, std::vector<size_t>> mayOwn;
    std::map<uint64_t, std::vector<uint64_t>> mayOwnBits;
  };
  // The same for every order of the order's terms; worked out once for each read they share.
  const Owners& FindOwners(uint64_t order, const std::vector<Holding>& candidates, bool entrust);
  Owners WorkOutOwners(uint64_t order, const std::vector<Holding>& candidates, bool entrust) const;
  // What the owners were worked out from last, for each terms: every order in doubt of theirs
  // looks at the same read in turn (a hundred of them, as many holdings: seconds of the
  // user-interface thread a refresh when each worked them out anew).
  struct Worked {
    OrderTerms terms;
    bool entrust = false;
    std::vector<Holding> candidates;
    uint64_t version = 0;
    Owners owners;
  };
  std::vector<Worked> worked_;
  uint64_t version_ = 0;  // moves on whenever what the owners follow from changes
  struct Read {
    uint64_t issuedMs = 0, answeredMs = 0;
    std::set<int64_t> ids;
  };
  // When the first read that listed the holding was answered; UINT64_MAX: none has.
  uint64_t ListedBy(int64_t id, bool entrust) const;
  // Whether the order could have opened the holding.
  bool CouldOwn(const Unresolved& order, const Holding& h, bool entrust) const;
  // It waits for no other order's call any more.
  void WaitNoMore(Unresolved& u);
  void Prune();  // reads older than every order in doubt

  std::map<uint64_t, Unresolved> open_;  // by number: the order they were sent in
  std::map<int64_t, OrderTerms> positions_, entrusts_;  // claimed, with their order's terms
  std::vector<Read> positionReads_, entrustReads_;
  // When each holding was first listed, of the reads logged since no order was in doubt: asked
  // for every holding and alike order at every look, a walk of the reads kept the user-interface
  // thread busy for seconds with a few dozen orders in doubt.
  std::map<int64_t, uint64_t> positionsListed_, entrustsListed_;
  uint64_t next_ = 1;
};
