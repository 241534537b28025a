/*
 * Shows the account record and opens the profile dialogs from it. ParseUserInfo copies a record
 * into the members and UpdateView draws from them, so cached and fresh records take the same path.
 * The click handlers choose a dialog by those members and run it through RunDialog, which keeps
 * the loss of focus from closing the pop-up. A dialog's change comes back as WM_USER_INFO_CHANGED,
 * which requests the record again. Open creates the object on the heap and OnFinalMessage deletes
 * it, so code that may destroy the window must not touch members afterwards.
 */
#include "account/XUserWnd.h"

#include "account/AccountSession.h"
#include "account/AccountShell.h"
#include "account/AccountUi.h"
#include "account/XModifyEmailDlg.h"
#include "account/XModifyErrorDlg.h"
#include "account/XModifyNameDlg.h"
#include "account/XModifyPhoneDlg.h"
#include "account/XModifyPortraitDlg.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/SUrlImage.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SImageWnd.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

using account_ui::Track;

namespace {

// A text id and a colour resource for one account status. UpdateView indexes the table with
// status_ directly, so its range test of 1 to 10 has to change together with the number of rows.
struct StatusLook {
  const wchar_t* text;
  const char* color;
};

// Index = account status; 0 is never shown.
const StatusLook kStatus[] = {
    {L"", ""},
    {L"1_22", "@color/x_btn_text_blue"}, {L"1_23", "@color/x_btn_text_blue"}, {L"1_23", "@color/x_btn_text_blue"},
    {L"1_23", "@color/x_btn_text_blue"}, {L"1_24", "@color/red"},             {L"1_25", "@color/red"},
    {L"1_26", "@color/red"},             {L"1_27", "@color/x_btn_text_blue"}, {L"1_28", "@color/red"},
    {L"1_30", "@color/x_btn_text_blue"},
};

std::wstring W(const std::string& utf8) { return kit::Utf8ToW(utf8); }
std::string U(const std::wstring& text) { return kit::WToUtf8(text); }

// The text after the first character ("V3" -> "3").
std::string AfterFirstChar(const std::string& utf8) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character. After a three-byte first character, i
  // moves from 1 to 3, so the cut never falls inside it.
  size_t i = 1;
  while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  // The size test matters for an empty string: i is 1 there, and substr past the end would throw.
  return utf8.size() > 0 ? utf8.substr(i) : std::string();
}

}  // namespace

XUserWnd::XUserWnd() : SHostWnd("LAYOUT:XML_USER_INFO_WND") {}

XUserWnd* XUserWnd::Open(win::HWND owner, int x, int y) {
  auto* wnd = new XUserWnd();
  win::HWND h = wnd->Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN | win::WS_BORDER | win::WS_SYSMENU,
                            win::WS_EX_TOOLWINDOW);
  if (!h) {
    // Creation failed, so Open still owns the object and frees it.
    delete wnd;
    return nullptr;
  }
  // This is a plain pop-up, so WM_INITDIALOG is sent by hand. SendMessage returns only after
  // OnInitDialog has run, so the cached record is filled in and the height fitted before the
  // window is shown.
  win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
  // SWP_NOSIZE keeps the height that FitHeight has just chosen; the two zeros are ignored.
  win::SetWindowPos(h, nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_FRAMECHANGED | win::SWP_SHOWWINDOW);
  // The pop-up closes on WM_KILLFOCUS, which a window gets only after it has held the focus.
  win::SetFocus(h);
  return wnd;
}

void XUserWnd::OnInitDialog() {
  weak_ = std::make_shared<nbase::WeakFlag>();
  if (AccountShell::Get().registerWindow) AccountShell::Get().registerWindow(m_hWnd);
  XResponse cached;
  // The cached text is wrapped in a response so that the one parser serves both sources. It has to
  // be shown before the request, or old data could replace new.
  cached.SetData(CUserDataMgr::GetInstance().GetUserValue("expInfo"));
  ParseUserInfo(cached);
  RequestUserInfo();
  if (auto* guide = FindGuide()) guide->SetTarget(m_hWnd, 0);
}

// The guide is looked up inside lb_status, not from the root. Null when either control is missing
// or wnd_guild is of another type.
SGuild* XUserWnd::FindGuide() const {
  kit::SWindow* status = FindChildByName("lb_status");
  return status ? dynamic_cast<SGuild*>(status->FindChildByName("wnd_guild")) : nullptr;
}

void XUserWnd::RequestUserInfo() {
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().GetAccountPoints(guard, [this](const XResponse& reply) {
    // A failed reply leaves the record already on screen untouched.
    if (m_hWnd && win::IsWindow(m_hWnd) && reply.IsSuccess()) ParseUserInfo(reply);
  });
}

