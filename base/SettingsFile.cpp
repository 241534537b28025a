#include "base/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/win/System.h"
#include "platform/win/Thread.h"

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
// How long a write waits for another program that holds the file (a backup reading it).
constexpr int kHeldWaitMs = 250;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));",
    ("CREATE TABLE IF NOT EXISTS t_user(p_uuid VARCHAR(64),p_key VARCHAR(255), p_value TEXT, PRIMARY KEY "
     "(p_uuid,p_key));"),
    "CREATE INDEX IF NOT EXISTS pk_ukv on t_user(p_uuid,p_key);",
};

// Values travel as bound parameters, so quotes in nick names or JSON texts stay intact.
constexpr char kSetUser[] = "replace into t_user(p_uuid, p_key, p_value) values(?,?,?);";
constexpr char kSetGlobal[] = "replace into t_global(p_key, p_value) values(?,?);";
constexpr char kAllUser[] = "select p_uuid, p_key, p_value from t_user;";
constexpr char kAllGlobal[] = "select '', p_key, p_value from t_global;";

// Created (or tightened) for its owner alone before SQLite opens it: its journals follow it.
// One its owner made read-only is made writable again: it would refuse every write.
void MakeOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::chmod(path.c_str(), 0600);
    return;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
}

// How long a log may grow under writes that never leave the syncer a quiet moment (about 16 MB):
// past it, one checkpoint is made with the callers waiting, so the log is copied whole and
// starts over.
constexpr int kLongLog = 4096;

