// The copy-order list against the stand-in: pages of cards as the trader scrolls, the cards in
// view kept fresh, the newest orders put first, what a failed page shows, copying an order through
// the copy-order dialog with the order's whole 64-bit id, and the positions copied from it listed
// and closed (or not).
#include "base/StrCoding.h"
#include "copytrade/CopyOrderCard.h"
#include "ctrls/SUrlImage.h"
#include "platform/kit/Text.h"
#include "platform/kit/RenderGfx.h"
#include "copytrade/XCopyDetailDlg.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/STileView.h"
#include "platform/win/Clock.h"
#include "tests/copytrade/CopyTradeEnv.h"
#include "tests/support/WaitLimit.h"
#include "trade/XCopyTradeDlg.h"

#include <set>

namespace {

using namespace std::chrono_literals;
using copytest::kClose;
using copytest::kIds;
using copytest::kList;

class CopyListTest : public copytest::CopyTradeEnv {
 protected:
  void SetUp() override {
    CopyTradeEnv::SetUp();
    list_ = std::make_unique<XCopyTradeWnd>();
    ASSERT_NE(list_->Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1000, 560), nullptr);
    registered_.insert(list_->GetHwnd());
    win::SendMessage(list_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(list_->GetHwnd(), win::SW_SHOW);
    Settle();
  }
  void TearDown() override {
    if (list_ && list_->GetHwnd()) list_->DestroyWindow();
    list_.reset();
    CopyTradeEnv::TearDown();
  }

  kit::STileView* Tiles() { return list_->FindChildByName2<kit::STileView>("tvCopyList"); }
  kit::SItemPanel* Card(int index) { return Tiles()->GetItemPanel(index); }
  std::wstring CardText(int index, const char* name) {
    kit::SItemPanel* card = Card(index);
    kit::SWindow* w = card ? card->FindChildByName(name) : nullptr;
    return w ? w->GetWindowText() : L"<missing>";
  }
  std::vector<int64_t> Ids() {
    std::vector<int64_t> ids;
    JsonRecord r;
    for (int i = 0; list_->Records().GetAt(static_cast<size_t>(i), r); ++i) ids.push_back(r.id);
    return ids;
  }
  // The card of the order with this orderId; -1 when it is not listed.
  int IndexOf(int64_t orderId) {
    JsonRecord r;
    for (int i = 0; list_->Records().GetAt(static_cast<size_t>(i), r); ++i)
      if (r.GetInt64("orderId") == orderId) return i;
    return -1;
  }
  void Filter(const char* status = "0") {
    Json::Value filter;
    filter["status"] = status;
    filter["filterType"] = "0";
    filter["sortType"] = "0";
    list_->SetFilter(filter);
    Settle();
  }

  std::unique_ptr<XCopyTradeWnd> list_;
  // The trader publishes an order for copying: the newest card is the trader's own.
  void Publish() {
    own_ = PublishOrder("EURUSD");
    ASSERT_NE(own_, 0);
  }

