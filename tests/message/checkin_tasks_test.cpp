// Daily check-in with its make-up dialogs, and the task centre.
#include <optional>

#include "MessageTestEnv.h"
#include "base/AppMessages.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/SUrlImage.h"
#include "ctrls/XGuildWnd.h"
#include "ctrls/XTipsWnd.h"
#include "message/XReSignIn.h"
#include "message/XSignIn.h"
#include "message/XTaskWnd.h"
#include "net/XHttpClient.h"
#include "platform/kit/controls/SImageWnd.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SProgress.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/WaitLimit.h"
#include "wallet/MyWalletWnd.h"

namespace messagetest {
namespace {

// The caption sits in a text control inside the button. It is either a text key such as 12_5 for
// making up a missed day, or the credit earned, such as +$0.5.
std::wstring CheckLabel(kit::SHostWnd& w) {
  return w.FindChildByName("check_btn")->FindChildByName("lb_text")->GetWindowText(true);
}
// A colour name that cannot be parsed gives 0 and no failure, so a comparison with a misspelt name
// would quietly be made against 0.
kit::COLORREF Named(const char* color) { return kit::ParseColor(color).value_or(0); }

const std::wstring kCarriedOut = L"The reply came too late, but the server shows that it was carried out.";
const std::wstring kNotCarriedOut =
    L"The reply was lost, and the server shows that it was not carried out. You may try again.";
// A function and not a constant like the two texts above, because the translation comes from the
// application object, which has to be running when the text is looked up.
std::wstring CannotTellYet() { return kit::SApplication::Get().Translate(L"change_cannot_tell_yet"); }

// Gives an empty text while no tips window is up, so it can be polled before the message appears.
std::wstring TipsContent() {
  XTipsWnd* tips = XTipsWnd::Current();
  kit::SWindow* content = tips ? tips->FindChildByName("msgContent") : nullptr;
  return content ? content->GetWindowText() : L"";
}

// ---- check-in -----------------------------------------------------------------------------------

class CheckInTest : public MessageEnv {
 protected:
  XSignIn* Open() {
    XSignIn* wnd = XSignIn::Open(main_, 800, 60);
    EXPECT_NE(wnd, nullptr);
    return wnd;
  }
  // The broker's state is read inside the Server callback and the number copied out, so nothing
  // refers to that state after the callback returns.
  int CheckIns() {
    int n = 0;
    Server([&](broker::BrokerState& s) { n = s.signCheckIns; });
    return n;
  }
  // Pumps until done(), without waiting for a message: the stand-in changes without sending one.
  bool PumpUntil(const std::function<bool()>& done) {
    // Returns false once the wait limit has passed, so a condition that never comes true ends in a
    // failed assertion and not in a hang.
    return teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); }, done, dravik_test::WaitLimit());
  }
};

// A check-in whose reply is lost is sent once; the days read again show what became of it, and
// the trader is told.
TEST_F(CheckInTest, ACheckInWhoseReplyIsLostShowsTheDaysReadAgain) {
  constexpr char kCheckIn[] = "/api/user/sign/insert";
  XSignIn* wnd = nullptr;
  {
    // The fault is set before the pop-up opens, because opening it with today still open sends the
    // check-in without a click.
    LostCall lost(*broker_, kCheckIn);
    wnd = Open();
    ASSERT_TRUE(PumpUntil([&] { return TipsContent() == CannotTellYet(); }));
    EXPECT_FALSE(Enabled(*wnd, "check_btn")) << "offered again while the first may still land";
    // Up to this point the lost request might still reach the server, so the pop-up can say only
    // that it cannot tell. Once that time has passed, the days read again settle the matter.
    PastLateArrival();
    ASSERT_TRUE(PumpUntil([&] { return TipsContent() == kNotCarriedOut; }));
  }
  EXPECT_EQ(CallsSent(*broker_, kCheckIn), 1) << "the check-in of the opening, once";
  ASSERT_EQ(wnd->Days().size(), 7u);
  // Days() counts from 0: index 3 is today and index 2 the day before. A status of 0 is open, 1 is
  // done and 2 is missed.
  EXPECT_EQ(wnd->Days()[3].status, 0u) << "today is still open";
  EXPECT_TRUE(Enabled(*wnd, "check_btn")) << "the trader may check in again";
  EXPECT_FALSE(WasPosted(WM_REFRESH_TASK_BADGE));
  {
    // The opposite fault: the server carries out the check-in but its reply comes after the client
    // has given up. The wait for CheckIns() == 1 makes sure the change has landed before the
    // time-out is passed.
    SlowChange slow(*broker_, kCheckIn);
    driver_->Click(wnd->FindChildByName("check_btn"));
    ASSERT_TRUE(PumpUntil([&] { return CheckIns() == 1; }));
    SlowChange::PastTimeOut();
    ASSERT_TRUE(PumpUntil([&] { return wnd->Days()[3].status == 1; }));
  }
  // One call from the opening and one from the click. A third would mean that a lost reply had
  // caused a silent resend.
  EXPECT_EQ(CallsSent(*broker_, kCheckIn), 2);
  EXPECT_EQ(TipsContent(), kCarriedOut);
  EXPECT_TRUE(WasPosted(WM_REFRESH_TASK_BADGE)) << "the badges follow a check-in the server made";
  win::DestroyWindow(wnd->GetHwnd());
}

