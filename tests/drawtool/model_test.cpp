// The drawing-tool model: the painter's geometry, a two-point tool's placement, snapping, hit
// test and JSON object, the multi-item base stroke by stroke, and the selection tool's moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/JsonUtil.h"
#include "drawtool/CSelectTool.h"
#include "drawtool/CTriangleTool.h"
#include "drawtool/DrawToolPainter.h"
#include "drawtool/DrawToolTheme.h"
#include "drawtool/tools/Lines.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Window.h"
#include "tests/drawtool/ToolTestKit.h"

namespace {

using drawtest::FakePanel;
using drawtest::RecordingSink;

Json::Value ParseFor(const char* text) { return ParseJson(text); }

// The six cases cover the three ways the nearest point is found: a foot inside the segment, an end
// when the foot falls outside, and the single point of a zero-length segment. For the point (-3,
// 4) the nearest place is the end (0, 0), so the distance is sqrt(9 + 16) = 5. In the last case
// (0, 10) projects onto (5, 5), which gives sqrt(50).
TEST(DrawToolGeometry, DistanceToASegmentIsToTheNearerEndPastItsEnds) {
  struct Case {
    const char* name;
    int ax, ay, bx, by, px, py;
    double distance;
  } cases[] = {
      {"above the middle", 0, 0, 10, 0, 5, 5, 5},
      {"beyond the far end", 0, 0, 10, 0, 15, 0, 5},
      {"before the near end", 0, 0, 10, 0, -3, 4, 5},
      {"on the segment", 0, 0, 10, 10, 5, 5, 0},
      {"a segment of one point", 2, 2, 2, 2, 5, 6, 5},
      {"off a slanted one", 0, 0, 10, 10, 0, 10, std::sqrt(50.0)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PointToSegmentDistance(c.ax, c.ay, c.bx, c.by, c.px, c.py), c.distance, 1e-9) << c.name;
  // The pair pins the hit tolerance to pixels: a distance of exactly 3 counts as near and 4 does
  // not. The outline cases of the box's hit test further down show the same limit.
  EXPECT_TRUE(IsNearSegment(0, 0, 10, 0, 5, 3)) << "3 px is near";
  EXPECT_FALSE(IsNearSegment(0, 0, 10, 0, 5, 4)) << "4 px is not";
}

TEST(DrawToolGeometry, RectanglesTouchAfterNormalising) {
  gfx::CRect inverted(10, 10, 0, 0);
  // The first rectangle must be a named variable, because the function reorders its edges and the
  // next check reads the result.
  EXPECT_TRUE(RectTouchesRect(inverted, gfx::CRect(5, 5, 20, 20)));
  EXPECT_EQ(inverted, gfx::CRect(0, 0, 10, 10)) << "normalised in place";
  // These two share only the corner (5, 5). Right and bottom lie outside a rectangle, so no pixel
  // belongs to both.
  gfx::CRect apart(0, 0, 5, 5);
  EXPECT_FALSE(RectTouchesRect(apart, gfx::CRect(5, 5, 20, 20))) << "right and bottom edges are outside";
}

// The two results are the values of the fitted line at the first and last sample, not the samples
// themselves. For {1, 3, 2} the mean is 2 and the slope is (-1 * 1 + 0 * 3 + 1 * 2) / 2 = 0.5, so
// the ends are 2 - 0.5 = 1.5 and 2 + 0.5 = 2.5. A series of one value gives that value at both
// ends.
TEST(DrawToolGeometry, LeastSquaresEndsOfASeries) {
  struct Case {
    std::vector<double> values;
    double first, last;
  } cases[] = {{{1, 2, 3, 4}, 1, 4}, {{7, 9}, 7, 9}, {{5}, 5, 5}, {{2, 2, 2}, 2, 2}, {{1, 3, 2}, 1.5, 2.5}};
  for (const Case& c : cases) {
    // None of the cases expects -1, so an output that was never written fails the check.
    double first = -1, last = -1;
    LinearRegressionEnds(c.values.data(), static_cast<int>(c.values.size()), &first, &last);
    EXPECT_NEAR(first, c.first, 1e-9);
    EXPECT_NEAR(last, c.last, 1e-9);
  }
  double untouched = 42;
  // With no data both outputs keep what the caller put there, even though the count is 3; a caller
  // has to initialise them.
  LinearRegressionEnds(nullptr, 3, &untouched, &untouched);
  EXPECT_EQ(untouched, 42);
}

TEST(DrawToolGeometry, LineStylesAreTheirDashPatterns) {
  EXPECT_TRUE(DashPattern(0).empty());
  // The begin and end iterators come from two separate calls, so DashPattern has to hand out a
  // view of storage that outlives the call. A container returned by value would give iterators
  // into two different temporaries.
  EXPECT_EQ(std::vector<float>(DashPattern(1).begin(), DashPattern(1).end()), (std::vector<float>{4, 3, 4, 3}));
  EXPECT_EQ(std::vector<float>(DashPattern(2).begin(), DashPattern(2).end()), (std::vector<float>{2, 2, 2, 2}));
  EXPECT_EQ(std::vector<float>(DashPattern(3).begin(), DashPattern(3).end()), (std::vector<float>{4, 2, 2, 2}));
  EXPECT_EQ(std::vector<float>(DashPattern(4).begin(), DashPattern(4).end()),
            (std::vector<float>{4, 2, 2, 2, 2, 2}));
  EXPECT_TRUE(DashPattern(5).empty()) << "style 5 is solid";
  EXPECT_TRUE(DashPattern(-1).empty()) << "style -1 is solid";
}

// Gives each test a surface of its own and reads single pixels back, so the painter is judged by
// what lands in memory.
class PainterPixels : public ::testing::Test {
 protected:
  void SetUp() override { surface_.Create(40, 40, gfx::PixelFormat::Rgb32); }
  void Clear(gfx::COLORREF colour) {
    gfx::CDC dc(&surface_);
    dc.FillSolidRect(gfx::CRect(0, 0, 40, 40), colour);
  }
  // The top byte is masked off because a COLORREF made by RGB() has zero there, and the
  // comparisons are for equality.
  gfx::COLORREF Px(int x, int y) const { return surface_.GetPixel(x, y) & 0xFFFFFF; }
  gfx::Surface surface_;
};

TEST_F(PainterPixels, LinesAreAntiAliasedAndFillsBlend) {
  Clear(gfx::RGB(255, 255, 255));
  {
    // The inner scope ends the painter and its device context before any pixel is read.
    gfx::CDC dc(&surface_);
    DrawToolPainter painter(&dc, gfx::RGB(0, 0, 0), 1, 0);
    painter.DrawLine(2, 10, 38, 10);
    // The opacity sits in the top byte above a COLORREF, whose low byte is red. Over white, green
    // falls from 255 to 255 * (1 - 26/255) = 229 while red stays at 255.
    painter.FillRect(gfx::CRect(0, 20, 40, 40), (26u << 24) | 0x0000FF);
  }
  EXPECT_LT(gfx::GetRValue(Px(20, 10)), 80) << "the 1.5 px pen covers its row";
  EXPECT_EQ(Px(20, 13), gfx::RGB(255, 255, 255)) << "and nothing two rows away";
  const gfx::COLORREF filled = Px(20, 30);
  EXPECT_EQ(gfx::GetRValue(filled), 255);
  EXPECT_NEAR(gfx::GetGValue(filled), 255 - 26, 2) << "red at an opacity of 26/255";
}

TEST_F(PainterPixels, TheTrackingPenShowsOnAnyBackground) {
  for (gfx::COLORREF background : {gfx::RGB(0, 0, 0), gfx::RGB(255, 255, 255), gfx::RGB(0x13, 0x17, 0x22)}) {
    Clear(background);
    gfx::CDC dc(&surface_);
    // The inverting mode is set on the context before the painter is built on it, so the painter
    // can find it there.
    dc.SetROP2(gfx::R2_NOT);
    {
      DrawToolPainter painter(&dc, background, 2, 0);  // the line's own colour is the background's
      painter.DrawLine(2, 10, 38, 10);
    }
    const gfx::COLORREF line = Px(20, 10);
    // The contrast is the sum of the three channel differences, at most 765. Full inversion of
    // RGB(19, 23, 34) gives 217 + 209 + 187 = 613; a line in its own colour would give 0, so the
    // limit of 300 tells the two apart while leaving room for anti-aliasing.
    const int contrast = std::abs(int(gfx::GetRValue(line)) - int(gfx::GetRValue(background))) +
                         std::abs(int(gfx::GetGValue(line)) - int(gfx::GetGValue(background))) +
                         std::abs(int(gfx::GetBValue(line)) - int(gfx::GetBValue(background)));
    EXPECT_GT(contrast, 300) << "background " << std::hex << background;
  }
}

// A two-point tool on a chart stand-in with a window, as the manager hands it.
class ToolModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver is made first and names the default theme; the black one is set after it and is
    // what the tools then see.
    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
    window_ = win::CreateWindowEx(0, "", "chart", win::WS_POPUP, 0, 0, 800, 400, nullptr);
    panel_.hwnd = window_;
  }
  // The window goes here, while driver_ still exists: members are destroyed only after TearDown
  // has run.
  void TearDown() override { win::DestroyWindow(window_); }

