#pragma once
// Text helpers of the kit: UTF-8 <-> wide conversion and ASCII case folding for attribute names.

#include <string>
#include <string_view>

namespace kit {

std::wstring Utf8ToW(std::string_view s);
std::string WToUtf8(std::wstring_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);

}  // namespace kit
