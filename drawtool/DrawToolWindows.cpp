/*
 * Opens, refills and closes two popups, a text editor and a line style window, each found again
 * through its class's Current(). Opening one closes the other, then either creates the window and
 * registers it or points the existing one at the new tool and owner. The Forget functions detach a
 * window from a tool or an owner before closing it.
 */
#include "drawtool/DrawToolWindows.h"

#include "base/AppServices.h"
#include "drawtool/CDrawTool.h"
#include "drawtool/XDrawToolEditTextWnd.h"
#include "drawtool/XDrawToolLineStyleWnd.h"
#include "drawtool/tools/Marks.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace {

constexpr win::DWORD kPopupStyle = win::WS_POPUP | win::WS_CLIPCHILDREN;

}  // namespace

XDrawToolEditTextWnd* GetTextEditor() { return XDrawToolEditTextWnd::Current(); }
XDrawToolLineStyleWnd* GetLineStyleWindow() { return XDrawToolLineStyleWnd::Current(); }

void OpenTextEditor(win::HWND chart, int x, int y, CTextTool* tool, IDrawToolOwner* owner) {
  // Done before the null check, so a call without a tool still closes the style window.
  CloseLineStyleWindow();
  if (!tool) return;
  tool->SetEditing(true);
  win::POINT at{x, y};
  if (chart) win::ClientToScreen(chart, &at);
  XDrawToolEditTextWnd* text = XDrawToolEditTextWnd::Current();
  if (!text) {
    auto* wnd = new XDrawToolEditTextWnd(tool, owner);
    // Registration waits for a successful Create; on failure the object is deleted and the tool's
    // editing mark, set above, is taken back.
    if (!wnd->Create(AppServices::GetMainHwnd(), kPopupStyle, win::WS_EX_TOOLWINDOW)) {
      delete wnd;
      tool->SetEditing(false);
      return;
    }
    XDrawToolEditTextWnd::SetCurrent(wnd);
    text = wnd;
    // Sent after SetCurrent, so code run by this message already finds the window through
    // Current().
    wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  } else {
    // The tool edited before loses its mark. The same tool is left out, because its mark was set
    // to true just above.
    if (text->GetTarget() && text->GetTarget() != tool) text->GetTarget()->SetEditing(false);
    text->SetTarget(tool, owner);
    text->Fill();
  }
  // The point is in the chart's client coordinates: (100, 50) in a chart whose client area starts
  // at screen (300, 200) puts the window at (416, 266). Without a chart, x and y are taken as
  // screen coordinates.
  win::SetWindowPos(text->GetHwnd(), nullptr, at.x + 16, at.y + 16, 0, 0, win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
  // The trader types at once.
  win::SetFocus(text->GetHwnd());
  if (kit::SWindow* edit = text->FindChildByName("et_input_text")) edit->SetFocus();
}

void CloseTextEditor() {
  if (XDrawToolEditTextWnd* text = XDrawToolEditTextWnd::Current()) text->Close();
}

bool IsTextEditorVisible() {
  XDrawToolEditTextWnd* text = XDrawToolEditTextWnd::Current();
  return text && text->GetHwnd() && win::IsWindowVisible(text->GetHwnd());
}

void OpenLineStyleWindow(CBoxTool* tool, IDrawToolOwner* owner) {
  CloseTextEditor();
  if (!tool) return;
  XDrawToolLineStyleWnd* style = XDrawToolLineStyleWnd::Current();
  if (!style) {
    auto* wnd = new XDrawToolLineStyleWnd(tool, owner);
    if (!wnd->Create(AppServices::GetMainHwnd(), kPopupStyle, win::WS_EX_TOOLWINDOW)) {
      delete wnd;
      return;
    }
    XDrawToolLineStyleWnd::SetCurrent(wnd);
    style = wnd;
    wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  } else {
    // Must come before SetTarget, after which the previous tool can no longer be reached from
    // here.
    if (style->GetTarget() && style->GetTarget() != tool) style->GetTarget()->SetEditing(false);
    style->SetTarget(tool, owner);
    style->Fill();
  }
  win::POINT cursor{};
  win::GetCursorPos(&cursor);
  // The rectangle is read for its width, to centre the window under the cursor: at cursor x 500 a
  // window 200 wide starts at 400.
  win::RECT r{};
  win::GetWindowRect(style->GetHwnd(), &r);
  // Shown without taking the focus: the press that opened it goes on dragging the drawing.
  win::SetWindowPos(style->GetHwnd(), nullptr, cursor.x - (r.right - r.left) / 2, cursor.y + 12, 0, 0,
                    win::SWP_NOSIZE | win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE);
  // With the capture on the drawing's panel, mouse moves over the new window still go to the
  // panel.
  if (tool->GetPanel() && tool->GetPanel()->GetHwnd()) win::SetCapture(tool->GetPanel()->GetHwnd());
}

// Without a style window the call still has an effect: it releases the mouse capture.
// OpenTextEditor therefore ends a capture this thread holds even when no style window was ever
// made.
void CloseLineStyleWindow() {
  if (XDrawToolLineStyleWnd* style = XDrawToolLineStyleWnd::Current())
    style->Close();
  else
    win::ReleaseCapture();
}

bool IsLineStyleWindowVisible() {
  XDrawToolLineStyleWnd* style = XDrawToolLineStyleWnd::Current();
  return style && style->GetHwnd() && win::IsWindowVisible(style->GetHwnd());
}

// The tool is compared by address and not called. A window whose target is another tool stays
// open.
void ForgetDrawToolTarget(CDrawTool* tool) {
  if (!tool) return;
  if (XDrawToolEditTextWnd* text = XDrawToolEditTextWnd::Current(); text && text->GetTarget() == tool) {
    // Detached first, so that the close runs after the window has been told to drop the tool.
    text->ForgetTarget();
    CloseTextEditor();
  }
  if (XDrawToolLineStyleWnd* style = XDrawToolLineStyleWnd::Current(); style && style->GetTarget() == tool) {
    style->ForgetTarget();
    CloseLineStyleWindow();
  }
}

// Unlike ForgetDrawToolTarget this has no null check, so a null owner matches a window whose
// GetOwner is null. Owner and target are both dropped before the close.
void ForgetDrawToolManager(IDrawToolOwner* owner) {
  if (XDrawToolEditTextWnd* text = XDrawToolEditTextWnd::Current(); text && text->GetOwner() == owner) {
    text->ForgetOwner();
    text->ForgetTarget();
    CloseTextEditor();
  }
  if (XDrawToolLineStyleWnd* style = XDrawToolLineStyleWnd::Current(); style && style->GetOwner() == owner) {
    style->ForgetOwner();
    style->ForgetTarget();
    CloseLineStyleWindow();
  }
}
