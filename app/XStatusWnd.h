// The strip at the bottom of the main window: the server's clock (taken once from the API
// server, then advanced locally) and the quote channel's state, with a button that reconnects
// it. While a user is signed in it pings the quote channel every 3 s and reconnects it when it
// has closed.
//
// A child window the main window's layout places ("realwnd" of class "XStatusWnd"); registered
// for broadcasts (3100 starts the keep-alive, 3112 stops it). User-interface thread only; the
// clock request runs on the API client's pool.
#pragma once

#include <cstdint>
#include <memory>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XStatusWnd : public kit::SHostWnd {
 public:
  static constexpr win::UINT_PTR kSyncTimer = 1;
  static constexpr win::UINT_PTR kClockTimer = 2;
  static constexpr win::UINT_PTR kKeepAliveTimer = 5;

  XStatusWnd();
  ~XStatusWnd() override;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  // Server time in milliseconds.
  int64_t ServerTimeMs() const { return serverTimeMs_; }

 private:
  void OnInit();
  void SyncClock();
  void UpdateView();
  void KeepAlive();
  void Reconnect();

  std::shared_ptr<nbase::WeakFlag> weakFlag_ = std::make_shared<nbase::WeakFlag>();
  int64_t serverTimeMs_ = 0;
  int64_t syncedServerMs_ = 0;  // the server's time at the sync
  uint64_t syncedAtTick_ = 0;   // and the local clock then
  int lastState_ = -1;
  bool syncing_ = false;
};
