// The nickname, e-mail and phone dialogs against the broker stand-in: each one's success and its
// refusals, as the user sees them.
#include "account/XModifyEmailDlg.h"
#include "account/XModifyErrorDlg.h"
#include "account/XModifyNameDlg.h"
#include "account/XModifyPhoneDlg.h"

#include <optional>

#include "AccountWindowEnv.h"
#include "quote/XAutoCompleteDropDown.h"
#include "base/AppMessages.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/WaitLimit.h"

namespace accounttest {
namespace {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

class ProfileDialogTest : public AccountWindowEnv {
 protected:
  // The records are cleared last, so that nothing left by start-up or sign-in is counted as the
  // dialog's own message.
  void SetUp() override {
    AccountWindowEnv::SetUp();
    SignInAs("demo", "demo1234");
    ClearMessages();
  }
  broker::BrokerAccount Demo() {
    broker::BrokerAccount a;
    EXPECT_TRUE(broker_->FindAccount("demo", &a));
    return a;
  }
  // Pumps first, since a posted message arrives only through the message loop. Both lists are
  // compared whole, so a second announcement or a stray other message fails too.
  void ExpectAnnounced() {
    win::PumpPendingMessages();
    EXPECT_EQ(Posted(), (Msgs{{WM_USER_INFO_CHANGED, 0}}));
    EXPECT_EQ(Broadcast(), (Msgs{{WM_USER_INFO_CHANGED, 0}}));
  }
  // Another sign-in of the same account: the server no longer takes the token we hold.
  void StaleSession() {
    Json::Value request(Json::objectValue);
    request["username"] = "demo";
    request["password"] = "demo1234";
    EXPECT_TRUE(XHttpClient::GetInstance().PostToServer("/api/user/login", request, 0).IsSuccess());
  }
  // Makes a waiting step for use after a click whose answer comes later. A label that is visible
  // but empty, or filled but hidden, does not count as shown yet.
  static Step LabelShown(kit::SHostWnd& host) {
    return [&host] { return Visible(host, "lb_err_text") && !Text(host, "lb_err_text").empty(); };
  }
  // The error label lies under the element and can be seen.
  static void ExpectLabelUnder(kit::SHostWnd& host, const char* name) {
    // Window rectangles share one coordinate system, whatever the parents of the two elements. An
    // anchor whose bottom is at 200 needs a label whose top is at 204.
    kit::CRect anchor = host.FindChildByName(name)->GetWindowRect();
    kit::CRect label = host.FindChildByName("lb_err_text")->GetWindowRect();
    EXPECT_EQ(label.left, anchor.left) << name;
    EXPECT_EQ(label.top, anchor.bottom + 4) << name;
    EXPECT_GT(label.Width(), 0) << "the text must have room";
  }
};

// ---- nickname -------------------------------------------------------------------------------

TEST_F(ProfileDialogTest, NicknameLengthRules) {
  XModifyNameDlg dlg;
  // Each é takes two bytes in UTF-8, so a limit of 30 counted in bytes would refuse this name.
  // Type adds to what the field holds, so the x typed next makes 31 characters.
  EXPECT_EQ(RunModal(dlg, {Do([&] { EXPECT_FALSE(Enabled(dlg, "bt_save")); }), Type(dlg, "edit_name", std::wstring(30, L'é')),
                           Do([&] {
                             EXPECT_TRUE(Enabled(dlg, "bt_save")) << "30 characters (60 bytes) are allowed";
                             EXPECT_FALSE(Visible(dlg, "lb_err_text"));
                           }),
                           Type(dlg, "edit_name", L"x"), Do([&] {
                             EXPECT_FALSE(Enabled(dlg, "bt_save"));
                             EXPECT_TRUE(Visible(dlg, "lb_err_text"));
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"1_40");
                             EXPECT_TRUE(ErrorMarked(dlg, "edit_name"));
                           }),
                           Click(dlg, "bt_cancel")}),
            8);
  EXPECT_EQ(Demo().nickName, "Demo trader");
}

// The first save fails on the stale token and the second succeeds after a new sign-in, in one
// opening of the dialog. The typed text must survive the refusal: Ann stays in the field, the ! is
// added to it, and Ann! is stored.
TEST_F(ProfileDialogTest, NicknameSavedOrRefused) {
  XModifyNameDlg dlg;
  EXPECT_EQ(RunModal(dlg, {Type(dlg, "edit_name", L"Ann"), Do([this] { StaleSession(); }), Click(dlg, "bt_save"),
                           LabelShown(dlg), Do([&] {
                             EXPECT_NE(Text(dlg, "lb_err_text"), L"");
                             EXPECT_FALSE(Enabled(dlg, "bt_save")) << "until the text is edited";
                             EXPECT_TRUE(ErrorMarked(dlg, "edit_name"));
                           }),
                           Do([this] { SignInAs("demo", "demo1234"); }), Type(dlg, "edit_name", L"!"),
                           Do([&] { EXPECT_TRUE(Enabled(dlg, "bt_save")); }), Click(dlg, "bt_save")}),
            1);
  EXPECT_EQ(Demo().nickName, "Ann!");
  win::PumpPendingMessages();
  // One broadcast for two clicks on Save: the refused attempt must not announce a change.
  EXPECT_EQ(Broadcast(), (Msgs{{WM_USER_INFO_CHANGED, 0}}));
}

// A nickname whose reply is lost is sent once and told as the account read again shows it: not
// taken, the dialog says so and Save stays usable; taken, it ends as on a confirmed save.
TEST_F(ProfileDialogTest, ANicknameWhoseReplyIsLostIsToldAsTheAccountReadAgainShowsIt) {
  constexpr char kNick[] = "/api/user/info/update/nick";
  // Optionals let a step switch a fault on with emplace and off with reset while the dialog is
  // open.
  std::optional<LostCall> lost;
  std::optional<SlowChange> slow;
  XModifyNameDlg dlg;
  EXPECT_EQ(RunModal(dlg, {Type(dlg, "edit_name", L"Ann"), Do([&] { lost.emplace(*broker_, kNick); }),
                           Click(dlg, "bt_save"), LabelShown(dlg), Do([&] {
                             lost.reset();
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"change_cannot_tell_yet");
                             EXPECT_FALSE(Enabled(dlg, "bt_save")) << "saved again while the first may land";
                             // Moves past the time in which the first request could still land.
                             // Only then may the dialog say the change was not carried out and
                             // offer Save again.
                             PastLateArrival();
                             // A failed ASSERT leaves only this lambda, not the test, so the steps
                             // after it still run.
                             ASSERT_TRUE(teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); },
                                                                [&] { return Enabled(dlg, "bt_save"); },
                                                                dravik_test::WaitLimit()));
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"change_not_carried_out");
                             EXPECT_EQ(Demo().nickName, "Demo trader");
                             // The second save meets the other fault: the change reaches the
                             // account, but its answer comes too late for the caller.
                             slow.emplace(*broker_, kNick);
                           }),
                           Click(dlg, "bt_save"), Do([&] {
                             // The account must have the new name before the time-out passes. In
                             // the other order it could be read again too early and the change
                             // reported as not taken.
                             ASSERT_TRUE(teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); },
                                                                [&] { return Demo().nickName == "Ann"; },
                                                                dravik_test::WaitLimit()));
                             SlowChange::PastTimeOut();
                           })}),
            1);
  slow.reset();
  // One call for the lost save and one for the slow one. A third would mean that a change was
  // repeated without a click.
  EXPECT_EQ(CallsSent(*broker_, kNick), 2) << "each save sent once";
  ExpectAnnounced();
}

