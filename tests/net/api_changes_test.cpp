// Requests that change something on the server are sent once, whatever happens to their reply:
// a reply slower than the time-out is told unconfirmed, and the list that shows the change is
// read again; only reads are asked again.
#include <future>
#include <optional>

#include "net/ChangeFate.h"
#include "net/RequestKinds.h"
#include "platform/win/Clock.h"
#include "tests/net/api_fixture.h"
#include "tests/support/DrivenTimeouts.h"
#include "tools/broker/BrokerState.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

class ChangeTest : public ApiTest {
 protected:
  // A price alert on EURUSD above 1.2, the change most of these cases send.
  static Json::Value EuroAlert() {
    Json::Value alert(Json::objectValue);
    alert["code"] = "EURUSD";
    alert["buyType"] = 1;
    alert["customizedProfit"] = "1.20000";
    alert["cycleType"] = 1;
    return alert;
  }
  void SetUp() override {
    ApiTest::SetUp();
    SignIn();
  }
  void TearDown() override {
    relay_->SetFaults(nullptr);
    ApiTest::TearDown();
  }

  // The path's next call reaches the broker, whose reply then comes back later than the relay
  // waits: the connection closes without it, as a client's time-out does.
  void SlowReplyOnce(const std::string& path) {
    const int call = relay_->Count(path);
    relay_->SetFaults([path, call](const std::string& p, int index) {
      Relay::Fault f;
      if (p == path && index == call) f.backMs = 20000;
      return f;
    });
  }

  // Moves the clock past the relay's wait once the call waits in it, then waits for the callback.
  bool DriveUntil(const std::function<bool()>& done) {
    return PumpUntil([&] {
      if (relay_->Delaying() > 0 && relay_->NextDeadline() > win::ClockNowMs())
        win::AdvanceTime(std::chrono::milliseconds(relay_->NextDeadline() - win::ClockNowMs()));
      return done();
    });
  }
};

