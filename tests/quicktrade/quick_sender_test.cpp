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

#include "platform/win/Clock.h"
#include "tests/net/api_fixture.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;
using Fault = Relay::Fault;

constexpr char kCreate[] = "/api/option/order/create";
// A look at the quick positions every second while in doubt; the test clock moves a quarter
// second at a time, so a position is seen at most this long after it appeared.
constexpr uint64_t kRefreshMs = 1000 + 250;

struct Told {
  int call = -1;  // which call of the order path the relay saw it as; -1: none went out
  int calls = 0;
  std::optional<OrderResult> done, late;
  uint64_t checkingAt = 0, executedAt = 0;
};

class QuickSenderTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SignIn();
    sender_ = CQuickOrderSender::Create(*client_);
    broker_->WithState([](broker::Market&, broker::Book& book) { book.Deposit(1e9); });
    win::UseManualClock(true);
  }
  void TearDown() override {
    CQuickOrderSender::ForgetOrders();
    relay_->SetFaults(nullptr);
    win::UseManualClock(false);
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
          order.executedAt = win::ClockNowMs();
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

  std::shared_ptr<CQuickOrderSender> sender_;
};

// (b) the crossed positions and (d) the phantom of the probes, each as the exact turn of calls
// that made it: orders alike, the first reaching the broker late or never, the next one's reply
// lost. Each is told what the broker did with it, at the first look after its position appeared.
TEST_F(QuickSenderTest, AlikeOrdersWhoseRepliesWereLostAreEachToldTheirOwnPosition) {
  Fault reachesLate, lostReply, lostRequest;
  reachesLate.thereMs = 25000;  // the client gave up at 8 s
  lostReply.loseReply = true;
  lostRequest.loseRequest = true;
  struct Case {
    const char* name;
    Fault first, second;
    OrderEnd firstEnd, secondEnd;
  };
  const Case cases[] = {
      {"(b) the first reaches the broker late", reachesLate, lostReply, OrderEnd::kFoundPlaced,
       OrderEnd::kFoundPlaced},
      {"(d) the first never reaches the broker", lostRequest, lostReply, OrderEnd::kUnconfirmed,
       OrderEnd::kFoundPlaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int first = relay_->Count(kCreate);
    relay_->SetFaults([&c, first](const std::string& p, int index) {
      if (p != kCreate) return Fault{};
      return index == first ? c.first : index == first + 1 ? c.second : Fault{};
    });
    Told told[2];
    for (Told& t : told) Send(t);
    Drive([] { return false; }, 3min);
    const OrderEnd ends[] = {c.firstEnd, c.secondEnd};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("order " + std::to_string(i));
      EXPECT_EQ(told[i].done->end, ends[i]);
      EXPECT_FALSE(told[i].late.has_value()) << "told unconfirmed first, though the positions showed it";
      const OrderResult& last = told[i].late ? *told[i].late : *told[i].done;
      if (last.Executed()) {
        uint64_t at = 0;
        EXPECT_EQ(last.orderId, Truth(told[i], &at).value_or(-1)) << "told another order's position";
        EXPECT_LE(told[i].executedAt - std::max(at, told[i].checkingAt), kRefreshMs) << "told late";
      } else {
        EXPECT_EQ(Truth(told[i]).value_or(0), 0) << "an order that opened a position was never told so";
      }
    }
    CQuickOrderSender::ForgetOrders();
  }
}


// A session of alike quick orders over a path that loses or delays one order call in four (the
// request or the reply, delays up to 15 s) and one read in ten: none wrong, none untold, none
// doubled, and unless a read met a fault meanwhile, each told within a look at the positions.
// A long run by hand: DRAVIK_LOSSY_ORDERS=400 DRAVIK_LOSSY_SEEDS=1,2,3 quicktrade_tests --gtest_filter='*LossyPath*'
TEST_F(QuickSenderTest, OverALossyPathEveryToldOutcomeIsTheBrokersAndToldAtOnce) {
  for (const unsigned seed : LossySeeds({5u, 17u, 29u})) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int orders = LossyOrders(20);
    std::vector<Told> told(static_cast<size_t>(orders));
    auto readFaults = std::make_shared<std::vector<uint64_t>>();
    int faulted = 0;
    for (Told& order : told) {
      const Fault own = RandomFault(random, 4, 15500);
      if (IsFault(own)) ++faulted;
      std::vector<Fault> reads;
      for (int r = 0; r < 40; ++r) reads.push_back(RandomFault(random, 10, 15500));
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
    Drive([] { return false; }, 3min);

    int executed = 0, lost = 0, wrong = 0, untold = 0, doubled = 0;
    std::vector<uint64_t> times;
    uint64_t slowestAfterReadFault = 0;
    for (const Told& o : told) {
      const std::optional<int64_t> truth = Truth(o);
      const OrderResult& last = o.late ? *o.late : *o.done;
      if (o.calls > 1) ++doubled;
      if (o.checkingAt) ++lost;
      if (truth.value_or(0) != 0) ++executed;
      bool isWrong = last.Executed() && last.orderId != truth.value_or(-1);
      if (o.done->end == OrderEnd::kRefused) isWrong = isWrong || truth != std::optional<int64_t>(0);
      if (o.done->end == OrderEnd::kNotSent) isWrong = isWrong || truth.has_value();
      if (isWrong) ++wrong;
      if (!last.Executed() && truth.value_or(0) != 0) ++untold;
      uint64_t at = 0;
      if (!o.checkingAt || !last.Executed() || Truth(o, &at).value_or(0) == 0) continue;
      const uint64_t from = std::max(at, o.checkingAt), t = o.executedAt - from;
      const bool readHarmed = std::any_of(readFaults->begin(), readFaults->end(), [&](uint64_t when) {
        return when + Relay::kGiveUpMs >= from && when <= o.executedAt;
      });
      if (readHarmed) {
        slowestAfterReadFault = std::max(slowestAfterReadFault, t);
      } else {
        times.push_back(t);
      }
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "quick orders, seed %u: %d orders, %d met a fault, %d executed, %d replies lost; %d wrong, %d untold, %d "
        "doubled; time to tell median %llu ms, slowest %llu ms (%zu told after a lost reply), slowest after a read "
        "fault %llu ms\n",
        seed, orders, faulted, executed, lost, wrong, untold, doubled,
        static_cast<unsigned long long>(times.empty() ? 0 : times[times.size() / 2]),
        static_cast<unsigned long long>(times.empty() ? 0 : times.back()), times.size(),
        static_cast<unsigned long long>(slowestAfterReadFault));
    EXPECT_EQ(wrong, 0) << "an outcome told was not the broker's";
    EXPECT_EQ(untold, 0) << "an order that opened a position was never told so";
    EXPECT_EQ(doubled, 0) << "an order reached the broker twice";
    for (uint64_t ms : times) EXPECT_LE(ms, kRefreshMs) << "told later than the next look at the positions";
    CQuickOrderSender::ForgetOrders();
  }
}

}  // namespace
}  // namespace apitest
