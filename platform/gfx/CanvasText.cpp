// Text on the canvas through pango.

#include <cairo.h>

#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasInternal.h"
#include "platform/gfx/TextEngine.h"

namespace gfx {

namespace {

const FontData& FontOf(const CFont& f) { return f.Data() ? *f.Data() : DefaultFontData(); }

PangoRectangle Logical(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical;
}

// A text ready to draw: a run of kept glyphs for a price on an unbounded line, a layout otherwise.
struct Shown {
  PangoLayout* layout = nullptr;
  GlyphRun run;
  PangoRectangle logical{};  // pixels
};

Shown Show(const FontData& font, std::string_view text, const LayoutBox& box = {}) {
  Shown s;
  // Alignment moves nothing on an unbounded single line, so only the width asks for a layout.
  if (box.width < 0 && DigitRun(font, text, s.run)) {
    s.logical = s.run.logical;
  } else {
    s.layout = CachedLayout(font, text, box);
    s.logical = Logical(s.layout);
  }
  return s;
}

void Draw(cairo_t* cr, const Shown& s, int x, int y) {
  if (s.layout) {
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, s.layout);
  } else {
    ShowGlyphRun(cr, s.run, x, y);
  }
}

std::string OneLine(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

CSize CDC::TextExtentUtf8(std::string_view text) const {
  const PangoRectangle r = Show(FontOf(font_), text).logical;
  return CSize(r.width, r.height);
}

CSize CDC::GetTextExtent(std::string_view text) const { return TextExtentUtf8(text); }
CSize CDC::GetTextExtent(std::wstring_view text) const { return TextExtentUtf8(WideToUtf8(text)); }

bool CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return false;
  PangoLayout* layout = CachedLayout(FontOf(font_), "x");
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  const int baseline = pango_layout_iter_get_baseline(it) / PANGO_SCALE;
  pango_layout_iter_free(it);
  const PangoRectangle r = Logical(layout);
  PangoFontMetrics* m = pango_context_get_metrics(pango_layout_get_context(layout), FontOf(font_).desc, nullptr);
  tm->tmHeight = r.height;
  tm->tmAscent = baseline;
  tm->tmDescent = r.height - baseline;
  tm->tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
  pango_font_metrics_unref(m);
  return true;
}

bool CDC::TextOutUtf8(int x, int y, std::string_view text) {
  if (!Ready()) return false;
  const Shown shown = Show(FontOf(font_), OneLine(text));
  const PangoRectangle r = shown.logical;
  if (bkMode_ == OPAQUE) FillSolidRect(CRect(x, y, x + r.width, y + r.height), bkColor_);
  cairo_t* cr = Context();
  cairo_set_source_rgb(cr, GetRValue(textColor_) / 255.0, GetGValue(textColor_) / 255.0, GetBValue(textColor_) / 255.0);
  Draw(cr, shown, x, y);
  cairo_new_path(cr);
  return true;
}

bool CDC::TextOut(int x, int y, std::string_view text) { return TextOutUtf8(x, y, text); }
bool CDC::TextOut(int x, int y, std::wstring_view text) { return TextOutUtf8(x, y, WideToUtf8(text)); }

int CDC::DrawText(std::string_view text, CRect* rect, UINT format) { return DrawTextUtf8(text, rect, format); }
int CDC::DrawText(std::wstring_view text, CRect* rect, UINT format) {
  return DrawTextUtf8(WideToUtf8(text), rect, format);
}

int CDC::DrawTextUtf8(std::string_view text, CRect* rect, UINT format) {
  if (!rect) return 0;
  const bool single = format & DT_SINGLELINE;
  const std::string line = single ? OneLine(text) : std::string(text);
  const int boxWidth = std::max(0, int(rect->Width()));
  LayoutBox box;
  if (format & DT_WORDBREAK && !single) {
    box.width = boxWidth;
    box.wrap = true;
  } else if (format & DT_END_ELLIPSIS) {
    box.width = boxWidth;
    box.ellipsize = true;
  }
  box.align = format & DT_CENTER ? PANGO_ALIGN_CENTER : format & DT_RIGHT ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
  const Shown shown = Show(FontOf(font_), line, box);
  const PangoRectangle r = shown.logical;
  if (format & DT_CALCRECT) {
    if (!(format & DT_WORDBREAK) || single) rect->right = rect->left + r.width;
    else rect->right = std::max<int>(rect->right, rect->left + r.x + r.width);
    rect->bottom = rect->top + r.height;
    return r.height;
  }
  if (!Ready()) return 0;
  // A box too narrow to keep any of the text would show a lone ellipsis, which reads as a stray
  // dot: it stays empty instead.
  if (box.ellipsize && !line.empty() && pango_layout_is_ellipsized(shown.layout) &&
      r.width <= Logical(CachedLayout(FontOf(font_), "\u2026")).width)
    return r.height;
  // With a set layout width pango aligns inside it; otherwise the line is placed here.
  int x = rect->left;
  if (box.width < 0) {
    if (format & DT_CENTER) x = rect->left + (boxWidth - r.width) / 2;
    else if (format & DT_RIGHT) x = rect->right - r.width;
  }
  int y = rect->top;
  if (single && (format & DT_VCENTER)) y = rect->top + (rect->Height() - r.height) / 2;
  else if (single && (format & DT_BOTTOM)) y = rect->bottom - r.height;

  cairo_t* cr = Context();
  cairo_save(cr);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->Width(), rect->Height());
    cairo_clip(cr);
  }
  if (bkMode_ == OPAQUE) {
    cairo_set_source_rgb(cr, GetRValue(bkColor_) / 255.0, GetGValue(bkColor_) / 255.0, GetBValue(bkColor_) / 255.0);
    cairo_rectangle(cr, x + r.x, y, r.width, r.height);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, GetRValue(textColor_) / 255.0, GetGValue(textColor_) / 255.0, GetBValue(textColor_) / 255.0);
  Draw(cr, shown, x, y);
  cairo_restore(cr);
  cairo_new_path(cr);
  return r.height;
}

}  // namespace gfx
