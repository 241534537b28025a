/*
 * Checks how text is measured, aligned, wrapped, clipped, shortened and kept as layouts between
 * paints. Tests draw on a Page and look at where its non-white pixels lie, or compare it with a
 * second page that reaches the same picture another way, so no stored reference image is needed.
 * Expected sizes come from GetTextExtent in the same font, which keeps the checks from depending
 * on exact glyph widths. Kept layouts are shared between pages, so what one page has shaped can
 * serve the next.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Canvas.h"
#include "tests/platform/gfx/TestColours.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/TextEngine.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace gfx {
namespace {

using namespace test_colours;

// Bounding box of every pixel that is not white; empty when there is none.
CRect Ink(const Surface& s) {
  // Starts inside out, with left and top at the far edges and right and bottom at 0, so the first
  // inked pixel sets all four sides.
  CRect r(s.Width(), s.Height(), 0, 0);
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) != kWhite) {
        r.left = std::min<int>(r.left, x);
        r.top = std::min<int>(r.top, y);
        // Right and bottom are exclusive: a lone pixel at (3, 4) gives the box (3, 4, 4, 5).
        r.right = std::max<int>(r.right, x + 1);
        r.bottom = std::max<int>(r.bottom, y + 1);
      }
  // A blank surface would leave the inside-out start, whose width and height are negative, so a
  // plain empty rectangle is returned instead.
  return r.IsRectEmpty() ? CRect() : r;
}

// A white surface with its DC attached and a font selected. Transparent background mode leaves the
// text's box unfilled, so whatever Ink finds comes from the glyphs.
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
  // The pages are only 10 pixels wide while the text measures more than 20, so an extent must not
  // depend on the surface.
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
    // A new page for each alignment, or ink from the previous one would widen the box.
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
    // The centre is (5 + 45) / 2 = 25. The allowance is needed because ink is centred by its
    // glyphs, while the text is placed by its line height.
    EXPECT_NEAR((ink.top + ink.bottom) / 2, (box.top + box.bottom) / 2, 3) << "vertical centre, format " << h;
  }
  Page p(200, 50);
  CRect r = box;
  p.dc.DrawText("Bottom", &r, DT_SINGLELINE | DT_BOTTOM);
  // No letter of this word reaches below the baseline, so its ink ends a little above the box's
  // bottom.
  EXPECT_NEAR(Ink(p.surface).bottom, box.bottom, 4);
}

TEST(CanvasText, CalcRectMeasuresWithoutDrawing) {
  Page p(200, 200);
  const CSize ext = p.dc.GetTextExtent("A short line");
  // A box of one pixel shows that measuring replaces the size and keeps the left and top corner.
  CRect one(5, 5, 6, 6);
  const int h = p.dc.DrawText("A short line", &one, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(one, CRect(5, 5, 5 + ext.cx, 5 + ext.cy));
  EXPECT_EQ(h, ext.cy);
  // For wrapped text the width is the limit to wrap at and the height is the result. With top at
  // 0, the new bottom equals the returned height.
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
  // Ink taller than two line heights takes at least three lines.
  EXPECT_GT(ink.Height(), 2 * p.dc.GetTextExtent("x").cy);
}

TEST(CanvasText, ClipsToTheRectUnlessNoClip) {
  for (bool noclip : {false, true}) {
    Page p(200, 30);
    CRect r(0, 0, 30, 30);
    p.dc.DrawText("a long label running on", &r, DT_SINGLELINE | (noclip ? DT_NOCLIP : 0));
    // Compares both ways: the clipped label must stop by column 30, and the unclipped one must
    // pass it, which also proves the label is long enough to test.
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
  // The box must be exactly as wide as the extent: its first and last corner pixels are blue, and
  // the column just after it is still white.
  EXPECT_EQ(p.surface.GetPixel(2, 3), RGB(0, 0, 255));
  EXPECT_EQ(p.surface.GetPixel(2 + ext.cx - 1, 3 + ext.cy - 1), RGB(0, 0, 255));
  EXPECT_EQ(p.surface.GetPixel(2 + ext.cx, 3), kWhite);
  // The page and the text's background both have blue at 255, so only glyph pixels can pass the
  // test for high red and low blue.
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

// Layouts are kept between paints: a repaint of the same labels shapes nothing, a price that
// changes on every tick leaves the cache within its bound, and a changed text draws the new one.
TEST(CanvasText, RepaintsReuseLayoutsWithinABoundAndDrawChangedTexts) {
  Page p(200, 60);
  // Goes through left and right aligned DrawText, TextOut and measuring, so each of these must
  // find its layout again on a repaint.
  auto paint = [](Page& page, const std::string& price) {
    CRect title(0, 0, 200, 20), tag(100, 20, 200, 40);
    page.dc.DrawText("EURUSD  H1", &title, DT_SINGLELINE | DT_LEFT);
    page.dc.DrawText(price, &tag, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    page.dc.TextOut(0, 40, std::string_view("MA5 1.10004"));
    return page.dc.GetTextExtent(std::string_view(price)).cx;
  };
  Page before(200, 60);
  paint(before, "1.10012");
  // Read after the first page is painted, so that page's shaping is already counted and the second
  // page must add nothing.
  const size_t shaped = LayoutsShaped();
  paint(p, "1.10012");
  EXPECT_EQ(LayoutsShaped(), shaped) << "a repaint of the same texts shaped again";
  std::string why;
  EXPECT_TRUE(ImagesMatch(before.surface, p.surface, 0, 0, &why)) << why;

  // Every tick makes a new text, 1.110000, then 1.110001 and so on, over twice what the cache may
  // hold. It has to drop old layouts to stay within the bound, which is checked after each paint.
  for (size_t tick = 0; tick < 2 * kMaxCachedLayouts + 10; ++tick) {
    p.surface.Fill(kWhite);
    paint(p, "1.1" + std::to_string(10000 + tick));
    ASSERT_LE(CachedLayoutCount(), kMaxCachedLayouts) << "after tick " << tick;
  }

  // The same place drawn with another price, and the other price drawn on a fresh page.
  Page changed(200, 60), fresh(200, 60);
  paint(changed, "1.10012");
  changed.surface.Fill(kWhite);
  paint(changed, "1.09987");
  paint(fresh, "1.09987");
  EXPECT_TRUE(ImagesMatch(changed.surface, fresh.surface, 0, 0, &why)) << why;
  // Guards the check above it: the two prices really do draw differently, so a match there means
  // something.
  EXPECT_FALSE(ImagesMatch(changed.surface, before.surface, 0, 0, &why)) << "the old price is still shown";
}

// Lines break between words, or where a word may be hyphenated (a soft hyphen), never at
// whatever letter ends the line: "Einzahlungsb" over "onus" read as two words.
TEST(CanvasText, LinesBreakBetweenWordsOnly) {
  const struct {
    const char* name;
    const char* text;
    int width;
  } cases[] = {
      {"German compounds", "Einzahlungsbonus oder Gebührengutschein", 130},
      {"an address among words", "Konto firstname.longname@example.com bestätigt", 110},
      {"a word with soft hyphens", "Eröffnungs\u00ADkurs\u00ADberechnung", 100},
  };
  Page p(10, 10);
  const FontData& font = *p.font.Data();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutBox box;
    box.width = c.width;
    box.wrap = true;
    PangoLayout* layout = CachedLayout(font, c.text, box);
    // With a single line the loop below would check nothing and pass.
    ASSERT_GE(pango_layout_get_line_count(layout), 2) << "the case does not wrap";
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
    // Begins at the second line, as the first starts the text and follows no break. The list and
    // the attributes belong to the layout and are not freed here.
    for (GSList* l = pango_layout_get_lines_readonly(layout)->next; l; l = l->next) {
      const auto* line = static_cast<PangoLayoutLine*>(l->data);
      // Pango gives line starts in bytes but attributes per character. In "Eröffnungs" the ö takes
      // two bytes, so byte 4 is character 3. This relies on the layout holding the same bytes as
      // the case's text.
      const glong at = g_utf8_pointer_to_offset(c.text, c.text + line->start_index);
      ASSERT_LT(at, count);
      EXPECT_TRUE(attrs[at].is_line_break) << "a line starts inside a word: \"" << (c.text + line->start_index) << "\"";
    }
  }
}

// A word wider than its line keeps a line of its own and ends in an ellipsis at the box's edge,
// as a line of one-line text does; the lines around it are drawn whole. Measured, the text is as
// wide as the box it is drawn in.
TEST(CanvasText, AWordWiderThanItsLineEndsInAnEllipsis) {
  const std::string address = "firstname.longname@example.com";
  const int width = 120;
  Page wrapped(200, 90), expected(200, 90);
  const int line = expected.dc.GetTextExtent(std::string_view("Kg")).cy;
  CRect r(0, 0, width, 90);
  wrapped.dc.DrawText("Konto " + address + " bestätigt", &r, DT_WORDBREAK);
  // The wrapped picture rebuilt from three one-line draws, each placed one line height below the
  // last. Only the address gets an ellipsis, and its neighbours must match unshortened.
  const std::pair<std::string, UINT> lines[] = {
      {"Konto", DT_SINGLELINE}, {address, DT_SINGLELINE | DT_END_ELLIPSIS}, {"bestätigt", DT_SINGLELINE}};
  for (size_t i = 0; i < std::size(lines); ++i) {
    CRect at(0, int(i) * line, width, int(i + 1) * line);
    expected.dc.DrawText(lines[i].first, &at, lines[i].second);
  }
  std::string why;
  EXPECT_TRUE(ImagesMatch(expected.surface, wrapped.surface, 0, 0, &why)) << why;
  EXPECT_LE(Ink(wrapped.surface).right, width) << "the address runs past its box";

  // The address alone is wider than 120, so measuring must report the box's width and not that of
  // the whole word.
  CRect measured(0, 0, width, 0);
  const int height = wrapped.dc.DrawText(address, &measured, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(measured.Width(), width);
  EXPECT_EQ(height, line) << "the address takes one line";
}

// The narrowest a text's lines can be with every word whole.
TEST(CanvasText, TheWidestWordIsWhatNoLineMayBreak) {
  Page p(10, 10);
  // Expected widths are measured in the page's own font, so the table holds for whichever font is
  // in use.
  auto extent = [&](const char* text) { return p.dc.GetTextExtent(std::string_view(text)).cx; };
  const struct {
    const char* name;
    const char* text;
    int widest;
  } cases[] = {
      {"one word", "Gebührengutschein", extent("Gebührengutschein")},
      {"the longest of several", "Ein Einzahlungsbonus für Sie", extent("Einzahlungsbonus")},
      {"a compound breaks after its hyphen", "Schnellhandel-Positionen", std::max(extent("Schnellhandel-"), extent("Positionen"))},
      {"a no-break space holds a figure to its unit", "Preis 1085.00\u00A0USD", extent("1085.00\u00A0USD")},
      {"lines of their own", "Order\nGebührengutschein", extent("Gebührengutschein")},
      {"nothing to show", "   ", 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(p.dc.GetWidestWord(std::string_view(c.text)), c.widest, 1) << c.name;
  EXPECT_EQ(p.dc.GetWidestWord(std::wstring_view(L"Einzahlungsbonus")), extent("Einzahlungsbonus"));
}

TEST(CanvasText, ALayoutIsKeptPerBox) {
  const std::string text = "Moving average of the closing prices";
  struct Case {
    int width;
    UINT format;
  };
  Page p(400, 80);
  int widths[4] = {};
  // One text in four boxes, in an order that matters. A layout looked up by text and font alone
  // would show the narrow cut in the wide box, and returning to 60 must give the first result
  // again.
  const Case cases[] = {{60, DT_SINGLELINE | DT_END_ELLIPSIS},
                        {380, DT_SINGLELINE | DT_END_ELLIPSIS},
                        {60, DT_SINGLELINE | DT_END_ELLIPSIS},
                        {120, DT_WORDBREAK}};
  int heights[4] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    p.surface.Fill(kWhite);
    CRect r(0, 0, cases[i].width, 80);
    p.dc.DrawText(text, &r, cases[i].format);
    widths[i] = Ink(p.surface).Width();
    heights[i] = Ink(p.surface).Height();
  }
  EXPECT_LE(widths[0], 60);
  EXPECT_GT(widths[1], 150) << "the wide box shows the text cut short for the narrow one";
  EXPECT_EQ(widths[2], widths[0]);
  EXPECT_GT(heights[3], heights[1] + 10) << "the text did not wrap in the narrow box";
}

TEST(CanvasText, ABoxTooNarrowForAnyOfItsTextStaysEmptyRatherThanShowALoneEllipsis) {
  Page p(200, 30);
  // In 12 pixels the ellipsis would be all that shows, so nothing may be drawn. The 40-pixel box
  // then makes sure that the text does appear once its start fits.
  CRect r(0, 0, 12, 30);
  p.dc.DrawText(std::string_view("US Dollar / Japanese Yen"), &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  EXPECT_TRUE(Ink(p.surface).IsRectEmpty());
  p.surface.Fill(kWhite);
  r = CRect(0, 0, 40, 30);
  p.dc.DrawText(std::string_view("US Dollar / Japanese Yen"), &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  EXPECT_FALSE(Ink(p.surface).IsRectEmpty()) << "a box with room for a word's start shows it";
}

TEST(CanvasText, InvalidUtf8StillDraws) {
  Page p(100, 30);
  // The bytes 0xFF and 0xFE never occur in valid UTF-8. The literal is split because c and d are
  // hex digits and would otherwise be read as part of the escape.
  p.dc.TextOut(0, 0, std::string_view("ab\xff\xfe" "cd"));
  EXPECT_FALSE(Ink(p.surface).IsRectEmpty());
}

}  // namespace
}  // namespace gfx