// An answer whose reply is lost: not carried out, the trader may answer again; carried out, the
// trader is told so. Each answer is sent once.
TEST_F(CheckInTest, AnAnswerWhoseReplyIsLostIsToldAsTheDaysReadAgainShowIt) {
  constexpr char kAnswer[] = "/api/user/sign/insert/answer";
  CreateToast();
  // Makes yesterday a missed day, so that there is something to make up. The same field turning to
  // 1 is what madeUp() looks for.
  Server([](broker::BrokerState& s) { s.signDays[2].status = 2; });
  auto madeUp = [&] {
    bool made = false;
    Server([&](broker::BrokerState& s) { made = s.signDays[2].status == 1; });
    return made;
  };
  // Reports the text only while the toast is visible. The steps hide the toast after reading it,
  // so the next wait is met by a new message and not by the old one.
  auto toast = [] {
    kit::SHostWnd* t = GetToast();
    return t && win::IsWindowVisible(t->GetHwnd()) ? Shown(*t, "text_toast") : std::wstring();
  };
  // Held as optionals because the faults have to begin and end inside the scripted steps, while
  // the modal dialog is running.
  std::optional<LostCall> lost;
  std::optional<SlowChange> slow;
  std::wstring first, second;
  XReSignInAnswer dlg;
  // RunModal returns when the dialog closes, so everything that happens meanwhile is passed in as
  // steps. The order is: wait for the question, lose the first answer, read both messages about
  // it, send a second answer with a late reply, read its message and close.
  RunModal(dlg, {Until([&] { return Visible(dlg, "answer_radio2") && !Visible(dlg, "wnd_loading"); }),
                 Do([&] { lost.emplace(*broker_, kAnswer); }), Click(dlg, "answer_radio2"),
                 Until([&] { return !toast().empty(); }),
                 Do([&] {
                   EXPECT_EQ(toast(), CannotTellYet());
                   EXPECT_FALSE(Enabled(dlg, "answer_radio2")) << "answered again while the first may land";
                   win::ShowWindow(GetToast()->GetHwnd(), win::SW_HIDE);
                   PastLateArrival();
                   win::PumpPendingMessages();  // the script's turns come before timers
                 }),
                 Until([&] { return !toast().empty(); }),
                 Do([&] {
                   first = toast();
                   // The first fault ends before the second begins, so the next answer reaches the
                   // server and just its reply is late.
                   lost.reset();
                   win::ShowWindow(GetToast()->GetHwnd(), win::SW_HIDE);
                   EXPECT_TRUE(Enabled(dlg, "answer_radio2")) << "not carried out: the trader may answer again";
                   slow.emplace(*broker_, kAnswer);
                 }),
                 Click(dlg, "answer_radio2"), Do([&] {
                   // The server must have made the day up before the time-out is passed. Otherwise
                   // the outcome read back could still be that nothing was carried out.
                   ASSERT_TRUE(PumpUntil(madeUp));
                   SlowChange::PastTimeOut();
                 }),
                 Until([&] { return !toast().empty(); }), Do([&] {
                   second = toast();
                   slow.reset();
                 }),
                 Click(dlg, "answer_close")});
  EXPECT_EQ(first, kNotCarriedOut);
  EXPECT_EQ(second, kCarriedOut);
  EXPECT_TRUE(madeUp());
  EXPECT_EQ(CallsSent(*broker_, kAnswer), 2) << "each answer sent once";
  DestroyToast();
}

