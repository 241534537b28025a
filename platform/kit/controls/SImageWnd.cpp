#include "platform/kit/controls/SImageWnd.h"

#include "platform/kit/SApplication.h"
#include "platform/kit/SSkin.h"

namespace kit {

void SImageWnd::SetIcon(int index) {
  if (index == m_iconIndex) return;
  m_iconIndex = index;
  Invalidate();
}

void SImageWnd::SetImage(BitmapPtr bmp) {
  m_bmp = std::move(bmp);
  RequestRelayout();
  Invalidate();
}

HRESULT SImageWnd::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "iconindex" || n == "icon") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    m_iconIndex = *i;
    return S_OK;
  }
  if (n == "src") {
    BitmapPtr b = SApplication::Get().LoadImage(v);
    if (!b) return E_INVALIDARG;
    m_bmp = std::move(b);
    return S_OK;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void SImageWnd::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_bmp) rt->DrawBitmap(m_rect, *m_bmp, CRect(0, 0, m_bmp->Size().cx, m_bmp->Size().cy));
  else if (m_skin) m_skin->Draw(rt, m_rect, m_iconIndex);
}

CSize SImageWnd::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  if (m_bmp) {
    if (m_layout.width.kind != SizeSpec::Fixed) sz.cx = m_bmp->Size().cx;
    if (m_layout.height.kind != SizeSpec::Fixed) sz.cy = m_bmp->Size().cy;
  }
  return sz;
}

}  // namespace kit
