// What the API client tests share: the broker stand-in on loopback, a relay in front of it that
// counts and deciphers every POST (and can answer a path itself), a window on the test thread
// that drains the client on 11012, and a client signed in or out over a store of its own.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/AesCipher.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tools/broker/Broker.h"

namespace apitest {

// An HTTP server on an ephemeral loopback port: records each request (deciphered) by path,
// answers the paths given an answer itself, and hands every other one to the broker.
class Relay {
 public:
  using Answer = std::function<Json::Value(const Json::Value& request)>;  // the reply object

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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_[req.path].push_back(request);
      auto it = answers_.find(req.path);
      if (it != answers_.end()) answer = it->second;
    }
    if (!WaitForRelease(req.path)) {
      res.status = 503;
      return;
    }
    if (answer) {
      Json::Value wrapped;
      wrapped["data"] = AesEncryptToBase64(JsonToString(answer(request)));
      res.set_content(JsonToString(wrapped), "application/json");
      return;
    }
    httplib::Client broker(target_);
    broker.set_read_timeout(10, 0);
    auto r = broker.Post(req.path, req.body, "application/json");
    if (!r) {
      res.status = 502;
      return;
    }
    res.status = r->status;
    res.set_content(r->body, "application/json");
  }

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
  std::condition_variable released_;
  std::string holdPath_;
  int held_ = 0;
  int mostHeld_ = 0;
  int releases_ = 0;
  bool closing_ = false;
};

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    broker::BrokerOptions options;
    options.seed = 7;
    options.startMs = 1765500000000;
    broker_ = std::make_unique<broker::Broker>(options);
    ASSERT_TRUE(broker_->Start());
    relay_ = std::make_unique<Relay>(broker_->BaseUrl());

    folder_ = std::filesystem::temp_directory_path() /
              ("net-api-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    store_ = std::make_unique<CUserDataMgr>();
    store_->InitAt(folder_.string());

    window_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                  [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                    if (msg == WM_HTTP_RESPONSE) {
                                      ++posted_;
                                      if (!holdDrain_) client_->Process();
                                      return 0;
                                    }
                                    return win::DefWindowProc(h, msg, w, l);
                                  });
    AppServices::SetMainHwnd(window_);
    AppServices::SetKLineAddress(relay_->Url());
    AppServices::SetGid("0123456789ABCDEF0123456789ABCDEF");

    client_ = std::make_unique<XHttpClient>(store_.get());
    client_->Init(relay_->Url(), 10000, 4);
  }

  void TearDown() override {
    AppServices::SetMainHwnd(nullptr);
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
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      win::PumpPendingMessages();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Pumps for a while; for "nothing may happen" checks.
  void PumpFor(std::chrono::milliseconds span) {
    PumpUntil([] { return false; }, span);
  }

  // Signs in through the client like the sign-in dialog: the reply's account goes to the store.
  void SignIn() {
    bool done = false;
    client_->Login("demo", "demo1234", "", flag_, [&](const XResponse& r) {
      done = true;
      ASSERT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
      AccountInfoModel account;
      account.tradeToken = r.GetDataString("tradeToken");
      account.uuid = r.GetDataString("uuid");
      account.username = r.GetDataString("username");
      store_->SaveAccount(account, false);
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    client_->SetLogin(true);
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
};

}  // namespace apitest
