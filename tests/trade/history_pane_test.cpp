// The history panes against the stand-in: pages of 30 newest first, load-more, filters, a reply
// for filters the trader has since changed, and finished pending orders with their statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/AppMessages.h"
#include "base/StrUtil.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "tests/trade/HoldingsWindowEnv.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/HoldingTexts.h"
#include "trade/XEntrustHistoryWnd.h"
#include "trade/XPositionHistoryWnd.h"

namespace holdingstest {
namespace {

class PositionHistory : public HoldingsEnv {
 protected:
  void OpenPane() {
    ASSERT_NE(driver_.Open(pane_), nullptr);
    // The button is disabled while a page is asked.
    ASSERT_TRUE(PumpUntil([&] { return !pane_.FindChildByName("bt_load_more")->IsDisabled(); }));
  }
  // Looks only at the records loaded so far: with 65 closed positions and one page loaded it sees
  // 30 of them.
  int Count(const std::function<bool(const PositionHistoryModel&)>& pred) const {
    int n = 0;
    for (int i = 0; i < pane_.Records().KeyCount(); ++i) n += pred(*pane_.Records().At(i)) ? 1 : 0;
    return n;
  }
  kit::SComboBox* Combo(const char* name) { return pane_.FindChildByName2<kit::SComboBox>(name); }

  kit::TestDriver driver_;
  XPositionHistoryWnd pane_;
};

// 65 positions make pages of 30, 30 and 5, so the test meets a full page, a second full page and a
// short last one.
TEST_F(PositionHistory, PagesInNewestFirstAndLoadMoreAdvancesOnlyWithItsReply) {
  std::vector<int64_t> ids;
  // Ids are kept in the order of opening, so ids.back() is the newest. Codes and directions are
  // mixed, as no filter is set here.
  for (int i = 0; i < 65; ++i) ids.push_back(OpenPosition(i % 3 ? "EURUSD" : "XAUUSD", i % 2 ? 1 : 2, true));
  OpenPane();
  const auto& records = pane_.Records();
  EXPECT_EQ(records.KeyCount(), 30);
  EXPECT_EQ(records.TotalPage(), 3u);
  // 30 records and one more row, which the load-more button covers once the list is scrolled to
  // its end.
  EXPECT_EQ(records.RowCount(), 31) << "a row stands for the pages not loaded";
  EXPECT_EQ(records.At(0)->orderId, ids.back()) << "newest first";
  auto* list = pane_.FindChildByName2<kit::SMCListView>("lv_his");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 31);

  // A failed page keeps the page where it was: the same page is asked again.
  kit::SWindow* more = pane_.FindChildByName("bt_load_more");
  // A distance far past the end of the list, to bring the last row into view.
  driver_.Scroll(list, 100000);
  ASSERT_TRUE(more->IsVisible()) << "the button covers the row under the last record";
  broker::Misbehaviour fail;
  fail.httpStatus = 500;
  broker_->SetMisbehaviour(fail);
  driver_.Click(more);
  // The button is disabled while a page is asked, so its coming back tells that the failed request
  // is over. The record count can't serve as the signal, since it must stay at 30.
  ASSERT_TRUE(PumpUntil([&] { return !more->IsDisabled(); }));
  EXPECT_TRUE(more->IsVisible()) << "after a failure the button stays for another try";
  EXPECT_EQ(records.CurrentPage(), 1u) << "the failed page is not counted as loaded";
  EXPECT_EQ(records.KeyCount(), 30);

