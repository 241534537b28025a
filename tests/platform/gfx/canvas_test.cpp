/*
 * Paints on small in-memory surfaces through CDC and reads the pixels back, so that drawing rules
 * such as left-out end pixels, excluded edges and clipping are pinned by exact rows, columns or
 * counts. A typical test builds a Board, selects a pen or brush into its DC, draws, and compares
 * the result with Row, Col or Count. Pen, brush, raster operation, origin and clip stay in the DC
 * from call to call, so the order of calls within a test matters, while a new Board starts fresh.
 * For blended edges, cairo itself paints the reference picture.
 */
#include "platform/gfx/Canvas.h"
#include "tests/platform/gfx/TestColours.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <iterator>
#include <vector>
#include <string>

namespace gfx {
namespace {

using namespace test_colours;

// A small white surface with a DC on it; Row() shows a row as text, '#' where the colour is.
struct Board {
  // Must stay declared before dc, which holds a pointer to it: members are destroyed in reverse
  // order, so the DC goes first.
  Surface surface;
  CDC dc;
  explicit Board(int w = 16, int h = 12) : surface(w, h) {
    surface.Fill(kWhite);
    dc.Attach(&surface);
  }
  // Only an exact colour match gives '#'. A blended pixel shows as '.', just like the background.
  std::string Row(int y, COLORREF c = kRed) const {
    std::string s;
    for (int x = 0; x < surface.Width(); ++x) s += surface.GetPixel(x, y) == c ? '#' : '.';
    return s;
  }
  // Reads from top to bottom, so the first character is y = 0 and a default Board gives 12
  // characters.
  std::string Col(int x, COLORREF c = kRed) const {
    std::string s;
    for (int y = 0; y < surface.Height(); ++y) s += surface.GetPixel(x, y) == c ? '#' : '.';
    return s;
  }
  // Covers the whole surface, so a test that compares the count also catches pixels painted where
  // they should not be.
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) n += surface.GetPixel(x, y) == c;
    return n;
  }
};

// A line covers its start but not its end, in either direction: from x = 1 to 5 it paints 1 to 4,
// from 5 to 1 it paints 5 to 2. A line of no length paints nothing.
TEST(CanvasLines, LineToLeavesOutTheEndPixel) {
  struct Case {
    CPoint from, to;
    std::vector<CPoint> drawn;
  };
  const Case cases[] = {
      {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{6, 6}, {6, 6}, {}},
  };
  for (const Case& c : cases) {
    Board b;
    CPen pen(PS_SOLID, 1, kRed);
    b.dc.SelectObject(&pen);
    b.dc.MoveTo(c.from);
    b.dc.LineTo(c.to);
    for (const CPoint& p : c.drawn)
      EXPECT_EQ(b.surface.GetPixel(p.x, p.y), kRed) << "(" << p.x << "," << p.y << ") of line to " << c.to.x;
    // With every listed pixel red and the total equal to the list's size, no other pixel can be
    // red.
    EXPECT_EQ(b.Count(kRed), int(c.drawn.size())) << "line to (" << c.to.x << "," << c.to.y << ")";
    // The position moves to the end point although that pixel is not painted, so a following
    // LineTo starts there and fills it.
    EXPECT_EQ(b.dc.GetCurrentPosition().x, c.to.x);
  }
}

TEST(CanvasLines, PolylineDrawsEveryCornerOnceAndStopsBeforeTheLastPoint) {
  Board b;
  CPen pen(PS_SOLID, 1, kRed);
  b.dc.SelectObject(&pen);
  b.dc.SetROP2(R2_NOT);  // a corner drawn twice would turn back to white
  const CPoint pts[] = {{1, 1}, {6, 1}, {6, 4}};
  b.dc.Polyline(pts, 3);
  // Inverted white is black. The six pixels are x = 1 to 6, with the shared corner (6,1) inverted
  // once; column 6 then stops at y = 3, before the last point (6,4).
  EXPECT_EQ(b.Row(1, RGB(0, 0, 0)), ".######.........");
  EXPECT_EQ(b.Col(6, RGB(0, 0, 0)), ".###........");
}