  // Press at a, drag to b, release.
  template <class Tool>
  void Place(Tool& tool, gfx::CPoint a, gfx::CPoint b) {
    tool.SetPanel(&panel_);
    tool.OnLButtonDown(a.x, a.y);
    // The release carries no coordinates, so the tool's second point is the last move it accepted.
    tool.OnMouseMove(1, b.x, b.y);
    tool.OnLButtonUp();
  }

  std::unique_ptr<kit::TestDriver> driver_;
  win::HWND window_ = nullptr;
  FakePanel panel_;
};

// The limit applies to each axis alone and to the size of the offset, not its sign: (105, 105) is
// 5 px on both axes and is dropped, while (94, 100) is 6 px to the left on one axis and is kept.
TEST_F(ToolModel, ABoxIsKeptOnlyWhenDraggedMoreThanFivePixels) {
  struct Case {
    gfx::CPoint to;
    bool valid;
  } cases[] = {{{105, 105}, false}, {{106, 100}, true}, {{100, 106}, true}, {{95, 95}, false}, {{94, 100}, true}};
  for (const Case& c : cases) {
    CBoxTool box;
    // The rectangle is used as two points, left/top and right/bottom. It may be inverted, since
    // the second point can lie left of or above the first.
    box.SetPixelPoints(gfx::CRect(100, 100, c.to.x, c.to.y));
    EXPECT_EQ(box.IsValid(), c.valid) << c.to.x << "," << c.to.y;
  }
}

