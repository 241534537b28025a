#include "ctrls/SGuild.h"

#include "base/AppMessages.h"
#include "ctrls/XGuildWnd.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

using namespace win;

namespace {
constexpr int kGap = 8;
}

SGuild::SGuild() : m_bubble(std::make_unique<XGuildWnd>()) {}

SGuild::~SGuild() {
  if (m_bubble && m_bubble->GetHwnd()) m_bubble->DestroyWindow();
}

bool SGuild::AnchorPoint(const kit::CRect& a, int placement, int* x, int* y) {
  switch (placement) {
    case 0: *x = a.left - kGap, *y = a.top; return true;
    case 1: *x = (a.left + a.right) / 2, *y = a.top - kGap; return true;
    case 2: *x = a.right + kGap, *y = a.top; return true;
    case 3: *x = (a.left + a.right) / 2, *y = a.bottom + kGap; return true;
    default: return false;
  }
}

void SGuild::OnHostCreated() {
  if (!m_bubble || m_bubble->GetHwnd()) return;
  kit::SHostWnd* host = GetHostWnd();
  // Layered: around its arrow and bubble the window is see-through, not a block.
  HWND h = m_bubble->Create(host ? host->GetHwnd() : nullptr, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_LAYERED,
                            0, 0, 0, 0);
  if (h) SendMessage(h, WM_INITDIALOG, 0, 0);
  m_bubble->SetModalGone([this] {
    if (m_shown && IsVisible(true) && !m_hostHidden) ShowAgain();
  });
}

void SGuild::SetTarget(HWND target, int placement) {
  m_target = target;
  m_placement = placement;
}

void SGuild::ShowGuide(const std::wstring& content, const std::wstring& nextCaption, int placement,
                       std::function<void()> next) {
  m_shown = true;
  m_next = std::move(next);
  if (!m_bubble || !m_bubble->GetHwnd()) return;
  m_placement = placement;
  RECT outer{};
  if (m_target) win::GetWindowRect(m_target, &outer);
  int x = 0, y = 0;
  if (AnchorPoint(kit::CRect(outer.left, outer.top, outer.right, outer.bottom), placement, &x, &y)) {
    m_bubble->ShowAt(x, y, placement, content, nextCaption, [this](int) {
      m_shown = false;
      if (m_next) m_next();
    });
  }
  if (IsVisible(true) && !m_hostHidden) {
    Reposition();
    RaiseBubble();
  }
}

void SGuild::HideGuide() {
  m_shown = false;
  if (m_bubble && m_bubble->GetHwnd()) {
    m_bubble->StopWaiting();
    m_bubble->ShowWindow(SW_HIDE);
  }
}

bool SGuild::IsGuideVisible() const {
  return IsVisible(true) && m_bubble && m_bubble->GetHwnd() && IsWindowVisible(m_bubble->GetHwnd());
}

