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

std::string WideToUtf8(std::wstring_view text);

}  // namespace gfx
