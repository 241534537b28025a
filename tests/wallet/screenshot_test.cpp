// Each wallet window in both themes must match its stored picture in tests/wallet/ref within a
// small tolerance (font rasterisation differs slightly between machines). A missing reference is
// named in the failure with the actual picture beside it; KIT_UPDATE_SCREENSHOTS=1 rewrites them.
#include "WalletTestEnv.h"
#include "base/UserDataMgr.h"
#include "tests/support/ReferenceShot.h"
#include "wallet/CVoucherDlg.h"
#include "wallet/MyWalletWnd.h"
#include "wallet/XMsgBoxDeposit.h"
#include "wallet/XPayDlg.h"
#include "wallet/XTrailRule.h"

namespace wallettest {
namespace {

// Takes one wallet window through its tabs and then four dialogs, comparing a picture at each
// stop, once per theme. Save does every comparison: the wallet goes to it directly, while Shoot
// calls it from inside a dialog's modal loop. The stops share state and must keep their order,
// since the voucher picker at the end shows the credit list that the wallet's reply left in the
// store.
class WalletScreenshots : public WalletEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    WalletEnv::SetUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
    Json::Value config;
    config["currency"] = "USD";
    config["aboutYouStatus"] = 1;
    Store().SetRechargeConfig(config);
  }
  void TearDown() override {
    // An ASSERT that fails returns before the test's own CloseOpen, so the wallet is closed here
    // before the base takes its environment down.
    MyWalletWnd::CloseOpen();
    WalletEnv::TearDown();
  }
  void Save(kit::SHostWnd& host, const std::string& window) {
    driver_->PumpUntilIdle();
    // The "black" run names its first picture wallet-credits_black.png.
    testsupport::ExpectLooksLikeReference(host, "wallet", window + "_" + GetParam() + ".png");
  }
  void Shoot(XDlg& dlg, const std::string& name, std::function<bool()> ready = [] { return true; }) {
    RunModal(dlg, {Until(ready), Do([&] {
                     Save(dlg, name);
                     // RunModal blocks until the dialog ends, so the last step ends it; the result
                     // 2 goes unread.
                     dlg.EndDialog(2);
                   })});
  }
};

TEST_P(WalletScreenshots, Screenshots) {
  MyWalletWnd* wallet = MyWalletWnd::Open(main_);
  ASSERT_TRUE(WaitUntil([&] { return wallet->Contents().normalCredit.voucherIdValue != 0; }));
  Save(*wallet, "wallet-credits");
  driver_->Click(wallet->FindChildByID(200));
  Save(*wallet, "wallet-trial");
  driver_->Click(wallet->FindChildByName("btn_history"));
  ASSERT_TRUE(WaitUntil([&] { return wallet->ReceivedRows() == 3; }));
  Save(*wallet, "wallet-history");
  MyWalletWnd::CloseOpen();

  XMsgBoxDeposit deposit(1);
  Shoot(deposit, "deposit-gift", [&] { return !Visible(deposit, "wnd_loading"); });
  Json::Value package;
  package["amount"] = "100";
  package["packageId"] = "PKG-W-100";
  XPayDlg channels(Json::Value(), package);
  Shoot(channels, "pay-channels", [&] { return !Visible(channels, "wnd_loading"); });
  XTrailRule rules(L"A trial order is paid by its voucher: you keep the profit, the voucher covers the loss.",
                   "TRIAL-RULES-1");
  Shoot(rules, "trial-rules");

  CVoucherDlg picker("EURUSD");
  std::vector<VoucherModel> offered = Store().GetCreditVoucherList();
  for (VoucherModel& v : offered) {
    // Replaces the value read from the reply, in this copy only: a voucher without contracts fits
    // any product, one bound to XAUUSD alone cannot pay here.
    v.inUse = v.contracts.empty() || v.contracts.find("EURUSD") != std::string::npos;
    if (v.title.empty()) v.title = u"3_25";
  }
  picker.SetVoucherList(offered);
  picker.SetSelectedVouchers({offered.at(1).voucherId});
  Shoot(picker, "voucher-picker");
}

INSTANTIATE_TEST_SUITE_P(Themes, WalletScreenshots, ::testing::Values("black", "white"));

}  // namespace
}  // namespace wallettest