void XUserWnd::ParseUserInfo(const XResponse& reply) {
  accountNum_ = W(reply.GetDataString("accountNum"));
  telCode_ = W(TelCodeDigits(reply.GetDataString("telCode")));
  mobile_ = W(reply.GetDataString("mobileNum"));
  avatarW_ = W(reply.GetDataString("avatar"));
  email_ = W(reply.GetDataString("email"));
  nickname_ = W(reply.GetDataString("nickName"));
  experience_ = std::to_wstring(reply.GetDataInt64("totalExp"));
  vipStatus_ = reply.GetDataInt("vipStatus");
  vipExpiry_ = reply.GetDataInt64("vipExpireDate");
  status_ = reply.GetDataInt("status");
  std::string level = reply.GetDataString("vipLevel");
  emailActive_ = reply.GetDataInt("emailActive");
  emailModify_ = reply.GetDataInt("emailModify");
  mobileModify_ = reply.GetDataInt("mobileModify");
  // Reset first, so that a missing or unreadable level gives 0 and not the level of the previous
  // record: "VIP" leaves "IP", which is no number.
  vipLevel_ = 0;
  if (!level.empty()) {
    int32_t n = 0;
    if (StringToInt(AfterFirstChar(level), &n)) vipLevel_ = n;
  }
  SetAvatar(reply.GetDataString("avatar"));
  UpdateView();
}

void XUserWnd::SetAvatar(const std::string& url) {
  // An empty address keeps the previous picture and also avatarUrl_, which the portrait dialog
  // starts from.
  if (url.empty()) return;
  avatarUrl_ = url;
  if (auto* image = FindChildByName2<SRoundImage>("img_avtar")) image->SetUrl(url);
}

