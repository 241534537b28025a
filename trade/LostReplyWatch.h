// What an order whose reply was lost does until its outcome is known: it looks for itself in
// the holdings at the check times; not seen by the last check, it is told unconfirmed and keeps
// looking at the watch times, and when its holding turns up the late callback tells it placed.
// A read that fails is tried again a few times before the round counts as nothing seen.
//
// Each order road derives its order from this and says how the holdings are read and what of
// them is the order's (the claims of its OrderClaims); the timing, the one-time telling and the
// watch list are here.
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

  // Checks after a lost reply (ms after it): told unconfirmed after the last; then the holdings
  // are watched at the watch times.
  static constexpr unsigned kCheckDelaysMs[] = {0, 2000, 8000};
  static constexpr unsigned kWatchDelaysMs[] = {15000, 30000, 60000, 120000, 300000};
  static constexpr int kCheckReadAttempts = 4;

  virtual ~LostReplyWatch() = default;

 protected:
  // What one look at the holdings saw.
  struct Sighting {
    enum Kind { kReadFailed, kNothing, kFound } kind = kNothing;
    std::string error;   // of the failed read
    OrderResult result;  // found: the order's end (kFoundPlaced), its claim already closed
  };
  using SightingDone = std::function<void(Sighting)>;

  LostReplyWatch(Watches& watches, OrderClaims& claims, Done done, Checking checking, Done late);

  // Reads the holdings and looks for the order among them; then runs once.
  virtual void Look(SightingDone then) = 0;
  virtual bool SignedIn() const = 0;
  // The order's road may take the next order.
  virtual void Released() = 0;

  // The reply was lost: checking is told and the checks begin.
  void StartChecks();
  // The outcome, told through done (once).
  void End(const OrderResult& r);

  OrderClaims& claims_;
  uint64_t claim_ = 0;

 private:
  void Check(size_t round, int readAttempt);
  void Next(size_t round);
  void GiveUp();
  void StopWatching();
  void Tell(const OrderResult& r);
  static void After(unsigned ms, std::function<void()> fn);

  Watches& watches_;
  Done done_;
  Checking checking_;
  Done late_;
  std::string readError_;
  bool told_ = false;
};
