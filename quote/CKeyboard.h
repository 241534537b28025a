// The keyboard search box: a text field with clear and search buttons, and under it the result
// pop-up (CKeyboardWizardDlg). Typed letters are kept in upper case; every change searches the
// catalogue again. Enter, Up and Down in the field work the pop-up's list.
//
// Threads: user-interface thread only. Created by the native-window host for a "realwnd" of
// class "XSearchWnd" (or by CreateBox), which destroys the window before deleting the object;
// the box owns its pop-up. Messages: WM_INITDIALOG, WM_KEYDOWN, 3197 (a character typed while
// the main window had the keyboard), 1039 (answers 1: the box keeps the characters typed in it).
#pragma once

#include <memory>

#include "platform/kit/SHostWnd.h"
#include "quote/ISearchPopupOwner.h"

class CGoodsManagerNew;
class CKeyboardWizardDlg;
class CUserDataMgr;

class CKeyboard : public kit::SHostWnd, public ISearchPopupOwner {
 public:
  // Null takes the program's catalogue and settings store.
  explicit CKeyboard(CGoodsManagerNew* catalog = nullptr, CUserDataMgr* users = nullptr);
  ~CKeyboard() override;

  // Creates the box as a child of parent and builds it (WM_INITDIALOG); null on failure.
  win::HWND CreateBox(win::HWND parent);

  CKeyboardWizardDlg& GetPopup() { return *popup_; }
  // ISearchPopupOwner.
  void PlacePopup() override;
  win::HWND GetBoxHwnd() override { return GetHwnd(); }
  void ShowClearButton(bool show) override;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

 private:
  void OnInitDialog();
  void OnTypedChar(wchar_t ch);
  void OnSearchButton();
  bool OnKeyDown(unsigned key);

  std::unique_ptr<CKeyboardWizardDlg> popup_;
};
