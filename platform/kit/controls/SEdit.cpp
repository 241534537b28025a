/*
 * Implements a text field whose state is m_text plus two character indexes, the caret and the
 * anchor, with the selection lying between them. Typed and pasted text is tested by AcceptTyped
 * and applied by ReplaceRange, while ReplaceSel applies just the length cap. Edits and texts set
 * from code compare with m_lastNotified before they fire EN_CHANGE, so an unchanged text stays
 * quiet. OnPaint moves the scroll offsets to keep the caret in view, and CaretFromPoint uses those
 * offsets to turn a mouse position back into an index.
 */
#include "platform/kit/controls/SEdit.h"

#include <algorithm>
#include <cwctype>

#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/win/Input.h"

namespace kit {

namespace {

// Start of the line holding index i.
int LineStart(const std::wstring& t, int i) {
  while (i > 0 && t[static_cast<size_t>(i - 1)] != L'\n') --i;
  return i;
}
// Index of the '\n' that ends the line holding i, or the text's length on the last line.
int LineEnd(const std::wstring& t, int i) {
  int n = static_cast<int>(t.size());
  while (i < n && t[static_cast<size_t>(i)] != L'\n') ++i;
  return i;
}
int LineOf(const std::wstring& t, int i) {
  return static_cast<int>(std::count(t.begin(), t.begin() + i, L'\n'));
}

}  // namespace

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
    // -1 means no limit on decimals, while 0 forbids the point altogether.
    if (!i || *i < -1) return E_INVALIDARG;
    m_decimals = *i;
    return S_FALSE;
  }
  if (n == "uppercase") { m_upper = ParseBool(v); return S_FALSE; }
  if (n == "maxlength" || n == "maxbuf") {
    auto i = ParseInt(v);
    // 0 means no cap.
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
    // A text from the layout becomes the starting point for later comparisons and fires no
    // EN_CHANGE from here; one set afterwards goes through the usual notification.
    if (!loading) OnTextChangedByCode();
    else m_lastNotified = m_text;
    return hr;
  }
  return SWindow::OnAttribute(n, v, loading);
}

// The present text is not checked; the rule applies from the next typed or pasted input.
void SEdit::SetNumberMode(bool number, int decimals) {
  m_number = number;
  m_decimals = decimals;
}

// The caret may stand before the anchor after a leftward selection; callers get the pair in
// ascending order.
std::pair<int, int> SEdit::GetSel() const { return {std::min(m_caret, m_anchor), std::max(m_caret, m_anchor)}; }

void SEdit::SetSel(int start, int end) {
  int len = static_cast<int>(m_text.size());
  // A negative or too large index becomes the end of the text, so (0, -1) on "hello" gives anchor
  // 0 and caret 5.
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
  // A shorter text can leave both indexes past its end, so they are pulled back before a handler
  // runs.
  m_caret = std::min(m_caret, len);
  m_anchor = std::min(m_anchor, len);
  if (m_text != m_lastNotified) {
    // Stored before the event, so a handler that sets the same text again does not start another
    // round.
    m_lastNotified = m_text;
    Notify(EN_CHANGE);
  }
}

// Needs 0 <= start <= end <= the text's length, as GetSel's pair gives. The selection collapses to
// a caret behind the inserted text.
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
    // The selected characters count as free room: with a cap of 10, 9 characters and 2 of them
    // selected, 3 fit, so "abcde" goes in as "abc". The max covers a text already longer than the
    // cap.
    size_t room = static_cast<size_t>(std::max(0, m_maxLength - (static_cast<int>(m_text.size()) - (e - s))));
    if (t.size() > room) t.resize(room);
  }
  ReplaceRange(s, e, t, true);
}

// The test is made on the whole text as it would become, because the place of the input matters:
// with all decimals used, another digit is fine before the point and refused after it.
bool SEdit::AcceptTyped(std::wstring_view typed) const {
  auto [s, e] = GetSel();
  std::wstring next = m_text;
  next.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), typed);
  if (m_maxLength > 0 && static_cast<int>(next.size()) > m_maxLength) return false;
  if (!m_multiLine && typed.find(L'\n') != std::wstring_view::npos) return false;
  // Unfinished numbers such as "", "." and "5." pass, since typing goes through them. A sign is
  // refused.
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
    // "12.34" has its point at index 2, so 5 - 2 - 1 counts 2 decimals.
    if (dot != std::wstring::npos && m_decimals > 0 && static_cast<int>(next.size() - dot - 1) > m_decimals) return false;
  }
  return true;
}

