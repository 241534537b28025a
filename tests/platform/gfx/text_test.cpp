#include <gtest/gtest.h>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Image.h"

namespace gfx {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Bounding box of every pixel that is not white; empty when there is none.
CRect Ink(const Surface& s) {
  CRect r(s.Width(), s.Height(), 0, 0);
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) != kWhite) {
        r.left = std::min<int>(r.left, x);
        r.top = std::min<int>(r.top, y);
        r.right = std::max<int>(r.right, x + 1);
        r.bottom = std::max<int>(r.bottom, y + 1);
      }
  return r.IsRectEmpty() ? CRect() : r;
}

struct Page {
  Surface surface;
  CDC dc;
  CFont font;
  Page(int w, int h, int px = -14) : surface(w, h) {
    surface.Fill(kWhite);
    dc.Attach(&surface);
    font.CreateFont(px);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
  }
};

TEST(CanvasText, ExtentGrowsWithTextAndFontSize) {
  Page small(10, 10, -12), big(10, 10, -24);
  const CSize a = small.dc.GetTextExtent("1234.56");
  const CSize b = small.dc.GetTextExtent("1234.5678");
  const CSize c = big.dc.GetTextExtent("1234.56");
  EXPECT_GT(a.cx, 20);
  EXPECT_GT(b.cx, a.cx);
  EXPECT_GT(c.cy, a.cy + 8);
  EXPECT_NEAR(double(c.cx) / a.cx, 2.0, 0.15) << "twice the size, about twice the width";
  const CSize empty = small.dc.GetTextExtent("");
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, a.cy) << "an empty text still has the line height";
  EXPECT_EQ(small.dc.GetTextExtent(std::wstring_view(L"1234.56")).cx, a.cx);
  TEXTMETRIC tm;
  ASSERT_TRUE(small.dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, a.cy);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
}

TEST(CanvasText, SingleLineAlignmentInARect) {
  const CRect box(10, 5, 190, 45);
  for (UINT h : {DT_LEFT, DT_CENTER, DT_RIGHT}) {
    Page p(200, 50);
    CRect r = box;
    p.dc.DrawText("Price 1234.5", &r, h | DT_SINGLELINE | DT_VCENTER);
    const CRect ink = Ink(p.surface);
    ASSERT_FALSE(ink.IsRectEmpty());
    if (h == DT_LEFT) {
      EXPECT_NEAR(ink.left, box.left, 2);
    } else if (h == DT_RIGHT) {
      EXPECT_NEAR(ink.right, box.right, 2);
    } else {
      EXPECT_NEAR((ink.left + ink.right) / 2, (box.left + box.right) / 2, 2);
    }
    EXPECT_NEAR((ink.top + ink.bottom) / 2, (box.top + box.bottom) / 2, 3) << "vertical centre, format " << h;
  }
  Page p(200, 50);
  CRect r = box;
  p.dc.DrawText("Bottom", &r, DT_SINGLELINE | DT_BOTTOM);
  EXPECT_NEAR(Ink(p.surface).bottom, box.bottom, 4);
}

TEST(CanvasText, CalcRectMeasuresWithoutDrawing) {
  Page p(200, 200);
  const CSize ext = p.dc.GetTextExtent("A short line");
  CRect one(5, 5, 6, 6);
  const int h = p.dc.DrawText("A short line", &one, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(one, CRect(5, 5, 5 + ext.cx, 5 + ext.cy));
  EXPECT_EQ(h, ext.cy);
  CRect wrapped(0, 0, 60, 0);
  const int wh = p.dc.DrawText("several words that cannot fit on one line", &wrapped,
                               DT_WORDBREAK | DT_CALCRECT | DT_EDITCONTROL);
  EXPECT_GE(wh, 3 * ext.cy);
  EXPECT_EQ(wrapped.bottom, wh);
  EXPECT_TRUE(Ink(p.surface).IsRectEmpty());
}

TEST(CanvasText, WordBreakDrawsSeveralLinesInsideTheWidth) {
  Page p(100, 120);
  CRect r(0, 0, 60, 120);
  p.dc.DrawText("several words that cannot fit on one line", &r, DT_WORDBREAK);
  const CRect ink = Ink(p.surface);
  EXPECT_LE(ink.right, 60);
  EXPECT_GT(ink.Height(), 2 * p.dc.GetTextExtent("x").cy);
}

TEST(CanvasText, ClipsToTheRectUnlessNoClip) {
  for (bool noclip : {false, true}) {
    Page p(200, 30);
    CRect r(0, 0, 30, 30);
    p.dc.DrawText("a long label running on", &r, DT_SINGLELINE | (noclip ? DT_NOCLIP : 0));
    EXPECT_EQ(Ink(p.surface).right > 30, noclip);
  }
}

TEST(CanvasText, OpaqueBackgroundFillsTheTextBox) {
  Page p(100, 30);
  p.dc.SetBkMode(OPAQUE);
  p.dc.SetBkColor(RGB(0, 0, 255));
  p.dc.SetTextColor(RGB(255, 255, 0));
  p.dc.TextOut(2, 3, std::wstring_view(L"\u2191 12"));
  const CSize ext = p.dc.GetTextExtent(std::wstring_view(L"\u2191 12"));
  EXPECT_EQ(p.surface.GetPixel(2, 3), RGB(0, 0, 255));
  EXPECT_EQ(p.surface.GetPixel(2 + ext.cx - 1, 3 + ext.cy - 1), RGB(0, 0, 255));
  EXPECT_EQ(p.surface.GetPixel(2 + ext.cx, 3), kWhite);
  int yellowish = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) yellowish += GetRValue(p.surface.GetPixel(x, y)) > 200 && GetBValue(p.surface.GetPixel(x, y)) < 100;
  EXPECT_GT(yellowish, 10) << "the glyphs are drawn in the text colour";
}

TEST(CanvasText, SameTextDrawsTheSamePixels) {
  Page a(120, 30), b(120, 30);
  for (Page* p : {&a, &b}) {
    CRect r(0, 0, 120, 30);
    p->dc.DrawText("K 3521.50 \u2193", &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  std::string why;
  EXPECT_TRUE(ImagesMatch(a.surface, b.surface, 0, 0, &why)) << why;
}

TEST(CanvasText, InvalidUtf8StillDraws) {
  Page p(100, 30);
  p.dc.TextOut(0, 0, std::string_view("ab\xff\xfe" "cd"));
  EXPECT_FALSE(Ink(p.surface).IsRectEmpty());
}

}  // namespace
}  // namespace gfx
