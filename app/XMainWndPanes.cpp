// The main window's pages, bill panel, layout toggles, theme menu and search window.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>

#include "alarm/CAlarmDataMgr.h"
#include "app/CDravikApp.h"
#include "app/MainMessages.h"
#include "app/ProgramWindows.h"
#include "app/ShellDialogs.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "message/XBenefitWeb.h"
#include "net/CUATracker.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SRealWnd.h"
#include "wallet/MyWalletWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "platform/win/System.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "trade/XWndPopHistory.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/XSymbolComboBox.h"
#include "web/SBrowserTabCtrl.h"
#include "web/XWebBrowser.h"

namespace {

// The position is the page number: it selects the page in tb_main and is what the handlers compare
// with. Moving a name means changing those tests too; from 4 on the pages are web pages.
const char* const kPageButtons[] = {"btn_trade", "btn_follow", "btn_quick_trade", "btn_news",
                                    "btn_benefit", "btn_hd_1", "btn_hd_2"};

// With a count of 3, "Orders" becomes "Orders (3)" and an empty title gives "(3)".
std::wstring Counted(const std::wstring& title, int count) {
  return title.empty() ? L"(" + std::to_wstring(count) + L")" : title + L" (" + std::to_wstring(count) + L")";
}

}  // namespace

// Ties each control to its action by name or id. Handlers look controls up again when they run and
// test for null, so a layout without one of them still works.
void XMainWnd::BindControls() {
  BindHeaderButtons();
  for (int page = 0; page < 7; ++page)
    OnCommand(kPageButtons[page], [this, page] {
      if (page == 4) CUATracker::GetInstance().Track("24_1_1", "");
      // The drawing palette belongs to the trading page's chart, so every other page hides it.
      if (page != 0) HideDrawToolPalette();
      if (page == 1) {
        if (win::GetFocus() != m_hWnd) win::SetFocus(m_hWnd);
        CUATracker::GetInstance().Track("11_0_1", "");
        CUATracker::GetInstance().Track("11_7_8", "");
        CUserDataMgr::GetInstance().SetUserValue("followWndClicked", "1");
        CUserDataMgr::GetInstance().SetUserValue("followRedClick", "1");
        if (kit::SWindow* mark = FindChildByName("img_icon_follw_notify")) mark->SetVisible(false, true);
      }
      // Selected before the web tabs load: LoadWebTabs starts with a layout, which makes panes
      // only for a page that shows.
      SelectMainPage(page);
      if (page >= 4) LoadWebTabs();
      if (page == 0 || page == 1 || page == 3) {
        // The window itself and the program's other windows are both told, with the page number in
        // the second parameter. Pages 2 and 4 to 6 send nothing.
        win::PostMessage(m_hWnd, WM_MAIN_TAB_SWITCHED, 1, page);
        if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_MAIN_TAB_SWITCHED, 1, page);
      }
      if (page == 0)
        if (kit::SHostWnd* chart = PaneWindow("xChartWnd")) win::SetFocus(chart->GetHwnd());
      if (page == 1)
        if (kit::SWindow* follow = FindChildByName("btn_follow"))
          if (kit::SWindow* guide = follow->FindChildByName("wnd_guild")) guide->SetVisible(false, true);
      if (page == 2) {
        UpdateLayout();  // the page's pane is made when it first shows
        if (auto* quick = dynamic_cast<XQuickTradeWnd*>(PaneWindow("xQuickTradeWnd")))
          if (win::HWND chart = quick->GetChartHwnd()) win::SetFocus(chart);
      }
    });
  for (int id = 101; id <= 105; ++id)
    OnCommandId(id, [this, id] {
      // Button ids 101 to 105 stand for the pages 0 to 4 of tb_his, so 103 selects page 2.
      if (auto* his = FindChildByName2<kit::STabCtrl>("tb_his")) his->SetCurSel(id - 101);
      UpdateBillTabTitles(id);
    });
  OnCommand("ck_show_bill", [this] {
    kit::SWindow* box = FindChildByName("ck_show_bill");
    if (!box) return;
    // Checked means folded away: the panel shows while the box is clear.
    bool checked = box->IsChecked();
    CUATracker::GetInstance().Track(checked ? "3_1_10" : "3_1_11", "");
    box->SetToolTipText(CDravikApp::FormatText(checked ? L"2_54" : L"2_55"));
    if (kit::SWindow* bill = FindChildByName("wnd_bill")) bill->SetVisible(!checked, true);
  });
  OnCommand("ck_hide_right", [this] { ApplyHideRight(); });
  OnCommand("btn_kline_max", [this] {
    CUATracker::GetInstance().Track("1_2_34", "");
    // SetKLineMaximized leaves the order panel alone, so it is hidden here.
    if (kit::SWindow* order = FindChildByName("wnd_order")) order->SetVisible(false, true);
    SetKLineMaximized(true);
  });
  OnCommand("btn_kine_restore", [this] {
    CUATracker::GetInstance().Track("1_2_35", "");
    SetKLineMaximized(false);
    // The order panel comes back only if ck_hide_right is clear; showing it outright would go
    // against the user's choice.
    ApplyHideRight();
  });
  OnCommand("btn_skin", [this] { ShowThemeMenu(); });
  OnCommand("btn_about", [this] { ShowAboutMenu(); });
  OnCommand("btn_help", [this] { ShowHelpMenu(); });
  OnCommand("btn_kf", [this] { OpenCustomerService(); });
  OnCommand("btn_deposit", [this] {
    CUATracker::GetInstance().Track("7_1_1", "");
    CUATracker::GetInstance().Track("7_3_1", "");
    win::PostMessage(m_hWnd, WM_OPEN_ACTIVITY_PAGE, 0, 0);
  });
  // The header's deposit: the deposit box with the promotion on offer (or the account document
  // first); the wallet beside it.
  OnCommand("skn_bt_deposit", [this] {
    CUATracker::GetInstance().Track("7_1_1", "");
    CUATracker::GetInstance().Track("7_3_1", "");
    win::PostMessage(m_hWnd, WM_OPEN_DEPOSIT, 0, 0);
  });
  OnCommand("btn_wallet", [this] { MyWalletWnd::Open(m_hWnd); });
  OnCommand("btn_draw", [this] {
    CUATracker::GetInstance().Track("7_2_1", "");
    CUATracker::GetInstance().Track("7_4_1", "");
    if (CDravikApp* app = CDravikApp::Instance()) ShowWebDialog("5_45", app->Config().withdrawUrl);
  });
  OnCommand("wnd_search", [this] { OpenSearch(L""); });
  OnCommand("btn_app_close", [this] { OnClose(); });
  // Through the system command, so that the maximise handling and WM_SIZE's button swap run.
  OnCommand("btn_app_min", [this] { win::SendMessage(m_hWnd, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0); });
  OnCommand("btn_app_max", [this] {
    win::SendMessage(m_hWnd, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    // The system command is sent and has run by now; the posted message comes after it, when the
    // window has its new size.
    win::PostMessage(m_hWnd, WM_RAISE_POPUPS, 0, 0);
  });
  OnCommand("btn_app_restore", [this] {
    win::SendMessage(m_hWnd, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
    win::PostMessage(m_hWnd, WM_RAISE_POPUPS, 0, 0);
  });
  BindChartControls();
}

// ---- header menus and messages ----------------------------------------------------------------

int XMainWnd::TrackMenuBelow(const char* buttonName, kit::SMenu& menu) {
  kit::SWindow* button = FindChildByName(buttonName);
  if (!button) return 0;
  kit::CRect rc = button->GetWindowRect();
  // A button in the header's right half opens its menu leftwards, ending under the button's
  // right edge: opened rightwards from help or about, it ran past the window's right edge.
  const bool leftwards = GetRoot() && rc.CenterPoint().x > GetRoot()->GetWindowRect().CenterPoint().x;
  // In a window 1000 wide, a button from 900 to 940 with its bottom at 30 has its centre at 920,
  // right of 500. The menu's right edge is then set at 940 and its top at 32.
  win::POINT pt{leftwards ? rc.right : rc.left, rc.bottom + 2};
  // The button's rectangle counts from this window's client area, while the menu wants screen
  // coordinates.
  win::ClientToScreen(m_hWnd, &pt);
  return menu.TrackPopupMenu(leftwards ? kit::TPM_RIGHTALIGN : kit::TPM_LEFTALIGN, pt.x, pt.y, m_hWnd);
}

void XMainWnd::ShowHelpMenu() {
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:help")) return;
  menu.ShowItemMark(300, 1, true);
  CDravikApp* app = CDravikApp::Instance();
  switch (TrackMenuBelow("btn_help", menu)) {
    case 300:
      if (app) win::ShellExecuteOpen(app->JoinRootUrl("/tovrapcstatic/knowledge.html"));
      break;
    case 301:
      OpenCustomerService();
      break;
    case 302:
      if (app) ShowWebDialog("1_74", app->GetFeedbackUrl());
      break;
    default:
      break;
  }
}

void XMainWnd::ShowAboutMenu() {
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:about")) return;
  switch (TrackMenuBelow("btn_about", menu)) {
    case 101:
      if (CDravikApp* app = CDravikApp::Instance()) win::ShellExecuteOpen(app->Config().webRoot);
      break;
    case 102:
      CheckForUpdate(true);
      break;
    case 103: {
      CDlgAbout about;
      about.DoModal(m_hWnd);
      break;
    }
    default:
      break;
  }
}

// Uses the same address as kServiceLink, but the page opens at once instead of through a posted
// message.
void XMainWnd::OpenCustomerService() { OpenHelplinePage(HelplinePage::kServiceButton); }

void XMainWnd::ShowFeedbackMark(int flag) {
  // Only the low byte counts: 0x101 shows the mark, 0x100 hides it.
  if (kit::SWindow* mark = FindChildByName("feed_red")) mark->SetVisible((flag & 0xFF) != 0, true);
}

// True means the message was dealt with, even if nothing came of it; false leaves it to the
// caller.
bool XMainWnd::HandleControlMessage(win::UINT msg, win::WPARAM wp, win::LPARAM) {
  switch (msg) {
    case WM_OPEN_CUSTOMER_SERVICE: {
      // Takes over the sender's text, which is freed on each way out.
      const std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(wp));
      static constexpr std::string_view kWord = "customerService";
      // Text shorter than the word is refused first, as the loop below reads that many characters.
      // Only the start is compared, without regard to case: "CustomerService?x=1" passes.
      if (!text || text->size() < kWord.size()) return true;
      // std::tolower is undefined for negative values, which a plain char of UTF-8 text can have;
      // hence the casts.
      for (size_t i = 0; i < kWord.size(); ++i)
        if (std::tolower(static_cast<unsigned char>((*text)[i])) != std::tolower(static_cast<unsigned char>(kWord[i])))
          return true;
      OpenHelplinePage(HelplinePage::kServiceLink);
      return true;
    }
    case WM_FOLLOW_NOTIFY: {
      kit::SWindow* mark = FindChildByName("img_icon_follw_notify");
      // A mark already on show ends here, so the event is tracked once for each time it appears.
      if (!mark || mark->IsVisible()) return true;
      CUATracker::GetInstance().Track("11_7_8", "");
      mark->SetVisible(true, true);
      // The mark takes room once visible, so the tool strip places its children anew.
      if (kit::SWindow* tools = FindChildByName("wnd_tool")) tools->UpdateChildrenPosition();
      return true;
    }
    default:
      return false;
  }
}

