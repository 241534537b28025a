/*
 * Runs a message queue per thread: posting, sending across threads, timers, retrieval, dispatch
 * and modal loops. A poster appends to the target's posted list under the queue's mutex; the
 * owning thread moves that batch into its local list and reads it there without the lock. Sent
 * messages wait in a list of their own, which the target serves while it retrieves or waits for a
 * send of its own, and the sender sleeps on its own queue until the result is in. Code that holds
 * both locks takes the window table's lock first and the queue's mutex second.
 */
#include "platform/win/Message.h"

#include <algorithm>
#include <cctype>

#include "platform/win/Clock.h"
#include "platform/win/WinCore.h"

namespace win {
namespace detail {

namespace {
std::atomic<size_t> gNextShard{0};
// Threads are dealt out over the shards in turn, so readers on different threads mostly lock
// different mutexes and do not slow each other.
thread_local size_t tShard = gNextShard.fetch_add(1) % 16;
// Counts this thread's nested shared holds. Only the outermost one touches the mutex, because
// taking it twice on one thread would hang.
thread_local int tSharedDepth = 0;
}  // namespace

// A writer takes every shard, which waits out all readers, and does so in index order so that two
// writers cannot deadlock. A thread that holds the shared lock must not call this: its own shard
// is already taken.
void ShardedSharedMutex::lock() {
  for (auto& s : shards_) s.mutex.lock();
}

void ShardedSharedMutex::unlock() {
  for (auto& s : shards_) s.mutex.unlock();
}

void ShardedSharedMutex::lock_shared() {
  if (tSharedDepth++ == 0) shards_[tShard % kShards].mutex.lock();
}

void ShardedSharedMutex::unlock_shared() {
  if (--tSharedDepth == 0) shards_[tShard % kShards].mutex.unlock();
}

CoreState& Core() {
  static CoreState* core = new CoreState;  // read by thread-exit cleanup, never destroyed
  return *core;
}

// The caller holds the table lock, shared or exclusive, and uses the pointer only while it does.
Window* FindLocked(HWND hwnd) {
  CoreState& c = Core();
  auto it = c.windows.find(Id(hwnd));
  return it == c.windows.end() ? nullptr : it->second.get();
}

// Visible means that the window and each of its ancestors have WS_VISIBLE; a parent id that is no
// longer in the table counts as hidden.
bool VisibleLocked(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

namespace {

std::atomic<DWORD> gNextThreadId{1};

// Moves what was posted into 'local', keeping the order. Owner thread, mutex held.
void TakePostedLocked(ThreadQueue& q) {
  // Once local is read to its end, a swap takes the whole batch without copying and gives posted
  // the emptied buffer to refill. Otherwise the batch goes behind the messages still unread.
  if (q.localHead == q.local.size()) {
    q.local.clear();
    q.localHead = 0;
    q.local.swap(q.posted);
  } else {
    q.local.insert(q.local.end(), q.posted.begin(), q.posted.end());
    q.posted.clear();
  }
}

thread_local DWORD tThreadId = 0;
thread_local int tInSend = 0;

struct QueueRegistry {
  std::mutex mutex;
  // Weak, so that the registry does not keep the queue of a finished thread alive.
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> byThread;
  bool clockListening = false;
};

QueueRegistry& Registry() {
  // Never destroyed, so threads that end late in the process's shutdown can still unregister their
  // queues.
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

// The manual clock moved: every waiting loop recomputes its due timers.
void NotifyAllQueues() {
  // The queues are collected first and woken after the registry's mutex is released, so the two
  // kinds of mutex are not held together here.
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    for (auto& [id, weak] : Registry().byThread) {
      if (auto q = weak.lock()) queues.push_back(std::move(q));
    }
  }
  for (auto& q : queues) {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->cv.notify_all();
    if (q->backendWait) q->backendWait->WakeEventThread();
  }
}

// The result is stored before done is set, so a sender that sees done under its mutex also sees
// the result. Holding that mutex also keeps the wake-up from falling between the sender's check
// and its sleep.
void CompleteSent(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  sm->result = result;
  std::lock_guard<std::mutex> lock(sm->sender->mutex);
  sm->done = true;
  sm->sender->cv.notify_all();
}

// Runs at thread exit, through QueueHolder. Clearing alive under the mutex makes later posts,
// sends and timers fail, so nothing joins the lists after they were emptied.
void ShutdownQueue(const std::shared_ptr<ThreadQueue>& q) {
  ForgetThreadWindows(q->threadId);
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->alive = false;
    pending.swap(q->sent);
    q->sentPending = 0;
    q->timers.clear();
    q->posted.clear();
  }
  q->local.clear();
  q->localHead = 0;
  // Senders waiting on this thread get 0 instead of waiting forever.
  for (auto& sm : pending) CompleteSent(sm, 0);
  std::lock_guard<std::mutex> lock(Registry().mutex);
  Registry().byThread.erase(q->threadId);
}

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) ShutdownQueue(queue);
  }
};
thread_local QueueHolder tQueue;