// ---- e-mail ---------------------------------------------------------------------------------

TEST_F(ProfileDialogTest, EmailBindAndItsRefusals) {
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) { a.email.clear(); });
  XModifyEmailDlg dlg(1, 0);
  EXPECT_EQ(RunModal(dlg, {Do([&] {
                             EXPECT_EQ(Text(dlg, "wnd_title"), L"1_43");
                             EXPECT_FALSE(Enabled(dlg, "bt_bind")) << "nothing typed";
                           }),
                           Type(dlg, "edit_email", L"n"), Do([&] { EXPECT_TRUE(Enabled(dlg, "bt_bind")); }),
                           Click(dlg, "bt_bind"), LabelShown(dlg), Do([&] {
                             // One letter is enough to enable the button; the form of the address
                             // is judged only after the click.
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"Please enter a valid e-mail address.");
                             EXPECT_TRUE(ErrorMarked(dlg, "edit_email"));
                             ExpectLabelUnder(dlg, "edit_email");
                             EXPECT_FALSE(Enabled(dlg, "bt_bind"));
                             dlg.FindChildByName("edit_email")->SetWindowText(L"");
                           }),
                           Type(dlg, "edit_email", L"ann@example.com"), Do([&] { EXPECT_TRUE(Enabled(dlg, "bt_bind")); }),
                           Click(dlg, "bt_bind")}),
            1);
  EXPECT_EQ(Demo().email, "ann@example.com");
  ExpectAnnounced();
}

