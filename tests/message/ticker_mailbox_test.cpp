// The notice ticker of the bottom bar and the mailbox.
#include "MessageTestEnv.h"
#include "base/AppMessages.h"
#include "message/CScrollMsgWnd.h"
#include "message/XMailBoxWnd.h"
#include "platform/kit/controls/STabCtrl.h"

namespace messagetest {
namespace {

// ---- notice ticker ------------------------------------------------------------------------------

class TickerTest : public MessageEnv {
 protected:
  void SetUp() override {
    MessageEnv::SetUp();
    OpenPopup(host_);
    ticker_ = host_.FindChildByName2<CScrollMsgWnd>("xScrollMsgWnd");
    ASSERT_NE(ticker_, nullptr);
  }
  // Steps of the slide to the next notice, one 20 ms tick each.
  void Slide(int steps) {
    for (int i = 0; i < steps; ++i) driver_->Advance(std::chrono::milliseconds(20));
  }
  kit::SHostWnd host_{R"(<SOUI size="600,28"><root><scrollmsg name="xScrollMsgWnd" pos="0,0,-0,-0"/></root></SOUI>)"};
  CScrollMsgWnd* ticker_ = nullptr;
};

TEST_F(TickerTest, ShowsTheServersNoticesInTurnAndTellsTheMainWindowHowMany) {
  ticker_->Refresh();
  ASSERT_TRUE(WaitUntil([&] { return ticker_->Notices().size() == 2; }));
  EXPECT_EQ(Posted(), (Msgs{{WM_NOTICE_BADGE, 2}}));
  EXPECT_EQ(ticker_->Notices()[0].title, L"Welcome");
  EXPECT_EQ(ticker_->Notices()[1].importNum, 1);
  EXPECT_EQ(ticker_->Index(), 0);
  driver_->Advance(std::chrono::milliseconds(4000));
  EXPECT_EQ(ticker_->Index(), 0) << "each notice stands four seconds";
  EXPECT_EQ(ticker_->Step(), 0);
  Slide(5);
  EXPECT_EQ(ticker_->Index(), 0);
  EXPECT_EQ(ticker_->Step(), 5) << "then slides up in steps of 20 ms";
  EXPECT_EQ(ticker_->GetCursorName(kit::CPoint(60, 14)), ticker_->kit::SWindow::GetCursorName(kit::CPoint(60, 14)))
      << "no hand while the text moves";
  Slide(5);
  EXPECT_EQ(ticker_->Index(), 1) << "the next one stands in its place";
  EXPECT_EQ(ticker_->Step(), 0);
  EXPECT_EQ(ticker_->GetCursorName(kit::CPoint(60, 14)), "hand");
  driver_->Advance(std::chrono::milliseconds(4000));
  Slide(10);
  EXPECT_EQ(ticker_->Index(), 0) << "and the turn comes round again";

  // The server drops a notice: the next minutely refresh shows it.
  Server([](broker::BrokerState& s) { s.notices.pop_back(); });
  ClearMessages();
  driver_->Advance(std::chrono::milliseconds(51600));
  ASSERT_TRUE(WaitUntil([&] { return ticker_->Notices().size() == 1; }));
  EXPECT_EQ(Posted(), (Msgs{{WM_NOTICE_BADGE, 1}}));
  driver_->Advance(std::chrono::milliseconds(10000));
  EXPECT_EQ(ticker_->Step(), 0) << "one notice alone stands still";
  EXPECT_EQ(ticker_->Index(), 0);
}

TEST_F(TickerTest, AFailedRefreshKeepsTheNoticesShown) {
  ticker_->Refresh();
  ASSERT_TRUE(WaitUntil([&] { return ticker_->Notices().size() == 2; }));
  broker_->SetMisbehaviour(HttpStatus(500));
  bool answered = false;
  onReply_ = [&] { answered = true; };
  ticker_->Refresh();
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(ticker_->Notices().size(), 2u) << "a passing outage does not wipe the ticker";
}

TEST_F(TickerTest, ClickingANoticeOpensItsPageAndOneWithoutAPageNothing) {
  ticker_->Refresh();
  ASSERT_TRUE(WaitUntil([&] { return ticker_->Notices().size() == 2; }));
  const size_t before = OpenWebDialogCount();
  driver_->ClickAt(host_, kit::CPoint(60, 14));
  EXPECT_EQ(OpenWebDialogCount(), before) << "the welcome notice has no page";
  driver_->Advance(std::chrono::milliseconds(4000));
  Slide(10);
  driver_->ClickAt(host_, kit::CPoint(60, 14));
  EXPECT_EQ(OpenWebDialogCount(), before + 1) << "the maintenance notice opens its page";
  driver_->ClickAt(host_, kit::CPoint(590, 14));
  EXPECT_EQ(OpenWebDialogCount(), before + 1) << "beyond the text nothing opens";
}

// ---- mailbox ------------------------------------------------------------------------------------

class MailboxTest : public MessageEnv {
 protected:
  XMailBoxWnd* Open(const Json::Value& counts) {
    auto* box = new XMailBoxWnd();  // deletes itself with its window
    box->Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW);
    box->SetUnreadCounts(counts);
    win::SendMessage(box->GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(box->GetHwnd(), win::SW_SHOW);
    driver_->PumpUntilIdle();
    return box;
  }
  static kit::SWindow* Badge(XMailBoxWnd* box, int id) {
    return box->FindChildByName("wnd_tab_box")->FindChildByID(id)->FindChildByName("lb_msg_cnt");
  }
  static int Page(XMailBoxWnd* box) { return box->FindChildByName2<kit::STabCtrl>("tb_mail")->GetCurSel(); }
};

TEST_F(MailboxTest, BadgesShowTheCountsAndTheFirstUnreadTabOpensAndReportsOnce) {
  Json::Value counts;
  counts["quotationCount"] = 0;
  counts["tradeCount"] = 3;
  counts["ggCount"] = 150;
  counts["emailCount"] = 99;
  counts["systemCount"] = 100;
  XMailBoxWnd* box = Open(counts);
  EXPECT_FALSE(Badge(box, 101)->IsVisible());
  EXPECT_EQ(Page(box), 1) << "the trade tab is the first with unread items";
  EXPECT_FALSE(Badge(box, 102)->IsVisible()) << "opening the tab clears its badge";
  EXPECT_EQ(Badge(box, 103)->GetWindowText(), L"99+");
  EXPECT_EQ(Badge(box, 104)->GetWindowText(), L"99");
  EXPECT_EQ(Badge(box, 105)->GetWindowText(), L"99+");
  EXPECT_EQ(PostedCount(WM_REFRESH_UNREAD_MAIL), 1);

  driver_->Click(box->FindChildByName("wnd_tab_box")->FindChildByID(103));
  EXPECT_EQ(Page(box), 2);
  EXPECT_FALSE(Badge(box, 103)->IsVisible());
  EXPECT_EQ(PostedCount(WM_REFRESH_UNREAD_MAIL), 2);
  for (int id : {102, 103, 101}) driver_->Click(box->FindChildByName("wnd_tab_box")->FindChildByID(id));
  EXPECT_EQ(PostedCount(WM_REFRESH_UNREAD_MAIL), 2) << "a tab is reported once per opening, an empty one never";

  EXPECT_EQ(XMailBoxWnd::GetOpen(), box);
  driver_->Click(box->FindChildByName("btn_hide"));
  EXPECT_EQ(XMailBoxWnd::GetOpen(), nullptr);
}

TEST_F(MailboxTest, WithoutUnreadItemsTheFirstTabOpensAndNothingIsReported) {
  XMailBoxWnd* box = Open(Json::Value());
  EXPECT_EQ(Page(box), 0);
  for (int id = 101; id <= 105; ++id) EXPECT_FALSE(Badge(box, id)->IsVisible()) << id;
  EXPECT_FALSE(WasPosted(WM_REFRESH_UNREAD_MAIL));
  XMailBoxWnd::CloseOpen();
}

}  // namespace
}  // namespace messagetest
