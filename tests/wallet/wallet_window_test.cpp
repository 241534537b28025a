// The wallet window against the stand-in: what it shows of each kind of voucher and offer, what
// its buttons hand on, its two histories page by page, and what a bad or failed reply leaves.
#include "WalletTestEnv.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "platform/kit/controls/STabCtrl.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "tests/support/WaitLimit.h"
#include "wallet/MyWalletWnd.h"
#include "ctrls/PopupUi.h"
#include "wallet/XPayDlg.h"
#include "platform/kit/SApplication.h"
#include "platform/web/HeadlessWebView.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace wallettest {
namespace {

class WalletWindowTest : public WalletEnv {
 protected:
  void TearDown() override {
    MyWalletWnd::CloseOpen();
    MyWalletWnd::OrderOpener() = nullptr;
    WalletEnv::TearDown();
  }

  // Opens the wallet and waits for its first reply.
  MyWalletWnd* OpenWallet() {
    MyWalletWnd* wallet = MyWalletWnd::Open(main_);
    EXPECT_NE(wallet, nullptr);
    if (!wallet) return nullptr;
    EXPECT_TRUE(WaitUntil([&] { return wallet->Contents().normalCredit.voucherIdValue != 0; })) << "no wallet reply";
    driver_->PumpUntilIdle();
    return wallet;
  }
  // Asks the wallet again (3176) and waits for the answer.
  void Reload(MyWalletWnd* wallet) {
    const int before = Calls("/api/user/voucher/wallet/v2");
    win::PostMessage(wallet->GetHwnd(), 3176, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Calls("/api/user/voucher/wallet/v2") > before; }));
    Settle();
  }
  // Waits until the API client has nothing queued, under way or waiting to be handled: the stand-in
  // having a request says nothing of its reply.
  void Settle() {
    XHttpClient& http = XHttpClient::GetInstance();
    ASSERT_TRUE(WaitUntil([&] {
      return http.RequestsForTesting() == 0 && http.TransfersForTesting() == 0 && http.QueuedTasksForTesting() == 0;
    }));
    driver_->PumpUntilIdle();
  }
  kit::SWindow* Cell(MyWalletWnd* wallet, const char* list, int row, const char* cell) {
    kit::SItemPanel* panel = Row(*wallet, list, row);
    return panel ? panel->FindChildByName(cell) : nullptr;
  }
  std::vector<int> Pages(const char* which) {
    std::vector<int> pages;
    Server([&](broker::BrokerState& s) { pages = s.historyPages[which]; });
    return pages;
  }
};

