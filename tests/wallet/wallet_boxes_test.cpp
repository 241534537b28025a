// The wallet's small boxes against the stand-in: the trial rule box and its report, the deposit
// gift box with its countdown on the driven clock, and the loss-cashback pop-up.
#include "WalletTestEnv.h"
#include "base/UserDataMgr.h"
#include "ctrls/PopupUi.h"
#include "wallet/XMsgBoxDeposit.h"
#include "wallet/XTradeLossDlg.h"
#include "wallet/XTrailRule.h"

namespace wallettest {
namespace {

// ---- trial rule box ------------------------------------------------------------------------------

class TrialRuleTest : public WalletEnv {
 protected:
  std::vector<std::string> Reports() {
    std::vector<std::string> codes;
    Server([&](broker::BrokerState& s) { codes = s.trialRuleReports; });
    return codes;
  }
};

TEST_F(TrialRuleTest, ConfirmedRulesAreRememberedOnceTheServerTookTheReport) {
  struct Case {
    const char* name;
    std::string code;
    int httpStatus;  // the report's answer; 0: the stand-in's own
    const wchar_t* button;
    std::vector<std::string> reports;
    std::string stored;
  };
  const Case cases[] = {
      {"rules without a code: nothing to report", "", 0, L"5_46", {}, ""},
      {"reported and kept", "TRIAL-RULES-1", 0, L"7_17", {"TRIAL-RULES-1"}, "TRIAL-RULES-1"},
      {"report refused: asked again next time", "TRIAL-RULES-1", 500, L"7_17", {}, ""},
  };
  for (const Case& c : cases) {
    Server([](broker::BrokerState& s) { s.trialRuleReports.clear(); });
    Store().SetUserValue("voucher_popup", "");
    if (c.httpStatus) FailWith(c.httpStatus);
    XTrailRule box(L"A trial order is paid by its voucher.", c.code);
    const win::INT_PTR result = RunModal(box, {Do([&] {
                                                 EXPECT_EQ(Text(box, "lb_trial_rule"), L"A trial order is paid by its voucher.");
                                                 // The button's text follows the code: 5_46 when
                                                 // there is nothing to report, 7_17 when there is.
                                                 EXPECT_EQ(Text(box, "bt_ok"), popup_ui::Tr(c.button)) << c.name;
                                               }),
                                               Click(box, "bt_ok")});
    EXPECT_EQ(result, 1) << c.name << ": the trader confirmed";
    // The report runs after the box: the trader never waits for it. A request counts until its
    // reply is queued for this thread, which the pump then delivers.
    if (!c.code.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return XHttpClient::GetInstance().RequestsForTesting() == 0; }));
    }
    driver_->PumpUntilIdle();
    Behave();
    EXPECT_EQ(Reports(), c.reports) << c.name;
    EXPECT_EQ(Store().GetUserValue("voucher_popup"), c.stored) << c.name;
  }
}

TEST_F(TrialRuleTest, TheBoxNeverWaitsForTheReport) {
  // The report takes 1.5 seconds, long enough to tell a box that returns at once from one that
  // waits for the reply.
  Delay("/api/user/voucher/popup/insert", 1500);
  XTrailRule box(L"Rules", "TRIAL-RULES-1");
  EXPECT_EQ(RunModal(box, {Click(box, "bt_ok")}), 1);
  // Read straight after the box closed, while the delayed reply is still on its way.
  EXPECT_EQ(Store().GetUserValue("voucher_popup"), "") << "not before the server took the report";
  ASSERT_TRUE(WaitUntil([&] { return Store().GetUserValue("voucher_popup") == "TRIAL-RULES-1"; }));
  Behave();
}

