#include "ctrls/UiText.h"

#include "platform/kit/SApplication.h"

namespace ui_text {

std::wstring Tr(std::wstring_view id) { return kit::SApplication::Get().Translate(id); }

std::wstring Format(std::wstring_view id, std::initializer_list<std::wstring> values) {
  return Format(id, std::vector<std::wstring>(values));
}

std::wstring Format(std::wstring_view id, const std::vector<std::wstring>& values) {
  std::wstring text = Tr(id);
  size_t index = 0;
  for (const std::wstring& value : values) {
    ++index;
    text = Replace(std::move(text), index == 1 ? L"&value&" : L"&value" + std::to_wstring(index) + L"&", value);
  }
  return text;
}

std::wstring Replace(std::wstring text, std::wstring_view mark, const std::wstring& value) {
  if (mark.empty()) return text;
  for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

}  // namespace ui_text
