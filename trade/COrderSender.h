// The one road by which the order windows place an order, and learn how it ended.
//
// An order is sent at most once. While one is under way (from Send until its Done callback)
// every further Send is refused, so a double click, a key repeat or a retry cannot place a
// second order. A reply that never came back (time-out, connection lost mid-reply, a gateway
// error, an unreadable body) is not a failure: the order may have been carried out, now or
// seconds later. The sender then tells the window that it is checking and looks for the order in
// the holdings at every refresh (LostReplyWatch: the orders in doubt share one read of the
// holdings a refresh); OrderClaims decides what it may take for its own: only a holding that
// appeared while no other order in doubt could have opened it, never one held before it was
// sent, nor a pending order that filled meanwhile. Found, it is told as
// executed. Not found after the checks, it is told as unconfirmed and watched on; the late
// callback then tells it executed, not carried out (nothing appeared that it could have opened
// until its request could no longer arrive), or in doubt among alike orders whose replies were
// lost too (with the holdings that may be any of theirs).
//
// Threads: user-interface thread only; replies arrive through XHttpClient::Process. An order
// keeps itself alive while it is under way or watched, so the result is delivered even when the
// window that sent it has gone; the window's callbacks decide what still applies.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"

class LostReplyWatch;
class OrderWatches;
class XHttpClient;
class XResponse;

// The trader's direction. One numbering in the whole program: the one of the API, where 1
// buys at the ask and 2 sells at the bid.
enum class OrderSide : int32_t { kBuy = 1, kSell = 2 };

struct OrderTicket {
  bool market = true;
  std::string code;  // trade code
  OrderSide side = OrderSide::kBuy;
  std::string productId;   // the volume option's "id"
  std::string price;       // market: the price the trader saw; pending: the limit price
  int32_t volume = 1;
  std::string stopLoss;    // points; empty: none
  std::string stopProfit;  // points; empty: none
  std::string offset;      // pending orders
  std::string voucherIds;  // market orders paid with vouchers, joined with ","
  std::string rebate;      // market orders; empty: none
  uint64_t copyId = 0;     // 0 none, 1 published for copying, else the copied order's id
  std::string trialVoucherId;  // a trial order paid by this registration voucher (market only)
  int32_t trialVoucherType = 0;
};

enum class OrderEnd {
  kPlaced,         // the broker confirmed it
  kRefused,        // the broker answered no: errorCode, errorText, link
  kNotSent,        // it never reached the broker's order path: errorText
  kFoundPlaced,    // its reply was lost; the holdings show it executed: orderId, createPrice
  kUnconfirmed,    // its reply was lost and the holdings do not show it (yet): it is watched,
                   // and what became of it is told later (late)
  kNotCarriedOut,  // its reply was lost; the holdings read once it could no longer land show
                   // nothing it could have opened
  kInDoubt,        // its reply was lost, and so were those of alike orders: mayBeIds may be any
                   // of theirs, and the holdings will never tell which
  kUnknown,        // its reply was lost and its holdings could not be read for long: what became
                   // of it cannot be told (told late, after kUnconfirmed)
  kCarriedOutLate,  // told kNotCarriedOut before, a holding of its terms appeared since (its call
                    // was held longer than any is taken to be): certainly its own when orderId
                    // names it (mayBeIds holds it alone); else mayBeIds may be its own, and
                    // alikeSentAt names the alike orders in doubt that may own them instead
};

struct OrderResult {
  OrderEnd end = OrderEnd::kNotSent;
  int32_t errorCode = 0;
  std::string errorText;
  std::string link;  // of a refusal, when the broker sent one
  Json::Value data;  // the reply's "data" when placed
  int64_t orderId = 0;
  std::string createPrice;
  std::vector<int64_t> mayBeIds;     // kInDoubt, kCarriedOutLate: the holdings that may be its own
  std::vector<int64_t> alikeSentAt;  // kInDoubt, kCarriedOutLate: when the alike orders that may own
                                     // them instead were sent, ms since 1970
  uint64_t order = 0;  // the order's number in this run, the same in every result of one Send:
                       // what tells the words of one order from another's

  bool Executed() const { return end == OrderEnd::kPlaced || end == OrderEnd::kFoundPlaced; }
};

// A request to the broker's path that got no answer it can read, though it was sent there:
// the broker may have carried it out (an order placed, a position closed).
bool ReplyLostAfterSending(const XResponse& reply, const char* path);

class COrderSender : public std::enable_shared_from_this<COrderSender> {
 public:
  using Done = std::function<void(const OrderResult&)>;
  using Checking = std::function<void()>;

  // A lost reply's checks and watch run at LostReplyWatch's times.
  static std::shared_ptr<COrderSender> Create(XHttpClient& client);

  // False, and nothing sent, while an order is under way or nobody is signed in. Otherwise the
  // order goes out and done runs exactly once; checking runs first when its reply was lost.
  // When done told kUnconfirmed, late runs with what became of it (kFoundPlaced, kNotCarriedOut or
  // kInDoubt by the first look after its window; kUnknown when the holdings could not be read at
  // all), unless the trader signs out first; while it is watched it runs again when the holdings
  // tell more (kInDoubt with more holdings, kCarriedOutLate after kNotCarriedOut, kFoundPlaced or
  // kNotCarriedOut after kInDoubt).
  bool Send(const OrderTicket& ticket, Done done, Checking checking = {}, Done late = {});
  bool Busy() const { return busy_; }

  // Market order parameters as the API client's order request takes them.
  static Json::Value MarketParams(const OrderTicket& ticket);

  // Sign-out: every order whose reply was lost stops looking (one still being checked is told
  // unconfirmed at once, a watched one stops unannounced), and every claim is forgotten; the
  // next account's holdings are none of theirs.
  static void ForgetOrders();

 private:
  explicit COrderSender(XHttpClient& client) : client_(client) {}
  class Order;
  // The orders told unconfirmed that still watch the holdings: they own themselves here, so
  // that a sign-out (or a test's end) can stop them.
  static OrderWatches& Watched();

  XHttpClient& client_;
  bool busy_ = false;
};
