#include "app/CDravikApp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "account/AccountShell.h"
#include "account/CLoginStatus.h"
#include "app/ProgramWindows.h"
#include "app/CSpalshDlg.h"
#include "app/InstallFaultBox.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/DeviceId.h"
#include "base/FileUtil.h"
#include "base/Md5.h"
#include "base/UserDataMgr.h"
#include "drawtool/CDrawToolData.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/runtime/Technique.h"
#include "alarm/CAlarmDataMgr.h"
#include "net/CUATracker.h"
#include "net/UAClient.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/web/WebView.h"
#include "platform/win/CrashHandler.h"
#include "platform/win/InstallFault.h"
#include "platform/win/Message.h"
#include "platform/win/QuitSignals.h"
#include "platform/win/SingleInstance.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"
#include "quote/CKLineCache.h"
#include "quote/QuotePump.h"
#include "quote/QuoteShell.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/CPositionDataMgr.h"
#include "base/StrCoding.h"
#include "ctrls/ThemeSwitch.h"
#include "ctrls/XTipsWnd.h"

namespace {

CDravikApp* g_app = nullptr;
std::atomic<unsigned> g_upColor{0x00A16F00};
std::atomic<unsigned> g_downColor{0x00492BFA};

constexpr char kGidKey[] = "Software\\Talvo Capital\\Dravik Speed";
// How long a quit waits for a worker before it goes on without it.
constexpr std::chrono::milliseconds kWorkerPatience{2000};

// Paints a window that is not shown yet, and its children that will show with it, as the display
// would once it is shown. The first paint of a window writes memory that was never touched, and
// on a virtual machine those page faults make up a third of it; done while the splash waits, the
// main window appears painted sooner after the wait.
void PaintBeforeShown(win::HWND hwnd) {
  win::MSG m{hwnd, win::WM_PAINT, 0, 0, 0, {}};
  win::DispatchMessage(&m);
  for (win::HWND child : win::GetChildWindows(hwnd))
    if (win::IsWindow(child) && (win::GetWindowLongPtr(child, win::GWL_STYLE) & win::WS_VISIBLE)) PaintBeforeShown(child);
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return;
  for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

CDravikApp::CDravikApp() {
  // A copy made while another runs (a second start in tests) never takes its place.
  if (!g_app) {
    g_app = this;
    AppServices::SetExiting(false);
  }
}

CDravikApp::~CDravikApp() {
  ExitInstance();
  if (g_app == this) g_app = nullptr;
}

CDravikApp* CDravikApp::Instance() { return g_app; }

win::UINT CDravikApp::HandOverMessage() { return win::RegisterWindowMessage("ZumvelAppMsg"); }

int CDravikApp::InitInstance(const std::vector<std::string>& args) {
  exeDir_ = win::GetModuleDir();
  ReadGid();
  startMode_ = ParseStartMode(args);

  // One copy per user folder: copies started from two install folders would write over each
  // other's settings and drawings. The test comes before the autostart wait, so a copy the user
  // starts meanwhile hands over to this one instead of racing it.
  instanceLock_ = std::make_unique<win::SingleInstance>();
  if (!instanceLock_->Acquire(InstanceMutexName(win::GetUserFolder(win::UserFolder::kConfig))) &&
      instanceLock_->AlreadyExists()) {
    secondInstance_ = true;
    // The lock object carries the hand-over to the running copy: post before letting it go.
    win::PostMessage(win::HWND_BROADCAST, HandOverMessage(), 0, 0);
    instanceLock_.reset();
    return 0;
  }
  ListenForQuitSignals();
  win::ForgetInstallFaults();
  // What an earlier run kept beside the program comes over before anything opens it.
  files_ = UserFiles::Made();
  TakeOverEarlierFiles(exeDir_, std::filesystem::path(win::GetModulePath()).filename().string(), files_);
  // Writes killed half-way (a crash, a kill) leave their temporaries beside the files.
  win::RemoveStaleTemporaries(files_.config, 1);
  win::RemoveStaleTemporaries(files_.data, 4);
  win::RemoveStaleTemporaries(files_.cache, 2);
  win::RemoveStaleTemporaries(files_.state, 2);
  win::RemoveStaleTemporaries(std::filesystem::path(win::GetRegistryPath()).parent_path().string(), 1);
  if (startMode_.autostart) WaitForAutostart();
  if (quitAsked_) return 0;

  CKLineCache::GetInstance().CreateTable();
  win::SetCurrentDirectory(exeDir_);
  LoadServerIni();
  win::InstallCrashHandler();

  CUATracker::GetInstance().SetStartReason(startMode_.mode);
  CUATracker::GetInstance().Init();
  CAlarmDataMgr::GetInstance().CreateTable();

  if (!InitKit()) {
    // The kit could not load the theme's index: a fault of the files, told (the box needs none
    // of them), then the kit goes.
    if (win::InstallFault().empty()) win::NoteInstallFault(exeDir_ + "/theme/default cannot be loaded");
    InstallIntact();
    kit::SApplication::Reset();
    return 0;
  }
  if (!InstallIntact()) return 0;
  XImageManager::GetInstance().Init(files_.cache + "/avatar/", 10000, 8);

  CUserDataMgr::GetInstance().InitAt(files_.config, files_.cache);
  AccountShell& shell = AccountShell::Get();
  shell.applySavedTheme = [this] { return ApplySavedTheme(); };
  shell.setRiseFallColors = [this](bool reversed, bool notify) { SetRiseFallColors(reversed, notify); };
  shell.webRoot = config_.webRoot;
  shell.vipUrl = config_.vipUrl;
  const bool themed = ApplySavedTheme();
  if (themed) ApplySavedLanguage();
  // The chart's indicators (SMA, MACD) come from the formula store: without it they stay empty.
  std::string storeFault;
  if (themed && !CIndicatorManager::GetInstance()->LoadFile((exeDir_ + "/formulasys.dat").c_str(), false, &storeFault))
    win::NoteInstallFault(storeFault.empty() ? exeDir_ + "/formulasys.dat cannot be read" : storeFault);
  if (!themed && win::InstallFault().empty()) win::NoteInstallFault(exeDir_ + "/theme: the theme cannot be loaded");
  if (!InstallIntact()) {
    UninstallProgramWindows();
    kit::SApplication::Reset();
    kitUp_ = false;
    return 0;
  }

  XHttpClient& http = XHttpClient::GetInstance();
  http.Init(GetApiUrl(), 10000, 4);
  http.SetProxies(config_.ApiProxies());
  AttachCatalogToQuotes();
  QuoteShell::Get().countPositions = [](const std::string& code) {
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code);
    return goods ? CPositionDataMgr::Instance().CountBySymbol(WideToUtf8(goods->GetNameText())) : 0;
  };

  {
    // The main window is built during the splash's fixed wait rather than after it.
    CSpalshDlg splash;
    splash.SetWhileWaiting([this] {
      if (BuildMainWindow()) PaintBeforeShown(mainWnd_->GetHwnd());
      // A remembered sign-in shows its first page (the order panel's banner) with the main
      // window: the web engine loads now, while the splash waits anyway.
      if (!CUserDataMgr::GetInstance().GetAccount().tradeToken.empty()) web::GetWebEngine()->Load();
    });
    if (splash.DoModal(nullptr) == 2) {
      DropMainWindow();
      return 0;
    }
  }

  if ((!mainWnd_ && !BuildMainWindow()) || !InstallIntact()) {
    DropMainWindow();
    // A main window that cannot be made has a cause: one the files do not show is told too.
    if (!installFault_.empty() || quitAsked_) return 0;
    win::NoteInstallFault(exeDir_ + "/theme: the main window cannot be made from its layout");
    InstallIntact();
    return 0;
  }
  mainWnd_->OnStartupEnded();
  mainWnd_->ShowWindow(win::SW_SHOW);
  // A settings file found damaged was set aside at this start: every setting is back to its
  // default, and the trader is told why, once (the log has the full path), in a notice that
  // stays until read and closed: gone after two seconds, it went unread behind the sign-in.
  if (const std::string aside = CUserDataMgr::GetInstance().SettingsSetAside(); !aside.empty())
    ShowLastingTipsWnd("skin_icon_failed", L"settings_reset", L"settings_reset_kept",
                       {kit::Utf8ToW(std::filesystem::path(aside).filename().string())});
  // The trader would find the settings and drawings of this run gone, and be asked to sign in
  // again, without a word: a home folder closed to the user, or none there.
  // So would they with something else in the settings' or the registry's place (a FIFO, a
  // folder, a device): told as the closed home is, naming the file.
  std::string settingsLost, drawingsLost;
  for (const auto& [folder, why] : files_.refused) {
    if (folder == files_.config && settingsLost.empty()) settingsLost = files_.config;
    if (folder == files_.data && drawingsLost.empty()) drawingsLost = files_.data;
  }
  const std::string settingsRefused = CUserDataMgr::GetInstance().SettingsRefused();
  const std::pair<std::string, std::string> refusedFiles[] = {
      {settingsRefused, settingsRefused.substr(0, settingsRefused.rfind(" is "))},  // "<path> is a FIFO"
      {win::RegistryFault(), win::GetRegistryPath()}};
  for (const auto& [fault, path] : refusedFiles) {
    if (fault.empty()) continue;
    KIT_LOG(kit::LogLevel::Warn, "Dravik", "user files: " + fault + ": nothing is kept there this run");
    if (settingsLost.empty()) settingsLost = path;
  }
  if (!settingsLost.empty())
    ShowLastingTipsWnd("skin_icon_failed", L"settings_unkept", L"settings_unkept_text", {kit::Utf8ToW(settingsLost)});
  else if (!drawingsLost.empty())
    ShowLastingTipsWnd("skin_icon_failed", L"drawings_unkept", L"drawings_unkept_text", {kit::Utf8ToW(drawingsLost)});
  ua::CUAClient::GetInstance().Init(mainWnd_->GetHwnd());
  return 1;
}

bool CDravikApp::BuildMainWindow() {
  if (mainWnd_) return true;
  mainWnd_ = std::make_unique<XMainWnd>();
  // Made at the size it opens at: its surfaces and its panes' are not made twice.
  const kit::CSize size = XMainWnd::StartSize();
  win::HWND hwnd = mainWnd_->Create(nullptr, win::WS_POPUP | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN,
                                    win::WS_EX_APPWINDOW, 0, 0, size.cx, size.cy);
  if (!hwnd) {
    mainWnd_.reset();
    return false;
  }
  AppServices::SetMainHwnd(hwnd);
  CreateToast();
  win::SendMessage(hwnd, win::WM_INITDIALOG, 0, 0);
  return true;
}

void CDravikApp::DropMainWindow() {
  if (!mainWnd_) return;
  if (win::IsWindow(mainWnd_->GetHwnd())) mainWnd_->DestroyWindow();
  mainWnd_.reset();
  DestroyToast();
  AppServices::SetMainHwnd(nullptr);
}

int CDravikApp::Run() {
  if (kitUp_ && mainWnd_ && win::IsWindow(mainWnd_->GetHwnd())) mainWnd_->MainLoop().Run();
  ExitInstance();
  return 0;
}

void CDravikApp::ExitInstance() {
  if (exited_) return;
  exited_ = true;
  // A second copy ends without touching the process-wide state of the one that runs.
  if (secondInstance_) return;
  SetExiting(true);

  CUATracker::GetInstance().Uninit();
  CLoginStatus::ReleaseInstance();
  XHttpClient::GetInstance().Uninit();
  XNetClient::GetInstance().Stop();
  XPushClient::GetInstance().Stop();
  CTechnique::ReleaseInstance();
  CIndicatorManager::ReleaseInstance();
  CUATracker::GetInstance().Uninit();
  // Downloads of pictures nobody will see any more; a worker stuck in a read (a hung network
  // home) or a download held up does not hold the quit.
  if (!XImageManager::GetInstance().Uninit(kWorkerPatience)) {
    leftWorker_ = true;
    KIT_LOG(kit::LogLevel::Warn, "Dravik", "quit: a picture worker is still busy (a read or a download that hangs): the program ends without it");
  }

  if (mainWnd_) {
    if (win::IsWindow(mainWnd_->GetHwnd())) mainWnd_->DestroyWindow();
    mainWnd_.reset();
  }
  if (kitUp_) DestroyToast();
  // Every window still open (a torn-off browser tab, a page's dialog) ends while the program's
  // windows and services its end may reach are still there.
  if (kitUp_) kit::SApplication::Get().CloseOpenWindows();
  AppServices::SetMainHwnd(nullptr);
  AppServices::SetBroadcaster(nullptr);
  AccountShell::Get().applySavedTheme = nullptr;
  AccountShell::Get().setRiseFallColors = nullptr;
  QuoteShell::Get().countPositions = nullptr;
  if (kitUp_) {
    UninstallProgramWindows();
    ResetThemeName();
    kit::SApplication::Get().UninstallTranslator();
    kit::SApplication::Reset();
    kitUp_ = false;
  }
  // The last drawings are on the disk before the program ends, and a failed write still logged;
  // the settings answered so far are synced, not left to the end of the process.
  CDrawToolData::GetInstance()->Flush();
  CUserDataMgr::GetInstance().FlushSettings();
  kit::SLogger::Get().Stop();
  win::RestoreCrashHandler();
  instanceLock_.reset();
  // Until here a signal is one more ask to quit (and ignored): after, nothing is left to lose.
  if (quitSignals_) quitSignals_->Stop();
  quitSignals_.reset();
  if (quitSignalWnd_) win::DestroyWindow(quitSignalWnd_);
  quitSignalWnd_ = nullptr;
}

void CDravikApp::ListenForQuitSignals() {
  const win::UINT signalled = win::RegisterWindowMessage("DravikQuitSignal");
  quitSignalWnd_ = win::CreateWindowEx(0, "DravikQuitSignal", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                                       [this, signalled](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                         if (m != signalled) return win::DefWindowProc(h, m, w, l);
                                         OnQuitSignal(static_cast<int>(w));
                                         return win::LRESULT(0);
                                       });
  if (!quitSignalWnd_) return;
  quitSignals_ = std::make_unique<win::QuitSignals>();
  // Another run in this process (tests) holds the signals already: it answers them.
  if (!quitSignals_->Start(quitSignalWnd_, signalled)) quitSignals_.reset();
}

void CDravikApp::OnQuitSignal(int signal) {
  const std::string name = win::QuitSignals::Name(signal);
  if (quitAsked_ || exited_ || AppServices::IsExiting()) {
    KIT_LOG(kit::LogLevel::Info, "Dravik", name + " while quitting: the quit goes on");
    return;
  }
  quitAsked_ = true;
  KIT_LOG(kit::LogLevel::Info, "Dravik", name + ": quitting");
  // Once the main loop runs, the way the trader quits; before (the splash, the autostart wait)
  // the loop that runs ends and the start stops there.
  if (mainWnd_ && win::IsWindow(mainWnd_->GetHwnd()) && mainWnd_->MainLoop().IsRunning())
    mainWnd_->RequestQuit();
  else
    win::PostQuitMessage(0);
}

void CDravikApp::WaitForAutostart() {
  // The desktop is still starting: wait a minute without blocking the thread, so that the
  // hand-over of a copy the user starts meanwhile is still served.
  win::HWND waiter = win::CreateWindowEx(0, "DravikAutostartWait", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                                         [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                           if (m == win::WM_TIMER) {
                                             win::KillTimer(h, 1);
                                             win::EndDialog(h, 1);
                                             return 0;
                                           }
                                           return win::DefWindowProc(h, m, w, l);
                                         });
  if (!waiter) return;
  win::SetTimer(waiter, 1, 60000);
  win::MessageLoop loop;
  loop.RunModal(waiter);
  win::DestroyWindow(waiter);
}

void CDravikApp::ReadGid() {
  std::string gid;
  win::RegGetValue(kGidKey, "GID", &gid);
  // A damaged value is replaced rather than sent as the machine's identity.
  if (!IsValidGid(gid)) {
    gid = CreateGid();
    win::RegSetValue(kGidKey, "GID", gid);
  }
  gid_ = gid;
  AppServices::SetGid(gid_);
}

void CDravikApp::LoadServerIni() {
  std::string fault;
  config_ = ServerConfig::Load(exeDir_ + "/server.ini", &fault);
  if (!fault.empty()) win::NoteInstallFault(fault);
  win::SetCurrentDirectory(exeDir_);
  AppServices::SetKLineAddress(config_.klineUrl);
  AppServices::SetDefaultApiAddress(config_.apiUrl);
  AppServices::SetReplyLogging(config_.replyLogging);
}

bool CDravikApp::InitKit() {
  kit::SLogger& logger = kit::SLogger::Get();
  std::string cfgFault;
  logger.Configure(exeDir_ + "/logger.cfg", &cfgFault);
  if (!cfgFault.empty()) win::NoteInstallFault(cfgFault);
  logger.SetBaseFolder(files_.state);
  logger.Start();
  // What stood in the single-instance test's way, and a user folder refused, came before the log
  // was open.
  if (instanceLock_ && !instanceLock_->Warning().empty())
    logger.Log(kit::LogLevel::Warn, "Dravik", instanceLock_->Warning());
  if (const std::string refused = win::UserFolderWarning(); !refused.empty())
    logger.Log(kit::LogLevel::Warn, "Dravik", refused);
  if (!files_.refused.empty()) {
    std::string where;
    for (const auto& [folder, why] : files_.refused) where += (where.empty() ? "" : "; ") + folder + " (" + why + ")";
    logger.Log(kit::LogLevel::Warn, "Dravik", "user folders: cannot write in " + where + ": nothing is kept there this run");
  }
  kit::SApplication& kitApp = kit::SApplication::Get();
  InstallProgramWindows(*this);
  if (!kitApp.InitEnv(exeDir_ + "/theme/default")) {
    UninstallProgramWindows();
    kit::SApplication::Reset();
    return false;
  }
  kitUp_ = true;
  // English stands behind every language: a table that lags behind shows English, never ids.
  kitApp.SetFallbackLanguage(GetLanguageCode(0));
  AppServices::SetBroadcaster([this](win::UINT m, win::WPARAM w, win::LPARAM l) { BroadcastMessage(m, w, l); });
  return true;
}

bool CDravikApp::InstallIntact() {
  if (!installFault_.empty()) return false;
  const std::string fault = win::InstallFault();
  if (fault.empty()) return true;
  installFault_ = fault;
  const std::string line = "install: " + fault + ": the program cannot run as installed; install it again";
  kit::SLogger& logger = kit::SLogger::Get();
  logger.Log(kit::LogLevel::Error, "Dravik", line);
  if (!logger.WritesToStandardError()) std::fprintf(stderr, "dravik: %s\n", line.c_str());
  // Where there is a display the trader sees why nothing opens; without one nobody could close
  // the box, and the standard error says it.
  if (!quitAsked_ && !dynamic_cast<win::HeadlessBackend*>(win::GetWindowBackend().get())) InstallFaultBox::Show(fault);
  return false;
}

// ---- services -------------------------------------------------------------------------------

win::HWND CDravikApp::GetMainHwnd() { return AppServices::GetMainHwnd(); }

void CDravikApp::RegisterWindow(win::HWND hwnd) {
  if (hwnd && win::IsWindow(hwnd)) broadcastSet_.insert(hwnd);
}

void CDravikApp::UnregisterWindow(win::HWND hwnd) { broadcastSet_.erase(hwnd); }

void CDravikApp::BroadcastMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  const std::set<win::HWND> snapshot = broadcastSet_;
  for (win::HWND h : snapshot) {
    // A receiver may have destroyed or unregistered a later one meanwhile.
    if (!broadcastSet_.count(h) || !win::IsWindow(h)) continue;
    win::SendMessage(h, msg, wParam, lParam);
  }
}

