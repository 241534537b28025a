// The preferences dialog: theme (white or black), rise/fall colours, what closing the main window
// does (hide to the tray or quit), the order confirmations and the interface language. Every
// control takes effect when clicked; there is no OK or Cancel. The five choices are per-user
// settings ("dravik_skin", "rise_fall_color", "close_to_tray", "creat_oder",
// "quick_creat_oder"); the language goes to the main window as WM_SET_LANGUAGE.
//
// The main window runs it modally from its "btn_setting". It is registered for the shell's
// broadcasts while open and reloads on WM_ORDER_CONFIRM_CHANGED. User-interface thread only.
#pragma once

#include "ctrls/XDlg.h"

namespace kit {
class SComboBox;
}

class XSettingWnd : public XDlg {
 public:
  XSettingWnd();

  // Shows the stored choices; nothing when the window does not exist.
  void LoadSettings();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnInitDialog();
  void ApplySkin();
  void ApplyRiseFall();
  void SaveCloseMode();
  void SaveOrderConfirm();
  void OnLanguageSel();
  bool Checked(const char* name) const;

  kit::SComboBox* language_ = nullptr;
  bool loading_ = false;
};
