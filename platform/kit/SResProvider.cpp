#include "platform/kit/SResProvider.h"

#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "platform/kit/Text.h"

namespace kit {

std::pair<std::string, std::string> SplitResId(std::string_view id) {
  size_t colon = id.find(':');
  if (colon == std::string_view::npos) return {std::string(), std::string(id)};
  return {std::string(id.substr(0, colon)), std::string(id.substr(colon + 1))};
}

bool SResProviderFiles::Init(const std::string& folder) {
  std::string base = folder;
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  pugi::xml_document doc;
  if (!doc.load_file((base + "/uires.idx").c_str())) return false;
  pugi::xml_node root = doc.child("resource");
  if (!root) return false;
  m_folder = base;
  m_files.clear();
  for (pugi::xml_node type : root.children()) {
    std::string t = ToLowerAscii(type.name());
    for (pugi::xml_node file : type.children("file")) {
      std::string path = file.attribute("path").as_string();
      for (char& c : path)
        if (c == '\\') c = '/';
      m_files.emplace(std::make_pair(t, ToLowerAscii(file.attribute("name").as_string())), path);
    }
  }
  return true;
}

std::optional<std::string> SResProviderFiles::PathOf(std::string_view type, std::string_view name) const {
  auto it = m_files.find({ToLowerAscii(type), ToLowerAscii(name)});
  if (it == m_files.end()) return std::nullopt;
  return m_folder + "/" + it->second;
}

bool SResProviderFiles::HasResource(std::string_view type, std::string_view name) const {
  return m_files.count({ToLowerAscii(type), ToLowerAscii(name)}) != 0;
}

std::optional<std::string> SResProviderFiles::GetRawBuffer(std::string_view type, std::string_view name) const {
  auto path = PathOf(type, name);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kit
