// A long fault run by hand, not a case of the suite: hundreds of orders on both order roads in
// real time, over a path that loses replies at random (the connection closes, or the reply comes
// after the client's shortened time-out), reads included. It says what the trader was told of
// each order against what the broker made of its call, how many holdings reads the orders in doubt
// cost the broker a refresh, and whether the reads ever stopped getting through, with what the
// client held meanwhile. On two loaded cores:
//   DRAVIK_FAULT_RUN_ORDERS=300 taskset -c 0,1 quicktrade_tests --gtest_filter='FaultRun*'
// DRAVIK_FAULT_RUN_LOSS: percent of replies lost (30); DRAVIK_FAULT_RUN_SEED (1);
// DRAVIK_FAULT_RUN_SENDERS: market order windows (2), each with terms of its own, beside one
// quick-trade window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/RequestKinds.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "quicktrade/CQuickOrderSender.h"
#include "tests/net/api_fixture.h"
#include "tests/trade/order/LossyTally.h"
#include "tools/broker/BrokerState.h"
#include "trade/COrderSender.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

constexpr char kMarketPath[] = "/api/trade/positions/create/V2";
constexpr char kQuickPath[] = "/api/option/order/create";
constexpr char kPositionsPath[] = "/api/trade/positions/hold/list";
constexpr char kQuickHoldPath[] = "/api/option/hold/list";

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// Which calls lose their reply, drawn under a lock (the relay's threads ask at once). The client
// cannot tell a reply lost from a call lost on its way or held there past its time-out: an order
// call meets any of them, the reads the kinds a short outage makes.
struct LossPlan {
  std::mutex mutex;
  std::mt19937 random;
  unsigned percent = 30;
  std::map<std::string, int> lost;

  Relay::Fault Next(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    Relay::Fault f;
    if (random() % 100 >= percent) return f;
    ++lost[path];
    const bool order = !request_kind::IsRead(path);
    switch (random() % (order ? 4 : 3)) {
      case 0: f.loseReply = true; break;
      case 1: f.backMs = 600 + static_cast<int>(random() % 4400); break;  // past the 0.5 s time-out
      case 2: f.loseRequest = true; break;
      default: f.thereMs = 1000 + static_cast<int>(random() % 59000); break;  // lands after the client gave up
    }
    return f;
  }
};

// One order window: its sender, the terms that tell its calls from the other windows', and the
// orders it placed in turn (one under way at a time).
struct Window {
  bool quick = false;
  std::shared_ptr<COrderSender> market;
  std::shared_ptr<CQuickOrderSender> quickSender;
  OrderTicket ticket;
  QuickOrderTicket quickTicket;
  struct Placed {
    int callIndex = 0;  // calls of the window's terms before this order's
    int calls = 0;
    std::optional<OrderResult> done, late;
    uint64_t checkingAt = 0, executedAt = 0;
  };
  std::vector<Placed> placed;
};

class FaultRun : public ApiTest {
 protected:
  void SetUp() override {
    if (EnvInt("DRAVIK_FAULT_RUN_ORDERS", 0) <= 0) GTEST_SKIP() << "a run by hand: set DRAVIK_FAULT_RUN_ORDERS";
    ApiTest::SetUp();
    SignIn();
    broker_->WithState([](broker::Market&, broker::Book& book) { book.Deposit(1e9); });
    client_->SetTimeoutDivisorForTesting(20);  // a request times out after half a second
  }
  void TearDown() override {
    if (!client_) return;
    COrderSender::ForgetOrders();
    CQuickOrderSender::ForgetOrders();
    relay_->SetFaults(nullptr);
    ApiTest::TearDown();
  }

