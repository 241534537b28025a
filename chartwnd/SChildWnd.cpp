/*
 * Creates a native child window the first time its layout element is visible with a non-empty
 * rectangle, then keeps the two in step. Size and visibility changes take the same path: GetWnd
 * makes the window while there is none, and Sync moves, shows or hides an existing one.
 */
#include "chartwnd/SChildWnd.h"

#include "chartwnd/XChartCompareWnd.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Window.h"

SChildWnd::SChildWnd() = default;

SChildWnd::~SChildWnd() { wnd_.reset(); }

kit::HRESULT SChildWnd::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "wndclass") {
    class_ = v;
    return kit::S_FALSE;
  }
  return SWindow::OnAttribute(n, v, loading);
}

kit::SHostWnd* SChildWnd::GetWnd(bool create) {
  if (!wnd_ && create && !tried_) {
    kit::SHostWnd* host = GetHostWnd();
    // Without a host handle the attempt is not counted, so a later layout can still succeed. Past
    // this point tried_ blocks a second try, even after an unknown class or a failed Create.
    if (!host || !host->GetHwnd()) return nullptr;
    tried_ = true;
    std::unique_ptr<kit::SHostWnd> wnd;
    if (class_ == "XComparePeriodWnd") wnd = std::make_unique<XComparePeriodWnd>();
    if (!wnd) return nullptr;
    const int w = std::max(1, m_rect.Width()), h = std::max(1, m_rect.Height());
    if (!wnd->Create(host->GetHwnd(), win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN, 0, m_rect.left,
                     m_rect.top, w, h))
      return nullptr;
    wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
    wnd_ = std::move(wnd);
    Sync();
  }
  return wnd_.get();
}

void SChildWnd::Sync() {
  if (!wnd_ || !wnd_->GetHwnd()) return;
  const bool shown = IsVisible(true) && !m_rect.IsRectEmpty();
  if (shown) win::MoveWindow(wnd_->GetHwnd(), m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), win::TRUE);
  win::ShowWindow(wnd_->GetHwnd(), shown ? win::SW_SHOWNA : win::SW_HIDE);
}

void SChildWnd::OnSize() {
  if (!wnd_ && IsVisible(true) && !m_rect.IsRectEmpty()) GetWnd(true);
  else Sync();
}

void SChildWnd::OnVisibilityChanged() { OnSize(); }

void SChildWnd::OnDestroy() {
  if (wnd_) {
    // The native window goes first, while its C++ object still exists to receive the messages of
    // its destruction.
    if (wnd_->GetHwnd()) wnd_->DestroyWindow();
    wnd_.reset();
  }
  SWindow::OnDestroy();
}
