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
#include "trade/LostReplyWatch.h"
#include "trade/OrderClaims.h"

namespace {

constexpr char kOrderPath[] = "/api/option/order/create";
constexpr char kHoldPath[] = "/api/option/hold/list";

int64_t IdOf(const Json::Value& v) {
  if (v.isIntegral()) return v.asInt64();
  int64_t id = 0;
  return v.isString() && StringToInt64(v.asString(), &id) ? id : 0;
}

std::set<int64_t> Ids(const Json::Value& list) {
  std::set<int64_t> ids;
  for (const Json::Value& item : list) ids.insert(IdOf(item["id"]));
  return ids;
}

double NumberOf(const Json::Value& v) {
  double d = 0;
  if (v.isNumeric()) return v.asDouble();
  return v.isString() && StringToDouble(v.asString(), &d) ? d : std::nan("");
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
class CQuickOrderSender::Order : public LostReplyWatch {
 public:
  Order(std::shared_ptr<CQuickOrderSender> sender, const QuickOrderTicket& ticket, Done done, Checking checking,
        Done late)
      : LostReplyWatch(Watched(), QuickClaims(), kRefreshMs, std::move(done), std::move(checking), std::move(late)),
        sender_(std::move(sender)),
        client_(sender_->client_),
        ticket_(ticket) {}

  void Start() {
    // What is held before the order: a position found later must not be one of these.
    ReadHoldings([self = Self()](std::shared_ptr<Read> read) {
      const Positions& before = static_cast<const Positions&>(*read);
      if (before.failed) {
        OrderResult r;
        r.end = OrderEnd::kNotSent;
        r.errorText = before.error;
        return self->End(r);
      }
      self->claim_ = self->claims_.Open(TermsOf(self->ticket_), Ids(before.list), {});
      self->flag_ = std::make_shared<nbase::WeakFlag>();
      self->client_.DoCreateOptionOrder(Params(self->ticket_), self->flag_,
                                        [self](const XResponse& r) { self->OnOrderReply(r); });
    });
  }

 private:
  // Looks at the quick positions while the order is in doubt, as often as the main window
  // reloads them.
  static constexpr unsigned kRefreshMs = 1000;

  std::shared_ptr<Order> Self() { return std::static_pointer_cast<Order>(shared_from_this()); }

  bool SignedIn() const override { return client_.IsLogin(); }
  void Released() override { sender_->busy_ = false; }

  struct Positions : Read {
    Json::Value list{Json::arrayValue};
  };

  // Each read is logged with the claims: when a position appeared tells whose it may be.
  // The read answers whoever shares it, so its guard lives with it rather than with this order.
  void ReadHoldings(ReadDone then) override {
    auto guard = std::make_shared<nbase::WeakFlag>();
    auto read = std::make_shared<Positions>();
    read->sentMs = win::ClockNowMs();
    client_.PostAsync(
        kHoldPath, Json::Value(), guard,
        [self = Self(), then, read, guard](const XResponse& r) {
          Json::Value list = r.IsSuccess() ? JsonParse(r.GetText()) : Json::Value();
          if (list.isArray()) {
            self->claims_.Saw(false, read->sentMs, win::ClockNowMs(), Ids(list));
            read->list = std::move(list);
          } else {
            read->failed = true;
            read->error = r.GetErrorInfo();
          }
          then(read);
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
      claims_.Close(claim_, r.orderId);
      return End(r);
    }
    r.errorCode = reply.GetErrorCode();
    r.errorText = reply.GetErrorInfo();
    if (!reply.LostAfterSending(kOrderPath)) {
      r.end = reply.Answered() ? OrderEnd::kRefused : OrderEnd::kNotSent;
      r.link = reply.GetDataString("link");
      claims_.Close(claim_);
      return End(r);
    }
    StartChecks();
  }

  void Look(const std::shared_ptr<Read>& read, SightingDone then) override {
    then(Search(static_cast<const Positions&>(*read).list, read->sentMs));
  }

  Sighting Search(const Json::Value& list, uint64_t readSentMs) {
    std::vector<std::pair<Holding, const Json::Value*>> fresh;
    for (const Json::Value& item : list)
      if (HoldsTerms(item, ticket_)) fresh.push_back({{IdOf(item["id"]), JsonGetInt64(item, "createTime")}, &item});
    std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
      return a.first.openedAt != b.first.openedAt ? a.first.openedAt < b.first.openedAt : a.first.id < b.first.id;
    });
    std::vector<Holding> candidates;
    for (const auto& f : fresh) candidates.push_back(f.first);
    const Choice choice = claims_.Judge(claim_, candidates, false, readSentMs);
    if (choice.doubtful) return Doubt(choice);
    Sighting seen;
    const int64_t id = choice.id;
    if (id == 0) return seen;
    claims_.Close(claim_, id);
    seen.kind = Sighting::kFound;
    seen.result.end = OrderEnd::kFoundPlaced;
    seen.result.orderId = id;
    for (const auto& f : fresh)
      if (f.first.id == id) {
        seen.result.data = *f.second;
        seen.result.createPrice = JsonGetString(*f.second, "createPrice");
      }
    return seen;
  }

  std::shared_ptr<CQuickOrderSender> sender_;
  XHttpClient& client_;
  const QuickOrderTicket ticket_;
  nbase::WeakFlagPtr flag_;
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

OrderWatches& CQuickOrderSender::Watched() {
  static OrderWatches orders;
  return orders;
}

void CQuickOrderSender::ForgetOrders() {
  Watched().Forget();
  QuickClaims().Clear();
}

bool CQuickOrderSender::Send(const QuickOrderTicket& ticket, Done done, Checking checking, Done late) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  std::make_shared<Order>(shared_from_this(), ticket, std::move(done), std::move(checking), std::move(late))->Start();
  return true;
}