std::wstring CDravikApp::FormatText(std::wstring_view id, const std::wstring& v1, const std::wstring& v2,
                                    const std::wstring& v3, const std::wstring& v4) {
  std::wstring text = kit::SApplication::Get().Translate(id);
  const std::wstring* values[] = {&v1, &v2, &v3, &v4};
  const wchar_t* holders[] = {L"&value&", L"&value2&", L"&value3&", L"&value4&"};
  for (int i = 0; i < 4; ++i)
    if (!values[i]->empty()) ReplaceAll(text, holders[i], *values[i]);
  return text;
}

bool CDravikApp::AddImageListSkin(const std::string& name, const std::string& picture, int states, bool vertical) {
  kit::SApplication& kitApp = kit::SApplication::Get();
  kit::BitmapPtr image = kitApp.GetRenderFactory()->LoadBitmap(picture);
  if (!image) return false;
  auto skin = std::make_shared<kit::SSkinImgList>();
  skin->SetImage(std::move(image));
  skin->SetAttribute("states", std::to_string(states));
  skin->SetAttribute("vertical", vertical ? "1" : "0");
  skin->SetName(name);
  return kitApp.AddSkin(name, std::move(skin));
}

std::string CDravikApp::GetLanguageCode(int index) {
  static const char* const kCodes[] = {"en-US", "zh-CN", "pt-PT", "it-IT", "es-ES",
                                       "de-DE", "zh-TW", "fr-FR", "vi-VN"};
  if (index < 0 || index > 8) return kCodes[0];
  return kCodes[index];
}

