/*
 * Runs the bind and the change page of one layout, showing the page that mode_ selects. Typing
 * leads to UpdateButtons, which decides what may be pressed. A send button goes through OnSendCode
 * and SendSmsCode to OnSmsCodeReply, which starts the countdown; WM_TIMER then drives
 * RedrawSendButtons until it ends. The bind and change requests end in one common reply handler,
 * OnChangeReply. Both pages share areaCode_, mobile_, the countdown and the error label, so a
 * value set from one page replaces that of the other.
 */
#include "account/XModifyPhoneDlg.h"

#include <json/value.h>

#include "account/AccountShell.h"
#include "account/AccountUi.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Window.h"

using account_ui::EditText;
using account_ui::Enable;
using account_ui::Track;

XModifyPhoneDlg::XModifyPhoneDlg(int mode) : XDlg("LAYOUT:XML_MODIFY_PHONE_DLG"), mode_(mode) {}


// Passing a null page gives null, so callers need to test only the control they asked for.
kit::SWindow* XModifyPhoneDlg::InPage(kit::SWindow* page, const char* name) const {
  return page ? page->FindChildByName(name) : nullptr;
}

void XModifyPhoneDlg::OnInitDialog() {
  weak_ = std::make_shared<nbase::WeakFlag>();
  areaCodes_ = CUserDataMgr::GetInstance().GetAreaCodes();
  errLabel_ = FindChildByName("lb_err_text");
  bindPage_ = FindChildByName("bind_phone");
  changePage_ = FindChildByName("modify_phone");
  title_ = FindChildByName("wnd_title");
  // The first entry of the list becomes the preselected area code. This has to come before the
  // mode 2 text below, which puts areaCode_ in front of the number.
  if (!areaCodes_.empty()) {
    areaCode_ = areaCodes_.front().telCode;
    ShowAreaCode();
  }
  bool pages = bindPage_ && changePage_ && title_;
  if (mode_ == 1) {
    Track("25_5_2");
    if (pages) {
      bindPage_->SetVisible(true, true);
      changePage_->SetVisible(false, true);
      title_->SetWindowText(L"1_64");
    }
  } else if (mode_ == 2) {
    Track("25_5_23");
    if (pages) {
      // Shows the number given through SetPhone, which must therefore be called before the dialog
      // is initialised. With area code "1" and number "555", the text inserted into 1_69 is
      // "(+1)555".
      if (kit::SWindow* number = InPage(changePage_, "phone_number")) {
        std::wstring text =
            account_ui::FormatText(L"1_69", {L"(+" + kit::Utf8ToW(areaCode_) + L")" + kit::Utf8ToW(mobile_)});
        number->SetWindowText(text);
        number->SetToolTipText(text);
      }
      bindPage_->SetVisible(false, true);
      changePage_->SetVisible(true, true);
      title_->SetWindowText(L"1_68");
    }
  }
  if (errLabel_) errLabel_->SetVisible(false, true);
  UpdateButtons();
}

// Writes the code to both pages or, if either box is missing, to neither, so the two never show
// different codes through this method.
void XModifyPhoneDlg::ShowAreaCode() {
  kit::SWindow* bindBox = InPage(bindPage_, "cb_area_code");
  kit::SWindow* changeBox = InPage(changePage_, "cb_area_code");
  if (!bindBox || !changeBox) return;
  bindBox->SetWindowText(AreaCodeText(areaCode_));
  changeBox->SetWindowText(AreaCodeText(areaCode_));
}

