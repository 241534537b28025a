/*
 * A scroll bar that keeps its own range, page and position. Programs set them by attribute,
 * SetScrollInfo or message without an event, while dragging, paging and the wheel go through
 * SetScrollPos, which clamps, repaints and fires EventScroll if the position changed. ThumbRect
 * turns the position into pixels for painting and hit testing, and OnMouseMove turns pixels back
 * into a position.
 */
#include "platform/kit/controls/SScrollBar.h"

#include <algorithm>

#include "platform/kit/Events.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/kit/controls/SPanel.h"

namespace kit {

HRESULT SScrollBar::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "vertical") {
    m_vertical = ParseBool(v);
    return S_OK;
  }
  if (n == "min" || n == "max" || n == "page" || n == "value" || n == "scrollpos") {
    auto i = ParseInt(v);
    if (!i) return E_INVALIDARG;
    if (n == "min") m_min = *i;
    else if (n == "max") m_max = *i;
    else if (n == "page") m_page = std::max(0, *i);
    else m_pos = *i;
    m_pos = std::clamp(m_pos, m_min, MaxPos());
    return S_OK;
  }
  return SWindow::OnAttribute(n, v, loading);
}

// The last position at which a full page still fits: 0..99 with a page of 10 gives 90. A page of 0
// counts like a page of 1, and the result is never below m_min, so it can serve as a clamp limit.
int SScrollBar::MaxPos() const { return std::max(m_min, m_max - std::max(0, m_page - 1)); }

// Fields not named in fMask keep their present values. The position is clamped after the new range
// and page are in place, so all three can change in one call.
void SScrollBar::SetScrollInfo(const SCROLLINFO& si, bool redraw) {
  if (si.fMask & SIF_RANGE) {
    m_min = si.nMin;
    m_max = std::max(si.nMin, si.nMax);
  }
  if (si.fMask & SIF_PAGE) m_page = static_cast<int>(si.nPage);
  if (si.fMask & SIF_POS) m_pos = si.nPos;
  m_pos = std::clamp(m_pos, m_min, MaxPos());
  if (redraw) Invalidate();
}

SCROLLINFO SScrollBar::GetScrollInfo() const {
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = m_min;
  si.nMax = m_max;
  si.nPage = static_cast<unsigned>(m_page);
  si.nPos = si.nTrackPos = m_pos;
  return si;
}

bool SScrollBar::SetScrollPos(int pos, bool notify) {
  pos = std::clamp(pos, m_min, MaxPos());
  if (pos == m_pos) return false;
  m_pos = pos;
  Invalidate();
  // Fired after the position is stored, so a handler that reads the bar sees the new value.
  if (notify) {
    EventScroll evt(this, m_vertical, SB_THUMBPOSITION, pos);
    FireEvent(evt);
  }
  return true;
}

CRect SScrollBar::ThumbRect() const {
  int track = m_vertical ? m_rect.Height() : m_rect.Width();
  int range = std::max(1, m_max - m_min + 1);
  // On a track of 200 with 0..99 and a page of 10 the thumb is 20 long, and position 45 puts it at
  // 180 * 45 / 90 = 90. The lower limit is min(16, track) because std::clamp needs its limits in
  // order on a track shorter than 16.
  int len = std::clamp(static_cast<int>(static_cast<long long>(track) * std::max(1, m_page) / range), std::min(16, track), track);
  int span = std::max(1, MaxPos() - m_min);
  int off = static_cast<int>(static_cast<long long>(track - len) * (m_pos - m_min) / span);
  if (m_vertical) return CRect(m_rect.left, m_rect.top + off, m_rect.right, m_rect.top + off + len);
  return CRect(m_rect.left + off, m_rect.top, m_rect.left + off + len, m_rect.bottom);
}

void SScrollBar::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  bool enabled = !IsDisabled(true) && m_max - m_min + 1 > m_page;
  // The theme's skin is used only when the element has no skin, background colour or background
  // skin of its own.
  if (!m_skin && !m_crBkgnd && !m_bgSkin)
    if (SkinPtr theme = GetBuiltinSkin(kSysScrollbarSkin)) {
      // The theme's scroll-bar skin, as the panels' own bars draw.
      const int thumbState = !enabled ? 3 : m_drag ? 2 : (GetState() & WndState_Hover) ? 1 : 0;
      theme->Draw(rt, m_rect, PackScrollBarState(SBP_PAGEUP, 0, m_vertical));
      theme->Draw(rt, ThumbRect(), PackScrollBarState(SBP_THUMB, thumbState, m_vertical));
      return;
    }
  if (!m_crBkgnd && !m_bgSkin) rt->FillSolidRect(m_rect, RGBA(240, 240, 240));
  if (m_skin) m_skin->Draw(rt, ThumbRect(), enabled ? StateIndex() : 3);
  else rt->FillSolidRect(ThumbRect(), enabled ? RGBA(190, 190, 190) : RGBA(225, 225, 225));
}

void SScrollBar::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  // With everything on one page there is nothing to drag or page through.
  if (m_max - m_min + 1 <= m_page) return;
  CRect thumb = ThumbRect();
  if (thumb.PtInRect(pt)) {
    m_drag = true;
    m_dragOffset = m_vertical ? pt.y - thumb.top : pt.x - thumb.left;
  } else {
    // A click on the track moves one page towards the pointer.
    bool before = m_vertical ? pt.y < thumb.top : pt.x < thumb.left;
    SetScrollPos(m_pos + (before ? -m_page : m_page), true);
  }
}

void SScrollBar::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (!m_drag) return;
  CRect thumb = ThumbRect();
  int len = m_vertical ? thumb.Height() : thumb.Width();
  int track = (m_vertical ? m_rect.Height() : m_rect.Width()) - len;
  if (track <= 0) return;
  // The wanted thumb offset, less the point at which the thumb was grabbed. With a travel of 180
  // and a last position of 90, an offset of 90 gives position 45.
  int off = (m_vertical ? pt.y - m_rect.top : pt.x - m_rect.left) - m_dragOffset;
  SetScrollPos(m_min + static_cast<int>(static_cast<long long>(off) * (MaxPos() - m_min) / track), true);
}

void SScrollBar::OnLButtonUp(CPoint pt, unsigned flags) {
  m_drag = false;
  SWindow::OnLButtonUp(pt, flags);
}

bool SScrollBar::OnMouseWheel(int delta, CPoint pt) {
  // One notch moves a tenth of the page, but at least 1: with a page of 50, a delta of 240 moves
  // back by 10. At the end of the range the base class gets the wheel.
  if (SetScrollPos(m_pos - delta / 120 * std::max(1, m_page / 10), true)) return true;
  return SWindow::OnMouseWheel(delta, pt);
}

win::LRESULT SScrollBar::SSendMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, bool* handled) {
  if (msg == SBM_SETSCROLLINFO && lp) {
    SetScrollInfo(*reinterpret_cast<const SCROLLINFO*>(lp), wp != 0);
    if (handled) *handled = true;
    // The position after clamping, which may differ from the one asked for.
    return m_pos;
  }
  if (msg == SBM_GETSCROLLINFO && lp) {
    auto* out = reinterpret_cast<SCROLLINFO*>(lp);
    // Saved because the assignment overwrites the whole structure. The caller gets its own mask
    // back, with range, page and position filled in whatever the mask asked for.
    unsigned mask = out->fMask;
    *out = GetScrollInfo();
    out->fMask = mask;
    if (handled) *handled = true;
    return 1;
  }
  return SWindow::SSendMessage(msg, wp, lp, handled);
}

}  // namespace kit
