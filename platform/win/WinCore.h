// Internal to platform/win: the window table and the per-thread queues shared by
// Message.cpp, Window.cpp and Input.cpp.
//
// Locking: Core().lock (a sharded reader-writer lock) guards the window table and every field of Window.
// ThreadQueue::mutex guards that queue's fields. Order: Core().lock before a queue mutex.
// No lock is held while a window procedure, timer procedure or backend hook runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Ime.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

namespace win::detail {

struct ThreadQueue;

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  // 0 queued, 1 running, 2 abandoned by a sender that timed out.
  std::atomic<int> state{0};
  std::shared_ptr<ThreadQueue> sender;
  bool done = false;  // guarded by sender->mutex
};

struct Timer {
  uintptr_t hwnd = 0;
  UINT_PTR id = 0;
  UINT elapse = 0;
  uint64_t due = 0;
  std::shared_ptr<TIMERPROC> proc;
  UINT tolerance = 0;  // > 0: a coalescable timer, due on multiples of this on the process clock
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> alive{true};
  // Posted messages. Posters append under the mutex; the owner thread swaps the whole
  // vector into 'local' at once, so the drain locks once per batch, not per message, and
  // both vectors keep their capacity (no allocation once warm).
  std::vector<MSG> posted;
  // Owner thread only, no lock: messages taken over, older than everything in 'posted';
  // the next one is local[localHead].
  std::vector<MSG> local;
  size_t localHead = 0;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::atomic<int> sentPending{0};  // size of 'sent', readable without the lock
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool paintDirty = false;  // an InvalidateRect happened since the last paint scan
  int waiters = 0;          // threads blocked on cv
  // Set while the owner waits inside the display backend's event loop instead of on cv.
  std::shared_ptr<WindowBackend> backendWait;
  UINT_PTR nextThreadTimerId = 0x7F00;
};

struct Window {
  uintptr_t id = 0;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::string className;
  std::string text;
  std::shared_ptr<WNDPROC> proc;
  struct Subclass {
    UINT_PTR id;
    std::shared_ptr<SUBCLASSPROC> proc;
  };
  std::vector<Subclass> subclasses;  // newest first
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR ctrlId = 0;
  uintptr_t parent = 0;  // WS_CHILD windows
  uintptr_t owner = 0;   // top-level windows
  bool messageOnly = false;
  std::vector<uintptr_t> children;  // top of Z-order first
  RECT rect;                        // parent client coordinates, or screen for top-level
  RECT restoreRect;
  SIZE minSize{};  // a top-level window is never made smaller (0: no limit)
  SIZE iconSize{};
  bool minimized = false;
  bool maximized = false;
  bool maximizedBeforeMinimize = false;  // a restore from minimised gives the maximised window back
  bool destroying = false;
  bool hasUpdate = false;
  bool updateErase = false;
  RECT update;
  uint64_t paintSerial = 0;
  DWORD trackFlags = 0;
  DWORD hoverTime = 400;
  uintptr_t lastActivePopup = 0;
  CANDIDATEFORM candidate;  // the input method's word list (Ime.h)
};

// A reader-writer lock whose readers do not share a cache line: each thread reads under
// its own shard, a writer takes every shard. Posting from many threads at once would
// otherwise spend its time bouncing one lock word between cores. Shared locking nests.
class ShardedSharedMutex {
 public:
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  static constexpr size_t kShards = 16;
  struct alignas(64) Shard {
    std::mutex mutex;
  };
  Shard shards_[kShards];
};

struct CoreState {
  ShardedSharedMutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<uintptr_t> topLevel;  // top of Z-order first; topmost windows lead
  uintptr_t focus = 0;
  uintptr_t active = 0;
  uintptr_t foreground = 0;
  uintptr_t capture = 0;
  uintptr_t tracked = 0;  // window that last received mouse input
  uintptr_t nextId = 0x10000;
};

CoreState& Core();

inline uintptr_t Id(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline HWND Handle(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// Callers hold Core().lock (shared or exclusive).
Window* FindLocked(HWND hwnd);
inline Window* FindLocked(uintptr_t id) { return FindLocked(Handle(id)); }

std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueForThread(DWORD threadId);

// Runs hwnd's subclass chain and window procedure on the calling thread.
LRESULT CallWindowChain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Wakes the owner thread of a queue (caller holds its mutex), wherever it waits.
inline void WakeLocked(ThreadQueue& q) {
  if (q.waiters > 0) q.cv.notify_all();
  if (q.backendWait) q.backendWait->WakeEventThread();
}
// Drops posted messages, timers and paints of a window (on destruction).
void PurgeWindowMessages(ThreadQueue& q, uintptr_t id);
// Removes the windows of a thread that ends (no messages are sent).
void ForgetThreadWindows(DWORD threadId);
// MSG::lPrivate: keyboard input queued for the window that has the keyboard when it is taken
// from the queue, not when it was read from the display. A key that moves the focus (a letter
// that opens a search box) then sends the keys read with it to the new focus, as they were meant.
inline constexpr DWORD kInputToFocus = 1;
// The window keyboard input goes to now: the focus, else the active window.
HWND KeyTarget();
// Queues keyboard input on target's thread, marked kInputToFocus.
BOOL PostInput(HWND target, UINT msg, WPARAM wParam, LPARAM lParam);
// Keeps the thread's synchronous key state (GetKeyState) in step with the input messages
// it takes from its queue.
void NoteRetrievedInput(const MSG& msg);
// Cursor position as last set by input or SetCursorPos (lock-free read).
POINT CursorPosNow();
// Visible with all its parents; caller holds Core().lock.
bool VisibleLocked(const Window* w);
// Name of a registered message id, empty when id is not one.
std::string RegisteredMessageName(UINT id);
// Called for every PostMessage(HWND_BROADCAST, registered message): the single-instance
// hand-over forwards it to the running copy.
void SetBroadcastForwarder(std::function<void(UINT, WPARAM, LPARAM)> forwarder);

}  // namespace win::detail
