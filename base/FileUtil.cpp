/*
 * Reads, writes and deletes files and folders under paths that may use either separator. Paths are
 * turned into the system's "/" form before they reach std::filesystem or the win helpers that do
 * the disk work. PathInside touches no disk: it only checks and builds a path text, which the
 * caller then hands to the other functions.
 */
#include "base/FileUtil.h"

#include <filesystem>
#include <system_error>

#include "base/StrCoding.h"
#include "platform/win/DurableFile.h"

namespace fs = std::filesystem;

namespace {

// The program writes Windows-style paths ("cache\areaCode.json"); the file system here only
// knows "/".
fs::path ToNative(const std::string& utf8) {
  std::string p = utf8;
  for (char& c : p)
    if (c == '\\') c = '/';
  return fs::path(p);
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::optional<std::string> PathInside(const std::string& folder, const std::string& relative) {
  if (folder.empty() || relative.empty() || relative.find('\0') != std::string::npos) return std::nullopt;
  const fs::path rel = ToNative(relative);
  if (rel.has_root_path()) return std::nullopt;
  // Climbing out is seen on the text alone: ".." never goes above where the path began.
  int depth = 0;
  // Normalising turns "a/../b" into "b", which passes. "a/../../b" becomes "../b", which takes the
  // depth to -1 and is refused, and "a/.." becomes ".", which ends at depth 0.
  for (const fs::path& part : rel.lexically_normal()) {
    const std::string name = part.string();
    if (name == "..") {
      if (--depth < 0) return std::nullopt;
    } else if (!name.empty() && name != ".") {
      ++depth;
    }
  }
  if (depth == 0) return std::nullopt;  // the folder itself is no place inside it
  std::string base = folder;
  if (!IsPathSeparator(base.back())) base += '/';
  return base + rel.lexically_normal().string();
}

bool StartsWithPathSeparator(const std::string& text) {
  return !text.empty() && IsPathSeparator(text[0]);
}

bool GetDirectoryPart(const std::string& path, std::string* out) {
  if (path.size() < 2) return false;
  // The size check above keeps size() - 1 from wrapping on an empty path. "cache\a.json" gives
  // "cache\", while "/a" gives false, so SaveStringToFile refuses it.
  for (size_t i = path.size() - 1; i >= 1; --i) {
    if (IsPathSeparator(path[i])) {
      *out = i == path.size() - 1 ? path : path.substr(0, i + 1);
      return true;
    }
  }
  return false;
}

bool CreateDirectoryTree(const std::u16string& path) {
  if (path.empty()) return false;
  fs::path native = ToNative(WideToUtf8(path));
  std::error_code ec;
  fs::create_directories(native, ec);
  if (ec) return false;
  return fs::is_directory(native, ec);
}

bool CreateDirectoryTreeA(const std::string& path) {
  return CreateDirectoryTree(AnsiToWide(path));
}

bool DeleteDirectoryTree(const std::string& path) {
  fs::path native = ToNative(AnsiToUtf8(path));
  std::error_code ec;
  auto status = fs::symlink_status(native, ec);
  if (ec || !fs::exists(status)) return true;
  // The status is the link's own, so a symbolic link to a folder is refused here and what it
  // points to stays.
  if (!fs::is_directory(status)) return false;
  fs::remove_all(native, ec);
  return !ec;
}

bool SaveStringToFile(const std::string& path, const std::string& content, bool ownerOnly) {
  std::string dir;
  if (!GetDirectoryPart(path, &dir)) return false;
  // Folders made here remain even when the write below fails.
  if (!win::MakeFolders(ToNative(dir).string(), 0777)) return false;
  const std::string target = ToNative(path).string();
  // rename would put a file in place of an empty folder standing at the target.
  std::error_code ec;
  if (fs::is_directory(target, ec)) return false;
  return win::ReplaceFileDurably(target, content, ownerOnly ? 0600 : 0666);
}

std::string ReadFileToString(const std::string& path, win::FileKind kind) {
  return win::ReadPlainFile(ToNative(path).string(), kind).bytes;
}
