// A long fault run by hand, not a case of the suite: hundreds of orders on both order roads in
// real time, from several windows of the same terms, over a path that loses replies at random (the
// connection closes, or the reply comes after the client's shortened time-out), holds order calls
// on their way up to 150 s (past the bound a call is taken to land in) or never forwards them,
// reads included. It says what the trader was told of each order against what the broker made of
// its call, how many holdings reads the orders in doubt cost the broker a refresh, and whether the
// reads ever stopped getting through, with what the client held meanwhile. On two loaded cores:
//   DRAVIK_FAULT_RUN_ORDERS=400 DRAVIK_FAULT_RUN_QUICK_ORDERS=200 taskset -c 0,1 quicktrade_tests --gtest_filter='FaultRun*'
// DRAVIK_FAULT_RUN_LOSS: percent of calls that meet a fault (40); DRAVIK_FAULT_RUN_SEED (1);
// DRAVIK_FAULT_RUN_HOLD_MS: how long an order call is held at most (150000);
// DRAVIK_FAULT_RUN_SENDERS: market order windows (8), two of each of four terms;
// DRAVIK_FAULT_RUN_QUICK_SENDERS: quick-trade windows (4), two of each of two terms.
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
#include "trade/LostReplyWatch.h"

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

// Which calls meet a fault, drawn under a lock (the relay's threads ask at once). The client
// cannot tell a reply lost from a call lost on its way or held there past its time-out: an order
// call meets any of them, held up to holdMs either way; the reads the kinds a short outage makes.
struct LossPlan {
  std::mutex mutex;
  std::mt19937 random;
  unsigned percent = 40;
  int holdMs = 150000;
  std::map<std::string, int> lost;
  std::map<std::string, std::map<std::string, int>> kinds;  // by path: how many of each

  Relay::Fault Next(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    Relay::Fault f;
    if (random() % 100 >= percent) return f;
    ++lost[path];
    const bool order = !request_kind::IsRead(path);
    const unsigned held = static_cast<unsigned>(holdMs - 1000);
    switch (random() % (order ? 5 : 3)) {
      case 0: f.loseReply = true; ++kinds[path]["reply lost"]; break;
      case 1:  // the reply held past the 0.5 s time-out
        f.backMs = 600 + static_cast<int>(random() % (order ? held : 4400u));
        ++kinds[path]["reply held"];
        break;
      case 2: f.loseRequest = true; ++kinds[path]["call lost"]; break;
      case 3:  // lands after the client gave up, perhaps long after the bound
        f.thereMs = 1000 + static_cast<int>(random() % held);
        ++kinds[path]["call held"];
        break;
      default: f.dropRequest = true; ++kinds[path]["call never forwarded"]; break;
    }
    return f;
  }
};

// One order window: its sender, its terms (which other windows may share), and the orders it
// placed in turn (one under way at a time).
struct Window {
  bool quick = false;
  std::shared_ptr<COrderSender> market;
  std::shared_ptr<CQuickOrderSender> quickSender;
  OrderTicket ticket;
  QuickOrderTicket quickTicket;
  struct Placed {
    int call = -1;  // which call of its road's order path it was; -1: it made none
    std::optional<OrderResult> done, late;
    uint64_t checkingAt = 0, executedAt = 0;
    // Each time it was told an end, and the positions it named (its own, or perhaps its own).
    struct Told {
      uint64_t at = 0;
      OrderEnd end = OrderEnd::kUnconfirmed;
      std::vector<int64_t> ids;
    };
    std::vector<Told> told;
    void Record(const OrderResult& r) {
      std::vector<int64_t> ids = r.mayBeIds;
      if (r.Executed()) ids.push_back(r.orderId);
      told.push_back({win::ClockNowMs(), r.end, std::move(ids)});
    }
    // How long, after its position appeared at `appeared`, it stood told an end that did not name
    // it (not carried out, or in doubt among others' positions); unconfirmed says nothing wrong.
    uint64_t ToldOtherwise(int64_t own, uint64_t appeared) const {
      uint64_t longest = 0, since = 0;
      for (const Told& t : told) {
        const bool names = std::find(t.ids.begin(), t.ids.end(), own) != t.ids.end();
        if (since != 0 && names) {
          longest = std::max(longest, t.at - since);
          since = 0;
        } else if (since == 0 && !names && t.end != OrderEnd::kUnconfirmed) {
          since = std::max(t.at, appeared);
        }
      }
      if (since != 0) longest = UINT64_MAX;  // never named since
      return longest;
    }
    // How long after its lost reply at lostAt it was told nothing but checking or unconfirmed;
    // UINT64_MAX: never told more.
    uint64_t ToldNothing(uint64_t lostAt) const {
      for (const Told& t : told)
        if (t.end != OrderEnd::kUnconfirmed) return t.at - std::min(t.at, lostAt);
      return UINT64_MAX;
    }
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

