#include "quicktrade/CQuickOrderSender.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/JsonUtil.h"
#include "base/NumberUtil.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/http/Http.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "trade/OrderClaims.h"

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

// Quick positions have ids of their own: their claims are kept apart from the other orders'.
OrderClaims& QuickClaims() {
  static OrderClaims claims;
  return claims;
}

OrderTerms TermsOf(const QuickOrderTicket& t) {
  OrderTerms terms;
  terms.code = t.contract;
  terms.productId = t.demo ? "quick-demo" : "quick-real";
  terms.side = t.type;
  terms.price = t.amount;
  return terms;
}

// A quick position of the ticket's contract, direction, amount and account.
bool HoldsTerms(const Json::Value& item, const QuickOrderTicket& t) {
  return item.isObject() && JsonGetString(item, "contract") == t.contract && NumberOf(item["buyType"]) == t.type &&
         (NumberOf(item["isTest"]) != 0) == t.demo && NumberOf(item["amount"]) == NumberOf(Json::Value(t.amount));
}

}  // namespace

// One order from its snapshot of the quick positions to its end, and, when its reply was lost
// and the positions did not show it in time, its watch. Keeps itself alive through its pending
// requests and timers.
class CQuickOrderSender::Order : public std::enable_shared_from_this<Order> {
 public:
  Order(std::shared_ptr<CQuickOrderSender> sender, const QuickOrderTicket& ticket, Done done, Checking checking,
        Done late)
      : sender_(std::move(sender)),
        client_(sender_->client_),
        ticket_(ticket),
        done_(std::move(done)),
        checking_(std::move(checking)),
        late_(std::move(late)) {}

  void Start() {
    // What is held before the order: a position found later must not be one of these.
    ReadPositions([self = shared_from_this()](bool ok, const Json::Value& list, const std::string& error) {
      if (!ok) {
        OrderResult r;
        r.end = OrderEnd::kNotSent;
        r.errorText = error;
        return self->End(r);
      }
      std::set<int64_t> held;
      for (const Json::Value& item : list) held.insert(IdOf(item["id"]));
      self->claim_ = QuickClaims().Open(TermsOf(self->ticket_), std::move(held), {}, win::ClockNowMs() + kOpenForMs);
      self->flag_ = std::make_shared<nbase::WeakFlag>();
      self->client_.DoCreateOptionOrder(Params(self->ticket_), self->flag_,
                                        [self](const XResponse& r) { self->OnOrderReply(r); });
    });
  }

 private:
  // Longer than the order's time-out and every check and watch after it.
  static constexpr uint64_t kOpenForMs = 10000 + 8000 + 15000 + 30000 + 60000 + 120000 + 300000;

  void ReadPositions(std::function<void(bool, const Json::Value&, const std::string&)> then) {
    flag_ = std::make_shared<nbase::WeakFlag>();
    client_.PostAsync(
        kHoldPath, Json::Value(), flag_,
        [then](const XResponse& r) {
          const Json::Value list = r.IsSuccess() ? JsonParse(r.GetText()) : Json::Value();
          then(list.isArray(), list, r.GetErrorInfo());
        },
        false);
  }

  void OnOrderReply(const XResponse& reply) {
    OrderResult r;
    if (reply.IsSuccess()) {
      r.end = OrderEnd::kPlaced;
      r.data = reply.GetData();
      r.orderId = reply.GetDataInt64("id");
      r.createPrice = reply.GetDataString("createPrice");
      QuickClaims().Close(claim_, r.orderId);
      return End(r);
    }
    r.errorCode = reply.GetErrorCode();
    r.errorText = reply.GetErrorInfo();
    if (Answered(reply) || !ReplyLostAfterSending(reply, kOrderPath)) {
      r.end = Answered(reply) ? OrderEnd::kRefused : OrderEnd::kNotSent;
      r.link = reply.GetDataString("link");
      QuickClaims().Close(claim_);
      return End(r);
    }
    if (checking_) checking_();
    Check(0, 0);
  }

  // Round r of the checks (then of the watch) after the lost reply.
  void Check(size_t round, int readAttempt) {
    if (!client_.IsLogin()) return GiveUp();  // signed out: these positions are no longer read
    ReadPositions([self = shared_from_this(), round, readAttempt](bool ok, const Json::Value& list, const std::string& e) {
      if (!ok) {
        if (readAttempt + 1 < kCheckReadAttempts)
          return self->After(kCheckDelaysMs[1], [self, round, readAttempt] { self->Check(round, readAttempt + 1); });
        self->readError_ = e;
        return self->Next(round);
      }
      self->Look(list, round);
    });
  }