// The callers' connection never checkpoints, neither after a commit nor when it closes: a
// checkpoint is the syncer's, after it has synced the log. Whatever goes through the rollback
// journal (a hot journal played back, a new file's tables, the change to the log) is synced, its
// journal's removal with it: a journal that came back after a power cut would be played over
// pages written since.
bool OpenFile(ndb::SQLiteDB& db, const std::string& path) {
  if (!db.Open(path.c_str(), std::string(), kOpenFlags)) return false;
  sqlite3_db_config(db.GetHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_wal_autocheckpoint(db.GetHandle(), 0);
  db.Execute("PRAGMA synchronous=EXTRA;");
  db.SetBusyTimeout(kHeldWaitMs);
  return true;
}

// The write-ahead log where the file layer can keep one. Leaving the rollback journal rewrites the
// header through that journal, synced (at the first start on a new or older file only). A commit
// then writes the log and syncs nothing. Without a log every commit stays synced as it is made.
bool UseLog(ndb::SQLiteDB& db) {
  ndb::SQLiteStatement mode;
  const bool wal = db.Prepare(mode, "PRAGMA journal_mode=WAL;") == SQLITE_OK && mode.Step() == SQLITE_ROW &&
                   mode.ColumnText(0) && sqlite3_stricmp(mode.ColumnText(0), "wal") == 0;
  mode.Finalize();
  if (wal) db.Execute("PRAGMA synchronous=OFF;");
  return wal;
}

// An error that says the file cannot be read as this program's database. A file busy in
// another program, a full disk or a failing read says nothing of the file.
bool SaysDamaged(int extendedCode) {
  switch (extendedCode & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:     // a format this program does not know ("unsupported file format")
    case SQLITE_CANTOPEN:  // a journal mode that needs what the file layer lacks
      return true;
    default:
      return false;
  }
}

enum class Fault { kNone, kReadOnly, kDamaged };

// What SQLite's own check says of the file, and whether it takes a write: one that reads well
// but refuses every write (its header says so) would take writes answered and keep none.
Fault Inspect(ndb::SQLiteDB& db) {
  ndb::SQLiteStatement check;
  int rc = db.Prepare(check, "PRAGMA integrity_check;");
  if (rc == SQLITE_OK) rc = check.Step();
  if (rc != SQLITE_ROW) return SaysDamaged(db.GetExtendedErrorCode()) ? Fault::kDamaged : Fault::kNone;
  const char* verdict = check.ColumnText(0);
  if (!verdict || std::string(verdict) != "ok") return Fault::kDamaged;
  return db.IsReadOnly() ? Fault::kReadOnly : Fault::kNone;
}

// Moves the file aside, its journal and log first: either, left behind, would be played back
// into the fresh file. An empty log holds nothing to look at, and the log's index is rebuilt.
bool MoveAside(const std::string& path, const std::string& aside) {
  if (::rename((path + "-journal").c_str(), (aside + "-journal").c_str()) != 0 && errno != ENOENT) return false;
  struct stat log {};
  if (::stat((path + "-wal").c_str(), &log) == 0) {
    const bool moved = log.st_size == 0 ? ::unlink((path + "-wal").c_str()) == 0
                                        : ::rename((path + "-wal").c_str(), (aside + "-wal").c_str()) == 0;
    if (!moved) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  ::unlink((path + "-shm").c_str());
  return ::rename(path.c_str(), aside.c_str()) == 0;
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

std::map<SettingsFile::Key, std::string> ReadAll(ndb::SQLiteDB& db) {
  std::map<SettingsFile::Key, std::string> values;
  std::set<SettingsFile::Key> several;
  for (const char* sql : {kAllGlobal, kAllUser}) {
    ndb::SQLiteStatement st;
    if (db.Prepare(st, sql) != SQLITE_OK) continue;
    while (st.Step() == SQLITE_ROW) {
      SettingsFile::Key key{Text(st, 0), Text(st, 1)};
      if (!values.emplace(key, Text(st, 2)).second) several.insert(std::move(key));
    }
  }
  // Exactly one row counts (a table made elsewhere may lack its key); several read as not set.
  for (const SettingsFile::Key& key : several) values.erase(key);
  return values;
}

bool WriteOne(ndb::SQLiteDB& db, const SettingsFile::Key& key, const std::string& value) {
  ndb::SQLiteStatement st;
  const bool user = !key.uuid.empty();
  if (db.Prepare(st, user ? kSetUser : kSetGlobal) != SQLITE_OK) return false;
  std::vector<const std::string*> params;
  if (user) params.push_back(&key.uuid);
  params.push_back(&key.name);
  params.push_back(&value);
  int index = 1;
  for (const std::string* p : params)
    if (st.BindText(index++, p->data(), static_cast<int>(p->size())) != SQLITE_OK) return false;
  return st.Step() == SQLITE_DONE;
}

}  // namespace

SettingsFile::~SettingsFile() { Close(); }

void SettingsFile::Close() {
  {
    // First: the syncer's connection is then the last one, and copies the log into the file,
    // synced, as it closes.
    std::lock_guard<std::mutex> lock(mutex_);
    db_.Close();
    open_ = false;
    failed_ = false;
    values_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (syncer_.joinable()) syncer_.join();  // it syncs what was written first
  std::lock_guard<std::mutex> lock(syncMutex_);
  stopping_ = false;
  syncFailed_ = false;
  onDisk_ = committed_;
}

bool SettingsFile::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

std::string SettingsFile::SetAside() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return setAside_;
}

bool SettingsFile::Open(const std::string& path) {
  Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    setAside_.clear();
  }
  MakeOwnerOnly(path);
  if (!OpenFile(db_, path)) return false;  // no file there: defaults
  const Fault fault = Inspect(db_);
  // What a file that reads well holds goes over to the fresh one.
  std::map<Key, std::string> carried;
  if (fault == Fault::kReadOnly) carried = ReadAll(db_);
  if (fault != Fault::kNone) {
    db_.Close();
    // Writes to such a file may answer success and never read back: start afresh, and keep
    // the old file (with its log or journal) for a look.
    const std::string aside = AsideName(path);
    if (MoveAside(path, aside)) {
      win::OutputDebugStringA(
          ("settings: " + path + " was damaged; kept as " + aside + ", a new one started\n").c_str());
      {
        std::lock_guard<std::mutex> lock(mutex_);
        setAside_ = aside;
      }
      MakeOwnerOnly(path);
      if (!OpenFile(db_, path)) return false;
    } else if (fault == Fault::kDamaged || !OpenFile(db_, path)) {
      return false;
    } else {
      carried.clear();  // read-only where it lies: read, and every write answers false
    }
  }
  // A new file gets its tables through the rollback journal, synced, before it keeps a log:
  // SQLite drops the log of a file that is still empty, and with it every value it held.
  for (const char* sql : kSchema) db_.Execute(sql);
  const bool wal = UseLog(db_);
  if (!wal && !db_.IsReadOnly())
    win::OutputDebugStringA(("settings: " + path + " keeps no write-ahead log; each write is synced as it is made\n").c_str());
  if (!carried.empty()) {
    if (Commit(carried)) {
      std::lock_guard<std::mutex> lock(syncMutex_);
      ++committed_;
    } else {
      win::OutputDebugStringA("settings: the fresh file did not take the old values\n");
    }
  }
  std::map<Key, std::string> values = ReadAll(db_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(values);
    open_ = true;
  }
  syncPath_ = path;
  syncer_ = win::StartThread([this, wal] { SyncLoop(wal); });
  return true;
}

std::string SettingsFile::Get(const Key& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

bool SettingsFile::Set(const std::vector<Write>& writes) {
  bool written = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    std::map<Key, std::string> changes;
    for (const Write& w : writes) {
      auto kept = values_.find(w.key);
      if (kept != values_.end() && kept->second == w.value)
        changes.erase(w.key);  // the file holds it already
      else
        changes[w.key] = w.value;
    }
    if (changes.empty()) return true;
    written = Commit(changes);
    if (written) {
      for (auto& [key, value] : changes) values_[key] = std::move(value);
    } else {
      failed_ = true;
    }
  }
  if (!written) {
    win::OutputDebugStringA("settings: a write did not reach the file\n");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    ++committed_;
  }
  wake_.notify_one();
  return true;
}

bool SettingsFile::Commit(const std::map<Key, std::string>& changes) {
  // One transaction: one journal for all of them. Leaving early rolls it back.
  ndb::SQLiteAutoTransaction transaction(&db_);
  if (!transaction.IsBegun()) return false;
  for (const auto& [key, value] : changes)
    if (!WriteOne(db_, key, value)) return false;
  return transaction.Commit();
}

bool SettingsFile::Flush() {
  bool synced = true;
  {
    std::unique_lock<std::mutex> lock(syncMutex_);
    const std::uint64_t target = committed_;
    synced_.wait(lock, [&] { return onDisk_ >= target; });
    synced = !syncFailed_;
    syncFailed_ = false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const bool written = !failed_;
  failed_ = false;
  return written && synced;
}

void SettingsFile::SyncLoop(bool wal) {
  // Connections of its own, never the callers': one syncs and checkpoints, and one holds a read
  // mark on the log while it does.
  bool ready = checkpointer_.Open(syncPath_.c_str(), std::string(), SQLITE_OPEN_READWRITE);
  if (ready && wal) {
    ready = reader_.Open(syncPath_.c_str(), std::string(), SQLITE_OPEN_READWRITE);
    // It syncs by itself, outside the callers' turn, and commits nothing.
    checkpointer_.Execute("PRAGMA synchronous=OFF;");
    sqlite3_wal_autocheckpoint(checkpointer_.GetHandle(), 0);
    checkpointer_.Execute("SELECT count(*) FROM sqlite_master;");  // opens the log
  }
  logFrames_ = 0;
  std::unique_lock<std::mutex> lock(syncMutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || committed_ > onDisk_; });
    if (committed_ == onDisk_) break;
    const std::uint64_t target = committed_;
    lock.unlock();
    const bool synced =
        ready && (wal ? SyncLog(logFrames_ > kLongLog) : checkpointer_.SyncFile() == SQLITE_OK);
    if (!synced) win::OutputDebugStringA("settings: the file could not be synced to the disk\n");
    lock.lock();
    syncFailed_ = syncFailed_ || !synced;
    onDisk_ = target;
    synced_.notify_all();
  }
  lock.unlock();
  reader_.Close();
  // The last connection copies the log into the file as it closes, and removes it: synced so.
  if (wal) checkpointer_.Execute("PRAGMA synchronous=NORMAL;");
  checkpointer_.Close();
}

