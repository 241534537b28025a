/*
 * Resolves colour names through the chart colour table and writes colours as text.
 */
#include "chartwnd/ChartPaint.h"

#include <cstdio>
#include <string>

#include "chart/ChartColors.h"

namespace chartwnd {

kit::COLORREF ChartColor(std::string_view name) {
  if (name.substr(0, 7) == "@color/") name.remove_prefix(7);
  std::string_view table = name;
  // These names are aliases; any other name is looked up unchanged.
  if (name == "x_background") table = "x_chart_background";
  else if (name == "x_text_normal") table = "title";
  else if (name == "x_text_medium") table = "chart_text";
  else if (name == "color_price_tips_bg") table = "tips_background";
  else if (name == "x_color_line") table = "chart_text";
  const gfx::COLORREF c = chart::ChartColors::Get().Color(table);
  return (c & 0x00FFFFFFu) | 0xFF000000u;
}

std::string ColorText(uint32_t c) {
  char buf[16];
  // Red is the lowest byte: 0x00332211 becomes "#112233FF".
  std::snprintf(buf, sizeof(buf), "#%02x%02x%02xFF", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

}  // namespace chartwnd
