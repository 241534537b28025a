// Test support: what the in-process fixtures need to reach the broker stand-in. The stand-in
// started on loopback on a fixed market clock, a folder of the running test's own, and the demo
// trader signed in as the sign-in dialog leaves the API client and the settings store.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "tools/broker/Broker.h"
#include "tools/broker/Routes.h"

namespace teststandin {

// The same market clock in every fixture: times in replies and pictures stay put between runs.
inline constexpr std::int64_t kMarketStartMs = 1765500000000;

// Makes the stand-in with the seed and starts it; false when it could not listen.
inline bool Start(std::unique_ptr<broker::Broker>& broker, std::uint64_t seed) {
  broker::BrokerOptions options;
  options.seed = seed;
  options.startMs = kMarketStartMs;
  broker = std::make_unique<broker::Broker>(options);
  return broker->Start();
}

// "<temp>/<prefix>-<pid>-<test>", made empty: a crashed earlier run leaves nothing behind in it.
// One folder, also for a case of a parameterised suite ("Name/1"): removing it removes all.
inline std::filesystem::path FreshFolder(const std::string& prefix) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + test);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Removes a fixture's folder once the process's settings written so far are in their file: the
// store writes on a thread of its own, and a write under way while the folder goes breaks the
// removal (its journal goes away under it) or leaves the folder behind.
inline void RemoveFolder(const std::filesystem::path& folder) {
  CUserDataMgr::GetInstance().FlushSettings();
  std::filesystem::remove_all(folder);
}

// Signs the demo trader in over the client's sign-in call: the reply's account into the settings
// store, the client switched to signed in. pump(done) runs the test thread until done() holds.
template <class Pump>
void SignIn(XHttpClient& client, CUserDataMgr& store, XHttpClient::Guard flag, Pump&& pump) {
  bool done = false;
  client.Login("demo", "demo1234", "", flag, [&](const XResponse& r) {
    done = true;
    ASSERT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
    AccountInfoModel account;
    account.tradeToken = r.GetDataString("tradeToken");
    account.uuid = r.GetDataString("uuid");
    account.username = r.GetDataString("username");
    store.SaveAccount(account, false);
  });
  ASSERT_TRUE(pump([&] { return done; }));
  client.SetLogin(true);
}

// The same for the process-wide client over a blocking post: nothing to pump.
inline void SignInBlocking() {
  Json::Value login;
  login["username"] = "demo";
  login["password"] = "demo1234";
  XResponse r = XHttpClient::GetInstance().PostToServer("/api/user/login", login, 0);
  ASSERT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
  AccountInfoModel account;
  account.tradeToken = r.GetDataString("tradeToken");
  account.uuid = r.GetDataString("uuid");
  account.username = "demo";
  CUserDataMgr::GetInstance().SaveAccount(account, false);
  XHttpClient::GetInstance().SetLogin(true);
}

// A reply the broker refuses with.
inline Json::Value Refusal(const char* code, const char* info) { return broker::Fail(code, info); }

// Runs step() until done() holds or `limit` of real time has passed, a millisecond apart: replies
// come from the client's workers over loopback. step pumps the test thread's messages (and
// whatever else the fixture's main window would run meanwhile).
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace teststandin
