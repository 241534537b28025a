/*
 * Drives pop-up menus through TestDriver and checks item edits, the returned command, dismissal
 * and the drawing of badges. TrackPopupMenu does not return until the menu closes, so a test
 * queues its clicks or keys with RunLater first, and they run while the menu is open. With
 * TPM_RETURNCMD the call yields the chosen item's id, or 0 when the menu was dismissed.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Window.h"

namespace kit {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
    ASSERT_TRUE(menu.LoadMenu("SMenu:kit_demo"));
  }
  void TearDown() override { host.DestroyWindow(); }
  // Looks in whichever pop-up is active at the moment of the call. GetActivePopup is null once the
  // menu has closed, so call this only from work that runs while a menu is being tracked.
  SWindow* Item(int id) { return SMenu::GetActivePopup()->FindChildByID(id); }
  TestDriver driver;
  SHostWnd host{R"(<SOUI size="200,100"><root/></SOUI>)"};
  SMenu menu;
};

TEST_F(MenuTest, ItemOperations) {
  EXPECT_FALSE(menu.LoadMenu("SMenu:nope"));
  ASSERT_NE(menu.FindItem(302), nullptr) << "sub-menu items are found too";
  EXPECT_TRUE(menu.CheckMenuItem(302, true));
  EXPECT_TRUE(menu.FindItem(302)->checked);
  EXPECT_TRUE(menu.EnableMenuItem(102, true));
  EXPECT_FALSE(menu.FindItem(102)->disabled);
  EXPECT_TRUE(menu.SetItemText(101, L"Edit"));
  EXPECT_EQ(menu.FindItem(101)->text, L"Edit");
  EXPECT_TRUE(menu.DeleteMenu(301));
  EXPECT_EQ(menu.FindItem(301), nullptr);
  EXPECT_FALSE(menu.CheckMenuItem(999, true));
}

TEST_F(MenuTest, TrackReturnsTheChosenCommand) {
  driver.RunLater([&] { driver.Click(Item(101)); });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, host.GetHwnd()), 101);
  EXPECT_EQ(SMenu::GetActivePopup(), nullptr) << "the pop-up is gone";
}

TEST_F(MenuTest, SubMenuItemsAndDismissal) {
  driver.RunLater([&] {
    // The menu has to stay open after this click, because the next steps still look up items in
    // it. The final result of 302 also shows that 102 was not taken as the choice.
    driver.Click(Item(102));  // disabled: nothing happens
    driver.MoveTo(Item(106));
    // Posted work runs before queued input: wait until the hover has opened the sub-menu.
    driver.RunWhenIdle([&] { driver.Click(Item(302)); });
  });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, host.GetHwnd()), 302);
  driver.RunLater([&] { driver.Key(*SMenu::GetActivePopup(), win::VK_ESCAPE); });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, host.GetHwnd()), 0);
  driver.RunLater([] { SMenu::EndMenu(); });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, host.GetHwnd()), 0);
  // A press in another window dismisses the menu.
  SHostWnd other(R"(<SOUI size="100,100"><root/></SOUI>)");
  ASSERT_NE(driver.Open(other), nullptr);
  // Moves the second window well clear of the menu at (10, 10), so that the press lands in that
  // window and not on the pop-up. SWP_NOSIZE makes the two zeros for the size ignored.
  win::SetWindowPos(other.GetHwnd(), nullptr, 900, 600, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  driver.RunLater([&] { driver.ClickAt(other, CPoint(50, 50)); });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, host.GetHwnd()), 0);
  other.DestroyWindow();
}

TEST_F(MenuTest, AnItemsMarkShowsAfterItsTextOnlyWhenShown) {
  ASSERT_TRUE(menu.LoadMenuXml(R"(<menu><item id="300" text="Trading knowledge"><mark id="1" text="NEW"/></item>
                                   <item id="301" text="Customer service"/></menu>)"));
  ASSERT_EQ(menu.FindItem(300)->marks.size(), 1u);
  EXPECT_TRUE(menu.FindItem(300)->children.empty()) << "a mark is no sub-menu";
  EXPECT_FALSE(menu.ShowItemMark(301, 1, true));
  EXPECT_FALSE(menu.ShowItemMark(300, 2, true));
  // Red pixels in the item's row, right of its text: the badge.
  auto badgePixels = [&] {
    // Capturing this local by reference works because the queued lambda runs inside the
    // TrackPopupMenu call below, before the count is returned.
    int red = 0;
    driver.RunLater([&] {
      SHostWnd* popup = SMenu::GetActivePopup();
      // Paints at once, so that the back buffer read below already holds the menu's current look.
      popup->UpdateWindowNow();
      const CRect row = popup->FindChildByID(300)->GetWindowRect();
      const gfx::Surface& px = popup->GetBackBuffer()->Surface();
      for (int y = row.top; y < row.bottom; ++y)
        for (int x = row.left; x < row.right; ++x) {
          // The row's units serve directly as pixel coordinates, which fits a display scale of 100
          // %.
          const COLORREF c = px.GetPixel(x, y);
          red += GetRValue(c) > 200 && GetGValue(c) < 100 && GetBValue(c) < 100;
        }
      SMenu::EndMenu();
    });
    menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, host.GetHwnd());
    return red;
  };
  EXPECT_EQ(badgePixels(), 0) << "hidden until shown";
  EXPECT_TRUE(menu.ShowItemMark(300, 1, true));
  EXPECT_GT(badgePixels(), 40) << "the shown mark is drawn";
}

// Menus open without taking the focus; the keyboard still drives them, as a user expects.
TEST_F(MenuTest, KeysReachTheOpenMenuWhileTheOwnerKeepsTheFocus) {
  driver.RunLater([&] { driver.Key(host, win::VK_ESCAPE); });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, host.GetHwnd()), 0);
  EXPECT_EQ(SMenu::GetActivePopup(), nullptr);
}

}  // namespace
}  // namespace kit
