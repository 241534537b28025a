#include "app/ShellDialogs.h"

#include "app/AppLaunch.h"
#include "app/CDravikApp.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

namespace {

using ua::Track;

}  // namespace

// ---- XDlgSetting ------------------------------------------------------------------------------

XDlgSetting::XDlgSetting() : XDlg("LAYOUT:XML_SETTING") {
  OnCommand("rd_tray", [] { Track("5_15_2"); });
  OnCommand("rd_exit", [] { Track("5_15_3"); });
  OnCommandId(1, [this] {
    Track("5_15_4");
    kit::SWindow* tray = FindChildByName("rd_tray");
    const bool quit = tray ? !tray->IsChecked() : false;
    EndDialog(1);
    CUserDataMgr::GetInstance().SetUserValue("close_to_tray", quit ? "1" : "0");
  });
  OnCommandId(2, [this] {
    EndDialog(2);
    Track("5_15_5");
  });
}

bool XDlgSetting::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    const bool quit = CUserDataMgr::GetInstance().GetUserValue("close_to_tray") == "1";
    kit::SWindow* tray = FindChildByName("rd_tray");
    kit::SWindow* exit = FindChildByName("rd_exit");
    if (tray) tray->SetCheck(!quit);
    if (exit) exit->SetCheck(quit);
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// ---- CDlgAbout --------------------------------------------------------------------------------

CDlgAbout::CDlgAbout() : XDlg("LAYOUT:XML_ABOUT") {}

bool CDlgAbout::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG)
    if (kit::SWindow* version = FindChildByName("lb_version"))
      version->SetWindowText(CDravikApp::FormatText(L"5_34") + L": " + kit::Utf8ToW(kAppVersion) + L" (" +
                             kit::Utf8ToW(GetBuildVersionText(1)) + L")");
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// ---- CDlgCheckUpdate --------------------------------------------------------------------------

CDlgCheckUpdate::CDlgCheckUpdate() : XDlg("LAYOUT:XML_CHECK_UPDATE") {
  OnCommand("bt_download", [this] {
    if (!url_.empty()) win::ShellExecuteOpen(url_);
  });
  OnCommandId(1, [this] { Close(false); });
  OnCommandId(2, [this] { Close(true); });
}

void CDlgCheckUpdate::SetVersion(bool forced, bool update, std::string url, Json::Value info) {
  forced_ = forced;
  update_ = update;
  url_ = std::move(url);
  info_ = std::move(info);
}

int CDlgCheckUpdate::ShownPage() const {
  auto* panel = FindChildByName2<kit::STabCtrl>("tb_check_panel");
  return panel ? panel->GetCurSel() : -1;
}

void CDlgCheckUpdate::Show(bool disableMain) {
  if (!GetHwnd()) return;
  const int page = forced_ ? 3 : update_ ? 2 : 1;
  // "New version" over "you have the newest version" said the opposite of the answer below it.
  const std::wstring caption = CDravikApp::FormatText(page > 1 ? L"5_2" : L"4_about_update");
  if (kit::SWindow* shown = FindChildByName("lb_caption")) shown->SetWindowText(caption);
  win::SetWindowText(GetHwnd(), kit::WToUtf8(caption));
  if (auto* panel = FindChildByName2<kit::STabCtrl>("tb_check_panel")) {
    panel->SetCurSel(page);
    if (page > 1)
      if (kit::SWindow* shown = panel->GetPage(page)) {
        auto text = [&](const char* key) {
          return info_.isObject() && info_[key].isString() ? kit::Utf8ToW(info_[key].asString()) : std::wstring();
        };
        if (kit::SWindow* title = shown->FindChildByName("msgTitle"))
          title->SetWindowText(CDravikApp::FormatText(L"5_2") + text("v"));
        if (kit::SWindow* body = shown->FindChildByName("msgContent")) body->SetWindowText(text("message"));
      }
  }
  UpdateLayout();
  FitToPage();
  win::CenterWindow(GetHwnd(), AppServices::GetMainHwnd());
  win::BringWindowToTop(GetHwnd());
  win::ShowWindow(GetHwnd(), win::SW_SHOW);
  if (disableMain)
    if (win::HWND main = AppServices::GetMainHwnd()) win::EnableWindow(main, win::FALSE);
}

void CDlgCheckUpdate::FitToPage() {
  // The window was made as tall as the first page; an update's page holds its title and the
  // server's notes over its buttons, and a long note takes more lines.
  if (!GetRoot()) return;
  win::RECT rc{}, client{};
  win::GetWindowRect(GetHwnd(), &rc);
  win::GetClientRect(GetHwnd(), &client);
  const int frame = (rc.bottom - rc.top) - (client.bottom - client.top);
  const int want = GetRoot()->GetDesiredSize(client.right - client.left, -1).cy + frame;
  if (want > frame && want != rc.bottom - rc.top)
    win::SetWindowPos(GetHwnd(), nullptr, 0, 0, rc.right - rc.left, want,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void CDlgCheckUpdate::Close(bool quitWhenForced) {
  win::ShowWindow(GetHwnd(), win::SW_HIDE);
  if (win::HWND main = AppServices::GetMainHwnd()) {
    win::EnableWindow(main, win::TRUE);
    win::BringWindowToTop(main);
    if (quitWhenForced && forced_) win::PostMessage(main, WM_APP_QUIT, 0, 0);
  }
}