// The mutex is free while the window procedure runs, since that may post, send or start a nested
// loop. A message's state starts at 0; the receiver moves it to 1 to run it, a timed-out sender to
// 2 to cancel it, and the compare-exchange lets only one of them win.
int ProcessSentMessages(ThreadQueue& q) {
  int n = 0;
  while (q.sentPending.load(std::memory_order_acquire) > 0) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.sent.empty()) break;
      sm = std::move(q.sent.front());
      q.sent.pop_front();
      q.sentPending.fetch_sub(1, std::memory_order_release);
    }
    int expected = 0;
    if (!sm->state.compare_exchange_strong(expected, 1)) continue;  // sender gave up
    LRESULT result = 0;
    // The window may have been destroyed since the message was queued; the sender then gets 0.
    if (IsWindow(sm->hwnd)) {
      ++tInSend;
      result = CallWindowChain(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
      --tInSend;
    }
    CompleteSent(sm, result);
    ++n;
  }
  return n;
}

// Both bounds 0 mean no filter, so each message passes.
bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  return InRange(m.message, lo, hi);
}

// Called without the queue's mutex, because it takes the table lock. The window's update mark is
// left as it is, so the same paint is found again until painting or DispatchMessage clears it.
bool FindPaint(const ThreadQueue& q, HWND hwnd, MSG* out) {
  CoreState& c = Core();
  std::shared_lock<ShardedSharedMutex> lock(c.lock);
  for (auto& [id, w] : c.windows) {
    if (w->threadId != q.threadId || !w->hasUpdate || w->destroying) continue;
    if (hwnd && Id(hwnd) != id) continue;
    if (!VisibleLocked(w.get())) continue;
    *out = MSG{Handle(id), WM_PAINT, 0, 0, GetTickCount(), CursorPosNow()};
    return true;
  }
  return false;
}

// Up to the next multiple of step: 1960 with step 50 gives 2000, and 2000 stays 2000. Step 0 means
// no grid.
uint64_t RoundUp(uint64_t t, UINT step) { return step ? (t + step - 1) / step * step : t; }

// When a timer that fires now comes again. A plain one starts its period over, as on the
// platform; a coalescable one keeps its phase (one whole period after it was due, the periods it
// fell behind skipped), on its grid.
uint64_t NextDue(const Timer& t, uint64_t now) {
  // With due 1000, elapse 320 and now 1700, a plain timer comes again at 2020. With tolerance 50
  // it is 700 behind, which holds two whole periods, so the third is taken: 1000 + 3 * 320 = 1960,
  // rounded up to 2000. The minimum period set in SetCoalescableTimer keeps the division from a
  // zero elapse.
  if (!t.tolerance) return now + t.elapse;
  const uint64_t behind = now - t.due;
  return RoundUp(t.due + (behind / t.elapse + 1) * t.elapse, t.tolerance);
}

