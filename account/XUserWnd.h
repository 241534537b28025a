// The account pop-up of the main window: who is signed in (nickname, account number, e-mail,
// phone, experience, status, VIP state, avatar), copying the account number, signing out, and the
// one place the profile dialogs (e-mail, nickname, phone, avatar) open from.
//
// The main window creates one each time it is wanted (Open) and keeps no pointer: the window
// closes itself when it loses the keyboard (unless one of its dialogs runs; it takes the keyboard
// back when the dialog ends) and deletes itself when its native window is gone. It shows the cached account record ("expInfo") at once and the
// fresh one when the reply comes, and asks again on WM_USER_INFO_CHANGED.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class SGuild;
class XResponse;

class XUserWnd : public kit::SHostWnd {
 public:
  XUserWnd();

  // Creates the pop-up owned by owner, initialises it and shows it with its top-left corner at
  // (x, y) in screen coordinates. Null when the window cannot be made.
  static XUserWnd* Open(win::HWND owner, int x, int y);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;
  void OnFinalMessage(win::HWND hwnd) override;

  // Reads an account record (the "data" of "/api/user/account/point/select") and shows it.
  void ParseUserInfo(const XResponse& reply);
  bool IsDialogRunning() const { return dialogRunning_; }

 private:
  void OnInitDialog();
  void RequestUserInfo();
  void SetAvatar(const std::string& url);
  void UpdateView();
  void FitHeight();
  void OnStatusClick();
  void OnVipClick();
  void OnVerifyEmailClick();
  void OnNameClick();
  void OnEmailClick();
  void OnPhoneClick();
  void OnAvatarClick();
  void OnCopyAccountClick();
  void OnLogout();
  void OnKillFocus();
  void OnShowAccountGuide();
  void OnGuideNext();
  SGuild* FindGuide() const;
  // Runs a profile dialog with this window disabled and kept open.
  template <class Fn>
  void RunDialog(Fn&& run);

  std::shared_ptr<nbase::WeakFlag> weak_ = std::make_shared<nbase::WeakFlag>();
  std::wstring accountNum_;
  std::wstring telCode_;
  std::wstring mobile_;
  std::wstring avatarW_;
  std::wstring email_;
  std::wstring nickname_;
  std::wstring experience_;
  std::string avatarUrl_;
  int32_t vipStatus_ = 0;
  int64_t vipExpiry_ = 0;
  int32_t status_ = 0;
  int32_t vipLevel_ = 0;
  int32_t emailActive_ = -1;
  int32_t emailModify_ = -1;
  int32_t mobileModify_ = -1;
  bool dialogRunning_ = false;
};
