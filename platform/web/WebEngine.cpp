/*
 * Keeps the engine shared by the whole process and runs postponed work on the thread that posted
 * it. PostToUi adds an item to its thread's queue and posts one message, and the window procedure
 * runs one item per message. The engine slot starts out headless and is read and replaced under
 * engineMutex.
 */
#include <deque>
#include <mutex>

#include "platform/web/HeadlessWebView.h"
#include "platform/web/PostToUi.h"
#include "platform/web/WebKitEngine.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace web {

namespace {

constexpr win::UINT kRunPosted = win::WM_APP + 0x3A1;

// One per thread, so the queue needs no lock.
struct Poster {
  win::HWND hwnd = nullptr;
  std::deque<std::function<void()>> queue;
};

Poster& ThreadPoster() {
  thread_local Poster poster;
  if (!poster.hwnd || !win::IsWindow(poster.hwnd)) {
    poster.hwnd = win::CreateWindowEx(
        0, "DravikWebPoster", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
        [](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
          if (msg != kRunPosted) return win::DefWindowProc(h, msg, wp, lp);
          Poster& p = ThreadPoster();
          if (p.queue.empty()) return 0;
          // Taken off the queue before it runs, so work that posts more or pumps messages itself
          // cannot run the same item again.
          std::function<void()> fn = std::move(p.queue.front());
          p.queue.pop_front();
          fn();
          return 0;
        });
  }
  return poster;
}

std::mutex engineMutex;
std::shared_ptr<WebEngine>& EngineSlot() {
  static std::shared_ptr<WebEngine> engine = std::make_shared<HeadlessWebEngine>();
  return engine;
}

}  // namespace

void PostToUi(std::function<void()> fn) {
  Poster& p = ThreadPoster();
  p.queue.push_back(std::move(fn));
  win::PostMessage(p.hwnd, kRunPosted, 0, 0);
}

std::shared_ptr<WebEngine> GetWebEngine() {
  std::lock_guard<std::mutex> lock(engineMutex);
  return EngineSlot();
}

void SetWebEngine(std::shared_ptr<WebEngine> engine) {
  std::lock_guard<std::mutex> lock(engineMutex);
  // Null puts a fresh headless engine back, so the slot is not left empty.
  EngineSlot() = engine ? std::move(engine) : std::make_shared<HeadlessWebEngine>();
}

bool UseDisplayEngine() {
  auto engine = CreateWebKitEngine();
  if (!engine) return false;
  SetWebEngine(std::move(engine));
  return true;
}

}  // namespace web
