/*
 * A horizontal slider over a range of doubles. Clicks and drags go through MoveTo, which converts
 * the pointer's place to a value, while the wheel changes the value directly; both fire
 * EventSliderPos when it changes. SetRange and SetValue clamp and repaint without an event.
 */
#include "platform/kit/controls/SSliderBar.h"

#include <algorithm>

#include "platform/kit/Events.h"
#include "platform/kit/SSkin.h"

namespace kit {

HRESULT SSliderBar::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "min" || n == "max" || n == "value") {
    auto d = ParseDouble(v);
    if (!d) return E_INVALIDARG;
    if (n == "min") m_min = *d;
    else if (n == "max") m_max = *d;
    else m_value = *d;
    // Keeps the limits in order for the clamp below; a minimum above the maximum raises the
    // maximum.
    if (m_max < m_min) m_max = m_min;
    m_value = std::clamp(m_value, m_min, m_max);
    return S_OK;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void SSliderBar::SetRange(double min, double max) {
  m_min = min;
  m_max = std::max(min, max);
  m_value = std::clamp(m_value, m_min, m_max);
  Invalidate();
}

void SSliderBar::SetValue(double v) {
  m_value = std::clamp(v, m_min, m_max);
  Invalidate();
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  int cy = m_rect.CenterPoint().y;
  rt->FillSolidRect(CRect(m_rect.left + kThumb / 2, cy - 2, m_rect.right - kThumb / 2, cy + 2), RGBA(210, 210, 210));
  double f = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
  // The thumb's centre travels half a thumb inside each edge, so the thumb does not stick out at
  // either end of the range.
  int x = m_rect.left + kThumb / 2 + static_cast<int>(f * (m_rect.Width() - kThumb));
  rt->FillSolidRect(CRect(m_rect.left + kThumb / 2, cy - 2, x, cy + 2), RGBA(46, 98, 255));
  CRect thumb(x - kThumb / 2, cy - kThumb / 2, x + kThumb / 2, cy + kThumb / 2);
  if (m_skin) m_skin->Draw(rt, thumb, StateIndex());
  else rt->FillEllipse(thumb, RGBA(46, 98, 255));
}

void SSliderBar::MoveTo(CPoint pt) {
  int track = std::max(1, m_rect.Width() - kThumb);
  // Uses the same travel as OnPaint, at least 1 to avoid dividing by zero. A pointer a quarter of
  // the way along a range of 0..200 gives 50, and one beyond an end gives that limit.
  double f = std::clamp(static_cast<double>(pt.x - m_rect.left - kThumb / 2) / track, 0.0, 1.0);
  double v = m_min + f * (m_max - m_min);
  if (v == m_value) return;
  m_value = v;
  Invalidate();
  EventSliderPos evt(this, v);
  FireEvent(evt);
}

void SSliderBar::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  m_drag = true;
  // A press anywhere moves the thumb to the pointer at once, and the drag continues from there.
  MoveTo(pt);
}

void SSliderBar::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (m_drag) MoveTo(pt);
}

void SSliderBar::OnLButtonUp(CPoint pt, unsigned flags) {
  m_drag = false;
  SWindow::OnLButtonUp(pt, flags);
}

bool SSliderBar::OnMouseWheel(int delta, CPoint) {
  if (m_max <= m_min) return true;
  // A delta of 120 moves one hundredth of the range, so 2 on 0..200, and smaller deltas move in
  // proportion. The wheel counts as handled even at a limit.
  const double v = std::clamp(m_value + (m_max - m_min) / 100.0 * delta / 120.0, m_min, m_max);
  if (v == m_value) return true;
  m_value = v;
  Invalidate();
  EventSliderPos evt(this, v);
  FireEvent(evt);
  return true;
}

}  // namespace kit
