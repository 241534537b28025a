/*
 * Exercises posting, sending, fetching, broadcasting and key translation on message queues, within
 * one thread and across several. A posted message waits until the thread that owns the window
 * fetches it, so these tests run a loop or a pump before they check. A sent message is answered by
 * the window procedure on the owner's thread before the call returns, unless it times out or that
 * thread ends. LogWindow handlers run on the test's own thread and can use plain variables; state
 * shared with another thread is atomic or passed through a promise.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/platform/win/TestWindows.h"
#include "tests/support/WaitLimit.h"

using namespace win;
using wintest::LogWindow;

namespace {

// A UI thread owning one window; runs a plain message loop until the window is destroyed.
class UiThread {
 public:
  // Returns only once the new thread has created its window, so hwnd() and threadId() are usable
  // straight away. The procedure is captured by value because the thread goes on using it after
  // the constructor's argument is gone.
  explicit UiThread(WNDPROC proc) {
    std::promise<HWND> created;
    // The thread starts in the constructor body, after the members declared below it have their
    // initial values. Started from the initializer list, it could store its id and then have the
    // initial 0 written over it.
    thread_ = std::thread([&, proc] {
      threadId_ = GetCurrentThreadId();
      HWND h = CreateWindowEx(0, "Ui", "ui", WS_POPUP, 0, 0, 10, 10, nullptr,
                              [proc](HWND hh, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                                // The quit is posted before the test's procedure sees WM_DESTROY,
                                // so the loop ends whatever that procedure does with the message.
                                if (m == WM_DESTROY) PostQuitMessage(0);
                                return proc ? proc(hh, m, w, l) : DefWindowProc(hh, m, w, l);
                              });
      created.set_value(h);
      MessageLoop loop;
      loop.Run();
    });
    hwnd_ = created.get_future().get();
  }
  // The posted close makes DefWindowProc destroy the window, the destruction posts the quit, and
  // the thread can then be joined. A procedure that kept WM_CLOSE to itself would leave the join
  // waiting.
  ~UiThread() {
    PostMessage(hwnd_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  std::atomic<DWORD> threadId_{0};
};

TEST(PostMessage, KeepsEachSendersOrderAndLosesNothingUnderLoad) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  // Holds, for each sender, the number its next message must carry. Sender t posts 0 to 19999 in
  // order, so both a gap and a swap show up as a mismatch.
  std::vector<int> next(kThreads, 0);
  int received = 0;
  bool inOrder = true;
  LogWindow w;
  w.handler = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
    if (m != WM_USER + 1) return false;
    const int sender = static_cast<int>(wp);
    if (lp != next[sender]) inOrder = false;
    next[sender] = static_cast<int>(lp) + 1;
    // The loop is told to quit only by message number 80000 (4 * 20000), so a lost message would
    // keep it running.
    if (++received == kThreads * kPerThread) PostQuitMessage(0);
    return true;
  };
  ASSERT_TRUE(w.Create());
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(PostMessage(w.hwnd, WM_USER + 1, t, i));
    });
  }
  // The loop runs while the producers are still posting, so adding to the queue and taking from it
  // overlap.
  MessageLoop loop;
  loop.Run();
  for (auto& p : producers) p.join();
  EXPECT_EQ(received, kThreads * kPerThread);
  EXPECT_TRUE(inOrder) << "messages of one sender were reordered";
}

TEST(PostMessage, FailsForAGoneHandleAndDropsWhatWasQueuedForIt) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  ASSERT_TRUE(PostMessage(w.hwnd, WM_USER, 1, 0));
  const HWND gone = w.hwnd;
  ASSERT_TRUE(DestroyWindow(gone));
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(PostMessage(gone, WM_USER, 2, 0)) << "the caller must learn to free its heap parameter";
  // Clears what was logged up to the destruction, so the count below covers only what the pump
  // delivers.
  w.log.clear();
  PumpPendingMessages();
  EXPECT_EQ(w.Count(WM_USER), 0u);
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0) == FALSE);  // thread queue still works
  // Takes the thread message out again so that it is not left for the next test on this thread.
  PumpPendingMessages();
}

TEST(PostMessage, FromWorkerWhileWindowIsDestroyedNeverReachesAStaleHandle) {
  // Posting races with destruction: each post either fails or arrives before WM_DESTROY.
  for (int round = 0; round < 20; ++round) {
    LogWindow w;
    bool destroyed = false;
    int afterDestroy = 0;
    w.handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
      if (m == WM_DESTROY) destroyed = true;
      if (m == WM_USER && destroyed) ++afterDestroy;
      return false;
    };
    ASSERT_TRUE(w.Create());
    std::atomic<bool> stop{false};
    // The worker only posts. The handler runs on the test's thread, which is why its flag and
    // counter need no locking.
    std::thread worker([&] {
      while (!stop) PostMessage(w.hwnd, WM_USER, 0, 0);
    });
    PumpPendingMessages();
    DestroyWindow(w.hwnd);
    // The worker is stopped only after the window is gone, so its posts can fall before, during
    // and after the destruction. The pump after the join would bring out anything still queued for
    // the old handle.
    stop = true;
    worker.join();
    PumpPendingMessages();
    EXPECT_EQ(afterDestroy, 0);
  }
}

TEST(SendMessage, SameThreadCallsTheProcedureDirectly) {
  LogWindow w;
  w.handler = [](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_USER) return false;
    *r = static_cast<LRESULT>(wp) + 1;
    return true;
  };
  ASSERT_TRUE(w.Create());
  EXPECT_EQ(SendMessage(w.hwnd, WM_USER, 41, 0), 42);
  EXPECT_EQ(SendMessage(reinterpret_cast<HWND>(0x12345670), WM_USER, 41, 0), 0) << "not a window";
}

TEST(SendMessage, AnotherThreadsWindowAnswersOnItsOwnThread) {
  std::atomic<DWORD> handledOn{0};
  UiThread ui([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 5) {
      handledOn = GetCurrentThreadId();
      return static_cast<LRESULT>(wp * 2);
    }
    return DefWindowProc(h, m, wp, lp);
  });
  EXPECT_EQ(SendMessage(ui.hwnd(), WM_USER + 5, 21, 0), 42);
  EXPECT_EQ(handledOn.load(), ui.threadId());
  EXPECT_NE(handledOn.load(), GetCurrentThreadId());
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  LogWindow mine;
  mine.handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 7) return false;
    *r = 7;
    return true;
  };
  ASSERT_TRUE(mine.Create());
  const HWND back = mine.hwnd;
  // The other thread, while handling our send, sends back to us.
  UiThread ui([back](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 6) return SendMessage(back, WM_USER + 7, 0, 0) * 10;
    return DefWindowProc(h, m, wp, lp);
  });
  // This thread must answer the WM_USER + 7 sent back to it while it is itself waiting for an
  // answer. The 7 it returns is multiplied by 10 on the other thread, which makes 70.
  EXPECT_EQ(SendMessage(ui.hwnd(), WM_USER + 6, 0, 0), 70);
}

TEST(SendMessage, TimesOutOnABusyThreadWithoutRunningTheMessageLate) {
  std::atomic<bool> release{false};
  std::atomic<bool> stuck{false};
  std::atomic<int> ranLate{0};
  UiThread ui([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 1) {
      stuck = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    if (m == WM_USER + 2) ++ranLate;
    return DefWindowProc(h, m, wp, lp);
  });
  // This message holds the other thread inside its handler. Waiting for the flag makes sure that
  // thread is busy before the timed send starts.
  PostMessage(ui.hwnd(), WM_USER + 1, 0, 0);
  while (!stuck) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  LRESULT r = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendMessageTimeout(ui.hwnd(), WM_USER + 2, 0, 0, 100, &r));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  release = true;
  // This send returns only once the other thread is handling messages again, which gives a wrongly
  // kept WM_USER + 2 its chance to run before the count is read.
  SendMessage(ui.hwnd(), WM_NULL, 0, 0);  // the thread is free again
  EXPECT_EQ(ranLate.load(), 0) << "a cancelled send must not run once the thread frees up";
}

TEST(SendMessage, ReturnsWhenTheTargetThreadEnds) {
  std::promise<HWND> created;
  std::promise<void> release;
  std::thread ui([&] {
    HWND h = CreateWindowEx(0, "T", "", WS_POPUP, 0, 0, 1, 1, nullptr, {});
    created.set_value(h);
    release.get_future().wait();  // never pumps: the thread just ends
  });
  const HWND h = created.get_future().get();
  auto answer = std::async(std::launch::async, [h] { return SendMessage(h, WM_USER, 0, 0); });
  // Gives the sender time to start waiting while the target thread is still alive.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  ui.join();
  ASSERT_EQ(answer.wait_for(dravik_test::WaitLimit()), std::future_status::ready)
      << "a sender must not wait forever on a thread that is gone";
  EXPECT_EQ(answer.get(), 0);
  EXPECT_FALSE(IsWindow(h));
}

TEST(GetMessage, QuitComesAfterPostedMessagesAndPeekCanLeaveThemQueued) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  // The quit is posted first but must come out last, after both user messages.
  PostQuitMessage(3);
  PostMessage(w.hwnd, WM_USER + 1, 0, 0);
  PostMessage(w.hwnd, WM_USER + 2, 0, 0);
  MSG m;
  // PM_NOREMOVE leaves the message in the queue, so it is fetched again below, in its proper place
  // behind WM_USER + 1.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u) << "range filter";
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // GetMessage returns FALSE for WM_QUIT and puts the exit code in wParam. The peek at the end
  // shows that a quit is delivered once.
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(GetMessage, BlocksUntilAnotherThreadPosts) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  const HWND h = w.hwnd;
  std::thread poster([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(h, WM_USER + 9, 9, 0);
  });
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 9u);
  EXPECT_EQ(m.hwnd, h);
  poster.join();
}

// Each post comes as the owner goes back to sleep (the poster waits for the answer to the last
// one): a wake-up given in the gap between the owner's look at its queue and its sleep would be
// lost, and the loop would sleep until the guard timer.
TEST(GetMessage, APostWakesTheOwnerEveryTimeItGoesToSleep) {
  constexpr int kRounds = 3000;
  constexpr UINT_PTR kGuard = 7;
  LogWindow w;
  ASSERT_TRUE(w.Create());
  const HWND h = w.hwnd;
  std::atomic<int> answered{0};
  // If a wake-up is lost, the 60-second timer ends the sleep, and the test reports a stall instead
  // of hanging.
  SetTimer(h, kGuard, 60000);
  std::thread poster([&] {
    // After post i the thread waits until the answer count has passed i. Only one post is
    // therefore under way at a time, and the owner finds its queue empty between rounds.
    for (int i = 0; i < kRounds; ++i) {
      if (!PostMessage(h, WM_USER + 3, static_cast<WPARAM>(i), 0)) return;
      while (answered.load() <= i) answered.wait(i);
    }
  });
  MSG m;
  int received = 0;
  bool stalled = false;
  while (received < kRounds && !stalled && GetMessage(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER && m.wParam == kGuard) {
      stalled = true;
    } else if (m.message == WM_USER + 3) {
      ++received;
      answered.store(received);
      answered.notify_one();
    }
  }
  KillTimer(h, kGuard);
  if (stalled) {
    // After a stall the poster may still be waiting. The count kRounds is above every i, so it
    // stops waiting and the join can return.
    answered.store(kRounds);
    answered.notify_one();
  }
  poster.join();
  EXPECT_FALSE(stalled) << "the owner slept through a post after " << received << " rounds";
  EXPECT_EQ(received, kRounds);
}

TEST(RegisterWindowMessage, SameNameSameIdInAnyCaseAndThread) {
  const UINT a = RegisterWindowMessage("ZumvelAppMsg");
  // Registered messages take ids from 0xC000 to 0xFFFF, clear of the WM_USER numbers used in these
  // tests.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage("zumvelappmsg"), a);
  EXPECT_NE(RegisterWindowMessage("WM_UA_EXIT"), a);
  EXPECT_EQ(std::async(std::launch::async, [] { return RegisterWindowMessage("ZumvelAppMsg"); }).get(), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(Broadcast, ReachesTopLevelWindowsOnly) {
  const UINT msg = RegisterWindowMessage("TaskbarCreated");
  LogWindow a, b, child, messageOnly;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create(a.hwnd));  // owned pop-up: still top-level
  ASSERT_TRUE(child.Create(a.hwnd, WS_CHILD));
  ASSERT_TRUE(messageOnly.Create(HWND_MESSAGE, 0));
  ASSERT_TRUE(PostMessage(HWND_BROADCAST, msg, 1, 2));
  PumpPendingMessages();
  EXPECT_EQ(a.Count(msg), 1u);
  EXPECT_EQ(b.Count(msg), 1u);
  EXPECT_EQ(child.Count(msg), 0u);
  EXPECT_EQ(messageOnly.Count(msg), 0u);
  // A sent broadcast needs no pump: it adds one at once to the one that was posted, which makes 2.
  SendMessage(HWND_BROADCAST, msg, 0, 0);
  EXPECT_EQ(a.Count(msg), 2u);
}

TEST(TranslateMessage, KeyDownOfACharacterKeyQueuesItsCharNext) {
  LogWindow w;
  std::vector<WPARAM> chars;
  w.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_CHAR) chars.push_back(wp);
    return false;
  };
  ASSERT_TRUE(w.Create());
  SetFocus(w.hwnd);
  SendKeyInput(WM_KEYDOWN, 'A');
  SendKeyInput(WM_KEYUP, 'A');
  // Shift is pressed and released before anything is pumped. The 'B' comes out as a capital only
  // if the key state is followed message by message rather than read as it stands after the last
  // input.
  SendKeyInput(WM_KEYDOWN, VK_SHIFT);
  SendKeyInput(WM_KEYDOWN, 'B');
  SendKeyInput(WM_KEYUP, 'B');
  SendKeyInput(WM_KEYUP, VK_SHIFT);
  SendKeyInput(WM_KEYDOWN, VK_RETURN);
  SendKeyInput(WM_KEYDOWN, VK_UP);  // no character
  PumpPendingMessages();
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'B', '\r'}));
}

}  // namespace