  // A default Misbehaviour ends the failures. The same click must now bring page 2: had the
  // failure advanced the page, the pane would skip 30 records.
  broker_->SetMisbehaviour({});
  driver_.Click(more);
  ASSERT_TRUE(PumpUntil([&] { return records.KeyCount() == 60; }));
  EXPECT_EQ(records.CurrentPage(), 2u);
  // The list now holds 60 records, so its end has moved and must be scrolled to again before the
  // button can be clicked.
  driver_.Scroll(list, 100000);
  ASSERT_TRUE(more->IsVisible());
  driver_.Click(more);
  ASSERT_TRUE(PumpUntil([&] { return records.KeyCount() == 65; }));
  EXPECT_FALSE(records.HasMore());
  // Strictly falling ids over all 65 records also show that no record came twice where two pages
  // meet.
  for (int i = 1; i < records.KeyCount(); ++i) ASSERT_GT(records.At(i - 1)->orderId, records.At(i)->orderId);
  EXPECT_FALSE(more->IsVisible()) << "no pages remain";
}

// Two filters are changed in quick succession, and the reply to the first is handed over only
// after the second is set. Only the reply that fits both filters may fill the list.
TEST_F(PositionHistory, AReplyForAnEarlierFilterIsDropped) {
  // Gives XAUUSD buys at i = 0 and 2 and a sell at i = 4, EURUSD a buy at 1 and sells at 3 and 5.
  // The symbol filter alone would thus list three records, both filters together one.
  for (int i = 0; i < 6; ++i) OpenPosition(i % 2 ? "EURUSD" : "XAUUSD", i < 3 ? 1 : 2, true);
  OpenPane();
  ASSERT_EQ(pane_.Records().KeyCount(), 6);

  // The trader picks a symbol; its reply is slow and is still on its way when the trader also
  // picks a direction.
  kit::SComboBox* symbols = Combo("cb_symbol");
  int gold = -1;
  for (int i = 0; i < symbols->GetCount(); ++i)
    if (symbols->GetLBText(i) == L"XAUUSD") gold = i;
  // Entry 0 stands for all symbols and -1 means not found, so a usable index is above 0.
  ASSERT_GT(gold, 0);
  // While this is set the main window takes reply messages without processing them.
  // WaitForQueuedReply only peeks, so the reply to the symbol filter stays in the queue; the flag
  // must be cleared before the next pump, or that message would be used up with nothing done.
  holdReplies_ = true;
  symbols->SetCurSel(gold);
  ASSERT_TRUE(WaitForQueuedReply());
  holdReplies_ = false;
  Combo("cb_dir")->SetCurSel(2);  // sells only
  EXPECT_EQ(pane_.FilterCode(), "XAUUSD");
  EXPECT_EQ(pane_.FilterDirection(), 2);
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().TotalPage() > 0; }));
  // Handles whatever is still queued, so that a reply which wrongly changes the list does so
  // before the counts are checked.
  win::PumpPendingMessages();

  // XAUUSD sells: the positions 4 (i = 4) only; the slow reply held all three XAUUSD ones.
  EXPECT_EQ(pane_.Records().KeyCount(), 1);
  EXPECT_EQ(Count([](const PositionHistoryModel& r) { return r.productName == "XAUUSD" && r.type == "2"; }), 1);
}

// Selecting a row must tell the main window by a posted message and the other windows by a
// broadcast, both carrying the id of the row's instrument in the catalogue.
TEST_F(PositionHistory, ChoosingARowSelectsItsInstrument) {
  OpenPosition("GBPUSD", 1, true);
  OpenPane();
  // Messages posted while the pane opened must not be taken for the one the selection causes.
  posted_.clear();
  pane_.FindChildByName2<kit::SMCListView>("lv_his")->SetSel(0, true);
  IGoods* gbp = CGoodsManagerNew::GetInstance().FindGoodsA("GBPUSD");
  ASSERT_NE(gbp, nullptr);
  // The posted message is recorded only when the main window handles it, so the queue is pumped
  // before posted_ is searched. Broadcasts are recorded directly in the call.
  win::PumpPendingMessages();
  EXPECT_NE(std::find(posted_.begin(), posted_.end(), std::make_pair(WM_SELECT_SYMBOL, (win::WPARAM)gbp->GetId())),
            posted_.end());
  EXPECT_NE(std::find(broadcast_.begin(), broadcast_.end(),
                      std::make_pair(WM_SELECT_SYMBOL, (win::WPARAM)gbp->GetId())),
            broadcast_.end());
}

