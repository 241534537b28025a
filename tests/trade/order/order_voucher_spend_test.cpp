// Vouchers as money through the order panel: the voucher chosen in the picker is the one the order
// spends; vouchers pay the fee (never beside the balance) and give up only what it needs; and
// the wallet, the order panel and the pending-order edit dialog tell the same figures, read from
// the same voucher records, before and after.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "OrderTestEnv.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CEntrustEditDlg.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "tools/broker/BrokerState.h"
#include "trade/XOrderWnd.h"
#include "wallet/CVoucherDlg.h"
#include "wallet/MyWalletWnd.h"

namespace ordertest {
namespace {

class OrderVoucherSpendTest : public OrderEnv {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    ASSERT_NE(driver_->Open(panel_, main_), nullptr);
    win::SetWindowPos(panel_.GetHwnd(), nullptr, 0, 0, 300, 1800, win::SWP_NOZORDER | win::SWP_NOMOVE);
    driver_->PumpUntilIdle();
    panel_.RebuildSymbolList();
    ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
    panel_.SendMessageToSelf(WM_LOGIN_CHANGED);
    ASSERT_TRUE(PumpUntil([&] { return Store().GetCreditVoucherList().size() == 4; })) << "the wallet's vouchers";
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    MyWalletWnd::CloseOpen();
    panel_.DestroyWindow();
    Store().SetCopyType(false);
    Store().SetCopyLimit("");
    Store().SetCreditVoucherList({});
    Store().SetVoucherList({});
    OrderEnv::TearDown();
  }
  kit::SWindow* Find(const char* name) { return panel_.FindChildByName(name); }

  // Runs fn inside the picker's modal loop once the picker is up.
  void WhenPickerOpens(std::function<void(CVoucherDlg&)> fn) {
    pickerPoll_ = [this, fn] {
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* picker = dynamic_cast<CVoucherDlg*>(h); picker && picker->IsInModalLoop()) return fn(*picker);
      driver_->RunWhenIdle([this] { pickerPoll_(); });
    };
    driver_->RunWhenIdle([this] { pickerPoll_(); });
  }

  // The panel on the instrument, with its 1-lot volume option (a fee of $1.50 a unit) and the
  // volume given.
  void OrderOn(const char* code, int volume) {
    ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA(code)));
    driver_->PumpUntilIdle();
    ASSERT_TRUE(driver_->Select(Find("cb_trade_type"), 2));
    ASSERT_EQ(panel_.Form().Product().specs.at(2).sxf, "1.50");
    Find("et_vol")->SetWindowText(std::to_wstring(volume));
    driver_->PumpUntilIdle();
    ASSERT_EQ(panel_.Form().Volume(), volume);
  }
  double Balance() {
    double balance = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { balance = book.GetFunds().balance; });
    return balance;
  }
  // What the stand-in's wallet offers to pay with now, by wallet id.
  static std::map<std::string, std::string> Offered() {
    std::map<std::string, std::string> left;
    const Json::Value wallet =
        XHttpClient::GetInstance().PostToServer("/api/user/voucher/wallet/v2", Json::Value(), 0).GetData();
    for (const Json::Value& v : wallet["limitCredits"])
      if (v["inUseTime"].asInt() != 0) left[v["voucherId"].asString()] = v["amount"].asString();
    left[wallet["normalCredit"]["voucherId"].asString()] = wallet["normalCredit"]["normalAmount"].asString();
    return left;
  }
  // Submits and waits until the order is placed and the panel has read the wallet after it.
  void SubmitAndWaitForTheWallet() {
    const std::vector<VoucherModel> before = Store().GetCreditVoucherList();
    const size_t positions = Positions().size();
    driver_->Click(Find("btn_submit"));
    ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy() && Positions().size() > positions; })) << "no order";
    ASSERT_TRUE(PumpUntil([&] {
      const std::vector<VoucherModel> now = Store().GetCreditVoucherList();
      if (now.size() != before.size()) return true;
      for (size_t i = 0; i < now.size(); ++i)
        if (now[i].amount != before[i].amount) return true;
      return false;
    })) << "the panel did not read the wallet after the order";
    driver_->PumpUntilIdle();
  }
  std::wstring Text(const char* name) { return Find(name)->GetWindowText(true); }
  // The wallet open on its history, both lists and the totals in.
  MyWalletWnd* WalletOnHistory() {
    MyWalletWnd* wallet = MyWalletWnd::Open(main_);
    EXPECT_NE(wallet, nullptr);
    if (!wallet) return nullptr;
    EXPECT_TRUE(PumpUntil([&] { return wallet->Contents().normalCredit.voucherIdValue != 0; }));
    driver_->Click(wallet->FindChildByName("btn_history"));
    EXPECT_TRUE(PumpUntil([&] {
      return wallet->ReceivedRows() > 0 &&
             wallet->FindChildByName("panel_wallet_history")->FindChildByName("total_amonut")->GetWindowText() != L"$0.00";
    }));
    driver_->PumpUntilIdle();
    return wallet;
  }
  static std::wstring HistoryFigure(MyWalletWnd* wallet, const char* name) {
    return wallet->FindChildByName("panel_wallet_history")->FindChildByName(name)->GetWindowText();
  }
  static std::wstring HeadFigure(MyWalletWnd* wallet) {
    return wallet->FindChildByName("panel_wallet")->FindChildByName("av_amount")->GetWindowText();
  }
  // The amounts of the received history's rows, as listed.
  std::vector<std::wstring> ReceivedAmounts(MyWalletWnd* wallet) {
    std::vector<std::wstring> amounts;
    auto* list = wallet->FindChildByName2<kit::SListViewBase>("lv_in");
    for (int row = 0; row < static_cast<int>(wallet->ReceivedRows()); ++row) {
      list->EnsureVisible(row);
      driver_->PumpUntilIdle();
      amounts.push_back(list->GetItemPanel(row)->FindChildByName("lb_amount")->GetWindowText());
    }
    return amounts;
  }

  static constexpr char kGeneral[] = "4294967296001";
  static constexpr char kGold[] = "4294967296007";
  static constexpr char kForex[] = "4294967296008";

  XOrderWnd panel_;
  std::function<void()> pickerPoll_;
};