// Windows order: sent messages (handled here), posted messages, quit, paint, timers.
bool Retrieve(ThreadQueue& q, MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove, bool wait,
              bool quitVisible) {
  // The display is polled once per call; without this flag the loop would poll again on each round
  // and not get to paints and timers.
  bool displayPolled = false;
  for (;;) {
    ProcessSentMessages(q);
    for (size_t i = q.localHead; i < q.local.size(); ++i) {
      MSG& m = q.local[i];
      // Input marked by PostInput goes to the window KeyTarget names now rather than at posting
      // time, provided that window belongs to this thread. Clearing the mark settles the target at
      // first sight, even when the message is only peeked at.
      if ((m.lPrivate & kInputToFocus) && InRange(m.message, lo, hi)) {
        m.lPrivate &= ~kInputToFocus;
        const HWND target = KeyTarget();
        if (target && target != m.hwnd && GetWindowThreadId(target) == q.threadId) m.hwnd = target;
      }
      if (!Matches(m, hwnd, lo, hi)) continue;
      *out = q.local[i];
      if (remove) {
        // Taking the front message just moves the head; an erase is needed only when the filter
        // skipped earlier ones, which must stay in order.
        if (i == q.localHead) {
          ++q.localHead;
        } else {
          q.local.erase(q.local.begin() + static_cast<ptrdiff_t>(i));
        }
        NoteRetrievedInput(*out);
      }
      return true;
    }
    bool paintCheck = false;
    bool pollDisplay = false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (!q.sent.empty()) continue;
      if (!q.posted.empty()) {
        TakePostedLocked(q);
        continue;
      }
      // Quit is a flag, not a queued message, and is looked at only once posted is empty, so
      // messages posted before it come first. The window and range filters do not apply to it.
      if (q.quit && quitVisible) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), CursorPosNow()};
        if (remove) q.quit = false;
        return true;
      }
      if (!displayPolled) {
        pollDisplay = true;
      } else if (q.paintDirty && InRange(WM_PAINT, lo, hi)) {
        // Cleared before the search, which runs without this mutex, so a flag set again meanwhile
        // is not wiped out afterwards.
        q.paintDirty = false;
        paintCheck = true;
      }
    }
    if (pollDisplay) {
      // Display input comes before paints and timers, as on the platform: a timer or paint
      // that is always due would otherwise keep the display's events from ever running.
      displayPolled = true;
      if (auto backend = GetWindowBackend(); backend && backend->EventThread() == q.threadId) backend->WaitForEvents(0);
      continue;
    }
    if (paintCheck && FindPaint(q, hwnd, out)) {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.paintDirty = true;  // stays invalid until validated
      return true;
    }
    std::unique_lock<std::mutex> lock(q.mutex);
    const uint64_t now = ClockNowMs();
    uint64_t nextDue = UINT64_MAX;
    if (InRange(WM_TIMER, lo, hi)) {
      Timer* best = nullptr;
      // The timer longest overdue wins. Firing moves its due time past now, so a short timer
      // cannot starve the others.
      for (auto& t : q.timers) {
        if (hwnd && t.hwnd != Id(hwnd)) continue;
        if (t.due <= now && (!best || t.due < best->due)) best = &t;
        nextDue = std::min(nextDue, t.due);
      }
      if (best) {
        *out = MSG{Handle(best->hwnd), WM_TIMER, best->id, 0, static_cast<DWORD>(now), CursorPosNow()};
        if (remove) best->due = NextDue(*best, now);
        return true;
      }
    }
    if (!wait) return false;
    // The mutex was free since the checks above, so whatever arrived in between is caught here,
    // before going to sleep.
    if (!q.sent.empty() || !q.posted.empty() || q.paintDirty || (q.quit && quitVisible)) continue;
    if (auto backend = GetWindowBackend(); backend && backend->EventThread() == q.threadId) {
      // The display's events run here while nothing else is due.
      int timeout = -1;
      // Under a manual clock the wait has no time-out: real time says nothing about when the timer
      // is due, and NotifyAllQueues wakes the loop when the clock moves.
      if (nextDue != UINT64_MAX && !IsManualClock()) timeout = static_cast<int>(std::min<uint64_t>(nextDue - now, 1u << 30));
      // Published under the mutex, so posters know to wake the backend instead of the condition
      // variable. The backend has to remember a wake that comes between the unlock and its wait.
      q.backendWait = backend;
      lock.unlock();
      backend->WaitForEvents(timeout);
      lock.lock();
      q.backendWait.reset();
      continue;
    }
    // Posters notify only when this count is above zero, so it changes only under the mutex, which
    // the wait releases as it goes to sleep.
    ++q.waiters;
    if (nextDue != UINT64_MAX && !IsManualClock()) {
      q.cv.wait_for(lock, std::chrono::milliseconds(nextDue - now));
    } else {
      q.cv.wait(lock);  // the manual clock notifies every queue when it moves
    }
    --q.waiters;
  }
}

