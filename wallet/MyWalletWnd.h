// The wallet window ("LAYOUT:XML_MYWALLET_WND"), in its least form: the trader's registration
// vouchers and deposit offers as the last voucher-list reply left them in the settings store,
// each with its amount, wording and validity, and a placeholder when there are none. "wnd_close"
// destroys it.
//
// User-interface thread only. One at a time: Open makes it (an owned tool pop-up, shown) or
// brings the open one to the front; the object deletes itself with its window. It follows the
// shell's broadcasts and ends itself when the trader signs out (3112).
#pragma once

#include "platform/kit/SHostWnd.h"

class MyWalletWnd : public kit::SHostWnd {
 public:
  // The open wallet window, or null.
  static MyWalletWnd* GetOpen();
  // Shows the open window again (it may have been hidden) or makes one over the main window.
  static MyWalletWnd* Open(win::HWND owner);
  static void CloseOpen();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;
  void OnLanguageChanged() override;

 private:
  MyWalletWnd();
  ~MyWalletWnd() override;
  void Fill();
};
