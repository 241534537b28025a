// The quick positions' store and the lists on it: the position list's filters, rows and column
// layout, the history's pages, and the pop-up history's tabs.
#include <gtest/gtest.h>

#include <algorithm>

#include "ctrls/SimpleDataAdapter.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/STabCtrl.h"
#include "tests/quicktrade/QuickTradeEnv.h"

namespace quicktest {
namespace {

class QuickLists : public QuickTradeEnv {
 protected:
  // A quick position as the hold list carries it, to be held by the stand-in.
  static Json::Value Held(int64_t id, const char* code, int buyType, bool demo, const char* sl = "1.08300",
                          const char* tp = "1.08700") {
    Json::Value p;
    p["id"] = Json::Int64(id);
    p["orderNum"] = "QT" + std::to_string(id);
    p["contract"] = code;
    p["contractName"] = code;
    p["amount"] = "10";
    p["fee"] = "0.00";
    p["buyType"] = buyType;
    p["stopLossAmount"] = "-10.00";
    p["stopProfitAmount"] = "8.50";
    p["createPrice"] = "1.08500";
    p["stopLossPrice"] = sl;
    p["stopProfitPrice"] = tp;
    p["createTime"] = Json::Int64(1765500000000);
    p["changePoint"] = "0.0";
    p["isTest"] = demo ? 1 : 0;
    return p;
  }
  void HoldFixed(std::vector<Json::Value> positions) {
    WithState([&](broker::BrokerState& s) {
      s.quickPositions = Json::Value(Json::arrayValue);
      for (Json::Value& p : positions) s.quickPositions.append(p);
    });
  }
  // Closed demo trades of the stand-in, ids from 900001 up, closing a minute apart.
  void Closed(int count, bool demo = true) {
    WithState([&](broker::BrokerState& s) {
      for (int i = 0; i < count; ++i) {
        broker::BrokerState::QuickPosition p;
        p.id = s.nextQuickId++;
        p.contract = p.contractName = i % 2 ? "XAUUSD" : "EURUSD";
        p.amount = "10";
        p.stake = 10;
        p.buyType = i % 3 ? 2 : 1;
        p.digits = 5;
        p.createPoints = 108500;
        p.closePoints = 108520;
        p.stopLossPoints = 108480;
        p.stopProfitPoints = 108520;
        p.createMs = 1765500000000 + i * 60000;
        p.closeMs = p.createMs + 30000;
        p.closeType = 4;
        p.profitLoss = 8.5;
        p.demo = demo;
        s.quickClosed.push_back(p);
      }
    });
  }
  kit::SWindow* LoadMore(XQuickTradeHistory& h) { return h.FindChildByName("bt_load_more"); }
};

// Progress towards a level: the way covered of the way to the level the price moves towards; a
// level that is missing or at the opening price has no way, so no progress and no warning.
TEST_F(QuickLists, ProgressTowardsTheLevelsNeverDividesByAMissingWay) {
  struct Case {
    const char* name;
    int buyType;
    const char* sl;
    const char* tp;
    int64_t price;  // the position's price (its ask when down), points of 1.08500
    int progress;
    int aboutClose;
  };
  const Case cases[] = {
      {"up, 90 % to the take profit", 2, "1.08300", "1.08700", 108680, 90, 1},
      {"up, half way to the stop loss", 2, "1.08300", "1.08700", 108400, 50, 0},
      {"down, 85 % to its take profit below", 1, "1.08700", "1.08300", 108330, 85, 1},
      {"up without a take profit", 2, "1.08300", "", 108680, 0, 0},
      {"down without a stop loss", 1, "", "1.08300", 108690, 0, 0},
      {"up, the take profit at the opening price", 2, "1.08300", "1.08500", 108600, 0, 0},
      {"down, the stop loss at the opening price", 1, "1.08500", "1.08300", 108600, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldFixed({Held(1, "EURUSD", c.buyType, true, c.sl, c.tp)});
    SetTradePrice("EURUSD", c.buyType, c.price);
    ReloadHoldings();
    QuickPositionPtr p = CQuickPositionDataMgr::Instance().Find(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->progress, c.progress);
    EXPECT_EQ(p->aboutClose, c.aboutClose);
  }
}

// The position list follows the account and the filters; a symbol chosen elsewhere selects that
// symbol exactly, never one whose name merely begins with it.
TEST_F(QuickLists, ThePositionListFiltersByAccountDirectionAndExactSymbol) {
  HoldFixed({Held(1, "EURUSD", 2, true), Held(2, "EURUSD", 1, true), Held(3, "XAUUSD", 2, true),
             Held(4, "US300", 2, true), Held(5, "EURUSD", 2, false)});
  OpenQuick();
  ReloadHoldings();
  XQuickTradePosition* list = Positions();
  auto ids = [&] {
    std::vector<int64_t> v;
    for (const QuickPositionPtr& p : list->Rows()) v.push_back(p->id);
    return v;
  };
  EXPECT_EQ(ids(), (std::vector<int64_t>{1, 2, 3, 4}));
  auto* symbols = list->FindChildByName2<kit::SComboBox>("cb_symbol");
  auto* directions = list->FindChildByName2<kit::SComboBox>("cb_dir");
  EXPECT_EQ(symbols->GetCount(), 4) << "all symbols, EURUSD, US300, XAUUSD";
  directions->SetCurSel(2);  // up (buyType 2)
  EXPECT_EQ(ids(), (std::vector<int64_t>{1, 3, 4}));
  AppServices::BroadcastMessage(WM_QUICK_SYMBOL_SELECTED, static_cast<win::WPARAM>(Goods("EURUSD")->GetId()), 0);
  EXPECT_EQ(ids(), (std::vector<int64_t>{1}));
  // US30 is no symbol of the list; the list of US300 is not what the trader asked for.
  AppServices::BroadcastMessage(WM_QUICK_SHOW_SYMBOL_POSITIONS, static_cast<win::WPARAM>(Goods("US30")->GetId()), 0);
  EXPECT_EQ(list->SymbolFilter(), "");
  EXPECT_EQ(ids(), (std::vector<int64_t>{1, 3, 4}));
  ChooseAccount(false);
  directions->SetCurSel(0);
  EXPECT_EQ(ids(), (std::vector<int64_t>{5}));
  auto* symbolColumn = list->FindChildByName2<kit::SMCListView>("lv_symbol");
  driver_->PumpUntilIdle();
  EXPECT_EQ(symbolColumn->GetItemPanel(0)->FindChildByName("acct_type")->GetWindowText(),
            kit::SApplication::Get().Translate(L"13_33"));
}

// A row chosen in either part of the table is chosen in both, and the page shows its instrument
// and marks the position on the chart.
TEST_F(QuickLists, AChosenRowIsChosenInBothPartsAndShownOnTheChart) {
  HoldFixed({Held(1, "EURUSD", 2, true), Held((int64_t{3} << 32) + 9, "XAUUSD", 1, true)});
  XQuickTradeWnd& quick = OpenQuick();
  ReloadHoldings();
  XQuickTradePosition* list = Positions();
  auto* body = list->FindChildByName2<kit::SMCListView>("lv_position");
  auto* side = list->FindChildByName2<kit::SMCListView>("lv_symbol");
  driver_->PumpUntilIdle();
  driver_->Click(side->GetItemPanel(1));
  EXPECT_EQ(body->GetSel(), 1);
  EXPECT_EQ(side->GetSel(), 1);
  ASSERT_TRUE(PumpUntil([&] { return quick.GetGoods() == Goods("XAUUSD"); })) << "the click shows its instrument";
  EXPECT_EQ(quick.GetChart()->GetSelectedQuickPosition(), (int64_t{3} << 32) + 9);
  body->SetSel(0, true);
  EXPECT_EQ(side->GetSel(), 0);
}

// On a layout without its lists and filters the position list still follows every message it
// answers: the steps that need a missing control are skipped.
TEST_F(QuickLists, ThePositionListOnABareLayoutSkipsWhatItCannotShow) {
  HoldFixed({Held(1, "EURUSD", 2, true), Held(2, "XAUUSD", 1, true)});
  ReloadHoldings();
  XQuickTradePosition bare;
  ASSERT_TRUE(bare.SetLayout(R"(<SOUI><root width="600" height="200"/></SOUI>)"));
  ASSERT_NE(driver_->Open(bare), nullptr);
  const std::pair<win::UINT, win::WPARAM> messages[] = {
      {WM_QUICK_ACCOUNT_CHANGED, 1},
      {WM_QUICK_SYMBOL_SELECTED, static_cast<win::WPARAM>(Goods("XAUUSD")->GetId())},
      {WM_QUICK_SHOW_SYMBOL_POSITIONS, static_cast<win::WPARAM>(Goods("EURUSD")->GetId())},
      {WM_RESUBSCRIBE_QUOTES, 0},
      {WM_QUICK_POSITION_HEADER_SAVED, 0},
      {win::WM_KEYDOWN, win::VK_DOWN},
      {win::WM_SIZE, 0},
  };
  for (const auto& [msg, wp] : messages) win::SendMessage(bare.GetHwnd(), msg, wp, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(bare.Rows().size(), 2u) << "the rows are kept though no list shows them";
  EXPECT_EQ(bare.SymbolFilter(), "") << "no symbol combo, no filter";
  bare.DestroyWindow();
}

// The trader's column order is kept per user and applied again.
TEST_F(QuickLists, AMovedColumnIsKeptAndAppliedAgain) {
  OpenQuick();
  XQuickTradePosition* list = Positions();
  kit::SHeaderCtrl* header = list->FindChildByName2<kit::SMCListView>("lv_position")->GetHeaderCtrl();
  kit::SHDITEM first, second;
  first.mask = second.mask = kit::SHDI_ORDER;
  header->GetItem(0, &first);
  header->GetItem(1, &second);
  std::swap(first.iOrder, second.iOrder);
  header->SetItem(0, first);
  header->SetItem(1, second);
  kit::EventHeaderItemSwap swap(header, 0, 1);
  header->FireEvent(swap);
  const Json::Value stored = ParseJson(CUserDataMgr::GetInstance().GetUserValue("QuickPositionHeader"));
  ASSERT_TRUE(stored.isArray());
  EXPECT_EQ(stored[0]["o"].asInt(), 1);
  EXPECT_EQ(stored[0]["t"].asString(), "3_201");
  // Another list of the kind takes the layout at its sign-in.
  XQuickTradePosition other;
  other.Create(nullptr, win::WS_POPUP);
  win::SendMessage(other.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  kit::SHDITEM item;
  item.mask = kit::SHDI_ORDER;
  other.FindChildByName2<kit::SMCListView>("lv_position")->GetHeaderCtrl()->GetItem(0, &item);
  EXPECT_EQ(item.iOrder, 1);
  other.DestroyWindow();
}

// A history still waiting for its first page is refreshed (the main window's timer, a closed
// trade's notice): the page is asked once. Asked twice, the second answer could come after the
// second page and set the pages back to the first.
TEST_F(QuickLists, AFirstPageOnItsWayIsAskedOnce) {
  constexpr const char* kPath = "/api/option/history/list";
  Closed(45);
  XQuickTradeWnd& quick = OpenQuick();
  driver_->Click(quick.FindChildByName("panel_quick_bill")->FindChildByID(102));
  XQuickTradeHistory* history = History();
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 20; }));
  ASSERT_TRUE(Settle());
  // The account switched: the list starts again from its first page, which is slow to come.
  relay_->Hold(kPath);
  const size_t before = relay_->Requests(kPath).size();
  win::SendMessage(history->GetHwnd(), WM_QUICK_ACCOUNT_CHANGED, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() == 1; }));
  AppServices::BroadcastMessage(WM_REFRESH_OPTION_NOTICES, 0, 0);
  driver_->PumpUntilIdle();
  relay_->Hold("");
  relay_->Release(2);
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 20; }));
  ASSERT_TRUE(Settle());
  const std::vector<Json::Value> asked = relay_->Requests(kPath);
  const auto firstPages = std::count_if(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end(),
                                        [](const Json::Value& r) { return r["page"].asUInt() == 1; });
  EXPECT_EQ(firstPages, 1) << "the first page was asked again while on its way";
  EXPECT_EQ(history->Pager().currentPage, 1u);
}

