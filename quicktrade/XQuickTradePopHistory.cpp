/*
 * Runs the tabbed pop-up over two quick-trade lists and keeps the tab captions, the window title
 * and the new-trades mark in step with the page shown. A click, or SelectTab which imitates one,
 * goes through OnTabClicked: the page is switched first, then UpdateTabTitles writes the titles
 * from the page now current. Tab ids and page numbers differ by 101, so tab 102 shows page 1.
 * Showing the history also clears the mark here and posts the same news to the owner window.
 */
#include "quicktrade/XQuickTradePopHistory.h"

#include <fmt/format.h>

#include "base/AppMessages.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "trade/CQuickPositionDataMgr.h"
#include "ctrls/PopupUi.h"

XQuickTradePopHistory::XQuickTradePopHistory() : SHostWnd("LAYOUT:XML_QUICK_TRADE_POP_HISTORY") {
  OnCommand("btn_hide", [this] { ShowWindow(win::SW_HIDE); });
  for (int id : {101, 102}) OnCommandId(id, [this, id] { OnTabClicked(id); });
}

// m_hWnd is null when the window was never created, and then there is no registration to take
// back.
XQuickTradePopHistory::~XQuickTradePopHistory() {
  if (m_hWnd) popup_ui::UnregisterWindow(m_hWnd);
}

// Searches only inside panel_tab_bill, so an equal id elsewhere in the window is not picked up;
// null when the panel is missing.
kit::SWindow* XQuickTradePopHistory::Tab(int id) const {
  kit::SWindow* panel = FindChildByName("panel_tab_bill");
  return panel ? panel->FindChildByID(id) : nullptr;
}

bool XQuickTradePopHistory::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                 win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      popup_ui::RegisterWindow(hwnd);
      UpdateTabTitles(102);
      result = 0;
      return true;
    case WM_RESUBSCRIBE_QUOTES:
      SetCountTitle();
      result = 0;
      return true;
    case WM_REFRESH_OPTION_NOTICES:
      // The mark is for trades not yet seen, so it is not turned on while the history tab is the
      // checked one.
      if (kit::SWindow* tab = Tab(102); tab && !tab->IsChecked()) popup_ui::Show(tab, "img_icon_new", true);
      result = 0;
      return true;
    case WM_QUICK_HISTORY_VIEWED:
      popup_ui::Show(Tab(102), "img_icon_new", false);
      result = 0;
      return true;
    default:
      return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}

void XQuickTradePopHistory::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  if (auto* pages = FindChildByName2<kit::STabCtrl>("tb_his")) UpdateTabTitles(pages->GetCurSel() + 101);
}

void XQuickTradePopHistory::SelectTab(int id) {
  kit::SWindow* tab = Tab(id);
  if (!tab) return;
  tab->SetCheck(true);
  // Raises the tab's command, which the constructor ties to OnTabClicked; that is where the page
  // turns.
  tab->FireCommand();
}

void XQuickTradePopHistory::OnTabClicked(int id) {
  popup_ui::Track(id == 101 ? "3_3_9" : "3_9_9");
  auto* pages = FindChildByName2<kit::STabCtrl>("tb_his");
  if (!pages) return;
  // Must come before UpdateTabTitles, which reads the current page to name the window.
  pages->SetCurSel(id - 101);
  UpdateTabTitles(id);
}

void XQuickTradePopHistory::SetDemo(bool demo) {
  demo_ = demo;
  SetCountTitle();
}

void XQuickTradePopHistory::SetCountTitle() {
  kit::SWindow* tab = Tab(101);
  if (!tab) return;
  const std::wstring title = popup_ui::Tr(L"3_36") +
                             kit::Utf8ToW(fmt::format(" ({})", CQuickPositionDataMgr::Instance().Count(demo_)));
  tab->SetWindowText(title);
  tab->SetToolTipText(title);
}

void XQuickTradePopHistory::UpdateTabTitles(int id) {
  if (!FindChildByName("tb_his") || !FindChildByName("panel_tab_bill")) return;
  SetCountTitle();
  // The window is named after the list it shows.
  if (auto* pages = FindChildByName2<kit::STabCtrl>("tb_his"); pages && m_hWnd)
    win::SetWindowText(m_hWnd, kit::WToUtf8(popup_ui::Tr(pages->GetCurSel() == 1 ? L"qt_pop_history" : L"qt_pop_positions")));
  if (kit::SWindow* history = Tab(102)) {
    history->SetToolTipText(L"3_67");
    popup_ui::Show(history, "lb_text", true);
    if (id == 102) {
      if (owner_ && win::IsWindow(owner_)) win::PostMessage(owner_, WM_QUICK_HISTORY_VIEWED, 102, 0);
      popup_ui::Show(history, "img_icon_new", false);
    }
  }
}

bool XQuickTradePopHistory::IsNewMarkShown() const {
  kit::SWindow* tab = Tab(102);
  kit::SWindow* mark = tab ? tab->FindChildByName("img_icon_new") : nullptr;
  return mark && mark->IsVisible();
}
