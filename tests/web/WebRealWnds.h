#pragma once
// What the program's native-window host does for the web window classes, for the tests.

#include "platform/kit/controls/SRealWnd.h"
#include "platform/win/Message.h"
#include "web/XWebView.h"

namespace web::test {

class WebRealWnds : public kit::IRealWndHandler {
 public:
  win::HWND OnRealWndCreate(kit::SRealWnd* wnd) override { return CreateWebRealWnd(wnd); }
  bool OnRealWndInit(kit::SRealWnd* wnd) override {
    win::SendMessage(wnd->GetRealHwnd(false), win::WM_INITDIALOG, 0, 0);
    return true;
  }
  void OnRealWndDestroy(kit::SRealWnd* wnd) override { wnd->SetData(nullptr); }
};

}  // namespace web::test