void XModifyPhoneDlg::UpdateButtons() {
  if (!bindPage_ || !changePage_) return;
  // While the resend countdown runs the send buttons stay disabled, whatever is typed.
  bool mayResend = !countdown_.Running();
  // Only the visible page is evaluated. On the bind page, a number with the code "123" leaves
  // bt_bind disabled, and "1234" enables it. The change page also wants a password of at least 6
  // characters. The countdown holds back only the send button, so a code can be submitted while it
  // runs.
  if (Visible(bindPage_)) {
    kit::SWindow* send = FindChildByName("send_bind");
    kit::SWindow* bind = FindChildByName("bt_bind");
    if (!send || !bind) return;
    bool phone = !EditText(InPage(bindPage_, "edit_phone")).empty();
    Enable(send, phone && mayResend);
    Enable(bind, phone && account_ui::CharCount(EditText(InPage(bindPage_, "edit_verify"))) >= 4);
  } else if (Visible(changePage_)) {
    kit::SWindow* send = FindChildByName("send_modify");
    kit::SWindow* change = FindChildByName("bt_modify");
    if (!send || !change) return;
    bool phone = !EditText(InPage(changePage_, "edit_phone")).empty();
    Enable(send, phone && mayResend);
    Enable(change, phone && account_ui::CharCount(EditText(InPage(changePage_, "edit_verify"))) >= 4 &&
                       account_ui::CharCount(EditText(InPage(changePage_, "edit_pwd"))) >= 6);
  }
}

void XModifyPhoneDlg::OnSendCode(bool bind) {
  if (!bind) Track("25_5_9");
  kit::SWindow* page = bind ? bindPage_ : changePage_;
  kit::SWindow* send = FindChildByName(bind ? "send_bind" : "send_modify");
  kit::SWindow* phone = InPage(page, "edit_phone");
  // The area code box is only checked for presence here; the value sent is areaCode_, not the text
  // in the box.
  if (!InPage(page, "cb_area_code") || !phone || !send) return;
  // Disabled before the request goes out. The reply then either starts the countdown or enables
  // the button again.
  Enable(send, false);
  mobile_ = EditText(phone);
  smsType_ = bind ? "1" : "2";
  SendSmsCode();
}

void XModifyPhoneDlg::SendSmsCode() {
  Json::Value body(Json::objectValue);
  body["mobile"] = mobile_;
  body["telCode"] = areaCode_;
  body["type"] = smsType_;
  // The type is copied into the callback so that the reply is matched to the page that asked, even
  // if smsType_ has been set anew by then.
  std::string type = smsType_;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/smscode", body, guard, [this, type](const XResponse& r) { OnSmsCodeReply(r, type); }, false);
}

void XModifyPhoneDlg::OnBind() {
  kit::SWindow* phone = InPage(bindPage_, "edit_phone");
  kit::SWindow* code = InPage(bindPage_, "edit_verify");
  if (!InPage(bindPage_, "cb_area_code") || !phone || !code) return;
  // Read again from the edit, so the number submitted is the one now in the field, whatever
  // mobile_ held since the code was requested.
  mobile_ = EditText(phone);
  smsCode_ = EditText(code);
  Json::Value body(Json::objectValue);
  body["mobile"] = mobile_;
  body["telCode"] = areaCode_;
  body["code"] = smsCode_;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/bind/phone", body, guard, [this](const XResponse& r) { OnBindReply(r); }, false);
}

void XModifyPhoneDlg::OnChange() {
  kit::SWindow* phone = InPage(changePage_, "edit_phone");
  kit::SWindow* code = InPage(changePage_, "edit_verify");
  kit::SWindow* pwd = InPage(changePage_, "edit_pwd");
  kit::SWindow* button = FindChildByName("bt_modify");
  if (!InPage(changePage_, "cb_area_code") || !phone || !code || !pwd || !button) return;
  // Comes after the control checks, because an early return past this point would leave the button
  // disabled with no request under way.
  Enable(button, false);
  mobile_ = EditText(phone);
  smsCode_ = EditText(code);
  password_ = EditText(pwd);
  Json::Value body(Json::objectValue);
  body["mobile"] = mobile_;
  body["telCode"] = areaCode_;
  body["code"] = smsCode_;
  body["password"] = password_;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/update/phone", body, guard, [this](const XResponse& r) { OnChangeReply(r, true); }, false);
}

