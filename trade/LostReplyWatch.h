// What an order whose reply was lost does until its outcome is known, for both order roads.
//
// It looks for itself in the holdings at every refresh (refreshMs apart, as often as the main
// window reloads that road's holdings); the orders of a road that are due to look share one read of
// its holdings, so that orders in doubt together cost one read a refresh, not one each. It is told
// placed at the first look that shows its holding as certainly its own (OrderClaims). For
// kCheckForMs after the lost reply it is "checking"; then, unless found, it is told unconfirmed
// (the trader may place the next order) and keeps looking. Its call may land until its window ends
// (request_kind::kLateArrivalMs after the lost reply): the first look sent after that which shows
// nothing it could own tells it not carried out; one that shows holdings that may be its own or
// its alike orders' tells it that it is in doubt among them, with the holdings listed so far,
// whether the alike orders' calls can still land or not (alike orders lost one after another would
// otherwise keep it waiting for as long as they come). Each later outcome goes through the late
// callback, so the unconfirmed text's promise is kept; a watch that has not read its holdings once
// in the kWatchForMs since the lost reply is told that its outcome cannot be found out (one that
// has read them goes on through an outage).
// A call held longer than its window still lands: an order told not carried out or in doubt looks
// on, less often, until request_kind::kLateWatchMs after the lost reply. What it was told is never
// left standing against the holdings: a holding that is certainly its own is told (carried out
// late, or placed after all), one that may be its own or its alike orders' is told as perhaps
// carried out late with the alike orders that may own it instead, or added to those it is in
// doubt about, and a told holding that proves another order's leaves it not carried out.
//
// Each order road derives its order from this and says how the holdings are read and what of
// them is the order's; the timing, the telling and the watch list are here.
//
// Threads: user-interface thread only; the delays are a timer of the road's on the program's
// clock. An order keeps itself alive through its pending requests and its wait for the road's
// next read until it is told; once told unconfirmed it lives only in its road's watch list. Forgetting the road's orders (a sign-out)
// stops every one whose reply was lost: one still being checked is told unconfirmed there and
// then, the others stop unannounced, and none reads the holdings again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trade/COrderSender.h"

class OrderClaims;
struct Choice;
class LostReplyWatch;

// A road's orders whose reply was lost: those told unconfirmed that still watch are owned here,
// and the road's holdings are read here for every one due to look, once a refresh at most (an
// order newly in doubt asks for a read at once). Forget stops every one: one still being checked
// is told unconfirmed at once, the others stop unannounced; none reads the holdings again.
class OrderWatches {
 public:
  OrderWatches() = default;
  OrderWatches(const OrderWatches&) = delete;
  OrderWatches& operator=(const OrderWatches&) = delete;

  void Forget();
  bool Empty() const { return list_.empty(); }

 private:
  friend class LostReplyWatch;
  // An order waiting for a read sent at atMs or later; held strongly while it is not told.
  struct Waiting {
    std::shared_ptr<LostReplyWatch> strong;
    std::weak_ptr<LostReplyWatch> weak;
    uint64_t atMs = 0;
  };
  void Wait(LostReplyWatch& order, uint64_t atMs);
  // Reads now when some order is due, else sets the timer for the first.
  void Arm();
  // One read for every waiting order due before the next refresh would come.
  void ReadNow();
  void StopTimer();

  std::vector<std::shared_ptr<LostReplyWatch>> list_;
  std::vector<std::weak_ptr<LostReplyWatch>> checking_;  // not told yet
  std::vector<Waiting> waiting_;
  bool reading_ = false;
  uint64_t readSentMs_ = 0;  // of the read under way
  std::vector<std::shared_ptr<LostReplyWatch>> joined_;  // that read's orders that came after it went
  uintptr_t timer_ = 0;  // win::UINT_PTR; 0: none set
  uint64_t timerAtMs_ = 0;
  std::shared_ptr<char> alive_ = std::make_shared<char>();  // its timer's guard
  uint64_t generation_ = 0;
};