TEST_F(WalletWindowTest, ShowsEachKindOfVoucherAndOfferOfTheReply) {
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  EXPECT_TRUE(Visible(*wallet, "tb_wallet_main"));
  // Three credit vouchers: two rows, the second with one card.
  ASSERT_EQ(Count(*wallet, "lv_ex"), 2);
  kit::SWindow* gold = Cell(wallet, "lv_ex", 0, "ex_quan1");
  EXPECT_EQ(TextIn(gold, "text_amount"), L"$3.00");
  EXPECT_EQ(TextIn(gold, "text_tip"), L"Pays the fee of one order on XAUUSD");
  EXPECT_EQ(TextIn(gold, "text_exptime"), popup_ui::Format(L"14_36", {kit::Utf8ToW(FormatDateTimeNearNow(1893456000))}));
  EXPECT_TRUE(Cell(wallet, "lv_ex", 1, "ex_quan1")->IsVisible());
  EXPECT_FALSE(Cell(wallet, "lv_ex", 1, "ex_quan2")->IsVisible()) << "no fourth voucher";
  // A voucher is offered for use only once its validity has begun.
  EXPECT_FALSE(gold->FindChildByName("btn_go")->IsDisabled());
  kit::SWindow* comingSoon = Cell(wallet, "lv_ex", 1, "ex_quan1");
  EXPECT_TRUE(comingSoon->FindChildByName("btn_go")->IsDisabled()) << "a voucher not valid yet offers its use";
  // The head: what the vouchers can pay now (the general credit, the gold and the forex voucher);
  // the general credit's own card.
  kit::SWindow* head = wallet->FindChildByName("panel_wallet");
  EXPECT_EQ(TextIn(head, "av_amount"), L"$10.00");
  EXPECT_FALSE(head->FindChildByName("btn_get")->IsVisible()) << "nothing waits to be collected";
  EXPECT_TRUE(head->FindChildByName("img_tip")->IsVisible());
  EXPECT_EQ(TextIn(head, "text_be"), popup_ui::Format(L"14_35", {L"5.00"})) << "what expires next, and when";
  EXPECT_EQ(TextIn(head, "text_ar"), popup_ui::Format(L"14_36", {kit::Utf8ToW(FormatDateTimeNearNow(1893456000))}));
  EXPECT_TRUE(wallet->FindChildByName("un_quan")->IsVisible());
  EXPECT_EQ(TextIn(wallet->FindChildByName("un_quan"), "text_amount"), L"$5.00");
  // Trial vouchers, offers and further offers.
  EXPECT_TRUE(wallet->FindChildByID(200)->IsVisible()) << "the trial vouchers' tab shows once there are some";
  EXPECT_EQ(Count(*wallet, "lv_new"), 1);
  EXPECT_EQ(Count(*wallet, "lv_tr"), 1);
  driver_->Click(wallet->FindChildByID(203));
  EXPECT_EQ(TextIn(Cell(wallet, "lv_tr", 0, "tr_quan2"), "text_amount"), L"Deposit $500, get $75");
  EXPECT_EQ(Count(*wallet, "lv_more"), 1);
  for (const char* empty : {"not_new_quan", "not_ex_quan", "not_un_quan", "not_tr_quan", "not_more_quan"})
    EXPECT_FALSE(wallet->FindChildByName(empty)->IsVisible()) << empty;
  // The store keeps what order entry spends from: the limit credits, then the general credit.
  const std::vector<VoucherModel> credits = Store().GetCreditVoucherList();
  ASSERT_EQ(credits.size(), 4u);
  EXPECT_EQ(credits[0].voucherId, "4294967296007") << "ids whole, past 32 bits";
  EXPECT_EQ(credits[3].voucherIdValue, 4294967296001u);
  EXPECT_EQ(Store().GetVoucherList().size(), 2u);
}

// Every card's validity shows whole, beside its button rather than cut before it: a voucher not
// valid yet tells when it begins and ends ("Valid 22/11/2029 00:00 – 01/01/2030 00:00").
TEST_F(WalletWindowTest, EveryCardShowsItsValidityWhole) {
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  std::function<void(kit::SWindow*, std::vector<kit::SWindow*>&)> find = [&](kit::SWindow* w,
                                                                              std::vector<kit::SWindow*>& out) {
    if (!w->IsVisible(true)) return;
    if (w->GetName() == "text_exptime" && !w->GetWindowText().empty()) out.push_back(w);
    for (int i = 0; i < w->GetChildrenCount(); ++i) find(w->GetChild(i), out);
    if (auto* list = dynamic_cast<kit::SListViewBase*>(w))
      for (int i = list->GetFirstVisibleItem(); i < list->GetFirstVisibleItem() + list->GetVisibleCount(); ++i)
        if (kit::SItemPanel* row = list->GetItemPanel(i)) find(row, out);
  };
  int seen = 0;
  for (int tab : {200, 201, 202, 203}) {
    driver_->Click(wallet->FindChildByID(tab));
    wallet->UpdateLayout();
    std::vector<kit::SWindow*> dates;
    find(wallet->GetRoot(), dates);
    for (kit::SWindow* date : dates) {
      ++seen;
      const std::wstring text = date->GetWindowText();
      const kit::CRect box = date->GetWindowRect();
      EXPECT_LE(kit::SApplication::Get().MeasureText(text, date->GetFont()).cx, box.Width())
          << "tab " << tab << ": \"" << kit::WToUtf8(text) << "\" is cut";
      kit::SWindow* go = date->GetParent()->FindChildByName("btn_go");
      if (!go) go = date->GetParent()->FindChildByName("btn_Teade");
      kit::CRect both;
      if (go && go->IsVisible()) {
        EXPECT_TRUE(both.IntersectRect(go->GetWindowRect(), box).IsRectEmpty())
            << "tab " << tab << ": the button lies over \"" << kit::WToUtf8(text) << "\"";
      }
    }
  }
  EXPECT_GE(seen, 5) << "the trial, credit, general and offer cards";
}

