// The chart head over the single chart and over the four small charts, in the running program
// against the stand-in: the head's period box speaks of the main chart only, so it is seen only
// where that chart is. The four charts are drawn whenever after the sign-in they are chosen:
// before its reference data came, with a guide bubble up, once it is answered.
#include <set>
#include <sstream>

#include "AppTestEnv.h"
#include "chart/BlockKLine.h"
#include "chart/ChartColors.h"
#include "chart/ChartContext.h"
#include "chart/ChartEx.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartWnd.h"
#include "ctrls/XGuildWnd.h"
#include "platform/gfx/Image.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/CTradeCatalogMgr.h"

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

// The moments after the sign-in at which the trader chooses the four charts.
enum class Moment {
  kBeforeTheTradeSymbols,   // the sign-in's reference data not in yet (the stand-in holds them back)
  kRightAfterTheSignIn,     // as soon as the dialog has gone, with whatever has come by then
  kWithTheFirstOrderStepUp, // the order panel's first-order bubble up
  kOnceTheStepIsAnswered,   // that bubble answered with its next-step button
};

std::string MomentName(const ::testing::TestParamInfo<Moment>& info) {
  switch (info.param) {
    case Moment::kBeforeTheTradeSymbols: return "BeforeTheTradeSymbols";
    case Moment::kRightAfterTheSignIn: return "RightAfterTheSignIn";
    case Moment::kWithTheFirstOrderStepUp: return "WithTheFirstOrderStepUp";
    case Moment::kOnceTheStepIsAnswered: return "OnceTheStepIsAnswered";
  }
  return "?";
}

class FourChartsTest : public StartedAppEnv, public ::testing::WithParamInterface<Moment> {
 protected:
  static constexpr const char* kCharts[] = {"xSimpleChartWnd1", "xSimpleChartWnd2", "xSimpleChartWnd3",
                                            "xSimpleChartWnd4"};
  static constexpr std::chrono::seconds kLimit{60};

  void SetUp() override {
    StartedAppEnv::SetUp();
    // A program starts knowing no trade symbols; the cases before this one in the process left
    // theirs.
    CTradeCatalogMgr::Instance().SetTradeSymbols({});
  }

  kit::SWindow* Find(const char* name) { return main_->FindChildByName(name); }
  SGuild* FirstOrderStep() {
    kit::SHostWnd* order = main_->PaneWindow("xOrderWnd");
    return order ? GuideIn(order->FindChildByName("lb_new_order")) : nullptr;
  }

  // What keeps the four charts from being drawn now, empty when nothing does: each shown on a
  // quarter of the chart area at least, its head naming the instrument it shows, with bars and
  // the price and time axes they are read by.
  std::string WhatIsMissing() {
    kit::SWindow* area = Find("tb_kline");
    if (!area || !area->IsVisible(true)) return "no chart area shown";
    const kit::CRect whole = area->GetWindowRect();
    std::ostringstream missing;
    std::set<IGoods*> shown;
    for (const char* name : kCharts) {
      kit::SWindow* element = Find(name);
      auto* small = Pane<XChartWnd>(*main_, name);
      if (!element || !element->IsVisible(true)) {
        missing << name << " hidden; ";
        continue;
      }
      const kit::CRect rc = element->GetWindowRect();
      if (rc.Width() * 2 < whole.Width() - 2 || rc.Height() * 2 < whole.Height() - 2) {
        missing << name << " only " << rc.Width() << "x" << rc.Height() << "; ";
        continue;
      }
      if (!small || !small->GetHwnd() || !win::IsWindowVisible(small->GetHwnd())) {
        missing << name << " has no window on the screen; ";
        continue;
      }
      IGoods* goods = small->GetGoods();
      kit::SWindow* code = small->FindChildByName("x_kline_code");
      if (!goods || !code || code->GetWindowText().empty() || !code->IsVisible(true)) {
        missing << name << " names no instrument; ";
        continue;
      }
      shown.insert(goods);
      chart::CBlockKLine* block = small->GetBlock();
      if (!block || !block->GetContext() || block->GetContext()->GetBarCount() == 0) {
        missing << name << " has no bars of " << goods->GetName() << "; ";
        continue;
      }
      chart::CChartEx* pane = block->GetPanes().empty() ? nullptr : block->GetPanes().front();
      if (!pane || pane->GetAxisRect().IsRectEmpty() || pane->GetPriceAxis().GetLabelStep() <= 0 ||
          block->GetContext()->GetAxeX().GetLabels().empty())
        missing << name << " has no price or time axis; ";
    }
    if (missing.tellp() == 0 && shown.size() != 4) missing << shown.size() << " instruments among the four; ";
    return missing.str();
  }

  // The main window's picture as the screen shows it; in each chart the candles' pixels.
  std::vector<int> CandlePixelsOfTheCharts(const std::string& shot) {
    std::vector<int> counts;
    const std::string path = (std::filesystem::path(DRAVIK_BINARY_DIR) / "screens" / shot).string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!kit::TestDriver::SavePngWithChildren(*main_, path)) return counts;
    auto image = gfx::LoadImageFile(path);
    if (!image) return counts;
    const gfx::Surface& pic = image->frames[0].pixels;
    const gfx::COLORREF up = chart::ChartColors::Get().Up(), down = chart::ChartColors::Get().Down();
    for (const char* name : kCharts) {
      const kit::CRect rc = Find(name)->GetWindowRect();
      int n = 0;
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
          const gfx::COLORREF c = pic.GetPixel(x, y);
          n += c == up || c == down;
        }
      counts.push_back(n);
    }
    return counts;
  }
};

