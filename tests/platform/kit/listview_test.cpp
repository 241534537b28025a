#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/kit/Events.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/STileView.h"

namespace kit {
namespace {

// Rows "row N"; counts the views it fills.
class RowAdapter : public SAdapterBase {
 public:
  explicit RowAdapter(int n) : count(n) {}
  int getCount() override { return count; }
  void getView(int position, SItemPanel* pItem, const pugi::xml_node& xmlTemplate) override {
    InitPanel(pItem, xmlTemplate);
    ++views;
    pItem->FindChildByName("lb_text")->SetWindowText(L"row " + std::to_wstring(position) + suffix);
  }
  intptr_t getItemData(int position) override { return position * 10; }
  int count;
  int views = 0;
  std::wstring suffix;
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
    list = host.FindChildByName2<SListView>("lv");
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override { host.DestroyWindow(); }
  TestDriver driver;
  SHostWnd host{R"(<SOUI size="200,300"><root>
      <listview name="lv" pos="0,0,-0,-0" itemHeight="30">
        <template><text name="lb_text" pos="4,0,-4,-0"/><button name="btn_op" pos="-40,5,-4,-5">op</button></template>
      </listview></root></SOUI>)"};
  SListView* list = nullptr;
};

TEST_F(ListViewTest, OnlyVisibleRowsGetPanelsWhateverTheCount) {
  for (int rows : {30, 100000}) {
    auto adapter = std::make_shared<RowAdapter>(rows);
    list->SetAdapter(adapter);
    host.UpdateLayout();
    EXPECT_EQ(list->GetFirstVisibleItem(), 0);
    EXPECT_EQ(list->GetVisibleCount(), 10) << rows << " rows: 300 px of 30 px rows";
    EXPECT_EQ(list->GetPanelCount(), 10);
    EXPECT_EQ(adapter->views, 10);
    // Scroll through a stretch: panels are recycled, views filled only for rows coming in.
    for (int step = 1; step <= 20; ++step) list->SetScrollPos(true, step * 30);
    EXPECT_EQ(list->GetFirstVisibleItem(), 20);
    EXPECT_LE(list->GetPanelCount(), 11) << rows << " rows";
    EXPECT_EQ(adapter->views, 30) << rows << " rows";
  }
}

TEST_F(ListViewTest, EnsureVisibleReachesTheLastOfManyRows) {
  auto adapter = std::make_shared<RowAdapter>(100000);
  list->SetAdapter(adapter);
  host.UpdateLayout();
  bool reachedEnd = false;
  list->SetOnReachEnd([&] { reachedEnd = true; });
  list->EnsureVisible(99999);
  SItemPanel* last = list->GetItemPanel(99999);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->FindChildByName("lb_text")->GetWindowText(), L"row 99999");
  EXPECT_EQ(last->GetItemData(), 999990);
  EXPECT_EQ(list->GetItemRect(99999).bottom, 300);
  EXPECT_TRUE(reachedEnd);
  EXPECT_EQ(list->GetItemPanel(0), nullptr) << "rows out of view have no panel";
  EXPECT_LE(list->GetPanelCount(), 11);
}

TEST_F(ListViewTest, ClicksSelectRowsAndReportTheRow) {
  auto adapter = std::make_shared<RowAdapter>(50);
  list->SetAdapter(adapter);
  host.UpdateLayout();
  std::vector<std::string> log;
  host.OnEvent(EVT_LV_SELCHANGED, "lv", [&](EventArgs* e) {
    auto* s = static_cast<EventLVSelChanged*>(e);
    log.push_back("sel " + std::to_string(s->oldSel) + "->" + std::to_string(s->newSel));
    return true;
  });
  host.OnEvent(EVT_LV_ITEMCLICK, "lv", [&](EventArgs* e) {
    log.push_back("click " + std::to_string(static_cast<EventLVItem*>(e)->iItem));
    return true;
  });
  host.OnEvent(EVT_LV_ITEMDBCLICK, "lv", [&](EventArgs* e) {
    log.push_back("dbl " + std::to_string(e->itemIndex));
    return true;
  });
  int opRow = -1;
  host.OnEvent(EVT_CMD, "btn_op", [&](EventArgs* e) { return opRow = e->itemIndex, false; });
  host.OnCommand("btn_op", [&] { log.push_back("op"); });
  driver.Click(list->GetItemPanel(3)->FindChildByName("lb_text"));
  driver.DoubleClick(list->GetItemPanel(4)->FindChildByName("lb_text"));
  EXPECT_EQ(list->GetSel(), 4);
  driver.Click(list->GetItemPanel(2)->FindChildByName("btn_op"));
  EXPECT_EQ(opRow, 2) << "a row element's event carries its row";
  std::vector<std::string> want = {"sel -1->3", "click 3", "sel 3->4", "click 4", "dbl 4",
                                   "sel 4->2", "op", "click 2"};
  EXPECT_EQ(log, want);
  list->SetSel(7, false);
  EXPECT_EQ(log.size(), want.size()) << "SetSel without notify is silent";
  EXPECT_TRUE(list->GetItemPanel(7)->IsSelected());
  EXPECT_FALSE(list->GetItemPanel(2)->IsSelected());
}

TEST_F(ListViewTest, KeysMoveTheSelectionAndScroll) {
  auto adapter = std::make_shared<RowAdapter>(50);
  list->SetAdapter(adapter);
  host.UpdateLayout();
  driver.Click(list->GetItemPanel(9)->FindChildByName("lb_text"));
  driver.Key(host, win::VK_DOWN);
  EXPECT_EQ(list->GetSel(), 10);
  EXPECT_EQ(list->GetFirstVisibleItem(), 1) << "the new row is scrolled into view";
  driver.Wheel(list, -120);
  EXPECT_EQ(list->GetScrollPos(true), 30 + 90) << "a wheel notch moves three rows";
}

// A row holding an edit: the press selects the row, and typing goes into the edit pressed, not
// to the list (whose keys would move the selection instead).
TEST_F(ListViewTest, TypingGoesToTheEditOfTheRowPressed) {
  SHostWnd form{R"(<SOUI size="200,100"><root>
      <listview name="lv" pos="0,0,-0,-0" itemHeight="30">
        <template><text name="lb_text" pos="4,0,80,-0"/><edit name="et_value" pos="90,4,-4,-4"/></template>
      </listview></root></SOUI>)"};
  ASSERT_NE(driver.Open(form), nullptr);
  auto* rows = form.FindChildByName2<SListView>("lv");
  rows->SetAdapter(std::make_shared<RowAdapter>(3));
  form.UpdateLayout();
  SWindow* edit = rows->GetItemPanel(1)->FindChildByName("et_value");
  driver.Type(edit, L"40");
  EXPECT_EQ(edit->GetWindowText(), L"40");
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_EQ(rows->GetSel(), 1) << "the press still selects its row";
  driver.Click(rows->GetItemPanel(2)->FindChildByName("lb_text"));
  driver.Key(form, win::VK_UP);
  EXPECT_EQ(rows->GetSel(), 1) << "a press elsewhere in a row gives the keys back to the list";
  EXPECT_EQ(edit->GetWindowText(), L"40");
  form.DestroyWindow();
}

TEST_F(ListViewTest, ScrollRequestsFromTheProgram) {
  list->SetAdapter(std::make_shared<RowAdapter>(1000));
  host.UpdateLayout();
  struct Case { unsigned code; int pos; int want; } cases[] = {
      {SB_LINEDOWN, 0, 90}, {SB_PAGEDOWN, 0, 390}, {SB_THUMBPOSITION, 1234, 1234}, {SB_LINEUP, 0, 1144},
      {SB_BOTTOM, 0, 1000 * 30 - 300}, {SB_TOP, 0, 0}, {SB_PAGEUP, 0, 0},
  };
  for (auto& c : cases) {
    list->SSendMessage(win::WM_VSCROLL, win::MAKEWPARAM(c.code, c.pos), 0);
    EXPECT_EQ(list->GetScrollPos(true), c.want) << "code " << c.code;
  }
}

TEST_F(ListViewTest, DataChangesRebindVisibleRowsAndClampSelection) {
  auto adapter = std::make_shared<RowAdapter>(50);
  list->SetAdapter(adapter);
  host.UpdateLayout();
  list->SetSel(40);
  adapter->suffix = L"!";
  adapter->count = 20;
  adapter->notifyDataSetChanged();
  host.UpdateLayout();
  EXPECT_EQ(list->GetSel(), -1) << "the selected row no longer exists";
  EXPECT_EQ(list->GetItemPanel(0)->FindChildByName("lb_text")->GetWindowText(), L"row 0!");
  adapter->count = 0;
  adapter->notifyDataSetChanged();
  host.UpdateLayout();
  EXPECT_EQ(list->GetVisibleCount(), 0);
  EXPECT_EQ(list->GetItemPanel(0), nullptr);
}

// Lists that read their data again every few seconds rebind every row: a click whose press came
// before such a rebind and whose release after it still lands on the row pressed.
TEST_F(ListViewTest, AClickSpanningARebindOfAllRowsStaysOnTheRowPressed) {
  auto adapter = std::make_shared<RowAdapter>(50);
  list->SetAdapter(adapter);
  host.UpdateLayout();
  std::vector<int> opRows;
  host.OnEvent(EVT_CMD, "btn_op", [&](EventArgs* e) { return opRows.push_back(e->itemIndex), false; });
  for (int row : {0, 2, 9}) {
    opRows.clear();
    SItemPanel* pressed = list->GetItemPanel(row);
    const CRect button = pressed->FindChildByName("btn_op")->GetWindowRect();
    const win::LPARAM at = win::MAKELPARAM(button.CenterPoint().x, button.CenterPoint().y);
    host.SendMessageToSelf(win::WM_MOUSEMOVE, 0, at);
    host.SendMessageToSelf(win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
    adapter->notifyDataSetChanged();
    host.UpdateLayout();
    EXPECT_EQ(list->GetItemPanel(row), pressed) << "row " << row << " moved to another panel";
    host.SendMessageToSelf(win::WM_LBUTTONUP, 0, at);
    EXPECT_EQ(opRows, std::vector<int>{row}) << "the press on row " << row;
  }
}

TEST(ItemLocator, FlexibleHeightsAnswerOffsetsBothWays) {
  SListViewItemLocatorFlex loc(20, 2);
  loc.SetCount(100000);
  EXPECT_EQ(loc.GetTotalHeight(), 100000 * 22 - 2);
  loc.SetItemHeight(1, 50);
  loc.SetItemHeight(99998, 100);
  EXPECT_EQ(loc.Item2Position(2), 22 + 52);
  EXPECT_EQ(loc.Position2Item(22 + 51), 1);
  EXPECT_EQ(loc.Position2Item(22 + 52), 2);
  EXPECT_EQ(loc.Position2Item(loc.Item2Position(99999)), 99999);
  EXPECT_EQ(loc.Position2Item(loc.GetTotalHeight() + 500), 99999);
  EXPECT_EQ(loc.GetTotalHeight(), 100000 * 22 - 2 + 30 + 80);
  SListViewItemLocatorFix fix(64, 0);
  fix.SetCount(3);
  EXPECT_EQ(fix.GetTotalHeight(), 192);
  EXPECT_EQ(fix.Position2Item(191), 2);
  EXPECT_EQ(fix.Position2Item(5000), 2);
}

TEST_F(ListViewTest, FlexibleRowsTakeTheirMeasuredHeight) {
  list->SetItemLocator(std::make_shared<SListViewItemLocatorFlex>(30, 0));
  class TallAdapter : public SAdapterBase {
   public:
    int getCount() override { return 100; }
    void getView(int position, SItemPanel* pItem, const pugi::xml_node&) override {
      if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(R"(<window name="box" pos="0,0" size="-1,-1"/>)");
      pItem->FindChildByName("box")->SetAttribute("size", position % 2 ? "10,60" : "10,20");
    }
  };
  list->SetAdapter(std::make_shared<TallAdapter>());
  host.UpdateLayout();
  EXPECT_EQ(list->GetItemRect(0).Height(), 20);
  EXPECT_EQ(list->GetItemRect(1).Height(), 60);
  EXPECT_EQ(list->GetItemRect(2).top, 80);
}

TEST_F(ListViewTest, AFlexibleRowThatGrowsWhenItsDataChangesPushesTheNextRowsDown) {
  list->SetItemLocator(std::make_shared<SListViewItemLocatorFlex>(30, 0));
  class GrowingAdapter : public SAdapterBase {
   public:
    int getCount() override { return 10; }
    void getView(int position, SItemPanel* pItem, const pugi::xml_node&) override {
      if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(R"(<window name="box" pos="0,0" size="-1,-1"/>)");
      pItem->FindChildByName("box")->SetAttribute("size", position == tall ? "10,60" : "10,20");
    }
    int tall = -1;
  };
  auto adapter = std::make_shared<GrowingAdapter>();
  list->SetAdapter(adapter);
  host.UpdateLayout();
  ASSERT_EQ(list->GetItemRect(1).top, 20);
  adapter->tall = 0;
  adapter->notifyItemDataChanged(0);
  host.UpdateLayout();
  EXPECT_EQ(list->GetItemRect(0).Height(), 60) << "the row was measured again";
  EXPECT_EQ(list->GetItemRect(1).top, 60) << "the next row moved down";
}

// A row rebound with a value of another width is laid out again (the cell beside it moves);
// one of the same width keeps every cell where it was.
TEST_F(ListViewTest, ARowIsLaidOutAgainOnlyWhenAValueChangedItsWidth) {
  class PriceAdapter : public SAdapterBase {
   public:
    int getCount() override { return 3; }
    void getView(int, SItemPanel* pItem, const pugi::xml_node&) override {
      if (pItem->GetChildrenCount() == 0)
        pItem->CreateChildren(R"(<window layout="hbox" pos="0,0,-0,-0"><text name="price"/><text name="unit">EUR</text></window>)");
      pItem->FindChildByName("price")->SetWindowText(std::wstring_view(price));
    }
    std::wstring price = L"1.08";
  };
  auto adapter = std::make_shared<PriceAdapter>();
  list->SetAdapter(adapter);
  host.UpdateLayout();
  SWindow* unit = list->GetItemPanel(0) ? list->GetItemPanel(0)->FindChildByName("unit") : nullptr;
  ASSERT_NE(unit, nullptr);
  const CRect before = unit->GetWindowRect();

  adapter->price = L"1.09";  // digits of one width
  adapter->notifyItemDataChanged(0);
  host.UpdateLayout();
  EXPECT_EQ(unit->GetWindowRect(), before);

  adapter->price = L"1.0912";
  adapter->notifyItemDataChanged(0);
  host.UpdateLayout();
  EXPECT_GT(unit->GetWindowRect().left, before.left) << "the longer price pushed its neighbour";
  EXPECT_EQ(unit->GetWindowRect().top, before.top);
}

// Rows as wide as the list need no horizontal bar once the vertical one takes its width: a bar
// shown for one pass would cut the rows short of the list's bottom in whatever is painted then.
TEST(ListScrollBars, RowsThatOutgrowTheHeightGetOnlyAVerticalBar) {
  const char* const lists[] = {
      R"(<SOUI size="200,300"><root><listview name="lv" pos="0,0,-0,-0" padding="0,0,0,12" itemHeight="30">
         <template><text name="lb_text" pos="4,0,-4,-0"/></template></listview></root></SOUI>)",
      R"(<SOUI size="340,300"><root><tileview name="lv" pos="0,0,-0,-0" padding="12,12,4,12" itemWidth="100"
         itemHeight="80" marginSize="12"><template><text name="lb_text" pos="4,0,-4,-0"/></template>
         </tileview></root></SOUI>)"};
  for (const char* xml : lists) {
    test::FreshApp();
    TestDriver driver;
    SHostWnd host{xml};
    ASSERT_NE(driver.Open(host), nullptr);
    auto* list = host.FindChildByName2<SListViewBase>("lv");
    ASSERT_NE(list, nullptr);
    const int bottom = list->GetClientRect().bottom;
    auto adapter = std::make_shared<RowAdapter>(40);
    list->SetAdapter(adapter);
    for (int layout = 1; layout <= 2; ++layout) {
      host.UpdateLayout();
      EXPECT_TRUE(list->HasScrollBar(true)) << list->GetObjectClass() << ", layout " << layout;
      EXPECT_FALSE(list->HasScrollBar(false)) << list->GetObjectClass() << ", layout " << layout;
      EXPECT_EQ(list->GetClientRect().bottom, bottom) << list->GetObjectClass() << ", layout " << layout;
      adapter->notifyDataSetChanged();
    }
    host.DestroyWindow();
  }
}

}  // namespace
}  // namespace kit
