// Every tool family on a chart fed by the broker stand-in, placed with the mouse as a trader
// does: its picture against a stored reference in both themes, then its first drawing hit on its
// outline, dragged by its second point and whole, and deleted with the Delete key, each change
// saved in the instrument's drawing file at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "tests/drawtool/DrawingFamilies.h"

namespace {

using namespace drawtest;

class DrawingFamilies : public PlacingChartEnv, public ::testing::WithParamInterface<Family> {
 protected:
  // The topmost drawing at a point and its hit code, as a press finds it.
  std::pair<CBoxTool*, int> Hit(gfx::CPoint p) const {
    const auto& tools = Tools().GetTools();
    for (auto it = tools.rbegin(); it != tools.rend(); ++it)
      if (int code = (*it)->HitTest(p.x, p.y)) return {it->get(), code};
    return {nullptr, 0};
  }
  bool InButtons(gfx::CPoint p) const {
    const gfx::CRect r = Plot();
    return p.x < r.left + r.Width() * 0.35 && p.y < r.top + r.Height() * 0.2;
  }
  // A point where `tool` is the topmost drawing hit with `code`; (-1, -1) when there is none.
  gfx::CPoint Find(CBoxTool* tool, int code) const {
    // Away from the sides, so that a drag from there stays inside the plot.
    const gfx::CRect r = Plot();
    for (int y = r.top + 20; y < r.bottom - 40; y += 2)
      for (int x = r.left + 20; x < r.right - 60; x += 2)
        if (!InButtons(gfx::CPoint(x, y)))
        if (Hit(gfx::CPoint(x, y)) == std::pair<CBoxTool*, int>{tool, code}) return gfx::CPoint(x, y);
    return gfx::CPoint(-1, -1);
  }
  static std::string Saved(const CBoxTool* tool) {
    Json::Value obj;
    tool->SaveJson(obj);
    return JsonToString(obj);
  }
  // A click where nothing is drawn: closes the line-style window a selection opened.
  void ClickAway() {
    for (gfx::CPoint p : {P({0.99, 0.02}), P({0.01, 0.98}), P({0.99, 0.98})})
      if (!Hit(p).first) {
        Click(p);
        Click(p);
        return;
      }
  }
};

TEST_P(DrawingFamilies, PlacedDrawnHitDraggedAndDeleted) {
  const Family& family = GetParam();
  for (const Placement& p : family.drawings) {
    const size_t before = Tools().GetTools().size();
    Place(p);
    ASSERT_EQ(Tools().GetTools().size(), before + 1) << "type " << p.typeId << " was not placed";
    EXPECT_EQ(Tools().GetArmedType(), 0) << "one drawing per arming";
  }
  const Json::Value file = ParseJson(DataFileText());
  ASSERT_EQ(file["tools"].size(), 1u);
  EXPECT_EQ(file["tools"][0]["min5"].size(), family.drawings.size()) << "every drawing saved as placed";

  ExpectLooksLike(std::string(family.name) + "_black.png");
  UseTheme("white");
  Tools().RefreshToolColors();
  ExpectLooksLike(std::string(family.name) + "_white.png");
  UseTheme("black");
  Tools().RefreshToolColors();
  chart_->UpdateNow();

  CBoxTool* first = Tools().GetTools().front().get();
  // Hit on its outline: a drag there moves it whole.
  const gfx::CPoint body = Find(first, 3);
  ASSERT_NE(body.x, -1) << family.name << ": the first drawing has no outline to hit";
  const std::string placed = Saved(first);
  Drag(body, gfx::CPoint(body.x + 24, body.y + 12));
  EXPECT_EQ(Tools().GetSelector()->GetTarget(), first) << "a press on a drawing selects it";
  EXPECT_NE(Saved(first), placed) << "moved whole";
  EXPECT_EQ(ParseJson(DataFileText())["tools"][0]["min5"][0], ParseJson(Saved(first))) << "saved at once";
  ClickAway();

  // Dragged by its second point, when it has one to grab.
  const gfx::CPoint handle = Find(first, 2);
  if (handle.x != -1) {
    const std::string moved = Saved(first);
    Drag(handle, gfx::CPoint(handle.x + 30, handle.y + 20));
    EXPECT_NE(Saved(first), moved) << "dragged by its second point";
    ClickAway();
  }

  // Selected again and deleted with the key.
  const gfx::CPoint again = Find(first, 3);
  ASSERT_NE(again.x, -1);
  Click(again);
  ASSERT_EQ(Tools().GetSelector()->GetTarget(), first);
  Key(win::VK_DELETE);
  EXPECT_EQ(Tools().GetTools().size(), family.drawings.size() - 1);
  EXPECT_FALSE(IsLineStyleWindowVisible()) << "its style window went with it";
  EXPECT_EQ(ParseJson(DataFileText())["tools"][0]["min5"].size(), family.drawings.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, DrawingFamilies, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
