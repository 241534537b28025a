#include "platform/kit/SResProvider.h"

#include <pugixml.hpp>

#include "platform/kit/Text.h"
#include "platform/win/InstallFault.h"
#include "platform/win/PlainFile.h"

namespace kit {

std::pair<std::string, std::string> SplitResId(std::string_view id) {
  size_t colon = id.find(':');
  if (colon == std::string_view::npos) return {std::string(), std::string(id)};
  return {std::string(id.substr(0, colon)), std::string(id.substr(colon + 1))};
}

bool SResProviderFiles::Init(const std::string& folder) {
  std::string base = folder;
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  // The index and every file it names are the installation's: one that cannot be read stands in
  // the program's way, and is noted to be told.
  const std::string index = base + "/uires.idx";
  const win::PlainFile file = win::ReadPlainFile(index, win::FileKind::kResource);
  if (!file) {
    win::NoteInstallFault(index + " " + file.why);
    return false;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(file.bytes.data(), file.bytes.size());
  pugi::xml_node root = doc.child("resource");
  if (!parsed || !root) {
    win::NoteInstallFault(index + " is damaged (" + (parsed ? "no resource index" : parsed.description()) + ")");
    return false;
  }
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
  // What the index names is read as the windows open, some long after the start (a torn-off
  // window's layout): a file that cannot be read is found now, by a look that reads nothing.
  for (const auto& [key, path] : m_files) {
    const bool picture = key.first == "img" || key.first == "gif" || key.first == "apng" || key.first == "icon";
    const win::PlainFile look =
        win::ProbePlainFile(m_folder + "/" + path, picture ? win::FileKind::kPicture : win::FileKind::kResource);
    if (!look) win::NoteInstallFault(m_folder + "/" + path + " " + look.why);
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
  const bool picture = EqualsNoCase(type, "img") || EqualsNoCase(type, "gif") || EqualsNoCase(type, "apng") ||
                       EqualsNoCase(type, "icon");
  win::PlainFile file = win::ReadPlainFile(*path, picture ? win::FileKind::kPicture : win::FileKind::kResource);
  if (!file) {
    win::NoteInstallFault(*path + " " + file.why);
    return std::nullopt;
  }
  return std::move(file.bytes);
}

}  // namespace kit
