// The application object: starts the process in a fixed order (one copy per install folder,
// the polite ends asked from outside, machine identity, "server.ini", crash handler, logger, kit,
// settings, theme and language, HTTP client, splash with the start-up requests, main window),
// runs the message loop on the main window and shuts the services down in order. SIGTERM,
// SIGHUP and SIGINT end the run as the trader's Quit does, at any step of it.
//
// One object per run, made by the entry point (tests make their own, one at a time);
// Instance() reaches it. Every member runs on the user-interface thread unless noted; the
// services that lower layers read (main window, GID, exiting flag, addresses, broadcast) are
// published through AppServices.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppLaunch.h"
#include "app/ServerConfig.h"
#include "app/UserFiles.h"
#include "platform/win/Types.h"

namespace win {
class QuitSignals;
class SingleInstance;
}  // namespace win
class XMainWnd;

class CDravikApp {
 public:
  CDravikApp();
  ~CDravikApp();
  CDravikApp(const CDravikApp&) = delete;
  CDravikApp& operator=(const CDravikApp&) = delete;

  // The object of this run (null outside one).
  static CDravikApp* Instance();

  // Start-up; 1 when the main window is up, 0 on every early end (second copy, missing theme,
  // the user quit from the splash). args[0] is the program path.
  int InitInstance(const std::vector<std::string>& args);
  // The message loop until the main window is gone, then ExitInstance; returns 0.
  int Run();
  // The shutdown sequence; runs once, later calls return at once.
  void ExitInstance();
  // After ExitInstance: a worker did not end within the moment the quit waits for it (a read
  // that hangs). Everything is written by then; the entry point ends the process without the
  // static teardown, which would wait for that worker.
  bool LeftWorkerRunning() const { return leftWorker_; }
  // A file of the installation that stood in the start's way ("<path> is a FIFO"), told once
  // (in a box where there is a display, in the log and on the standard error); empty when none.
  const std::string& InstallFaultTold() const { return installFault_; }
  // The process's exit status: 0, or 1 when a file of the installation ended the start.
  int ExitStatus() const { return installFault_.empty() ? 0 : 1; }

  // ---- services of the application object ------------------------------------------------
  static win::HWND GetMainHwnd();
  XMainWnd* GetMainWnd() const { return mainWnd_.get(); }

  // Broadcast set: live windows only, each once.
  void RegisterWindow(win::HWND hwnd);
  void UnregisterWindow(win::HWND hwnd);
  // Sends to every registered window that still exists, in handle order. Receivers may
  // register or unregister windows meanwhile: the set is walked as it was when the call began.
  void BroadcastMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

  // An "imglist" skin of the picture (a file's bytes), added to the kit's pool under the name;
  // false when the picture does not load or the pool already holds the name.
  static bool AddImageListSkin(const std::string& name, const std::string& picture, int states, bool vertical);

  // The text id translated, each non-empty value put in for "&value&", "&value2&", ...
  static std::wstring FormatText(std::wstring_view id, const std::wstring& v1 = {}, const std::wstring& v2 = {},
                                 const std::wstring& v3 = {}, const std::wstring& v4 = {});

  // Stores the language, tells the API client, loads "LANG:<code>", posts and broadcasts 1035.
  void SetLanguage(const std::string& code);
  void ApplySavedLanguage();
  static std::string GetLanguageCode(int index);  // 0..8; "en-US" otherwise
  std::string GetLanguage() const { return language_; }

  // Loads theme/<name>; false (nothing changed) when it cannot be loaded. The same name in
  // other letter case is a no-op that answers true.
  bool SetTheme(const std::string& name);
  bool ApplySavedTheme();
  std::string GetThemeName() const { return themeName_; }
  std::string GetThemeParam() const { return themeParam_; }

  // Green up and red down, swapped when reversed; published as "x_color_up"/"x_color_down".
  void SetRiseFallColors(bool reversed, bool notify);
  bool IsRiseFallColorReversed() const { return riseFallReversed_; }
  static unsigned GetUpColor();
  static unsigned GetDownColor();

  void SetLoggedIn(bool on) { loggedIn_ = on; }
  bool IsLoggedIn() const { return loggedIn_; }
  void SetExiting(bool on);
  bool IsExiting() const;
  std::string GetGid() const { return gid_; }
  // "<user data folder>/UserData/<account number>/", created when missing.
  std::string GetUserDataDirA() const;
  std::string JoinRootUrl(const std::string& path) const;

  const ServerConfig& Config() const { return config_; }
  const std::string& ExeDir() const { return exeDir_; }
  // The user's folders this run keeps its files in (set at start).
  const UserFiles& Files() const { return files_; }
  const StartMode& GetStartMode() const { return startMode_; }
  std::string GetFeedbackUrl() const { return feedbackUrl_; }
  void SetFeedbackUrl(const std::string& url) { feedbackUrl_ = url; }
  // Why the remembered sign-in was refused at start (empty when it was not); the first sign-in
  // dialog tells it.
  const std::string& StartSignInNotice() const { return startSignInNotice_; }
  void SetStartSignInNotice(const std::string& text) { startSignInNotice_ = text; }
  // API-host discovery found another host: both base URLs follow it.
  void SetApiHost(const std::string& host);
  std::string GetApiUrl() const;

  // The registered message a second copy sends to hand over to the running one.
  static win::UINT HandOverMessage();

 private:
  void ReadGid();
  void LoadServerIni();
  bool InitKit();
  void WaitForAutostart();
  // SIGTERM, SIGHUP and SIGINT end the run as the program's own Quit does, on this thread.
  void ListenForQuitSignals();
  void OnQuitSignal(int signal);
  // The main window made hidden, with its panes; false (nothing left) when it cannot be made.
  bool BuildMainWindow();
  void DropMainWindow();
  // False, after telling it once, when a file of the installation stood in the way.
  bool InstallIntact();

  std::string exeDir_;
  UserFiles files_;
  StartMode startMode_;
  ServerConfig config_;
  std::string gid_;
  std::string themeName_;
  std::string themeParam_;
  std::string language_;
  std::string feedbackUrl_;
  std::string startSignInNotice_;
  bool riseFallReversed_ = false;
  bool loggedIn_ = false;
  bool secondInstance_ = false;
  bool kitUp_ = false;
  bool exited_ = false;
  bool quitAsked_ = false;  // a signal asked the run to end
  bool leftWorker_ = false;
  std::string installFault_;
  std::set<win::HWND> broadcastSet_;
  std::unique_ptr<win::SingleInstance> instanceLock_;
  std::unique_ptr<win::QuitSignals> quitSignals_;
  win::HWND quitSignalWnd_ = nullptr;
  std::unique_ptr<XMainWnd> mainWnd_;
};
