/*
 * Turns clicks on the toolbar into messages posted to the main window, so the chart acts on them
 * after the click handler has returned. The constructor binds the handlers by button name and by
 * tool id, and currentTool_ carries the armed id between them, with 0 for none. ResetSelection
 * finds the pressed button through that id, so a handler has to call it before it changes the id.
 */
#include "drawtool/CDlgDrawToolWnd.h"

#include <map>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "ctrls/XMsgBox.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"

namespace {

using ua::Track;

std::wstring Tr(const wchar_t* id) { return kit::SApplication::Get().Translate(id); }

}  // namespace

CDlgDrawToolWnd::CDlgDrawToolWnd() : SHostWnd("LAYOUT:XML_DRAW_TOOL") {
  OnCommand("bt_hide", [this] { Hide(); });
  // With no tool armed this posts 0, the same message as "bt_select".
  OnCommand("bt_undo", [this] { PostToMain(WM_DRAWTOOL_NOTIFY, reinterpret_cast<win::WPARAM>(this), currentTool_); });
  OnCommand("bt_select", [this] {
    ResetSelection();
    currentTool_ = 0;
    PostToMain(WM_DRAWTOOL_NOTIFY, reinterpret_cast<win::WPARAM>(this), 0);
  });
  OnCommand("bt_clear", [this] { ClearAll(); });
  OnCommand("tab_lines", [this] { ShowPage(0); });
  OnCommand("tab_marks", [this] { ShowPage(1); });
  for (int id = 1; id <= 200; ++id) OnCommandId(id, [this, id] { Arm(id); });
}

void CDlgDrawToolWnd::ShowPage(int page) {
  if (auto* pages = FindChildByName2<kit::STabCtrl>("tb_tools")) pages->SetCurSel(page);
  if (kit::SWindow* tab = FindChildByName(page == 0 ? "tab_lines" : "tab_marks")) tab->SetCheck(true);
}

void CDlgDrawToolWnd::ResetSelection() {
  if (currentTool_ <= 0 || !GetRoot()) return;
  if (kit::SWindow* button = GetRoot()->FindChildByID(currentTool_)) button->SetCheck(false);
}

void CDlgDrawToolWnd::Arm(int toolId) {
  // The pages hold the buttons in groups of their own; one tool is pressed at a time.
  if (currentTool_ != toolId) ResetSelection();
  if (kit::SWindow* button = GetRoot() ? GetRoot()->FindChildByID(toolId) : nullptr) button->SetCheck(true);
  currentTool_ = toolId;
  // Posted even when toolId is armed already, so a second click on a pressed button arms it again.
  PostToMain(WM_DRAWTOOL_NOTIFY, reinterpret_cast<win::WPARAM>(this), toolId);
  static const std::map<int, const char*> kTracked = {{10, "1_4_5"},  {12, "1_4_6"}, {23, "1_4_8"},
                                                      {31, "1_4_4"},  {35, "1_4_3"}, {36, "1_4_7"},
                                                      {100, "1_4_9"}, {101, "1_4_10"}};
  if (auto it = kTracked.find(toolId); it != kTracked.end()) Track(it->second);
}

void CDlgDrawToolWnd::Hide() {
  ResetSelection();
  currentTool_ = 0;
  PostToMain(WM_DRAWTOOL_COMMAND, reinterpret_cast<win::WPARAM>(this), 0);
  Track("1_4_2");
  win::ShowWindow(m_hWnd, win::SW_HIDE);
}

void CDlgDrawToolWnd::ClearAll() {
  Track("1_13_1");
  // The box runs its own message loop, so another click on "bt_clear" can arrive while it is open.
  // Such a click is tracked but opens no second box.
  if (clearing_) return;
  clearing_ = true;
  XMsgBox box(Tr(L"2_36"), Tr(L"2_36"), L"", "", XMsgBox::kOkCancel, true);
  if (box.DoModal(AppServices::GetMainHwnd()) == win::IDOK) {
    Track("1_13_4");
    PostToMain(WM_DRAWTOOL_COMMAND, 0, 3);
    ResetSelection();
  } else {
    Track("1_13_3");
  }
  clearing_ = false;
}

void CDlgDrawToolWnd::PostToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // Without a live main window the message is dropped, and the caller is not told.
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main)) win::PostMessage(main, msg, wp, lp);
}
