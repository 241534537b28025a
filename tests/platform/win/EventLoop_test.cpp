/*
 * Checks how an idle UI thread waits inside a backend that has its own event loop. The fixture
 * installs a fake backend that names the test's thread as its event thread, so GetMessage there
 * waits in WaitForEvents and a post ends the wait through WakeEventThread. The fake logs the
 * time-outs it is given, and the tests read that log under its mutex to see whether, and for how
 * long, the loop meant to wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using namespace std::chrono_literals;
using wintest::LogWindow;

namespace {

// A backend with an event loop of its own on one thread, like a toolkit's main context.
struct EventLoopBackend : HeadlessBackend {
  DWORD thread = 0;
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m and kept until a wait consumes it, so a wake that comes before the wait begins
  // still ends it at once.
  bool woken = false;
  std::vector<int> timeouts;
  std::function<void()> onEvent;  // an "event" handled during the wait

  DWORD EventThread() override { return thread; }
  void WaitForEvents(int timeoutMs) override {
    if (timeoutMs == 0) return;  // the turn the loop gives the display between messages; no wait
    std::function<void()> event;
    {
      std::lock_guard<std::mutex> lock(m);
      timeouts.push_back(timeoutMs);
      event = std::exchange(onEvent, nullptr);
    }
    // Called with the mutex released: an event that posts a message re-enters WakeEventThread,
    // which locks the same non-recursive mutex.
    if (event) event();
    std::unique_lock<std::mutex> lock(m);
    // A negative time-out means no limit, but is capped at 10 s so that a missed wake fails the 5
    // s check instead of hanging the test.
    cv.wait_for(lock, timeoutMs < 0 ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(timeoutMs),
                [&] { return woken; });
    woken = false;
  }
  void WakeEventThread() override {
    std::lock_guard<std::mutex> lock(m);
    woken = true;
    cv.notify_all();
  }
};

class EventLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<EventLoopBackend>();
    backend->thread = GetCurrentThreadId();
    SetWindowBackend(backend);
  }
  void TearDown() override { SetWindowBackend(nullptr); }
  std::shared_ptr<EventLoopBackend> backend;
};

TEST_F(EventLoop, AnIdleUiThreadRunsTheBackendsEventsAndAPostEndsTheWait) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  const HWND h = w.hwnd;
  std::thread poster([h] {
    // Lets GetMessage start waiting first; a message already queued could be returned with no
    // time-out logged.
    std::this_thread::sleep_for(30ms);
    PostMessage(h, WM_USER + 3, 0, 0);
  });
  const auto start = std::chrono::steady_clock::now();
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  poster.join();
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the post must wake the backend's wait";
  std::lock_guard<std::mutex> lock(backend->m);
  ASSERT_FALSE(backend->timeouts.empty());
  EXPECT_EQ(backend->timeouts.front(), -1) << "nothing due: wait without a time-out";
}

TEST_F(EventLoop, AnEventThatQueuesInputIsDeliveredAndTimersBoundTheWait) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  const HWND h = w.hwnd;
  SetTimer(h, 1, 5000);
  backend->onEvent = [h] { PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4)); };
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  std::lock_guard<std::mutex> lock(backend->m);
  // The event's own post sets woken, so this first wait ends early and no second one is needed.
  ASSERT_EQ(backend->timeouts.size(), 1u);
  EXPECT_GT(backend->timeouts[0], 0);
  EXPECT_LE(backend->timeouts[0], 5000);
}

TEST_F(EventLoop, OtherThreadsNeverEnterTheBackendsLoop) {
  std::atomic<DWORD> workerId{0};
  std::thread worker([&] {
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes its queue
    // Stored after the peek, so a nonzero id tells the test that the queue exists and can be
    // posted to.
    workerId = GetCurrentThreadId();
    GetMessage(&m, nullptr, 0, 0);  // waits on its own queue
  });
  while (!workerId) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(PostThreadMessage(workerId, WM_USER, 0, 0));
  worker.join();
  std::lock_guard<std::mutex> lock(backend->m);
  EXPECT_TRUE(backend->timeouts.empty());
}

}  // namespace