TEST_F(OrderVoucherSpendTest, TheVoucherPickedIsTheOneTheOrderSpendsAndTheWalletShowsIt) {
  driver_->Click(Find("rd_wallet"));
  std::vector<std::string> offered;
  std::vector<bool> payable;
  WhenPickerOpens([&](CVoucherDlg& picker) {
    auto* list = picker.FindChildByName2<kit::SListViewBase>("lv_yhq");
    for (int row = 0; row + 1 < list->GetCount(); ++row) {
      list->EnsureVisible(row);
      driver_->PumpUntilIdle();
      kit::SItemPanel* panel = list->GetItemPanel(row);
      offered.push_back(kit::WToUtf8(panel->FindChildByName("lb_amt")->GetWindowText()));
      payable.push_back(!panel->IsDisabled());
    }
    // Everything that can pay was chosen for the trader: keep only the forex voucher.
    list->EnsureVisible(0);
    driver_->PumpUntilIdle();
    driver_->Click(list->GetItemPanel(0)->FindChildByName("ck_sel"));
    driver_->RunWhenIdle([this, &picker] { driver_->Click(picker.FindChildByID(1)); });
  });
  driver_->Click(Find("btn_yhq"));
  driver_->PumpUntilIdle();
  // The general credit first, then the vouchers that can pay EURUSD, then the rest.
  EXPECT_EQ(offered, (std::vector<std::string>{"$5.00", "$2.00", "$3.00", "$4.00"}));
  EXPECT_EQ(payable, (std::vector<bool>{true, true, false, false})) << "gold and a voucher not valid yet cannot pay";

  driver_->Click(Find("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy() && !Positions().empty(); })) << "no order";
  // The $1.50 fee of the 1-lot option came from the forex voucher; the unticked general credit stays.
  EXPECT_EQ(Offered(), (std::map<std::string, std::string>{{kGeneral, "5.00"}, {kGold, "3.00"}, {kForex, "0.50"}}))
      << "the order spent the voucher picked, and only its fee";

  // The wallet reads the same records: the forex voucher with what is left, the spend in its history.
  MyWalletWnd* wallet = MyWalletWnd::Open(main_);
  ASSERT_NE(wallet, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return wallet->Contents().normalCredit.voucherIdValue != 0; }));
  ASSERT_EQ(wallet->Contents().limitCredits.size(), 3u);
  EXPECT_EQ(wallet->Contents().limitCredits[1].amount, u"0.50");
  EXPECT_EQ(Store().GetCreditVoucherList().size(), 4u) << "order entry spends from what the wallet read";
  driver_->Click(wallet->FindChildByName("btn_history"));
  driver_->Click(wallet->FindChildByID(301));
  ASSERT_TRUE(PumpUntil([&] { return wallet->UsedRows() == 1; }));
  driver_->PumpUntilIdle();
  kit::SItemPanel* row = wallet->FindChildByName2<kit::SListViewBase>("lv_used")->GetItemPanel(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FindChildByName("lb_amount")->GetWindowText(), L"-$1.50");
  EXPECT_NE(row->FindChildByName("lb_title")->GetWindowText().find(L"EURUSD"), std::wstring::npos);
}