TEST(CanvasLines, CosmeticDashPatternsAndOpaqueGaps) {
  struct Case {
    int style;
    int mode;
    const char* row;
  };
  // The patterns in pixels are 3 on, 3 off for dots; 9 on, 6 off, 3 on, 6 off for dash-dot; and 18
  // on, 6 off for dashes. The last two repeat every 24 pixels.
  const Case cases[] = {
      {PS_DOT, TRANSPARENT, "###...###...###...###...###...###"},
      {PS_DASHDOT, TRANSPARENT, "#########......###......#########"},
      {PS_DASH, TRANSPARENT, "##################......########"},
  };
  for (const Case& c : cases) {
    Board b(33, 3);
    CPen pen(c.style, 1, kRed);
    b.dc.SelectObject(&pen);
    b.dc.SetBkMode(c.mode);
    b.dc.MoveTo(0, 1);
    b.dc.LineTo(32, 1);
    std::string expect = c.row;
    // The rows in the table are 32 or 33 characters long, so they are brought to the board's width
    // before the unpainted end pixel is cleared.
    expect.resize(33, '.');
    expect[32] = '.';  // end pixel
    EXPECT_EQ(b.Row(1), expect) << "style " << c.style;
  }
  // Opaque background paints the gaps in the background colour.
  Board b(12, 3);
  CPen dot(PS_DOT, 1, kRed);
  b.dc.SelectObject(&dot);
  // The background mode is left alone on this new Board, so the blue gaps also show that a DC
  // starts out opaque.
  b.dc.SetBkColor(kBlue);
  b.dc.MoveTo(0, 1);
  b.dc.LineTo(12, 1);
  EXPECT_EQ(b.Row(1, kBlue), "...###...###");
}

// The corner (4,0) is pixel 4 of the run and falls in a gap. If the pattern started again at each
// corner, that pixel would be red.
TEST(CanvasLines, DashPhaseRunsOnAcrossCorners) {
  Board b(8, 8);
  CPen dot(PS_DOT, 1, kRed);
  b.dc.SelectObject(&dot);
  b.dc.SetBkMode(TRANSPARENT);
  const CPoint pts[] = {{0, 0}, {4, 0}, {4, 7}};
  b.dc.Polyline(pts, 3);
  EXPECT_EQ(b.Row(0), "###.....");
  // Pixels 4, 5 of the run are off (4,0) and (4,1); 6..8 on.
  EXPECT_EQ(b.Col(4), "..###...");
}

// A width of 3 is centred on y = 5 and covers rows 4 to 6. Unlike a one-pixel pen, a wide one does
// paint its end point.
TEST(CanvasLines, WidePensAreGeometric) {
  Board b;
  CPen pen(PS_SOLID, 3, kRed);
  b.dc.SelectObject(&pen);
  b.dc.MoveTo(4, 5);
  b.dc.LineTo(10, 5);
  EXPECT_EQ(b.Col(7), "....###.....");
  // Round ends reach past the end point.
  EXPECT_EQ(b.surface.GetPixel(10, 5), kRed);
}

TEST(CanvasLines, WildCoordinatesAreClippedNotWalked) {
  Board b;
  CPen pen(PS_SOLID, 1, kRed);
  b.dc.SelectObject(&pen);
  // The distance from -INT_MAX to INT_MAX is 4294967294, too large for a 32-bit int, and stepping
  // through it pixel by pixel would take far too long.
  b.dc.MoveTo(-INT_MAX, 3);
  b.dc.LineTo(INT_MAX, 3);
  // Row 3 is already red, so all this diagonal has to show is that such a line returns.
  b.dc.MoveTo(INT_MAX, -INT_MAX);
  b.dc.LineTo(-INT_MAX, INT_MAX);
  EXPECT_EQ(b.Row(3), "################");
}

