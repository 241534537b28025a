#include "ctrls/UiText.h"

#include "platform/kit/SApplication.h"

namespace ui_text {

std::wstring Tr(std::wstring_view id) { return kit::SApplication::Get().Translate(id); }

std::wstring Format(std::wstring_view id, std::initializer_list<std::wstring> values) {
  return Format(id, std::vector<std::wstring>(values));
}

std::wstring Format(std::wstring_view id, const std::vector<std::wstring>& values) {
  static const wchar_t* const kHolders[] = {L"&value&", L"&value2&", L"&value3&", L"&value4&"};
  std::wstring text = Tr(id);
  size_t i = 0;
  for (const std::wstring& value : values) {
    if (i == 4) break;
    const std::wstring holder = kHolders[i++];
    for (size_t at = text.find(holder); at != std::wstring::npos; at = text.find(holder, at + value.size()))
      text.replace(at, holder.size(), value);
  }
  return text;
}

}  // namespace ui_text
