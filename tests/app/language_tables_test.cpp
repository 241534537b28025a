// The language tables the theme ships: one for every language of the application's table (the
// preferences offer exactly these), each with every text of the English table and the same
// placeholders, so that no language shows an id or drops a value. A text added to en.xml later
// fails here, naming each table that still lacks it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/CDravikApp.h"

namespace {

const std::string kThemeDir = std::string(DRAVIK_SOURCE_DIR) + "/theme/default/";

// The "LANG" entries of the theme's index: language code to table file.
std::map<std::string, std::string> ShippedTables() {
  pugi::xml_document index;
  std::map<std::string, std::string> tables;
  if (!index.load_file((kThemeDir + "uires.idx").c_str())) return tables;
  for (pugi::xml_node lang : index.child("resource").children("LANG"))
    for (pugi::xml_node file : lang.children("file")) tables[file.attribute("name").value()] = file.attribute("path").value();
  return tables;
}

struct Table {
  bool loaded = false;
  std::map<std::string, std::string> texts;  // "context/id" or "id"
  std::vector<std::string> repeated;
};

Table LoadTable(const std::string& path) {
  Table table;
  pugi::xml_document doc;
  if (!doc.load_file((kThemeDir + path).c_str())) return table;
  table.loaded = doc.child("language") != nullptr;
  auto add = [&](pugi::xml_node item, const std::string& context) {
    const std::string key = (context.empty() ? "" : context + "/") + item.attribute("src").value();
    if (!table.texts.emplace(key, item.text().get()).second) table.repeated.push_back(key);
  };
  for (pugi::xml_node n : doc.child("language").children()) {
    if (std::string(n.name()) == "item") add(n, "");
    if (std::string(n.name()) == "context")
      for (pugi::xml_node item : n.children("item")) add(item, n.attribute("name").value());
  }
  return table;
}

// What a caller fills in or the kit lays out: "&value2&", printf and positional forms, markup.
std::multiset<std::string> Placeholders(const std::string& text) {
  static const std::regex holder(R"(&value\d*&|%\d*\$?[-+ #0]*\d*(\.\d+)?[sdfuxXlc]|%\d+|\{\d+\}|<[^>]*>)");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), holder); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

std::string Joined(const std::multiset<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : " ") + s;
  return "[" + out + "]";
}

TEST(LanguageTables, EveryLanguageThePreferencesOfferHasATable) {
  const std::map<std::string, std::string> tables = ShippedTables();
  for (int i = 0; i < 9; ++i) {
    const std::string code = CDravikApp::GetLanguageCode(i);
    ASSERT_TRUE(tables.count(code)) << code << " is offered but the theme names no table for it";
    EXPECT_TRUE(LoadTable(tables.at(code)).loaded) << code << ": " << tables.at(code) << " is missing or broken";
  }
  // The preferences list the languages in the table's order, one entry each.
  pugi::xml_document layout;
  ASSERT_TRUE(layout.load_file((kThemeDir + "layout/account/setting.xml").c_str()));
  pugi::xpath_node combo = layout.select_node("//combobox[@name='cb_luang']/items");
  ASSERT_TRUE(combo);
  int items = 0;
  for (pugi::xml_node item : combo.node().children("item")) {
    (void)item;
    ++items;
  }
  EXPECT_EQ(items, 9);
}

TEST(LanguageTables, EveryTableHasEveryEnglishTextWithTheSamePlaceholders) {
  const std::map<std::string, std::string> tables = ShippedTables();
  const Table english = LoadTable(tables.at(CDravikApp::GetLanguageCode(0)));
  ASSERT_TRUE(english.loaded);
  ASSERT_GT(english.texts.size(), 100u);
  std::set<std::string> files;
  for (const auto& [code, path] : tables) {
    // "en" and "cn" name the same files as "en-US" and "zh-CN" for the kit's own tests.
    if (!files.insert(path).second) continue;
    SCOPED_TRACE(code + " (" + path + ")");
    const Table table = LoadTable(path);
    ASSERT_TRUE(table.loaded);
    EXPECT_TRUE(table.repeated.empty()) << "ids given twice, the later text wins: " << table.repeated.front();
    std::vector<std::string> missing;
    for (const auto& [key, text] : english.texts) {
      auto it = table.texts.find(key);
      if (it == table.texts.end() || (it->second.empty() && !text.empty())) {
        missing.push_back(key);
        continue;
      }
      EXPECT_EQ(Joined(Placeholders(it->second)), Joined(Placeholders(text)))
          << key << ": \"" << it->second << "\" against \"" << text << "\"";
    }
    std::string list;
    for (const std::string& key : missing) list += " " + key;
    EXPECT_TRUE(missing.empty()) << missing.size() << " texts missing:" << list;
  }
}

}  // namespace
