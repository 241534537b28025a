// The chart head over the single chart and over the four small charts, in the running program
// against the stand-in: the head's period box speaks of the main chart only, so it is seen only
// where that chart is.
#include "AppTestEnv.h"
#include "chart/BlockKLine.h"
#include "chart/ChartContext.h"
#include "chart/ChartEx.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartWnd.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace apptest {
namespace {

class ChartViewsTest : public StartedAppEnv {
 protected:
  kit::SWindow* Find(const char* name) { return main_->FindChildByName(name); }
  chart::CBlockKLine* MainBlock() {
    auto* chart = Pane<SChartWnd>(*main_, "xChartWnd");
    return chart ? chart->GetBlock() : nullptr;
  }
  // Chooses a period from the chart's own menu (item 4's sub-menu), opened by a right click in
  // its price pane; a menu without the item is closed again.
  void PickPeriodFromChartMenu(chart::CBlockKLine& block, int id) {
    const gfx::CRect pane = block.GetPanes().front()->GetAxisRect();
    bool picked = false;
    auto click = [this](int item) {
      kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
      kit::SWindow* w = popup ? popup->FindChildByID(item) : nullptr;
      if (w) driver_->Click(w);
      else kit::SMenu::EndMenu();
      return w != nullptr;
    };
    driver_->RunWhenIdle([&, click, id] {
      if (click(4)) driver_->RunWhenIdle([&, click, id] { picked = click(id); });
    });
    win::SendMessage(block.GetHwnd(), win::WM_RBUTTONDOWN, win::MK_RBUTTON,
                     win::MAKELPARAM(pane.CenterPoint().x, pane.CenterPoint().y));
    driver_->PumpUntilIdle();
    ASSERT_TRUE(picked) << "the chart's menu offered no item " << id;
  }
};

TEST_F(ChartViewsTest, TheHeadsPeriodBoxIsSeenOnlyOverTheChartItNames) {
  ASSERT_TRUE(SignInThroughDialog(*app_));
  ASSERT_TRUE(PumpUntil([&] { return main_->ChartGoods() != nullptr && MainBlock() != nullptr; }));
  auto* period = main_->FindChildByName2<kit::SComboBox>("cb_period");
  ASSERT_NE(period, nullptr);

  // Five seconds from the main chart's menu: the head's box follows it.
  PickPeriodFromChartMenu(*MainBlock(), 42);
  ASSERT_EQ(MainBlock()->GetContext()->GetPeriod(), 1);
  EXPECT_EQ(period->GetWindowText(), L"5S");
  EXPECT_TRUE(period->IsVisible(true));

  // Four charts at a day each, every one with its own box: none of them is five seconds.
  driver_->Click(Find("btn_mv"));
  driver_->PumpUntilIdle();
  int shown = 0;
  for (const char* name : {"xSimpleChartWnd1", "xSimpleChartWnd2", "xSimpleChartWnd3", "xSimpleChartWnd4"}) {
    auto* small = Pane<XChartWnd>(*main_, name);
    if (!small || !Find(name)->IsVisible(true)) continue;
    ++shown;
    ASSERT_NE(small->GetBlock(), nullptr) << name;
    EXPECT_EQ(small->GetBlock()->GetContext()->GetPeriod(), 8) << name;
    EXPECT_EQ(small->FindChildByName("cb_period")->GetWindowText(), L"D1") << name;
  }
  ASSERT_GT(shown, 0);
  EXPECT_FALSE(period->IsVisible(true)) << "the head names the hidden main chart's period \""
                                        << kit::WToUtf8(period->GetWindowText()) << "\" over the four charts";

  // Back to the single chart: its box again, as it was left.
  driver_->Click(Find("btn_sv"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(period->IsVisible(true));
  EXPECT_EQ(period->GetWindowText(), L"5S");
  EXPECT_EQ(MainBlock()->GetContext()->GetPeriod(), 1);
}

}  // namespace
}  // namespace apptest
