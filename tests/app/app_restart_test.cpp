// What a new start of the program knows of the one before: why a remembered session is asked
// again, the look the trader had, the about-you answer a deposit offer depends on, and what an
// end asked from outside (a signal) left in the files.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "app/AppLaunch.h"
#include "base/AppMessages.h"
#include "base/FileUtil.h"
#include "base/UserDataMgr.h"
#include "drawtool/CDrawToolData.h"
#include "platform/kit/SLogger.h"
#include "platform/win/SingleInstance.h"
#include "wallet/XMsgBoxDeposit.h"
#include "tests/support/Spawn.h"

namespace apptest {
namespace {

class RestartTest : public AppEnv {
 protected:
  void TearDown() override {
    XMainWnd::SetWebDialogOpener(nullptr);
    AppEnv::TearDown();
  }

  // Starts a program and signs in, with "keep me signed in" ticked or not as asked (the box
  // opens as the last sign-in of the name left it).
  CDravikApp& StartAndSignIn(bool keep) {
    CDravikApp& app = NewApp();
    EXPECT_EQ(Start(app), 1);
    WhenSignInOpens([this, keep](XLoginDlg& dlg) {
      // The dialog fills in the name signed in last: it is typed anew.
      dlg.FindChildByName("et_account")->SetWindowText(std::wstring_view(L""));
      driver_->Type(dlg.FindChildByName("et_account"), L"demo");
      driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
      kit::SWindow* box = dlg.FindChildByName("ck_auto_login");
      if (box->IsChecked() != keep) driver_->Click(box);
      driver_->Click(dlg.FindChildByName("bt_login"));
    });
    EXPECT_TRUE(PumpUntil([&] { return app.IsLoggedIn(); }));
    return app;
  }

  void Quit(CDravikApp& app) {
    win::PostMessage(app.GetMainWnd()->GetHwnd(), WM_APP_QUIT, 0, 0);
    EXPECT_TRUE(End(app));
  }

  // Waits for the main window to go and ends the run as main() does, so that the next start is a
  // fresh one.
  bool End(CDravikApp& app) {
    const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
    const bool gone = PumpUntil([&] { return !win::IsWindow(hwnd); });
    win::MSG quit;
    while (win::PeekMessage(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
    }
    app.Run();
    apps_.clear();
    return gone;
  }

  // The words the sign-in dialog shows under its fields when it opens (empty for none), then the
  // dialog is closed, which ends the program.
  std::wstring SignInDialogWords(CDravikApp& app) {
    std::wstring words;
    bool opened = false;
    WhenSignInOpens([&](XLoginDlg& dlg) {
      opened = true;
      kit::SWindow* error = dlg.FindChildByName("lb_err_text");
      if (error && error->IsVisible(true)) words = error->GetWindowText();
      driver_->Click(dlg.FindChildByName("bt_close"));
    });
    EXPECT_TRUE(End(app));
    EXPECT_TRUE(opened) << "the sign-in dialog did not open";
    return words;
  }
};

// A session kept for the next start and taken over by a sign-in elsewhere: the next start shows
// the filled dialog and says why it asks again. A start that remembered no session says nothing.
TEST_F(RestartTest, ARememberedSessionTakenOverElsewhereIsToldInTheSignInDialog) {
  // A fresh process remembers no session; this one may still hold an earlier case's.
  CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel(), false);
  CDravikApp& first = NewApp();
  ASSERT_EQ(Start(first), 1);
  EXPECT_EQ(SignInDialogWords(first), L"") << "a start without a remembered session has nothing to tell";

  CDravikApp& kept = StartAndSignIn(true);
  Quit(kept);
  broker_->WithApiState([](broker::BrokerState& s) { s.tradeToken = "signed-in-elsewhere"; });

