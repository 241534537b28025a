// The open-position and pending-order lists against the stand-in: live profit and prices,
// filters, closing through the main window, a pending order filled by the market moving from
// one list to the other, and a cancel whose reply was lost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

#include "base/AppMessages.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SScrollBar.h"
#include "tests/trade/HoldingsWindowEnv.h"
#include "trade/XEntrustHistoryWnd.h"
#include "trade/XEntrustWnd.h"
#include "trade/XPositionWnd.h"

namespace holdingstest {
namespace {

// Runs the open-position and pending-order panes against a broker inside the test and compares
// what the rows show with what the stores hold and the broker books. Holdings change in the broker
// through WithState or Step, ReloadHoldings brings them into the shared stores, and a changed
// message then makes an open pane list them. Quotes take a path of their own: they are written
// into the goods catalogue and reach the rows on RefreshPrices or Reload. What the panes ask for
// or report is read from recorded lists such as closeIds_, posted_, tips_ and boxes_.
class PositionList : public HoldingsEnv {
 protected:
  // The two stores are process-wide, so without the clearing a test could list records left by an
  // earlier one.
  void SetUp() override {
    HoldingsEnv::SetUp();
    CPositionDataMgr::Instance().Clear();
    CEntrustDataMgr::Instance().Clear();
  }
  // What a row of the body shows in a cell.
  std::wstring Cell(int row, const char* name, const char* inner = nullptr) {
    auto* list = pane_.FindChildByName2<kit::SMCListView>("lv_position");
    pane_.UpdateLayout();
    // A missing row or cell comes back as a marker text, so a comparison fails with something
    // readable instead of stopping on a null pointer.
    kit::SItemPanel* panel = list->GetItemPanel(row);
    if (!panel) return L"<no row>";
    kit::SWindow* cell = panel->FindChildByName(name);
    if (cell && inner) cell = cell->FindChildByName(inner);
    return cell ? cell->GetWindowText(true) : L"<no cell>";
  }
  // The store is refilled before the message goes out, because the pane answers the message by
  // listing what the store holds.
  void Refresh() {
    ReloadHoldings();
    pane_.SendMessageToSelf(WM_POSITIONS_CHANGED);
  }
  // The stand-in's current quotes into the catalogue, as the quote channel's pump writes them.
  void ApplyStandInQuotes() {
    // Changes the catalogue only; the rows follow on the next RefreshPrices or Reload. Goods and
    // quotes are used unchecked, so the catalogue must know each instrument the broker lists.
    broker_->WithState([&](broker::Market& market, broker::Book&) {
      for (const broker::Instrument& in : market.Instruments()) {
        IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(in.code);
        const broker::Quote& q = *market.GetQuote(in.code);
        goods->SetValue(broker::Market::Format(q.bid, in.digits), GoodsFieldId::kBid);
        goods->SetValue(broker::Market::Format(q.ask, in.digits), GoodsFieldId::kAsk);
      }
    });
  }
  // The index counts the rows as currently filtered and also picks the row's panel in the lists.
  // It is -1 when the position is not listed.
  int RowOf(int64_t orderId) {
    for (size_t i = 0; i < pane_.Rows().size(); ++i)
      if (pane_.Rows()[i]->orderId == orderId) return static_cast<int>(i);
    return -1;
  }

