// The symbol pane and its list adapter: rows and their kinds, the quote colours of the rows,
// selection reported to the main window and everyone else, the subscription that follows the
// rows on screen, group tabs and the keys that move the selection.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QuoteWindowEnv.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/QuoteShell.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"

namespace {

using quotetest::AddGoods;

// A message on its way out of the pane. broadcast tells the two routes apart: true through the
// broadcaster, false when it arrived at the main window. Comparing whole lists checks order and
// repetition too.
struct PostedMessage {
  win::UINT msg;
  win::WPARAM wp;
  win::LPARAM lp;
  bool broadcast;
  bool operator==(const PostedMessage&) const = default;
};

// Fixture for the pane without a server. What the pane tells the rest of the program ends up in
// sent_, whether broadcast or posted to the main window. Cases fill the catalogue and the shell,
// call Open, send messages or input, and read the lists back. favorites_ and the pane take
// pointers to the members declared above them, so that order must be kept.
class SymbolPane : public ::testing::Test {
 protected:
  void SetUp() override {
    quotetest::FreshKit();
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  // Records only ids 3000 to 4999; the window's ordinary messages
                                  // would otherwise fill sent_.
                                  if (msg >= 3000 && msg < 5000) sent_.push_back({msg, w, l, false});
                                  // Whoever receives the message owns its parameter, so it is
                                  // freed here. The copy in sent_ keeps the bare number, which
                                  // must not be followed as a pointer.
                                  if (msg == WM_OPEN_LINK) delete reinterpret_cast<AppCommandParam*>(w);
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM w, win::LPARAM l) {
      // Recorded before the pane sees it, so whatever the pane sends while handling the broadcast
      // comes later in sent_.
      sent_.push_back({msg, w, l, true});
      // The pane is registered for broadcasts, as the native-window host does it.
      if (pane_ && pane_->GetHwnd()) win::SendMessage(pane_->GetHwnd(), msg, w, l);
    });
    QuoteShell::Get() = QuoteShell();
  }
  void TearDown() override {
    // The pane goes while the broadcaster and the main window still exist. Both hold lambdas that
    // capture this fixture, so they are taken down before the fixture is.
    if (pane_) pane_->DestroyWindow();
    pane_.reset();
    AppServices::SetBroadcaster(nullptr);
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main_);
    QuoteShell::Get() = QuoteShell();
  }

  void Open() {
    pane_ = std::make_unique<XSymbolWnd>(SymbolPaneContext{&catalog_, &favorites_, &http_, &quotes_, &users_});
    ASSERT_NE(driver_.Open(*pane_), nullptr);
    pane_->UpdateLayout();
    driver_.PumpUntilIdle();
    // Drops what opening itself sent, so a case's expected messages start with its own action.
    sent_.clear();
  }
  kit::SListViewBase* List(const char* name) { return pane_->FindChildByName2<kit::SListViewBase>(name); }
  // The codes on the rows now in view. Rows without an instrument have an empty code and are left
  // out. A set, because the subscription it is compared with is one.
  std::set<std::string> VisibleSymbols(kit::SListViewBase* list, SymbolDataAdapter& adapter) {
    std::set<std::string> out;
    for (int row = list->GetFirstVisibleItem(); row < list->GetFirstVisibleItem() + list->GetVisibleCount(); ++row) {
      if (!adapter.GetCodeAt(row).empty()) out.insert(adapter.GetCodeAt(row));
    }
    return out;
  }

  kit::TestDriver driver_;
  CGoodsManagerNew catalog_;
  CUserDataMgr users_;
  XHttpClient http_{&users_};  // never initialised: requests go nowhere
  XNetClient quotes_;
  CGoodsZXGManager favorites_{&catalog_, &http_, &users_};
  std::unique_ptr<XSymbolWnd> pane_;
  win::HWND main_ = nullptr;
  std::vector<PostedMessage> sent_;
};