TEST(CanvasShapes, RectangleExcludesRightAndBottom) {
  Board b;
  CPen pen(PS_SOLID, 1, kRed);
  CBrush brush(kBlue);
  b.dc.SelectObject(&pen);
  b.dc.SelectObject(&brush);
  // The shape covers x = 1 to 5 and y = 1 to 4. The outline takes the outermost pixels and the
  // brush fills what is left, x = 2 to 4 and y = 2 to 3.
  b.dc.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(b.Row(0), "................");
  EXPECT_EQ(b.Row(1), ".#####..........");
  EXPECT_EQ(b.Row(2), ".#...#..........");
  EXPECT_EQ(b.Row(2, kBlue), "..###...........");
  EXPECT_EQ(b.Row(4), ".#####..........");
  EXPECT_EQ(b.Row(5), "................");
}

TEST(CanvasShapes, RectangleWithoutPenFillsOneLessEachWay) {
  Board b;
  CBrush brush(kBlue);
  b.dc.SelectStockObject(NULL_PEN);
  b.dc.SelectObject(&brush);
  // With a pen this rectangle would cover 4 by 3 pixels. Without one, the right column and the
  // bottom row are lost as well, leaving 3 by 2, which is 6.
  b.dc.Rectangle(1, 1, 5, 4);
  EXPECT_EQ(b.Row(1, kBlue), ".###............");
  EXPECT_EQ(b.Row(3, kBlue), "................");
  EXPECT_EQ(b.Count(kBlue), 6);
}

TEST(CanvasShapes, FillAndFrameRect) {
  Board b;
  CBrush red(kRed);
  b.dc.FillRect(CRect(2, 2, 5, 4), &red);
  EXPECT_EQ(b.Count(kRed), 6);
  EXPECT_EQ(b.Row(2), "..###...........");
  Board f;
  // A frame one pixel wide round a 4 by 4 square: 16 pixels less the open 2 by 2 middle gives 12.
  f.dc.FrameRect(CRect(1, 1, 5, 5), &red);
  EXPECT_EQ(f.Row(1), ".####...........");
  EXPECT_EQ(f.Row(2), ".#..#...........");
  EXPECT_EQ(f.Row(4), ".####...........");
  EXPECT_EQ(f.Count(kRed), 12);
  Board s;
  // This overload takes a position and a size, not two corners, so it paints 2 by 2 pixels.
  s.dc.FillSolidRect(3, 3, 2, 2, kRed);
  EXPECT_EQ(s.Count(kRed), 4);
}

TEST(CanvasShapes, PolygonAlternateLeavesTheStarCentreOpen) {
  // A five-pointed star drawn in one stroke crosses itself; even-odd leaves the centre empty.
  const CPoint star[] = {{20, 2}, {32, 38}, {2, 15}, {38, 15}, {8, 38}};
  for (int mode : {ALTERNATE, WINDING}) {
    Board b(40, 40);
    CBrush brush(kBlue);
    b.dc.SelectObject(&brush);
    b.dc.SelectStockObject(NULL_PEN);
    b.dc.SetPolyFillMode(mode);
    b.dc.Polygon(star, 5);
    // The outline goes round the centre twice. Two is even, so ALTERNATE treats it as outside, but
    // it is not zero, so WINDING fills it.
    EXPECT_EQ(b.surface.GetPixel(20, 22) == kBlue, mode == WINDING) << "fill mode " << mode;
    EXPECT_EQ(b.surface.GetPixel(20, 8), kBlue) << "a point of the star, mode " << mode;
  }
}

