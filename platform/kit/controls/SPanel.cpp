/*
 * Gives a window two scroll bars, each described by a ScrollInfo. Wheel, keyboard, mouse and
 * message input is turned into a wanted position for SetScrollPos, which clamps and stores it,
 * then calls the virtual OnScroll so that subclasses can move their content. GetClientRect leaves
 * out the bars on show, and both painting and hit testing use it to keep children off them. A
 * thumb drag lives in m_dragBar and m_dragOffset from button down to button up.
 */
#include "platform/kit/controls/SPanel.h"

#include <algorithm>

#include "platform/kit/Events.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/win/Types.h"

namespace kit {

HRESULT SPanel::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "sbwidth") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    m_sbWidth = *i;
    return S_OK;
  }
  if (n == "sbenable" || n == "sbvenable" || n == "sbhenable") {
    bool on = ParseBool(v);
    // Each test excludes the other bar's name, so "sbenable" passes both and sets both flags,
    // while "sbvenable" and "sbhenable" set one each.
    if (n != "sbhenable") m_sbVerEnabled = on;
    if (n != "sbvenable") m_sbHorEnabled = on;
    return S_OK;
  }
  if (n == "linesize" || n == "wheelstep") {
    auto i = ParseInt(v);
    if (!i || *i <= 0) return E_INVALIDARG;
    m_lineSize = *i;
    return S_FALSE;
  }
  return SWindow::OnAttribute(n, v, loading);
}

// Needed() is false while the page is 0, so no bar shows before a range is set. With a range of
// 0..99, a page of 100 needs no bar and a page of 99 does.
bool SPanel::HasScrollBar(bool vertical) const {
  return vertical ? (m_sbVerEnabled && m_siVer.Needed()) : (m_sbHorEnabled && m_siHor.Needed());
}

// The result changes with the scroll info, since a bar takes room only while it shows. A page size
// computed from this rectangle may therefore need computing again once the range is set. The
// std::max keeps the rectangle from turning inside out in a panel narrower than a bar.
CRect SPanel::GetClientRect() const {
  CRect rc = SWindow::GetClientRect();
  if (HasScrollBar(true)) rc.right = std::max(rc.left, rc.right - m_sbWidth);
  if (HasScrollBar(false)) rc.bottom = std::max(rc.top, rc.bottom - m_sbWidth);
  return rc;
}

void SPanel::SetScrollRange(bool vertical, int min, int max, int page) {
  ScrollInfo& si = vertical ? m_siVer : m_siHor;
  si.min = min;
  si.max = std::max(min, max);
  si.page = std::max(0, page);
  // A position that still fits is kept. With 0..99 and a page of 20 the last position is 80, so 90
  // becomes 80 and is reported through OnScroll. MaxPos() is at least min, which std::clamp
  // requires.
  int pos = std::clamp(si.pos, si.min, si.MaxPos());
  if (pos != si.pos) {
    si.pos = pos;
    OnScroll(vertical, SB_THUMBPOSITION, pos);
  }
  Invalidate();
}

// The false result matters to the wheel and key handlers, which then pass the input to the base
// class. With notify off OnScroll is not called, so the caller has to move the content itself.
bool SPanel::SetScrollPos(bool vertical, int pos, bool notify) {
  ScrollInfo& si = vertical ? m_siVer : m_siHor;
  pos = std::clamp(pos, si.min, si.MaxPos());
  if (pos == si.pos) return false;
  // Stored before OnScroll, because overrides such as SScrollView's lay out their children from
  // the stored position.
  si.pos = pos;
  if (notify) OnScroll(vertical, SB_THUMBPOSITION, pos);
  Invalidate();
  return true;
}

void SPanel::OnScroll(bool vertical, int code, int pos) {
  EventScroll evt(this, vertical, code, pos);
  FireEvent(evt);
}

CRect SPanel::ScrollBarRect(bool vertical) const {
  // Taken from the base class, as the panel's own client rectangle already excludes the bars. When
  // both show, each stops m_sbWidth short and leaves the corner free.
  CRect rc = SWindow::GetClientRect();
  bool both = HasScrollBar(true) && HasScrollBar(false);
  if (vertical) return CRect(rc.right - m_sbWidth, rc.top, rc.right, rc.bottom - (both ? m_sbWidth : 0));
  return CRect(rc.left, rc.bottom - m_sbWidth, rc.right - (both ? m_sbWidth : 0), rc.bottom);
}