// The header's layout is a user setting in JSON, with one object per column: "o" is the place the
// column takes and "x" its width. The pane reads it again on WM_POSITION_HISTORY_HEADER_CHANGED,
// which is sent, not posted, so the header can be checked on the next line.
TEST_F(PositionHistory, TheStoredColumnLayoutComesBackAndABrokenOneIsIgnored) {
  OpenPane();
  auto* header = pane_.FindChildByName2<kit::SMCListView>("lv_his")->GetHeaderCtrl();
  const std::vector<int> original = header->GetOrder();
  // A corrupt setting: two items claim the first place.
  CUserDataMgr::GetInstance().SetUserValue("PositionHistoryHeader", R"([{"o":0,"x":50},{"o":0,"x":60}])");
  pane_.SendMessageToSelf(WM_POSITION_HISTORY_HEADER_CHANGED);
  EXPECT_EQ(header->GetOrder(), original) << "a damaged layout leaves the header as it was";
  // The places 1 and 0 are valid by themselves and would swap the columns. An unchanged order
  // therefore shows that the bad width made the pane refuse the layout as a whole.
  CUserDataMgr::GetInstance().SetUserValue("PositionHistoryHeader", R"([{"o":1,"x":-5},{"o":0,"x":60}])");
  pane_.SendMessageToSelf(WM_POSITION_HISTORY_HEADER_CHANGED);
  EXPECT_EQ(header->GetOrder(), original) << "negative widths are refused";

  // A good one: the first two columns swapped, widths applied.
  CUserDataMgr::GetInstance().SetUserValue("PositionHistoryHeader", R"([{"o":1,"x":50,"t":"3_200"},{"o":0,"x":60}])");
  pane_.SendMessageToSelf(WM_POSITION_HISTORY_HEADER_CHANGED);
  // The setting names two columns only; those after them are expected to keep their places.
  std::vector<int> swapped = original;
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(header->GetOrder(), swapped);
  kit::SHDITEM item;
  item.mask = kit::SHDI_WIDTH;
  // Index 0 means the first column by its own number, not the one now shown first: its width is
  // 50, from the first object, though it stands in the second place.
  header->GetItem(0, &item);
  EXPECT_EQ(item.cx, 50);
}

// Whatever filter the trader chose before, choosing "all" again lists every closed position.
TEST_F(PositionHistory, EveryFilterChoiceBackToAllListsEveryClosedPosition) {
  // Four closed positions: two EURUSD buys, one XAUUSD buy and one GBPUSD sell. The numbers
  // expected in the cases below follow from these.
  for (const char* code : {"EURUSD", "XAUUSD", "EURUSD"}) OpenPosition(code, 1, true);
  OpenPosition("GBPUSD", 2, true);
  OpenPane();
  ASSERT_EQ(pane_.Records().KeyCount(), 4);
  kit::SComboBox* symbols = Combo("cb_symbol");
  // The index of the entry with this text, or -1 when the list has none.
  auto entry = [&](const wchar_t* name) {
    for (int i = 0; i < symbols->GetCount(); ++i)
      if (symbols->GetLBText(i) == name) return i;
    return -1;
  };
  struct Case {
    const char* name;
    const char* combo;
    int choice;  // -1: the entry of `symbol`
    const wchar_t* symbol;
    int shown;
  };
  // The cases run in this order on one pane, each starting from the filters the one before left.
  // Each narrowing choice is followed by a return to all, so only one filter is in force at a
  // time.
  const Case cases[] = {
      {"one symbol", "cb_symbol", -1, L"XAUUSD", 1},   {"all symbols again", "cb_symbol", 0, nullptr, 4},
      {"a symbol without any", "cb_symbol", -1, L"BTCUSD", 0}, {"all symbols again", "cb_symbol", 0, nullptr, 4},
      {"sells", "cb_dir", 2, nullptr, 1},              {"both directions again", "cb_dir", 0, nullptr, 4},
  };
  for (const Case& c : cases) {
    const int choice = c.choice >= 0 ? c.choice : entry(c.symbol);
    ASSERT_GE(choice, 0) << c.name;
    Combo(c.combo)->SetCurSel(choice);
    // The button is enabled again once the reply has come, also when it holds no record. Waiting
    // for a count instead would end a wrong result only at the time limit.
    ASSERT_TRUE(PumpUntil([&] { return !pane_.FindChildByName("bt_load_more")->IsDisabled(); })) << c.name;
    win::PumpPendingMessages();
    EXPECT_EQ(pane_.Records().KeyCount(), c.shown) << c.name;
    // All matches fit on one page, so there is no extra row for pages not loaded and the rows
    // equal the records.
    EXPECT_EQ(pane_.FindChildByName2<kit::SMCListView>("lv_his")->GetCount(), c.shown) << c.name;
  }
}