TEST(CanvasShapes, EllipseStaysInsideItsBox) {
  Board b(20, 20);
  CPen pen(PS_SOLID, 1, kRed);
  b.dc.SelectObject(&pen);
  b.dc.SelectStockObject(NULL_BRUSH);
  b.dc.Ellipse(2, 3, 12, 13);
  // Starts inside out, so that the first red pixel sets all four sides. Right and bottom are
  // stored one past the pixel, to match CRect's excluded edges.
  CRect ink(100, 100, -1, -1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (b.surface.GetPixel(x, y) == kRed) {
        ink.left = std::min<int>(ink.left, x);
        ink.top = std::min<int>(ink.top, y);
        ink.right = std::max<int>(ink.right, x + 1);
        ink.bottom = std::max<int>(ink.bottom, y + 1);
      }
  // Equality checks both ways: the outline touches each side of its box and does not cross any.
  EXPECT_EQ(ink, CRect(2, 3, 12, 13));
  EXPECT_EQ(b.surface.GetPixel(7, 8), kWhite) << "hollow brush leaves the inside";
}

TEST(CanvasShapes, ArcRunsCounterClockwiseByDefault) {
  for (int dir : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
    // An odd size puts the middle on pixel 10, so the top and bottom of the circle are exactly
    // (10,0) and (10,20).
    Board b(21, 21);
    CPen pen(PS_SOLID, 1, kRed);
    b.dc.SelectObject(&pen);
    b.dc.SetArcDirection(dir);
    // From the right-hand point to the left-hand point: over the top when counter-clockwise.
    b.dc.Arc(CRect(0, 0, 21, 21), CPoint(20, 10), CPoint(0, 10));
    EXPECT_EQ(b.surface.GetPixel(10, 0) == kRed, dir == AD_COUNTERCLOCKWISE);
    EXPECT_EQ(b.surface.GetPixel(10, 20) == kRed, dir == AD_CLOCKWISE);
  }
}

TEST(CanvasClip, ClipRectAndRegion) {
  Board b;
  CPen pen(PS_SOLID, 1, kRed);
  b.dc.SelectObject(&pen);
  // The right edge is excluded, so x = 4 to 7 stays open. The clip holds for lines and fills
  // alike.
  b.dc.IntersectClipRect(4, 0, 8, 12);
  b.dc.MoveTo(0, 2);
  b.dc.LineTo(16, 2);
  EXPECT_EQ(b.Row(2), "....####........");
  CBrush red(kRed);
  b.dc.FillRect(CRect(0, 5, 16, 6), &red);
  EXPECT_EQ(b.Row(5), "....####........");
  // A null region removes the clip, and the next line reaches the full width again.
  b.dc.SelectClipRgn(nullptr);
  b.dc.MoveTo(0, 7);
  b.dc.LineTo(16, 7);
  EXPECT_EQ(b.Row(7), "################");

  CRgn rgn;
  rgn.CreateRectRgn(10, 0, 12, 12);
  b.dc.SelectClipRgn(&rgn);
  rgn.DeleteObject();  // the DC keeps its own copy
  b.dc.MoveTo(0, 9);
  b.dc.LineTo(16, 9);
  EXPECT_EQ(b.Row(9), "..........##....");
}

TEST(CanvasClip, RectInRegion) {
  CRgn rect;
  rect.CreateRectRgn(5, 5, 20, 20);
  // Normalising swaps the sides to (0,0,10,10), which overlaps the region from 5 to 9.
  CRect inverted(10, 10, 0, 0);
  inverted.NormalizeRect();
  EXPECT_TRUE(rect.RectInRegion(inverted));
  EXPECT_FALSE(rect.RectInRegion(CRect(0, 0, 5, 5))) << "right/bottom edges are outside";
  // The two share a single pixel, (19,19), and that is enough.
  EXPECT_TRUE(rect.RectInRegion(CRect(19, 19, 30, 30)));
  CRgn tri;
  const CPoint pts[] = {{0, 0}, {20, 0}, {0, 20}};
  tri.CreatePolygonRgn(pts, 3, ALTERNATE);
  EXPECT_TRUE(tri.RectInRegion(CRect(1, 1, 3, 3)));
  // This rectangle lies within the triangle's bounding box but beyond its slanted side, where x +
  // y = 20. The true shape must be tested, not the box.
  EXPECT_FALSE(tri.RectInRegion(CRect(15, 15, 19, 19)));
}

TEST(CanvasState, NotRopInvertsTwiceBackToTheOriginal) {
  Board b;
  b.surface.Fill(RGB(10, 200, 30));
  CPen pen(PS_SOLID, 1, kRed);
  b.dc.SelectObject(&pen);
  b.dc.SetROP2(R2_NOT);
  for (int pass = 0; pass < 2; ++pass) {
    b.dc.MoveTo(0, 3);
    b.dc.LineTo(16, 3);
    // Each channel becomes 255 minus itself: 10, 200, 30 turns into 245, 55, 225. The red of the
    // pen plays no part.
    EXPECT_EQ(b.surface.GetPixel(5, 3), pass == 0 ? RGB(245, 55, 225) : RGB(10, 200, 30));
  }
}

TEST(CanvasState, ViewportOriginAndSaveRestore) {
  Board b;
  CPen red(PS_SOLID, 1, kRed), blue(PS_SOLID, 1, kBlue);
  b.dc.SelectObject(&red);
  const int saved = b.dc.SaveDC();
  b.dc.SelectObject(&blue);
  b.dc.SetViewportOrg(3, 2);
  // The clip is given relative to the moved origin, so it covers x = 3 to 4 and y = 2 to 3 on the
  // surface. (0,0) lands on (3,2) inside it, while (5,5) lands on (8,7) outside.
  b.dc.IntersectClipRect(0, 0, 2, 2);
  b.dc.SetPixel(0, 0, kBlue);
  b.dc.SetPixel(5, 5, kBlue);  // clipped
  EXPECT_EQ(b.surface.GetPixel(3, 2), kBlue);
  EXPECT_EQ(b.Count(kBlue), 1);
  EXPECT_TRUE(b.dc.RestoreDC(saved));
  // Drawing at (0,8) in red needs the pen, the origin and the clip all to be back as saved; any
  // one left over would change the row.
  b.dc.MoveTo(0, 8);
  b.dc.LineTo(4, 8);
  EXPECT_EQ(b.Row(8), "####............");
  EXPECT_FALSE(b.dc.RestoreDC(saved)) << "a state is taken back only once";
}

TEST(CanvasState, SelectObjectReturnsThePreviousAndCopies) {
  Board b;
  CPen first(PS_SOLID, 1, kRed);
  CPen* stock = b.dc.SelectObject(&first);
  ASSERT_NE(stock, nullptr);
  {
    CPen temp(PS_SOLID, 1, kBlue);
    // The DC draws with its own copy but hands back the address of the object selected before, so
    // callers can restore it in the usual way.
    EXPECT_EQ(b.dc.SelectObject(&temp), &first);
  }
  b.dc.MoveTo(0, 0);
  b.dc.LineTo(3, 0);  // the destroyed pen's copy still draws
  EXPECT_EQ(b.Row(0, kBlue), "###.............");
  CPen empty;
  // A pen on which nothing was created cannot be selected, and null reports that.
  EXPECT_EQ(b.dc.SelectObject(&empty), nullptr);
}

TEST(CanvasAntialias, FloatLinesBlendAndAliasedLinesDoNot) {
  for (bool aa : {false, true}) {
    Board b(20, 20);
    CPen pen;
    pen.CreateDashPen(RGB(0, 0, 0), 1.5f, {});
    b.dc.SelectObject(&pen);
    b.dc.SetAntialias(aa);
    const PointF pts[] = {{1.f, 1.f}, {18.f, 11.f}};
    b.dc.Polyline(pts, 2);
    int grey = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const COLORREF c = b.surface.GetPixel(x, y);
        // Counts every pixel that is neither pure white nor pure black. Without anti-aliasing
        // there must be none, with it at least one.
        grey += c != kWhite && c != RGB(0, 0, 0);
      }
    EXPECT_EQ(grey > 0, aa) << "anti-aliasing " << aa;
  }
}

