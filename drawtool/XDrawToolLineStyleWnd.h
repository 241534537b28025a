// The line-style window ("LAYOUT:XML_DRAW_TOOL_LINE_STYLE") of a drawing other than a text
// note: its colour, line width (1 to 4 px), line style (solid, dashes, dots), lock, and a button
// that deletes it. Symbols have neither width nor style, so their rows are hidden. Each change
// goes into the drawing and is saved at once.
//
// User-interface thread. Made by OpenLineStyleWindow as a pop-up owned by the main window; the
// manager closes it on the chart's next press; it deletes itself when its window goes. Track
// codes: "1_45_2" width, "1_45_3" style, "1_45_6" colour, "1_45_5" delete.
#pragma once

#include <memory>
#include <string>

#include "drawtool/IDrawToolOwner.h"
#include "platform/gfx/Canvas.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/controls/Adapter.h"

class CBoxTool;

// The width list: items 1 to 4 px, each a sample line "line_size" as high as its width.
class LineSizeAdapter : public kit::SAdapterBase {
 public:
  int getCount() override { return 4; }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
};

// The style list: solid, dash, dot, dash-dot, dash-dot-dot, each a sample "line_style".
class LineStyleAdapter : public kit::SAdapterBase {
 public:
  int getCount() override { return 5; }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  // "solid", "dash", "dot", "dashdot", "dashdotdot"; solid for any other style.
  static const char* StyleName(int style);
};

class XDrawToolLineStyleWnd : public kit::SHostWnd {
 public:
  XDrawToolLineStyleWnd(CBoxTool* target, IDrawToolOwner* owner);
  ~XDrawToolLineStyleWnd() override;

  // The window open now, or null: there is at most one in the process. The opener sets it once
  // the window is made; the window clears it when it goes.
  static XDrawToolLineStyleWnd* Current();
  static void SetCurrent(XDrawToolLineStyleWnd* wnd);

  void Fill();
  // Gives the mouse back and closes the window; the drawing is no longer being edited.
  void Close();
  void SetTarget(CBoxTool* target, IDrawToolOwner* owner);
  CBoxTool* GetTarget() const { return target_; }
  IDrawToolOwner* GetOwner() const { return owner_; }
  void ForgetOwner() { owner_ = nullptr; }
  void ForgetTarget() { target_ = nullptr; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  void OnWidth(int index);
  void OnStyle(int index);
  void OnColor();
  void OnDelete();
  void OnLock();
  // The change is in the drawing: save the chart's set and show it.
  void Changed(const char* trackCode);

  CBoxTool* target_;
  IDrawToolOwner* owner_;
  gfx::COLORREF penColour_;
  int penWidth_ = 1;
  int penStyle_ = 0;
  bool filling_ = false;
  std::shared_ptr<LineSizeAdapter> sizes_ = std::make_shared<LineSizeAdapter>();
  std::shared_ptr<LineStyleAdapter> styles_ = std::make_shared<LineStyleAdapter>();
};