TEST_F(ChangeTest, AChangeWhoseReplyIsSlowIsSentOnceToldUnconfirmedAndItsListReadAgain) {
  DrivenTimeouts driven;
  Json::Value alert = EuroAlert();
  Json::Value edit = alert;
  edit["pid"] = 1;
  Json::Value pay(Json::objectValue);
  pay["amount"] = "100";
  pay["methodId"] = "1";
  pay["currency"] = "USD";
  Json::Value topUp(Json::objectValue);
  topUp["amount"] = 500;
  Json::Value gift(Json::objectValue);
  gift["day"] = 1;
  Json::Value answer(Json::objectValue);
  answer["sort"] = 1;
  answer["answer"] = 1;
  Json::Value reason(Json::objectValue);
  reason["orderId"] = Json::UInt64(77);
  reason["reason"] = "Trend";
  struct Case {
    const char* name;
    const char* path;
    Json::Value params;
    const char* list;  // read again to find out; null: no list shows it
    bool synchronous = false;
  };
  const Case cases[] = {
      {"payment", "/api/recharge/pay", pay, nullptr},
      {"new price alert", "/api/quotation/reminder/add", alert, "/api/quotation/reminder/list"},
      {"alert edit", "/api/quotation/reminder/update", edit, "/api/quotation/reminder/list"},
      {"demo top-up", "/api/option/add/sim/balance", topUp, "/api/option/user/simulation"},
      {"daily gift", "/api/welfare/receive/every/day/reward", gift, "/api/welfare/select/every/day/gift"},
      {"check-in answer", "/api/user/sign/insert/answer", answer, "/api/user/sign/select"},
      {"copy reason", "/api/trade/copyorder/update/reason", reason, "/api/trade/copyorder/list/ids"},
      {"favourite", "/api/quotation/favorite/update", Json::Value(), "/api/quotation/favorite/list"},
      {"new price alert, waited for", "/api/quotation/reminder/add", alert, "/api/quotation/reminder/list", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlowReplyOnce(c.path);
    const int sent = relay_->Count(c.path);
    const int listed = c.list ? relay_->Count(c.list) : 0;
    std::optional<XResponse> reply;
    std::future<XResponse> waited;
    if (c.synchronous) {
      waited = client_->PostToServerAsync(c.path, c.params, 0);
    } else if (std::string(c.path) == "/api/quotation/favorite/update") {
      client_->UpdateFavorite("EURUSD,", flag_, [&](const XResponse& r) { reply = r; });
    } else {
      client_->PostAsync(c.path, c.params, flag_, [&](const XResponse& r) { reply = r; }, false);
    }
    ASSERT_TRUE(DriveUntil([&] {
      if (waited.valid() && waited.wait_for(0s) == std::future_status::ready) reply = waited.get();
      return reply.has_value();
    }));
    EXPECT_EQ(relay_->Count(c.path), sent + 1) << "sent more than once";
    EXPECT_FALSE(reply->IsSuccess());
    EXPECT_TRUE(reply->IsUnconfirmed());
    EXPECT_EQ(reply->GetErrorInfo(), kUnconfirmedText) << "the trader is told it is unconfirmed, not failed";
    if (c.list) {
      EXPECT_EQ(relay_->Count(c.list), listed + 1) << "the list was not read again";
      ASSERT_NE(reply->Reread(), nullptr);
      EXPECT_TRUE(reply->Reread()->IsSuccess()) << reply->Reread()->GetErrorInfo();
    } else {
      EXPECT_EQ(reply->Reread(), nullptr);
    }
  }
}

// The alert was carried out: the list read again shows it, so the caller can find out.
TEST_F(ChangeTest, TheListReadAgainShowsWhatTheLostChangeDid) {
  DrivenTimeouts driven;
  auto count = [&](const XResponse& list) {
    const Json::Value data = list.GetData();
    return data.isObject() && data["list"].isArray() ? static_cast<int>(data["list"].size()) : -1;
  };
  std::optional<XResponse> before;
  Json::Value all(Json::objectValue);
  all["page"] = 1;
  all["pageSize"] = 100000;
  client_->PostAsync("/api/quotation/reminder/list", all, flag_, [&](const XResponse& r) { before = r; }, false);
  ASSERT_TRUE(PumpUntil([&] { return before.has_value(); }));
  ASSERT_TRUE(before->IsSuccess());
  Json::Value alert = EuroAlert();
  SlowReplyOnce("/api/quotation/reminder/add");
  std::optional<XResponse> reply;
  client_->PostAsync("/api/quotation/reminder/add", alert, flag_, [&](const XResponse& r) { reply = r; }, false);
  ASSERT_TRUE(DriveUntil([&] { return reply.has_value(); }));
  ASSERT_TRUE(reply->IsUnconfirmed());
  ASSERT_NE(reply->Reread(), nullptr);
  EXPECT_EQ(count(*reply->Reread()), count(*before) + 1) << "the alert the broker made is in the list";
}

// A change whose call lands after the client gave up (held on the way, or queued at a busy
// broker) is not in the list read at once: that list can say it was made, never that it was not.
// The caller is told it cannot tell yet, and again from a list read once no late call can land;
// a call held longer than that still lands, and is then told carried out late. Every change
// follows this, the position's stops and the pending order's terms as the alerts and top-ups.
TEST_F(ChangeTest, NotCarriedOutIsToldOnlyFromAListReadAfterALateCallCouldLand) {
  DrivenTimeouts driven;
  Json::Value alert = EuroAlert();
  Json::Value topUp(Json::objectValue);
  topUp["amount"] = "150";
  topUp["simulation"] = "1";
  constexpr int kStop = 150;  // points, what the edits set
  int64_t position = 0, pending = 0;
  // What the broker has made of this case's change so far.
  int alertsBefore = 0;
  auto alerts = [&] {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = static_cast<int>(s.alerts.size()); });
    return n;
  };
  const std::function<bool()> alertBooked = [&] { return alerts() > alertsBefore; };
  const std::function<bool()> topUpBooked = [&] {
    double balance = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { balance = s.demoBalance; });
    return balance > 800;
  };
  const std::function<bool()> stopBooked = [&] {
    bool set = false;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Position& p : book.Positions())
        if (p.id == position) set = p.stopLossPoints == kStop;
    });
    return set;
  };
  const std::function<bool()> termsBooked = [&] {
    bool set = false;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::PendingOrder& o : book.Orders())
        if (o.id == pending) set = o.stopLossPoints == kStop;
    });
    return set;
  };
  // What each list shows of the change, against the book before it.
  const ShowsChange alertMade = [&](const Json::Value& data) -> std::optional<bool> {
    if (!data.isObject() || !data["list"].isArray()) return std::nullopt;
    return static_cast<int>(data["list"].size()) > alertsBefore;
  };
  const ShowsChange topUpMade = [&](const Json::Value& data) -> std::optional<bool> {
    if (!data.isObject() || !data["balance"].isString()) return std::nullopt;
    return std::stod(data["balance"].asString()) > 800;
  };
  auto stopIn = [](const Json::Value& list, int64_t id) -> std::optional<bool> {
    if (!list.isArray()) return std::nullopt;
    for (const Json::Value& item : list)
      if (item["orderId"].asInt64() == id) return item["stopLossPoint"].asInt() == kStop;
    return std::nullopt;
  };
  const ShowsChange stopMade = [&](const Json::Value& data) { return stopIn(data["holdList"], position); };
  const ShowsChange termsMade = [&](const Json::Value& data) { return stopIn(data, pending); };

  Relay::Fault held12s, held70s, held150s, lostOnItsWay;
  held12s.thereMs = 12000;  // the client gave up at 8 s
  held70s.thereMs = 70000;
  held150s.thereMs = 150000;  // later than any call is taken to land
  lostOnItsWay.loseRequest = true;
  const auto cannot = ChangeFate::kCannotTellYet, made = ChangeFate::kCarriedOut, notMade = ChangeFate::kNotCarriedOut,
             late = ChangeFate::kCarriedOutLate;
  constexpr char kAlert[] = "/api/quotation/reminder/add", kTopUp[] = "/api/option/add/sim/balance",
                 kStops[] = "/api/trade/positions/update", kTerms[] = "/api/trade/entrust/update";
  struct Case {
    const char* name;
    const char* path;
    const ShowsChange* shows;
    const std::function<bool()>* booked;
    Relay::Fault fault;
    std::vector<ChangeFate> told;
  };
  const Case cases[] = {
      {"new price alert held 12 s", kAlert, &alertMade, &alertBooked, held12s, {cannot, made}},
      {"demo top-up held 12 s", kTopUp, &topUpMade, &topUpBooked, held12s, {cannot, made}},
      {"new price alert held 70 s", kAlert, &alertMade, &alertBooked, held70s, {cannot, made}},
      {"new price alert lost on its way", kAlert, &alertMade, &alertBooked, lostOnItsWay, {cannot, notMade}},
      {"new price alert held 150 s", kAlert, &alertMade, &alertBooked, held150s, {cannot, notMade, late}},
      {"demo top-up held 150 s", kTopUp, &topUpMade, &topUpBooked, held150s, {cannot, notMade, late}},
      {"position's stop held 12 s", kStops, &stopMade, &stopBooked, held12s, {cannot, made}},
      {"position's stop held 150 s", kStops, &stopMade, &stopBooked, held150s, {cannot, notMade, late}},
      {"position's stop lost on its way", kStops, &stopMade, &stopBooked, lostOnItsWay, {cannot, notMade}},
      {"pending order's terms held 12 s", kTerms, &termsMade, &termsBooked, held12s, {cannot, made}},
      {"pending order's terms held 150 s", kTerms, &termsMade, &termsBooked, held150s, {cannot, notMade, late}},
      {"pending order's terms lost on its way", kTerms, &termsMade, &termsBooked, lostOnItsWay, {cannot, notMade}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    broker_->WithApiState([](broker::BrokerState& s) { s.demoBalance = 800; });
    alertsBefore = alerts();
    Json::Value params = std::string(c.path) == kAlert ? alert : topUp;
    broker_->WithState([&](broker::Market& market, broker::Book& book) {
      const broker::Spec& spec = book.Specs().front();
      const broker::TradeResult opened = book.Open(spec.id, broker::kBuy, 1, 0, 0, 0);
      ASSERT_TRUE(opened.ok) << opened.errorInfo;
      position = opened.id;
      const int64_t level = market.GetQuote(spec.code)->ask - 500;
      const broker::TradeResult placed = book.PlaceOrder(spec.id, broker::kBuy, 1, level, 0, 0, 0);
      ASSERT_TRUE(placed.ok) << placed.errorInfo;
      pending = placed.id;
      if (std::string(c.path) == kStops) {
        params = Json::Value(Json::objectValue);
        params["orderId"] = Json::Int64(position);
        params["stopLoss"] = std::to_string(kStop);
        params["stopProfit"] = "";
        params["slType"] = 1;
      } else if (std::string(c.path) == kTerms) {
        params = Json::Value(Json::objectValue);
        params["orderId"] = Json::Int64(pending);
        params["productId"] = spec.id;
        params["type"] = broker::kBuy;
        params["orderNumber"] = 1;
        params["price"] = broker::Market::Format(level, market.Find(spec.code)->digits);
        params["offset"] = 0;
        params["stopLoss"] = std::to_string(kStop);
        params["stopProfit"] = "";
      }
    });
    const int call = relay_->Count(c.path);
    relay_->SetFaults([&c, call](const std::string& p, int index) {
      return p == c.path && index == call ? c.fault : Relay::Fault{};
    });
    std::vector<ChangeFate> told;
    // The case's own guard: a change still looked for hears nothing of the next case.
    auto asker = std::make_shared<nbase::WeakFlag>();
    client_->PostAsync(c.path, params, asker, [&](const XResponse& r) { told.push_back(FateOf(r, *c.shows)); },
                       false);
    ASSERT_TRUE(Drive([&] { return !told.empty(); }, 1min));
    EXPECT_EQ(std::wstring(FateTextId(told[0])), L"change_cannot_tell_yet")
        << "told from a list read while the call could still land";
    ASSERT_TRUE(Drive([&] { return told.size() >= c.told.size(); }, 5min)) << "never told what became of it";
    Drive([] { return false; }, 3min);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(relay_->Count(c.path), call + 1) << "sent more than once";
    EXPECT_EQ((*c.booked)(), CarriedOut(told.back())) << "the book disagrees with what was told last";
  }
}

