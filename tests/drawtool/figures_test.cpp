// The geometry each drawing kind computes from its points and the chart rectangle, family by
// family, as tables of numbers: lines and their ends, levels, ratio lines, legs, period marks and
// label texts. The chart is a stand-in with fixed arithmetic: 800 x 400 px, bars 10 px wide with
// bar n's middle at x = 10n + 6, price 2.0 at the top and 1.0 at the bottom (400 px a unit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawtool/tools/Channels.h"
#include "drawtool/tools/Curves.h"
#include "drawtool/tools/Levels.h"
#include "drawtool/tools/Lines.h"
#include "drawtool/tools/Marks.h"
#include "drawtool/tools/Measures.h"
#include "drawtool/tools/Regression.h"
#include "drawtool/tools/Waves.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsNew.h"
#include "quote/GoodsFieldId.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "tests/drawtool/ToolTestKit.h"

namespace {

using drawtest::FakePanel;
using drawtest::RecordingSink;
using Stroke = RecordingSink::Stroke;
using P = gfx::CPoint;
// Lays each drawing tool out on a fake chart and compares the strokes, polylines, arcs and labels
// it sends to a recording sink with numbers worked out by hand. A test picks pixel points, a
// helper of the fixture hands them to the tool, converts them to chart data and calls LayOut, and
// the test reads the sink or the tool's own getters; hit tests work on a tool that has been laid
// out. Bars, prices and scale live in the fixture's panel, so a test that changes them must do so
// before the layout that depends on them.
constexpr FigurePen kStyle = FigurePen::Style, kPen = FigurePen::Pen, kDot = FigurePen::Dot;
constexpr unsigned kSingle = gfx::DT_SINGLELINE;

class Figures : public ::testing::Test {
 protected:
  // A two-point tool with its points at these pixels (on bar middles), laid out.
  RecordingSink Lay(CBoxTool& tool, gfx::CRect points, bool normal = true, bool tracking = false) {
    // The panel comes first, since the conversion from pixels to bars and prices needs its scale.
    // A tool may be laid out again with new points, as several tests do; the sink is new each
    // time.
    tool.SetPanel(&panel_);
    tool.SetPixelPoints(points);
    tool.ScreenToData(0);
    RecordingSink sink;
    tool.LayOut(sink, normal, tracking);
    return sink;
  }
  // A tool of line items with these items' points, every item placed.
  RecordingSink LayItems(CTriangleTool& tool, const std::vector<gfx::CRect>& items, bool normal = true) {
    tool.SetPanel(&panel_);
    // The assignment replaces every item the tool had, so a tool used twice keeps nothing of its
    // earlier points. The items are marked as placed, as if the user had finished drawing.
    tool.Items().assign(items.size(), CLineItem());
    for (size_t i = 0; i < items.size(); ++i) {
      tool.Items()[i].points = items[i];
      tool.Items()[i].placed = 1;
    }
    tool.ScreenToData(0);
    RecordingSink sink;
    tool.LayOut(sink, normal, false);
    return sink;
  }
  // A wave tool whose first leg is drawn at these pixels, with the legs it makes of it.
  RecordingSink LayLegs(C3LANGTool& tool, gfx::CRect firstLeg) {
    tool.SetPanel(&panel_);
    // The tool must already hold its first item here. The legs are generated before ScreenToData,
    // so that the conversion covers all of them and not just the first.
    tool.Items()[0].points = firstLeg;
    tool.GenerateLegs();
    tool.ScreenToData(0);
    RecordingSink sink;
    tool.LayOut(sink, true, false);
    return sink;
  }
  static std::vector<std::wstring> Labels(const RecordingSink& sink) { return sink.Texts(); }

