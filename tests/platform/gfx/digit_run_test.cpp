// Prices, percents and clocks measured and drawn from kept glyphs must give exactly what a pango
// layout of the same text gives, and everything else must still be shaped.

#include <gtest/gtest.h>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/TextEngine.h"

#include <cstring>
#include <string>
#include <vector>

namespace gfx {
namespace {

LOGFONT Font(int height, int weight = FW_NORMAL, std::string face = {}, bool italic = false) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfFaceName = std::move(face);
  return lf;
}

PangoRectangle LayoutExtent(const FontData& font, std::string_view text) {
  PangoLayout* layout = NewLayout(font, text);
  PangoRectangle r;
  pango_layout_get_pixel_extents(layout, nullptr, &r);
  g_object_unref(layout);
  return r;
}

std::string Describe(const PangoRectangle& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

std::vector<std::string> PriceTexts() {
  std::vector<std::string> texts;
  for (char c : kDigitRunChars) texts.emplace_back(1, c);
  for (const char* t : {"1.08345", "-0.52%", "+12.50%", "12:34:56", "-7", "1,234,567.89", "0123456789", "9876543210",
                        "2026/12/15 09:30", " 42 ", "--1", "100%", "0.00001", "-.,:+%/ ", "$1,234.56", "-$0.50"})
    texts.emplace_back(t);
  texts.emplace_back("-1234567890.1234567890,12345:6%/");  // as long as a run may be
  return texts;
}

// Every text of the set, in fonts of several faces, weights and sizes (odd ones, and cell heights
// that give fractional em sizes), measures as a fresh layout does and draws the same bytes, on an
// opaque page and on a transparent picture as the window kit makes them, without shaping anything.
TEST(DigitRun, MeasuresAndDrawsAsAPangoLayoutWithoutShaping) {
  const LOGFONT fonts[] = {Font(0),           Font(-12, FW_BOLD), Font(-11), Font(-13),
                           Font(-15, FW_BOLD), Font(-17),         Font(-9),  Font(-27, 600),
                           Font(16),          Font(19, FW_BOLD),  Font(-13, FW_NORMAL, "DejaVu Sans Mono"),
                           Font(-14, FW_NORMAL, {}, true)};
  const COLORREF ink = RGB(20, 90, 200);
  for (const LOGFONT& lf : fonts) {
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(lf));
    const FontData& data = *font.Data();
    for (const std::string& text : PriceTexts()) {
      SCOPED_TRACE("font " + std::to_string(lf.lfHeight) + " weight " + std::to_string(lf.lfWeight) + " '" +
                   lf.lfFaceName + "' text '" + text + "'");
      GlyphRun run;
      ASSERT_TRUE(DigitRun(data, text, run)) << "the font was not trusted with its digits";
      const PangoRectangle want = LayoutExtent(data, text);
      EXPECT_EQ(Describe(run.logical), Describe(want));

      for (PixelFormat format : {PixelFormat::Rgb32, PixelFormat::Argb32}) {
        Surface fast(want.width + 9, want.height + 7, format), shaped(want.width + 9, want.height + 7, format);
        CDC a(&fast), b(&shaped);
        for (CDC* dc : {&a, &b}) {
          if (format == PixelFormat::Rgb32) dc->FillSolidRect(CRect(0, 0, fast.Width(), fast.Height()), RGB(250, 245, 230));
          dc->SelectObject(&font);
          dc->SetBkMode(TRANSPARENT);
          dc->SetTextColor(ink);
        }
        const size_t before = LayoutsShaped();
        const CSize extent = a.GetTextExtent(text);
        ASSERT_TRUE(a.TextOut(3, 2, text));
        EXPECT_EQ(LayoutsShaped(), before) << "a price was shaped";
        EXPECT_EQ(extent, CSize(want.width, want.height));

        // What the layout path draws: the text's layout shown at the same point on the same context.
        cairo_t* cr = b.Native();
        cairo_set_source_rgb(cr, GetRValue(ink) / 255.0, GetGValue(ink) / 255.0, GetBValue(ink) / 255.0);
        cairo_move_to(cr, 3, 2);
        PangoLayout* layout = NewLayout(data, text);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_surface_flush(shaped.Native());
        cairo_surface_flush(fast.Native());
        ASSERT_EQ(fast.ByteSize(), shaped.ByteSize());
        EXPECT_EQ(std::memcmp(fast.Bits(), shaped.Bits(), fast.ByteSize()), 0)
            << "different pixels on " << (format == PixelFormat::Rgb32 ? "an opaque page" : "a transparent picture");
      }
    }
  }
}

// Texts outside the set, too long, empty or in a decorated font, and boxes that may cut or wrap
// the line, are shaped as before.
TEST(DigitRun, OtherTextsAndFontsAreShaped) {
  CFont plain, underlined, struck;
  ASSERT_TRUE(plain.CreateFont(-13));
  ASSERT_TRUE(underlined.CreateFont(-13, FW_NORMAL, false, true));
  LOGFONT lf = Font(-13);
  lf.lfStrikeOut = true;
  ASSERT_TRUE(struck.CreateFontIndirect(lf));
  GlyphRun run;
  EXPECT_TRUE(DigitRun(*plain.Data(), "1.2345", run));
  EXPECT_FALSE(DigitRun(*underlined.Data(), "1.2345", run));
  EXPECT_FALSE(DigitRun(*struck.Data(), "1.2345", run));
  for (const char* text : {"", "1.2345 EUR", "1e5", "12:30\n", "\xe2\x88\x92" "5", "1.2\xff", "#5"})
    EXPECT_FALSE(DigitRun(*plain.Data(), text, run)) << "'" << text << "'";
  EXPECT_FALSE(DigitRun(*plain.Data(), std::string(kMaxDigitRun + 1, '1'), run));

  struct Case {
    const char* name;
    const CFont* font;
    std::string text;
    UINT format;  // 0: measured only
  };
  Surface surface(300, 40);
  CDC dc(&surface);
  static int repeat = 0;  // texts no earlier run in this process has had shaped
  const std::string fresh = "5" + std::to_string(++repeat) + "0731";
  const Case cases[] = {
      {"a word", &plain, "Bid " + fresh, 0},
      {"underlined", &underlined, "1." + fresh, 0},
      {"struck out", &struck, "2." + fresh, DT_SINGLELINE},
      {"too long", &plain, std::string(kMaxDigitRun, '7') + fresh, 0},
      {"ellipsis box", &plain, "3." + fresh, DT_SINGLELINE | DT_END_ELLIPSIS},
      {"word-wrapped", &plain, "4." + fresh, DT_WORDBREAK},
  };
  for (const Case& c : cases) {
    dc.SelectObject(const_cast<CFont*>(c.font));
    const size_t before = LayoutsShaped();
    CSize got;
    if (c.format) {
      CRect r(0, 0, 300, 40);
      dc.DrawText(c.text, &r, c.format | DT_CALCRECT);
      got = CSize(r.Width(), r.Height());
    } else {
      got = dc.GetTextExtent(c.text);
    }
    EXPECT_EQ(LayoutsShaped(), before + 1) << c.name << " was not shaped";
    const PangoRectangle want = LayoutExtent(*c.font->Data(), c.text);
    EXPECT_EQ(got.cy, want.height) << c.name;
    // A wrapped text's box keeps the width it was given.
    if (!(c.format & DT_WORDBREAK)) {
      EXPECT_EQ(got.cx, want.width) << c.name;
    }
  }
}

int LayoutWidth(const FontData& font, std::string_view text) {
  PangoLayout* layout = NewLayout(font, text);
  PangoRectangle r;
  pango_layout_get_extents(layout, nullptr, &r);
  g_object_unref(layout);
  return r.width;
}

std::string FamilyShown(const FontData& font) {
  PangoLayout* layout = NewLayout(font, "1");
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  PangoFontDescription* desc = pango_font_describe(static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font);
  std::string family = pango_font_description_get_family(desc);
  pango_font_description_free(desc);
  g_object_unref(layout);
  return family;
}

// A face that kerns some pair of the set ("//" in Nimbus Sans): a run is not the sum of its
// characters there, so no text in that font is laid out from kept glyphs, and its prices measure
// as pango shapes them.
TEST(DigitRun, AFontThatKernsTheSetIsAlwaysShaped) {
  CFont font;
  ASSERT_TRUE(font.CreateFont(-16, FW_NORMAL, false, false, "Nimbus Sans"));
  const FontData& data = *font.Data();
  if (FamilyShown(data) != "Nimbus Sans") GTEST_SKIP() << "this machine has no Nimbus Sans";
  std::string kerned;
  for (char a : kDigitRunChars)
    for (char b : kDigitRunChars)
      if (kerned.empty() && LayoutWidth(data, std::string{a, b}) != LayoutWidth(data, {&a, 1}) + LayoutWidth(data, {&b, 1}))
        kerned = {a, b};
  ASSERT_FALSE(kerned.empty()) << "no pair of the set is kerned in this face";
  GlyphRun run;
  EXPECT_FALSE(DigitRun(data, kerned, run)) << "'" << kerned << "'";
  EXPECT_FALSE(DigitRun(data, "0", run)) << "a font is trusted for all its texts or none";

  Surface surface(100, 30);
  CDC dc(&surface);
  dc.SelectObject(&font);
  static int repeat = 0;  // a text no earlier run in this process has had shaped
  const std::string text = "1" + std::to_string(++repeat) + kerned;
  const size_t before = LayoutsShaped();
  const CSize got = dc.GetTextExtent(text);
  EXPECT_EQ(LayoutsShaped(), before + 1);
  const PangoRectangle want = LayoutExtent(data, text);
  EXPECT_EQ(got, CSize(want.width, want.height));
}

}  // namespace
}  // namespace gfx
