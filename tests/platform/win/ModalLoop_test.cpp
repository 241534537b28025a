/*
 * Checks how message loops run their filters and how modal loops nest inside other loops. A loop
 * shows each fetched message to its filters first and dispatches it only if none of them consumes
 * it. RunModal ends through EndDialog, through the destruction of the dialog or through a quit.
 * Many tests queue their messages, often with a quit at the end, before they start the loop, so
 * the order of events is fixed in advance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using wintest::LogWindow;

namespace {

constexpr UINT WM_HTTP_RESPONSE = 11012;

// A filter that records what it saw and consumes the messages it is told to.
struct RecordingFilter : IMessageFilter {
  std::vector<UINT> seen;
  std::function<BOOL(MSG*)> consume = [](MSG*) { return FALSE; };
  BOOL PreTranslateMessage(MSG* msg) override {
    // The message is noted before it can be consumed, so Saw also reports messages that this
    // filter took.
    seen.push_back(msg->message);
    return consume(msg);
  }
  bool Saw(UINT m) const { return std::find(seen.begin(), seen.end(), m) != seen.end(); }
};

TEST(MessageFilters, NewestFilterIsAskedFirstAndAConsumedMessageStopsThere) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  std::vector<int> order;
  struct Tagged : IMessageFilter {
    Tagged(int t, std::vector<int>* o, BOOL c) : tag(t), order(o), consume(c) {}
    int tag;
    std::vector<int>* order;
    BOOL consume;
    BOOL PreTranslateMessage(MSG* m) override {
      // Other messages may pass through the loop too; leaving them out keeps the order list to the
      // one posted here.
      if (m->message != WM_USER) return FALSE;
      order->push_back(tag);
      return consume;
    }
  } first(1, &order, FALSE), second(2, &order, TRUE);
  MessageLoop loop;
  loop.AddMessageFilter(&first);
  loop.AddMessageFilter(&second);
  EXPECT_FALSE(loop.AddMessageFilter(&second)) << "added twice";
  PostMessage(w.hwnd, WM_USER, 0, 0);
  PostQuitMessage(0);
  loop.Run();
  // The second filter was added last, so it is asked first. It returns TRUE, and the first one is
  // not asked at all.
  EXPECT_EQ(order, (std::vector<int>{2}));
  EXPECT_EQ(w.Count(WM_USER), 0u) << "a consumed message must not be dispatched";
}

TEST(MessageFilters, AFilterMayRemoveItselfWhileRunning) {
  MessageLoop loop;
  struct SelfRemoving : IMessageFilter {
    MessageLoop* loop;
    int calls = 0;
    BOOL PreTranslateMessage(MSG*) override {
      ++calls;
      // The removal happens while the loop is still going through its filters. The other filter
      // must nevertheless be asked about the same message, and from the next message on this one
      // is left out.
      loop->RemoveMessageFilter(this);
      return FALSE;
    }
  } f;
  f.loop = &loop;
  RecordingFilter other;
  loop.AddMessageFilter(&other);
  loop.AddMessageFilter(&f);
  PostMessage(nullptr, WM_USER, 0, 0);
  PostMessage(nullptr, WM_USER + 1, 0, 0);
  PostQuitMessage(0);
  loop.Run();
  EXPECT_EQ(f.calls, 1);
  EXPECT_TRUE(other.Saw(WM_USER));
  EXPECT_TRUE(other.Saw(WM_USER + 1));
}

// The main window's loop and a dialog's modal loop each run their own filters only; a
// reply posted to the main window by a worker while the dialog is open is handled by the
// dialog's filter at once.
TEST(ModalLoop, NestedLoopsRunOnlyTheirOwnFiltersAndRepliesFlowDuringTheDialog) {
  LogWindow main, dialog, inner;
  ASSERT_TRUE(main.Create());
  RecordingFilter mainFilter, dialogFilter, innerFilter;
  MessageLoop mainLoop, dialogLoop, innerLoop;
  mainLoop.AddMessageFilter(&mainFilter);
  dialogLoop.AddMessageFilter(&dialogFilter);
  innerLoop.AddMessageFilter(&innerFilter);

  int repliesInDialog = 0;
  std::thread worker;
  dialogFilter.consume = [&](MSG* m) -> BOOL {
    if (m->message != WM_HTTP_RESPONSE) return FALSE;
    // Only the first reply opens the inner dialog. The second is taken by the inner loop's filter,
    // so this count stays at 1.
    if (++repliesInDialog == 1) {
      // Opens a second dialog from inside the first one's loop.
      EXPECT_TRUE(inner.Create(dialog.hwnd));
      // Posted before the inner loop starts, so that loop finds it waiting and its filter ends the
      // inner dialog with IDRETRY.
      PostMessage(main.hwnd, WM_HTTP_RESPONSE, 2, 0);
      EXPECT_EQ(innerLoop.RunModal(inner.hwnd), IDRETRY);
      // The outer dialog is ended only after the inner loop has returned, so the two loops finish
      // from the inside out.
      EndDialog(dialog.hwnd, IDOK);
    }
    return TRUE;
  };
  innerFilter.consume = [&](MSG* m) -> BOOL {
    if (m->message == WM_HTTP_RESPONSE) EndDialog(inner.hwnd, IDRETRY);
    return m->message == WM_HTTP_RESPONSE;
  };
  INT_PTR dialogResult = 0;
  // This handler stays on the stack for the whole life of the dialog: the main loop is still
  // dispatching WM_USER + 1 while the dialog's loop fetches the messages.
  main.handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_USER + 1) {
      EXPECT_TRUE(dialog.Create(main.hwnd));
      worker = std::thread([&] { PostMessage(main.hwnd, WM_HTTP_RESPONSE, 1, 0); });
      dialogResult = dialogLoop.RunModal(dialog.hwnd);
      EXPECT_TRUE(IsWindowEnabled(main.hwnd)) << "the owner is enabled again after the dialog";
      PostQuitMessage(0);
      return true;
    }
    // This message was queued before the main loop started but is fetched by the dialog's loop, so
    // it arrives while the owner is disabled.
    if (m == WM_USER + 2) {
      EXPECT_FALSE(IsWindowEnabled(main.hwnd)) << "the owner is disabled while modal";
    }
    return false;
  };
  PostMessage(main.hwnd, WM_USER + 1, 0, 0);
  PostMessage(main.hwnd, WM_USER + 2, 0, 0);
  mainLoop.Run();
  worker.join();

  EXPECT_EQ(dialogResult, IDOK);
  EXPECT_EQ(repliesInDialog, 1);
  EXPECT_FALSE(mainFilter.Saw(WM_HTTP_RESPONSE)) << "the main loop's filter saw a message taken during the dialog";
  EXPECT_TRUE(innerFilter.Saw(WM_HTTP_RESPONSE));
  EXPECT_EQ(main.Count(WM_HTTP_RESPONSE), 0u);
  EXPECT_TRUE(dialogFilter.Saw(WM_USER + 2)) << "messages for other windows flow through the dialog's loop";
  EXPECT_EQ(main.Count(WM_USER + 2), 1u);
}

TEST(ModalLoop, EndsWithCancelWhenTheDialogIsDestroyed) {
  LogWindow owner, dialog;
  ASSERT_TRUE(owner.Create());
  ASSERT_TRUE(dialog.Create(owner.hwnd));
  PostMessage(dialog.hwnd, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
  MessageLoop loop;
  EXPECT_EQ(loop.RunModal(dialog.hwnd), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
}

TEST(ModalLoop, QuitEndsTheDialogAndReachesTheOuterLoop) {
  LogWindow dialog;
  ASSERT_TRUE(dialog.Create());
  // The quit is already waiting when the dialog's loop starts. That loop ends with IDCANCEL, and
  // the exit code 5 must survive for the outer loop.
  PostQuitMessage(5);
  MessageLoop inner;
  EXPECT_EQ(inner.RunModal(dialog.hwnd), IDCANCEL);
  MessageLoop outer;
  EXPECT_EQ(outer.Run(), 5) << "the quit must be posted again for the outer loop";
}

TEST(ModalLoop, EndDialogFromASentMessageWakesTheLoop) {
  LogWindow dialog;
  dialog.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_COMMAND) EndDialog(h, static_cast<INT_PTR>(wp));
    return m == WM_COMMAND;
  };
  ASSERT_TRUE(dialog.Create());
  const HWND h = dialog.hwnd;
  // A sent message goes straight to the window procedure and is not handed to the loop as a
  // fetched message. The loop must notice by itself that EndDialog was called, or it would go on
  // sleeping.
  std::thread other([h] { SendMessage(h, WM_COMMAND, IDYES, 0); });
  MessageLoop loop;
  EXPECT_EQ(loop.RunModal(h), IDYES);
  other.join();
  EXPECT_FALSE(EndDialog(h, 1)) << "no loop runs for it any more";
}

TEST(ModalLoop, EnterIsSwallowedByADialogFilterButEscapeIsNot) {
  LogWindow dialog;
  std::vector<WPARAM> keys;
  dialog.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN) {
      keys.push_back(wp);
      if (wp == VK_ESCAPE) EndDialog(h, IDCANCEL);
    }
    return false;
  };
  ASSERT_TRUE(dialog.Create());
  struct SwallowEnter : IMessageFilter {
    BOOL PreTranslateMessage(MSG* m) override {
      // Both halves of the Enter key are consumed, so neither reaches the dialog. Escape passes,
      // and the handler above ends the loop with it.
      return (m->message == WM_KEYDOWN || m->message == WM_KEYUP) && m->wParam == VK_RETURN;
    }
  } filter;
  MessageLoop loop;
  loop.AddMessageFilter(&filter);
  SetFocus(dialog.hwnd);
  SendKeyInput(WM_KEYDOWN, VK_RETURN);
  SendKeyInput(WM_KEYUP, VK_RETURN);
  SendKeyInput(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(loop.RunModal(dialog.hwnd), IDCANCEL);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_ESCAPE}));
}

}  // namespace
