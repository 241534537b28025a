#include "base/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/win/PlainFile.h"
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

// Whether the folder takes a new file: the file's log and journals are made beside it. Asked
// with the process's own powers, as the open will be.
bool TakesFiles(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The file as an SQLite URI, so that the open can say how to read it.
std::string FileUri(const std::string& absolute) {
  std::string uri = "file://";
  for (const char c : absolute) {
    if (c == '%' || c == '?' || c == '#') {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(c));
      uri += hex;
    } else {
      uri += c;
    }
  }
  return uri;
}

// The log is copied into the file once it holds about half a megabyte, and then starts over.
constexpr int kCheckpointFrames = 128;
// How long the pending log may grow under writes that never leave the store's thread a quiet
// moment before it is made anew from what the file may lack.
constexpr long long kLongPending = 256 << 10;
// How long a refused commit waits before it is tried again, when no write or Flush asks sooner.
constexpr std::chrono::seconds kRetryAfter{5};

// Every commit is synced before it ends, whatever journal it goes through: the write-ahead log at
// each commit, its header when it starts over (before any frame after it), and the file after
// the log was copied into it; a rollback journal (a hot journal played back, a new file's tables,
// the change to the log) with its removal, since a journal that came back after a power cut would
// be played over pages written since. Only the store's thread commits in the common case, so the
// syncs hold up no caller.
bool OpenFile(ndb::SQLiteDB& db, const std::string& path) {
  if (!db.Open(path.c_str(), std::string(), kOpenFlags)) return false;
  sqlite3_wal_autocheckpoint(db.GetHandle(), kCheckpointFrames);
  db.Execute("PRAGMA synchronous=EXTRA;");
  db.SetBusyTimeout(kHeldWaitMs);
  return true;
}

// The write-ahead log where the file layer can keep one: a commit then syncs the log alone.
// Leaving the rollback journal rewrites the header through that journal, synced (at the first
// start on a new or older file only).
bool UseLog(ndb::SQLiteDB& db) {
  ndb::SQLiteStatement mode;
  return db.Prepare(mode, "PRAGMA journal_mode=WAL;") == SQLITE_OK && mode.Step() == SQLITE_ROW &&
         mode.ColumnText(0) && sqlite3_stricmp(mode.ColumnText(0), "wal") == 0;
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

// The pending log's records: one per write, the changed values.
void PutText(std::string& out, const std::string& text) {
  const auto n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out += text;
}

bool TakeText(const std::string& in, size_t& at, std::string* text) {
  if (in.size() - at < 4) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  at += 4;
  if (in.size() - at < n) return false;
  text->assign(in, at, n);
  at += n;
  return true;
}

constexpr char kValuesRecord[] = "values";

std::string ValuesRecord(const std::map<SettingsFile::Key, std::string>& values) {
  std::string out;
  PutText(out, kValuesRecord);
  for (const auto& [key, value] : values) {
    PutText(out, key.uuid);
    PutText(out, key.name);
    PutText(out, value);
  }
  return out;
}

// Into `values`, over what they held; false (and nothing taken) for a record of another kind.
bool TakeValues(const std::string& record, std::map<SettingsFile::Key, std::string>* values) {
  size_t at = 0;
  std::string kind;
  if (!TakeText(record, at, &kind) || kind != kValuesRecord) return false;
  std::vector<SettingsFile::Write> writes;
  while (at < record.size()) {
    SettingsFile::Write w;
    if (!TakeText(record, at, &w.key.uuid) || !TakeText(record, at, &w.key.name) || !TakeText(record, at, &w.value))
      return false;
    writes.push_back(std::move(w));
  }
  for (SettingsFile::Write& w : writes) (*values)[std::move(w.key)] = std::move(w.value);
  return true;
}

// The file as the pending log knows it: a log left for a file that was removed or replaced since
// is not the new one's. Empty when the file cannot be looked at.
std::string Identity(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return std::string();
  std::string id = "file " + std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor) + " " +
                   std::to_string(st.stx_ino);
  if (st.stx_mask & STATX_BTIME)
    id += " made " + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
  return id;
}

