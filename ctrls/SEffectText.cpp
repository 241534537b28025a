/*
 * Draws a label whose colour depends on the sign of its text. Painting asks CurrentTextColor,
 * which classifies the text, picks one of three colour slots and resolves it. The slots hold the
 * attribute strings as given, and no resolved colour is kept between paints.
 */
#include "ctrls/SEffectText.h"

#include <cwctype>

#include "platform/kit/SApplication.h"

namespace {

std::wstring_view TrimBlanks(std::wstring_view s) {
  const wchar_t* blanks = L" \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  // Leaving early for blank text guarantees that the last search below finds a character. The
  // result is a view into the caller's text and must not outlive it.
  if (b == std::wstring_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Leading blanks and a sign, then digits up to the first non-digit; no digits reads 0.
long long ReadInteger(const std::wstring& s) {
  size_t i = 0;
  while (i < s.size() && std::iswspace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
  long long v = 0;
  // The bound is tested before each multiplication, so v stays below about 7.3e17 and cannot
  // overflow. Further digits are dropped, which leaves the sign intact.
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9' && v < (1LL << 56); ++i) v = v * 10 + (s[i] - L'0');
  return negative ? -v : v;
}

// A literal colour takes precedence over a theme name; an empty or unknown text gives no colour.
std::optional<kit::COLORREF> Resolve(const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (auto c = kit::ParseColor(text)) return c;
  return kit::SApplication::Get().GetNamedColor(text);
}

}  // namespace

SEffectText::Sign SEffectText::Classify(std::wstring_view text) {
  std::wstring_view t = TrimBlanks(text);
  if (t.empty()) return Sign::None;
  if (t == L"-") return Sign::Flat;
  if (t.front() == L'-') return Sign::Fall;
  // Dropping the point makes decimals count: "$0.07" becomes "007" and reads 7, a rise, while
  // "0.00" becomes "000" and is flat. Text without leading digits also reads 0.
  std::wstring digits;
  for (wchar_t c : t)
    if (c != L'$' && c != L'+' && c != L'.') digits += c;
  return ReadInteger(digits) > 0 ? Sign::Rise : Sign::Flat;
}

kit::COLORREF SEffectText::CurrentTextColor() const {
  if (m_state & kit::WndState_Disable) return GetTextColor();
  std::optional<kit::COLORREF> color;
  switch (Classify(GetWindowText())) {
    case Sign::Rise: color = Resolve(m_up); break;
    case Sign::Fall: color = Resolve(m_down); break;
    case Sign::Flat: color = Resolve(m_eq); break;
    case Sign::None: break;
  }
  // A slot the layout left empty keeps the label's own colour rather than drawing nothing.
  return color.value_or(GetTextColor());
}

void SEffectText::OnPaint(kit::IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_skin && !m_bgSkin) m_skin->Draw(rt, m_rect, StateIndex());
  std::wstring text = GetWindowText();
  if (!text.empty()) rt->DrawText(text, GetClientRect(), m_textAlign, GetFont(), CurrentTextColor());
}

kit::HRESULT SEffectText::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  std::string* slot = lname == "crup" ? &m_up : lname == "crdown" ? &m_down : lname == "creq" ? &m_eq : nullptr;
  if (!slot) return kit::SStatic::OnAttribute(lname, value, loading);
  // An empty value is refused and the slot keeps its earlier colour. Other values are stored
  // unchecked, so an unknown name shows only at painting, as the label's own colour.
  if (value.empty()) return kit::E_FAIL;
  *slot = value;
  if (!loading) Invalidate();
  return kit::S_FALSE;
}