// The queue lock is held for a push_back only: spinning a little beats sleeping in the
// kernel when several threads post at once.
void LockBriefly(std::mutex& m) {
  for (int i = 0; i < 64; ++i) {
    if (m.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  m.lock();
}

bool PostToQueue(ThreadQueue& q, const MSG& m) {
  bool notify = false;
  std::shared_ptr<WindowBackend> backend;
  {
    // LockBriefly returns with the mutex held; adopt_lock only takes over its release.
    LockBriefly(q.mutex);
    std::lock_guard<std::mutex> lock(q.mutex, std::adopt_lock);
    if (!q.alive.load()) return false;
    q.posted.push_back(m);
    notify = q.waiters > 0;
    // The copied pointer keeps the backend alive for the wake-up below, after the owner may have
    // dropped its own reference.
    backend = q.backendWait;
  }
  // Woken once the lock is free: woken under it, the owner would wake only to sleep again on
  // the lock until the poster let go (two more switches a post, the more so on a busy core).
  // A waiter looks at the queue under the lock before it sleeps, so no post is missed.
  if (notify) q.cv.notify_all();
  if (backend) backend->WakeEventThread();
  return true;
}

struct Registered {
  std::mutex mutex;
  std::unordered_map<std::string, UINT> byName;
  std::unordered_map<UINT, std::string> byId;
  UINT next = 0xC000;
  std::function<void(UINT, WPARAM, LPARAM)> forwarder;
};

Registered& RegisteredMessages() {
  static Registered* r = new Registered;
  return *r;
}

// Ids are copied out so that the caller can send to each window without the table lock. A window
// that vanishes meanwhile is simply not found when its turn comes.
std::vector<uintptr_t> TopLevelSnapshot() {
  CoreState& c = Core();
  std::shared_lock<ShardedSharedMutex> lock(c.lock);
  std::vector<uintptr_t> out;
  for (uintptr_t id : c.topLevel) {
    Window* w = FindLocked(id);
    if (w && !w->messageOnly) out.push_back(id);
  }
  return out;
}

}  // namespace

// Creates the calling thread's queue on first use; its thread-local holder shuts it down when the
// thread ends.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!tQueue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = GetCurrentThreadId();
    bool listen = false;
    {
      std::lock_guard<std::mutex> lock(Registry().mutex);
      Registry().byThread[q->threadId] = q;
      listen = !Registry().clockListening;
      Registry().clockListening = true;
    }
    // Registered by the first queue of the process only, and outside the registry's mutex, which
    // the listener takes itself.
    if (listen) AddClockListener(&NotifyAllQueues);
    tQueue.queue = std::move(q);
  }
  return tQueue.queue;
}

std::shared_ptr<ThreadQueue> QueueForThread(DWORD threadId) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  auto it = Registry().byThread.find(threadId);
  return it == Registry().byThread.end() ? nullptr : it->second.lock();
}

void PurgeWindowMessages(ThreadQueue& q, uintptr_t id) {
  // Windows are destroyed on their own thread, which owns 'local'; anything missed here is
  // dropped by DispatchMessage.
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.threadId == GetCurrentThreadId()) {
    // Moving the posted messages over first lets one pass clear both lists. The pass starts at
    // localHead, as the entries before it were already taken.
    TakePostedLocked(q);
    q.local.erase(std::remove_if(q.local.begin() + static_cast<ptrdiff_t>(q.localHead), q.local.end(),
                                 [id](const MSG& m) { return Id(m.hwnd) == id; }),
                  q.local.end());
  } else {
    std::erase_if(q.posted, [id](const MSG& m) { return Id(m.hwnd) == id; });
  }
  std::erase_if(q.timers, [id](const Timer& t) { return t.hwnd == id; });
}

