// A file layer for tests that keeps its files in memory, with SQLite's locks and the write-ahead
// log's shared memory among the connections of this process, so that a store runs on it as on
// real files but never waits for a disk. A file is a FileImage: what a power cut leaves of a file
// is its synced bytes (shared, not copied) under the pieces of later writes that reached the
// disk, and SQLite opens such a state here directly.
// Reports what the unix layer reports on Linux (4096-byte sectors, power-safe overwrite), so that
// SQLite writes and syncs as it does on the disk. Register it while no database is open.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace dbtest {

class FileImage {
 public:
  static constexpr int64_t kSector = 512;

  FileImage() = default;
  // A file that holds `synced` (null: no file), which must outlive the image.
  explicit FileImage(const std::string* synced)
      : base_(synced), baseValid_(synced ? static_cast<int64_t>(synced->size()) : 0), size_(baseValid_),
        exists_(synced != nullptr) {}

  bool Exists() const { return exists_; }
  int64_t Size() const { return size_; }

  void Write(int64_t offset, const char* data, int64_t n) {
    exists_ = true;
    while (n > 0) {
      const int64_t in = offset % kSector, take = std::min(n, kSector - in);
      std::memcpy(Sector(offset / kSector) + in, data, static_cast<size_t>(take));
      offset += take;
      data += take;
      n -= take;
      size_ = std::max(size_, offset);
    }
  }
  void Truncate(int64_t n) {
    exists_ = true;
    if (n < size_) {
      // What lies past the end reads as zeros when the file grows again.
      if (n % kSector) std::memset(Sector(n / kSector) + n % kSector, 0, static_cast<size_t>(kSector - n % kSector));
      sectors_.erase(sectors_.lower_bound((n + kSector - 1) / kSector), sectors_.end());
      baseValid_ = std::min(baseValid_, n);
    }
    size_ = n;
  }
  void Delete() { *this = FileImage(); }
  // Bytes past the end read as zeros; answers how many lay inside the file.
  int64_t Read(int64_t offset, char* out, int64_t n) const {
    const int64_t inside = std::clamp<int64_t>(size_ - offset, 0, n);
    std::memset(out, 0, static_cast<size_t>(n));
    for (int64_t at = 0; at < inside;) {
      const int64_t pos = offset + at, in = pos % kSector, take = std::min(inside - at, kSector - in);
      auto s = sectors_.find(pos / kSector);
      if (s != sectors_.end()) {
        std::memcpy(out + at, s->second.data() + in, static_cast<size_t>(take));
      } else if (pos < baseValid_) {
        std::memcpy(out + at, base_->data() + pos, static_cast<size_t>(std::min(take, baseValid_ - pos)));
      }
      at += take;
    }
    return inside;
  }
  std::string Bytes() const {
    std::string out(static_cast<size_t>(size_), '\0');
    Read(0, out.data(), size_);
    return out;
  }

 private:
  char* Sector(int64_t index) {
    auto [s, made] = sectors_.try_emplace(index);
    if (made) {
      s->second.assign(static_cast<size_t>(kSector), '\0');
      const int64_t from = index * kSector;
      if (from < baseValid_)
        std::memcpy(s->second.data(), base_->data() + from, static_cast<size_t>(std::min(kSector, baseValid_ - from)));
    }
    return s->second.data();
  }

  const std::string* base_ = nullptr;
  int64_t baseValid_ = 0;  // bytes of base_ still in the file
  int64_t size_ = 0;
  bool exists_ = false;
  std::map<int64_t, std::string> sectors_;
};

using FileImages = std::map<std::string, FileImage>;

