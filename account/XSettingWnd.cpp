/*
 * Keeps the preference controls and the stored user values in step. Opening the dialog loads the
 * values into the controls; a click then reads the check states back, stores them and, for theme
 * and colours, calls the shell's hooks. Theme and colour clicks take a detour through a posted
 * message, while the close mode and the order confirmations are saved straight from the event. The
 * language is not stored here but sent to the main window as a list index.
 */
#include "account/XSettingWnd.h"

#include <algorithm>

#include "account/AccountShell.h"
#include "account/AccountUi.h"
#include "base/AppMessages.h"
#include "base/DeviceId.h"
#include "base/UserDataMgr.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

using account_ui::Track;

namespace {

CUserDataMgr& Store() { return CUserDataMgr::GetInstance(); }

}  // namespace

XSettingWnd::XSettingWnd() : XDlg("LAYOUT:XML_MAIN_SETTING_WND") {}

// A missing control reads as unchecked. The save methods therefore test that both controls of
// their pair exist first; otherwise a layout without them would overwrite the stored choice.
bool XSettingWnd::Checked(const char* name) const {
  kit::SWindow* w = FindChildByName(name);
  return w && w->IsChecked();
}

void XSettingWnd::OnInitDialog() {
  if (AccountShell::Get().registerWindow) AccountShell::Get().registerWindow(m_hWnd);
  language_ = FindChildByName2<kit::SComboBox>("cb_luang");
  LoadSettings();
  std::string code = Store().GetLanguage();
  // With no stored language the system's one is preselected.
  if (code.empty()) code = GetSystemLanguageCode();
  if (language_) {
    loading_ = true;  // showing the stored language is no choice of the user's
    const auto& codes = AccountShell::Get().languageCodes;
    // The combo's rows and languageCodes share their index, so the search stops at the shorter of
    // the two: 5 rows and 7 codes compare only the first 5.
    int count = std::min<int>(language_->GetCount(), static_cast<int>(codes.size()));
    for (int i = 0; i < count; ++i)
      if (codes[i] == code) {
        language_->SetCurSel(i);
        break;
      }
    loading_ = false;
  }
  if (kit::SWindow* quick = FindChildByName("quick_trade_wnd")) quick->SetVisible(Store().GetOptionSwitch(), true);
}

void XSettingWnd::LoadSettings() {
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  auto check = [this](const char* name, bool on) {
    if (kit::SWindow* w = FindChildByName(name)) w->SetCheck(on);
  };
  std::string skin = Store().GetUserValue("dravik_skin");
  // With no stored skin both checks stay as they are. Any stored value other than "white" shows as
  // black.
  if (!skin.empty()) {
    check("lb_check_white", skin == "white");
    check("lb_check_black", skin != "white");
  }
  // Only "1" selects lb_check_red; an unset value selects lb_check_gree.
  check(Store().GetUserValue("rise_fall_color") == "1" ? "lb_check_red" : "lb_check_gree", true);
  // "1" makes closing the main window quit; anything else, or nothing, hides it to the tray.
  check(Store().GetUserValue("close_to_tray") == "1" ? "rd_exit" : "rd_tray", true);
  check("ck_trade", Store().GetUserValue("creat_oder") == "1");
  check("ck_trade_quick", Store().GetUserValue("quick_creat_oder") == "1");
  GetRoot()->Invalidate();
}

void XSettingWnd::ApplySkin() {
  if (!FindChildByName("lb_check_white") || !FindChildByName("lb_check_black")) return;
  std::string name;
  if (Checked("lb_check_white")) {
    Track("27_1_2");
    name = "white";
  } else if (Checked("lb_check_black")) {
    Track("27_1_3");
    name = "black";
  }
  // Stored before the hook runs, because applySavedTheme takes no argument and so cannot be told
  // the new name. If neither box is checked the name is empty, which LoadSettings treats as no
  // choice.
  Store().SetUserValue("dravik_skin", name);
  if (AccountShell::Get().applySavedTheme) AccountShell::Get().applySavedTheme();
}

