// The sign-in dialog against the broker stand-in, driven as a user drives it.
#include "account/XLoginDlg.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SApplication.h"
#include "quote/XAutoCompleteDropDown.h"

#include <optional>

#include "AccountWindowEnv.h"
#include "account/AccountSession.h"
#include "base/AppMessages.h"
#include "quote/GoodsModels.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/WaitLimit.h"

namespace accounttest {
namespace {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

// Steps run while the dialog is modal, and the number RunModal returns tells how it ended: in
// these tests 1 follows a successful sign-in or registration, 2 a click on bt_close. A successful
// run therefore needs no closing step, because the dialog ends itself.
class LoginDialogTest : public AccountWindowEnv {
 protected:
  // Waits until the dialog's last request has been answered and handled.
  Step Answered() {
    // wnd_op is off while a request is out. EnterSignsInWithAShortPasswordButNotWithAnEmptyOne
    // reads the same flag the other way round: still enabled after the key press means nothing was
    // sent.
    return [this] { return Enabled(dlg_, "wnd_op"); };
  }
  Step ErrorShown() {
    // The label must be both visible and filled, so a step that follows never reads an empty text.
    // The condition is tied to dlg_; tests that build their own dialog write it out again.
    return [this] { return Visible(dlg_, "lb_err_text") && !Text(dlg_, "lb_err_text").empty(); };
  }
  // gtest builds a new fixture for each test, so this dialog is fresh every time. A test that
  // opens more than one dialog, per case or after Restart(), declares its own, and the steps hold
  // it by reference, so it must outlive RunModal.
  XLoginDlg dlg_;
};

TEST_F(LoginDialogTest, GoodPasswordSignsInAndRemembersOnlyTheStoredForm) {
  // One click ticks ck_auto_login because the box starts unticked. That tick is what lets lastUID
  // and loginPwd be stored; WithoutKeepNothingButTheAccountNameIsRemembered shows the opposite
  // outcome.
  win::INT_PTR result = RunModal(dlg_, {Type(dlg_, "et_account", L"demo"), Type(dlg_, "et_pwd", L"demo1234"),
                                        Click(dlg_, "ck_auto_login"), Click(dlg_, "bt_login")});
  EXPECT_EQ(result, 1);
  AccountInfoModel account = Store().GetAccount();
  EXPECT_EQ(account.uuid, "u-100001");
  EXPECT_EQ(account.tradeToken, broker_->TradeToken());
  EXPECT_TRUE(XHttpClient::GetInstance().IsLogin());
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "demo");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "u-100001");
  // rfind with position 0 can match only at the very start, so this is a "begins with" test; a
  // DRV$ further inside the value would not pass.
  EXPECT_EQ(Store().GetUserValue("loginPwd").rfind("DRV$", 0), 0u);
  // Searches the raw bytes of the settings file, so a plain password would be found under any key,
  // not just loginPwd.
  EXPECT_EQ(SettingsFileBytes().find("demo1234"), std::string::npos) << "the password is in the file as typed";
  // The login message is posted, not sent, so the queue is emptied before the recorded messages
  // are compared.
  win::PumpPendingMessages();
  EXPECT_EQ(Posted(), (Msgs{{WM_LOGIN_CHANGED, 0}}));
}

TEST_F(LoginDialogTest, WrongPasswordShowsTheServerTextUnderThePasswordAndStoresNothing) {
  // Seeds a different remembered name, so the check after the refusal can tell "left alone" from
  // "overwritten with demo". An empty start value could not show that a previous name survives.
  Store().SetGlobalValue("loginAcct", "someone-else");
  // The account edit is emptied first because the dialog fills it with the remembered name and
  // typing adds to what is there: without this step the account sent would not be plain "demo".
  win::INT_PTR result = RunModal(
      dlg_, {Do([this] { dlg_.FindChildByName("et_account")->SetWindowText(L""); }), Type(dlg_, "et_account", L"demo"),
             Type(dlg_, "et_pwd", L"wrong-pass"), Click(dlg_, "bt_login"),
             ErrorShown(), Do([this] {
               EXPECT_EQ(Text(dlg_, "lb_err_text"), L"Incorrect password.");
               EXPECT_TRUE(ErrorMarked(dlg_, "et_pwd"));
               EXPECT_FALSE(ErrorMarked(dlg_, "et_account"));
               kit::CRect pwd = dlg_.FindChildByName("et_pwd")->GetWindowRect();
               kit::CRect label = dlg_.FindChildByName("lb_err_text")->GetWindowRect();
               EXPECT_EQ(label.left, pwd.left);
               // Here the label overlaps the edit by 2 pixels: with a password bottom at 200 the
               // text starts at 198. The refusals in the next test use the anchor's bottom edge
               // exactly, so the two placements must not be merged.
               EXPECT_EQ(label.top, pwd.bottom - 2) << "the text sits right under the password";
               EXPECT_TRUE(Enabled(dlg_, "bt_login")) << "the user can try again";
             }),
             Click(dlg_, "bt_close")});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "someone-else");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  EXPECT_FALSE(XHttpClient::GetInstance().IsLogin());
  EXPECT_EQ(SettingsFileBytes().find("wrong-pass"), std::string::npos);
  win::PumpPendingMessages();
  // An empty list: a refused sign-in must not announce a login change to the other windows.
  EXPECT_EQ(Posted(), Msgs{});
}