// Only places the text; marking the edit is left to the caller. The button is required even when
// an edit is given, and without it or the label nothing is shown.
void XModifyPhoneDlg::ShowRefusal(kit::SWindow* edit, kit::SWindow* button, const std::string& text) {
  if (!errLabel_ || !button) return;
  kit::CRect rect = (edit ? edit : button)->GetWindowRect();
  account_ui::ShowErrorBelow(errLabel_, rect, 20, kit::Utf8ToW(text));
}

void XModifyPhoneDlg::OnSmsCodeReply(const XResponse& reply, const std::string& type) {
  kit::SWindow* page = type == "1" ? bindPage_ : changePage_;
  if (reply.IsSuccess()) {
    // The countdown must be started before the redraw, since RedrawSendButtons chooses between the
    // remaining time and the normal caption by asking whether it is running.
    countdown_.Start(m_hWnd);
    RedrawSendButtons();
    Enable(FindChildByName(type == "1" ? "send_bind" : "send_modify"), false);
    if (errLabel_) errLabel_->SetVisible(false, true);
    return;
  }
  int code = reply.GetErrorCode();
  kit::SWindow* edit = nullptr;
  // These codes are put down to the phone field and 10202 to the code field. Any other code leaves
  // edit null, so the text lands under the send button that was pressed.
  if (code == 10026 || code == 10006 || code == 10052 || code == 10200) {
    edit = InPage(page, "edit_phone");
    account_ui::MarkEditError(edit);
  } else if (code == 10202) {
    edit = InPage(page, "edit_verify");
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(true);
  }
  kit::SWindow* bindSend = FindChildByName("send_bind");
  kit::SWindow* changeSend = FindChildByName("send_modify");
  if (!errLabel_ || !bindSend || !changeSend) return;
  Enable(bindSend, true);
  Enable(changeSend, true);
  ShowRefusal(edit, type == "1" ? bindSend : changeSend, reply.GetErrorInfo());
}

void XModifyPhoneDlg::OnBindReply(const XResponse& reply) { OnChangeReply(reply, false); }

// Handles the reply of both requests; change selects the page, the button and whether a tip
// follows success.
void XModifyPhoneDlg::OnChangeReply(const XResponse& reply, bool change) {
  if (reply.IsSuccess()) {
    if (errLabel_) errLabel_->SetVisible(false, true);
    account_ui::AnnounceUserInfoChanged();
    EndDialog(1);
    // The tip is shown for a change only, and showTips is tested first because the shell may not
    // have set it.
    if (change && AccountShell::Get().showTips) AccountShell::Get().showTips("skin_icon_success", L"", L"1_72");
    return;
  }
  kit::SWindow* page = change ? changePage_ : bindPage_;
  int code = reply.GetErrorCode();
  kit::SWindow* edit = nullptr;
  if (code == 10026 || code == 10006 || code == 10052 || code == 10200) {
    edit = InPage(page, "edit_phone");
    account_ui::MarkEditError(edit);
  } else if (code == 10037 || code == 10036) {
    edit = InPage(page, "edit_verify");
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(true);
  } else if (change && code == 20002) {
    edit = InPage(page, "edit_pwd");
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(true);
  }
  kit::SWindow* button = FindChildByName(change ? "bt_modify" : "bt_bind");
  if (!errLabel_ || !button) return;
  // The button stays disabled after a refusal until an edit changes: that notification reaches
  // UpdateButtons, which enables it again if the fields are long enough.
  Enable(button, false);
  ShowRefusal(edit, button, reply.GetErrorInfo());
}

