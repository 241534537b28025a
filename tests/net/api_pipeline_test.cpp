// The request pipeline over real loopback sockets: pool, reply queue, drain on the test thread
// (the user-interface thread here), weak guards, the sign-in gate and time-out retries.
#include <atomic>
#include <future>
#include <thread>

#include "platform/kit/SLogger.h"
#include "platform/win/CachedThreadPool.h"
#include "platform/win/Clock.h"
#include "tests/net/api_fixture.h"
#include "tests/support/DrivenTimeouts.h"
#include "tests/support/HangsUpServer.h"
#include "tests/support/WaitLimit.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

TEST_F(ApiTest, ReplyTravelsThroughPoolAndQueueToTheCallbackOnTheDrainingThread) {
  std::atomic<bool> called{false};
  std::thread::id callbackThread;
  Json::Value data;
  client_->GetSymbolList(flag_, [&](const XResponse& r) {
    callbackThread = std::this_thread::get_id();
    EXPECT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
    data = r.GetData();
    called = true;
  });
  // The reply is queued and announced, but without a drain nothing may call back.
  holdDrain_ = true;
  ASSERT_TRUE(PumpUntil([&] { return posted_ == 1; })) << "the worker posts 11012 to the main window";
  EXPECT_FALSE(called) << "the callback ran before the test thread drained the queue";
  client_->Process();
  EXPECT_TRUE(called);
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
  EXPECT_TRUE(data.isArray() && !data.empty()) << JsonToString(data);
}

TEST_F(ApiTest, WithoutAMainWindowTheReplyWaitsForTheNextDrain) {
  AppServices::SetMainHwnd(nullptr);
  bool called = false;
  client_->GetLoginCountryDict(flag_, [&](const XResponse& r) {
    called = true;
    EXPECT_TRUE(r.IsSuccess());
  });
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/dict/login/country") == 1; }));
  PumpFor(100ms);
  EXPECT_FALSE(called);
  EXPECT_EQ(posted_, 0);
  ASSERT_TRUE(PumpUntil([&] {
    client_->Process();
    return called;
  }));
}

// While the beat runs, a poll's reply waits for the beat's drain and wakes nobody; a request
// that is not a poll still wakes the thread, and a beat that stops hands over what waits.
TEST_F(ApiTest, APollsReplyWaitsForTheBeatWhileOtherRepliesWakeTheThread) {
  holdDrain_ = true;
  client_->SetBeat(true);
  int polled = 0, asked = 0;
  auto poll = [&] {
    const XHttpClient::PollScope scope;
    client_->GetSymbolList(flag_, [&](const XResponse& r) { polled += r.IsSuccess(); });
  };
  // Every post comes before its task ends: once none runs, what was posted is in the queue.
  auto allQueued = [&] {
    if (!PumpUntil([&] { return client_->RequestsForTesting() == 0; })) return false;
    win::PumpPendingMessages();
    return true;
  };
  poll();
  client_->GetLoginCountryDict(flag_, [&](const XResponse& r) { asked += r.IsSuccess(); });
  ASSERT_TRUE(allQueued());
  EXPECT_EQ(posted_, 1) << "only the request that is not a poll wakes the thread";
  client_->Process();  // the beat
  EXPECT_EQ(polled, 1);
  EXPECT_EQ(asked, 1);

  poll();
  ASSERT_TRUE(allQueued());
  EXPECT_EQ(posted_, 1) << "a poll's reply woke the thread while the beat runs";
  holdDrain_ = false;
  client_->SetBeat(false);
  EXPECT_TRUE(PumpUntil([&] { return polled == 2; })) << "a beat that stopped left a poll's reply waiting";

  // Without the beat a poll's reply wakes the thread as any other does.
  poll();
  EXPECT_TRUE(PumpUntil([&] { return polled == 3; }));
}

