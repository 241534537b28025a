#include "base/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "platform/win/System.h"
#include "platform/win/Thread.h"

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));",
    ("CREATE TABLE IF NOT EXISTS t_user(p_uuid VARCHAR(64),p_key VARCHAR(255), p_value TEXT, PRIMARY KEY "
     "(p_uuid,p_key));"),
    "CREATE INDEX IF NOT EXISTS pk_ukv on t_user(p_uuid,p_key);",
};

// Values travel as bound parameters, so quotes in nick names or JSON texts stay intact.
constexpr char kSetUser[] = "replace into t_user(p_uuid, p_key, p_value) values(?,?,?);";
constexpr char kGetUser[] = "select p_value from t_user where p_key = ? and p_uuid = ?;";
constexpr char kSetGlobal[] = "replace into t_global(p_key, p_value) values(?,?);";
constexpr char kGetGlobal[] = "select p_value from t_global where p_key = ?;";
constexpr char kAllUser[] = "select p_uuid, p_key, p_value from t_user;";
constexpr char kAllGlobal[] = "select '', p_key, p_value from t_global;";

// Created (or tightened) for its owner alone before SQLite opens it: its journals follow it.
void MakeOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

// What SQLite's own check says of the file: damaged only when it says so (a file busy in
// another program is not damaged).
bool IsDamaged(ndb::SQLiteDB& db) {
  ndb::SQLiteStatement check;
  int rc = db.Prepare(check, "PRAGMA integrity_check;");
  if (rc == SQLITE_OK) rc = check.Step();
  if (rc == SQLITE_ROW) {
    const char* verdict = check.ColumnText(0);
    return !verdict || std::string(verdict) != "ok";
  }
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string AsideName(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm);
  std::string name = path + ".damaged-" + stamp;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(name, ec); ++n) name = path + ".damaged-" + stamp + "-" + std::to_string(n);
  return name;
}

std::string Text(const ndb::SQLiteStatement& st, int column) {
  const char* text = st.ColumnText(column);
  return text ? std::string(text, static_cast<size_t>(st.ColumnBytes(column))) : std::string();
}

}  // namespace

SettingsFile::~SettingsFile() { Close(); }

void SettingsFile::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();  // it writes what is queued first
  std::lock_guard<std::mutex> lock(mutex_);
  db_.Close();
  open_ = false;
  stopping_ = false;
  values_.clear();
}

bool SettingsFile::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool SettingsFile::Open(const std::string& path) {
  Close();
  MakeOwnerOnly(path);
  if (!db_.Open(path.c_str(), std::string(), kOpenFlags)) return false;  // no file there: defaults
  if (IsDamaged(db_)) {
    db_.Close();
    // Writes to a damaged file may answer success and never read back: start afresh, and keep
    // the old file (and its journal) for a look.
    const std::string aside = AsideName(path);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) return false;
    std::filesystem::rename(path + "-journal", aside + "-journal", ec);
    win::OutputDebugStringA(("settings: " + path + " was damaged; kept as " + aside + ", a new one started\n").c_str());
    MakeOwnerOnly(path);
    if (!db_.Open(path.c_str(), std::string(), kOpenFlags)) return false;
  }
  for (const char* sql : kSchema) db_.Execute(sql);
  // The writer may wait for another program that holds the file a moment: it holds up no one.
  db_.SetBusyTimeout(2000);
  Load();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  writer_ = win::StartThread([this] { WriteLoop(); });
  return true;
}

void SettingsFile::Load() {
  std::map<Key, Entry> values;
  std::set<Key> several;
  for (const char* sql : {kAllGlobal, kAllUser}) {
    ndb::SQLiteStatement st;
    if (db_.Prepare(st, sql) != SQLITE_OK) continue;
    while (st.Step() == SQLITE_ROW) {
      Key key{Text(st, 0), Text(st, 1)};
      if (!values.emplace(key, Entry{Text(st, 2), 0}).second) several.insert(std::move(key));
    }
  }
  // Exactly one row counts (a table made elsewhere may lack its key); several read as not set.
  for (const Key& key : several) values.erase(key);
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = std::move(values);
}