TEST(SymbolAdapter, FavouritesModeAddsBlankAddAndBlankRows) {
  CGoodsManagerNew catalog;
  std::vector<IGoods*> goods = quotetest::AddMany(catalog, 5);
  SymbolDataAdapter adapter(nullptr);
  // The callback is for the add row; it does nothing here because no row is clicked.
  adapter.SetFavoritesMode([] {});
  EXPECT_EQ(adapter.GetRowCount(), 3) << "an empty favourites list still has its three rows";
  adapter.SetGoods(goods);
  // Five instruments and the three closing rows: 0 to 4 are instruments, 5 is blank, 6 is the add
  // row and 7 is blank. An empty list keeps those three as rows 0 to 2.
  ASSERT_EQ(adapter.GetRowCount(), 8);
  const struct {
    int row;
    int kind;
    int32_t id;
    std::string code;
  } rows[] = {
      {0, SymbolDataAdapter::kInstrumentRow, 100001, "SYM000"},
      {4, SymbolDataAdapter::kInstrumentRow, 100005, "SYM004"},
      {5, SymbolDataAdapter::kBlankRow, 0, ""},
      {6, SymbolDataAdapter::kAddSymbolRow, 0, ""},
      {7, SymbolDataAdapter::kBlankRow, 0, ""},
      {-1, SymbolDataAdapter::kBlankRow, 0, ""},
  };
  // Row -1, which is what a list reports when nothing is selected, must read as a blank row with
  // id 0 and no code.
  for (const auto& r : rows) {
    EXPECT_EQ(adapter.GetRowKind(r.row), r.kind) << "row " << r.row;
    EXPECT_EQ(adapter.GetGoodsIdAt(r.row), r.id) << "row " << r.row;
    EXPECT_EQ(adapter.GetCodeAt(r.row), r.code) << "row " << r.row;
  }
}

TEST_F(SymbolPane, RowsShowQuotesInTheirColoursAndPositionCounts) {
  IGoods* up = AddGoods(catalog_, {100001, "EURUSD", "EURUSD", "Euro / US Dollar", "1.08550", "1.08560", "1.08543"});
  // Against the last figure, 1.25, the bid of 1.2 is lower and the ask of 1.3 is higher, so the
  // two cells of one row need different colours.
  IGoods* down = AddGoods(catalog_, {100002, "GBPUSD", "GBPUSD", "Pound / US Dollar", "1.2", "1.3", "1.25"});
  IGoods* closed = AddGoods(catalog_, {100003, "XAUUSD", "XAUUSD", "Gold", "2300.5", "2301.0", "2290.0"});
  // One closing period, from 0 to 2^40, so the instrument counts as closed while the case runs.
  // Its bid of 2300.5 lies above 2290.0 and would otherwise be coloured as up.
  closed->closeTimes = {{0, int64_t{1} << 40}};
  // The counts cover the three ways the button is written: 12 becomes "9+", 3 is written out, and
  // 0 leaves it empty.
  QuoteShell::Get().countPositions = [](const std::string& code) { return code == "EURUSD" ? 12 : code == "GBPUSD" ? 3 : 0; };
  Open();
  pane_->ShowAllSymbolsPage();
  kit::SListViewBase* list = List("lv_symbols");
  ASSERT_NE(list, nullptr);
  pane_->UpdateLayout();
  // Fetches the panel anew on each call, so nothing depends on a panel kept from before a refresh.
  auto cell = [&](int row, const char* name) { return list->GetItemPanel(row)->FindChildByName(name); };
  auto color = [](const char* name) { return *kit::SApplication::Get().GetNamedColor(name); };
  ASSERT_NE(list->GetItemPanel(2), nullptr);
  EXPECT_EQ(cell(0, "lb_symbol")->GetWindowText(), L"EURUSD");
  EXPECT_EQ(cell(0, "lb_bid")->GetWindowText(), L"1.08550") << "the text as received";
  EXPECT_EQ(cell(0, "lb_bid")->GetTextColor(), color("x_color_up"));
  EXPECT_EQ(cell(1, "lb_ask")->GetTextColor(), color("x_color_up")) << "1.3 against 1.25: compared as numbers";
  EXPECT_EQ(cell(1, "lb_bid")->GetTextColor(), color("x_color_down"));
  EXPECT_EQ(cell(2, "lb_bid")->GetTextColor(), color("x_text_medium")) << "a closed instrument's prices are muted";
  EXPECT_EQ(cell(0, "btn_op")->GetWindowText(), L"9+");
  EXPECT_EQ(cell(1, "btn_op")->GetWindowText(), L"3");
  EXPECT_EQ(cell(2, "btn_op")->GetWindowText(), L"");
  EXPECT_EQ(cell(0, "lb_webName")->GetWindowText(), L"Euro / US Dollar");

  // A new quote repaints the rows after the pump.
  down->SetValue("1.26", GoodsFieldId::kBid);
  pane_->GetAllSymbolsAdapter().Refresh();
  pane_->UpdateLayout();
  EXPECT_EQ(cell(1, "lb_bid")->GetWindowText(), L"1.26");
  EXPECT_EQ(cell(1, "lb_bid")->GetTextColor(), color("x_color_up"));
  (void)up;
}