TEST_F(OrderVoucherSpendTest, VouchersPayTheFeeAloneAndOnlyWhatItNeedsAndEveryFigureAgreesAfter) {
  OrderOn("XAUUSD", 1);
  driver_->Click(Find("rd_wallet"));
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $8.00") << "the general credit and the gold voucher can pay XAUUSD";
  EXPECT_EQ(Text("st_total_sxf"), L"$0") << "vouchers pay the fee";
  const double balance = Balance();
  SubmitAndWaitForTheWallet();

  // The gold voucher alone pays the $1.50 fee: the order names only it.
  const Json::Value sent = relay_->Last(kCreate);
  EXPECT_EQ(sent["voucherIds"].asString(), kGold);
  EXPECT_EQ(sent["isJuan"].asInt(), 1);
  // The stand-in took the fee from the voucher, and not from the balance as well.
  EXPECT_DOUBLE_EQ(Balance(), balance) << "the fee was charged twice";
  EXPECT_EQ(Offered(), (std::map<std::string, std::string>{{kGeneral, "5.00"}, {kGold, "1.50"}, {kForex, "2.00"}}));

  // The panel offers what is left for XAUUSD, still paying with vouchers.
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $6.50");
  EXPECT_TRUE(Find("rd_wallet")->IsChecked());

  // The wallet tells the same: what can be spent, the spend, and what was received.
  MyWalletWnd* wallet = WalletOnHistory();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(HeadFigure(wallet), L"$8.50");
  EXPECT_EQ(HistoryFigure(wallet, "av_amount"), L"$8.50");
  EXPECT_EQ(HistoryFigure(wallet, "used_amount"), L"$1.50");
  EXPECT_EQ(HistoryFigure(wallet, "total_amonut"), L"$10.00");
  driver_->Click(wallet->FindChildByID(301));
  ASSERT_TRUE(PumpUntil([&] { return wallet->UsedRows() == 1; }));
  driver_->PumpUntilIdle();
  kit::SItemPanel* row = wallet->FindChildByName2<kit::SListViewBase>("lv_used")->GetItemPanel(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FindChildByName("lb_amount")->GetWindowText(), L"-$1.50");
}

TEST_F(OrderVoucherSpendTest, EveryWindowTellsTheSameVouchersAtTheSameMoment) {
  // What can pay each instrument: the general credit and the vouchers bound to it.
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $7.00") << "EURUSD";
  ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD")));
  driver_->PumpUntilIdle();
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $8.00") << "XAUUSD";

  // The pending-order edit dialog of an XAUUSD order offers the same as the panel does.
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "XAUUSD") {
        ASSERT_TRUE(book.PlaceOrder(spec.id, broker::kBuy, 1, market.GetQuote("XAUUSD")->ask - 500, 0, 0, 0).ok);
        break;
      }
  });
  std::vector<EntrustHoldModel> orders;
  for (const Json::Value& item :
       XHttpClient::GetInstance().PostToServer("/api/trade/entrust/hold/list", Json::Value(), 0).GetData()) {
    EntrustHoldModel o;
    ASSERT_TRUE(ReadModel(item, &o));
    orders.push_back(o);
  }
  ASSERT_EQ(orders.size(), 1u);
  CEntrustDataMgr::Instance().Update(orders);
  {
    CEntrustEditDlg edit;
    edit.SetOrder(orders[0].orderId);
    ASSERT_NE(driver_->Open(edit, main_), nullptr);
    driver_->PumpUntilIdle();
    EXPECT_EQ(edit.FindChildByName("rd_wallet")->GetWindowText(true), L"Vouchers $8.00");
    edit.DestroyWindow();
  }
  CEntrustDataMgr::Instance().Clear();

  // The wallet: what can be spent now, on any instrument, on both tabs; the voucher whose
  // validity has not begun is not money yet, and trial vouchers (a trial order, not credit) are
  // not counted as received credit.
  MyWalletWnd* wallet = WalletOnHistory();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(HeadFigure(wallet), L"$10.00");
  EXPECT_EQ(HistoryFigure(wallet, "av_amount"), L"$10.00");
  double listed = 0;
  for (const std::wstring& amount : ReceivedAmounts(wallet)) {
    ASSERT_EQ(amount.rfind(L"+$", 0), 0u) << kit::WToUtf8(amount);
    listed += std::wcstod(amount.c_str() + 2, nullptr);
  }
  EXPECT_EQ(HistoryFigure(wallet, "total_amonut"), kit::Utf8ToW(fmt::format("${:.2f}", listed)))
      << "the total received is not what the history lists";
  EXPECT_EQ(HistoryFigure(wallet, "total_amonut"), L"$10.00");
}