TEST_F(ApiTest, RenewedFlagDropsItsReplyButNotTheNextOwnersInTheSameDrain) {
  holdDrain_ = true;  // drain by hand, once, with both replies queued
  auto gone = std::make_shared<nbase::WeakFlag>();
  bool goneCalled = false, liveCalled = false;
  client_->GetSymbolList(gone, [&](const XResponse&) { goneCalled = true; });
  client_->GetLoginCountryDict(flag_, [&](const XResponse&) { liveCalled = true; });
  ASSERT_TRUE(PumpUntil([&] { return posted_ == 2; }));
  gone = std::make_shared<nbase::WeakFlag>();  // the owner renews its flag
  client_->Process();
  EXPECT_FALSE(goneCalled) << "a reply whose owner renewed its flag must be dropped";
  EXPECT_TRUE(liveCalled);
}

TEST_F(ApiTest, GuardExpiredBeforeAWorkerStartsSendsNothing) {
  client_.reset();
  client_ = std::make_unique<XHttpClient>(store_.get());
  client_->Init(relay_->Url(), 10000, 1);  // one worker, kept busy by a slow reply
  broker::Misbehaviour slow;
  slow.replyDelayMs = 300;
  slow.delayPath = "/api/dict/login/country";
  broker_->SetMisbehaviour(slow);
  bool first = false, second = false;
  client_->GetLoginCountryDict(flag_, [&](const XResponse&) { first = true; });
  auto owner = std::make_shared<nbase::WeakFlag>();
  client_->GetSymbolList(owner, [&](const XResponse&) { second = true; });
  owner.reset();  // the window closes while its request still waits for the worker
  ASSERT_TRUE(PumpUntil([&] { return first; }));
  PumpFor(100ms);
  EXPECT_EQ(relay_->Count("/api/quotation/symbol/list"), 0) << "an expired request must not be sent";
  EXPECT_FALSE(second);
}

TEST_F(ApiTest, OwnerGoneDuringTheTransferIsSentButNotCalledBack) {
  broker::Misbehaviour slow;
  slow.replyDelayMs = 200;
  broker_->SetMisbehaviour(slow);
  holdDrain_ = true;
  auto owner = std::make_shared<nbase::WeakFlag>();
  bool called = false;
  client_->GetSymbolList(owner, [&](const XResponse&) { called = true; });
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/quotation/symbol/list") == 1; }));
  owner.reset();
  ASSERT_TRUE(PumpUntil([&] { return posted_ == 1; }));  // the reply came and waits in the queue
  client_->Process();
  EXPECT_FALSE(called);
}

// The pool bounds how many transfers run at once; an unreasonable worker count gives 4. The
// relay holds every transfer until the test lets one through, so each step is a fixed state:
// as many held at the server as there are workers, the rest still queued in the pool.
TEST_F(ApiTest, WorkerCountBoundsConcurrentTransfers) {
  const std::string path = "/api/quotation/symbol/list";
  constexpr int kRequests = 6;
  for (auto [asked, workers] : {std::pair{20, 4}, std::pair{2, 2}}) {
    client_.reset();
    relay_ = std::make_unique<Relay>(broker_->BaseUrl());  // counts from zero
    relay_->Hold(path);
    client_ = std::make_unique<XHttpClient>(store_.get());
    client_->Init(relay_->Url(), 10000, asked);
    int done = 0;
    for (int i = 0; i < kRequests; ++i) client_->GetSymbolList(flag_, [&](const XResponse& r) {
      EXPECT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
      ++done;
    });
    for (int answered = 0; answered < kRequests; ++answered) {
      const int running = std::min(workers, kRequests - answered);
      ASSERT_TRUE(PumpUntil([&] {
        return done == answered && relay_->Held() == running &&
               client_->QueuedTasksForTesting() == size_t(kRequests - answered - running);
      })) << "asked for " << asked << ", " << answered << " answered: " << relay_->Held() << " held, "
          << client_->QueuedTasksForTesting() << " queued";
      relay_->Release(1);
    }
    ASSERT_TRUE(PumpUntil([&] { return done == kRequests; }));
    EXPECT_EQ(relay_->MostHeldAtOnce(), workers) << "asked for " << asked;
  }
}

