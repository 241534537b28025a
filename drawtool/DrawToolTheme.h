// The colours and fonts the drawing tools paint with, by the chart's names: "pic_tool" (the thin
// auxiliary pen and the measure text), "equal" (highlighted tools), "text", "x_chart_background",
// "x_def_drawtool_line_color" (a new drawing's line colour), "x_color_up" and "x_color_down"
// (with the user's swap of rise and fall colours). A theme that defines a name wins; otherwise
// the colour of the dark or light family of the theme's background.
//
// User-interface thread only; colours are read at each call, so a theme change shows at the
// next paint.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/Canvas.h"

namespace drawtheme {

// Opaque 0x00BBGGRR; an unknown name gives black.
gfx::COLORREF Color(std::string_view name);
// "font_number_12" and "font_txt_12" (12 px).
gfx::CFont* ChartFont(std::string_view name);
// The kit's font for "size:<n>" (the text tool's font).
gfx::CFont* SizedFont(int size);

}  // namespace drawtheme