  int64_t own_ = 0;  // the trader's published position, the id of its order in the lists
};

TEST_F(CopyListTest, CardsPageInAsTheTraderScrollsAndTheCardsInViewStayFresh) {
  Publish();
  Filter();
  ASSERT_EQ(list_->Records().Count(), 36);
  EXPECT_EQ(list_->Records().pager.currentPage, 1u);
  EXPECT_EQ(list_->Records().pager.totalPage, 2u);
  const Json::Value sent = relay_->Last(kList);
  EXPECT_EQ(sent["page"], "1");
  EXPECT_EQ(sent["pageSize"], "36");
  EXPECT_EQ(sent["status"], "0");

  // The newest is the trader's own order: no copy, and the tooltip says why.
  JsonRecord first;
  ASSERT_TRUE(list_->Records().GetAt(0, first));
  EXPECT_EQ(first.GetInt64("orderId"), own_);
  EXPECT_EQ(CardText(0, "lb_name"), L"Demo trader");
  kit::SWindow* own = Card(0)->FindChildByName("btn_copy");
  EXPECT_TRUE(own->IsDisabled());
  EXPECT_EQ(own->GetToolTipText(), L"This is your own order");
  EXPECT_EQ(own->GetWindowText(), L"Your order") << "the trader's own order is offered for copying";
  EXPECT_FALSE(Card(1)->FindChildByName("btn_copy")->IsDisabled());
  EXPECT_EQ(Card(1)->FindChildByName("btn_copy")->GetWindowText(), L"Copy");
  // Every trader has a face: the stand-in's picture, and until it comes the layout's own.
  for (int i = 0; i < 2; ++i) {
    auto* avatar = dynamic_cast<SRoundImage*>(Card(i)->FindChildByName("img_avatar"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_NE(avatar->GetCutImage(), nullptr) << "card " << i << " shows no face";
    JsonRecord r;
    ASSERT_TRUE(list_->Records().GetAt(static_cast<size_t>(i), r));
    EXPECT_EQ(WideToUtf8(r.GetString("avatarPic")).rfind(broker_->BaseUrl() + "/static/avatar/", 0), 0u);
  }
  EXPECT_EQ(CardText(1, "lb_name"), L"Nadia Ferro");
  EXPECT_EQ(CardText(1, "lb_week_profit"), L"12.40%");
  EXPECT_EQ(CardText(1, "lb_code"), L"EURUSD");
  EXPECT_EQ(CardText(1, "lb_dir"), L"Sell") << "order 0 of the stand-in sells";
  const std::wstring profit = CardText(1, "lb_cur_prof");
  EXPECT_TRUE(profit.starts_with(L"+$") || profit.starts_with(L"-$")) << kit::WToUtf8(profit);
  EXPECT_TRUE(profit.ends_with(L"%)")) << kit::WToUtf8(profit);

  // The cards in view are asked for again by their order ids, every 3 seconds while shown.
  ASSERT_FALSE(list_->VisibleIds().empty());
  EXPECT_TRUE(list_->VisibleIds().starts_with(std::to_string(own_) + ",9000000000,")) << list_->VisibleIds();
  const int refreshes = relay_->Count(kIds);
  driver_->Advance(3000ms);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kIds) > refreshes; }));
  EXPECT_EQ(relay_->Last(kIds)["ids"].asString(), list_->VisibleIds());

  // Reaching the end asks for the next page once, however often the trader scrolls meanwhile.
  relay_->Hold(kList);
  const int pages = relay_->Count(kList);
  for (int i = 0; i < 3; ++i) {
    driver_->Scroll(Tiles(), 100000);
    driver_->PumpUntilIdle();
  }
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() == 1; }));
  EXPECT_EQ(relay_->Count(kList), pages + 1) << "a second page request before the first reply";
  EXPECT_EQ(relay_->Last(kList)["page"], "2");
  relay_->Release(1);
  Settle();
  EXPECT_EQ(list_->Records().Count(), 49);
  driver_->Scroll(Tiles(), 100000);
  Settle();
  EXPECT_EQ(relay_->Count(kList), pages + 1) << "no page after the last";
}

// Every word on a card shows whole in each language the program offers: German cut "Verkaufe(n)"
// and "Eröffnu(ng)" in the boxes the English words fitted.
TEST_F(CopyListTest, ACardsWordsShowWholeInEveryLanguage) {
  for (const char* code : {"en-US", "de-DE", "es-ES", "fr-FR", "it-IT", "pt-PT", "vi-VN"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(code));
    XCopyTradeWnd list;
    ASSERT_NE(list.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1000, 560), nullptr);
    registered_.insert(list.GetHwnd());
    win::SendMessage(list.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(list.GetHwnd(), win::SW_SHOW);
    Settle();
    auto* tiles = list.FindChildByName2<kit::STileView>("tvCopyList");
    ASSERT_NE(tiles, nullptr);
    std::set<std::wstring> directions;
    for (int i = tiles->GetFirstVisibleItem(), end = i + tiles->GetVisibleCount(); i < end; ++i)
      if (kit::SItemPanel* card = tiles->GetItemPanel(i)) directions.insert(card->FindChildByName("lb_dir")->GetWindowText());
    ASSERT_EQ(directions.size(), 2u) << "a buy and a sell card in view";
    std::vector<std::string> cut;
    kit::SetTextDrawObserver([&](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                                 const kit::CRect& clip, uint32_t format, const kit::FontDesc& font) {
      kit::CRect visible;
      // A card the list's edge cuts is scrolled, not crowded.
      if (visible.IntersectRect(box, clip).IsRectEmpty() || visible != box || (format & kit::DT_WORDBREAK)) return;
      const int need = target.MeasureText(text, font).cx;
      if (need > box.Width() + 1)
        cut.push_back("\"" + kit::WToUtf8(text) + "\" needs " + std::to_string(need) + " px of " +
                      std::to_string(box.Width()));
    });
    kit::TestDriver::SavePng(list, "/dev/null");
    kit::SetTextDrawObserver(nullptr);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    list.DestroyWindow();
  }
  kit::SApplication::Get().SetLanguage("en-US");
}