// After a burst has opened several connections, calls one at a time go over the connection used
// last: kept alive, it saves a handshake each. Handles taken in turn reached for the oldest
// connection, the one the server has most likely closed, and opened a new one nearly every call.
TEST_F(ApiTest, CallsOneAtATimeReuseTheConnectionUsedLast) {
  const std::string path = "/api/quotation/symbol/list";
  constexpr int kBurst = 4, kSeries = 6;
  int done = 0;
  auto call = [&] {
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      EXPECT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
      ++done;
    });
  };
  relay_->Hold(path);
  for (int i = 0; i < kBurst; ++i) call();
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() == kBurst; })) << "a burst of " << kBurst << " at once";
  relay_->Hold("");
  relay_->Release(kBurst);
  ASSERT_TRUE(PumpUntil([&] { return done == kBurst; }));
  for (int i = 1; i <= kSeries; ++i) {
    call();
    ASSERT_TRUE(PumpUntil([&] { return done == kBurst + i; }));
  }
  const std::vector<int> ports = relay_->Ports(path);
  ASSERT_EQ(ports.size(), size_t(kBurst + kSeries));
  EXPECT_EQ(std::set<int>(ports.begin(), ports.begin() + kBurst).size(), size_t(kBurst)) << "the burst's connections";
  // One, or two should the server close the connection between two calls of a slow machine.
  EXPECT_LE(std::set<int>(ports.begin() + kBurst, ports.end()).size(), 2u) << "connections of the series";
}

// A change whose connection closes before a byte of reply may have been carried out: it is posted
// once, by a worker and by the synchronous form alike, though a read has kept a connection open.
TEST_F(ApiTest, AChangeWhoseConnectionHangsUpIsPostedOnce) {
  const std::string change = "/api/helpline/click/V2";
  teststandin::HangsUpAfterChanges server({change});
  client_ = std::make_unique<XHttpClient>(store_.get());
  client_->Init(server.Url(), 10000, 1);
  int done = 0;
  client_->GetSymbolList(flag_, [&](const XResponse&) { ++done; });
  ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
  bool failed = false;
  client_->ClickHelpline(flag_, [&](const XResponse& r) {
    failed = !r.IsSuccess();
    ++done;
  });
  ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
  EXPECT_TRUE(failed);
  EXPECT_EQ(server.Taken(change), 1) << "by a worker";
  client_->PostToServer("/api/quotation/symbol/list", Json::Value(), 0);
  EXPECT_FALSE(client_->PostToServer(change, Json::Value(), 0).IsSuccess());
  EXPECT_EQ(server.Taken(change), 2) << "and once more by the synchronous form";
}