// The thumb's length is the page's share of the range, and its offset the position's share of the
// remaining track. On a track of 200 with 0..99, page 20 and position 40, the length is 40 and the
// offset 160 * 40 / 80 = 80.
CRect SPanel::ThumbRect(bool vertical) const {
  const ScrollInfo& si = GetScrollInfo(vertical);
  CRect bar = ScrollBarRect(vertical);
  int track = vertical ? bar.Height() : bar.Width();
  int range = std::max(1, si.max - si.min + 1);
  int len = std::max(16, static_cast<int>(static_cast<long long>(track) * si.page / range));
  // Applied after the minimum of 16, so a very short track still contains its thumb.
  len = std::min(len, track);
  // At least 1, to avoid dividing by zero when there is only one position.
  int span = std::max(1, si.MaxPos() - si.min);
  int off = static_cast<int>(static_cast<long long>(track - len) * (si.pos - si.min) / span);
  if (vertical) return CRect(bar.left + 2, bar.top + off, bar.right - 2, bar.top + off + len);
  return CRect(bar.left + off, bar.top + 2, bar.left + off + len, bar.bottom - 2);
}

void SPanel::DrawScrollBar(IRenderTarget* rt, bool vertical) {
  if (SkinPtr skin = GetBuiltinSkin(kSysScrollbarSkin)) {
    const int thumbState = m_dragBar == (vertical ? 1 : 0) ? 2 : 0;
    skin->Draw(rt, ScrollBarRect(vertical), PackScrollBarState(SBP_PAGEUP, 0, vertical));
    skin->Draw(rt, ThumbRect(vertical), PackScrollBarState(SBP_THUMB, thumbState, vertical));
    return;
  }
  rt->FillSolidRect(ScrollBarRect(vertical), RGBA(240, 240, 240));
  rt->FillSolidRect(ThumbRect(vertical), m_dragBar == (vertical ? 1 : 0) ? RGBA(140, 140, 140) : RGBA(190, 190, 190));
}

void SPanel::PaintContent(IRenderTarget* rt, const CRect& clip) {
  for (SWindow* c : m_children) c->PaintTree(rt, clip);
}

// The outer clip covers the background and the bars, the inner one holds children to the client
// rectangle so that scrolled content cannot cover a bar. Each push needs its pop, so the early
// returns come before the first push.
void SPanel::PaintTree(IRenderTarget* rt, const CRect& clip) {
  if (!m_visible) return;
  CRect rc;
  rc.IntersectRect(m_rect, clip);
  if (rc.IsRectEmpty()) return;
  rt->PushClipRect(rc);
  OnPaint(rt);
  CRect inner;
  inner.IntersectRect(GetClientRect(), rc);
  if (!inner.IsRectEmpty()) {
    rt->PushClipRect(inner);
    PaintContent(rt, inner);
    rt->PopClip();
  }
  if (HasScrollBar(true)) DrawScrollBar(rt, true);
  if (HasScrollBar(false)) DrawScrollBar(rt, false);
  rt->PopClip();
}

SWindow* SPanel::SwndFromPoint(CPoint pt, bool includeDisabled) {
  if (!m_visible || !m_rect.PtInRect(pt)) return nullptr;
  // A child scrolled partly under a bar must not receive the bar's clicks.
  if (!GetClientRect().PtInRect(pt)) return this;  // scroll bars and padding
  return SWindow::SwndFromPoint(pt, includeDisabled);
}

bool SPanel::OnMouseWheel(int delta, CPoint pt) {
  // The horizontal bar takes the wheel only when it alone is showing.
  bool vertical = HasScrollBar(true) || !HasScrollBar(false);
  int notches = delta / win::WHEEL_DELTA;
  // A delta smaller than one notch still moves a whole step in its direction: 30 counts as 1 and
  // -30 as -1.
  if (notches == 0) notches = delta > 0 ? 1 : -1;
  if (SetScrollPos(vertical, GetScrollPos(vertical) - notches * LineSize(vertical))) return true;
  return SWindow::OnMouseWheel(delta, pt);
}

