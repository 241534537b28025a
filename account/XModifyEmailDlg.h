// The e-mail dialog: binds an address to the account (mode 1), changes the bound address with the
// account password (mode 2), or has the server send a verification mail (mode 3, with a 59 s
// resend countdown and at most five sends shown as allowed). A successful bind or change posts and
// broadcasts WM_USER_INFO_CHANGED and ends the dialog with 1; 8 when closed. Refusals show the
// server's text under the field concerned (under the pressed button for other refusals).
//
// Run modally by the user information window and the main window's "binAccount" link.
// User-interface thread only; late replies are dropped once the dialog is gone.
#pragma once

#include <memory>
#include <string>

#include "account/CodeCountdown.h"
#include "net/WeakFlag.h"
#include "ctrls/XDlg.h"

class XResponse;

class XModifyEmailDlg : public XDlg {
 public:
  // mode: 1 bind, 2 change, 3 verify. changeAllowed: the account's "emailModify" (0: no change).
  XModifyEmailDlg(int mode, int changeAllowed);
  void SetEmail(const std::string& email) { email_ = email; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnInitDialog();
  void ShowOnly(kit::SWindow* page);
  void UpdateButtons();
  void OnBind();
  void OnChange();
  void SendVerifyMail();
  void OnGoToChange();
  void OnBindReply(const XResponse& reply);
  void OnChangeReply(const XResponse& reply);
  void OnVerifyReply(const XResponse& reply, const kit::CRect& anchor);
  void RedrawVerifyButton();
  // Shows a refusal: the edit concerned is marked (when given), the text goes under it, else
  // under the pressed button, which stays disabled until the user edits again.
  void ShowRefusal(kit::SWindow* edit, kit::SWindow* button, const std::string& text);
  kit::SWindow* InPage(kit::SWindow* page, const char* name) const;

  std::shared_ptr<nbase::WeakFlag> weak_ = std::make_shared<nbase::WeakFlag>();
  int mode_;
  std::string email_;
  std::string password_;
  kit::SWindow* bindPage_ = nullptr;
  kit::SWindow* changePage_ = nullptr;
  kit::SWindow* verifyPage_ = nullptr;
  kit::SWindow* errLabel_ = nullptr;
  kit::SWindow* title_ = nullptr;
  CodeCountdown countdown_;
  int changeAllowed_;
  int sendsLeft_ = 5;
};