TEST_P(FourChartsTest, TheFourChartsAreDrawnWheneverAfterTheSignInTheyAreChosen) {
  const Moment moment = GetParam();
  if (moment == Moment::kBeforeTheTradeSymbols) {
    broker::Misbehaviour hold;
    hold.delayPath = "/api/quotation/trade/symbols";
    hold.replyDelayMs = 1;
    hold.holdUntilReleased = true;
    broker_->SetMisbehaviour(hold);
  }
  ASSERT_TRUE(SignInThroughDialog(*app_));
  if (moment == Moment::kBeforeTheTradeSymbols) {
    ASSERT_TRUE(CTradeCatalogMgr::Instance().GetTradeSymbols().empty()) << "the trade symbols came though held";
  }
  if (moment == Moment::kWithTheFirstOrderStepUp || moment == Moment::kOnceTheStepIsAnswered) {
    // The order panel looks for a first order every few seconds of the driven clock.
    ASSERT_TRUE(PumpUntil([&] {
      driver_->Advance(std::chrono::milliseconds(1000));
      return FirstOrderStep() && FirstOrderStep()->IsGuideVisible();
    }, kLimit)) << "no first-order step up:" << ShownHosts();
    if (moment == Moment::kOnceTheStepIsAnswered) {
      driver_->Click(FirstOrderStep()->GetBubble()->FindChildByName("next_step"));
      driver_->PumpUntilIdle();
      ASSERT_FALSE(FirstOrderStep()->IsGuideVisible()) << "the step stayed up once answered";
    }
  }

  driver_->Click(Find("btn_mv"));
  driver_->PumpUntilIdle();
  if (moment == Moment::kBeforeTheTradeSymbols) {
    broker_->SetMisbehaviour({});
    broker_->ReleaseHeldReplies();
  }
  ASSERT_TRUE(Find("btn_mv")->IsChecked()) << "the four-chart button is not shown pressed";
  std::string missing;
  const bool drawn = PumpUntil([&] {
    missing = WhatIsMissing();
    return missing.empty();
  }, kLimit);
  ASSERT_TRUE(drawn) << "the four charts are not drawn: " << missing;
  std::vector<int> candles;
  // A chart paints its bars once it is told they came: the picture is taken again until it shows.
  EXPECT_TRUE(PumpUntil([&] {
    candles = CandlePixelsOfTheCharts("app_four_charts_" + MomentName({moment, 0}) + ".png");
    return candles.size() == 4 && *std::min_element(candles.begin(), candles.end()) > 100;
  }, kLimit)) << "candle pixels of the four charts: " << ::testing::PrintToString(candles);
  if (moment == Moment::kWithTheFirstOrderStepUp) {
    EXPECT_TRUE(FirstOrderStep()->IsGuideVisible()) << "the first-order step went with the four charts";
  }

  // The trader shows another instrument in the active chart; a favourite added asks for the trade
  // symbols again, and the chart keeps the trader's choice.
  XChartWnd* active = XChartWnd::GetActive();
  ASSERT_NE(active, nullptr);
  IGoods* other = nullptr;
  std::vector<IGoods*> all;
  CGoodsManagerNew::GetInstance().GetGoodsList(all, 0);
  for (IGoods* g : all) {
    bool shown = false;
    for (const char* name : kCharts) shown = shown || Pane<XChartWnd>(*main_, name)->GetGoods() == g;
    if (!shown && !other) other = g;
  }
  ASSERT_NE(other, nullptr);
  win::PostMessage(main_->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(other->GetId()), 0);
  driver_->PumpUntilIdle();
  ASSERT_EQ(active->GetGoods(), other);
  const int asked = Calls("/api/quotation/trade/symbols");
  win::PostMessage(main_->GetHwnd(), WM_FAVORITES_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Calls("/api/quotation/trade/symbols") > asked; }, kLimit));
  ASSERT_TRUE(HttpSettled());
  EXPECT_EQ(active->GetGoods(), other) << "the trade symbols coming again took the trader's choice from the chart";

  // The single chart again: it shows the chosen instrument's bars, though chosen while the four
  // charts were up.
  driver_->Click(Find("btn_sv"));
  driver_->PumpUntilIdle();
  auto* chart = Pane<SChartWnd>(*main_, "xChartWnd");
  ASSERT_NE(chart, nullptr);
  const bool single = PumpUntil([&] {
    chart::CBlockKLine* block = chart->GetBlock();
    return main_->ChartGoods() && block && block->GetContext() &&
           block->GetContext()->GetGoodsId() == main_->ChartGoods()->GetId() &&
           block->GetContext()->GetBarCount() > 0 && win::IsWindowVisible(chart->GetHwnd());
  }, kLimit);
  EXPECT_TRUE(single) << "the single chart shows no instrument's bars ("
                      << (main_->ChartGoods() ? main_->ChartGoods()->GetName() : std::string("none chosen")) << ")";
}

INSTANTIATE_TEST_SUITE_P(Moments, FourChartsTest,
                         ::testing::Values(Moment::kBeforeTheTradeSymbols, Moment::kRightAfterTheSignIn,
                                           Moment::kWithTheFirstOrderStepUp, Moment::kOnceTheStepIsAnswered),
                         MomentName);

}  // namespace
}  // namespace apptest
