#include "ctrls/XGuildWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/AppMessages.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

std::set<HWND>& Open() {
  static std::set<HWND> open;
  return open;
}

XGuildWnd::WindowHook& RegisterHook() {
  static XGuildWnd::WindowHook hook;
  return hook;
}

XGuildWnd::WindowHook& UnregisterHook() {
  static XGuildWnd::WindowHook hook;
  return hook;
}

const char* ArrowOfSide(int side) {
  switch (side) {
    case 0:
    case 4: return "arrow_right";
    case 1: return "arrow_bottom";
    case 2:
    case 5: return "arrow_left";
    case 3: return "arrow_top";
    default: return nullptr;
  }
}

}  // namespace

XGuildWnd::XGuildWnd() : kit::SHostWnd("LAYOUT:XML_GUILD_WND") {
  OnCommand("next_step", [this] {
    auto callback = m_callback;
    if (callback) callback(m_stepValue);
    if (m_stepValue == 0 && m_hWnd) {
      m_shownOrder = 0;
      ShowWindow(SW_HIDE);
    }
  });
  OnCommand("btn_close", [this] {
    auto callback = m_callback;
    if (callback) callback(m_stepValue);
    Open().erase(m_hWnd);
    m_shownOrder = 0;
    if (m_hWnd) ShowWindow(SW_HIDE);
  });
}

XGuildWnd::~XGuildWnd() {
  if (m_hWnd) Open().erase(m_hWnd);
}

const std::set<HWND>& XGuildWnd::OpenBubbles() { return Open(); }

void XGuildWnd::SetBroadcastHooks(WindowHook registerWindow, WindowHook unregisterWindow) {
  RegisterHook() = std::move(registerWindow);
  UnregisterHook() = std::move(unregisterWindow);
}

void XGuildWnd::HideAllGuides() {
  // A copy: hiding runs the bubbles' own handlers, which must not disturb the walk.
  const std::set<HWND> bubbles = Open();
  for (HWND h : bubbles) {
    if (!IsWindow(h)) continue;
    // A bubble waiting for a modal dialog must not come back after sign-out.
    KillTimer(h, kModalTimer);
    if (auto* bubble = dynamic_cast<XGuildWnd*>(kit::SHostWnd::FromHwnd(h))) {
      bubble->m_waitingForModal = false;
      bubble->m_shownOrder = 0;
    }
    win::ShowWindow(h, SW_HIDE);
  }
}

void XGuildWnd::ShowAt(int x, int y, int side, const std::wstring& content, const std::wstring& nextText,
                       std::function<void(int)> callback) {
  if (m_hWnd) Open().insert(m_hWnd);
  m_callback = std::move(callback);
  m_side = side;
  m_x = x;
  m_y = y;
  if (kit::SWindow* text = FindChildByName("lb_content")) text->SetWindowText(content);
  ShowArrow(side);
  if (kit::SWindow* next = FindChildByName("next_step")) {
    next->SetWindowText(nextText);
    // A step without a next-step text is left only through the close button; its row goes with
    // the button, so no empty band stays under the text.
    next->SetVisible(!nextText.empty(), true);
    if (kit::SWindow* row = next->GetParent(); row && row != GetRoot()) row->SetVisible(!nextText.empty(), true);
  }
  m_dotStep = 0;
  m_dotGrowing = true;
  // The bubble's size follows its text; the size change places it at the anchor (WM_SIZE).
  if (m_hWnd && GetRoot()) {
    // As wide as the layout says; a long text wraps instead of widening the bubble.
    const int width = std::atoi(GetHostAttribute("width").c_str());
    kit::CSize size = GetRoot()->GetDesiredSize(width > 0 ? width : -1, -1);
    if (width > 0) size.cx = width;
    SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  MoveTo(x, y);
}

bool XGuildWnd::MayShow() const {
  const HWND owner = m_hWnd ? GetWindow(m_hWnd, GW_OWNER) : nullptr;
  const HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!top) return true;
  if (!IsWindowEnabled(top)) return false;
  // Behind another window of the program (the wallet, a pop-up of its own): a bubble over it would
  // stand over that window. Without an active window (the program not in front) nothing is said.
  const HWND active = GetActiveWindow();
  if (active && active != top && active != GetAncestor(owner, GA_ROOTOWNER) && !Open().count(active)) return false;
  // One at a time: a step shown before this one keeps the screen (a step not shown yet comes
  // after every shown one).
  const uint64_t mine = m_shownOrder ? m_shownOrder : UINT64_MAX;
  for (HWND other : Open()) {
    if (other == m_hWnd || !IsWindow(other) || !IsWindowVisible(other)) continue;
    const auto* bubble = dynamic_cast<const XGuildWnd*>(kit::SHostWnd::FromHwnd(other));
    if (!bubble || (bubble->m_shownOrder ? bubble->m_shownOrder : UINT64_MAX - 1) < mine) return false;
  }
  return true;
}

bool XGuildWnd::WaitsForModal() {
  if (MayShow()) return false;
  m_waitingForModal = true;
  SetTimer(m_hWnd, kModalTimer, 250);
  return true;
}

void XGuildWnd::StopWaiting() {
  if (m_hWnd) KillTimer(m_hWnd, kModalTimer);
  m_waitingForModal = false;
  m_shownOrder = 0;
}

