// The bill pages' floating window: counts on the tabs and the "new" mark of the position
// history after a position was closed.
#include <gtest/gtest.h>

#include "base/AppMessages.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "tests/trade/HoldingsWindowEnv.h"
#include "trade/XWndPopHistory.h"

namespace holdingstest {
namespace {

class PopHistory : public HoldingsEnv {
 protected:
  void SetUp() override {
    HoldingsEnv::SetUp();
    CPositionDataMgr::Instance().Clear();
  }
  void CloseOne() {
    broker_->WithState([](broker::Market&, broker::Book& book) { book.Close(book.Positions().front().id); });
    ReloadHoldings();
    pop_.SendMessageToSelf(WM_POSITIONS_CHANGED);
  }
  kit::TestDriver driver_;
  XWndPopHistory pop_;
};

TEST_F(PopHistory, AClosedPositionMarksTheHistoryTabUntilItIsChosen) {
  for (int i = 0; i < 4; ++i) OpenPosition("EURUSD", 1);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pop_), nullptr);
  EXPECT_EQ(pop_.FindChildByID(101)->GetWindowText(true).find(L"(4)") != std::wstring::npos, true);

  CloseOne();
  EXPECT_FALSE(pop_.IsNewMarkShown(103)) << "before the first reset no mark can show";

  pop_.SendMessageToSelf(WM_BILL_NEW_MARK, 1, 1);  // the main window at sign-in
  OpenPosition("EURUSD", 2);
  ReloadHoldings();
  pop_.SendMessageToSelf(WM_POSITIONS_CHANGED);
  EXPECT_FALSE(pop_.IsNewMarkShown(103)) << "a new trade is no news for the history";

  CloseOne();
  CloseOne();
  EXPECT_TRUE(pop_.IsNewMarkShown(103));
  EXPECT_FALSE(pop_.IsNewMarkShown(104));
  EXPECT_NE(pop_.FindChildByID(101)->GetWindowText(true).find(L"(2)"), std::wstring::npos);

  posted_.clear();
  pop_.SelectPage(103);
  win::PumpPendingMessages();
  EXPECT_FALSE(pop_.IsNewMarkShown(103));
  EXPECT_NE(std::find(posted_.begin(), posted_.end(), std::make_pair(WM_BILL_NEW_MARK, win::WPARAM(1))),
            posted_.end())
      << "the main window's own bill area resets its mark too";
}

// Every tab shows its icon and its whole label beside it, whichever is chosen and however long
// the count: no tab cuts its text or runs into the next.
TEST_F(PopHistory, EveryTabShowsItsIconAndItsWholeLabel) {
  for (int i = 0; i < 12; ++i) OpenPosition("EURUSD", 1);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pop_), nullptr);
  kit::SApplication& app = kit::SApplication::Get();
  for (int chosen : {101, 104}) {
    pop_.SelectPage(chosen);
    pop_.UpdateLayout();
    int previousRight = 0;
    for (int id = 101; id <= 105; ++id) {
      SCOPED_TRACE(id);
      kit::SWindow* tab = pop_.FindChildByID(id);
      ASSERT_NE(tab, nullptr);
      const std::string icon = tab->GetAttribute("iconskin");
      EXPECT_TRUE(!icon.empty() && app.GetSkin(icon)) << "the tab has no icon of the theme";
      // The label is the tab's own text or, on the history tabs, its text child.
      kit::SWindow* label = tab->FindChildByName("lb_text");
      kit::SWindow* drawn = label && label->IsVisible() ? label : tab;
      const std::wstring text = drawn->GetWindowText(true);
      ASSERT_FALSE(text.empty());
      const int needed = app.MeasureText(text, drawn->GetFont()).cx;
      const kit::CRect rc = tab->GetWindowRect();
      const int room = drawn->GetClientRect().Width() - (drawn == tab ? std::stoi(tab->GetAttribute("textoffset")) : 0);
      EXPECT_GE(room, needed) << kit::WToUtf8(text) << " is cut";
      EXPECT_GE(rc.left, previousRight) << "tabs overlap";
      previousRight = rc.right;
    }
  }
  EXPECT_NE(pop_.FindChildByID(101)->GetWindowText(true).find(L"(12)"), std::wstring::npos);
}

}  // namespace
}  // namespace holdingstest
