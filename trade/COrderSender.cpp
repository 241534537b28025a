#include "trade/COrderSender.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "base/NumberUtil.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/http/Http.h"
#include "platform/win/Clock.h"
#include "trade/LostReplyWatch.h"
#include "trade/OrderClaims.h"

namespace {

constexpr char kCreatePath[] = "/api/trade/positions/create/V2";
constexpr char kEntrustPath[] = "/api/trade/entrust/create";
constexpr char kTrialPath[] = "/api/trade/positions/regvoucher/create";

const char* OrderPath(const OrderTicket& t) {
  if (!t.trialVoucherId.empty()) return kTrialPath;
  return t.market ? kCreatePath : kEntrustPath;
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

std::set<int64_t> Ids(const Json::Value& list) {
  std::set<int64_t> ids;
  for (const Json::Value& item : list) ids.insert(IdOf(item["orderId"]));
  return ids;
}

const Json::Value& ListOf(const Json::Value& data, bool entrusts) {
  static const Json::Value kEmpty(Json::arrayValue);
  if (entrusts) return data.isArray() ? data : kEmpty;
  if (!data.isObject() || !data["holdList"].isArray()) return kEmpty;
  return data["holdList"];
}

bool SameNumber(const std::string& a, const std::string& b) {
  double x = 0, y = 0;
  if (!StringToDouble(a, &x) || !StringToDouble(b, &y)) return a == b;
  return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

int64_t TimeOf(const Json::Value& v) {
  if (v.isIntegral()) return v.asInt64();
  return IdOf(v);
}

// The copy id a holding carries; 0 when the list leaves it out.
uint64_t CopyIdOf(const Json::Value& item) {
  const Json::Value& v = item["copyId"];
  if (v.isUInt64()) return v.asUInt64();
  return static_cast<uint64_t>(std::max<int64_t>(0, IdOf(v)));
}

OrderTerms TermsOf(const OrderTicket& t) {
  OrderTerms terms;
  terms.code = t.code;
  terms.productId = t.productId;
  terms.side = static_cast<int32_t>(t.side);
  terms.volume = t.volume;
  terms.copyId = t.copyId > 1 ? t.copyId : 0;
  terms.market = t.market || !t.trialVoucherId.empty();
  terms.price = terms.market ? std::string() : t.price;
  return terms;
}

// A list item of the holding the terms describe (the level and kind left to the caller).
bool HoldsTerms(const Json::Value& item, const OrderTerms& t) {
  return TextOf(item["code"]) == t.code && TextOf(item["productId"]) == t.productId &&
         TextOf(item["type"]) == std::to_string(t.side) && TextOf(item["orderNumber"]) == std::to_string(t.volume) &&
         CopyIdOf(item) == t.copyId;
}

}  // namespace

bool ReplyLostAfterSending(const XResponse& reply, const char* path) { return reply.LostAfterSending(path); }

// One order from its snapshot of the holdings to its end, and, when its reply was lost and the
// holdings did not show it in time, its watch. Keeps itself alive through its pending requests
// and timers.
class COrderSender::Order : public LostReplyWatch {
 public:
  Order(std::shared_ptr<COrderSender> sender, const OrderTicket& ticket, Done done, Checking checking, Done late)
      : LostReplyWatch(Watched(), OrderClaims::Get(), kRefreshMs, std::move(done), std::move(checking), std::move(late)),
        sender_(std::move(sender)),
        client_(sender_->client_),
        ticket_(ticket),
        terms_(TermsOf(ticket)) {}

  void Start() {
    // What is held before the order: a holding found later must not be one of these.
    ReadHoldings([self = Self()](std::shared_ptr<Read> read) {
      const Holdings& before = static_cast<const Holdings&>(*read);
      if (before.failed) return self->End(NotSent(before.error));
      std::set<int64_t> positions, entrusts;
      for (const Json::Value& item : before.positions) positions.insert(IdOf(item["orderId"]));
      for (const Json::Value& item : before.entrusts) {
        entrusts.insert(IdOf(item["orderId"]));
        if (HoldsTerms(item, self->terms_)) self->likeEntrusts_.insert(IdOf(item["orderId"]));
      }
      self->heldEntrusts_ = entrusts;
      self->claim_ = self->claims_.Open(self->terms_, std::move(positions), std::move(entrusts));
      self->SendOrder();
    });
  }

 private:
  // The filled pending orders of one code and direction, read once for every order that looks
  // at the same holdings.
  struct Fills {
    bool done = false;
    bool failed = false;
    std::string error;
    Json::Value list{Json::arrayValue};
    std::vector<std::function<void(const Fills&)>> waiting;
  };
  struct Holdings : Read {
    Json::Value positions{Json::arrayValue}, entrusts{Json::arrayValue};
    std::map<std::pair<std::string, int32_t>, std::shared_ptr<Fills>> fills;
  };

  // Looks at the holdings while the order is in doubt, more often than the main window reloads them.
  static constexpr unsigned kRefreshMs = 2000;

  std::shared_ptr<Order> Self() { return std::static_pointer_cast<Order>(shared_from_this()); }

  static OrderResult NotSent(const std::string& error) {
    OrderResult r;
    r.end = OrderEnd::kNotSent;
    r.errorText = error;
    return r;
  }

  bool SignedIn() const override { return client_.IsLogin(); }
  void Released() override { sender_->busy_ = false; }

  // Positions first, then the pending orders: a pending order that fills between the two reads
  // is then seen gone rather than its position taken for a new one.
  // Each read is logged with the claims: when the holdings appeared tells whose they may be.
  // The read answers whoever shares it, so its guard lives with it rather than with this order.
  void ReadHoldings(ReadDone then) override {
    auto guard = std::make_shared<nbase::WeakFlag>();
    auto self = Self();
    auto h = std::make_shared<Holdings>();
    h->sentMs = win::ClockNowMs();
    client_.GetPositionHoldList(guard, [self, then, h, guard](const XResponse& r) {
      if (!r.IsSuccess()) {
        h->failed = true;
        h->error = r.GetErrorInfo();
        return then(h);
      }
      h->positions = ListOf(r.GetDataRef(), false);  // hundreds of rows: copied once
      self->claims_.Saw(false, h->sentMs, win::ClockNowMs(), Ids(h->positions));
      const uint64_t entrustsSent = win::ClockNowMs();
      self->client_.GetEntrustHoldList(guard, [self, then, h, guard, entrustsSent](const XResponse& e) {
        if (!e.IsSuccess()) {
          h->failed = true;
          h->error = e.GetErrorInfo();
        } else {
          h->entrusts = ListOf(e.GetDataRef(), true);
          self->claims_.Saw(true, entrustsSent, win::ClockNowMs(), Ids(h->entrusts));
        }
        then(h);
      });
    });
  }

  // The filled pending orders of the order's code and direction, newest first: read once for
  // the holdings h, whichever order sharing them asks first.
  void ReadFills(const std::shared_ptr<Holdings>& h, std::function<void(const Fills&)> then) {
    std::shared_ptr<Fills>& slot = h->fills[{ticket_.code, terms_.side}];
    if (slot && slot->done) return then(*slot);
    const bool asked = slot != nullptr;
    if (!slot) slot = std::make_shared<Fills>();
    slot->waiting.push_back(std::move(then));
    if (asked) return;
    auto guard = std::make_shared<nbase::WeakFlag>();
    client_.GetEntrustHistoryList(ticket_.code, 0, 0, 50, terms_.side, /*filled*/ 1, guard,
                                  [fills = slot, guard](const XResponse& r) {
                                    if (!r.IsSuccess()) {
                                      fills->failed = true;
                                      fills->error = r.GetErrorInfo();
                                    } else {
                                      const Json::Value data = r.GetData();
                                      if (data.isObject() && data["list"].isArray()) fills->list = data["list"];
                                    }
                                    fills->done = true;
                                    std::vector<std::function<void(const Fills&)>> waiting;
                                    waiting.swap(fills->waiting);
                                    for (const auto& w : waiting) w(*fills);
                                  });
  }

  void SendOrder() {
    flag_ = std::make_shared<nbase::WeakFlag>();
    auto onReply = [self = Self()](const XResponse& r) { self->OnOrderReply(r); };
    if (!ticket_.trialVoucherId.empty()) {
      Json::Value order = MarketParams(ticket_);
      order["voucherId"] = ticket_.trialVoucherId;
      order["voucherType"] = ticket_.trialVoucherType;
      client_.DoCreateRegVoucherPosition(order, flag_, onReply);
    } else if (ticket_.market) {
      client_.DoCreatePosition(MarketParams(ticket_), flag_, onReply);
    } else {
      client_.DoCreateEntrust(ticket_.volume, ticket_.productId, static_cast<int32_t>(ticket_.side),
                              ticket_.stopProfit, ticket_.stopLoss, ticket_.price, ticket_.offset, ticket_.copyId,
                              flag_, onReply);
    }
  }

  void OnOrderReply(const XResponse& reply) {
    OrderResult r;
    if (reply.IsSuccess()) {
      r.end = OrderEnd::kPlaced;
      r.data = reply.GetData();
      r.orderId = reply.GetDataInt64("orderId");
      r.createPrice = reply.GetDataString("createPrice");
      claims_.Close(claim_, r.orderId, !terms_.market);
      return End(r);
    }
    r.errorCode = reply.GetErrorCode();
    r.errorText = reply.GetErrorInfo();
    if (reply.Answered()) {
      r.end = OrderEnd::kRefused;
      r.link = reply.GetDataString("link");
      claims_.Close(claim_);
      return End(r);
    }
    if (!reply.LostAfterSending(OrderPath(ticket_))) {
      r.end = OrderEnd::kNotSent;
      claims_.Close(claim_);
      return End(r);
    }
    claims_.SentAt(claim_, reply.PricedAt());
    StartChecks();
  }

  void Look(const std::shared_ptr<Read>& read, SightingDone then) override {
    Search(std::static_pointer_cast<Holdings>(read), then);
  }

  static Sighting ReadFailed(const std::string& error) {
    Sighting failed;
    failed.kind = Sighting::kReadFailed;
    failed.error = error;
    return failed;
  }

  // The order's holding among what is held now (read from after->sentMs on), when it may be
  // told its own.
  void Search(const std::shared_ptr<Holdings>& after, SightingDone then) {
    auto self = Self();
    const uint64_t readSentMs = after->sentMs;
    std::set<int64_t> held;
    for (const Json::Value& e : after->entrusts) held.insert(IdOf(e["orderId"]));
    if (terms_.market) {
      std::vector<const Json::Value*> fresh;
      for (const Json::Value& p : after->positions)
        if (HoldsTerms(p, terms_) && !claims_.Claimed(IdOf(p["orderId"]), false)) fresh.push_back(&p);
      // None listed may be its own; one seen before and closed since still may.
      if (fresh.empty()) return then(Claim({}, "createPrice", false, readSentMs));
      // A pending order of these terms that is gone may have filled into one of them.
      std::set<int64_t> like = likeEntrusts_;
      for (int64_t id : claims_.ClaimedEntrustsLike(terms_)) like.insert(id);
      const bool someFilled = std::any_of(like.begin(), like.end(), [&](int64_t id) { return !held.count(id); });
      static const Json::Value kNone(Json::arrayValue);
      if (!someFilled) return then(ClaimPosition(after->positions, kNone, readSentMs));
      ReadFills(after, [self, then, after, readSentMs](const Fills& fills) {
        if (fills.failed) return then(ReadFailed(fills.error));
        then(self->ClaimPosition(after->positions, fills.list, readSentMs));
      });
      return;
    }
    std::vector<std::pair<int64_t, const Json::Value*>> orders;
    for (const Json::Value& e : after->entrusts)
      if (HoldsTerms(e, terms_) && SameNumber(TextOf(e["entrustPrice"]), ticket_.price))
        orders.emplace_back(TimeOf(e["entrustTime"]), &e);
    Sighting resting = Claim(orders, "entrustPrice", true, readSentMs);
    if (resting.kind == Sighting::kFound) return then(std::move(resting));
    // Not resting (or not for certain): it may have filled at once.
    ReadFills(after, [self, then, readSentMs, resting](const Fills& fills) {
      if (fills.failed) return then(ReadFailed(fills.error));
      std::vector<std::pair<int64_t, const Json::Value*>> filled;
      for (const Json::Value& f : fills.list)
        if (HoldsTerms(f, self->terms_) && SameNumber(TextOf(f["entrustPrice"]), self->ticket_.price) &&
            !self->heldEntrusts_.count(IdOf(f["orderId"])))
          filled.emplace_back(TimeOf(f["entrustTime"]), &f);
      Sighting seen = self->Claim(filled, "entrustPrice", true, readSentMs);
      if (seen.kind == Sighting::kFound || !resting.doubtful) return then(std::move(seen));
      // In doubt among resting orders, among fills, or both: told every one it may be.
      if (!seen.doubtful) return then(resting);
      std::vector<int64_t>& mayBe = seen.result.mayBeIds;
      mayBe.insert(mayBe.end(), resting.result.mayBeIds.begin(), resting.result.mayBeIds.end());
      std::sort(mayBe.begin(), mayBe.end());
      mayBe.erase(std::unique(mayBe.begin(), mayBe.end()), mayBe.end());
      if (resting.kind != Sighting::kSettled) seen.kind = Sighting::kNothing;
      then(std::move(seen));
    });
  }

  Sighting ClaimPosition(const Json::Value& positions, const Json::Value& fills, uint64_t readSentMs) {
    std::vector<std::pair<int64_t, const Json::Value*>> fresh;
    for (const Json::Value& p : positions) {
      if (!HoldsTerms(p, terms_)) continue;
      // A filled pending order is never this order's position.
      const bool isFill = std::any_of(fills.begin(), fills.end(), [&](const Json::Value& f) {
        const int64_t positionId = IdOf(f["positionId"]);
        if (positionId != 0) return positionId == IdOf(p["orderId"]);
        return TimeOf(f["openTime"]) == TimeOf(p["createTime"]) &&
               SameNumber(TextOf(f["openPrice"]), TextOf(p["createPrice"]));
      });
      if (!isFill) fresh.emplace_back(TimeOf(p["createTime"]), &p);
    }
    return Claim(fresh, "createPrice", false, readSentMs);
  }

  // Lets the claims judge the candidates (oldest first): found when one became its own, in doubt
  // when some may be its own or its alike orders'.
  Sighting Claim(std::vector<std::pair<int64_t, const Json::Value*>> candidates, const char* priceField, bool entrust,
                 uint64_t readSentMs) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : IdOf((*a.second)["orderId"]) < IdOf((*b.second)["orderId"]);
    });
    std::vector<Holding> holdings;
    for (const auto& c : candidates) holdings.push_back({IdOf((*c.second)["orderId"]), c.first});
    const Choice choice = claims_.Judge(claim_, holdings, entrust, readSentMs);
    if (choice.doubtful) return Doubt(choice);
    Sighting seen;
    const int64_t id = choice.id;
    if (id == 0) return seen;
    seen.kind = Sighting::kFound;
    seen.result.end = OrderEnd::kFoundPlaced;
    seen.result.orderId = id;
    for (const auto& c : candidates)
      if (IdOf((*c.second)["orderId"]) == id) seen.result.createPrice = TextOf((*c.second)[priceField]);
    claims_.Close(claim_, id, entrust);
    return seen;
  }

  std::shared_ptr<COrderSender> sender_;
  XHttpClient& client_;
  const OrderTicket ticket_;
  const OrderTerms terms_;
  nbase::WeakFlagPtr flag_;
  std::set<int64_t> likeEntrusts_;  // pending orders of its terms held when it was sent
  std::set<int64_t> heldEntrusts_;
};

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

OrderWatches& COrderSender::Watched() {
  static OrderWatches orders;
  return orders;
}

void COrderSender::ForgetOrders() {
  Watched().Forget();
  OrderClaims::Get().Clear();
}

bool COrderSender::Send(const OrderTicket& ticket, Done done, Checking checking, Done late) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  static uint64_t lastOrder = 0;
  const uint64_t order = ++lastOrder;
  const auto numbered = [order](Done tell) -> Done {
    if (!tell) return tell;
    return [order, tell = std::move(tell)](const OrderResult& r) {
      OrderResult told = r;
      told.order = order;
      tell(told);
    };
  };
  std::make_shared<Order>(shared_from_this(), ticket, numbered(std::move(done)), std::move(checking),
                          numbered(std::move(late)))
      ->Start();
  return true;
}
