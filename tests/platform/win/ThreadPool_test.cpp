/*
 * Checks a pool of worker threads from the outside: results and exceptions come back through the
 * future that enqueue returns, the workers overlap in time, and a stop drains the queue before new
 * work is refused. Tasks count through atomics because they run on the workers. Those that capture
 * a test's locals by reference are finished, through a future or a stop, before the locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win/ThreadPool.h"
#include "tests/support/WaitLimit.h"

namespace {

TEST(ThreadPool, RunsTasksAndHandsBackResultsAndExceptionsThroughFutures) {
  win::ThreadPool pool(4);
  auto sum = pool.enqueue([](int a, int b) { return a + b; }, 2, 40);
  auto text = pool.enqueue([](std::string s) { return s + "!"; }, std::string("done"));
  auto boom = pool.enqueue([]() -> int { throw std::logic_error("bad reply"); });
  // The closure owns a unique_ptr and so can be moved but not copied; a pool that put the callable
  // straight into a std::function would not compile here.
  auto moved = pool.enqueue([p = std::make_unique<int>(7)] { return *p; });
  EXPECT_EQ(sum.get(), 42);
  EXPECT_EQ(text.get(), "done!");
  EXPECT_THROW(boom.get(), std::logic_error);
  EXPECT_EQ(moved.get(), 7);
}

TEST(ThreadPool, UsesAllItsThreads) {
  win::ThreadPool pool(4);
  std::atomic<int> running{0}, peak{0};
  std::vector<std::future<void>> done;
  for (int i = 0; i < 4; ++i) {
    done.push_back(pool.enqueue([&] {
      const int now = ++running;
      int p = peak;
      // A failed exchange reloads p with the current peak, so a task with now = 2 that meets a
      // peak of 3 leaves it alone.
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      // Wait until everyone is in, or give up: 4 threads must be able to run together.
      for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
           peak < 4 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --running;
    }));
  }
  for (auto& f : done) f.get();
  EXPECT_EQ(peak.load(), 4);
}

TEST(ThreadPool, StopFinishesQueuedWorkThenRefusesNewWork) {
  std::atomic<int> ran{0};
  win::ThreadPool pool(1);
  for (int i = 0; i < 50; ++i) {
    // At 100 microseconds or more each, 50 tasks keep the single worker busy for at least 5 ms, so
    // stop normally finds a queue to drain.
    pool.enqueue([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      ++ran;
    });
  }
  pool.stop();
  EXPECT_EQ(ran.load(), 50);
  try {
    pool.enqueue([] {});
    FAIL() << "enqueue after stop must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "enqueue on stopped ThreadPool");
  }
  pool.stop();  // again: harmless
}

// A quit waits for the workers only so long: one held in its task is left to end by itself
// (a later stop waits for it), and the queue behind it is still carried out.
TEST(ThreadPool, StopWithinLeavesAWorkerThatDoesNotEndInTime) {
  win::ThreadPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  // This task occupies the only worker until release is set, so the three queued next cannot start
  // before that.
  pool.enqueue([released, &ran] {
    released.wait();
    ++ran;
  });
  for (int i = 0; i < 3; ++i) pool.enqueue([&ran] { ++ran; });
  EXPECT_FALSE(pool.StopWithin(std::chrono::milliseconds(50))) << "a worker held in its task was waited for";
  EXPECT_THROW(pool.enqueue([] {}), std::runtime_error) << "the pool took work after it was stopped";
  release.set_value();
  pool.stop();
  EXPECT_EQ(ran.load(), 4) << "the queue behind the held task was dropped";

  win::ThreadPool idle(2);
  for (int i = 0; i < 10; ++i) idle.enqueue([&ran] { ++ran; });
  EXPECT_TRUE(idle.StopWithin(dravik_test::WaitLimit())) << "workers that ended were not seen to end";
  // The counter carries on from the first pool: 4 + 10.
  EXPECT_EQ(ran.load(), 14);
  EXPECT_EQ(idle.size(), 0u) << "the ended workers were not joined";
}

}  // namespace
