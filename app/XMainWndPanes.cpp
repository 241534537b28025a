// The main window's pages, bill panel, layout toggles, theme menu and search window.
#include <cstdio>

#include "app/CDravikApp.h"
#include "app/ProgramWindows.h"
#include "app/ShellDialogs.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "web/SBrowserTabCtrl.h"
#include "web/XWebBrowser.h"

namespace {

const char* const kPageButtons[] = {"btn_trade", "btn_follow", "btn_quick_trade", "btn_news",
                                    "btn_benefit", "btn_hd_1", "btn_hd_2"};

std::wstring Counted(const std::wstring& title, int count) {
  return title.empty() ? L"(" + std::to_wstring(count) + L")" : title + L" (" + std::to_wstring(count) + L")";
}

}  // namespace

void XMainWnd::BindControls() {
  BindHeaderButtons();
  for (int page = 0; page < 7; ++page)
    OnCommand(kPageButtons[page], [this, page] {
      if (page == 4) CUATracker::GetInstance().Track("24_1_1", "");
      if (page == 1) {
        CUATracker::GetInstance().Track("11_0_1", "");
        CUATracker::GetInstance().Track("11_7_8", "");
        CUserDataMgr::GetInstance().SetUserValue("followWndClicked", "1");
        CUserDataMgr::GetInstance().SetUserValue("followRedClick", "1");
        if (kit::SWindow* mark = FindChildByName("img_icon_follw_notify")) mark->SetVisible(false, true);
      }
      SelectMainPage(page);
      if (page >= 4) LoadWebTabs();
      if (page == 0 || page == 1 || page == 3) {
        win::PostMessage(m_hWnd, WM_MAIN_TAB_SWITCHED, 1, page);
        if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_MAIN_TAB_SWITCHED, 1, page);
      }
    });
  for (int id = 101; id <= 105; ++id)
    OnCommandId(id, [this, id] {
      if (auto* his = FindChildByName2<kit::STabCtrl>("tb_his")) his->SetCurSel(id - 101);
      UpdateBillTabTitles(id);
    });
  OnCommand("ck_show_bill", [this] {
    kit::SWindow* box = FindChildByName("ck_show_bill");
    if (!box) return;
    bool checked = box->IsChecked();
    CUATracker::GetInstance().Track(checked ? "3_1_10" : "3_1_11", "");
    box->SetToolTipText(CDravikApp::FormatText(checked ? L"2_54" : L"2_55"));
    if (kit::SWindow* bill = FindChildByName("wnd_bill")) bill->SetVisible(!checked, true);
  });
  OnCommand("ck_hide_right", [this] { ApplyHideRight(); });
  OnCommand("btn_kline_max", [this] {
    CUATracker::GetInstance().Track("1_2_34", "");
    if (kit::SWindow* order = FindChildByName("wnd_order")) order->SetVisible(false, true);
    SetKLineMaximized(true);
  });
  OnCommand("btn_kine_restore", [this] {
    CUATracker::GetInstance().Track("1_2_35", "");
    SetKLineMaximized(false);
    ApplyHideRight();
  });
  OnCommand("btn_skin", [this] { ShowThemeMenu(); });
  OnCommand("btn_about", [this] {
    CDlgAbout about;
    about.DoModal(m_hWnd);
  });
  OnCommand("btn_app_close", [this] { OnClose(); });
  OnCommand("btn_app_min", [this] { win::ShowWindow(m_hWnd, win::SW_MINIMIZE); });
  OnCommand("btn_app_max", [this] { win::ShowWindow(m_hWnd, win::SW_MAXIMIZE); });
  OnCommand("btn_app_restore", [this] { win::ShowWindow(m_hWnd, win::SW_RESTORE); });
  BindChartControls();
}

void XMainWnd::SelectMainPage(int page) {
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_main");
  if (!tabs) return;
  tabs->SetCurSel(page);
  for (int i = 0; i < 7; ++i)
    if (kit::SWindow* b = FindChildByName(kPageButtons[i])) {
      b->SetCheck(i == page);
      b->SetAttribute("colorText", i == page ? "@color/text" : "@color/text_muted");
    }
  if (page == 0)
    if (auto* left = FindChildByName2<kit::STabCtrl>("tb_left")) left->SetCurSel(0);
}

int XMainWnd::MainPage() const {
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_main");
  return tabs ? tabs->GetCurSel() : -1;
}