std::string RegisteredMessageName(UINT id) {
  Registered& r = RegisteredMessages();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byId.find(id);
  return it == r.byId.end() ? std::string() : it->second;
}

void SetBroadcastForwarder(std::function<void(UINT, WPARAM, LPARAM)> forwarder) {
  Registered& r = RegisteredMessages();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.forwarder = std::move(forwarder);
}

}  // namespace detail

using namespace detail;

DWORD GetCurrentThreadId() {
  // Ids are handed out from 1 on at first call and are not the system's thread ids; 0 marks a
  // thread that has none yet.
  if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1);
  return tThreadId;
}

DWORD GetWindowThreadId(HWND hwnd) {
  std::shared_lock<ShardedSharedMutex> lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w ? w->threadId : 0;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, msg, wParam, lParam, GetTickCount(), CursorPosNow()};
  if (hwnd == nullptr) return PostToQueue(*CurrentQueue(), m);
  if (hwnd == HWND_BROADCAST) {
    // Each window gets its own post, and one that refuses it does not stop the rest: the broadcast
    // returns TRUE regardless.
    for (uintptr_t id : TopLevelSnapshot()) PostMessage(Handle(id), msg, wParam, lParam);
    if (msg >= 0xC000) {
      std::function<void(UINT, WPARAM, LPARAM)> forward;
      {
        std::lock_guard<std::mutex> lock(RegisteredMessages().mutex);
        // Copied out so that the forwarder runs without the mutex and may itself register or look
        // up message names.
        forward = RegisteredMessages().forwarder;
      }
      if (forward) forward(msg, wParam, lParam);
    }
    return TRUE;
  }
  // The table lock is held until the message is queued, so DestroyWindow's purge (which
  // runs after the handle left the table) cannot miss it.
  std::shared_lock<ShardedSharedMutex> lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w || w->destroying) return FALSE;
  return PostToQueue(*w->queue, m);
}

BOOL detail::PostInput(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{target, msg, wParam, lParam, GetTickCount(), CursorPosNow()};
  // The mark lets Retrieve choose the target again when the message is taken.
  m.lPrivate = kInputToFocus;
  std::shared_lock<ShardedSharedMutex> lock(Core().lock);
  Window* w = FindLocked(target);
  if (!w || w->destroying) return FALSE;
  return PostToQueue(*w->queue, m);
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueForThread(threadId);
  if (!q) return FALSE;
  return PostToQueue(*q, MSG{nullptr, msg, wParam, lParam, GetTickCount(), CursorPosNow()});
}

namespace {

// Sends to a window of another thread and waits, answering messages sent to this thread
// meanwhile. deadline UINT64_MAX = no time-out.
bool SendCrossThread(const std::shared_ptr<ThreadQueue>& target, HWND hwnd, UINT msg,
                     WPARAM wParam, LPARAM lParam, uint64_t deadline, LRESULT* result) {
  auto self = CurrentQueue();
  // Shared by both threads: after a time-out the cancelled entry stays in the target's list until
  // the target skips it, when the sender's frame is long gone.
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->sender = self;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    // Checked under the mutex that ShutdownQueue holds when it clears alive, so a message is
    // either refused here or completed there with 0.
    if (!target->alive) return false;
    target->sent.push_back(sm);
    target->sentPending.fetch_add(1, std::memory_order_release);
    target->cv.notify_all();
    if (target->backendWait) target->backendWait->WakeEventThread();
  }
  std::unique_lock<std::mutex> lock(self->mutex);
  for (;;) {
    if (sm->done) {
      if (result) *result = sm->result;
      return true;
    }
    // Two threads that send to each other would hang if a waiting sender did not serve its own
    // queue. The mutex is released because ProcessSentMessages takes it.
    if (!self->sent.empty()) {
      lock.unlock();
      ProcessSentMessages(*self);
      lock.lock();
      continue;
    }
    if (deadline != UINT64_MAX && ClockNowMs() >= deadline) {
      int expected = 0;
      // Not started: cancelled. Already running: its parameters may point into our frame,
      // so we wait for it to finish rather than return under its feet.
      if (sm->state.compare_exchange_strong(expected, 2)) return false;
      // From here on the wait has no limit, so a call that started in time returns TRUE even when
      // it ends after the deadline.
      deadline = UINT64_MAX;
      continue;
    }
    ++self->waiters;
    if (deadline == UINT64_MAX) {
      self->cv.wait(lock);
    } else {
      const uint64_t now = ClockNowMs();
      // Waits in short slices, so the deadline is looked at again: 120 ms left gives about 50, 50
      // and 20 ms. A manual clock does not move with real time, hence the fixed 2 ms.
      const uint64_t slice = IsManualClock() ? 2 : std::min<uint64_t>(deadline > now ? deadline - now : 0, 50);
      self->cv.wait_for(lock, std::chrono::milliseconds(slice));
    }
    --self->waiters;
  }
}

