// The drawing manager of a chart fed by the broker stand-in: the drawings of an instrument and
// period found again after a restart, the toolbar's messages, what a press on nothing or a
// small box does, locked drawings, the delete mode, the cursor, two charts of one instrument and
// charts of other instruments.
#include <gtest/gtest.h>

#include "base/JsonUtil.h"
#include "drawtool/DrawToolWindows.h"
#include "drawtool/XDrawToolEditTextWnd.h"
#include "drawtool/tools/Marks.h"
#include "tests/drawtool/DrawingChartEnv.h"

namespace {

// Drives a chart's drawing manager through posted messages, simulated mouse and keyboard input and
// direct calls, then compares three views of the result: the manager's list of drawings, the JSON
// it builds from them and the text saved on the disk. Most tests go the same way: a tool id is
// armed, a press, drag or click places the drawing, and the finished drawing is saved and the tool
// disarmed. Positions are given as fractions of the plot, so they follow its size. Drawings hang
// on bars, so the chart must have loaded its bars before a drag can place anything.
class DrawingManager : public drawtest::DrawingChartEnv {
 protected:
  // Turns fractions of the plot into a pixel, with fy counted downwards from the top. In a plot
  // 600 wide with its left edge at 10, fx 0.5 gives 10 + 300 = 310; the cast cuts off any part of
  // a pixel.
  gfx::CPoint P(double fx, double fy) const {
    const gfx::CRect r = Plot();
    return gfx::CPoint(r.left + static_cast<int>(fx * r.Width()), r.top + static_cast<int>(fy * r.Height()));
  }
  // Arms id 35 on each call, because a finished drawing disarms the tool and a second drag alone
  // would draw nothing.
  void TrendLine(gfx::CPoint a, gfx::CPoint b) {
    Arm(35);
    Drag(a, b);
  }
  // The drawings as the manager holds them in memory. DataFileText is the counterpart for what was
  // saved, and a test that cares about both has to check both.
  std::string SetText() const { return Tools().BuildToolsJson(); }
};

TEST_F(DrawingManager, TheDrawingsAreFoundAgainAfterARestart) {
  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  Arm(23);
  Click(P(0.6, 0.2));
  ASSERT_TRUE(GetTextEditor());
  driver_->TypeChars(*GetTextEditor(), L"Stop at 1.08345.");
  // The click elsewhere takes the focus from the text window, which ends the note. As it has text
  // it is kept, making two drawings with the trend line.
  Click(P(0.9, 0.9));
  ASSERT_EQ(Tools().GetTools().size(), 2u);
  const Json::Value before = ParseJson(SetText());

  // The program ends and starts again: a new chart, the user signed in once more.
  chart_.reset();
  // The data object is a singleton and outlives the chart, so dropping the chart alone would not
  // imitate a restart. The index is loaded again before OpenChart, so the new chart finds its
  // drawings through it.
  CDrawToolData::GetInstance()->LoadIndex("");
  CDrawToolData::GetInstance()->LoadIndex(userFolder_);
  OpenChart();
  ASSERT_EQ(Tools().GetTools().size(), 2u) << "the drawings come back with the chart's bars";
  // Parsed values are compared, not strings, so spacing in the text cannot matter. In the next
  // check index 1 is the note, as it was drawn second.
  EXPECT_EQ(ParseJson(SetText()), before);
  EXPECT_EQ(ParseJson(SetText())["min5"][1]["txt"].asString(), "Stop at 1.08345.") << "a full stop is text";
}

TEST_F(DrawingManager, ToolbarMessagesArmDisarmAndClearAll) {
  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  Arm(31);
  EXPECT_EQ(Tools().GetArmedType(), 31);
  EXPECT_TRUE(Tools().IsBusy());
  Arm(201);
  EXPECT_EQ(Tools().GetArmedType(), 0) << "an id above 200 only disarms";
  Arm(0);
  EXPECT_EQ(Tools().GetArmedType(), 0);
  // The count of 1 expected below is the trend line from the start of the test, so the press and
  // release with id 67 must add nothing to it.
  Arm(67);
  Press(P(0.5, 0.5));
  Release(P(0.6, 0.6));
  EXPECT_EQ(Tools().GetTools().size(), 1u) << "an id without a tool draws nothing";

  // PostMessage only queues the message, so the queue has to be pumped before the result is
  // checked.
  win::PostMessage(main_, WM_DRAWTOOL_COMMAND, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(Tools().GetTools().size(), 1u) << "lParam 0 only disarms";
  win::PostMessage(main_, WM_DRAWTOOL_COMMAND, 0, 3);
  driver_->PumpUntilIdle();
  EXPECT_TRUE(Tools().GetTools().empty()) << "lParam 3 deletes every drawing of the chart";
  EXPECT_EQ(DataFileText(), "") << "and saves at once: no drawings, no file";
}

TEST_F(DrawingManager, ASmallBoxIsDroppedAndAPlacedOneIsSelectedUntilTheToolbarDisarms) {
  Arm(10);
  // Within one bar, 5 px down: too small.
  Drag(P(0.3, 0.3), gfx::CPoint(P(0.3, 0.3).x, P(0.3, 0.3).y + 5));
  EXPECT_TRUE(Tools().GetTools().empty()) << "5 px is too small";
  EXPECT_EQ(DataFileText(), "") << "nothing saved";
  EXPECT_EQ(Tools().GetArmedType(), 10) << "still armed for another try";
  // Counted after the drag that was too small, so the difference of one belongs to the box that
  // was placed.
  const int before = toolbarMessages_;
  Drag(P(0.3, 0.3), P(0.5, 0.5));
  ASSERT_EQ(Tools().GetTools().size(), 1u);
  EXPECT_EQ(toolbarMessages_, before + 1) << "the chart told the main window (3031), which handed it back";
  EXPECT_EQ(Tools().GetSelector()->GetTarget(), nullptr) << "the 3031 coming back disarms and drops the selection";
}

// A drawing holds on to bars: armed before the chart's bars came (right after a sign-in, say),
// a drag draws nothing and the tool stays armed; once the bars are in, the same drag draws the
// line and saves it. A line drawn sooner was never saved, and the bars took it away.
TEST_F(DrawingManager, ADrawingWaitsForTheChartsBarsAndIsSavedOnceTheyAreIn) {
  chart_.reset();
  broker::Misbehaviour held;
  // The hold must be in place before the chart is created, or its bars could arrive before the
  // first drag.
  held.delayPath = "/api/quotation/kchat";
  held.holdUntilReleased = true;
  broker_->SetMisbehaviour(held);
  chart_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), gold_->GetId(), kPeriodMin5, "BlockKLine",
                                   client_.get(), nullptr);
  ASSERT_TRUE(chart_);
  driver_->PumpUntilIdle();
  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  EXPECT_TRUE(Tools().GetTools().empty()) << "a line with no bar to hold it";
  EXPECT_EQ(Tools().GetArmedType(), 35) << "the tool waits for the bars";
  // The rule is cleared before the held replies are let go, so that later requests are answered
  // normally.
  broker_->SetMisbehaviour({});
  broker_->ReleaseHeldReplies();
  ASSERT_TRUE(PumpUntil([&] { return chart_->GetKLineContext()->IsLoaded(); })) << "no bars";
  WaitForIndicators();
  // No Arm here on purpose: the drag works only if id 35 has stayed armed since the attempt
  // without bars.
  Drag(P(0.1, 0.6), P(0.4, 0.3));
  ASSERT_EQ(Tools().GetTools().size(), 1u);
  EXPECT_EQ(ParseJson(DataFileText())["tools"][0]["min5"].size(), 1u) << "the line is saved";
}

