/*
 * Fills the chart's shared tables of colours, fonts and cursors. Skin names go to a replaceable
 * source when one is set, otherwise to the application's named colours or default font; names
 * marked as kit colours go straight to the application. The colour and font loaders walk lists
 * that pair a table field with a name, so a new field needs one more entry. The tables hold
 * resolved values, so a change of skin shows in them only after the loaders run again.
 */
#include "web/ChartTables.h"

#include "platform/kit/SApplication.h"
#include "platform/win/Types.h"

namespace {

// Magenta stands in for a name the application has no colour for, which makes the gap easy to spot
// on a chart.
constexpr kit::COLORREF kMissing = kit::RGBA(0xFF, 0x00, 0xFF);

// All zero until LoadChartColors has run, which GetChartLineColor relies on.
std::array<kit::COLORREF, 20> lineColors{};

kit::COLORREF SkinColor(const std::string& name) {
  // A source that is set has the last word: its answer is returned as it is, with no second try at
  // the application's colours.
  if (const auto& f = ChartTableSources::Get().skinColor) return f(name);
  return kit::SApplication::Get().GetNamedColor(name).value_or(kMissing);
}

kit::COLORREF KitColor(const std::string& name) {
  // Searching from position 0 only tests the prefix, which is 7 characters long: "@color/green"
  // asks for "green", and a name without the prefix passes unchanged.
  const std::string key = name.rfind("@color/", 0) == 0 ? name.substr(7) : name;
  return kit::SApplication::Get().GetNamedColor(key).value_or(kMissing);
}

kit::FontDesc SkinFont(const std::string& name) {
  // Without a source the name plays no part: each font becomes the application's default.
  if (const auto& f = ChartTableSources::Get().skinFont) return f(name);
  return kit::SApplication::Get().GetDefaultFont();
}

}  // namespace

ChartTableSources& ChartTableSources::Get() {
  // Made on first use and returned by reference, so a caller can set the functions in place before
  // the tables are loaded.
  static ChartTableSources sources;
  return sources;
}

void LoadChartColors() {
  ChartColorTable& c = ChartColors;
  struct Entry {
    kit::COLORREF ChartColorTable::*field;
    const char* name;
    bool kit;
  };
  // The entries hold member pointers, not addresses inside one table, so the list is built once
  // and applied to c below. A name may serve two fields: "pic_bar" fills both picBar and picBar2.
  static const Entry entries[] = {
      {&ChartColorTable::statLine, "@color/color_chart_stat_line", true},
      {&ChartColorTable::curVolume, "cur_volume", false},
      {&ChartColorTable::borderLineDark, "border_line_dark", false},
      {&ChartColorTable::borderLineLight, "border_line_light", false},
      {&ChartColorTable::amount, "amount", false},
      {&ChartColorTable::valueExplain, "valueexplain", false},
      {&ChartColorTable::title, "title", false},
      {&ChartColorTable::xTitle, "x_title", false},
      {&ChartColorTable::stockName, "stockname", false},
      {&ChartColorTable::stockCode, "stockcode", false},
      {&ChartColorTable::rise, "rise", false},
      {&ChartColorTable::fall, "fall", false},
      {&ChartColorTable::equal, "equal", false},
      {&ChartColorTable::volume, "volume", false},
      {&ChartColorTable::text, "text", false},
      {&ChartColorTable::fontTxt12, "font_txt_12", false},
      {&ChartColorTable::line, "line", false},
      {&ChartColorTable::frame, "frame", false},
      {&ChartColorTable::background, "@color/x_chart_background", true},
      {&ChartColorTable::picBar, "pic_bar", false},
      {&ChartColorTable::picText, "pic_text", false},
      {&ChartColorTable::picInd, "pic_ind", false},
      {&ChartColorTable::green, "@color/green", true},
      {&ChartColorTable::red, "@color/red", true},
      {&ChartColorTable::chartEqual, "chart_equal", false},
      {&ChartColorTable::chartDynamic, "chart_dynamic", false},
      {&ChartColorTable::chartAverage, "chart_average", false},
      {&ChartColorTable::chartClose, "chart_close", false},
      {&ChartColorTable::lineShadeBegin, "line_shade_begin", false},
      {&ChartColorTable::lineShadeEnd, "line_shade_end", false},
      {&ChartColorTable::chartHeadBackground, "chart_head_background", false},
      {&ChartColorTable::price, "price", false},
      {&ChartColorTable::average, "average", false},
      {&ChartColorTable::littleBorder, "little_border", false},
      {&ChartColorTable::dateTime, "date_time", false},
      {&ChartColorTable::picAxe, "pic_axe", false},
      {&ChartColorTable::picBar2, "pic_bar", false},
      {&ChartColorTable::picInd2, "pic_ind", false},
      {&ChartColorTable::picText2, "pic_text", false},
      {&ChartColorTable::picTool, "pic_tool", false},
      {&ChartColorTable::tipsBackground, "tips_background", false},
      {&ChartColorTable::colorGray, "color_gray", false},
      {&ChartColorTable::crossLine, "color_chart_cross_line", false},
  };
  for (const Entry& e : entries) c.*e.field = e.kit ? KitColor(e.name) : SkinColor(e.name);
  // The names count from 1 and the slots from 0: slot 0 takes "high_sel_text+1" and slot 14 takes
  // "high_sel_text+15".
  for (int i = 0; i < 15; ++i) lineColors[i] = SkinColor("high_sel_text+" + std::to_string(i + 1));
  // The last five slots have no skin name and stay 0.
  for (int i = 15; i < 20; ++i) lineColors[i] = 0;
}