void CDravikApp::SetLanguage(const std::string& code) {
  language_ = code;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  store.SetLanguage(code);
  // Kept for the next signed-out start too, as the theme is (ApplySavedLanguage).
  if (!store.GetAccount().uuid.empty()) store.SetGlobalValue("language", code);
  XHttpClient::GetInstance().SetLanguage(code);
  if (kitUp_ && kit::SApplication::Get().SetLanguage(code)) kit::SApplication::Get().NotifyLanguageChanged();
  if (win::HWND main = GetMainHwnd()) win::PostMessage(main, WM_LANGUAGE_CHANGED, 0, 0);
  BroadcastMessage(WM_LANGUAGE_CHANGED, 0, 0);
}

void CDravikApp::ApplySavedLanguage() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  // Before anyone signs in (a signed-out start, a sign-in not kept) the sign-in screen speaks the
  // language the program last showed a signed-in trader, the one whose name it fills in.
  std::string code =
      store.GetAccount().uuid.empty() ? store.GetGlobalValue("language") : store.GetUserValue("language");
  if (code.empty()) code = GetSystemLanguageCode();
  SetLanguage(code);
}

bool CDravikApp::SetTheme(const std::string& name) {
  std::string lower = name, current = themeName_;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  std::transform(current.begin(), current.end(), current.begin(), ::tolower);
  // The same theme in other letters: nothing changes, the page parameter included.
  if (!themeName_.empty() && lower == current) return true;
  // The controls' switch loads the kit's theme and the chart colours and tells every window;
  // windows that load their pages again when told ask for the new look, so the page parameter is
  // the new one before they are told. A failed switch leaves it as it was.
  const std::string previousParam = themeParam_;
  themeParam_ = name == "black" ? "theme=1" : "theme=0";
  if (!kitUp_ || !SwitchTheme(exeDir_ + "/theme", name)) {
    themeParam_ = previousParam;
    return false;
  }
  themeName_ = name;
  if (CUserDataMgr::GetInstance().GetUserValue("rise_fall_color") == "1") riseFallReversed_ = true;
  SetRiseFallColors(riseFallReversed_, false);
  if (win::HWND main = GetMainHwnd()) win::PostMessage(main, WM_THEME_CHANGED, 0, 0);
  return true;
}

