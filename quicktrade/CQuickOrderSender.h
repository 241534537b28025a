// The one road of a quick-trade (fixed-amount up/down) order to the broker, and how it ended.
//
// An order is sent at most once ("/api/option/order/create" is never retried), and while one is
// under way every further Send is refused. A reply that never came back (time-out, connection
// lost mid-reply, a gateway error) is not a failure: the broker may have opened the position, now
// or seconds later. The sender then tells its owner that it is checking and looks for the order
// in the quick positions ("/api/option/hold/list") at every refresh, through the same watch as
// the other orders (LostReplyWatch: the quick orders in doubt share one read of the positions a
// refresh): a position of the order's contract, direction, amount and
// account that OrderClaims gives it (its claims kept apart from the other orders'). Found, it is
// told as placed. Not found after the checks, it is told as unconfirmed, never as not placed, and
// the late callback tells what became of it: placed, not carried out once its request can no
// longer arrive, or in doubt among alike orders whose replies were lost too.
//
// Threads: user-interface thread only; replies arrive through XHttpClient::Process, the check
// and watch delays are timers on the program's clock. An order keeps itself alive while it is
// under way or watched, so its result is delivered even when its window has gone; the window's
// callbacks decide what still applies.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trade/COrderSender.h"

class LostReplyWatch;
class OrderWatches;
class XHttpClient;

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

  // A lost reply's checks and watch run at LostReplyWatch's times.
  static std::shared_ptr<CQuickOrderSender> Create(XHttpClient& client);

  // False, and nothing sent, while an order is under way or nobody is signed in. Otherwise the
  // order goes out and done runs exactly once (data: the reply's "data", or the position found);
  // checking runs first when its reply was lost. When done told kUnconfirmed, late runs with what
  // became of it (kFoundPlaced, kNotCarriedOut or kInDoubt by the first look after its window;
  // kUnknown when the positions could not be read at all), unless the trader signs out first;
  // while it is watched it runs again when the positions tell more (kInDoubt with more
  // positions, kCarriedOutLate after kNotCarriedOut, kFoundPlaced or kNotCarriedOut after
  // kInDoubt).
  bool Send(const QuickOrderTicket& ticket, Done done, Checking checking = {}, Done late = {});
  bool Busy() const { return busy_; }

  // The request's parameters: "contract", "amount" (text), "type" and "simulation" (integers).
  static Json::Value Params(const QuickOrderTicket& ticket);

  // Sign-out: every order whose reply was lost stops looking (one still being checked is told
  // unconfirmed at once, a watched one stops unannounced), and every claim is forgotten.
  static void ForgetOrders();

 private:
  explicit CQuickOrderSender(XHttpClient& client) : client_(client) {}
  class Order;
  static OrderWatches& Watched();

  XHttpClient& client_;
  bool busy_ = false;
};