void XMainWnd::SelectMainPage(int page) {
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_main");
  // Without the tab control the buttons stay as they are too, so they never show a page that was
  // not selected.
  if (!tabs) return;
  tabs->SetCurSel(page);
  // All seven are set, not just the old and the new one, so one button at most is checked whatever
  // the state before.
  for (int i = 0; i < 7; ++i)
    if (kit::SWindow* b = FindChildByName(kPageButtons[i])) {
      b->SetCheck(i == page);
      b->SetAttribute("colorText", i == page ? "@color/text" : "@color/text_muted");
    }
  if (page == 0)
    if (auto* left = FindChildByName2<kit::STabCtrl>("tb_left")) left->SetCurSel(0);
}

// Gives -1 when there is no tab control, which equals no page number.
int XMainWnd::MainPage() const {
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_main");
  return tabs ? tabs->GetCurSel() : -1;
}

// Brings the whole strip in line with the chosen tab: texts, tips, marks, checks and colours, then
// the fit to the width. It does not switch the page of tb_his; the tab buttons' handler does that.
void XMainWnd::UpdateBillTabTitles(int selectedId) {
  kit::SWindow* his = FindChildByName("tb_his");
  kit::SWindow* tabs = FindChildByName("panel_tab_bill");
  if (!his || !tabs) return;
  struct Tab {
    int id;
    const wchar_t* title;
    int count;
  };
  const Tab counted[] = {{101, L"3_36", BillTabCount(101)}, {102, L"3_61", BillTabCount(102)}, {105, L"2_65", BillTabCount(105)}};
  for (const Tab& t : counted) {
    kit::SWindow* button = tabs->FindChildByID(t.id);
    if (!button) continue;
    std::wstring full = Counted(CDravikApp::FormatText(t.title), t.count);
    // Only the chosen tab is named. With 3 positions and 2 orders and tab 101 chosen, 101 reads
    // its title and "(3)", while 102 reads just "(2)"; the tips hold the full names.
    button->SetWindowText(t.id == selectedId ? full : Counted(L"", t.count));
    button->SetToolTipText(full);
  }
  // These two have no count, and their name is a label inside the button, which shows only while
  // the tab is chosen.
  for (int id : {103, 104}) {
    kit::SWindow* button = tabs->FindChildByID(id);
    if (!button) continue;
    button->SetToolTipText(CDravikApp::FormatText(id == 103 ? L"3_67" : L"3_108"));
    if (kit::SWindow* text = button->FindChildByName("lb_text")) text->SetVisible(id == selectedId, true);
    if (id == selectedId) {
      if (kit::SWindow* mark = button->FindChildByName("img_icon_new")) mark->SetVisible(false, true);
      // The separate bill window keeps a mark of its own for the same news.
      for (win::HWND to : {m_hWnd, popHistory_ ? popHistory_->GetHwnd() : nullptr})
        if (to) win::PostMessage(to, WM_BILL_NEW_MARK, id == 103 ? 1 : 2, 1);
    }
  }
  // Must come before FitBillTabs, which finds the chosen tab by its check.
  for (int id = 101; id <= 105; ++id)
    if (kit::SWindow* button = tabs->FindChildByID(id)) {
      button->SetCheck(id == selectedId);
      button->SetAttribute("colorText", id == selectedId ? "@color/text" : "@color/text_muted");
    }
  FitBillTabs();
}

