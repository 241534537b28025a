/*
 * Keeps the tab captions, the "new" marks and the title of the history window in step with the
 * position and order stores. Store-change messages lead to the Update methods, which rewrite a
 * count and may light a mark; choosing a tab goes through OnTabCommand to RefreshTabs. The marks
 * hang on positionCount_ and entrustCount_, the counts remembered at the last WM_BILL_NEW_MARK: a
 * lower count now means something has left the store. Until the first such message both are -1 and
 * no mark is lit.
 */
#include "trade/XWndPopHistory.h"

#include "base/AppMessages.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/HoldingsUi.h"

using namespace holdings_ui;

namespace {

// What each page shows, by tab id from 101: the tabs' own words.
constexpr const wchar_t* kPageTexts[] = {L"hold_positions", L"3_61", L"3_67", L"3_108", L"2_65"};

}  // namespace

XWndPopHistory::XWndPopHistory() : kit::SHostWnd("LAYOUT:XML_POP_HISTORY") {}

XWndPopHistory::~XWndPopHistory() = default;

bool XWndPopHistory::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      return true;
    case WM_POSITIONS_CHANGED:
      UpdatePositionTab();
      return true;
    case WM_ENTRUSTS_CHANGED:
      UpdateEntrustTab();
      return true;
    case WM_ALERTS_CHANGED:
      UpdateAlarmTab();
      return true;
    case WM_BILL_NEW_MARK:
      OnBillNewMark(wp, lp);
      return true;
  }
  return false;
}

void XWndPopHistory::OnInit() {
  // Each handler captures its id by value, so it keeps its own tab number after the loop has moved
  // on.
  for (int id = 101; id <= 105; ++id) OnCommandId(id, [this, id] { OnTabCommand(id); });
  OnCommand("btn_hide", [this] { ShowWindow(win::SW_HIDE); });
  UpdatePositionTab();
  UpdateEntrustTab();
  UpdateAlarmTab();
}

// Null when either the panel or the tab is absent; the callers test for it, so a layout without a
// tab is tolerated.
kit::SWindow* XWndPopHistory::Tab(int id) const {
  kit::SWindow* panel = FindChildByName("panel_tab_bill");
  return panel ? panel->FindChildByID(id) : nullptr;
}

void XWndPopHistory::SetCountTab(int id, const wchar_t* textId, int count) {
  kit::SWindow* tab = Tab(id);
  if (!tab) return;
  const std::wstring text = Tr(textId) + L" (" + std::to_wstring(count) + L")";
  tab->SetWindowText(text);
  tab->SetToolTipText(text);
}

void XWndPopHistory::SetMark(int id, bool shown) {
  if (kit::SWindow* tab = Tab(id)) SetChildVisible(tab, "img_icon_new", shown);
}

bool XWndPopHistory::IsNewMarkShown(int tabId) const {
  kit::SWindow* tab = Tab(tabId);
  kit::SWindow* mark = tab ? tab->FindChildByName("img_icon_new") : nullptr;
  return mark && mark->IsVisible();
}

// The remembered count is read here but not moved, so later changes are compared with the same
// number. With 3 remembered, a count of 2 lights the mark on tab 103; a remembered 0 or -1 cannot
// light it.
void XWndPopHistory::UpdatePositionTab() {
  const int count = CPositionDataMgr::Instance().Count();
  SetCountTab(101, L"hold_positions", count);
  // A position closed since the last reset: something new in the position history.
  if (positionCount_ > 0 && count < positionCount_) SetMark(103, true);
}

void XWndPopHistory::UpdateEntrustTab() {
  const int count = CEntrustDataMgr::Instance().Count();
  SetCountTab(102, L"3_61", count);
  if (entrustCount_ > 0 && count < entrustCount_) SetMark(104, true);
}

void XWndPopHistory::UpdateAlarmTab() { SetCountTab(105, L"2_65", alarmCount ? alarmCount() : 0); }

// The comparison must come before the new count is stored. With 3 remembered and 2 in the store,
// the mark goes out even when reset is not 1, and 2 becomes the number that later updates are
// measured against.
void XWndPopHistory::OnBillNewMark(win::WPARAM which, win::LPARAM reset) {
  if (which == 1) {
    const int count = CPositionDataMgr::Instance().Count();
    if (reset == 1 || count < positionCount_) SetMark(103, false);
    positionCount_ = count;
  } else if (which == 2) {
    const int count = CEntrustDataMgr::Instance().Count();
    if (reset == 1 || count < entrustCount_) SetMark(104, false);
    entrustCount_ = count;
  }
}

void XWndPopHistory::OnTabCommand(int id) {
  static const char* const kEvents[] = {"3_3_9", "3_9_9", "3_15_7", "3_17_8", nullptr};
  // Keeps id - 101 within 0 to 4 for both the event table and the page index. Tab 105 has a null
  // event, so it is shown without being tracked.
  if (id < 101 || id > 105) return;
  if (const char* event = kEvents[id - 101]) Track(event);
  if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_his")) tabs->SetCurSel(id - 101);
  RefreshTabs(id);
}

void XWndPopHistory::RefreshTabs(int chosenId) {
  if (!FindChildByName("tb_his") || !FindChildByName("panel_tab_bill")) return;
  SetCountTab(101, L"hold_positions", CPositionDataMgr::Instance().Count());
  SetCountTab(102, L"3_61", CEntrustDataMgr::Instance().Count());
  UpdateAlarmTab();
  // The window is named after the page it shows, not after the one its layout opens on.
  if (chosenId >= 101 && chosenId <= 105 && GetHwnd())
    win::SetWindowText(GetHwnd(), kit::WToUtf8(Tr(kPageTexts[chosenId - 101])));
  // The third value is the store number OnBillNewMark expects: 1 for positions, 2 for pending
  // orders.
  for (auto [id, textId, which] : {std::tuple{103, L"3_67", 1}, std::tuple{104, L"3_108", 2}}) {
    kit::SWindow* tab = Tab(id);
    if (!tab) continue;
    tab->SetToolTipText(Tr(textId));
    SetChildVisible(tab, "lb_text", true);
    if (chosenId == id) {
      // Hiding the mark does not touch the remembered count; that changes when WM_BILL_NEW_MARK
      // reaches this window. The message goes to the main window for that reason, while the mark
      // is hidden here at once.
      PostToMain(WM_BILL_NEW_MARK, static_cast<win::WPARAM>(which), 1);
      SetMark(id, false);
    }
  }
}

void XWndPopHistory::SelectPage(int id) {
  kit::SWindow* tab = Tab(id);
  if (!tab) return;
  // The button is checked first and the command then run directly, so a page chosen by code takes
  // the same path as a click.
  tab->SetCheck(true);
  OnTabCommand(id);
}

void XWndPopHistory::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_his");
  // Without the tab control 0 is passed, which matches no page: captions are still translated, but
  // the title and the marks stay as they are.
  RefreshTabs(tabs ? tabs->GetCurSel() + 101 : 0);
}