  // Members are destroyed in reverse order, so the pane goes before the driver that opened it.
  // Keep the driver first.
  kit::TestDriver driver_;
  XPositionWnd pane_;
};

TEST_F(PositionList, ProfitAndPriceFollowTheMarket) {
  const int64_t gold = OpenPosition("XAUUSD", 1);
  OpenPosition("EURUSD", 2);
  // Done before the pane opens and without a changed message, so the rows can only come from what
  // the pane reads while it is being made.
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  ASSERT_EQ(pane_.Rows().size(), 2u) << "a pane made while positions are held lists them at once";
  EXPECT_EQ(pane_.Rows()[0]->orderId, gold);
  const std::wstring before = Cell(0, "realTimeProfitLoss", "lb_text");
  EXPECT_EQ(before, holding_text::ProfitLossText(*CPositionDataMgr::Instance().Find(gold)));

  // The market moves; its quotes and the main window's next reload bring the same profit.
  std::string expected;
  broker_->Step(40);
  // The quotes go in before the refresh. A row takes its profit from the price it shows, so an
  // older quote could give another profit than the record just loaded.
  ApplyStandInQuotes();
  Refresh();
  PositionPtr now = CPositionDataMgr::Instance().Find(gold);
  EXPECT_NE(now->realTimeProfitLoss, "") << "the stand-in prices the position";
  EXPECT_EQ(Cell(0, "realTimeProfitLoss", "lb_text"), holding_text::ProfitLossText(*now));
  EXPECT_NE(Cell(0, "realTimeProfitLoss", "lb_text"), before) << "40 ticks move gold's profit";

  // A buy closes at the bid: the current-price cell shows the catalogue's bid after a quote.
  IGoods* xau = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
  xau->SetValue("2111.11", GoodsFieldId::kBid);
  pane_.Reload();
  EXPECT_EQ(Cell(0, "currentPrice"), L"2111.11");
  EXPECT_EQ(pane_.SubscribedCodes(), (std::set<std::string>{"EURUSD", "XAUUSD"}));
}

// A quote moves the price a row shows, and the row's profit and point change move with it, to
// what the broker books at that same price; the hold list that priced the rows last is older.
TEST_F(PositionList, ProfitAndChangeComeFromThePriceTheRowShows) {
  // Prices are whole numbers of the instrument's last digit, as the broker counts them: 108544
  // with five digits is 1.08544.
  struct Case {
    const char* name;
    const char* code;
    int type;        // 1 buy (closes at the bid), 2 sell (closes at the ask)
    double lots;     // of the volume option
    int units;
    std::int64_t openQuote;  // the side the position opens at, in points
    std::int64_t nextBid;    // where the market goes, in points
  };
  const Case cases[] = {
      {"two lots of euro, nine points up", "EURUSD", 1, 1.0, 2, 108544, 108553},
      {"a tenth of a lot of euro sold, the market up", "EURUSD", 2, 0.1, 1, 108500, 108553},
      {"gold bought in three tenths, the market down", "XAUUSD", 1, 0.1, 3, 200010, 199890},
      {"gold sold, one lot", "XAUUSD", 2, 1.0, 1, 200000, 199950},
      {"yen pair bought: profit in yen, converted at the price shown", "USDJPY", 1, 0.01, 5, 150000, 150123},
  };
  std::vector<std::pair<const Case*, int64_t>> opened;
  for (const Case& c : cases) {
    broker_->WithState([&](broker::Market& market, broker::Book& book) {
      const broker::Instrument* in = market.Find(c.code);
      // The side the position opens at is the case's price: a buy at the ask, a sell at the bid.
      market.SetBid(c.code, c.type == 1 ? c.openQuote - in->spreadPoints : c.openQuote);
      for (const broker::Spec& spec : book.Specs())
        if (spec.code == c.code && spec.lots == c.lots) opened.emplace_back(&c, book.Open(spec.id, c.type, c.units, 0, 0, 0).id);
    });
  }
  // A case whose code and lots match no volume option opens nothing, and this count keeps it from
  // dropping out unnoticed.
  ASSERT_EQ(opened.size(), std::size(cases));
  ApplyStandInQuotes();
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  // Cases share instruments, so the last bid set for a code is the one that counts: both gold
  // positions end up priced from 199950. The expected values are read back from the broker below
  // and follow along.
  broker_->WithState([&](broker::Market& market, broker::Book&) {
    for (const Case& c : cases) market.SetBid(c.code, c.nextBid);
  });
  ApplyStandInQuotes();
  pane_.RefreshPrices();  // a quote arrived; no hold list since
  for (const auto& [c, openedId] : opened) {
    const auto id = openedId;  // a lambda below captures it
    SCOPED_TRACE(c->name);
    std::string price, profit, change;
    broker_->WithState([&](broker::Market& market, broker::Book& book) {
      for (const broker::Position& p : book.Positions()) {
        if (p.id != id) continue;
        price = broker::Market::Format(book.ClosingPoints(p), market.Find(p.code)->digits);
        const double v = book.ProfitOf(p);
        char text[32];
        // Amounts that round to zero are made zero first; -0.004 would otherwise print as "-0.00".
        std::snprintf(text, sizeof text, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
        profit = text;
        // The change is the closing price minus the opening price for buys and sells alike. The
        // euro sold at 108500 therefore shows a positive change when the market rises, while its
        // profit is a loss.
        change = std::to_string(book.ClosingPoints(p) - p.openPoints);
      }
    });
    const int row = RowOf(id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(row, "currentPrice"), kit::Utf8ToW(price));
    EXPECT_EQ(Cell(row, "realTimeProfitLoss", "lb_text"), holding_text::Money(profit)) << "the profit is another tick's";
    EXPECT_EQ(Cell(row, "changePoint"), kit::Utf8ToW(change));
  }
  // A figure worked by hand, since the checks above only compare with the broker's own arithmetic:
  // bought at 108544 and closed at the bid of 108553, nine points on two lots at one dollar per
  // point and lot make 18.00.
  EXPECT_EQ(Cell(RowOf(opened[0].second), "realTimeProfitLoss", "lb_text"), L"$18.00");
}

TEST_F(PositionList, AQuoteRepaintsOnlyTheRowsOfItsInstrument) {
  OpenPosition("XAUUSD", 1);
  const int64_t euro = OpenPosition("EURUSD", 2);
  OpenPosition("XAUUSD", 2);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  auto* list = pane_.FindChildByName2<kit::SMCListView>("lv_position");
  ASSERT_NE(list, nullptr);
  // The euro position sits between gold ones opened before and after it, so a repaint that spills
  // over would reach a neighbouring row.
  int row = -1;
  for (size_t i = 0; i < pane_.Rows().size(); ++i)
    if (pane_.Rows()[i]->orderId == euro) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  ASSERT_NE(eur, nullptr);
  const struct {
    const char* what;
    const char* ask;  // a sell closes at the ask
    bool repaints;
  } cases[] = {
      {"a new ask", "1.23456", true},
      {"the same ask again", "1.23456", false},
      {"another ask", "1.22222", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Layout and painting are finished first. An area still waiting to be painted would be counted
    // as the quote's doing.
    pane_.UpdateLayout();
    driver_.PumpUntilIdle();
    win::RECT dirty{};
    ASSERT_FALSE(win::GetUpdateRect(pane_.GetHwnd(), &dirty, win::FALSE)) << "painted before the quote";
    eur->SetValue(c.ask, GoodsFieldId::kAsk);
    pane_.RefreshPrices();
    // The last argument asks for no background erase. The call returns whether anything waits to
    // be painted and puts the rectangle around it into dirty, leaving it pending.
    const bool repaints = win::GetUpdateRect(pane_.GetHwnd(), &dirty, win::FALSE);
    ASSERT_EQ(repaints, c.repaints);
    if (!repaints) continue;
    const kit::CRect rowRect = list->GetItemRect(row);
    kit::CRect reach;
    // The union equals the row's own rectangle exactly when the dirty area lies within the row.
    reach.UnionRect(kit::CRect(dirty.left, dirty.top, dirty.right, dirty.bottom), rowRect);
    EXPECT_EQ(reach, rowRect) << "the repainted area reaches beyond the EURUSD row";
    EXPECT_EQ(Cell(row, "currentPrice"), kit::Utf8ToW(c.ask));
  }
}

// The main window reloads the holdings every few seconds. A trader without positions must not
// have the empty list laid out and drawn again at each reload.
TEST_F(PositionList, AReloadLeavesAnEmptyListAloneUntilAPositionComes) {
  ASSERT_NE(driver_.Open(pane_), nullptr);
  int64_t opened = 0;
  // The cases build on each other and must stay in this order: the second stores the id that the
  // third closes. The third ends with an empty list too, yet it has to repaint, because the row
  // that was there must go.
  const struct {
    const char* what;
    std::function<void()> change;  // on the stand-in; null: nothing changes
    size_t rows;
  } cases[] = {
      {"no positions again", nullptr, 0},
      {"a position opened on the server", [&] { opened = OpenPosition("EURUSD", 2); }, 1},
      {"the position closed on the server",
       [&] { broker_->WithState([&](broker::Market&, broker::Book& book) { book.Close(opened); }); }, 0},
      {"no positions once more", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pane_.UpdateLayout();
    driver_.PumpUntilIdle();
    win::RECT dirty{};
    ASSERT_FALSE(win::GetUpdateRect(pane_.GetHwnd(), &dirty, win::FALSE)) << "painted before the reload";
    if (c.change) c.change();
    Refresh();
    // A repaint is expected exactly when the case changed something on the broker, so both a
    // needless one and a missing one fail.
    EXPECT_EQ(win::GetUpdateRect(pane_.GetHwnd(), &dirty, win::FALSE), c.change != nullptr);
    ASSERT_EQ(pane_.Rows().size(), c.rows);
  }
}

TEST_F(PositionList, FiltersAndTheirFallBack) {
  OpenPosition("XAUUSD", 1);
  OpenPosition("EURUSD", 2);
  const int64_t lastGold = OpenPosition("XAUUSD", 2);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  auto* dir = pane_.FindChildByName2<kit::SComboBox>("cb_dir");
  auto* symbols = pane_.FindChildByName2<kit::SComboBox>("cb_symbol");
  dir->SetCurSel(2);  // sells
  EXPECT_EQ(pane_.Rows().size(), 2u);
  for (const PositionPtr& p : pane_.Rows()) EXPECT_EQ(p->type, "2");
  // Back to both directions before the symbol filter is tried; with sells still chosen, gold would
  // list one row instead of two.
  dir->SetCurSel(0);
  ASSERT_EQ(symbols->GetCount(), 3) << "all symbols, EURUSD, XAUUSD";
  // The names are sorted after the entry for all symbols, which puts XAUUSD at index 2.
  symbols->SetCurSel(2);
  EXPECT_EQ(pane_.SymbolFilter(), "XAUUSD");
  EXPECT_EQ(pane_.Rows().size(), 2u);

  // Both gold positions close: the list falls back to all symbols.
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    // The pane is still filtered to gold and keeps its rows until the refresh, so its first row is
    // the gold buy and lastGold is the sell.
    book.Close(pane_.Rows()[0]->orderId);
    book.Close(lastGold);
  });
  // No gold is left after this reload, so staying on XAUUSD would show an empty list although a
  // euro position is held.
  Refresh();
  EXPECT_EQ(symbols->GetCurSel(), 0);
  EXPECT_EQ(pane_.SymbolFilter(), "");
  ASSERT_EQ(pane_.Rows().size(), 1u);
  EXPECT_EQ(pane_.Rows()[0]->code, "EURUSD");
}

TEST_F(PositionList, ClosingGoesThroughTheMainWindowAndSkipsClosedMarkets) {
  const int64_t gold = OpenPosition("XAUUSD", 1);
  const int64_t euro = OpenPosition("EURUSD", 2);
  const int64_t btc = OpenPosition("BTCUSD", 1);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  // Bitcoin's market is closed now.
  CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD")->closeTimes = {{0, INT64_C(1) << 40}};
  // The close times were changed in the catalogue only, so the pane has to list its rows again
  // before it treats bitcoin's market as closed.
  pane_.Reload();

  // Emptied so that messages posted while the pane opened cannot satisfy the check on the last
  // one.
  posted_.clear();
  boxAnswer_ = 2;  // the trader cancels the close-all box
  driver_.Click(pane_.FindChildByName("bt_close_all"));
  win::PumpPendingMessages();
  EXPECT_TRUE(closeIds_.empty());
  ASSERT_FALSE(posted_.empty());
  EXPECT_EQ(posted_.back().first, WM_REFRESH_ACCOUNT_AFTER_TRADE) << "posted whichever button closed the box";

  posted_.clear();
  boxAnswer_ = 1;
  driver_.Click(pane_.FindChildByName("bt_close_all"));
  win::PumpPendingMessages();
  EXPECT_EQ(closeIds_, (std::vector<int64_t>{gold, euro})) << "the closed market's position is skipped";
  EXPECT_EQ(posted_.back().first, WM_REFRESH_ACCOUNT_AFTER_TRADE);

  // A row's close button: one 3120 that asks the trader first; the closed market's row refuses.
  closeIds_.clear();
  // The buttons live in a list of their own with the same row order as the body: index 1 is the
  // euro position, index 2 bitcoin.
  auto* ops = pane_.FindChildByName2<kit::SMCListView>("lv_op");
  pane_.UpdateLayout();
  kit::SWindow* closeBtc = ops->GetItemPanel(2)->FindChildByName("btn_del");
  EXPECT_TRUE(closeBtc->IsDisabled()) << "a closed market disables the row's buttons";
  EXPECT_FALSE(closeBtc->GetToolTipText().empty());
  ops->GetItemPanel(1)->FindChildByName("btn_del")->FireCommand();
  win::PumpPendingMessages();
  EXPECT_EQ(closeIds_, (std::vector<int64_t>{euro}));
  (void)btc;
}

// What a right click on a row of a list does: the menu it opens (or not) and the command chosen.
// Answers the menu with command (0: dismiss) and reports whether one was shown.
bool ChooseFromRowMenu(kit::TestDriver& driver, kit::SWindow* row, int command) {
  bool shown = false;
  // Queued input first: the right click has opened the menu (or not) by then.
  driver.RunWhenIdle([&] {
    kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
    // Set from inside the queued answer. It stays false when the right click opened no menu, and
    // then nothing is chosen either.
    shown = popup != nullptr;
    if (!popup) return;
    if (command) driver.Click(popup->FindChildByID(command));
    else kit::SMenu::EndMenu();
  });
  // Near the row's left end: a wide row's middle can lie under the button column drawn over it.
  kit::SHostWnd* host = row->GetHostWnd();
  // Brings the layout up to date, so that the rectangle read next is where the row really is.
  host->UpdateLayout();
  const kit::CRect rc = row->GetWindowRect();
  kit::CPoint pt(rc.left + 40, (rc.top + rc.bottom) / 2);
  if (kit::ISwndContainer* con = row->GetContainer()) pt = con->ContainerToHost(pt);
  // The answer was queued before this click, so a menu that opens finds its choice already
  // waiting. The queued lambda refers to locals of this function, so it has to have run before the
  // return, which is what pumping until idle is for.
  driver.RightClickAt(*host, pt);
  driver.PumpUntilIdle();
  return shown;
}

TEST_F(PositionList, ARowMenuEditsOrClosesTheRowItWasOpenedOn) {
  const int64_t gold = OpenPosition("XAUUSD", 1);
  const int64_t euro = OpenPosition("EURUSD", 2);
  OpenPosition("BTCUSD", 1);
  ReloadHoldings();
  std::vector<int64_t> edited;
  // The answer 1 stands for a changed position, which the pane confirms with a tip. The pending
  // orders' test answers 2, for an edit that changed nothing.
  HoldingsShell::Get().editPosition = [&](int64_t id) {
    edited.push_back(id);
    return 1;
  };
  ASSERT_NE(driver_.Open(pane_), nullptr);
  // The closed span runs from 0 to 2^40, about 1.1 * 10^12. Close times are in seconds, so the
  // present moment lies well inside it.
  CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD")->closeTimes = {{0, INT64_C(1) << 40}};
  pane_.Reload();
  pane_.UpdateLayout();
  auto row = [&](const char* list, int index) -> kit::SWindow* {
    return pane_.FindChildByName2<kit::SMCListView>(list)->GetItemPanel(index);
  };
  // Command 100 edits and 101 closes. The cases without a menu still name 101, so a menu that
  // opened by mistake would close a position and show up in closed.
  struct Case {
    const char* name;
    const char* list;
    int row;
    int command;
    bool menu;
    std::vector<int64_t> closed, edited;
  };
  const Case cases[] = {
      {"close from the menu", "lv_position", 1, 101, true, {euro}, {}},
      {"edit from the menu", "lv_position", 0, 100, true, {}, {gold}},
      {"dismissed", "lv_position", 0, 0, true, {}, {}},
      {"the symbol column has no menu", "lv_symbol", 0, 101, false, {}, {}},
      {"the button column has no menu", "lv_op", 1, 101, false, {}, {}},
      {"a closed market has no menu", "lv_position", 2, 101, false, {}, {}},
  };
  for (const Case& c : cases) {
    // All three records start empty for each case, since the cases run on the same open pane and
    // would add up otherwise.
    closeIds_.clear();
    edited.clear();
    tips_.clear();
    EXPECT_EQ(ChooseFromRowMenu(driver_, row(c.list, c.row), c.command), c.menu) << c.name;
    EXPECT_EQ(closeIds_, c.closed) << c.name;
    EXPECT_EQ(edited, c.edited) << c.name;
    EXPECT_EQ(tips_.size(), c.edited.size()) << c.name << ": a changed position is confirmed";
  }
}

TEST_F(PositionList, AHoveredRowShowsAcrossTheThreeColumns) {
  OpenPosition("XAUUSD", 1);
  OpenPosition("EURUSD", 2);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  pane_.UpdateLayout();
  auto panel = [&](const char* list, int row) {
    return pane_.FindChildByName2<kit::SMCListView>(list)->GetItemPanel(row);
  };
  // A holding is drawn as one panel in each of three lists, so hovering one must mark the other
  // two. The mouse enters through the body first and the symbol column later, which tests the link
  // from both sides.
  driver_.MoveTo(panel("lv_position", 1));
  for (const char* list : {"lv_symbol", "lv_position", "lv_op"}) {
    EXPECT_TRUE(panel(list, 1)->GetState() & kit::WndState_Hover) << list;
    EXPECT_FALSE(panel(list, 0)->GetState() & kit::WndState_Hover) << list;
  }
  driver_.MoveTo(panel("lv_symbol", 0));
  for (const char* list : {"lv_symbol", "lv_position", "lv_op"}) {
    EXPECT_TRUE(panel(list, 0)->GetState() & kit::WndState_Hover) << list;
    EXPECT_FALSE(panel(list, 1)->GetState() & kit::WndState_Hover) << list << ": the row left keeps its hover";
  }
}

TEST_F(PositionList, TheBarUnderTheBodyScrollsOnlyTheBodySideways) {
  OpenPosition("XAUUSD", 1);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  driver_.PumpUntilIdle();
  auto* body = pane_.FindChildByName2<kit::SMCListView>("lv_position");
  auto* bar = pane_.FindChildByName2<kit::SScrollBar>("scroll_h");
  ASSERT_NE(bar, nullptr);
  // The argument false picks the horizontal direction, here and in the scroll calls below.
  const kit::ScrollInfo& range = body->GetScrollInfo(false);
  ASSERT_TRUE(range.Needed()) << "the columns are wider than the pane";
  EXPECT_FALSE(body->HasScrollBar(false)) << "the body's own bar would duplicate the pane's";
  EXPECT_EQ(bar->GetScrollInfo().nMax, range.max);
  EXPECT_EQ(static_cast<int>(bar->GetScrollInfo().nPage), range.page);

  bar->SetScrollPos(200, true);  // as a drag of the bar ends
  EXPECT_EQ(body->GetScrollPos(false), 200);
  // The symbol and button columns must stay in place, or the trader would lose sight of which row
  // is which.
  EXPECT_EQ(pane_.FindChildByName2<kit::SMCListView>("lv_symbol")->GetScrollPos(false), 0);
  EXPECT_EQ(pane_.FindChildByName2<kit::SMCListView>("lv_op")->GetScrollPos(false), 0);
}

// In the black theme nothing of the list may stay in the light default colours: the column
// header, a row under the mouse and the bar under the body all take the theme's.
TEST_F(PositionList, InTheBlackThemeTheHeaderRowsAndBarAreDark) {
  kit::SApplication& app = kit::SApplication::Get();
  // The theme is switched before the pane opens, so the pane is built with the black colours from
  // the start.
  ASSERT_TRUE(app.SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black"));
  OpenPosition("XAUUSD", 1);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(pane_), nullptr);
  pane_.UpdateLayout();
  auto* body = pane_.FindChildByName2<kit::SMCListView>("lv_position");
  auto* bar = pane_.FindChildByName2<kit::SScrollBar>("scroll_h");
  ASSERT_TRUE(body && bar && body->GetItemPanel(0));
  driver_.MoveTo(body->GetItemPanel(0));
  pane_.PaintAll();
  const gfx::Surface& screen = pane_.GetBackBuffer()->Surface();
  // The mask drops the top byte, so only red, green and blue are compared.
  auto pixel = [&](kit::CPoint pt) { return screen.GetPixel(pt.x, pt.y) & 0xFFFFFF; };
  auto color = [&](const char* name) { return *app.GetNamedColor(name) & 0xFFFFFF; };

  const kit::CRect header = body->GetHeaderCtrl()->GetWindowRect();
  // The header's left edge: clear of captions and of the dividers between them.
  EXPECT_EQ(pixel({header.left + 2, header.top + 2}), color("panel_alt")) << "header background";
  const kit::CRect row = body->GetItemPanel(0)->GetWindowRect();
  // The row's lower left corner, away from the text in its cells.
  EXPECT_EQ(pixel({row.left + 2, row.bottom - 2}), color("panel_hover")) << "row under the mouse";
  const kit::CRect track = bar->GetWindowRect();
  EXPECT_EQ(pixel({track.right - 2, track.top + 1}), color("scroll_rail")) << "the bar's rail";
  // The body has not been scrolled, so the thumb lies at the left end of the rail: eight pixels in
  // hits the thumb, and the check above takes the bare rail at the right end.
  EXPECT_EQ(pixel({track.left + 8, track.CenterPoint().y}), color("scroll_thumb")) << "the bar's thumb";
}

// Holds both panes on one broker, so that a test can watch an order leave one list and appear in
// the other.
class PendingOrders : public HoldingsEnv {
 protected:
  void SetUp() override {
    HoldingsEnv::SetUp();
    CPositionDataMgr::Instance().Clear();
    CEntrustDataMgr::Instance().Clear();
  }
  // Places an order for one unit with the first volume option of the code. The offset is in points
  // from the side the order would open at, the ask for a buy and the bid for a sell; -100000 on
  // EURUSD is 1.00000 below the ask. Returns 0 when the code has no volume option.
  int64_t PlaceNearMarket(const std::string& code, int type, int64_t offsetPoints) {
    int64_t id = 0;
    broker_->WithState([&](broker::Market& market, broker::Book& book) {
      for (const broker::Spec& spec : book.Specs()) {
        if (spec.code != code) continue;
        const broker::Quote& q = *market.GetQuote(code);
        broker::TradeResult r = book.PlaceOrder(spec.id, type, 1, (type == 1 ? q.ask : q.bid) + offsetPoints, 0, 0, 0);
        EXPECT_TRUE(r.ok) << r.errorInfo;
        id = r.id;
        break;
      }
    });
    return id;
  }
  kit::TestDriver driver_;
  XEntrustWnd orders_;
  XPositionWnd positions_;
};

TEST_F(PendingOrders, AnOrderFilledByTheMarketMovesToThePositions) {
  // Far enough below the market to stay pending for the whole test, while the next order is placed
  // right at the ask and waits for a tick to fill it.
  const int64_t far = PlaceNearMarket("EURUSD", 1, -100000);
  const int64_t near = PlaceNearMarket("EURUSD", 1, 0);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(orders_), nullptr);
  ASSERT_NE(driver_.Open(positions_), nullptr);
  ASSERT_EQ(orders_.Rows().size(), 2u);
  EXPECT_TRUE(positions_.Rows().empty());

  bool filled = false;
  // Runs the market tick by tick, at most 200 times, until the nearer order is no longer pending.
  for (int i = 0; i < 200 && !filled; ++i) {
    broker_->Step(1);
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      // Starts as true and is cleared by finding the order still listed, so an empty order list
      // counts as filled too.
      filled = true;
      for (const broker::PendingOrder& o : book.Orders()) filled = filled && o.id != near;
    });
  }
  ASSERT_TRUE(filled) << "the market reached the order's price";
  // One reload refills both stores, but the panes listen to different messages, so each is told
  // separately.
  ReloadHoldings();
  orders_.SendMessageToSelf(WM_ENTRUSTS_CHANGED);
  positions_.SendMessageToSelf(WM_POSITIONS_CHANGED);
  ASSERT_EQ(orders_.Rows().size(), 1u);
  EXPECT_EQ(orders_.Rows()[0]->orderId, far);
  ASSERT_EQ(positions_.Rows().size(), 1u);
  EXPECT_EQ(positions_.Rows()[0]->code, "EURUSD");
}

