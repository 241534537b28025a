// Every tool family on a chart fed by the broker stand-in, placed with the mouse as a trader
// does: its picture against a stored reference in both themes, then its first drawing hit on its
// outline, dragged by its second point and whole, and deleted with the Delete key, each change
// saved in the instrument's drawing file at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "drawtool/DrawToolWindows.h"
#include "drawtool/XDrawToolEditTextWnd.h"
#include "tests/drawtool/DrawingChartEnv.h"

namespace {

using drawtest::DrawingChartEnv;

// A point of the plot as fractions of its width and height.
struct At {
  double fx, fy;
};
// One press-drag-release (a click when both ends are the same).
struct MouseStroke {
  At from, to;
};
struct Placement {
  int typeId;
  std::vector<MouseStroke> strokes;
  const wchar_t* text = nullptr;  // typed into the text window of a text note
};
struct Family {
  const char* name;
  std::vector<Placement> drawings;
};

// The top left of the plot holds the chart's Sell and Buy buttons, which take a press there:
// nothing is drawn in it.
const Family kFamilies[] = {
    {"lines",
     {{31, {{{0.05, 0.3}, {0.25, 0.22}}}},
      {35, {{{0.30, 0.85}, {0.45, 0.7}}}},
      {18, {{{0.55, 0.15}, {0.65, 0.25}}}},
      {14, {{{0.12, 0.5}, {0.14, 0.6}}}},
      {15, {{{0.7, 0.5}, {0.8, 0.55}}}},
      {16, {{{0.05, 0.9}, {0.2, 0.75}}}},
      {19, {{{0.35, 0.4}, {0.5, 0.35}}}}}},
    {"fans", {{32, {{{0.05, 0.8}, {0.15, 0.65}}}}, {33, {{{0.45, 0.5}, {0.55, 0.3}}}}, {34, {{{0.65, 0.2}, {0.75, 0.35}}}}}},
    {"levels",
     {{36, {{{0.4, 0.1}, {0.5, 0.45}}}},
      {29, {{{0.4, 0.55}, {0.6, 0.65}}}},
      {30, {{{0.7, 0.3}, {0.9, 0.4}}}},
      {37, {{{0.1, 0.75}, {0.3, 0.9}}}},
      {38, {{{0.6, 0.75}, {0.8, 0.9}}}}}},
    {"channels",
     {{12, {{{0.05, 0.55}, {0.25, 0.45}}, {{0.15, 0.7}, {0.15, 0.7}}}},
      {13, {{{0.35, 0.3}, {0.5, 0.25}}, {{0.55, 0.45}, {0.55, 0.45}}}},
      {57, {{{0.6, 0.6}, {0.7, 0.3}}, {{0.75, 0.7}, {0.75, 0.7}}}},
      {54, {{{0.05, 0.9}, {0.15, 0.7}}, {{0.25, 0.85}, {0.25, 0.85}}}},
      {11, {{{0.8, 0.2}, {0.95, 0.2}}, {{0.87, 0.05}, {0.87, 0.05}}}},
      {10, {{{0.3, 0.7}, {0.45, 0.85}}}}}},
    {"fences",
     {{58, {{{0.1, 0.5}, {0.3, 0.55}}, {{0.2, 0.65}, {0.2, 0.65}}}},
      {59, {{{0.5, 0.6}, {0.7, 0.5}}, {{0.6, 0.8}, {0.6, 0.8}}}},
      {53, {{{0.85, 0.3}, {0.8, 0.4}}}}}},
    {"rulers",
     {{66, {{{0.4, 0.1}, {0.45, 0.2}}}},
      {25, {{{0.05, 0.3}, {0.25, 0.4}}}},
      {26, {{{0.5, 0.2}, {0.6, 0.4}}}},
      {27, {{{0.7, 0.1}, {0.8, 0.25}}}},
      {20, {{{0.05, 0.6}, {0.2, 0.8}}}},
      {17, {{{0.4, 0.6}, {0.55, 0.85}}}}}},
    {"ratios",
     {{21, {{{0.05, 0.3}, {0.25, 0.55}}}},
      {28, {{{0.35, 0.2}, {0.45, 0.4}}}},
      {52, {{{0.6, 0.1}, {0.62, 0.2}}, {{0.65, 0.3}, {0.65, 0.3}}}},
      {55, {{{0.05, 0.65}, {0.1, 0.75}}, {{0.15, 0.7}, {0.15, 0.7}}}},
      {56, {{{0.5, 0.9}, {0.6, 0.7}}, {{0.7, 0.85}, {0.7, 0.85}}}}}},
    {"waves",
     {{60, {{{0.05, 0.3}, {0.1, 0.45}}}},
      {61, {{{0.25, 0.5}, {0.3, 0.4}}}},
      {62, {{{0.45, 0.5}, {0.48, 0.45}}}},
      {64, {{{0.05, 0.7}, {0.1, 0.8}}}},
      {65, {{{0.4, 0.8}, {0.45, 0.9}}}},
      {63, {{{0.75, 0.5}, {0.8, 0.6}}}}}},
    {"regression",
     {{39, {{{0.4, 0.5}, {0.5, 0.5}}}},
      {40, {{{0.05, 0.5}, {0.3, 0.5}}}},
      {47, {{{0.55, 0.5}, {0.62, 0.5}}}},
      {48, {{{0.62, 0.5}, {0.7, 0.5}}}},
      {41, {{{0.75, 0.5}, {0.92, 0.5}}}}}},
    {"curves",
     {{42, {{{0.1, 0.4}, {0.14, 0.5}}}},
      {43, {{{0.35, 0.3}, {0.45, 0.2}}}},
      {44, {{{0.5, 0.4}, {0.6, 0.2}}}},
      {45, {{{0.75, 0.1}, {0.8, 0.3}}}},
      {24, {{{0.1, 0.7}, {0.15, 0.75}}}},
      {46, {{{0.5, 0.6}, {0.6, 0.7}}}}}},
    {"periods",
     {{49, {{{0.05, 0.3}, {0.15, 0.3}}}}, {50, {{{0.2, 0.5}, {0.3, 0.5}}}}, {51, {{{0.4, 0.8}, {0.45, 0.8}}}}}},
    {"marks",
     {{22, {{{0.1, 0.3}, {0.1, 0.3}}}},
      {23, {{{0.3, 0.25}, {0.3, 0.25}}}, L"Breakout. 1.08345"},
      {100, {{{0.6, 0.3}, {0.6, 0.3}}}},
      {101, {{{0.65, 0.2}, {0.65, 0.2}}}},
      {102, {{{0.5, 0.6}, {0.5, 0.6}}}},
      {103, {{{0.2, 0.7}, {0.2, 0.7}}}},
      {127, {{{0.3, 0.7}, {0.3, 0.7}}}},
      {137, {{{0.4, 0.7}, {0.4, 0.7}}}}}},
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class DrawingFamilies : public DrawingChartEnv, public ::testing::WithParamInterface<Family> {
 protected:
  gfx::CPoint P(At a) const {
    const gfx::CRect r = Plot();
    return gfx::CPoint(r.left + static_cast<int>(a.fx * r.Width()), r.top + static_cast<int>(a.fy * r.Height()));
  }
  void Place(const Placement& p) {
    Arm(p.typeId);
    for (const MouseStroke& s : p.strokes) {
      if (s.from.fx == s.to.fx && s.from.fy == s.to.fy) Click(P(s.from));
      else Drag(P(s.from), P(s.to));
    }
    if (p.text) {
      XDrawToolEditTextWnd* editor = GetTextEditor();
      ASSERT_TRUE(editor) << "the text window opens for a new note";
      driver_->TypeChars(*editor, p.text);
      // The trader clicks back on the chart: the note is kept.
      Click(P({0.98, 0.98}));
    }
  }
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