  // Declared before the panel, so it is built first and destroyed last.
  kit::TestDriver driver_{std::string(DRAVIK_SOURCE_DIR) + "/theme/default"};
  FakePanel panel_;
};

// ---- lines and fans -----------------------------------------------------------------------------

TEST_F(Figures, StraightLines) {
  CLineTool line;
  EXPECT_EQ(Lay(line, {106, 300, 206, 200}).lines, (std::vector<Stroke>{{{106, 300}, {206, 200}, kStyle}}));
  CQSLineTool trend;
  // The line through both points has a slope of -1 and is carried to the chart's sides: 300 + 106
  // = 406 at x = 0 and 300 - 694 = -394 at x = 800. Ends outside the chart's height are not
  // clipped.
  EXPECT_EQ(Lay(trend, {106, 300, 206, 200}).lines, (std::vector<Stroke>{{{0, 406}, {800, -394}, kStyle}}));
  CQSLineTool vertical;
  EXPECT_EQ(Lay(vertical, {106, 300, 106, 200}).lines, (std::vector<Stroke>{{{106, 0}, {106, 400}, kStyle}}))
      << "x1 = x2: a vertical line over the full height";

  CChuiZhiTool chuizhi;
  RecordingSink v = Lay(chuizhi, {106, 300, 206, 200});
  EXPECT_EQ(v.lines, (std::vector<Stroke>{{{206, 0}, {206, 400}, kStyle}}));
  ASSERT_EQ(v.labels.size(), 1u);
  // x = 206 is the middle of bar 20, as 10 * 20 + 6 = 206.
  EXPECT_EQ(v.labels[0].text, L"20") << "point 2's bar";
  EXPECT_EQ(v.labels[0].rect, gfx::CRect(206, 0, 800, 400));
  EXPECT_TRUE(Lay(chuizhi, {106, 300, 206, 200}, false).labels.empty()) << "its bar number only in a normal paint";

  CShuiPingTool shuiping;
  RecordingSink h = Lay(shuiping, {106, 300, 206, 200}, false);
  EXPECT_EQ(h.lines, (std::vector<Stroke>{{{0, 200}, {800, 200}, kStyle}}));
  // Row 200 is 2.0 - 200 / 400 = 1.50. Unlike the vertical line's bar number, this label does not
  // depend on a normal paint.
  EXPECT_EQ(Labels(h), std::vector<std::wstring>{L"1.50"}) << "the price also while highlighted";

  CJianTouTool arrow;
  RecordingSink a = Lay(arrow, {106, 300, 206, 200});
  // The head's two barbs are 10 px long and lie along the axes. The polyline runs along the shaft
  // and into the first barb; the second is a stroke of its own with another pen.
  EXPECT_EQ(a.polylines, (std::vector<std::vector<P>>{{{106, 300}, {206, 200}, {196, 200}}}));
  EXPECT_EQ(a.lines, (std::vector<Stroke>{{{206, 200}, {206, 210}, kPen}}));
  // (156, 250) is the middle of the shaft, yet it gives 0; the arrow is grabbed by its points, and
  // point 2 answers with code 2.
  EXPECT_EQ(arrow.HitTest(156, 250), 0) << "its shaft is never hit";
  EXPECT_EQ(arrow.HitTest(206, 200), 2);
}

TEST_F(Figures, TheApexOfJxdMakesAnglesOf105_45And30Degrees) {
  struct Case {
    const char* name;
    gfx::CRect points;
    std::vector<Stroke> lines;
  } cases[] = {
      {"rising left to right: apex below",
       {106, 300, 206, 200},
       {{{106, 300}, {206, 200}, kStyle}, {{106, 300}, {206, 473}, kStyle}, {{206, 200}, {206, 473}, kStyle}}},
      {"flat: apex above",
       {106, 300, 206, 300},
       {{{106, 300}, {206, 300}, kStyle}, {{106, 300}, {69, 163}, kStyle}, {{206, 300}, {69, 163}, kStyle}}},
      {"both points on one pixel: no apex", {106, 300, 106, 300}, {{{106, 300}, {106, 300}, kStyle}}},
  };
  for (const Case& c : cases) {
    CJXDTool tool;
    EXPECT_EQ(Lay(tool, c.points).lines, c.lines) << c.name;
  }
}

TEST_F(Figures, FansEndOnTheChartsSide) {
  CGanTool gan;
  Lay(gan, {106, 300, 206, 200});
  ASSERT_EQ(gan.GetEndCount(), 7);
  const std::vector<P> ganEnds(gan.GetEnds().begin(), gan.GetEnds().end());
  // The right side is 694 px from point 1, so a factor f ends at 300 - 694 * f. The drop is cut to
  // whole pixels before it is subtracted: for 1/8 it is 86.75, cut to 86, which gives 214 and not
  // 213.
  EXPECT_EQ(ganEnds, (std::vector<P>{{800, -394}, {800, -1088}, {800, -47}, {800, -2476}, {800, 127}, {800, -5252},
                                     {800, 214}}))
      << "1x1 through point 2, then 2, 1/2, 4, 1/4, 8, 1/8";
  // Interpolates back from the line's end: at x = 506, 294 px short of the side, the row is 214 +
  // 36 = 250.
  EXPECT_TRUE(gan.HitTestOutline(506, 214 + (300 - 214) * 294 / 694)) << "the 1/8 line, far from both points";

  // Points in one column have no slope to multiply, so the fan shrinks to a single line that ends
  // at the top or the bottom, whichever way point 2 lies.
  for (auto [to, end] : {std::pair{P(106, 200), P(106, 0)}, std::pair{P(106, 350), P(106, 400)}}) {
    CGanTool vertical;
    Lay(vertical, gfx::CRect(106, 300, to.x, to.y));
    ASSERT_EQ(vertical.GetEndCount(), 1) << "straight up or down: one line";
    EXPECT_EQ(vertical.GetEnds()[0], end);
  }

  CDCJDLineTool symmetric;
  Lay(symmetric, {106, 100, 206, 200});
  // The third end mirrors point 2 about point 1's column, 2 * 106 - 206 = 6, and the second lies
  // on that column. The array may be longer than the fan, so only the first GetEndCount() entries
  // are compared.
  EXPECT_EQ(std::vector<P>(symmetric.GetEnds().begin(), symmetric.GetEnds().begin() + symmetric.GetEndCount()),
            (std::vector<P>{{206, 200}, {106, 200}, {6, 200}}));

  CSZTool speed;
  Lay(speed, {106, 300, 206, 200});
  // For example 0.618 * 694 = 428.9, cut to 428, gives 300 - 428 = -128.
  EXPECT_EQ(std::vector<P>(speed.GetEnds().begin(), speed.GetEnds().begin() + speed.GetEndCount()),
            (std::vector<P>{{800, -394}, {800, 69}, {800, 35}, {800, -47}, {800, -128}, {800, -162}}))
      << "1/3, 0.382, 1/2, 0.618, 2/3 of the 1x1 drop, ratios as single precision";
  // This is 0.333 stored as a float and widened to double. The comparison is exact, so a table of
  // doubles would fail here even where the pixels stay the same.
  EXPECT_EQ(speed.GetRatios()[0], 0.33300000429153442);
}

// ---- levels -------------------------------------------------------------------------------------

TEST_F(Figures, PermilleLevelsSpanTheChartAndLabelTheInnerOnes) {
  CGoldLineTool gold;
  RecordingSink s = Lay(gold, {106, 0, 206, 400});
  // Over 400 px, 19.1% is 76.4, cut to row 76, and 38.2% is 152.8, cut to 152. The lines span the
  // chart although the tool is just 100 px wide; the outer two are solid and carry no label.
  EXPECT_EQ(s.lines, (std::vector<Stroke>{{{0, 0}, {800, 0}, kStyle},
                                          {{0, 76}, {800, 76}, FigurePen::StyleDash},
                                          {{0, 152}, {800, 152}, FigurePen::StyleDash},
                                          {{0, 200}, {800, 200}, FigurePen::StyleDash},
                                          {{0, 247}, {800, 247}, FigurePen::StyleDash},
                                          {{0, 400}, {800, 400}, kStyle}}));
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"19.1%(1.81)", L"38.2%(1.62)", L"50.0%(1.50)", L"61.8%(1.38)"}));
  EXPECT_EQ(s.labels[0].rect, gfx::CRect(106, 0, 800, 76)) << "standing on its level from the tool's left point";
  EXPECT_TRUE(Lay(gold, {106, 0, 206, 400}, false).labels.empty()) << "no labels while dragged";
  // Row 79 is 3 px below the level at 76 and still hits it; row 80, 4 px below, does not. At x =
  // 700 the point is far right of the tool's own points, so the whole line can be grabbed.
  EXPECT_TRUE(gold.HitTestOutline(700, 79));
  EXPECT_FALSE(gold.HitTestOutline(700, 80));

  // Levels are shares of the height, so validity depends on the height alone: 500 px of width do
  // not help, while 6 px of height pass without any width.
  gold.SetPixelPoints({106, 100, 606, 100});
  EXPECT_FALSE(gold.IsValid()) << "no height, however wide";
  gold.SetPixelPoints({106, 100, 106, 106});
  EXPECT_TRUE(gold.IsValid()) << "6 px high is enough";

  CBDLineTool band;
  std::vector<int> ys;
  for (const Stroke& l : Lay(band, {106, 0, 206, 400}).lines) ys.push_back(l.a.y);
  // Both ends with a quarter, a third and a half between them: 100, 133 and 200 of 400 px.
  EXPECT_EQ(ys, (std::vector<int>{0, 100, 133, 200, 400}));
  CBFBLineTool percent;
  EXPECT_EQ(Lay(percent, {106, 0, 206, 400}).lines.size(), 11u);
}

TEST_F(Figures, GoldenSectionRatiosFromEitherPoint) {
  CHJFGX_ATool fromTwo;
  RecordingSink a = Lay(fromTwo, {106, 100, 206, 300});
  std::vector<int> ys;
  for (const Stroke& l : a.lines) ys.push_back(l.a.y);
  // The rows between the points are one pixel lower than those of the other tool below, 225, 201
  // and 177 against 224, 200 and 176, while the rows beyond point 2 agree. The two tools therefore
  // need separate expectations. There is no line at point 1's level here.
  EXPECT_EQ(ys, (std::vector<int>{300, 225, 201, 177, 376, 400, 424}))
      << "0.618, 0.5, 0.382 between the points; 1.382, 1.5, 1.618 below point 2";
  // The prices belong to the rows: row 376 is 2.0 - 376 / 400 = 1.06. Row 400 is the chart's
  // bottom edge and still gets its label; row 424 does not.
  EXPECT_EQ(Labels(a), (std::vector<std::wstring>{L"0.618%(1.44)", L"0.500%(1.50)", L"0.382%(1.56)", L"1.382%(1.06)",
                                                  L"1.500%(1.00)"}))
      << "the 1.618 level lies below the chart, its label with it";
  CHJFGX_BTool fromOne;
  ys.clear();
  for (const Stroke& l : Lay(fromOne, {106, 100, 206, 300}).lines) ys.push_back(l.a.y);
  // This tool draws the levels of both points first, 100 and 300, and then the ratios.
  EXPECT_EQ(ys, (std::vector<int>{100, 300, 224, 200, 176, 376, 400, 424}));
}

