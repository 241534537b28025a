// One request of a repeating poll out at a time. A poll that finds its last request unanswered
// skips its turn: with a server slower than the period (a slow link, replies that time out),
// every turn would otherwise queue one more request behind the unanswered ones, and the queue
// and its memory would grow for as long as the program runs.
//
// Take gives a ticket that the request's callbacks (or its task) hold; the poll is free again
// once every copy of the ticket is gone: the callbacks have run, or the request was dropped
// unsent (refused while signed out, its owner gone). Reset frees the poll at once, for a new
// sign-in that must not wait for what the previous one asked.
//
// Threads: Take and Reset on the owner's thread; tickets may be released on any thread.
#pragma once

#include <memory>

namespace nbase {

class PollGate {
 public:
  using Ticket = std::shared_ptr<const void>;

  // A ticket for a new request, or null while the last one is out.
  Ticket Take() {
    if (!out_.expired()) return nullptr;
    auto ticket = std::make_shared<const char>('\0');
    out_ = ticket;
    return ticket;
  }
  bool Busy() const { return !out_.expired(); }
  void Reset() { out_.reset(); }

 private:
  std::weak_ptr<const void> out_;
};

}  // namespace nbase
