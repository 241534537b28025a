// The drawing toolbar ("LAYOUT:XML_DRAW_TOOL"): two pages of tool buttons (class "radio2", control
// id = the tool's type id, 1 to 200; "tab_lines" and "tab_marks" switch the pages) with
// "bt_select", "bt_undo", "bt_clear" and "bt_hide". It talks to the chart only through the main
// window: arming a tool posts WM_DRAWTOOL_NOTIFY (3032: wParam the toolbar, lParam the type id,
// 0 to disarm), hiding and clearing post WM_DRAWTOOL_COMMAND (3031: lParam 0 disarm, 3 delete
// every drawing of the chart). The buttons of both pages behave as one radio group.
//
// Owned by the main window, which creates it hidden as an owned pop-up, places it over its chart
// and destroys it at quit. User-interface thread only. Track codes: "1_4_2" hide, "1_4_3" to
// "1_4_10" some tools armed, "1_13_1" / "1_13_3" / "1_13_4" clear all asked / cancelled / done.
#pragma once

#include "platform/kit/SHostWnd.h"

class CDlgDrawToolWnd : public kit::SHostWnd {
 public:
  CDlgDrawToolWnd();

  // Unchecks the button of the current tool; the id itself stays (undo re-arms it).
  void ResetSelection();
  int GetCurrentTool() const { return currentTool_; }
  // 0 the lines, 1 the marks.
  void ShowPage(int page);

 private:
  void Arm(int toolId);
  void Hide();
  void ClearAll();
  void PostToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp);

  int currentTool_ = 0;
  bool clearing_ = false;
};