// The history pages in by twenty; a page asked again after a failure is the same page, and the
// page numbers move only with a reply.
TEST_F(QuickLists, TheHistoryPagesInAndAFailedPageIsAskedAgain) {
  Closed(45);
  XQuickTradeWnd& quick = OpenQuick();
  driver_->Click(quick.FindChildByName("panel_quick_bill")->FindChildByID(102));
  XQuickTradeHistory* history = History();
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 20; }));
  EXPECT_EQ(history->Pager().totalPage, 3u);
  auto* list = history->FindChildByName2<kit::SMCListView>("lv_his");
  EXPECT_EQ(list->GetCount(), 21) << "a row stands for the pages not loaded";
  auto more = [&] {
    driver_->Scroll(list, 100000);
    driver_->PumpUntilIdle();
    return LoadMore(*history)->IsVisible();
  };
  ASSERT_TRUE(more());
  // A 100 x 26 button, centred, 5 pixels into the row under the last record; a layout pass of
  // the window leaves it there.
  auto expectPlaced = [&](const char* when) {
    const kit::CRect button = LoadMore(*history)->GetWindowRect();
    const kit::CRect row = list->GetItemRect(static_cast<int>(history->RecordIds().size()));
    EXPECT_EQ(button.Width(), 100) << when;
    EXPECT_EQ(button.Height(), 26) << when;
    EXPECT_EQ(button.left, (history->GetRoot()->GetClientRect().Width() - 100) / 2) << when;
    EXPECT_EQ(button.top, row.top + 5) << when;
  };
  expectPlaced("placed");
  win::RECT rc{};
  win::GetWindowRect(history->GetHwnd(), &rc);
  win::SetWindowPos(history->GetHwnd(), nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top + 20,
                    win::SWP_NOMOVE | win::SWP_NOZORDER);
  driver_->PumpUntilIdle();
  expectPlaced("after a layout pass");
  driver_->Click(LoadMore(*history));
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 40; }));
  EXPECT_EQ(relay_->Last("/api/option/history/list")["page"].asUInt(), 2u);

  relay_->SetAnswer("/api/option/history/list", [](const Json::Value&) {
    Json::Value r;
    r["success"] = false;
    r["errorCode"] = "50002";
    r["errorInfo"] = "History unavailable";
    return r;
  });
  ASSERT_TRUE(more());
  driver_->Click(LoadMore(*history));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(relay_->Last("/api/option/history/list")["page"].asUInt(), 3u);
  EXPECT_EQ(history->Pager().currentPage, 2u) << "a failed page moves nothing";
  EXPECT_TRUE(LoadMore(*history)->IsVisible()) << "the button offers the page again";
  relay_->SetAnswer("/api/option/history/list", nullptr);
  driver_->Click(LoadMore(*history));
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 45; }));
  EXPECT_EQ(relay_->Last("/api/option/history/list")["page"].asUInt(), 3u) << "the same page, not the next";
  EXPECT_EQ(list->GetCount(), 45);
  EXPECT_FALSE(more());

  // Newer trades come on top, without repeating one already shown.
  Closed(2);
  const int64_t newest = history->RecordIds()[0];
  AppServices::BroadcastMessage(WM_REFRESH_OPTION_NOTICES, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 47; }));
  const Json::Value newer = relay_->Last("/api/option/history/list");
  EXPECT_EQ(newer["startId"].asInt64(), newest);
  EXPECT_EQ(newer["startType"].asInt(), 1);
  EXPECT_FALSE(newer.isMember("page"));
  EXPECT_GT(history->RecordIds()[0], newest);

  // The symbol filter starts over with the product's contract.
  auto* symbols = history->FindChildByName2<kit::SComboBox>("cb_symbol");
  ASSERT_GT(symbols->GetCount(), 2);
  symbols->SetCurSel(2);  // the second product, XAUUSD
  ASSERT_TRUE(PumpUntil([&] { return history->RecordIds().size() == 20; }));
  EXPECT_EQ(relay_->Last("/api/option/history/list")["contract"].asString(), "XAUUSD");
  EXPECT_EQ(relay_->Last("/api/option/history/list")["page"].asUInt(), 1u);
  symbols->SetCurSel(0);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(relay_->Last("/api/option/history/list")["contract"].asString(), "");
}

