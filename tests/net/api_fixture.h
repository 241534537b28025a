// What the API client tests share: the broker stand-in on loopback, a relay in front of it that
// counts and deciphers every POST (and can answer a path itself), a window on the test thread
// that drains the client on 11012, and a client signed in or out over a store of its own.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/AesCipher.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/RequestKinds.h"
#include "net/XHttpClient.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/support/StandIn.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"

namespace apitest {

// An HTTP server on an ephemeral loopback port: records each request (deciphered) by path,
// answers the paths given an answer itself, and hands every other one to the broker. A fault
// plan makes it lose or delay calls on either leg, as a bad network path does.
class Relay {
 public:
  using Answer = std::function<Json::Value(const Json::Value& request)>;  // the reply object

  // What happens to one call on its way, as on a bad network path. Delays run on the process
  // clock (a test drives it). A reply that would come later than kGiveUpMs after the call is
  // lost then: the connection closes, as when the client's time-out ends it.
  struct Fault {
    bool loseRequest = false;  // the connection closes before the call reaches the broker
    bool dropRequest = false;  // held until the client gives up, and never forwarded
    int thereMs = 0;           // the call reaches the broker this late (perhaps after the client gave up)
    bool loseReply = false;    // the broker carries it out; the connection closes without its reply
    int backMs = 0;            // its reply comes back this late
  };
  static constexpr int kGiveUpMs = 8000;
  // Asked for every call: its path and how many calls of that path came before it.
  using FaultPlan = std::function<Fault(const std::string& path, int index)>;
  // A call that reached the broker (or the relay's own answer): which call of its path it was,
  // and the reply object it got.
  struct Passed {
    int index = 0;
    Json::Value request;
    Json::Value reply;
    uint64_t atMs = 0;  // when the broker took it, on the process clock
  };