TEST_F(WalletWindowTest, DatesOutsideThisYearCarryTheirYear) {
  // Every voucher of the stand-in is valid to 01/01/2030 (UTC): read without its year, that date
  // is taken for this year's.
  constexpr int64_t kEnd = 1893456000;
  const std::wstring end = kit::Utf8ToW(FormatDate(kEnd) + " " + FormatTimeOfDay(kEnd).substr(0, 5));
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(TextIn(Cell(wallet, "lv_ex", 0, "ex_quan1"), "text_exptime"), popup_ui::Format(L"14_36", {end}))
      << "the gold voucher's card";
  EXPECT_EQ(TextIn(wallet->FindChildByName("panel_wallet"), "text_ar"), popup_ui::Format(L"14_36", {end}))
      << "when the general credit expires";
  EXPECT_EQ(TextIn(wallet->FindChildByName("un_quan"), "text_exptime"), popup_ui::Format(L"3_26", {L"5.00", end}));
  driver_->Click(wallet->FindChildByID(200));
  EXPECT_EQ(TextIn(Cell(wallet, "lv_new", 0, "new_quan1"), "text_exptime"), popup_ui::Format(L"wallet_valid_until", {end}))
      << "a trial voucher's card";
  // The order windows read the same records.
  EXPECT_EQ(Store().GetCreditVoucherList().front().expireText, Utf8ToUtf16(kit::WToUtf8(popup_ui::Format(L"14_36", {end}))));
}

