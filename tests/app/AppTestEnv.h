// What the shell tests share: the broker stand-in on loopback, a program folder of the test's
// own (with "theme", "skin" and the formula store beside the program and a "server.ini" naming
// the stand-in), the user's folders in "user" beside it ("config", "data", "cache", "state", as
// the base directories would name them), the driven clock of the test driver, and waits for
// replies that come from real threads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>
#include <unistd.h>

#include "account/XLoginDlg.h"
#include "base/AppMessages.h"
#include "ctrls/SGuild.h"
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "platform/kit/SApplication.h"
#include "base/AppServices.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "tests/support/Spawn.h"
#include "tests/support/StandIn.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"
#include "trade/COrderSender.h"

namespace apptest {

class AppEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(teststandin::Start(broker_, 7));
    folder_ = teststandin::FreshFolder("app");
    std::filesystem::create_directory_symlink(std::filesystem::path(DRAVIK_SOURCE_DIR) / "theme", folder_ / "theme");
    std::filesystem::create_directory_symlink(std::filesystem::path(DRAVIK_SOURCE_DIR) / "skin", folder_ / "skin");
    // The indicators' store is installed with the program: a start without it ends, told.
    std::filesystem::create_symlink(std::filesystem::path(DRAVIK_BINARY_DIR) / "formulasys.dat", folder_ / "formulasys.dat");
    WriteServerIni("[server]\naddr=" + broker_->BaseUrl() + "\nkline_addr=" + broker_->BaseUrl() + "\n");
    win::SetModulePathForTesting((folder_ / "dravik").string());
    win::SetRegistryFolderForTesting((folder_ / "registry").string());
    win::SetUserFoldersForTesting((folder_ / "user").string());
    driver_ = std::make_unique<kit::TestDriver>();
  }

  void TearDown() override {
    signInPoll_ = nullptr;
    poll_ = nullptr;
    apps_.clear();
    // The quote channel is the process's own: a case that connected it must not leave the next
    // case's program a channel already connecting.
    XNetClient::GetInstance().Stop();
    COrderSender::ForgetOrders();  // what the orders of this test claimed of its stand-in's ids
    driver_.reset();
    win::SetModulePathForTesting("");
    win::SetRegistryFolderForTesting("");
    win::SetUserFoldersForTesting("");
    broker_->Stop();
    teststandin::RemoveFolder(folder_);
  }

  void WriteServerIni(const std::string& text) { std::ofstream(folder_ / "server.ini") << text; }

  // The program's user folders of this test.
  std::filesystem::path ConfigDir() const { return folder_ / "user" / "config" / "dravik"; }
  std::filesystem::path DataDir() const { return folder_ / "user" / "data" / "dravik"; }
  std::filesystem::path CacheDir() const { return folder_ / "user" / "cache" / "dravik"; }
  std::filesystem::path StateDir() const { return folder_ / "user" / "state" / "dravik"; }

  // A program started in-process as main() starts it; the splash's one-second wait is driven.
  CDravikApp& NewApp() {
    apps_.push_back(std::make_unique<CDravikApp>());
    return *apps_.back();
  }
  int Start(CDravikApp& app) {
    driver_->RunLater([this] { driver_->Advance(std::chrono::milliseconds(1000)); });
    return app.InitInstance({(folder_ / "dravik").string()});
  }

  // Pumps until done() holds; replies arrive from worker threads, so this waits for messages
  // (a watchdog wakes the wait when the limit passes).
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = dravik_test::WaitLimit()) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    // Only the watchdog decides that the limit has passed, and says so before its last wake-up:
    // a pump that swallowed that wake-up sees the flag instead of sleeping for good.
    std::atomic<bool> expired{false};
    win::DWORD self = win::GetCurrentThreadId();
    // Work that other threads finish without posting (a pushed notice queued by the channel)
    // is looked for again every few milliseconds; the last wake-up ends the wait.
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      auto end = std::chrono::steady_clock::now() + limit;
      while (!finished && std::chrono::steady_clock::now() < end) {
        cv.wait_for(lock, std::chrono::milliseconds(3), [&] { return finished; });
        if (!finished) win::PostThreadMessage(self, win::WM_NULL, 0, 0);
      }
      if (!finished) {
        expired = true;
        win::PostThreadMessage(self, win::WM_NULL, 0, 0);
      }
    });
    bool ok = false;
    for (;;) {
      driver_->PumpUntilIdle();
      if (done()) {
        ok = true;
        break;
      }
      if (expired) break;
      win::WaitMessage();
    }
    {
      std::lock_guard<std::mutex> lock(m);
      finished = true;
    }
    cv.notify_all();
    watchdog.join();
    return ok;
  }

  // The holdings timer's next turn (every 5 s) and the account timer's (every 10 s), once the
  // reload or refresh that timer started last is answered: a turn that finds it out is skipped.
  void NextHoldingsReload(const XMainWnd& main) {
    ASSERT_TRUE(PumpUntil([&] { return !main.HoldingsReloadOut(); })) << "the last holdings reload never ended";
    driver_->Advance(std::chrono::milliseconds(5000 + kTimerBeatMs));  // the reload, on a beat of the pump
  }
  void NextAccountRefresh(const XMainWnd& main) {
    ASSERT_TRUE(PumpUntil([&] { return !main.AccountRefreshOut(); })) << "the last account refresh never ended";
    driver_->Advance(std::chrono::milliseconds(10000 + kTimerBeatMs));  // on a beat of the pump
  }

  // Runs fn with the sign-in dialog once it is open (inside its modal loop, where the main
  // window's next pump takes the test).
  void WhenSignInOpens(std::function<void(XLoginDlg&)> fn) {
    signInPoll_ = [this, fn] {
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* dlg = dynamic_cast<XLoginDlg*>(h); dlg && dlg->GetHwnd() && dlg->IsInModalLoop()) {
          fn(*dlg);
          return;
        }
      driver_->RunWhenIdle([this] { signInPoll_(); });
    };
    driver_->RunWhenIdle([this] { signInPoll_(); });
  }

  // Signs in through the sign-in dialog the way the user does.
  bool SignInThroughDialog(CDravikApp& app, const std::wstring& user = L"demo",
                           const std::wstring& password = L"demo1234") {
    WhenSignInOpens([this, user, password](XLoginDlg& dlg) {
      driver_->Type(dlg.FindChildByName("et_account"), user);
      driver_->Type(dlg.FindChildByName("et_pwd"), password);
      driver_->Click(dlg.FindChildByName("bt_login"));
    });
    return PumpUntil([&] { return app.IsLoggedIn(); });
  }

  // The host window of type T that is open now (a modal box), or null.
  template <class T>
  static T* OpenHost() {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* t = dynamic_cast<T*>(h); t && t->GetHwnd() && win::IsWindowVisible(t->GetHwnd())) return t;
    return nullptr;
  }

  // Runs fn once a host of type T is open (inside its modal loop). A later call, or
  // StopWaiting, ends the wait of an earlier one.
  template <class T>
  void WhenOpen(std::function<void(T&)> fn) {
    const int generation = ++pollGeneration_;
    poll_ = [this, fn, generation] {
      if (generation != pollGeneration_) return;
      if (T* t = OpenHost<T>()) return fn(*t);
      driver_->RunWhenIdle([this] { poll_(); });
    };
    driver_->RunWhenIdle([this] { poll_(); });
  }
  void StopWaiting() { ++pollGeneration_; }

  // The shown button of that id (a message box keeps one page of buttons per button set).
  static kit::SWindow* ShownButton(kit::SWindow* root, int id) {
    if (!root) return nullptr;
    if (root->GetID() == id && root->IsVisible(true)) return root;
    for (int i = 0; i < root->GetChildrenCount(); ++i)
      if (kit::SWindow* w = ShownButton(root->GetChild(i), id)) return w;
    return nullptr;
  }

  // Calls of an API path that reached the stand-in.
  int Calls(const std::string& path) {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls[path]; });
    return n;
  }

  // Waits until the API client has no request queued or under way and every reply has been told
  // to its caller, so that counts read at the stand-in afterwards include everything sent so far
  // and the windows show every answer.
  bool HttpSettled() {
    return PumpUntil([] { return XHttpClient::GetInstance().SettledForTesting(); });
  }

  // The program's shown windows by class, the active one marked: what held a step back.
  static std::string ShownHosts() {
    std::string out;
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (h->GetHwnd() && win::IsWindowVisible(h->GetHwnd()))
        out += std::string(" ") + typeid(*h).name() + (h->GetHwnd() == win::GetActiveWindow() ? "(active)" : "");
    return out;
  }
  // The guide step held by the element, or null.
  static SGuild* GuideIn(kit::SWindow* holder) {
    return holder ? dynamic_cast<SGuild*>(holder->FindChildByName("wnd_guild")) : nullptr;
  }
  // The step of the positions tab (the bill panel's first page).
  static SGuild* PositionsGuide(XMainWnd& main) {
    kit::SWindow* tabs = main.FindChildByName("panel_tab_bill");
    return GuideIn(tabs ? tabs->FindChildByID(101) : nullptr);
  }

  // The pane a "realwnd" element of the main window holds, as its class.
  template <class T>
  static T* Pane(XMainWnd& main, const char* name) {
    return dynamic_cast<T*>(main.PaneWindow(name));
  }

  std::function<void()> signInPoll_;
  std::function<void()> poll_;
  int pollGeneration_ = 0;
  std::unique_ptr<broker::Broker> broker_;
  std::filesystem::path folder_;
  std::unique_ptr<kit::TestDriver> driver_;
  std::vector<std::unique_ptr<CDravikApp>> apps_;
};