TEST_F(CheckInTest, AnOpenDayIsCheckedInOnceWithoutAClickAndTheBadgesFollow) {
  XSignIn* wnd = Open();
  // Waits for the badge message and for the reloaded days together, as the pop-up first lists the
  // days, then checks in, then lists them again.
  ASSERT_TRUE(WaitUntil([&] { return WasPosted(WM_REFRESH_TASK_BADGE) && wnd->Days().size() == 7 && wnd->Days()[3].status == 1; }))
      << "the list shows today open, the pop-up checks in and reloads";
  EXPECT_EQ(CheckIns(), 1);
  EXPECT_EQ(CheckLabel(*wnd), L"12_5") << "today is done and yesterday was missed: make it up";
  EXPECT_TRUE(Enabled(*wnd, "check_btn"));
  // Days one, two and four are done and day three is missed, which makes 3 of 7.
  EXPECT_EQ(Text(*wnd, "days_text"), L"Checked in 3 of 7 days");
  // The icon names count from 1 while Days() counts from 0, so signin_icon3 belongs to Days()[2].
  kit::SWindow* missed = wnd->FindChildByName("signin_icon3")->FindChildByName("lb_credit");
  EXPECT_EQ(missed->GetWindowText(), L"+$0.3");
  EXPECT_EQ(missed->GetTextColor(), Named("@color/fall")) << "the missed day";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(CheckInTest, AServerThatKeepsTodayOpenIsNotAskedAgainAndAgain) {
  Server([](broker::BrokerState& s) { s.signStaysOpen = true; });
  int reloads = 0;
  // Counts the replies that arrive. The third one is the second list, which is the point where a
  // loop would start.
  onReply_ = [&] { ++reloads; };
  XSignIn* wnd = Open();
  // list, check-in, list again, and some more turns in which a loop would have gone on
  ASSERT_TRUE(WaitUntil([&] { return reloads >= 3; }));
  // One more second in five turns, so that a repeated check-in would have time to be sent and
  // counted.
  for (int i = 0; i < 5; ++i) driver_->Advance(std::chrono::milliseconds(200));
  EXPECT_EQ(CheckIns(), 1) << "a reload that still shows today open sends nothing by itself";
  driver_->Click(wnd->FindChildByName("check_btn"));
  ASSERT_TRUE(WaitUntil([&] { return CheckIns() == 2; })) << "the trader may still ask";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(CheckInTest, DoneWithNothingMissedShowsTodaysCreditAndAMakeUpAsksTheMainWindow) {
  // With yesterday done, nothing is left to make up after today's automatic check-in. The button
  // then shows today's credit and is disabled.
  Server([](broker::BrokerState& s) { s.signDays[2].status = 1; });
  XSignIn* wnd = Open();
  ASSERT_TRUE(WaitUntil([&] { return CheckIns() == 1 && wnd->Days().size() == 7 && wnd->Days()[3].status == 1; }));
  EXPECT_EQ(CheckLabel(*wnd), L"+$0.5");
  EXPECT_FALSE(Enabled(*wnd, "check_btn"));
  EXPECT_TRUE(Visible(*wnd, "arrived_img"));
  win::DestroyWindow(wnd->GetHwnd());

  struct Case {
    const char* way;
    win::UINT asks;
  };
  // The server names the way a missed day is made up, and the pop-up asks the main window for the
  // matching dialog by a posted message. A question leads to the answer dialog, a task to the one
  // with the deposit and the trade.
  for (const Case& c : {Case{"question", WM_SHOW_RESIGNIN_ANSWER}, Case{"task", WM_SHOW_RESIGNIN_TRANS}}) {
    Server([&](broker::BrokerState& s) {
      // Today is already checked in from the first part, so marking yesterday as missed again
      // leaves the make-up as the one thing the button can offer.
      s.signDays[2].status = 2;
      s.signMakeUp = c.way;
    });
    // Forgets the messages of the previous round, so the wait below is met only by what this click
    // posts.
    ClearMessages();
    XSignIn* again = Open();
    ASSERT_TRUE(WaitUntil([&] { return CheckLabel(*again) == L"12_5"; })) << c.way;
    driver_->Click(again->FindChildByName("check_btn"));
    ASSERT_TRUE(WaitUntil([&] { return WasPosted(c.asks); })) << c.way;
    win::DestroyWindow(again->GetHwnd());
  }
  ClearMessages();
  XSignIn* rules = Open();
  ASSERT_TRUE(WaitUntil([&] { return !Visible(*rules, "wnd_loading"); }));
  driver_->Click(rules->FindChildByName("tnc_btn"));
  EXPECT_TRUE(WasPosted(WM_OPEN_CHECKIN_RULES));
  win::DestroyWindow(rules->GetHwnd());
}

TEST_F(CheckInTest, DaysTakeTheirStatusSkinAndTheExtraSlotShowsMissedOrEarned) {
  // The skin names come from a theme, so one is loaded before the first pop-up opens.
  kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
  // A missing window or one without a skin gives an empty name, so the comparison fails in the
  // normal way and does not crash the test.
  auto skin = [](kit::SWindow* w) { return w && w->GetSkin() ? w->GetSkin()->GetName() : std::string(); };
  XSignIn* plain = Open();
  ASSERT_TRUE(WaitUntil([&] { return CheckIns() == 1 && plain->Days().size() == 7 && plain->Days()[3].status == 1; }));
  EXPECT_EQ(skin(plain->FindChildByName("signin_icon1")), "skin_signed");
  EXPECT_EQ(skin(plain->FindChildByName("signin_icon3")), "skin_missed_sign");
  EXPECT_EQ(skin(plain->FindChildByName("signin_icon5")), "skin_re_signin");
  EXPECT_FALSE(Visible(*plain, "signin_icon8")) << "no extra slot unless the server shows one";
  EXPECT_FALSE(Visible(*plain, "hr_line"));
  win::DestroyWindow(plain->GetHwnd());

  struct Case {
    const char* status;
    const char* skin;
    const wchar_t* label;
  };
  // The extra slot's status reads the other way round from a day's: "1" is shown as missed and can
  // be made up, while "0" is shown as earned. A day with status 1 is done.
  for (const Case& c : {Case{"1", "skin_missed_sign", L"12_5"}, Case{"0", "skin_signed", L"+$0.5"}}) {
    Server([&](broker::BrokerState& s) {
      // Both yesterday and today are set to done, so the label of the button depends on the extra
      // slot alone.
      s.signDays[2].status = 1;
      s.signDays[3].status = 1;
      s.signExtraShow = "1";
      s.signExtraStatus = c.status;
    });
    XSignIn* wnd = Open();
    ASSERT_TRUE(WaitUntil([&] { return wnd->Days().size() == 7 && !Visible(*wnd, "wnd_loading"); })) << c.status;
    EXPECT_TRUE(Visible(*wnd, "signin_icon8")) << c.status;
    EXPECT_TRUE(Visible(*wnd, "hr_line")) << c.status;
    EXPECT_TRUE(Visible(*wnd, "img_new")) << c.status;
    EXPECT_EQ(skin(wnd->FindChildByName("signin_icon8")), c.skin) << c.status;
    EXPECT_EQ(CheckLabel(*wnd), c.label) << c.status << ": a missed streak reward is made up";
    win::DestroyWindow(wnd->GetHwnd());
  }
}

TEST_F(CheckInTest, LosingTheFocusEndsThePopUp) {
  XSignIn* wnd = Open();
  // The handle is taken beforehand, because the pop-up goes away with the focus and must not be
  // asked for it afterwards.
  const win::HWND h = wnd->GetHwnd();
  win::SetFocus(main_);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindow(h));
}

TEST_F(CheckInTest, TheQuestionMarksTheChoiceAndSendsItsNumber) {
  CreateToast();
  struct Case {
    const char* name;
    const char* click;
    bool madeUp;
  };
  for (const Case& c : {Case{"wrong answer", "answer_radio1", false}, Case{"right answer", "answer_radio2", true}}) {
    // The day is set back to missed for each row. The wrong answer must leave it at 2 and the
    // right one must turn it to 1.
    Server([](broker::BrokerState& s) { s.signDays[2].status = 2; });
    XReSignInAnswer dlg;
    RunModal(dlg, {Until([&] { return Visible(dlg, "answer_radio2") && !Visible(dlg, "wnd_loading"); }),
                   Do([&] {
                     EXPECT_EQ(Text(dlg, "question"),
                               L"Which order closes a position when the price falls to a level you set?");
                     EXPECT_EQ(dlg.FindChildByName("answer_radio1")->FindChildByName("lb_radio_title")->GetWindowText(),
                               L"Take profit");
                   }),
                   Click(dlg, c.click), Until([&] {
                     kit::SHostWnd* toast = GetToast();
                     return toast && win::IsWindowVisible(toast->GetHwnd());
                   }),
                   Do([&] {
                     EXPECT_FALSE(Enabled(dlg, "answer_radio1")) << c.name;
                     EXPECT_FALSE(Enabled(dlg, "answer_radio2")) << c.name;
                     auto mark = [&](const char* b) {
                       return dlg.FindChildByName(b)->FindChildByName("lb_radio_title")->GetTextColor();
                     };
                     EXPECT_EQ(mark("answer_radio2"), Named("@color/rise")) << c.name << ": the right one is green";
                     // Compares two truths. In the wrong-answer row the first choice must be red,
                     // and in the right-answer row, where it was not chosen, it must not be.
                     EXPECT_EQ(mark("answer_radio1") == Named("@color/fall"), !c.madeUp)
                         << c.name << ": only a wrong choice is red";
                     bool madeUp = false;
                     Server([&](broker::BrokerState& s) { madeUp = s.signDays[2].status == 1; });
                     EXPECT_EQ(madeUp, c.madeUp) << c.name << ": the answer's number reached the server";
                     EXPECT_EQ(Shown(*GetToast(), "text_toast").empty(), false) << c.name;
                     // Hides the toast, so that the wait in the next row is not met by the message
                     // of this one.
                     win::ShowWindow(GetToast()->GetHwnd(), win::SW_HIDE);
                   }),
                   Click(dlg, "answer_close")});
  }
  DestroyToast();
}

// The missed day made up pays the credit the cycle shows under it: the trader is told the amount,
// the stand-in books it once, and the wallet's credit and received history show that amount.
TEST_F(CheckInTest, AMadeUpDayPaysItsCreditIntoTheWallet) {
  CreateToast();
  struct Booked {
    int vouchers = 0;  // "Check-in credit" vouchers
    std::string last;  // the last one's amount
    int dayStatus = 0;
  };
  const auto booked = [this] {
    Booked b;
    Server([&](broker::BrokerState& s) {
      for (const auto& v : s.creditVouchers)
        if (v.title == "Check-in credit") ++b.vouchers, b.last = v.amount;
      b.dayStatus = s.signDays[2].status;
    });
    return b;
  };
  // A control that is not there gives a visible placeholder, so a failure tells a missing control
  // from an empty one.
  const auto text = [](kit::SWindow* root, const char* name) {
    kit::SWindow* w = root ? root->FindChildByName(name) : nullptr;
    return w ? kit::WToUtf8(w->GetWindowText(true)) : std::string("<missing>");
  };
  // Reads the number after the dollar sign, so +$0.30 gives 0.3. A text without that sign gives
  // -1, which the check that the credit is at least 0 then catches.
  const auto dollars = [](const std::string& shown) {
    const size_t at = shown.find('$');
    return at == std::string::npos ? -1.0 : std::stod(shown.substr(at + 1));
  };
  // Waits until the HTTP client has no request, transfer or queued task left, then lets the
  // windows handle what came in. The assertion inside ends just this helper and not the test that
  // calls it.
  const auto settle = [this] {
    XHttpClient& http = XHttpClient::GetInstance();
    ASSERT_TRUE(WaitUntil([&] {
      return http.RequestsForTesting() == 0 && http.TransfersForTesting() == 0 && http.QueuedTasksForTesting() == 0;
    }));
    driver_->PumpUntilIdle();
  };
  MyWalletWnd* wallet = MyWalletWnd::Open(main_);
  ASSERT_NE(wallet, nullptr);
  // A voucher id other than 0 shows that the wallet's contents have arrived. Reading the credit
  // sooner could take an empty figure as the starting amount.
  ASSERT_TRUE(WaitUntil([&] { return wallet->Contents().normalCredit.voucherIdValue != 0; }));
  settle();
  const double creditBefore = dollars(text(wallet->FindChildByName("panel_wallet"), "av_amount"));
  ASSERT_GE(creditBefore, 0);
  const Booked before = booked();
  ASSERT_EQ(before.dayStatus, 2) << "the demo account's third day is missed";

  std::wstring told;
  XReSignInAnswer dlg;
  RunModal(dlg, {Until([&] { return Visible(dlg, "answer_radio2") && !Visible(dlg, "wnd_loading"); }),
                 Click(dlg, "answer_radio2"), Until([&] {
                   kit::SHostWnd* toast = GetToast();
                   return toast && win::IsWindowVisible(toast->GetHwnd());
                 }),
                 Do([&] {
                   told = Shown(*GetToast(), "text_toast");
                   win::ShowWindow(GetToast()->GetHwnd(), win::SW_HIDE);
                 }),
                 Click(dlg, "answer_close")});
  DestroyToast();
  EXPECT_EQ(told, L"Right! The missed day is made up: +$0.3");
  const Booked after = booked();
  EXPECT_EQ(after.dayStatus, 1);
  ASSERT_EQ(after.vouchers, before.vouchers + 1) << "the day's credit booked once";
  EXPECT_EQ(after.last, "0.3") << "the credit the day shows";

  // The wallet read again: its credit and the newest row of its received history.
  const int asked = CallsSent(*broker_, "/api/user/voucher/wallet/v2");
  win::PostMessage(wallet->GetHwnd(), 3176, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return CallsSent(*broker_, "/api/user/voucher/wallet/v2") > asked; }));
  settle();
  // Compared with a small tolerance, because the sum is made in floating point and 0.30 has no
  // exact binary form.
  EXPECT_NEAR(dollars(text(wallet->FindChildByName("panel_wallet"), "av_amount")), creditBefore + 0.30, 1e-9);
  driver_->Click(wallet->FindChildByName("btn_history"));
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() > 0; }));
  settle();
  auto* received = wallet->FindChildByName2<kit::SListViewBase>("lv_in");
  ASSERT_NE(received, nullptr);
  // The first row is scrolled into view before its panel is asked for, since a list may keep
  // panels only for the rows it shows.
  received->EnsureVisible(0);
  driver_->PumpUntilIdle();
  kit::SItemPanel* newest = received->GetItemPanel(0);
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(text(newest, "lb_title"), "Check-in credit");
  EXPECT_EQ(text(newest, "lb_amount"), "+$0.30");
  MyWalletWnd::CloseOpen();
}

