// Test support: what the window fixtures do in place of the program's main window and shell,
// whatever stand-in fixture they build on. Test thread only.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/AppServices.h"
#include "net/XHttpClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace teststandin {

// The messages a fixture's main window was sent or the shell broadcast, in order, with their wParam.
using Messages = std::vector<std::pair<win::UINT, win::WPARAM>>;

// How many of the messages are msg.
inline int CountOf(const Messages& messages, win::UINT msg) {
  int n = 0;
  for (const auto& [m, w] : messages) n += m == msg;
  return n;
}

// The shell's broadcast as the program makes it: kept in `record`, then sent to every window of
// `registered` that still exists (a window may unregister, or go, while one is handled). Both
// must outlive the fixture's broadcaster; the fixture sets it to null in its tear-down.
inline void ForwardBroadcasts(Messages& record, std::set<win::HWND>& registered) {
  AppServices::SetBroadcaster([&record, &registered](win::UINT msg, win::WPARAM w, win::LPARAM l) {
    record.emplace_back(msg, w);
    for (win::HWND h : std::set<win::HWND>(registered))
      if (win::IsWindow(h)) win::SendMessage(h, msg, w, l);
  });
}

// Pumps with pumpUntil until the process-wide API client has had nothing queued, under way or
// waiting to be handled for a while (a request between the queue and its transfer counts in
// neither), then lets the kit finish what the replies started.
inline void SettleClient(const std::function<bool(const std::function<bool()>&)>& pumpUntil, kit::TestDriver& driver) {
  int quiet = 0;
  pumpUntil([&] {
    XHttpClient& http = XHttpClient::GetInstance();
    quiet = http.TransfersForTesting() == 0 && http.QueuedTasksForTesting() == 0 && http.RequestsForTesting() == 0 ? quiet + 1 : 0;
    return quiet >= 30;
  });
  driver.PumpUntilIdle();
}

// Runs action inside whatever loop runs (a modal one included) once cond holds, looking again a
// millisecond later each time the loop is idle.
inline void RunWhen(kit::TestDriver& driver, std::function<bool()> cond, std::function<void()> action) {
  driver.RunWhenIdle([&driver, cond, action] {
    if (cond()) {
      action();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RunWhen(driver, cond, action);
  });
}

// The shown host window of the type, or null.
template <class T>
T* ShownHost() {
  for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
    if (auto* t = dynamic_cast<T*>(h); t && t->GetHwnd() && win::IsWindowVisible(t->GetHwnd())) return t;
  return nullptr;
}

// The shown button of that id below root (a message box keeps one page of buttons per button set).
inline kit::SWindow* ShownButton(kit::SWindow* root, int id) {
  if (!root) return nullptr;
  if (root->GetID() == id && root->IsVisible(true)) return root;
  for (int i = 0; i < root->GetChildrenCount(); ++i)
    if (kit::SWindow* w = ShownButton(root->GetChild(i), id)) return w;
  return nullptr;
}

}  // namespace teststandin