TEST_F(DrawingManager, PressesOutsideThePlotAreLeftToTheChart) {
  Arm(31);
  const gfx::CRect plot = Plot();
  // The point lies 5 px right of the plot but level with it, so only its x puts it outside. A
  // result of 0 means the manager did not take the event, even though a tool is armed.
  EXPECT_EQ(Tools().OnMouseEvent(nullptr, 1, 0, plot.right + 5, plot.top + 10), 0);
  EXPECT_EQ(Tools().OnMouseEvent(nullptr, 3, 0, plot.right + 5, plot.top + 10), 0);
  EXPECT_EQ(Tools().OnMouseEvent(nullptr, 4, 0, plot.right + 5, plot.top + 10), 0);
  EXPECT_EQ(Tools().OnKeyEvent(nullptr, 5, win::VK_DELETE), 0) << "Delete with nothing selected is the chart's";
  EXPECT_EQ(Tools().OnKeyEvent(nullptr, 5, win::VK_ESCAPE), 0) << "Escape without a pending text is the chart's";
}

TEST_F(DrawingManager, ALockedDrawingStaysButCanBeDeleted) {
  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  // A borrowed pointer into the manager's list. It serves for the comparison with the selector's
  // target and must not be used once Delete has removed the drawing.
  CBoxTool* line = Tools().GetTools().front().get();
  line->SetLocked(true);
  // Taken after the lock is set, so the comparison after the drag can differ only through the drag
  // itself.
  const std::string placed = SetText();
  const gfx::CPoint mid((P(0.1, 0.6).x + P(0.4, 0.3).x) / 2, (P(0.1, 0.6).y + P(0.4, 0.3).y) / 2);
  Drag(mid, gfx::CPoint(mid.x + 40, mid.y + 40));
  EXPECT_EQ(SetText(), placed) << "a locked drawing does not move";
  EXPECT_EQ(Tools().GetSelector()->GetTarget(), line) << "but it is selected";
  Key(win::VK_DELETE);
  EXPECT_TRUE(Tools().GetTools().empty());
}

