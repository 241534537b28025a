// Texts of the language table as the windows show them: a text id translated (the id itself
// when the table has none) and the "&value&", "&value2&", ... of a text id filled in. User-interface thread (the kit's translator).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ui_text {

std::wstring Tr(std::wstring_view id);
// Each value replaces its placeholder, an empty one too: no placeholder is ever shown.
std::wstring Format(std::wstring_view id, std::initializer_list<std::wstring> values);
std::wstring Format(std::wstring_view id, const std::vector<std::wstring>& values);
// The text with every mark replaced by the value.
std::wstring Replace(std::wstring text, std::wstring_view mark, const std::wstring& value);

}  // namespace ui_text