  CDravikApp& next = NewApp();
  ASSERT_EQ(Start(next), 1);
  EXPECT_FALSE(next.IsLoggedIn());
  EXPECT_EQ(SignInDialogWords(next), L"Your session has expired. Please sign in again.");
}

// Every start sends its five requests, the session check among them, also when it remembers no
// session. The broker then refuses a session it was never given: that is no fault, and the log
// says nothing of it as an error. A remembered session is checked and taken up.
TEST_F(RestartTest, EveryStartChecksTheSessionAndARefusalOfNoneIsNoError) {
  CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel(), false);
  auto calls = [this](const char* path) {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls[path]; });
    return n;
  };
  const char* const five[] = {"/api/startup/init", "/api/quotation/symbol/list", "/api/dict/login/country",
                              "/api/user/account/exp", "/api/user/register/emailEnable"};
  CDravikApp& first = NewApp();
  ASSERT_EQ(Start(first), 1);
  EXPECT_FALSE(first.IsLoggedIn());
  for (const char* path : five) EXPECT_EQ(calls(path), 1) << path << " at a start that remembers no session";
  std::istringstream log(ReadFileToString(kit::SLogger::Get().CurrentFile()));
  for (std::string line; std::getline(log, line);)
    EXPECT_FALSE(line.find("ERROR") != std::string::npos && line.find("/api/user/account/exp") != std::string::npos)
        << "a session never given, refused, was logged as an error:\n" << line;
  EXPECT_EQ(SignInDialogWords(first), L"") << "nor is the trader told of it";

  CDravikApp& kept = StartAndSignIn(true);
  Quit(kept);
  const int before = calls("/api/user/account/exp");
  CDravikApp& next = NewApp();
  ASSERT_EQ(Start(next), 1);
  EXPECT_TRUE(PumpUntil([&] { return next.IsLoggedIn(); })) << "the remembered session was not taken up";
  EXPECT_EQ(calls("/api/user/account/exp"), before + 1) << "the remembered session was not checked once";
  SignOut();
  SignInDialogWords(next);
}

// The sign-in screen has the look and the language the trader chose last, also when nobody is
// remembered (a sign-out, or a sign-in not kept), before anyone signs in.
TEST_F(RestartTest, TheSignInScreenHasTheLookTheTraderChoseLast) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept, then signed out" : "not kept");
    CDravikApp& light = StartAndSignIn(keep);
    CUserDataMgr::GetInstance().SetUserValue("dravik_skin", "white");
    ASSERT_TRUE(light.ApplySavedTheme());
    ASSERT_EQ(light.GetThemeName(), "white");
    light.SetLanguage("de-DE");
    if (keep) {
      SignOut();
      SignInDialogWords(light);
    } else {
      Quit(light);
      // What a new process holds of the account: nothing but what the file keeps.
      CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel(), false);
    }

    CDravikApp& next = NewApp();
    ASSERT_EQ(Start(next), 1);
    ASSERT_FALSE(next.IsLoggedIn());
    EXPECT_EQ(next.GetThemeName(), "white") << "the sign-in screen is dark before a light-theme account signs in";
    EXPECT_EQ(next.GetLanguage(), "de-DE") << "the sign-in screen is not German before a German account signs in";
    SignInDialogWords(next);
    // The next case starts from the program's first look.
    CUserDataMgr::GetInstance().SetGlobalValue("dravik_skin", "");
    CUserDataMgr::GetInstance().SetGlobalValue("language", "");
  }
}

// An about-you answered (and a deposit made) before this start: the first margin refusal's
// deposit offer is the deposit box, not the questions again.
TEST_F(RestartTest, AnAboutYouAnsweredBeforeIsNotAskedAgainByTheFirstDepositOffer) {
  broker_->WithApiState([](broker::BrokerState& s) { s.recharge.aboutYouStatus = 1; });
  std::vector<std::string> pages;
  XMainWnd::SetWebDialogOpener([&](const std::string& title, const std::string&) -> win::HWND {
    pages.push_back(title);
    return nullptr;
  });
  CDravikApp& app = StartAndSignIn(false);
  ASSERT_TRUE(HttpSettled());
  bool box = false;
  WhenOpen<XMsgBoxDeposit>([&](XMsgBoxDeposit& dlg) {
    box = true;
    dlg.EndDialog(2);
  });
  win::PostMessage(app.GetMainWnd()->GetHwnd(), WM_OPEN_DEPOSIT, 2, 0);
  EXPECT_TRUE(PumpUntil([&] { return box || !pages.empty(); }));
  StopWaiting();
  EXPECT_TRUE(box) << "no deposit box";
  EXPECT_TRUE(pages.empty()) << "the about-you questions were asked again";
  Quit(app);
}

// ---- an end asked from outside -------------------------------------------------------------

namespace fs = std::filesystem;

