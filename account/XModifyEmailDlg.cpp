/*
 * Runs the dialog that binds, changes or verifies the account's e-mail address. mode_ selects one
 * of three pages when the dialog opens, and the verify page can lead on to the change page.
 * Buttons arrive in _HandleEvent and post a request, and the reply handler either ends the dialog
 * or starts the resend countdown, or shows the server's text in the one error label. UpdateButtons
 * goes by the visible page, so it has to run after ShowOnly. weak_ guards the callbacks.
 */
#include "account/XModifyEmailDlg.h"

#include <json/value.h>

#include "account/AccountShell.h"
#include "account/AccountUi.h"
#include "account/XModifyErrorDlg.h"
#include "base/AppServices.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Window.h"

using account_ui::EditText;
using account_ui::Enable;
using account_ui::Track;

XModifyEmailDlg::XModifyEmailDlg(int mode, int changeAllowed)
    : XDlg("LAYOUT:XML_MODIFY_EMAIL_DLG"), mode_(mode), changeAllowed_(changeAllowed) {}

// The pages reuse control names: "edit_email" is looked up on the bind and change pages,
// "email_number" on the change and verify pages. Searching inside one page keeps them apart, and a
// null page gives null.
kit::SWindow* XModifyEmailDlg::InPage(kit::SWindow* page, const char* name) const {
  return page ? page->FindChildByName(name) : nullptr;
}

// Hides the other pages in the same pass, so two are never left visible together; UpdateButtons
// relies on that.
void XModifyEmailDlg::ShowOnly(kit::SWindow* page) {
  for (kit::SWindow* p : {bindPage_, changePage_, verifyPage_})
    if (p) p->SetVisible(p == page, true);
}

void XModifyEmailDlg::OnInitDialog() {
  weak_ = std::make_shared<nbase::WeakFlag>();
  errLabel_ = FindChildByName("lb_err_text");
  bindPage_ = FindChildByName("bind_email");
  changePage_ = FindChildByName("modify_email");
  verifyPage_ = FindChildByName("verify_email");
  title_ = FindChildByName("wnd_title");
  // Page switching needs all three pages, so a layout that lacks one is left as it stands.
  bool pages = bindPage_ && changePage_ && verifyPage_;
  std::wstring email = kit::Utf8ToW(email_);
  // Modes 1, 2 and 3 open the bind, change and verify page. Another value changes neither page nor
  // title.
  if (mode_ == 1) {
    Track("25_4_2");
    if (pages && title_) {
      ShowOnly(bindPage_);
      title_->SetWindowText(L"1_43");
    }
  } else if (mode_ == 2) {
    Track("25_4_23");
    if (pages) {
      if (kit::SWindow* number = InPage(changePage_, "email_number")) {
        std::wstring text = account_ui::FormatText(L"1_58", {email});
        number->SetWindowText(text);
        number->SetToolTipText(text);
      }
      ShowOnly(changePage_);
      if (title_) title_->SetWindowText(L"1_55");
    }
  } else if (mode_ == 3) {
    Track("25_4_8");
    if (pages) {
      if (kit::SWindow* number = InPage(verifyPage_, "email_number")) {
        number->SetWindowText(email);
        number->SetToolTipText(email);
      }
      ShowOnly(verifyPage_);
      if (title_) title_->SetWindowText(L"1_52");
    }
  }
  if (errLabel_) errLabel_->SetVisible(false, true);
  UpdateButtons();
}

// Bind needs an address; change needs an address and a password of at least 6 characters, so
// "abcde" keeps "bt_modify" off and "abcdef" allows it. The verify page has no rule here, because
// its button follows the countdown and the replies.
void XModifyEmailDlg::UpdateButtons() {
  if (bindPage_ && bindPage_->IsVisible()) {
    Enable(FindChildByName("bt_bind"), !EditText(InPage(bindPage_, "edit_email")).empty());
  } else if (changePage_ && changePage_->IsVisible()) {
    Enable(FindChildByName("bt_modify"), !EditText(InPage(changePage_, "edit_email")).empty() &&
                                             account_ui::CharCount(EditText(InPage(changePage_, "edit_pwd"))) >= 6);
  }
}

