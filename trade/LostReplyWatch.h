// What an order whose reply was lost does until its outcome is known, for both order roads.
//
// It looks for itself in the holdings at every refresh (refreshMs apart, as often as the main
// window reloads that road's holdings), and is told placed at the first look that shows its
// holding as certainly its own (OrderClaims). While it may still reach the broker (its window,
// OrderClaims::kLateArrivalMs after the lost reply) it is "checking"; once a read sent after the
// window shows nothing that could be its own, it is told unconfirmed and ends. When a holding
// could be its own but cannot be told apart from another order's yet, or the holdings cannot be
// read, it is told unconfirmed and keeps looking: the late callback tells it placed when the
// holdings settle it, for at most kWatchForMs.
//
// Each order road derives its order from this and says how the holdings are read and what of
// them is the order's; the timing, the one-time telling and the watch list are here.
//
// Threads: user-interface thread only; the delays are timers on the program's clock. An order
// keeps itself alive through its pending requests and timers until it is told; once told
// unconfirmed it lives only in its road's watch list, so a sign-out that clears the list stops it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trade/COrderSender.h"

class OrderClaims;

class LostReplyWatch : public std::enable_shared_from_this<LostReplyWatch> {
 public:
  using Done = std::function<void(const OrderResult&)>;
  using Checking = std::function<void()>;
  using Watches = std::vector<std::shared_ptr<LostReplyWatch>>;

  // Past its window, an order whose holdings cannot be read is told unconfirmed this much later.
  static constexpr uint64_t kReadGraceMs = 30000;
  // A watch ends this long after the lost reply, its outcome left unconfirmed.
  static constexpr uint64_t kWatchForMs = 600000;

  virtual ~LostReplyWatch() = default;

 protected:
  // What one look at the holdings saw.
  struct Sighting {
    enum Kind { kReadFailed, kNothing, kFound } kind = kNothing;
    std::string error;      // of the failed read
    OrderResult result;     // found: the order's end (kFoundPlaced), its claim already closed
    bool doubtful = false;  // nothing found, but a holding may yet prove the order's own
  };
  using SightingDone = std::function<void(Sighting)>;

  LostReplyWatch(Watches& watches, OrderClaims& claims, unsigned refreshMs, Done done, Checking checking, Done late);

  // Reads the holdings (logging each read with the claims) and looks for the order among them;
  // then runs once.
  virtual void Look(SightingDone then) = 0;
  virtual bool SignedIn() const = 0;
  // The order's road may take the next order.
  virtual void Released() = 0;

  // The reply was lost: checking is told and the looks begin.
  void StartChecks();
  // The outcome, told through done (once).
  void End(const OrderResult& r);

  OrderClaims& claims_;
  uint64_t claim_ = 0;

 private:
  void Check();
  void Seen(const Sighting& seen, uint64_t sentMs);
  void TellUnconfirmed();
  void GiveUp();
  void StopWatching();
  void Tell(const OrderResult& r);
  void After(unsigned ms);

  Watches& watches_;
  const unsigned refreshMs_;
  Done done_;
  Checking checking_;
  Done late_;
  std::string readError_;
  uint64_t lostMs_ = 0;
  bool told_ = false;
};