bool SendImpl(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, uint64_t deadline, LRESULT* result) {
  std::shared_ptr<ThreadQueue> target;
  {
    std::shared_lock<ShardedSharedMutex> lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    if (w->threadId != GetCurrentThreadId()) target = w->queue;
  }
  // A window of the calling thread is called directly, past any messages already queued and
  // without regard to the deadline. The table lock is released by now, so the procedure may create
  // or destroy windows.
  if (!target) {
    LRESULT r = CallWindowChain(hwnd, msg, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  return SendCrossThread(target, hwnd, msg, wParam, lParam, deadline, result);
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (uintptr_t id : TopLevelSnapshot()) SendMessage(Handle(id), msg, wParam, lParam);
    return 0;
  }
  // Stays 0 when the window does not exist or its thread ends before answering.
  LRESULT result = 0;
  SendImpl(hwnd, msg, wParam, lParam, UINT64_MAX, &result);
  return result;
}

BOOL SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                        LRESULT* result) {
  LRESULT r = 0;
  const bool ok = SendImpl(hwnd, msg, wParam, lParam, ClockNowMs() + timeoutMs, &r);
  // The caller's result is written on success only.
  if (ok && result) *result = r;
  return ok ? TRUE : FALSE;
}

// True only inside a message sent from another thread; a direct call on the same thread does not
// count. It is a depth, since such messages can nest.
BOOL InSendMessage() { return tInSend > 0 ? TRUE : FALSE; }

BOOL GetMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
  // -1 is not FALSE, so a loop that tests only for zero would go on.
  if (!msg) return -1;
  Retrieve(*CurrentQueue(), msg, hwnd, lo, hi, true, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT removeMsg) {
  if (!msg) return FALSE;
  return Retrieve(*CurrentQueue(), msg, hwnd, lo, hi, (removeMsg & PM_REMOVE) != 0, false, true)
             ? TRUE
             : FALSE;
}

BOOL WaitMessage() {
  MSG m;
  // Retrieves without removing and drops the copy, so the message is still there for the next
  // GetMessage or PeekMessage.
  Retrieve(*CurrentQueue(), &m, nullptr, 0, 0, false, true, true);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER) {
    // The shared copy keeps the procedure alive while it runs without the mutex, even if it kills
    // or replaces its own timer. A timer killed since its message was retrieved has no procedure
    // here, and the message goes to the window, if there is one.
    std::shared_ptr<TIMERPROC> proc;
    {
      auto q = CurrentQueue();
      std::lock_guard<std::mutex> lock(q->mutex);
      for (auto& t : q->timers) {
        if (t.hwnd == Id(msg->hwnd) && t.id == msg->wParam) proc = t.proc;
      }
    }
    if (proc && *proc) {
      (*proc)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      return 0;
    }
  }
  if (!msg->hwnd) return 0;
  uint64_t serial = 0;
  {
    std::shared_lock<ShardedSharedMutex> lock(Core().lock);
    Window* w = FindLocked(msg->hwnd);
    // The window may have gone since the message was retrieved, and a window procedure runs only
    // on the window's own thread.
    if (!w || w->threadId != GetCurrentThreadId()) return 0;
    // Remembered to tell afterwards whether the handler painted: an unchanged serial with the
    // update still pending means it did not, and the update is dropped.
    serial = w->paintSerial;
  }
  LRESULT r = CallWindowChain(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A handler that neither painted nor re-invalidated would get WM_PAINT forever.
    std::unique_lock<ShardedSharedMutex> lock(Core().lock);
    Window* w = FindLocked(msg->hwnd);
    if (w && w->hasUpdate && w->paintSerial == serial) w->hasUpdate = false;
  }
  return r;
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q->mutex);
  // Only raises a flag; Retrieve turns it into WM_QUIT when its turn comes.
  q->quit = true;
  q->quitCode = exitCode;
  WakeLocked(*q);
}