  explicit Relay(std::string target) : target_(std::move(target)) {
    server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    // An idle kept-alive connection would hold the relay's shutdown for the default 5 s.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Relay() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
    for (std::thread& t : late_) t.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void SetAnswer(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
  }
  int Count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : static_cast<int>(it->second.size());
  }
  int Total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& [path, list] : requests_) n += static_cast<int>(list.size());
    return n;
  }
  // The deciphered request objects of a path, in arrival order.
  std::vector<Json::Value> Requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? std::vector<Json::Value>{} : it->second;
  }
  // The client's port of the connection each call of the path came over, in arrival order.
  std::vector<int> Ports(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ports_.find(path);
    return it == ports_.end() ? std::vector<int>{} : it->second;
  }
  Json::Value Last(const std::string& path) const {
    auto list = Requests(path);
    return list.empty() ? Json::Value() : list.back();
  }

  // Requests of the path wait (counted, not yet answered) until Release lets them through one
  // each, so a test sees exactly which transfers are under way at once.
  void Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdPath_ = path;
  }
  void Release(int count) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      releases_ += count;
    }
    released_.notify_all();
  }
  int Held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  int MostHeldAtOnce() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostHeld_;
  }

  void SetFaults(FaultPlan plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = std::move(plan);
  }
  // Calls waiting in a delay while their client still waits for them, and calls being handled
  // otherwise: with no call of the second kind, and as many of the first as the client has
  // transfers under way, nothing moves until the test moves the clock.
  int Delaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delaying_;
  }
  int Active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
  }
  // The clock time at which the next delay ends (0: none), so that a test moves the clock no
  // further than that before the relay has acted on it.
  uint64_t NextDeadline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deadlines_.empty() ? 0 : *deadlines_.begin();
  }
  // The calls of a change's path that were carried out, in the order the broker took them (a
  // read's are not kept).
  std::vector<Passed> PassedCalls(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = passed_.find(path);
    return it == passed_.end() ? std::vector<Passed>{} : it->second;
  }

  static Json::Value Ok(const Json::Value& data) {
    Json::Value reply;
    reply["success"] = true;
    reply["errorCode"] = "0";
    reply["errorInfo"] = "";
    reply["data"] = data;
    return reply;
  }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    Json::Value outer = ParseJson(req.body);
    Json::Value request;
    if (outer.isObject() && outer["data"].isString()) request = ParseJson(AesDecryptFromBase64(outer["data"].asString()));
    Answer answer;
    Fault fault;
    int index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<Json::Value>& calls = requests_[req.path];
      calls.push_back(request);
      ports_[req.path].push_back(req.remote_port);
      index = static_cast<int>(calls.size()) - 1;
      auto it = answers_.find(req.path);
      if (it != answers_.end()) answer = it->second;
      if (faults_) fault = faults_(req.path, index);
      ++active_;
    }
    const Busy busy(this);
    if (!WaitForRelease(req.path)) {
      res.status = 503;
      return;
    }
    if (fault.loseRequest) return CloseWithoutReply(res);
    if (fault.dropRequest) {
      Delay(kGiveUpMs);
      return CloseWithoutReply(res);
    }
    if (fault.thereMs >= kGiveUpMs) {
      // The client gives up first; the call still reaches the broker later.
      Delay(kGiveUpMs);
      std::lock_guard<std::mutex> lock(mutex_);
      if (closing_) return CloseWithoutReply(res);
      const uint64_t at = win::ClockNowMs() + static_cast<uint64_t>(fault.thereMs - kGiveUpMs);
      deadlines_.insert(at);
      late_.emplace_back([this, path = req.path, sent = req.body, request, answer, index, at] {
        {
          std::unique_lock<std::mutex> wait(mutex_);
          if (!WaitUntil(wait, at)) return;
          ++active_;
        }
        const Busy busy(this);
        int status = 0;
        std::string body;
        Forward(path, sent, request, answer, index, &status, &body);
      });
      return CloseWithoutReply(res);
    }
    if (fault.thereMs > 0 && !Delay(fault.thereMs)) return CloseWithoutReply(res);
    int status = 200;
    std::string body;
    if (!Forward(req.path, req.body, request, answer, index, &status, &body)) {
      res.status = 502;
      return;
    }
    if (fault.loseReply) return CloseWithoutReply(res);
    if (fault.backMs > 0) {
      const int wait = std::min(fault.backMs, kGiveUpMs - fault.thereMs);
      if (!Delay(wait) || fault.thereMs + fault.backMs >= kGiveUpMs) return CloseWithoutReply(res);
    }
    res.status = status;
    res.set_content(body, "application/json");
  }

  // Carries the call out (the relay's own answer, or the broker's) and records it.
  bool Forward(const std::string& path, const std::string& sent, const Json::Value& request, const Answer& answer,
               int index, int* status, std::string* body) {
    if (answer) {
      Json::Value wrapped;
      wrapped["data"] = AesEncryptToBase64(JsonToString(answer(request)));
      *body = JsonToString(wrapped);
    } else {
      httplib::Client broker(target_);
      broker.set_read_timeout(10, 0);
      auto r = broker.Post(path.c_str(), sent, "application/json");
      if (!r) return false;
      *status = r->status;
      *body = r->body;
    }
    // Only a change's outcome is asked for later: a read's reply (hold lists of hundreds of rows,
    // every second of a long session) would be kept for nothing.
    if (request_kind::IsRead(path)) return true;
    const Json::Value outer = ParseJson(*body);
    std::lock_guard<std::mutex> lock(mutex_);
    passed_[path].push_back({index, request,
                                 outer.isObject() && outer["data"].isString()
                                     ? ParseJson(AesDecryptFromBase64(outer["data"].asString()))
                                     : Json::Value(),
                             win::ClockNowMs()});
    return true;
  }

  // Promises a body, then gives up before any of it: the connection closes mid-reply.
  static void CloseWithoutReply(httplib::Response& res) {
    res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
  }

  // False when the relay closes first.
  bool Delay(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++delaying_;
    --active_;
    const uint64_t at = win::ClockNowMs() + static_cast<uint64_t>(ms);
    deadlines_.insert(at);
    const bool done = WaitUntil(lock, at);
    --delaying_;
    ++active_;
    return done;
  }

  // Waits (lock held) for the clock to reach a deadline registered before; false when the
  // relay closes first.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, uint64_t at) {
    win::WaitUntilClock(lock, released_, at, [this] { return closing_; });
    deadlines_.erase(deadlines_.find(at));
    return !closing_;
  }

  // A call being handled, not waiting: counted by Active() while it lives.
  struct Busy {
    explicit Busy(Relay* r) : relay(r) {}
    ~Busy() {
      std::lock_guard<std::mutex> lock(relay->mutex_);
      --relay->active_;
    }
    Relay* relay;
  };

  // False when the relay closes first.
  bool WaitForRelease(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (path != holdPath_) return true;
    mostHeld_ = std::max(mostHeld_, ++held_);
    released_.wait(lock, [this] { return closing_ || releases_ > 0; });
    --held_;
    if (closing_) return false;
    --releases_;
    return true;
  }

  std::string target_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::vector<Json::Value>> requests_;
  std::map<std::string, std::vector<int>> ports_;
  std::map<std::string, std::vector<Passed>> passed_;
  FaultPlan faults_;
  int delaying_ = 0;
  int active_ = 0;
  std::multiset<uint64_t> deadlines_;  // of the delays under way
  std::vector<std::thread> late_;  // calls that reach the broker after their client gave up
  std::condition_variable released_;
  std::string holdPath_;
  int held_ = 0;
  int mostHeld_ = 0;
  int releases_ = 0;
  bool closing_ = false;
};

