// A file layer for tests that records what each file is told, over another layer (the default one
// unless given, or files in memory: memory_vfs.h): every write (with its bytes), truncation, sync
// and removal, in the order they came, with the thread that asked. From the record, ForEachCut
// builds what power cuts could leave on the disk. It can also hold every write, truncation and
// sync until let go, as a disk that hangs would. One at a time per process; install it while no
// database is open.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/memory_vfs.h"

namespace dbtest {

struct FileOp {
  enum Kind { kWrite, kTruncate, kSync, kDelete, kMark };
  Kind kind;
  std::string path;    // kMark: the test's label
  int64_t offset = 0;  // kWrite: where; kTruncate: the new size
  std::string bytes;   // kWrite
  std::thread::id thread;
};

class RecordingVfs {
 public:
  explicit RecordingVfs(sqlite3_vfs* under = nullptr) {
    State& s = Get();
    s.previous = sqlite3_vfs_find(nullptr);
    s.under = under ? under : s.previous;
    s.held = false;
    s.vfs = sqlite3_vfs{};
    s.vfs.iVersion = 2;
    s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.under->szOsFile;
    s.vfs.mxPathname = s.under->mxPathname;
    s.vfs.zName = "dravik-test-recording";
    s.vfs.xOpen = Open;
    s.vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
      const int rc = Get().under->xDelete(Get().under, name, syncDir);
      if (rc == SQLITE_OK) Record(FileOp::kDelete, name);
      if (rc == SQLITE_OK && syncDir) Record(FileOp::kSync, name);  // its folder synced: it stays removed
      return rc;
    };
    s.vfs.xAccess = [](sqlite3_vfs*, const char* n, int f, int* o) { return Get().under->xAccess(Get().under, n, f, o); };
    s.vfs.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* o) {
      return Get().under->xFullPathname(Get().under, n, size, o);
    };
    s.vfs.xDlOpen = [](sqlite3_vfs*, const char* n) { return Get().under->xDlOpen(Get().under, n); };
    s.vfs.xDlError = [](sqlite3_vfs*, int n, char* m) { Get().under->xDlError(Get().under, n, m); };
    s.vfs.xDlSym = [](sqlite3_vfs*, void* l, const char* n) { return Get().under->xDlSym(Get().under, l, n); };
    s.vfs.xDlClose = [](sqlite3_vfs*, void* l) { Get().under->xDlClose(Get().under, l); };
    s.vfs.xRandomness = [](sqlite3_vfs*, int n, char* o) { return Get().under->xRandomness(Get().under, n, o); };
    s.vfs.xSleep = [](sqlite3_vfs*, int us) { return Get().under->xSleep(Get().under, us); };
    s.vfs.xCurrentTime = [](sqlite3_vfs*, double* o) { return Get().under->xCurrentTime(Get().under, o); };
    s.vfs.xGetLastError = [](sqlite3_vfs*, int n, char* o) {
      return Get().under->xGetLastError ? Get().under->xGetLastError(Get().under, n, o) : 0;
    };
    s.vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* o) {
      return Get().under->xCurrentTimeInt64(Get().under, o);
    };
    s.methods = sqlite3_io_methods{};
    s.methods.iVersion = 2;
    s.methods.xClose = [](sqlite3_file* f) {
      const int rc = Real(f)->pMethods->xClose(Real(f));
      delete Self(f)->path;
      return rc;
    };
    s.methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); };
    s.methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      WhileHeld();
      const int rc = Real(f)->pMethods->xWrite(Real(f), b, n, o);
      if (rc == SQLITE_OK)
        Record(FileOp::kWrite, *Self(f)->path, o, std::string(static_cast<const char*>(b), static_cast<size_t>(n)));
      return rc;
    };
    s.methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      WhileHeld();
      const int rc = Real(f)->pMethods->xTruncate(Real(f), size);
      if (rc == SQLITE_OK) Record(FileOp::kTruncate, *Self(f)->path, size);
      return rc;
    };
    // Recorded as it starts: only what was written before it is sure to be on disk after it.
    s.methods.xSync = [](sqlite3_file* f, int flags) {
      WhileHeld();
      Record(FileOp::kSync, *Self(f)->path);
      return Real(f)->pMethods->xSync(Real(f), flags);
    };
    s.methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* o) { return Real(f)->pMethods->xFileSize(Real(f), o); };
    s.methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    s.methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    s.methods.xCheckReservedLock = [](sqlite3_file* f, int* o) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), o);
    };
    s.methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
    s.methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    s.methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    s.methods.xShmMap = [](sqlite3_file* f, int r, int size, int e, void volatile** o) {
      return Real(f)->pMethods->xShmMap(Real(f), r, size, e, o);
    };
    s.methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); };
    s.methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    s.methods.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.ops.clear();
    }
    sqlite3_vfs_register(&s.vfs, 1);
  }
  ~RecordingVfs() {
    Hold(false);
    sqlite3_vfs_unregister(&Get().vfs);
    sqlite3_vfs_register(Get().previous, 1);
  }
  RecordingVfs(const RecordingVfs&) = delete;
  RecordingVfs& operator=(const RecordingVfs&) = delete;

  // A label of the test's own among the files' operations.
  void Mark(const std::string& label) { Record(FileOp::kMark, label); }
  std::vector<FileOp> Ops() const {
    std::lock_guard<std::mutex> lock(Get().mutex);
    return Get().ops;
  }
  // From now on every write, truncation and sync waits (on whatever thread) until let go.
  void Hold(bool held) {
    {
      std::lock_guard<std::mutex> lock(Get().mutex);
      Get().held = held;
    }
    Get().let.notify_all();
  }
  // Whether a write, truncation or sync is waiting for the hold now.
  bool Waiting() const {
    std::lock_guard<std::mutex> lock(Get().mutex);
    return Get().waiting > 0;
  }

 private:
  struct File {
    sqlite3_file base;
    std::string* path;
    sqlite3_file* real;
  };
  struct State {
    sqlite3_vfs* under = nullptr;
    sqlite3_vfs* previous = nullptr;  // the default before
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    std::mutex mutex;
    std::vector<FileOp> ops;
    bool held = false;
    int waiting = 0;
    std::condition_variable let;
  };
  static State& Get() {
    static State state;
    return state;
  }
  static File* Self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* Real(sqlite3_file* f) { return Self(f)->real; }
  static void WhileHeld() {
    std::unique_lock<std::mutex> lock(Get().mutex);
    ++Get().waiting;
    Get().let.wait(lock, [] { return !Get().held; });
    --Get().waiting;
  }
  static void Record(FileOp::Kind kind, std::string path, int64_t offset = 0, std::string bytes = {}) {
    FileOp op{kind, std::move(path), offset, std::move(bytes), std::this_thread::get_id()};
    std::lock_guard<std::mutex> lock(Get().mutex);
    Get().ops.push_back(std::move(op));
  }
  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = Self(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const int rc = Get().under->xOpen(Get().under, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      return rc;
    }
    f->path = new std::string(name ? name : "");
    f->base.pMethods = &Get().methods;
    return SQLITE_OK;
  }
};