TEST_F(DrawingManager, TheDeleteModeMarksTheDrawingUnderTheMouseAndAClickDeletesIt) {
  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  TrendLine(P(0.1, 0.2), P(0.4, 0.25));
  Arm(2);
  EXPECT_EQ(Tools().GetCursor(P(0.9, 0.9).x, P(0.9, 0.9).y), CDrawToolManager::kCursorDelete);
  // The middle of the first line, at about (0.25, 0.45) of the plot. The second line passes there
  // at a height of about 0.225, far enough away that the hover and the click can only mean the
  // first.
  const gfx::CPoint onFirst((P(0.1, 0.6).x + P(0.4, 0.3).x) / 2, (P(0.1, 0.6).y + P(0.4, 0.3).y) / 2);
  Hover(onFirst);
  EXPECT_EQ(Tools().GetHoverTool(), Tools().GetTools().front().get());
  Click(onFirst);
  EXPECT_EQ(Tools().GetTools().size(), 1u);
  EXPECT_EQ(ParseJson(DataFileText())["tools"][0]["min5"].size(), 1u);
}

TEST_F(DrawingManager, TheCursorSaysWhatAPressWouldDo) {
  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  chart_->UpdateNow();
  const gfx::CPoint a = P(0.1, 0.6), b = P(0.4, 0.3);
  const CBoxTool* line = Tools().GetTools().front().get();
  // The rectangle keeps the two points in the order drawn and is not sorted: left and top are the
  // first point, right and bottom the second. This line rises, so its bottom lies above its top,
  // and BottomRight is the end at (0.4, 0.3).
  const gfx::CPoint p2 = line->GetPoints().BottomRight();
  EXPECT_EQ(Tools().GetCursor(p2.x, p2.y), CDrawToolManager::kCursorHandle);
  EXPECT_EQ(Tools().GetCursor((a.x + b.x) / 2, (a.y + b.y) / 2), CDrawToolManager::kCursorMove);
  EXPECT_EQ(Tools().GetCursor(P(0.9, 0.9).x, P(0.9, 0.9).y), win::IDC_ARROW);
  Arm(31);
  EXPECT_EQ(Tools().GetCursor(P(0.9, 0.9).x, P(0.9, 0.9).y), CDrawToolManager::kCursorDraw);
}

TEST_F(DrawingManager, EscapeOrAnEmptyTextDropsANewNoteAndAnEmptiedNoteStays) {
  Arm(23);
  Click(P(0.3, 0.3));
  ASSERT_TRUE(GetTextEditor());
  Key(win::VK_ESCAPE);
  EXPECT_TRUE(Tools().GetTools().empty());
  EXPECT_EQ(Tools().GetPlacingTool(), nullptr);

  Arm(23);
  Click(P(0.3, 0.3));
  ASSERT_TRUE(GetTextEditor());
  // The window loses the focus with nothing typed: the empty note is dropped, and the text tool,
  // still armed, starts the note where the trader clicked.
  Click(P(0.8, 0.8));
  EXPECT_TRUE(Tools().GetTools().empty()) << "an empty note is dropped";
  ASSERT_TRUE(Tools().GetPlacingTool());
  // Across, the note settles on a bar, so x may differ from the click by a few pixels; the height
  // is taken as clicked and must match exactly.
  EXPECT_NEAR(Tools().GetPlacingTool()->GetPoints().left, P(0.8, 0.8).x, 5) << "in the bar clicked";
  EXPECT_EQ(Tools().GetPlacingTool()->GetPoints().top, P(0.8, 0.8).y);
  ASSERT_TRUE(GetTextEditor());
  Key(win::VK_ESCAPE);

  Arm(23);
  Click(P(0.3, 0.3));
  driver_->TypeChars(*GetTextEditor(), L"x");
  Click(P(0.8, 0.8));
  ASSERT_EQ(Tools().GetTools().size(), 1u);
  // Opened again with a double click on it and emptied.
  chart_->UpdateNow();
  // The cast relies on the only drawing left being the note placed with id 23.
  const gfx::CRect text = static_cast<CTextTool*>(Tools().GetTools().front().get())->GetTextRect();
  Mouse(win::WM_LBUTTONDBLCLK, text.CenterPoint(), win::MK_LBUTTON);
  ASSERT_TRUE(GetTextEditor()) << "a double click opens the note's text window";
  kit::SWindow* edit = GetTextEditor()->FindChildByName("et_input_text");
  edit->SetWindowText(L"");
  Click(P(0.8, 0.8));
  ASSERT_EQ(Tools().GetTools().size(), 1u) << "a note already on the chart stays, empty";
  EXPECT_EQ(ParseJson(DataFileText())["tools"][0]["min5"][0]["txt"].asString(), "") << "and is saved so";
}