// A 503 says nothing about the address typed, so the field stays unmarked and the label goes under
// the button. In the test above the address itself is refused, and the label lies under
// edit_email.
TEST_F(ProfileDialogTest, EmailRefusalOfNoFieldIsShownUnderTheButton) {
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) { a.email.clear(); });
  XModifyEmailDlg dlg(1, 0);
  EXPECT_EQ(RunModal(dlg, {Type(dlg, "edit_email", L"ann@example.com"),
                           Do([this] { broker_->SetMisbehaviour(HttpStatus(503)); }),
                           Click(dlg, "bt_bind"), LabelShown(dlg), Do([&] {
                             EXPECT_FALSE(ErrorMarked(dlg, "edit_email"));
                             ExpectLabelUnder(dlg, "bt_bind");
                           }),
                           Do([&] { dlg.EndDialog(8); })}),
            8);
}

TEST_F(ProfileDialogTest, EmailChangeNeedsThePasswordAndMarksItWhenWrong) {
  XModifyEmailDlg dlg(2, 1);
  dlg.SetEmail("demo@example.com");
  auto page = [&](const char* name) { return dlg.FindChildByName("modify_email")->FindChildByName(name); };
  EXPECT_EQ(RunModal(dlg, {Do([&] { EXPECT_EQ(Shown(dlg, "email_number"), L"Current e-mail: demo@example.com"); }),
                           Do([&] {
                             driver_->Type(page("edit_email"), L"ann@example.com");
                             // Five characters keep the button disabled. The 6 typed later makes
                             // 123456, long enough to send but not the account's password, so the
                             // length rule and the password check are tested apart.
                             driver_->Type(page("edit_pwd"), L"12345");
                           }),
                           Do([&] { EXPECT_FALSE(Enabled(dlg, "bt_modify")) << "5 characters"; }),
                           Do([&] { driver_->Type(page("edit_pwd"), L"6"); }), Click(dlg, "bt_modify"), LabelShown(dlg),
                           Do([&] {
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"Incorrect password.");
                             EXPECT_TRUE(dynamic_cast<kit::SEdit*>(page("edit_pwd"))->GetErrorState());
                             // Only the password is to blame. The new address stays in its field,
                             // which is why the last steps type the password alone.
                             EXPECT_FALSE(dynamic_cast<kit::SEdit*>(page("edit_email"))->GetErrorState());
                             EXPECT_FALSE(Enabled(dlg, "bt_modify"));
                             page("edit_pwd")->SetWindowText(L"");
                           }),
                           Do([&] { driver_->Type(page("edit_pwd"), L"demo1234"); }), Click(dlg, "bt_modify")}),
            1);
  EXPECT_EQ(Demo().email, "ann@example.com");
  ExpectAnnounced();
}

TEST_F(ProfileDialogTest, EmailVerificationCountsDownAndLimitsItsSends) {
  XModifyEmailDlg dlg(3, 1);
  dlg.SetEmail("demo@example.com");
  // The steps are collected in a vector because sending and waiting repeat: one send checked
  // closely, four in the loop, then the sixth with its warning.
  std::vector<Step> steps = {Do([&] {
                               EXPECT_EQ(dlg.FindChildByName("verify_email")->FindChildByName("email_number")->GetWindowText(),
                                         L"demo@example.com");
                             }),
                             Click(dlg, "bt_verify"), Until([&] { return Text(dlg, "bt_verify") == L"59s"; }),
                             Do([&] { EXPECT_FALSE(Enabled(dlg, "bt_verify")); }), Seconds(59), Do([&] {
                               EXPECT_EQ(Text(dlg, "bt_verify"), L"5_104");
                               EXPECT_TRUE(Enabled(dlg, "bt_verify"));
                             })};
  for (int i = 0; i < 4; ++i) {  // sends two to five
    steps.push_back(Click(dlg, "bt_verify"));
    // Seeing 59s proves that a new countdown has begun; only then is it run down. Without the 59
    // seconds the button would still be disabled at the next click.
    steps.push_back(Until([&] { return Text(dlg, "bt_verify") == L"59s"; }));
    steps.push_back(Seconds(59));
  }
  steps.push_back(Click(dlg, "bt_verify"));  // the sixth
  steps.push_back(Do([&] {
    // The warning does not stop the send: it shows at the sixth click and is gone once the
    // countdown runs.
    EXPECT_EQ(Text(dlg, "lb_err_text"), L"1_57");
    EXPECT_FALSE(Enabled(dlg, "bt_verify"));
  }));
  steps.push_back(Until([&] { return Text(dlg, "bt_verify") == L"59s"; }));
  steps.push_back(Do([&] {
    EXPECT_FALSE(Visible(dlg, "lb_err_text")) << "the send still went out and succeeded";
    dlg.EndDialog(8);
  }));
  EXPECT_EQ(RunModal(dlg, steps), 8);
  // One send before the loop, four in it and one after: 1 + 4 + 1 = 6 mails.
  EXPECT_EQ(broker_->VerificationMails("demo@example.com"), 6);
}

