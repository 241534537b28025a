// The chart heads of the trading page in English, German and Spanish at the window widths a
// trader uses: the head row over the chart with its tools, and each pane's head bar with its
// indicator's values and its settings button (⚙). A narrow pane leaves values out whole, never
// cuts one mid-word or pushes the ⚙ past the pane's edge; a guide bubble beside the order panel
// covers none of these buttons. Each small chart of the four-chart view keeps its title row and
// its trade boxes whole.
//
// With DRAVIK_SHOTS_DIR set, the pictures of the trading page are kept there, in both themes, to
// be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/ProgramWindows.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartHeadWnd.h"
#include "chartwnd/XChartWnd.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/TextFit.h"
#include "platform/win/WindowBackend.h"
#include "tests/app/AppTestEnv.h"

namespace layouttest {
namespace {

using namespace std::chrono_literals;

win::RECT ScreenRect(win::HWND h) {
  win::RECT rc{};
  win::GetWindowRect(h, &rc);
  return rc;
}

// The element's rectangle on the screen.
win::RECT ScreenRect(kit::SHostWnd& host, kit::SWindow& element) {
  const kit::CRect r = element.GetWindowRect();
  win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  win::ClientToScreen(host.GetHwnd(), &corners[0]);
  win::ClientToScreen(host.GetHwnd(), &corners[1]);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool Inside(const win::RECT& inner, const win::RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Describe(const win::RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

class ChartHeads : public apptest::AppEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  // A screen no wider than the window's first size, so that the window takes any narrower one a
  // trader gives it; the indicators' store beside the program (AppEnv's), so that the panes show
  // values.
  void SetUp() override {
    auto screen = std::make_shared<win::HeadlessBackend>();
    screen->SetScreen(win::SIZE{1440, 840}, win::RECT{0, 0, 1440, 840});
    win::SetWindowBackend(screen);
    AppEnv::SetUp();
    app_ = &NewApp();
    ASSERT_EQ(Start(*app_), 1);
    main_ = app_->GetMainWnd();
  }
  void TearDown() override {
    AppEnv::TearDown();
    win::SetWindowBackend(nullptr);
  }

  // The four-chart view opened: its small charts that show.
  std::vector<XChartWnd*> OpenFourCharts() {
    driver_->Click(main_->FindChildByName("btn_mv"));
    std::vector<XChartWnd*> charts;
    for (const char* name : {"xSimpleChartWnd1", "xSimpleChartWnd2", "xSimpleChartWnd3", "xSimpleChartWnd4"})
      if (auto* small = Pane<XChartWnd>(*main_, name); small && main_->FindChildByName(name)->IsVisible(true))
        charts.push_back(small);
    return charts;
  }

  // Until the block's bars are in and each of its panes has its indicator's values.
  bool Calculated(chart::CBlockKLine* block) {
    if (!block || !block->GetKLineContext()->IsLoaded()) return false;
    for (chart::CChartEx* pane : block->GetPanes())
      if (pane->IsCalculating()) return false;
    return true;
  }

  // What of the pane heads of block a trader cannot use or read whole, each a line under place.
  std::string LookAtHeads(chart::CBlockKLine* block, const std::string& place) {
    std::string found;
    const win::RECT chart = ScreenRect(block->GetHwnd());
    for (chart::CChartEx* pane : block->GetPanes()) {
      auto* head = dynamic_cast<XChartHeadWnd*>(pane->GetHead());
      if (!head || !head->GetHwnd() || !win::IsWindowVisible(head->GetHwnd())) {
        found += "\n  " + place + ": a pane without its head bar";
        continue;
      }
      block->UpdateNow();
      head->UpdateLayout();
      const std::string where = place + (head->IsMainPane() ? " price pane" : " lower pane");
      kit::SWindow* gear = head->FindChildByName("btn_setting");
      if (!gear || !gear->IsVisible(true)) {
        found += "\n  " + where + ": no ⚙";
      } else {
        const win::RECT at = ScreenRect(*head, *gear);
        win::RECT shown = ScreenRect(head->GetHwnd());
        shown.right = std::min(shown.right, chart.right);
        if (!Inside(at, shown))
          found += "\n  " + where + ": the ⚙ at " + Describe(at) + " is not wholly in " + Describe(shown);
      }
      // Each pane has room for its first value at the least: a head that showed none would
      // pass every look below.
      kit::SWindow* first = head->FindChildByName("lb_p_1");
      if (!first || first->GetWindowText(true).empty() || !first->IsVisible(true) || first->GetWindowRect().IsRectEmpty())
        found += "\n  " + where + ": no value shown";
      for (const kit::TextMisfit& m : kit::TextFitProbe().Look(*head, false))
        found += "\n  " + where + ": " + m.Describe();
    }
    return found;
  }

  // The tools of the head row over the chart, each wholly inside it.
  std::string LookAtToolRow(const std::string& place) {
    std::string found;
    kit::SWindow* row = main_->FindChildByName("main_chart_head");
    if (!row) return "\n  " + place + ": no head row";
    const win::RECT room = ScreenRect(*main_, *row);
    for (int i = 0; i < row->GetChildrenCount(); ++i) {
      kit::SWindow* tool = row->GetChild(i);
      if (tool->GetName().empty() || !tool->IsVisible(true) || tool->GetWindowRect().IsRectEmpty()) continue;
      const win::RECT at = ScreenRect(*main_, *tool);
      if (!Inside(at, room)) found += "\n  " + place + ": " + tool->GetName() + " at " + Describe(at) + " is not wholly in " + Describe(room);
    }
    // The instrument's name may end in "…"; its code and prices never.
    const kit::CRect rowBox = row->GetWindowRect();
    for (const kit::TextMisfit& m : kit::TextFitProbe().Look(*main_, false)) {
      kit::CRect overlap;
      if (m.kind != kit::TextMisfit::Kind::kShortened && !overlap.IntersectRect(m.box, rowBox).IsRectEmpty())
        found += "\n  " + place + " head row: " + m.Describe();
    }
    return found;
  }

  // In both themes, the one it had last.
  void Shoot(const std::string& place) {
    const char* dir = std::getenv("DRAVIK_SHOTS_DIR");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    const std::string shown = app_->GetThemeName();
    for (const char* theme : {"black", "white"}) {
      ASSERT_TRUE(app_->SetTheme(theme));
      driver_->PumpUntilIdle();
      kit::TestDriver::SavePngWithChildren(*main_, (std::filesystem::path(dir) / (place + "-" + theme + ".png")).string());
    }
    ASSERT_TRUE(app_->SetTheme(shown.empty() ? "black" : shown));
    driver_->PumpUntilIdle();
  }

  // Signed in through the dialog, the program in the case's language.
  void SignIn(const std::string& code) {
    app_->SetLanguage(code);
    ASSERT_TRUE(SignInThroughDialog(*app_));
    driver_->Advance(200ms);
    ASSERT_TRUE(HttpSettled());
    main_->ApplyLanguage(code);
  }

  // The main window at that width, once its chart has drawn again.
  void ShowAtWidth(int width, SChartWnd* chart, const std::string& size) {
    win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, width, 840, win::SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] { return Calculated(chart->GetBlock()); })) << size << " the chart never drew";
    driver_->PumpUntilIdle();
  }