// The program started with its main window up, nobody signed in yet.
class StartedAppEnv : public AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    app_ = &NewApp();
    ASSERT_EQ(Start(*app_), 1);
    main_ = app_->GetMainWnd();
  }

  // Pushes a plain notice until the main window lists one: the push channel connects after
  // sign-in, and only a notice delivered shows it is up.
  void PushUntilListed() {
    Json::Value probe;
    probe["type"] = "notice";
    probe["sendType"] = 1;
    probe["title"] = "probe";
    ASSERT_TRUE(PumpUntil([&] {
      broker_->PushNotice(probe);
      driver_->Advance(std::chrono::milliseconds(250));
      return !main_->ListedPushes().empty();
    }));
  }
  // Pushes a notice of a title never pushed before and pumps until the main window lists it last:
  // whatever came before it on the channel has been told by then.
  void PushFence() {
    Json::Value fence;
    fence["type"] = "notice";
    fence["sendType"] = 1;
    fence["title"] = "fence" + std::to_string(++fences_);
    broker_->PushNotice(fence);
    ASSERT_TRUE(PumpUntil([&] {
      driver_->Advance(std::chrono::milliseconds(250));
      const std::vector<Json::Value> listed = main_->ListedPushes();
      return !listed.empty() && listed.back()["title"] == fence["title"];
    }));
  }

  CDravikApp* app_ = nullptr;
  XMainWnd* main_ = nullptr;
  int fences_ = 0;
};

// The environment of a copy of the program started from a test's program folder: the user's
// folders of that test, as the running copy has them, no display, and no leak report at its end.
inline std::vector<std::string> ProgramCopyEnvironment(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> set;
  for (const auto& [variable, name] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                       std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}})
    set.emplace_back(variable, (folder / "user" / name).string());
  set.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  return test::EnvironmentWith(set, {"DISPLAY", "WAYLAND_DISPLAY"});
}

}  // namespace apptest