TEST_F(ProfileDialogTest, EmailChangeNotAllowedOpensTheNoticeInstead) {
  XModifyEmailDlg dlg(3, 0);
  dlg.SetEmail("demo@example.com");
  EXPECT_EQ(RunModal(dlg, {Click(dlg, "modify_btn"), Until([] { return OpenHost<XModifyErrorDlg>() != nullptr; }),
                           Do([&] {
                             // The dialog creates the notice itself, so the test finds it by type
                             // once the wait above has seen it open. The pointer is not kept
                             // beyond this step, because the click closes the window.
                             XModifyErrorDlg* notice = OpenHost<XModifyErrorDlg>();
                             EXPECT_EQ(Text(*notice, "lb_title"), L"3_94");
                             EXPECT_EQ(Text(*notice, "lb_info"), L"3_94");
                             EXPECT_EQ(Shown(*notice, "text_tip2"), L"Current e-mail: demo@example.com");
                             driver_->Click(notice->FindChildByName("bt_kf"));
                           }),
                           Until([] { return OpenHost<XModifyErrorDlg>() == nullptr; }), Do([&] {
                             EXPECT_TRUE(Visible(dlg, "verify_email")) << "the verify page stays";
                             dlg.EndDialog(8);
                           })}),
            8);
  // The help request is posted, so it is pumped before the check. It must be the only message:
  // nothing in the account has changed.
  win::PumpPendingMessages();
  EXPECT_EQ(Posted(), (Msgs{{WM_OPEN_HELP_PAGE, 0}}));
}

// ---- phone ----------------------------------------------------------------------------------

TEST_F(ProfileDialogTest, PhoneBindWithTheCodeTheStandInSent) {
  XModifyPhoneDlg dlg(1);
  std::string code;
  EXPECT_EQ(RunModal(dlg, {Do([&] {
                             EXPECT_EQ(Text(dlg, "wnd_title"), L"1_64");
                             EXPECT_EQ(Text(dlg, "cb_area_code"), L"+44");
                           }),
                           Type(dlg, "edit_phone", L"7700900777"), Click(dlg, "send_bind"),
                           Until([&] { return Text(dlg, "send_bind") == L"59s"; }), Do([&] {
                             EXPECT_FALSE(Enabled(dlg, "send_bind"));
                             // The code is looked up by area code and number, the area code
                             // without its plus: the +44 in the dialog is 44 here.
                             code = broker_->SmsCode("info", "44", "7700900777");
                             // The steps below need four digits: of 1234, 123 is typed first and
                             // must leave bt_bind disabled, then the 4 enables it.
                             ASSERT_EQ(code.size(), 4u);
                           }),
                           Type(dlg, "edit_phone", L"1"),
                           Do([&] { EXPECT_FALSE(Enabled(dlg, "send_bind")) << "no second code during the countdown"; }),
                           Do([&] {
                             // The extra 1 had made the number 77009007771. The first number is
                             // put back because the code was sent for that one.
                             auto* phone = dlg.FindChildByName("bind_phone")->FindChildByName("edit_phone");
                             phone->SetWindowText(L"7700900777");
                             driver_->Type(dlg.FindChildByName("bind_phone")->FindChildByName("edit_verify"),
                                           kit::Utf8ToW(code.substr(0, 3)));
                           }),
                           Do([&] { EXPECT_FALSE(Enabled(dlg, "bt_bind")) << "3 digits"; }),
                           Do([&] { driver_->Type(dlg.FindChildByName("edit_verify"), kit::Utf8ToW(code.substr(3))); }),
                           Do([&] { EXPECT_TRUE(Enabled(dlg, "bt_bind")); }), Click(dlg, "bt_bind")}),
            1);
  EXPECT_EQ(Demo().mobileNum, "7700900777");
  EXPECT_EQ(Demo().telCode, "44");
  ExpectAnnounced();
}