// Columns of whole pixels are written directly; they must come out as cairo fills the same
// rectangles: the partly covered top and bottom rows blended to the same grey level.
TEST(CanvasAntialias, WholePixelColumnsFillAsCairoDoes) {
  struct Column {
    float top, height;
  };
  // Fractions on and between cairo's 1/256 steps (ties round to even), within one row, across
  // rows, reaching outside the surface.
  const Column columns[] = {{2.0f, 1.0f},   {2.25f, 3.5f},       {3.9f, 0.2f},    {4.5f, 0.5f},
                            {1.1f, 10.3f},  {5.0f, 0.001953125f}, {6.005859375f, 2.001953125f},
                            {-3.3f, 6.1f},  {9.7f, 8.0f},         {7.123f, 1.0f}, {0.0f, 14.0f},
                            {3.333f, 4.4f}};
  struct Case {
    const char* name;
    PixelFormat format;
    COLORREF color, background;
    CPoint origin;
    bool clip;
  };
  const Case cases[] = {
      {"black on white", PixelFormat::Rgb32, RGB(0, 0, 0), kWhite, {0, 0}, false},
      {"colour on dark", PixelFormat::Rgb32, RGB(255, 170, 13), RGB(20, 30, 40), {0, 0}, false},
      {"moved origin", PixelFormat::Rgb32, RGB(90, 200, 255), RGB(250, 250, 240), {3, -2}, false},
      {"clipped", PixelFormat::Rgb32, RGB(200, 0, 100), kWhite, {0, 0}, true},
      {"transparent picture", PixelFormat::Argb32, RGB(10, 120, 230), RGB(0, 0, 0), {1, 1}, false},
  };
  constexpr int kW = 20, kH = 12;
  for (const Case& c : cases) {
    // The columns stand side by side without overlapping. Every fourth is two pixels wide, and i /
    // 4 moves the later ones along to make room: column 3 covers x = 3 and 4, column 4 starts at
    // 5.
    std::vector<RectF> rects;
    for (size_t i = 0; i < std::size(columns); ++i)
      rects.push_back({static_cast<float>(i + i / 4), columns[i].top, i % 4 == 3 ? 2.0f : 1.0f, columns[i].height});
    Surface direct(kW, kH, c.format), reference(kW, kH, c.format);
    for (Surface* s : {&direct, &reference}) s->Fill(c.background);
    CDC dc(&direct);
    dc.SetAntialias(true);
    dc.SetViewportOrg(c.origin.x, c.origin.y);
    // The DC takes the clip relative to its origin, so the origin is subtracted to land on (2,3)
    // to (11,8) of the surface. The cairo side sets the same area, 9 by 5, before it translates.
    if (c.clip) dc.IntersectClipRect(CRect(2 - c.origin.x, 3 - c.origin.y, 11 - c.origin.x, 8 - c.origin.y));
    ASSERT_TRUE(dc.FillRects(rects.data(), static_cast<int>(rects.size()), c.color)) << c.name;
    // The reference is painted by cairo directly on the same kind of surface, with one fill for
    // all the rectangles.
    cairo_t* cr = cairo_create(reference.Native());
    if (c.clip) {
      cairo_rectangle(cr, 2, 3, 9, 5);
      cairo_clip(cr);
    }
    cairo_translate(cr, c.origin.x, c.origin.y);
    for (const RectF& r : rects) cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
    cairo_set_source_rgb(cr, GetRValue(c.color) / 255.0, GetGValue(c.color) / 255.0, GetBValue(c.color) / 255.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    // cairo drew through the native handle, so the surface is told of the change before its pixels
    // are read.
    reference.MarkDirty();
    // Guards against an empty success: the two pictures would also agree if neither had a blended
    // edge.
    int partly = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(direct.GetPixel(x, y), reference.GetPixel(x, y)) << c.name << " at " << x << "," << y;
        partly += direct.GetPixel(x, y) != c.color && direct.GetPixel(x, y) != c.background;
      }
    EXPECT_GT(partly, 0) << c.name << ": no edge was blended";
  }
}