TEST_F(PendingOrders, ACancelWhoseReplyIsLostIsCheckedAgainstTheReloadedOrders) {
  const int64_t id = PlaceNearMarket("GBPUSD", 1, -50000);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(orders_), nullptr);
  broker::Misbehaviour lose;
  // The broker carries out the delete and drops its reply, so the pane cannot tell whether the
  // order is gone.
  lose.loseReplyPath = "/api/trade/entrust/delete";
  broker_->SetMisbehaviour(lose);

  auto* ops = orders_.FindChildByName2<kit::SMCListView>("lv_op");
  orders_.UpdateLayout();
  ops->GetItemPanel(0)->FindChildByName("btn_del")->FireCommand();
  // The request runs while messages are pumped. The cancel then counts as unknown, neither done
  // nor failed.
  ASSERT_TRUE(PumpUntil([&] { return orders_.UnknownOutcomes() == 1; }));
  EXPECT_TRUE(tips_.empty() && boxes_.size() == 1) << "only the confirmation so far: no failure is reported";
  EXPECT_NE(std::find(posted_.begin(), posted_.end(), std::make_pair(WM_ENTRUSTS_CHANGED, win::WPARAM(0))),
            posted_.end())
      << "the pane asks for the pending orders again";

  // The main window reloads: the order is gone, so the cancel was carried out.
  broker_->SetMisbehaviour({});
  ReloadHoldings();
  orders_.SendMessageToSelf(WM_ENTRUSTS_CHANGED);
  // The id is missing from the reloaded orders, which settles the cancel as carried out. The
  // success tip comes now, and no error was shown before it.
  EXPECT_EQ(orders_.UnknownOutcomes(), 0u);
  ASSERT_EQ(tips_.size(), 1u);
  EXPECT_EQ(boxes_.size(), 1u) << "no error box";
  EXPECT_TRUE(orders_.Rows().empty());
  EXPECT_FALSE(CEntrustDataMgr::Instance().Find(id));
}


