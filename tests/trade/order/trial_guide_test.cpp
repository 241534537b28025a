// The trial order's guide against the stand-in: a trial placed before the guide's last step
// ends the guide (a second trial walked the steps again), and each step's bubble stands beside
// the row it explains, leaving that row in sight (the direction step lay over Sell and Buy).
#include <gtest/gtest.h>

#include "OrderTestEnv.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "trade/CTrialDlg.h"

namespace ordertest {
namespace {

class TrialStepTest : public OrderEnv {
 protected:
  void TearDown() override {
    Store().SetUserValue("trial_step", "");
    OrderEnv::TearDown();
  }
  static RegVoucherModel Voucher(const char16_t* id) {
    RegVoucherModel v;
    v.voucherId = id;
    v.voucherType = 1;
    v.status = 1;
    return v;
  }
  static SGuild* Guide(CTrialDlg& dlg, const char* target) {
    return dynamic_cast<SGuild*>(dlg.FindChildByName(target)->FindChildByName("wnd_guild"));
  }
  static win::RECT Screen(kit::SHostWnd& host, const kit::CRect& rc) {
    win::POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    win::ClientToScreen(host.GetHwnd(), &tl);
    win::ClientToScreen(host.GetHwnd(), &br);
    return win::RECT{tl.x, tl.y, br.x, br.y};
  }
  static bool Meet(const win::RECT& a, const win::RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
  bool AnyStepShown(CTrialDlg& dlg) {
    for (const char* target : {"lb_symbol", "lb_direction", "lb_type", "btn_submit"})
      if (Guide(dlg, target)->IsGuideVisible()) return true;
    return false;
  }
};

TEST_F(TrialStepTest, ATrialPlacedBeforeTheLastStepEndsTheGuideForTheNextTrial) {
  UpdatePrices();
  CTrialDlg dlg;
  dlg.SetRegVoucher(Voucher(u"TV-100"));
  dlg.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  SGuild* first = Guide(dlg, "lb_symbol");
  ASSERT_TRUE(PumpUntil([&] { return first->IsGuideVisible(); })) << "a new trader's trial starts with its guide";
  driver_->Click(first->GetBubble()->FindChildByName("next_step"));
  ASSERT_TRUE(PumpUntil([&] { return Guide(dlg, "lb_direction")->IsGuideVisible(); }));

  // The trader has seen enough and places the trial from the second step.
  driver_->Click(dlg.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return Positions().size() == 1; })) << "the trial order was not placed";
  ASSERT_TRUE(PumpUntil([&] { return !AnyStepShown(dlg); })) << "the guide stays over a trial already placed";
  dlg.DestroyWindow();

  CTrialDlg again;
  again.SetRegVoucher(Voucher(u"TV-101"));
  again.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(driver_->Open(again, main_), nullptr);
  driver_->Advance(500ms);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(AnyStepShown(again)) << "the second trial walks the guide again";
  again.DestroyWindow();
}

TEST_F(TrialStepTest, EachStepStandsBesideTheRowItExplains) {
  UpdatePrices();
  CTrialDlg dlg;
  dlg.SetRegVoucher(Voucher(u"TV-100"));
  dlg.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  struct Step {
    const char* target;
    std::vector<const char*> explained;  // what the trader must still see while reading it
  };
  const Step steps[] = {
      {"lb_symbol", {"x_symbol"}},
      {"lb_direction", {"rd_mkt_sell", "rd_mkt_buy"}},
      {"lb_type", {"st_vol", "lb_spec_price"}},
      {"btn_submit", {"btn_submit"}},
  };
  for (const Step& s : steps) {
    SGuild* guide = Guide(dlg, s.target);
    ASSERT_TRUE(PumpUntil([&] { return guide->IsGuideVisible(); })) << s.target;
    win::RECT bubble{};
    win::GetWindowRect(guide->GetBubble()->GetHwnd(), &bubble);
    // The arrow's side of the bubble faces the row, which lies beyond it.
    const win::RECT row = Screen(dlg, dlg.FindChildByName(s.target)->GetWindowRect());
    for (const char* name : s.explained)
      EXPECT_FALSE(Meet(bubble, Screen(dlg, dlg.FindChildByName(name)->GetWindowRect())))
          << s.target << ": the bubble lies over " << name;
    EXPECT_TRUE(bubble.bottom > row.top && bubble.top < row.bottom) << s.target << ": the bubble is not beside its row";
    driver_->Click(guide->GetBubble()->FindChildByName("next_step"));
    driver_->PumpUntilIdle();
  }
  dlg.DestroyWindow();
}

}  // namespace
}  // namespace ordertest
