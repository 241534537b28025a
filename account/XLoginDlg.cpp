/*
 * Runs the modal sign-in and registration window. Control events enter through _HandleEvent, which
 * refreshes the cached field texts or starts an action. Most actions post a request whose callback
 * either finishes the sign-in or puts the server's text in the shared error label. Password
 * sign-in, web sign-in and registration meet in OnSignInSucceeded, which saves the account and
 * ends the dialog. busy_ keeps a password sign-in and a registration from overlapping, and weak_
 * guards the callbacks. The sign-in page and the phone registration page share one areaCode_, so a
 * country picked on one also applies to the other.
 */
#include "account/XLoginDlg.h"

#include <json/value.h>

#include <algorithm>
#include <set>

#include "account/AccountInfoReader.h"
#include "account/AccountShell.h"
#include "account/AccountUi.h"
#include "account/CDlgWebAuth.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

using account_ui::EditText;
using account_ui::Enable;
using account_ui::Track;

namespace {

constexpr char kLayout[] = "LAYOUT:XML_LOGIN_WND";

// Names of the edits whose "bt_clear" child is shown while they have the focus and hidden when
// they lose it. _HandleEvent looks the event's nameFrom up here, so an edit with a clear button
// inside it must be listed to get this behaviour. The set is built once, at the first call.
const std::set<std::string>& FocusEdits() {
  static const std::set<std::string> names = {"et_account",     "et_phone",     "et_pwd",      "et_reg_account",
                                              "et_reg_pwd",     "et_reg_phone", "et_phone_pwd", "et_verify_code"};
  return names;
}

// The cast turns null, or a control that is not an edit, into null, so callers can pass the result
// of Find without testing it.
void SetEditError(kit::SWindow* wnd, bool error) {
  if (auto* edit = dynamic_cast<kit::SEdit*>(wnd)) edit->SetErrorState(error);
}

// Accepts null and controls of another type, which are ignored, so a layout without the edit does
// no harm here.
void FocusAtEnd(kit::SWindow* wnd) {
  auto* edit = dynamic_cast<kit::SEdit*>(wnd);
  if (!edit) return;
  edit->SetFocus();
  edit->SetSel(-1, -1);
}

}  // namespace

XLoginDlg::XLoginDlg() : XDlg(kLayout) {}


// ---- initialisation -----------------------------------------------------------------------------

void XLoginDlg::OnInitDialog() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  dropList_ = store.GetAreaCodes();
  // Request callbacks are tied to a weak pointer to this flag. The dialog's shared pointer is what
  // keeps the flag alive, so it must stay a member and must not be handed out as a shared pointer.
  weak_ = std::make_shared<nbase::WeakFlag>();
  // These pointers belong to the window tree and are null when the layout lacks the control, hence
  // the tests at each use. codeEdit_ also serves as an identity: _HandleEvent recognises the code
  // edit by comparing the sender with it.
  errLabel_ = Find("lb_err_text");
  loginPage_ = Find("wnd_login");
  regPage_ = Find("wnd_reg");
  codeEdit_ = Find("et_verify_code");

  if (auto* phone = dynamic_cast<kit::SEdit*>(Find("et_phone"))) phone->SetNumberMode(true);
  if (auto* code = dynamic_cast<kit::SEdit*>(codeEdit_)) code->SetNumberMode(true);
  if (auto* pwd = Find("et_pwd")) pwd->SetAttribute("password", "true");

  if (auto* keep = Find("ck_auto_login")) keep->SetCheck(store.GetKeepLogin());

  std::string account = store.GetGlobalValue("loginAcct");
  std::string code = store.GetGlobalValue("loginCode");
  std::string password = RememberedPassword();
  if (auto* pwd = Find("et_pwd")) pwd->SetWindowText(password);
  // The sign-in rule in UpdateButtons reads these two copies and not the edits, so they are set
  // along with the texts.
  accountText_ = account;
  passwordText_ = password;
  Enable(Find("bt_login"), !account.empty() && !password.empty());

  // The stored code decides which way the dialog opens with: an empty one puts the account into
  // "et_account", any other puts it into "et_phone" and switches to the phone way.
  if (code.empty()) {
    if (auto* edit = Find("et_account")) {
      edit->SetWindowText(account);
      FocusAtEnd(edit);
    }
  } else {
    // The number goes in before the switch below, because SelectWay reads accountText_ back from
    // "et_phone". Filled afterwards, the edit would have been read while still empty.
    if (auto* edit = Find("et_phone")) edit->SetWindowText(account);
    if (auto* radio = Find("rd_phone")) {
      radio->SetCheck(true);
      radio->FireCommand();  // the way switch a click makes: the password edit is emptied
    }
  }

  // HideError comes first: it empties the label and turns its wrapping off, which would wipe a
  // notice already shown.
  HideError();
  if (!notice_.empty()) ShowNotice();

  // An empty filter text loads the rows the drop-down starts with. The first of them becomes the
  // selected code, so the phone requests have one even if the user never opens the list.
  Filter(L"");
  if (!dropList_.empty()) {
    areaCode_ = dropList_.front().telCode;
    // Both boxes are filled here because ShowAreaCode touches just the box of the page on view.
    for (const char* page : {"wnd_login", "wnd_reg_phone"})
      if (auto* box = AreaBox(page)) box->SetWindowText(AreaCodeText(areaCode_));
  }
  UpdateButtons();

  // The list is requested last and nothing waits for it: the dialog can be used at once, and the
  // provider buttons are adjusted when the reply arrives.
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/startup/oauth/list", Json::Value(Json::objectValue), guard,
      [this](const XResponse& reply) { OnProviderList(reply); }, true);
}

