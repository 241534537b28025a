// Daily check-in with its make-up dialogs, and the task centre.
#include "MessageTestEnv.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "ctrls/XTipsWnd.h"
#include "message/XReSignIn.h"
#include "message/XSignIn.h"
#include "message/XTaskWnd.h"
#include "platform/kit/controls/SListView.h"

namespace messagetest {
namespace {

std::wstring CheckLabel(kit::SHostWnd& w) {
  return w.FindChildByName("check_btn")->FindChildByName("lb_text")->GetWindowText(true);
}
kit::COLORREF Named(const char* color) { return kit::ParseColor(color).value_or(0); }

// ---- check-in -----------------------------------------------------------------------------------

class CheckInTest : public MessageEnv {
 protected:
  XSignIn* Open() {
    XSignIn* wnd = XSignIn::Open(main_, 800, 60);
    EXPECT_NE(wnd, nullptr);
    return wnd;
  }
  int CheckIns() {
    int n = 0;
    Server([&](broker::BrokerState& s) { n = s.signCheckIns; });
    return n;
  }
};

TEST_F(CheckInTest, AnOpenDayIsCheckedInOnceWithoutAClickAndTheBadgesFollow) {
  XSignIn* wnd = Open();
  ASSERT_TRUE(WaitUntil([&] { return WasPosted(WM_REFRESH_TASK_BADGE) && wnd->Days().size() == 7 && wnd->Days()[3].status == 1; }))
      << "the list shows today open, the pop-up checks in and reloads";
  EXPECT_EQ(CheckIns(), 1);
  EXPECT_EQ(CheckLabel(*wnd), L"12_5") << "today is done and yesterday was missed: make it up";
  EXPECT_TRUE(Enabled(*wnd, "check_btn"));
  EXPECT_EQ(Text(*wnd, "days_text"), L"Checked in 3 of 7 days");
  kit::SWindow* missed = wnd->FindChildByName("signin_icon3")->FindChildByName("lb_credit");
  EXPECT_EQ(missed->GetWindowText(), L"+$0.3");
  EXPECT_EQ(missed->GetTextColor(), Named("@color/fall")) << "the missed day";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(CheckInTest, AServerThatKeepsTodayOpenIsNotAskedAgainAndAgain) {
  Server([](broker::BrokerState& s) { s.signStaysOpen = true; });
  int reloads = 0;
  onReply_ = [&] { ++reloads; };
  XSignIn* wnd = Open();
  // list, check-in, list again, and some more turns in which a loop would have gone on
  ASSERT_TRUE(WaitUntil([&] { return reloads >= 3; }));
  for (int i = 0; i < 5; ++i) driver_->Advance(std::chrono::milliseconds(200));
  EXPECT_EQ(CheckIns(), 1) << "a reload that still shows today open sends nothing by itself";
  driver_->Click(wnd->FindChildByName("check_btn"));
  ASSERT_TRUE(WaitUntil([&] { return CheckIns() == 2; })) << "the trader may still ask";
  win::DestroyWindow(wnd->GetHwnd());
}

TEST_F(CheckInTest, DoneWithNothingMissedShowsTodaysCreditAndAMakeUpAsksTheMainWindow) {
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
  for (const Case& c : {Case{"question", WM_SHOW_RESIGNIN_ANSWER}, Case{"task", WM_SHOW_RESIGNIN_TRANS}}) {
    Server([&](broker::BrokerState& s) {
      s.signDays[2].status = 2;
      s.signMakeUp = c.way;
    });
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

TEST_F(CheckInTest, LosingTheFocusEndsThePopUp) {
  XSignIn* wnd = Open();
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
                     EXPECT_EQ(mark("answer_radio1") == Named("@color/fall"), !c.madeUp)
                         << c.name << ": only a wrong choice is red";
                     bool madeUp = false;
                     Server([&](broker::BrokerState& s) { madeUp = s.signDays[2].status == 1; });
                     EXPECT_EQ(madeUp, c.madeUp) << c.name << ": the answer's number reached the server";
                     EXPECT_EQ(Shown(*GetToast(), "text_toast").empty(), false) << c.name;
                     win::ShowWindow(GetToast()->GetHwnd(), win::SW_HIDE);
                   }),
                   Click(dlg, "answer_close")});
  }
  DestroyToast();
}