TEST_F(WalletWindowTest, TrialVouchersLookAndActByTheirStatus) {
  Can("/api/user/voucher/wallet/v2", R"({"normalCredit":{"voucherId":1,"amount":"0"},"regVouchers":[
      {"voucherId":"A","amount":"100","remark":"Usable","status":1,"voucherType":2,"endTime":1893456000},
      {"voucherId":"B","amount":"50","remark":"Order open","status":4,"voucherType":1},
      {"voucherId":"C","amount":"30","remark":"Later","status":5,"startTime":1890000000,"endTime":1893456000},
      {"voucherId":"D","amount":"20","remark":"Used","status":100},
      {"voucherId":"E","amount":"10","remark":"Not shown","status":2},
      {"voucherId":"F","amount":"5","remark":"Fifth","status":1}]})");
  MyWalletWnd* wallet = MyWalletWnd::Open(main_);
  ASSERT_TRUE(WaitUntil([&] { return !wallet->Contents().regVouchers.empty(); }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(Store().GetVoucherList().size(), 6u) << "the store keeps them all";
  driver_->Click(wallet->FindChildByID(200));
  ASSERT_EQ(Count(*wallet, "lv_new"), 3) << "five shown, two a row";
  EXPECT_FALSE(Cell(wallet, "lv_new", 2, "new_quan2")->IsVisible());
  struct Case {
    int row;
    const char* cell;
    const wchar_t* remark;
    const wchar_t* button;
    bool enabled;
    std::wstring tip;
    const char* skin;
  };
  const Case cases[] = {
      {0, "new_quan1", L"Usable", L"7_4", true, L"", "skn_trial_bg_h"},
      {0, "new_quan2", L"Order open", L"7_6", true, L"7_6", "skn_trial_bg_n"},
      {1, "new_quan1", L"Later", L"7_4", false,
       popup_ui::Format(L"3_27", {kit::Utf8ToW(FormatDateTimeNearNow(1890000000)), kit::Utf8ToW(FormatDateTimeNearNow(1893456000))}),
       "skn_trial_bg_h"},
      {1, "new_quan2", L"Used", L"7_5", false, L"7_8", "skn_trial_bg_n"},
      {2, "new_quan1", L"Fifth", L"7_4", true, L"", "skn_trial_bg_h"},
  };
  for (const Case& c : cases) {
    kit::SWindow* cell = Cell(wallet, "lv_new", c.row, c.cell);
    ASSERT_NE(cell, nullptr) << c.row << c.cell;
    EXPECT_EQ(TextIn(cell, "text_title"), c.remark);
    kit::SWindow* go = cell->FindChildByName("btn_go");
    EXPECT_EQ(go->GetWindowText(), popup_ui::Tr(c.button)) << kit::WToUtf8(c.remark);
    EXPECT_EQ(!go->IsDisabled(), c.enabled) << kit::WToUtf8(c.remark);
    EXPECT_EQ(go->GetToolTipText(), c.tip == L"" ? L"" : popup_ui::Tr(c.tip)) << kit::WToUtf8(c.remark);
  }
  // "Use" hands the voucher's type to order entry and asks the wallet again.
  ClearMessages();
  const int before = Calls("/api/user/voucher/wallet/v2");
  driver_->Click(Cell(wallet, "lv_new", 0, "new_quan1")->FindChildByName("btn_go"));
  EXPECT_EQ(Broadcast(), (Msgs{{WM_USE_TRIAL_VOUCHER, 2}}));
  EXPECT_TRUE(WaitUntil([&] { return Calls("/api/user/voucher/wallet/v2") > before; }));
}

TEST_F(WalletWindowTest, AReplyThatCannotBeReadChangesNeitherTheListsNorTheStore) {
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  Can("/api/user/voucher/wallet/v2", R"({"regVouchers":[],"normalCredit":{"voucherId":1,"amount":"9"},
                                         "limitCredits":[{"voucherId":"not a number"}]})");
  Reload(wallet);
  EXPECT_EQ(Count(*wallet, "lv_ex"), 2) << "the credit vouchers shown stay";
  EXPECT_EQ(Count(*wallet, "lv_new"), 1) << "the trial vouchers shown stay";
  EXPECT_EQ(TextIn(wallet->FindChildByName("panel_wallet"), "av_amount"), L"$10.00");
  EXPECT_EQ(Store().GetCreditVoucherList().size(), 4u) << "the stored list stays whole";
  EXPECT_EQ(Store().GetVoucherList().size(), 2u);

  // An empty wallet shows its placeholders and remembers that it had no trial vouchers.
  Can("/api/user/voucher/wallet/v2", R"({"normalCredit":{"voucherId":1,"amount":"0"}})");
  Reload(wallet);
  for (const char* empty : {"not_new_quan", "not_ex_quan", "not_un_quan", "not_tr_quan", "not_more_quan"})
    EXPECT_TRUE(wallet->FindChildByName(empty)->IsVisible()) << empty;
  EXPECT_EQ(Store().GetUserValue("wallet_limit_tab"), "1");
  ASSERT_EQ(Store().GetCreditVoucherList().size(), 1u) << "the general credit alone";
}

