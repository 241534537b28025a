// The drawing store's file writer: one thread of its own writes and removes the store's files
// in the order they were asked, so that the user-interface thread never waits for the disk. A
// write is whole: a temporary, flushed to the disk, renamed over the old file.
//
// Threads: the owner (the store, on the user-interface thread) asks and waits; the writer's
// thread touches only files and the log, never a window. An operation asked for a path whose
// earlier one has not begun takes its place: only the newest state of a path reaches the disk,
// and never an older one after it. A path is whole when asked for (a later sign-in's folder
// changes nothing queued). The destructor carries out what is queued and joins the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class DrawFileWriter {
 public:
  DrawFileWriter() = default;
  ~DrawFileWriter();
  DrawFileWriter(const DrawFileWriter&) = delete;
  DrawFileWriter& operator=(const DrawFileWriter&) = delete;

  // A failed write is logged as "<what> not written: <path>" (`what` is a literal).
  void Write(const std::string& path, std::string text, const char* what);
  void Remove(const std::string& path);
  // Returns once nothing is queued or under way for the path.
  void WaitFor(const std::string& path);
  // Returns once every operation asked so far is on the disk.
  void Flush();
  // Tests: no operation begins until the next Flush, except those a WaitFor needs.
  void Hold();

 private:
  struct Op {
    std::string path;
    std::optional<std::string> text;  // none: remove the file
    const char* what = "";
  };

  void Ask(Op op);
  void Run();
  bool Pending(const std::string& path) const;

  std::mutex mutex_;
  std::condition_variable wake_;  // the thread: work, or the end
  std::condition_variable done_;  // waiters: an operation finished
  std::deque<Op> queue_;
  std::optional<std::string> current_;  // the path under way
  bool held_ = false;
  int waiting_ = 0;  // callers of WaitFor; a hold lets the queue run while one waits
  bool stopping_ = false;
  std::thread thread_;  // started at the first operation
};