TEST_F(SymbolPane, AQuoteRepaintsOnlyTheRowsWhosePricesChanged) {
  std::vector<IGoods*> goods = quotetest::AddMany(catalog_, 10);
  Open();
  pane_->ShowAllSymbolsPage();
  pane_->UpdateLayout();
  driver_.PumpUntilIdle();
  kit::SListViewBase* list = List("lv_symbols");
  ASSERT_NE(list, nullptr);
  // The cases below use rows 3 and 6; both must be on screen, or a change to them could not
  // repaint anything.
  ASSERT_NE(list->GetItemPanel(6), nullptr);
  SymbolDataAdapter& adapter = pane_->GetAllSymbolsAdapter();
  // The cases run in order on the same instruments: "the same bid again" repeats the 1.08000 that
  // the case before it set.
  const struct {
    const char* what;
    int instrument;        // -1: none changes
    const char* bid;
    int16_t field;
  } cases[] = {
      {"a new bid", 3, "1.20000", GoodsFieldId::kBid},
      {"a new ask", 6, "1.30000", GoodsFieldId::kAsk},
      {"a bid that falls below the previous close changes its colour", 3, "1.08000", GoodsFieldId::kBid},
      {"the same bid again", 3, "1.08000", GoodsFieldId::kBid},
      {"a quote of an instrument on no row", -1, "1.50000", GoodsFieldId::kBid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    driver_.PumpUntilIdle();
    win::RECT dirty{};
    // The area waiting to be painted must be empty at the start, or something left over would be
    // taken for the quote's doing.
    ASSERT_FALSE(win::GetUpdateRect(pane_->GetHwnd(), &dirty, win::FALSE)) << "painted before the quote";
    // With -1 no listed instrument changes; instead a new one enters the catalogue after the pane
    // has filled its rows.
    if (c.instrument >= 0) goods[static_cast<size_t>(c.instrument)]->SetValue(c.bid, c.field);
    else quotetest::AddGoods(catalog_, {100999, "OFFROW", "OFFROW", "Elsewhere", "1.5", "1.6", "1.4"});
    adapter.RefreshChangedRows();
    const bool repaints = win::GetUpdateRect(pane_->GetHwnd(), &dirty, win::FALSE);
    if (c.instrument < 0 || std::string(c.what) == "the same bid again") {
      EXPECT_FALSE(repaints) << "nothing shown changed";
      continue;
    }
    ASSERT_TRUE(repaints);
    const kit::CRect row = list->GetItemRect(c.instrument);
    const kit::CRect area(dirty.left, dirty.top, dirty.right, dirty.bottom);
    kit::CRect outside;
    // The union of two rectangles equals the row only if the other lies inside it. Say the row
    // spans 192 to 256 and the repainted area 192 to 320: the union ends at 320 and the comparison
    // fails.
    outside.UnionRect(area, row);
    EXPECT_EQ(outside, row) << "the repainted area reaches beyond the instrument's row";
    const char* cell = c.field == GoodsFieldId::kBid ? "lb_bid" : "lb_ask";
    // The cell must show the quote's own text, trailing zeros included: "1.20000" and not "1.2".
    EXPECT_EQ(kit::WToUtf8(list->GetItemPanel(c.instrument)->FindChildByName(cell)->GetWindowText()), c.bid);
  }
}

// The holdings are reloaded every few seconds; a reload that left an instrument's count of
// positions as it was must not draw its rows again.
TEST_F(SymbolPane, AHoldingsReloadRepaintsOnlyTheRowsWhosePositionCountChanged) {
  std::vector<IGoods*> goods = quotetest::AddMany(catalog_, 10);
  std::map<std::string, int> held{{goods[2]->GetCode(), 1}};
  // Captures held by reference, so changing the map below changes what the pane is told at its
  // next question. Codes not in the map count as 0.
  QuoteShell::Get().countPositions = [&held](const std::string& code) {
    auto it = held.find(code);
    return it == held.end() ? 0 : it->second;
  };
  Open();
  pane_->ShowAllSymbolsPage();
  pane_->UpdateLayout();
  kit::SListViewBase* list = List("lv_symbols");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetItemPanel(6), nullptr);
  // The cases build on each other: the instrument on row 2 goes from one position to two and then
  // to none, while row 6 goes from none to one. The last case changes nothing after all of that.
  const struct {
    const char* what;
    int instrument;  // -1: no count changes
    int count;
    const wchar_t* shown;
  } cases[] = {
      {"the same holdings again", -1, 0, nullptr},
      {"a second position of a held instrument", 2, 2, L"2"},
      {"a first position of another", 6, 1, L"1"},
      {"the last position of an instrument closed", 2, 0, L""},
      {"the same holdings once more", -1, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pane_->UpdateLayout();
    driver_.PumpUntilIdle();
    win::RECT dirty{};
    ASSERT_FALSE(win::GetUpdateRect(pane_->GetHwnd(), &dirty, win::FALSE)) << "painted before the reload";
    if (c.instrument >= 0) held[goods[static_cast<size_t>(c.instrument)]->GetCode()] = c.count;
    // The count is already changed, as after a real reload. SendMessage returns only when the pane
    // has handled it, so the area to repaint can be read on the next line.
    win::SendMessage(pane_->GetHwnd(), WM_POSITIONS_CHANGED, 0, 0);
    const bool repaints = win::GetUpdateRect(pane_->GetHwnd(), &dirty, win::FALSE);
    // Checks both directions: a changed count must repaint, and unchanged holdings must not.
    ASSERT_EQ(repaints, c.instrument >= 0);
    if (!repaints) continue;
    const kit::CRect row = list->GetItemRect(c.instrument);
    kit::CRect reach;
    reach.UnionRect(kit::CRect(dirty.left, dirty.top, dirty.right, dirty.bottom), row);
    EXPECT_EQ(reach, row) << "the repainted area reaches beyond the instrument's row";
    // The new text is looked at only after a layout; a count of 0 is shown as an empty button and
    // not as "0".
    pane_->UpdateLayout();
    EXPECT_EQ(list->GetItemPanel(c.instrument)->FindChildByName("btn_op")->GetWindowText(), c.shown);
  }
}

TEST_F(SymbolPane, SelectingARowReportsItOnceEverywhere) {
  quotetest::AddMany(catalog_, 10);
  Open();
  pane_->ShowAllSymbolsPage();
  pane_->UpdateLayout();
  kit::SListViewBase* list = List("lv_symbols");
  // Ids start at 100001 for row 0, so row 2 is instrument 100003.
  ASSERT_TRUE(driver_.Select(list, 2));
  driver_.PumpUntilIdle();
  // The broadcast is a direct call and is recorded first; the posted message arrives when the
  // queue is pumped. The broadcaster also hands the pane its own message back, and comparing the
  // whole of sent_ shows that this echo does not report the selection again.
  const std::vector<PostedMessage> expected = {{WM_SELECT_SYMBOL, 100003, 1, true}, {WM_SELECT_SYMBOL, 100003, 0, false}};
  EXPECT_EQ(sent_, expected) << "broadcast with 1 (synchronously), posted to the main window with 0";
  EXPECT_EQ(pane_->GetCurrentGoods(), catalog_.GetGoods(100003, 0));
  EXPECT_EQ(list->GetSel(), 2);

  // An id the catalogue lacks clears the selection.
  win::SendMessage(pane_->GetHwnd(), WM_SELECT_SYMBOL, 999999, 0);
  EXPECT_EQ(pane_->GetCurrentGoods(), nullptr);
  EXPECT_EQ(list->GetSel(), -1);
}

// At the main window's width, in the black theme: the chosen row is marked in the theme's colour
// (a light band would leave its light text unreadable), the columns fit without a sideways bar,
// and the quick-entry titles are shown whole.
TEST_F(SymbolPane, AtTheMainWindowsWidthInTheBlackThemeEverythingShows) {
  kit::SApplication& app = kit::SApplication::Get();
  // The theme is set before Open so that the pane is built with its colours and measures.
  ASSERT_TRUE(app.SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black"));
  quotetest::AddMany(catalog_, 12);
  Open();
  win::MoveWindow(pane_->GetHwnd(), 0, 0, 339, 700, true);
  pane_->ShowAllSymbolsPage();
  kit::SWindow* strip = pane_->FindChildByName("wnd_quick_entry");
  ASSERT_NE(strip, nullptr);
  // http_ is never initialised, so no reply will fill the strip. The case shows it and writes the
  // titles itself.
  strip->SetVisible(true, false);
  const wchar_t* titles[] = {L"Daily check-in", L"Task centre", L"Economic calendar", L"Trading academy"};
  for (int i = 0; i < 4; ++i) {
    kit::SWindow* button = strip->FindChildByID(1000 + i);
    button->SetVisible(true, false);
    button->FindChildByName("lb_title")->SetWindowText(titles[i]);
  }
  pane_->UpdateLayout();
  kit::SListViewBase* list = List("lv_symbols");
  ASSERT_TRUE(list->GetItemPanel(1));
  ASSERT_TRUE(driver_.Select(list, 1));
  pane_->UpdateLayout();
  // Draws the selection into the back buffer, from which the pixel below is read.
  pane_->PaintAll();

  const kit::CRect row = list->GetItemPanel(1)->GetWindowRect();
  // Samples close to the lower left corner, 2 pixels in and 3 above the bottom edge. The mask
  // drops the top byte, so only the colour itself is compared.
  const kit::COLORREF chosen = pane_->GetBackBuffer()->Surface().GetPixel(row.left + 2, row.bottom - 3) & 0xFFFFFF;
  EXPECT_EQ(chosen, *app.GetNamedColor("accent_soft") & 0xFFFFFF) << "the chosen row's band";
  EXPECT_FALSE(list->HasScrollBar(false)) << "the columns are wider than the pane";

  for (int i = 0; i < 4; ++i) {
    kit::SWindow* title = strip->FindChildByID(1000 + i)->FindChildByName("lb_title");
    const kit::CRect rc = title->GetWindowRect();
    SCOPED_TRACE(kit::WToUtf8(titles[i]));
    // Each word fits the width, and the lines they wrap into fit the height.
    std::wistringstream words(titles[i]);
    for (std::wstring word; words >> word;)
      EXPECT_LE(app.MeasureText(word, title->GetFont()).cx, rc.Width()) << kit::WToUtf8(word);
    // The loop before this covers width, since a word wider than the label cannot be helped by
    // wrapping. This covers height: the wrapped title must not need more lines than the label has
    // room for.
    EXPECT_LE(app.GetRenderFactory()->MeasureTextWrapped(titles[i], rc.Width(), title->GetFont()).cy, rc.Height());
  }
}

TEST_F(SymbolPane, SubscribesExactlyTheVisibleRowsOf500) {
  quotetest::AddMany(catalog_, 500);
  Open();
  pane_->ShowAllSymbolsPage();
  pane_->UpdateLayout();
  kit::SListViewBase* list = List("lv_symbols");
  ASSERT_NE(list, nullptr);
  // The expected codes come from the list's own visible range, not from a fixed number, so the
  // case holds for whatever number of rows fits.
  std::set<std::string> shown = VisibleSymbols(list, pane_->GetAllSymbolsAdapter());
  ASSERT_FALSE(shown.empty());
  // Without a bound, a list that believed all 500 rows visible would agree with itself and pass.
  EXPECT_LT(shown.size(), 20u) << "a pane's worth of rows, not the catalogue";
  EXPECT_EQ(pane_->GetSubscribedCodes(), shown);
  EXPECT_TRUE(shown.count("SYM000"));

  // Rows are 64 pixels high, so 64 * 300 = 19200 brings row 300 to the top. Numbering starts at
  // SYM000, which makes that row SYM300.
  ASSERT_TRUE(driver_.Scroll(list, 64 * 300));
  pane_->UpdateLayout();
  driver_.PumpUntilIdle();
  shown = VisibleSymbols(list, pane_->GetAllSymbolsAdapter());
  EXPECT_TRUE(shown.count("SYM300")) << "scrolled to row 300";
  EXPECT_EQ(pane_->GetSubscribedCodes(), shown);
  EXPECT_FALSE(pane_->GetSubscribedCodes().count("SYM000"));

  // The favourites page still has its blank and add rows, but they carry no code, so nothing may
  // stay subscribed.
  pane_->ShowFavoritesPage();
  EXPECT_TRUE(pane_->GetSubscribedCodes().empty()) << "no favourites on screen";
}

TEST_F(SymbolPane, GroupTabsFilterAndSurviveAShorterReload) {
  AddGoods(catalog_, {100001, "EURUSD", "EURUSD", "Euro", "1.1", "1.1", "1.0"}, 1);
  AddGoods(catalog_, {200001, "XAUUSD", "XAUUSD", "Gold", "2300", "2301", "2290"}, 2);
  AddGoods(catalog_, {200002, "XAGUSD", "XAGUSD", "Silver", "30", "31", "29"}, 2);
  // Tab ids follow position: 200 is the tab for all, 201 the first group and 202 the second. The
  // odd name holds characters that would break the tab strip if it were read as markup.
  QuoteShell::Get().exchangeGroups = {{1, "Forex", {100001}}, {2, "Metals <\"&>", {200001, 200002}}};
  Open();
  kit::SWindow* tab = pane_->FindChildByID(202);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetWindowText(), L" Metals <\"&> ") << "a server name is text, never markup";
  driver_.Click(pane_->FindChildByName("bt_tb_all_symbols"));
  driver_.Click(tab);
  driver_.PumpUntilIdle();
  // Tab 202 lists gold and silver, two rows; tab 200 brings back all three.
  EXPECT_EQ(pane_->GetAllSymbolsAdapter().GetGoods().size(), 2u);
  driver_.Click(pane_->FindChildByID(200));
  EXPECT_EQ(pane_->GetAllSymbolsAdapter().GetGoods().size(), 3u);

  // One group is left, so tab 201 takes the new name while tab 202 has no group behind it any
  // more.
  QuoteShell::Get().exchangeGroups = {{1, "FX", {100001}}};
  win::SendMessage(pane_->GetHwnd(), WM_EXCHANGE_GROUPS_RELOADED, 0, 0);
  EXPECT_EQ(pane_->FindChildByID(201)->GetWindowText(), L" FX ");
  ASSERT_NE(pane_->FindChildByID(202), nullptr) << "surplus tabs stay";
  driver_.Click(pane_->FindChildByID(202));
  // Tab 200 was the last one that filtered, so its three rows are still there after a click on a
  // tab without a group.
  EXPECT_EQ(pane_->GetAllSymbolsAdapter().GetGoods().size(), 3u) << "a tab beyond the groups only resubscribes";
}

// The chosen row is the instrument the chart shows, in every group tab: a tab that lists it
// chooses its row, wherever it is; a tab that does not list it chooses none.
TEST_F(SymbolPane, GroupTabsChooseTheRowOfTheInstrumentShownNeverTheSameRowNumber) {
  AddGoods(catalog_, {100001, "EURUSD", "EURUSD", "Euro", "1.1", "1.1", "1.0"}, 1);
  AddGoods(catalog_, {200001, "XAUUSD", "XAUUSD", "Gold", "2300", "2301", "2290"}, 2);
  AddGoods(catalog_, {200002, "XAGUSD", "XAGUSD", "Silver", "30", "31", "29"}, 2);
  QuoteShell::Get().exchangeGroups = {{1, "Forex", {100001}}, {2, "Metals", {200001, 200002}}};
  Open();
  driver_.Click(pane_->FindChildByName("bt_tb_all_symbols"));
  kit::SListViewBase* list = List("lv_symbols");
  const SymbolDataAdapter& rows = pane_->GetAllSymbolsAdapter();
  // Names the chosen row by its instrument. A row number would not do, because the same number
  // means different instruments on different tabs.
  auto chosen = [&]() -> std::string {
    const int sel = list->GetSel();
    return sel < 0 ? "none" : rows.GetCodeAt(sel);
  };
  // One step of a single running sequence; the instrument shown and the tab carry over from the
  // step before.
  struct Step {
    int32_t shown;  // the instrument the chart shows from here on; 0 keeps it
    int tab;
    std::string chosen;
  };
  // Tab 200 lists EURUSD, XAUUSD, XAGUSD; tab 202 lists XAUUSD, XAGUSD. Silver is therefore row 2
  // on the one and row 1 on the other, so keeping the number would choose the wrong row or none.
  const Step steps[] = {
      {100001, 200, "EURUSD"},  // the first row of all
      {0, 202, "none"},         // metals do not list it: XAUUSD, now first, is not it
      {200002, 202, "XAGUSD"},
      {0, 200, "XAGUSD"},       // the third row of all, no longer the second
      {0, 201, "none"},
      {0, 202, "XAGUSD"},
  };
  for (const Step& st : steps) {
    if (st.shown) win::SendMessage(pane_->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(st.shown), 0);
    driver_.Click(pane_->FindChildByID(st.tab));
    pane_->UpdateLayout();
    driver_.PumpUntilIdle();
    EXPECT_EQ(chosen(), st.chosen) << "tab " << st.tab;
    for (int row = 0; row < list->GetCount(); ++row)
      if (kit::SWindow* panel = list->GetItemPanel(row)) {
        // GetSel alone would miss a panel that is still drawn as chosen from the tab before, so
        // the check state of each row that has a panel is compared as well.
        EXPECT_EQ((panel->GetState() & kit::WndState_Check) != 0, row == list->GetSel())
            << "tab " << st.tab << ": row " << row << " is lit as chosen";
      }
  }
}

TEST_F(SymbolPane, EveryGroupTabCanBeReachedAtThePanesWidth) {
  // Six groups, the last with id 7 and not 6. The tabs are still numbered 201 to 206, so the loop
  // below would find no tab if ids came from the groups.
  QuoteShell::Get().exchangeGroups = {{1, "Forex", {}},  {2, "Metals", {}}, {3, "Indices", {}},
                                      {4, "Crypto", {}}, {5, "Energy", {}}, {7, "Generated", {}}};
  Open();
  win::MoveWindow(pane_->GetHwnd(), 0, 0, 339, 700, true);
  pane_->ShowAllSymbolsPage();
  pane_->UpdateLayout();
  const kit::CRect strip = pane_->FindChildByName("symbol_group")->GetWindowRect();
  const kit::CRect list = pane_->FindChildByName("lv_symbols")->GetWindowRect();
  for (int id = 200; id <= 206; ++id) {
    const kit::CRect tab = pane_->FindChildByID(id)->GetWindowRect();
    EXPECT_FALSE(tab.IsRectEmpty()) << "tab " << id;
    // Each tab must lie within the strip on all four sides; at this width that takes more than one
    // line of tabs.
    EXPECT_TRUE(tab.left >= strip.left && tab.right <= strip.right && tab.top >= strip.top && tab.bottom <= strip.bottom)
        << "tab " << id << " is clipped by its strip";
  }
  EXPECT_LE(strip.bottom, list.top) << "the tabs' rows push the list down";
}

TEST_F(SymbolPane, KeysMoveOneRowAndStopAtTheLastInstrument) {
  std::vector<IGoods*> goods = quotetest::AddMany(catalog_, 3);
  for (IGoods* g : goods) favorites_.AddFavorite(g->GetCode());
  Open();
  // The favourites were changed directly in the manager, so the pane is told to read them again.
  win::SendMessage(pane_->GetHwnd(), WM_FAVORITES_CHANGED, 0, 0);
  kit::SListViewBase* list = List("lv_fav");
  // Three instruments and the three closing rows. Rows 3 to 5 exist but hold no instrument, so the
  // keys must stop at row 2 and not at the last row of the list.
  ASSERT_EQ(pane_->GetFavoritesAdapter().GetRowCount(), 6);
  ASSERT_TRUE(driver_.Select(list, 0));
  // Page Down moves from 0 to 1 and Page Up from 2 to 1, one row each like the arrows. The second
  // Down stays on 2 and the second Up on 0.
  const struct {
    unsigned key;
    int sel;
  } steps[] = {{win::VK_NEXT, 1}, {win::VK_DOWN, 2}, {win::VK_DOWN, 2}, {win::VK_PRIOR, 1}, {win::VK_UP, 0}, {win::VK_UP, 0}};
  for (const auto& s : steps) {
    win::SendMessage(pane_->GetHwnd(), win::WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(list->GetSel(), s.sel) << "key " << s.key;
  }
}

}  // namespace