  CDravikApp* app_ = nullptr;
  XMainWnd* main_ = nullptr;
};

TEST_P(ChartHeads, EachPaneKeepsItsSettingsButtonAndShowsItsValuesWhole) {
  const std::string code = GetParam();
  SignIn(code);
  if (HasFatalFailure()) return;
  auto* single = Pane<SChartWnd>(*main_, "xChartWnd");
  ASSERT_NE(single, nullptr);
  std::string found;
  for (const int width : {1440, 1280, 1152, 1024}) {
    const std::string size = code + "-" + std::to_string(width);
    ShowAtWidth(width, single, size);
    if (HasFatalFailure()) return;
    found += LookAtToolRow(size) + LookAtHeads(single->GetBlock(), size);
    Shoot("chart-heads-" + size);
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(found.empty()) << "in " << code << ":" << found;
}

// The first-order step's bubble stands left of the order panel, over the chart: at every window
// width it leaves the head row's tools and each pane's ⚙ uncovered (at 1280 it lay over the ⚙
// and the ⤢).
TEST_P(ChartHeads, TheFirstOrderStepLeavesTheChartHeadsButtonsUncovered) {
  const std::string code = GetParam();
  SignIn(code);
  if (HasFatalFailure()) return;
  auto* single = Pane<SChartWnd>(*main_, "xChartWnd");
  kit::SHostWnd* order = main_->PaneWindow("xOrderWnd");
  ASSERT_TRUE(single && order);
  SGuild* step = GuideIn(order->FindChildByName("lb_new_order"));
  ASSERT_NE(step, nullptr);
  // The order panel looks for a first order every few seconds of the driven clock.
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return step->IsGuideVisible();
  })) << "a trader with funds who has not ordered yet is not shown where to";
  std::string found;
  for (const int width : {1440, 1280, 1152, 1024}) {
    const std::string size = code + "-" + std::to_string(width);
    ShowAtWidth(width, single, size);
    if (HasFatalFailure()) return;
    if (!step->IsGuideVisible()) {
      found += "\n  " + size + ": the step is not shown";
      continue;
    }
    const win::RECT bubble = ScreenRect(step->GetBubble()->GetHwnd());
    std::vector<std::pair<std::string, win::RECT>> buttons;
    if (kit::SWindow* row = main_->FindChildByName("main_chart_head"))
      for (int i = 0; i < row->GetChildrenCount(); ++i) {
        kit::SWindow* tool = row->GetChild(i);
        if (!tool->GetName().empty() && tool->IsVisible(true) && !tool->GetWindowRect().IsRectEmpty())
          buttons.emplace_back(tool->GetName(), ScreenRect(*main_, *tool));
      }
    for (chart::CChartEx* pane : single->GetBlock()->GetPanes()) {
      auto* head = dynamic_cast<XChartHeadWnd*>(pane->GetHead());
      kit::SWindow* gear = head ? head->FindChildByName("btn_setting") : nullptr;
      if (gear && gear->IsVisible(true)) buttons.emplace_back(head->IsMainPane() ? "price pane ⚙" : "lower pane ⚙", ScreenRect(*head, *gear));
    }
    for (const auto& [name, at] : buttons) {
      win::RECT both{};
      if (win::IntersectRect(&both, &bubble, &at))
        found += "\n  " + size + ": the bubble at " + Describe(bubble) + " covers " + name + " at " + Describe(at);
    }
    Shoot("first-order-step-" + size);
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(found.empty()) << "in " << code << ":" << found;
}

