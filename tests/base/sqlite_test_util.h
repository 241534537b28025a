// Temporary folders and small SQL helpers shared by the SQLite, settings and user-data tests.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/SettingsPendingLog.h"

namespace dbtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dravik-db-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where settings stores keep their pending logs, for one case; back to the defaults after it.
class PendingFolders {
 public:
  PendingFolders(const char* runtime, const std::string& shared) { SettingsPendingLog::SetFoldersForTesting(runtime, shared); }
  ~PendingFolders() { SettingsPendingLog::SetFoldersForTesting(nullptr, ""); }
  PendingFolders(const PendingFolders&) = delete;
  PendingFolders& operator=(const PendingFolders&) = delete;
};

// First column of the first row as text; empty on any failure.
inline std::string QueryText(sqlite3* db, const std::string& sql, int* rcOut = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string out;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      if (t) out = reinterpret_cast<const char*>(t);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(st);
  if (rcOut) *rcOut = rc;
  return out;
}

}  // namespace dbtest