bool CDravikApp::ApplySavedTheme() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  // Before anyone signs in (a signed-out start, a sign-in not kept) the program keeps the look
  // it had last: a trader of the light theme is not greeted in the dark one.
  const bool signedOut = store.GetAccount().uuid.empty();
  std::string name = store.GetUserValue("dravik_skin");
  if (signedOut) name = store.GetGlobalValue("dravik_skin");
  if (name.empty()) name = "black";
  if (!SetTheme(name)) return false;
  if (!signedOut) store.SetGlobalValue("dravik_skin", name);
  return true;
}

void CDravikApp::SetRiseFallColors(bool reversed, bool notify) {
  riseFallReversed_ = reversed;
  kit::SApplication& kitApp = kit::SApplication::Get();
  unsigned up = kitApp.GetNamedColor("green").value_or(0xFF65AA00);
  unsigned down = kitApp.GetNamedColor("red").value_or(0xFF492BFA);
  if (reversed) std::swap(up, down);
  kitApp.SetNamedColor("x_color_up", up);
  kitApp.SetNamedColor("x_color_down", down);
  g_upColor = up & 0x00FFFFFF;
  g_downColor = down & 0x00FFFFFF;
  if (notify) {
    if (win::HWND main = GetMainHwnd()) win::PostMessage(main, WM_RISE_FALL_COLOR_CHANGED, 0, 0);
    BroadcastMessage(WM_RISE_FALL_COLOR_CHANGED, 0, 0);
  }
}