TEST_F(CheckInTest, TheTaskWayOffersADepositAndATrade) {
  Server([](broker::BrokerState& s) {
    s.signDays[2].status = 2;
    s.signMakeUp = "task";
  });
  XReSignInTrans dlg;
  // The script has no closing step: the click on the deposit row's button ends the dialog itself
  // with the result 8. The second row is checked for first, since the list is gone afterwards.
  win::INT_PTR result = RunModal(dlg, {Until([&] { return dlg.Types().size() == 2; }), Do([&] {
                                         auto* list = dlg.FindChildByName2<kit::SListViewBase>("lv_task");
                                         ASSERT_NE(list->GetItemPanel(1), nullptr);
                                         driver_->Click(list->GetItemPanel(0)->FindChildByName("task_btn"));
                                       })});
  driver_->PumpUntilIdle();
  EXPECT_EQ(result, 8);
  // Compares the whole record of posted messages, so a second message or another page number would
  // fail as well.
  EXPECT_EQ(Posted(), (Msgs{{WM_OPEN_ACTIVITY_PAGE, 9}})) << "the deposit row opens the check-in deposit page";
}

// ---- task centre ----------------------------------------------------------------------------------

class TaskTest : public MessageEnv {
 protected:
  // The chosen tab and the cached task lists live outside the window and outlast it. They are
  // reset here so that a test does not open on the tab or the titles left by the one before.
  void SetUp() override {
    MessageEnv::SetUp();
    XTaskWnd::CurrentTab() = 0;
    CUserDataMgr::GetInstance().ResetTaskLists();
    CUserDataMgr::GetInstance().SetTaskInfo(Json::Value());
  }
  // Gives null while the list has no panel for that row, so the waits test it before going on. The
  // lists are loaded again after a claim, so rows are looked up afresh and not kept.
  kit::SWindow* Row(XTaskWnd* wnd, int i) {
    return wnd->FindChildByName2<kit::SListViewBase>("lv_task")->GetItemPanel(i);
  }
  // Searches tasks and their sub-tasks by id and gives an empty text if there is none. In these
  // tests "0" is a reward waiting to be claimed, "1" a task still to do and "2" a reward received.
  std::string ServerStatus(const char* id) {
    std::string status;
    Server([&](broker::BrokerState& s) {
      for (auto& [type, list] : s.tasks)
        for (const broker::BrokerState::Task& t : list) {
          if (t.id == id) status = t.status;
          for (const broker::BrokerState::Task& sub : t.subs)
            if (sub.id == id) status = sub.status;
        }
    });
    return status;
  }
  static std::wstring TipsText() {
    XTipsWnd* tips = XTipsWnd::Current();
    kit::SWindow* content = tips ? tips->FindChildByName("msgContent") : nullptr;
    return content ? content->GetWindowText() : L"";
  }
};