class MemoryVfs {
 public:
  explicit MemoryVfs(const char* name) : name_(name) {
    real_ = sqlite3_vfs_find("unix");
    vfs_.iVersion = 2;
    vfs_.szOsFile = sizeof(Handle);
    vfs_.mxPathname = 1024;
    vfs_.zName = name_.c_str();
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int) {
      std::lock_guard<std::mutex> lock(Self(v)->mutex_);
      Self(v)->entries_[name].image.Delete();
      return SQLITE_OK;
    };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
      std::lock_guard<std::mutex> lock(Self(v)->mutex_);
      auto e = Self(v)->entries_.find(name);
      const bool exists = e != Self(v)->entries_.end() && e->second.image.Exists();
      // As the unix layer answers: an empty file counts as none (a journal emptied is no journal).
      *out = flags == SQLITE_ACCESS_EXISTS ? exists && e->second.image.Size() > 0 : exists;
      return SQLITE_OK;
    };
    vfs_.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
      sqlite3_snprintf(n, out, "%s", name);
      return SQLITE_OK;
    };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* o) { return Self(v)->real_->xRandomness(Self(v)->real_, n, o); };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return Self(v)->real_->xSleep(Self(v)->real_, us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* o) { return Self(v)->real_->xCurrentTime(Self(v)->real_, o); };
    vfs_.xGetLastError = [](sqlite3_vfs*, int, char*) { return 0; };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* o) {
      return Self(v)->real_->xCurrentTimeInt64(Self(v)->real_, o);
    };
    methods_.iVersion = 2;
    methods_.xClose = Close;
    methods_.xRead = [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
      std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
      return Of(f).image.Read(at, static_cast<char*>(out), n) == n ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
    };
    methods_.xWrite = [](sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
      std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
      Of(f).image.Write(at, static_cast<const char*>(data), n);
      return SQLITE_OK;
    };
    methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
      std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
      Of(f).image.Truncate(n);
      return SQLITE_OK;
    };
    methods_.xSync = [](sqlite3_file*, int) { return SQLITE_OK; };
    methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* out) {
      std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
      *out = Of(f).image.Size();
      return SQLITE_OK;
    };
    methods_.xLock = Lock;
    methods_.xUnlock = Unlock;
    methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
      const Entry& e = Of(f);
      *out = e.reserved != nullptr || e.pending != nullptr || e.exclusive != nullptr;
      return SQLITE_OK;
    };
    methods_.xFileControl = [](sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; };
    methods_.xSectorSize = [](sqlite3_file*) { return 4096; };
    methods_.xDeviceCharacteristics = [](sqlite3_file*) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; };
    methods_.xShmMap = ShmMap;
    methods_.xShmLock = ShmLock;
    methods_.xShmBarrier = [](sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); };
    methods_.xShmUnmap = ShmUnmap;
    sqlite3_vfs_register(&vfs_, 0);
  }
  ~MemoryVfs() { sqlite3_vfs_unregister(&vfs_); }
  MemoryVfs(const MemoryVfs&) = delete;
  MemoryVfs& operator=(const MemoryVfs&) = delete;

  sqlite3_vfs* Vfs() { return &vfs_; }
  const char* Name() const { return name_.c_str(); }
  // The files from now on: these images, nothing else (no file open meanwhile).
  void Use(FileImages images) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The shared memory goes on to the next files, zeroed: each state would otherwise cost fresh
    // memory, which a loaded machine (and the address sanitizer's quarantine) makes slow.
    for (auto& [name, e] : entries_)
      for (auto& region : e.regions) spare_.push_back(std::move(region));
    entries_.clear();
    for (auto& [name, image] : images) entries_[name].image = std::move(image);
  }

 private:
  struct Handle;
  struct Entry {
    FileImage image;
    // The file's lock, as the unix layer keeps it for the connections of one process.
    int shared = 0;
    Handle* reserved = nullptr;
    Handle* pending = nullptr;
    Handle* exclusive = nullptr;
    // The log's shared memory (of a database file): its regions and locks.
    std::vector<std::unique_ptr<char[]>> regions;
    int mapped = 0;
    Handle* shmExclusive[SQLITE_SHM_NLOCK] = {};
    std::set<Handle*> shmShared[SQLITE_SHM_NLOCK];
  };
  struct Handle {
    sqlite3_file base;
    MemoryVfs* owner;
    std::string* name;
    int level;
    bool mapping;
    bool deleteOnClose;
  };

  static constexpr size_t kRegion = 32768;  // what SQLite maps at a time

  static MemoryVfs* Self(sqlite3_vfs* v) { return static_cast<MemoryVfs*>(v->pAppData); }
  static Handle* H(sqlite3_file* f) { return reinterpret_cast<Handle*>(f); }
  static MemoryVfs* Owner(sqlite3_file* f) { return H(f)->owner; }
  static Entry& Of(sqlite3_file* f) { return H(f)->owner->entries_[*H(f)->name]; }

  static int Open(sqlite3_vfs* v, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    MemoryVfs* self = Self(v);
    Handle* h = H(file);
    h->base.pMethods = nullptr;
    std::lock_guard<std::mutex> lock(self->mutex_);
    const std::string key = name ? name : "temp-" + std::to_string(++self->temps_);
    Entry& e = self->entries_[key];
    if (!e.image.Exists()) {
      if (!(flags & SQLITE_OPEN_CREATE)) return SQLITE_CANTOPEN;
      e.image.Truncate(0);
    }
    h->owner = self;
    h->name = new std::string(key);
    h->level = SQLITE_LOCK_NONE;
    h->mapping = false;
    h->deleteOnClose = flags & SQLITE_OPEN_DELETEONCLOSE;
    h->base.pMethods = &self->methods_;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
  }
  static int Close(sqlite3_file* f) {
    ShmUnmap(f, 0);
    Unlock(f, SQLITE_LOCK_NONE);
    if (H(f)->deleteOnClose) {
      std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
      Owner(f)->entries_.erase(*H(f)->name);
    }
    delete H(f)->name;
    return SQLITE_OK;
  }
  static int Lock(sqlite3_file* f, int level) {
    std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
    Handle* h = H(f);
    Entry& e = Of(f);
    if (level <= h->level) return SQLITE_OK;
    if (level == SQLITE_LOCK_SHARED) {
      if ((e.pending && e.pending != h) || (e.exclusive && e.exclusive != h)) return SQLITE_BUSY;
      ++e.shared;
    } else if (level == SQLITE_LOCK_RESERVED) {
      if (e.reserved || e.pending || e.exclusive) return SQLITE_BUSY;
      e.reserved = h;
    } else {
      if ((e.reserved && e.reserved != h) || (e.pending && e.pending != h) || (e.exclusive && e.exclusive != h))
        return SQLITE_BUSY;
      e.pending = h;
      if (e.shared > 1) {
        h->level = SQLITE_LOCK_PENDING;
        return SQLITE_BUSY;
      }
      e.exclusive = h;
    }
    h->level = level;
    return SQLITE_OK;
  }
  static int Unlock(sqlite3_file* f, int level) {
    std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
    Handle* h = H(f);
    Entry& e = Of(f);
    if (level >= h->level) return SQLITE_OK;
    if (level < SQLITE_LOCK_RESERVED) {
      if (e.reserved == h) e.reserved = nullptr;
      if (e.pending == h) e.pending = nullptr;
      if (e.exclusive == h) e.exclusive = nullptr;
    }
    if (level == SQLITE_LOCK_NONE && h->level >= SQLITE_LOCK_SHARED) --e.shared;
    h->level = level;
    return SQLITE_OK;
  }
  static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    if (size != static_cast<int>(kRegion)) return SQLITE_IOERR_SHMMAP;
    std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
    Entry& e = Of(f);
    if (!H(f)->mapping) {
      H(f)->mapping = true;
      ++e.mapped;
    }
    *out = nullptr;
    if (static_cast<size_t>(region) >= e.regions.size()) {
      if (!extend) return SQLITE_OK;
      while (e.regions.size() <= static_cast<size_t>(region)) {
        if (Owner(f)->spare_.empty()) {
          e.regions.emplace_back(new char[kRegion]);
        } else {
          e.regions.push_back(std::move(Owner(f)->spare_.back()));
          Owner(f)->spare_.pop_back();
        }
        std::memset(e.regions.back().get(), 0, kRegion);
      }
    }
    *out = e.regions[static_cast<size_t>(region)].get();
    return SQLITE_OK;
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
    Handle* h = H(f);
    Entry& e = Of(f);
    if (flags & SQLITE_SHM_UNLOCK) {
      for (int i = offset; i < offset + n; ++i) {
        if (e.shmExclusive[i] == h) e.shmExclusive[i] = nullptr;
        e.shmShared[i].erase(h);
      }
      return SQLITE_OK;
    }
    const bool exclusive = flags & SQLITE_SHM_EXCLUSIVE;
    for (int i = offset; i < offset + n; ++i) {
      if (e.shmExclusive[i] && e.shmExclusive[i] != h) return SQLITE_BUSY;
      if (exclusive && e.shmShared[i].size() > e.shmShared[i].count(h)) return SQLITE_BUSY;
    }
    for (int i = offset; i < offset + n; ++i) {
      if (exclusive)
        e.shmExclusive[i] = h;
      else if (!e.shmShared[i].count(h))
        e.shmShared[i].insert(h);
    }
    return SQLITE_OK;
  }
  static int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    std::lock_guard<std::mutex> lock(Owner(f)->mutex_);
    Handle* h = H(f);
    if (!h->mapping) return SQLITE_OK;
    Entry& e = Of(f);
    for (int i = 0; i < SQLITE_SHM_NLOCK; ++i) {
      if (e.shmExclusive[i] == h) e.shmExclusive[i] = nullptr;
      e.shmShared[i].erase(h);
    }
    h->mapping = false;
    if (--e.mapped == 0 && deleteFlag) e.regions.clear();
    return SQLITE_OK;
  }

  std::string name_;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::vector<std::unique_ptr<char[]>> spare_;  // regions of files no longer used
  int temps_ = 0;
};

}  // namespace dbtest