// A copied position's record names the copied order by its whole 64-bit id: the list reads it,
// with the copy mark after its symbol, beside the others.
TEST_F(PositionHistory, ACopiedPositionIsListedWithTheOthers) {
  const int64_t copyOrder = 9000000001LL;  // beyond 32 bits, as the broker's copy orders are
  int64_t copied = 0;
  OpenPosition("EURUSD", 1, true);
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    // The loop has no break; the test of `copied` keeps it from opening a second position. The
    // copied order's id is the last argument of Open.
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "XAUUSD" && !copied) copied = book.Open(spec.id, broker::kBuy, 1, 0, 0, copyOrder).id;
    book.Close(copied);
  });
  OpenPosition("GBPUSD", 2, true);
  OpenPane();
  ASSERT_EQ(pane_.Records().KeyCount(), 3) << "one unreadable record leaves the whole list empty";
  EXPECT_EQ(Count([&](const PositionHistoryModel& r) { return r.orderId == copied && r.copyId == copyOrder; }), 1);
  auto* list = pane_.FindChildByName2<kit::SMCListView>("lv_his");
  // The row panels are laid out first, since their marks and rectangles are read below.
  pane_.UpdateLayout();
  for (int row = 0; row < 3; ++row) {
    kit::SItemPanel* panel = list->GetItemPanel(row);
    ASSERT_NE(panel, nullptr);
    // The copied position was opened second of three, so with the newest first its mark belongs on
    // row 1 and on no other.
    EXPECT_EQ(panel->FindChildByName("img_copy_status")->IsVisible(), pane_.Records().At(row)->orderId == copied)
        << "row " << row;
  }

  // Where the symbols' letters are drawn: none under the mark.
  std::vector<std::pair<std::wstring, kit::CRect>> inks;
  // The observer is told the box given to a text, which may be wider than its letters. The
  // rectangle kept here starts at the box's left edge and is as wide as the text measures in its
  // font: a box from 10 to 110 with a text 45 wide gives 10 to 55.
  kit::SetTextDrawObserver([&](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                               const kit::CRect&, uint32_t, const kit::FontDesc& font) {
    if (text == L"XAUUSD" || text == L"EURUSD" || text == L"GBPUSD")
      inks.emplace_back(text, kit::CRect(box.left, box.top, box.left + target.MeasureText(text, font).cx, box.bottom));
  });
  // The picture is thrown away; saving it makes the pane paint, which calls the observer.
  kit::TestDriver::SavePng(pane_, "/dev/null");
  // The observer refers to the local `inks`, so it must be removed before the test ends, or a
  // later paint would write to a vector that is gone.
  kit::SetTextDrawObserver(nullptr);
  EXPECT_EQ(inks.size(), 3u) << "each row draws its symbol once";
  for (int row = 0; row < 3; ++row) {
    kit::SWindow* mark = list->GetItemPanel(row)->FindChildByName("img_copy_status");
    if (!mark->IsVisible()) continue;
    for (const auto& [text, ink] : inks) {
      kit::CRect both;
      EXPECT_TRUE(both.IntersectRect(ink, mark->GetWindowRect()).IsRectEmpty())
          << "the copy mark lies over the letters of " << kit::WToUtf8(text);
    }
  }
}