// Open rows go out signed out; gated rows send nothing and never call back until sign-in.
TEST_F(ApiTest, SignedOutOnlyOpenRequestsGoOut) {
  using Issue = std::function<void(XHttpClient&, XHttpClient::Guard, XHttpClient::Callback)>;
  struct Row {
    const char* path;
    Issue issue;
  };
  const Row gated[] = {
      {"/api/user/account/info/V2", [](XHttpClient& c, auto g, auto cb) { c.GetAccountInfo(g, cb); }},
      {"/api/quotation/favorite/list", [](XHttpClient& c, auto g, auto cb) { c.GetFavoriteList(g, cb); }},
      {"/api/trade/positions/hold/list", [](XHttpClient& c, auto g, auto cb) { c.GetPositionHoldList(g, cb); }},
      {"/api/trade/positions/history/list",
       [](XHttpClient& c, auto g, auto cb) { c.GetPositionHistoryList("", 0, -30, 0, g, cb); }},
      {"/api/trade/entrust/history/list",
       [](XHttpClient& c, auto g, auto cb) { c.GetEntrustHistoryList("", 0, 0, -30, 0, 0, g, cb); }},
      {"/api/option/history/list", [](XHttpClient& c, auto g, auto cb) { c.GetOptionHistoryList("", 0, -30, g, cb); }},
      {"/api/trade/entrust/hold/list", [](XHttpClient& c, auto g, auto cb) { c.GetEntrustHoldList(g, cb); }},
      {"/api/user/voucher/wallet", [](XHttpClient& c, auto g, auto cb) { c.GetVoucherWallet(g, cb); }},
      {"/api/user/voucher/list/v2", [](XHttpClient& c, auto g, auto cb) { c.GetVoucherList(g, cb); }},
      {"/api/trade/copyorder/list",
       [](XHttpClient& c, auto g, auto cb) { c.GetCopyOrderList(Json::Value(Json::objectValue), g, cb); }},
      {"/api/notice/list", [](XHttpClient& c, auto g, auto cb) { c.GetNoticeList(g, cb); }},
      {"/api/trade/product/list", [](XHttpClient& c, auto g, auto cb) { c.GetProductList(g, cb); }},
  };
  const Row open[] = {
      {"/api/quotation/symbol/list", [](XHttpClient& c, auto g, auto cb) { c.GetSymbolList(g, cb); }},
      {"/api/startup/init", [](XHttpClient& c, auto g, auto cb) { c.StartupInit(g, cb); }},
      {"/api/user/account/point/select", [](XHttpClient& c, auto g, auto cb) { c.GetAccountPoints(g, cb); }},
      {"/api/trade/entrust/delete", [](XHttpClient& c, auto g, auto cb) { c.DoCloseEntrust(1, g, cb); }},
  };
  int gatedCalls = 0, openCalls = 0;
  for (const Row& row : gated) row.issue(*client_, flag_, [&](const XResponse&) { ++gatedCalls; });
  for (const Row& row : open) row.issue(*client_, flag_, [&](const XResponse&) { ++openCalls; });
  client_->PostAsync("/api/user/account/info/V2", Json::Value(), flag_, [&](const XResponse&) { ++gatedCalls; }, false);
  ASSERT_TRUE(PumpUntil([&] { return openCalls == static_cast<int>(std::size(open)); }));
  PumpFor(100ms);
  EXPECT_EQ(gatedCalls, 0);
  for (const Row& row : gated) EXPECT_EQ(relay_->Count(row.path), 0) << row.path << " went out while signed out";
  for (const Row& row : open) EXPECT_EQ(relay_->Count(row.path), 1) << row.path;

  SignIn();
  for (const Row& row : gated) row.issue(*client_, flag_, [&](const XResponse& r) {
    ++gatedCalls;
    EXPECT_TRUE(r.IsSuccess()) << r.GetTransferResult().url << " " << r.GetErrorInfo();
  });
  ASSERT_TRUE(PumpUntil([&] { return gatedCalls == static_cast<int>(std::size(gated)); }));
  for (const Row& row : gated) EXPECT_EQ(relay_->Count(row.path), 1) << row.path;
}

TEST_F(ApiTest, PostAsyncSignedOutNeedsTheAllowanceAndALiveGuard) {
  int calls = 0;
  auto expired = std::make_shared<nbase::WeakFlag>();
  nbase::WeakFlagGuard expiredGuard = expired;
  expired.reset();
  client_->PostAsync("/api/quotation/symbol/list", Json::Value(), flag_, [&](const XResponse&) { ++calls; }, false);
  client_->PostAsync("/api/quotation/symbol/list", Json::Value(), expiredGuard, [&](const XResponse&) { ++calls; }, true);
  client_->PostAsync("/api/dict/login/country", Json::Value(), flag_, [&](const XResponse&) { ++calls; }, true);
  ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
  PumpFor(100ms);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(relay_->Count("/api/quotation/symbol/list"), 0);
  EXPECT_EQ(relay_->Count("/api/dict/login/country"), 1);
}

TEST_F(ApiTest, NoPoolNoRequest) {
  client_->Uninit();
  int calls = 0;
  client_->GetSymbolList(flag_, [&](const XResponse&) { ++calls; });
  client_->PostAsync("/api/dict/login/country", Json::Value(), flag_, [&](const XResponse&) { ++calls; }, true);
  PumpFor(100ms);
  EXPECT_EQ(relay_->Total(), 0);
  EXPECT_EQ(calls, 0);
  // The synchronous form needs no pool.
  XResponse r = client_->PostToServer("/api/quotation/symbol/list", Json::Value(), 0);
  EXPECT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
}