// Sets the provider links and shows a button where its link is not empty. A failed reply, or data
// that is not an array, leaves links and buttons as they were; an entry that is not an object is
// skipped and the rest still count.
void XLoginDlg::OnProviderList(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  if (!data.isArray()) return;
  for (const Json::Value& item : data) {
    if (!item.isObject()) continue;
    const Json::Value& type = item["loginType"];
    // The type may come as a string or as a whole number: "1" and 1 both end as "1" and match the
    // first case. A missing type becomes an empty string and matches neither.
    std::string loginType = type.isString() ? type.asString() : type.isIntegral() ? std::to_string(type.asInt64()) : "";
    std::string link = item["link"].isString() ? item["link"].asString() : std::string();
    if (loginType == "1") {
      googleLink_ = link;
      if (auto* b = Find("btn_google")) b->SetVisible(!link.empty(), true);
    } else if (loginType == "2") {
      facebookLink_ = link;
      if (auto* b = Find("btn_facebook")) b->SetVisible(!link.empty(), true);
    }
  }
  // The group that holds the provider buttons is shown when at least one link is known. With a
  // link for type 2 alone, the group and "btn_facebook" are visible and "btn_google" is hidden.
  if (auto* oauth = Find("wnd_oauth")) oauth->SetVisible(!googleLink_.empty() || !facebookLink_.empty(), true);
}

// ---- sign-in -----------------------------------------------------------------------------------

void XLoginDlg::SignIn() {
  // The Enter key reaches this method without going through "bt_login", so the disabled state of
  // that button protects nothing here. That is why busy_ and the empty password are tested again.
  // The selected tab decides the account field: index 1 reads "et_phone" and adds the area code,
  // any other index reads "et_account".
  auto* ways = FindChildByName2<kit::STabCtrl>("tb_login_way");
  if (!ways || busy_) return;
  int way = ways->GetCurSel();
  SignInForm form;
  form.password = EditText(Find("et_pwd"));
  if (form.password.empty()) return;
  if (way == 1) {
    Track("4_1_13");
    form.account = EditText(Find("et_phone"));
    form.areaCode = areaCode_;
  } else {
    Track("4_1_12");
    form.account = EditText(Find("et_account"));
  }
  HideError();
  for (const char* name : {"et_account", "et_phone", "et_pwd"}) SetEditError(Find(name), false);
  // Disabling the panel stops clicks, while busy_ stops the Enter key. OnSignInReply undoes both,
  // so no return may be placed between here and the request.
  Enable(Find("wnd_op"), false);
  busy_ = true;
  auto* keep = Find("ck_auto_login");
  form.keep = keep && keep->IsChecked();
  // The choice is written when the attempt starts, so it stays as set whatever the server answers.
  CUserDataMgr::GetInstance().SetKeepLogin(form.keep);
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  // form and way are captured by value: the locals are gone when the reply arrives, and the
  // handler has to judge the values that were sent, not what the edits hold by then.
  XHttpClient::GetInstance().Login(form.account, form.password, form.areaCode, guard,
                                   [this, form, way](const XResponse& reply) { OnSignInReply(reply, form, way); });
}