TEST_F(LoginDialogTest, ServerRefusalsGoUnderTheFieldTheyConcern) {
  struct Case {
    const char* name;
    std::wstring account, password;
    // Chooses both the rd_phone click before typing and the edit that receives the account text.
    bool phoneWay;
    const char* marked;  // the edit with the error mark; null: none
    const char* anchor;  // the element the text sits under
    const char* align;
  };
  // "secret1" has 7 characters, above the 6 bytes the sign-in button wants, so the click is
  // accepted and it is the server that refuses. Even the two-digit phone number gets that far.
  const Case cases[] = {
      {"unknown account", L"nobody@example.com", L"secret1", false, "et_account", "et_account", "right"},
      {"unknown phone", L"7700900123", L"secret1", true, "et_phone", "et_phone", "right"},
      {"bad phone number", L"12", L"secret1", true, "et_phone", "et_phone", "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog per case, so an error mark or label position left by one refusal cannot satisfy
    // the checks of the next.
    XLoginDlg dlg;
    std::vector<Step> steps;
    if (c.phoneWay) steps.push_back(Click(dlg, "rd_phone"));
    steps.push_back(Type(dlg, c.phoneWay ? "et_phone" : "et_account", c.account));
    steps.push_back(Type(dlg, "et_pwd", c.password));
    steps.push_back(Click(dlg, "bt_login"));
    steps.push_back([&dlg] { return Visible(dlg, "lb_err_text"); });
    steps.push_back(Do([&] {
      EXPECT_TRUE(ErrorMarked(dlg, c.marked));
      kit::SWindow* label = dlg.FindChildByName("lb_err_text");
      kit::CRect anchor = dlg.FindChildByName(c.anchor)->GetWindowRect();
      // The anchor's rectangle is read only after the label has appeared, so both positions come
      // from the same layout.
      EXPECT_EQ(label->GetWindowRect().top, anchor.bottom);
      EXPECT_EQ(label->GetAttribute("align"), c.align);
    }));
    steps.push_back(Click(dlg, "bt_close"));
    EXPECT_EQ(RunModal(dlg, steps), 2);
  }
}

// Why the user must sign in again stands under the password in a room of its own: whole, on as
// many lines as it needs, with nothing of the dialog under it; the rows below keep their order
// and stay inside the page.
TEST_F(LoginDialogTest, TheReasonToSignInAgainTakesItsOwnRoom) {
  const struct {
    const char* name;
    std::wstring notice;
  } cases[] = {
      {"the session expired", L"Your session has expired. Please sign in again."},
      {"a long reason", L"Your account was signed in on another device. If that was not you, change your password "
                        L"before you sign in again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XLoginDlg dlg;
    // The notice is set before the dialog runs, and the label must already show it without any
    // sign-in attempt.
    dlg.SetNotice(c.notice);
    // Waits for the Google button before measuring, so the rows are compared with the provider
    // button in place.
    const win::INT_PTR result = RunModal(
        dlg, {Until([&] { return Visible(dlg, "btn_google"); }), Do([&] {
                kit::SWindow* label = dlg.FindChildByName("lb_err_text");
                ASSERT_TRUE(label->IsVisible(true));
                EXPECT_EQ(label->GetWindowText(), c.notice);
                const kit::CRect notice = label->GetWindowRect();
                // The value kept is a height, not a count: the .cy of the text when wrapped at the
                // label's own width in its own font. The label is tall enough when this does not
                // exceed its height, however many lines the reason takes.
                const int lines = kit::SApplication::Get()
                                      .GetRenderFactory()
                                      ->MeasureTextWrapped(c.notice, notice.Width(), label->GetFont())
                                      .cy;
                EXPECT_LE(lines, notice.Height()) << "the reason is cut";
                EXPECT_GE(notice.top, dlg.FindChildByName("et_pwd")->GetWindowRect().bottom);
                // Holds the previous row while the loop walks down the page, starting from the
                // notice. Equal tops are allowed for elements side by side: tops 300, 300, 340
                // pass, while 300, 340, 320 fail at the third.
                kit::CRect above = notice;
                for (const char* name : {"ck_auto_login", "btn_get_pwd", "bt_login", "wnd_oauth", "bt_signup"}) {
                  const kit::CRect rc = dlg.FindChildByName(name)->GetWindowRect();
                  kit::CRect both;
                  EXPECT_TRUE(both.IntersectRect(rc, notice).IsRectEmpty()) << "the reason lies over " << name;
                  EXPECT_GE(rc.top, above.top) << name << " moved above what stood over it";
                  above = rc;
                }
                // Comparing tops alone would not notice a provider row tall enough to reach into
                // the next one, so its bottom edge is checked against the sign-up line as well.
                kit::CRect oauth = dlg.FindChildByName("wnd_oauth")->GetWindowRect();
                EXPECT_LE(oauth.bottom, dlg.FindChildByName("bt_signup")->GetWindowRect().top)
                    << "the providers run into the sign-up line";
              }),
              Click(dlg, "bt_close")});
    EXPECT_EQ(result, 2);
  }
}

// A sign-in opens a new session each time and moves nothing: a try whose reply is lost is sent
// again, and when none is answered the trader is told plainly to try again, never "unconfirmed".
TEST_F(LoginDialogTest, ASignInWhoseReplyIsLostIsTriedAgainAndOtherwiseAPlainFailure) {
  constexpr char kLogin[] = "/api/user/login";
  struct Case {
    const char* name;
    int lostTries;  // tries whose reply the stand-in holds past the time-out
    win::INT_PTR result;
  };
  // The failing case comes first on purpose of the checks below: IsLogin() must be false after it,
  // and the loop itself does not sign out between cases, so a successful case before it could
  // leave the flag set.
  const Case cases[] = {
      {"no try answers", 3, 2},
      {"the second try answers", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The broker's call count runs on across the cases, so each case measures from its own
    // starting point.
    const int before = CallsSent(*broker_, kLogin);
    // Kept in an optional so that it can be ended by reset() after the dialog has closed, before
    // the end of the loop body.
    std::optional<SlowChange> slow;
    slow.emplace(*broker_, kLogin);
    // Builds the step for the given try: wait until that many login calls have reached the broker,
    // then let that try time out. The wait keeps the time-out from being passed before the request
    // it belongs to has gone out.
    auto timeOut = [&](int tries) {
      return Do([&, tries] {
        ASSERT_TRUE(teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); },
                                           [&] { return CallsSent(*broker_, kLogin) == before + tries; },
                                           dravik_test::WaitLimit()));
        // This must come before the time-out is passed, because the time-out is what sends the
        // next try. With one lost try, the broker is set right during try 1 and so answers try 2.
        if (tries == c.lostTries) broker_->SetMisbehaviour({});  // the next try is answered
        SlowChange::PastTimeOut();
      });
    };
    XLoginDlg dlg;
    std::vector<Step> steps = {Do([&] { dlg.FindChildByName("et_account")->SetWindowText(L""); }),
                               Type(dlg, "et_account", L"demo"), Type(dlg, "et_pwd", L"demo1234"),
                               Click(dlg, "bt_login")};
    // One step per lost try, counted from 1, because the step compares the total number of calls
    // sent. In the second case only timeOut(1) is added and the answered second try ends the
    // dialog.
    for (int i = 1; i <= c.lostTries; ++i) steps.push_back(timeOut(i));
    if (c.result == 2) {
      steps.push_back([&] { return Visible(dlg, "lb_err_text") && !Text(dlg, "lb_err_text").empty(); });
      steps.push_back(Do([&] {
        EXPECT_EQ(Text(dlg, "lb_err_text"), L"The server did not answer. Check your connection and try again.");
        EXPECT_TRUE(Enabled(dlg, "bt_login")) << "the trader can try again";
      }));
      steps.push_back(Click(dlg, "bt_close"));
    }
    EXPECT_EQ(RunModal(dlg, steps), c.result);
    slow.reset();
    // The client stops after three tries. Three lost tries give min(4, 3) = 3 calls, with no
    // fourth; one lost try gives min(2, 3) = 2.
    EXPECT_EQ(CallsSent(*broker_, kLogin), before + std::min(c.lostTries + 1, 3));
    EXPECT_EQ(XHttpClient::GetInstance().IsLogin(), c.result == 1);
    if (c.result == 1) {
      // The broker received two login calls here, and each sign-in opens a new session, so the
      // stored token has to be the one from the answered try, not from the one whose reply was
      // held back.
      EXPECT_EQ(Store().GetAccount().tradeToken, broker_->TradeToken()) << "the session in use is the last";
    }
  }
}

