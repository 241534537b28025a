// Every kind of drawing on one chart, then every size change the program puts a chart through:
// the main window maximised and restored, one to four panes, the four-chart page, a torn-off
// window, small windows, and a plot smaller than the drawings. The drawings' picture is kept
// between repaints; after each change the chart must show what a chart opened at that size shows,
// and the drawings must stay as they were placed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/gfx/Image.h"
#include "tests/drawtool/DrawingFamilies.h"

namespace {

using namespace drawtest;

struct SizeChange {
  const char* name;
  int width, height;
  int panes;
};

// In the order a trader's hour may bring them: growing after shrinking matters as much as the
// sizes themselves.
const SizeChange kChanges[] = {
    {"maximised", 1920, 1010, 2},
    {"maximised, one pane", 1920, 1010, 1},
    {"restored, one pane", 800, 600, 1},
    {"restored, three panes", 800, 600, 3},
    {"maximised, four panes", 1920, 1010, 4},
    {"four-chart page", 470, 320, 1},
    {"maximised from the four-chart page", 1920, 1010, 1},
    {"torn off", 640, 420, 2},
    {"small window", 320, 200, 2},
    {"plot smaller than the drawings", 150, 110, 2},
    {"tiny window", 40, 30, 2},
    {"one pixel", 1, 1, 1},
    {"maximised from the tiny window", 1920, 1010, 2},
    {"taller than wide", 300, 1000, 3},
    {"restored", 800, 600, 2},
};

class DrawingsResized : public PlacingChartEnv {
 protected:
  void TearDown() override {
    fresh_.reset();
    PlacingChartEnv::TearDown();
  }

  void Resize(chart::CBlockKLine& chart, int width, int height) {
    win::SetWindowPos(chart.GetHwnd(), nullptr, 0, 0, width, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    driver_->PumpUntilIdle();
  }
  void SetPanes(chart::CBlockKLine& chart, int panes) {
    chart.SetPaneCount(panes);
    ASSERT_TRUE(PumpUntil([&] {
      for (chart::CChartEx* p : chart.GetPanes())
        if (p->IsCalculating()) return false;
      return true;
    }));
    driver_->PumpUntilIdle();
  }
  static void Repaint(chart::CBlockKLine& chart) {
    chart.CBlockChart::Invalidate(true);
    chart.UpdateNow();
  }

  static std::filesystem::path Shots() {
    const auto dir = std::filesystem::path(DRAVIK_BINARY_DIR) / "drawtool-shots";
    std::filesystem::create_directories(dir);
    return dir;
  }

  std::unique_ptr<chart::CBlockKLine> fresh_;
};

TEST_F(DrawingsResized, EveryKindThroughEverySizeChangeShowsWhatAFreshChartShows) {
  size_t placed = 0;
  for (const Family& family : kFamilies)
    for (const Placement& p : family.drawings) {
      Place(p);
      ASSERT_EQ(Tools().GetTools().size(), ++placed) << "type " << p.typeId << " was not placed";
    }
  // Every symbol besides those of the families.
  for (int id = 104; id <= 142; ++id) {
    if (id == 127 || id == 137) continue;
    Place({id, {{{0.05 + 0.022 * (id - 104), 0.45}, {0.05 + 0.022 * (id - 104), 0.45}}}});
    ASSERT_EQ(Tools().GetTools().size(), ++placed) << "symbol " << id << " was not placed";
  }
  Repaint(*chart_);
  const std::string saved = Tools().BuildToolsJson();

  for (const SizeChange& change : kChanges) {
    SCOPED_TRACE(change.name);
    Resize(*chart_, change.width, change.height);
    SetPanes(*chart_, change.panes);
    Repaint(*chart_);
    // The crosshair over it: the picture is laid over the chart as it stands.
    Hover(gfx::CPoint(change.width / 2, change.height / 3));
    Hover(gfx::CPoint(change.width / 3, change.height / 2));
    chart_->ShowCrosshair(false);
    Repaint(*chart_);
    ASSERT_EQ(Tools().GetTools().size(), placed) << "drawings went";
    EXPECT_EQ(Tools().BuildToolsJson(), saved) << "a size change moved drawings";

    // A chart of the same instrument opened at this size, the drawings loaded from the store.
    fresh_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, change.width, change.height), gold_->GetId(), kPeriodMin5,
                                     "BlockKLine", client_.get(), nullptr);
    ASSERT_TRUE(fresh_);
    ASSERT_TRUE(PumpUntil([&] { return fresh_->GetKLineContext()->IsLoaded(); }));
    SetPanes(*fresh_, change.panes);
    ASSERT_EQ(fresh_->GetToolManager()->GetTools().size(), placed);
    fresh_->GetKLineContext()->SetVisibleCount(chart_->GetKLineContext()->GetVisibleCount());
    Repaint(*fresh_);
    std::string why;
    const bool same = gfx::ImagesMatch(fresh_->GetCanvas(), chart_->GetCanvas(), 0, 0, &why);
    EXPECT_TRUE(same) << why << " (pictures in " << Shots() << ")";
    if (!same) {
      const std::string stem = (Shots() / ("resized-" + std::to_string(&change - kChanges))).string();
      gfx::SavePng(chart_->GetCanvas(), stem + "-chart.png");
      gfx::SavePng(fresh_->GetCanvas(), stem + "-fresh.png");
    }
    fresh_.reset();
  }
}