  void Look(const Json::Value& list, size_t round) {
    std::vector<std::pair<Holding, const Json::Value*>> fresh;
    for (const Json::Value& item : list)
      if (HoldsTerms(item, ticket_)) fresh.push_back({{IdOf(item["id"]), JsonGetInt64(item, "createTime")}, &item});
    std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
      return a.first.openedAt != b.first.openedAt ? a.first.openedAt < b.first.openedAt : a.first.id < b.first.id;
    });
    std::vector<Holding> candidates;
    for (const auto& f : fresh) candidates.push_back(f.first);
    const int64_t id = QuickClaims().Choose(claim_, candidates, false);
    if (id == 0) return Next(round);
    QuickClaims().Close(claim_, id);
    OrderResult r;
    r.end = OrderEnd::kFoundPlaced;
    r.orderId = id;
    for (const auto& f : fresh)
      if (f.first.id == id) {
        r.data = *f.second;
        r.createPrice = JsonGetString(*f.second, "createPrice");
      }
    Tell(r);
  }

  // After round r found nothing: the next check, or the unconfirmed end and the watch.
  void Next(size_t round) {
    constexpr size_t checks = std::size(kCheckDelaysMs), watches = std::size(kWatchDelaysMs);
    if (round + 1 == checks && !told_) {
      Watched().push_back(shared_from_this());
      OrderResult r;
      r.end = OrderEnd::kUnconfirmed;
      r.errorText = readError_;
      End(r);
    }
    if (round + 1 >= checks + watches) return GiveUp();
    const unsigned delay = round + 1 < checks ? kCheckDelaysMs[round + 1] : kWatchDelaysMs[round + 1 - checks];
    if (!told_) return After(delay, [self = shared_from_this(), round] { self->Check(round + 1, 0); });
    // A watched order lives only in the watch list: a sign-out ends it there.
    std::weak_ptr<Order> watched = shared_from_this();
    After(delay, [watched, round] {
      if (auto self = watched.lock()) self->Check(round + 1, 0);
    });
  }

  void GiveUp() {
    QuickClaims().Close(claim_);
    if (!told_) {
      OrderResult r;
      r.end = OrderEnd::kUnconfirmed;
      r.errorText = readError_;
      End(r);
    }
    StopWatching();
  }

  void StopWatching() {
    std::vector<std::shared_ptr<Order>>& watched = Watched();
    watched.erase(std::remove(watched.begin(), watched.end(), shared_from_this()), watched.end());
  }

  // The outcome: through done the first time, through late once the order was told unconfirmed.
  void Tell(const OrderResult& r) {
    if (!told_) return End(r);
    StopWatching();
    Done late = std::move(late_);
    late_ = nullptr;
    if (late) late(r);
  }

  void End(const OrderResult& r) {
    told_ = true;
    sender_->busy_ = false;
    Done done = std::move(done_);
    done_ = nullptr;
    checking_ = nullptr;
    if (done) done(r);
  }

  static void After(unsigned ms, std::function<void()> fn) {
    win::SetTimer(nullptr, 0, ms, [fn](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
      win::KillTimer(nullptr, id);
      fn();
    });
  }

  std::shared_ptr<CQuickOrderSender> sender_;
  XHttpClient& client_;
  const QuickOrderTicket ticket_;
  Done done_;
  Checking checking_;
  Done late_;
  nbase::WeakFlagPtr flag_;
  uint64_t claim_ = 0;
  std::string readError_;
  bool told_ = false;
};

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

std::vector<std::shared_ptr<CQuickOrderSender::Order>>& CQuickOrderSender::Watched() {
  static std::vector<std::shared_ptr<Order>> orders;
  return orders;
}

void CQuickOrderSender::ForgetOrders() {
  Watched().clear();
  QuickClaims().Clear();
}

bool CQuickOrderSender::Send(const QuickOrderTicket& ticket, Done done, Checking checking, Done late) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  std::make_shared<Order>(shared_from_this(), ticket, std::move(done), std::move(checking), std::move(late))->Start();
  return true;
}
