// The wallet's windows under test: the demo trader signed in over the account windows' set-up
// (see SignedInWindowEnv), with a main window that keeps the blocks the wallet's tests look at.
#pragma once

#include <map>
#include <optional>

#include "base/JsonUtil.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "tests/account/SignedInWindowEnv.h"

namespace wallettest {

using Msgs = teststandin::Messages;

class WalletEnv : public teststandin::SignedInWindowEnv {
 protected:
  // The blocks the wallet's tests look at are kept; the others freed.
  void TakeBlocks(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
    switch (msg) {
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
      case WM_OPEN_PROFILE_DOCUMENT: {
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(l));
        documentUrls_.push_back(text ? kit::WToUtf8(*text) : std::string());
        break;
      }
      default:
        SignedInWindowEnv::TakeBlocks(msg, w, l);
    }
  }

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

  // A row's panel of a list, brought into view; null when the list has no such row or is not
  // shown (a list on a page never shown has no size, and which of its rows it holds is chance).
  kit::SItemPanel* Row(kit::SHostWnd& host, const char* list, int row) {
    auto* view = host.FindChildByName2<kit::SListViewBase>(list);
    if (!view || row >= view->GetCount() || !view->IsVisible(true)) return nullptr;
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
