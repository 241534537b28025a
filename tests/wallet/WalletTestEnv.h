// The wallet's windows under test: the account windows' set-up (the stand-in, the settings store,
// the kit with the default theme and a driver on the manual clock, scripts for modal dialogs), a
// trader signed in at the stand-in, and a main window of its own that records what it is sent
// and, as the real one does, frees the blocks the messages carry.
#pragma once

#include <map>
#include <optional>

#include "../account/AccountWindowEnv.h"
#include "base/JsonUtil.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "tests/support/ShellWindows.h"
#include "tools/broker/BrokerState.h"
#include "web/CDlgWebView.h"

namespace wallettest {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

class WalletEnv : public accounttest::AccountWindowEnv {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    ReplaceMainWindow([this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) { return MainProc(h, msg, w, l); });
    SignInAs("demo", "demo1234");
    ClearMessages();
  }
  void TearDown() override {
    DestroyWebDialogs();
    AccountWindowEnv::TearDown();
  }

  win::LRESULT MainProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (msg == WM_HTTP_RESPONSE) {
      XHttpClient::GetInstance().Process();
      if (onReply_) onReply_();
      return 0;
    }
    if (msg >= 0x7F00 && msg < 0x7F10) {
      if (turnHook_) turnHook_(msg);
      return 0;
    }
    switch (msg) {
      case WM_OPEN_LINK: {
        std::unique_ptr<AppCommandParam> param(reinterpret_cast<AppCommandParam*>(w));
        if (param) links_.push_back(param->link);
        break;
      }
      case WM_OPEN_PAY_DIALOG: {
        std::unique_ptr<Json::Value> channels(reinterpret_cast<Json::Value*>(w));
        std::unique_ptr<Json::Value> package(reinterpret_cast<Json::Value*>(l));
        if (package) packages_.push_back(*package);
        break;
      }
      case WM_OPEN_ORDER_FOR_CODE: {
        std::unique_ptr<std::map<std::string, std::string>> task(reinterpret_cast<std::map<std::string, std::string>*>(w));
        if (task) orderTasks_.push_back(*task);
        break;
      }
      case WM_OPEN_ACTIVITY_PAGE:
      case WM_OPEN_DEPOSIT:
      case WM_OPEN_PROFILE_DOCUMENT: {
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(l));
        if (msg == WM_OPEN_PROFILE_DOCUMENT) documentUrls_.push_back(text ? kit::WToUtf8(*text) : std::string());
        break;
      }
      default:
        break;
    }
    if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
    return win::DefWindowProc(h, msg, w, l);
  }

  // Runs f on the stand-in's server state.
  void Server(const std::function<void(broker::BrokerState&)>& f) { broker_->WithApiState(f); }
  // The stand-in answers the path with this "data" until Uncan.
  void Can(const std::string& path, const std::string& json) {
    Server([&](broker::BrokerState& s) { s.cannedData[path] = ParseJson(json); });
  }
  void Uncan(const std::string& path) {
    Server([&](broker::BrokerState& s) { s.cannedData.erase(path); });
  }
  int Calls(const std::string& path) {
    int n = 0;
    Server([&](broker::BrokerState& s) { n = s.calls[path]; });
    return n;
  }
  // Every call is answered with this HTTP status (callers make it while one request is out).
  void FailWith(int httpStatus) {
    broker::Misbehaviour m;
    m.httpStatus = httpStatus;
    broker_->SetMisbehaviour(m);
  }
  // The path's replies are held this long.
  void Delay(const std::string& path, int ms) {
    broker::Misbehaviour m;
    m.delayPath = path;
    m.replyDelayMs = ms;
    broker_->SetMisbehaviour(m);
  }
  void Behave() { broker_->SetMisbehaviour({}); }

  int PostedCount(win::UINT msg) const { return teststandin::CountOf(posted_, msg); }

  // A row's panel of a list, brought into view; null when the list has no such row.
  kit::SItemPanel* Row(kit::SHostWnd& host, const char* list, int row) {
    auto* view = host.FindChildByName2<kit::SListViewBase>(list);
    if (!view || row >= view->GetCount()) return nullptr;
    view->EnsureVisible(row);
    driver_->PumpUntilIdle();
    return view->GetItemPanel(row);
  }
  static int Count(kit::SHostWnd& host, const char* list) {
    auto* view = host.FindChildByName2<kit::SListViewBase>(list);
    return view ? view->GetCount() : -1;
  }
  static std::wstring TextIn(kit::SWindow* root, const char* name) {
    kit::SWindow* w = root ? root->FindChildByName(name) : nullptr;
    return w ? w->GetWindowText(true) : L"<missing " + kit::Utf8ToW(name) + L">";
  }

  std::vector<Json::Value> packages_;                          // WM_OPEN_PAY_DIALOG
  std::vector<std::map<std::string, std::string>> orderTasks_;  // WM_OPEN_ORDER_FOR_CODE
  std::vector<std::string> documentUrls_;                       // WM_OPEN_PROFILE_DOCUMENT's extra
};

}  // namespace wallettest
