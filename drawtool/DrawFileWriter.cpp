/*
 * Carries out file writes and removals on one background thread. Ask queues an operation or swaps
 * it in for an unbegun one on the same path; Run takes the front one and works on the disk with
 * the lock released. WaitFor and Flush sleep on done_, which Run signals after each operation. The
 * queue, current_ and the flags are shared between the threads under mutex_.
 */
#include "drawtool/DrawFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/FileUtil.h"
#include "platform/kit/SLogger.h"
#include "platform/win/Thread.h"

DrawFileWriter::~DrawFileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    held_ = false;
  }
  // The lock is released before the join, because Run must take it to drain the queue.
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DrawFileWriter::Write(const std::string& path, std::string text, const char* what) {
  Ask({path, std::move(text), what});
}

void DrawFileWriter::Remove(const std::string& path) { Ask({path, std::nullopt, ""}); }

void DrawFileWriter::Ask(Op op) {
  Op replaced;  // freed outside the lock: a drawing file may be megabytes
  {
    std::lock_guard lock(mutex_);
    auto same = std::find_if(queue_.begin(), queue_.end(), [&](const Op& o) { return o.path == op.path; });
    // The newcomer keeps the old place: with A and B queued, a new A still runs before B.
    if (same != queue_.end())
      replaced = std::exchange(*same, std::move(op));
    else
      queue_.push_back(std::move(op));
    if (!thread_.joinable()) thread_ = win::StartThread([this] { Run(); });
  }
  wake_.notify_one();
}

// The caller must hold mutex_.
bool DrawFileWriter::Pending(const std::string& path) const {
  return current_ == path || std::any_of(queue_.begin(), queue_.end(), [&](const Op& o) { return o.path == path; });
}

void DrawFileWriter::WaitFor(const std::string& path) {
  std::unique_lock lock(mutex_);
  if (!Pending(path)) return;
  // Under a hold this lets the queue run from its front, so operations ahead of this path run too.
  ++waiting_;
  wake_.notify_one();
  done_.wait(lock, [&] { return !Pending(path); });
  --waiting_;
}

void DrawFileWriter::Flush() {
  std::unique_lock lock(mutex_);
  held_ = false;
  wake_.notify_one();
  done_.wait(lock, [&] { return queue_.empty() && !current_; });
}

void DrawFileWriter::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void DrawFileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (!queue_.empty() && (!held_ || waiting_ > 0)); });
    if (queue_.empty()) return;  // the end, and nothing left to write
    Op op = std::move(queue_.front());
    queue_.pop_front();
    // Set before the lock is released, so that a path already off the queue still counts as
    // pending while its file is being written.
    current_ = op.path;
    lock.unlock();
    if (!op.text) {
      std::remove(op.path.c_str());
    } else if (!SaveStringToFile(op.path, *op.text)) {
      KIT_LOG(kit::LogLevel::Warn, "drawtool", std::string(op.what) + " not written: " + op.path);
    }
    // Frees the text before the lock is taken again.
    op = Op();
    lock.lock();
    current_.reset();
    done_.notify_all();
  }
}