void LoadChartFonts() {
  ChartFontTable& f = ChartFonts;
  struct Entry {
    kit::FontDesc ChartFontTable::*field;
    const char* name;
  };
  // As with the colours, a name may repeat: txt11 and txt11Again both take "font_txt_11".
  static const Entry entries[] = {
      {&ChartFontTable::txt16, "font_txt_16"},         {&ChartFontTable::txt14, "font_txt_14"},
      {&ChartFontTable::txt11, "font_txt_11"},         {&ChartFontTable::txt12, "font_txt_12"},
      {&ChartFontTable::txt11U, "font_txt_11_u"},      {&ChartFontTable::txt11Again, "font_txt_11"},
      {&ChartFontTable::txt16B, "font_txt_16_b"},      {&ChartFontTable::txt14B, "font_txt_14_b"},
      {&ChartFontTable::txt12B, "font_txt_12_b"},      {&ChartFontTable::txt11B, "font_txt_11_b"},
      {&ChartFontTable::number16, "font_number_16"},   {&ChartFontTable::number14, "font_number_14"},
      {&ChartFontTable::number12, "font_number_12"},   {&ChartFontTable::number11, "font_number_11"},
      {&ChartFontTable::number16B, "font_number_16_b"}, {&ChartFontTable::number14B, "font_number_14_b"},
      {&ChartFontTable::number12B, "font_number_12_b"}, {&ChartFontTable::number11B, "font_number_11_b"},
      {&ChartFontTable::number16U, "font_number_16_u"}, {&ChartFontTable::number11U, "font_number_11_u"},
      {&ChartFontTable::number16BU, "font_number_16_bu"}, {&ChartFontTable::number11BU, "font_number_11_bu"},
  };
  for (const Entry& e : entries) f.*e.field = SkinFont(e.name);
}

void LoadChartCursors() {
  // The values are assigned by position, so one inserted in the middle would shift those after it.
  ChartCursors = {win::IDC_ARROW, 345, 349, 348, 346, 347, 350, win::IDC_HAND, 339, 340, 342, 338, 351};
}

kit::COLORREF GetChartLineColor(int line) { return lineColors[static_cast<unsigned>(line) % 20]; }