// The pop-up history: the lists' own pop-out buttons open it on their tab; its positions tab
// counts the account's positions; a closed trade marks its history tab until it is shown.
TEST_F(QuickLists, ThePopUpHistoryOpensOnTheListsTabAndMarksNewlyClosedTrades) {
  HoldFixed({Held(1, "EURUSD", 2, true), Held(2, "EURUSD", 2, true), Held(3, "EURUSD", 2, true),
             Held(4, "XAUUSD", 2, false), Held(5, "XAUUSD", 2, false)});
  XQuickTradeWnd& quick = OpenQuick();
  ReloadHoldings();
  XQuickTradePopHistory& pop = quick.GetPopHistory();
  EXPECT_FALSE(win::IsWindowVisible(pop.GetHwnd()));
  auto* popPositions = Pane<XQuickTradePosition>(pop, "quick_position_xpop");
  ASSERT_NE(popPositions, nullptr);
  EXPECT_FALSE(popPositions->FindChildByName("btn_pop_history")->IsVisible()) << "no pop-out in the pop-up";
  EXPECT_TRUE(Positions()->FindChildByName("btn_pop_history")->IsVisible());

  driver_->Click(Positions()->FindChildByName("btn_pop_history"));
  ASSERT_TRUE(PumpUntil([&] { return win::IsWindowVisible(pop.GetHwnd()); }));
  auto* pages = pop.FindChildByName2<kit::STabCtrl>("tb_his");
  EXPECT_EQ(pages->GetCurSel(), 0);
  EXPECT_NE(pop.FindChildByName("panel_tab_bill")->FindChildByID(101)->GetWindowText().find(L"(3)"), std::wstring::npos);
  ChooseAccount(false);
  win::SendMessage(pop.GetHwnd(), WM_RESUBSCRIBE_QUOTES, 0, 0);
  EXPECT_NE(pop.FindChildByName("panel_tab_bill")->FindChildByID(101)->GetWindowText().find(L"(2)"), std::wstring::npos);

  AppServices::BroadcastMessage(WM_REFRESH_OPTION_NOTICES, 0, 0);
  EXPECT_TRUE(pop.IsNewMarkShown());
  kit::SWindow* pageTab = quick.FindChildByName("panel_quick_bill")->FindChildByID(102);
  EXPECT_TRUE(pageTab->FindChildByName("img_icon_new")->IsVisible());

  win::SendMessage(quick.GetHwnd(), WM_SHOW_QUICK_POP_HISTORY, 102, 0);  // as the history's own button asks
  ASSERT_TRUE(PumpUntil([&] { return pages->GetCurSel() == 1 && !pageTab->FindChildByName("img_icon_new")->IsVisible(); }))
      << "the history shown in the pop-up is seen in the page too";
  EXPECT_FALSE(pop.IsNewMarkShown());
  AppServices::BroadcastMessage(WM_REFRESH_OPTION_NOTICES, 0, 0);
  EXPECT_FALSE(pop.IsNewMarkShown()) << "the history is on show";
  driver_->Click(pop.FindChildByName("btn_hide"));
  EXPECT_FALSE(win::IsWindowVisible(pop.GetHwnd()));
}

