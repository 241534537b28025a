/*
 * Turns a vertical drag into height moved between two panes. Attributes name the panes and their
 * minimums. Pressing the button captures the mouse and records the point; each accepted move
 * applies the distance since the last one to both panes and lays the parent out again, until the
 * release ends the drag.
 */
#include "ctrls/SSplitBar.h"

#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

using namespace kit;

kit::HRESULT SSplitBar::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  auto name = [&] { return WToUtf8(SApplication::Get().Translate(Utf8ToW(value))); };
  if (lname == "prev_window") m_prev = name();
  else if (lname == "next_window") m_next = name();
  else if (lname == "min_prev_width" || lname == "min_next_width") {
    auto v = ParseInt(value);
    if (!v) return E_INVALIDARG;
    (lname == "min_prev_width" ? m_minPrev : m_minNext) = *v;
  } else {
    return SWindow::OnAttribute(lname, value, loading);
  }
  return S_FALSE;
}

void SSplitBar::OnLButtonDown(CPoint pt, unsigned) {
  m_dragging = true;
  SetCapture();
  m_last = pt;
}

void SSplitBar::OnLButtonUp(CPoint, unsigned) {
  m_dragging = false;
  ReleaseCapture();
}

void SSplitBar::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  const int dy = pt.y - m_last.y;
  // The flags must be exactly the left button, so holding Ctrl or Shift pauses the drag. m_last is
  // not updated then, and the skipped distance is applied by the next accepted move.
  if (!m_dragging || dy == 0 || flags != win::MK_LBUTTON) return;
  SWindow* parent = GetParent();
  SWindow* prev = parent && !m_prev.empty() ? parent->FindChildByName(m_prev) : nullptr;
  SWindow* next = parent && !m_next.empty() ? parent->FindChildByName(m_next) : nullptr;
  if (prev && next) {
    // The sum stays the same: panes of 300 and 200 with dy 10 become 310 and 190.
    const int prevHeight = prev->GetWindowRect().Height() + dy;
    const int nextHeight = next->GetWindowRect().Height() - dy;
    if (prevHeight > m_minPrev && nextHeight > m_minNext) {
      prev->SetAttribute("height", std::to_string(prevHeight));
      next->SetAttribute("height", std::to_string(nextHeight));
      prev->Invalidate();
      next->Invalidate();
    }
  }
  m_last = pt;
  if (parent) {
    parent->RequestRelayout();
    parent->Invalidate();
    parent->UpdateNow();
  }
}