// Reads are asked again, the quick positions among them, and so is the sign-in, which doubles
// nothing: its lost reply is a plain failure or the next try's answer. A change never is.
TEST_F(ChangeTest, OnlyReadsAndTheSignInAreAskedAgainAfterASlowReply) {
  DrivenTimeouts driven;
  struct Case {
    const char* path;
    int posts;
    bool success;
  };
  const Case cases[] = {
      {"/api/option/hold/list", 2, true},
      {"/api/quotation/reminder/list", 2, true},
      {"/api/user/login", 2, false},  // answered the second time: no name, refused
      {"/api/helpline/click/V2", 1, false},
      {"/api/option/order/create", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(request_kind::MaySendAgain(c.path), c.posts > 1);
    SlowReplyOnce(c.path);
    const int before = relay_->Count(c.path);
    std::optional<XResponse> reply;
    client_->PostAsync(c.path, Json::Value(), flag_, [&](const XResponse& r) { reply = r; }, false);
    ASSERT_TRUE(DriveUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(relay_->Count(c.path), before + c.posts);
    EXPECT_EQ(reply->IsSuccess(), c.success) << reply->GetErrorInfo();
    EXPECT_EQ(reply->IsUnconfirmed(), c.posts == 1) << "only a change sent once is in doubt";
  }
}

TEST(RequestKinds, AWholeUrlIsJudgedByItsPathAndAnUnknownPathChangesState) {
  EXPECT_TRUE(request_kind::IsRead("http://127.0.0.1:8080/api/quotation/kchat"));
  EXPECT_TRUE(request_kind::IsRead("/api/trade/positions/hold/list?x=1"));
  EXPECT_FALSE(request_kind::IsRead("/api/trade/positions/hold/list/extra"));
  EXPECT_FALSE(request_kind::IsRead("/api/some/new/path"));
  EXPECT_FALSE(request_kind::IsRead("/api/user/login"));
  EXPECT_TRUE(request_kind::MaySendAgain("http://127.0.0.1:8080/api/user/login"));
  EXPECT_FALSE(request_kind::MaySendAgain("/api/recharge/pay"));
}

}  // namespace
}  // namespace apitest