// Where a label's text stands: the recording sink's extents from the rectangle's left edge, on
// its bottom edge (DT_BOTTOM) or its top.
gfx::CRect TextBox(const RecordingSink::Label& l) {
  // The sink counts 7 px a character and 14 px a line. These numbers must match the sink's, or the
  // overlap checks would test boxes that the tool never laid out for.
  const int w = 7 * static_cast<int>(l.text.size());
  return (l.format & gfx::DT_BOTTOM) ? gfx::CRect(l.rect.left, l.rect.bottom - 14, l.rect.left + w, l.rect.bottom)
                                      : gfx::CRect(l.rect.left, l.rect.top, l.rect.left + w, l.rect.top + 14);
}

// Level labels show only where they fit: inside the chart, over no other label and with no level
// line through their text. Close levels leave some lines without a label; in a small golden
// section the texts had been put side by side, each crossed by the dashed lines of the others.
TEST_F(Figures, LevelLabelsShowOnlyWhereTheyFit) {
  // With 100 px of height the levels are at rows 119, 138, 150 and 161. A text standing on 119
  // covers 105 to 119 and one on 138 covers 124 to 138, both free. On 150 it would cover 136 to
  // 150 and be crossed by the line at 138, and on 161 by the one at 150, so just two labels show.
  // With 40 px of height no gap above an inner level reaches 14 px.
  const struct {
    const char* name;
    std::function<std::unique_ptr<CBoxTool>()> make;
    gfx::CRect points;
    std::vector<std::wstring> shown;  // the labels' levels, in the order drawn
    int left;                         // where the labels start
  } cases[] = {
      {"golden section, 60 x 40 px", [] { return std::make_unique<CGoldLineTool>(); }, {306, 100, 366, 140}, {}, 306},
      {"golden section, 60 x 100 px", [] { return std::make_unique<CGoldLineTool>(); }, {306, 100, 366, 200},
       {L"19.1%", L"38.2%"}, 306},
      {"golden section with room", [] { return std::make_unique<CGoldLineTool>(); }, {106, 0, 206, 400},
       {L"19.1%", L"38.2%", L"50.0%", L"61.8%"}, 106},
      {"percent levels, 60 px high", [] { return std::make_unique<CBFBLineTool>(); }, {306, 100, 406, 160}, {}, 306},
      {"golden section from point 2, 40 px high", [] { return std::make_unique<CHJFGX_ATool>(); },
       {106, 100, 206, 140}, {L"0.382%", L"1.382%"}, 106},
      {"the same at the chart's right edge", [] { return std::make_unique<CHJFGX_ATool>(); }, {750, 100, 790, 140},
       {L"0.382%", L"1.382%"}, 800 - 7 * 12},
      {"golden section from point 2 with room, 1.618 below the chart", [] { return std::make_unique<CHJFGX_ATool>(); },
       {106, 100, 206, 300}, {L"0.618%", L"0.500%", L"0.382%", L"1.382%", L"1.500%"}, 106},
      {"golden section from point 1, 40 px high", [] { return std::make_unique<CHJFGX_BTool>(); },
       {106, 100, 206, 140}, {L"0.382%", L"1.382%"}, 106},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CBoxTool> tool = c.make();
    const RecordingSink s = Lay(*tool, c.points);
    std::vector<std::wstring> levels;
    std::vector<gfx::CRect> boxes;
    for (const auto& l : s.labels) {
      // Cuts the price off at the bracket, so that the table names the level and does not depend
      // on the price's digits.
      levels.push_back(l.text.substr(0, l.text.find(L'(')));
      const gfx::CRect box = TextBox(l);
      EXPECT_EQ(box.left, c.left) << kit::WToUtf8(l.text);
      EXPECT_TRUE(box.left >= 0 && box.right <= 800 && box.top >= 0) << "inside the chart";
      for (const gfx::CRect& other : boxes) {
        gfx::CRect both;
        EXPECT_FALSE(both.IntersectRect(box, other)) << "a label over another one";
      }
      // Only level lines matter here. The comparison is strict, because a label stands on its own
      // line: a line along the edge of the box does not run through the text.
      for (const Stroke& line : s.lines)
        if (line.a.y == line.b.y && box.top < line.a.y && line.a.y < box.bottom) {
          EXPECT_FALSE(std::min(line.a.x, line.b.x) < box.right && box.left < std::max(line.a.x, line.b.x))
              << "the level at " << line.a.y << " runs through \"" << kit::WToUtf8(l.text) << "\"";
        }
      boxes.push_back(box);
    }
    EXPECT_EQ(levels, c.shown);
    EXPECT_FALSE(s.lines.empty()) << "the levels are drawn, labelled or not";
  }
  // The free ratios keep their labels clear of each other in a small box, drawn either way.
  for (const gfx::CRect& points : {gfx::CRect(106, 100, 166, 130), gfx::CRect(166, 100, 106, 130),
                                   gfx::CRect(106, 130, 166, 100)}) {
    CZYBLTool ratio;
    std::vector<gfx::CRect> boxes;
    for (const auto& l : Lay(ratio, points).labels) {
      const gfx::CRect box = TextBox(l);
      for (const gfx::CRect& other : boxes) {
        gfx::CRect both;
        EXPECT_FALSE(both.IntersectRect(box, other)) << "a label over another one";
      }
      boxes.push_back(box);
    }
  }
}

TEST_F(Figures, PricesReadInTheInstrumentsDecimals) {
  auto goods = std::make_unique<CGoodsNew>();
  goods->SetId(9105);
  // The ask price is given with five decimals, and the labels follow it. The panel refers to the
  // instrument by its id, so the tool finds it through the manager and the panel needs nothing but
  // the number.
  goods->SetValue("1.08473", GoodsFieldId::kAsk);
  CGoodsManagerNew::GetInstance().AddGoods(std::move(goods));
  panel_.goodsId = 9105;
  CGoldLineTool gold;
  // The extra digits show that the price is read back from the pixel row: row 76 gives 2.0 - 76 /
  // 400 = 1.81000, whereas 19.1% of the price range would give 1.80900.
  EXPECT_EQ(Labels(Lay(gold, {106, 0, 206, 400}))[0], L"19.1%(1.81000)");
  CHJFGX_ATool section;
  EXPECT_EQ(Labels(Lay(section, {106, 100, 206, 300}))[0], L"0.618%(1.43750)");
  CFDCTool range;
  EXPECT_EQ(Labels(Lay(range, {106, 100, 206, 300}))[0], L"-0.50000");
  panel_.goodsId = 0;
  EXPECT_EQ(Labels(Lay(gold, {106, 0, 206, 400}))[0], L"19.1%(1.81)") << "without an instrument two decimals";
}

// ---- measuring tools ----------------------------------------------------------------------------

