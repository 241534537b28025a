#include "trade/COrderSender.h"

#include <utility>

#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/http/Http.h"
#include "platform/win/Message.h"

namespace {

constexpr char kCreatePath[] = "/api/trade/positions/create/V2";
constexpr char kEntrustPath[] = "/api/trade/entrust/create";
constexpr char kTrialPath[] = "/api/trade/positions/regvoucher/create";

const char* OrderPath(const OrderTicket& t) {
  if (!t.trialVoucherId.empty()) return kTrialPath;
  return t.market ? kCreatePath : kEntrustPath;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Numbers and texts alike, as the hold lists carry them.
std::string TextOf(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isIntegral()) return v.asString();
  return {};
}

int64_t IdOf(const Json::Value& v) {
  if (v.isInt64()) return v.asInt64();
  if (v.isString()) {
    try {
      return std::stoll(v.asString());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

const Json::Value& ListOf(const Json::Value& data, bool entrusts) {
  static const Json::Value kEmpty(Json::arrayValue);
  if (entrusts) return data.isArray() ? data : kEmpty;
  if (!data.isObject() || !data["holdList"].isArray()) return kEmpty;
  return data["holdList"];
}

// The broker answered at all: a reply object with its "success" member came back.
bool Answered(const XResponse& reply) {
  const http::Response& t = reply.GetTransferResult();
  return !t.error && t.status_code == 200 && reply.GetRoot().isObject() && reply.GetRoot().isMember("success");
}

// The order certainly did not reach the broker's order path: it failed on the way there.
bool NeverArrived(const XResponse& reply, const char* path) {
  const http::Response& t = reply.GetTransferResult();
  if (!EndsWith(t.url, path)) return true;  // the price request, or nothing was sent at all
  switch (t.error.code) {
    case http::ErrorCode::CONNECTION_FAILURE:
    case http::ErrorCode::HOST_RESOLUTION_FAILURE:
    case http::ErrorCode::PROXY_RESOLUTION_FAILURE:
    case http::ErrorCode::INVALID_URL_FORMAT:
    case http::ErrorCode::UNSUPPORTED_PROTOCOL:
    case http::ErrorCode::SSL_CONNECT_ERROR:
    case http::ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR:
    case http::ErrorCode::SSL_CACERT_ERROR:
      return true;
    default:
      break;
  }
  // A client error status is a refusal before the order was taken; a server error may not be.
  return !t.error && t.status_code >= 400 && t.status_code < 500;
}

}  // namespace

bool ReplyLostAfterSending(const XResponse& reply, const char* path) {
  return !Answered(reply) && !NeverArrived(reply, path);
}

std::shared_ptr<COrderSender> COrderSender::Create(XHttpClient& client) {
  return std::shared_ptr<COrderSender>(new COrderSender(client));
}

Json::Value COrderSender::MarketParams(const OrderTicket& t) {
  Json::Value o(Json::objectValue);
  o["code"] = t.code;
  o["buyType"] = static_cast<int32_t>(t.side);
  o["productId"] = t.productId;
  o["createPrice"] = t.price;
  o["orderNumber"] = t.volume;
  o["stopProfit"] = t.stopProfit;
  o["stopLoss"] = t.stopLoss;
  o["isJuan"] = t.voucherIds.empty() ? 0 : 1;
  if (!t.rebate.empty()) o["rebate"] = t.rebate;
  o["voucherIds"] = t.voucherIds;
  o["copyId"] = Json::UInt64(t.copyId);
  return o;
}

bool COrderSender::Send(const OrderTicket& ticket, Done done, Checking checking) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  keepAlive_ = shared_from_this();
  ticket_ = ticket;
  done_ = std::move(done);
  checking_ = std::move(checking);
  // What is held before the order, so that a lost reply can be checked against what is held after.
  ReadHoldings([this](const Holdings& before) {
    if (before.failed) {
      OrderResult r;
      r.end = OrderEnd::kNotSent;
      r.errorText = before.error;
      Finish(std::move(r));
      return;
    }
    before_ = before;
    SendOrder();
  });
  return true;
}

void COrderSender::ReadHoldings(std::function<void(const Holdings&)> then) {
  auto holdings = std::make_shared<Holdings>();
  holdings->pending = 2;
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  auto self = shared_from_this();
  auto collect = [this, self, holdings, then](bool entrusts, const XResponse& r) {
    if (!r.IsSuccess()) {
      if (!holdings->failed) holdings->error = r.GetErrorInfo();
      holdings->failed = true;
    } else {
      const Json::Value data = r.GetData();
      for (const Json::Value& item : ListOf(data, entrusts))
        (entrusts ? holdings->entrusts : holdings->positions).insert(IdOf(item["orderId"]));
      int64_t id = 0;
      std::string price;
      // A market order never rests as a pending order; a pending one may fill at once.
      if (!holdings->found && (!entrusts || !ticket_.market) && FindNew(data, entrusts, &id, &price)) {
        holdings->found = id;
        holdings->foundPrice = price;
      }
    }
    if (--holdings->pending == 0) then(*holdings);
  };
  client_.GetPositionHoldList(requestFlag_, [collect](const XResponse& r) { collect(false, r); });
  client_.GetEntrustHoldList(requestFlag_, [collect](const XResponse& r) { collect(true, r); });
}

void COrderSender::SendOrder() {
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  auto self = shared_from_this();
  auto onReply = [this, self](const XResponse& r) { OnOrderReply(r); };
  if (!ticket_.trialVoucherId.empty()) {
    Json::Value order = MarketParams(ticket_);
    order["voucherId"] = ticket_.trialVoucherId;
    order["voucherType"] = ticket_.trialVoucherType;
    client_.DoCreateRegVoucherPosition(order, requestFlag_, onReply);
  } else if (ticket_.market) {
    client_.DoCreatePosition(MarketParams(ticket_), requestFlag_, onReply);
  } else {
    client_.DoCreateEntrust(ticket_.volume, ticket_.productId, static_cast<int32_t>(ticket_.side), ticket_.stopProfit,
                            ticket_.stopLoss, ticket_.price, ticket_.offset, ticket_.copyId, requestFlag_, onReply);
  }
}

void COrderSender::OnOrderReply(const XResponse& reply) {
  OrderResult r;
  if (reply.IsSuccess()) {
    r.end = OrderEnd::kPlaced;
    r.data = reply.GetData();
    r.orderId = reply.GetDataInt64("orderId");
    r.createPrice = reply.GetDataString("createPrice");
    Finish(std::move(r));
    return;
  }
  r.errorCode = reply.GetErrorCode();
  r.errorText = reply.GetErrorInfo();
  if (Answered(reply)) {
    r.end = OrderEnd::kRefused;
    r.link = reply.GetDataString("link");
    Finish(std::move(r));
    return;
  }
  if (NeverArrived(reply, OrderPath(ticket_))) {
    r.end = OrderEnd::kNotSent;
    Finish(std::move(r));
    return;
  }
  if (checking_) checking_();
  Check(0, 0);
}

void COrderSender::Check(size_t round, int readAttempt) {
  ReadHoldings([this, round, readAttempt](const Holdings& after) {
    OrderResult r;
    if (after.failed) {
      if (readAttempt + 1 < kCheckReadAttempts) {
        After(kCheckDelaysMs[1], [this, round, readAttempt] { Check(round, readAttempt + 1); });
        return;
      }
      r.end = OrderEnd::kUnconfirmed;
      r.errorText = after.error;
      Finish(std::move(r));
      return;
    }
    if (after.found) {
      r.end = OrderEnd::kFoundPlaced;
      r.orderId = after.found;
      r.createPrice = after.foundPrice;
      Finish(std::move(r));
      return;
    }
    if (round + 1 < std::size(kCheckDelaysMs)) {
      After(kCheckDelaysMs[round + 1], [this, round] { Check(round + 1, 0); });
      return;
    }
    r.end = OrderEnd::kFoundNotPlaced;
    Finish(std::move(r));
  });
}

void COrderSender::After(unsigned ms, std::function<void()> fn) {
  auto self = shared_from_this();
  win::SetTimer(nullptr, 0, ms, [self, fn](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    win::KillTimer(nullptr, id);
    fn();
  });
}

bool COrderSender::FindNew(const Json::Value& data, bool entrusts, int64_t* id, std::string* price) const {
  const std::set<int64_t>& known = entrusts ? before_.entrusts : before_.positions;
  const std::string side = std::to_string(static_cast<int32_t>(ticket_.side));
  for (const Json::Value& item : ListOf(data, entrusts)) {
    const int64_t itemId = IdOf(item["orderId"]);
    if (known.count(itemId) || TextOf(item["code"]) != ticket_.code || TextOf(item["productId"]) != ticket_.productId ||
        TextOf(item["type"]) != side || TextOf(item["orderNumber"]) != std::to_string(ticket_.volume))
      continue;
    *id = itemId;
    *price = TextOf(item[entrusts ? "entrustPrice" : "createPrice"]);
    return true;
  }
  return false;
}

void COrderSender::Finish(OrderResult result) {
  busy_ = false;
  requestFlag_.reset();
  Done done = std::move(done_);
  done_ = nullptr;
  checking_ = nullptr;
  auto self = std::move(keepAlive_);  // released when this call returns
  if (done) done(result);
}
