// A voucher chosen in the order panel's picker is the one the order spends: the stand-in takes it,
// and the wallet, reading the same voucher records, shows it gone and in the used history.
#include "OrderTestEnv.h"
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
  std::string general;
  bool forexUsed = false;
  broker_->WithApiState([&](broker::BrokerState& s) {
    general = s.generalCredit;
    for (const auto& v : s.creditVouchers) forexUsed |= v.id == "CV-8" && v.used;
  });
  EXPECT_TRUE(forexUsed) << "the order spent the voucher picked";
  EXPECT_EQ(general, "5.00") << "the general credit, unticked, stays";

  // The wallet reads the same records: one credit voucher fewer, and the spend in its history.
  MyWalletWnd* wallet = MyWalletWnd::Open(main_);
  ASSERT_NE(wallet, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return wallet->Contents().normalCredit.voucherIdValue != 0; }));
  EXPECT_EQ(wallet->Contents().limitCredits.size(), 2u);
  EXPECT_EQ(Store().GetCreditVoucherList().size(), 3u) << "order entry spends from what the wallet read";
  driver_->Click(wallet->FindChildByName("btn_history"));
  driver_->Click(wallet->FindChildByID(301));
  ASSERT_TRUE(PumpUntil([&] { return wallet->UsedRows() == 1; }));
  driver_->PumpUntilIdle();
  kit::SItemPanel* row = wallet->FindChildByName2<kit::SListViewBase>("lv_used")->GetItemPanel(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FindChildByName("lb_amount")->GetWindowText(), L"-$2.00");
  EXPECT_NE(row->FindChildByName("lb_title")->GetWindowText().find(L"EURUSD"), std::wstring::npos);
}

}  // namespace
}  // namespace ordertest
