// The message and wallet windows under test: what the account windows' tests set up (the stand-in,
// the settings store, the kit with the default theme and a driver on the manual clock, scripts for
// modal dialogs), the program's own layout tags, a trader signed in at the stand-in, and a main
// window of its own that records what it is sent and, as the real one does, frees the blocks the
// messages carry.
#pragma once

#include "../account/AccountWindowEnv.h"
#include "message/CScrollMsgWnd.h"
#include "net/XImageManager.h"
#include "tests/support/ShellWindows.h"
#include "tools/broker/BrokerState.h"
#include "web/CDlgWebView.h"

namespace messagetest {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

// A loss-cashback notice: credited (type 0) or the limit reached (type 1), with the total so far.
inline Json::Value LossNotice(int type, const char* total) {
  Json::Value data;
  data["type"] = type;
  data["sendAmount"] = "3.50";
  data["totalCashBack"] = total;
  data["remainAmount"] = "58";
  data["rechargeAmount"] = "100";
  data["needRechargeAmount"] = "100";
  data["maxRemainAmount"] = "50";
  return data;
}

class MessageEnv : public accounttest::AccountWindowEnv {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    ReplaceMainWindow([this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) { return MainProc(h, msg, w, l); });
    RegisterMessageControls();
    // Pictures named by address (task icons) come from the stand-in through the image cache.
    std::filesystem::create_directories(folder_ / "images");
    XImageManager::GetInstance().Init((folder_ / "images").string() + "/", 2000, 1);
    SignInAs("demo", "demo1234");
    ClearMessages();
  }
  void TearDown() override {
    DestroyWebDialogs();
    XImageManager::GetInstance().Uninit();
    AccountWindowEnv::TearDown();
  }

  win::LRESULT MainProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (msg == WM_HTTP_RESPONSE) {
      XHttpClient::GetInstance().Process();
      if (onReply_) onReply_();
      return 0;
    }
    if (msg == WM_IMAGE_LOADED) {
      XImageManager::GetInstance().Process();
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
      case WM_OPEN_PAY_DIALOG:
        delete reinterpret_cast<Json::Value*>(w);
        delete reinterpret_cast<Json::Value*>(l);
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
    if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
    return win::DefWindowProc(h, msg, w, l);
  }

  // Opens a modeless host the way the main window does: an owned tool pop-up, initialised, shown.
  void OpenPopup(kit::SHostWnd& host) { driver_->Open(host, main_); }

  // Runs f on the stand-in's server state.
  void Server(const std::function<void(broker::BrokerState&)>& f) { broker_->WithApiState(f); }

  bool WasPosted(win::UINT msg) const {
    for (const auto& [m, w] : Posted())
      if (m == msg) return true;
    return false;
  }
  int PostedCount(win::UINT msg) const { return teststandin::CountOf(posted_, msg); }
  Step ClickId(kit::SHostWnd& host, int id) {
    return Do([this, &host, id] { driver_->Click(host.FindChildByID(id)); });
  }
};

}  // namespace messagetest