TEST_F(Figures, RulersCountBarsAndMeasurePrices) {
  CDCLineTool mirror;
  std::vector<int> xs;
  for (const Stroke& l : Lay(mirror, {206, 100, 306, 200}).lines) xs.push_back(l.a.x);
  // Point 2 is 100 px right of point 1 at 206, so its mirror is at 106.
  EXPECT_EQ(xs, (std::vector<int>{206, 306, 106})) << "both points and point 2's mirror about point 1";

  panel_.close.assign(80, 1.5);
  panel_.close[20] = 1.25;
  CSJCTool time;
  RecordingSink t = Lay(time, {106, 100, 206, 200});
  // The ruler lies on point 2's row. Bar 10 closes at 1.5, on row 200, and bar 20 at 1.25, on row
  // 300, so the right drop is 100 px longer. The gap from 136 to 176 is centred between the
  // points.
  EXPECT_EQ(t.lines, (std::vector<Stroke>{{{106, 200}, {136, 200}, kStyle},
                                          {{176, 200}, {206, 200}, kStyle},
                                          {{106, 200}, {106, 190}, kStyle},
                                          {{206, 300}, {206, 190}, kStyle}}))
      << "a gap for the label; drops from the end bars' closes to 10 px above the line";
  EXPECT_EQ(Labels(t), std::vector<std::wstring>{L"10(T)"});
  CSJCTool oneBar;
  // 106 and 108 both fall on bar 10, and the count is the difference of the bar indexes, hence 0
  // and not 1.
  EXPECT_EQ(Labels(Lay(oneBar, {106, 100, 108, 200})), std::vector<std::wstring>{L"0(T)"});

  CFDCTool range;
  RecordingSink down = Lay(range, {106, 100, 206, 300});
  // Rows 100 and 300 are prices 1.75 and 1.25. The percentage is relative to point 1, -0.50 / 1.75
  // = -28.57%, which is why the same distance drawn upwards reads 0.50 / 1.25 = 40.00%.
  EXPECT_EQ(Labels(down), (std::vector<std::wstring>{L"-0.50", L"-28.57%"}));
  EXPECT_EQ(down.labels[0].rect, gfx::CRect(157, 100, 800, 300)) << "between the two levels";
  EXPECT_EQ(Labels(Lay(range, {106, 300, 206, 100})), (std::vector<std::wstring>{L"0.50", L"40.00%"}));

  CLDMBTool target;
  RecordingSink up = Lay(target, {106, 300, 206, 200});
  // The points are 100 px apart in height, so the targets lie 100 and 200 px below point 1's row
  // 300, at 400 and 500, which are prices 1.00 and 0.75.
  EXPECT_EQ(up.lines[2], (Stroke{{106, 400}, {206, 400}, kStyle}));
  EXPECT_EQ(up.lines[3], (Stroke{{106, 500}, {206, 500}, kStyle})) << "drawn upwards, still projected below";
  EXPECT_EQ(Labels(up), (std::vector<std::wstring>{L"100% 1.00", L"200% 0.75"}));

  CSKJXTool box;
  EXPECT_EQ(Labels(Lay(box, {106, 100, 206, 300})), (std::vector<std::wstring>{L"10(T)", L"-0.50", L"-28.57%"}));
}

TEST_F(Figures, AQuotientWithoutAValueReadsADash) {
  // Point 1 at price 0: the percentages divide by zero.
  CFDCTool range;
  // Row 800 is 2.0 - 800 / 400 = 0. The difference to 1.25 still has a value; only the quotient
  // turns into a dash.
  EXPECT_EQ(Labels(Lay(range, {106, 800, 206, 300})), (std::vector<std::wstring>{L"1.25", L"-"}));
  CSKJXTool box;
  EXPECT_EQ(Labels(Lay(box, {106, 800, 206, 300}))[2], L"-");
  CMJBLTool area;
  // The later legs take their height from the first, so every area is 0 and the ratio would be 0 /
  // 0. The check for "nan" below guards against that result being printed as text.
  const RecordingSink s = LayLegs(area, {106, 200, 146, 200});  // a first leg without height: no area
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"-", L"-"}));
  for (const std::wstring& l : Labels(s)) EXPECT_EQ(l.find(L"nan"), std::wstring::npos);
}

TEST_F(Figures, TheGannBoxHasAQuarterGridAndRaysFromItsLeftCorners) {
  CJNXTool box;
  RecordingSink s = Lay(box, {106, 100, 186, 200});
  // 4 edges, then per corner 5 rays and the grid lines (7 in the first pass, 6 in the second).
  EXPECT_EQ(s.lines.size(), 4u + 5 + 5 + 5 + 4);
  // The box is 80 px wide and 100 px high. A quarter of the base is 20 px, so the ray falls 5 px
  // for each pixel to the right and reaches 100 + 694 * 5 = 3570 at the chart's side.
  EXPECT_EQ(s.lines[4], (Stroke{{106, 100}, {800, 3570}, kStyle})) << "a ray through the quarter of the base";
  EXPECT_EQ(s.lines[5], (Stroke{{126, 100}, {126, 200}, kStyle})) << "the quarter line";
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"1.75", L"1.50"}));
  CJNXTool narrow;
  RecordingSink n = Lay(narrow, {106, 100, 106, 200});
  // With no width the quarter is 0 and the slope would divide by zero, so the ray goes straight
  // down to the chart's bottom instead.
  EXPECT_EQ(n.lines[4], (Stroke{{106, 100}, {106, 400}, kStyle})) << "narrower than 4 px: the first rays go straight down";
}

TEST_F(Figures, FreeRatiosAndTheTurningRuler) {
  CZYBLTool ratio;
  RecordingSink s = Lay(ratio, {106, 100, 306, 300});
  // The box spans 200 px each way, which is 20 bars. 38.2% is 76 px down, row 176 and price 1.56,
  // and 7.64 bars across, shown as 8.
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"1.75", L"38.20%(1.56)", L"61.80%(1.44)", L"80.90%(1.34)",
                                                  L"138.20%(1.06)", L"8", L"12", L"16"}));
  // The level line ends on the diagonal between the points, 76 px across at 76 px down.
  EXPECT_EQ(s.lines[3], (Stroke{{106, 176}, {182, 176}, kStyle}));
  EXPECT_EQ(s.lines.back(), (Stroke{{382, 376}, {306, 100}, kStyle})) << "the 1.382 extension back to the top";
  EXPECT_EQ(s.labels[1].rect, gfx::CRect(106, 0, 800, 176)) << "on its level from the line's left end";
  EXPECT_EQ(s.labels[1].format, gfx::DT_SINGLELINE | gfx::DT_BOTTOM);
  EXPECT_EQ(s.labels[5].rect, gfx::CRect(182, 0, 800, 300)) << "a level's bar count at its drop, on the base";
  RecordingSink back = Lay(ratio, {306, 100, 106, 300});
  // From right to left the level line runs from 306 back to 306 - 76 = 230, so the label has to
  // start at the second end and not at point 1.
  EXPECT_EQ(back.labels[1].rect.left, 230) << "right to left: from the level line's left end too";

  CZZCTool turning;
  EXPECT_EQ(Lay(turning, {106, 100, 106, 300}).lines,
            (std::vector<Stroke>{{{106, 100}, {106, 300}, kStyle}, {{106, 300}, {106, 100}, kStyle}}))
      << "no width: only the two legs";
  RecordingSink t = Lay(turning, {106, 100, 206, 300});
  // The second leg mirrors the first about point 2's column, so it ends at 206 + 100 = 306 on
  // point 1's row.
  EXPECT_EQ(t.lines[1], (Stroke{{206, 300}, {306, 100}, kStyle}));
  // The tick is 0.382 of the way back up the 200 px, at row 300 - 76 = 224. There the leg has
  // moved 38 px right, to x = 244, and the tick reaches 15 px to each side.
  EXPECT_EQ(t.lines[2], (Stroke{{229, 224}, {259, 224}, kStyle})) << "the 0.382 tick on the second leg";
}