TEST_F(DrawingManager, DrawingsThatStandStillAreRepaintedOnlyWhenWhatTheyShowChanges) {
  // Both ends have the same height, so the point halfway between them at that height lies on the
  // line and its pixel can be read. The second line runs lower, from 0.7 to 0.8, and stays clear
  // of that pixel.
  TrendLine(P(0.1, 0.5), P(0.4, 0.5));
  Arm(35);
  Drag(P(0.2, 0.7), P(0.5, 0.8));
  ASSERT_EQ(Tools().GetTools().size(), 2u);
  CBoxTool* flat = Tools().GetTools().front().get();
  flat->SetSize(3);
  // Forces a real paint of the chart. Without it an unchanged render count could simply mean that
  // nothing was painted. The qualified call runs CBlockChart's own Invalidate, whatever a derived
  // class overrides.
  const auto repaint = [&] {
    chart_->CBlockChart::Invalidate(true);
    chart_->UpdateNow();
  };
  // Worked out afresh on each call, because the points move when the price, the zoom or a drag
  // changes.
  const auto middle = [&] {
    const gfx::CRect& p = flat->GetPoints();
    return gfx::CPoint((p.left + p.right) / 2, p.top);
  };
  repaint();
  const int renders = Tools().GetLayer().GetRenderCount();
  repaint();
  Hover(P(0.7, 0.3));
  repaint();
  EXPECT_EQ(Tools().GetLayer().GetRenderCount(), renders) << "the crosshair moving leaves the drawings' picture be";

  // Changed behind the manager's back: what is painted still follows.
  flat->SetColor(win::RGB(0, 200, 0));
  repaint();
  EXPECT_EQ(chart_->GetCanvas().GetPixel(middle().x, middle().y), win::RGB(0, 200, 0));
  // The bars stay and both prices rise by the same factor, 2000 becoming 2002 for instance, so the
  // line moves up and remains flat.
  flat->SetData(flat->GetKey1(), flat->GetPrice1() * 1.001, flat->GetKey2(), flat->GetPrice2() * 1.001);
  repaint();
  EXPECT_EQ(chart_->GetCanvas().GetPixel(middle().x, middle().y), win::RGB(0, 200, 0)) << "moved up";

  // Zoomed out: the bars narrow and the line follows its bars.
  const gfx::CPoint before = middle();
  chart_->GetKLineContext()->SetVisibleCount(chart_->GetKLineContext()->GetVisibleCount() * 2);
  repaint();
  EXPECT_NE(middle(), before);
  EXPECT_EQ(chart_->GetCanvas().GetPixel(middle().x, middle().y), win::RGB(0, 200, 0));
  EXPECT_EQ(flat->HitTest(middle().x, middle().y), 3) << "and is found where it is painted";
  EXPECT_GT(Tools().GetLayer().GetRenderCount(), renders);

  // Dragged: the others stay in the picture while it follows the mouse.
  const gfx::CPoint grab = middle();
  Press(grab);
  MoveHeld(gfx::CPoint(grab.x, grab.y + 10));
  repaint();
  // Counted once the drag is under way, so a render caused by picking the line up is allowed. The
  // moves to 20 and 30 px after it must not cause another.
  const int dragging = Tools().GetLayer().GetRenderCount();
  MoveHeld(gfx::CPoint(grab.x, grab.y + 20));
  MoveHeld(gfx::CPoint(grab.x, grab.y + 30));
  repaint();
  EXPECT_EQ(Tools().GetLayer().GetRenderCount(), dragging);
  Release(gfx::CPoint(grab.x, grab.y + 30));
  repaint();
  EXPECT_EQ(chart_->GetCanvas().GetPixel(middle().x, middle().y), win::RGB(0, 200, 0)) << "dropped where it was let go";
  EXPECT_EQ(middle().y, grab.y + 30);
}

