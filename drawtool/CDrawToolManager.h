// The drawings of one K-line chart. The chart forwards its mouse, key, paint and cursor events
// and the drawing toolbar's messages (3031 disarm / delete all, 3032 arm a type); the manager
// creates tools through the catalogue, lets them follow the mouse, selects, moves and deletes
// them, opens the text and line-style windows, and loads and saves the set of the chart's
// instrument and period (the drawing key "<code>.<period>") through the drawing-file store.
//
// States: idle (armed 0: clicks select and open the line-style window, drags move a drawing or
// one of its points, Delete removes the selected one); armed (a type id: presses place tools of
// that type, one per arming, once the chart has the bars and the drawings of what it shows); delete mode (armed 2: the drawing under the mouse shows its
// handles and a click deletes it); text pending (armed 23 with a text being placed, until the
// text window keeps or drops it). Every change made on the chart and every style change is
// saved at once.
//
// While a drawing is placed or dragged it is painted with the inverting pen, so it shows on any
// background, over a ghost of its old place. The others are painted through the drawing layer,
// which repaints them only when what they show changes.
//
// Threads: user-interface thread only. Owned by its K-line block; the panel is the block's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawtool/CDrawToolData.h"
#include "drawtool/CSelectTool.h"
#include "drawtool/DrawingLayer.h"
#include "drawtool/IDrawToolOwner.h"
#include "drawtool/IDrawToolsPanel.h"
#include "platform/gfx/Canvas.h"
#include "platform/win/Types.h"

class CDrawToolManager : public IGoodsExtraDataListener, public IDrawToolOwner {
 public:
  // The type ids with a meaning of their own to the manager.
  static constexpr int kDeleteMode = 2;
  static constexpr int kTextTool = 23;
  // Toolbar messages and the codes of WM_DRAWTOOL_COMMAND.
  static constexpr win::UINT kCommandMessage = 3031;
  static constexpr win::UINT kNotifyMessage = 3032;
  static constexpr int kClearAll = 3;
  // Cursors: on a point handle, on a drawing, drawing, delete mode.
  static constexpr int kCursorHandle = 348;
  static constexpr int kCursorMove = 346;
  static constexpr int kCursorDraw = 347;
  static constexpr int kCursorDelete = 340;

  explicit CDrawToolManager(IDrawToolsPanel* panel);
  ~CDrawToolManager() override;
  CDrawToolManager(const CDrawToolManager&) = delete;
  CDrawToolManager& operator=(const CDrawToolManager&) = delete;

  void Draw(gfx::CDC* dc);
  // code 1 left press, 2 left release, 3 double-click, 4 move; non-zero when the manager took it.
  int OnMouseEvent(win::HWND hwnd, int code, unsigned flags, int x, int y);
  // code 5 with a key press's virtual key; non-zero when the manager took it.
  int OnKeyEvent(win::HWND hwnd, int code, int key);
  // A tool is armed, being placed or following the mouse.
  bool IsBusy() const;
  // The cursor id for a point; IDC_ARROW when the manager has none to offer.
  int GetCursor(int x, int y);
  // 3031 (code 0 disarm, 3 delete all) and 3032 (code the type to arm, 0 disarm): 1; else 0.
  int OnToolbarCommand(int unused, win::UINT msg, int code);
  // Loads the set of the chart's instrument and period when that is not the set shown.
  void LoadDrawings();
  // The next LoadDrawings loads again.
  void ResetKey() { drawingKey_.clear(); }
  // The signed-in account is gone: its drawings leave the chart at once, nothing of them is
  // written again, and the next LoadDrawings loads the set of whoever signs in next.
  void DropDrawings();
  // Deletes the tool (null: every tool); a style window editing it forgets it first.
  void RemoveTool(CDrawTool* tool) override;
  void RefreshToolColors();
  // The text window is done: keeps a new text (cancel false) or drops it. 0 unless a text is
  // pending.
  int CancelPending(win::HWND hwnd, int cancel) override;
  void SaveDrawings() override;

  // IGoodsExtraDataListener: the store has the drawings of `code` current.
  void OnGoodsExtraData(const std::string& code) override;

  // ---- state, for the windows and for tests ----------------------------------------------
  IDrawToolsPanel* GetPanel() const override { return panel_; }
  const std::vector<std::unique_ptr<CBoxTool>>& GetTools() const { return tools_; }
  int GetArmedType() const { return armed_; }
  CBoxTool* GetPlacingTool() const override { return placing_.get(); }
  CSelectTool* GetSelector() const { return selector_.get(); }
  CBoxTool* GetHoverTool() const { return hover_; }
  const std::wstring& GetDrawingKey() const { return drawingKey_; }
  const CDrawingLayer& GetLayer() const { return layer_; }
  // The drawing set as the drawing files hold it: {"<period>":[tools]}, empty without tools.
  std::string BuildToolsJson() const;

 private:
  std::wstring BuildDrawingKey() const;
  int ReloadForKey();
  // Rebuilds the tools from a stored text; 0 when it holds no set of this period.
  int LoadToolsFromJson(const std::string& text);
  void SetCaptureTool(CDrawTool* tool, int x, int y, bool repaint);
  CBoxTool* HitTestTools(int x, int y, int* code);
  void DropPlacement();
  void Disarm();
  void FinishPlacement();
  bool IsTextPending() const;
  int OnKeyDown(int key);
  int OnButtonDown(int x, int y);
  int OnMove(int x, int y);
  void OnButtonUp(int x, int y);
  int OnDoubleClick(int x, int y);
  bool InChart(int x, int y) const;
  void Invalidate(bool update);
  void CloseWindows();

  IDrawToolsPanel* panel_;
  std::wstring drawingKey_;
  std::wstring periodName_;
  int instrumentId_ = 0;
  std::string instrumentCode_;
  bool saved_ = false;
  // The stored text this manager last loaded or saved; none right after a reload.
  std::optional<std::string> shownText_;
  std::vector<std::unique_ptr<CBoxTool>> tools_;
  int armed_ = 0;
  std::unique_ptr<CBoxTool> placing_;
  CDrawTool* capture_ = nullptr;
  std::unique_ptr<CSelectTool> selector_;
  CBoxTool* hover_ = nullptr;
  int textFontSize_ = 16;
  gfx::COLORREF penColour_ = 0;
  int penWidth_ = 1;
  int penStyle_ = 0;
  gfx::COLORREF paintedPenColour_ = 0xFFFFFFFFu;
  CDrawingLayer layer_;
};
