// What a style window asks of the owner of the drawing it edits (the chart's drawing manager):
// the window deletes, saves and finishes a placement through it, and never sees the manager
// itself.
//
// User-interface thread only. The owner outlives the windows editing its drawings: it tells
// them to forget it (ForgetDrawToolManager) before it goes.
#pragma once

#include "platform/win/Types.h"

class CBoxTool;
class CDrawTool;
class IDrawToolsPanel;

class IDrawToolOwner {
 public:
  // Deletes the drawing; a style window editing it forgets it first.
  virtual void RemoveTool(CDrawTool* tool) = 0;
  virtual void SaveDrawings() = 0;
  // The text window is done: keeps a new text (cancel 0) or drops it.
  virtual int CancelPending(win::HWND hwnd, int cancel) = 0;
  // The drawing being placed, or null.
  virtual CBoxTool* GetPlacingTool() const = 0;
  // The chart the drawings are on.
  virtual IDrawToolsPanel* GetPanel() const = 0;

 protected:
  ~IDrawToolOwner() = default;
};