TEST_F(TaskTest, TabsComeFromTheServerAndAClaimedRewardRefreshesTheBadges) {
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  // The tasks can be known before the list has built its rows, so the wait asks for the last row
  // too.
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3 && Row(wnd, 2); }));
  EXPECT_EQ(wnd->FindChildByName("rd_task_1")->GetWindowText(), L"Newcomer");
  EXPECT_TRUE(wnd->FindChildByName("rd_task_1")->FindChildByName("img_new")->IsVisible()) << "rewards wait";
  EXPECT_FALSE(wnd->FindChildByName("rd_task_2")->FindChildByName("img_new")->IsVisible());
  EXPECT_EQ(Row(wnd, 0)->FindChildByName("lb_title")->GetWindowText(), L"Complete your profile");
  // The caption of btn_go tells what a click does: 11_9 claims the reward, and 11_11 opens the
  // place where the task is done.
  EXPECT_EQ(Row(wnd, 0)->FindChildByName("btn_go")->GetWindowText(true), L"11_9");
  EXPECT_EQ(Row(wnd, 2)->FindChildByName("btn_go")->GetWindowText(true), L"11_11");

  driver_->Click(Row(wnd, 0)->FindChildByName("btn_go"));
  // The row is tested for null again, because the tab reloads after the claim and the row may be
  // gone for a moment.
  ASSERT_TRUE(WaitUntil([&] { return WasPosted(WM_REFRESH_TASK_BADGE) && Row(wnd, 0) &&
                                     Row(wnd, 0)->FindChildByName("wnd_recved")->IsVisible(); }))
      << "the claim is paid, the tab reloads and the main window refreshes its badges";
  bool paid = false;
  Server([&](broker::BrokerState& s) { paid = s.tasks[0][0].status == "2"; });
  EXPECT_TRUE(paid);

  ClearMessages();
  driver_->Click(Row(wnd, 2)->FindChildByName("btn_go"));
  EXPECT_EQ(links_, std::vector<std::string>{"cashin"}) << "an in-app link reaches the main window without its scheme";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(TaskTest, TheTabChosenLastOpensNextTimeAndACountedTaskShowsItsProgress) {
  Server([](broker::BrokerState& s) { s.tasks[1][1].status = "2"; });  // today's check-in reward received
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3; }));
  driver_->Click(wnd->FindChildByName("rd_task_2"));
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 2 && Row(wnd, 0); }));
  EXPECT_EQ(Row(wnd, 0)->FindChildByName("lb_status")->GetWindowText(), L"1/3");
  EXPECT_TRUE(Row(wnd, 0)->FindChildByName("lb_status")->IsVisible());
  EXPECT_TRUE(Row(wnd, 1)->FindChildByName("btn_go")->IsDisabled()) << "a received reward cannot be claimed again";
  win::DestroyWindow(wnd->GetHwnd());

  // The first window has been destroyed, so the second tab can be remembered only outside it. Two
  // tasks and not three show that the second tab opened.
  XTaskWnd* again = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return again->Tasks().size() == 2; })) << "it opens on the tab chosen last";
  // The third tab is emptied at the server before its first visit, so its list arrives with no
  // tasks.
  Server([](broker::BrokerState& s) { s.tasks[2].clear(); });
  driver_->Click(again->FindChildByName("rd_task_3"));
  ASSERT_TRUE(WaitUntil([&] { return Visible(*again, "lb_nodata"); })) << "an empty tab says so";
  win::DestroyWindow(again->GetHwnd());
}

