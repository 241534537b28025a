// Requests that change the trading book. An order is posted once: after a time-out it may
// already have reached the server, and a second post could execute it twice.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/AskPrice.h"
#include "net/ProtocolLog.h"
#include "net/XHttpClient.h"

namespace {

// Turns trading calls into JSON requests, each run as a closure handed to Submit. Opening or
// closing a position takes two steps in one closure: PriceThenOrder asks for a quote, then a
// builder lambda puts the quoted price and its request time into the order body. Entrust, update
// and option requests skip the quote and send what the caller supplied. The closures copy their
// arguments, because the caller's references need not outlive the call. A failed or incomplete
// quote ends the sequence with an answer on the reply and no order.
constexpr int kOrderTimeoutMs = 10000;
constexpr int kPriceExtraTimeoutMs = 3000;
constexpr char kPricePath[] = "/api/trade/ask/price";

// The copy rule on the 64-bit copy id: 1 copies the trader's own order, any other non-zero id
// another trader's. 0 adds nothing.
void ApplyCopyRule(Json::Value& order, uint64_t copyId) {
  // With 0 the order is left exactly as it came, so copy members already in it survive.
  if (copyId == 0) return;
  if (copyId == 1) {
    order["copyIsSelf"] = 1;
    // An id of 1 is only a marker and is not sent: the order carries "copyId" 0 with "copyIsSelf"
    // 1. An id of 7 gives "copyIsSelf" 0, "copyId" 7 and "isCopy" 1.
    order["copyId"] = 0;
    order["isCopy"] = 0;
  } else {
    order["copyIsSelf"] = 0;
    order["copyId"] = Json::UInt64(copyId);
    order["isCopy"] = 1;
  }
}

// A missing key gives null, so a member filled from it is sent as an explicit null and not left
// out. The const access never adds the key to params.
Json::Value Copied(const Json::Value& params, const char* key) { return params.get(key, Json::Value()); }

// The copy id whole, whichever JSON kind carries it (a copy-trading id can exceed 32 bits); 0
// for anything that is no whole non-negative number.
uint64_t CopyIdOf(const Json::Value& v) {
  // A negative number or one with a fraction fails this test, is no string either, and ends at the
  // final 0.
  if (v.isUInt64()) return v.asUInt64();
  if (v.isString()) {
    const std::string text = v.asString();
    // The digit check is needed because strtoull would accept a sign or leading blanks and stop
    // quietly at a letter: "-1" would wrap to a huge id and "12a" would pass as 12. Twenty digits
    // is the length of the largest 64-bit value, 18446744073709551615.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 20) return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good id. Twenty digits can still overflow: 18446744073709551616 passes the length
    // check and becomes 0 here.
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : n;
  }
  return 0;
}

// The price quote asked before an order; tradeType 1 opens a position, 2 closes one.
Json::Value PriceRequest(Json::Value code, Json::Value buyType, Json::Value productId, int32_t tradeType,
                         Json::Value createPrice) {
  // The parameters are JSON values so that members copied from a caller's order, null included,
  // and the plain strings and integers of the typed overloads share this one builder.
  Json::Value request(Json::objectValue);
  request["code"] = std::move(code);
  request["buyType"] = std::move(buyType);
  request["productId"] = std::move(productId);
  request["tradeType"] = tradeType;
  request["createPrice"] = std::move(createPrice);
  return request;
}

}  // namespace

void XHttpClient::SetShowBalanceTips() { userData_->SetUserValue("show_balance_tips", "1"); }

// Runs the quote and the order one after the other inside the closure given to Submit. The reply
// is completed on each path: by the failed quote, by QueueFailure, or by SendRequest. buildOrder
// is called at most once and before this returns, which is why callers may pass lambdas that
// capture by reference. A null orderPath selects the standard path for opening or closing.
void XHttpClient::PriceThenOrder(
    bool opening, const Json::Value& priceRequest, int32_t buyType,
    const std::function<Json::Value(const std::string& price, int64_t requestTime)>& buildOrder,
    const XResponsePtr& reply, const char* orderPath) {
  XResponse priceReply = PostToServer(kPricePath, priceRequest, kPriceExtraTimeoutMs);
  if (!priceReply.IsSuccess()) {
    // The order window waits for an answer: it gets the failed price reply, and no order goes out.
    reply->SetResponse(priceReply.GetTransferResult());
    QueueReply(reply);
    return;
  }
  AskPrice price;
  price.ReadFrom(priceReply.GetText());
  // A buyType of 1 takes the buy price; any other value, including 0, takes the sell price.
  const std::string& chosen = buyType == 1 ? price.buy : price.sell;
  // Both values go into the order body, so a successful reply lacking either one cannot be used.
  if (chosen.empty() || !price.hasRequestTime) {
    QueueFailure(reply, MakeUrl(kPricePath), "price reply without a price or request time");
    return;
  }
  // Set before the order is sent, so it stays set even if the order then fails. Closing leaves it
  // alone.
  if (opening) SetShowBalanceTips();
  // Must come before SendRequest, which takes over the reply; nothing here touches it afterwards.
  reply->SetPricedAt(price.requestTime);
  Json::Value order = buildOrder(chosen, price.requestTime);
  // A caller's own path wins over the opening flag.
  const char* path = orderPath ? orderPath : opening ? "/api/trade/positions/create/V2" : "/api/trade/positions/close/V2";
  protocol_log::Debug("xhttp", path, JsonToString(order));
  SendRequest(path, order, reply, kOrderTimeoutMs, Retry::kNever);
}

