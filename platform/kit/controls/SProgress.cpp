/*
 * Draws a bar filled by the value's share of its range. The attributes and both setters keep the
 * value between minimum and maximum, which OnPaint relies on for a share from 0 to 1.
 */
#include "platform/kit/controls/SProgress.h"

#include <algorithm>

#include "platform/kit/SSkin.h"

namespace kit {

HRESULT SProgress::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "min" || n == "max" || n == "value") {
    auto i = ParseInt(v);
    if (!i) return E_INVALIDARG;
    (n == "min" ? m_min : n == "max" ? m_max : m_value) = *i;
    // Attributes are applied one at a time against the range known so far. From the default
    // 0..100, a value of 150 read before a maximum of 200 ends as 100.
    if (m_max < m_min) m_max = m_min;
    m_value = std::clamp(m_value, m_min, m_max);
    return S_OK;
  }
  if (n == "vertical") {
    m_vertical = ParseBool(v);
    return S_OK;
  }
  if (n == "colorbar" || n == "colorprogress") {
    auto c = ParseColor(v);
    if (!c) return E_INVALIDARG;
    m_crBar = *c;
    return S_OK;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void SProgress::SetRange(int min, int max) {
  m_min = min;
  m_max = std::max(min, max);
  m_value = std::clamp(m_value, m_min, m_max);
  Invalidate();
}

void SProgress::SetValue(int value) {
  value = std::clamp(value, m_min, m_max);
  if (value == m_value) return;
  m_value = value;
  Invalidate();
}

void SProgress::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (!m_crBkgnd && !m_bgSkin) rt->FillSolidRect(m_rect, RGBA(230, 230, 230));
  // With 0..200 and a value of 50 the share is 0.25, which fills 20 of 80 pixels. An empty range
  // counts as 0 and avoids the division.
  double f = m_max > m_min ? static_cast<double>(m_value - m_min) / (m_max - m_min) : 0;
  CRect bar = m_rect;
  // A vertical bar grows upwards from the bottom edge.
  if (m_vertical) bar.top = bar.bottom - static_cast<int>(bar.Height() * f);
  else bar.right = bar.left + static_cast<int>(bar.Width() * f);
  if (bar.IsRectEmpty()) return;
  if (m_skin) m_skin->Draw(rt, bar, 0);
  else rt->FillSolidRect(bar, m_crBar.value_or(RGBA(46, 98, 255)));
}

}  // namespace kit