TEST_F(TaskTest, ACountedTaskFillsItsBarAndShowsItsIcon) {
  Server([](broker::BrokerState& s) { s.tasks[1][1].status = "2"; });  // today's check-in reward received
  // Opens straight on the second tab, whose first task is counted and whose second is not.
  XTaskWnd::CurrentTab() = 1;
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 2 && Row(wnd, 1); }));
  auto* bar = Row(wnd, 0)->FindChildByName2<kit::SProgress>("prg_status");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible(true));
  // One of three done: the bar runs to 3 and stands at 1, the same figures that the row's status
  // text shows as 1/3.
  EXPECT_EQ(bar->GetMax(), 3);
  EXPECT_EQ(bar->GetValue(), 1);
  EXPECT_FALSE(Row(wnd, 1)->FindChildByName("prg_status")->IsVisible(true)) << "a task without a count has no bar";
  EXPECT_TRUE(Row(wnd, 1)->FindChildByName("lb_credit")->IsDisabled()) << "a received reward is greyed";
  EXPECT_FALSE(Row(wnd, 0)->FindChildByName("lb_credit")->IsDisabled());
  auto* icon = Row(wnd, 0)->FindChildByName2<SHttpImage>("img_icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return icon->GetPicture() != nullptr; })) << "the task's icon is fetched from its address";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(TaskTest, ACombinedTaskListsItsSubTasksAndPaysTheLaterClaimableOneFirst) {
  XTaskWnd::CurrentTab() = 2;
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 1 && Row(wnd, 0); }));
  kit::SWindow* row = Row(wnd, 0);
  kit::SWindow* subs = row->FindChildByName("sub_tasks");
  ASSERT_TRUE(subs->IsVisible(true));
  struct Slot {
    int slot;
    bool shown;
    int mark;
    const wchar_t* title;
  };
  // Each entry names a slot by its number in the control names, which start at 1. The hidden slot
  // has no mark or title to compare, so its check stops at the visibility.
  for (const Slot& c : {Slot{1, true, 2, L"Check in three days"}, Slot{2, true, 2, L"Trade gold once"},
                        Slot{4, true, 0, L"Read a market analysis"}, Slot{5, false, 0, L""}}) {
    kit::SWindow* slot = subs->FindChildByName("sub_task_" + std::to_string(c.slot));
    ASSERT_NE(slot, nullptr) << c.slot;
    EXPECT_EQ(slot->IsVisible(true), c.shown) << c.slot;
    if (!c.shown) continue;
    EXPECT_EQ(slot->FindChildByName2<kit::SImageWnd>("lb_task_status")->GetIcon(), c.mark) << c.slot;
    EXPECT_EQ(slot->FindChildByName("lb_sub_task_title")->GetWindowText(), c.title) << c.slot;
  }
  // The bound works out at 150, which the row has to exceed once its sub-tasks are laid out.
  EXPECT_GT(row->GetWindowRect().Height(), 62 + 4 * 22) << "the row grows with its sub-tasks";

  driver_->Click(row->FindChildByName("btn_go"));
  ASSERT_TRUE(WaitUntil([&] { return WasPosted(WM_REFRESH_TASK_BADGE); }));
  // Two sub-tasks have a reward waiting. One click claims the later, T-21-3, and leaves T-21-2 at
  // "0" for the next click.
  EXPECT_EQ(ServerStatus("T-21-3"), "2") << "the later of the two claimable sub-tasks was claimed";
  EXPECT_EQ(ServerStatus("T-21-2"), "0");

  // The last claimable one; then the button opens the sub-task still to do.
  ClearMessages();
  // The reload after the first claim has to finish and enable the button again. A click before
  // that would fall on a disabled button or on a row about to be replaced.
  ASSERT_TRUE(WaitUntil([&] { return Row(wnd, 0) && Row(wnd, 0)->FindChildByName("btn_go")->IsDisabled() == false; }));
  driver_->Click(Row(wnd, 0)->FindChildByName("btn_go"));
  // With the second reward paid, the combined task itself stands at "1": a sub-task is still to
  // do, so the button changes from claiming to opening that one's link.
  ASSERT_TRUE(WaitUntil([&] { return WasPosted(WM_REFRESH_TASK_BADGE) && ServerStatus("T-21") == "1"; }));
  ASSERT_TRUE(WaitUntil([&] { return Row(wnd, 0) && Row(wnd, 0)->FindChildByName("btn_go")->GetWindowText(true) == L"11_11"; }));
  links_.clear();
  driver_->Click(Row(wnd, 0)->FindChildByName("btn_go"));
  EXPECT_EQ(links_, std::vector<std::string>{"tradeStatement"}) << "the sub-task to do opens its own link";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(TaskTest, ARefusedClaimSaysWhyAndLetsTheTraderTryAgain) {
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3 && Row(wnd, 0); }));
  // Paid meanwhile from elsewhere: the server refuses a second payment.
  Server([](broker::BrokerState& s) { s.tasks[0][0].status = "2"; });
  // Hooked up after the list has loaded, so the reply it notices is the one to the claim.
  bool answered = false;
  onReply_ = [&] { answered = true; };
  kit::SWindow* go = Row(wnd, 0)->FindChildByName("btn_go");
  driver_->Click(go);
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(TipsText(), L"This reward cannot be claimed.");
  // The same button is used as before the click, with no new lookup, so this also relies on the
  // row staying in place after a refusal.
  EXPECT_FALSE(go->IsDisabled()) << "the button is usable again";
  EXPECT_FALSE(WasPosted(WM_REFRESH_TASK_BADGE)) << "nothing was paid";
  win::DestroyWindow(wnd->GetHwnd());
}