TEST_F(OrderVoucherSpendTest, OnceItsVouchersAreSpentThePanelPaysFromMarginAgain) {
  // Only the gold voucher ($3) can pay XAUUSD; two units cost a fee of $3.00.
  broker_->WithApiState([](broker::BrokerState& s) { s.generalCredit = "0"; });
  panel_.RequestVoucherWallet();
  ASSERT_TRUE(PumpUntil([&] { return Store().GetCreditVoucherList().back().amount == u"0"; }));
  OrderOn("XAUUSD", 2);
  driver_->Click(Find("rd_wallet"));
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $3.00");
  SubmitAndWaitForTheWallet();
  EXPECT_EQ(relay_->Last(kCreate)["voucherIds"].asString(), kGold);

  // Nothing is left to pay with: the panel does not offer "Vouchers $0.00" as the payment.
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $0.00");
  EXPECT_FALSE(Find("rd_wallet")->IsChecked()) << "the spent vouchers stay the payment choice";
  EXPECT_TRUE(Find("rd_all_margin")->IsChecked());
  EXPECT_TRUE(Find("btn_yhq")->IsDisabled()) << "the picker belongs to paying with vouchers";
  EXPECT_EQ(Text("st_total_sxf"), L"$1.50") << "the next order (one unit again) pays its fee from margin";
}