TEST_F(WalletWindowTest, ButtonsHandOnTheirOwnRecordWhole) {
  std::vector<std::string> codes;
  std::string chosen;
  MyWalletWnd::OrderOpener() = [&](const std::vector<std::string>& c, const std::string& id) {
    codes = c;
    chosen = id;
  };
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  driver_->Click(Cell(wallet, "lv_ex", 0, "ex_quan2")->FindChildByName("btn_go"));
  EXPECT_EQ(chosen, "4294967296008") << "the second card's voucher, its id whole";
  EXPECT_EQ(codes, (std::vector<std::string>{"EURUSD", "GBPUSD"}));

  driver_->Click(wallet->FindChildByID(202));
  driver_->Click(wallet->FindChildByName("btn_Teade"));
  ASSERT_EQ(orderTasks_.size(), 1u);
  EXPECT_EQ(orderTasks_[0]["vid"], "4294967296001") << "the general credit's id whole";

  // A deposit offer: the document first while it is not complete, else the payment dialog for
  // that offer's package.
  Json::Value config;
  config["aboutYouStatus"] = 0;
  config["currency"] = "USD";
  Store().SetRechargeConfig(config);
  driver_->Click(wallet->FindChildByID(203));
  driver_->Click(Cell(wallet, "lv_tr", 0, "tr_quan2")->FindChildByName("btn_go"));
  EXPECT_EQ(PostedCount(WM_OPEN_PROFILE_DOCUMENT), 1);
  config["aboutYouStatus"] = 1;
  Store().SetRechargeConfig(config);
  std::wstring amount;
  kit::SWindow* deposit = Cell(wallet, "lv_tr", 0, "tr_quan2")->FindChildByName("btn_go");
  WhenOpen<XPayDlg>([&](XPayDlg* dlg) {
    amount = Text(*dlg, "lb_amount");
    dlg->EndDialog(2);
  });
  driver_->Click(deposit);
  EXPECT_EQ(amount, L"$500.00");

  // Further offers: an in-app page goes to the main window; a web address does nothing more.
  Can("/api/user/voucher/wallet/v2", R"({"normalCredit":{"voucherId":1,"amount":"0"},"moreCredits":[
      {"activityName":"Tasks","link":"zerkit://mission","id":1},{"activityName":"Web","link":"HTTPS://x.example","id":2},
      {"activityName":"Wallet","link":"mywallet","id":3}]})");
  Reload(wallet);
  driver_->Click(wallet->FindChildByID(204));
  links_.clear();
  for (int i = 0; i < 3; ++i)
    driver_->Click(Cell(wallet, "lv_more", i / 2, i % 2 ? "more_quan2" : "more_quan1")->FindChildByName("btn_go"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(links_, (std::vector<std::string>{"mission", "mywallet"}));
}

// The wallet is asked again by every tab and refresh. A reply to an earlier asking that comes back
// after a later one's (a slow way back) leaves the later one shown and stored.
TEST_F(WalletWindowTest, AnEarlierReplyComingLastLeavesTheLaterOneShown) {
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  constexpr const char* kPath = "/api/user/voucher/wallet/v2";
  broker::Misbehaviour slow;
  slow.delayPath = kPath;
  slow.delayAfterCall = true;
  slow.holdUntilReleased = true;
  broker_->SetMisbehaviour(slow);
  const int before = Calls(kPath);
  win::PostMessage(wallet->GetHwnd(), 3176, 0, 0);
  // The stand-in taking the call posts the program nothing: looked at while pumping.
  ASSERT_TRUE(teststandin::PumpUntil([&] { driver_->PumpUntilIdle(); }, [&] { return Calls(kPath) > before; },
                                     dravik_test::WaitLimit()));
  // Meanwhile the credit changed, and the wallet is asked again and answered at once.
  Behave();
  Can(kPath, R"({"normalCredit":{"voucherId":77,"amount":"12.5"}})");
  win::PostMessage(wallet->GetHwnd(), 3176, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return wallet->Contents().normalCredit.voucherIdValue == 77; }));
  broker_->ReleaseHeldReplies();
  Settle();
  EXPECT_EQ(wallet->Contents().normalCredit.voucherIdValue, 77) << "the earlier reply put the older wallet back";
}