// Unlocks the dialog first, so that each exit below leaves it usable. On failure the error code
// selects the field to mark and the anchor of the label: four codes point to the account or phone
// edit, 10103 to the password edit, and the rest to "lb_pwd" with no field marked.
void XLoginDlg::OnSignInReply(const XResponse& reply, const SignInForm& form, int way) {
  busy_ = false;
  Enable(Find("wnd_op"), true);
  if (reply.IsSuccess()) {
    OnSignInSucceeded(reply.GetText(), form, false);
    return;
  }
  win::ShowWindow(m_hWnd, win::SW_SHOW);
  int code = reply.GetErrorCode();
  // This code ends the attempt without a message; the window has already been shown again and the
  // controls are enabled.
  if (code == -999999) return;
  kit::SWindow* anchor = nullptr;
  const char* align = "left";
  int top = -2;
  // Example: code 10042 on the phone way marks "et_phone" and puts right-aligned text directly
  // under it. With the edit's bottom at 200 the label covers 200 to 224; for 10103 the offset of
  // -2 makes that 198 to 222 under "et_pwd", left-aligned.
  if (code == 10042 || code == 10008 || code == 10043 || code == 10026) {
    SetEditError(Find(way == 1 ? "et_phone" : "et_account"), true);
    // On the phone way the account edit is hidden: the phone edit stands in its place.
    anchor = Find(way == 1 ? "et_phone" : "et_account");
    align = "right";
    top = 0;
  } else if (code == 10103) {
    SetEditError(Find("et_pwd"), true);
    anchor = Find("et_pwd");
  } else {
    anchor = Find("lb_pwd");
  }
  // A sign-in that got no answer was tried again already and doubles nothing: a plain failure.
  const bool noAnswer = reply.LostAfterSending("/api/user/login") && reply.GetTransferResult().error;
  const std::wstring text =
      noAnswer ? account_ui::FormatText(L"login_no_answer", {}) : kit::Utf8ToW(reply.GetErrorInfo());
  if (anchor) ShowError(text, anchor->GetWindowRect(), align, top, 24);
}

// Common end of the password, web and registration paths. Saving comes first, and if it fails the
// dialog stays open with the reason under "et_account" and nothing is announced.
bool XLoginDlg::OnSignInSucceeded(const std::string& replyText, const SignInForm& form, bool newUser) {
  std::string error;
  if (!SaveSignIn(replyText, form, &error)) {
    if (auto* anchor = Find("et_account")) ShowError(kit::Utf8ToW(error), anchor->GetWindowRect(), "left", -2, 24);
    return false;
  }
  // Written after the account is saved and before the sign-in is announced, so whoever reacts to
  // the announcement finds the value in place.
  if (newUser) CUserDataMgr::GetInstance().SetUserValue("gift_status", "1");
  AnnounceSignIn();
  if (newUser) account_ui::PostToMain(WM_ARM_DELAYED_CHECK);
  EndDialog(1);
  return true;
}

// Opens the provider's page in a nested modal dialog and waits for it. A result other than 1, or
// user data that is not an object, returns quietly to the sign-in page with no error text.
void XLoginDlg::WebSignIn(int loginType) {
  if (loginType == 1) {
    Track("4_5_5");
    Track("4_5_6");
  } else {
    Track("4_5_1");
    Track("4_5_2");
  }
  // A reference, so the fallback address is kept in the member and a second click reuses it. It is
  // needed when the provider list has not arrived or held no link for this type.
  std::string& link = loginType == 1 ? googleLink_ : facebookLink_;
  if (link.empty()) link = AccountShell::Get().SignInPage(loginType);
  CDlgWebAuth web;
  web.SetPage(L"Dravik Speed", kit::Utf8ToW(link));
  if (web.DoModal(m_hWnd) != 1) return;
  Json::Value info = web.GetUserInfo();
  if (!info.isObject()) return;
  SignInForm form;
  auto* keep = Find("ck_auto_login");
  form.keep = keep && keep->IsChecked();
  form.account = info["username"].isString() ? info["username"].asString() : std::string();
  const Json::Value& isNew = info["isNew"];
  // The flag is accepted as a boolean or as a number: true and 1 mean a new user, while 0, a
  // string or a missing value do not.
  bool newUser = isNew.isBool() ? isNew.asBool() : (isNew.isNumeric() && isNew.asDouble() != 0);
  // The user data is turned back into JSON text so that it takes the same saving path as a server
  // reply. The form carries the account name and the keep choice, but no password was typed into
  // it.
  OnSignInSucceeded(JsonToString(info), form, newUser);
}

