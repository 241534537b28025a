#include "platform/kit/controls/SStatic.h"

#include <algorithm>

#include "platform/kit/SApplication.h"

namespace kit {

CSize SStatic::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  if ((m_textAlign & DT_WORDBREAK) && maxWidth > 0 && sz.cx > maxWidth && m_layout.height.kind != SizeSpec::Fixed) {
    // Wrapped text: estimate the lines the width allows.
    int lines = (sz.cx + maxWidth - 1) / maxWidth;
    sz.cy = sz.cy * lines;
    sz.cx = maxWidth;
  }
  return sz;
}

}  // namespace kit
