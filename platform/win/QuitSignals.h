// The polite ends asked of a process from outside (SIGTERM from a desktop session that ends, a
// `kill` or a service manager; SIGHUP from a closed terminal; SIGINT from Ctrl-C), turned into a
// message to a window, so that the program ends as its own Quit does on its user-interface
// thread. The handler only writes the signal's number to a pipe; a thread of the object's own
// reads it and posts (target, msg, wParam = the signal, 0), once for every signal that came.
//
// Process-wide: one object at a time holds the signals (Start answers false for another). A
// signal the process was started with ignored (nohup) stays ignored. Start and Stop on one
// thread; Stop (and the destructor) puts back the handlers there were, after which a signal
// ends the process as it would have before.
#pragma once

#include "platform/win/Types.h"

namespace win {

class QuitSignals {
 public:
  QuitSignals() = default;
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  bool Start(HWND target, UINT msg);
  void Stop();

  // For the log: "SIGTERM", "SIGHUP", "SIGINT"; "a signal" for any other.
  static const char* Name(int signal);

 private:
  bool started_ = false;
};

}  // namespace win
