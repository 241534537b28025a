// Helper processes: start a program with a command line and a working folder, talk to it
// over a private local socket (WM_COPYDATA with a time-out, posted registered messages),
// and see it exit.
//
// The helper finds its end of the channel through HelperChannel::FromEnvironment(); the
// command line stays exactly what the caller built. No call here blocks a thread longer
// than its time-out, even when the helper hangs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace win {

// Splits a command line into arguments: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

class HelperProcess {
 public:
  // Starts appPath. commandLine is the whole line as on Windows; when it begins with
  // appPath (quoted or not) that part is the program name and the rest are the arguments.
  // folder empty = the current one. Null when the program cannot be started.
  static std::unique_ptr<HelperProcess> Start(const std::string& appPath, const std::string& commandLine,
                                              const std::string& folder);
  ~HelperProcess();  // closes the channel; the helper is left running and reaped later
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  DWORD ProcessId() const;
  // True once the helper announced itself (its window title) within timeoutMs of the
  // process clock.
  bool WaitForInputIdle(DWORD timeoutMs);
  // The title the helper announced ("UAStat_<pid>"); empty before.
  std::string WindowTitle() const;

  // WM_COPYDATA: the helper's handler gets sender, dwData and a copy of the bytes; its
  // result comes back in *result. False when the helper did not answer within timeoutMs,
  // has gone, or never announced itself. Safe from several threads at once.
  bool SendCopyData(HWND sender, const COPYDATASTRUCT& data, DWORD timeoutMs, LRESULT* result);
  // Posts a registered message by name (e.g. "WM_UA_EXIT") to the helper's main thread.
  bool PostRegisteredMessage(const std::string& name, WPARAM wParam, LPARAM lParam);

  // Exit status (exit code, or 128 + signal) once the helper has ended.
  bool HasExited(int* exitCode = nullptr);
  bool WaitForExit(DWORD timeoutMs, int* exitCode = nullptr);
  void Terminate();  // SIGKILL

 private:
  HelperProcess();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The helper's side of the channel.
class HelperChannel {
 public:
  using CopyDataHandler = std::function<LRESULT(HWND sender, const COPYDATASTRUCT& data)>;

  // The channel to the program that started this one, or null when there is none.
  // Messages posted to the helper go to the calling thread's queue.
  static std::unique_ptr<HelperChannel> FromEnvironment();
  ~HelperChannel();
  HelperChannel(const HelperChannel&) = delete;
  HelperChannel& operator=(const HelperChannel&) = delete;

  // Runs on the channel's own thread, one message at a time; set before Announce.
  void SetCopyDataHandler(CopyDataHandler handler);
  // Tells the starter the helper is ready and the title of its window.
  bool Announce(const std::string& windowTitle);

 private:
  HelperChannel();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace win