  static bool SameTerms(const Window& w, const Json::Value& request) {
    if (w.quick)
      return request["type"].asString() == std::to_string(w.quickTicket.type) &&
             request["amount"].asString() == w.quickTicket.amount;
    return request["type"].asString() == std::to_string(static_cast<int>(w.ticket.side)) &&
           request["orderNumber"].asString() == std::to_string(w.ticket.volume);
  }
  int CallsOf(const Window& w) const {
    const std::vector<Json::Value> all = relay_->Requests(w.quick ? kQuickPath : kMarketPath);
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const Json::Value& r) { return SameTerms(w, r); }));
  }
  // What the broker made of the order's call: its holding, 0 when refused, none when the call
  // never reached it; and when it took it.
  std::optional<int64_t> Truth(const Window& w, const Window::Placed& p, uint64_t* atMs = nullptr) const {
    if (p.calls == 0) return std::nullopt;
    const char* path = w.quick ? kQuickPath : kMarketPath;
    // The relay numbers a path's calls as they arrive, those lost on the way included.
    const std::vector<Json::Value> all = relay_->Requests(path);
    int arrival = -1;
    for (int i = 0, seen = 0; i < static_cast<int>(all.size()) && arrival < 0; ++i)
      if (SameTerms(w, all[static_cast<size_t>(i)]) && seen++ == p.callIndex) arrival = i;
    for (const Relay::Passed& c : relay_->PassedCalls(path)) {
      if (c.index != arrival) continue;
      if (atMs) *atMs = c.atMs;
      if (!c.reply["success"].asBool()) return 0;
      return c.reply["data"][w.quick ? "id" : "orderId"].asInt64();
    }
    return std::nullopt;
  }
  int StandInCalls(const char* path) {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls[path]; });
    return n;
  }
};

bool Final(const Window::Placed& p) {
  if (!p.done) return false;
  const OrderEnd end = p.late ? p.late->end : p.done->end;
  return end != OrderEnd::kUnconfirmed;
}
bool InDoubt(const Window::Placed& p) { return p.checkingAt != 0 && !Final(p); }