// Titles and FitBillTabs both count through here, so a name dropped for want of room leaves the
// same number on show.
int XMainWnd::BillTabCount(int id) const {
  switch (id) {
    case 101: return positionCount_;
    case 102: return entrustCount_;
    case 105: return CAlarmDataMgr::GetInstance().GetAlarmCount();
    default: return 0;
  }
}

// Tries the chosen tab with its name, measures the strip, and cuts the tab down to its count if it
// does not fit. Only that tab changes, as the others carry no name.
void XMainWnd::FitBillTabs() {
  kit::SWindow* tabs = FindChildByName("panel_tab_bill");
  const int id = SelectedBillTab();
  kit::SWindow* chosen = tabs ? tabs->FindChildByID(id) : nullptr;
  if (!chosen) return;
  // The history tabs are named by a label of their own, the others by their text; the full name
  // stays in the tip.
  kit::SWindow* label = chosen->FindChildByName("lb_text");
  auto name = [&](bool named) {
    if (label) label->SetVisible(named, true);
    else chosen->SetWindowText(named ? chosen->GetToolTipText() : Counted(L"", BillTabCount(id)));
  };
  // The name goes on first, so that the sizes below are those of the named strip. It also lets a
  // name dropped earlier return once there is room.
  name(true);
  const kit::CRect room = tabs->GetClientRect();
  // Kept as the width this fit was made for.
  billTabsRoom_ = room.Width();
  if (room.Width() <= 0) return;  // not laid out yet: its first paint decides
  int need = 0, shown = 0;
  for (int i = 0; i < tabs->GetChildrenCount(); ++i) {
    kit::SWindow* tab = tabs->GetChild(i);
    // A hidden tab takes neither width nor a gap.
    if (!tab->IsVisible()) continue;
    const kit::CRect& margin = tab->GetLayoutParam().margin;
    need += tab->GetDesiredSize(-1, room.Height()).cx + margin.left + margin.right;
    ++shown;
  }
  // Gaps lie only between tabs: five tabs of 60 without margins and a gap of 4 need 300 + 16 =
  // 316, so a strip of 300 drops the name. With no tab shown, the max keeps the gaps from going
  // below zero.
  need += tabs->GetInterval() * std::max(0, shown - 1);
  // Named, it pushed the last tabs past the strip's edge (a narrow window, long words).
  if (need > room.Width()) name(false);
}

