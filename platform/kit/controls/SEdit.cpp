#include "platform/kit/controls/SEdit.h"

#include <algorithm>
#include <cwctype>

#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/win/Input.h"

namespace kit {

SEdit::SEdit() {
  m_focusable = true;
  m_cursor = "ibeam";
  m_textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
}

HRESULT SEdit::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "password") { m_password = ParseBool(v); return S_OK; }
  if (n == "passwordchar") {
    std::wstring w = Utf8ToW(v);
    if (w.size() != 1) return E_INVALIDARG;
    m_passwordChar = w[0];
    return S_OK;
  }
  if (n == "number") { m_number = ParseBool(v); return S_FALSE; }
  if (n == "decimals" || n == "decimal" || n == "maxdecimal") {
    auto i = ParseInt(v);
    if (!i || *i < -1) return E_INVALIDARG;
    m_decimals = *i;
    return S_FALSE;
  }
  if (n == "uppercase") { m_upper = ParseBool(v); return S_FALSE; }
  if (n == "maxlength" || n == "maxbuf") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    m_maxLength = *i;
    return S_FALSE;
  }
  if (n == "readonly") { m_readOnly = ParseBool(v); return S_FALSE; }
  if (n == "multilines" || n == "wantreturn") {
    m_multiLine = ParseBool(v);
    return SWindow::OnAttribute("multilines", v, loading);
  }
  if (n == "cuetext") { m_cue = Utf8ToW(v); return S_OK; }
  if (n == "text") {
    HRESULT hr = SWindow::OnAttribute(n, v, loading);
    m_caret = m_anchor = static_cast<int>(m_text.size());
    if (!loading) OnTextChangedByCode();
    else m_lastNotified = m_text;
    return hr;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void SEdit::SetNumberMode(bool number, int decimals) {
  m_number = number;
  m_decimals = decimals;
}

std::pair<int, int> SEdit::GetSel() const { return {std::min(m_caret, m_anchor), std::max(m_caret, m_anchor)}; }

void SEdit::SetSel(int start, int end) {
  int len = static_cast<int>(m_text.size());
  auto fix = [len](int i) { return i < 0 || i > len ? len : i; };
  m_anchor = fix(start);
  m_caret = fix(end);
  Invalidate();
}

void SEdit::Notify(int code) {
  EventRENotify evt(this, code);
  FireEvent(evt);
}

void SEdit::OnTextChangedByCode() {
  int len = static_cast<int>(m_text.size());
  m_caret = std::min(m_caret, len);
  m_anchor = std::min(m_anchor, len);
  if (m_text != m_lastNotified) {
    m_lastNotified = m_text;
    Notify(EN_CHANGE);
  }
}

void SEdit::ReplaceRange(int start, int end, std::wstring_view text, bool notify) {
  m_text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  m_caret = m_anchor = start + static_cast<int>(text.size());
  Invalidate();
  if (notify && m_text != m_lastNotified) {
    m_lastNotified = m_text;
    Notify(EN_CHANGE);
  }
}

void SEdit::ReplaceSel(std::wstring_view text) {
  auto [s, e] = GetSel();
  std::wstring t(text);
  if (m_maxLength > 0) {
    size_t room = static_cast<size_t>(std::max(0, m_maxLength - (static_cast<int>(m_text.size()) - (e - s))));
    if (t.size() > room) t.resize(room);
  }
  ReplaceRange(s, e, t, true);
}

bool SEdit::AcceptTyped(std::wstring_view typed) const {
  auto [s, e] = GetSel();
  std::wstring next = m_text;
  next.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), typed);
  if (m_maxLength > 0 && static_cast<int>(next.size()) > m_maxLength) return false;
  if (!m_multiLine && typed.find(L'\n') != std::wstring_view::npos) return false;
  if (m_number) {
    size_t dot = std::wstring::npos;
    for (size_t i = 0; i < next.size(); ++i) {
      wchar_t c = next[i];
      if (c == L'.') {
        if (dot != std::wstring::npos || m_decimals == 0) return false;
        dot = i;
      } else if (c < L'0' || c > L'9') {
        return false;
      }
    }
    if (dot != std::wstring::npos && m_decimals > 0 && static_cast<int>(next.size() - dot - 1) > m_decimals) return false;
  }
  return true;
}

bool SEdit::OnChar(wchar_t ch) {
  if (m_readOnly || IsDisabled(true)) return false;
  if (ch == L'\r') ch = L'\n';
  if (ch < 32 && ch != L'\n') return false;  // control characters come as keys
  if (m_upper) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
  std::wstring typed(1, ch);
  if (!AcceptTyped(typed)) return true;  // refused, but the key was ours
  auto [s, e] = GetSel();
  ReplaceRange(s, e, typed, true);
  return true;
}

