// What the trader sees of an order whose reply was lost and that reached the broker only after
// the checks: told unconfirmed in the order window, then told executed when it turns up.
#include "OrderTestEnv.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/Text.h"
#include "trade/XOrderWnd.h"

namespace ordertest {
namespace {

// Runs once per theme; the parameter picks the theme directory and also ends the screenshot's
// name, so one run does not overwrite the other's picture.
class LateOutcomeTest : public OrderEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
    ASSERT_NE(driver_->Open(panel_, main_), nullptr);
    panel_.RebuildSymbolList();
    ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
  }
  void TearDown() override {
    // The panel is a member and would outlive this call, so its window is closed before the
    // environment it works with is torn down.
    panel_.DestroyWindow();
    OrderEnv::TearDown();
  }
  std::wstring Notice() { return panel_.FindChildByName("lb_order_notice")->GetWindowText(); }

  XOrderWnd panel_;
};

TEST_P(LateOutcomeTest, AnOrderThatReachesTheBrokerAfterTheChecksIsToldUnconfirmedThenExecuted) {
  apitest::Relay::Fault late;
  late.thereMs = 20000;  // the client gives up at 8 s, the checks end at 18 s
  // Read before the click, so the fault hits just the next create request: with 0 counted so far,
  // index 0 is held for 20 s and a resend at index 1 would pass undelayed.
  const int call = relay_->Count(kCreate);
  relay_->SetFaults([call, late](const std::string& path, int index) {
    return path == kCreate && index == call ? late : apitest::Relay::Fault{};
  });
  driver_->Click(panel_.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); }, 60s));
  EXPECT_NE(Notice().find(L"may still be executed"), std::wstring::npos) << kit::WToUtf8(Notice());
  EXPECT_EQ(Notice().find(L"not executed"), std::wstring::npos);
  EXPECT_FALSE(panel_.FindChildByName("btn_submit")->IsDisabled()) << "the trader may go on trading";
  driver_->PumpUntilIdle();
  EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(
      panel_, std::string(DRAVIK_BINARY_DIR) + "/order_unconfirmed_" + GetParam() + ".png"));

  // Forget messages posted so far, or an earlier refresh could end the wait below before the order
  // turns up, some 2 s after the checks end.
  posted_.clear();
  ASSERT_TRUE(PumpUntil([&] { return Posted(WM_REFRESH_ACCOUNT_AFTER_TRADE); }, 60s))
      << "the order turned up, and the trader was not told";
  // Must stop the test on failure, since the next check reads the first position's id.
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_NE(Notice().find(L"executed: position " + std::to_wstring(Positions()[0].id)), std::wstring::npos)
      << kit::WToUtf8(Notice());
  XTipsWnd* tips = XTipsWnd::Current();
  ASSERT_NE(tips, nullptr) << "no notice over the main window";
  EXPECT_NE(tips->FindChildByName("msgContent")->GetWindowText().find(L" @ "), std::wstring::npos);
  // Compared at the end, so a resend during the checks or after them would show.
  EXPECT_EQ(relay_->Count(kCreate), call + 1) << "the order was sent once";
}

INSTANTIATE_TEST_SUITE_P(Themes, LateOutcomeTest, ::testing::Values("black", "white"));

}  // namespace
}  // namespace ordertest