// The seeds and session length of a lossy-path test, from the environment for a long run by
// hand (DRAVIK_LOSSY_SEEDS=1,2,3 DRAVIK_LOSSY_ORDERS=700), else the suite's own.
inline std::vector<unsigned> LossySeeds(std::vector<unsigned> fallback) {
  const char* text = std::getenv("DRAVIK_LOSSY_SEEDS");
  if (!text || !*text) return fallback;
  std::vector<unsigned> seeds;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    seeds.push_back(static_cast<unsigned>(std::strtoul(p, &end, 10)));
    p = *end ? end + 1 : end;
  }
  return seeds;
}
inline int LossyOrders(int fallback) {
  const char* text = std::getenv("DRAVIK_LOSSY_ORDERS");
  return text && *text ? std::atoi(text) : fallback;
}
// How long a faulty call is held at most (DRAVIK_LOSSY_DELAY_MS=70000: an overloaded broker).
inline int LossyMaxDelayMs(int fallback) {
  const char* text = std::getenv("DRAVIK_LOSSY_DELAY_MS");
  return text && *text ? std::max(1000, std::atoi(text)) : fallback;
}

// One call in oneIn meets a fault: lost on the way there or back, or held there or back for up
// to maxDelayMs. Drawn from `random` alone, so that a seed decides a whole session.
inline Relay::Fault RandomFault(std::mt19937& random, unsigned oneIn, int maxDelayMs) {
  Relay::Fault f;
  if (random() % oneIn != 0) return f;
  switch (random() % 4) {
    case 0: f.loseRequest = true; break;
    case 1: f.loseReply = true; break;
    case 2: f.thereMs = 500 + static_cast<int>(random() % static_cast<unsigned>(maxDelayMs - 500)); break;
    default: f.backMs = 500 + static_cast<int>(random() % static_cast<unsigned>(maxDelayMs - 500)); break;
  }
  return f;
}
inline bool IsFault(const Relay::Fault& f) {
  return f.loseRequest || f.dropRequest || f.loseReply || f.thereMs || f.backMs;
}

// With the manual clock: moves the program's clock, a quarter second at a time (never past the
// end of a relay's delay before the relay has acted on it), whenever nothing but the relay's own
// delays is under way, so that only the relay decides which reply is late or lost. True once
// until() holds; false when the clock passed span first (or, stuck, two real minutes without
// moving it: late in a long session the watches' reads leave it fewer quiet moments).
inline bool DriveClock(XHttpClient& client, Relay& relay, int workers, const std::function<bool()>& until,
                       std::chrono::milliseconds span) {
  const uint64_t end = win::ClockNowMs() + static_cast<uint64_t>(span.count());
  auto realEnd = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    win::PumpPendingMessages();
    if (until()) return true;
    const uint64_t now = win::ClockNowMs(), deadline = relay.NextDeadline();
    // Requests waiting for a worker move only once a delayed one ends, when every worker waits.
    const int queued = static_cast<int>(client.QueuedTasksForTesting());
    const int running = client.RequestsForTesting() - queued;
    const bool quiet = relay.Active() == 0 && running == relay.Delaying() && (queued == 0 || running == workers) &&
                       (deadline == 0 || deadline > now);
    if (std::chrono::steady_clock::now() > realEnd) {
      std::fprintf(stderr, "DRIVE stuck at %llu: active %d running %d queued %d delaying %d deadline %llu quiet %d\n",
                   (unsigned long long)now, relay.Active(), running, queued, relay.Delaying(),
                   (unsigned long long)deadline, quiet);
      return false;
    }
    if (!quiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (now >= end) return until();
    uint64_t step = 250;
    if (deadline != 0) step = std::min<uint64_t>(step, deadline - now);
    win::AdvanceTime(std::chrono::milliseconds(step));
    realEnd = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  }
}

