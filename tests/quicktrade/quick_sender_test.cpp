// The quick-order road over a bad network path: an order reaches the broker at most once, and
// every outcome told is the broker's, told as soon as the quick positions show it. All orders
// here are alike (one contract, one direction, one amount), which is where a lost reply's order
// is hardest to tell from the next one.
#include "quicktrade/CQuickOrderSender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>

#include "platform/win/Clock.h"
#include "net/RequestKinds.h"
#include "tests/net/api_fixture.h"
#include "tests/support/DrivenTimeouts.h"
#include "tests/trade/order/LossyTally.h"
#include "tools/broker/BrokerState.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;
using Fault = Relay::Fault;

constexpr char kCreate[] = "/api/option/order/create";
// A look at the quick positions every second while in doubt; the test clock moves a quarter
// second at a time, so a position is seen at most this long after it appeared.
constexpr uint64_t kRefreshMs = 1000 + 250;

// Forgets the orders when it goes, before what their callbacks write to: declared after it, so
// that a failed assertion leaves no order behind either.
struct ForgetOrdersOnExit {
  ~ForgetOrdersOnExit() { CQuickOrderSender::ForgetOrders(); }
};

struct Told {
  int call = -1;  // which call of the order path the relay saw it as; -1: none went out
  int calls = 0;
  std::optional<OrderResult> done, late;  // late: the last told after done
  std::vector<OrderEnd> lates;            // all told after done, in turn
  uint64_t checkingAt = 0, executedAt = 0;
};

class QuickSenderTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SignIn();
    sender_ = CQuickOrderSender::Create(*client_);
    broker_->WithState([](broker::Market&, broker::Book& book) { book.Deposit(1e9); });
    // The client's time-outs run on the driven clock too, as the relay's delays do: else a
    // transfer may give up while the relay still holds its call, and the clock stalls.
    driven_.emplace();
    // The stand-in answers at once: these cases are about when replies are lost, held and late,
    // which the relay sets on the driven clock; the stand-in's own random lateness only stretches
    // each quiet moment the clock waits for, hundreds of them a case.
    broker_->SetJitter(false);
  }
  void TearDown() override {
    CQuickOrderSender::ForgetOrders();
    relay_->SetFaults(nullptr);
    driven_.reset();
    sender_.reset();
    ApiTest::TearDown();
  }

  static QuickOrderTicket Ticket() {
    QuickOrderTicket t;
    t.contract = "BTCUSD";  // levels far apart: no position closes before it can be seen
    t.amount = "20";
    t.type = 2;
    t.demo = false;
    return t;
  }

  void Send(Told& order) {
    const int call = relay_->Count(kCreate);
    ASSERT_TRUE(sender_->Send(
        Ticket(),
        [&order](const OrderResult& r) {
          order.done = r;
          if (r.Executed()) order.executedAt = win::ClockNowMs();
        },
        [&order] { order.checkingAt = win::ClockNowMs(); },
        [&order](const OrderResult& r) {
          order.late = r;
          order.lates.push_back(r.end);
          if (r.Executed()) order.executedAt = win::ClockNowMs();
        }));
    ASSERT_TRUE(Drive([&] { return order.done.has_value(); }, 10min)) << "the order was never told";
    order.calls = relay_->Count(kCreate) - call;
    if (order.calls > 0) order.call = call;
  }

  // The broker's position for the order's call (0: refused), and when it opened it.
  std::optional<int64_t> Truth(const Told& order, uint64_t* atMs = nullptr) const {
    if (order.call < 0) return std::nullopt;
    for (const Relay::Passed& p : relay_->PassedCalls(kCreate))
      if (p.index == order.call) {
        if (atMs) *atMs = p.atMs;
        return p.reply["success"].asBool() ? p.reply["data"]["id"].asInt64() : 0;
      }
    return std::nullopt;
  }

  // What the client reads agrees with the stand-in's book: the quick positions it holds and the
  // balance their stakes came out of, and every position an order was told of (its own, or
  // perhaps its own) is one the book opened.
  void ExpectListsAgreeWithTheBook(const std::vector<Told>& told) {
    std::optional<XResponse> quick, funds;
    client_->PostAsync("/api/option/hold/list", Json::Value(), flag_, [&](const XResponse& r) { quick = r; }, false);
    client_->GetPositionHoldList(flag_, [&](const XResponse& r) { funds = r; });
    ASSERT_TRUE(Drive([&] { return quick && funds; }, 1min));
    ASSERT_TRUE(quick->IsSuccess() && funds->IsSuccess());
    std::set<int64_t> listed, open, opened;
    for (const Json::Value& p : quick->GetDataRef()) listed.insert(p["id"].asInt64());
    double balance = 0;
    broker_->WithApiState([&](broker::BrokerState& s) {
      for (const auto& p : s.quickOpen) open.insert(p.id), opened.insert(p.id);
      for (const auto& p : s.quickClosed) opened.insert(p.id);
      balance = s.book.GetFunds().balance;
    });
    EXPECT_EQ(listed, open) << "the quick positions listed are not the book's";
    EXPECT_NEAR(std::stod(funds->GetDataRef()["balance"].asString()), balance, 0.005)
        << "the balance is not the book's";
    for (const Told& t : told) {
      const OrderResult& last = t.late ? *t.late : *t.done;
      std::vector<int64_t> toldOf = last.mayBeIds;
      if (last.Executed()) toldOf.push_back(last.orderId);
      for (int64_t id : toldOf)
        EXPECT_TRUE(opened.count(id)) << "told of position " << id << ", which the book never opened";
    }
  }

  std::shared_ptr<CQuickOrderSender> sender_;
  std::optional<DrivenTimeouts> driven_;
};

