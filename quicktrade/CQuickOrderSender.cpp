#include "quicktrade/CQuickOrderSender.h"

#include <cmath>
#include <utility>

#include "base/JsonUtil.h"
#include "base/NumberUtil.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/http/Http.h"
#include "platform/win/Message.h"

namespace {

constexpr char kOrderPath[] = "/api/option/order/create";
constexpr char kHoldPath[] = "/api/option/hold/list";

int64_t IdOf(const Json::Value& v) {
  if (v.isIntegral()) return v.asInt64();
  int64_t id = 0;
  return v.isString() && StringToInt64(v.asString(), &id) ? id : 0;
}

double NumberOf(const Json::Value& v) {
  double d = 0;
  if (v.isNumeric()) return v.asDouble();
  return v.isString() && StringToDouble(v.asString(), &d) ? d : std::nan("");
}

// The broker answered at all: a reply object with its "success" member came back.
bool Answered(const XResponse& reply) {
  const http::Response t = reply.GetTransferResult();
  return !t.error && t.status_code == 200 && reply.GetRoot().isObject() && reply.GetRoot().isMember("success");
}

}  // namespace

std::shared_ptr<CQuickOrderSender> CQuickOrderSender::Create(XHttpClient& client) {
  return std::shared_ptr<CQuickOrderSender>(new CQuickOrderSender(client));
}

Json::Value CQuickOrderSender::Params(const QuickOrderTicket& t) {
  Json::Value o(Json::objectValue);
  o["contract"] = t.contract;
  o["amount"] = t.amount;
  o["type"] = t.type;
  o["simulation"] = t.demo ? 1 : 0;
  return o;
}

bool CQuickOrderSender::Send(const QuickOrderTicket& ticket, Done done, Checking checking) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  keepAlive_ = shared_from_this();
  ticket_ = ticket;
  done_ = std::move(done);
  checking_ = std::move(checking);
  before_.clear();
  // What is held before the order, so that a lost reply can be checked against what is held after.
  ReadHoldings([this](const Holdings& before) {
    if (before.failed) {
      OrderResult r;
      r.end = OrderEnd::kNotSent;
      r.errorText = before.error;
      Finish(std::move(r));
      return;
    }
    before_ = before.ids;
    requestFlag_ = std::make_shared<nbase::WeakFlag>();
    auto self = shared_from_this();
    client_.DoCreateOptionOrder(Params(ticket_), requestFlag_, [this, self](const XResponse& r) { OnOrderReply(r); });
  });
  return true;
}

void CQuickOrderSender::ReadHoldings(std::function<void(const Holdings&)> then) {
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  auto self = shared_from_this();
  client_.PostAsync(
      kHoldPath, Json::Value(), requestFlag_,
      [this, self, then](const XResponse& r) {
        Holdings h;
        const Json::Value list = r.IsSuccess() ? JsonParse(r.GetText()) : Json::Value();
        if (!list.isArray()) {
          h.failed = true;
          h.error = r.GetErrorInfo();
          then(h);
          return;
        }
        for (const Json::Value& item : list) {
          if (!item.isObject()) continue;
          const int64_t id = IdOf(item["id"]);
          h.ids.insert(id);
          const bool demo = NumberOf(item["isTest"]) != 0;
          if (h.found.isNull() && !before_.count(id) && JsonGetString(item, "contract") == ticket_.contract &&
              NumberOf(item["buyType"]) == ticket_.type && demo == ticket_.demo &&
              NumberOf(item["amount"]) == NumberOf(Json::Value(ticket_.amount)))
            h.found = item;
        }
        then(h);
      },
      false);
}

void CQuickOrderSender::OnOrderReply(const XResponse& reply) {
  OrderResult r;
  if (reply.IsSuccess()) {
    r.end = OrderEnd::kPlaced;
    r.data = reply.GetData();
    r.orderId = reply.GetDataInt64("id");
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
  if (!ReplyLostAfterSending(reply, kOrderPath)) {
    r.end = OrderEnd::kNotSent;
    Finish(std::move(r));
    return;
  }
  if (checking_) checking_();
  Check(0, 0);
}

void CQuickOrderSender::Check(size_t round, int readAttempt) {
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
    if (!after.found.isNull()) {
      r.end = OrderEnd::kFoundPlaced;
      r.data = after.found;
      r.orderId = IdOf(after.found["id"]);
      r.createPrice = JsonGetString(after.found, "createPrice");
      Finish(std::move(r));
      return;
    }
    if (round + 1 < std::size(kCheckDelaysMs)) {
      After(kCheckDelaysMs[round + 1], [this, round] { Check(round + 1, 0); });
      return;
    }
    // Not in the positions after every check: the request may still reach the broker, so the
    // outcome stays unknown rather than a failure.
    r.end = OrderEnd::kUnconfirmed;
    Finish(std::move(r));
  });
}

void CQuickOrderSender::After(unsigned ms, std::function<void()> fn) {
  auto self = shared_from_this();
  win::SetTimer(nullptr, 0, ms, [self, fn](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    win::KillTimer(nullptr, id);
    fn();
  });
}

void CQuickOrderSender::Finish(OrderResult result) {
  busy_ = false;
  requestFlag_.reset();
  Done done = std::move(done_);
  done_ = nullptr;
  checking_ = nullptr;
  auto self = std::move(keepAlive_);  // released when this call returns
  if (done) done(result);
}