std::wstring SEdit::FitPastedNumber(std::wstring w) const {
  // A number copied from elsewhere often brings white space around it.
  const size_t first = w.find_first_not_of(L" \t\r\n");
  w = first == std::wstring::npos ? std::wstring() : w.substr(first, w.find_last_not_of(L" \t\r\n") - first + 1);
  // Without a limit there is nothing to cut, and a text that already fits is left whole.
  if (m_decimals < 0 || AcceptTyped(w)) return w;
  // Too many decimals: the pasted tail beyond them goes, as long as the tail is the number's
  // own end (a paste in front of more digits is refused as typing would be).
  auto [s, e] = GetSel();
  if (e != static_cast<int>(m_text.size())) return w;
  std::wstring next = m_text.substr(0, static_cast<size_t>(s)) + w;
  const size_t dot = next.find(L'.');
  if (dot == std::wstring::npos) return w;
  // With "1" in the field, the caret behind it and 2 decimals allowed, pasting "2.3456" makes
  // "12.3456". The point is at 2, keep is 5, and less the 1 character already there the paste
  // becomes "2.34".
  const size_t keep = m_decimals == 0 ? dot : dot + 1 + static_cast<size_t>(m_decimals);
  // Either nothing lies beyond the limit or the excess is in the text before the selection. The
  // paste is returned uncut, and the caller's AcceptTyped decides.
  if (keep >= next.size() || keep < static_cast<size_t>(s)) return w;
  return w.substr(0, keep - static_cast<size_t>(s));
}

bool SEdit::OnChar(wchar_t ch) {
  if (m_readOnly || IsDisabled(true)) return false;
  // Lines end at '\n' here, while the Enter key sends '\r'. A single-line field then refuses it in
  // AcceptTyped.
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
  // Moves the caret within the text. With Shift the anchor stays and the selection grows or
  // shrinks; without it the anchor follows and the selection ends.
  auto move = [&](int to) {
    m_caret = std::clamp(to, 0, len);
    if (!shift) m_anchor = m_caret;
    Invalidate();
    return true;
  };
  auto [s, e] = GetSel();
  switch (vk) {
    // A plain arrow first collapses a selection to its near side: with 2 to 5 selected, Left goes
    // to 2 and Right to 5.
    case win::VK_LEFT: return move(s != e && !shift ? s : m_caret - 1);
    case win::VK_RIGHT: return move(s != e && !shift ? e : m_caret + 1);
    case win::VK_HOME: return move(m_multiLine ? LineStart(m_text, m_caret) : 0);
    case win::VK_END: return move(m_multiLine ? LineEnd(m_text, m_caret) : len);
    case win::VK_UP:
    case win::VK_DOWN: {
      if (!m_multiLine) break;
      int start = LineStart(m_text, m_caret);
      // The column is counted in characters and taken anew from the caret at each press, so
      // passing through a short line shortens it for the lines after.
      int column = m_caret - start;
      if (vk == win::VK_UP) {
        if (start == 0) return move(0);
        int prev = LineStart(m_text, start - 1);
        // start - 1 is the '\n' ending the line above, so a shorter line stops the caret at its
        // end.
        return move(std::min(prev + column, start - 1));
      }
      int end = LineEnd(m_text, m_caret);
      if (end >= len) return move(len);
      // In "abcd\nxy" with the caret at 3, the target 4 + 1 + 3 = 8 is cut to 7, the end of "xy".
      return move(std::min(end + 1 + column, LineEnd(m_text, end + 1)));
    }
      break;
    case win::VK_BACK:
      // A read-only field still consumes the key, so it does not travel on to the base class.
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
    // A password is neither copied nor cut, which keeps the plain text off the clipboard. Cut in a
    // read-only field just copies.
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
        if (m_number) w = FitPastedNumber(std::move(w));
        // The paste goes in whole or not at all. One that exceeds the length cap is refused here,
        // whereas ReplaceSel would shorten it.
        if (AcceptTyped(w)) ReplaceRange(s, e, w, true);
      }
      return true;
    }
  }
  return SWindow::OnKeyDown(vk, flags);
}

// Lets callers drive the field with the Win32 edit messages. EM_REPLACESEL takes a zero-terminated
// wide string in lp; a null one changes nothing but still counts as handled.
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

// The order is the priority: an error hides the disabled look, which hides focus, which hides
// hover.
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

int SEdit::LineHeight() const { return SApplication::Get().MeasureText(L"Ay", GetFont()).cy; }

// Width of the text between the start of index's line and index.
int SEdit::LineWidth(int index) const {
  int start = m_multiLine ? LineStart(m_text, index) : 0;
  if (index <= start) return 0;
  std::wstring shown = GetDisplayText().substr(static_cast<size_t>(start), static_cast<size_t>(index - start));
  return SApplication::Get().MeasureText(shown, GetFont()).cx;
}

// Measures from the start of the whole text, ignoring line breaks; OnPaint uses it for the
// single-line case.
int SEdit::TextWidth(int upto) const {
  std::wstring shown = GetDisplayText().substr(0, static_cast<size_t>(upto));
  if (shown.empty()) return 0;
  return SApplication::Get().MeasureText(shown, GetFont()).cx;
}

