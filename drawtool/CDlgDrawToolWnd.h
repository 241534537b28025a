// The drawing-tool palette ("LAYOUT:XML_DRAW_TOOL"): a column of tool buttons (class "radio2",
// control id = the tool's type id, 1 to 200) with "bt_select", "bt_undo", "bt_clear" and
// "bt_hide". It talks to the chart only through the main window: arming a tool posts
// WM_DRAWTOOL_NOTIFY (3032: wParam the palette, lParam the type id, 0 to disarm), hiding and
// clearing post WM_DRAWTOOL_COMMAND (3031: lParam 0 disarm, 3 delete every drawing of the chart).
//
// Owned by the main window, which creates it hidden as an owned pop-up, places it over its chart
// and destroys it at quit. User-interface thread only.
#pragma once

#include "platform/kit/SHostWnd.h"

class CDlgDrawToolWnd : public kit::SHostWnd {
 public:
  CDlgDrawToolWnd();

  // Unchecks the button of the current tool; the id itself stays (undo re-arms it).
  void ResetSelection();
  int GetCurrentTool() const { return currentTool_; }

 private:
  void Arm(int toolId);
  void Hide();
  void ClearAll();
  void PostToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp);

  int currentTool_ = 0;
  bool clearing_ = false;
};