TEST_F(Figures, FreeFibonacciLinesRunRightAndALeftwardRunStopsAtTheLeftSide) {
  CZyfsxTool fib;
  RecordingSink s = LayItems(fib, {{106, 100, 136, 100}, {156, 300, 156, 300}});
  std::vector<int> xs;
  for (const Stroke& l : s.lines) xs.push_back(l.a.x);
  // A, B and C are on bars 10, 13 and 15, so the distances from A are 3 and 5, and each later one
  // is the sum of the two before it. 55 lands on bar 65 at x = 656; the next, 89, would be at 996,
  // beyond the right side.
  EXPECT_EQ(xs, (std::vector<int>{106, 136, 156, 186, 236, 316, 446, 656}))
      << "A, B, C, then A's bar + 8, 13, 21, 34, 55 bars (a = 3, b = 5)";
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"3", L"5", L"8", L"13", L"21", L"34", L"55"}));

  CZyfsxTool left;
  RecordingSink l = LayItems(left, {{506, 100, 466, 100}, {446, 300, 446, 300}});
  xs.clear();
  for (const Stroke& line : l.lines) xs.push_back(line.a.x);
  // From bar 50 the distances are 4 and 6 to the left, then 10, 16, 26 and 42. The last is bar 8
  // at x = 86; 68 would lead to a negative bar and ends the run.
  EXPECT_EQ(xs, (std::vector<int>{506, 466, 446, 406, 346, 246, 86})) << "ends at the chart's left side";

  CZyfsxTool same;
  RecordingSink c = LayItems(same, {{106, 100, 136, 100}, {106, 300, 106, 300}});
  // A distance of 0 would add nothing to the sums that follow, so it is raised to 1.
  EXPECT_EQ(Labels(c)[1], L"1") << "C on A's bar counts 1";
}

TEST_F(Figures, TheCycleRulerRepeatsThePeriodFromC) {
  CZQCTool cycle;
  RecordingSink s = LayItems(cycle, {{106, 100, 206, 200}, {306, 250, 306, 250}});
  const std::vector<std::wstring> all = Labels(s);
  // The first two labels are left out, so that the list holds just the marks counted from C.
  const std::vector<std::wstring> marks(all.begin() + 2, all.end());
  // C is on bar 30. With a period of 10 the shares are 3.82, 6.18 and 10, shown as 4, 6 and 10,
  // and they repeat with 10 more each time. 46 lies at x = 766; 50 would be at 806, outside the
  // chart.
  EXPECT_EQ(marks, (std::vector<std::wstring>{L"4", L"6", L"10", L"14", L"16", L"20", L"24", L"26", L"30", L"34",
                                              L"36", L"40", L"44", L"46"}))
      << "0.382, 0.618 and 1 period of 10 bars from C, to the right side";
  CZQCTool one;
  RecordingSink o = LayItems(one, {{106, 100, 108, 200}, {306, 250, 306, 250}});
  EXPECT_EQ(Labels(o)[2], L"0") << "A and B on one bar: a period of 1";
}

TEST_F(Figures, TheWaveRulerProjectsTheMoveFromC) {
  CBoLangTool wave;
  RecordingSink s = LayItems(wave, {{106, 300, 206, 200}, {306, 240, 306, 240}});
  // The move from A to B is 100 px or 0.25 upwards, and C stands at 1.40. So 100% is 1.40 + 0.25 =
  // 1.65 and 161.8% is 1.80.
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"0.0%(1.40)", L"38.2%(1.50)", L"61.8%(1.55)", L"100.0%(1.65)",
                                                  L"161.8%(1.80)"}))
      << "the 261.8 level lies above the chart, its label with it";
  // 261.8% of 100 px above row 240 is row -21. The spine stands 15 px right of C and covers the
  // level without a label too.
  EXPECT_EQ(s.lines.back(), (Stroke{{321, 240}, {321, -21}, kStyle})) << "the spine to the last level";
}

// ---- channels, forks, curves through three points, the spiral ----------------------------------

TEST_F(Figures, ParallelsAndTheParallelogram) {
  CNewPXXTool parallel;
  // A-B has a slope of 1, so it meets the top at x = 6 and the bottom at x = 406. The parallel
  // through C at (106, 300) has row 194 at x = 0 and row 994 at x = 800.
  EXPECT_EQ(LayItems(parallel, {{106, 100, 206, 200}, {106, 300, 106, 300}}).lines,
            (std::vector<Stroke>{{{6, 0}, {406, 400}, kStyle}, {{0, 194}, {800, 994}, kStyle}}))
      << "A-B cut at the chart's top and bottom, the parallel through C from side to side";
  // A horizontal line never meets the top or the bottom, so it is drawn from side to side instead.
  EXPECT_EQ(LayItems(parallel, {{106, 100, 206, 100}, {106, 300, 106, 300}}).lines[0],
            (Stroke{{0, 100}, {800, 100}, kStyle}));
  // A vertical line never meets the sides, so both lines run over the full height.
  EXPECT_EQ(LayItems(parallel, {{106, 100, 106, 200}, {206, 300, 206, 300}}).lines,
            (std::vector<Stroke>{{{106, 0}, {106, 400}, kStyle}, {{206, 0}, {206, 400}, kStyle}}));

  CPxsbxTool parallelogram;
  // The fourth corner is C less the step from A to B: 256 - 100 = 156 on C's row. The order of the
  // sides is part of the expectation.
  EXPECT_EQ(LayItems(parallelogram, {{106, 100, 206, 100}, {256, 200, 256, 200}}).lines,
            (std::vector<Stroke>{{{106, 100}, {206, 100}, kStyle},
                                 {{206, 100}, {256, 200}, kStyle},
                                 {{106, 100}, {156, 200}, kStyle},
                                 {{256, 200}, {156, 200}, kStyle}}));
}

TEST_F(Figures, FencesAndChannels) {
  CZLXTool fence;
  RecordingSink flat = LayItems(fence, {{106, 100, 206, 100}, {106, 150, 106, 150}});
  std::vector<int> ys;
  for (const Stroke& l : flat.lines) ys.push_back(l.a.y);
  // The spacing is the 50 px between A-B and C. The downward run includes one line past the
  // bottom, at 450, before the upward run starts at 100.
  EXPECT_EQ(ys, (std::vector<int>{150, 200, 250, 300, 350, 400, 450, 100, 50, 0}))
      << "horizontal A-B: only the fence through C, every 50 px down then up; one passes through A";
  EXPECT_TRUE(LayItems(fence, {{106, 100, 106, 200}, {206, 150, 206, 150}}).lines.empty())
      << "vertical A-B: nothing at all";
  RecordingSink on = LayItems(fence, {{106, 100, 206, 200}, {156, 150, 156, 150}});
  // The distance to C is 0 here, and a step of 0 would never leave the chart. The tool goes on in
  // steps of one pixel instead, which gives more lines than the chart has rows.
  EXPECT_GT(on.lines.size(), 400u) << "C on A-B: a parallel on every pixel row";

  CDTDXTool channels;
  RecordingSink c = LayItems(channels, {{106, 100, 206, 100}, {106, 200, 106, 200}});
  ys.clear();
  for (const Stroke& l : c.lines) ys.push_back(l.a.y);
  EXPECT_EQ(ys, (std::vector<int>{100, 200, 180, 160, 140, 120})) << "A-B, then five, four, ... one fifth toward C";
  EXPECT_EQ(c.lines[0].pen, kPen);
  RecordingSink same = LayItems(channels, {{106, 100, 206, 100}, {106, 100, 106, 100}});
  for (size_t i = 1; i < same.lines.size(); ++i) EXPECT_EQ(same.lines[i].a.y, 100) << "C on A-B: they coincide";
}