TEST_F(TrialRuleTest, ClosingTheBoxSendsAndKeepsNothing) {
  XTrailRule box(L"Rules", "TRIAL-RULES-1");
  // Button 2 closes the box without confirming, and the dialog result is the button's id.
  EXPECT_EQ(RunModal(box, {Do([&] { driver_->Click(box.FindChildByID(2)); })}), 2);
  // Gives a request or store write left on the queue its turn, so that the checks below would see
  // it.
  driver_->PumpUntilIdle();
  EXPECT_EQ(Calls("/api/user/voucher/popup/insert"), 0);
  EXPECT_EQ(Store().GetUserValue("voucher_popup"), "");
}

// ---- deposit gift box ----------------------------------------------------------------------------

class DepositBoxTest : public WalletEnv {
 protected:
  void SetUp() override {
    WalletEnv::SetUp();
    Json::Value config;
    config["currency"] = "USD";
    config["countryId"] = "44";
    config["aboutYouStatus"] = 1;
    Store().SetRechargeConfig(config);
    // A gift left in the store can decide what the box does: a stored rechargeType of "-1" keeps
    // it from asking the server.
    Store().ClearRechargeGift();
  }
  Step Shown(XMsgBoxDeposit& box) {
    // The loading cover goes once the gift request has been answered or has failed, or when none
    // was needed.
    return Until([&box] { return !Visible(box, "wnd_loading"); });
  }
  Step Tick() {
    return Do([this] {
      // Moves the driven clock by half a second; the box reacts only when the messages now due are
      // pumped.
      driver_->Advance(std::chrono::milliseconds(500));
      win::PumpPendingMessages();
    });
  }
  int GiftCalls() {
    int n = 0;
    Server([&](broker::BrokerState& s) { n = s.giftCalls; });
    return n;
  }
};

TEST_F(DepositBoxTest, TheOffersClockRunsOnTheDrivenClockThenTheOfferIsAskedAgain) {
  // expireTime counts milliseconds, so the offer lasts 1.5 seconds, or three ticks.
  Server([](broker::BrokerState& s) { s.giftOffer.expireTime = 1500; });
  XMsgBoxDeposit box(0);
  std::vector<std::wstring> clock;
  // Makes a new step each time; the text is read when the step runs, between the ticks.
  auto read = [&] { return Do([&] { clock.push_back(Text(box, "wnd_clock")); }); };
  RunModal(box, {Shown(box), Do([&] {
                   EXPECT_TRUE(Visible(box, "wnd_clock"));
                   EXPECT_TRUE(Enabled(box, "btn_ok"));
                   EXPECT_EQ(GiftCalls(), 1);
                 }),
                 Tick(), read(), Tick(), read(), Tick(), read(), Tick(), Do([&] {
                   // The fourth tick brings the clock to 2000 ms, past the 1500 the offer lasts.
                   EXPECT_FALSE(Enabled(box, "btn_ok")) << "the offer has run out";
                   // Five seconds later the offer is asked for again.
                   driver_->Advance(std::chrono::milliseconds(4900));
                   win::PumpPendingMessages();
                   EXPECT_EQ(GiftCalls(), 1);
                   // 4900 ms was still short of the five seconds; these 200 make it 5100, and the
                   // second request goes out.
                   driver_->Advance(std::chrono::milliseconds(200));
                   win::PumpPendingMessages();
                 }),
                 Until([&] { return GiftCalls() == 2 && Enabled(box, "btn_ok"); }), Do([&] { box.EndDialog(2); })});
  // Whole seconds, rounded down: after the three ticks 1000, 500 and 0 ms are left.
  EXPECT_EQ(clock, (std::vector<std::wstring>{L"00:00:01", L"00:00:00", L"00:00:00"}));
}

