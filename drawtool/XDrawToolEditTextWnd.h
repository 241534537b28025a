// The text window ("LAYOUT:XML_DRAW_TOOL_EDIT") of a text note: its text, colour, font size
// (12 to 20) and lock, and a button that deletes it. It keeps what was typed when it loses the
// focus: a new note with text joins the chart, an empty one is dropped; Escape drops a new note
// and keeps an old one as it was. Colour and size go into
// the note when the window closes; every change is saved at once.
//
// User-interface thread. Made by OpenTextEditor as a pop-up owned by the main window; it deletes
// itself when its window goes. Track codes: "1_45_27" shown, "1_45_26" colour, "1_45_28" delete.
#pragma once

#include <string>

#include "drawtool/IDrawToolOwner.h"
#include "platform/gfx/Canvas.h"
#include "platform/kit/SHostWnd.h"

class CTextTool;

class XDrawToolEditTextWnd : public kit::SHostWnd {
 public:
  static constexpr int kFontSizes[] = {12, 14, 16, 18, 20};

  XDrawToolEditTextWnd(CTextTool* target, IDrawToolOwner* owner);
  ~XDrawToolEditTextWnd() override;

  // The window open now, or null: there is at most one in the process. The opener sets it once
  // the window is made; the window clears it when it goes.
  static XDrawToolEditTextWnd* Current();
  static void SetCurrent(XDrawToolEditTextWnd* wnd);

  // Shows the target's text, colour, size and lock.
  void Fill();
  // Closes the window; what was typed is kept as on a loss of the focus.
  void Close();
  // Escape: closes without keeping what was typed; a new note is dropped.
  void Cancel();
  void SetTarget(CTextTool* target, IDrawToolOwner* owner);
  CTextTool* GetTarget() const { return target_; }
  IDrawToolOwner* GetOwner() const { return owner_; }
  void ForgetOwner() { owner_ = nullptr; }
  void ForgetTarget() { target_ = nullptr; }
  gfx::COLORREF GetPenColor() const { return penColour_; }
  int GetPenSize() const { return penSize_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  void OnFontSize(int index);
  void OnColor();
  void OnDelete();
  void OnLock();
  void Commit();

  CTextTool* target_;
  IDrawToolOwner* owner_;
  gfx::COLORREF penColour_;
  int penSize_ = 16;
  bool closeOnFocusLoss_ = true;
  bool closing_ = false;
};