void XModifyEmailDlg::OnBind() {
  Track("25_4_6");
  kit::SWindow* button = FindChildByName("bt_bind");
  kit::SWindow* edit = InPage(bindPage_, "edit_email");
  if (!bindPage_ || !button || !edit) return;
  // Turned off while the request runs, so a second click cannot send it twice. A later change in
  // the edit runs UpdateButtons, which can turn it on again.
  Enable(button, false);
  email_ = EditText(edit);
  Json::Value body(Json::objectValue);
  body["email"] = email_;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/bind/email", body, guard, [this](const XResponse& r) { OnBindReply(r); }, false);
}

void XModifyEmailDlg::OnChange() {
  kit::SWindow* edit = InPage(changePage_, "edit_email");
  kit::SWindow* pwd = InPage(changePage_, "edit_pwd");
  kit::SWindow* button = FindChildByName("bt_modify");
  if (!edit || !pwd || !button) return;
  Enable(button, false);
  email_ = EditText(edit);
  password_ = EditText(pwd);
  Json::Value body(Json::objectValue);
  body["email"] = email_;
  body["password"] = password_;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/update/email", body, guard, [this](const XResponse& r) { OnChangeReply(r); }, false);
}

void XModifyEmailDlg::SendVerifyMail() {
  kit::SWindow* link = FindChildByName("modify_btn");
  // The place for an error is taken at the press and handed to the reply handler by value; without
  // the link it is an empty rectangle.
  kit::CRect anchor = link ? link->GetWindowRect() : kit::CRect();
  if (sendsLeft_ > 0) {
    --sendsLeft_;
  } else if (kit::SWindow* button = FindChildByName("bt_verify"); button && errLabel_) {
    account_ui::ShowErrorBelow(errLabel_, anchor, 20, L"1_57");
    Enable(button, false);
  }
  Json::Value body(Json::objectValue);
  body["email"] = email_;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/bind/email/vali", body, guard,
      [this, anchor](const XResponse& r) { OnVerifyReply(r, anchor); }, false);
}

// Moves from the verify page to the change page within the same dialog. When changeAllowed_ is 0 a
// notice is shown instead and the verify page stays. The address line is filled here because
// OnInitDialog fills it on the change page only in mode 2.
void XModifyEmailDlg::OnGoToChange() {
  Track("25_4_10");
  if (changeAllowed_ == 0) {
    XModifyErrorDlg notice(L"3_94", L"1_62", account_ui::FormatText(L"1_58", {kit::Utf8ToW(email_)}));
    notice.DoModal(AppServices::GetMainHwnd());
    return;
  }
  if (!bindPage_ || !changePage_ || !verifyPage_ || !title_) return;
  if (kit::SWindow* number = InPage(changePage_, "email_number"))
    number->SetWindowText(account_ui::FormatText(L"1_58", {kit::Utf8ToW(email_)}));
  ShowOnly(changePage_);
  title_->SetWindowText(L"1_55");
  UpdateButtons();
}

// Marks the field concerned, if there is one, and shows the text below it. The button stays off
// until an edit changes and UpdateButtons judges the fields again, so the same refused values are
// not simply sent once more.
void XModifyEmailDlg::ShowRefusal(kit::SWindow* edit, kit::SWindow* button, const std::string& text) {
  if (edit) account_ui::MarkEditError(edit);
  if (!errLabel_ || !button) return;
  Enable(button, false);
  // A refusal that concerns no field goes under the button that was pressed, never nowhere.
  kit::CRect rect = (edit ? edit : button)->GetWindowRect();
  account_ui::ShowErrorBelow(errLabel_, rect, 20, kit::Utf8ToW(text));
}

void XModifyEmailDlg::OnBindReply(const XResponse& reply) {
  if (reply.IsSuccess()) {
    if (errLabel_) errLabel_->SetVisible(false, true);
    account_ui::AnnounceUserInfoChanged();
    EndDialog(1);
    return;
  }
  int code = reply.GetErrorCode();
  // These four codes put the text under "edit_email" and mark it. Any other code passes null, and
  // the text goes under "bt_bind".
  bool aboutAddress = code == 10041 || code == 10035 || code == 10201 || code == 10052;
  ShowRefusal(aboutAddress ? InPage(bindPage_, "edit_email") : nullptr, FindChildByName("bt_bind"),
              reply.GetErrorInfo());
}