void SGuild::RaiseBubble() {
  // Shown over a modal dialog, over a window in front of its own, or with another bubble, the
  // bubble would hide what the trader is reading: it waits.
  if (m_bubble->WaitsForModal()) {
    m_bubble->ShowWindow(SW_HIDE);
    return;
  }
  SetWindowPos(m_bubble->GetHwnd(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  m_bubble->NoteShown();
  // The dot pulses while the bubble shows; the same beat hides it should its window go behind
  // another or an earlier bubble show.
  win::SetTimer(m_bubble->GetHwnd(), XGuildWnd::kArrowTimer, 80);
}

void SGuild::Reposition() {
  HWND bubble = m_bubble ? m_bubble->GetHwnd() : nullptr;
  if (!IsVisible(true) || m_hostHidden || !bubble) {
    if (bubble && IsWindowVisible(bubble)) {
      m_shown = true;
      m_bubble->ShowWindow(SW_HIDE);
    }
    return;
  }
  const kit::CRect rc = GetClientRect();
  RECT target{};
  if (m_target) win::GetClientRect(m_target, &target);
  if (rc.top < 0 || rc.bottom > target.bottom) {
    // The anchor has scrolled out of the host: the bubble waits for a show or a new step.
    m_shown = IsWindowVisible(bubble) != FALSE || m_bubble->IsWaitingForModal();
    m_bubble->ShowWindow(SW_HIDE);
    return;
  }
  if (!m_shown) return;
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ClientToScreen(m_target, &tl);
  ClientToScreen(m_target, &br);
  const kit::CRect anchor(tl.x, tl.y, br.x, br.y);
  const int placement = FittingPlacement(anchor);
  int x = 0, y = 0;
  if (AnchorPoint(anchor, placement, &x, &y)) {
    m_bubble->SetSide(placement);
    SendMessage(bubble, WM_GUIDE_MOVE, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
  }
}

int SGuild::FittingPlacement(const kit::CRect& anchor) const {
  if (m_placement < 0 || m_placement > 3) return m_placement;
  RECT rc;
  win::GetWindowRect(m_bubble->GetHwnd(), &rc);
  const RECT area = m_bubble->StandingArea();
  // Off the window it explains (or the screen) on its own side, the bubble takes the opposite side
  // of the anchor when it fits there; otherwise it stays and is pushed along the edge.
  auto fits = [&](int placement) {
    int x = 0, y = 0;
    AnchorPoint(anchor, placement, &x, &y);
    const RECT r = XGuildWnd::PlaceAt(placement, x, y, rc.right - rc.left, rc.bottom - rc.top);
    return placement % 2 ? r.top >= area.top && r.bottom <= area.bottom : r.left >= area.left && r.right <= area.right;
  };
  const int opposite = (m_placement + 2) % 4;
  return !fits(m_placement) && fits(opposite) ? opposite : m_placement;
}

void SGuild::OnSize() {
  kit::SStatic::OnSize();
  Reposition();
}

void SGuild::OnVisibilityChanged() {
  HWND bubble = m_bubble ? m_bubble->GetHwnd() : nullptr;
  if (!bubble) return;
  if (!IsVisible(true)) {
    m_shown = IsWindowVisible(bubble) != FALSE || m_bubble->IsWaitingForModal();
    m_bubble->ShowWindow(SW_HIDE);
  } else if (m_shown && !m_hostHidden) {
    ShowAgain();
  }
}

void SGuild::ShowAgain() {
  Reposition();
  RaiseBubble();
}

void SGuild::OnHostShown(bool shown) {
  HWND bubble = m_bubble ? m_bubble->GetHwnd() : nullptr;
  m_hostHidden = !shown;
  if (!bubble) return;
  // The bubble is a window of its own: it goes with the page that holds its anchor and comes
  // back with it.
  if (!shown) {
    if (IsWindowVisible(bubble) || m_bubble->IsWaitingForModal()) {
      m_shown = true;
      m_bubble->ShowWindow(SW_HIDE);
    }
  } else if (m_shown && IsVisible(true)) {
    ShowAgain();
  }
}

void SGuild::OnLanguageChanged() {
  kit::SStatic::OnLanguageChanged();
  if (m_bubble && m_bubble->GetHwnd()) PostMessage(m_bubble->GetHwnd(), WM_LANGUAGE_CHANGED, 0, 0);
}

LRESULT SGuild::SSendMessage(UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  if (msg == WM_REPOSITION_POPUPS) {
    Reposition();
    if (handled) *handled = true;
    return 0;
  }
  if (msg == WM_SHOWWINDOW) {
    OnHostShown(wp != 0);
    if (handled) *handled = true;
    return 0;
  }
  return kit::SStatic::SSendMessage(msg, wp, lp, handled);
}

void SGuild::OnDestroy() {
  if (m_bubble && m_bubble->GetHwnd()) m_bubble->DestroyWindow();
  kit::SStatic::OnDestroy();
}
