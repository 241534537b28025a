#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

// A window that records the messages its procedure sees.
struct Recorder {
  std::vector<MSG> seen;
  HWND hwnd = nullptr;
  HWND Create(HWND parent = nullptr, DWORD style = WS_POPUP) {
    hwnd = CreateWindowEx(0, "Recorder", "rec", style, 0, 0, 100, 50, parent,
                          [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                            if (m >= WM_USER) seen.push_back(MSG{h, m, w, l, 0, {}});
                            return DefWindowProc(h, m, w, l);
                          });
    return hwnd;
  }
};

TEST(MessageQueue, PostedMessagesArriveInOrder) {
  Recorder r;
  ASSERT_TRUE(r.Create());
  for (UINT i = 0; i < 100; ++i) ASSERT_TRUE(PostMessage(r.hwnd, WM_USER + 1, i, -static_cast<LPARAM>(i)));
  PumpPendingMessages();
  ASSERT_EQ(r.seen.size(), 100u);
  for (UINT i = 0; i < 100; ++i) {
    EXPECT_EQ(r.seen[i].wParam, i);
    EXPECT_EQ(r.seen[i].lParam, -static_cast<LPARAM>(i));
  }
  DestroyWindow(r.hwnd);
}

TEST(MessageQueue, PostToDestroyedWindowFailsAndQueuedMessagesAreDropped) {
  Recorder r;
  ASSERT_TRUE(r.Create());
  ASSERT_TRUE(PostMessage(r.hwnd, WM_USER, 1, 0));
  ASSERT_TRUE(DestroyWindow(r.hwnd));
  EXPECT_FALSE(IsWindow(r.hwnd));
  EXPECT_FALSE(PostMessage(r.hwnd, WM_USER, 2, 0)) << "a gone handle must refuse the post";
  PumpPendingMessages();
  EXPECT_TRUE(r.seen.empty());
}

TEST(MessageQueue, SendMessageAcrossThreadsRunsOnOwnerThread) {
  std::promise<HWND> created;
  std::atomic<DWORD> ownerThread{0};
  std::atomic<DWORD> handlerThread{0};
  std::thread ui([&] {
    ownerThread = GetCurrentThreadId();
    HWND h = CreateWindowEx(0, "T", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                            [&](HWND hh, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                              if (m == WM_USER + 5) {
                                handlerThread = GetCurrentThreadId();
                                return static_cast<LRESULT>(w * 2);
                              }
                              if (m == WM_DESTROY) PostQuitMessage(0);
                              return DefWindowProc(hh, m, w, l);
                            });
    created.set_value(h);
    MessageLoop loop;
    loop.Run();
  });
  HWND h = created.get_future().get();
  EXPECT_EQ(SendMessage(h, WM_USER + 5, 21, 0), 42);
  EXPECT_EQ(handlerThread.load(), ownerThread.load());
  PostMessage(h, WM_CLOSE, 0, 0);
  ui.join();
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
