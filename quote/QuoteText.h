// Texts of the catalogue's windows: a text id of the language tables translated with its
// "&value&" filled in. User-interface thread (the kit's translator).
#pragma once

#include <string>
#include <string_view>

// The translated text of textId with every "&value&" replaced by value (UTF-8 in and out).
std::string FormatTextA(std::string_view textId, std::string_view value);
std::wstring FormatTextW(std::string_view textId, std::wstring_view value);