TEST_F(LoginDialogTest, TheRememberedAccountAndPasswordComeBackAfterARestart) {
  // An ASSERT, because everything after the restart depends on what this sign-in stored.
  ASSERT_EQ(RunModal(dlg_, {Type(dlg_, "et_account", L"demo"), Type(dlg_, "et_pwd", L"demo1234"),
                            Click(dlg_, "ck_auto_login"), Click(dlg_, "bt_login")}),
            1);
  Restart();
  EXPECT_EQ(Store().GetAccount().uuid, "u-100001") << "kept signed in";
  // Built only after Restart(), so its fields can be filled only from what was kept, not from what
  // was typed into dlg_.
  XLoginDlg again;
  EXPECT_EQ(RunModal(again, {Do([&] {
                               EXPECT_EQ(Text(again, "et_account"), L"demo");
                               EXPECT_EQ(Text(again, "et_pwd"), L"demo1234");
                               EXPECT_TRUE(again.FindChildByName("ck_auto_login")->IsChecked());
                               EXPECT_TRUE(Enabled(again, "bt_login"));
                             }),
                             Click(again, "bt_login")}),
            1)
      << "one click signs in again";
}

TEST_F(LoginDialogTest, WithoutKeepNothingButTheAccountNameIsRemembered) {
  // The demo account gets its phone number while the dialog is already open. That is early enough,
  // since the broker looks the account up only when bt_login sends the request. The keep box is
  // left alone throughout.
  ASSERT_EQ(RunModal(dlg_, {Click(dlg_, "rd_phone"), Do([this] { broker_->EditAccount("demo", [](broker::BrokerAccount& a) {
                                                                   a.telCode = "44";
                                                                   a.mobileNum = "7700900123";
                                                                 }); }),
                            Type(dlg_, "et_phone", L"7700900123"), Type(dlg_, "et_pwd", L"demo1234"),
                            Do([this] {
                              EXPECT_FALSE(dlg_.FindChildByName("ck_auto_login")->IsChecked())
                                  << "\"keep me signed in\" waits for the trader to tick it";
                            }),
                            Click(dlg_, "bt_login")}),
            1);
  // For a phone sign-in the remembered name is the bare number, and the calling code is kept apart
  // under loginCode. Both are stored even without the keep tick.
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "7700900123");
  EXPECT_EQ(Store().GetGlobalValue("loginCode"), "44");
  // No lastUID means there is no user to restore, which is why the account is empty after the
  // restart below.
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  EXPECT_EQ(RememberedPassword(), "");
  Restart();
  EXPECT_EQ(Store().GetAccount().uuid, "");
  XLoginDlg again;
  EXPECT_EQ(RunModal(again, {Do([&] {
                               EXPECT_TRUE(again.FindChildByName("rd_phone")->IsChecked()) << "opens on the phone way";
                               EXPECT_EQ(Text(again, "et_phone"), L"7700900123");
                               EXPECT_EQ(Text(again, "et_pwd"), L"");
                               EXPECT_FALSE(again.FindChildByName("ck_auto_login")->IsChecked());
                             }),
                             Click(again, "bt_close")}),
            2);
}

