// The drawing tools of one chart. This is the least form the chart needs: a manager with no
// tools, which takes no event and draws nothing. The tools themselves, their palette and their
// files come with the drawing-tools subsystem; the chart's calls stay as they are.
//
// Threads: user-interface thread. Owned by its K-line block.
#pragma once

#include "drawtool/IDrawToolsPanel.h"
#include "platform/gfx/Canvas.h"
#include "platform/win/Types.h"

class CDrawToolManager {
 public:
  explicit CDrawToolManager(IDrawToolsPanel* panel) : panel_(panel) {}

  // Paints every tool.
  void Draw(gfx::CDC*) {}
  // code 1 left press, 2 left release, 3 double-click, 4 move; non-zero when a tool took it.
  int OnMouseEvent(win::HWND, int /*code*/, unsigned /*flags*/, int /*x*/, int /*y*/) { return 0; }
  int OnKeyEvent(win::HWND, int /*code*/, unsigned /*key*/) { return 0; }
  // A tool is armed, being drawn or selected.
  bool IsBusy() const { return false; }
  // The cursor for a point; the standard arrow when no tool offers one.
  int GetCursor(gfx::CPoint) const { return win::IDC_ARROW; }
  void OnToolbarCommand(int, win::UINT, win::LPARAM) {}
  void CancelPending(win::HWND, win::WPARAM) {}
  void LoadDrawings() {}
  void ResetKey() {}
  void RemoveTool(void*) {}
  void RefreshToolColors() {}
  IDrawToolsPanel* GetPanel() const { return panel_; }

 private:
  IDrawToolsPanel* panel_;
};
