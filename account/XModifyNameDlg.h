// The nickname dialog: the user types a new nickname (1 to 30 characters) and saves it on the
// server. Result 1 after a successful change (WM_USER_INFO_CHANGED posted to the main window
// and broadcast), 8 when closed. A refusal shows the server's text and keeps the dialog open.
//
// Run modally by the user information window and by the main window's "updateNick" link.
// User-interface thread only; late replies are dropped once the dialog is gone.
#pragma once

#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "ctrls/XDlg.h"

class XResponse;

class XModifyNameDlg : public XDlg {
 public:
  XModifyNameDlg();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnNameChanged(int code);
  void OnSave();
  void OnSaveReply(const XResponse& reply);

  std::shared_ptr<nbase::WeakFlag> weak_ = std::make_shared<nbase::WeakFlag>();
  std::string nickname_;
  kit::SWindow* errLabel_ = nullptr;
};
