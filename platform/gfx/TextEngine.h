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

std::string WideToUtf8(std::wstring_view text);

}  // namespace gfx