// The calling code comes as its digits from the stand-in, or with a "+" of its own from another
// server: the box shows one "+", and the phone sign-in sends the digits the account was made
// with. The stand-in sent "+44", the box showed "++44" and the sign-in found no account.
TEST_F(LoginDialogTest, APhoneSignInShowsOnePlusAndSendsTheCallingCodesDigits) {
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) {
    a.telCode = "44";
    a.mobileNum = "7700900123";
  });
  const Json::Value standIn =
      XHttpClient::GetInstance().PostToServer("/api/dict/login/country", Json::Value(), 0).GetData();
  ASSERT_TRUE(standIn.isArray() && !standIn.empty());
  // Pins down the form of the broker's list, so the first case really covers codes without a plus
  // and differs from the second.
  for (const Json::Value& code : standIn)
    EXPECT_EQ(code["telCode"].asString().find('+'), std::string::npos) << "the stand-in's list: " << code.toStyledString();
  // Both lists go through the same parser and must lead to the same "+44" in the box and the same
  // "44" sent. The second also has a code with a space before its plus.
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"the stand-in's list", standIn.toStyledString()},
      {"codes written with their \"+\"",
       R"([{"areaCode":"GB","countryId":44,"countryName":"United Kingdom","telCode":"+44"},)"
       R"({"areaCode":"DE","countryId":49,"countryName":"Germany","telCode":" +49"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AreaCodeModel> codes;
    ASSERT_TRUE(ReadAreaCodeModels(c.reply, &codes));
    Store().SetAreaCodes(codes);
    // The first case ends signed in; the second has to start signed out for its own sign-in to
    // count.
    XHttpClient::GetInstance().SetLogin(false);
    Store().SetGlobalValue("loginAcct", "");  // each case types the number afresh
    // Cleared as well, since otherwise the "44" stored by the first case would satisfy the
    // loginCode check of the second.
    Store().SetGlobalValue("loginCode", "");
    XLoginDlg dlg;
    // Filled by a step while the dialog is open and compared after it has closed. The box is
    // looked up through wnd_login because the registration page has a cb_area_code of its own.
    std::wstring shown;
    EXPECT_EQ(RunModal(dlg, {Click(dlg, "rd_phone"),
                             Do([&] { shown = dlg.FindChildByName("wnd_login")->FindChildByName("cb_area_code")->GetWindowText(true); }),
                             Type(dlg, "et_phone", L"7700900123"), Type(dlg, "et_pwd", L"demo1234"), Click(dlg, "bt_login")}),
              1)
        << "the phone sign-in found no account";
    EXPECT_EQ(kit::WToUtf8(shown), "+44");
    EXPECT_EQ(Store().GetGlobalValue("loginCode"), "44");
  }
}