// ---- way and page switching --------------------------------------------------------------------

void XLoginDlg::SelectWay(int way) {
  // Switches between account (0) and phone (1). accountText_ is read again from the edit now in
  // use, and the password is emptied in the edit and in its copy. The final UpdateButtons
  // therefore leaves "bt_login" disabled until a password is typed again.
  if (auto* ways = FindChildByName2<kit::STabCtrl>("tb_login_way")) ways->SetCurSel(way);
  Track(way == 1 ? "4_1_4" : "4_1_2");
  for (const char* name : {"et_pwd", "et_account", "et_phone"}) SetEditError(Find(name), false);
  HideError();
  kit::SWindow* edit = Find(way == 1 ? "et_phone" : "et_account");
  FocusAtEnd(edit);
  accountText_ = EditText(edit);
  if (auto* pwd = Find("et_pwd")) pwd->SetWindowText(L"");
  passwordText_.clear();
  UpdateButtons();
}

// Swaps the sign-in page for the registration pages. UpdateButtons chooses its rule by the visible
// page, so the call at the end, after the swap, is the one that sets the registration button.
void XLoginDlg::ShowRegistration() {
  Track("4_1_18");
  UpdateButtons();
  if (auto* b = Find("bt_login")) b->SetWindowText(L"1_2");
  if (loginPage_) loginPage_->SetVisible(false, true);
  if (regPage_) regPage_->SetVisible(true, true);
  // With e-mail registration turned off, the choice for it disappears and the phone page is
  // forced: radio, tab and both pages are set together, since the Enter key and UpdateButtons go
  // by which page is visible.
  if (!CUserDataMgr::GetInstance().GetEmailEnable()) {
    if (auto* email = Find("reg_email")) email->SetVisible(false, true);
    if (auto* phone = Find("reg_phone")) phone->SetCheck(true);
    if (auto* ways = FindChildByName2<kit::STabCtrl>("tb_reg_way")) ways->SetCurSel(1);
    if (auto* page = Find("wnd_reg_email")) page->SetVisible(false, true);
    if (auto* page = Find("wnd_reg_phone")) page->SetVisible(true, true);
  }
  HideError();
  UpdateButtons();
  GetRoot()->Invalidate();
}

// The reverse of ShowRegistration. The pages are swapped before UpdateButtons runs, because that
// method looks at which one is visible.
void XLoginDlg::ShowSignIn() {
  if (loginPage_) loginPage_->SetVisible(true, true);
  if (regPage_) regPage_->SetVisible(false, true);
  if (auto* b = Find("bt_login")) b->SetWindowText(L"1_1");
  HideError();
  UpdateButtons();
  GetRoot()->Invalidate();
}

// Tab index 0 is e-mail and 1 is phone. Exactly one of the two pages is made visible; the Enter
// key and UpdateButtons depend on this, as they treat "not the e-mail page" as the phone page.
void XLoginDlg::SelectRegWay(bool email) {
  Track(email ? "4_3_1" : "4_3_3");
  if (auto* ways = FindChildByName2<kit::STabCtrl>("tb_reg_way")) ways->SetCurSel(email ? 0 : 1);
  if (auto* page = Find("wnd_reg_email")) page->SetVisible(email, true);
  if (auto* page = Find("wnd_reg_phone")) page->SetVisible(!email, true);
  HideError();
  UpdateButtons();
}

// A page that the layout does not contain counts as hidden.
bool XLoginDlg::PageVisible(const char* name) const {
  kit::SWindow* page = Find(name);
  return page && page->IsVisible(true);
}

// Searches inside one page. This matters for names used on several pages: "cb_area_code" is looked
// up in both "wnd_login" and "wnd_reg_phone", and a search of the whole dialog could not tell the
// two apart.
kit::SWindow* XLoginDlg::FindIn(const char* page, const char* name) const {
  kit::SWindow* p = Find(page);
  return p ? p->FindChildByName(name) : nullptr;
}