TEST_F(ToolModel, PlacementSnapsToBarsKeepsTheCursorInsideAndIgnoresMovesOutside) {
  CBoxTool box;
  box.SetPanel(&panel_);
  box.OnLButtonDown(103, 100);
  EXPECT_TRUE(panel_.clipped) << "the cursor is held inside the plot while drawing";
  box.OnMouseMove(1, 157, 220);
  // Had this move been taken, the second point would have ended at y = 50 rather than 220.
  box.OnMouseMove(1, 900, 50);  // outside the plot: ignored
  box.OnLButtonUp();
  EXPECT_FALSE(panel_.clipped);
  // Only x is snapped. The bars are 10 px wide with middles at 106, 116 and so on, so 103 goes to
  // 106 and 157 to 156, while both y values stay as the mouse gave them.
  EXPECT_EQ(box.GetPoints(), gfx::CRect(106, 100, 156, 220)) << "both points in the middles of their bars";
  EXPECT_EQ(box.GetKey1(), panel_.keyBase + 60 * 10);
  EXPECT_EQ(box.GetKey2(), panel_.keyBase + 60 * 15);
  EXPECT_DOUBLE_EQ(box.GetPrice1(), 2.0 - 100 / 400.0);
  EXPECT_DOUBLE_EQ(box.GetPrice2(), 2.0 - 220 / 400.0);
}

