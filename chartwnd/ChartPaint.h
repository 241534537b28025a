// Colours and text helpers shared by the chart controls: the chart's colour names resolved
// through the chart colour table of the current theme, as the kit's colours.
#pragma once

#include <string_view>

#include "platform/kit/Types.h"

namespace chartwnd {

// "x_background", "x_text_normal", "x_text_medium", "color_price_tips_bg" and every name of the
// chart colour table; opaque.
kit::COLORREF ChartColor(std::string_view name);
// "#rrggbbFF" of a COLORREF (0x00BBGGRR), two lower-case hexadecimal digits each.
std::string ColorText(uint32_t colorref);

}  // namespace chartwnd