void XUserWnd::UpdateView() {
  // Sets the text and, when given, the tooltip of one control; a control the layout lacks is
  // skipped. The tip is only read during the call, so pointers to locals are enough.
  auto set = [this](const char* name, const std::wstring& text, const std::wstring* tip = nullptr) {
    kit::SWindow* w = FindChildByName(name);
    if (!w) return w;
    w->SetWindowText(text);
    if (tip) w->SetToolTipText(*tip);
    return w;
  };
  set("lb_name", nickname_, &nickname_);
  set("lb_tp", accountNum_);
  // Verifying is offered with the mark, for an address the server has not seen verified.
  const bool unverified = emailActive_ == 0 && !email_.empty();
  for (const char* name : {"wnd_unverified", "lb_validation", "lb_va"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(unverified, true);
  if (email_.empty()) {
    std::wstring tip = L"1_42";
    set("lb_email", L"--", &tip);
  } else {
    set("lb_email", email_, &email_);
  }
  // Both parts are needed: "44" and "123" give "44-123", while a number without its code shows as
  // "--".
  if (telCode_.empty() || mobile_.empty()) {
    std::wstring tip = L"1_64";
    set("lb_phone", L"--", &tip);
  } else {
    std::wstring phone = telCode_ + L"-" + mobile_;
    set("lb_phone", phone, &phone);
  }
  if (experience_.empty()) experience_ = L"--";
  set("lb_exp", experience_);

  if (kit::SWindow* vip = FindChildByName("btn_vip_op")) {
    // Has to precede the plain test for 4 below, which would otherwise take level 0 too. A
    // vipStatus_ outside 1 to 4 leaves the button as it was.
    if (vipStatus_ == 4 && vipLevel_ == 0) {
      vip->EnableWindow(true, true);
      vip->SetWindowText(L"1_31");
    } else if (vipStatus_ == 2 || vipStatus_ == 3) {
      vip->EnableWindow(false, true);
      vip->SetWindowText(account_ui::FormatText(L"7_7", {W(FormatDate(vipExpiry_))}));
    } else if (vipStatus_ == 1) {
      vip->EnableWindow(true, true);
      vip->SetWindowText(account_ui::Tr(L"1_31"));
    } else if (vipStatus_ == 4) {
      vip->EnableWindow(true, true);
      vip->SetWindowText(account_ui::Tr(L"1_20"));
    }
  }
  // The icons come in two runs, 8 apart: level 3 gives icon 3 while vipStatus_ is 2 or 3, and icon
  // 11 otherwise.
  if (auto* level = FindChildByName2<kit::SImageWnd>("img_vip_level"))
    level->SetIcon(vipStatus_ == 2 || vipStatus_ == 3 ? vipLevel_ : vipLevel_ + 8);
  if (kit::SWindow* status = FindChildByName("lb_status"); status && status_ >= 1 && status_ <= 10) {
    status->SetAttribute("colorText", kStatus[status_].color);
    status->SetWindowText(kStatus[status_].text);
  }
  // The mark shows until the user has opened this status: OnStatusClick stores the number, so a
  // stored "5" hides it for status 5 and it returns when the status becomes 6. Status 8 never
  // shows it.
  if (kit::SWindow* verify = FindChildByName("img_icon_verify"))
    verify->SetVisible(status_ != 8 && CUserDataMgr::GetInstance().GetInfoStatus() != std::to_string(status_), true);
  // Runs after all texts and visibilities are set, since they decide the desired height; the
  // layout then follows the new size.
  FitHeight();
  UpdateLayout();
  GetRoot()->Invalidate();
}

void XUserWnd::FitHeight() {
  // The rows take what the address and its verify line need: the window follows them.
  if (!m_hWnd || !GetRoot()) return;
  win::RECT rc{};
  win::GetWindowRect(m_hWnd, &rc);
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  win::RECT client{};
  win::GetClientRect(m_hWnd, &client);
  // The desired size covers the client area only, so the border is added back: a window 402 high
  // with a client height of 400 has a frame of 2, and 450 wanted makes 452.
  const int frame = cy - (client.bottom - client.top);
  const int want = GetRoot()->GetDesiredSize(client.right - client.left, -1).cy + frame;
  if (want > 0 && want != cy)
    win::SetWindowPos(m_hWnd, nullptr, 0, 0, cx, want, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

template <class Fn>
void XUserWnd::RunDialog(Fn&& run) {
  // Kept in a local because this object may be deleted while run() is going on; reading m_hWnd
  // afterwards would touch freed memory.
  const win::HWND self = m_hWnd;
  // Set before the window is disabled and the dialog opens, since either can take the focus and
  // OnKillFocus would then destroy the window.
  dialogRunning_ = true;
  win::EnableWindow(self, win::FALSE);
  run();
  // Gone meanwhile (with its owner, the main window), and this object with it.
  if (!win::IsWindow(self)) return;
  // Enabled before it is brought forward, because a disabled window cannot take keyboard input.
  // dialogRunning_ is cleared last, so focus changes on the way back do not close the window.
  win::EnableWindow(self, win::TRUE);
  // The dialog's end hands the activation to its owner, the main window: without it back, this
  // window would never lose the focus again, and a click elsewhere would leave it open.
  win::SetForegroundWindow(self);
  dialogRunning_ = false;
}

void XUserWnd::OnStatusClick() {
  Track("4_4_2");
  // Stored before UpdateView, which compares it with status_ to hide the mark.
  CUserDataMgr::GetInstance().SetInfoStatus(std::to_string(status_));
  if (AccountShell::Get().showWebDialog)
    AccountShell::Get().showWebDialog(CUserDataMgr::GetInstance().AddTimestampParam(), L"1_21");
  UpdateView();
}

void XUserWnd::OnVipClick() {
  Track("4_4_1");
  if (AccountShell::Get().showWebDialog) AccountShell::Get().showWebDialog(AccountShell::Get().vipUrl, L"1_32");
}

void XUserWnd::OnVerifyEmailClick() {
  RunDialog([this] {
    XModifyEmailDlg dlg(3, emailModify_);
    dlg.SetEmail(U(email_));
    dlg.DoModal(AppServices::GetMainHwnd());
  });
}

void XUserWnd::OnNameClick() {
  Track("25_2_1");
  RunDialog([] {
    XModifyNameDlg dlg;
    dlg.DoModal(AppServices::GetMainHwnd());
  });
  Track("25_2_4");
}

void XUserWnd::OnEmailClick() {
  Track("25_3_1");
  // Mode 1 is for no address, 2 for a verified one and 3 for one still unverified.
  int mode = 3;
  if (email_.empty()) {
    mode = 1;
  } else if (emailActive_ != 0) {
    mode = 2;
    // A verified address with emailModify_ 0 gets a notice in place of the editing dialog.
    if (emailModify_ == 0) {
      RunDialog([this] {
        XModifyErrorDlg notice(L"3_94", L"1_62", account_ui::FormatText(L"1_58", {email_}));
        notice.DoModal(AppServices::GetMainHwnd());
      });
      return;
    }
  }
  RunDialog([this, mode] {
    XModifyEmailDlg dlg(mode, emailModify_);
    dlg.SetEmail(U(email_));
    dlg.DoModal(AppServices::GetMainHwnd());
  });
  Track("25_4_15");
}

void XUserWnd::OnPhoneClick() {
  Track("25_5_1");
  RunDialog([this] {
    // Three ways: no number opens mode 1, a number that may be changed opens mode 2 with it filled
    // in, and mobileModify_ 0 only shows a notice, with the number written like (+44)123.
    if (mobile_.empty()) {
      Track("25_5_2");
      XModifyPhoneDlg dlg(1);
      dlg.DoModal(AppServices::GetMainHwnd());
      Track("25_5_4");
    } else if (mobileModify_ != 0) {
      XModifyPhoneDlg dlg(2);
      dlg.SetPhone(U(mobile_));
      dlg.DoModal(AppServices::GetMainHwnd());
    } else {
      Track("25_5_28");
      XModifyErrorDlg notice(L"3_94", L"1_71", account_ui::FormatText(L"1_69", {L"(+" + telCode_ + L")" + mobile_}));
      notice.DoModal(AppServices::GetMainHwnd());
      Track("25_5_29");
    }
  });
}

void XUserWnd::OnAvatarClick() {
  Track("25_1_1");
  RunDialog([this] {
    XModifyPortraitDlg dlg(avatarUrl_);
    dlg.DoModal(AppServices::GetMainHwnd());
  });
}

void XUserWnd::OnCopyAccountClick() {
  Track("25_3_1");
  if (accountNum_.empty() || !win::SetClipboardText(U(accountNum_))) return;
  // The toast confirms a copy, so it comes only after the clipboard has taken the text.
  account_ui::ShowToastOver(m_hWnd, L"1_41");
}

void XUserWnd::OnLogout() {
  // The old flag dies here, which expires the guards of requests still under way: a late reply
  // cannot fill the window during the sign-out.
  weak_ = std::make_shared<nbase::WeakFlag>();
  SignOut();
}

void XUserWnd::OnKillFocus() {
  if (dialogRunning_) return;
  // Closing the pop-up counts as having seen the guide; OnShowAccountGuide does not show it once
  // this value is "1".
  CUserDataMgr::GetInstance().SetUserValue("first_login_user", "1");
  if (SGuild* guide = FindGuide()) guide->HideGuide();
  win::HWND main = AppServices::GetMainHwnd();
  DestroyWindow();  // deletes this
  // Works from the local handle alone, as the object may be gone by now.
  if (main && win::IsWindow(main)) win::BringWindowToTop(main);
}

void XUserWnd::OnShowAccountGuide() {
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  std::string amount = CUserDataMgr::GetInstance().GetAyFinishAmount();
  SGuild* guide = FindGuide();
  // Nothing to do when the guide was seen before, is missing or is already on screen.
  if (CUserDataMgr::GetInstance().GetUserValue("first_login_user") == "1" || !guide || guide->IsGuideVisible()) return;
  // The reward is said without its amount until the server has told it.
  guide->ShowGuide(amount.empty() ? account_ui::Tr(L"profile_reward_guide") : account_ui::FormatText(L"8_17", {W(amount)}),
                   L"5_46", 0, [this] { OnGuideNext(); });
}

void XUserWnd::OnGuideNext() {
  Track("9_8_2");
  CUserDataMgr::GetInstance().SetUserValue("first_login_user", "1");
}

bool XUserWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case win::WM_SHOWWINDOW:
      // The default handling runs first; wp is 0 when the window is being hidden, and only then is
      // the status queried.
      result = HandleMessage(msg, wp, lp);
      if (wp == 0) CUserDataRequests::GetInstance().QueryAboutYouStatus();
      return true;
    case win::WM_KILLFOCUS:
      // Returned as unhandled, so that the loss of focus to a profile dialog gets its default
      // processing.
      if (dialogRunning_) return false;
      OnKillFocus();
      return true;
    case WM_SHOW_ACCOUNT_GUIDE:
      OnShowAccountGuide();
      return true;
    case WM_USER_INFO_CHANGED:
      RequestUserInfo();
      return true;
    default:
      return false;
  }
}

bool XUserWnd::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id != kit::EVT_CMD) return SHostWnd::_HandleEvent(evt);
  const std::string& name = evt->nameFrom;
  if (name == "lb_va") OnVerifyEmailClick();
  else if (name == "lb_name") OnNameClick();
  else if (name == "lb_email") OnEmailClick();
  else if (name == "lb_phone") OnPhoneClick();
  else if (name == "lb_status") OnStatusClick();
  else if (name == "img_vip_level" || name == "btn_vip_op") OnVipClick();
  else if (name == "btn_logout") OnLogout();
  else if (name == "copy_tp") OnCopyAccountClick();
  else if (name == "btn_edit_avatar") OnAvatarClick();
  else return SHostWnd::_HandleEvent(evt);
  return true;
}

// The last message of the native window. The delete requires that instances come from new, as in
// Open.
void XUserWnd::OnFinalMessage(win::HWND) { delete this; }