// A position that closes while the list is shown joins it as soon as the holdings tell it is
// gone, wherever its id puts it: one opened before the newest shown is no "newer" record.
TEST_F(PositionHistory, APositionClosedWhileTheListIsShownJoinsIt) {
  // The least distance allowed for a stop, used for both stops below so that a small move of the
  // market either way closes the position.
  int minStop = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "XAUUSD") minStop = spec.minStopPoints;
  });
  // Both positions stay open and are older than the GBPUSD one, the only record shown at first.
  // When they close, their records belong below it, so a pane that looked only for ids above its
  // newest would miss them.
  const int64_t early = OpenPosition("EURUSD", 1);
  const int64_t stopped = OpenPosition("XAUUSD", 2, false, minStop, minStop);
  OpenPosition("GBPUSD", 1, true);
  // Puts the two open positions into the store, so that a later reload can tell that one has gone.
  ReloadHoldings();
  OpenPane();
  ASSERT_EQ(pane_.Records().KeyCount(), 1);
  struct Case {
    const char* how;
    int64_t id;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"closed by the trader elsewhere", early,
       [&] { broker_->WithState([&](broker::Market&, broker::Book& book) { book.Close(early); }); }},
      {"closed by its stops as the market moves", stopped,
       [&] {
         bool open = true;
         // Moves the market step by step until the position is no longer the last open one. The
         // bound of 20000 steps ends the loop if the stops are never met; the ASSERT after it
         // leaves only this lambda, and the checks in the case loop still run.
         for (int i = 0; i < 20000 && open; ++i) {
           broker_->Step();
           broker_->WithState([&](broker::Market&, broker::Book& book) { open = !book.Positions().empty() &&
                                                                         book.Positions().back().id == stopped; });
         }
         ASSERT_FALSE(open) << "the market never reached the stops";
       }},
  };
  int shown = 1;
  for (const Case& c : cases) {
    c.close();
    // What the main window does after each reload of the holdings.
    ReloadHoldings();
    // Sent only after the store is up to date.
    pane_.SendMessageToSelf(WM_POSITIONS_CHANGED);
    ++shown;
    EXPECT_TRUE(PumpUntil([&] { return pane_.Records().KeyCount() == shown; })) << c.how;
    EXPECT_EQ(Count([&](const PositionHistoryModel& r) { return r.orderId == c.id; }), 1) << c.how;
  }
}

// What a closed loss shows is what the balance lost: a position whose fee vouchers paid shows
// its loss; a trial order that a voucher paid for shows "$0" with the voucher's mark, and the
// balance did not pay for it.
TEST_F(PositionHistory, AClosedLossShowsWhatTheBalanceLost) {
  double before = 0, after = 0;
  int64_t feePaid = 0, trial = 0;
  // The balance is read before the first opening and after the last closing in one visit to the
  // book, so the difference is what these two positions cost, fees included.
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    before = book.GetFunds().balance;
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "XAUUSD") continue;
      // The last argument lets vouchers pay the fee, so the balance bears only the loss.
      // OpenWithVoucher below makes the trial order.
      feePaid = book.Open(spec.id, broker::kBuy, 1, 0, 0, 0, false, true).id;
      trial = book.OpenWithVoucher(spec.id, broker::kBuy, 1, 0, 0).id;
      book.Close(feePaid);
      book.Close(trial);
      break;
    }
    after = book.GetFunds().balance;
  });
  ASSERT_TRUE(feePaid && trial);
  OpenPane();
  ASSERT_EQ(pane_.Records().KeyCount(), 2);
  auto* list = pane_.FindChildByName2<kit::SMCListView>("lv_his");
  pane_.UpdateLayout();
  double shownTotal = 0;
  for (int row = 0; row < 2; ++row) {
    kit::SItemPanel* panel = list->GetItemPanel(row);
    ASSERT_NE(panel, nullptr);
    kit::SWindow* profit = panel->FindChildByName("profitLoss");
    const std::wstring text = profit->FindChildByName("lb_text")->GetWindowText(true);
    const bool mark = profit->FindChildByName("img_tips")->IsVisible();
    const bool isTrial = pane_.Records().At(row)->orderId == trial;
    SCOPED_TRACE(isTrial ? "trial order" : "fee paid by vouchers");
    if (isTrial) {
      EXPECT_EQ(text, L"$0");
      EXPECT_TRUE(mark);
    } else {
      // True when the text starts with "-$"; the number after these two characters is read below.
      // "-$1.25" takes 1.25 off shownTotal, giving -1.25, the same sign as after - before.
      ASSERT_EQ(text.rfind(L"-$", 0), 0u) << kit::WToUtf8(text);
      EXPECT_FALSE(mark);
      shownTotal -= std::stod(text.substr(2));
    }
  }
  // Half a cent of tolerance covers amounts shown in whole cents. The trial order adds nothing to
  // the sum, so a balance that had paid for it would fail here.
  EXPECT_NEAR(after - before, shownTotal, 0.005) << "the history tells other money than the balance";
}

