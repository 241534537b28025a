#include "platform/win/CachedThreadPool.h"

#include <algorithm>

#include "platform/win/Thread.h"

namespace win {

CachedThreadPool::CachedThreadPool(std::chrono::milliseconds idle) : idle_(idle) {}

CachedThreadPool::~CachedThreadPool() {
  std::list<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);  // the nodes stay where they are: the threads keep their own
  }
  cv_.notify_all();
  for (Worker& w : workers) w.thread.join();
}

size_t CachedThreadPool::ThreadsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

size_t CachedThreadPool::Threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.ended; }));
}

size_t CachedThreadPool::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

void CachedThreadPool::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Threads that ended have left the lock behind them: joining them takes no time.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    it->thread.join();
    it = workers_.erase(it);
  }
  if (waiting_ > tasks_.size()) {
    tasks_.push_back(std::move(task));
    cv_.notify_one();
    return;
  }
  ++started_;
  Worker& w = workers_.emplace_back();
  w.thread = StartThread([this, self = &w, first = std::move(task)]() mutable { Work(self, std::move(first)); });
}

void CachedThreadPool::Work(Worker* self, std::function<void()> first) {
  std::function<void()> task = std::move(first);
  for (;;) {
    task();
    task = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    cv_.wait_for(lock, idle_, [this] { return stopping_ || !tasks_.empty(); });
    --waiting_;
    // A task handed over is run even while the pool stops: its caller waits for it.
    if (tasks_.empty()) {
      self->ended = true;
      return;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
}

}  // namespace win
