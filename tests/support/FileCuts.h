// What a power cut can leave of the file steps a test watched (win::FileStep). The disk keeps
// what was synced, and of what was not, any part: a file's content not synced since it was
// written may be torn, and each name a folder gained or lost since its last sync (a new file, a
// rename's new name, a rename's or a removal's lost name) is kept or lost on its own, in any
// combination, across folders too.
//
// Record the steps while the code under test runs (Watch), then ForEachCut walks every cut:
// before the first step, after each step, and for each, every combination of the unsynced
// names. Test-only; one thread records.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/DurableFile.h"

namespace filecuts {

// What a cut leaves at a name.
struct Found {
  bool present = false;
  bool whole = false;    // its content was synced before the cut
  std::string content;   // when whole
};

class Recorder {
 public:
  // Files there before the steps, on the disk: path -> content. Steps outside the folders
  // `under` are not recorded (other threads of the test program).
  Recorder(const std::vector<std::string>& under, const std::map<std::string, std::string>& before) {
    for (const std::string& folder : under) under_.push_back(Norm(folder));
    for (const auto& [path, content] : before) {
      inodes_.push_back({content, kBefore});
      initial_[Norm(path)] = inodes_.size() - 1;
    }
    live_ = initial_;
  }

  // Records the steps until the returned object goes.
  struct Watch {
    explicit Watch(Recorder* r) {
      win::SetFileStepObserverForTesting([r](const win::FileStep& s) { r->Add(s); });
    }
    ~Watch() { win::SetFileStepObserverForTesting(nullptr); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
  };

  size_t Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }

  // Calls check(steps done before the cut, what the disk shows at a path) for every cut.
  void ForEachCut(const std::function<void(size_t, const std::function<Found(const std::string&)>&)>& check) const {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::vector<Inode> inodes = inodes_;
    const std::vector<Entry> entries = entries_;
    const size_t steps = steps_;
    const std::vector<std::string> madeFolders = madeFolders_;
    lock.unlock();  // the check may ask Steps()
    for (size_t cut = 0; cut <= steps; ++cut) {
      std::vector<size_t> open;  // names changed before the cut, not synced by it
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].step < cut && entries[i].syncedAt >= cut) open.push_back(i);
      for (unsigned long kept = 0; kept < (1ul << open.size()); ++kept) {
        std::map<std::string, size_t> names = initial_;
        for (size_t i = 0; i < entries.size() && entries[i].step < cut; ++i) {
          bool applies = entries[i].syncedAt < cut;
          for (size_t bit = 0; bit < open.size(); ++bit)
            if (open[bit] == i) applies = (kept >> bit) & 1;
          if (!applies) continue;
          if (entries[i].inode) names[entries[i].name] = *entries[i].inode;
          else names.erase(entries[i].name);
        }
        const auto at = [&](const std::string& path) {
          Found f;
          const std::string name = Norm(path);
          auto it = names.find(name);
          if (it == names.end()) return f;
          for (const std::string& folder : madeFolders)
            if (name.rfind(folder + "/", 0) == 0 && !names.count(folder)) return f;
          f.present = true;
          const Inode& inode = inodes[it->second];
          f.whole = inode.syncedAt == kBefore || inode.syncedAt < cut;
          if (f.whole) f.content = inode.content;
          return f;
        };
        check(cut, at);
      }
    }
  }

  // What is wrong with a replace of path: each cut (the first few) that leaves it neither as
  // `before` (missing, when none) nor as `after`, whole, or after the last step anything but
  // `after`.
  std::vector<std::string> ReplaceFaults(const std::string& path, const std::optional<std::string>& before,
                                         const std::string& after) const {
    const size_t steps = Steps();
    std::vector<std::string> faults;
    ForEachCut([&](size_t cut, const std::function<Found(const std::string&)>& at) {
      const Found f = at(path);
      const bool ok = cut == steps ? f.present && f.whole && f.content == after
                                   : (!f.present && !before) || (f.present && f.whole && (f.content == after || f.content == before));
      if (!ok && faults.size() < 3)
        faults.push_back("a cut after " + std::to_string(cut) + " of " + std::to_string(steps) + " steps leaves " +
                         path + (!f.present ? " missing" : !f.whole ? " torn" : " as \"" + f.content + "\""));
    });
    return faults;
  }

 private:
  static constexpr size_t kNever = static_cast<size_t>(-1);
  static constexpr size_t kBefore = static_cast<size_t>(-2);  // on the disk before any step
  struct Inode {
    std::string content;
    size_t syncedAt;  // the step whose sync made the content last
  };
  struct Entry {
    std::string name;
    std::optional<size_t> inode;  // none: the name is gone
    size_t step;                  // the step that made it
    size_t syncedAt = kNever;     // the step that synced its folder
  };

  static std::string Norm(const std::string& path) {
    std::string n = std::filesystem::path(path).lexically_normal().string();
    if (n.size() > 1 && n.back() == '/') n.pop_back();
    return n;
  }
  static std::string Folder(const std::string& path) { return Norm(std::filesystem::path(Norm(path)).parent_path().string()); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void Add(const win::FileStep& s) {
    const std::string path = Norm(s.path);
    bool watched = false;
    for (const std::string& folder : under_) watched = watched || path == folder || path.rfind(folder + "/", 0) == 0;
    if (!watched) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t step = steps_++;
    switch (s.kind) {
      case win::FileStep::kWrite:
        inodes_.push_back({Read(path), kNever});  // read now: the file is whole and closed
        Name(path, inodes_.size() - 1, step);
        break;
      case win::FileStep::kSyncFile:
        if (auto it = live_.find(path); it != live_.end() && inodes_[it->second].syncedAt == kNever)
          inodes_[it->second].syncedAt = step;
        break;
      case win::FileStep::kSyncFolder:
        for (Entry& e : entries_)
          if (e.syncedAt == kNever && Folder(e.name) == path) e.syncedAt = step;
        break;
      case win::FileStep::kRename:
        if (auto it = live_.find(path); it != live_.end()) {
          const size_t inode = it->second;
          Name(Norm(s.to), inode, step);
          Name(path, std::nullopt, step);
        }
        break;
      case win::FileStep::kRemove:
        Name(path, std::nullopt, step);
        break;
      case win::FileStep::kMakeFolder:
        inodes_.push_back({std::string(), kBefore});
        Name(path, inodes_.size() - 1, step);
        madeFolders_.push_back(path);
        break;
    }
  }

  void Name(const std::string& name, std::optional<size_t> inode, size_t step) {
    entries_.push_back({name, inode, step});
    if (inode) live_[name] = *inode;
    else live_.erase(name);
  }

  std::vector<std::string> under_;
  mutable std::mutex mutex_;
  std::vector<Inode> inodes_;
  std::map<std::string, size_t> initial_;
  std::map<std::string, size_t> live_;
  std::vector<Entry> entries_;
  std::vector<std::string> madeFolders_;  // a name under one whose name a cut lost is lost too
  size_t steps_ = 0;
};

}  // namespace filecuts