// With copy trading on, an order paid with vouchers goes out unpublished and one paid from margin
// published, as the box showed each; and what each cost agrees everywhere: the stand-in's book,
// the position history (the publication too), the wallet's history and the funds panel.
TEST_F(OrderVoucherSpendTest, PublishedOrNotEachOrderCostsWhatTheBookChargedInEveryFigure) {
  Store().SetCopyType(true);
  Store().SetCopyLimit("1");  // every order here costs more: only the payment decides
  panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);
  int asked = 0;
  CopyReasonDialog() = [&](win::HWND, uint64_t, const std::wstring&, const std::wstring&, const std::wstring&) {
    ++asked;
    return 2;
  };
  const double start = Balance();
  OrderOn("XAUUSD", 1);
  kit::SWindow* copy = Find("ck_allow_copy");
  ASSERT_TRUE(copy->IsChecked() && !copy->IsDisabled());

  driver_->Click(Find("rd_wallet"));
  EXPECT_FALSE(copy->IsChecked()) << "the box shows a publication the voucher-paid order will not have";
  SubmitAndWaitForTheWallet();
  const broker::Position byVouchers = Positions().back();
  EXPECT_TRUE(byVouchers.feeByVouchers);
  EXPECT_FALSE(byVouchers.copyIsSelf) << "the voucher-paid order was published";
  EXPECT_DOUBLE_EQ(Balance(), start) << "the vouchers' fee was charged to the balance";

  driver_->Click(Find("rd_all_margin"));
  ASSERT_TRUE(copy->IsChecked()) << "the trader's tick did not come back with the margin";
  const size_t before = Positions().size();
  driver_->Click(Find("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy() && Positions().size() > before; })) << "no order";
  const broker::Position byMargin = Positions().back();
  EXPECT_FALSE(byMargin.feeByVouchers);
  EXPECT_TRUE(byMargin.copyIsSelf) << "the ticked order paid from margin was not published";
  EXPECT_EQ(asked, 1) << "the reason is asked of the published order alone";
  EXPECT_NEAR(Balance(), start - byMargin.fee, 1e-9);

  broker_->WithState([&](broker::Market&, broker::Book& book) {
    ASSERT_TRUE(book.Close(byVouchers.id).ok);
    ASSERT_TRUE(book.Close(byMargin.id).ok);
  });
  const double end = Balance();

  // The position history, as its window reads it: each order's publication and what it brought.
  Json::Value page;
  page["page"] = 1;
  page["pageSize"] = 50;
  const Json::Value history =
      XHttpClient::GetInstance().PostToServer("/api/trade/positions/history/list", page, 0).GetData()["orders"];
  ASSERT_EQ(history.size(), 2u);
  double brought = 0;
  for (const Json::Value& row : history) {
    const bool vouchers = row["orderId"].asInt64() == byVouchers.id;
    EXPECT_EQ(row["isSelf"].asInt(), vouchers ? 0 : 1) << row["orderId"].asInt64();
    brought += std::atof(row["plFeeAmount"].asCString());
  }
  EXPECT_NEAR(start + brought, end, 0.011) << "the history does not add up to the balance";

  // The wallet's history: the voucher-paid order's fee, spent once.
  MyWalletWnd* wallet = WalletOnHistory();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(HistoryFigure(wallet, "used_amount"), kit::Utf8ToW(fmt::format("${:.2f}", byVouchers.fee)));

  // The funds panel, once the account is read as the main window reads it.
  TradeAccount funds;
  ASSERT_TRUE(ReadModel(
      XHttpClient::GetInstance().PostToServer("/api/user/account/info", Json::Value(Json::objectValue), 0).GetText(),
      &funds));
  Store().SetAccountBalance(funds);
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  std::string shown = kit::WToUtf8(Find("balance")->GetWindowText());
  shown.erase(std::remove_if(shown.begin(), shown.end(), [](char ch) { return ch == '$' || ch == ','; }), shown.end());
  EXPECT_NEAR(std::atof(shown.c_str()), end, 0.005) << "the funds panel shows " << shown;
  CopyReasonDialog() = &XCopyReasonDlg::Run;
}

// A pending order is paid from margin in every window that makes or changes one: the order panel
// turned to a limit order and the edit dialog of a pending order both show the vouchers' amount
// unavailable, keep the margin chosen when the trader clicks the vouchers, and count the fee in
// the total. The edit dialog offered "Vouchers $8.00" as a choice and then left the fee out of a
// total that the change, which carries no vouchers, did not pay.
TEST_F(OrderVoucherSpendTest, APendingOrderIsPaidFromMarginWhereItIsPlacedAndWhereItIsChanged) {
  OrderOn("XAUUSD", 1);
  driver_->Click(Find("rd_wallet"));
  ASSERT_TRUE(Find("rd_wallet")->IsChecked()) << "a market order may be paid with vouchers";
  int64_t orderId = 0;
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "XAUUSD") {
        broker::TradeResult placed = book.PlaceOrder(spec.id, broker::kBuy, 1, market.GetQuote("XAUUSD")->ask - 500, 0, 0, 0);
        ASSERT_TRUE(placed.ok);
        orderId = placed.id;
        break;
      }
  });
  std::vector<EntrustHoldModel> orders;
  for (const Json::Value& item :
       XHttpClient::GetInstance().PostToServer("/api/trade/entrust/hold/list", Json::Value(), 0).GetData()) {
    EntrustHoldModel o;
    ASSERT_TRUE(ReadModel(item, &o));
    orders.push_back(o);
  }
  CEntrustDataMgr::Instance().Update(orders);
  ASSERT_NE(CEntrustDataMgr::Instance().Find(orderId), nullptr);

  CEntrustEditDlg edit;
  edit.SetOrder(orderId);
  struct Window {
    const char* name;
    std::function<kit::SHostWnd*()> open;
    const char* fee;  // the fee paid, as the window shows it
  };
  const Window windows[] = {
      {"the order panel turned to a limit order",
       [&]() -> kit::SHostWnd* {
         driver_->Click(Find("rd_lmt"));
         return &panel_;
       },
       "st_total_sxf"},
      {"the pending order's edit dialog",
       [&]() -> kit::SHostWnd* { return driver_->Open(edit, main_) ? &edit : nullptr; }, "st_real_sxf"},
  };
  for (const Window& w : windows) {
    kit::SHostWnd* host = w.open();
    ASSERT_NE(host, nullptr) << w.name;
    driver_->PumpUntilIdle();
    kit::SWindow* wallet = host->FindChildByName("rd_wallet");
    kit::SWindow* margin = host->FindChildByName("rd_all_margin");
    ASSERT_TRUE(wallet && margin) << w.name;
    EXPECT_EQ(wallet->GetWindowText(true).rfind(L"Vouchers $", 0), 0u) << w.name << ": the amount is still told";
    EXPECT_TRUE(wallet->IsDisabled(true)) << w.name << ": vouchers offered for a pending order";
    driver_->Click(wallet);
    EXPECT_FALSE(wallet->IsChecked()) << w.name << ": a click chose the vouchers";
    EXPECT_TRUE(margin->IsChecked()) << w.name;
    const std::wstring fee = host->FindChildByName(w.fee)->GetWindowText(true);
    EXPECT_NE(fee, L"$0") << w.name << ": the fee counted as paid by vouchers";
    EXPECT_NE(fee, L"$0.00") << w.name << ": the fee counted as paid by vouchers";
  }
  edit.DestroyWindow();
  CEntrustDataMgr::Instance().Clear();
}

}  // namespace
}  // namespace ordertest