using FileStates = std::map<std::string, std::optional<std::string>>;  // absent: removed or never made

// What power cuts at the operations `cuts` (ascending) of `ops` may leave of each file, each
// state handed to `check` with its cut (the images may be changed or taken). A cut keeps what was
// written to a file before the file's last sync, and any subset of what came to it since, in
// pieces of 512 bytes (a write's part in one sector), in any order: the pages of a file reach the
// disk in any order, and a drive without a flush reorders them too. A truncation or a removal
// since the last sync is a piece of its own, so it may or may not have happened. Files the record
// starts with hold `start`. No file is copied: a state is the synced bytes under the pieces kept.
// The pieces of each file at each cut are kept in one of a few ways, chosen at random: each at
// some rate, in a shuffled order; a prefix or a suffix of them, in their order (a log's later
// frames without the header before them); or all, shuffled. A state the same as one handed
// before is not handed again. Answers how many were handed.
template <class Check>
size_t ForEachCut(const std::vector<FileOp>& ops, const std::vector<size_t>& cuts, std::mt19937& rng,
                const FileStates& start, Check check) {
  struct Piece {
    const FileOp* op;
    int64_t at = 0;  // a write's piece: these bytes of it, here
    size_t from = 0, size = 0;
  };
  FileStates synced = start;                          // each file as of its last sync
  std::map<std::string, std::vector<Piece>> since;  // each file's pieces after it
  std::map<std::string, size_t> syncs;              // how often each was synced
  std::set<std::vector<size_t>> handed;             // each state as syncs and pieces kept
  size_t next = 0;
  for (size_t cut : cuts) {
    for (; next < cut && next < ops.size(); ++next) {
      const FileOp& op = ops[next];
      if (op.kind == FileOp::kMark) continue;
      std::vector<Piece>& pending = since[op.path];
      if (op.kind == FileOp::kWrite) {
        for (size_t from = 0; from < op.bytes.size();) {
          const int64_t at = op.offset + static_cast<int64_t>(from);
          const size_t size = std::min(op.bytes.size() - from, static_cast<size_t>(512 - at % 512));
          pending.push_back({&op, at, from, size});
          from += size;
        }
      } else if (op.kind != FileOp::kSync) {
        pending.push_back({&op});
      } else {
        std::optional<std::string>& file = synced[op.path];
        for (const Piece& p : pending) {
          if (p.op->kind == FileOp::kDelete) {
            file.reset();
          } else if (p.op->kind == FileOp::kTruncate) {
            if (!file) file.emplace();
            file->resize(static_cast<size_t>(p.op->offset));
          } else {
            if (!file) file.emplace();
            if (file->size() < p.at + p.size) file->resize(static_cast<size_t>(p.at) + p.size);
            std::memcpy(file->data() + p.at, p.op->bytes.data() + p.from, p.size);
          }
        }
        pending.clear();
        ++syncs[op.path];
      }
    }
    std::vector<size_t> state{since.size()};  // files are only ever added to it
    FileImages files;
    for (const auto& [path, bytes] : synced) files.emplace(path, FileImage(bytes ? &*bytes : nullptr));
    for (const auto& [path, pending] : since) {
      std::vector<const Piece*> kept;
      const size_t n = pending.size();
      const int way = static_cast<int>(rng() % 4);
      if (way == 1 || way == 2) {
        const size_t k = std::uniform_int_distribution<size_t>(0, n)(rng);
        for (size_t i = way == 1 ? 0 : k; i < (way == 1 ? k : n); ++i) kept.push_back(&pending[i]);
      } else {
        std::bernoulli_distribution keep(way == 3 ? 1.0 : std::uniform_real_distribution<double>(0, 1)(rng));
        for (const Piece& p : pending)
          if (keep(rng)) kept.push_back(&p);
        std::shuffle(kept.begin(), kept.end(), rng);
      }
      state.push_back(syncs[path]);
      state.push_back(kept.size());
      for (const Piece* p : kept) state.push_back(static_cast<size_t>(p - pending.data()));
      FileImage& file = files[path];
      for (const Piece* p : kept) {
        if (p->op->kind == FileOp::kDelete)
          file.Delete();
        else if (p->op->kind == FileOp::kTruncate)
          file.Truncate(p->op->offset);
        else
          file.Write(p->at, p->op->bytes.data() + p->from, static_cast<int64_t>(p->size));
      }
    }
    if (handed.insert(std::move(state)).second) check(cut, files);
  }
  return handed.size();
}

}  // namespace dbtest