// The four-chart view at each width: each small chart's title row keeps its controls whole in the
// chart (what has no room goes whole), and its sell and buy boxes stand on its plot, left of the
// price scale. At 1024 the row cut the "−" at the chart's edge and each buy box ran into the scale.
TEST_P(ChartHeads, EachSmallChartKeepsItsTitleRowAndItsTradeBoxesWhole) {
  const std::string code = GetParam();
  SignIn(code);
  if (HasFatalFailure()) return;
  const std::vector<XChartWnd*> charts = OpenFourCharts();
  ASSERT_GT(charts.size(), 1u) << "the four-chart view shows fewer than two charts";
  std::string found;
  for (const int width : {1440, 1280, 1152, 1024}) {
    const std::string size = code + "-" + std::to_string(width);
    win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, width, 840, win::SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] {
      return std::all_of(charts.begin(), charts.end(), [&](XChartWnd* c) { return Calculated(c->GetBlock()); });
    })) << size << " the small charts never drew";
    driver_->PumpUntilIdle();
    for (XChartWnd* small : charts) {
      const std::string where = size + " " + kit::WToUtf8(small->FindChildByName("x_kline_code")->GetWindowText());
      for (const kit::TextMisfit& m : kit::TextFitProbe().Look(*small, false)) found += "\n  " + where + ": " + m.Describe();
      chart::CBlockKLine* block = small->GetBlock();
      block->UpdateNow();
      const gfx::CRect plot = block->GetMainPane()->GetAxisRect();
      for (const bool buy : {false, true}) {
        const gfx::CRect box = block->TradeBoxRect(buy);
        if (box.IsRectEmpty() || box.left < plot.left || box.right > plot.right || box.top < plot.top || box.bottom > plot.bottom)
          found += "\n  " + where + ": the " + (buy ? "buy" : "sell") + " box at (" + std::to_string(box.left) + "," +
                   std::to_string(box.top) + ")-(" + std::to_string(box.right) + "," + std::to_string(box.bottom) +
                   ") is not on the plot (" + std::to_string(plot.left) + "," + std::to_string(plot.top) + ")-(" +
                   std::to_string(plot.right) + "," + std::to_string(plot.bottom) + ")";
      }
    }
    Shoot("four-charts-" + size);
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(found.empty()) << "in " << code << ":" << found;
}

