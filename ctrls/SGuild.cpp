#include "ctrls/SGuild.h"

#include "base/AppMessages.h"
#include "ctrls/XGuildWnd.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

using namespace win;

namespace {
constexpr int kGap = 8;

bool Meets(const RECT& a, const RECT& b) {
  RECT both{};
  return IntersectRect(&both, &a, &b) != FALSE;
}
}  // namespace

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
  m_bubble->SetRecheck([this](bool raise) { Update(raise); });
  m_bubble->SetDoneTest([this] { return m_done && m_done(); });
  m_bubble->SetEnded([this] { m_shown = false; });
}

void SGuild::SetTarget(HWND target, int placement) {
  m_target = target;
  m_placement = placement;
}

void SGuild::ShowGuide(const std::wstring& content, const std::wstring& nextCaption, int placement,
                       std::function<void()> next, std::function<bool()> done) {
  m_shown = true;
  m_next = std::move(next);
  m_done = std::move(done);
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
  Update(true);
}

void SGuild::HideGuide() {
  m_shown = false;
  if (m_bubble && m_bubble->GetHwnd()) m_bubble->Lower(false);
}

bool SGuild::IsGuideVisible() const {
  return IsVisible(true) && m_bubble && m_bubble->GetHwnd() && IsWindowVisible(m_bubble->GetHwnd());
}

SGuild::Decision SGuild::Decide() const {
  Decision d;
  const HWND bubble = m_bubble ? m_bubble->GetHwnd() : nullptr;
  if (!m_shown || !bubble || (m_done && m_done())) return d;
  d.verdict = Verdict::kAway;
  if (!IsVisible(true) || m_hostHidden || !m_target || m_placement < 0 || m_placement > 3) return d;
  // The anchor inside its window's client area: scrolled or cut out of it, or left out of a row
  // short of room (laid out empty), the bubble would point at something else.
  const kit::CRect rc = GetClientRect();
  RECT client{};
  win::GetClientRect(m_target, &client);
  if (rc.IsRectEmpty() || rc.top < 0 || rc.bottom > client.bottom || rc.left < 0 || rc.right > client.right) return d;
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ClientToScreen(m_target, &tl);
  ClientToScreen(m_target, &br);
  const kit::CRect anchor(tl.x, tl.y, br.x, br.y);
  d.side = FittingPlacement(anchor);
  AnchorPoint(anchor, d.side, &d.x, &d.y);
  const RECT place = m_bubble->PlaceFor(d.side, d.x, d.y);
  d.verdict = WindowInFront(place, anchor) && !m_bubble->AnotherBubbleFirst() ? Verdict::kShow : Verdict::kWait;
  return d;
}

bool SGuild::WindowInFront(const RECT& place, const kit::CRect& anchor) const {
  const HWND owner = GetWindow(m_bubble->GetHwnd(), GW_OWNER);
  const HWND top = GetAncestor(owner ? owner : m_target, GA_ROOT);
  if (!top) return true;
  // Not on the screen yet (a dialog's first step, shown as it is set up) or any more: a bubble
  // shown before its window would stand under it once the window came.
  if (!IsWindowVisible(top) || IsIconic(top)) return false;
  // A modal dialog runs over it.
  if (!IsWindowEnabled(top)) return false;
  // Another window of the program is the trader's. Without an active window (the program not in
  // front) nothing is said.
  const HWND active = GetActiveWindow();
  if (active && active != top && active != GetAncestor(top, GA_ROOTOWNER) && !XGuildWnd::IsBubble(active)) return false;
  // A window of the program stands over it where the bubble or the anchor is (a panel opened over
  // the main window but left inactive, the main window raised after a dialog): the bubble would
  // lie on that window. Menus, tips and notices stand above everything for a moment only.
  const RECT at{anchor.left, anchor.top, anchor.right, anchor.bottom};
  for (HWND w : GetTopLevelWindows()) {
    if (w == top) break;
    if (w == m_bubble->GetHwnd() || XGuildWnd::IsBubble(w) || !IsWindowVisible(w) || IsIconic(w)) continue;
    if (GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_TOPMOST) continue;
    RECT rc{};
    if (win::GetWindowRect(w, &rc) && (Meets(rc, place) || Meets(rc, at))) return false;
  }
  return true;
}

void SGuild::Update(bool raise) {
  XGuildWnd* bubble = m_bubble.get();
  if (!bubble || !bubble->GetHwnd()) return;
  const Decision d = Decide();
  switch (d.verdict) {
    case Verdict::kOver:
      // Taken back, or done by the account meanwhile: it does not come back.
      m_shown = false;
      bubble->Lower(false);
      return;
    case Verdict::kAway:
      bubble->Lower(true);
      return;
    case Verdict::kWait:
      bubble->Wait();
      return;
    case Verdict::kShow:
      bubble->SetSide(d.side);
      SendMessage(bubble->GetHwnd(), WM_GUIDE_MOVE, static_cast<WPARAM>(d.x), static_cast<LPARAM>(d.y));
      if (raise || bubble->IsWaiting() || IsWindowVisible(bubble->GetHwnd())) bubble->Raise();
      return;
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
  // An anchor a row had left out for want of room, given room again, is shown again.
  const bool empty = GetWindowRect().IsRectEmpty();
  Update(m_laidOutEmpty && !empty);
  m_laidOutEmpty = empty;
}

void SGuild::OnVisibilityChanged() { Update(true); }

void SGuild::OnLanguageChanged() {
  kit::SStatic::OnLanguageChanged();
  if (m_bubble && m_bubble->GetHwnd()) PostMessage(m_bubble->GetHwnd(), WM_LANGUAGE_CHANGED, 0, 0);
}

LRESULT SGuild::SSendMessage(UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  if (msg == WM_REPOSITION_POPUPS) {
    Update(false);
    if (handled) *handled = true;
    return 0;
  }
  if (msg == WM_SHOWWINDOW) {
    // The bubble is a window of its own: it goes with the page that holds its anchor and comes
    // back with it.
    m_hostHidden = wp == 0;
    Update(true);
    if (handled) *handled = true;
    return 0;
  }
  return kit::SStatic::SSendMessage(msg, wp, lp, handled);
}

void SGuild::OnDestroy() {
  if (m_bubble && m_bubble->GetHwnd()) m_bubble->DestroyWindow();
  kit::SStatic::OnDestroy();
}