TEST_F(Figures, ThePitchforkHasItsMedianThroughTheMiddleOfBC) {
  CADLYCXTool fork;
  RecordingSink s = LayItems(fork, {{106, 200, 306, 100}, {306, 300, 306, 300}});
  // The middle of B-C is (306, 200), level with A, so the median is horizontal. That makes the
  // expected prongs easy to list: all of them are horizontal too.
  std::vector<Stroke> expected{{{106, 200}, {800, 200}, kStyle}};
  // The prongs are a quarter of B-C apart, 50 px, and start on its column. Row 200 is missing from
  // the list because the median already covers it.
  for (int y : {0, 50, 100, 150, 250, 300, 350, 400}) expected.push_back({{306, y}, {800, y}, kStyle});
  expected.push_back({{306, 0}, {306, 400}, kDot});
  expected.push_back({{306, 100}, {306, 300}, kPen});
  // Item 0's chord comes first (not recorded), then item 1.
  EXPECT_EQ(std::vector<Stroke>(s.lines.begin() + 1, s.lines.end()), expected);
  EXPECT_EQ(fork.GetSegments()[0], P(106, 200)) << "the chord A-B is the first recorded pair";
}

TEST_F(Figures, TheCurveThroughThreePoints) {
  CSDQXTool curve;
  RecordingSink s = LayItems(curve, {{106, 300, 206, 100}, {306, 300, 306, 300}});
  ASSERT_EQ(s.polylines.size(), 1u);
  const std::vector<P>& points = s.polylines[0];
  EXPECT_EQ(points.front(), P(106, 300)) << "from A";
  // The curve is stored as whole pixels, so B and C must appear exactly and not just lie close to
  // it.
  EXPECT_NE(std::find(points.begin(), points.end(), P(206, 100)), points.end()) << "through B";
  EXPECT_NE(std::find(points.begin(), points.end(), P(306, 300)), points.end()) << "through C";
  EXPECT_EQ(points.back().x, 1023) << "on to 1024 px right of the chart's left side";
  EXPECT_TRUE(s.lines.empty()) << "no chord in a normal paint";
  EXPECT_EQ(LayItems(curve, {{106, 300, 206, 100}, {306, 300, 306, 300}}, false).lines.size(), 1u);
  // A and C share x = 106 with different rows, and a parabola over x can have only one row in a
  // column.
  EXPECT_TRUE(LayItems(curve, {{106, 300, 206, 100}, {106, 200, 106, 200}}).polylines.empty())
      << "two points in one column: no parabola";
}

TEST_F(Figures, TheSpiralStartsNearPointOneWhereverItIsAndItsTurnsEnd) {
  // Point 1 lies right of point 2, left of it, above it, far off to the lower right, and finally
  // 10 px away, where the radius starts at just 5 px.
  const gfx::CRect cases[] = {{306, 100, 106, 100}, {106, 100, 306, 100}, {206, 100, 216, 300},
                              {406, 350, 106, 20}, {206, 200, 216, 200}};
  for (const gfx::CRect& points : cases) {
    CDSLXTool spiral;
    RecordingSink s = Lay(spiral, points);
    ASSERT_EQ(s.polylines.size(), 1u);
    const std::vector<P>& p = s.polylines[0];
    // The first entry is the centre and the second is where the turns begin, which is why the
    // radius below is measured at p[1].
    EXPECT_EQ(p.front(), points.BottomRight()) << "around point 2";
    // Bounds the number of points, so a spiral whose turns did not stop growing would fail here.
    EXPECT_LT(p.size(), 12000u) << "the turns end";
    const double r = std::hypot(points.left - points.right, points.top - points.bottom) / 2;
    // The start is turned by up to half a turn toward point 1, which grows the radius by e^(pi/9).
    EXPECT_LE(std::hypot(p[1].x - points.right, p[1].y - points.bottom), 1.5 * r) << "the first turn starts near r";
  }
  CDSLXTool dot;
  EXPECT_TRUE(Lay(dot, {206, 100, 206, 100}).polylines.empty()) << "both points on one pixel: nothing";
}

// ---- wave and pattern tools ---------------------------------------------------------------------

TEST_F(Figures, OneStrokeMakesEveryLeg) {
  C3LANGTool three;
  // No panel is set: the legs are generated in pixels alone, from the first item.
  three.Items()[0].points = {106, 100, 126, 200};
  three.GenerateLegs();
  std::vector<gfx::CRect> legs;
  for (const CLineItem& item : three.GetItems()) legs.push_back(item.points);
  // Each leg starts where the one before it ends, and the directions alternate.
  EXPECT_EQ(legs, (std::vector<gfx::CRect>{{106, 100, 126, 200}, {126, 200, 146, 150}, {146, 150, 166, 250}}))
      << "the second leg 50 px up, the third 100 px down, each as wide as the first";
  struct Case {
    std::unique_ptr<C3LANGTool> tool;
    size_t legs;
  };
  Case cases[] = {{std::make_unique<C5LANGTool>(), 5}, {std::make_unique<C8LANGTool>(), 8},
                  {std::make_unique<CTJXTool>(), 6}, {std::make_unique<CWTMDTool>(), 4},
                  {std::make_unique<CMJBLTool>(), 3}};
  for (Case& c : cases) {
    // The first leg is flat, and the other legs' heights are shares of it, so all of them must
    // stay flat whatever the tool's proportions are.
    c.tool->Items()[0].points = {106, 100, 126, 100};
    c.tool->GenerateLegs();
    EXPECT_EQ(c.tool->GetItems().size(), c.legs) << c.tool->GetTypeName();
    for (const CLineItem& item : c.tool->GetItems()) EXPECT_EQ(item.points.top, item.points.bottom) << "flat";
    Json::Value obj;
    c.tool->SaveJson(obj);
    // The number of legs is written to the record as well, and has to agree with the items.
    EXPECT_EQ(obj["lc"].asUInt(), c.legs);
  }
}

TEST_F(Figures, AreaRatiosCompareEachTriangleWithTheFirst) {
  CMJBLTool area;
  const RecordingSink s = LayLegs(area, {106, 100, 146, 200});
  EXPECT_EQ(Labels(s), (std::vector<std::wstring>{L"0.75", L"2.00"}));
  // Each leg closes into a triangle of three strokes; the first has no ratio label, as it is the
  // unit for the other two.
  EXPECT_EQ(s.lines.size(), 9u) << "three right triangles";
}

// ---- regression and statistics ------------------------------------------------------------------

