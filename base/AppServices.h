// What the lower layers (base/, net/) need of the application shell, as plain values that the
// shell sets at start-up (and tests set themselves): the main window's handle, the machine GID,
// the exiting flag, the reply-logging switch, the API addresses and the broadcast of a message
// to the windows registered with the shell.
// Thread-safe: every value may be read on any thread while the user-interface thread sets it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win/Types.h"

class AppServices {
 public:
  // Null while no main window exists; callers test it with IsWindow before posting.
  static win::HWND GetMainHwnd() { return mainHwnd_.load(); }
  static void SetMainHwnd(win::HWND hwnd) { mainHwnd_.store(hwnd); }

  // The machine GID as UTF-8 text; empty when none is held.
  static std::string GetGid() {
    std::lock_guard<std::mutex> lock(mutex_);
    return gid_;
  }
  static void SetGid(const std::string& gid) {
    std::lock_guard<std::mutex> lock(mutex_);
    gid_ = gid;
  }

  // True once the application has begun to quit.
  static bool IsExiting() { return exiting_.load(); }
  static void SetExiting(bool exiting) { exiting_.store(exiting); }

  // "enableLogOut" of "server.ini": log short API replies at debug level.
  static bool IsReplyLogging() { return replyLogging_.load(); }
  static void SetReplyLogging(bool on) { replyLogging_.store(on); }

  // Host of the K-line bars ("kline_addr" of "server.ini", or the discovered API host).
  static std::string GetKLineAddress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return klineAddress_;
  }
  static void SetKLineAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    klineAddress_ = address;
  }

  // The system's default API address: the built-in "addr" of "server.ini"; the latest-bar
  // request always goes there.
  static std::string GetDefaultApiAddress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultApiAddress_;
  }
  static void SetDefaultApiAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultApiAddress_ = address;
  }

  // Sends a message to every window registered for the shell's broadcasts (user-interface
  // thread only). Does nothing until the shell installs its broadcaster.
  using Broadcaster = std::function<void(win::UINT, win::WPARAM, win::LPARAM)>;
  static void SetBroadcaster(Broadcaster broadcaster) {
    std::lock_guard<std::mutex> lock(mutex_);
    broadcaster_ = std::move(broadcaster);
  }
  static void BroadcastMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    Broadcaster broadcaster;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      broadcaster = broadcaster_;
    }
    if (broadcaster) broadcaster(msg, wParam, lParam);
  }

 private:
  static inline std::atomic<win::HWND> mainHwnd_{nullptr};
  static inline std::atomic<bool> exiting_{false};
  static inline std::atomic<bool> replyLogging_{false};
  static inline std::mutex mutex_;
  static inline std::string gid_;
  static inline std::string klineAddress_;
  static inline std::string defaultApiAddress_ = "https://api.dravik.example";
  static inline Broadcaster broadcaster_;
};

// The application's version text, sent as "v" and in the usage tracker's login record.
inline constexpr char kAppVersionText[] = "1.1.2";