TEST(CanvasAntialias, CustomDashIsInUnitsOfTheWidth) {
  Board b(40, 6);
  CPen pen;
  const float pattern[] = {4, 2};
  pen.CreateDashPen(kRed, 2.f, pattern);
  b.dc.SelectObject(&pen);
  b.dc.MoveTo(0, 2);
  b.dc.LineTo(36, 2);
  // Dashes of 8 pixels, gaps of 4, flat ends.
  EXPECT_EQ(b.Row(2).substr(0, 26), "########....########....##");
}

TEST(CanvasBrushes, GradientAndAlphaFill) {
  Board b(10, 100);
  CBrush grad;
  // Blue has no red in it, so over white the red channel shows how much background comes through:
  // near 0 at the top, about 128 halfway and near 255 at the bottom.
  grad.CreateLinearGradient(PointF(0, 0), WithAlpha(kBlue, 255), PointF(0, 100), WithAlpha(kBlue, 0));
  b.dc.FillRect(CRect(0, 0, 10, 100), &grad);
  EXPECT_LT(GetRValue(b.surface.GetPixel(5, 1)), 10);
  EXPECT_NEAR(GetRValue(b.surface.GetPixel(5, 50)), 128, 4);
  EXPECT_GT(GetRValue(b.surface.GetPixel(5, 99)), 250);

  Board a(4, 4);
  CBrush translucent;
  translucent.CreateSolidBrushAlpha(WithAlpha(kRed, 26));
  a.surface.Fill(RGB(0, 0, 0));
  a.dc.FillRect(CRect(0, 0, 4, 4), &translucent);
  // Red at alpha 26 over black gives 255 * 26 / 255 = 26. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(GetRValue(a.surface.GetPixel(1, 1)), 26, 1);
}