// Renews the count of tab 105 alone. UpdateBillTabTitles would also post the mark messages again
// if a history tab were chosen.
void XMainWnd::ShowAlertTabCount() {
  kit::SWindow* tabs = FindChildByName("panel_tab_bill");
  kit::SWindow* tab = tabs ? tabs->FindChildByID(105) : nullptr;
  if (!tab) return;
  const int count = CAlarmDataMgr::GetInstance().GetAlarmCount();
  const std::wstring full = Counted(CDravikApp::FormatText(L"2_65"), count);
  tab->SetWindowText(tab->IsChecked() ? full : Counted(L"", count));
  // Set before the fit, which reads the name back from this tip.
  tab->SetToolTipText(full);
  FitBillTabs();
}

// Falls back to 101, the positions tab, when the strip is missing or nothing is checked, so
// callers get a tab id in any case.
int XMainWnd::SelectedBillTab() const {
  if (kit::SWindow* tabs = FindChildByName("panel_tab_bill"))
    for (int id = 101; id <= 105; ++id)
      if (kit::SWindow* b = tabs->FindChildByID(id))
        if (b->IsChecked()) return id;
  return 101;
}

// Swaps the two buttons, so that only the one that undoes the present state shows. The order panel
// is left to the caller: hidden on maximising, handed to ApplyHideRight on restoring.
void XMainWnd::SetKLineMaximized(bool maximized) {
  if (kit::SWindow* b = FindChildByName("btn_kline_max")) b->SetVisible(!maximized, true);
  if (kit::SWindow* b = FindChildByName("btn_kine_restore")) b->SetVisible(maximized, true);
  for (const char* name : {"wnd_left", "wnd_panel_bill", "ck_hide_right"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(!maximized, true);
}

// Reads the box instead of flipping it, so it may be called at any time to put the panel back in
// step, as sign-in and chart restore do. Each call tracks an event, not just a click.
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
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:theme")) return;
  std::string skin = CUserDataMgr::GetInstance().GetUserValue("dravik_skin");
  // Anything but "white", a setting never saved included, ticks item 2, the black theme.
  menu.CheckMenuItem(skin == "white" ? 1 : 2, true);
  int id = TrackMenuBelow("btn_skin", menu);
  // Closed without a choice: the saved theme stays.
  if (id <= 0) return;
  std::string name = id == 1 ? "white" : "black";
  // Saved first, since ApplySavedTheme is not told the name.
  CUserDataMgr::GetInstance().SetUserValue("dravik_skin", name);
  if (CDravikApp* app = CDravikApp::Instance()) app->ApplySavedTheme();
}

void XMainWnd::OpenSearch(const std::wstring& text) {
  kit::SWindow* anchor = FindChildByName("wnd_search");
  // One search window at a time: while one is open, another request does nothing.
  if (!anchor || XSymbolComboBox::GetOpenInstance()) return;
  SymbolComboParams params;
  params.layout = "LAYOUT:XML_X_MAIN_SEARCH_WND";
  params.initialText = Utf8ToWide(kit::WToUtf8(text));
  params.onSelect = [this](IGoods* goods) { OnSearchChoice(goods); };
  params.searchWindow = true;
  kit::CRect rc = anchor->GetWindowRect();
  // The window opens on the search box's own top left corner, once turned into screen coordinates.
  win::POINT pt{rc.left, rc.top};
  win::ClientToScreen(m_hWnd, &pt);
  XSymbolComboBox::Open(params, m_hWnd, pt.x, pt.y);
}

void XMainWnd::OnSearchChoice(IGoods* goods) {
  if (!goods) return;
  // 999: the trading page opens too, and every window that follows the choice shows it.
  const auto id = static_cast<win::WPARAM>(goods->GetId());
  // The instrument travels by its id, not its pointer, as the posted messages are handled later.
  win::PostMessage(m_hWnd, WM_SELECT_SYMBOL, id, 999);
  if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_SELECT_SYMBOL, id, 999);
}