TEST_F(FaultRun, EveryOrderIsToldItsOutcomeAndTheReadsGetThrough) {
  const int orders = EnvInt("DRAVIK_FAULT_RUN_ORDERS", 0);
  const unsigned seed = static_cast<unsigned>(EnvInt("DRAVIK_FAULT_RUN_SEED", 1));
  auto plan = std::make_shared<LossPlan>();
  plan->random.seed(seed);
  plan->percent = static_cast<unsigned>(EnvInt("DRAVIK_FAULT_RUN_LOSS", 30));
  relay_->SetFaults([plan](const std::string& path, int) { return plan->Next(path); });
  std::mt19937 pace(seed + 1);

  std::vector<Window> windows(static_cast<size_t>(EnvInt("DRAVIK_FAULT_RUN_SENDERS", 2)) + 1);
  for (size_t i = 0; i + 1 < windows.size(); ++i) {
    Window& w = windows[i];
    w.market = COrderSender::Create(*client_);
    w.ticket.code = "EURUSD";
    w.ticket.productId = "1011";
    w.ticket.price = "1.08500";
    w.ticket.side = i % 2 ? OrderSide::kSell : OrderSide::kBuy;
    w.ticket.volume = 1 + static_cast<int>(i / 2);
  }
  Window& quick = windows.back();
  quick.quick = true;
  quick.quickSender = CQuickOrderSender::Create(*client_);
  quick.quickTicket.contract = "BTCUSD";
  quick.quickTicket.amount = "20";
  quick.quickTicket.type = 2;
  for (Window& w : windows) w.placed.reserve(static_cast<size_t>(orders));

  int sent = 0;
  std::vector<bool> due(windows.size(), true);  // may place its next order
  std::vector<uint64_t> dueAt(windows.size(), 0);
  auto place = [&](size_t i) {
    Window& w = windows[i];
    w.placed.emplace_back();
    const size_t k = w.placed.size() - 1;
    w.placed[k].callIndex = CallsOf(w);
    auto done = [&, i, k](const OrderResult& r) {
      Window& win = windows[i];
      win.placed[k].done = r;
      if (r.Executed()) win.placed[k].executedAt = win::ClockNowMs();
      win.placed[k].calls = CallsOf(win) - win.placed[k].callIndex;
      due[i] = true;
      dueAt[i] = win::ClockNowMs() + 200 + pace() % 1300;  // a trader's pace
    };
    auto checking = [&, i, k] { windows[i].placed[k].checkingAt = win::ClockNowMs(); };
    auto late = [&, i, k](const OrderResult& r) {
      windows[i].placed[k].late = r;
      if (r.Executed()) windows[i].placed[k].executedAt = win::ClockNowMs();
    };
    const bool ok = w.quick ? w.quickSender->Send(w.quickTicket, done, checking, late)
                            : w.market->Send(w.ticket, done, checking, late);
    ASSERT_TRUE(ok);
    due[i] = false;
    ++sent;
  };

  // Sampled after each second of pumping (longer when the test thread was held up, which is the
  // client's own thread): the reads of the holdings that reached the stand-in, the orders in
  // doubt, and what the client held meanwhile. Times are real seconds.
  struct Totals {
    double watchedSeconds[2] = {0, 0};  // with two or more orders of the road in doubt
    int watchReads[2] = {0, 0};         // reads in those seconds, less the orders' own snapshots
    int mostInDoubt[2] = {0, 0};
    double longestQuiet = 0;  // seconds with an order in doubt and no holdings read at the stand-in
    double longestPump = 0;   // the longest second of pumping
    size_t mostQueued = 0;
    int mostRequests = 0;
  } totals;
  double quiet = 0;
  int lastMinute = 0;
  double inDoubtSeconds[2] = {0, 0};  // summed over the seconds with two or more in doubt
  int lastReads[2] = {StandInCalls(kPositionsPath), StandInCalls(kQuickHoldPath)};
  size_t lastPlaced[2] = {0, 0};
  const auto start = std::chrono::steady_clock::now();
  auto minute = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count() / 60.0;
  };
  uint64_t lastSentAt = 0;
  auto sampled = std::chrono::steady_clock::now();
  for (;;) {
    for (size_t i = 0; i < windows.size() && sent < orders; ++i)
      if (due[i] && win::ClockNowMs() >= dueAt[i]) {
        place(i);
        if (HasFatalFailure()) return;
        lastSentAt = win::ClockNowMs();
      }
    PumpFor(1s);
    const auto now = std::chrono::steady_clock::now();
    const double dt = std::chrono::duration<double>(now - sampled).count();
    sampled = now;
    totals.longestPump = std::max(totals.longestPump, dt);
    int inDoubt[2] = {0, 0};
    size_t placedNow[2] = {0, 0};
    bool allFinal = true;
    for (const Window& w : windows) {
      for (const Window::Placed& p : w.placed) {
        inDoubt[w.quick] += InDoubt(p);
        allFinal = allFinal && Final(p);
      }
      placedNow[w.quick] += w.placed.size();
    }
    const int reads[2] = {StandInCalls(kPositionsPath), StandInCalls(kQuickHoldPath)};
    for (int road = 0; road < 2; ++road) {
      totals.mostInDoubt[road] = std::max(totals.mostInDoubt[road], inDoubt[road]);
      if (inDoubt[road] >= 2) {
        totals.watchedSeconds[road] += dt;
        inDoubtSeconds[road] += inDoubt[road] * dt;
        totals.watchReads[road] += reads[road] - lastReads[road] - static_cast<int>(placedNow[road] - lastPlaced[road]);
      }
    }
    const bool anyRead = reads[0] != lastReads[0] || reads[1] != lastReads[1];
    quiet = inDoubt[0] + inDoubt[1] > 0 && !anyRead ? quiet + dt : 0;
    if (quiet > totals.longestQuiet) {
      totals.longestQuiet = quiet;
      if (quiet >= 10)
        std::printf("minute %.1f: no holdings read for %.0f s with %d orders in doubt; client: %zu queued, %d requests, "
                    "%d transfers; relay: %d calls handled, %d waiting in a delay\n",
                    minute(), quiet, inDoubt[0] + inDoubt[1], client_->QueuedTasksForTesting(),
                    client_->RequestsForTesting(), client_->TransfersForTesting(), relay_->Active(),
                    relay_->Delaying());
      std::fflush(stdout);
    }
    const bool newMinute = static_cast<int>(minute()) > lastMinute;
    lastMinute = static_cast<int>(minute());
    if (newMinute)
      std::printf("minute %.0f: %d orders placed, %d market and %d quick in doubt, %d + %d holdings reads so far; "
                  "client: %zu queued, %d requests\n",
                  minute(), sent, inDoubt[0], inDoubt[1], reads[0], reads[1], client_->QueuedTasksForTesting(),
                  client_->RequestsForTesting());
    std::fflush(stdout);
    totals.mostQueued = std::max(totals.mostQueued, client_->QueuedTasksForTesting());
    totals.mostRequests = std::max(totals.mostRequests, client_->RequestsForTesting());
    std::copy(reads, reads + 2, lastReads);
    std::copy(placedNow, placedNow + 2, lastPlaced);
    if (sent >= orders && allFinal) break;
    // Every call can land within its window: past that and another minute, what is left untold stays so.
    if (sent >= orders && win::ClockNowMs() > lastSentAt + request_kind::kLateArrivalMs + 120000) break;
  }

  LossyTally tally[2];
  int unknown = 0, untold = 0;
  for (const Window& w : windows)
    for (const Window::Placed& p : w.placed) {
      ASSERT_TRUE(p.done);
      tally[w.quick].Count(Truth(w, p), *p.done, p.late, p.calls, p.checkingAt != 0);
      if (p.checkingAt != 0 || p.done->end == OrderEnd::kNotSent) ++tally[w.quick].faulted;
      // How long after its holding could first be seen an order in doubt was told it executed.
      uint64_t appeared = 0;
      if (p.checkingAt != 0 && p.executedAt != 0 && Truth(w, p, &appeared).value_or(0) != 0)
        tally[w.quick].Timed(p.executedAt - std::min(p.executedAt, std::max(appeared, p.checkingAt)), false);
      const OrderEnd end = p.late ? p.late->end : p.done->end;
      unknown += end == OrderEnd::kUnknown;
      untold += end == OrderEnd::kUnconfirmed;
    }
  relay_->SetFaults(nullptr);
  std::printf("fault run, seed %u, %u %% of replies lost, %.1f minutes: %d market-order windows, one quick-trade\n",
              seed, plan->percent, minute(), static_cast<int>(windows.size()) - 1);
  {
    std::lock_guard<std::mutex> lock(plan->mutex);
    for (const auto& [path, n] : plan->lost) std::printf("  replies lost of %s: %d\n", path.c_str(), n);
  }
  const char* names[2] = {"market", "quick"};
  const double refreshSeconds[2] = {2, 1};
  for (int road = 0; road < 2; ++road) {
    std::printf("  %s orders: %s\n", names[road], tally[road].Describe().c_str());
    const double watched = totals.watchedSeconds[road];
    std::printf("  %s: at most %d in doubt at once; with two or more in doubt (%.0f s, %.1f in doubt on average), "
                "%.2f reads of the holdings a refresh at the stand-in (tries after a lost read reply included)\n",
                names[road], totals.mostInDoubt[road], watched, watched > 0 ? inDoubtSeconds[road] / watched : 0.0,
                watched > 0 ? totals.watchReads[road] / (watched / refreshSeconds[road]) : 0.0);
  }
  std::printf("  longest time with an order in doubt and no holdings read at the stand-in: %.0f s; longest second of "
              "pumping the client's thread: %.1f s; client at most %zu requests queued, %d under way or queued\n",
              totals.longestQuiet, totals.longestPump, totals.mostQueued, totals.mostRequests);
  std::printf("  left unconfirmed: %d, told unknown: %d\n", untold, unknown);
  EXPECT_EQ(untold, 0) << "orders were never told more than unconfirmed";
  EXPECT_EQ(unknown, 0) << "orders were told their outcome cannot be found out";
  for (const LossyTally& t : tally) {
    EXPECT_EQ(t.wrong, 0) << "an outcome told was not the broker's";
    EXPECT_EQ(t.untold, 0) << "an executed order was never told so";
    EXPECT_EQ(t.doubled, 0) << "an order reached the broker twice";
  }
  EXPECT_LT(totals.longestQuiet, 30) << "the holdings reads stopped getting through";
}

}  // namespace
}  // namespace apitest
