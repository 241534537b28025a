// The welfare centre's pane and its daily reward pop-up, against the stand-in's gift.
#include "MessageTestEnv.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "ctrls/XTipsWnd.h"
#include "message/XBenefitWeb.h"
#include "message/XWebGiftDlg.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/web/HeadlessWebView.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/WaitLimit.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"
#include "web/XWebView.h"

namespace messagetest {
namespace {

Json::Value Reward(int id, int type, const char* give, const char* recharge, const char* name) {
  Json::Value r;
  r["id"] = id;
  r["type"] = type;
  r["currency"] = "$";
  r["giveAmount"] = give;
  r["rechargeAmount"] = recharge;
  r["voucherName"] = name;
  return r;
}

std::wstring TipsText() {
  XTipsWnd* tips = XTipsWnd::Current();
  kit::SWindow* content = tips ? tips->FindChildByName("msgContent") : nullptr;
  return content ? content->GetWindowText() : L"";
}

// ---- daily reward pop-up --------------------------------------------------------------------------

class GiftDlgTest : public MessageEnv {
 protected:
  void SetUp() override {
    MessageEnv::SetUp();
    ASSERT_TRUE(dlg_.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW));
    win::SendMessage(dlg_.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    dlg_.SetOwnerHwnd(main_);
  }
  void TearDown() override {
    dlg_.DestroyWindow();
    MessageEnv::TearDown();
  }
  // Today's gift as the stand-in sends it, with its rewards and kind of choice.
  Json::Value ServerGift(int selectType, const std::vector<Json::Value>& rewards) {
    Json::Value gift;
    Server([&](broker::BrokerState& s) {
      s.welfareGift.selectType = selectType;
      s.welfareGift.rewards = Json::Value(Json::arrayValue);
      for (const Json::Value& r : rewards) s.welfareGift.rewards.append(r);
      gift["welfareKey"] = s.welfareGift.welfareKey;
      gift["selectType"] = selectType;
      gift["rewardList"] = s.welfareGift.rewards;
      gift["title"] = "Today's gift";
      gift["bottomDesc"] = "Vouchers go to your wallet.";
    });
    return gift;
  }
  kit::SWindow* Card(int i) { return dlg_.FindChildByName("wnd_" + std::to_string(i)); }
  std::int64_t Received() {
    std::int64_t id = 0;
    Server([&](broker::BrokerState& s) { id = s.welfareGift.received ? s.welfareGift.receivedId : 0; });
    return id;
  }
  void Show() {
    win::ShowWindow(dlg_.GetHwnd(), win::SW_SHOWNA);
    driver_->PumpUntilIdle();
  }

  XWebGiftDlg dlg_;
};

TEST_F(GiftDlgTest, EachCardReceivesItsOwnReward) {
  dlg_.SetData(ServerGift(0, {Reward(801, 1, "5", "", "Trading voucher"), Reward(802, 0, "10", "100", "Deposit bonus")}));
  Show();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Card(i)->IsVisible(true), i < 2) << i;
  EXPECT_TRUE(Card(0)->FindChildByName("btn_get")->IsVisible(true));
  EXPECT_FALSE(Visible(dlg_, "btn_get_all"));
  EXPECT_TRUE(Visible(dlg_, "lb_subTitle"));
  EXPECT_EQ(Shown(dlg_, "lb_title"), L"Today's gift");
  EXPECT_EQ(Card(0)->FindChildByName("amt")->GetWindowText(), L"$5");
  EXPECT_FALSE(Card(0)->FindChildByName("money")->IsVisible(true));
  EXPECT_EQ(Card(1)->FindChildByName("amt")->GetWindowText(), L"Deposit $100") << "a deposit reward says what to deposit";
  EXPECT_EQ(Card(1)->FindChildByName("money")->GetWindowText(), L"+$10");
  EXPECT_TRUE(Card(1)->FindChildByName("money")->IsVisible(true));
  EXPECT_EQ(Card(1)->FindChildByName("voucherName")->GetWindowText(), L"Deposit bonus");