void XSettingWnd::ApplyRiseFall() {
  if (!FindChildByName("lb_check_red") || !FindChildByName("lb_check_gree")) return;
  bool red = Checked("lb_check_red");
  if (!red && Checked("lb_check_gree")) Track("27_1_4");
  // The colours are passed directly, so unlike the theme this hook does not depend on the value
  // being stored first.
  if (AccountShell::Get().setRiseFallColors) AccountShell::Get().setRiseFallColors(red, true);
  Store().SetUserValue("rise_fall_color", red ? "1" : "0");
}

void XSettingWnd::SaveCloseMode() {
  if (!FindChildByName("rd_tray") || !FindChildByName("rd_exit")) return;
  // The main window quits on "1" and hides to the tray on anything else, so "rd_exit" is "1".
  std::string value = "0";
  if (Checked("rd_tray")) {
    Track("27_1_5");
  } else if (Checked("rd_exit")) {
    Track("27_1_6");
    value = "1";
  }
  Store().SetUserValue("close_to_tray", value);
}

// A click on either box writes and tracks both values, so the pair in the store matches what the
// dialog shows.
void XSettingWnd::SaveOrderConfirm() {
  if (!FindChildByName("ck_trade") || !FindChildByName("ck_trade_quick")) return;
  std::string trade = Checked("ck_trade") ? "1" : "0";
  std::string quick = Checked("ck_trade_quick") ? "1" : "0";
  Track("27_2_2", trade);
  Track("27_2_4", quick);
  Store().SetUserValue("creat_oder", trade);
  Store().SetUserValue("quick_creat_oder", quick);
}

void XSettingWnd::OnLanguageSel() {
  // loading_ is true while OnInitDialog selects the stored language; without this test that
  // selection could be sent on as a language change.
  if (!language_ || loading_) return;
  int index = language_->GetCurSel();
  if (index < 0) return;
  language_->RequestRelayout();
  // The message carries the row number, not the language code, so the order of the rows must stay
  // that of languageCodes.
  account_ui::PostToMain(WM_SET_LANGUAGE, static_cast<win::WPARAM>(index));
}

bool XSettingWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case WM_ORDER_CONFIRM_CHANGED:
      LoadSettings();
      return true;
    case WM_SETTING_SKIN_CLICKED:
      ApplySkin();
      return true;
    case WM_SETTING_COLOR_CLICKED:
      ApplyRiseFall();
      return true;
    default:
      return false;
  }
}

bool XSettingWnd::_HandleEvent(kit::EventArgs* evt) {
  const std::string& name = evt->nameFrom;
  // A selection change has its own event id and must be caught before the test for EVT_CMD, which
  // hands other events to the base class.
  if (evt->id == kit::EVT_CB_SELCHANGE && name == "cb_luang") {
    OnLanguageSel();
    return true;
  }
  if (evt->id != kit::EVT_CMD) return XDlg::_HandleEvent(evt);
  if (name == "btn_hide") {
    // Unregistered before EndDialog, while m_hWnd still names the window registered in
    // OnInitDialog.
    if (AccountShell::Get().unregisterWindow) AccountShell::Get().unregisterWindow(m_hWnd);
    EndDialog(8);
  } else if (evt->idFrom == 101 || evt->idFrom == 102) {
    Track(evt->idFrom == 101 ? "27_1_1" : "27_2_1");
    // Id 101 opens the first tab and 102 the second.
    if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_setting")) tabs->SetCurSel(evt->idFrom == 101 ? 0 : 1);
  } else if (name == "lb_check_white" || name == "lb_check_black") {
    // Handled once the button has taken its new check state.
    win::PostMessage(m_hWnd, WM_SETTING_SKIN_CLICKED, 0, 0);
    UpdateWindowNow();
  } else if (name == "lb_check_red" || name == "lb_check_gree") {
    // Posted for the same reason as the skin click: ApplyRiseFall reads the check state, not the
    // name of the clicked control.
    win::PostMessage(m_hWnd, WM_SETTING_COLOR_CLICKED, 0, 0);
    UpdateWindowNow();
  } else if (name == "rd_tray" || name == "rd_exit") {
    SaveCloseMode();
  } else if (name == "ck_trade" || name == "ck_trade_quick") {
    SaveOrderConfirm();
  } else {
    return XDlg::_HandleEvent(evt);
  }
  return true;
}
