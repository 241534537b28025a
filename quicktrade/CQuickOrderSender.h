// The one road of a quick-trade (fixed-amount up/down) order to the broker, and how it ended.
//
// An order is sent at most once ("/api/option/order/create" is never retried), and while one is
// under way every further Send is refused. A reply that never came back (time-out, connection
// lost mid-reply, a gateway error) is not a failure: the broker may have opened the position. The
// sender then tells its owner that it is checking and reloads the quick positions
// ("/api/option/hold/list"): a position of the order's contract, direction, amount and account
// that the list read just before sending did not hold means the order went through. Checks are
// repeated for a while, since a slow broker may still open it; then, as when the positions
// cannot be read at all, the outcome is told unconfirmed, never as not placed.
//
// Threads: user-interface thread only; replies arrive through XHttpClient::Process, the check
// delays are timers on the program's clock. The sender keeps itself alive while an order is
// under way, so the result is delivered once even when its window has gone; the window's
// callbacks decide what still applies.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "net/WeakFlag.h"
#include "trade/COrderSender.h"

class XHttpClient;
class XResponse;

struct QuickOrderTicket {
  std::string contract;
  std::string amount;  // the amount text as the product lists it
  int type = 2;        // quick trade's numbering: 2 up, 1 down
  bool demo = false;
};

class CQuickOrderSender : public std::enable_shared_from_this<CQuickOrderSender> {
 public:
  using Done = std::function<void(const OrderResult&)>;
  using Checking = std::function<void()>;

  // Delays of the checks after a lost reply (ms): the first at once.
  static constexpr unsigned kCheckDelaysMs[] = {0, 2000, 8000};
  static constexpr int kCheckReadAttempts = 4;

  static std::shared_ptr<CQuickOrderSender> Create(XHttpClient& client);

  // False, and nothing sent, while an order is under way or nobody is signed in. Otherwise the
  // order goes out and done runs exactly once (data: the reply's "data", or the position found);
  // checking runs first when its reply was lost.
  bool Send(const QuickOrderTicket& ticket, Done done, Checking checking = {});
  bool Busy() const { return busy_; }

  // The request's parameters: "contract", "amount" (text), "type" and "simulation" (integers).
  static Json::Value Params(const QuickOrderTicket& ticket);

 private:
  explicit CQuickOrderSender(XHttpClient& client) : client_(client) {}

  struct Holdings {
    bool failed = false;
    std::string error;
    std::set<int64_t> ids;
    Json::Value found;  // the position of the ticket's terms not held before; null when none
  };

  void ReadHoldings(std::function<void(const Holdings&)> then);
  void OnOrderReply(const XResponse& reply);
  void Check(size_t round, int readAttempt);
  void After(unsigned ms, std::function<void()> fn);
  void Finish(OrderResult result);

  XHttpClient& client_;
  bool busy_ = false;
  QuickOrderTicket ticket_;
  Done done_;
  Checking checking_;
  std::set<int64_t> before_;
  nbase::WeakFlagPtr requestFlag_;
  std::shared_ptr<CQuickOrderSender> keepAlive_;  // set while an order is under way
};
