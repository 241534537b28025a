#pragma once
// Library-internal: the pango side of fonts and text. One pango context per thread with fixed
// rendering options (grey anti-aliasing, slight hinting, whole-pixel metrics) so that a text draws
// the same pixels every time on a given machine.

// The platform header goes first: glib defines TRUE and FALSE as macros.
#include "platform/gfx/Canvas.h"

#include <pango/pangocairo.h>

#include <string>
#include <string_view>

namespace gfx {

struct FontData {
  LOGFONT lf;
  PangoFontDescription* desc = nullptr;
  explicit FontData(const LOGFONT& l);
  ~FontData();
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;
};

// The font used when none is selected: the default sans face at 12 pixels.
const FontData& DefaultFontData();

// A new layout over this thread's context with the font and text set; the caller unrefs it.
PangoLayout* NewLayout(const FontData& font, std::string_view utf8);

// How a layout is boxed: a width of -1 leaves the line unbounded.
struct LayoutBox {
  int width = -1;
  bool wrap = false, ellipsize = false;
  PangoAlignment align = PANGO_ALIGN_LEFT;
  bool operator==(const LayoutBox&) const = default;
};

// The layout of the text in the font and box, shaped on its first use and kept for the paints
// after: the labels of a window are drawn again on every paint. This thread's own; the pointer
// holds until the next call. At most kMaxCachedLayouts are kept, the least recently used go.
PangoLayout* CachedLayout(const FontData& font, std::string_view utf8, const LayoutBox& box = {});
inline constexpr size_t kMaxCachedLayouts = 1024;
// Layouts kept on this thread, and layouts shaped on it since it started.
size_t CachedLayoutCount();
size_t LayoutsShaped();

// A price, an amount, a percent or a clock laid out from glyphs kept per font instead of shaped:
// a live price is a text not seen before on nearly every tick, and shaping it anew was a steady
// share of a paint. Only for what gives pango's own results: a short run of kDigitRunChars in a
// plain font whose glyphs of those characters sit side by side unchanged (checked once per font).
inline constexpr std::string_view kDigitRunChars = "0123456789.,:-+%/ $";
inline constexpr size_t kMaxDigitRun = 32;
struct GlyphRun {
  PangoFont* font = nullptr;
  PangoGlyphString* glyphs = nullptr;
  PangoRectangle logical{};  // in pixels, as pango_layout_get_pixel_extents gives it
  int baseline = 0;          // in pango units below the top
};
// The run of the text on one unbounded line, or false when the text or the font needs a layout.
// This thread's own; the glyphs hold until the next call.
bool DigitRun(const FontData& font, std::string_view utf8, GlyphRun& run);
// Draws the run with the top left of its line at (x, y), the pixels pango_cairo_show_layout draws.
void ShowGlyphRun(cairo_t* cr, const GlyphRun& run, int x, int y);

std::string WideToUtf8(std::wstring_view text);

}  // namespace gfx