void Log(const std::string& line) { win::OutputDebugStringA(("settings: " + line + "\n").c_str()); }

// The file where its folder takes no new file, read as it lies and never written: through its
// log and the log's index when a run killed while it wrote left both, else as the disk holds it
// (immutable: no lock taken, no log or journal made or looked at). False when it cannot be read.
bool OpenToRead(ndb::SQLiteDB& db, const std::string& absolute) {
  constexpr int kFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  const std::string uri = FileUri(absolute);
  // Opened for reading, a file that reads well and passes the check is told as read-only.
  if (db.Open((uri + "?readonly_shm=1").c_str(), std::string(), kFlags) && Inspect(db) == Fault::kReadOnly) return true;
  struct stat log {};
  if (::stat((absolute + "-wal").c_str(), &log) == 0 && log.st_size > 0)
    Log(absolute + "-wal cannot be read without its index; the file is read without it");
  if (db.Open((uri + "?immutable=1").c_str(), std::string(), kFlags) && Inspect(db) == Fault::kReadOnly) return true;
  db.Close();
  return false;
}

}  // namespace

SettingsFile::~SettingsFile() { Close(); }

void SettingsFile::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  {
    std::lock_guard<std::mutex> queue(queue_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (store_.joinable()) store_.join();  // it commits what was answered first
  std::unique_lock<std::mutex> lock(mutex_);
  std::unique_lock<std::mutex> queue(queue_);
  const size_t kept = unwritten_.size();
  if (pending_.IsClaimed()) {
    if (kept == 0)
      pending_.Remove();
    else
      pending_.Release();
  }
  // The last connection copies the log into the file, synced, and removes it.
  db_.Close();
  direct_ = held_ = failed_ = false;
  values_.clear();
  owner_.clear();
  logged_ = 0;
  storing_ = stopping_ = refused_ = retry_ = false;
  unwritten_.clear();
  committing_.clear();
  answered_ = inFile_ = begun_ = ended_ = 0;
  queue.unlock();
  lock.unlock();
  if (kept > 0) Log(std::to_string(kept) + " values the file refused are kept for the next start");
}

bool SettingsFile::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_ && !held_;
}

