// The novice offers the main window runs modally after the voucher-list reply: the voucher dialog
// ("LAYOUT:XML_NOVICE_QUAN_DLG", up to four trial vouchers with a "use" button each, ids 701 to
// 704) and the gift dialog ("LAYOUT:XML_NOVICE_GIFT_DLG", up to three deposit packages; 701 opens
// the first package's in-app page, 702 is "later", 703 pays the third package). Both read their
// lists from the settings store; every button ends the dialog with 8 and then tells the program:
// 3144 broadcast (use a trial voucher), 3142 / 3173 / 4074 sent to the main window, and 3177 (the
// novice gift has been dealt with) posted to it.
//
// User-interface thread only; made on the stack and run modally by the main window.
#pragma once

#include "ctrls/XDlg.h"

class XNoviceQuanDlg : public XDlg {
 public:
  XNoviceQuanDlg();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnUse(int id);
  void OnCloseButton();
};

class XNoviceGiftDlg : public XDlg {
 public:
  XNoviceGiftDlg();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnButton(int id);
  void OnCloseButton();
};