// A claim whose reply is lost is sent once and told as the tab's tasks read again show it; they
// are what the tab then shows.
TEST_F(TaskTest, AClaimWhoseReplyIsLostIsToldAsTheTabReadAgainShowsIt) {
  constexpr char kClaim[] = "/api/user/task/insert/reward";
  auto pumpUntil = [this](const std::function<bool()>& done) {
    return teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); }, done, dravik_test::WaitLimit());
  };
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3 && Row(wnd, 0); }));
  std::string id;
  Server([&](broker::BrokerState& s) { id = s.tasks[0][0].id; });
  {
    LostCall lost(*broker_, kClaim);
    driver_->Click(Row(wnd, 0)->FindChildByName("btn_go"));
    // Three things follow from the lost claim: the trader is told that the outcome is unknown, the
    // button stays disabled while the request may still land, and the tab's tasks read again then
    // show the reward unpaid.
    ASSERT_TRUE(pumpUntil([&] { return TipsText() == CannotTellYet(); }));
    EXPECT_TRUE(Row(wnd, 0)->FindChildByName("btn_go")->IsDisabled()) << "offered again while the first may land";
    PastLateArrival();
    ASSERT_TRUE(pumpUntil([&] { return TipsText() == kNotCarriedOut; }));
  }
  driver_->PumpUntilIdle();
  EXPECT_EQ(ServerStatus(id.c_str()), "0");
  EXPECT_FALSE(Row(wnd, 0)->FindChildByName("btn_go")->IsDisabled()) << "the reward may be claimed again";
  EXPECT_FALSE(WasPosted(WM_REFRESH_TASK_BADGE)) << "nothing was paid";
  {
    SlowChange slow(*broker_, kClaim);
    driver_->Click(Row(wnd, 0)->FindChildByName("btn_go"));
    // The server pays first and the client times out afterwards, so the tasks read again must show
    // the reward as received although no reply came in time.
    ASSERT_TRUE(pumpUntil([&] { return ServerStatus(id.c_str()) == "2"; }));
    SlowChange::PastTimeOut();
    ASSERT_TRUE(pumpUntil([&] { return TipsText() == kCarriedOut; }));
  }
  ASSERT_TRUE(pumpUntil([&] { return Row(wnd, 0) && Row(wnd, 0)->FindChildByName("wnd_recved")->IsVisible(); }))
      << "the tab shows the reward received";
  EXPECT_TRUE(WasPosted(WM_REFRESH_TASK_BADGE));
  // One lost claim and one late one. The tab is read again to learn the outcome, but the claim
  // itself is not repeated.
  EXPECT_EQ(CallsSent(*broker_, kClaim), 2) << "each claim sent once";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(TaskTest, NewTabTitlesShowEvenWhileTheFirstTabsListIsAsked) {
  // The tabs known from an earlier opening show at once; the server's new titles follow.
  Json::Value stale(Json::arrayValue);
  for (const char* title : {"Old 1", "Old 2"}) {
    Json::Value tab;
    tab["title"] = title;
    // The size is read before the tab is appended, so the two tabs get the types 0 and 1.
    tab["taskType"] = stale.size();
    stale.append(tab);
  }
  CUserDataMgr::GetInstance().SetTaskInfo(stale);
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  // Checked before any messages are pumped, so these titles can come only from the stored tabs and
  // not from the server.
  EXPECT_EQ(wnd->FindChildByName("rd_task_1")->GetWindowText(), L"Old 1");
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3; }));
  EXPECT_TRUE(WaitUntil([&] { return wnd->FindChildByName("rd_task_1")->GetWindowText() == L"Newcomer"; }))
      << "the list request of the first tab must not drop the titles' reply";
  EXPECT_EQ(wnd->FindChildByName("rd_task_3")->GetWindowText(), L"Weekly");
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(TaskTest, TheNewcomerGuideShowsOnceUntilItsButtonIsPressed) {
  // Clears the mark that the guide was dismissed, so the first opening shows it whatever this user
  // did before.
  CUserDataMgr::GetInstance().SetUserValue("newbieTask", "");
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  auto* guide = wnd->FindChildByName("rd_task_1")->FindChildByName2<SGuild>("wnd_guild");
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3 && guide->IsGuideVisible(); }));
  XGuildWnd* bubble = guide->GetBubble();
  ASSERT_NE(bubble, nullptr);
  const std::wstring text = bubble->FindChildByName("lb_content")->GetWindowText();
  EXPECT_NE(text.find(L"$17"), std::wstring::npos) << kit::WToUtf8(text);
  // The text is a template with placeholders. Finding the amount and no &value left over shows
  // that it was filled in.
  EXPECT_EQ(text.find(L"&value"), std::wstring::npos) << kit::WToUtf8(text);
  // The stand-in's offer ends in another year than this one: its date carries the year.
  EXPECT_NE(text.find(kit::Utf8ToW(FormatDate(1893456000))), std::wstring::npos) << kit::WToUtf8(text);
  // The handle is kept because a click outside the pop-up takes the focus and ends it. If that
  // happened here, the window object could no longer be used to find out.
  const win::HWND first = wnd->GetHwnd();
  driver_->Click(bubble->FindChildByName("next_step"));
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("newbieTask"), "1");
  EXPECT_TRUE(win::IsWindow(first)) << "the guide is part of the pop-up: pressing it keeps the pop-up open";
  if (win::IsWindow(first)) win::DestroyWindow(first);

  XTaskWnd* again = XTaskWnd::Open(main_, 800, 60);
  // Waits for the tasks and for the loading sign to go, so a guide that came up with the loaded
  // list would already be visible when the check is made.
  ASSERT_TRUE(WaitUntil([&] { return again->Tasks().size() == 3 && !Visible(*again, "wnd_loading"); }));
  auto* second = again->FindChildByName("rd_task_1")->FindChildByName2<SGuild>("wnd_guild");
  EXPECT_FALSE(second->IsGuideVisible()) << "a user who dismissed the guide does not see it again";
  win::DestroyWindow(again->GetHwnd());
}

}  // namespace
}  // namespace messagetest