std::string SettingsFile::Refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notAFile_;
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
    notAFile_.clear();
  }
  // Something else in the file's place (a FIFO, a folder, a device) is neither opened nor
  // changed: SQLite would wait on a FIFO, and read /dev/zero as an empty file it then writes.
  if (const win::PlainFile look = win::ProbePlainFile(path, win::FileKind::kData);
      look.fault == win::PlainFile::kNotPlain) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      notAFile_ = path + " " + look.why;
    }
    return Hold(Values(), path + " " + look.why);
  }
  {
    // A folder that takes no new file has no room for the file's log or journals: what the file
    // holds is read, nothing is written there, and what is set holds for this run.
    std::error_code ec;
    const std::filesystem::path where = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (!TakesFiles(where.parent_path().string())) {
      const bool read = OpenToRead(db_, where.string());
      Values values = read ? ReadAll(db_) : Values();
      db_.Close();
      return Hold(std::move(values), path + (read ? " is in a folder that takes no file"
                                                   : " cannot be read nor made where it is"));
    }
  }
  MakeOwnerOnly(path);
  std::error_code ec;
  std::string absolute = std::filesystem::weakly_canonical(path, ec).string();
  if (ec) absolute = path;
  std::string noLog;
  bool pending = pending_.Claim(absolute, &noLog);
  // Answered by a process killed before its file took them: newer than anything the file holds.
  Values left;
  if (pending)
    for (const std::string& record : pending_.Left(Identity(path))) TakeValues(record, &left);
  if (!OpenFile(db_, path)) {  // no file there: defaults
    pending_.Release();
    return Hold(Values(), path + " cannot be opened");
  }
  const Fault fault = Inspect(db_);
  // What a file that reads well holds goes over to the fresh one.
  Values carried;
  if (fault == Fault::kReadOnly) carried = ReadAll(db_);
  if (fault != Fault::kNone) {
    db_.Close();
    // Writes to such a file may answer success and never read back: start afresh, and keep
    // the old file (with its log or journal) for a look.
    const std::string aside = AsideName(path);
    if (MoveAside(path, aside)) {
      Log(path + " was damaged; kept as " + aside + ", a new one started");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        setAside_ = aside;
      }
      MakeOwnerOnly(path);
      if (!OpenFile(db_, path)) {
        pending_.Release();
        return Hold(Values(), path + " cannot be opened");
      }
    } else if (fault == Fault::kDamaged || !OpenFile(db_, path)) {
      pending_.Release();
      db_.Close();
      return Hold(Values(), path + " is damaged and cannot be set aside");
    }
  }
  if (db_.IsReadOnly()) {
    // Read-only where it lies. What the pending log holds waits for a file that takes it.
    pending_.Release();
    Values values = ReadAll(db_);
    db_.Close();
    return Hold(std::move(values), path + " takes no write");
  }
  if (!pending) left.clear();
  for (auto& [key, value] : left) carried[key] = std::move(value);
  // A new file gets its tables through the rollback journal, synced, before it keeps a log:
  // SQLite drops the log of a file that is still empty, and with it every value it held.
  for (const char* sql : kSchema) db_.Execute(sql);
  if (!UseLog(db_) && !db_.IsReadOnly()) Log(path + " keeps no write-ahead log; each commit syncs the file");
  Values unwritten;
  if (!carried.empty() && !Commit(carried)) {
    Log("the file did not take the values kept for it");
    unwritten = std::move(carried);
  }
  Values values = ReadAll(db_);
  if (pending) {
    // The pending log starts over with what the file has not taken yet; until then it keeps
    // what it held.
    owner_ = Identity(path);
    std::vector<std::string> records;
    if (!unwritten.empty()) records.push_back(ValuesRecord(unwritten));
    if (owner_.empty() || !pending_.Reset(owner_, records)) {
      noLog = "its pending log cannot be written";
      pending_.Release();
      pending = false;
    }
  }
  if (!pending) {
    Log("no pending log for " + path + " (" + noLog + "); each write is committed and synced as it is made");
    unwritten.clear();
  }
  for (const auto& [key, value] : unwritten) values[key] = value;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::lock_guard<std::mutex> queue(queue_);
    values_ = std::move(values);
    direct_ = !pending;
    logged_ = answered_ = unwritten.empty() ? 0 : 1;
    storing_ = pending;
    unwritten_ = std::move(unwritten);
    open_ = true;
  }
  if (pending) store_ = win::StartThread([this] { StoreLoop(); });
  return true;
}

bool SettingsFile::Hold(Values values, const std::string& why) {
  Log(why + "; what is set holds until the program ends and is not kept for the next start");
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = std::move(values);
  held_ = open_ = true;
  return false;
}

