// The guide steps of the main window and its order panel in the running program against the
// stand-in, where a step must not show: the first-order step once the trader holds a position
// (it came back after an order placed while it waited behind a dialog), and the positions step
// while the list is empty (a new account's gift pointed it into an empty list).
#include "AppTestEnv.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "message/XNoviceDlgs.h"
#include "platform/kit/Text.h"
#include "tests/support/StandInBook.h"
#include "tools/broker/Book.h"
#include "trade/CPositionDataMgr.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

class GuideStepTest : public AppEnv {
 protected:
  CDravikApp& StartApp() {
    CDravikApp& app = NewApp();
    EXPECT_EQ(Start(app), 1);
    return app;
  }
  // Lets the driven clock run on for a while (the bubbles' beats, the order panel's timer).
  bool StaysHidden(SGuild* guide, std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 250ms) {
      driver_->Advance(250ms);
      driver_->PumpUntilIdle();
      if (guide->IsGuideVisible()) return false;
    }
    return true;
  }
};

TEST_F(GuideStepTest, TheFirstOrderStepDoneWhileItWaitedBehindADialogDoesNotComeBack) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  kit::SHostWnd* order = main.PaneWindow("xOrderWnd");
  ASSERT_NE(order, nullptr);
  SGuild* firstOrder = GuideIn(order->FindChildByName("lb_new_order"));
  ASSERT_NE(firstOrder, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return firstOrder->IsGuideVisible();
  })) << "a trader with funds who has not ordered yet is shown where to";

  // A dialog over the main window; meanwhile the trader's order is placed and the holdings bring it.
  bool waited = false, reloaded = false;
  WhenOpen<XNoviceQuanDlg>([&](XNoviceQuanDlg& dlg) {
    waited = !firstOrder->IsGuideVisible();
    teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
    // A reload already out may have left before the order: the next one brings it.
    reloaded = PumpUntil([&] {
      if (!main.HoldingsReloadOut()) driver_->Advance(std::chrono::milliseconds(5000 + kTimerBeatMs));
      return CPositionDataMgr::Instance().Count() > 0;
    });
    driver_->Advance(6000ms);  // the order panel's step timer sees the position
    driver_->PumpUntilIdle();
    dlg.EndDialog(2);
  });
  win::PostMessage(main.GetHwnd(), WM_SHOW_GIFT_STATUS, 1, 0);
  driver_->PumpUntilIdle();
  StopWaiting();
  ASSERT_TRUE(waited) << "the step stood over the dialog";
  ASSERT_TRUE(reloaded) << "no holdings reload while the dialog was up";
  EXPECT_TRUE(StaysHidden(firstOrder, 3s)) << "\"Place your first order here\" came back to a trader holding a position ("
                                           << CPositionDataMgr::Instance().Count() << " held, step \""
                                           << kit::WToUtf8(firstOrder->GetBubble()->FindChildByName("lb_content")->GetWindowText())
                                           << "\")";
}

TEST_F(GuideStepTest, ThePositionsStepWaitsForAPositionInsteadOfPointingIntoAnEmptyList) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  CUserDataMgr::GetInstance().SetUserValue("show_order_tips", "1");  // only the step asked for here
  SGuild* positions = PositionsGuide(main);
  ASSERT_NE(positions, nullptr);

  // The novice gift taken: its step explains the positions, of which a new account has none.
  win::PostMessage(main.GetHwnd(), WM_NOVICE_GIFT_CHANGED, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_TRUE(StaysHidden(positions, 2s)) << "the positions step points into an empty list";

  // The first position comes: now the step has something to show.
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  NextHoldingsReload(main);
  EXPECT_TRUE(PumpUntil([&] {
    driver_->Advance(250ms);
    return positions->IsGuideVisible();
  })) << "the first position is not explained";
}

// A task's link to hold a position, followed with no position held yet: the positions tab comes
// to the front and its step names the task, whose point is to open one.
TEST_F(GuideStepTest, ATaskLinkToHoldAPositionShowsItsStepAlsoWithNoPositionHeldYet) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  ASSERT_TRUE(HttpSettled());
  ASSERT_EQ(CPositionDataMgr::Instance().Count(), 0);
  SGuild* positions = PositionsGuide(main);
  ASSERT_NE(positions, nullptr);
  auto* link = new AppCommandParam;
  link->link = "trade_hold?id=3";
  link->id = 3;
  link->name = "Hold a position for a day";
  win::PostMessage(main.GetHwnd(), WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(link), 0);
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(250ms);
    return positions->IsGuideVisible();
  })) << "the task's link showed no step";
  const std::wstring content = positions->GetBubble()->FindChildByName("lb_content")->GetWindowText();
  EXPECT_NE(content.find(L"Hold a position for a day"), std::wstring::npos) << kit::WToUtf8(content);
}

}  // namespace
}  // namespace apptest
