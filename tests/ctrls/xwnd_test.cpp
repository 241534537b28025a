/*
 * Checks how XWnd and XWndEx react to being shown, hidden, given an instrument, typed at and
 * clicked. ProbeWnd overrides hooks of XWnd and appends an entry to a list for each, so a test
 * opens the window through the driver, clears the list, acts, and compares what was recorded and
 * in which order. The window's weak flag is watched beside the hooks, since its expiry is what
 * drops replies to earlier requests. The status test needs no probe and reads the controls of an
 * XWndEx built from its own layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CtrlsTestEnv.h"
#include "base/AppMessages.h"
#include "ctrls/XWnd.h"
#include "ctrls/XWndEx.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"

using namespace kit;

namespace {

constexpr const char* kChartLayout = R"(<SOUI size="200,120"><root><text name="lb" pos="0,0,-0,-0"/></root></SOUI>)";

class ProbeWnd : public XWnd {
 public:
  ProbeWnd() : XWnd(kChartLayout) {}
  std::vector<std::string> calls;
  void OnLoadData() override { calls.push_back("load"); }
  void OnClearData() override { calls.push_back("clear"); }
  void OnGoodsChanged() override { calls.push_back("goods"); }
  void OnCreated() override { calls.push_back("created"); }
  bool OnKeyDown(unsigned vk, unsigned) override {
    calls.push_back("key " + std::to_string(vk));
    return true;
  }
  void OnLButtonDown(unsigned, int x, int y) override { calls.push_back("down " + std::to_string(x) + "," + std::to_string(y)); }
};

class XWndTest : public ::testing::Test {
 protected:
  // The fixture is constructed before SetUp runs, so the driver already exists when FreshApp is
  // called.
  void SetUp() override { ctrls_test::FreshApp(); }
  TestDriver driver;
};

TEST_F(XWndTest, HidingDropsEarlierRepliesAndShowingReloads) {
  ProbeWnd wnd;
  driver.Open(wnd);
  EXPECT_EQ(wnd.calls.front(), "created");
  nbase::WeakFlagGuard before = wnd.GetWeakFlag();
  ASSERT_FALSE(before.expired());
  wnd.calls.clear();

  wnd.ShowWindow(win::SW_HIDE);
  EXPECT_TRUE(before.expired()) << "a reply to a request made before hiding must be dropped";
  // Even a flag fetched while the window is hidden is expired; only showing the window again
  // yields a live one.
  EXPECT_TRUE(wnd.GetWeakFlag().expired());
  wnd.ShowWindow(win::SW_SHOW);
  EXPECT_FALSE(wnd.GetWeakFlag().expired());
  // The whole list is compared, so hiding and showing may cause just one clear and one load, in
  // that order.
  EXPECT_EQ(wnd.calls, (std::vector<std::string>{"clear", "load"}));
}

TEST_F(XWndTest, SelectingAnInstrumentFollowsTheCatalogue) {
  ProbeWnd wnd;
  driver.Open(wnd);
  // The pointer is compared by address below, so the window has to hold the catalogue's own
  // object.
  IGoods* gold = CGoodsManagerNew::GetInstance().GetGoods(910001, 1);
  wnd.calls.clear();
  nbase::WeakFlagGuard before = wnd.GetWeakFlag();

  win::SendMessage(wnd.GetHwnd(), WM_SELECT_SYMBOL, 910001, 0);
  EXPECT_EQ(wnd.GetGoods(), gold);
  EXPECT_EQ(wnd.calls, (std::vector<std::string>{"goods", "load"}));
  // A change of instrument expires the flag just as hiding does, so late replies for the previous
  // one are dropped.
  EXPECT_TRUE(before.expired());

  wnd.calls.clear();
  win::SendMessage(wnd.GetHwnd(), WM_SELECT_SYMBOL, 910001, 0);  // the same instrument
  win::SendMessage(wnd.GetHwnd(), WM_SELECT_SYMBOL, 99999999, 0);  // not in the catalogue
  // Reselecting the current instrument must not reload, and an unknown id must leave the earlier
  // selection in place.
  EXPECT_TRUE(wnd.calls.empty());
  EXPECT_EQ(wnd.GetGoods(), gold);
}

TEST_F(XWndTest, KeysSentToTheWindowAreSwallowedButForwardedKeysArrive) {
  ProbeWnd wnd;
  driver.Open(wnd);
  wnd.calls.clear();
  driver.Key(wnd, win::VK_DOWN);
  EXPECT_TRUE(wnd.calls.empty());
  // The direct call plays the forwarded key; it proves the hook records, so the empty list above
  // comes from the message path.
  EXPECT_TRUE(wnd.OnKeyDown(win::VK_DOWN, 0));
  EXPECT_EQ(wnd.calls.back(), "key " + std::to_string(win::VK_DOWN));
}

TEST_F(XWndTest, MouseHooksGetClientCoordinates) {
  ProbeWnd wnd;
  driver.Open(wnd);
  wnd.calls.clear();
  driver.ClickAt(wnd, CPoint(30, 40));
  ASSERT_FALSE(wnd.calls.empty());
  EXPECT_EQ(wnd.calls.front(), "down 30,40");
}

// Page order matters, as GetCurSel is compared with it: 0 holds lb_nodata, 1 Loading, 2 Third. The
// named areas start invisible, so a visible one was shown by ShowStatus.
constexpr const char* kListLayout = R"(<SOUI size="300,200"><root>
  <tabctrl name="tb_status_tips" pos="0,0,-0,-0" tabHeight="0" visible="0">
    <page><text name="lb_nodata">No records</text></page>
    <page><text>Loading</text></page>
    <page><text>Third</text></page>
  </tabctrl>
  <window name="wnd_load_new" pos="0,0,-0,20" visible="0"/>
  <window name="wnd_load_more" pos="0,-20,-0,-0" visible="0"/>
</root></SOUI>)";

TEST_F(XWndTest, StatusAreaShowsOnlyUntilHidden) {
  XWndEx pane(kListLayout);
  driver.Open(pane);
  auto* tabs = pane.FindChildByName2<STabCtrl>("tb_status_tips");
  SWindow* nodata = pane.FindChildByName("lb_nodata");

  pane.ShowStatus(XWndEx::kNoData, L"");
  EXPECT_TRUE(tabs->IsVisible());
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_EQ(nodata->GetWindowText(), L"No records") << "an empty text keeps the layout's";
  pane.ShowStatus(XWndEx::kNoData, L"No pending orders");
  EXPECT_EQ(nodata->GetWindowText(), L"No pending orders");

  pane.ShowStatus(XWndEx::kLoading);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  pane.ShowStatus(XWndEx::kLoadMore);
  EXPECT_TRUE(tabs->IsVisible()) << "showing one status hides nothing";
  EXPECT_TRUE(pane.FindChildByName("wnd_load_more")->IsVisible());
  pane.ShowStatus(XWndEx::kThirdPage);
  EXPECT_EQ(tabs->GetCurSel(), 2);
  // The value 9 must leave the tab on page 2, chosen just before.
  pane.ShowStatus(9);
  EXPECT_EQ(tabs->GetCurSel(), 2);

  pane.HideStatus();
  for (const char* name : {"tb_status_tips", "wnd_load_new", "wnd_load_more"})
    EXPECT_FALSE(pane.FindChildByName(name)->IsVisible()) << name;
}

}  // namespace