std::string SettingsFile::Get(const Key& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

std::map<std::string, std::string> SettingsFile::Of(const std::string& uuid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::string> out;
  for (auto it = values_.lower_bound(Key{uuid, std::string()}); it != values_.end() && it->first.uuid == uuid; ++it)
    if (!it->second.empty()) out.emplace(it->first.name, it->second);
  return out;
}

bool SettingsFile::Set(const std::vector<Write>& writes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!open_) return false;
  Values changes;
  for (const Write& w : writes) {
    auto kept = values_.find(w.key);
    if (kept != values_.end() && kept->second == w.value)
      changes.erase(w.key);  // kept already
    else
      changes[w.key] = w.value;
  }
  if (held_) {
    for (auto& [key, value] : changes) values_[key] = std::move(value);
    failed_ = failed_ || !changes.empty();
    return false;
  }
  if (changes.empty()) return true;
  bool kept = false;
  if (direct_) {
    kept = Commit(changes);  // synced before the write answers
  } else {
    // Once the file holds everything in the pending log, the log starts afresh; one grown long
    // under writes that never leave the store's thread a quiet moment is made anew from what the
    // file may lack. Replaying what the file holds already does no harm.
    const bool longLog = pending_.Size() > kLongPending;
    bool inFile = false;
    Values lacking;
    {
      std::lock_guard<std::mutex> queue(queue_);
      inFile = inFile_ >= logged_;
      if (!inFile && longLog) {
        lacking = committing_;
        for (const auto& [key, value] : unwritten_) lacking[key] = value;
      }
    }
    if (inFile)
      pending_.Clear();
    else if (longLog)
      pending_.Reset(owner_, {ValuesRecord(lacking)});
    kept = pending_.Append(ValuesRecord(changes));
  }
  if (!kept) {
    failed_ = true;
    lock.unlock();
    Log("a write could not be kept");
    return false;
  }
  for (const auto& [key, value] : changes) values_[key] = value;
  if (direct_) return true;
  {
    std::lock_guard<std::mutex> queue(queue_);
    for (auto& [key, value] : changes) unwritten_[key] = std::move(value);
    logged_ = ++answered_;
  }
  wake_.notify_one();
  return true;
}

bool SettingsFile::Commit(const Values& changes) {
  // One transaction: one journal for all of them. Leaving early rolls it back.
  ndb::SQLiteAutoTransaction transaction(&db_);
  if (!transaction.IsBegun()) return false;
  for (const auto& [key, value] : changes)
    if (!WriteOne(db_, key, value)) return false;
  return transaction.Commit();
}

bool SettingsFile::Flush() {
  bool stored = true;
  {
    std::unique_lock<std::mutex> queue(queue_);
    const std::uint64_t target = answered_;
    if (storing_ && inFile_ < target) {
      // A commit begun after this one asked takes everything answered so far.
      const std::uint64_t ticket = begun_;
      retry_ = true;
      wake_.notify_one();
      done_.wait(queue, [&] { return inFile_ >= target || ended_ > ticket; });
    }
    stored = inFile_ >= target && !refused_;
    refused_ = false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const bool kept = !failed_;
  failed_ = false;
  return stored && kept;
}

void SettingsFile::StoreLoop() {
  // It takes only the queue's lock, and never while it writes: a caller never waits for it.
  std::unique_lock<std::mutex> queue(queue_);
  bool refused = false;
  std::uint64_t refusedAt = 0;  // answered_ when the last commit was refused
  for (;;) {
    if (refused)
      wake_.wait_for(queue, kRetryAfter, [&] { return stopping_ || retry_ || answered_ != refusedAt; });
    else
      wake_.wait(queue, [&] { return stopping_ || !unwritten_.empty(); });
    if (unwritten_.empty()) {
      if (stopping_) break;
      continue;
    }
    committing_.swap(unwritten_);
    const std::uint64_t through = answered_;
    ++begun_;
    retry_ = false;
    queue.unlock();
    const bool committed = Commit(committing_);  // synced when it ends
    Values done;
    queue.lock();
    ++ended_;
    std::string note;  // logged without the lock: the log may be a file on the disk
    if (committed) {
      inFile_ = through;
      done.swap(committing_);  // freed without the lock
      if (refused) note = "the file took the writes it had refused";
      refused = false;
    } else {
      for (auto& [key, value] : committing_) unwritten_.emplace(key, std::move(value));  // later ones stay
      committing_.clear();
      if (!refused) note = "the file refused a write (" + db_.GetErrorMessage() + "); it is kept and tried again";
      refused = refused_ = true;
      refusedAt = answered_;
    }
    done_.notify_all();
    const bool last = stopping_ && (!committed || unwritten_.empty());
    queue.unlock();
    done.clear();
    if (!note.empty()) Log(note);
    if (last) break;
    queue.lock();
  }
}
