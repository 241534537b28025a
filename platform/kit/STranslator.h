#pragma once
// The translator: text ids ("3_52") to the current language's text, from "LANG:<code>" tables.
//   <language name="en"><item src="3_52">Open &value& positions</item>...</language>
// Items may sit in <context name="..."> groups; a text without a translation is shown as is.
// Placeholders such as "&value&" are kept for the caller to fill.

#include <map>
#include <string>
#include <string_view>

namespace kit {

class STranslator {
 public:
  // Loads a table from its XML text; false (and nothing changes) when it does not parse.
  bool LoadXml(std::string_view xml);
  const std::string& Language() const { return m_lang; }
  // The translation of text, or text itself.
  std::wstring Translate(std::wstring_view text, std::string_view context = {}) const;
  bool Has(std::wstring_view text) const;
  size_t Size() const { return m_items.size(); }

 private:
  std::string m_lang;
  std::map<std::pair<std::string, std::wstring>, std::wstring> m_items;  // (context, src)
};

}  // namespace kit