void XModifyEmailDlg::OnChangeReply(const XResponse& reply) {
  if (reply.IsSuccess()) {
    if (errLabel_) errLabel_->SetVisible(false, true);
    account_ui::AnnounceUserInfoChanged();
    EndDialog(1);
    account_ui::ShowTips("skin_icon_success", L"", L"1_61");
    return;
  }
  int code = reply.GetErrorCode();
  kit::SWindow* edit = nullptr;
  // The same four codes point to the address, and 20002 points to the password edit. For the rest
  // edit stays null and the text goes under "bt_modify".
  if (code == 10041 || code == 10035 || code == 10201 || code == 10052) edit = InPage(changePage_, "edit_email");
  else if (code == 20002) edit = InPage(changePage_, "edit_pwd");
  ShowRefusal(edit, FindChildByName("bt_modify"), reply.GetErrorInfo());
}

void XModifyEmailDlg::OnVerifyReply(const XResponse& reply, const kit::CRect& anchor) {
  kit::SWindow* button = FindChildByName("bt_verify");
  if (reply.IsSuccess()) {
    if (errLabel_) errLabel_->SetVisible(false, true);
    // The countdown must be started before the redraw, which asks whether it is running and would
    // otherwise enable the button. Redrawing now shows the label without waiting for the first
    // tick.
    countdown_.Start(m_hWnd);
    RedrawVerifyButton();
    return;
  }
  if (!errLabel_ || !button) return;
  Enable(button, false);
  // The label is made wider than the link it stands under. For a link from 100 to 160 with its
  // bottom at 200, it covers 100 to 390 across and 204 to 254 down.
  account_ui::PlaceLabel(errLabel_, kit::CRect(anchor.left, anchor.bottom + 4, anchor.right + 230, anchor.bottom + 54));
  errLabel_->SetWindowText(kit::Utf8ToW(reply.GetErrorInfo()));
}

// Called after a successful send and on the countdown's ticks. The button is disabled with the
// countdown's label while it runs, and gets its normal text back and is enabled once it has ended.
void XModifyEmailDlg::RedrawVerifyButton() {
  kit::SWindow* button = FindChildByName("bt_verify");
  if (!button) return;
  if (countdown_.Running()) {
    button->SetWindowText(countdown_.Label());
    Enable(button, false);
  } else {
    button->SetWindowText(L"5_104");
    Enable(button, true);
  }
}

bool XModifyEmailDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  result = 0;
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return true;
  }
  // countdown_ decides by the timer id whether the tick is its own; other timers fall through
  // unhandled.
  if (msg == win::WM_TIMER && countdown_.OnTimer(m_hWnd, wp)) {
    RedrawVerifyButton();
    return true;
  }
  return false;
}

bool XModifyEmailDlg::_HandleEvent(kit::EventArgs* evt) {
  const std::string& name = evt->nameFrom;
  kit::SWindow* sender = evt->sender;
  if (evt->id == kit::EVT_RE_NOTIFY) {
    if (static_cast<kit::EventRENotify*>(evt)->iNotify != kit::EN_CHANGE) return false;
    // Both pages name their address edit "edit_email", so the name does not say which page
    // changed. UpdateButtons finds that out from the visible page.
    if (name == "edit_email") Track("25_4_5");
    else if (name == "edit_pwd") Track("25_4_18");
    else return false;
    UpdateButtons();
    return true;
  }
  if ((evt->id == kit::EVT_SETFOCUS || evt->id == kit::EVT_KILLFOCUS) && (name == "edit_email" || name == "edit_pwd")) {
    account_ui::OnProfileEditFocus(sender, evt->id == kit::EVT_SETFOCUS, errLabel_);
    // Returns false so that the focus event is not reported as consumed.
    return false;
  }
  if (evt->id != kit::EVT_CMD) return XDlg::_HandleEvent(evt);
  // This control is recognised by its id, not its name. It ends the dialog with 8, as "bt_cancel"
  // does, which the caller can tell from the 1 of a completed bind or change.
  if (evt->idFrom == 1) {
    Track("25_4_3");
    EndDialog(8);
  } else if (name == "bt_bind") {
    OnBind();
  } else if (name == "bt_modify") {
    OnChange();
  } else if (name == "bt_verify") {
    Track("25_4_11");
    SendVerifyMail();
  } else if (name == "modify_btn") {
    OnGoToChange();
  } else if (name == "bt_cancel") {
    Track("25_4_4");
    EndDialog(8);
  } else if (name == "bt_clear") {
    account_ui::ClearParentEdit(sender);
  } else if (name == "ck_show_pwd") {
    account_ui::ToggleParentPassword(sender);
  } else {
    return XDlg::_HandleEvent(evt);
  }
  return true;
}