void XGuildWnd::NoteShown() {
  static uint64_t shown = 0;
  if (m_hWnd && IsWindowVisible(m_hWnd) && m_shownOrder == 0) m_shownOrder = ++shown;
}

void XGuildWnd::YieldIfBehind() {
  NoteShown();
  if (!m_hWnd || !IsWindowVisible(m_hWnd) || !WaitsForModal()) return;
  ShowWindow(SW_HIDE);
}

void XGuildWnd::WaitForModals() {
  const std::set<HWND> bubbles = Open();
  for (HWND h : bubbles) {
    if (!IsWindow(h) || !IsWindowVisible(h)) continue;
    auto* bubble = dynamic_cast<XGuildWnd*>(kit::SHostWnd::FromHwnd(h));
    if (bubble && bubble->WaitsForModal()) win::ShowWindow(h, SW_HIDE);
  }
}

void XGuildWnd::ShowArrow(int side) {
  const char* shown = ArrowOfSide(side);
  m_arrow = nullptr;
  for (const char* name : {"arrow_left", "arrow_right", "arrow_top", "arrow_bottom"})
    if (kit::SWindow* arrow = FindChildByName(name)) {
      const bool on = shown && std::string_view(name) == shown;
      arrow->SetVisible(on, true);
      if (on) m_arrow = arrow;
    }
}

win::RECT XGuildWnd::PlaceAt(int side, int x, int y, int w, int h) {
  int left = x, top = y;
  switch (side) {
    case 0: left = x - w, top = y - h / 2; break;
    case 1: left = x - w / 2, top = y - h; break;
    case 2: left = x, top = y - h / 2; break;
    case 3: left = x - w / 2, top = y; break;
    case 4: left = x - w, top = y; break;
    case 5: left = x, top = y; break;
    default: break;
  }
  return RECT{left, top, left + w, top + h};
}

void XGuildWnd::SetSide(int side) {
  if (side == m_side) return;
  m_side = side;
  ShowArrow(side);
  UpdateLayout();
}

void XGuildWnd::MoveTo(int x, int y) {
  m_x = x;
  m_y = y;
  if (!m_hWnd || m_side < 0 || m_side > 5) return;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  const RECT place = PlaceAt(m_side, x, y, rc.right - rc.left, rc.bottom - rc.top);
  // Never partly off the window it explains or the screen: pushed back along the anchor's edge.
  const RECT area = StandingArea();
  const int left = std::max<int>(area.left, std::min<int>(place.left, area.right - (place.right - place.left)));
  const int top = std::max<int>(area.top, std::min<int>(place.top, area.bottom - (place.bottom - place.top)));
  SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT XGuildWnd::StandingArea() const {
  const RECT work = GetWorkArea();
  HWND owner = m_hWnd ? GetAncestor(m_hWnd, GA_ROOTOWNER) : nullptr;
  RECT over{}, both{};
  if (!owner || owner == m_hWnd || !IsWindowVisible(owner) || IsIconic(owner) || !GetWindowRect(owner, &over))
    return work;
  RECT self{};
  GetWindowRect(m_hWnd, &self);
  // A window too small for the bubble (or off the screen) leaves it the screen.
  if (!IntersectRect(&both, &over, &work) || both.right - both.left < self.right - self.left ||
      both.bottom - both.top < self.bottom - self.top)
    return work;
  return both;
}

void XGuildWnd::PulseDot() {
  if (m_dotGrowing) {
    if (++m_dotStep > 6) {
      m_dotStep = 6;
      m_dotGrowing = false;
    }
  } else if (--m_dotStep <= 0) {
    m_dotStep = 0;
    m_dotGrowing = true;
  }
  kit::SWindow* dot = m_arrow ? m_arrow->FindChildByName("bg_point") : nullptr;
  if (!dot) return;
  char size[32];
  const int px = 22 + 2 * m_dotStep;
  std::snprintf(size, sizeof size, "%d,%d", px, px);
  dot->SetAttribute("size", size);
  UpdateLayout();
  m_arrow->Invalidate();
}

bool XGuildWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG:
      if (!m_registered && RegisterHook()) {
        RegisterHook()(hwnd);
        m_registered = true;
      }
      break;
    case WM_SIZE:
      // Placed now, at the anchor as it is now: a move posted with this anchor could arrive after
      // a newer one and put the bubble back where its anchor was.
      if (m_x > 0 && m_y > 0) MoveTo(m_x, m_y);
      break;
    case WM_GUIDE_MOVE:
      MoveTo(static_cast<int>(wp), static_cast<int>(lp));
      result = 0;
      return true;
    case WM_TIMER:
      if (wp == kModalTimer) {
        if (!WaitsForModal()) {
          KillTimer(hwnd, kModalTimer);
          m_waitingForModal = false;
          if (m_modalGone) m_modalGone();
        }
        result = 0;
        return true;
      }
      if (wp != kArrowTimer) break;
      if (!IsWindowVisible(hwnd))
        KillTimer(hwnd, kArrowTimer);
      else
        PulseDot();
      YieldIfBehind();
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

void XGuildWnd::OnFinalMessage(HWND hwnd) {
  Open().erase(hwnd);
  if (m_registered && UnregisterHook()) UnregisterHook()(hwnd);
  m_registered = false;
  kit::SHostWnd::OnFinalMessage(hwnd);
}
