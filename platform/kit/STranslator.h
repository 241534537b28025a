#pragma once
// The translator: text ids ("3_52") to the current language's text, from "LANG:<code>" tables.
//   <language name="en"><item src="3_52">Open &value& positions</item>...</language>
// Items may sit in <context name="..."> groups. A text the table lacks comes from the fallback
// table (English in the program), so a table that lags behind never shows an id; a text no
// table has is shown as is. Placeholders such as "&value&" are kept for the caller to fill.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kit {

class STranslator {
 public:
  // Loads a table from its XML text; false (and nothing changes) when it does not parse.
  bool LoadXml(std::string_view xml);
  const std::string& Language() const { return m_lang; }
  // Where texts missing here are looked up; null for none.
  void SetFallback(std::shared_ptr<const STranslator> fallback) { m_fallback = std::move(fallback); }
  const std::shared_ptr<const STranslator>& Fallback() const { return m_fallback; }
  // The translation of text: this table (context, then global), then the fallback, else text.
  std::wstring Translate(std::wstring_view text, std::string_view context = {}) const;
  // Whether this table itself (not its fallback) translates text.
  bool Has(std::wstring_view text) const;
  size_t Size() const { return m_items.size(); }

 private:
  const std::wstring* Find(std::wstring_view text, std::string_view context) const;

  // (context, src), looked up as views: windows translate their texts at every refresh.
  using Key = std::pair<std::string, std::wstring>;
  using KeyView = std::pair<std::string_view, std::wstring_view>;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const {
      return std::hash<std::string_view>()(k.first) * 31 + std::hash<std::wstring_view>()(k.second);
    }
    size_t operator()(const Key& k) const { return (*this)(KeyView(k.first, k.second)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const KeyView& a, const KeyView& b) const { return a == b; }
  };
  using Items = std::unordered_map<Key, std::wstring, KeyHash, KeyEqual>;

  std::string m_lang;
  Items m_items;
  std::shared_ptr<const STranslator> m_fallback;
};

}  // namespace kit