// Enables the action button of the visible page when its fields are filled. Sign-in uses the
// cached texts, while the registration pages read their edits directly, except for the SMS code. A
// password needs at least 6: "abcde" keeps the button off, "abcdef" turns it on. The phone page
// also wants a code of exactly 4, so "123" and "12345" both keep "reg_bt_phone" disabled.
void XLoginDlg::UpdateButtons() {
  if (PageVisible("wnd_login")) {
    Enable(Find("bt_login"), !accountText_.empty() && passwordText_.size() >= 6);
  } else if (PageVisible("wnd_reg_email")) {
    Enable(Find("reg_bt_email"), !EditText(FindIn("wnd_reg_email", "et_reg_account")).empty() &&
                                     account_ui::CharCount(EditText(FindIn("wnd_reg_email", "et_reg_pwd"))) >= 6);
  } else {
    Enable(Find("reg_bt_phone"), !EditText(FindIn("wnd_reg_phone", "et_reg_phone")).empty() &&
                                     account_ui::CharCount(EditText(FindIn("wnd_reg_phone", "et_phone_pwd"))) >= 6 &&
                                     codeText_.size() == 4);
  }
}

void XLoginDlg::OnAccountChanged(kit::SWindow* edit) {
  if (errLabel_) errLabel_->SetWindowText(L"");
  accountText_ = EditText(edit);
  kit::SWindow* button = FindIn("wnd_reg_email", "btn_get_code");
  if (button && PageVisible("wnd_reg_email") && !codeRequested_) {
    Enable(button, !accountText_.empty());
    if (countdown_.Left() == 0)
      button->SetWindowText(account_ui::EditTextW(FindIn("wnd_reg_phone", "et_reg_phone")) != codePhone_ ? L"1_17" : L"1_18");
  }
  UpdateButtons();
}

void XLoginDlg::OnRegPhoneChanged() {
  // The code button stays disabled while the resend countdown runs, whatever is typed.
  if (countdown_.Running()) return;
  // Six characters are the minimum for requesting a code: "12345" keeps the button off, "123456"
  // turns it on.
  Enable(Find("btn_get_code"), account_ui::CharCount(EditText(FindIn("wnd_reg_phone", "et_reg_phone"))) >= 6);
}

// Keeps no copy of the text, because UpdateButtons reads "et_phone_pwd" itself.
void XLoginDlg::OnPhonePasswordChanged() {
  UpdateButtons();
}

// ---- registration ------------------------------------------------------------------------------

void XLoginDlg::RequestSmsCode() {
  kit::SWindow* button = Find("btn_get_code");
  if (!button || countdown_.Running()) return;
  Track(button->GetWindowText(true) == L"1_17" ? "4_3_9" : "4_3_10");
  Json::Value body(Json::objectValue);
  kit::CRect anchor;
  if (kit::SWindow* page = Find("wnd_reg_phone")) {
    std::wstring phone = account_ui::EditTextW(page->FindChildByName("et_reg_phone"));
    // Remembers the number the code was requested for. UpdateCodeButton compares it with the edit
    // when the countdown ends.
    codePhone_ = phone;
    body["telNum"] = kit::WToUtf8(phone);
    body["telCode"] = areaCode_;
    // The place for an error is measured now and travels with the callback. If the edit is missing
    // the rectangle stays empty, and the callback then shows no text.
    if (kit::SWindow* code = page->FindChildByName("et_verify_code")) anchor = code->GetWindowRect();
  }
  codeRequested_ = true;
  Enable(button, false);  // one request at a time
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/register/smscode", body, guard,
      [this, anchor](const XResponse& reply) {
        if (reply.IsSuccess()) {
          // Starting comes before UpdateCodeButton, which takes zero seconds left as the end of
          // the wait and would enable the button again.
          countdown_.Start(m_hWnd);
          UpdateCodeButton();
          Enable(Find("btn_get_code"), false);
          return;
        }
        Enable(Find("btn_get_code"), true);
        std::string text = reply.GetErrorInfo();
        if (!anchor.IsRectEmpty() && !text.empty()) ShowError(kit::Utf8ToW(text), anchor, "right", 0, 14);
      },
      true);
}