// A request that only reads is tried again while it times out or its connection fails or closes
// without a reply; one that changes something (a click recorded) is posted once, whatever went
// wrong: a try whose reply was lost may have been carried out.
TEST_F(ApiTest, RetriesFollowWhatTheRequestDoesAndWhatWentWrong) {
  SignIn();
  DrivenTimeouts driven;
  using Fault = Relay::Fault;
  Fault lostReply, lostRequest;
  lostReply.loseReply = true;
  lostRequest.loseRequest = true;
  struct Case {
    const char* name;
    bool reads;          // GetAccountPoints; otherwise ClickHelpline, which records a click
    bool held;           // the relay never answers: each attempt ends by its 5 s time-out
    Fault fault;         // on the first two calls
    int httpStatus;      // the broker's answer otherwise
    int posts;
    bool success;
  };
  const Case cases[] = {
      {"read, time-out", true, true, {}, 0, 3, false},
      {"write, time-out", false, true, {}, 0, 1, false},
      {"read, reply dropped twice", true, false, lostReply, 0, 3, true},
      {"read, request dropped twice", true, false, lostRequest, 0, 3, true},
      {"write, reply dropped", false, false, lostReply, 0, 1, false},
      {"read, HTTP 500", true, false, {}, 500, 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = c.reads ? "/api/user/account/point/select" : "/api/helpline/click/V2";
    broker::Misbehaviour misbehaviour;
    misbehaviour.httpStatus = c.httpStatus;
    broker_->SetMisbehaviour(misbehaviour);
    relay_->Hold(c.held ? path : "");
    const int before = relay_->Count(path);
    relay_->SetFaults([path, before, fault = c.fault](const std::string& p, int index) {
      return p == path && index < before + 2 ? fault : Fault{};
    });
    bool called = false, success = false;
    auto done = [&](const XResponse& r) {
      called = true;
      success = r.IsSuccess();
    };
    c.reads ? client_->GetAccountPoints(flag_, done) : client_->ClickHelpline(flag_, done);
    for (int attempt = 1; c.held && attempt <= c.posts; ++attempt) {
      ASSERT_TRUE(PumpUntil([&] { return relay_->Count(path) == before + attempt; })) << "attempt " << attempt;
      win::AdvanceTime(5s);
    }
    ASSERT_TRUE(PumpUntil([&] { return called; })) << c.name;
    EXPECT_EQ(success, c.success) << c.name;
    EXPECT_EQ(relay_->Count(path), before + c.posts) << c.name;
  }
}

TEST_F(ApiTest, ConnectionFailureIsReportedAsNoNetwork) {
  // A port that nobody listens on: the relay's port after the relay is gone.
  std::string url;
  {
    Relay closed(broker_->BaseUrl());
    url = closed.Url();
  }
  client_->Init(url, 10000, 4);
  bool called = false;
  client_->GetSymbolList(flag_, [&](const XResponse& r) {
    called = true;
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_EQ(r.GetErrorCode(), 1);
    EXPECT_EQ(r.GetErrorInfo(), kNetworkUnavailableText);
  });
  ASSERT_TRUE(PumpUntil([&] { return called; }));
}

TEST_F(ApiTest, SynchronousCallRetriesOnTimeOutAndLogsTheFailure) {
  const std::string path = "/api/quotation/symbol/list";
  std::vector<std::string> lines;
  std::mutex linesMutex;
  std::future<XResponse> call;  // outlives the driven clock, so a failed test still ends the call
  DrivenTimeouts driven;
  relay_->Hold(path);  // no answer: only the time-outs end the attempts
  auto previous = kit::SLogger::Get().SetSink([&](kit::LogLevel, const std::string& tag, const std::string& line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    if (tag == "xhttp") lines.push_back(line);
  });
  Json::Value params;
  params["code"] = "EURUSD";
  call = client_->PostToServerAsync(path, params, 0);
  // The attempts wait 5, 4 and 3 seconds.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(PumpUntil([&] { return relay_->Count(path) == attempt; })) << "attempt " << attempt;
    win::AdvanceTime(std::chrono::seconds(6 - attempt));
  }
  ASSERT_EQ(call.wait_for(dravik_test::WaitLimit()), std::future_status::ready) << "the last time-out passed unnoticed";
  XResponse r = call.get();
  kit::SLogger::Get().SetSink(previous);
  EXPECT_EQ(r.GetErrorCode(), 8);
  EXPECT_EQ(relay_->Count(path), 3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ErrorCode=8"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("params={\"code\":\"EURUSD\"}"), std::string::npos) << lines[0];
}