bool SettingsFile::SyncLog(bool hold) {
  // A log grown long under writes that never paused: this once the callers wait for the syncs,
  // so that the log is copied whole and the next commit starts it over.
  std::unique_lock<std::mutex> turn(mutex_, std::defer_lock);
  if (hold) turn.lock();
  // The read mark is the log's end as of now. The checkpoint copies no further than it, so only
  // what the sync below puts on disk; and while it is held no commit starts the log over, which
  // would overwrite pages the file may not hold on disk yet.
  const bool pinned =
      reader_.Execute("BEGIN;") == SQLITE_OK && reader_.Execute("SELECT count(*) FROM sqlite_master;") == SQLITE_OK;
  bool synced = checkpointer_.SyncJournal() == SQLITE_OK;
  if (pinned && synced) {
    int frames = 0, copied = 0;
    {
      // A checkpoint never runs beside a commit: a commit that starts the log over while a
      // checkpoint runs can leave pages the file is thought to hold and does not.
      if (!hold) turn.lock();
      sqlite3_wal_checkpoint_v2(checkpointer_.GetHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
      if (!hold) turn.unlock();
    }
    if (copied > 0) synced = checkpointer_.SyncFile() == SQLITE_OK;
    logFrames_ = copied < frames ? frames : 0;
  }
  if (!sqlite3_get_autocommit(reader_.GetHandle())) reader_.Execute("COMMIT;");
  return synced;
}