// Two charts of one instrument and period, and a third of another instrument.
class TwoCharts : public DrawingManager {
 protected:
  void SetUp() override {
    DrawingManager::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the
    // charts below would be built on a fixture that is not ready.
    if (HasFatalFailure()) return;
    second_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), gold_->GetId(), kPeriodMin5, "BlockKLine",
                                      client_.get(), nullptr);
    // Drawings need bars, so each extra chart has to finish loading before the test draws on it.
    ASSERT_TRUE(PumpUntil([&] { return second_->GetKLineContext()->IsLoaded(); }));
    IGoods* other = CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD");
    ASSERT_TRUE(other);
    third_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), other->GetId(), kPeriodMin5, "BlockKLine",
                                     client_.get(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return third_->GetKLineContext()->IsLoaded(); }));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // The extra charts were created on the fixture's host window and with a plain pointer to its
    // client, so they go before the base TearDown runs.
    second_.reset();
    third_.reset();
    DrawingManager::TearDown();
  }
  std::unique_ptr<chart::CBlockKLine> second_, third_;
};

TEST_F(TwoCharts, EachSeesTheOthersSavesAndOtherInstrumentsAreLeftAlone) {
  // The third chart has a drawing of its own and one being placed.
  CDrawToolManager& third = *third_->GetToolManager();
  // The fixture's helpers work on the first chart, so the other managers are handed their events
  // directly. The codes 1, 4 and 2 follow each other as press, move and release.
  third.OnToolbarCommand(0, WM_DRAWTOOL_NOTIFY, 35);
  const gfx::CPoint a = P(0.1, 0.5), b = P(0.3, 0.4);
  third.OnMouseEvent(nullptr, 1, 0, a.x, a.y);
  third.OnMouseEvent(nullptr, 4, 0, b.x, b.y);
  third.OnMouseEvent(nullptr, 2, 0, b.x, b.y);
  ASSERT_EQ(third.GetTools().size(), 1u);
  third.OnToolbarCommand(0, WM_DRAWTOOL_NOTIFY, 31);
  // A press without a release leaves the drawing half placed. If the first chart's save made this
  // one reload its drawings, the placing tool would be lost.
  third.OnMouseEvent(nullptr, 1, 0, a.x, a.y + 50);
  ASSERT_TRUE(third.GetPlacingTool());

  TrendLine(P(0.1, 0.6), P(0.4, 0.3));
  CDrawToolManager& second = *second_->GetToolManager();
  ASSERT_EQ(second.GetTools().size(), 1u) << "the other chart of XAUUSD sees the new drawing";
  EXPECT_EQ(second.BuildToolsJson(), Tools().BuildToolsJson());
  EXPECT_TRUE(third.GetPlacingTool()) << "a chart of another instrument keeps the drawing it is placing";
  EXPECT_EQ(third.GetTools().size(), 1u);

  // The second chart draws too: the first, saving later, keeps both.
  second.OnToolbarCommand(0, WM_DRAWTOOL_NOTIFY, 31);
  const gfx::CPoint c = P(0.5, 0.5), d = P(0.7, 0.7);
  second.OnMouseEvent(nullptr, 1, 0, c.x, c.y);
  second.OnMouseEvent(nullptr, 4, 0, d.x, d.y);
  second.OnMouseEvent(nullptr, 2, 0, d.x, d.y);
  // The exchange works both ways: the second chart's save must reach the first before the first
  // saves again, or its next save would drop the second's drawing.
  ASSERT_EQ(Tools().GetTools().size(), 2u) << "the first chart sees the second's drawing";
  Arm(15);
  Drag(P(0.2, 0.8), P(0.3, 0.8));
  // Three are the trend line, the second chart's drawing and this last one. The third chart's
  // drawing belongs to another instrument and is not counted.
  EXPECT_EQ(ParseJson(DataFileText())["tools"][0]["min5"].size(), 3u) << "no save writes over another chart's";
}

}  // namespace