// Tests of this fixture open the pane themselves and then send WM_LOGIN_CHANGED to have it load
// its records. They wait for the records they expect, not for a button.
class EntrustHistory : public HoldingsEnv {
 protected:
  kit::TestDriver driver_;
  XEntrustHistoryWnd pane_;
};

// Goes through the list, the status filter and the timed refresh on one pane, each step starting
// from what the last one left.
TEST_F(EntrustHistory, FinishedOrdersWithStatusFilterAndTheThreeSecondRefresh) {
  // Two orders cancelled by the trader.
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "EURUSD") continue;
      const broker::Quote& q = *market.GetQuote("EURUSD");
      for (int i = 0; i < 2; ++i) {
        // A buy limit 500 points below the ask is not met by the present price, so the order is
        // still pending when it is cancelled.
        broker::TradeResult r = book.PlaceOrder(spec.id, 1, 1, q.ask - 500, 0, 0, 0);
        ASSERT_TRUE(r.ok) << r.errorInfo;
        book.CancelOrder(r.id);
      }
      break;
    }
  });
  ASSERT_NE(driver_.Open(pane_), nullptr);
  pane_.SendMessageToSelf(WM_LOGIN_CHANGED);
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().KeyCount() == 2; }));
  EXPECT_EQ(pane_.Records().At(0)->statusStr, "Cancelled");

  // Status "filled" (index 1): nothing filled yet.
  pane_.FindChildByName2<kit::SComboBox>("cb_status")->SetCurSel(1);
  EXPECT_EQ(pane_.FilterStatus(), 1);
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().TotalPage() == 0 && pane_.Records().KeyCount() == 0; }));

  // Back to all: a third order finishes; the refresh timer brings it in without a page request.
  pane_.FindChildByName2<kit::SComboBox>("cb_status")->SetCurSel(0);
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().KeyCount() == 2; }));
  // The pane gets no message about this third order, and no filter is touched, so only its timer
  // can bring the record in.
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "EURUSD") continue;
      broker::TradeResult r = book.PlaceOrder(spec.id, 1, 1, market.GetQuote("EURUSD")->ask - 700, 0, 0, 0);
      book.CancelOrder(r.id);
      break;
    }
  });
  // Uses the pane's own period, so the test follows if the constant changes.
  driver_.Advance(std::chrono::milliseconds(XEntrustHistoryWnd::kRefreshMs));
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().KeyCount() == 3; }));
}

