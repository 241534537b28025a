// The threads of the program. Every thread the program starts is started here, so that each
// has an alternate signal stack of its own: a stack overflow on any thread still runs the crash
// handler (signal stacks are per thread, and an overflowing thread has no stack left to run it
// on), which writes a dump and starts the report.
//
// StartThread and StartAsync behave as std::thread and std::async(std::launch::async) do; the
// function runs with a SignalStack for its whole run.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace win {

// Gives the calling thread an alternate signal stack for the object's life. A thread that has
// one already (the sanitizer gives every thread its own) keeps it and nothing is done.
class SignalStack {
 public:
  SignalStack();
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

  // Whether this object set the thread's stack (false when it had one, or none could be made).
  bool Installed() const { return memory_ != nullptr; }

 private:
  void* memory_ = nullptr;
  size_t size_ = 0;
};

template <class F, class... A>
std::thread StartThread(F&& f, A&&... args) {
  return std::thread([fn = std::forward<F>(f), ... as = std::forward<A>(args)]() mutable {
    SignalStack stack;
    std::invoke(std::move(fn), std::move(as)...);
  });
}

template <class F>
auto StartAsync(F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
  return std::async(std::launch::async, [fn = std::forward<F>(f)]() mutable {
    SignalStack stack;
    return std::invoke(std::move(fn));
  });
}

}  // namespace win
