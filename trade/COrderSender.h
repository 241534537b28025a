// The one road by which the order windows place an order, and learn how it ended.
//
// An order is sent at most once. While one is under way (from Send until its Done callback)
// every further Send is refused, so a double click, a key repeat or a retry cannot place a
// second order. A reply that never came back (time-out, connection lost mid-reply, a gateway
// error, an unreadable body) is not a failure: the order may have been carried out. The sender
// then tells the window that it is checking, reloads the holdings and compares them with the
// holdings it read just before sending: a new position (or pending order) of the same terms
// means the order executed. Checks are repeated for a while, since a slow broker may still carry
// the order out; only then is it reported as not executed.
//
// Threads: user-interface thread only; replies arrive through XHttpClient::Process. The sender
// keeps itself alive while an order is under way, so the result is delivered even when the
// window that sent it has gone; the window's callbacks decide what still applies.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "net/WeakFlag.h"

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
  kPlaced,          // the broker confirmed it
  kRefused,         // the broker answered no: errorCode, errorText, link
  kNotSent,         // it never reached the broker's order path: errorText
  kFoundPlaced,     // its reply was lost; the holdings show it executed: orderId, createPrice
  kFoundNotPlaced,  // its reply was lost; the holdings show it did not execute
  kUnconfirmed,     // its reply was lost and the holdings could not be read
};

struct OrderResult {
  OrderEnd end = OrderEnd::kNotSent;
  int32_t errorCode = 0;
  std::string errorText;
  std::string link;  // of a refusal, when the broker sent one
  Json::Value data;  // the reply's "data" when placed
  int64_t orderId = 0;
  std::string createPrice;

  bool Executed() const { return end == OrderEnd::kPlaced || end == OrderEnd::kFoundPlaced; }
};

// A request to the broker's path that got no answer it can read, though it was sent there:
// the broker may have carried it out (an order placed, a position closed).
bool ReplyLostAfterSending(const XResponse& reply, const char* path);

class COrderSender : public std::enable_shared_from_this<COrderSender> {
 public:
  using Done = std::function<void(const OrderResult&)>;
  using Checking = std::function<void()>;

  // Check delays after a lost reply (ms, on the program's clock): the first at once.
  static constexpr unsigned kCheckDelaysMs[] = {0, 2000, 8000};
  static constexpr int kCheckReadAttempts = 4;

  static std::shared_ptr<COrderSender> Create(XHttpClient& client);

  // False, and nothing sent, while an order is under way or nobody is signed in. Otherwise the
  // order goes out and done runs exactly once; checking runs first when its reply was lost.
  bool Send(const OrderTicket& ticket, Done done, Checking checking = {});
  bool Busy() const { return busy_; }

  // Market order parameters as the API client's order request takes them.
  static Json::Value MarketParams(const OrderTicket& ticket);

 private:
  explicit COrderSender(XHttpClient& client) : client_(client) {}

  struct Holdings {
    std::set<int64_t> positions, entrusts;
    int pending = 0;  // replies still awaited
    bool failed = false;
    std::string error;  // of the first read that failed
    int64_t found = 0;
    std::string foundPrice;
  };

  void ReadHoldings(std::function<void(const Holdings&)> then);
  void SendOrder();
  void OnOrderReply(const XResponse& reply);
  void Check(size_t round, int readAttempt);
  void After(unsigned ms, std::function<void()> fn);
  void Finish(OrderResult result);
  // A position (or pending order) of the ticket's terms that the snapshot did not hold.
  bool FindNew(const Json::Value& data, bool entrusts, int64_t* id, std::string* price) const;

  XHttpClient& client_;
  bool busy_ = false;
  OrderTicket ticket_;
  Done done_;
  Checking checking_;
  Holdings before_;
  nbase::WeakFlagPtr requestFlag_;
  std::shared_ptr<COrderSender> keepAlive_;  // set while an order is under way
};