TEST_F(ToolModel, TheJsonObjectKeepsWholePricesBlackAndSixtyFourBitKeys) {
  CBoxTool box;
  box.SetPanel(&panel_);
  // Both keys need more than 32 bits, so a narrowing anywhere on the way to the file or back would
  // change them.
  const int64_t msKey = 1765500000123, farKey = int64_t(1) << 40;
  box.SetData(msKey, 1.08345, farKey, 0.00001234);
  box.SetColor(0);  // black
  box.SetSize(3);
  box.SetStyle(4);
  Json::Value obj;
  ASSERT_TRUE(box.SaveJson(obj));
  EXPECT_EQ(obj["dt"].asString(), "box");
  CBoxTool back;
  // Going through text puts the number formatting under test too; handing over the Json::Value
  // itself would hide lost digits.
  ASSERT_TRUE(back.LoadJson(ParseJson(JsonToString(obj)))) << "through the file's text";
  EXPECT_EQ(back.GetKey1(), msKey);
  EXPECT_EQ(back.GetKey2(), farKey);
  EXPECT_EQ(back.GetPrice1(), 1.08345) << "a five-decimal price reloads unchanged";
  EXPECT_EQ(back.GetPrice2(), 0.00001234);
  // Zero is a real colour here and must not be taken for a missing one, which would bring in the
  // theme's line colour.
  EXPECT_EQ(back.GetColor(), 0u) << "a saved black stays black";
  EXPECT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back.GetStyle(), 4);
}

TEST_F(ToolModel, MissingMembersTakeTheDefaults) {
  CBoxTool box;
  ASSERT_TRUE(box.LoadJson(ParseFor(R"({"dt":"box","l":1,"r":2,"t":1.5,"b":1.25})")));
  EXPECT_EQ(box.GetColor(), drawtheme::Color("x_def_drawtool_line_color")) << "no colour: the theme's line colour";
  EXPECT_EQ(box.GetSize(), 1) << "no size: one pixel";
  EXPECT_EQ(box.GetStyle(), 0);
  CBoxTool wide;
  // Neither the missing coordinates nor a colour of the wrong type makes the load fail, and the
  // huge size is cut down instead of refused.
  ASSERT_TRUE(wide.LoadJson(ParseFor(R"({"dt":"box","size":100000,"color":"red"})")));
  EXPECT_LE(wide.GetSize(), 64) << "a width from a damaged file is bounded";
}

TEST_F(ToolModel, HandlesAreSixPixelBoxesAndTheOutlineIsThreePixelsWide) {
  CBoxTool box;
  box.SetPanel(&panel_);
  box.SetPixelPoints(gfx::CRect(106, 100, 206, 200));
  RecordingSink sink;
  FigureContext fc{sink, panel_.chart, true, false};
  box.DrawFigure(fc);
  struct Case {
    gfx::CPoint at;
    // A hit of 1 or 2 is that point's handle, 3 the outline and 0 a miss. The handle around x =
    // 106 runs from 103 up to but not including 109, so (109, 100) falls through to the top edge.
    // Beside the right edge at 206, x = 209 is 3 px away and hits, and 210 does not.
    int hit;
  } cases[] = {{{106, 100}, 1}, {{103, 97}, 1}, {{108, 102}, 1}, {{109, 100}, 3},  // edge excluded, on the outline
               {{206, 200}, 2}, {{150, 102}, 3}, {{150, 104}, 0}, {{150, 150}, 0}, {{209, 150}, 3}, {{210, 150}, 0}};
  for (const Case& c : cases) EXPECT_EQ(box.HitTest(c.at.x, c.at.y), c.hit) << c.at.x << "," << c.at.y;
}

