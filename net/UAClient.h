// The channel to the usage statistics process "UAStat.app" beside the executable: started once
// with the main window's handle on its command line, it announces a window titled
// "UAStat_<pid>" and receives every record as WM_COPYDATA (tag 0, UTF-8 bytes, no zero).
//
// Init runs on the user-interface thread before the first Send; Send is safe from several
// threads. A statistics process that is missing, slow to start or hung is never reported: its
// records are dropped, and no Send waits longer than kSendTimeoutMs.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/win/HelperProcess.h"
#include "platform/win/Types.h"

namespace ua {

class CUAClient {
 public:
  static constexpr win::DWORD kStartTimeoutMs = 10000;
  static constexpr win::DWORD kSendTimeoutMs = 5000;

  static CUAClient& GetInstance();

  // Tests make clients of their own; the program uses GetInstance.
  CUAClient();
  // Tells a statistics process that is still running to exit ("WM_UA_EXIT").
  virtual ~CUAClient();
  CUAClient(const CUAClient&) = delete;
  CUAClient& operator=(const CUAClient&) = delete;

  // Starts the statistics process for the main window and waits until it has shown its
  // window. True when connected (also when it already was).
  bool Init(win::HWND mainWnd);
  // Hands one record over and answers the process's result; 0 when not connected, for an
  // empty text, or when the process did not answer in time.
  win::LRESULT Send(const std::string& text);
  bool IsConnected() const { return connected_.load(); }

 private:
  std::atomic<bool> connected_{false};
  win::DWORD processId_ = 0;
  std::unique_ptr<win::HelperProcess> process_;
  win::HWND mainWnd_ = nullptr;
};

}  // namespace ua
