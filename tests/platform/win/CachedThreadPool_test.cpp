#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/win/CachedThreadPool.h"
#include "tests/support/WaitLimit.h"

namespace {

using namespace std::chrono_literals;

// Holds the tasks that enter until `count` of them are in: they ran side by side.
class Gate {
 public:
  explicit Gate(int count) : count_(count) {}
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++in_ >= count_) cv_.notify_all();
    cv_.wait(lock, [this] { return in_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
  int in_ = 0;
};

pid_t KernelThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Waits for a state of the pool that its threads reach by themselves.
template <class Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// A reload starts the same two requests side by side every few seconds: after the first, it
// starts no thread.
TEST(CachedThreadPool, RoundsOfTasksSideBySideRunOnTheThreadsOfTheFirstRound) {
  win::CachedThreadPool pool;
  std::set<pid_t> threads;
  for (int round = 0; round < 20; ++round) {
    Gate bothIn(2);
    std::vector<std::future<pid_t>> done;
    for (int i = 0; i < 2; ++i) done.push_back(pool.Run([&] {
      bothIn.Enter();  // neither waits for the other to end: each has a thread at once
      return KernelThreadId();
    }));
    for (auto& f : done) threads.insert(f.get());
    ASSERT_TRUE(Eventually([&] { return pool.Waiting() == 2; })) << "round " << round;
  }
  EXPECT_EQ(pool.ThreadsStarted(), 2u);
  EXPECT_EQ(threads.size(), 2u) << "the tasks ran on other threads than the pool's two";
  EXPECT_NE(threads.count(KernelThreadId()), 1u);
}

TEST(CachedThreadPool, MoreTasksThanWaitingThreadsStartMoreAndResultsComeBack) {
  win::CachedThreadPool pool;
  Gate allIn(3);
  auto a = pool.Run([&] { allIn.Enter(); return 1; });
  auto b = pool.Run([&] { allIn.Enter(); return 2; });
  auto c = pool.Run([&]() -> int { allIn.Enter(); throw std::runtime_error("no reply"); });
  EXPECT_EQ(a.get() + b.get(), 3);
  EXPECT_THROW(c.get(), std::runtime_error);
  EXPECT_EQ(pool.ThreadsStarted(), 3u);
}

TEST(CachedThreadPool, ThreadsLeftWithoutWorkEndAndTheNextTaskStartsOne) {
  win::CachedThreadPool pool(20ms);
  pool.Run([] {}).get();
  ASSERT_TRUE(Eventually([&] { return pool.Threads() == 0; })) << "an idle thread stayed";
  EXPECT_EQ(pool.Run([] { return 5; }).get(), 5);
  EXPECT_EQ(pool.ThreadsStarted(), 2u);
}

}  // namespace