TEST_F(ToolModel, RaysAndFullLinesEndOnTheChartsSides) {
  struct Case {
    const char* name;
    // The ray starts at point 1 and runs to the chart's side: with slope 0.5, at x = 800 it is at
    // 100 + 700 * 0.5 = 450, below the 400 px height and not cut there. The full line is cut at
    // the bottom too: it starts at (0, 50) and reaches y = 400 at x = 700.
    gfx::CRect points;
    std::vector<RecordingSink::Stroke> ray, full;
  } cases[] = {
      {"rightwards, falling", {100, 100, 200, 150}, {{{100, 100}, {800, 450}, FigurePen::Style}},
       {{{0, 50}, {700, 400}, FigurePen::Style}}},
      {"leftwards", {300, 100, 200, 150}, {{{300, 100}, {0, 250}, FigurePen::Style}},
       {{{0, 250}, {500, 0}, FigurePen::Style}}},
      {"vertical", {300, 100, 300, 50}, {{{300, 100}, {300, 400}, FigurePen::Style}}, {}},
      {"horizontal", {100, 100, 200, 100}, {{{100, 100}, {800, 100}, FigurePen::Style}}, {}},
  };
  // Opens the line helpers to the test, passing the stored corners as point 1 and point 2.
  struct Probe : CBoxTool {
    void Ray(FigureContext& fc) { DrawRay(fc, points_.left, points_.top, points_.right, points_.bottom); }
    void Full(FigureContext& fc) { DrawFullLine(fc, points_.left, points_.top, points_.right, points_.bottom); }
  };
  for (const Case& c : cases) {
    Probe probe;
    probe.SetPixelPoints(c.points);
    RecordingSink ray, full;
    FigureContext rayFc{ray, panel_.chart, true, false}, fullFc{full, panel_.chart, true, false};
    probe.Ray(rayFc);
    probe.Full(fullFc);
    EXPECT_EQ(ray.lines, c.ray) << c.name;
    EXPECT_EQ(full.lines, c.full) << c.name;
  }
}

TEST_F(ToolModel, TheMeasureTextGivesSlopeAndAngleOrAVerticalDirection) {
  struct Case {
    // The slope is price per bar: 100 px up is 0.25, and over 10 bars that makes 0.025. The angle
    // is 45 because both pixel distances are 100. In the last case 106 and 108 lie in the same
    // bar, so only the direction is left, 90 for up and 270 for down.
    gfx::CRect points;
    std::wstring text;
  } cases[] = {
      {{106, 300, 206, 200}, L"0.025/D,45'"},  // 10 bars, 0.25 up
      {{106, 300, 106, 200}, L"90'"},          // one bar, the second price higher
      {{106, 200, 108, 300}, L"270'"},         // one bar, lower
  };
  for (const Case& c : cases) {
    CLineTool line;
    line.SetPanel(&panel_);
    line.SetPixelPoints(c.points);
    line.ScreenToData(0);
    // The points are set again so that the figure is drawn from the case's own pixels, whatever
    // the conversion to keys and prices did to them.
    line.SetPixelPoints(c.points);
    RecordingSink sink;
    FigureContext fc{sink, panel_.chart, false, true};
    line.DrawFigure(fc);
    ASSERT_EQ(sink.labels.size(), 1u);
    EXPECT_EQ(sink.labels[0].text, c.text);
    EXPECT_EQ(sink.labels[0].rect.bottom, c.points.top - 2) << "above point 1";
    EXPECT_EQ(sink.labels[0].rect.right, c.points.left - 2) << "left of it";
  }
}