unsigned CDravikApp::GetUpColor() { return g_upColor.load(); }
unsigned CDravikApp::GetDownColor() { return g_downColor.load(); }

void CDravikApp::SetExiting(bool on) { AppServices::SetExiting(on); }
bool CDravikApp::IsExiting() const { return AppServices::IsExiting(); }

std::string CDravikApp::GetUserDataDirA() const {
  const std::string base = files_.data + "/UserData";
  const std::string accountNum = CUserDataMgr::GetInstance().GetAccount().accountNum;
  // The number comes from the server: one that would lead elsewhere gets a folder named by its
  // digest instead, still the account's own and inside UserData.
  std::optional<std::string> folder = PathInside(base, accountNum);
  if (!folder && !accountNum.empty()) {
    KIT_LOG(kit::LogLevel::Error, "app", "the account number is no folder name; its digest names the folder");
    folder = PathInside(base, "_" + Md5Hex(accountNum));
  }
  std::string path = (folder ? *folder : base) + "/";
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return path;
}

std::string CDravikApp::JoinRootUrl(const std::string& path) const {
  const std::string& root = config_.webRoot;
  if (!root.empty() && root.back() == '/' && !path.empty() && path.front() == '/') return root + path.substr(1);
  return root + path;
}

void CDravikApp::SetApiHost(const std::string& host) {
  config_.apiUrl = host;
  config_.klineUrl = host;
  AppServices::SetKLineAddress(host);
}

std::string CDravikApp::GetApiUrl() const { return config_.apiUrl; }