// The combo refill keeps the trader's choice by its text, wherever it moved. The same texts in
// another order are taken as they come: kept in the old order, the entry chosen at the text's
// new place would be another text, and the filter would change under the trader.
TEST_F(QuickLists, RefillingACombosListKeepsTheChoiceByItsText) {
  kit::SHostWnd host(R"(<SOUI size="200,60"><root><combobox name="cb" width="160" height="26">)"
                     R"(<template><text name="lb_symbol"/></template></combobox></root></SOUI>)");
  driver_->Open(host);
  auto* combo = host.FindChildByName2<kit::SComboBox>("cb");
  auto adapter = std::make_shared<SimpleDataAdapter>();
  combo->SetAdapter(adapter);
  int changes = 0;
  combo->SubscribeEvent(kit::EVT_CB_SELCHANGE, [&](kit::EventArgs*) { return ++changes, false; });
  struct Step {
    std::vector<std::string> items;  // empty: the trader chooses row `choose`
    int choose;
    int chosen;
    int changes;
  };
  const Step steps[] = {
      {{"3_37", "EURUSD", "XAUUSD"}, -1, 0, 1},  // nothing chosen yet: the first
      {{}, 2, 2, 2},
      {{"3_37", "BTCUSD", "EURUSD", "XAUUSD"}, -1, 3, 3},  // moved down
      {{"3_37", "XAUUSD", "BTCUSD"}, -1, 1, 4},            // moved up
      {{"3_37", "XAUUSD", "GBPUSD"}, -1, 1, 4},            // in place: no event
      {{"3_37", "GBPUSD", "XAUUSD"}, -1, 2, 5},            // the same texts reordered
      {{"3_37", "BTCUSD"}, -1, 0, 6},                      // gone: back to all
  };
  std::string chosenText;
  for (const Step& st : steps) {
    if (st.items.empty()) combo->SetCurSel(st.choose);
    else RefillComboKeepSelection(combo, *adapter, st.items);
    EXPECT_EQ(combo->GetCurSel(), st.chosen);
    EXPECT_EQ(changes, st.changes);
    EXPECT_EQ(combo->GetWindowText(true), combo->GetLBText(st.chosen)) << "the text shown is the row chosen";
    const std::string now = kit::WToUtf8(combo->GetLBText(st.chosen));
    if (!st.items.empty() && st.chosen != 0) {
      EXPECT_EQ(now, chosenText) << "the choice became another text";
    }
    chosenText = now;
  }
  host.DestroyWindow();
}

}  // namespace
}  // namespace quicktest