TEST_F(ProfileDialogTest, PhoneRefusalsMarkTheFieldConcerned) {
  // The account starts with a phone, so that the last check can show that both refusals left it
  // unchanged.
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) {
    a.telCode = "44";
    a.mobileNum = "7700900123";
  });
  XModifyPhoneDlg dlg(2);
  dlg.SetPhone("7700900123");
  // Both bind_phone and modify_phone have an edit_phone, so the lookup starts at the page to reach
  // the right field.
  auto page = [&](const char* name) { return dlg.FindChildByName("modify_phone")->FindChildByName(name); };
  EXPECT_EQ(RunModal(dlg, {Do([&] {
                             EXPECT_EQ(Text(dlg, "wnd_title"), L"1_68");
                             EXPECT_EQ(Shown(dlg, "phone_number"), L"Current phone: (+44)7700900123");
                           }),
                           Do([&] { driver_->Type(page("edit_phone"), L"12"); }), Click(dlg, "send_modify"),
                           LabelShown(dlg), Do([&] {
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"Please enter a valid phone number.");
                             EXPECT_TRUE(dynamic_cast<kit::SEdit*>(page("edit_phone"))->GetErrorState());
                             // No countdown may start after a refused request, unlike after a code
                             // that went out.
                             EXPECT_TRUE(Enabled(dlg, "send_modify")) << "a failed request may be tried again";
                             page("edit_phone")->SetWindowText(L"7700900999");
                           }),
                           Do([&] {
                             // The only request for a code was refused, so 0000 cannot match one.
                             // The password is right, which leaves the code as the thing to
                             // refuse.
                             driver_->Type(page("edit_verify"), L"0000");
                             driver_->Type(page("edit_pwd"), L"demo1234");
                           }),
                           Click(dlg, "bt_modify"), LabelShown(dlg), Do([&] {
                             EXPECT_EQ(Text(dlg, "lb_err_text"), L"The verification code is not correct.");
                             auto* code = dynamic_cast<kit::SEdit*>(page("edit_verify"));
                             EXPECT_TRUE(code && code->GetErrorState());
                             EXPECT_FALSE(Enabled(dlg, "bt_modify"));
                             dlg.EndDialog(8);
                           })}),
            8);
  EXPECT_EQ(Demo().mobileNum, "7700900123");
}

// The dialog holds the rows the drop-down lists, so counts and the marked row are asked of dlg,
// while typing and clicking go to the open drop-down.
TEST_F(ProfileDialogTest, AreaCodeChosenInTheDropDownShowsOnBothPages) {
  XModifyPhoneDlg dlg(1);
  EXPECT_EQ(RunModal(dlg, {Click(dlg, "cb_area_code"), Until([] { return XAutoCompleteDropDown::GetOpenInstance() != nullptr; }),
                           Do([&] {
                             XAutoCompleteDropDown* drop = XAutoCompleteDropDown::GetOpenInstance();
                             EXPECT_EQ(dlg.getCount(), 4) << "every code before a search";
                             driver_->Type(drop->FindChildByName("et_search_code"), L"Germany");
                           }),
                           Do([&] {
                             ASSERT_GE(dlg.getCount(), 1);
                             // The best match is marked; the drop-down's OK takes it.
                             driver_->Click(XAutoCompleteDropDown::GetOpenInstance()->FindChildByName("bt_search"));
                           }),
                           Until([&] { return dlg.SelectedAreaCode() == "49"; }),
                           Until([] { return XAutoCompleteDropDown::GetOpenInstance() == nullptr; }), Do([&] {
                             EXPECT_EQ(dlg.FindChildByName("bind_phone")->FindChildByName("cb_area_code")->GetWindowText(true),
                                       L"+49");
                             // The dialog was opened for binding, yet the choice must reach the
                             // other page too.
                             EXPECT_EQ(dlg.FindChildByName("modify_phone")->FindChildByName("cb_area_code")->GetWindowText(true),
                                       L"+49");
                           }),
                           Click(dlg, "cb_area_code"), Until([] { return XAutoCompleteDropDown::GetOpenInstance() != nullptr; }),
                           Do([&] {
                             // Its search field is empty again, so the list must not be the last search's.
                             EXPECT_EQ(dlg.getCount(), 4) << "reopened with every code";
                             EXPECT_EQ(dlg.GetSelectedIndex(), 1) << "the chosen code is marked";
                             dlg.EndDialog(8);
                           })}),
            8);
}

}  // namespace
}  // namespace accounttest