// Every kind of drawing, then the scrolls, zooms and edits a trader makes: after each, the chart
// must show what a chart opened at that view shows, with the same edits made to its drawing. A
// scroll by whole pixels moves the kept picture, so the plot is sized for bars of a whole number
// of pixels first; an edit paints again only where the edited drawing was and is.
TEST_F(DrawingsResized, ScrollsZoomsAndEditsShowWhatAFreshChartShows) {
  for (const Family& family : kFamilies)
    for (const Placement& p : family.drawings) Place(p);
  const size_t placed = Tools().GetTools().size();
  ASSERT_GT(placed, 20u);
  // Bars of a whole number of pixels.
  chart::CChartKLineContext* context = chart_->GetKLineContext();
  int width = 800;
  for (; width < 900; ++width) {
    Resize(*chart_, width, 600);
    context->SetVisibleCount(60);
    if (context->GetBarWidth() == std::floor(context->GetBarWidth())) break;
  }
  ASSERT_EQ(context->GetBarWidth(), std::floor(context->GetBarWidth())) << "no plot of whole bars";
  const int end = context->GetVisibleEnd();
  Repaint(*chart_);

  struct Step {
    const char* name;
    int back;   // bars left of the newest view
    int count;  // bars in view
    int edit;   // 1 recolour a drawing, 2 move one
  };
  const Step steps[] = {
      {"one bar left", 1, 60, 0},    {"one more", 2, 60, 0},       {"five bars left", 7, 60, 0},
      {"back right", 3, 60, 0},      {"a drawing recoloured", 3, 60, 1}, {"a drawing moved", 3, 60, 2},
      {"zoomed in", 3, 41, 0},       {"scrolled zoomed in", 4, 41, 0},   {"zoomed back", 0, 60, 0},
  };
  const int partial = Tools().GetLayer().GetPartialRenderCount();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    context->SetVisibleCount(step.count);
    context->SetVisibleRange(end - step.back - step.count, end - step.back);
    // The same edit on both charts' drawing, as a style box or a drag makes it.
    auto edit = [&](CBoxTool* tool, int kind) {
      if (kind == 1) tool->SetColor(win::RGB(0, 170, 90));
      if (kind == 2)
        tool->SetData(tool->GetKey1(), tool->GetPrice1() * 1.0005, tool->GetKey2(), tool->GetPrice2() * 1.0005);
    };
    edit(Tools().GetTools()[placed / 2].get(), step.edit);
    driver_->PumpUntilIdle();
    Repaint(*chart_);

    fresh_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, width, 600), gold_->GetId(), kPeriodMin5, "BlockKLine",
                                     client_.get(), nullptr);
    ASSERT_TRUE(fresh_);
    ASSERT_TRUE(PumpUntil([&] { return fresh_->GetKLineContext()->IsLoaded(); }));
    SetPanes(*fresh_, int(chart_->GetPanes().size()));
    ASSERT_EQ(fresh_->GetToolManager()->GetTools().size(), placed);
    for (const Step* s = steps; s <= &step; ++s) edit(fresh_->GetToolManager()->GetTools()[placed / 2].get(), s->edit);
    fresh_->GetKLineContext()->SetVisibleCount(step.count);
    fresh_->GetKLineContext()->SetVisibleRange(end - step.back - step.count, end - step.back);
    driver_->PumpUntilIdle();
    Repaint(*fresh_);
    std::string why;
    const bool same = gfx::ImagesMatch(fresh_->GetCanvas(), chart_->GetCanvas(), 0, 0, &why);
    EXPECT_TRUE(same) << why << " (pictures in " << Shots() << ")";
    if (!same) {
      const std::string stem = (Shots() / ("scrolled-" + std::to_string(&step - steps))).string();
      gfx::SavePng(chart_->GetCanvas(), stem + "-chart.png");
      gfx::SavePng(fresh_->GetCanvas(), stem + "-fresh.png");
    }
    fresh_.reset();
  }
  EXPECT_GT(Tools().GetLayer().GetPartialRenderCount(), partial) << "no scroll or edit moved or mended the picture";
}

}  // namespace