  bool answered = false;
  onReply_ = [&] { answered = true; };
  driver_->Click(Card(1)->FindChildByName("btn_get"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(Received(), 802) << "the clicked card's reward, not another";
  EXPECT_FALSE(win::IsWindowVisible(dlg_.GetHwnd())) << "the pop-up goes once the reward is received";
  EXPECT_EQ(PostedCount(WM_DAILY_GIFT_RECEIVED), 1) << "the owner is told";
  EXPECT_EQ(TipsText(), L"Reward received. Find it in your wallet.");
}

// A receive whose reply is lost is sent once and told as today's gift read again shows it: still
// offered, the pop-up stays for another try; received, it goes as after a confirmed receive.
TEST_F(GiftDlgTest, AReceiveWhoseReplyIsLostIsToldAsTodaysGiftReadAgainShowsIt) {
  constexpr char kReceive[] = "/api/welfare/receive/every/day/reward";
  dlg_.SetData(ServerGift(0, {Reward(801, 1, "5", "", "Trading voucher"), Reward(802, 0, "10", "100", "Deposit bonus")}));
  Show();
  auto pumpUntil = [this](const std::function<bool()>& done) {
    return teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); }, done, dravik_test::WaitLimit());
  };
  bool answered = false;
  onReply_ = [&] { answered = true; };
  kit::SWindow* first = Card(0)->FindChildByName("btn_get");
  {
    LostCall lost(*broker_, kReceive);
    driver_->Click(first);
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
  }
  driver_->PumpUntilIdle();
  EXPECT_EQ(TipsText(), kit::SApplication::Get().Translate(L"change_cannot_tell_yet"));
  EXPECT_TRUE(first->IsDisabled()) << "offered again while the first may still land";
  PastLateArrival();
  ASSERT_TRUE(pumpUntil([&] {
    return TipsText() == L"The reply was lost, and the server shows that it was not carried out. You may try again.";
  }));
  EXPECT_EQ(CallsSent(*broker_, kReceive), 1);
  EXPECT_TRUE(win::IsWindowVisible(dlg_.GetHwnd()));
  EXPECT_FALSE(first->IsDisabled()) << "the trader may try again";
  EXPECT_EQ(Received(), 0);

  answered = false;
  {
    SlowChange slow(*broker_, kReceive);
    driver_->Click(Card(1)->FindChildByName("btn_get"));
    ASSERT_TRUE(pumpUntil([&] { return Received() == 802; }));
    SlowChange::PastTimeOut();
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
  }
  driver_->PumpUntilIdle();
  EXPECT_EQ(CallsSent(*broker_, kReceive), 2) << "each receive sent once";
  EXPECT_EQ(TipsText(), L"The reply came too late, but the server shows that it was carried out.");
  EXPECT_FALSE(win::IsWindowVisible(dlg_.GetHwnd())) << "received: the pop-up goes";
  EXPECT_EQ(PostedCount(WM_DAILY_GIFT_RECEIVED), 1) << "the owner is told";
}

TEST_F(GiftDlgTest, ReceiveAllSendsOnlyWhatTheCardsShow) {
  std::vector<Json::Value> five;
  for (int i = 0; i < 5; ++i) five.push_back(Reward(901 + i, 1, "1", "", "Voucher"));
  dlg_.SetData(ServerGift(1, five));
  Show();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Card(i)->IsVisible(true)) << i;
    EXPECT_FALSE(Card(i)->FindChildByName("btn_get")->IsVisible(true)) << i;
  }
  EXPECT_TRUE(Visible(dlg_, "btn_get_all"));
  EXPECT_FALSE(Visible(dlg_, "lb_subTitle"));
  driver_->Click(dlg_.FindChildByName("btn_get_all"));
  ASSERT_TRUE(WaitUntil([&] { return WasPosted(WM_DAILY_GIFT_RECEIVED); }));
  EXPECT_EQ(Received(), 904) << "the fifth reward has no card: it is not the one sent";
}

