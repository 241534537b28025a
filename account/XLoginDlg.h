// The sign-in dialog: sign-in by account name or by phone number with its area code, the
// provider (Google, Facebook) web sign-in, the password-reset page, and the registration pages
// (by e-mail, or by phone with an SMS code). It is itself the adapter of its area-code
// drop-down.
//
// The main window runs it modally on WM_SHOW_LOGIN_DIALOG: result 1 after a successful sign-in
// or registration (the account is stored, WM_LOGIN_CHANGED posted to the main window), 2 when
// the user closed it. Requests run on the API client's pool; their replies come back through
// the dialog's modal loop and are dropped once the dialog is gone. Nothing is stored when a
// sign-in fails; errors show in the one label "lb_err_text" under the field concerned.
//
// User-interface thread only. Created on the caller's stack; destroyed after DoModal returns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/AccountSession.h"
#include "account/CodeCountdown.h"
#include "account/XAreaCodeAdapterBase.h"
#include "net/WeakFlag.h"
#include "ctrls/XDlg.h"

class XResponse;

class XLoginDlg : public XDlg, public XAreaCodeAdapterBase {
 public:
  XLoginDlg();

  // A text shown under the password when the dialog opens (why the user must sign in again).
  void SetNotice(const std::wstring& notice) { notice_ = notice; }
  // The telephone code used by the phone sign-in and the phone registration (digits).
  const std::string& SelectedAreaCode() const { return areaCode_; }

  // The area-code rows of the drop-down.
  int getCount() override { return static_cast<int>(dropList_.size()); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  std::string GetColumnName(int column) const override { return AreaCodeColumnName(column); }
  void Filter(const std::wstring& text) override;
  void OnItemSelected(int row) override;
  int GetSelectedIndex() override { return AreaCodeRowOf(dropList_, areaCode_); }

  win::BOOL PreTranslateMessage(win::MSG* msg) override;
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnInitDialog();
  void SubscribeEdit(kit::SWindow* edit, int role);
  void OnProviderList(const XResponse& reply);

  void SignIn();
  void OnSignInReply(const XResponse& reply, const SignInForm& form, int way);
  // Stores the account of a successful reply and ends the dialog; false (error shown) when
  // the record cannot be read.
  bool OnSignInSucceeded(const std::string& replyText, const SignInForm& form, bool newUser);
  void WebSignIn(int loginType);
  void SelectWay(int way);
  void ShowRegistration();
  void ShowSignIn();
  void SelectRegWay(bool email);
  void UpdateButtons();
  void OnAccountChanged(kit::SWindow* edit);
  void OnRegPhoneChanged();
  void OnPhonePasswordChanged();

  void RequestSmsCode();
  void UpdateCodeButton();
  void RegisterByEmail();
  void RegisterByPhone();
  void Register(const std::string& username, const std::string& password, const std::string& areaCode,
                const std::string& code);

  // The error label under the anchor (host coordinates): text, alignment, top offset, height.
  void ShowError(const std::wstring& text, const kit::CRect& anchor, const char* align, int topOffset, int height);
  void HideError();
  // The notice in the error label under "lb_pwd", as high as its lines, the rows under it moved
  // down when it needs more than its strip.
  void ShowNotice();
  void ShowAreaCode();
  kit::SWindow* AreaBox(const char* page) const;
  kit::SWindow* Find(const char* name) const { return FindChildByName(name); }
  kit::SWindow* FindIn(const char* page, const char* name) const;
  bool PageVisible(const char* name) const;

  std::shared_ptr<nbase::WeakFlag> weak_ = std::make_shared<nbase::WeakFlag>();
  kit::SWindow* errLabel_ = nullptr;
  kit::SWindow* loginPage_ = nullptr;
  kit::SWindow* regPage_ = nullptr;
  kit::SWindow* codeEdit_ = nullptr;
  CodeCountdown countdown_{59};
  std::string accountText_;
  std::string passwordText_;
  std::string codeText_;
  bool codeRequested_ = false;
  std::wstring notice_;
  std::wstring codePhone_;
  std::string areaCode_;
  std::vector<AreaCodeItem> dropList_;
  std::string googleLink_;
  std::string facebookLink_;
  bool busy_ = false;
};