// Runs after a successful request and on the countdown's timer messages. While time is left it
// just renews the label. At zero the button is released, and its text depends on the number: if
// the code went to 123456 and the edit still holds that, it gets L"1_18"; after a change to 123457
// it gets L"1_17".
void XLoginDlg::UpdateCodeButton() {
  kit::SWindow* button = Find("btn_get_code");
  if (!button) return;
  if (countdown_.Left() != 0) {
    button->SetWindowText(countdown_.Label());
    return;
  }
  codeRequested_ = false;
  std::wstring phone = account_ui::EditTextW(FindIn("wnd_reg_phone", "et_reg_phone"));
  button->SetWindowText(account_ui::FormatText(phone != codePhone_ ? L"1_17" : L"1_18", {}));
  Enable(button, true);
}

void XLoginDlg::RegisterByEmail() {
  Track("4_3_12");
  Register(EditText(FindIn("wnd_reg_email", "et_reg_account")), EditText(FindIn("wnd_reg_email", "et_reg_pwd")), "",
           "");
}

void XLoginDlg::RegisterByPhone() {
  Track("4_3_13");
  kit::SWindow* phone = FindIn("wnd_reg_phone", "et_reg_phone");
  codePhone_ = account_ui::EditTextW(phone);
  Register(EditText(phone), EditText(FindIn("wnd_reg_phone", "et_phone_pwd")), areaCode_,
           EditText(FindIn("wnd_reg_phone", "et_verify_code")));
}

void XLoginDlg::Register(const std::string& username, const std::string& password, const std::string& areaCode,
                         const std::string& code) {
  // As with SignIn, the Enter key can arrive here while the button is disabled, so the empty
  // password and a running request are turned away before anything is locked.
  if (password.empty() || busy_) return;
  Enable(Find("wnd_op"), false);
  busy_ = true;
  Json::Value body(Json::objectValue);
  body["username"] = username;
  body["password"] = password;
  body["telCode"] = areaCode;
  body["code"] = code;
  SignInForm form{username, password, areaCode, true};
  // The user's "keep me signed in" choice holds for a new account as for a sign-in.
  if (auto* keep = Find("ck_auto_login")) form.keep = keep->IsChecked();
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/register", body, guard,
      [this, form, code](const XResponse& reply) {
        busy_ = false;
        Enable(Find("wnd_op"), true);
        if (reply.IsSuccess()) {
          // The reply is first read into a throwaway record just to learn whether the account is
          // new. A reply that cannot be read counts as not new; OnSignInSucceeded then reads the
          // same text again and reports the error. The flag is stored before that call because it
          // announces the sign-in and ends the dialog.
          AccountInfoModel probe;
          std::string error;
          bool isNew = LoadAccountInfo(probe, reply.GetText(), &error) && probe.isReg != 0;
          CUserDataMgr::GetInstance().SetNewlyRegistered(isNew);
          OnSignInSucceeded(reply.GetText(), form, isNew);
          return;
        }
        std::string text = reply.GetErrorInfo();
        if (text.empty()) return;
        int errorCode = reply.GetErrorCode();
        kit::SWindow* anchor = nullptr;
        const char* align = "right";
        // Code 10026 puts the text under the phone edit and 10035 under the account edit. Other
        // errors go under a registration button, left-aligned.
        if (errorCode == 10026) {
          anchor = Find("et_reg_phone");
        } else if (errorCode == 10035) {
          anchor = Find("et_reg_account");
        } else {
          anchor = Find(code.empty() ? "reg_bt_email" : "reg_bt_phone");
          align = "left";
        }
        if (anchor) ShowError(kit::Utf8ToW(text), anchor->GetWindowRect(), align, 0, 24);
      },
      true);
}

// ---- error label -------------------------------------------------------------------------------

void XLoginDlg::ShowError(const std::wstring& text, const kit::CRect& anchor, const char* align, int topOffset,
                          int height) {
  // Without text or a place to put it, the label is left as it is. Otherwise it takes the anchor's
  // left and right edges: with a bottom of 200, an offset of -2 and a height of 24 it covers 198
  // to 222.
  if (!errLabel_ || text.empty() || anchor.IsRectEmpty()) return;
  errLabel_->SetAttribute("align", align);
  int top = anchor.bottom + topOffset;
  account_ui::PlaceLabel(errLabel_, kit::CRect(anchor.left, top, anchor.right, top + height));
  errLabel_->SetWindowText(text);
}