// (b) the crossed positions and (d) the phantom of the probes, each as the exact turn of calls
// that made it: orders alike, the first reaching the broker late or never, the next one's reply
// lost. Each is told what the broker did with it, at the first look after its position appeared;
// an order the broker never carried out is told so once nothing it opened can still appear, and
// a position that may be either of two alike orders' is told to both as theirs (e), also when it
// appears after the first was told not carried out (g): then it may have been carried out late.
// A call that lands after its window, while the first was left in doubt by the next one's
// position, still makes the first a possible owner of what it opened (h): no crossed pair. The
// first is told in doubt as its window ends, not once the next one's has too, and told again
// with what its own call opened.
TEST_F(QuickSenderTest, AlikeOrdersWhoseRepliesWereLostAreEachToldTheirOwnPosition) {
  Fault reachesLate, reachesAfter45s, reachesAfter135s, reachesAfter150s, lostReply, lostRequest;
  reachesLate.thereMs = 25000;  // the client gave up at 8 s
  reachesAfter45s.thereMs = 45000;  // an overloaded broker
  reachesAfter135s.thereMs = 135000;  // after its window, inside the next order's
  reachesAfter150s.thereMs = 150000;  // later than any call is taken to land
  lostReply.loseReply = true;
  lostRequest.loseRequest = true;
  struct Expect {
    OrderEnd done;
    std::vector<OrderEnd> lates;
  };
  const Expect found{OrderEnd::kFoundPlaced, {}};
  const Expect inDoubt{OrderEnd::kUnconfirmed, {OrderEnd::kInDoubt}};
  const Expect inDoubtThenMore{OrderEnd::kUnconfirmed, {OrderEnd::kInDoubt, OrderEnd::kInDoubt}};
  const Expect notCarriedOut{OrderEnd::kUnconfirmed, {OrderEnd::kNotCarriedOut}};
  const Expect carriedOutLate{OrderEnd::kUnconfirmed, {OrderEnd::kNotCarriedOut, OrderEnd::kCarriedOutLate}};
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    std::vector<Expect> expect;
  };
  const Case cases[] = {
      {"(b) the first reaches the broker late", {reachesLate, lostReply}, {found, found}},
      {"(d) the first never reaches the broker", {lostRequest, lostReply}, {inDoubt, inDoubt}},
      {"(e) the first held 45 s, the next never reaches the broker", {reachesAfter45s, lostRequest},
       {inDoubt, inDoubt}},
      {"(f) lost before the broker", {lostRequest}, {notCarriedOut}},
      {"(g) the first held 150 s, the next never reaches the broker", {reachesAfter150s, lostRequest},
       {carriedOutLate, inDoubt}},
      {"(h) the first held 135 s, the next carried out with its reply lost", {reachesAfter135s, lostReply},
       {inDoubtThenMore, inDoubt}},
      {"(h) the first held 150 s, the next carried out with its reply lost", {reachesAfter150s, lostReply},
       {inDoubtThenMore, inDoubt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int first = relay_->Count(kCreate);
    relay_->SetFaults([&c, first](const std::string& p, int index) {
      if (p != kCreate || index < first || index >= first + static_cast<int>(c.faults.size())) return Fault{};
      return c.faults[static_cast<size_t>(index - first)];
    });
    std::vector<Told> told(c.faults.size());
    const ForgetOrdersOnExit forget;
    for (Told& t : told) Send(t);
    Drive([] { return false; }, 5min);
    std::set<int64_t> opened;
    for (const Told& t : told)
      if (Truth(t).value_or(0) != 0) opened.insert(*Truth(t));
    for (size_t i = 0; i < told.size(); ++i) {
      SCOPED_TRACE("order " + std::to_string(i));
      EXPECT_EQ(told[i].done->end, c.expect[i].done);
      EXPECT_EQ(told[i].lates, c.expect[i].lates);
      const OrderResult& last = told[i].late ? *told[i].late : *told[i].done;
      uint64_t at = 0;
      const int64_t truth = Truth(told[i], &at).value_or(0);
      if (last.Executed()) {
        EXPECT_EQ(last.orderId, truth) << "told another order's position";
        EXPECT_LE(told[i].executedAt - std::max(at, told[i].checkingAt), kRefreshMs) << "told late";
      } else if (last.end == OrderEnd::kInDoubt || last.end == OrderEnd::kCarriedOutLate) {
        EXPECT_EQ(std::set<int64_t>(last.mayBeIds.begin(), last.mayBeIds.end()), opened)
            << "the positions it may own are not the ones its alike orders opened";
        if (last.end == OrderEnd::kInDoubt) {
          EXPECT_EQ(last.alikeSentAt.size(), told.size() - 1) << "the alike orders are not named";
        }
      } else {
        EXPECT_EQ(truth, 0) << "an order that opened a position was never told so";
      }
    }
    ExpectListsAgreeWithTheBook(told);
  }
}

// Alike quick orders in doubt at the same time (from the senders of three windows, none reaching
// the broker) cost it one read of the quick positions a refresh between them, not one each, and
// each is still told not carried out once no call of theirs can land.
TEST_F(QuickSenderTest, QuickOrdersInDoubtTogetherShareOneReadPerRefresh) {
  constexpr size_t kOrders = 3;
  const int first = relay_->Count(kCreate);
  relay_->SetFaults([first](const std::string& p, int index) {
    Fault f;
    f.loseRequest = p == kCreate && index >= first && index < first + static_cast<int>(kOrders);
    return f;
  });
  std::vector<Told> told(kOrders);
  std::vector<std::shared_ptr<CQuickOrderSender>> senders;
  const ForgetOrdersOnExit forget;
  for (Told& order : told) {
    const int call = relay_->Count(kCreate);
    senders.push_back(CQuickOrderSender::Create(*client_));
    ASSERT_TRUE(senders.back()->Send(
        Ticket(), [&order](const OrderResult& r) { order.done = r; },
        [&order] { order.checkingAt = win::ClockNowMs(); },
        [&order](const OrderResult& r) {
          order.late = r;
          order.lates.push_back(r.end);
        }));
    ASSERT_TRUE(Drive([&] { return relay_->Count(kCreate) > call; }, 1min));
  }
  ASSERT_TRUE(Drive([&] { return std::all_of(told.begin(), told.end(), [](const Told& t) { return t.checkingAt != 0; }); },
                    1min));
  auto reads = [&] {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls["/api/option/hold/list"]; });
    return n;
  };
  const int before = reads();
  const uint64_t from = win::ClockNowMs();
  Drive([] { return false; }, 20s);
  const uint64_t refreshes = (win::ClockNowMs() - from) / 1000;
  ASSERT_TRUE(std::none_of(told.begin(), told.end(), [](const Told& t) { return t.late.has_value(); }))
      << "an order was told before the span ended";
  EXPECT_LE(reads() - before, static_cast<int>(refreshes) + 1)
      << "the three orders in doubt read the positions each for itself over " << refreshes << " refreshes";

  Drive([&] { return std::all_of(told.begin(), told.end(), [](const Told& t) { return t.late.has_value(); }); }, 5min);
  for (const Told& t : told) {
    ASSERT_TRUE(t.done);
    EXPECT_EQ(t.done->end, OrderEnd::kUnconfirmed);
    EXPECT_EQ(t.lates, std::vector<OrderEnd>{OrderEnd::kNotCarriedOut});
  }
}