// Each entry of the status filter names one status, and choosing it lists the orders that ended
// that way: a cancelled order under "Cancelled", an expired one under "Expired".
TEST_F(EntrustHistory, EachStatusOfTheFilterIsNamedOnceAndListsTheOrdersThatEndedSo) {
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "EURUSD") continue;
      const std::int64_t far = market.GetQuote("EURUSD")->ask - 5000;
      book.CancelOrder(book.PlaceOrder(spec.id, 1, 1, far, 0, 0, 0).id);
      ASSERT_TRUE(book.PlaceOrder(spec.id, 1, 1, far - 100, 0, 0, 0).ok);
      market.Step(market.NowMs() + broker::Book::kOrderLifetimeMs + 1000);
      book.Tick();
      break;
    }
  });
  ASSERT_NE(driver_.Open(pane_), nullptr);
  pane_.SendMessageToSelf(WM_LOGIN_CHANGED);
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().KeyCount() == 2; }));

  auto* combo = pane_.FindChildByName2<kit::SComboBox>("cb_status");
  ASSERT_NE(combo, nullptr);
  kit::SApplication& kitApp = kit::SApplication::Get();
  std::vector<std::wstring> names;
  // en-US must stay last: `names` and the kit's language keep the last round's values, and the
  // lookup of the status entries below relies on both being in the same language.
  for (const char* language : {"de-DE", "es-ES", "fr-FR", "it-IT", "pt-PT", "zh-CN", "zh-TW", "vi-VN", "en-US"}) {
    ASSERT_TRUE(kitApp.SetLanguage(language));
    names.clear();
    for (int i = 0; i < combo->GetCount(); ++i) names.push_back(kitApp.Translate(combo->GetLBText(i)));
    ASSERT_EQ(names.size(), 6u);
    // Compares each pair once, 15 pairs for six entries, so two statuses translated alike are
    // reported with their language.
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = i + 1; j < names.size(); ++j)
        EXPECT_NE(names[i], names[j]) << language << ": entries " << i << " and " << j << " both read "
                                      << kit::WToUtf8(names[i]);
  }

  struct Case {
    const wchar_t* entry;
    const char* listed;
  };
  for (const Case& c : {Case{L"3_103", "Cancelled"}, Case{L"3_106", "Expired"}}) {
    const auto at = std::find(names.begin(), names.end(), kitApp.Translate(c.entry));
    ASSERT_NE(at, names.end()) << kit::WToUtf8(c.entry);
    // `names` was filled in the order of the combo's entries, so a position in it is also the
    // index to select.
    combo->SetCurSel(static_cast<int>(at - names.begin()));
    // The status must be part of the condition: each choice lists one order, so the count alone
    // would already hold with the record of the choice before.
    ASSERT_TRUE(PumpUntil([&] {
      return pane_.Records().KeyCount() == 1 && pane_.Records().At(0)->statusStr == c.listed;
    })) << "choosing " << kit::WToUtf8(*at) << " lists " << pane_.Records().KeyCount() << " orders, not the one "
        << c.listed;
  }
}

// The pending-order history tells an order's stops as the pending list told them: the prices
// they stand at, not bare distances.
TEST_F(EntrustHistory, StopsAreTheSamePricesThePendingListShowed) {
  int64_t id = 0;
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "EURUSD") continue;
      // A little above the least distance allowed. The sell limit lies 600 points over the bid, so
      // the order stays pending long enough to be read.
      const int stop = spec.minStopPoints + 24;
      id = book.PlaceOrder(spec.id, broker::kSell, 1, market.GetQuote("EURUSD")->bid + 600, stop, stop, 0).id;
      break;
    }
  });
  ASSERT_NE(id, 0);
  ReloadHoldings();
  EntrustPtr pending = CEntrustDataMgr::Instance().Find(id);
  ASSERT_TRUE(pending);
  // The texts are taken before the order is cancelled, while the store still has it as pending.
  const std::wstring stopLoss = holding_text::StopLossText(*pending), takeProfit = holding_text::StopProfitText(*pending);
  // A dash on both sides would compare equal and prove nothing, so there must be a real price.
  ASSERT_NE(takeProfit, L"-");
  broker_->WithState([&](broker::Market&, broker::Book& book) { book.CancelOrder(id); });

  ASSERT_NE(driver_.Open(pane_), nullptr);
  pane_.SendMessageToSelf(WM_LOGIN_CHANGED);
  ASSERT_TRUE(PumpUntil([&] { return pane_.Records().KeyCount() == 1; }));
  pane_.UpdateLayout();
  kit::SItemPanel* row = pane_.FindChildByName2<kit::SMCListView>("lv_entrust")->GetItemPanel(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FindChildByName("stopLossPoint")->GetWindowText(true), stopLoss);
  EXPECT_EQ(row->FindChildByName("stopProfitPoint")->GetWindowText(true), takeProfit);
}

