// What the account tests share: the broker stand-in on loopback, the process-wide settings store
// over a folder of the test's own, the process-wide API client pointed at the stand-in, and a
// main window that drains the client on 11012 and records what the account code posts to it
// and broadcasts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/support/StandIn.h"
#include "tools/broker/Broker.h"

namespace accounttest {

class AccountEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(teststandin::Start(broker_, 11));

    folder_ = teststandin::FreshFolder("account");
    Store().InitAt(folder_.string());
    Store().SetAreaCodes({{"GB", 44, "United Kingdom", "44"},
                          {"DE", 49, "Germany", "49"},
                          {"SG", 65, "Singapore", "65"},
                          {"US", 1, "United States", "1"}});

    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_HTTP_RESPONSE) {
                                    XHttpClient::GetInstance().Process();
                                    if (onReply_) onReply_();
                                    return 0;
                                  }
                                  if (msg >= 0x7F00 && msg < 0x7F10) {  // the window tests' own
                                    if (turnHook_) turnHook_(msg);
                                    return 0;
                                  }
                                  if (msg == WM_OPEN_LINK) {  // the main window owns the block
                                    auto* param = reinterpret_cast<AppCommandParam*>(w);
                                    links_.push_back(param->link);
                                    delete param;
                                  }
                                  if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM w, win::LPARAM) { broadcast_.emplace_back(msg, w); });
    XHttpClient::GetInstance().Init(broker_->BaseUrl(), 10000, 4);
    XHttpClient::GetInstance().SetLogin(false);
  }

  void TearDown() override {
    XHttpClient::GetInstance().Uninit();
    AppServices::SetBroadcaster(nullptr);
    AppServices::SetMainHwnd(nullptr);
    if (main_) win::DestroyWindow(main_);
    broker_->Stop();
    Store().SaveAccount(AccountInfoModel(), false);
    teststandin::RemoveFolder(folder_);
  }

  static CUserDataMgr& Store() { return CUserDataMgr::GetInstance(); }

  // A main window of a derived fixture's own in place of this one: proc gets its messages.
  void ReplaceMainWindow(win::WNDPROC proc) {
    win::DestroyWindow(main_);
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr, std::move(proc));
    AppServices::SetMainHwnd(main_);
  }

  // The program started again over the same folder: the store reads its file afresh.
  void Restart() {
    Store().SaveAccount(AccountInfoModel(), false);
    Store().InitAt(folder_.string());
    XHttpClient::GetInstance().SetLogin(false);
  }

  // Every byte of the settings file, to look for what must never be stored as it is; what the
  // store has written so far is in it.
  std::string SettingsFileBytes() const {
    Store().FlushSettings();
    std::ifstream in(folder_ / "Dravik.cfg", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // A per-user value of another user than the current one.
  std::string UserValueOf(const std::string& uuid, const std::string& key) {
    AccountInfoModel current = Store().GetAccount();
    AccountInfoModel other;
    other.uuid = uuid;
    Store().SaveAccount(other, false);
    std::string value = Store().GetUserValue(key);
    Store().SaveAccount(current, false);
    return value;
  }

  // The private messages the main window received, in order, with their wParam.
  std::vector<std::pair<win::UINT, win::WPARAM>> Posted() const { return posted_; }
  std::vector<std::pair<win::UINT, win::WPARAM>> Broadcast() const { return broadcast_; }
  void ClearMessages() {
    posted_.clear();
    broadcast_.clear();
  }

  std::unique_ptr<broker::Broker> broker_;
  std::filesystem::path folder_;
  win::HWND main_ = nullptr;
  std::vector<std::pair<win::UINT, win::WPARAM>> posted_;
  std::vector<std::pair<win::UINT, win::WPARAM>> broadcast_;
  std::vector<std::string> links_;              // WM_OPEN_LINK texts
  std::function<void()> onReply_;               // after each batch of API replies
  std::function<void(win::UINT)> turnHook_;     // messages 0x7F00..0x7F0F
};

}  // namespace accounttest