// A language chosen while the four charts stand: each small chart draws its sell and buy boxes in
// it at once, as the windows around it speak it (they kept the words of the start until the next
// one). Each case goes from its language to the next of the table.
TEST_P(ChartHeads, TheSmallChartsTradeBoxesTakeALanguageChosenWhileTheyStand) {
  struct Words {
    const char* code;
    const wchar_t* sell;
    const wchar_t* buy;
  };
  const Words table[] = {{"en-US", L"Sell", L"Buy"}, {"de-DE", L"Verkaufen", L"Kaufen"}, {"es-ES", L"Vender", L"Comprar"}};
  const std::string code = GetParam();
  const size_t at = std::find_if(std::begin(table), std::end(table), [&](const Words& w) { return code == w.code; }) - table;
  ASSERT_LT(at, std::size(table));
  const Words& from = table[at];
  const Words& to = table[(at + 1) % std::size(table)];
  SignIn(from.code);
  if (HasFatalFailure()) return;
  const std::vector<XChartWnd*> charts = OpenFourCharts();
  ASSERT_GT(charts.size(), 1u) << "the four-chart view shows fewer than two charts";
  auto speak = [&](const Words& w) {
    return std::all_of(charts.begin(), charts.end(), [&](XChartWnd* c) {
      chart::CBlockKLine* block = c->GetBlock();
      return Calculated(block) && block->TradeBoxLabel(false) == w.sell && block->TradeBoxLabel(true) == w.buy;
    });
  };
  ASSERT_TRUE(PumpUntil([&] { return speak(from); })) << "the small charts' trade boxes never showed " << from.code << "'s words";
  driver_->PumpUntilIdle();
  // The words' rows of each box as the canvas holds them: the new words must reach it too.
  auto wordRows = [](chart::CBlockKLine* block) {
    std::vector<gfx::COLORREF> pixels;
    const gfx::Surface& canvas = block->GetCanvas();
    for (const bool buy : {false, true}) {
      const gfx::CRect box = block->TradeBoxRect(buy);
      for (int y = box.top + 2; y < box.top + 18; ++y)
        for (int x = box.left + 1; x < box.right - 1; ++x) pixels.push_back(canvas.GetPixel(x, y));
    }
    return pixels;
  };
  std::vector<std::vector<gfx::COLORREF>> before;
  for (XChartWnd* small : charts) before.push_back(wordRows(small->GetBlock()));

  main_->ApplyLanguage(to.code);
  EXPECT_TRUE(PumpUntil([&] { return speak(to); }))
      << "after a switch from " << from.code << " to " << to.code << " the small charts' trade boxes kept the words "
      << kit::WToUtf8(charts[0]->GetBlock()->TradeBoxLabel(false)) << " / " << kit::WToUtf8(charts[0]->GetBlock()->TradeBoxLabel(true));
  for (size_t i = 0; i < charts.size(); ++i)
    EXPECT_TRUE(wordRows(charts[i]->GetBlock()) != before[i]) << "small chart " << i + 1 << ": the canvas holds the old words";
  Shoot("four-charts-switched-to-" + std::string(to.code));
}

INSTANTIATE_TEST_SUITE_P(Languages, ChartHeads, ::testing::Values("en-US", "de-DE", "es-ES"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, 2);
                         });

}  // namespace
}  // namespace layouttest
