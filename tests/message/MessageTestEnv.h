// The message windows under test: the demo trader signed in over the account windows' set-up
// (see SignedInWindowEnv), with the program's own layout tags and pictures from the stand-in
// through the image cache.
#pragma once

#include "message/CScrollMsgWnd.h"
#include "net/XImageManager.h"
#include "tests/account/SignedInWindowEnv.h"

namespace messagetest {

using Msgs = teststandin::Messages;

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

class MessageEnv : public teststandin::SignedInWindowEnv {
 protected:
  void PrepareWindows() override {
    RegisterMessageControls();
    // Pictures named by address (task icons) come from the stand-in through the image cache.
    std::filesystem::create_directories(folder_ / "images");
    XImageManager::GetInstance().Init((folder_ / "images").string() + "/", 2000, 1);
  }
  void ReleaseWindows() override { XImageManager::GetInstance().Uninit(); }
  bool Answer(win::UINT msg, win::WPARAM, win::LPARAM) override {
    if (msg != WM_IMAGE_LOADED) return false;
    XImageManager::GetInstance().Process();
    return true;
  }

  // Opens a modeless host the way the main window does: an owned tool pop-up, initialised, shown.
  void OpenPopup(kit::SHostWnd& host) { driver_->Open(host, main_); }

  bool WasPosted(win::UINT msg) const {
    for (const auto& [m, w] : Posted())
      if (m == msg) return true;
    return false;
  }
  Step ClickId(kit::SHostWnd& host, int id) {
    return Do([this, &host, id] { driver_->Click(host.FindChildByID(id)); });
  }
};

}  // namespace messagetest
