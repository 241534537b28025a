/*
 * Starts the helper process, checks that the window it shows is its own, and passes text records
 * on to it with a time limit. The connected flag is the gate between the two steps: Init sets it
 * once everything Send needs is in place, and Send gives up at once without it.
 */
#include "net/UAClient.h"

#include "platform/win/System.h"

namespace ua {

CUAClient& CUAClient::GetInstance() {
  static CUAClient instance;
  return instance;
}

CUAClient::CUAClient() = default;

CUAClient::~CUAClient() {
  if (process_ && !process_->HasExited()) process_->PostRegisteredMessage("WM_UA_EXIT", 0, 0);
}

bool CUAClient::Init(win::HWND mainWnd) {
  if (connected_.load()) return true;
  const std::string folder = win::GetModuleDir();
  const std::string path = folder + "/UAStat.app";
  const std::string commandLine =
      path + " -ua -" + std::to_string(static_cast<unsigned>(reinterpret_cast<uintptr_t>(mainWnd)));
  std::unique_ptr<win::HelperProcess> process = win::HelperProcess::Start(path, commandLine, folder);
  if (!process) return false;
  if (!process->WaitForInputIdle(kStartTimeoutMs)) return false;
  // Process 1234 must show "UAStat_1234". On any failure up to here no member has been changed, so
  // Init can be called again.
  if (process->WindowTitle() != "UAStat_" + std::to_string(process->ProcessId())) return false;
  processId_ = process->ProcessId();
  process_ = std::move(process);
  mainWnd_ = mainWnd;
  // Set last: a Send on another thread that sees the flag also sees the process and window stored
  // before it.
  connected_.store(true);
  return true;
}

win::LRESULT CUAClient::Send(const std::string& text) {
  if (!connected_.load() || text.empty()) return 0;
  win::COPYDATASTRUCT data;
  data.dwData = 0;
  data.cbData = static_cast<win::DWORD>(text.size());
  data.lpData = text.data();
  win::LRESULT result = 0;
  // A hung statistics process must not hold the tracker's threads for ever.
  if (!process_->SendCopyData(mainWnd_, data, kSendTimeoutMs, &result)) return 0;
  return result;
}

}  // namespace ua
