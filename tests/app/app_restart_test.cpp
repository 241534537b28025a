// What a new start of the program knows of the one before: why a remembered session is asked
// again, the look the trader had, and the about-you answer a deposit offer depends on.
#include <sstream>

#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "base/AppMessages.h"
#include "base/FileUtil.h"
#include "base/UserDataMgr.h"
#include "platform/kit/SLogger.h"
#include "wallet/XMsgBoxDeposit.h"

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

}  // namespace
}  // namespace apptest