// The saving program (saving_program.cpp) started from the test's program folder, with the
// test's user folders and no display, its reports of saves made on `reports`; its pid, or -1.
pid_t StartSavingProgram(const fs::path& folder, int reports) {
  const fs::path program = folder / "dravik";
  const fs::path built = fs::read_symlink("/proc/self/exe").parent_path() / "dravik_saving_program";
  std::error_code ec;
  fs::remove(program, ec);
  fs::create_hard_link(built, program, ec);
  if (ec) fs::copy_file(built, program, ec);
  std::vector<std::string> env = ProgramCopyEnvironment(folder);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  const std::string output = (folder / "program.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, reports, 3);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The signals as a fresh session has them, whatever this test was started with (nohup, a
  // blocked mask).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  test::WithFreshSessionSignals(&attributes);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed ? -1 : pid;
}

// Reads the numbers reported, one a line, until enough(the last) holds, the pipe closes or the
// limit passes; answers the last number read (`last` when none came).
int ReadSaves(int fd, int last, const std::function<bool(int)>& enough, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::string pending;
  while (!enough(last)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      last = std::stoi(pending.substr(0, end));
  }
  return last;
}

// Whether a process holds the abstract socket name (binding it fails).
bool NameHeld(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  const bool held = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0;
  ::close(fd);
  return held;
}

std::string Status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// A desktop session that ends, a `kill` or a service manager's stop (SIGTERM), a closed terminal
// (SIGHUP), Ctrl-C (SIGINT), and a second ask while the program quits: each ends the program as
// its own Quit does, also in the middle of its start. Every drawing save it answered, still
// queued for its writer, is in the files; its lock and its hand-over name are given up; it exits
// with a clean status.
TEST_F(RestartTest, AnEndAskedBySignalWritesEveryAnsweredSaveAndLetsGo) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    int savesBefore;  // answered before the signals come; 0: in the start's first message loop
  };
  const Case cases[] = {
      {"SIGTERM", {SIGTERM}, 3},
      {"SIGHUP", {SIGHUP}, 3},
      {"SIGINT, and SIGTERM while it quits", {SIGINT, SIGTERM}, 3},
      {"SIGTERM while it starts", {SIGTERM}, 0},
  };
  const std::string instance = InstanceMutexName(ConfigDir().string());
  const fs::path lock = win::SingleInstance::LockPathFor(instance);
  const fs::path drawings = DataDir() / "UserData" / "100042";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(drawings);
    int reports[2];
    ASSERT_EQ(::pipe2(reports, O_CLOEXEC), 0);
    const pid_t pid = StartSavingProgram(folder_, reports[1]);
    ::close(reports[1]);
    ASSERT_GT(pid, 0);
    // The signals come once its start has a message loop running, or a few saves are answered
    // (while it saves on).
    int answered =
        ReadSaves(reports[0], -1, [&](int n) { return n >= c.savesBefore; }, std::chrono::seconds(90));
    const bool saving = answered >= c.savesBefore;
    EXPECT_TRUE(saving) << "the program never got that far: "
                        << ReadFileToString((folder_ / "program.out").string());
    if (saving) {
      EXPECT_TRUE(fs::exists(lock)) << "the running program holds no lock at " << lock;
      EXPECT_TRUE(NameHeld(win::SingleInstance::HandOverNameFor(instance))) << "the running program holds no name";
    }
    for (int s : c.signals) ::kill(pid, s);
    answered = ReadSaves(reports[0], answered, [](int) { return false; }, std::chrono::seconds(90));
    ::close(reports[0]);
    int status = 0;
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{ended, POLLIN, 0};
    if (ended < 0 || ::poll(&p, 1, 90000) != 1) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid, SIGKILL);
    }
    if (ended >= 0) ::close(ended);
    ::waitpid(pid, &status, 0);
    if (!saving) continue;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Status(status);
    EXPECT_FALSE(fs::exists(lock)) << "the lock file was left behind";
    EXPECT_FALSE(NameHeld(win::SingleInstance::HandOverNameFor(instance)));
    // Read back as the next start reads them.
    CDrawToolData store;
    store.LoadIndex(drawings.string());
    std::vector<int> lost;
    for (int n = 1; n <= answered; ++n) {
      const std::string code = "SAVE" + std::to_string(n);
      std::string text;
      store.LoadGoods(code);
      store.GetDrawing(code, "day", text);
      if (!store.GetIndex().count(code) || text.find("\"l\":" + std::to_string(n) + ",") == std::string::npos)
        lost.push_back(n);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << answered << " answered saves lost, the first SAVE"
                              << lost.front();
  }
}

}  // namespace
}  // namespace apptest