void XMainWnd::UpdateBillTabTitles(int selectedId) {
  kit::SWindow* his = FindChildByName("tb_his");
  kit::SWindow* tabs = FindChildByName("panel_tab_bill");
  if (!his || !tabs) return;
  struct Tab {
    int id;
    const wchar_t* title;
    int count;
  };
  const Tab counted[] = {{101, L"3_36", positionCount_}, {102, L"3_61", entrustCount_}, {105, L"2_65", 0}};
  for (const Tab& t : counted) {
    kit::SWindow* button = tabs->FindChildByID(t.id);
    if (!button) continue;
    std::wstring full = Counted(CDravikApp::FormatText(t.title), t.count);
    button->SetWindowText(t.id == selectedId ? full : Counted(L"", t.count));
    button->SetToolTipText(full);
  }
  for (int id : {103, 104}) {
    kit::SWindow* button = tabs->FindChildByID(id);
    if (!button) continue;
    button->SetToolTipText(CDravikApp::FormatText(id == 103 ? L"3_67" : L"3_108"));
    if (kit::SWindow* text = button->FindChildByName("lb_text")) text->SetVisible(id == selectedId, true);
    if (id == selectedId) {
      if (kit::SWindow* mark = button->FindChildByName("img_icon_new")) mark->SetVisible(false, true);
      win::PostMessage(m_hWnd, WM_BILL_NEW_MARK, id == 103 ? 1 : 2, 1);
    }
  }
  for (int id = 101; id <= 105; ++id)
    if (kit::SWindow* button = tabs->FindChildByID(id)) {
      button->SetCheck(id == selectedId);
      button->SetAttribute("colorText", id == selectedId ? "@color/text" : "@color/text_muted");
    }
}

int XMainWnd::SelectedBillTab() const {
  if (kit::SWindow* tabs = FindChildByName("panel_tab_bill"))
    for (int id = 101; id <= 105; ++id)
      if (kit::SWindow* b = tabs->FindChildByID(id))
        if (b->IsChecked()) return id;
  return 101;
}

void XMainWnd::SetKLineMaximized(bool maximized) {
  if (kit::SWindow* b = FindChildByName("btn_kline_max")) b->SetVisible(!maximized, true);
  if (kit::SWindow* b = FindChildByName("btn_kine_restore")) b->SetVisible(maximized, true);
  for (const char* name : {"wnd_left", "wnd_panel_bill", "ck_hide_right"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(!maximized, true);
}

void XMainWnd::ApplyHideRight() {
  kit::SWindow* box = FindChildByName("ck_hide_right");
  kit::SWindow* order = FindChildByName("wnd_order");
  if (!box || !order) return;
  bool checked = box->IsChecked();
  CUATracker::GetInstance().Track(checked ? "1_2_30" : "1_2_29", "");
  box->SetToolTipText(CDravikApp::FormatText(checked ? L"2_54" : L"2_55"));
  order->SetVisible(!checked, true);
}

void XMainWnd::ShowThemeMenu() {
  kit::SWindow* button = FindChildByName("btn_skin");
  kit::SMenu menu;
  if (!button || !menu.LoadMenu("SMenu:theme")) return;
  std::string skin = CUserDataMgr::GetInstance().GetUserValue("dravik_skin");
  menu.CheckMenuItem(skin == "white" ? 1 : 2, true);
  kit::CRect rc = button->GetWindowRect();
  win::POINT pt{rc.left, rc.bottom + 2};
  win::ClientToScreen(m_hWnd, &pt);
  int id = menu.TrackPopupMenu(0, pt.x, pt.y, m_hWnd);
  if (id <= 0) return;
  std::string name = id == 1 ? "white" : "black";
  CUserDataMgr::GetInstance().SetUserValue("dravik_skin", name);
  if (CDravikApp* app = CDravikApp::Instance()) app->SetTheme(name);
}

void XMainWnd::OpenSearch(const std::wstring& text) {
  (void)text;
  if (!FindChildByName("wnd_search")) return;
}

kit::SHostWnd* XMainWnd::PaneWindow(std::string_view name) const {
  return PaneOf(dynamic_cast<kit::SRealWnd*>(FindChildByName(name)));
}

void XMainWnd::LoadWebTabs() {
  UpdateLayout();  // a page shown for the first time makes its pane now
  const Json::Value tabs = CUserDataMgr::GetInstance().GetMainTabs();
  for (int i = 0; i < 2; ++i) {
    auto* browser = dynamic_cast<XWebBrowser*>(PaneWindow(i == 0 ? "web_view_1" : "web_view_2"));
    if (!browser || !tabs.isArray() || static_cast<int>(tabs.size()) <= i || !tabs[i].isObject()) continue;
    const std::string url = tabs[i].get("url", "").asString();
    if (!url.empty()) browser->OpenUrl(url);
  }
  // The welfare pages, once, as the browser's tabs.
  auto* welfare = dynamic_cast<XWebBrowser*>(PaneWindow("web_benefit"));
  const Json::Value pages = CUserDataMgr::GetInstance().GetWelfareTitleList();
  if (!welfare || !welfare->GetTabs() || welfare->GetTabs()->GetTabCount() > 0 || !pages.isArray()) return;
  for (const Json::Value& page : pages) {
    if (!page.isObject()) continue;
    const std::string url = page.get("url", "").asString();
    if (url.empty()) continue;
    welfare->AddTab(kit::Utf8ToW(page.get("title", "").asString()), kit::Utf8ToW(url), -1, false, false);
  }
  if (welfare->GetTabs()->GetTabCount() > 0) welfare->GetTabs()->SetCurSel(0);
}