bool SEdit::OnKeyDown(unsigned vk, unsigned flags) {
  const bool shift = (win::GetKeyState(static_cast<int>(win::VK_SHIFT)) & 0x8000) != 0;
  const bool ctrl = (win::GetKeyState(static_cast<int>(win::VK_CONTROL)) & 0x8000) != 0;
  int len = static_cast<int>(m_text.size());
  auto move = [&](int to) {
    m_caret = std::clamp(to, 0, len);
    if (!shift) m_anchor = m_caret;
    Invalidate();
    return true;
  };
  auto [s, e] = GetSel();
  switch (vk) {
    case win::VK_LEFT: return move(s != e && !shift ? s : m_caret - 1);
    case win::VK_RIGHT: return move(s != e && !shift ? e : m_caret + 1);
    case win::VK_HOME: return move(0);
    case win::VK_END: return move(len);
    case win::VK_BACK:
      if (m_readOnly) return true;
      if (s != e) ReplaceRange(s, e, L"", true);
      else if (s > 0) ReplaceRange(s - 1, s, L"", true);
      return true;
    case win::VK_DELETE:
      if (m_readOnly) return true;
      if (s != e) ReplaceRange(s, e, L"", true);
      else if (s < len) ReplaceRange(s, s + 1, L"", true);
      return true;
    default: break;
  }
  if (ctrl) {
    if (vk == 'A') { SelectAll(); return true; }
    if ((vk == 'C' || vk == 'X') && s != e && !m_password) {
      win::SetClipboardText(WToUtf8(m_text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s))));
      if (vk == 'X' && !m_readOnly) ReplaceRange(s, e, L"", true);
      return true;
    }
    if (vk == 'V' && !m_readOnly) {
      std::string clip;
      if (win::GetClipboardText(&clip)) {
        std::wstring w = Utf8ToW(clip);
        if (m_upper) for (auto& c : w) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        if (AcceptTyped(w)) ReplaceRange(s, e, w, true);
      }
      return true;
    }
  }
  return SWindow::OnKeyDown(vk, flags);
}

win::LRESULT SEdit::SSendMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, bool* handled) {
  if (msg == EM_REPLACESEL) {
    if (lp) ReplaceSel(reinterpret_cast<const wchar_t*>(lp));
    if (handled) *handled = true;
    return 0;
  }
  if (msg == EM_SETSEL) {
    SetSel(static_cast<int>(static_cast<intptr_t>(wp)), static_cast<int>(lp));
    if (handled) *handled = true;
    return 0;
  }
  return SWindow::SSendMessage(msg, wp, lp, handled);
}

void SEdit::SetErrorState(bool error) {
  if (m_error == error) return;
  m_error = error;
  Invalidate();
}

int SEdit::StateIndex() const {
  if (m_error) return 4;
  if (m_state & WndState_Disable) return 3;
  if (IsFocused()) return 2;
  if (m_state & WndState_Hover) return 1;
  return 0;
}

std::wstring SEdit::GetDisplayText() const {
  // An edit shows its text as typed: ids are not translated inside a field the user edits.
  return m_password ? std::wstring(m_text.size(), m_passwordChar) : m_text;
}

int SEdit::TextWidth(int upto) const {
  std::wstring shown = GetDisplayText().substr(0, static_cast<size_t>(upto));
  if (shown.empty()) return 0;
  return SApplication::Get().MeasureText(shown, GetFont()).cx;
}

int SEdit::CaretFromPoint(CPoint pt) const {
  CRect rc = GetClientRect();
  int x = pt.x - rc.left + m_scrollX;
  int len = static_cast<int>(m_text.size());
  // Binary search over prefix widths, then pick the nearer edge.
  int lo = 0, hi = len;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (TextWidth(mid) < x) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0 && x - TextWidth(lo - 1) < TextWidth(lo) - x) --lo;
  return lo;
}

void SEdit::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  if (!IsFocused()) SetFocus();
  m_caret = m_anchor = CaretFromPoint(pt);
  m_selecting = true;
  Invalidate();
}

void SEdit::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (m_selecting && (flags & 1)) {
    m_caret = CaretFromPoint(pt);
    Invalidate();
  } else {
    m_selecting = false;
  }
}

void SEdit::OnSetFocus() {
  SWindow::OnSetFocus();
  Notify(EN_SETFOCUS);
}

void SEdit::OnKillFocus() {
  SWindow::OnKillFocus();
  m_selecting = false;
  Notify(EN_KILLFOCUS);
}

void SEdit::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_skin) m_skin->Draw(rt, m_rect, StateIndex());
  CRect rc = GetClientRect();
  bool focused = IsFocused();
  if (m_text.empty()) {
    if (!m_cue.empty() && !focused)
      rt->DrawText(SApplication::Get().Translate(m_cue), rc, m_textAlign, GetFont(), RGBA(170, 170, 170));
  }
  if (!m_multiLine) {
    // Keep the caret inside the field.
    int caretX = TextWidth(m_caret);
    if (caretX - m_scrollX > rc.Width() - 2) m_scrollX = caretX - rc.Width() + 2;
    if (caretX < m_scrollX) m_scrollX = caretX;
  }
  rt->PushClipRect(rc);
  auto [s, e] = GetSel();
  if (s != e && focused) {
    rt->FillSolidRect(CRect(rc.left + TextWidth(s) - m_scrollX, rc.top + 1, rc.left + TextWidth(e) - m_scrollX, rc.bottom - 1),
                      RGBA(180, 205, 255));
  }
  if (!m_text.empty()) {
    CRect tr = rc;
    tr.left -= m_scrollX;
    tr.right = std::max(tr.right, tr.left + TextWidth(static_cast<int>(m_text.size())) + 1);
    rt->DrawText(GetDisplayText(), tr, m_textAlign & ~DT_END_ELLIPSIS, GetFont(), GetTextColor());
  }
  if (focused && !m_readOnly) {
    int x = rc.left + TextWidth(m_caret) - m_scrollX;
    int h = GetFont().size + 4;
    int top = rc.top + (rc.Height() - h) / 2;
    rt->FillSolidRect(CRect(x, top, x + 1, top + h), GetTextColor());
  }
  rt->PopClip();
}

CSize SEdit::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  if (m_layout.height.kind != SizeSpec::Fixed) sz.cy = std::max(sz.cy, GetFont().size + 8 + m_padding.top + m_padding.bottom);
  if (m_layout.width.kind != SizeSpec::Fixed) sz.cx = std::max(sz.cx, 80);
  return sz;
}

}  // namespace kit
