#include "ctrls/XGuildWnd.h"

#include "base/AppMessages.h"
#include "platform/win/Window.h"

using namespace win;

namespace {
std::set<XGuildWnd*>& Open() {
  static std::set<XGuildWnd*> open;
  return open;
}
}  // namespace

XGuildWnd::XGuildWnd() : kit::SHostWnd("LAYOUT:XML_GUILD_WND") {
  OnCommand("next_step", [this] { Finish(false); });
  OnCommand("btn_close", [this] { Finish(true); });
}

XGuildWnd::~XGuildWnd() { Open().erase(this); }

const std::set<XGuildWnd*>& XGuildWnd::OpenBubbles() { return Open(); }

void XGuildWnd::ShowAt(int x, int y, int placement, const std::wstring& content, const std::wstring&,
                       const std::wstring& nextCaption, std::function<void(int)> callback) {
  m_placement = placement;
  if (kit::SWindow* text = FindChildByName("lb_content")) text->SetWindowText(content);
  if (kit::SWindow* next = FindChildByName("next_step")) {
    next->SetWindowText(nextCaption);
    next->SetVisible(!nextCaption.empty(), true);
  }
  const char* shown = placement == 0 || placement == 4 ? "arrow_right"
                      : placement == 1                 ? "arrow_bottom"
                      : placement == 2 || placement == 5 ? "arrow_left"
                                                         : "arrow_top";
  m_arrow = nullptr;
  m_arrowStep = 0;
  m_arrowDir = 1;
  for (const char* name : {"arrow_left", "arrow_right", "arrow_top", "arrow_bottom"})
    if (kit::SWindow* arrow = FindChildByName(name)) {
      arrow->SetVisible(std::string_view(name) == shown, true);
      if (std::string_view(name) == shown) m_arrow = arrow;
    }
  m_callback = std::move(callback);
  Open().insert(this);
  // The bubble's size follows its text.
  if (m_hWnd) {
    kit::CSize size = GetRoot()->GetDesiredSize(-1, -1);
    SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  MoveTo(x, y);
}

void XGuildWnd::MoveTo(int x, int y) {
  if (!m_hWnd) return;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int left = x, top = y;
  switch (m_placement) {
    case 0: left = x - w, top = y - h / 2; break;
    case 1: left = x - w / 2, top = y - h; break;
    case 2: left = x, top = y - h / 2; break;
    case 3: left = x - w / 2, top = y; break;
    case 4: left = x - w, top = y; break;
    case 5: left = x, top = y; break;
    default: return;
  }
  SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void XGuildWnd::Finish(bool close) {
  auto callback = m_callback;
  if (close) Open().erase(this);
  ShowWindow(SW_HIDE);
  if (callback) callback(close ? 1 : 0);
}

bool XGuildWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_GUIDE_MOVE:
      MoveTo(static_cast<int>(wp), static_cast<int>(lp));
      result = 0;
      return true;
    case WM_TIMER:
      if (wp != kArrowTimer) break;
      if (!IsWindowVisible(hwnd)) {
        KillTimer(hwnd, kArrowTimer);
      } else if (m_arrow) {
        // The arrow swings 0..6 px towards the anchor and back.
        UpdateLayout();
        if (m_arrowStep == 0) m_arrowBase = m_arrow->GetWindowRect();
        m_arrowStep += m_arrowDir;
        if (m_arrowStep >= 6 || m_arrowStep <= 0) m_arrowDir = -m_arrowDir;
        const std::string& name = m_arrow->GetName();
        const int dx = name == "arrow_left" ? -m_arrowStep : name == "arrow_right" ? m_arrowStep : 0;
        const int dy = name == "arrow_top" ? -m_arrowStep : name == "arrow_bottom" ? m_arrowStep : 0;
        kit::CRect rc = m_arrowBase;
        rc.OffsetRect(dx, dy);
        GetRoot()->Invalidate();
        m_arrow->Move(rc);
      }
      result = 0;
      return true;
    case WM_SHOWWINDOW:
      if (!wp) KillTimer(hwnd, kArrowTimer);
      break;
    case WM_LANGUAGE_CHANGED:
      OnLanguageChanged();
      result = 0;
      return true;
    default:
      break;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