// A session of alike quick orders over a path that loses or delays one order call in four (the
// request or the reply, delays up to 15 s unless told otherwise) and one read in ten: none wrong,
// none untold, none doubled, and unless a read met a fault meanwhile, each told within a look at
// the positions.
// A long run by hand: DRAVIK_LOSSY_ORDERS=400 DRAVIK_LOSSY_SEEDS=4,5,6 quicktrade_tests --gtest_filter='*LossyPath*',
// with DRAVIK_LOSSY_DELAY_MS=70000 for calls held up to 70 s.
TEST_F(QuickSenderTest, OverALossyPathEveryToldOutcomeIsTheBrokersAndToldAtOnce) {
  const int maxDelayMs = LossyMaxDelayMs(15500);
  for (const unsigned seed : LossySeeds({5u, 17u, 29u})) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int orders = LossyOrders(20);
    std::vector<Told> told(static_cast<size_t>(orders));
    const ForgetOrdersOnExit forget;
    auto readFaults = std::make_shared<std::vector<uint64_t>>();
    LossyTally tally;
    for (Told& order : told) {
      const Fault own = RandomFault(random, 4, maxDelayMs);
      if (IsFault(own)) ++tally.faulted;
      std::vector<Fault> reads;
      for (int r = 0; r < 40; ++r) reads.push_back(RandomFault(random, 10, maxDelayMs));
      const int call = relay_->Count(kCreate);
      auto next = std::make_shared<size_t>(0);
      relay_->SetFaults([call, own, reads, next, readFaults](const std::string& p, int index) {
        if (p == kCreate) return index == call ? own : Fault{};
        const Fault f = *next < reads.size() ? reads[(*next)++] : Fault{};
        if (IsFault(f)) readFaults->push_back(win::ClockNowMs());
        return f;
      });
      broker_->Step(1);
      Send(order);
      if (HasFatalFailure()) return;
    }
    relay_->SetFaults(nullptr);
    // Every late call lands, and every order in doubt is settled once the last one's request can no
    // longer arrive.
    Drive([] { return false; }, std::chrono::milliseconds(std::max<int>(maxDelayMs, request_kind::kLateArrivalMs)) + 10s);

    for (const Told& o : told) {
      tally.Count(Truth(o), *o.done, o.late, o.calls, o.checkingAt != 0);
      const OrderResult& last = o.late ? *o.late : *o.done;
      uint64_t at = 0;
      if (!o.checkingAt || !last.Executed() || Truth(o, &at).value_or(0) == 0) continue;
      const uint64_t from = std::max(at, o.checkingAt);
      tally.Timed(o.executedAt - from, std::any_of(readFaults->begin(), readFaults->end(), [&](uint64_t when) {
                    return when + Relay::kGiveUpMs >= from && when <= o.executedAt;
                  }));
    }
    std::printf("quick orders, seed %u, calls held up to %d ms: %s\n", seed, maxDelayMs, tally.Describe().c_str());
    EXPECT_EQ(tally.wrong, 0) << "an outcome told was not the broker's";
    EXPECT_EQ(tally.untold, 0) << "an order that opened a position was never told so";
    EXPECT_EQ(tally.doubled, 0) << "an order reached the broker twice";
    for (uint64_t ms : tally.timeToTell) EXPECT_LE(ms, kRefreshMs) << "told later than the next look at the positions";
  }
}

}  // namespace
}  // namespace apitest