int SEdit::CaretFromPoint(CPoint pt) const {
  CRect rc = GetClientRect();
  int x = pt.x - rc.left + m_scrollX;
  int first = 0, last = static_cast<int>(m_text.size());
  if (m_multiLine) {
    // The line under the point, then the column in it.
    int line = std::max(0, (pt.y - rc.top + m_scrollY) / std::max(1, LineHeight()));
    first = 0;
    for (int l = 0; l < line && first < static_cast<int>(m_text.size()); ++l) {
      int end = LineEnd(m_text, first);
      if (end >= static_cast<int>(m_text.size())) break;
      first = end + 1;
    }
    last = LineEnd(m_text, first);
  }
  // Binary search over prefix widths, then pick the nearer edge.
  int lo = first, hi = last;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (LineWidth(mid) < x) lo = mid + 1;
    else hi = mid;
  }
  // The search ends at the first index whose width reaches x. With edges at 0, 8, 16 and 24, x =
  // 10 finds index 2, but 10 - 8 is less than 16 - 10, so the caret goes to 1; x = 13 stays at 2.
  if (lo > first && x - LineWidth(lo - 1) < LineWidth(lo) - x) --lo;
  return lo;
}

void SEdit::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  if (!IsFocused()) SetFocus();
  // Placed after SetFocus, whose EN_SETFOCUS handler may change the text. Both indexes move, so a
  // press drops the old selection.
  m_caret = m_anchor = CaretFromPoint(pt);
  m_selecting = true;
  Invalidate();
}

void SEdit::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  // Bit 1 is the left button. A move without it ends the drag, even when the button was released
  // outside the field.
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
  // The ellipsis is taken off because a long line scrolls with the caret and is not shortened.
  const uint32_t format = m_multiLine ? (DT_LEFT | DT_WORDBREAK) : (m_textAlign & ~DT_END_ELLIPSIS);
  if (m_text.empty()) {
    if (!m_cue.empty() && !focused)
      rt->DrawText(SApplication::Get().Translate(m_cue), rc, format, GetFont(), RGBA(170, 170, 170));
  }
  const int lineH = LineHeight();
  const int caretLine = m_multiLine ? LineOf(m_text, m_caret) : 0;
  // Keep the caret inside the field.
  int caretX = LineWidth(m_caret);
  // With 100 pixels of room and the caret at 150, the scroll becomes 52 and the caret shows at 98,
  // leaving 2 pixels for its own width.
  if (caretX - m_scrollX > rc.Width() - 2) m_scrollX = caretX - rc.Width() + 2;
  if (caretX < m_scrollX) m_scrollX = caretX;
  if (m_multiLine) {
    // Four lines of 16 need 64 pixels; in a field 40 high a caret on the last one scrolls by 24.
    // If a line is taller than the field, the next check wins and shows its top.
    if ((caretLine + 1) * lineH - m_scrollY > rc.Height()) m_scrollY = (caretLine + 1) * lineH - rc.Height();
    if (caretLine * lineH < m_scrollY) m_scrollY = caretLine * lineH;
  }
  rt->PushClipRect(rc);
  auto [s, e] = GetSel();
  if (s != e && focused) {
    // One band per line of the selection.
    for (int i = s; i < e;) {
      // In "ab\ncd" with 1 to 4 selected, the first band covers "b" plus 4 pixels that stand for
      // the selected line break, and the second covers "c". An empty line thus still shows a
      // 4-pixel band.
      int lineEnd = m_multiLine ? std::min(LineEnd(m_text, i), e) : e;
      int y = m_multiLine ? rc.top + LineOf(m_text, i) * lineH - m_scrollY : rc.top + 1;
      int h = m_multiLine ? lineH : rc.Height() - 2;
      rt->FillSolidRect(CRect(rc.left + LineWidth(i) - m_scrollX, y, rc.left + LineWidth(lineEnd) - m_scrollX + (lineEnd < e ? 4 : 0), y + h),
                        RGBA(180, 205, 255));
      i = lineEnd + 1;
    }
  }
  if (!m_text.empty()) {
    CRect tr = rc;
    tr.left -= m_scrollX;
    tr.top -= m_scrollY;
    // The rectangle is stretched to hold the whole text, and the clip set above limits what shows.
    // Without it the scrolled text would be cut at the field's original width.
    if (!m_multiLine) tr.right = std::max(tr.right, tr.left + TextWidth(static_cast<int>(m_text.size())) + 1);
    else tr.bottom = std::max(tr.bottom, tr.top + (LineOf(m_text, static_cast<int>(m_text.size())) + 1) * lineH);
    rt->DrawText(GetDisplayText(), tr, format, GetFont(), GetTextColor());
  }
  if (focused && !m_readOnly) {
    int x = rc.left + caretX - m_scrollX;
    int top = m_multiLine ? rc.top + caretLine * lineH - m_scrollY : rc.top + (rc.Height() - lineH) / 2;
    const CaretInfo& caret = GetCaretInfo();
    rt->FillSolidRect(CRect(x, top, x + caret.width, top + lineH), caret.color.value_or(GetTextColor()));
  }
  rt->PopClip();
}

CSize SEdit::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  // These minimums apply where the layout gives no fixed size, so an empty field stays usable. A
  // font of 12 with padding of 2 above and below gives at least 24.
  if (m_layout.height.kind != SizeSpec::Fixed) sz.cy = std::max(sz.cy, GetFont().size + 8 + m_padding.top + m_padding.bottom);
  if (m_layout.width.kind != SizeSpec::Fixed) sz.cx = std::max(sz.cx, 80);
  return sz;
}

}  // namespace kit