// A finished order's fee is what it cost: an order cancelled or expired before it filled paid
// none, a filled one the fee its position paid; the history and the stand-in's balance agree.
TEST_F(EntrustHistory, AnOrderThatNeverFilledShowsNoFeeCharged) {
  struct Case {
    const char* ended;
    std::function<void(broker::Market&, broker::Book&, int64_t id)> end;
    bool fills;
  };
  // Each entry ends the pending order in its own way, inside the same visit to the book that
  // placed it. The order that fills comes last, as it moves the market's price and leaves a
  // position open.
  const Case cases[] = {
      {"Cancelled", [](broker::Market&, broker::Book& book, int64_t id) { ASSERT_TRUE(book.CancelOrder(id).ok); }, false},
      {"Expired",
       [](broker::Market& market, broker::Book& book, int64_t) {
         market.Step(market.NowMs() + broker::Book::kOrderLifetimeMs + 1000);
         book.Tick();
       },
       false},
      {"Filled",
       [](broker::Market& market, broker::Book& book, int64_t id) {
         // A buy fills at the ask, which lies the spread above the bid, so the bid is set to the
         // order's price less the spread. For a price of 10000 points and a spread of 12 the bid
         // becomes 9988 and the ask 10000. Tick then lets the book fill the order.
         for (const broker::PendingOrder& o : book.Orders())
           if (o.id == id) market.SetBid(o.code, o.pricePoints - market.Find(o.code)->spreadPoints);
         book.Tick();
       },
       true},
  };
  // One pane serves the three cases and gathers their records, so each case looks for its own
  // order by id.
  ASSERT_NE(driver_.Open(pane_), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ended);
    int64_t id = 0;
    double before = 0, after = 0, positionFee = 0;
    broker_->WithState([&](broker::Market& market, broker::Book& book) {
      for (const broker::Spec& spec : book.Specs()) {
        if (spec.code != "EURUSD") continue;
        // With a fee of zero, an order charged wrongly would look the same as one not charged.
        ASSERT_GT(spec.feePerUnit, 0);
        // A buy limit 40 points under the market, of three units.
        const broker::TradeResult r = book.PlaceOrder(spec.id, broker::kBuy, 3, market.GetQuote("EURUSD")->ask - 40, 0, 0, 0);
        ASSERT_TRUE(r.ok) << r.errorInfo;
        id = r.id;
        break;
      }
      // Read after placing and before the order ends, so the difference holds only what the ending
      // cost.
      before = book.GetFunds().balance;
      c.end(market, book, id);
      after = book.GetFunds().balance;
      // The finished order names the position it became, and the fee is read from there. For an
      // order that never filled nothing matches and positionFee stays 0.
      for (const broker::FinishedOrder& f : book.FinishedOrders())
        if (f.order.id == id && f.status == broker::kOrderFilled)
          for (const broker::Position& p : book.Positions())
            if (p.id == f.positionId) positionFee = p.fee;
    });
    ASSERT_NE(id, 0);
    pane_.SendMessageToSelf(WM_LOGIN_CHANGED);
    int row = -1;
    // The condition also notes the row at which the order was found, which the checks below use.
    ASSERT_TRUE(PumpUntil([&] {
      for (int i = 0; i < pane_.Records().KeyCount(); ++i)
        if (pane_.Records().At(i) && pane_.Records().At(i)->orderId == id) row = i;
      return row >= 0;
    }));
    EXPECT_EQ(pane_.Records().At(row)->statusStr, c.ended);
    pane_.UpdateLayout();
    kit::SItemPanel* panel = pane_.FindChildByName2<kit::SMCListView>("lv_entrust")->GetItemPanel(row);
    ASSERT_NE(panel, nullptr);
    const std::wstring shown = panel->FindChildByName("fee")->GetWindowText(true);
    const double charged = c.fills ? positionFee : 0;
    if (c.fills) {
      EXPECT_GT(charged, 0) << "a filled order pays its fee";
    }
    // An order without a fee must show "$0.00", not an empty text or a dash.
    EXPECT_EQ(shown, kit::Utf8ToW(PrintfToString("$%.2f", charged))) << "the fee shown is not the fee paid";
    EXPECT_NEAR(before - after, charged, 0.005) << "the balance paid other than the fee the history tells";
  }
}

}  // namespace
}  // namespace holdingstest