TEST(CanvasBrushes, TextureBrushStretchesTheImageOntoItsRect) {
  auto image = std::make_shared<Surface>(2, 1, PixelFormat::Argb32);
  image->Fill(kRed);
  image->Bits()[1] = 0xFF0000FFu;  // right pixel blue
  // The pixel was written straight into memory, so the surface has to be told before the brush
  // uses it.
  image->MarkDirty();
  CBrush tex;
  ASSERT_TRUE(tex.CreateTextureBrush(image, RectF(0, 0, 20, 10), true));
  Board b(30, 10);
  b.dc.FillRect(CRect(0, 0, 30, 10), &tex);
  // Each of the two image pixels is stretched to 10 pixels. The probes at 1 and 18 stay well away
  // from the border at 10, where the colours may mix.
  EXPECT_EQ(b.surface.GetPixel(1, 5), kRed);
  EXPECT_EQ(b.surface.GetPixel(18, 5), kBlue);
  EXPECT_EQ(b.surface.GetPixel(28, 5), kBlue) << "clamped beyond the rect";
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

TEST(CanvasState, NotRopInvertsRectangleInsideAndFrameOnce) {
  for (bool withPen : {true, false}) {
    Board b;
    b.surface.Fill(RGB(0, 0, 0));
    CBrush brush(kBlue);
    b.dc.SelectObject(&brush);
    if (!withPen) b.dc.SelectStockObject(NULL_PEN);
    b.dc.SetROP2(R2_NOT);
    b.dc.Rectangle(2, 2, 8, 6);
    // Every pixel of the shape turns white exactly once; nothing outside changes.
    const int expected = withPen ? 6 * 4 : 5 * 3;
    // The frame and the inside must not overlap, since a pixel inverted twice would be black again
    // and missing from the count.
    EXPECT_EQ(b.Count(kWhite), expected) << (withPen ? "with pen" : "without pen");
    b.dc.Rectangle(2, 2, 8, 6);
    EXPECT_EQ(b.Count(kWhite), 0) << "drawn twice, the picture is back";
  }
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

TEST(CanvasClip, PolygonRegionFillsLikeAPolygonWithoutOutline) {
  // A flat hexagon as the pane fills its markers: pixel centres inside, no pen.
  const CPoint hex[] = {{2, 5}, {5, 2}, {11, 2}, {14, 5}, {11, 8}, {5, 8}};
  CRgn rgn;
  ASSERT_TRUE(rgn.CreatePolygonRgn(hex, 6, ALTERNATE));
  Board b(16, 10);
  CBrush brush(kBlue);
  // A red pen is selected only to show that FillRgn ignores it; the red count has to stay 0.
  CPen pen(PS_SOLID, 1, kRed);
  b.dc.SelectObject(&pen);
  ASSERT_TRUE(b.dc.FillRgn(&rgn, &brush));
  EXPECT_EQ(b.Count(kRed), 0);
  EXPECT_EQ(b.Row(5, kBlue), "..############..");
  EXPECT_EQ(b.Row(2, kBlue), ".....######.....");
  EXPECT_EQ(b.Row(8, kBlue), "................") << "the bottom edge is outside";
  CRect box;
  EXPECT_EQ(rgn.GetRgnBox(&box), COMPLEXREGION);
  // The box has excluded right and bottom edges like any CRect, so 14 and 8 are one past the last
  // pixels, 13 and 7.
  EXPECT_EQ(box, CRect(2, 2, 14, 8));
  CRgn bad;
  // Two points enclose no area, so no region is made, and filling with the empty object fails too.
  EXPECT_FALSE(bad.CreatePolygonRgn(hex, 2, ALTERNATE));
  EXPECT_FALSE(b.dc.FillRgn(&bad, &brush));
}

TEST(CanvasState, TextAndShapesFollowTheOriginAndClip) {
  Board b(60, 30);
  b.dc.SetViewportOrg(20, 10);
  // Together with the origin this leaves x = 20 to 49 and y = 10 to 24 of the surface open, the
  // limits checked below.
  b.dc.IntersectClipRect(0, 0, 30, 15);
  b.dc.SetBkMode(TRANSPARENT);
  b.dc.TextOut(0, 0, "WWWWWWWWWW");
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      if (b.surface.GetPixel(x, y) != kWhite) {
        ASSERT_GE(x, 20);
        ASSERT_LT(x, 50);
        ASSERT_GE(y, 10);
        ASSERT_LT(y, 25);
      }
  // The checks above would also pass if no text appeared at all, so this looks for ink where the
  // first letter belongs.
  int firstGlyph = 0;
  for (int y = 10; y < 25; ++y)
    for (int x = 20; x < 28; ++x) firstGlyph += b.surface.GetPixel(x, y) != kWhite;
  EXPECT_GT(firstGlyph, 5) << "the first glyph starts at the origin";
  CRect clip;
  EXPECT_EQ(b.dc.GetClipBox(&clip), SIMPLEREGION);
  // The box is reported relative to the origin, not as (20,10,50,25) on the surface.
  EXPECT_EQ(clip, CRect(0, 0, 30, 15));
}

TEST(CanvasState, MemoryDcWithCompatibleBitmapBlitsToTheWindow) {
  Board window(20, 20);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&window.dc));
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&window.dc, 10, 10));
  EXPECT_EQ(bmp.Format(), PixelFormat::Rgb32);
  EXPECT_FALSE(mem.LineTo(3, 3)) << "nothing to draw on before a bitmap is selected";
  // There was no bitmap before, so null comes back. Selecting that null again further down takes
  // the bitmap out of the DC.
  Surface* old = mem.SelectObject(&bmp);
  EXPECT_EQ(old, nullptr);
  mem.FillSolidRect(CRect(0, 0, 10, 10), kRed);
  ASSERT_TRUE(window.dc.BitBlt(5, 5, 10, 10, &mem, 0, 0, SRCCOPY));
  EXPECT_EQ(window.Count(kRed), 100);
  EXPECT_EQ(window.surface.GetPixel(5, 5), kRed);
  EXPECT_EQ(mem.SelectObject(old), &bmp);
  EXPECT_FALSE(window.dc.BitBlt(0, 0, 5, 5, &mem, 0, 0)) << "the memory DC holds no bitmap any more";
}

TEST(CanvasAntialias, HalfPixelPenStillDraws) {
  Board b(20, 6);
  CPen pen;
  ASSERT_TRUE(pen.CreateDashPen(RGB(0, 0, 0), 0.5f, {}));
  b.dc.SelectObject(&pen);
  b.dc.SetAntialias(true);
  b.dc.MoveTo(1, 3);
  b.dc.LineTo(18, 3);
  // A half-pixel line cannot cover a pixel fully, so the test asks only that it is clearly darker
  // than white.
  EXPECT_LT(GetRValue(b.surface.GetPixel(10, 3)), 200);
  const float bad[] = {-1, 2};
  // A negative dash length is refused.
  EXPECT_FALSE(pen.CreateDashPen(RGB(0, 0, 0), 1.f, bad));
}

}  // namespace
}  // namespace gfx