TEST_F(CopyListTest, NewestOrdersComeFirstAndTheNewOrderCheckStartsAfterThem) {
  Publish();
  Filter();
  JsonRecord top;
  ASSERT_TRUE(list_->Records().GetAt(0, top));
  const int64_t newest = top.GetInt64("createTime");  // the trader's own order
  broker::BrokerState::CopyOrder fresh = ServerOrders()[3];
  fresh.id = 7000000500LL;
  fresh.orderId = 9000000500LL;
  fresh.createTime = newest + 60000;
  broker_->WithApiState([&](broker::BrokerState& s) { s.copyOrders.push_back(fresh); });

  list_->RefreshLatest();
  Settle();
  const std::vector<int64_t> ids = Ids();
  ASSERT_EQ(ids.size(), 37u);
  EXPECT_EQ(ids[0], 7000000500LL) << "the new order went to the end of the list";
  EXPECT_EQ(IndexOf(own_), 1) << "the trader's own order after the new one";
  int shown = 0;
  JsonRecord r;
  for (int i = 0; list_->Records().GetAt(static_cast<size_t>(i), r); ++i) shown += r.GetInt64("orderId") == own_;
  EXPECT_EQ(shown, 1) << "an order shown twice";
  EXPECT_EQ(relay_->Last(kList)["pageSize"], "12");
  const Json::Value state = CUserDataMgr::GetInstance().GetCopyOrderState();
  EXPECT_EQ(state["orderLastTime"].asInt64(), fresh.createTime) << "the tip would come back for an order seen";
  EXPECT_EQ(state["status"], "0");
}

// A card's age goes on with the clock while the list stays up, and also while the stand-in
// refuses the cards' refresh. The clock moves only when the case says so.
TEST_F(CopyListTest, ACardsAgeGoesOnWithTheClock) {
  broker::BrokerState::CopyOrder fresh = ServerOrders()[3];
  fresh.id = 7000000600LL;
  fresh.orderId = 9000000600LL;
  fresh.createTime = win::WallClockMs();
  broker_->WithApiState([&](broker::BrokerState& s) { s.copyOrders.push_back(fresh); });
  const auto still = [](const std::function<bool()>& done) {
    return teststandin::PumpUntil([] { win::PumpPendingMessages(); }, done, dravik_test::WaitLimit());
  };
  Json::Value filter;
  filter["status"] = "0";
  list_->SetFilter(filter);
  teststandin::SettleClient(still, *driver_);
  ASSERT_EQ(IndexOf(fresh.orderId), 0);
  EXPECT_EQ(CardText(0, "lb_time"), L"Just now");

  const struct {
    std::chrono::milliseconds later;  // a second more first: the two readings of the clock may be a millisecond apart
    bool refused;                     // the stand-in refuses "/api/trade/copyorder/list/ids"
    const wchar_t* shown;
  } minutes[] = {{61s, false, L"1 min ago"}, {60s, true, L"2 min ago"}, {60s, true, L"3 min ago"}};
  for (const auto& m : minutes) {
    SCOPED_TRACE(kit::WToUtf8(m.shown));
    if (m.refused) relay_->SetAnswer(kIds, [](const Json::Value&) { return copytest::Refusal("50000", "busy"); });
    driver_->Advance(m.later);
    EXPECT_TRUE(still([&] { return CardText(0, "lb_time") == m.shown; })) << kit::WToUtf8(CardText(0, "lb_time"));
  }
}

