// The page codec under a keyed database opened from random bytes. Byte 0 chooses the form:
//   0  the database file, opened with a key
//   1  a two-byte length, that many bytes of rollback journal, then the database file: the
//      keyed open rolls the journal back through the codec
//   2  a plain database file, enciphered with a key, reopened with that key and deciphered
//      again: every page must come back byte for byte (bar the header's counters), and a
//      sound file must read the same rows throughout. Rows are not compared for a damaged
//      file: SQLite may read a cell that runs off its page from whatever page buffer lies
//      next in its cache, so two reads of identical bytes can differ.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "base/SQLiteCodec.h"
#include "base/SQLiteDB.h"
#include "fuzz/FuzzSupport.h"

namespace {

const std::string kKey = "fuzz-key";

// Every row of every table as text; false when the database cannot be read wholly or the
// reading takes too long (a damaged file may claim millions of pages).
bool Dump(ndb::SQLiteDB& db, std::string* out) {
  sqlite3* h = db.GetHandle();
  int steps = 0;
  sqlite3_progress_handler(h, 100, [](void* n) { return ++*static_cast<int*>(n) > 2000 ? 1 : 0; }, &steps);
  std::string names;
  auto collect = [](void* text, int columns, char** values, char**) {
    auto* s = static_cast<std::string*>(text);
    for (int i = 0; i < columns; ++i) (*s += values[i] ? values[i] : "<null>") += '\x1f';
    *s += '\n';
    return s->size() > (1u << 20) ? 1 : 0;
  };
  bool ok = sqlite3_exec(h, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", collect, &names,
                         nullptr) == SQLITE_OK;
  for (size_t at = 0; ok && at < names.size();) {
    const size_t end = names.find('\x1f', at);
    const std::string name = names.substr(at, end - at);
    at = names.find('\n', end) + 1;
    std::string quoted;
    for (char c : name) (quoted += c) += c == '"' ? "\"" : "";
    ok = sqlite3_exec(h, ("SELECT * FROM \"" + quoted + "\"").c_str(), collect, out, nullptr) == SQLITE_OK;
  }
  sqlite3_progress_handler(h, 0, nullptr, nullptr);
  return ok;
}

// The first pages of a file, with the header fields a write transaction or a copy updates
// (change counter, page count, schema cookie, version) blanked out. A file cut short inside
// its last page reads as if zeros followed, as SQLite reads it, and is written back whole.
std::string Pages(const std::string& path, size_t bytes) {
  std::string data = fuzz::ReadFile(path);
  data.resize(bytes, '\0');
  for (auto [at, n] : {std::pair<size_t, size_t>{24, 8}, {40, 4}, {92, 8}})
    if (data.size() >= at + n) data.replace(at, n, n, '\0');
  return data;
}

bool Sound(ndb::SQLiteDB& db) {
  std::string result;
  auto first = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
    return 1;
  };
  sqlite3_exec(db.GetHandle(), "PRAGMA quick_check", first, &result, nullptr);
  return result == "ok";
}

int64_t Pragma(ndb::SQLiteDB& db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = 0;
  if (sqlite3_prepare_v2(db.GetHandle(), sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

void Clear(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(path + "-journal", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ndb::RegisterCodecVfs();
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte() % 3;
  const std::string journal = mode == 1 ? in.Take(in.Length(16384)) : std::string();
  const std::string path = fuzz::ScratchDir() + "/codec.db";
  Clear(path);
  fuzz::WriteScratchFile("codec.db", in.Rest());
  if (mode == 1) fuzz::WriteScratchFile("codec.db-journal", journal);

  ndb::SQLiteDB db;
  std::string rows;
  if (mode != 2) {
    if (db.Open(path.c_str(), kKey)) {
      Dump(db, &rows);
      db.Execute("PRAGMA quick_check");
      db.Execute("CREATE TABLE IF NOT EXISTS t_fuzz(k TEXT PRIMARY KEY, v BLOB)");
      db.Execute("INSERT OR REPLACE INTO t_fuzz VALUES('a', randomblob(300))");
    }
    db.Close();
    return 0;
  }

  std::string plain;
  if (!db.Open(path.c_str()) || !Dump(db, &plain)) return 0;
  const bool sound = Sound(db);
  const size_t bytes = size_t(Pragma(db, "PRAGMA page_count") * Pragma(db, "PRAGMA page_size"));
  const std::string pages = Pages(path, bytes);
  if (sqlite3_rekey(db.GetHandle(), kKey.data(), int(kKey.size())) != SQLITE_OK) {
    // A failed encipherment leaves the file as it was.
    std::string after;
    if (Pages(path, bytes) != pages || (sound && (!Dump(db, &after) || after != plain)))
      fuzz::Broken("a failed encipherment changed the data");
    return 0;
  }
  db.Close();
  std::string keyed;
  if (!db.Open(path.c_str(), kKey)) fuzz::Broken("an enciphered file cannot be opened with its key");
  if (sound && (!Dump(db, &keyed) || keyed != plain)) fuzz::Broken("the data reads different under the key", keyed);
  if (sqlite3_rekey(db.GetHandle(), nullptr, 0) != SQLITE_OK) fuzz::Broken("an enciphered file cannot be deciphered");
  db.Close();
  if (Pages(path, bytes) != pages) fuzz::Broken("the deciphered pages differ from the plain ones");
  std::string back;
  if (sound && (!db.Open(path.c_str()) || !Dump(db, &back) || back != plain))
    fuzz::Broken("the deciphered data reads different", back);
  return 0;
}
