// Test support: the account windows' set-up (the stand-in, the settings store, the kit with the
// default theme and a driver on the manual clock, scripts for modal dialogs) with the demo trader
// signed in at the stand-in, and a main window of the fixture's own that records what it is sent
// and, as the real one does, frees the blocks the messages carry. Test thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/account/AccountWindowEnv.h"
#include "tests/support/ShellWindows.h"
#include "tools/broker/BrokerState.h"
#include "web/CDlgWebView.h"

namespace teststandin {

class SignedInWindowEnv : public accounttest::AccountWindowEnv {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    ReplaceMainWindow([this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) { return MainProc(h, msg, w, l); });
    PrepareWindows();
    SignInAs("demo", "demo1234");
    ClearMessages();
  }
  void TearDown() override {
    DestroyWebDialogs();
    ReleaseWindows();
    AccountWindowEnv::TearDown();
  }

  // What a suite sets up between its main window and the sign-in.
  virtual void PrepareWindows() {}
  // What it ends before the account windows' tear-down.
  virtual void ReleaseWindows() {}
  // A message the suite's main window answers itself (true), before anything is recorded.
  virtual bool Answer(win::UINT, win::WPARAM, win::LPARAM) { return false; }
  // Takes the blocks a message carries: each is freed here; a suite keeps what it looks at.
  virtual void TakeBlocks(win::UINT msg, win::WPARAM w, win::LPARAM l) {
    switch (msg) {
      case WM_OPEN_LINK: {
        std::unique_ptr<AppCommandParam> param(reinterpret_cast<AppCommandParam*>(w));
        if (param) links_.push_back(param->link);
        break;
      }
      case WM_OPEN_PAY_DIALOG:
        delete reinterpret_cast<Json::Value*>(w);
        delete reinterpret_cast<Json::Value*>(l);
        break;
      case WM_OPEN_ORDER_FOR_CODE:
        delete reinterpret_cast<std::map<std::string, std::string>*>(w);
        break;
      case WM_SHOW_TRADE_LOSS:
        delete reinterpret_cast<Json::Value*>(w);
        break;
      case WM_OPEN_ACTIVITY_PAGE:
      case WM_OPEN_DEPOSIT:
      case WM_OPEN_PROFILE_DOCUMENT:
        delete reinterpret_cast<std::wstring*>(l);
        break;
      default:
        break;
    }
  }

  win::LRESULT MainProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (Answer(msg, w, l)) return 0;
    if (msg == WM_HTTP_RESPONSE) {
      XHttpClient::GetInstance().Process();
      if (onReply_) onReply_();
      return 0;
    }
    if (msg >= 0x7F00 && msg < 0x7F10) {
      if (turnHook_) turnHook_(msg);
      return 0;
    }
    TakeBlocks(msg, w, l);
    if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
    return win::DefWindowProc(h, msg, w, l);
  }

  // Runs f on the stand-in's server state.
  void Server(const std::function<void(broker::BrokerState&)>& f) { broker_->WithApiState(f); }

  int PostedCount(win::UINT msg) const { return CountOf(posted_, msg); }
};

}  // namespace teststandin