TEST_F(GiftDlgTest, ARefusedReceiveKeepsThePopUpAndItsButton) {
  const Json::Value gift = ServerGift(0, {Reward(801, 1, "5", "", "Trading voucher")});
  dlg_.SetData(gift);
  Show();
  // The server moved on to another gift while the pop-up was open.
  Server([](broker::BrokerState& s) { s.welfareGift.welfareKey = "WF-DAY-2"; });
  kit::SWindow* get = Card(0)->FindChildByName("btn_get");
  bool answered = false;
  onReply_ = [&] { answered = true; };
  // The reply waits until both clicks are in: the second comes while the first is under way.
  const char* receive = "/api/welfare/receive/every/day/reward";
  broker::Misbehaviour held;
  held.holdUntilReleased = true;
  held.delayPath = receive;
  broker_->SetMisbehaviour(held);
  driver_->Click(get);
  driver_->Click(get);
  broker_->ReleaseHeldReplies();
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(TipsText(), L"This gift has changed. Open the welfare centre again.");
  EXPECT_TRUE(win::IsWindowVisible(dlg_.GetHwnd()));
  EXPECT_FALSE(get->IsDisabled()) << "the trader may try again";
  EXPECT_FALSE(WasPosted(WM_DAILY_GIFT_RECEIVED));
  EXPECT_EQ(Received(), 0);
  int sent = 0;
  Server([&](broker::BrokerState& s) { sent = s.calls[receive]; });
  EXPECT_EQ(sent, 1) << "the second click while the first was under way sent nothing";

  driver_->Click(dlg_.FindChildByName("bt_hide"));
  EXPECT_FALSE(win::IsWindowVisible(dlg_.GetHwnd()));
}

// ---- welfare pane ---------------------------------------------------------------------------------

// What the program's native-window host does for the welfare pane and its pages.
class WelfareRealWnds : public kit::IRealWndHandler {
 public:
  win::HWND OnRealWndCreate(kit::SRealWnd* wnd) override {
    return wnd->GetWndClass() == "XBenefitWeb" ? XBenefitWeb::CreateIn(wnd) : CreateWebRealWnd(wnd);
  }
  bool OnRealWndInit(kit::SRealWnd* wnd) override {
    win::SendMessage(wnd->GetRealHwnd(false), win::WM_INITDIALOG, 0, 0);
    return true;
  }
  void OnRealWndDestroy(kit::SRealWnd* wnd) override { wnd->SetData(nullptr); }
};

class WelfareTest : public MessageEnv {
 protected:
  void SetUp() override {
    MessageEnv::SetUp();
    kit::SApplication::Get().SetRealWndHandler(std::make_shared<WelfareRealWnds>());
    WebShell::Get().commonQuery = [] { return std::string("language=en-US&tradeToken=T0K&uuid=U1"); };
    WebShell::Get().tokenHosts = {"dravik.example"};
  }
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    WebShell::Get().commonQuery = nullptr;
    MessageEnv::TearDown();
  }
  // The welfare page list of the sign-in data: the first n of the usual pages.
  static void Pages(size_t n, const char* firstHost = "https://www.dravik.example") {
    const std::vector<std::pair<std::string, std::string>> all = {
        {"Welfare centre", std::string(firstHost) + "/tovrapcstatic/welfare_center/index.html"},
        {"Tasks", "https://www.dravik.example/welfare/tasks"},
        {"Members", "https://www.dravik.example/welfare/members"},
        {"More", "https://www.dravik.example/welfare/more"}};
    Json::Value pages(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) {
      Json::Value p;
      p["title"] = all[i].first;
      p["jumpLink"] = all[i].second;
      pages.append(p);
    }
    CUserDataMgr::GetInstance().SetWelfareTitleList(pages);
  }
  XBenefitWeb* Open() {
    host_ = std::make_unique<kit::SHostWnd>(
        R"(<SOUI size="900,600"><root><realwnd name="web_benefit" pos="0,0,-0,-0" wndclass="XBenefitWeb" init="1"/></root></SOUI>)");
    driver_->Open(*host_);
    auto* real = host_->FindChildByName2<kit::SRealWnd>("web_benefit");
    real->GetRealHwnd(true);
    driver_->PumpUntilIdle();
    return static_cast<XBenefitWeb*>(real->GetData());
  }
  int GiftChecks() {
    int n = 0;
    Server([&](broker::BrokerState& s) { n = s.giftChecks; });
    return n;
  }
  bool GiftShown(XBenefitWeb* pane) { return win::IsWindowVisible(pane->GiftDlg()->GetHwnd()); }
  web::HeadlessWebView* PageOf(XBenefitWeb* pane, int position) {
    XWebView* view = pane->PaneOf(pane->GetTabs()->GetTabId(position));
    return view ? web::HeadlessWebView::From(view->GetWebView()->GetWebViewHandle()) : nullptr;
  }
  static bool Ran(web::HeadlessWebView* page, const std::string& script) {
    for (const std::string& s : page->Scripts())
      if (s == script) return true;
    return false;
  }

  std::unique_ptr<kit::SHostWnd> host_;
};