void SPanel::OnLButtonDown(CPoint pt, unsigned flags) {
  for (bool vertical : {true, false}) {
    if (!HasScrollBar(vertical) || !ScrollBarRect(vertical).PtInRect(pt)) continue;
    CRect thumb = ThumbRect(vertical);
    if (thumb.PtInRect(pt)) {
      m_dragBar = vertical ? 1 : 0;
      // The distance from the thumb's edge to the pointer, kept so that the thumb does not jump
      // when the drag starts.
      m_dragOffset = vertical ? pt.y - thumb.top : pt.x - thumb.left;
    } else {
      bool before = vertical ? pt.y < thumb.top : pt.x < thumb.left;
      const ScrollInfo& si = GetScrollInfo(vertical);
      SetScrollPos(vertical, si.pos + (before ? -si.page : si.page));
    }
    return;
  }
  SWindow::OnLButtonDown(pt, flags);
}

// Reverses the arithmetic of ThumbRect. With 160 of free track and a last position of 80, an
// offset of 80 gives position 40. An offset beyond either end is clamped by SetScrollPos.
void SPanel::OnMouseMove(CPoint pt, unsigned flags) {
  if (m_dragBar >= 0) {
    bool vertical = m_dragBar == 1;
    const ScrollInfo& si = GetScrollInfo(vertical);
    CRect bar = ScrollBarRect(vertical), thumb = ThumbRect(vertical);
    int len = vertical ? thumb.Height() : thumb.Width();
    int track = (vertical ? bar.Height() : bar.Width()) - len;
    int off = (vertical ? pt.y - bar.top : pt.x - bar.left) - m_dragOffset;
    // A thumb that fills its bar has no travel, and the division would be by zero.
    if (track > 0) {
      long long pos = si.min + static_cast<long long>(off) * (si.MaxPos() - si.min) / track;
      SetScrollPos(vertical, static_cast<int>(pos));
    }
    return;
  }
  SWindow::OnMouseMove(pt, flags);
}

void SPanel::OnLButtonUp(CPoint pt, unsigned flags) {
  if (m_dragBar >= 0) {
    m_dragBar = -1;
    // The position was already set by the moves; the repaint returns the thumb to its normal look.
    Invalidate();
    return;
  }
  SWindow::OnLButtonUp(pt, flags);
}

// Keys act on the vertical position only. A key that cannot move it goes on to the base class.
bool SPanel::OnKeyDown(unsigned vk, unsigned flags) {
  const ScrollInfo& si = m_siVer;
  switch (vk) {
    case win::VK_PRIOR: if (SetScrollPos(true, si.pos - si.page)) return true; break;
    case win::VK_NEXT: if (SetScrollPos(true, si.pos + si.page)) return true; break;
    case win::VK_HOME: if (SetScrollPos(true, si.min)) return true; break;
    case win::VK_END: if (SetScrollPos(true, si.MaxPos())) return true; break;
    default: break;
  }
  return SWindow::OnKeyDown(vk, flags);
}

}  // namespace kit

namespace kit {

win::LRESULT SPanel::SSendMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, bool* handled) {
  if (msg == win::WM_VSCROLL || msg == win::WM_HSCROLL || msg == UM_LIST_SCROLL) {
    bool vertical = msg != win::WM_HSCROLL;
    const ScrollInfo& si = GetScrollInfo(vertical);
    int code = win::LOWORD(wp), pos = si.pos;
    // The list scroll message carries the position whole in lParam.
    const int thumb = msg == UM_LIST_SCROLL ? static_cast<int>(lp) : static_cast<int16_t>(win::HIWORD(wp));
    switch (code) {
      case SB_LINEUP: pos -= LineSize(vertical); break;
      case SB_LINEDOWN: pos += LineSize(vertical); break;
      case SB_PAGEUP: pos -= si.page; break;
      case SB_PAGEDOWN: pos += si.page; break;
      // Taken from the high word of wParam as a signed 16-bit value for the two window messages,
      // so larger positions need UM_LIST_SCROLL.
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: pos = thumb; break;
      case SB_TOP: pos = si.min; break;
      case SB_BOTTOM: pos = si.MaxPos(); break;
      default: break;
    }
    // The steps above may leave the range, as the clamping happens here. An unknown code leaves
    // the position alone but still counts as handled.
    SetScrollPos(vertical, pos);
    if (handled) *handled = true;
    return 0;
  }
  return SWindow::SSendMessage(msg, wp, lp, handled);
}

}  // namespace kit
