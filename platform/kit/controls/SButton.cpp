/*
 * Turns a mouse release or the Space key into one call of the virtual OnClick, so derived controls
 * change what a click does without handling input again. Painting layers background, skin and text
 * in that order, and GetDesiredSize sizes the button from its text unless the layout fixes a side.
 */
#include "platform/kit/controls/SButton.h"

#include <algorithm>

#include "platform/kit/SApplication.h"
#include "platform/kit/SSkin.h"
#include "platform/win/Types.h"

namespace kit {

SButton::SButton() {
  m_textAlign = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  m_cursor = "hand";
}

void SButton::OnLButtonUp(CPoint pt, unsigned flags) {
  // Read before the base handler runs, so the test below sees the state the press left. A release
  // outside the button is no click.
  bool wasPushed = (m_state & WndState_PushDown) != 0;
  SWindow::OnLButtonUp(pt, flags);
  if (wasPushed && m_rect.PtInRect(pt) && !IsDisabled(true)) OnClick();
}

bool SButton::OnKeyDown(unsigned vk, unsigned flags) {
  if (vk == win::VK_SPACE && !IsDisabled(true)) {
    OnClick();
    return true;
  }
  return SWindow::OnKeyDown(vk, flags);
}

void SButton::OnClick() { FireCommand(); }

void SButton::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_skin) m_skin->Draw(rt, m_rect, StateIndex());
  std::wstring text = GetWindowText();
  if (!text.empty()) DrawTextIn(rt, text, GetClientRect());
}

CSize SButton::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  // The width the lines must fit in: the layout's fixed width if there is one, otherwise what the
  // parent offers. Without a positive width the text is sized as a single line.
  const int width = m_layout.width.kind == SizeSpec::Fixed ? m_layout.width.value : maxWidth;
  if ((m_textAlign & DT_WORDBREAK) && width > 0 && m_layout.height.kind != SizeSpec::Fixed && !m_text.empty()) {
    // A link that wraps (a long address) is as tall as its lines at the width it gets.
    const int inner = std::max(1, width - m_padding.left - m_padding.right);
    const CSize text = SApplication::Get().GetRenderFactory()->MeasureTextWrapped(GetWindowText(), inner, GetFont());
    sz.cy = text.cy + m_padding.top + m_padding.bottom;
    if (m_layout.width.kind != SizeSpec::Fixed) sz.cx = std::min(sz.cx, width);
    return sz;
  }
  // Room around a single-line text: a base size of 60 x 14 becomes 76 x 22. The wrapped case above
  // returns without it.
  if (m_layout.width.kind != SizeSpec::Fixed && !m_text.empty()) sz.cx += 16;
  if (m_layout.height.kind != SizeSpec::Fixed && !m_text.empty()) sz.cy += 8;
  return sz;
}

}  // namespace kit
