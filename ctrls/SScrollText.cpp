/*
 * Measures its text on a size change and scrolls it when it is wider than the client area. Measure
 * sets m_textLength, where 0 stands for still text, and registers the control with the timeline if
 * it is visible. OnNextFrame then advances m_offset and invalidates, and OnPaint places the text
 * from that offset.
 */
#include "ctrls/SScrollText.h"

#include "platform/kit/SApplication.h"

using namespace kit;

SScrollText::~SScrollText() { Register(false); }

// Repeated calls with the same state do nothing, so OnDestroy and the destructor can both
// unregister.
void SScrollText::Register(bool on) {
  if (on == m_registered) return;
  m_registered = on;
  if (on) STimeline::Get().RegisterHandler(this);
  else STimeline::Get().UnregisterHandler(this);
}

kit::HRESULT SScrollText::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "speed" || lname == "rolltype") {
    auto v = ParseInt(value);
    if (!v) return E_INVALIDARG;
    (lname == "speed" ? m_speed : m_rollType) = *v;
    return S_FALSE;
  }
  return SStatic::OnAttribute(lname, value, loading);
}

void SScrollText::OnSize() {
  SStatic::OnSize();
  Measure();
}

void SScrollText::Measure() {
  const int clientWidth = GetClientRect().Width();
  const int measured = SApplication::Get().MeasureText(GetWindowText(), GetFont()).cx;
  if (measured - clientWidth < 1) {
    m_offset = 0;
    m_textLength = 0;
    return;
  }
  m_textLength = measured;
  // A negative offset places the text's left edge at the view's right edge, just out of sight.
  if (m_rollType == 1) m_offset = -clientWidth;
  FollowVisibility();
}

void SScrollText::FollowVisibility() {
  if (IsVisible(true)) {
    Register(true);
    m_countdown = m_speed;
  } else {
    Register(false);
  }
}

void SScrollText::OnVisibilityChanged() {
  if (m_textLength >= 1) FollowVisibility();
}

void SScrollText::OnDestroy() {
  Register(false);
  SStatic::OnDestroy();
}

void SScrollText::OnNextFrame() {
  m_countdown -= static_cast<int>(STimeline::kFrameMs);
  if (m_countdown >= 0) return;
  m_countdown = m_speed;
  if (m_textLength <= 0) return;
  ++m_offset;
  if (m_offset > m_textLength) {
    if (m_rollType == 0) m_offset = 0;
    else if (m_rollType == 1) m_offset = -GetClientRect().Width();
  }
  Invalidate();
}

void SScrollText::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  const std::wstring text = GetWindowText();
  const CRect client = GetClientRect();
  const COLORREF color = GetTextColor();
  if (m_textLength <= 0) {
    rt->DrawText(text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetFont(), color);
    return;
  }
  // The text moves left: the view shows it from the offset on.
  rt->PushClipRect(client);
  CRect first = client;
  first.left -= m_offset;
  first.right = first.left + m_textLength;
  rt->DrawText(text, first, DT_LEFT | DT_VCENTER | DT_SINGLELINE, GetFont(), color);
  // The second copy is needed once the first no longer reaches the right edge. With a text of 250,
  // a view of 100 and an offset of 180, the first ends at 70 and the second starts there.
  if (m_rollType == 0 && m_textLength - m_offset < client.Width()) {
    CRect second = first;
    second.left += m_textLength;
    second.right += m_textLength;
    rt->DrawText(text, second, DT_LEFT | DT_VCENTER | DT_SINGLELINE, GetFont(), color);
  }
  rt->PopClip();
}
