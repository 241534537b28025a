#include "platform/kit/controls/SStatic.h"

#include <algorithm>

#include "platform/kit/SApplication.h"

namespace kit {

CSize SStatic::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  int width = m_layout.width.kind == SizeSpec::Fixed ? m_layout.width.value : maxWidth;
  if ((m_textAlign & DT_WORDBREAK) && width > 0 && m_layout.height.kind != SizeSpec::Fixed) {
    // Wrapped text is as tall as its lines at the width it gets.
    int inner = std::max(1, width - m_padding.left - m_padding.right);
    CSize text = SApplication::Get().GetRenderFactory()->MeasureTextWrapped(GetWindowText(), inner, GetFont());
    sz.cy = text.cy + m_padding.top + m_padding.bottom;
    if (m_layout.width.kind != SizeSpec::Fixed) sz.cx = std::min(sz.cx, width);
  }
  return sz;
}

}  // namespace kit
