/*
 * Drives a drop-down list with real pointer clicks on the display and checks that it opens,
 * selects and closes. One test clicks the control, picks a row in the list's own window, then
 * opens the list again and dismisses it with a click elsewhere in the host. Each step waits for
 * the combo's dropped state to change before the next one relies on it.
 */
#include "DisplayTestEnv.h"
#include "platform/kit/controls/SComboBox.h"
#include "tests/support/WaitLimit.h"

#include <gtk/gtk.h>

namespace gtk::test {
namespace {

TEST_F(DisplayTest, RealClicksOpenTheDropDownChooseAndClickAwayCloses) {
  kit::SHostWnd host{R"(<SOUI size="300,200"><root>
      <combobox name="cb" pos="10,10,@150,@26" itemHeight="32" curSel="0">
        <items><item text="M1"/><item text="M5"/><item text="H1"/><item text="D1"/></items>
      </combobox></root></SOUI>)"};
  ASSERT_NE(driver->Open(host), nullptr);
  ASSERT_TRUE(WaitDrawn(host.GetHwnd()));
  auto* combo = host.FindChildByName2<kit::SComboBox>("cb");
  ASSERT_NE(combo, nullptr);

  ASSERT_TRUE(ClickAt(ScreenCenter(combo)));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return combo->IsDropped(); }, dravik_test::WaitLimitMs())) << "no drop-down";
  win::HWND drop = combo->GetDropDownWnd()->GetHwnd();
  ASSERT_TRUE(WaitDrawn(drop)) << "the drop-down never reached the screen";
  win::RECT rc;
  win::GetWindowRect(drop, &rc);
  // The offset 1 + 2 * 32 passes two rows of itemHeight 32, and 16 more lands mid-row, so the
  // click selects index 2, "H1".
  ASSERT_TRUE(ClickAt({rc.left + 20, rc.top + 1 + 2 * 32 + 16}));  // third row
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !combo->IsDropped(); }, dravik_test::WaitLimitMs())) << "the list stayed open";
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetWindowText(), L"H1");

  // The condition never holds, so this is a plain 450 ms pause that still serves the display.
  backend->WaitForDisplay([] { return false; }, 450);  // not a double click
  ASSERT_TRUE(ClickAt(ScreenCenter(combo)));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return combo->IsDropped(); }, dravik_test::WaitLimitMs()));
  win::RECT hostRc;
  win::GetWindowRect(host.GetHwnd(), &hostRc);
  // The point lies inside the 300 by 200 host but clear of the combo. Dismissing the list this way
  // must leave the selection at 2.
  ASSERT_TRUE(ClickAt({hostRc.left + 280, hostRc.top + 190}));  // elsewhere in the window
  EXPECT_TRUE(backend->WaitForDisplay([&] { return !combo->IsDropped(); }, dravik_test::WaitLimitMs())) << "a press elsewhere left it open";
  EXPECT_EQ(combo->GetCurSel(), 2);
  // The kit keeps the closed list's window, hidden: so must the display.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(backend->NativeWidget(drop)))) << "the list is still on the screen";
  host.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