// Does not wait, and does not take WM_QUIT: a pending quit is left for the loop that should end on
// it. Returns how many messages were handled.
int PumpPendingMessages() {
  auto q = CurrentQueue();
  int n = 0;
  MSG m;
  // The cap keeps a window that invalidates itself from every paint from spinning forever.
  while (n < 1000000 && Retrieve(*q, &m, nullptr, 0, 0, true, false, false)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
    ++n;
  }
  return n;
}

UINT RegisterWindowMessage(const std::string& name) {
  if (name.empty()) return 0;
  std::string key = name;
  // Names differing only in case share one id; the first spelling is the one RegisteredMessageName
  // returns.
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Registered& r = RegisteredMessages();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(key);
  if (it != r.byName.end()) return it->second;
  // Ids run from 0xC000 to 0xFFFF, 16384 in all. After that new names get 0, while known ones are
  // still found above.
  if (r.next > 0xFFFF) return 0;
  UINT id = r.next++;
  r.byName.emplace(key, id);
  r.byId.emplace(id, name);
  return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  return SetCoalescableTimer(hwnd, id, elapseMs, std::move(proc), 0);
}

UINT_PTR SetCoalescableTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc, UINT toleranceMs) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    std::shared_lock<ShardedSharedMutex> lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w || w->destroying) return 0;
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  elapseMs = std::max<UINT>(elapseMs, 10);  // the shortest timer Windows allows
  std::lock_guard<std::mutex> lock(q->mutex);
  if (!q->alive) return 0;
  // At time 1003, a period of 100 with tolerance 50 gives 1103, rounded up to 1150; timers on the
  // same grid then fall due together and share a wake-up.
  const uint64_t due = RoundUp(ClockNowMs() + elapseMs, toleranceMs);
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == Id(hwnd) && t.id == id; });
  // Without a window the caller's id only serves to find an existing timer. A new one gets a fresh
  // id, skipping 0 and those in use once the counter wraps.
  if (!hwnd && it == q->timers.end()) {
    do {
      id = ++q->nextThreadTimerId;
    } while (id == 0 || std::any_of(q->timers.begin(), q->timers.end(),
                                    [&](const Timer& t) { return t.hwnd == 0 && t.id == id; }));
  }
  auto procPtr = proc ? std::make_shared<TIMERPROC>(std::move(proc)) : nullptr;
  // Setting the same window and id again restarts that timer instead of adding a second one.
  if (it != q->timers.end()) {
    it->elapse = elapseMs;
    it->due = due;
    it->proc = std::move(procPtr);
    it->tolerance = toleranceMs;
  } else {
    q->timers.push_back(Timer{Id(hwnd), id, elapseMs, due, std::move(procPtr), toleranceMs});
  }
  WakeLocked(*q);  // a waiting loop recomputes its deadline
  // 0 means failure, so a window timer with id 0 reports 1. It is still stored under 0, which is
  // the id KillTimer needs.
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    std::shared_lock<ShardedSharedMutex> lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  std::lock_guard<std::mutex> lock(q->mutex);
  // Timer messages are made from this table at retrieval and not queued, so a removed timer leaves
  // none waiting behind it.
  const size_t removed = std::erase_if(
      q->timers, [&](const Timer& t) { return t.hwnd == Id(hwnd) && t.id == id; });
  return removed ? TRUE : FALSE;
}

// ---- message loops ---------------------------------------------------------------------