class ApiTest : public ::testing::Test {
 protected:
  static constexpr int kWorkers = 4;  // of the client's pool

  void SetUp() override {
    ASSERT_TRUE(teststandin::Start(broker_, 7));
    relay_ = std::make_unique<Relay>(broker_->BaseUrl());

    folder_ = teststandin::FreshFolder("net-api");
    store_ = std::make_unique<CUserDataMgr>();
    store_->InitAt(folder_.string());

    window_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                  [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                    if (msg == WM_HTTP_RESPONSE) {
                                      ++posted_;
                                      // A reply posted before a test let its client go finds none.
                                      if (!holdDrain_ && client_) client_->Process();
                                      return 0;
                                    }
                                    return win::DefWindowProc(h, msg, w, l);
                                  });
    // What the fixture changes of the process-wide services is put back in TearDown: a later
    // test of the same process must find them as they were.
    savedMainHwnd_ = AppServices::GetMainHwnd();
    savedKLineAddress_ = AppServices::GetKLineAddress();
    savedGid_ = AppServices::GetGid();
    AppServices::SetMainHwnd(window_);
    AppServices::SetKLineAddress(relay_->Url());
    AppServices::SetGid("0123456789ABCDEF0123456789ABCDEF");

    client_ = std::make_unique<XHttpClient>(store_.get());
    client_->Init(relay_->Url(), 10000, kWorkers);
  }

  void TearDown() override {
    AppServices::SetMainHwnd(savedMainHwnd_);
    AppServices::SetKLineAddress(savedKLineAddress_);
    AppServices::SetGid(savedGid_);
    if (window_) win::DestroyWindow(window_);
    client_.reset();
    broker_->Stop();
    relay_.reset();
    broker_.reset();
    store_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Pumps the test thread's messages (the client drains on 11012) until done() or the limit
  // (only a fault takes that long; a loaded machine merely seconds).
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = dravik_test::WaitLimit()) {
    return teststandin::PumpUntil(win::PumpPendingMessages, done, limit);
  }
  // Pumps for a while; for "nothing may happen" checks.
  void PumpFor(std::chrono::milliseconds span) {
    PumpUntil([] { return false; }, span);
  }

  // With the manual clock: moves the program's clock (DriveClock) until until() holds, or span.
  bool Drive(const std::function<bool()>& until, std::chrono::milliseconds span) {
    return DriveClock(*client_, *relay_, kWorkers, until, span);
  }

  // Signs in through the client like the sign-in dialog: the reply's account goes to the store.
  void SignIn() {
    teststandin::SignIn(*client_, *store_, flag_, [this](const std::function<bool()>& done) { return PumpUntil(done); });
  }

  std::unique_ptr<broker::Broker> broker_;
  std::unique_ptr<Relay> relay_;
  std::filesystem::path folder_;
  std::unique_ptr<CUserDataMgr> store_;
  win::HWND window_ = nullptr;
  int posted_ = 0;           // 11012 messages the window received
  bool holdDrain_ = false;  // receive 11012 without draining, so replies stay queued
  std::unique_ptr<XHttpClient> client_;
  std::shared_ptr<nbase::WeakFlag> flag_ = std::make_shared<nbase::WeakFlag>();

 private:
  win::HWND savedMainHwnd_ = nullptr;
  std::string savedKLineAddress_;
  std::string savedGid_;
};

}  // namespace apitest