TEST_F(DepositBoxTest, AnOfferShowsItsAmountsAndPaysItsPackage) {
  struct Case {
    const char* name;
    const char* kind;
    const char* give;
    std::wstring title;   // "lb_t"
    std::wstring button;  // the sum on the button
    bool clock;
  };
  // Kinds 1 and 2 add the gift to the sum, 100 + 10 = 110. Kind 3 leaves the sum at 100 with "abc"
  // as its gift, sets no title, and its expireTime of 0 hides the clock.
  const Case cases[] = {
      {"bonus by rate", "1", "10", popup_ui::Tr(L"3_120"), L"110", true},
      {"bonus by amount", "2", "10", popup_ui::Tr(L"3_121"), L"110", true},
      {"another offer: its title as the layout has it", "3", "abc", L"", L"100", false},
  };
  for (const Case& c : cases) {
    Can("/api/recharge/pop/gift", std::string(R"({"rechargeType":")") + c.kind +
                                      R"(","rechargeAmount":"100","giveAmount":")" + c.give +
                                      R"(","currencySymbol":"$","giveRate":"10%","currency":"USD","packageId":"PKG-W-100",
                                          "expireTime":)" + (c.clock ? "7200000" : "0") + "}");
    ClearMessages();
    // Emptied so that the count of one below belongs to this case.
    packages_.clear();
    XMsgBoxDeposit box(1);
    box.SetContent(L"Your account needs $50 more");
    const win::INT_PTR result =
        RunModal(box, {Shown(box), Do([&] {
                         EXPECT_EQ(Text(box, "msgTitle"), popup_ui::Tr(L"5_100")) << c.name;
                         EXPECT_EQ(Text(box, "lb_info"), L"Your account needs $50 more") << c.name;
                         EXPECT_EQ(Text(box, "lb_t"), c.title) << c.name;
                         EXPECT_EQ(Text(box, "rechargeAmount"), popup_ui::Tr(L"5_44") + L" $100") << c.name;
                         EXPECT_EQ(Text(box, "btn_ok"), popup_ui::Format(L"3_122", {c.button})) << c.name;
                         EXPECT_EQ(Visible(box, "wnd_clock"), c.clock) << c.name;
                         EXPECT_EQ(Visible(box, "lb_clock_title"), c.clock) << c.name << ": the clock's words without it";
                         if (c.clock) {
                           // 7200000 ms are exactly two hours, and the driven clock is not
                           // advanced while the box is open.
                           EXPECT_EQ(Text(box, "wnd_clock"), L"02:00:00") << c.name << ": the clock holds the time alone";
                           EXPECT_EQ(popup_ui::Tr(Text(box, "lb_clock_title")), popup_ui::Tr(L"wallet_offer_ends")) << c.name;
                         }
                       }),
                       Click(box, "btn_ok")});
    driver_->PumpUntilIdle();
    EXPECT_EQ(result, 1) << c.name;
    ASSERT_EQ(packages_.size(), 1u) << c.name << ": the payment dialog is asked for";
    EXPECT_EQ(packages_[0]["packageId"].asString(), "PKG-W-100");
    EXPECT_EQ(packages_[0]["amount"].asString(), "100");
    EXPECT_EQ(packages_[0]["currency"].asString(), "USD");
  }
}

TEST_F(DepositBoxTest, WithoutAnOfferTheButtonOpensTheDepositPage) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int giftCalls;
  };
  const Case cases[] = {
      {"no offer runs now", [this] { Server([](broker::BrokerState& s) { s.giftOffer.rechargeType = "0"; }); }, 1},
      {"the request failed", [this] { FailWith(500); }, 0},
      {"no promotion at all: nothing is asked",
       [] {
         Json::Value gift;
         // This type in the store means no request at all, hence no gift call; the "0" of the
         // first case is the answer to a request, hence one.
         gift["rechargeType"] = "-1";
         CUserDataMgr::GetInstance().SetRechargeGift(gift);
       },
       0},
  };
  for (const Case& c : cases) {
    Server([](broker::BrokerState& s) {
      s.giftOffer.rechargeType = "2";
      s.giftCalls = 0;
    });
    Store().ClearRechargeGift();
    // Runs after the reset, which would otherwise wipe what the case has set up.
    c.arrange();
    ClearMessages();
    XMsgBoxDeposit box(0);
    const win::INT_PTR result = RunModal(box, {Shown(box), Do([&] {
                                                 // The failure must last until the box has had its
                                                 // reply; lifting it here leaves the click
                                                 // undisturbed.
                                                 Behave();
                                                 EXPECT_FALSE(Visible(box, "wnd_info")) << c.name;
                                                 EXPECT_FALSE(Visible(box, "wnd_clock")) << c.name;
                                                 EXPECT_FALSE(Visible(box, "lb_clock_title")) << c.name;
                                                 EXPECT_EQ(Text(box, "btn_ok"), popup_ui::Tr(L"5_44")) << c.name;
                                                 // Without an offer the button stays usable, unlike
                                                 // the button of an offer that has run out.
                                                 EXPECT_TRUE(Enabled(box, "btn_ok")) << c.name;
                                               }),
                                               Click(box, "btn_ok")});
    driver_->PumpUntilIdle();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Posted(), (Msgs{{WM_OPEN_ACTIVITY_PAGE, 0}})) << c.name;
    int calls = 0;
    Server([&](broker::BrokerState& s) { calls = s.giftCalls; });
    EXPECT_EQ(calls, c.giftCalls) << c.name;
  }
}