void XModifyPhoneDlg::RedrawSendButtons() {
  kit::SWindow* bindSend = FindChildByName("send_bind");
  kit::SWindow* changeSend = FindChildByName("send_modify");
  if (!bindSend || !changeSend) return;
  // While time remains, only the captions change, on both pages alike; the disabled state is left
  // alone.
  if (countdown_.Running()) {
    bindSend->SetWindowText(countdown_.Label());
    changeSend->SetWindowText(countdown_.Label());
    return;
  }
  bindSend->SetWindowText(L"1_18");
  changeSend->SetWindowText(L"1_18");
  // Both buttons are enabled first and UpdateButtons runs last, so that it can disable the visible
  // page's button again when its phone field is empty.
  Enable(bindSend, true);
  Enable(changeSend, true);
  UpdateButtons();
}

void XModifyPhoneDlg::Filter(const std::wstring& text) {
  Track("25_5_7");
  // Filtering starts from the full list each time, not from the previous result, so shortening the
  // text brings entries back.
  areaCodes_ = FilterAreaCodes(CUserDataMgr::GetInstance().GetAreaCodes(), text, AreaCodeMatch::ExactNames);
  notifyDataSetChanged();
}

void XModifyPhoneDlg::OnItemSelected(int row) {
  Track("25_5_6");
  // The row counts within the filtered list, so it is valid only until the next Filter. With two
  // entries left, rows 0 and 1 select; row 2 or -1 keeps the current code, and ShowAreaCode writes
  // that code back into the boxes.
  if (row >= 0 && row < static_cast<int>(areaCodes_.size())) areaCode_ = areaCodes_[row].telCode;
  ShowAreaCode();
}

bool XModifyPhoneDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  result = 0;
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return true;
  }
  // Timer messages that the countdown does not claim are reported as unhandled.
  if (msg == win::WM_TIMER && countdown_.OnTimer(m_hWnd, wp)) {
    RedrawSendButtons();
    return true;
  }
  return false;
}

bool XModifyPhoneDlg::_HandleEvent(kit::EventArgs* evt) {
  const std::string& name = evt->nameFrom;
  kit::SWindow* sender = evt->sender;
  if (evt->id == kit::EVT_RE_NOTIFY) {
    // Rich edit notifications other than a text change are passed over before any tracking or
    // button update.
    if (static_cast<kit::EventRENotify*>(evt)->iNotify != kit::EN_CHANGE) return false;
    if (name == "edit_phone") Track("25_5_8");
    else if (name == "edit_verify") Track("25_5_10");
    else if (name == "edit_pwd") Track("25_5_22");
    else return false;
    UpdateButtons();
    return true;
  }
  if ((evt->id == kit::EVT_SETFOCUS || evt->id == kit::EVT_KILLFOCUS) &&
      (name == "edit_phone" || name == "edit_verify" || name == "edit_pwd")) {
    // Focus changes update the edit and the error label, yet the event is still returned as
    // unhandled.
    account_ui::OnProfileEditFocus(sender, evt->id == kit::EVT_SETFOCUS, errLabel_);
    return false;
  }
  if (evt->id != kit::EVT_CMD) return XDlg::_HandleEvent(evt);
  // Command id 1 closes with 8 just as bt_cancel does, but is also tracked. It is tested before
  // the names, so it wins whatever the sender is called.
  if (evt->idFrom == 1) {
    Track("25_5_3");
    EndDialog(8);
  } else if (name == "bt_modify") {
    OnChange();
  } else if (name == "bt_bind") {
    OnBind();
  } else if (name == "send_bind") {
    OnSendCode(true);
  } else if (name == "send_modify") {
    OnSendCode(false);
  } else if (name == "bt_cancel") {
    EndDialog(8);
  } else if (name == "bt_clear") {
    account_ui::ClearParentEdit(sender);
  } else if (name == "ck_show_pwd") {
    account_ui::ToggleParentPassword(sender);
  } else if (name == "cb_area_code") {
    OpenDropDown(sender);
  } else {
    return XDlg::_HandleEvent(evt);
  }
  return true;
}
