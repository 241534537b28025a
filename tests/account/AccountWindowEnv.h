// The account windows under test: the kit with the default theme and the English table, a test
// driver on the manual clock, and scripts for modal dialogs.
//
// A modal dialog is driven by a script: a list of steps, each answering true once it is done.
// One step runs per turn; a turn comes after every API reply the main window processes and after
// every finished step (posted behind the input the step queued), so a step that waits for a reply
// simply answers false until the reply has been handled. A watchdog ends a dialog that hangs.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "AccountTestEnv.h"
#include "account/AccountSession.h"
#include "ctrls/CtrlsRegistry.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/web/WebView.h"
#include "tests/support/WaitLimit.h"
#include "web/WebControls.h"

namespace accounttest {

inline constexpr win::UINT kScriptTurn = 0x7F01;  // WM_APP range, private to the tests
inline constexpr win::UINT kWatchdog = 0x7F02;
inline constexpr win::UINT kPoll = 0x7F03;

class AccountWindowEnv : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    kit::SApplication::Reset();
    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    RegisterCtrls();
    RegisterWebControls();
    web::SetWebEngine(nullptr);  // headless: tests play the pages
    kit::SApplication::Get().SetLanguage("en");
    turnHook_ = [this](win::UINT msg) {
      if (msg == kScriptTurn) Turn();
      if (msg == kPoll) Poll();
      if (msg == kWatchdog && modal_) {
        timedOut_ = true;
        modal_->EndDialog(-1);
      }
    };
  }

  void TearDown() override {
    StopWatchdog();
    driver_.reset();
    AccountEnv::TearDown();
  }

  using Step = std::function<bool()>;

  // Runs the dialog modally over the main window with the script; answers its result.
  win::INT_PTR RunModal(kit::SHostDialog& dialog, std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    modal_ = &dialog;
    StartWatchdog();
    win::PostMessage(main_, kScriptTurn, 0, 0);
    win::INT_PTR result = dialog.DoModal(main_);
    StopWatchdog();
    modal_ = nullptr;
    EXPECT_FALSE(timedOut_) << "the dialog hung at step " << next_;
    EXPECT_EQ(next_, steps_.size()) << "the dialog ended before the script did";
    return result;
  }

  // Steps that read like what the user does.
  Step Click(kit::SHostWnd& host, const char* name) {
    return [this, &host, name] {
      kit::SWindow* w = host.FindChildByName(name);
      EXPECT_NE(w, nullptr) << name;
      if (w) driver_->Click(w);
      return true;
    };
  }
  Step Type(kit::SHostWnd& host, const char* name, std::wstring text) {
    return [this, &host, name, text] {
      kit::SWindow* w = host.FindChildByName(name);
      EXPECT_NE(w, nullptr) << name;
      if (w) driver_->Type(w, text);
      return true;
    };
  }
  Step Do(std::function<void()> fn) {
    return [fn] {
      fn();
      return true;
    };
  }
  static Step Until(std::function<bool()> cond) { return cond; }

  // Pumps until cond holds (API replies included); false after the watchdog's time.
  bool WaitUntil(const std::function<bool()>& cond) {
    StartWatchdog();
    bool ok = false;
    for (;;) {
      driver_->PumpUntilIdle();
      if (cond()) {
        ok = true;
        break;
      }
      if (timedOut_) break;
      win::WaitMessage();
    }
    StopWatchdog();
    return ok;
  }

  // Moves the clock on one second at a time, letting each second's timers run.
  Step Seconds(int n) {
    return [this, n] {
      for (int i = 0; i < n; ++i) {
        driver_->Advance(std::chrono::seconds(1));
        win::PumpPendingMessages();
      }
      return true;
    };
  }

  static broker::Misbehaviour HttpStatus(int status) {
    broker::Misbehaviour m;
    m.httpStatus = status;
    return m;
  }

  // Signs the user in at the stand-in the way the sign-in dialog does (store, client switch).
  void SignInAs(const std::string& user, const std::string& password) {
    Json::Value request(Json::objectValue);
    request["username"] = user;
    request["password"] = password;
    request["telCode"] = "";
    XResponse reply = XHttpClient::GetInstance().PostToServer("/api/user/login", request, 0);
    ASSERT_TRUE(reply.IsSuccess()) << reply.GetErrorInfo();
    std::string error;
    ASSERT_TRUE(SaveSignIn(reply.GetText(), {user, password, "", true}, &error)) << error;
    XHttpClient::GetInstance().SetLogin(true);
  }

  // The open host window of the type (a dialog another window opened), or null.
  template <class T>
  static T* OpenHost() {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* t = dynamic_cast<T*>(h); t && t->GetHwnd()) return t;
    return nullptr;
  }

  // Runs fn with the host of type T once one is open (a dialog that a click is about to open,
  // inside that dialog's modal loop).
  template <class T>
  void WhenOpen(std::function<void(T*)> fn) {
    pollers_.push_back([fn] {
      T* host = OpenHost<T>();
      if (host) fn(host);
      return host != nullptr;
    });
    win::PostMessage(main_, kPoll, 0, 0);
  }

  void Poll() {
    auto pending = std::move(pollers_);
    pollers_.clear();
    for (auto& p : pending)
      if (!p()) pollers_.push_back(std::move(p));
    if (!pollers_.empty()) win::PostMessage(main_, kPoll, 0, 0);
  }

  static std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText(true) : L"<missing " + kit::Utf8ToW(name) + L">";
  }
  static std::wstring Shown(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"<missing>";
  }
  static bool Enabled(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w && !w->IsDisabled(true);
  }
  static bool Visible(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w && w->IsVisible(true);
  }
  static bool ErrorMarked(kit::SHostWnd& host, const char* name) {
    auto* e = dynamic_cast<kit::SEdit*>(host.FindChildByName(name));
    return e && e->GetErrorState();
  }

  void Turn() {
    if (next_ >= steps_.size() || inStep_) return;  // a step that pumps must not start the next
    inStep_ = true;
    bool done = steps_[next_]();
    inStep_ = false;
    if (done) {
      ++next_;
    } else {
      // Not yet: let whatever is queued run first, or sleep until something arrives (a reply,
      // the watchdog), then look again.
      win::MSG m;
      if (!win::PeekMessage(&m, nullptr, 0, 0, win::PM_NOREMOVE)) win::WaitMessage();
    }
    win::PostMessage(main_, kScriptTurn, 0, 0);
  }

  void StartWatchdog() {
    StopWatchdog();
    timedOut_ = false;
    stop_ = false;
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, dravik_test::WaitLimit(), [this] { return stop_; })) {
        timedOut_ = true;
        win::PostMessage(main_, kWatchdog, 0, 0);
      }
    });
  }
  void StopWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
  }

  std::unique_ptr<kit::TestDriver> driver_;
  std::vector<Step> steps_;
  std::vector<std::function<bool()>> pollers_;
  size_t next_ = 0;
  bool inStep_ = false;
  kit::SHostDialog* modal_ = nullptr;
  std::atomic<bool> timedOut_{false};
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};

}  // namespace accounttest
