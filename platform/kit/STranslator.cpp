/*
 * Loads a language table from XML into a hash map keyed by context and source text, and answers
 * lookups from it. Translate walks from this table along the fallback chain and returns the text
 * itself when no table has it.
 */
#include "platform/kit/STranslator.h"

#include <pugixml.hpp>

#include "platform/kit/Text.h"

namespace kit {

namespace {

// Recurses into context groups. A nested context replaces the outer name instead of joining it,
// and an item repeated in the same context overwrites the earlier one.
template <class Items>
void LoadItems(const pugi::xml_node& node, const std::string& ctx, Items& out) {
  for (pugi::xml_node n : node.children()) {
    if (n.type() != pugi::node_element) continue;
    std::string tag = ToLowerAscii(n.name());
    if (tag == "context") {
      LoadItems(n, n.attribute("name").as_string(), out);
    } else if (tag == "item" || tag == "string") {
      pugi::xml_attribute src = n.attribute("src");
      if (!src) src = n.attribute("id");
      if (!src) continue;
      pugi::xml_attribute dst = n.attribute("dst");
      std::string value = dst ? dst.as_string() : n.text().as_string();
      out[{ctx, Utf8ToW(src.as_string())}] = Utf8ToW(value);
    }
  }
}

}  // namespace

bool STranslator::LoadXml(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  pugi::xml_node root = doc.child("language");
  if (!root) return false;
  // Filled apart and then moved in, so a reload replaces the old items instead of mixing with
  // them.
  Items items;
  LoadItems(root, "", items);
  m_items = std::move(items);
  m_lang = root.attribute("name").as_string();
  return true;
}

// The returned pointer leads into m_items and holds only until the table is loaded again.
const std::wstring* STranslator::Find(std::wstring_view text, std::string_view context) const {
  if (!context.empty()) {
    auto it = m_items.find(KeyView(context, text));
    if (it != m_items.end()) return &it->second;
  }
  auto it = m_items.find(KeyView({}, text));
  return it != m_items.end() ? &it->second : nullptr;
}

std::wstring STranslator::Translate(std::wstring_view text, std::string_view context) const {
  if (text.empty()) return {};
  // The user's language in a wider context beats the fallback's exact one.
  for (const STranslator* table = this; table; table = table->m_fallback.get())
    if (const std::wstring* found = table->Find(text, context)) return *found;
  return std::wstring(text);
}

bool STranslator::Has(std::wstring_view text) const {
  return m_items.contains(KeyView({}, text));
}

}  // namespace kit