class LostReplyWatch : public std::enable_shared_from_this<LostReplyWatch> {
 public:
  using Done = std::function<void(const OrderResult&)>;
  using Checking = std::function<void()>;
  using Watches = OrderWatches;

  // How long after the lost reply the trader is told "checking" before the order is told
  // unconfirmed and the next may be placed.
  static constexpr uint64_t kCheckForMs = 30000;
  // A watch that could not read its holdings once in this long after the lost reply ends, its
  // outcome told as unknown.
  static constexpr uint64_t kWatchForMs = 600000;
  // How often an order told not carried out looks for a late holding.
  static constexpr unsigned kLateRefreshMs = 10000;

  virtual ~LostReplyWatch() = default;

 protected:
  // One read of the road's holdings, shared by every order that looks at it; each road keeps
  // its own kind.
  struct Read {
    virtual ~Read() = default;
    uint64_t sentMs = 0;
    bool failed = false;
    std::string error;  // of the failed read
  };
  using ReadDone = std::function<void(std::shared_ptr<Read>)>;

  // What one look at the holdings saw.
  struct Sighting {
    enum Kind { kReadFailed, kNothing, kFound, kSettled } kind = kNothing;
    std::string error;      // of the failed read
    OrderResult result;     // found: the order's end (kFoundPlaced), its claim already closed;
                            // doubtful or settled: kInDoubt, with the holdings and alike orders
    bool doubtful = false;  // nothing found, but a holding may yet prove the order's own
  };
  using SightingDone = std::function<void(Sighting)>;

  LostReplyWatch(Watches& watches, OrderClaims& claims, unsigned refreshMs, Done done, Checking checking, Done late);

  // Reads the road's holdings once (logging the read with the claims), for every order of the
  // road due to look; then runs once, also when the read failed.
  virtual void ReadHoldings(ReadDone then) = 0;
  // Looks for the order among holdings its road read (a read of the road's own kind, not failed),
  // judging by reads sent at read->sentMs or later; then runs once.
  virtual void Look(const std::shared_ptr<Read>& read, SightingDone then) = 0;
  virtual bool SignedIn() const = 0;
  // The order's road may take the next order.
  virtual void Released() = 0;

  // The reply was lost: checking is told and the looks begin.
  void StartChecks();
  // The outcome, told through done (once).
  void End(const OrderResult& r);
  // A doubt as the claims told it: settled, or the holdings that may be its own so far.
  static Sighting Doubt(const Choice& choice);

  OrderClaims& claims_;
  uint64_t claim_ = 0;

 private:
  friend class OrderWatches;
  // Told unconfirmed as its road forgets its orders: nobody looks for it any more.
  void TellForgotten();
  // True when the road's orders were forgotten since this one was made: it must read nothing
  // more; not told yet, it is told unconfirmed now.
  bool Abandoned();
  // False when the order must not look any more (forgotten, or signed out: then told).
  bool MayLook();
  void Looked(const std::shared_ptr<Read>& read);
  void Seen(const Sighting& seen, uint64_t sentMs);
  void TellNotCarriedOut();
  void TellUnconfirmed();
  void GiveUp();
  void Watch();
  void StopWatching();
  // Told an end: the next look, while its watch lasts.
  void LookLater();
  // Told through late once told before; more: the watch goes on and may tell again.
  void Tell(const OrderResult& r, bool more = false);
  void After(unsigned ms);

  Watches& watches_;
  const uint64_t generation_;
  const unsigned refreshMs_;
  Done done_;
  Checking checking_;
  Done late_;
  std::string readError_;
  uint64_t lostMs_ = 0;
  bool readSinceLost_ = false;  // some look read the holdings since the reply was lost
  bool told_ = false;
  bool toldNotCarriedOut_ = false;  // told not carried out: looking for a late holding
  std::optional<OrderResult> toldMayBe_;  // told in doubt, or perhaps carried out late
};