TEST_F(WalletWindowTest, HistoriesPageFromTheFirstPageAndAdvanceOnlyOnSuccess) {
  Server([](broker::BrokerState& s) {
    for (int i = 0; i < 13; ++i) {
      broker::BrokerState::CreditVoucher v;
      v.number = s.nextVoucherNumber++;
      v.id = "CV-" + std::to_string(v.number);
      v.title = "Extra voucher";
      v.amount = "1.00";
      v.beginDate = 1765400000;
      v.expireDate = 1893456000;
      s.creditVouchers.push_back(v);
    }
  });
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  driver_->Click(wallet->FindChildByName("btn_history"));
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() == 10; }));
  Settle();  // the used history and the amounts come in replies of their own
  // The used history, on a page of its own, is empty: it says so.
  driver_->Click(wallet->FindChildByID(301));
  kit::SItemPanel* used = Row(*wallet, "lv_used", 0);
  ASSERT_NE(used, nullptr);
  EXPECT_TRUE(used->FindChildByName("lb_none")->IsVisible()) << "the used history is empty: it says so";
  driver_->Click(wallet->FindChildByID(300));
  EXPECT_EQ(Pages("receive"), (std::vector<int>{1})) << "pages count from 1";
  EXPECT_EQ(Pages("used"), (std::vector<int>{1}));
  // 13 extras, the gold and the forex voucher and the general credit; not the voucher whose
  // validity has not begun.
  EXPECT_EQ(TextIn(wallet->FindChildByName("panel_wallet_history"), "total_amonut"), L"$23.00");
  kit::SItemPanel* first = Row(*wallet, "lv_in", 0);
  EXPECT_EQ(TextIn(first, "lb_title"), L"Extra voucher");
  EXPECT_EQ(TextIn(first, "lb_amount"), L"+$1.00");
  EXPECT_EQ(TextIn(first, "lb_av"), popup_ui::Format(L"14_30", {L"$1.00"}));

  kit::SWindow* more = Row(*wallet, "lv_in", 10)->FindChildByName("load_more1");
  ASSERT_TRUE(more->IsVisible() && !more->IsDisabled());
  // The next page fails: it is asked again, not skipped.
  FailWith(500);
  driver_->Click(more);
  ASSERT_TRUE(WaitUntil([&] { return Row(*wallet, "lv_in", 10)->FindChildByName("load_more1")->IsVisible(); }));
  EXPECT_EQ(wallet->ReceivedRows(), 10u);
  Behave();
  driver_->Click(Row(*wallet, "lv_in", 10)->FindChildByName("load_more1"));
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() == 16; }));
  EXPECT_EQ(Pages("receive"), (std::vector<int>{1, 2}));
  EXPECT_FALSE(Row(*wallet, "lv_in", 16)->FindChildByName("load_more1")->IsVisible()) << "no more pages";

  // A type keeps only its own vouchers, from the first page again.
  driver_->Click(wallet->FindChildByID(401));
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() == 2; }));
  EXPECT_EQ(Pages("receive"), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(TextIn(Row(*wallet, "lv_in", 0), "lb_title"), L"Trial voucher");

  // A new language asks everything again: the lists are not doubled.
  kit::SApplication::Get().NotifyLanguageChanged();
  ASSERT_TRUE(WaitUntil([&] { return Pages("receive").size() == 4; }));
  driver_->PumpUntilIdle();
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() == 2; }));
}

TEST_F(WalletWindowTest, AVoucherThatPaidAFeeKeepsTheRestAndTheSpendIsInTheUsedHistory) {
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  // An order on EURUSD (its smallest option: a fee of $0.50) offered the forex voucher (by its
  // wallet id) and the general credit: the forex voucher, bound to EURUSD, pays it.
  std::string productId;
  Server([&](broker::BrokerState& s) {
    for (const broker::Spec& spec : s.book.Specs())
      if (spec.code == "EURUSD" && productId.empty()) productId = spec.id;
  });
  bool placed = false;
  nbase::WeakFlagPtr guard = std::make_shared<nbase::WeakFlag>();
  XHttpClient::GetInstance().DoCreatePosition("EURUSD", 1, productId, "", 1, "", "", 1, "4294967296008,4294967296001", 0,
                                              guard, [&](const XResponse& r) { placed = r.IsSuccess(); });
  ASSERT_TRUE(WaitUntil([&] { return placed; }));
  Reload(wallet);
  EXPECT_EQ(Count(*wallet, "lv_ex"), 2) << "the forex voucher stays with what is left";
  EXPECT_EQ(TextIn(Cell(wallet, "lv_ex", 0, "ex_quan2"), "text_amount"), L"$1.50");
  EXPECT_EQ(TextIn(wallet->FindChildByName("panel_wallet"), "av_amount"), L"$9.50");
  EXPECT_TRUE(wallet->FindChildByName("un_quan")->IsVisible()) << "the general credit did not pay";
  driver_->Click(wallet->FindChildByName("btn_history"));
  driver_->Click(wallet->FindChildByID(301));
  ASSERT_TRUE(WaitUntil([&] { return wallet->UsedRows() == 1; }));
  Settle();
  kit::SItemPanel* latest = Row(*wallet, "lv_used", 0);
  EXPECT_EQ(TextIn(latest, "lb_title"), L"Buy EURUSD");
  EXPECT_EQ(TextIn(latest, "lb_amount"), L"-$0.50");
  // The order's result so far, a loss of the spread: written as every amount is.
  const std::wstring result = TextIn(latest, "lb_av");
  EXPECT_EQ(result.rfind(popup_ui::Format(L"14_33", {L"-$"}), 0), 0u) << kit::WToUtf8(result);
  kit::SWindow* totals = wallet->FindChildByName("panel_wallet_history");
  EXPECT_EQ(TextIn(totals, "used_amount"), L"$0.50");
  EXPECT_EQ(TextIn(totals, "av_amount"), L"$9.50");
  EXPECT_EQ(TextIn(totals, "total_amonut"), L"$10.00");
  // In the received history the forex voucher has $1.50 left.
  driver_->Click(wallet->FindChildByID(300));
  driver_->Click(wallet->FindChildByID(402));
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() == 2; }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(TextIn(Row(*wallet, "lv_in", 0), "lb_av"), popup_ui::Format(L"14_30", {L"$1.50"}));
}