TEST_F(Figures, RegressionOfTheCloses) {
  panel_.close.assign(80, 1.5);
  panel_.high.assign(80, 1.6);
  panel_.low.assign(80, 1.45);
  CXXHGLineTool line;
  line.SetPanel(&panel_);
  RegressionFit fit;
  ASSERT_TRUE(line.CalcRegression(10, 12, fit));
  EXPECT_DOUBLE_EQ(fit.start, 1.5);
  EXPECT_DOUBLE_EQ(fit.end, 1.5) << "three equal closes: a flat line through them";
  // The range is measured from the fitted line to the extremes: 1.6 - 1.5 above it and 1.45 - 1.5
  // below it, so the lower one is negative.
  EXPECT_NEAR(fit.above, 0.1, 1e-12);
  EXPECT_NEAR(fit.below, -0.05, 1e-12);
  panel_.close[20] = 1.2;
  panel_.close[21] = 1.3;
  ASSERT_TRUE(line.CalcRegression(20, 21, fit));
  EXPECT_EQ(std::pair(fit.start, fit.end), std::pair(1.2, 1.3)) << "two bars: their closes";
  ASSERT_TRUE(line.CalcRegression(20, 20, fit));
  // One bar has no slope, so its close, 1.2, serves as the line and the range is taken from there.
  EXPECT_DOUBLE_EQ(fit.above, 1.6 - 1.2);
  // The panel has 80 bars, so bar 90 does not exist. The call reports failure and does not fit the
  // part that is loaded.
  EXPECT_FALSE(line.CalcRegression(70, 90, fit)) << "beyond the loaded bars";

  // Point 2 left of point 1: the line still runs from point 1's bar value to point 2's.
  for (int i = 30; i <= 40; ++i) panel_.close[i] = 1.0 + 0.01 * (i - 30);
  // The rows given are 0 on purpose: the line's height comes from the closes alone, and only the
  // columns, bars 40 and 30, matter.
  RecordingSink s = Lay(line, {406, 0, 306, 0});
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(line.GetSegment()[0], P(306, 400)) << "1.00 at bar 30, point 2's";
  EXPECT_EQ(line.GetSegment()[1], P(406, 360)) << "1.10 at bar 40, point 1's";
  EXPECT_EQ(Lay(line, {406, 0, 306, 0}, false).lines.size(), 3u) << "highlighted: the two range lines across";
}

TEST_F(Figures, TheStatisticsBoxSummarisesTheBarsItSpans) {
  // From here on a row is (200 - price) * 2, so a high of 120 is at row 160 and a low of 96 at row
  // 208.
  panel_.priceTop = 200;
  panel_.pxPerPrice = 2;
  panel_.open.assign(80, 100);
  panel_.close.assign(80, 105);
  panel_.high.assign(80, 112);
  panel_.low.assign(80, 98);
  panel_.close[19] = 110;
  panel_.high[15] = 120;
  panel_.low[12] = 96;
  CXTXTool box;
  RecordingSink s = Lay(box, {106, 0, 196, 0});  // bars 10 to 19
  // Ten bars: a K count of 9 (the difference of the indexes); change (110 - 100) / 100; the
  // amplitude of 120 over 96; no volume, so no turnover and no weighted average.
  EXPECT_EQ(box.GetSummary(), L"K数:9 换:0.000% 涨:10.00% 振:25.00% 权均:- 均:105.50");
  EXPECT_EQ(s.lines[0], (Stroke{{106, 160}, {196, 160}, kPen})) << "the top at the highest high";
  EXPECT_EQ(s.lines[1], (Stroke{{106, 208}, {196, 208}, kPen})) << "the bottom at the lowest low";
  EXPECT_TRUE(box.HitTestOutline(150, 160));

  CXTXTool one;
  Lay(one, {106, 0, 108, 0});
  // With one bar the change is 105 against its own open of 100, and the amplitude is (112 - 98) /
  // 98 = 14.29%.
  EXPECT_EQ(one.GetSummary(), L"K数:0 换:0.000% 涨:5.00% 振:14.29% 权均:- 均:105.00") << "one bar: its close";
  // The change is divided by the first open and the amplitude by the lowest low, so zeroes in both
  // leave two dashes, while the average of the closes stays valid.
  panel_.low[30] = 0;
  panel_.open[30] = 0;
  CXTXTool zero;
  Lay(zero, {306, 0, 316, 0});
  EXPECT_EQ(zero.GetSummary(), L"K数:1 换:0.000% 涨:- 振:- 权均:- 均:105.00") << "no quotient by zero";

  // Near the right edge the summary ends at the chart's edge; without room below, it stands above.
  CXTXTool right;
  const RecordingSink r = Lay(right, {706, 0, 786, 0});
  ASSERT_EQ(r.labels.size(), 1u);
  EXPECT_EQ(TextBox(r.labels[0]).right, 800) << "cut at the edge";
  EXPECT_EQ(r.labels[0].rect.top, 204) << "under the box's bottom line, the lowest low 98";
  // At 4 px a unit the lowest low, 98, is at row 408 and below the chart, and the highest high,
  // 112, is at row 352. The summary is 14 px high, so above that line it starts at 338.
  panel_.pxPerPrice = 4;
  const RecordingSink low = Lay(right, {706, 0, 786, 0});
  EXPECT_EQ(low.labels[0].rect.top, 352 - 14) << "above the top line (the highest high 112) when below is no room";
}

// ---- curves and periods -------------------------------------------------------------------------

TEST_F(Figures, CirclesEllipsesArcsAndParabolas) {
  CCircleTool circle;
  RecordingSink c = Lay(circle, {106, 100, 136, 140});
  // The points are 30 and 40 px apart, so the radius is 50.
  EXPECT_EQ(c.ellipses, std::vector<gfx::CRect>{gfx::CRect(56, 50, 156, 150)}) << "radius 50 around point 1";
  EXPECT_TRUE(circle.HitTestOutline(158, 100)) << "52 px from the centre";
  EXPECT_FALSE(circle.HitTestOutline(160, 100)) << "54 px";

  CEllipseTool flat;
  Lay(flat, {106, 100, 206, 100});
  EXPECT_TRUE(flat.IsValid());
  // A flat ellipse is valid and can be placed, but a hit test on it would divide by its height of
  // 0, so it answers no.
  EXPECT_FALSE(flat.HitTestOutline(206, 100)) << "a flat ellipse is never hit";
  CEllipseTool ellipse;
  // Point 1 is the centre and point 2 gives both half axes, 100 and 50 px, so the box is twice the
  // rectangle that was drawn.
  EXPECT_EQ(Lay(ellipse, {206, 200, 306, 250}).ellipses, std::vector<gfx::CRect>{gfx::CRect(106, 150, 306, 250)});
  EXPECT_TRUE(ellipse.HitTestOutline(306, 200));

  CArcTool arc;
  RecordingSink a = Lay(arc, {106, 100, 206, 200});
  ASSERT_EQ(a.arcs.size(), 1u);
  // The half axes are the distances between the points, 100 px each, around (206, 100).
  EXPECT_EQ(a.arcs[0].box, gfx::CRect(106, 0, 306, 200)) << "centred on (x2, y1)";
  EXPECT_EQ(a.arcs[0].end, P(306, 100));
  EXPECT_TRUE(arc.HitTestOutline(206, 200)) << "through point 2";
  CArcTool level;
  Lay(level, {106, 100, 206, 100});
  EXPECT_FALSE(level.HitTestOutline(156, 100)) << "no height: never hit";

  CPWXTool parabola;
  EXPECT_TRUE(Lay(parabola, {106, 100, 206, 100}).polylines.empty()) << "points on one line: nothing";
  RecordingSink p = Lay(parabola, {106, 100, 206, 200});
  ASSERT_EQ(p.polylines.size(), 1u);
  EXPECT_EQ(p.polylines[0][101], P(206, 200)) << "vertex at point 1, through point 2";

  CF_ArcTool fib;
  RecordingSink f = Lay(fib, {106, 100, 106, 200});
  EXPECT_EQ(f.lines, (std::vector<Stroke>{{{106, 100}, {106, 200}, kDot}})) << "the dotted base line";
  ASSERT_EQ(f.arcs.size(), 5u);
  // 33 px on each side of point 2 at (106, 200).
  EXPECT_EQ(f.arcs[0].box, gfx::CRect(73, 167, 139, 233)) << "0.333 of 100 px around point 2";
  EXPECT_TRUE(fib.HitTestOutline(106, 150)) << "on point 1's side";
  // Both test points are 50 px from point 2, so only the side tells them apart.
  EXPECT_FALSE(fib.HitTestOutline(106, 250)) << "not on the other";

  CSinLineTool sine;
  RecordingSink w = Lay(sine, {106, 100, 146, 200});
  ASSERT_EQ(w.polylines.size(), 1u);
  // The curve has a point every 2 px from the chart's left side, so the index is x / 2: 73 for
  // point 2 at 146 and 53 for point 1 at 106. The points are a quarter of a wave apart.
  EXPECT_EQ(w.polylines[0][73], P(146, 200)) << "crosses its axis at point 2";
  EXPECT_EQ(w.polylines[0][53].x, 106);
  EXPECT_NEAR(w.polylines[0][53].y, 100, 1) << "a crest at point 1";
  CSinLineTool column;
  EXPECT_TRUE(Lay(column, {106, 100, 106, 200}).polylines.empty()) << "a period of no width: nothing";
}