TEST_F(WelfareTest, TheGiftWaitingIsOfferedOverTheFirstPageAndNotAfterItWasReceived) {
  Pages(3);
  XBenefitWeb* pane = Open();
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->GetTabs()->GetTabCount(), 3);
  ASSERT_TRUE(WaitUntil([&] { return GiftChecks() == 1 && pane->Gift().isObject(); }));
  EXPECT_FALSE(GiftShown(pane)) << "the pop-up waits a moment";
  driver_->Advance(std::chrono::milliseconds(600));
  driver_->PumpUntilIdle();
  ASSERT_TRUE(GiftShown(pane));
  win::RECT paneRect{}, box{};
  win::GetWindowRect(pane->GetHwnd(), &paneRect);
  win::GetWindowRect(pane->GiftDlg()->GetHwnd(), &box);
  EXPECT_EQ(box.left - paneRect.left, paneRect.right - box.right) << "centred over the pane";

  pane->GetTabs()->SetCurSel(1);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(GiftShown(pane)) << "another page hides the offer";
  int replies = 0;
  onReply_ = [&] { ++replies; };
  pane->GetTabs()->SetCurSel(0);
  ASSERT_TRUE(WaitUntil([&] { return replies == 1; }));
  driver_->Advance(std::chrono::milliseconds(600));
  driver_->PumpUntilIdle();
  ASSERT_TRUE(GiftShown(pane)) << "back on the first page, the gift not yet received is offered again";

  driver_->Click(pane->GiftDlg()->FindChildByName("wnd_0")->FindChildByName("btn_get"));
  ASSERT_TRUE(WaitUntil([&] { return !GiftShown(pane) && PageOf(pane, 0) && Ran(PageOf(pane, 0), "hideLog();"); }))
      << "once received, the first page hides its gift card";
  const int checks = GiftChecks();
  win::ShowWindow(pane->GetHwnd(), win::SW_HIDE);
  win::ShowWindow(pane->GetHwnd(), win::SW_SHOWNA);
  driver_->Advance(std::chrono::milliseconds(600));
  driver_->PumpUntilIdle();
  EXPECT_EQ(GiftChecks(), checks) << "a received gift is not asked for again";
  EXPECT_FALSE(GiftShown(pane));
}

TEST_F(WelfareTest, OnlyTheFullSetOfPagesAsksForAGift) {
  for (size_t n : {2u, 4u}) {
    Pages(n);
    XBenefitWeb* pane = Open();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTabs()->GetTabCount(), static_cast<int>(n));
    driver_->Advance(std::chrono::milliseconds(600));
    driver_->PumpUntilIdle();
    EXPECT_EQ(GiftChecks(), 0) << n << " pages";
    host_->DestroyWindow();
    host_.reset();
  }
}