// May give null: the name is missing, is no SRealWnd, or its pane is not made yet. Callers must
// test it, and run UpdateLayout first if the page may never have shown.
kit::SHostWnd* XMainWnd::PaneWindow(std::string_view name) const {
  return PaneOf(dynamic_cast<kit::SRealWnd*>(FindChildByName(name)));
}

// Runs at sign-in and at every click on pages 4 to 6, so the addresses are opened anew each time.
void XMainWnd::LoadWebTabs() {
  UpdateLayout();  // a page shown for the first time makes its pane now
  const Json::Value tabs = CUserDataMgr::GetInstance().GetMainTabs();
  for (int i = 0; i < 2; ++i) {
    auto* browser = dynamic_cast<XWebBrowser*>(PaneWindow(i == 0 ? "web_view_1" : "web_view_2"));
    // The first entry goes to web_view_1, the second to web_view_2. A missing pane, a short list
    // or an entry that is no object skips that view only; JsonCpp would fail on reading a member
    // of a string or a number.
    if (!browser || !tabs.isArray() || static_cast<int>(tabs.size()) <= i || !tabs[i].isObject()) continue;
    const std::string url = tabs[i].get("url", "").asString();
    if (!url.empty()) browser->OpenUrl(url);
  }
  // The welfare pages, once, as the welfare pane's tabs.
  if (auto* welfare = dynamic_cast<XBenefitWeb*>(PaneWindow("web_benefit"))) welfare->LoadTabs();
}