TEST_F(ToolModel, ATriangleTakesTwoStrokesAndSavesItsItems) {
  CTriangleTool triangle;
  Place(triangle, gfx::CPoint(106, 300), gfx::CPoint(306, 300));
  EXPECT_FALSE(triangle.IsComplete()) << "the base is placed, the apex is not";
  EXPECT_TRUE(panel_.clipped) << "the cursor stays held for the next stroke";
  // The second stroke is a press and a release with no move between them; the press alone is
  // enough to place the apex.
  triangle.OnLButtonDown(206, 100);
  triangle.OnLButtonUp();
  EXPECT_TRUE(triangle.IsComplete());
  EXPECT_FALSE(panel_.clipped);
  RecordingSink sink;
  triangle.LayOut(sink, true, false);
  EXPECT_EQ(sink.lines.size(), 3u) << "base and two sides";

  Json::Value obj;
  ASSERT_TRUE(triangle.SaveJson(obj));
  EXPECT_EQ(obj["lt2"].asInt(), 1);
  // lc is the number of items, and each item writes its four members with its index at the end of
  // the name.
  EXPECT_EQ(obj["lc"].asInt(), 2);
  for (const char* name : {"l0", "r0", "t0", "b0", "l1", "r1", "t1", "b1"}) EXPECT_TRUE(obj.isMember(name)) << name;
  CTriangleTool back;
  ASSERT_TRUE(back.LoadJson(obj));
  EXPECT_EQ(back.GetItems().size(), 2u);
  EXPECT_EQ(back.GetItems()[1].key2, triangle.GetItems()[1].key2);
  // Loading restores keys and prices only as data; completeness belongs to the strokes of placing.
  EXPECT_FALSE(back.IsComplete()) << "loaded items are not placed";

  Json::Value single = obj;
  single.removeMember("lt2");
  // The same object is loaded a second time, so the multi-step setting from the first load must be
  // replaced, not kept.
  ASSERT_TRUE(back.LoadJson(single));
  EXPECT_EQ(back.IsMultiStep(), 0) << "without lt2 the tool is single-step";
}

TEST_F(ToolModel, AnItemCountFromAFileIsBounded) {
  // Below zero, one past the limit, far past it, a fraction and a number in quotes: each fails the
  // load instead of being rounded, converted or cut to fit.
  for (const char* lc : {"-1", "65", "100000000", "2.5", "\"2\""}) {
    CTriangleTool triangle;
    EXPECT_FALSE(triangle.LoadJson(ParseFor((std::string(R"({"dt":"triangle","lc":)") + lc + "}").c_str()))) << lc;
  }
  CTriangleTool triangle;
  EXPECT_TRUE(triangle.LoadJson(ParseFor(R"({"dt":"triangle","lc":64})")));
  // The 64 items are made from the count alone, though the object has none of their coordinates.
  EXPECT_EQ(triangle.GetItems().size(), 64u);
}

TEST_F(ToolModel, TriangleHandlesReachOnePixelFurtherRightAndDown) {
  CTriangleTool triangle;
  Place(triangle, gfx::CPoint(106, 300), gfx::CPoint(306, 300));
  triangle.OnLButtonDown(206, 100);
  triangle.OnLButtonUp();
  RecordingSink sink;
  triangle.LayOut(sink, true, false);
  // A box's handle ends before 3 px to the right, as (109, 100) showed for the box; the triangle's
  // includes it.
  EXPECT_EQ(triangle.HitTest(109, 303), 1) << "3 px right and down of point 1";
  // Only "not 1" is asked for, because (110, 300) still lies on the base and may count as a side.
  EXPECT_NE(triangle.HitTest(110, 300), 1) << "4 px right is outside the handle";
  EXPECT_EQ(triangle.HitTest(206, 100), 2) << "the apex";
  EXPECT_EQ(triangle.HitTest(156, 200), 3) << "on a side";
}