TEST_F(CopyListTest, AFailedPageKeepsTheCardsOrOffersARetry) {
  relay_->SetAnswer(kList, [](const Json::Value&) { return copytest::Refusal("50000", "busy"); });
  Filter();
  EXPECT_EQ(list_->Records().Count(), 0);
  EXPECT_TRUE(list_->FindChildByName("wnd_net_err")->IsVisible());
  EXPECT_FALSE(list_->FindChildByName("wnd_loading")->IsVisible());

  relay_->SetAnswer(kList, nullptr);
  driver_->Click(list_->FindChildByName("btn_retry"));
  Settle();
  EXPECT_EQ(list_->Records().Count(), 36);
  EXPECT_FALSE(list_->FindChildByName("wnd_net_err")->IsVisible());

  // With cards on screen a failed page changes nothing; a filter without orders says so.
  relay_->SetAnswer(kList, [](const Json::Value&) { return copytest::Refusal("50000", "busy"); });
  driver_->Scroll(Tiles(), 100000);
  Settle();
  EXPECT_EQ(list_->Records().Count(), 36);
  EXPECT_FALSE(list_->FindChildByName("wnd_net_err")->IsVisible());
  relay_->SetAnswer(kList, nullptr);
  Json::Value none;
  none["contract"] = "NGAS";
  list_->SetFilter(none);
  Settle();
  EXPECT_EQ(list_->Records().Count(), 0);
  EXPECT_TRUE(list_->FindChildByName("wnd_empty_data")->IsVisible());
}

TEST_F(CopyListTest, AnEmptyListSaysWhatTheFilterFoundNone) {
  // The words drawn over the list, as the trader reads them.
  auto drawn = [this] {
    std::vector<std::wstring> texts;
    kit::SetTextDrawObserver([&](kit::IRenderTarget&, const std::wstring& text, const kit::CRect& box,
                                 const kit::CRect& clip, uint32_t, const kit::FontDesc&) {
      kit::CRect visible;
      if (!visible.IntersectRect(box, clip).IsRectEmpty()) texts.push_back(text);
    });
    kit::TestDriver::SavePng(*list_, "/dev/null");
    kit::SetTextDrawObserver(nullptr);
    return texts;
  };
  const struct {
    const char* language;
    const char* status;  // 3: the orders the trader copied
    const char* contract;
    const wchar_t* said;
    const wchar_t* notSaid;
  } cases[] = {
      {"en-US", "0", "NGAS", L"No orders to copy here yet.", L"You have not copied any orders yet."},
      {"en-US", "3", "", L"You have not copied any orders yet.", L"No orders to copy here yet."},
      {"de-DE", "3", "", L"Sie haben noch keine Orders kopiert.", L"Hier gibt es noch keine Orders zum Kopieren."},
      {"es-ES", "3", "", L"Aún no ha copiado ninguna orden.", L"Aún no hay órdenes para copiar."},
      {"en-US", "1", "NGAS", L"No orders to copy here yet.", L"You have not copied any orders yet."},
  };
  struct English {
    ~English() { kit::SApplication::Get().SetLanguage("en-US"); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " status " + c.status + " " + c.contract);
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    Json::Value filter;
    filter["status"] = c.status;
    filter["filterType"] = "0";
    filter["sortType"] = "0";
    if (*c.contract) filter["contract"] = c.contract;
    list_->SetFilter(filter);
    Settle();
    ASSERT_EQ(list_->Records().Count(), 0);
    ASSERT_TRUE(list_->FindChildByName("wnd_empty_data")->IsVisible(true));
    const std::vector<std::wstring> texts = drawn();
    EXPECT_GT(std::count(texts.begin(), texts.end(), c.said), 0) << "drawn: " << ::testing::PrintToString(texts);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), c.notSaid), 0) << "drawn: " << ::testing::PrintToString(texts);
  }
}

TEST_F(CopyListTest, AFilterChangeDropsTheRepliesOfTheOldOne) {
  relay_->Hold(kList);
  Json::Value gold;
  gold["contract"] = "XAUUSD";
  list_->SetFilter(gold);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() >= 1; }));
  Json::Value euro;
  euro["contract"] = "EURUSD";
  list_->SetFilter(euro);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() >= 2; }));
  relay_->Release(2);
  Settle();
  ASSERT_GT(list_->Records().Count(), 0);
  JsonRecord r;
  for (int i = 0; list_->Records().GetAt(static_cast<size_t>(i), r); ++i)
    EXPECT_EQ(r.GetString("productName"), u"EURUSD") << "a card of the filter before";
}