// Two units of gold bought at the ask, once at the market and once as an order at that same
// price: the order shows, per lot and in all, the margin the position holds, and its history
// record keeps it.
TEST_F(PendingOrders, AnOrderAndItsHistoryShowTheMarginItWillHold) {
  int64_t orderId = 0, positionId = 0;
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "XAUUSD") continue;
      positionId = book.Open(spec.id, 1, 2, 0, 0, 0).id;
      // Placed in the same WithState call as the position, with no tick in between, so both stand
      // at the same ask and their margins must agree to the last digit.
      orderId = book.PlaceOrder(spec.id, 1, 2, market.GetQuote("XAUUSD")->ask, 0, 0, 0).id;
      break;
    }
  });
  ReloadHoldings();
  PositionPtr position = CPositionDataMgr::Instance().Find(positionId);
  EntrustPtr order = CEntrustDataMgr::Instance().Find(orderId);
  ASSERT_TRUE(position && order);
  // Two zero margins would pass the comparisons that follow, so the value itself is checked first.
  EXPECT_NE(std::stod(order->unitPrice), 0) << "the order's margin per lot";
  EXPECT_EQ(order->unitPrice, position->unitPrice);
  EXPECT_EQ(order->buyMoney, position->buyMoney);

  ASSERT_NE(driver_.Open(orders_), nullptr);
  orders_.UpdateLayout();
  kit::SItemPanel* row = orders_.FindChildByName2<kit::SMCListView>("lv_entrust")->GetItemPanel(0);
  ASSERT_NE(row, nullptr);
  // The cell named unitWeight shows the margin per lot, which the record keeps in unitPrice;
  // buyMoney is the margin of both units together.
  EXPECT_EQ(row->FindChildByName("unitWeight")->GetWindowText(true), kit::Utf8ToW(position->unitPrice) + L" USD/lot");
  EXPECT_EQ(row->FindChildByName("buyMoney")->GetWindowText(true), L"$" + kit::Utf8ToW(position->buyMoney));

  // Cancelling moves the order into the history, where its record must still carry the margin.
  broker_->WithState([&](broker::Market&, broker::Book& book) { book.CancelOrder(orderId); });
  XEntrustHistoryWnd history;
  ASSERT_NE(driver_.Open(history), nullptr);
  // The history window loads its records on this message. They arrive later, hence the pumping
  // below.
  history.SendMessageToSelf(WM_LOGIN_CHANGED);
  ASSERT_TRUE(PumpUntil([&] { return history.Records().KeyCount() == 1; }));
  EXPECT_EQ(history.Records().At(0)->unitPrice, position->unitPrice);
  EXPECT_EQ(history.Records().At(0)->buyMoney, position->buyMoney);
}

