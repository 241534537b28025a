// Text on the canvas through pango.

#include <cairo.h>

#include <algorithm>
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

// Draws a wrapped layout whose lines do not all fit its width: a line that is one word wider than
// the box ends in an ellipsis at the box's edge, the others as laid out.
void DrawFittingLines(cairo_t* cr, PangoLayout* wrapped, const FontData& font, const LayoutBox& box, int x, int y) {
  // The layouts shaped for the shortened lines may push this one out of the cache.
  g_object_ref(wrapped);
  const char* text = pango_layout_get_text(wrapped);
  PangoLayoutIter* it = pango_layout_get_iter(wrapped);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle placed, own;
    pango_layout_iter_get_line_extents(it, nullptr, &placed);
    pango_layout_line_get_extents(line, nullptr, &own);
    if (PANGO_PIXELS(placed.width) > box.width) {
      std::string_view words(text + line->start_index, size_t(line->length));
      while (!words.empty() && (words.back() == ' ' || words.back() == '\n' || words.back() == '\r')) words.remove_suffix(1);
      LayoutBox shortened = box;
      shortened.wrap = false;
      shortened.ellipsize = true;
      cairo_move_to(cr, x, y + PANGO_PIXELS(placed.y));
      pango_cairo_show_layout(cr, CachedLayout(font, words, shortened));
    } else {
      cairo_move_to(cr, x + double(placed.x - own.x) / PANGO_SCALE, y + double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE);
      pango_cairo_show_layout_line(cr, line);
    }
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  g_object_unref(wrapped);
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

int CDC::WidestWordUtf8(std::string_view text) const {
  PangoLayout* layout = CachedLayout(FontOf(font_), text);
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
  const char* all = pango_layout_get_text(layout);
  // Between two places a line may break, the characters from the first to the last that shows.
  int widest = 0, start = -1, last = -1, chars = 0;
  auto close = [&] {
    if (start < 0 || last < 0) return;
    PangoRectangle first, end;
    pango_layout_index_to_pos(layout, start, &first);
    pango_layout_index_to_pos(layout, last, &end);
    const int from = std::min(first.x, first.x + first.width), to = std::max(end.x, end.x + end.width);
    widest = std::max(widest, PANGO_PIXELS(to - from));
  };
  for (const char* p = all; *p; p = g_utf8_next_char(p), ++chars) {
    const int at = int(p - all);
    if (chars < count && attrs[chars].is_line_break) {
      close();
      start = last = -1;
    }
    if (attrs[chars].is_white) continue;
    if (start < 0) start = at;
    last = at;
  }
  close();
  return widest;
}

int CDC::GetWidestWord(std::string_view text) const { return WidestWordUtf8(text); }
int CDC::GetWidestWord(std::wstring_view text) const { return WidestWordUtf8(WideToUtf8(text)); }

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
  // A word wider than a wrapped box is drawn shortened to the box.
  const bool overflows = box.wrap && r.width > boxWidth;
  if (format & DT_CALCRECT) {
    if (!(format & DT_WORDBREAK) || single) rect->right = rect->left + r.width;
    else rect->right = std::max<int>(rect->right, rect->left + (overflows ? boxWidth : r.x + r.width));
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
  if (overflows) DrawFittingLines(cr, shown.layout, FontOf(font_), box, x, y);
  else Draw(cr, shown, x, y);
  cairo_restore(cr);
  cairo_new_path(cr);
  return r.height;
}

}  // namespace gfx
