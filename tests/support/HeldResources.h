// Test support: the threads and descriptors this process holds, and waiting until it holds no
// more than it did, for the checks that something ended leaves nothing behind.
#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

#include "tests/support/WaitLimit.h"

namespace test {

struct Held {
  int threads = 0;
  int descriptors = 0;
  bool operator<=(const Held& o) const { return threads <= o.threads && descriptors <= o.descriptors; }
};

namespace detail {
inline int EntriesOf(const char* folder) {
  int n = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
  }
  return n;
}
}  // namespace detail

inline Held HeldNow() {
  return {detail::EntriesOf("/proc/self/task"), detail::EntriesOf("/proc/self/fd") - 1};  // less the look's own
}

// Waits until the process holds no more than `before` (threads end and descriptors close a
// little after the call that ends them returns); what it holds then.
inline Held WaitUntilBackTo(const Held& before) {
  Held now = HeldNow();
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       !(now <= before) && std::chrono::steady_clock::now() < end; now = HeldNow())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return now;
}

}  // namespace test