TEST_F(ToolModel, TheSelectorMovesOnePointOrTheWholeToolWithAGhostWhileDragging) {
  CBoxTool box;
  box.SetPanel(&panel_);
  box.SetPixelPoints(gfx::CRect(106, 100, 206, 200));
  // The pixel points are turned into keys and prices first, so the box the selector drags is
  // placed like one drawn by hand.
  box.ScreenToData(0);
  CSelectTool selector;
  selector.SetPanel(&panel_);

  // By point 2: only point 2 moves, snapped to its bar.
  selector.SetTarget(&box);
  // The mode uses the numbers HitTest returns: 1 and 2 for a point, 3 for the whole tool.
  selector.SetMode(2);
  selector.OnLButtonDown(206, 200);
  EXPECT_TRUE(selector.IsDragging()) << "a ghost of the old place exists while dragging";
  selector.OnMouseMove(1, 253, 260);
  selector.OnLButtonUp();
  EXPECT_FALSE(selector.IsDragging());
  // The mouse stopped at x = 253, whose bar has its middle at 256; y is taken as it is.
  EXPECT_EQ(box.GetPoints(), gfx::CRect(106, 100, 256, 260));

  // By an edge: both points move by the mouse's offset.
  selector.SetMode(3);
  selector.OnLButtonDown(150, 100);
  selector.OnMouseMove(1, 170, 120);
  selector.OnLButtonUp();
  // The offset is (20, 20), two whole bars across, so both points are still in the middles of
  // their bars after the move.
  EXPECT_EQ(box.GetPoints(), gfx::CRect(126, 120, 276, 280));

  // A move outside the plot is ignored.
  selector.OnLButtonDown(126, 120);
  selector.OnMouseMove(1, 900, 120);
  selector.OnLButtonUp();
  EXPECT_EQ(box.GetPoints(), gfx::CRect(126, 120, 276, 280));
}

TEST_F(ToolModel, DraggingTheApexMovesItAloneAndASideMovesEveryItem) {
  CTriangleTool triangle;
  Place(triangle, gfx::CPoint(106, 300), gfx::CPoint(306, 300));
  triangle.OnLButtonDown(206, 100);
  triangle.OnLButtonUp();
  RecordingSink sink;
  // The layout comes before the hit test, which then supplies the selector's mode as a click on
  // the chart would.
  triangle.LayOut(sink, true, false);
  CSelectTool selector;
  selector.SetPanel(&panel_);
  selector.SetTarget(&triangle);
  selector.SetMode(triangle.HitTest(206, 100));
  selector.OnLButtonDown(206, 100);
  selector.OnMouseMove(1, 226, 80);
  selector.OnLButtonUp();
  // The apex is the second point of item 1; the base is item 0.
  EXPECT_EQ(triangle.GetItems()[1].points.BottomRight(), gfx::CPoint(226, 80));
  EXPECT_EQ(triangle.GetItems()[0].points, gfx::CRect(106, 300, 306, 300)) << "the base stays";

  // Laid out again because the apex has moved, so the next hit test meets the triangle's present
  // shape.
  triangle.LayOut(sink, true, false);
  selector.SetMode(triangle.HitTest(206, 300));
  // Stops the test here if the base was not hit, since the moves below mean something else in any
  // other mode.
  ASSERT_EQ(selector.GetMode(), 3);
  selector.OnLButtonDown(206, 300);
  selector.OnMouseMove(1, 216, 310);
  selector.OnLButtonUp();
  EXPECT_EQ(triangle.GetItems()[0].points, gfx::CRect(116, 310, 316, 310));
  // The offset (10, 10) reaches the second item as well: the apex goes from (226, 80) to (236,
  // 90).
  EXPECT_EQ(triangle.GetItems()[1].points.BottomRight(), gfx::CPoint(236, 90));
}

}  // namespace
