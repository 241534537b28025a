#include "platform/kit/controls/SHrLine.h"

#include "platform/kit/Text.h"

namespace kit {

HRESULT SHrLine::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "linestyle") {
    std::string t = ToLowerAscii(Trim(v));
    if (t == "solid") m_style = PS_SOLID;
    else if (t == "dash") m_style = PS_DASH;
    else if (t == "dot") m_style = PS_DOT;
    else if (t == "dashdot") m_style = PS_DASHDOT;
    else if (t == "dashdotdot") m_style = PS_DASHDOTDOT;
    else return E_INVALIDARG;
    return S_OK;
  }
  if (n == "linesize") {
    auto i = ParseInt(v);
    if (!i || *i < 1) return E_INVALIDARG;
    m_size = *i;
    return S_OK;
  }
  if (n == "vertical" || n == "mode") {
    m_vertical = n == "vertical" ? ParseBool(v) : EqualsNoCase(Trim(v), "vertical");
    return S_OK;
  }
  if (n == "colorline") {
    auto c = ParseColor(v);
    if (!c) return E_INVALIDARG;
    m_color = *c;
    return S_OK;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void SHrLine::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  CPoint c = m_rect.CenterPoint();
  if (m_vertical) rt->DrawLine(CPoint(c.x, m_rect.top), CPoint(c.x, m_rect.bottom), m_color, m_size, m_style);
  else rt->DrawLine(CPoint(m_rect.left, c.y), CPoint(m_rect.right, c.y), m_color, m_size, m_style);
}

}  // namespace kit
