/*
 * Moves the host window by the distance the mouse has travelled since the press, from the press in
 * OnLButtonDown until the release clears m_drag.
 */
#include "platform/kit/controls/SCaption.h"

#include "platform/kit/SHostWnd.h"
#include "platform/win/Window.h"

namespace kit {

void SCaption::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  SHostWnd* host = GetHostWnd();
  if (!host || !host->GetHwnd()) return;
  win::RECT rc;
  win::GetWindowRect(host->GetHwnd(), &rc);
  m_origin = CPoint(rc.left, rc.top);
  m_grab = CPoint(pt.x + rc.left, pt.y + rc.top);
  m_drag = true;
}

void SCaption::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (!m_drag) return;
  SHostWnd* host = GetHostWnd();
  if (!host || !host->GetHwnd()) return;
  win::RECT rc;
  win::GetWindowRect(host->GetHwnd(), &rc);
  // The point is relative to the window, which moves during the drag, so it is converted with the
  // window's current position. Pressed at screen x 110 with the window at 100, a mouse now at 115
  // puts the window at 105.
  CPoint screen(pt.x + rc.left, pt.y + rc.top);
  win::SetWindowPos(host->GetHwnd(), nullptr, m_origin.x + screen.x - m_grab.x, m_origin.y + screen.y - m_grab.y, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void SCaption::OnLButtonUp(CPoint pt, unsigned flags) {
  m_drag = false;
  SWindow::OnLButtonUp(pt, flags);
}

}  // namespace kit
