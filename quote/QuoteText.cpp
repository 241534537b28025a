/*
 * Translates a text id and fills in its value, working in UTF-16; the UTF-8 form converts on the
 * way in and out.
 */
#include "quote/QuoteText.h"

#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

std::wstring FormatTextW(std::string_view textId, std::wstring_view value) {
  std::wstring text = kit::SApplication::Get().Translate(kit::Utf8ToW(textId));
  static constexpr std::wstring_view kPlaceholder = L"&value&";
  // The search resumes after the inserted value, so a value containing "&value&" cannot loop.
  for (std::size_t at = text.find(kPlaceholder); at != std::wstring::npos;
       at = text.find(kPlaceholder, at + value.size())) {
    text.replace(at, kPlaceholder.size(), value);
  }
  return text;
}

std::string FormatTextA(std::string_view textId, std::string_view value) {
  return kit::WToUtf8(FormatTextW(textId, kit::Utf8ToW(value)));
}