  static const char* PathOf(const Window& w) { return w.quick ? kQuickPath : kMarketPath; }
  // What the broker made of the order's call: its holding, 0 when refused, none when the call
  // never reached it; and when it took it.
  std::optional<int64_t> Truth(const Window& w, const Window::Placed& p, uint64_t* atMs = nullptr) const {
    if (p.call < 0) return std::nullopt;
    for (const Relay::Passed& c : relay_->PassedCalls(PathOf(w))) {
      if (c.index != p.call) continue;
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
  const int orders[2] = {EnvInt("DRAVIK_FAULT_RUN_ORDERS", 0),
                         EnvInt("DRAVIK_FAULT_RUN_QUICK_ORDERS", EnvInt("DRAVIK_FAULT_RUN_ORDERS", 0) / 2)};
  const unsigned seed = static_cast<unsigned>(EnvInt("DRAVIK_FAULT_RUN_SEED", 1));
  auto plan = std::make_shared<LossPlan>();
  plan->random.seed(seed);
  plan->percent = static_cast<unsigned>(EnvInt("DRAVIK_FAULT_RUN_LOSS", 40));
  plan->holdMs = std::max(2000, EnvInt("DRAVIK_FAULT_RUN_HOLD_MS", 150000));
  relay_->SetFaults([plan](const std::string& path, int) { return plan->Next(path); });
  std::mt19937 pace(seed + 1);

  // Windows of the same terms side by side: their orders in doubt look alike.
  const size_t marketWindows = static_cast<size_t>(std::max(1, EnvInt("DRAVIK_FAULT_RUN_SENDERS", 8)));
  const size_t quickWindows = static_cast<size_t>(std::max(1, EnvInt("DRAVIK_FAULT_RUN_QUICK_SENDERS", 4)));
  std::vector<Window> windows(marketWindows + quickWindows);
  for (size_t i = 0; i < windows.size(); ++i) {
    Window& w = windows[i];
    if (i < marketWindows) {
      const size_t terms = i % 4;
      w.market = COrderSender::Create(*client_);
      w.ticket.code = "EURUSD";
      w.ticket.productId = "1011";
      w.ticket.price = "1.08500";
      w.ticket.side = terms % 2 ? OrderSide::kSell : OrderSide::kBuy;
      w.ticket.volume = 1 + static_cast<int>(terms / 2);
    } else {
      w.quick = true;
      w.quickSender = CQuickOrderSender::Create(*client_);
      w.quickTicket.contract = "BTCUSD";
      w.quickTicket.amount = "20";
      w.quickTicket.type = (i - marketWindows) % 2 ? 1 : 2;
    }
    w.placed.reserve(static_cast<size_t>(orders[w.quick]));
  }

  int sent[2] = {0, 0};
  std::vector<bool> due(windows.size(), true);  // may place its next order
  std::vector<uint64_t> dueAt(windows.size(), 0);
  auto place = [&](size_t i) {
    Window& w = windows[i];
    w.placed.emplace_back();
    const size_t k = w.placed.size() - 1;
    auto done = [&, i, k](const OrderResult& r) {
      Window::Placed& p = windows[i].placed[k];
      p.done = r;
      p.Record(r);
      if (r.Executed()) p.executedAt = win::ClockNowMs();
      due[i] = true;
      dueAt[i] = win::ClockNowMs() + 200 + pace() % 1300;  // a trader's pace
    };
    auto checking = [&, i, k] { windows[i].placed[k].checkingAt = win::ClockNowMs(); };
    auto late = [&, i, k](const OrderResult& r) {
      Window::Placed& p = windows[i].placed[k];
      p.late = r;
      p.Record(r);
      if (r.Executed()) p.executedAt = win::ClockNowMs();
    };
    const char* path = PathOf(w);
    const int before = relay_->Count(path);
    const bool ok = w.quick ? w.quickSender->Send(w.quickTicket, done, checking, late)
                            : w.market->Send(w.ticket, done, checking, late);
    ASSERT_TRUE(ok);
    due[i] = false;
    ++sent[w.quick];
    // One order call of a road at a time, so that the relay's numbering tells whose each call is.
    ASSERT_TRUE(PumpUntil([&] { return relay_->Count(path) > before || windows[i].placed[k].done; }, 5min))
        << "the order neither went out nor was told";
    if (relay_->Count(path) > before) w.placed[k].call = before;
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
  auto allSent = [&] { return sent[0] >= orders[0] && sent[1] >= orders[1]; };
  for (;;) {
    for (size_t i = 0; i < windows.size(); ++i)
      if (sent[windows[i].quick] < orders[windows[i].quick] && due[i] && win::ClockNowMs() >= dueAt[i]) {
        place(i);
        if (HasFatalFailure()) return;
        lastSentAt = win::ClockNowMs();
      }
    const auto pumped = std::chrono::steady_clock::now();
    PumpFor(1s);
    const auto now = std::chrono::steady_clock::now();
    const double dt = std::chrono::duration<double>(now - sampled).count();
    sampled = now;
    totals.longestPump = std::max(totals.longestPump, std::chrono::duration<double>(now - pumped).count());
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
      std::printf("minute %.0f: %d + %d orders placed, %d market and %d quick in doubt, %d + %d holdings reads so far; "
                  "client: %zu queued, %d requests\n",
                  minute(), sent[0], sent[1], inDoubt[0], inDoubt[1], reads[0], reads[1],
                  client_->QueuedTasksForTesting(), client_->RequestsForTesting());
    std::fflush(stdout);
    totals.mostQueued = std::max(totals.mostQueued, client_->QueuedTasksForTesting());
    totals.mostRequests = std::max(totals.mostRequests, client_->RequestsForTesting());
    std::copy(reads, reads + 2, lastReads);
    std::copy(placedNow, placedNow + 2, lastPlaced);
    // Every held call has landed, and been looked for since.
    const uint64_t landed = lastSentAt + static_cast<uint64_t>(plan->holdMs) + 2 * LostReplyWatch::kLateRefreshMs;
    if (allSent() && allFinal && win::ClockNowMs() > landed) break;
    // Every alike order's window has passed since: what is left untold stays so.
    if (allSent() && win::ClockNowMs() > landed + request_kind::kLateArrivalMs + 60000) break;
  }

  LossyTally tally[2];
  int unknown = 0, untold = 0, attributed[2] = {0, 0};
  // After an order's holding appeared, how long it stood told an end that did not name it.
  uint64_t longestUnnamed[2] = {0, 0};
  // How long an order whose reply was lost stood told nothing more than unconfirmed, and how often
  // one was told again after its first word beyond it.
  uint64_t longestNothing[2] = {0, 0};
  size_t mostTold[2] = {0, 0};
  for (const Window& w : windows)
    for (const Window::Placed& p : w.placed) {
      ASSERT_TRUE(p.done);
      attributed[w.quick] += p.call >= 0;
      tally[w.quick].Count(Truth(w, p), *p.done, p.late, p.call >= 0 ? 1 : 0, p.checkingAt != 0);
      if (uint64_t at = 0; p.checkingAt != 0 && Truth(w, p, &at).value_or(0) != 0) {
        const uint64_t stood = p.ToldOtherwise(*Truth(w, p), at);
        if (stood > 0 && stood != UINT64_MAX) longestUnnamed[w.quick] = std::max(longestUnnamed[w.quick], stood);
      }
      if (p.checkingAt != 0 || p.done->end == OrderEnd::kNotSent) ++tally[w.quick].faulted;
      if (const uint64_t nothing = p.checkingAt != 0 ? p.ToldNothing(p.checkingAt) : 0; nothing != UINT64_MAX)
        longestNothing[w.quick] = std::max(longestNothing[w.quick], nothing);
      if (p.checkingAt != 0) {
        const size_t beyond = static_cast<size_t>(std::count_if(
            p.told.begin(), p.told.end(), [](const Window::Placed::Told& t) { return t.end != OrderEnd::kUnconfirmed; }));
        mostTold[w.quick] = std::max(mostTold[w.quick], beyond);
      }
      // How long after its holding could first be seen an order in doubt was told it executed.
      uint64_t appeared = 0;
      if (p.checkingAt != 0 && p.executedAt != 0 && Truth(w, p, &appeared).value_or(0) != 0)
        tally[w.quick].Timed(p.executedAt - std::min(p.executedAt, std::max(appeared, p.checkingAt)), false);
      const OrderEnd end = p.late ? p.late->end : p.done->end;
      unknown += end == OrderEnd::kUnknown;
      untold += end == OrderEnd::kUnconfirmed;
    }
  relay_->SetFaults(nullptr);
  std::printf("fault run, seed %u, %u %% of calls met a fault, order calls held up to %d s, %.1f minutes: %zu "
              "market-order windows and %zu quick-trade windows, two of each terms\n",
              seed, plan->percent, plan->holdMs / 1000, minute(), marketWindows, quickWindows);
  {
    std::lock_guard<std::mutex> lock(plan->mutex);
    for (const auto& [path, n] : plan->lost) {
      std::string kinds;
      for (const auto& [kind, count] : plan->kinds[path]) kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
      std::printf("  faults of %s: %d (%s)\n", path.c_str(), n, kinds.c_str());
    }
  }
  const char* names[2] = {"market", "quick"};
  const double refreshSeconds[2] = {2, 1};
  for (int road = 0; road < 2; ++road) {
    std::printf("  %s orders: %s; an executed order stood told an end that did not name its holding for at most "
                "%.1f s\n",
                names[road], tally[road].Describe().c_str(), longestUnnamed[road] / 1000.0);
    std::printf("  %s: an order whose reply was lost stood told nothing but unconfirmed for at most %.1f s, %.1f s "
                "past the %.0f s promised; one was told an outcome at most %zu times\n",
                names[road], longestNothing[road] / 1000.0,
                (longestNothing[road] - std::min<uint64_t>(longestNothing[road], request_kind::kLateWatchMs)) / 1000.0,
                request_kind::kLateWatchMs / 1000.0, mostTold[road]);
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
  }
  EXPECT_EQ(relay_->Count(kMarketPath), attributed[0]) << "an order reached the broker twice";
  EXPECT_EQ(relay_->Count(kQuickPath), attributed[1]) << "a quick order reached the broker twice";
  EXPECT_LT(totals.longestQuiet, 30) << "the holdings reads stopped getting through";
  for (const uint64_t nothing : longestNothing)
    EXPECT_LE(nothing, request_kind::kLateWatchMs)
        << "an order was told nothing past unconfirmed for longer than promised";
}

}  // namespace
}  // namespace apitest