TEST_F(Figures, PeriodLinesKeepTheirSpacingInBars) {
  panel_.barWidth = 4;  // bar n's middle at 4n + 3
  CPeriodLineTool period;
  RecordingSink s = Lay(period, {43, 100, 47, 100});
  ASSERT_EQ(period.GetPeriod(), 1);
  // 200 bars of 4 px fit into the chart, and bars 10 to 199 are 190 lines.
  EXPECT_EQ(period.GetLines().size(), 190u) << "a line on every bar from point 1's to the right side";
  const std::vector<std::wstring> labels = Labels(s);
  const std::vector<std::wstring> first(labels.begin(), labels.begin() + 4);
  // A digit is 7 px wide and the lines are 4 px apart. Two bars, 8 px, are still too close; three,
  // 12 px, are enough.
  EXPECT_EQ(first, (std::vector<std::wstring>{L"0", L"3", L"6", L"9"})) << "labels that would touch are skipped";
  Json::Value obj;
  period.SaveJson(obj);
  // The period is kept as a number of bars in the record, so a reloaded tool has it before any
  // layout.
  EXPECT_EQ(obj["prd"].asInt(), 1);
  CPeriodLineTool back;
  back.LoadJson(obj);
  EXPECT_EQ(back.GetPeriod(), 1);

  panel_.barWidth = 10;
  // The count has to go back to 80 afterwards, because the tools below use the same panel.
  panel_.count = 0;
  CPeriodLineTool noBars;
  EXPECT_TRUE(Lay(noBars, {106, 100, 206, 100}).lines.empty()) << "no bar under point 1: nothing";
  panel_.count = 80;

  CF_SJZQTool fibTime;
  RecordingSink f = Lay(fibTime, {56, 100, 76, 100});
  std::vector<std::wstring> ratios;
  for (const std::wstring& l : Labels(f))
    if (l.find(L'.') != std::wstring::npos) ratios.push_back(l);
  EXPECT_EQ(ratios, (std::vector<std::wstring>{L"0.382", L"0.618", L"1.382", L"1.618", L"2.618", L"4.236", L"6.854"}))
      << "11.09 falls 0.09 into its period: it and every ratio after it stay undrawn";

  CF_PerLineTool perLine;
  RecordingSink g = Lay(perLine, {106, 100, 206, 100});
  // The distances are single bars and do not grow with the distance between the points: 55 ends at
  // 206 + 550 = 756, and 89 would lie beyond the side.
  EXPECT_EQ(Labels(g), (std::vector<std::wstring>{L"1", L"2", L"3", L"5", L"8", L"13", L"21", L"34", L"55"}))
      << "from point 2's bar; the label 0 at point 2 itself is not more than 2 px right of it";
}

// ---- point, text and symbol ---------------------------------------------------------------------

TEST_F(Figures, MarksStandOnPointTwo) {
  // With 8 px bars the middle of bar n is at 8n + 5, so x = 101 is bar 12.
  panel_.barWidth = 8;
  CSymbolTool up;
  up.SetSymbol(0);
  RecordingSink u = Lay(up, {101, 200, 101, 200});
  EXPECT_EQ(u.arrows, 1);
  // The up arrow hangs below point 2 and the down arrow stands above it, each 8 px wide and
  // centred on the bar.
  EXPECT_EQ(up.GetSymbolRect(), gfx::CRect(97, 200, 105, 208)) << "as tall as a bar is wide";
  CSymbolTool down;
  down.SetSymbol(1);
  Lay(down, {101, 200, 101, 200});
  EXPECT_EQ(down.GetSymbolRect(), gfx::CRect(97, 192, 105, 200));

  CSymbolTool label;
  label.SetSymbol(CSymbolTool::kPriceLabel);
  RecordingSink l = Lay(label, {5, 10, 5, 10});
  // Row 10 is 2.0 - 10 / 400 = 1.975, shown as 1.98.
  EXPECT_EQ(Labels(l), std::vector<std::wstring>{L"1.98"}) << "two decimals whatever the instrument";
  EXPECT_EQ(label.GetSymbolRect(), gfx::CRect(25, 34, 57, 52)) << "near the top-left corner: below and right";
  Lay(label, {405, 200, 405, 200});
  // The box keeps 20 px across and 24 px in height from point 2: its right edge is 405 - 20 and
  // its bottom 200 - 24. In the corner the same distances are used the other way, as there is no
  // room above and to the left.
  EXPECT_EQ(label.GetSymbolRect(), gfx::CRect(353, 158, 385, 176)) << "up and left of point 2";

  CSymbolTool unknown;
  Json::Value obj;
  unknown.SaveJson(obj);
  // Removing the entry from a saved record stands for one that never named a kind; loading it
  // gives -1 and not the first symbol.
  obj.removeMember("bn");
  unknown.LoadJson(obj);
  RecordingSink n = Lay(unknown, {405, 200, 405, 200});
  EXPECT_EQ(unknown.GetSymbol(), -1);
  EXPECT_TRUE(n.labels.empty() && n.arrows == 0) << "a record without a kind draws nothing";

  CTextTool text;
  text.SetText(L"a \"quoted\" \\ note");
  RecordingSink t = Lay(text, {101, 100, 101, 100});
  // The text has 17 characters, quotes and backslash included.
  EXPECT_EQ(text.GetTextRect(), gfx::CRect(101, 100, 101 + 7 * 17 + 8, 100 + 14 + 8)) << "from point 1, 8 px beyond";
  EXPECT_EQ(t.labels[0].format, gfx::DT_EDITCONTROL | gfx::DT_WORDBREAK);
  text.SetFontSize(20);
  text.SaveJson(obj);
  CTextTool back;
  back.LoadJson(obj);
  // Quotes and the backslash must come through the record unchanged, since they have a meaning of
  // their own in JSON.
  EXPECT_EQ(back.GetText(), L"a \"quoted\" \\ note");
  EXPECT_EQ(back.GetFontSize(), 20);
  CTextTool empty;
  Lay(empty, {101, 100, 101, 100});
  EXPECT_FALSE(empty.HitTest(105, 104)) << "an empty note cannot be hit";
}

}  // namespace