TEST_F(LoginDialogTest, EnterSignsInWithAShortPasswordButNotWithAnEmptyOne) {
  // Enter and the button follow different rules: the button needs 6 bytes, Enter only a password
  // that is not empty. So "abc" leaves the button off but still reaches the server, which answers
  // with the refusal awaited below.
  EXPECT_EQ(RunModal(dlg_, {Type(dlg_, "et_account", L"demo"), Do([&] {
                              driver_->Key(dlg_, win::VK_RETURN);  // empty password: nothing is sent
                            }),
                            Do([&] { EXPECT_TRUE(Enabled(dlg_, "wnd_op")) << "no request went out"; }),
                            Type(dlg_, "et_pwd", L"abc"), Do([&] {
                              EXPECT_FALSE(Enabled(dlg_, "bt_login")) << "the button wants 6 bytes";
                              driver_->Key(dlg_, win::VK_RETURN);

                            }),
                            ErrorShown(), Do([&] { EXPECT_EQ(Text(dlg_, "lb_err_text"), L"Incorrect password."); }),
                            Click(dlg_, "bt_close")}),
            2);
}

}  // namespace
}  // namespace accounttest

namespace accounttest {
namespace {

// Whether the server offers the e-mail way is kept process-wide: a case that turns it on leaves
// it off for the next.
class RegistrationTest : public LoginDialogTest {
 protected:
  // gtest runs this even when an assertion has ended the test early, so the flag is reset in that
  // case too. It is cleared before the base class takes down the environment.
  void TearDown() override {
    Store().SetEmailEnable(false);
    LoginDialogTest::TearDown();
  }
};

TEST_F(RegistrationTest, ByPhoneWithTheCodeTheStandInSent) {
  // Known only once the broker has issued it during the run. It is therefore typed by a Do step
  // that reads the variable at that moment; a Type step would take the text while the list is
  // being built, when it is still empty.
  std::string code;
  // The keep box is ticked on the sign-in page before switching to registration, and the choice
  // carries over: the new account's password is remembered at the end.
  EXPECT_EQ(RunModal(dlg_, {Click(dlg_, "ck_auto_login"), Click(dlg_, "bt_signup"), Do([this] {
                              EXPECT_FALSE(Visible(dlg_, "reg_email")) << "the server offers no e-mail registration";
                              EXPECT_TRUE(Visible(dlg_, "wnd_reg_phone"));
                              EXPECT_FALSE(Enabled(dlg_, "btn_get_code"));
                            }),
                            Type(dlg_, "et_reg_phone", L"7700900456"), Do([this] { EXPECT_TRUE(Enabled(dlg_, "btn_get_code")); }),
                            Click(dlg_, "btn_get_code"), Until([this] { return Text(dlg_, "btn_get_code") == L"59s"; }),
                            Do([&] {
                              // The broker files codes by purpose, calling code and number. The
                              // "44" is the area code the registration page starts with, as no
                              // other was chosen.
                              code = broker_->SmsCode("register", "44", "7700900456");
                              EXPECT_EQ(code.size(), 4u);
                              EXPECT_FALSE(Enabled(dlg_, "btn_get_code"));
                            }),
                            Type(dlg_, "et_phone_pwd", L"new-pass-1"),
                            Do([&] {
                              EXPECT_FALSE(Enabled(dlg_, "reg_bt_phone")) << "no code typed yet";
                              driver_->Type(dlg_.FindChildByName("et_verify_code"), kit::Utf8ToW(code));
                            }),
                            Do([&] { EXPECT_TRUE(Enabled(dlg_, "reg_bt_phone")); }), Click(dlg_, "reg_bt_phone")}),
            1);
  broker::BrokerAccount created;
  ASSERT_TRUE(broker_->FindAccount("7700900456", &created));
  EXPECT_EQ(created.telCode, "44");
  EXPECT_EQ(Store().GetAccount().uuid, created.uuid);
  EXPECT_TRUE(XHttpClient::GetInstance().IsLogin());
  EXPECT_EQ(Store().GetUserValue("gift_status"), "1");
  EXPECT_EQ(Store().GetUserValue("loginPwd").rfind("DRV$", 0), 0u) << "never the password as typed";
  EXPECT_EQ(RememberedPassword(), "new-pass-1");
  EXPECT_EQ(SettingsFileBytes().find("new-pass-1"), std::string::npos);
  win::PumpPendingMessages();
  // A registration posts a second message after the login change; the comparison is exact, so the
  // order and the absence of further messages are checked too.
  EXPECT_EQ(Posted(), (Msgs{{WM_LOGIN_CHANGED, 0}, {WM_ARM_DELAYED_CHECK, 0}}));
}

TEST_F(RegistrationTest, TheCodeButtonStaysDisabledForTheWholeCountdown) {
  // The countdown in numbers: the wait begins at "59s", 58 seconds later the button reads "1s",
  // and one more second brings back "Get code". The extra "7" is typed in between, because editing
  // the number is what would otherwise enable the button.
  EXPECT_EQ(RunModal(dlg_, {Click(dlg_, "bt_signup"), Type(dlg_, "et_reg_phone", L"7700900456"),
                            Click(dlg_, "btn_get_code"), Until([this] { return Text(dlg_, "btn_get_code") == L"59s"; }),
                            Type(dlg_, "et_reg_phone", L"7"),
                            Do([this] { EXPECT_FALSE(Enabled(dlg_, "btn_get_code")) << "a new number must not skip the wait"; }),
                            Seconds(58), Do([this] {
                              EXPECT_EQ(Text(dlg_, "btn_get_code"), L"1s");
                              EXPECT_FALSE(Enabled(dlg_, "btn_get_code"));
                            }),
                            Seconds(1), Do([this] {
                              EXPECT_EQ(Shown(dlg_, "btn_get_code"), L"Get code") << "the number was edited";
                              EXPECT_TRUE(Enabled(dlg_, "btn_get_code"));
                            }),
                            Click(dlg_, "bt_close")}),
            2);
}

TEST_F(RegistrationTest, AnAreaCodeClickedInTheDropDownIsTheOneTheCodeIsSentFor) {
  // Both pages have a child named cb_area_code, so the search has to start from the page meant; a
  // search from the dialog could not tell them apart.
  auto box = [this](const char* page) { return dlg_.FindChildByName(page)->FindChildByName("cb_area_code"); };
  EXPECT_EQ(RunModal(dlg_, {Click(dlg_, "bt_signup"), Do([&] { driver_->Click(box("wnd_reg_phone")); }),
                            Until([] { return XAutoCompleteDropDown::GetOpenInstance() != nullptr; }), Do([&] {
                              driver_->Type(XAutoCompleteDropDown::GetOpenInstance()->FindChildByName("et_search_code"),
                                            L"SING");
                            }),
                            Do([&] {
                              // The open drop-down is fetched anew in each step and not kept,
                              // because picking a row closes it, after which GetOpenInstance()
                              // returns null.
                              auto* list = XAutoCompleteDropDown::GetOpenInstance()->FindChildByName2<kit::SListViewBase>(
                                  "mclv_code");
                              ASSERT_NE(list, nullptr);
                              // Row 0 of the filtered list, not of the full one: the typed "SING"
                              // has to have narrowed the list first. The "+65" read afterwards
                              // confirms which entry that was.
                              EXPECT_TRUE(driver_->Select(list, 0));
                            }),
                            Until([] { return XAutoCompleteDropDown::GetOpenInstance() == nullptr; }), Do([&] {
                              EXPECT_EQ(box("wnd_reg_phone")->GetWindowText(true), L"+65");
                              EXPECT_EQ(box("wnd_login")->GetWindowText(true), L"+44") << "only the page shown changes";
                            }),
                            Type(dlg_, "et_reg_phone", L"7700900456"), Click(dlg_, "btn_get_code"),
                            Until([this] { return Text(dlg_, "btn_get_code") == L"59s"; }), Do([&] {
                              // Two lookups for the same number show that the picked code went out
                              // with the request: a code exists under 65 and none under 44, the
                              // default.
                              EXPECT_EQ(broker_->SmsCode("register", "65", "7700900456").size(), 4u);
                              EXPECT_EQ(broker_->SmsCode("register", "44", "7700900456"), "");
                            }),
                            Click(dlg_, "bt_close")}),
            2);
}

TEST_F(RegistrationTest, ByEmailHonoursKeepAndReportsATakenAddressUnderIt) {
  // Must be set before the dialog runs, since reg_email is hidden otherwise. Setting it after dlg_
  // was constructed is early enough.
  Store().SetEmailEnable(true);
  // Typing adds to the field: "short" has 5 characters and leaves the button off, the added "1"
  // makes "short1" with 6 and turns it on. For the same reason the taken address is emptied before
  // the new one is typed, while the password stays and is sent again.
  EXPECT_EQ(RunModal(dlg_, {Click(dlg_, "bt_signup"), Click(dlg_, "reg_email"),
                            Type(dlg_, "et_reg_account", L"demo@example.com"), Type(dlg_, "et_reg_pwd", L"short"),
                            Do([this] { EXPECT_FALSE(Enabled(dlg_, "reg_bt_email")) << "5 characters"; }),
                            Type(dlg_, "et_reg_pwd", L"1"), Click(dlg_, "reg_bt_email"), ErrorShown(), Do([this] {
                              EXPECT_EQ(Text(dlg_, "lb_err_text"), L"This e-mail address is already registered.");
                              kit::CRect edit = dlg_.FindChildByName("et_reg_account")->GetWindowRect();
                              EXPECT_EQ(dlg_.FindChildByName("lb_err_text")->GetWindowRect().top, edit.bottom);
                              EXPECT_EQ(Text(dlg_, "et_reg_pwd"), L"short1") << "fields stay as typed";
                              dlg_.FindChildByName("et_reg_account")->SetWindowText(L"");
                            }),
                            Type(dlg_, "et_reg_account", L"new.trader@example.com"), Click(dlg_, "reg_bt_email")}),
            1);
  broker::BrokerAccount created;
  ASSERT_TRUE(broker_->FindAccount("new.trader@example.com", &created));
  EXPECT_EQ(created.telCode, "") << "e-mail registration sends empty code fields";
  EXPECT_EQ(Store().GetAccount().uuid, created.uuid);
  // ck_auto_login was not clicked in this run, so neither the password nor lastUID may be kept,
  // although the new account is signed in.
  EXPECT_EQ(RememberedPassword(), "") << "keep was off";
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  EXPECT_EQ(SettingsFileBytes().find("short1"), std::string::npos);
}

}  // namespace
}  // namespace accounttest