TEST_F(CheckInTest, TheTaskWayOffersADepositAndATrade) {
  Server([](broker::BrokerState& s) {
    s.signDays[2].status = 2;
    s.signMakeUp = "task";
  });
  XReSignInTrans dlg;
  win::INT_PTR result = RunModal(dlg, {Until([&] { return dlg.Types().size() == 2; }), Do([&] {
                                         auto* list = dlg.FindChildByName2<kit::SListViewBase>("lv_task");
                                         ASSERT_NE(list->GetItemPanel(1), nullptr);
                                         driver_->Click(list->GetItemPanel(0)->FindChildByName("task_btn"));
                                       })});
  driver_->PumpUntilIdle();
  EXPECT_EQ(result, 8);
  EXPECT_EQ(Posted(), (Msgs{{WM_OPEN_ACTIVITY_PAGE, 9}})) << "the deposit row opens the check-in deposit page";
}

// ---- task centre ----------------------------------------------------------------------------------

class TaskTest : public MessageEnv {
 protected:
  void SetUp() override {
    MessageEnv::SetUp();
    XTaskWnd::CurrentTab() = 0;
    CUserDataMgr::GetInstance().ResetTaskLists();
    CUserDataMgr::GetInstance().SetTaskInfo(Json::Value());
  }
  kit::SWindow* Row(XTaskWnd* wnd, int i) {
    return wnd->FindChildByName2<kit::SListViewBase>("lv_task")->GetItemPanel(i);
  }
};

TEST_F(TaskTest, TabsComeFromTheServerAndAClaimedRewardRefreshesTheBadges) {
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3 && Row(wnd, 2); }));
  EXPECT_EQ(wnd->FindChildByName("rd_task_1")->GetWindowText(), L"Newcomer");
  EXPECT_TRUE(wnd->FindChildByName("rd_task_1")->FindChildByName("img_new")->IsVisible()) << "rewards wait";
  EXPECT_FALSE(wnd->FindChildByName("rd_task_2")->FindChildByName("img_new")->IsVisible());
  EXPECT_EQ(Row(wnd, 0)->FindChildByName("lb_title")->GetWindowText(), L"Complete your profile");
  EXPECT_EQ(Row(wnd, 0)->FindChildByName("btn_go")->GetWindowText(true), L"11_9");
  EXPECT_EQ(Row(wnd, 2)->FindChildByName("btn_go")->GetWindowText(true), L"11_11");

  driver_->Click(Row(wnd, 0)->FindChildByName("btn_go"));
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
  XTaskWnd* wnd = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 3; }));
  driver_->Click(wnd->FindChildByName("rd_task_2"));
  ASSERT_TRUE(WaitUntil([&] { return wnd->Tasks().size() == 2 && Row(wnd, 0); }));
  EXPECT_EQ(Row(wnd, 0)->FindChildByName("lb_status")->GetWindowText(), L"1/3");
  EXPECT_TRUE(Row(wnd, 0)->FindChildByName("lb_status")->IsVisible());
  EXPECT_TRUE(Row(wnd, 1)->FindChildByName("btn_go")->IsDisabled()) << "a received reward cannot be claimed again";
  win::DestroyWindow(wnd->GetHwnd());

  XTaskWnd* again = XTaskWnd::Open(main_, 800, 60);
  ASSERT_TRUE(WaitUntil([&] { return again->Tasks().size() == 2; })) << "it opens on the tab chosen last";
  driver_->Click(again->FindChildByName("rd_task_3"));
  ASSERT_TRUE(WaitUntil([&] { return Visible(*again, "lb_nodata"); })) << "an empty tab says so";
  win::DestroyWindow(again->GetHwnd());
}

}  // namespace
}  // namespace messagetest
