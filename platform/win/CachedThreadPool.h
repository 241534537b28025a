// Runs each task at once on a thread of its own, as StartAsync does, but keeps a thread whose
// task has ended for the next task: a caller that starts the same few tasks again and again (a
// reload every few seconds) starts no new thread for them. A thread left without work for the
// idle time (real time) ends; there is no limit on the threads running at once.
//
// Run may be called from any thread. The destructor waits for the running tasks and ends the
// threads; it must not run on one of the pool's own threads. Unlike std::async's, the future
// Run answers does not wait for the task when it is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace win {

class CachedThreadPool {
 public:
  explicit CachedThreadPool(std::chrono::milliseconds idle = std::chrono::seconds(30));
  ~CachedThreadPool();
  CachedThreadPool(const CachedThreadPool&) = delete;
  CachedThreadPool& operator=(const CachedThreadPool&) = delete;

  template <class F>
  auto Run(F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    std::future<R> result = task->get_future();
    Post([task] { (*task)(); });
    return result;
  }

  // Threads started since the pool was made, those alive now, and those of them waiting for work.
  size_t ThreadsStarted() const;
  size_t Threads() const;
  size_t Waiting() const;

 private:
  struct Worker {
    std::thread thread;
    bool ended = false;
  };
  void Post(std::function<void()> task);
  void Work(Worker* self, std::function<void()> first);

  const std::chrono::milliseconds idle_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;  // handed to threads that wait for work
  std::list<Worker> workers_;
  size_t waiting_ = 0;  // threads waiting for work
  size_t started_ = 0;
  bool stopping_ = false;
};

}  // namespace win
