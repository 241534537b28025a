#include "platform/win/Thread.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace win {

namespace {

// Room for the crash handler: the dump's formatting, the unwinder and the reporter's start.
constexpr size_t kSignalStackBytes = 64 * 1024;

}  // namespace

SignalStack::SignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const long least = ::sysconf(_SC_SIGSTKSZ);
  const size_t usable = std::max(kSignalStackBytes, least > 0 ? static_cast<size_t>(least) : size_t{0});
  const size_t size = (usable + page - 1) / page * page + page;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  // A guard page below: a handler that runs out of room faults instead of writing over memory.
  ::mprotect(memory, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = size - page;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  memory_ = memory;
  size_ = size;
}

SignalStack::~SignalStack() {
  if (!memory_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(memory_, size_);
}

}  // namespace win
