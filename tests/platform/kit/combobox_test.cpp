/*
 * Drives combo boxes and a scroll view with simulated clicks, keys and wheel turns, then compares
 * selection, notices and window rectangles with worked-out numbers. The fixture opens a host with
 * one four-item combo and records the index of each selection notice. The table tests build a
 * fresh application, driver and host for each case, since sizes are part of the layout text. A
 * drop-down is a window of its own, so its place is measured in screen coordinates against the
 * host's.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/kit/Events.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/win/Window.h"

namespace kit {
namespace {

// Opens the host before each test and closes its window afterwards. The box covers 10..160 across
// and 10..36 down, and the expected positions in the tests follow from that.
class ComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
    combo = host.FindChildByName2<SComboBox>("cb");
    ASSERT_NE(combo, nullptr);
    // Subscribed after the window is open, so the selection made by curSel="0" in the layout is
    // not recorded and each test starts with an empty list.
    host.OnEvent(EVT_CB_SELCHANGE, "cb", [this](EventArgs* e) {
      sels.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
      return true;
    });
  }
  void TearDown() override { host.DestroyWindow(); }
  TestDriver driver;
  SHostWnd host{R"(<SOUI size="300,200"><root>
      <combobox name="cb" pos="10,10,@150,@26" itemHeight="32" curSel="0">
        <items><item text="M1" data="1"/><item text="M5" data="5"/><item text="H1" data="60"/><item text="D1" data="1440"/></items>
      </combobox></root></SOUI>)"};
  SComboBox* combo = nullptr;
  // Indices from the selection notices, in order of arrival; a repeated notice would show up as an
  // extra entry.
  std::vector<int> sels;
};

TEST_F(ComboTest, ChoosingFromTheDropDownSelectsAndCloses) {
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(combo->GetWindowText(), L"M1");
  int drops = 0;
  // The comma expression counts the notice and then returns true.
  host.OnEvent(EVT_CB_DROPDOWN, "cb", [&](EventArgs*) { return ++drops, true; });
  driver.Click(combo);
  ASSERT_TRUE(combo->IsDropped());
  EXPECT_EQ(drops, 1);
  ASSERT_NE(combo->GetDropDownWnd(), nullptr);
  win::RECT rc;
  win::GetWindowRect(combo->GetDropDownWnd()->GetHwnd(), &rc);
  win::RECT owner;
  win::GetWindowRect(host.GetHwnd(), &owner);
  // The box starts at 10 and is 26 high, so its lower edge is at 36.
  EXPECT_EQ(rc.top - owner.top, 36) << "the list opens right under the box";
  // Four rows of 32 px and a border of 1 px above and below: 130.
  EXPECT_EQ(rc.bottom - rc.top, 4 * 32 + 2);
  // Rows count from 0, so row 2 is "H1" with the data 60.
  EXPECT_TRUE(driver.Select(combo->GetListView(), 2));
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetItemData(2), 60);
  EXPECT_EQ(combo->GetWindowText(), L"H1");
  EXPECT_EQ(sels, std::vector<int>{2});
}

TEST_F(ComboTest, APressElsewhereClosesTheListAndAPressOnTheBoxToggles) {
  driver.Click(combo);
  ASSERT_TRUE(combo->IsDropped());
  // This point is right of both the box and its list, which end at 160.
  driver.ClickAt(host, CPoint(250, 150));
  EXPECT_FALSE(combo->IsDropped());
  driver.Click(combo);
  ASSERT_TRUE(combo->IsDropped());
  // The box lies outside the drop-down's own window, so this press is at once a press elsewhere
  // and a press on the box; together they must only close.
  driver.Click(combo);
  EXPECT_FALSE(combo->IsDropped()) << "a second press on the box closes it, and does not reopen it";
  // Opening and closing without a choice sends no selection notice.
  EXPECT_TRUE(sels.empty());
}

TEST_F(ComboTest, ArrowsChooseAndEnterClosesTheList) {
  driver.Click(combo);
  ASSERT_TRUE(combo->IsDropped());
  // The keys go to the host window, not to the drop-down's, and still move the choice from row 0
  // to row 1. Down and Enter together give a single notice.
  driver.Key(host, win::VK_DOWN);
  driver.Key(host, win::VK_RETURN);
  EXPECT_FALSE(combo->IsDropped()) << "Enter left the list open";
  EXPECT_EQ(combo->GetWindowText(), L"M5");
  EXPECT_EQ(sels, std::vector<int>{1});
}

TEST_F(ComboTest, LeavingTheProgramClosesTheList) {
  driver.Click(combo);
  ASSERT_TRUE(combo->IsDropped());
  // FALSE in the first parameter tells the window that its program is losing the activation.
  host.SendMessageToSelf(win::WM_ACTIVATEAPP, win::FALSE, 0);
  EXPECT_FALSE(combo->IsDropped());
}

TEST_F(ComboTest, SelectionFromCodeAndTextNotifies) {
  EXPECT_TRUE(combo->SetCurSel(3));
  EXPECT_TRUE(combo->SetCurSel(3));  // unchanged: no second notice
  // Only 0..3 exist here; a refused index leaves the selection alone and sends nothing.
  EXPECT_FALSE(combo->SetCurSel(9));
  // Both "M1" and "M5" start with the text; the lower index wins, which moves the selection from 3
  // to 0.
  combo->SetWindowText(L"M");
  EXPECT_EQ(combo->GetCurSel(), 0) << "the first item starting with the text";
  combo->SetWindowText(L"H");
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ((sels), (std::vector<int>{3, 0, 2}));
  driver.Click(combo);  // keys while focused
  driver.Key(host, win::VK_ESCAPE);
  EXPECT_FALSE(combo->IsDropped());
  // With the list closed, Down changes the selection directly, from 2 to 3.
  driver.Key(host, win::VK_DOWN);
  EXPECT_EQ(combo->GetCurSel(), 3);
  // Removing the items also drops the selection to -1 and empties the box's text.
  combo->ResetContent();
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetWindowText(), L"");
}

TEST_F(ComboTest, AdapterItemsWithTheComboTemplate) {
  // Supplies 1000 rows without building them up front: the list asks for a view by position, and
  // the combo takes its own text from getItemDesc.
  class Symbols : public SAdapterBase {
   public:
    int getCount() override { return 1000; }
    void getView(int position, SItemPanel* pItem, const pugi::xml_node& xmlTemplate) override {
      // Has to run before the look-up below, which uses the result at once and so needs the
      // template's children in the panel.
      InitPanel(pItem, xmlTemplate);
      pItem->FindChildByName("lb_code")->SetWindowText(getItemDesc(position));
    }
    // Used for the row and for the closed box, so both show the same text, such as "SYM500" for
    // position 500.
    std::wstring getItemDesc(int position) override { return L"SYM" + std::to_wstring(position); }
  };
  combo->GetListView()->SetTemplate(pugi::xml_document().append_child("template"));
  SHostWnd h2(R"(<SOUI size="300,300"><root><combobox name="cb2" pos="0,0,@200,@24" dropHeight="120" itemHeight="40">
      <template><text name="lb_code" pos="4,0,-4,-0"/></template></combobox></root></SOUI>)");
  ASSERT_NE(driver.Open(h2), nullptr);
  auto* cb2 = h2.FindChildByName2<SComboBox>("cb2");
  cb2->SetAdapter(std::make_shared<Symbols>());
  EXPECT_TRUE(driver.Select(cb2, 500)) << "the drop-down scrolls the row into view first";
  EXPECT_EQ(cb2->GetWindowText(), L"SYM500");
  // Three rows of 40 px fill 120 px; the bound of 5 leaves room for spare panels but not for one
  // per item.
  EXPECT_LE(cb2->GetListView()->GetPanelCount(), 5) << "120 px of 40 px rows, virtual";
  h2.DestroyWindow();
}

// The drop-down holds whole rows and opens on the chosen one with every row shown whole: cut at
// a row's middle, it opened scrolled by part of a row, the first entry halved under the box.
TEST(ComboDropDown, ShowsWholeRowsAndTheChosenOne) {
  struct Case {
    const char* what;
    int items, itemHeight, dropHeight, cur;
    int rows;  // rows the drop-down shows
  };
  // The row count is (dropHeight - 2) / itemHeight rounded down, capped by the number of items and
  // never below one. For 200 px and 30 px rows that is 198 / 30 = 6 rows and a window 182 px high.
  // With 30 px of room and 40 px rows one whole row is still shown, so the window grows to 42 px,
  // beyond dropHeight.
  const Case cases[] = {
      {"eight periods, room for six and two thirds, D1 chosen", 8, 30, 200, 6, 6},
      {"eight periods, the last chosen", 8, 30, 200, 7, 6},
      {"all fit", 4, 32, 200, 0, 4},
      {"all fit exactly", 9, 30, 9 * 30 + 2, 8, 9},
      {"room for less than a row", 3, 40, 30, 2, 1},
      {"no items", 0, 30, 200, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FreshApp();
    TestDriver driver;
    std::string items;
    for (int i = 0; i < c.items; ++i) items += "<item text=\"P" + std::to_string(i) + "\"/>";
    SHostWnd host{"<SOUI size=\"300,500\"><root><combobox name=\"cb\" pos=\"10,10,@80,@26\" itemHeight=\"" +
                  std::to_string(c.itemHeight) + "\" dropHeight=\"" + std::to_string(c.dropHeight) + "\"><items>" +
                  items + "</items></combobox></root></SOUI>"};
    ASSERT_NE(driver.Open(host), nullptr);
    auto* combo = host.FindChildByName2<SComboBox>("cb");
    // Chosen while the list is closed, so that opening it has to bring the row into view; -1 means
    // no selection.
    combo->SetCurSel(c.cur);
    driver.Click(combo);
    ASSERT_TRUE(combo->IsDropped());
    win::RECT rc;
    win::GetWindowRect(combo->GetDropDownWnd()->GetHwnd(), &rc);
    EXPECT_EQ(rc.bottom - rc.top, c.rows * c.itemHeight + 2) << "whole rows inside a 1 px border";
    SListView* list = combo->GetListView();
    // A scroll bar appears only when some rows do not fit; the "all fit exactly" case fails here
    // if the border is forgotten.
    EXPECT_EQ(list->HasScrollBar(true), c.items > c.rows);
    const CRect area = list->GetClientRect();
    const int first = list->GetFirstVisibleItem(), shown = list->GetVisibleCount();
    EXPECT_EQ(shown, std::min(c.items, c.rows)) << "rows in view from " << first;
    // With the last of eight entries chosen and six rows shown, the view has to start at row 2:
    // rows 2..7, none of them cut.
    for (int i = first; i < first + shown; ++i) {
      const CRect row = list->GetItemRect(i);
      EXPECT_TRUE(row.top >= area.top && row.bottom <= area.bottom)
          << "row " << i << " cut: " << row.top << ".." << row.bottom << " in " << area.top << ".." << area.bottom;
    }
    if (c.cur >= 0) {
      EXPECT_TRUE(c.cur >= first && c.cur < first + shown) << "the chosen entry is out of view";
    }
    combo->CloseUp();
    host.DestroyWindow();
  }
}

// Rows longer than the box: "dropWidth" widens the list leftwards, its right edge under the
// box's, so that a box at its panel's right edge keeps the list over the panel.
TEST(ComboDropDown, DropWidthWidensTheListLeftwards) {
  struct Case {
    const char* what;
    const char* attr;
    int left, width;  // of the list, from the host's left, for a box at 100..250
  };
  // The right edge stays at 250, so a list 220 px wide starts at 250 - 220 = 30. The box's width
  // is the lower limit: 90 gives 150.
  const Case cases[] = {
      {"no drop width: as wide as the box", "", 100, 150},
      {"wider than the box", R"(dropWidth="220")", 30, 220},
      {"narrower than the box: the box's width", R"(dropWidth="90")", 100, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FreshApp();
    TestDriver driver;
    SHostWnd host{std::string(R"(<SOUI size="300,300"><root><combobox name="cb" pos="100,10,@150,@26" )") + c.attr +
                  R"(><items><item text="1"/><item text="2"/></items></combobox></root></SOUI>)"};
    ASSERT_NE(driver.Open(host), nullptr);
    auto* combo = host.FindChildByName2<SComboBox>("cb");
    driver.Click(combo);
    ASSERT_TRUE(combo->IsDropped());
    win::RECT rc, owner;
    win::GetWindowRect(combo->GetDropDownWnd()->GetHwnd(), &rc);
    win::GetWindowRect(host.GetHwnd(), &owner);
    EXPECT_EQ(rc.left - owner.left, c.left);
    EXPECT_EQ(rc.right - rc.left, c.width);
    combo->CloseUp();
    host.DestroyWindow();
  }
}

TEST(ScrollView, ChildrenMoveWithTheScrollPosition) {
  test::FreshApp();
  TestDriver driver;
  // The view is 400 px high inside a 100 px window, so the scroll position runs from 0 to 300.
  SHostWnd host(R"(<SOUI size="200,100"><root><scrollview name="sv" pos="0,0,-0,-0" viewSize="-1,400">
      <window name="top" pos="0,0,-0,@50"/><window name="far" pos="0,350,-0,@50"/></scrollview></root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  auto* sv = host.FindChildByName2<SScrollView>("sv");
  EXPECT_TRUE(sv->HasScrollBar(true));
  EXPECT_TRUE(driver.Scroll(sv, 300));
  // The child sits at 350 in the view; scrolled by 300 it appears at 50.
  EXPECT_EQ(host.FindChildByName("far")->GetWindowRect().top, 50);
  // False because the position does not change: it is already at the limit of 300.
  EXPECT_FALSE(driver.Scroll(sv, 1000)) << "clamped to the last page";
  EXPECT_EQ(sv->GetScrollPos(true), 300);
  // A positive delta turns the wheel away from the user, which scrolls up; one notch of 120 moves
  // the view by 40 px.
  driver.Wheel(host.FindChildByName("far"), 120);
  EXPECT_EQ(sv->GetScrollPos(true), 260) << "the wheel over a child scrolls the view";
  host.DestroyWindow();
}

}  // namespace
}  // namespace kit