void XHttpClient::DoCreatePosition(const Json::Value& order, Guard guard, Callback callback) {
  Submit("DoCreatePosition", Gate::Open, std::move(guard), std::move(callback), [this, order](const XResponsePtr& reply) {
    const Json::Value priceRequest = PriceRequest(Copied(order, "code"), Copied(order, "buyType"),
                                                  Copied(order, "productId"), 1, Copied(order, "createPrice"));
    const Json::Value& buyTypeValue = Copied(order, "buyType");
    // asInt throws on a value it cannot convert, such as a string, so anything that is not a
    // number counts as 0. The quote request still carries the member as the caller gave it.
    const int32_t buyType = buyTypeValue.isNumeric() ? buyTypeValue.asInt() : 0;
    PriceThenOrder(true, priceRequest, buyType, [&order](const std::string& price, int64_t requestTime) {
      Json::Value o(Json::objectValue);
      o["orderNumber"] = Copied(order, "orderNumber");
      o["productId"] = Copied(order, "productId");
      o["type"] = Copied(order, "buyType");
      o["stopProfit"] = Copied(order, "stopProfit");
      o["stopLoss"] = Copied(order, "stopLoss");
      o["deferred"] = 1;
      o["price"] = price;
      o["isJuan"] = Copied(order, "isJuan");
      o["requestTime"] = Json::Int64(requestTime);
      o["voucherIds"] = Copied(order, "voucherIds");
      // Unlike the members above, this one is left out when the caller gave none, not sent as
      // null.
      if (order.isMember("rebate")) o["rebate"] = order["rebate"];
      // The copy members travel as the caller gave them (null when it gave none): an order that
      // is no copy says so with "copyId" 0. The copy rule then sets them for a copy.
      for (const char* key : {"copyIsSelf", "copyId", "isCopy"}) o[key] = Copied(order, key);
      // Runs after the loop so that its values replace the caller's. A "copyId" of "25" in text
      // becomes the number 25 with "isCopy" 1; an id read as 0 leaves the three members as copied.
      ApplyCopyRule(o, CopyIdOf(Copied(order, "copyId")));
      return o;
    }, reply);
  });
}

// Differs from the JSON overload in the copy members: with copyId 0 they are absent from the
// order, not null.
void XHttpClient::DoCreatePosition(const std::string& code, int32_t buyType, const std::string& productId,
                                   const std::string& createPrice, int32_t orderNumber, const std::string& stopProfit,
                                   const std::string& stopLoss, int32_t isJuan, const std::string& voucherIds,
                                   uint64_t copyId, Guard guard, Callback callback) {
  Submit("DoCreatePosition", Gate::Open, std::move(guard), std::move(callback),
         [=, this](const XResponsePtr& reply) {
           const Json::Value priceRequest = PriceRequest(code, buyType, productId, 1, createPrice);
           // The references point at the outer closure's own copies, which live until
           // PriceThenOrder returns.
           PriceThenOrder(true, priceRequest, buyType, [&](const std::string& price, int64_t requestTime) {
             Json::Value o(Json::objectValue);
             o["orderNumber"] = orderNumber;
             o["productId"] = productId;
             o["type"] = buyType;
             o["stopProfit"] = stopProfit;
             o["stopLoss"] = stopLoss;
             o["deferred"] = 1;
             o["price"] = price;
             o["isJuan"] = isJuan;
             o["requestTime"] = Json::Int64(requestTime);
             o["voucherIds"] = voucherIds;
             ApplyCopyRule(o, copyId);
             return o;
           }, reply);
         });
}

// Follows the same quote-then-order sequence as an ordinary opening, but posts to its own path,
// and its body has no "deferred", "isJuan", "rebate" or copy members.
void XHttpClient::DoCreateRegVoucherPosition(const Json::Value& order, Guard guard, Callback callback) {
  Submit("DoCreateRegVoucherPosition", Gate::Open, std::move(guard), std::move(callback),
         [this, order](const XResponsePtr& reply) {
           const Json::Value priceRequest = PriceRequest(Copied(order, "code"), Copied(order, "buyType"),
                                                         Copied(order, "productId"), 1, Copied(order, "createPrice"));
           const Json::Value& buyTypeValue = Copied(order, "buyType");
           const int32_t buyType = buyTypeValue.isNumeric() ? buyTypeValue.asInt() : 0;
           PriceThenOrder(
               true, priceRequest, buyType,
               [&order](const std::string& price, int64_t requestTime) {
                 Json::Value o(Json::objectValue);
                 o["orderNumber"] = Copied(order, "orderNumber");
                 o["productId"] = Copied(order, "productId");
                 o["type"] = Copied(order, "buyType");
                 o["stopProfit"] = Copied(order, "stopProfit");
                 o["stopLoss"] = Copied(order, "stopLoss");
                 o["price"] = price;
                 o["requestTime"] = Json::Int64(requestTime);
                 // The caller gives a single "voucherId", while the request takes a list: 42 is
                 // sent as [42], and a missing one as [null].
                 o["voucherIds"] = Json::Value(Json::arrayValue);
                 o["voucherIds"].append(Copied(order, "voucherId"));
                 o["voucherType"] = Copied(order, "voucherType");
                 return o;
               },
               reply, "/api/trade/positions/regvoucher/create");
         });
}

