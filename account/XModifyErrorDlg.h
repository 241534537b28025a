// The notice shown in place of a change dialog when the server does not allow changing the bound
// e-mail address or phone number: a title, a tip, a message and a button that asks the main
// window for its help page (WM_OPEN_HELP_PAGE). Result 1 after that button, 8 when closed.
//
// Run modally by the user information window and the e-mail dialog. User-interface thread only.
#pragma once

#include <string>

#include "ctrls/XDlg.h"

class XModifyErrorDlg : public XDlg {
 public:
  // Texts are text ids or texts already formatted.
  XModifyErrorDlg(std::wstring title, std::wstring tip, std::wstring message);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  std::wstring title_;
  std::wstring tip_;
  std::wstring message_;
};
