// The polite ends asked from outside reach the window as messages; one the process was started
// with ignored (nohup) stays ignored, and the handlers there were come back.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform/win/QuitSignals.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using wintest::LogWindow;

namespace {

// The disposition of a signal for a scope, put back after it.
class ScopedDisposition {
 public:
  ScopedDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction set {};
    set.sa_handler = handler;
    sigemptyset(&set.sa_mask);
    ::sigaction(signal, &set, &before_);
  }
  ~ScopedDisposition() { ::sigaction(signal_, &before_, nullptr); }
  ScopedDisposition(const ScopedDisposition&) = delete;
  ScopedDisposition& operator=(const ScopedDisposition&) = delete;

 private:
  int signal_;
  struct sigaction before_ {};
};

void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(QuitSignals, EachReachesTheWindowAndOneIgnoredAtStartStaysIgnored) {
  struct Case {
    const char* name;
    int signal;
    bool ignoredAtStart;
  };
  const Case cases[] = {
      {"SIGTERM: a session's end, a kill, a service manager's stop", SIGTERM, false},
      {"SIGHUP: a closed terminal", SIGHUP, false},
      {"SIGINT: Ctrl-C", SIGINT, false},
      {"SIGHUP, ignored at start as nohup does", SIGHUP, true},
  };
  const UINT msg = RegisterWindowMessage("QuitSignalsTest");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedDisposition term(SIGTERM, SIG_DFL), hup(SIGHUP, SIG_DFL), intr(SIGINT, SIG_DFL);
    const ScopedDisposition start(c.signal, c.ignoredAtStart ? SIG_IGN : SIG_DFL);
    std::vector<WPARAM> heard;
    LogWindow target;
    target.handler = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
      if (m == msg) heard.push_back(w);
      if (m == WM_TIMER) heard.push_back(0);  // the bound: nothing came
      return m == msg || m == WM_TIMER;
    };
    ASSERT_TRUE(target.Create());
    {
      QuitSignals signals;
      ASSERT_TRUE(signals.Start(target.hwnd, msg));
      QuitSignals another;
      EXPECT_FALSE(another.Start(target.hwnd, msg)) << "two holders of the process's signals";
      ::raise(c.signal);
      // An ignored one would come first: the pipe keeps the order.
      if (c.ignoredAtStart) ::raise(SIGTERM);
      SetTimer(target.hwnd, 1, 20000);
      MSG m;
      while (heard.empty() && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
      EXPECT_EQ(heard, std::vector<WPARAM>{static_cast<WPARAM>(c.ignoredAtStart ? SIGTERM : c.signal)});
    }
    EXPECT_EQ(HandlerOf(c.signal), c.ignoredAtStart ? SIG_IGN : SIG_DFL) << "the handler there was is not back";
  }
}

}  // namespace
