// Per-thread message queues, posting and sending, timers, registered messages, message
// filters and (nested, modal) message loops.
//
// Every window belongs to the thread that created it; its messages are retrieved and
// dispatched on that thread. PostMessage and PostThreadMessage may be called from any
// thread. SendMessage to a window of another thread delivers the message on the owner's
// thread and waits; while waiting, the sender still answers messages sent to it, so two
// threads sending to each other do not deadlock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace win {

using TIMERPROC = std::function<void(HWND, UINT /*WM_TIMER*/, UINT_PTR /*id*/, DWORD /*tick*/)>;

// Thread id as used by PostThreadMessage; never 0 for a live thread.
DWORD GetCurrentThreadId();
// Owner thread of a window, 0 when the handle is not a window.
DWORD GetWindowThreadId(HWND hwnd);

// Queues a message for hwnd's thread. False for a window that no longer exists (nothing is
// queued, so no heap parameter is lost silently: the caller frees it). HWND_BROADCAST posts
// to every top-level window. A null hwnd posts to the calling thread's queue.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);

// Calls hwnd's window procedure (through its subclass chain) and returns its result; 0 when
// hwnd is not a window or its thread ended before answering. HWND_BROADCAST sends to every
// top-level window one after the other and returns 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage, but gives up after timeoutMs of the process clock. False on time-out or
// when hwnd is not a window; *result is set on success.
BOOL SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                        LRESULT* result);
// True while the current window procedure call came from SendMessage of another thread.
BOOL InSendMessage();

// Waits for a message of the calling thread (posted message, sent messages are handled
// while waiting, due timer, pending paint). Returns 0 for WM_QUIT, otherwise nonzero.
// hwnd / range filter as on Windows (0, 0 = all messages).
BOOL GetMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);
// Non-blocking; PM_REMOVE takes the message out of the queue.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);
// Blocks until a message arrives for this thread.
BOOL WaitMessage();
// WM_KEYDOWN of a character key queues the WM_CHAR that follows it.
BOOL TranslateMessage(const MSG* msg);
// Runs the window procedure (or the timer procedure of WM_TIMER). Messages for windows
// destroyed since they were posted are dropped.
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_QUIT with the exit code to the calling thread.
void PostQuitMessage(int exitCode);

// Retrieves and dispatches (without filters) everything queued for the calling thread,
// including due timers and paints, and returns the number dispatched. WM_QUIT stays queued.
// For tests and test drivers: "pump until idle".
int PumpPendingMessages();

// The same name always answers the same id (0xC000..0xFFFF), in any thread; case-insensitive.
UINT RegisterWindowMessage(const std::string& name);

// Window timers: WM_TIMER (wParam = id, lParam = 0) arrives through hwnd's queue when the
// queue has nothing else; a timer that falls behind is not stacked (one WM_TIMER at a time).
// Setting an existing id re-arms it. With a null hwnd a new id is chosen and the message is
// posted to the calling thread. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = {});
// A timer that may come up to toleranceMs late so that it shares its wake-ups with others: its
// firings fall on multiples of toleranceMs of the process clock, so coalescable timers of the
// same tolerance that are due together fire in one wake-up of the thread. Its period holds: it
// fires again one period after it was due, not after it came (so a period that is a multiple
// of the tolerance stays on those multiples). Otherwise as SetTimer; a tolerance of 0 is SetTimer.
UINT_PTR SetCoalescableTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc, UINT toleranceMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Filters see each message the loop retrieves before it is dispatched; a filter that
// answers TRUE consumes the message.
class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

// A message loop with its own filter chain. The object may exist (and hold filters) before
// it runs; a loop runs on one thread at a time. Loops nest: a modal run inside a handler
// runs its own filters only, never those of the loops around it.
class MessageLoop {
 public:
  MessageLoop();
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The newest filter is asked first. Adding twice is ignored (FALSE); removal is safe from
  // inside a filter.
  BOOL AddMessageFilter(IMessageFilter* filter);
  BOOL RemoveMessageFilter(IMessageFilter* filter);

  // Runs the filters; TRUE = consumed.
  virtual BOOL PreTranslateMessage(MSG* msg);

  // Runs until WM_QUIT; returns its exit code.
  int Run();
  // Runs a modal loop for a dialog: the dialog's owner (and the owner's owners) are
  // disabled while it runs and re-enabled afterwards. Returns the EndDialog result. When the
  // dialog is destroyed without EndDialog, returns IDCANCEL; when WM_QUIT arrives, the quit
  // is posted again for the outer loop and the result is IDCANCEL.
  INT_PTR RunModal(HWND dialog);

  bool IsRunning() const;
  // The innermost running loop of the calling thread, or null.
  static MessageLoop* Current();

 private:
  friend BOOL EndDialog(HWND, INT_PTR);
  struct State;
  State* state_;
};

// Ends the modal loop running for dialog (found on the calling thread's nested loops) with
// result. FALSE when no modal loop runs for it.
BOOL EndDialog(HWND dialog, INT_PTR result);

}  // namespace win
