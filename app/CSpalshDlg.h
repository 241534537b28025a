// The splash shown between the set-up of the services and the main window. Its one pool
// thread finds the API host (unless "server.ini" names the server) and runs the five start-up
// requests; the user-interface thread applies what they found. Ends with 1 (go on) or 2
// (quit). A failed start-up shows the server's error and offers retry or quit. Work given to
// SetWhileWaiting runs once on this thread, after the splash is on screen and while it waits.
//
// User-interface thread; the dialog waits for its pool when it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "app/StartupRequests.h"
#include "platform/kit/SHostDialog.h"

namespace win {
class ThreadPool;
}

class CSpalshDlg : public kit::SHostDialog {
 public:
  // The splash's message to itself; wParam as below.
  static constexpr win::UINT kStartupMessage = 1025;
  enum : win::WPARAM { kQuit = 0, kStart = 1, kSucceeded = 2, kFailed = 3, kDiscovered = 4, kWhileWaiting = 5 };
  static constexpr win::UINT_PTR kStartTimer = 10;
  static constexpr win::UINT_PTR kAnimateTimer = 11;

  CSpalshDlg();
  ~CSpalshDlg() override;

  void SetWhileWaiting(std::function<void()> work) { whileWaiting_ = std::move(work); }

  // Where discovery looks (tests point it at their own servers).
  static void SetDiscoveryConfigForTesting(const DiscoveryConfig* config);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnTimer(win::UINT_PTR id);
  void OnStartupMessage(win::WPARAM command);
  // The failure box on this thread, with the server's text; true when the user chose retry.
  bool AskRetry(const std::string& error);

  std::unique_ptr<win::ThreadPool> pool_;
  int ticks_ = 0;
  std::mutex mutex_;
  StartupResult result_;
  std::string discoveredHost_;
  std::function<void()> whileWaiting_;
};