// ---- loss cashback -------------------------------------------------------------------------------

// A loss-cashback notice: credited (type 0) or the limit reached (type 1), with the total so far.
Json::Value LossNotice(int type, const char* total) {
  Json::Value data;
  data["type"] = type;
  data["sendAmount"] = "3.50";
  data["totalCashBack"] = total;
  data["remainAmount"] = "58";
  data["rechargeAmount"] = "100";
  data["needRechargeAmount"] = "100";
  data["maxRemainAmount"] = "50";
  return data;
}

using LossCashbackTest = WalletEnv;

TEST_F(LossCashbackTest, ShowsItsPageAndTheTipsBelowTheCeiling) {
  struct Case {
    const char* name;
    int type;
    const char* total;
    bool tips;
    win::UINT posts;
    win::WPARAM wp;
  };
  // The tips go at a total of 500 and are still there at 499.9, so the total is compared with its
  // fraction.
  const Case cases[] = {
      {"credited: trade again", 0, "12", true, WM_OPEN_ORDER_DIALOG, 0},
      {"limit, below 500: deposit for more", 1, "499.9", true, WM_OPEN_ACTIVITY_PAGE, 12},
      {"limit, at 500: no more to earn", 1, "500", false, WM_OPEN_ACTIVITY_PAGE, 12},
  };
  for (const Case& c : cases) {
    // Nothing here deletes the pop-up, and the click on btn_trade closes it, so afterwards only
    // the saved handle is used.
    auto* dlg = new XTradeLossDlg();
    dlg->SetData(LossNotice(c.type, c.total));
    driver_->Open(*dlg, main_);
    const win::HWND h = dlg->GetHwnd();
    EXPECT_EQ(Text(*dlg, "lb_amount"), L"+$3.50") << c.name;
    EXPECT_EQ(Visible(*dlg, "loss_show"), c.type == 0) << c.name;
    // Each of the two pages has its own child named tips, so the search starts from the page
    // shown.
    kit::SWindow* page = dlg->FindChildByName(c.type == 0 ? "loss_show" : "loss_limit");
    kit::SWindow* tips = page->FindChildByName("tips");
    EXPECT_EQ(tips->IsVisible(true), c.tips) << c.name;
    if (c.type == 1 && c.tips) {
      // The two values are the sum to deposit, 100, and maxRemainAmount, 50.
      EXPECT_EQ(tips->GetWindowText(), popup_ui::Format(L"3_168", {L"100", L"50"})) << c.name;
    }
    ClearMessages();
    driver_->Click(dlg->FindChildByName("btn_trade"));
    // The whole list is compared, so a second message would fail the case too.
    EXPECT_EQ(Posted(), (Msgs{{c.posts, c.wp}})) << c.name;
    EXPECT_FALSE(win::IsWindow(h)) << c.name << ": the pop-up goes";
  }
  EXPECT_EQ(XTradeLossDlg::OpenCount(), 0u);
}

}  // namespace
}  // namespace wallettest