TEST_F(PendingOrders, ARowMenuEditsOrCancelsItsOrder) {
  const int64_t first = PlaceNearMarket("GBPUSD", 1, -50000);
  const int64_t second = PlaceNearMarket("GBPUSD", 1, -60000);
  ReloadHoldings();
  std::vector<int64_t> edited;
  // The answer 2 means the edit changed nothing, so no tip may follow.
  HoldingsShell::Get().editOrder = [&](int64_t id) {
    edited.push_back(id);
    return 2;
  };
  ASSERT_NE(driver_.Open(orders_), nullptr);
  orders_.UpdateLayout();
  auto* body = orders_.FindChildByName2<kit::SMCListView>("lv_entrust");
  EXPECT_TRUE(ChooseFromRowMenu(driver_, body->GetItemPanel(0), 100));
  EXPECT_EQ(edited, std::vector<int64_t>{first});
  EXPECT_TRUE(tips_.empty()) << "an edit that changed nothing is not confirmed";

  boxAnswer_ = 1;
  EXPECT_TRUE(ChooseFromRowMenu(driver_, body->GetItemPanel(1), 101));
  ASSERT_EQ(boxes_.size(), 1u) << "the cancel is confirmed first";
  // The cancel goes to the broker and comes back while messages are pumped; the tip marks its
  // completion, and the broker's orders are read after that.
  ASSERT_TRUE(PumpUntil([&] { return !tips_.empty(); }));
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    ASSERT_EQ(book.Orders().size(), 1u);
    EXPECT_EQ(book.Orders()[0].id, first) << "the order the menu was opened on was cancelled";
  });
  (void)second;
}

