// The deposit box ("LAYOUT:XML_MSG_BOX_DEPOSIT"), in its least form: in mode 1 it carries the
// title "5_100" and a body text ("3_87" unless SetContent gave one); its button "btn_ok" hands the
// trader to the deposit page (3126 to the main window, wParam 0) and ends the box with 1. The
// deposit promotion itself (offer, bonus, countdown) is not asked for here.
//
// User-interface thread only; made, filled and run modally by the main window.
#pragma once

#include <string>

#include "ctrls/XDlg.h"

class XMsgBoxDeposit : public XDlg {
 public:
  explicit XMsgBoxDeposit(int mode);

  // Before the box runs.
  void SetContent(const std::wstring& text) { content_ = text; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnConfirm();

  int mode_;
  std::wstring content_ = L"3_87";
};