void XHttpClient::DoClosePosition(int32_t allClose, int64_t orderId, const std::string& code, int32_t buyType,
                                  const std::string& productId, const std::string& createPrice, Guard guard,
                                  Callback callback) {
  Submit("DoClosePosition", Gate::Open, std::move(guard), std::move(callback), [=, this](const XResponsePtr& reply) {
    // Trade type 2 asks for a closing quote. The product and createPrice serve only this request;
    // the order itself names the position by orderId.
    const Json::Value priceRequest = PriceRequest(code, buyType, productId, 2, createPrice);
    PriceThenOrder(false, priceRequest, buyType, [&](const std::string& price, int64_t requestTime) {
      Json::Value o(Json::objectValue);
      o["orderId"] = Json::Int64(orderId);
      o["allClose"] = allClose;
      o["price"] = price;
      o["requestTime"] = Json::Int64(requestTime);
      o["methodVersion"] = 1;
      return o;
    }, reply);
  });
}

void XHttpClient::DoCreateEntrust(int32_t orderNumber, const std::string& productId, int32_t type,
                                  const std::string& stopProfit, const std::string& stopLoss,
                                  const std::string& price, const std::string& offset, uint64_t copyId, Guard guard,
                                  Callback callback) {
  // The body is built before Submit and moved into the closure. No quote is asked, since the price
  // and offset come from the caller.
  Json::Value order(Json::objectValue);
  order["orderNumber"] = orderNumber;
  order["productId"] = productId;
  order["type"] = type;
  order["stopProfit"] = stopProfit;
  order["stopLoss"] = stopLoss;
  order["price"] = price;
  order["offset"] = offset;
  ApplyCopyRule(order, copyId);
  Submit("DoCreateEntrust", Gate::Open, std::move(guard), std::move(callback),
         [this, order = std::move(order)](const XResponsePtr& reply) {
           const std::string url = MakeUrl("/api/trade/entrust/create");
           // Transfer fills the reply without queuing it, which leaves room for the step below;
           // SendRequest would have no such gap. The outcome is not checked, so the flag is set
           // after a failed transfer too.
           Transfer(url, order, *reply, kOrderTimeoutMs, Retry::kNever);
           // Set before the reply is queued, so its callback already sees it.
           SetShowBalanceTips();
           // Needed because Transfer was used directly: without it the callback would get no
           // answer.
           QueueReply(reply);
         });
}

void XHttpClient::DoCloseEntrust(int64_t orderId, Guard guard, Callback callback) {
  Submit("DoCloseEntrust", Gate::Open, std::move(guard), std::move(callback), [this, orderId](const XResponsePtr& reply) {
    Json::Value request(Json::objectValue);
    request["orderId"] = Json::Int64(orderId);
    SendRequest("/api/trade/entrust/delete", request, reply, kOrderTimeoutMs, Retry::kNever);
  });
}

void XHttpClient::DoUpdatePosition(const Json::Value& params, Guard guard, Callback callback) {
  Submit("DoUpdatePosition", Gate::Open, std::move(guard), std::move(callback), [this, params](const XResponsePtr& reply) {
    // The caller's JSON is sent as it stands, with no member checked or added here.
    SendRequest("/api/trade/positions/update", params, reply, kOrderTimeoutMs, Retry::kNever);
  });
}

void XHttpClient::DoUpdateEntrust(const Json::Value& params, Guard guard, Callback callback) {
  Submit("DoUpdateEntrust", Gate::Open, std::move(guard), std::move(callback), [this, params](const XResponsePtr& reply) {
    SendRequest("/api/trade/entrust/update", params, reply, kOrderTimeoutMs, Retry::kNever);
  });
}

void XHttpClient::DoCreateOptionOrder(const Json::Value& params, Guard guard, Callback callback) {
  // The one request here that passes Gate::SignedIn; the others pass Gate::Open.
  Submit("DoCreateOptionOrder", Gate::SignedIn, std::move(guard), std::move(callback),
         [this, params](const XResponsePtr& reply) {
           SendRequest("/api/option/order/create", params, reply, kOrderTimeoutMs, Retry::kNever);
         });
}