TEST_F(WalletWindowTest, TheWalletGoesAtSignOutAndComesBackAtTheNextSignIn) {
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  // Known by its window: a wallet closed and made again may be given the old one's address.
  const win::HWND shown = wallet->GetHwnd();
  MyWalletWnd* same = MyWalletWnd::Open(main_);
  EXPECT_TRUE(same && same->GetHwnd() == shown) << "one wallet at a time";
  win::ShowWindow(shown, win::SW_HIDE);
  MyWalletWnd::Open(main_);
  EXPECT_TRUE(win::IsWindowVisible(shown)) << "a hidden wallet comes back";

  win::SendMessage(shown, WM_LOGGED_OUT, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(MyWalletWnd::GetOpen(), nullptr) << "the next trader does not see this one's wallet";
  SignInAs("demo", "demo1234");
  MyWalletWnd* again = OpenWallet();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(win::IsWindowVisible(again->GetHwnd()));
  EXPECT_EQ(Count(*again, "lv_ex"), 2);
}

// The voucher rules are the server's page, drawn in the theme its address names: a switch of
// theme asks for them again in the new one, once the trader has opened them.
TEST_F(WalletWindowTest, TheRulesPageFollowsASwitchOfTheme) {
  std::string param = "theme=1";
  WebShell::Get().themeParam = [&param] { return param; };
  struct Restore {
    ~Restore() { WebShell::Get().themeParam = nullptr; }
  } restore;
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  auto* rules = wallet->FindChildByName2<kit::SMBWebView>("web_rule");
  ASSERT_NE(rules, nullptr);
  param = "theme=0";
  kit::SApplication::Get().NotifyThemeChanged();
  driver_->PumpUntilIdle();
  EXPECT_TRUE(rules->GetUrl().empty()) << "rules nobody opened were asked for";

  driver_->Click(wallet->FindChildByName("btn_rule"));
  auto* view = web::HeadlessWebView::From(rules->GetWebViewHandle());
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->Loads().empty());
  const std::string opened = view->Loads().back();
  ASSERT_NE(opened.find("/pages/voucher-rules?"), std::string::npos) << opened;
  ASSERT_TRUE(opened.ends_with("theme=0")) << opened;
  driver_->Click(wallet->FindChildByName("btn_mywallet"));  // and goes back to the vouchers
  for (const char* next : {"theme=1", "theme=0"}) {
    SCOPED_TRACE(next);
    param = next;
    kit::SApplication::Get().NotifyThemeChanged();
    driver_->PumpUntilIdle();
    EXPECT_EQ(view->Loads().back(), opened.substr(0, opened.size() - 7) + next) << "the rules stay in the old theme";
  }
}

TEST_F(WalletWindowTest, APushedWalletNoticeOpensTheOffersOnce) {
  Store().SetUserValue("wallet_red", "1");
  MyWalletWnd* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(wallet->FindChildByName2<kit::STabCtrl>("tb_wallet")->GetCurSel(), 3);
  EXPECT_TRUE(wallet->FindChildByID(203)->IsChecked());
  EXPECT_EQ(Store().GetUserValue("wallet_red"), "0");
  driver_->Click(wallet->FindChildByID(202));
  EXPECT_EQ(wallet->FindChildByName2<kit::STabCtrl>("tb_wallet")->GetCurSel(), 2);
}

}  // namespace
}  // namespace wallettest