TEST_F(ApiTest, GarbageAndDroppedRepliesAreFailuresNotCrashes) {
  struct Case {
    const char* name;
    broker::Misbehaviour misbehaviour;
  };
  broker::Misbehaviour garbage;
  garbage.garbage = true;
  broker::Misbehaviour dropped;
  dropped.dropConnection = true;
  for (const Case& c : {Case{"garbage", garbage}, Case{"dropped", dropped}}) {
    broker_->SetMisbehaviour(c.misbehaviour);
    client_->Init(broker_->BaseUrl(), 3000, 4);  // straight to the broker
    bool called = false;
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      called = true;
      EXPECT_FALSE(r.IsSuccess()) << c.name;
      EXPECT_TRUE(r.GetData().isNull()) << c.name;
    });
    ASSERT_TRUE(PumpUntil([&] { return called; })) << c.name;
  }
}

TEST_F(ApiTest, PostToServerAsyncIgnoresTheSignInFlagAndThePool) {
  client_->Uninit();
  auto future = client_->PostToServerAsync("/api/quotation/symbol/list", Json::Value(), 0);
  XResponse r = future.get();
  EXPECT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
}

// The holdings reload asks for two lists side by side every 5 s: only the first starts threads.
TEST_F(ApiTest, RepeatedAsyncRequestsSideBySideStartNoThreadAfterTheFirstPair) {
  for (int round = 0; round < 10; ++round) {
    auto positions = client_->PostToServerAsync("/api/quotation/symbol/list", Json::Value(), 0);
    auto orders = client_->PostToServerAsync("/api/dict/login/country", Json::Value(), 0);
    EXPECT_TRUE(positions.get().IsSuccess());
    EXPECT_TRUE(orders.get().IsSuccess());
    const win::CachedThreadPool* threads = client_->AsyncThreadsForTesting();
    ASSERT_NE(threads, nullptr);
    // Back waiting for the next reload (as they are long before it comes).
    ASSERT_TRUE(PumpUntil([&] { return threads->Waiting() == 2; })) << "round " << round;
  }
  EXPECT_EQ(client_->AsyncThreadsForTesting()->ThreadsStarted(), 2u);
}

// Tests of one process share the services: a fixture that leaves them changed makes a later
// test of another suite (the K-line host of a chart, say) fail or pass by order.
TEST(ApiPipelineFixture, PutsBackWhatItChangedOfTheSharedServices) {
  struct Probe : ApiTest {
    void TestBody() override {}
    using ApiTest::SetUp;
    using ApiTest::TearDown;
  };
  const win::HWND main = AppServices::GetMainHwnd();
  const std::string kline = AppServices::GetKLineAddress(), gid = AppServices::GetGid();
  AppServices::SetKLineAddress("https://kline.before.example");
  AppServices::SetGid("FEDCBA9876543210FEDCBA9876543210");
  {
    Probe probe;
    probe.SetUp();
    EXPECT_NE(AppServices::GetKLineAddress(), "https://kline.before.example") << "the fixture uses its own relay";
    probe.TearDown();
  }
  EXPECT_EQ(AppServices::GetKLineAddress(), "https://kline.before.example");
  EXPECT_EQ(AppServices::GetGid(), "FEDCBA9876543210FEDCBA9876543210");
  EXPECT_EQ(AppServices::GetMainHwnd(), main);
  AppServices::SetKLineAddress(kline);
  AppServices::SetGid(gid);
}

}  // namespace
}  // namespace apitest