std::string SettingsFile::Get(const Key& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second.value;
}

bool SettingsFile::Set(const std::vector<Write>& writes) {
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    for (const Write& w : writes) {
      auto [it, added] = values_.try_emplace(w.key);
      if (!added && it->second.value == w.value) continue;  // the file holds it already
      it->second = Entry{w.value, ++serial_};
      queue_.push_back(Queued{w.key, w.value, serial_});
      queued = true;
    }
  }
  if (queued) wake_.notify_one();
  return true;
}

bool SettingsFile::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return queue_.empty() && !writing_; });
  const bool written = !failed_;
  failed_ = false;
  return written;
}

void SettingsFile::WriteLoop() {
  for (;;) {
    std::vector<Queued> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      batch.swap(queue_);
      writing_ = true;
    }
    const std::vector<const Queued*> refused = WriteBatch(batch);
    // A value the file refused reads as the file holds it, unless a later write replaced it.
    std::vector<std::pair<const Queued*, std::string>> held;
    std::vector<const Queued*> absent;
    for (const Queued* q : refused) {
      std::string value;
      if (ReadOne(q->key, &value)) held.emplace_back(q, std::move(value));
      else absent.push_back(q);
    }
    if (!refused.empty()) win::OutputDebugStringA("settings: a write did not reach the file\n");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [q, value] : held) {
        auto it = values_.find(q->key);
        if (it != values_.end() && it->second.serial == q->serial) it->second = Entry{std::move(value), 0};
      }
      for (const Queued* q : absent) {
        auto it = values_.find(q->key);
        if (it != values_.end() && it->second.serial == q->serial) values_.erase(it);
      }
      failed_ = failed_ || !refused.empty();
      writing_ = false;
    }
    done_.notify_all();
  }
}

std::vector<const SettingsFile::Queued*> SettingsFile::WriteBatch(const std::vector<Queued>& batch) {
  std::vector<const Queued*> refused;
  // One transaction: one journal and one sync for all of them.
  ndb::SQLiteAutoTransaction transaction(&db_);
  for (const Queued& q : batch)
    if (!WriteOne(q)) refused.push_back(&q);
  if (transaction.IsBegun() && !transaction.Commit()) {
    transaction.Rollback();
    refused.clear();
    for (const Queued& q : batch) refused.push_back(&q);
  }
  return refused;
}

bool SettingsFile::WriteOne(const Queued& q) {
  ndb::SQLiteStatement st;
  const bool user = !q.key.uuid.empty();
  if (db_.Prepare(st, user ? kSetUser : kSetGlobal) != SQLITE_OK) return false;
  std::vector<const std::string*> params;
  if (user) params.push_back(&q.key.uuid);
  params.push_back(&q.key.name);
  params.push_back(&q.value);
  int index = 1;
  for (const std::string* p : params)
    if (st.BindText(index++, p->data(), static_cast<int>(p->size())) != SQLITE_OK) return false;
  return st.Step() == SQLITE_DONE;
}

bool SettingsFile::ReadOne(const Key& key, std::string* value) {
  ndb::SQLiteStatement st;
  const bool user = !key.uuid.empty();
  if (db_.Prepare(st, user ? kGetUser : kGetGlobal) != SQLITE_OK) return false;
  if (st.BindText(1, key.name.data(), static_cast<int>(key.name.size())) != SQLITE_OK) return false;
  if (user && st.BindText(2, key.uuid.data(), static_cast<int>(key.uuid.size())) != SQLITE_OK) return false;
  if (st.Step() != SQLITE_ROW) return false;
  *value = Text(st, 0);
  return st.Step() == SQLITE_DONE;
}
