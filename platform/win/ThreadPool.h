// n worker threads on one FIFO task queue. enqueue may be called from any thread; tasks
// run in the order queued (several at once). stop() runs the queued tasks to the end,
// joins the workers, and makes further enqueue calls throw
// std::runtime_error("enqueue on stopped ThreadPool"). StopWithin does the same but waits for
// the workers only so long, for a quit that a task stuck in a read must not hold. The
// destructor stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win/Thread.h"

namespace win {

class ThreadPool {
 public:
  explicit ThreadPool(size_t threads) {
    if (threads == 0) threads = 1;
    workers_.reserve(threads);
    running_ = threads;
    for (size_t i = 0; i < threads; ++i) workers_.push_back(StartThread([this] { WorkerLoop(); }));
  }
  ~ThreadPool() { stop(); }
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  template <class F, class... A>
  auto enqueue(F&& f, A&&... args) -> std::future<std::invoke_result_t<F, A...>> {
    using R = std::invoke_result_t<F, A...>;
    auto task = std::make_shared<std::packaged_task<R()>>(
        [fn = std::forward<F>(f), ... as = std::forward<A>(args)]() mutable -> R {
          return std::invoke(std::move(fn), std::move(as)...);
        });
    std::future<R> result = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) throw std::runtime_error("enqueue on stopped ThreadPool");
      tasks_.emplace([task] { (*task)(); });
    }
    cv_.notify_one();
    return result;
  }

  // Idempotent; must not be called from one of the pool's own tasks.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_all();
    Join();
  }

  // Stops as stop() does when the workers have ended within `patience`, and answers true. Else
  // answers false and leaves them running to the end of the queue; a later stop() or the
  // destructor waits for them.
  bool StopWithin(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
    if (!ended_.wait_for(lock, patience, [this] { return running_ == 0; })) return false;
    lock.unlock();
    Join();
    return true;
  }

  bool stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }

  // Tasks queued and not yet taken by a worker.
  size_t pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

  size_t size() const {
    std::lock_guard<std::mutex> lock(joinMutex_);
    return workers_.size();
  }

 private:
  void Join() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(joinMutex_);
      workers.swap(workers_);
    }
    for (auto& t : workers) {
      if (t.joinable()) t.join();
    }
  }

  void WorkerLoop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return stopped_ || !tasks_.empty(); });
        if (tasks_.empty()) {  // stopped and drained
          if (--running_ == 0) ended_.notify_all();
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop();
      }
      task();
    }
  }

  mutable std::mutex mutex_;
  mutable std::mutex joinMutex_;
  std::condition_variable cv_;
  std::condition_variable ended_;  // the last worker has left its loop
  size_t running_ = 0;             // workers still in their loop
  std::queue<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

}  // namespace win