// Also switches wrapping off, so that an error shown after a notice is again a single line.
void XLoginDlg::HideError() {
  if (!errLabel_) return;
  errLabel_->SetWindowText(L"");
  errLabel_->SetAttribute("multilines", "0");
  errLabel_->SetVisible(false, true);
}

// Places the notice under "lb_pwd", or under "bt_login" when the layout has no such label; in that
// second case nothing is moved.
void XLoginDlg::ShowNotice() {
  kit::SWindow* anchor = Find("lb_pwd");
  kit::SWindow* below = anchor ? Find("wnd_under_pwd") : nullptr;
  if (!anchor) anchor = Find("bt_login");
  if (!anchor || !errLabel_) return;
  const kit::CRect place = anchor->GetWindowRect();
  // The reason is the server's text, of any length: it wraps onto the lines it needs, and what
  // stands under it moves down rather than being drawn over.
  errLabel_->SetAttribute("multilines", "1");
  // The text is measured at the anchor's width because ShowError gives the label that same width.
  // A short text still gets a height of 14.
  const int height = std::max(
      14, kit::SApplication::Get().GetRenderFactory()->MeasureTextWrapped(notice_, place.Width(), errLabel_->GetFont()).cy);
  ShowError(notice_, place, "left", 4, height);
  if (!below) return;
  constexpr int kGap = 8;
  kit::CRect rows = below->GetWindowRect();
  // Example: with the anchor's bottom at 200 and a text 40 high, the label covers 204 to 244 and
  // the rows may start at 252. Rows at 230 move down by 22; rows already at 252 or lower stay
  // where they are.
  const int top = place.bottom + 4 + height + kGap;
  if (rows.top >= top) return;
  rows.OffsetRect(0, top - rows.top);
  account_ui::PlaceLabel(below, rows);
}

// ---- area codes --------------------------------------------------------------------------------

void XLoginDlg::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  FillAreaCodeRow(dropList_, position, item, xmlTemplate);
}

// Each call starts from the full stored list, not from the last result, so deleting a character
// brings rows back. The list is replaced before the notification, since the view reads its rows
// through getCount and getView.
void XLoginDlg::Filter(const std::wstring& text) {
  Track("4_1_20");
  Track("4_3_14");
  dropList_ = FilterAreaCodes(CUserDataMgr::GetInstance().GetAreaCodes(), text, AreaCodeMatch::FoldedNames);
  notifyDataSetChanged();
}

// row counts within the filtered list, and values outside it, such as -1, are ignored. The code is
// copied out because the next Filter replaces dropList_.
void XLoginDlg::OnItemSelected(int row) {
  if (row < 0 || row >= static_cast<int>(dropList_.size())) return;
  areaCode_ = dropList_[row].telCode;
  ShowAreaCode();
}

void XLoginDlg::ShowAreaCode() {
  // Only the visible page's box changes; both pages use the one selected code.
  kit::SWindow* box = AreaBox(PageVisible("wnd_login") ? "wnd_login" : "wnd_reg_phone");
  if (box) box->SetWindowText(AreaCodeText(areaCode_));
}

kit::SWindow* XLoginDlg::AreaBox(const char* page) const { return FindIn(page, "cb_area_code"); }

// ---- messages and events -----------------------------------------------------------------------

win::BOOL XLoginDlg::PreTranslateMessage(win::MSG* msg) {
  // Handles Enter only when the key was sent to the dialog's own window; a key for another window,
  // such as the open drop-down, goes to the base class. The visible page decides the action,
  // tested in the same order as in UpdateButtons.
  if (msg->message != win::WM_KEYDOWN || msg->wParam != win::VK_RETURN || msg->hwnd != m_hWnd)
    return XDlg::PreTranslateMessage(msg);
  HideError();
  if (PageVisible("wnd_login")) SignIn();
  else if (PageVisible("wnd_reg_email")) RegisterByEmail();
  else RegisterByPhone();
  return win::TRUE;
}

// Timer messages are offered to countdown_, which tells by the id whether the tick is its own.
// Everything not handled here returns false and goes on to other handling.
bool XLoginDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    result = 0;
    return true;
  }
  if (msg == win::WM_TIMER && countdown_.OnTimer(m_hWnd, wp)) {
    UpdateCodeButton();
    result = 0;
    return true;
  }
  return false;
}

