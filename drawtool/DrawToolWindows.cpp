#include "drawtool/DrawToolWindows.h"

#include <cstdio>

#include "base/AppServices.h"
#include "drawtool/CDrawTool.h"
#include "drawtool/DrawToolWindowsInternal.h"
#include "drawtool/XDrawToolEditTextWnd.h"
#include "drawtool/XDrawToolLineStyleWnd.h"
#include "drawtool/tools/Marks.h"
#include "net/CUATracker.h"
#include "platform/kit/Attr.h"
#include "platform/kit/SApplication.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace {

XDrawToolEditTextWnd* g_text = nullptr;
XDrawToolLineStyleWnd* g_style = nullptr;

DrawToolColorChooser& Chooser() {
  static DrawToolColorChooser chooser;
  return chooser;
}

constexpr win::DWORD kPopupStyle = win::WS_POPUP | win::WS_CLIPCHILDREN;

}  // namespace

void SetTextEditorPointer(XDrawToolEditTextWnd* wnd) { g_text = wnd; }
void SetLineStylePointer(XDrawToolLineStyleWnd* wnd) { g_style = wnd; }

namespace drawwnd {

std::string ColorText(gfx::COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02xFF", gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c));
  return buf;
}

gfx::COLORREF KitColor(const std::string& text) { return kit::ParseColor(text).value_or(0) & 0x00FFFFFFu; }

void ShowLock(kit::SWindow* box, bool locked) {
  if (!box) return;
  box->SetCheck(!locked);
  box->SetWindowText(kit::SApplication::Get().Translate(locked ? L"2_153" : L"2_152"));
}

void Track(const char* code, const CDrawTool* tool) {
  CUATracker::GetInstance().Track(code, tool ? tool->GetDisplayName().c_str() : "");
}

}  // namespace drawwnd

XDrawToolEditTextWnd* GetTextEditor() { return g_text; }
XDrawToolLineStyleWnd* GetLineStyleWindow() { return g_style; }

void OpenTextEditor(win::HWND chart, int x, int y, CTextTool* tool, CDrawToolManager* manager) {
  CloseLineStyleWindow();
  if (!tool) return;
  tool->SetEditing(true);
  win::POINT at{x, y};
  if (chart) win::ClientToScreen(chart, &at);
  if (!g_text) {
    auto* wnd = new XDrawToolEditTextWnd(tool, manager);
    if (!wnd->Create(AppServices::GetMainHwnd(), kPopupStyle, win::WS_EX_TOOLWINDOW)) {
      delete wnd;
      tool->SetEditing(false);
      return;
    }
    g_text = wnd;
    wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  } else {
    if (g_text->GetTarget() && g_text->GetTarget() != tool) g_text->GetTarget()->SetEditing(false);
    g_text->SetTarget(tool, manager);
    g_text->Fill();
  }
  win::SetWindowPos(g_text->GetHwnd(), nullptr, at.x + 16, at.y + 16, 0, 0, win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
  // The trader types at once.
  win::SetFocus(g_text->GetHwnd());
  if (kit::SWindow* edit = g_text->FindChildByName("et_input_text")) edit->SetFocus();
}

void CloseTextEditor() {
  if (g_text) g_text->Close();
}

bool IsTextEditorVisible() { return g_text && g_text->GetHwnd() && win::IsWindowVisible(g_text->GetHwnd()); }

void OpenLineStyleWindow(CBoxTool* tool, CDrawToolManager* manager) {
  CloseTextEditor();
  if (!tool) return;
  if (!g_style) {
    auto* wnd = new XDrawToolLineStyleWnd(tool, manager);
    if (!wnd->Create(AppServices::GetMainHwnd(), kPopupStyle, win::WS_EX_TOOLWINDOW)) {
      delete wnd;
      return;
    }
    g_style = wnd;
    wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  } else {
    if (g_style->GetTarget() && g_style->GetTarget() != tool) g_style->GetTarget()->SetEditing(false);
    g_style->SetTarget(tool, manager);
    g_style->Fill();
  }
  win::POINT cursor{};
  win::GetCursorPos(&cursor);
  win::RECT r{};
  win::GetWindowRect(g_style->GetHwnd(), &r);
  // Shown without taking the focus: the press that opened it goes on dragging the drawing.
  win::SetWindowPos(g_style->GetHwnd(), nullptr, cursor.x - (r.right - r.left) / 2, cursor.y + 12, 0, 0,
                    win::SWP_NOSIZE | win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE);
  if (tool->GetPanel() && tool->GetPanel()->GetHwnd()) win::SetCapture(tool->GetPanel()->GetHwnd());
}

void CloseLineStyleWindow() {
  win::ReleaseCapture();
  if (!g_style) return;
  if (g_style->GetTarget()) g_style->GetTarget()->SetEditing(false);
  if (g_style->GetHwnd()) g_style->DestroyWindow();
}

bool IsLineStyleWindowVisible() {
  return g_style && g_style->GetHwnd() && win::IsWindowVisible(g_style->GetHwnd());
}

void ForgetDrawToolTarget(CDrawTool* tool) {
  if (!tool) return;
  if (g_text && g_text->GetTarget() == tool) {
    g_text->ForgetTarget();
    CloseTextEditor();
  }
  if (g_style && g_style->GetTarget() == tool) {
    g_style->ForgetTarget();
    CloseLineStyleWindow();
  }
}

void ForgetDrawToolManager(CDrawToolManager* manager) {
  if (g_text && g_text->GetManager() == manager) {
    g_text->ForgetManager();
    g_text->ForgetTarget();
    CloseTextEditor();
  }
  if (g_style && g_style->GetManager() == manager) {
    g_style->ForgetManager();
    g_style->ForgetTarget();
    CloseLineStyleWindow();
  }
}

void SetDrawToolColorChooser(DrawToolColorChooser chooser) { Chooser() = std::move(chooser); }

bool ChooseDrawToolColor(win::HWND owner, gfx::COLORREF* colour) {
  return Chooser() && colour && Chooser()(owner, colour);
}