TEST_F(WelfareTest, NothingTodayHidesTheCardAndIsNotAskedAgain) {
  Server([](broker::BrokerState& s) { s.welfareGift.received = true; });
  Pages(3);
  XBenefitWeb* pane = Open();
  ASSERT_TRUE(WaitUntil([&] { return pane->Gift().isObject(); }));
  driver_->Advance(std::chrono::milliseconds(600));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(GiftShown(pane));
  pane->GetTabs()->SetCurSel(1);
  pane->GetTabs()->SetCurSel(0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(GiftChecks(), 1);
  EXPECT_TRUE(Ran(PageOf(pane, 0), "hideLog();"));
}

// The first page comes anew after a theme switch, a language switch or the refresh button, and
// a new document shows its gift card again: once it is ready, the card is hidden again when
// today's gift is dealt with (received, or nothing today).
TEST_F(WelfareTest, AFirstPageThatComesAnewHidesItsCardAgain) {
  const struct {
    const char* name;
    std::function<void(XBenefitWeb*)> reload;
  } cases[] = {
      {"a theme switch",
       [](XBenefitWeb* pane) {
         WebShell::Get().themeParam = [] { return std::string("theme=0"); };
         win::SendMessage(pane->GetHwnd(), WM_THEME_CHANGED, 0, 0);
       }},
      {"a language switch",
       [](XBenefitWeb* pane) {
         WebShell::Get().commonQuery = [] { return std::string("language=de-DE&tradeToken=T0K&uuid=U1"); };
         pane->OnLanguageChanged();
       }},
      {"the refresh button", [this](XBenefitWeb* pane) { driver_->Click(pane->FindChildByName("btn_refresh")); }},
  };
  for (const bool received : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (received ? ", the gift received" : ", nothing today"));
      WebShell::Get().themeParam = nullptr;
      WebShell::Get().commonQuery = [] { return std::string("language=en-US&tradeToken=T0K&uuid=U1"); };
      Server([](broker::BrokerState& s) { s.welfareGift.received = false; });
      if (!received) Server([](broker::BrokerState& s) { s.welfareGift.received = true; });
      Pages(3);
      XBenefitWeb* pane = Open();
      ASSERT_NE(pane, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return pane->Gift().isObject(); }));
      if (received) {
        driver_->Advance(std::chrono::milliseconds(600));
        driver_->PumpUntilIdle();
        ASSERT_TRUE(GiftShown(pane));
        driver_->Click(pane->GiftDlg()->FindChildByName("wnd_0")->FindChildByName("btn_get"));
        ASSERT_TRUE(WaitUntil([&] { return !GiftShown(pane); }));
      }
      web::HeadlessWebView* page = PageOf(pane, 0);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return Ran(page, "hideLog();"); })) << "the card was never hidden";
      // The page comes only when the test lets it: a script run before went to the old document.
      page->HoldPages(true);
      c.reload(pane);
      driver_->PumpUntilIdle();
      ASSERT_FALSE(page->PendingLoad().empty()) << "the first page was not loaded again";
      const size_t before = page->Scripts().size();
      page->HoldPages(false);
      page->ArriveHeld();
      driver_->PumpUntilIdle();
      const std::vector<std::string> after(page->Scripts().begin() + static_cast<std::ptrdiff_t>(before), page->Scripts().end());
      EXPECT_NE(std::find(after.begin(), after.end(), "hideLog();"), after.end())
          << "the page that came anew shows its gift card again";
      EXPECT_FALSE(GiftShown(pane));
      host_->DestroyWindow();
      host_.reset();
    }
  }
  WebShell::Get().themeParam = nullptr;
}

TEST_F(WelfareTest, AFailedCheckAsksAgainNextTimeAndSignOutForgetsTheGift) {
  Pages(3);
  broker_->SetMisbehaviour(HttpStatus(500));
  bool answered = false;
  onReply_ = [&] { answered = true; };
  XBenefitWeb* pane = Open();
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  broker_->SetMisbehaviour({});
  pane->GetTabs()->SetCurSel(1);
  pane->GetTabs()->SetCurSel(0);
  ASSERT_TRUE(WaitUntil([&] { return GiftChecks() == 1 && pane->Gift().isObject(); })) << "asked again";

  win::SendMessage(pane->GetHwnd(), WM_LOGGED_OUT, 0, 0);
  EXPECT_EQ(pane->GetTabs()->GetTabCount(), 0);
  EXPECT_TRUE(pane->Gift().isNull());
  pane->LoadTabs();
  EXPECT_EQ(pane->GetTabs()->GetTabCount(), 3) << "the next sign-in builds the tabs again";
}

TEST_F(WelfareTest, OnlyTheBrokersOwnPagesCarryTheTradeToken) {
  Pages(3, "https://welfare.partner.example");
  XBenefitWeb* pane = Open();
  ASSERT_NE(PageOf(pane, 0), nullptr);
  ASSERT_FALSE(PageOf(pane, 0)->Loads().empty());
  const std::string foreign = PageOf(pane, 0)->Loads().back();
  EXPECT_EQ(foreign.find("tradeToken"), std::string::npos) << foreign;
  EXPECT_EQ(foreign.find("uuid"), std::string::npos) << foreign;
  pane->GetTabs()->SetCurSel(1);
  driver_->PumpUntilIdle();
  ASSERT_NE(PageOf(pane, 1), nullptr);
  ASSERT_FALSE(PageOf(pane, 1)->Loads().empty());
  EXPECT_NE(PageOf(pane, 1)->Loads().back().find("tradeToken=T0K"), std::string::npos) << "the broker's own page";
}

}  // namespace
}  // namespace messagetest