bool XLoginDlg::_HandleEvent(kit::EventArgs* evt) {
  kit::SWindow* sender = evt->sender;
  const std::string& name = evt->nameFrom;
  if (evt->id == kit::EVT_RE_NOTIFY) {
    if (static_cast<kit::EventRENotify*>(evt)->iNotify != kit::EN_CHANGE) return false;
    // Edit changes refresh the cached texts before UpdateButtons judges them; in the reverse order
    // the buttons would lag one keystroke behind.
    if (name == "et_account" || name == "et_phone" || name == "et_reg_account") OnAccountChanged(sender);
    else if (name == "et_pwd" || name == "et_reg_pwd") passwordText_ = EditText(sender), UpdateButtons();
    else if (sender == codeEdit_) codeText_ = EditText(sender), UpdateButtons();
    else if (name == "et_reg_phone") OnRegPhoneChanged();
    else if (name == "et_phone_pwd") OnPhonePasswordChanged();
    return true;
  }
  if ((evt->id == kit::EVT_SETFOCUS || evt->id == kit::EVT_KILLFOCUS) && FocusEdits().count(name)) {
    if (kit::SWindow* clear = sender->FindChildByName("bt_clear", 1)) clear->SetVisible(evt->id == kit::EVT_SETFOCUS, true);
    // Returns false although the clear button was switched, so the focus event is not reported as
    // consumed.
    return false;
  }
  if (evt->id != kit::EVT_CMD) return XDlg::_HandleEvent(evt);

  if (name == "bt_login") SignIn();
  else if (name == "btn_google") WebSignIn(1);
  else if (name == "btn_facebook") WebSignIn(2);
  else if (name == "bt_signup") ShowRegistration();
  else if (name == "bt_signin") ShowSignIn();
  else if (name == "rd_email") SelectWay(0);
  else if (name == "rd_phone") SelectWay(1);
  else if (name == "reg_email") SelectRegWay(true);
  else if (name == "reg_phone") SelectRegWay(false);
  else if (name == "btn_get_code") RequestSmsCode();
  else if (name == "reg_bt_email") RegisterByEmail();
  else if (name == "reg_bt_phone") RegisterByPhone();
  else if (name == "cb_area_code") OpenDropDown(sender);
  else if (name == "btn_get_pwd") {
    Track("4_1_19");
    win::ShellExecuteOpen(AccountShell::Get().webRoot + "/reset");
  } else if (name == "bt_close") {
    Track("4_1_14");
    EndDialog(2);
  } else if (name == "ck_auto_login") {
    Track("4_1_15", sender->IsChecked() ? "true" : "false");
  } else if (name == "ck_show_pwd") {
    // The box's state goes straight into the "password" attribute: checked sets "true", the value
    // OnInitDialog gives "et_pwd", and unchecked sets "false". The box sits inside its edit, so
    // the parent is the control to change.
    std::string on = sender->IsChecked() ? "true" : "false";
    std::string code = sender->GetAttribute("logData");
    if (!code.empty()) Track(code.c_str(), on);
    if (kit::SWindow* edit = sender->GetParent()) edit->SetAttribute("password", on);
  } else if (name == "bt_clear") {
    // One handler serves all clear buttons that are children of their edit. The tracking code
    // comes from the button's "logData" attribute, and without one nothing is tracked.
    std::string code = sender->GetAttribute("logData");
    if (!code.empty()) Track(code.c_str());
    if (kit::SWindow* edit = sender->GetParent()) {
      edit->SetWindowText(L"");
      edit->SetFocus();
    }
  } else if (name == "bt_clear_email" || name == "bt_clear_pwd" || name == "bt_clear_code") {
    if (name == "bt_clear_email") Track("4_1_16");
    if (name == "bt_clear_pwd") Track("4_1_17");
    kit::SWindow* edit = name == "bt_clear_email" ? Find("et_account") : name == "bt_clear_pwd" ? Find("et_pwd") : codeEdit_;
    if (edit) {
      edit->SetWindowText(L"");
      edit->SetFocus();
    }
  } else {
    return XDlg::_HandleEvent(evt);
  }
  return true;
}
