/*
 * Runs a timed deposit offer. The setters store the texts and the time left, and WM_INITDIALOG
 * writes them into the controls and starts the countdown. From then on two timers lead to the end
 * of the offer, while a click on the button goes to the server first and reaches HandOn only when
 * it succeeds. Replies are tied to weak_, which exists from WM_INITDIALOG on.
 */
#include "message/XRechargePopDlg.h"

#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "ctrls/XTipsWnd.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

namespace {

enum : win::UINT_PTR { kTickTimer = 999, kExpiredTimer = 998 };
constexpr int kOfferGone = 80043;

}  // namespace

XRechargePopDlg::XRechargePopDlg(std::wstring title, std::wstring info1, std::wstring info2)
    : XDlg("LAYOUT:XML_RECHARGE_POPUP_DLG"), title_(std::move(title)), info1_(std::move(info1)), info2_(std::move(info2)) {
  OnCommand("btn_ok", [this] { OnConfirm(); });
  OnCommandId(2, [this] { EndDialog(8); });
}

void XRechargePopDlg::SetTexts(std::wstring line1, std::wstring line2, std::wstring line3) {
  line1_ = std::move(line1);
  line2_ = std::move(line2);
  line3_ = std::move(line3);
  ShowTexts();
}

void XRechargePopDlg::SetCountdown(std::wstring buttonText, int64_t remainingMs) {
  buttonText_ = std::move(buttonText);
  remaining_ = remainingMs;
  ShowTexts();
}

void XRechargePopDlg::ShowTexts() {
  const std::pair<const char*, const std::wstring*> texts[] = {
      {"msgTitle", &title_}, {"lb_info1", &info1_}, {"lb_info2", &info2_}, {"lb_text1", &line1_},
      {"lb_text2", &line2_}, {"lb_text3", &line3_}, {"btn_ok", &buttonText_}};
  for (const auto& [name, text] : texts) SetChildText(name, *text);
}

bool XRechargePopDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) {
    weak_ = std::make_shared<nbase::WeakFlag>();
    ShowTexts();
    popup_ui::FitHeight(*this);
    // The tick timer is started only here, so SetCountdown has to be called before the dialog is
    // run. A later call changes the time and the text but starts no timer.
    if (remaining_ > 0) win::SetTimer(m_hWnd, kTickTimer, 1000);
  } else if (msg == win::WM_TIMER && wp == kTickTimer) {
    OnTick();
    return true;
  } else if (msg == win::WM_TIMER && wp == kExpiredTimer) {
    win::KillTimer(m_hWnd, kExpiredTimer);
    popup_ui::PostToMain(WM_CHECK_RECHARGE_POPUP);
    EndDialog(1);
    return true;
  }
  return false;
}

void XRechargePopDlg::OnTick() {
  // With 2000 ms left, the first two ticks show 1000 and 0, and the third finds nothing left and
  // goes on to the expiry below.
  if (remaining_ > 0) {
    remaining_ -= 1000;
    popup_ui::Show(GetRoot(), "wnd_clock", true);
    SetChildText("wnd_clock", popup_ui::Clock(remaining_));
    return;
  }
  remaining_ = 0;
  win::KillTimer(m_hWnd, kTickTimer);
  kit::SWindow* ok = FindChildByName("btn_ok");
  if (ok && FindChildByName("wnd_clock")) {
    SetChildText("wnd_clock", L"7_28");
    ok->EnableWindow(false, true);
  }
  // The dialog stays up one more second so that the expiry text can be read. The tick timer is
  // already killed, so this is reached once per countdown.
  win::SetTimer(m_hWnd, kExpiredTimer, 1000);
}

void XRechargePopDlg::OnConfirm() {
  kit::SWindow* ok = FindChildByName("btn_ok");
  // Disabled before the request goes out, so that a second click cannot report the offer twice.
  // The paths that keep the dialog open enable it again.
  if (ok) ok->EnableWindow(false, true);
  XHttpClient::GetInstance().PostAsync(
      "/api/recharge/pop/second/dlg/btnclick", Json::Value(Json::objectValue), weak_,
      [this](const XResponse& reply) {
        kit::SWindow* button = FindChildByName("btn_ok");
        if (reply.IsSuccess()) {
          HandOn();
        } else if (reply.GetErrorCode() == kOfferGone) {
          win::KillTimer(m_hWnd, kTickTimer);
          popup_ui::Show(GetRoot(), "wnd_clock", false);
          ShowToast(m_hWnd, popup_ui::Tr(L"7_27"));
          EndDialog(1);
        } else {
          if (button) button->EnableWindow(true, true);
          ShowToast(m_hWnd, popup_ui::W(reply.GetErrorInfo()));
        }
      },
      false);
}

void XRechargePopDlg::HandOn() {
  popup_ui::Track("12_10001_2");
  Json::Value package(Json::objectValue);
  package["amount"] = popup_ui::Text(package_, "rechargeAmount");
  package["currency"] = popup_ui::Text(package_, "currency");
  package["packageId"] = popup_ui::Text(package_, "packageId");
  package["rechargeSource"] = "pc_dialog_deposit_2ndopen";
  if (CUserDataMgr::GetInstance().GetAboutYouStatus()) {
    EndDialog(1);
    // The package travels as a heap copy that nothing here deletes, so the message's handler has
    // to take it over. It is made only when there is a main window to receive it.
    if (popup_ui::HasMain()) popup_ui::SendToMain(WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(new Json::Value(package)));
    return;
  }
  popup_ui::SendToMain(WM_OPEN_PROFILE_DOCUMENT, 0, 0);
  CUserDataRequests::GetInstance().QueryAboutYouStatus();
  if (kit::SWindow* ok = FindChildByName("btn_ok")) ok->EnableWindow(true, true);
}