struct MessageLoop::State {
  std::vector<IMessageFilter*> filters;  // oldest first
  bool running = false;
  HWND modalFor = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

namespace {
// The loops running on this thread, innermost last. LoopScope keeps pushes and pops paired, even
// when a handler throws.
thread_local std::vector<MessageLoop*> tLoops;

struct LoopScope {
  explicit LoopScope(MessageLoop* loop) { tLoops.push_back(loop); }
  ~LoopScope() { tLoops.pop_back(); }
};
}  // namespace

MessageLoop::MessageLoop() : state_(new State) {}
MessageLoop::~MessageLoop() { delete state_; }

// The filter is not owned: it must be removed before it is destroyed. Adding it twice is refused.
BOOL MessageLoop::AddMessageFilter(IMessageFilter* filter) {
  if (!filter) return FALSE;
  auto& f = state_->filters;
  if (std::find(f.begin(), f.end(), filter) != f.end()) return FALSE;
  f.push_back(filter);
  return TRUE;
}

BOOL MessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  auto& f = state_->filters;
  auto it = std::find(f.begin(), f.end(), filter);
  if (it == f.end()) return FALSE;
  f.erase(it);
  return TRUE;
}

BOOL MessageLoop::PreTranslateMessage(MSG* msg) {
  // A copy: filters may add or remove filters (their own included) while running.
  const std::vector<IMessageFilter*> snapshot = state_->filters;
  // Newest first, so the filter added last sees a message before the older ones; the first to
  // return TRUE ends the walk and the message is not dispatched.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    auto& live = state_->filters;
    // A filter removed by an earlier one in this walk may already be destroyed, so it is skipped.
    if (std::find(live.begin(), live.end(), *it) == live.end()) continue;
    if ((*it)->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

int MessageLoop::Run() {
  state_->running = true;
  LoopScope scope(this);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  state_->running = false;
  return static_cast<int>(msg.wParam);
}

// Runs a nested loop until EndDialog, the dialog's destruction or WM_QUIT. It returns -1 for an
// invalid window and IDCANCEL when the dialog ended without a result.
INT_PTR MessageLoop::RunModal(HWND dialog) {
  if (!IsWindow(dialog)) return -1;
  // Disable the owner chain like a modal dialog does; restore only what we disabled.
  std::vector<HWND> disabled;
  for (HWND owner = GetWindow(dialog, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER)) {
    if (IsWindowEnabled(owner)) {
      EnableWindow(owner, FALSE);
      disabled.push_back(owner);
    }
  }
  State& s = *state_;
  // The same loop object may already be running, so its state is kept here and put back once the
  // dialog is done.
  const bool wasRunning = s.running;
  const HWND outerModal = s.modalFor;
  s.running = true;
  s.modalFor = dialog;
  s.ended = false;
  s.result = IDCANCEL;
  {
    LoopScope scope(this);
    MSG msg;
    while (!s.ended) {
      // Checked between messages, because any handler may have destroyed the dialog without
      // EndDialog.
      if (!IsWindow(dialog)) break;
      if (!GetMessage(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must end too
        break;
      }
      if (!PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  const INT_PTR result = s.ended ? s.result : IDCANCEL;
  s.running = wasRunning;
  s.modalFor = outerModal;
  s.ended = false;
  // Owners are enabled again before one is activated. The front entry is the nearest owner that
  // was disabled here.
  for (auto it = disabled.rbegin(); it != disabled.rend(); ++it) EnableWindow(*it, TRUE);
  if (!disabled.empty() && IsWindow(disabled.front())) SetActiveWindow(disabled.front());
  return result;
}

bool MessageLoop::IsRunning() const { return state_->running; }

MessageLoop* MessageLoop::Current() { return tLoops.empty() ? nullptr : tLoops.back(); }

BOOL EndDialog(HWND dialog, INT_PTR result) {
  // Searches only the calling thread's loops, innermost first, so a call from another thread finds
  // nothing and returns FALSE. The dialog is only marked as ended here; RunModal leaves its loop
  // at its next check, and the window is not destroyed by this call.
  for (auto it = tLoops.rbegin(); it != tLoops.rend(); ++it) {
    MessageLoop::State& s = *(*it)->state_;
    if (s.modalFor == dialog && !s.ended) {
      s.ended = true;
      s.result = result;
      // Wakes a loop that sits in GetMessage (EndDialog called from a sent message).
      PostMessage(nullptr, WM_NULL, 0, 0);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace win
