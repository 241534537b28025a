#include "platform/kit/controls/SScrollView.h"

#include "platform/kit/layout/Layout.h"
#include "platform/kit/Text.h"

namespace kit {

HRESULT SScrollView::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "viewsize") {
    size_t comma = v.find(',');
    if (comma == std::string::npos) return E_INVALIDARG;
    auto side = [](const std::string& s) -> std::optional<int> {
      std::string t = ToLowerAscii(Trim(s));
      if (t == "wrap") return -2;
      return ParseInt(t);
    };
    auto w = side(v.substr(0, comma)), h = side(v.substr(comma + 1));
    if (!w || !h) return E_INVALIDARG;
    m_viewSpec = CSize(*w, *h);
    RequestRelayout();
    return S_OK;
  }
  return SPanel::OnAttribute(n, v, loading);
}

CSize SScrollView::GetViewSize() const {
  // "-1" follows the client less the scroll bars, so a view as wide as the client needs no
  // horizontal bar because of the vertical one.
  CRect client = GetClientRect();
  CSize s(m_viewSpec.cx < 0 ? client.Width() : m_viewSpec.cx, m_viewSpec.cy < 0 ? client.Height() : m_viewSpec.cy);
  if (m_viewSpec.cy == -2 || m_viewSpec.cx == -2) {
    CSize need = MeasureChildren(const_cast<SScrollView*>(this), s.cx, -1);
    if (m_viewSpec.cx == -2) s.cx = need.cx;
    if (m_viewSpec.cy == -2) s.cy = need.cy;
  }
  return s;
}

void SScrollView::SetViewSize(CSize size) {
  m_viewSpec = size;
  RequestRelayout();
}

void SScrollView::SetViewOrigin(CPoint pt) {
  SetScrollPos(false, pt.x);
  SetScrollPos(true, pt.y);
}

void SScrollView::UpdateScrollRanges() {
  // The bars take room from the client, which may make the other one necessary: settle in passes.
  for (int pass = 0; pass < 3; ++pass) {
    CSize view = GetViewSize();
    CRect client = GetClientRect();
    m_siVer.min = m_siHor.min = 0;
    m_siVer.max = view.cy - 1;
    m_siVer.page = client.Height();
    m_siHor.max = view.cx - 1;
    m_siHor.page = client.Width();
  }
  m_siVer.pos = std::clamp(m_siVer.pos, 0, m_siVer.MaxPos());
  m_siHor.pos = std::clamp(m_siHor.pos, 0, m_siHor.MaxPos());
}

void SScrollView::UpdateChildrenPosition() {
  const ScrollInfo ver = m_siVer, hor = m_siHor;
  UpdateScrollRanges();
  // The bars change where nothing moves: the view repaints itself, since a relayout does not
  // repaint the window.
  if (ver != m_siVer || hor != m_siHor) Invalidate();
  CRect client = GetClientRect();
  CSize view = GetViewSize();
  CRect area(client.left - m_siHor.pos, client.top - m_siVer.pos, client.left - m_siHor.pos + view.cx,
             client.top - m_siVer.pos + view.cy);
  LayoutChildrenIn(this, area);
  m_layoutDirty = false;
}

void SScrollView::OnSize() { UpdateScrollRanges(); }

void SScrollView::OnScroll(bool vertical, int code, int pos) {
  UpdateChildrenPosition();
  Invalidate();
  SPanel::OnScroll(vertical, code, pos);
}

}  // namespace kit