// The boxes that close or cancel every listed row say their action in the caption and ask the
// question once, in every language: the question stood as both.
TEST_F(PendingOrders, TheCloseAllAndCancelAllBoxesAskTheirQuestionOnce) {
  // The language belongs to the application, not to this test. A destructor puts English back even
  // when an ASSERT leaves the test early.
  struct English {
    ~English() { kit::SApplication::Get().SetLanguage("en"); }
  } restore;
  OpenPosition("EURUSD", 1);
  PlaceNearMarket("EURUSD", 1, -100000);
  ReloadHoldings();
  ASSERT_NE(driver_.Open(orders_), nullptr);
  ASSERT_NE(driver_.Open(positions_), nullptr);
  ASSERT_EQ(positions_.Rows().size(), 1u);
  ASSERT_EQ(orders_.Rows().size(), 1u);
  std::vector<std::pair<std::wstring, std::wstring>> shown;  // caption, title
  // Takes the place of the usual message box to record caption and title. The answer 2 declines,
  // so both panes keep their row and can ask again in the next language.
  HoldingsShell::Get().messageBox = [&](const std::wstring& caption, const std::wstring& title, const std::wstring&,
                                        const std::string&, int) {
    shown.emplace_back(caption, title);
    return 2;  // the trader thinks again
  };
  const struct {
    const char* language;
    const wchar_t* closeCaption;
    const wchar_t* closeQuestion;
    const wchar_t* cancelCaption;
    const wchar_t* cancelQuestion;
  } cases[] = {
      {"en-US", L"Close all", L"Close all listed positions?", L"Cancel all", L"Cancel all listed pending orders?"},
      {"de-DE", L"Alle schließen", L"Alle aufgeführten Positionen schließen?", L"Alle löschen",
       L"Alle aufgeführten Pending Orders stornieren?"},
      {"es-ES", L"Cerrar todo", L"¿Cerrar todas las posiciones de la lista?", L"Cancelar todo",
       L"¿Cancelar todas las órdenes pendientes de la lista?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    shown.clear();
    // Positions are asked about first, so shown[0] belongs to them and shown[1] to the pending
    // orders.
    driver_.Click(positions_.FindChildByName("bt_close_all"));
    driver_.Click(orders_.FindChildByName("bt_close_all"));
    win::PumpPendingMessages();
    ASSERT_EQ(shown.size(), 2u) << "each asks before it acts";
    // Compared as UTF-8 so that a failure prints letters such as ß and ó legibly.
    EXPECT_EQ(kit::WToUtf8(shown[0].first), kit::WToUtf8(c.closeCaption));
    EXPECT_EQ(kit::WToUtf8(shown[0].second), kit::WToUtf8(c.closeQuestion));
    EXPECT_EQ(kit::WToUtf8(shown[1].first), kit::WToUtf8(c.cancelCaption));
    EXPECT_EQ(kit::WToUtf8(shown[1].second), kit::WToUtf8(c.cancelQuestion));
  }
  EXPECT_TRUE(closeIds_.empty()) << "a box the trader cancelled closed a position";
}

}  // namespace
}  // namespace holdingstest