TEST_F(CopyListTest, ACopyCarriesTheWholeOrderIdAndItsPositionIsListedAndClosed) {
  Filter();
  const int index = IndexOf(9000000001LL);  // Kenji Hara's GBPUSD buy
  ASSERT_GE(index, 0);
  Tiles()->EnsureVisible(index);
  driver_->PumpUntilIdle();
  ASSERT_NE(Card(index), nullptr);
  EXPECT_EQ(CardText(index, "lb_dir"), L"Buy");
  bool asked = false;
  When([] { return OpenHost<XCopyTradeDlg>() != nullptr; }, [&] {
    asked = true;
    driver_->Click(OpenHost<XCopyTradeDlg>()->FindChildByName("btn_submit"));
  });
  driver_->Click(Card(index)->FindChildByName("btn_copy"));
  Settle();
  ASSERT_TRUE(asked) << "the copy-order dialog did not open";
  const Json::Value sent = relay_->Last(ordertest::kCreate);
  EXPECT_EQ(sent["copyId"].asUInt64(), 9000000001ULL) << "the copied order's id was cut";
  EXPECT_EQ(sent["type"], broker::kBuy);
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_EQ(Positions()[0].copyId, 9000000001LL);
  EXPECT_TRUE(Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE));

  // The main window reloads the holdings: the card counts the trader's copy.
  ReloadPositions();
  win::SendMessage(list_->GetHwnd(), WM_POSITIONS_CHANGED, 0, 0);
  driver_->PumpUntilIdle();
  kit::SWindow* mine = Card(index)->FindChildByName("lb_myPositon");
  ASSERT_TRUE(mine->IsVisible());
  EXPECT_EQ(mine->GetWindowText(), L"Mine: 1");
  driver_->Click(mine);
  driver_->PumpUntilIdle();
  XTradeListWnd& pop = list_->PositionsPopup();
  ASSERT_TRUE(win::IsWindowVisible(pop.GetHwnd()));
  ASSERT_EQ(pop.GetCount(), 1);
  win::RECT rc{};
  win::GetWindowRect(pop.GetHwnd(), &rc);
  EXPECT_EQ(rc.bottom - rc.top, 104) << "one row";
  auto* rows = pop.FindChildByName2<kit::SMCListView>("lv_copied_position");
  kit::SWindow* close = rows->GetItemPanel(0)->FindChildByName("bt_clear");

  // Cancelled: nothing is sent and the position can be closed later.
  AnswerBoxes({2});
  driver_->Click(close);
  Settle();
  EXPECT_EQ(relay_->Count(kClose), 0);
  EXPECT_FALSE(rows->GetItemPanel(0)->FindChildByName("bt_clear")->IsDisabled());

  // Refused: told, and the button is there for another try.
  relay_->SetAnswer(kClose, [](const Json::Value&) { return copytest::Refusal("30030", "Market moved"); });
  AnswerBoxes({1, 1});
  driver_->Click(rows->GetItemPanel(0)->FindChildByName("bt_clear"));
  Settle();
  ASSERT_EQ(relay_->Count(kClose), 1);
  ASSERT_EQ(boxTexts_.size(), 3u);
  EXPECT_EQ(boxTexts_[2], L"The position was not closed|Market moved");
  EXPECT_FALSE(rows->GetItemPanel(0)->FindChildByName("bt_clear")->IsDisabled());
  ASSERT_EQ(Positions().size(), 1u);

  // Closed: the broker holds it no more, and every list of copies learns it.
  relay_->SetAnswer(kClose, nullptr);
  AnswerBoxes({1});
  driver_->Click(rows->GetItemPanel(0)->FindChildByName("bt_clear"));
  Settle();
  EXPECT_TRUE(Positions().empty());
  EXPECT_EQ(Broadcast(WM_COPY_POSITION_CLOSED), 1);
  // The holdings come back without it: the emptied list shows no row.
  ReloadPositions();
  pop.Reload();
  driver_->PumpUntilIdle();
  EXPECT_EQ(pop.GetCount(), 0);
  EXPECT_EQ(rows->GetItemPanel(0), nullptr) << "the closed position is still shown";
}

}  // namespace
