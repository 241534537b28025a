#include "chart/ChartColors.h"

#include <map>
#include <optional>
#include <string>

#include "base/UserDataMgr.h"
#include "platform/kit/SApplication.h"

namespace chart {

namespace {

struct Entry {
  const char* name;
  gfx::COLORREF dark;
  gfx::COLORREF light;
};

constexpr gfx::COLORREF Hex(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The chart palette of both theme families; a theme overrides any entry by defining the name.
const Entry kPalette[] = {
    {"x_chart_background", Hex(0x131722), Hex(0xFFFFFF)},
    {"line", Hex(0x2A2E39), Hex(0xE0E3EB)},
    {"color_line", Hex(0x2A2E39), Hex(0xE0E3EB)},
    {"text", Hex(0xB2B5BE), Hex(0x131722)},
    {"chart_text", Hex(0x8A93A6), Hex(0x5D6373)},
    {"date_time", Hex(0x8A93A6), Hex(0x5D6373)},
    {"title", Hex(0xD1D4DC), Hex(0x131722)},
    {"tips_background", Hex(0x363A45), Hex(0xF0F3FA)},
    {"color_chart_cross_line", Hex(0x9598A1), Hex(0x9598A1)},
    {"valueexplain", Hex(0xD1D4DC), Hex(0x434651)},
    {"pic_bar", Hex(0xB2B5BE), Hex(0x434651)},
    {"color_chart_stat_line", Hex(0x2962FF), Hex(0x2962FF)},
    {"x_line_shade_1", Hex(0x2962FF), Hex(0x2962FF)},
    {"x_line_shade_2", Hex(0x131722), Hex(0xFFFFFF)},
    {"x_color_eq", Hex(0x8A93A6), Hex(0x787B86)},
    {"x_color_notrade", Hex(0x5D6373), Hex(0xB2B5BE)},
    {"x_text_5", Hex(0x8A93A6), Hex(0x5D6373)},
    {"x_text_gray", Hex(0x5D6373), Hex(0xB2B5BE)},
    {"x_text_11", Hex(0xE6E9EF), Hex(0x131722)},
    {"x_color_alarm_sell", Hex(0xF7A600), Hex(0xE08E00)},
    {"x_color_alarm_buy", Hex(0x2962FF), Hex(0x2962FF)},
    {"white", Hex(0xFFFFFF), Hex(0xFFFFFF)},
    {"green", Hex(0x26A69A), Hex(0x089981)},
    {"red", Hex(0xEF5350), Hex(0xF23645)},
};

// Indicator line colours: bright on dark, deep on light.
const gfx::COLORREF kLinesDark[15] = {Hex(0xE6E9EF), Hex(0xF7C948), Hex(0xE040FB), Hex(0x26C6DA), Hex(0x66BB6A),
                                      Hex(0xFF7043), Hex(0x42A5F5), Hex(0xAB47BC), Hex(0x8D6E63), Hex(0xEC407A),
                                      Hex(0x9CCC65), Hex(0x29B6F6), Hex(0xFFA726), Hex(0x7E57C2), Hex(0xBDBDBD)};
// Each readable on its theme's chart background (at least 3:1 against it).
const gfx::COLORREF kLinesLight[15] = {Hex(0x2A2E39), Hex(0xB07800), Hex(0xB0279E), Hex(0x00838F), Hex(0x2E7D32),
                                       Hex(0xD84315), Hex(0x1565C0), Hex(0x6A1B9A), Hex(0x5D4037), Hex(0xAD1457),
                                       Hex(0x558B2F), Hex(0x0277BD), Hex(0xEF6C00), Hex(0x4527A0), Hex(0x616161)};

std::map<std::string, gfx::COLORREF>& Table() {
  static std::map<std::string, gfx::COLORREF> table;
  return table;
}

std::string_view Bare(std::string_view name) {
  constexpr std::string_view kPrefix = "@color/";
  if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
  return name;
}

int Luminance(gfx::COLORREF c) { return (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000; }

}  // namespace

ChartColors& ChartColors::Get() {
  static ChartColors instance;
  return instance;
}

ChartColors::ChartColors() {
  number12_.CreateFont(-12);
  text11_.CreateFont(-11);
  text12_.CreateFont(-12);
  Reload();
}

void ChartColors::Reload(int dark) {
  ++generation_;
  const kit::SApplication& app = kit::SApplication::Get();
  if (dark < 0) {
    auto bg = app.GetNamedColor("bg");
    dark_ = !bg || Luminance(*bg) < 128;
  } else {
    dark_ = dark != 0;
  }
  // The kit's colours carry their alpha in the top byte; the chart paints opaque colours.
  auto named = [&app](const std::string& name) -> std::optional<gfx::COLORREF> {
    auto c = app.GetNamedColor(name);
    if (!c) return std::nullopt;
    return *c & 0xFFFFFFu;
  };
  auto& table = Table();
  table.clear();
  for (const Entry& e : kPalette) {
    auto own = named(e.name);
    table[e.name] = own ? *own : (dark_ ? e.dark : e.light);
  }
  // The theme's rise and fall colours are the chart's up and down unless it names chart ones.
  if (!named("green")) {
    if (auto rise = named("rise")) table["green"] = *rise;
  }
  if (!named("red")) {
    if (auto fall = named("fall")) table["red"] = *fall;
  }
  // The user's choice of reversed rise and fall colours ("rise_fall_color" "1").
  swapped_ = CUserDataMgr::GetInstance().GetUserValue("rise_fall_color") == "1";
  for (int i = 0; i < 15; ++i) {
    const std::string name = "high_sel_text" + std::to_string(i + 1);
    auto own = named(name);
    table[name] = own ? *own : (dark_ ? kLinesDark[i] : kLinesLight[i]);
  }
}

void ChartColors::SetRiseFallSwapped(bool swapped) {
  ++generation_;
  swapped_ = swapped;
}

gfx::COLORREF ChartColors::Color(std::string_view name) const {
  name = Bare(name);
  if (name == "x_color_up") return Up();
  if (name == "x_color_down") return Down();
  auto& table = Table();
  auto it = table.find(std::string(name));
  return it == table.end() ? 0 : it->second;
}

gfx::COLORREF ChartColors::Up() const { return Color(swapped_ ? "red" : "green"); }
gfx::COLORREF ChartColors::Down() const { return Color(swapped_ ? "green" : "red"); }

gfx::COLORREF ChartColors::LineColor(int index) const {
  index %= 20;
  if (index < 0) index += 20;
  // Lines 16 to 20 take the first colours again: black would vanish on the dark chart.
  if (index >= 15) index -= 15;
  return Color("high_sel_text" + std::to_string(index + 1));
}

gfx::COLORREF ChartColors::StyledLineColor(int index, gfx::COLORREF styled) const {
  styled &= 0xFFFFFF;
  int entry = index % 20;
  if (entry < 0) entry += 20;
  if (entry >= 15) entry -= 15;
  // The light theme's second colour was brighter before it was made readable on white.
  const bool earlier = entry == 1 && styled == Hex(0xE39B00);
  if (styled == 0 || styled == kLinesDark[entry] || styled == kLinesLight[entry] || earlier) return LineColor(index);
  return styled;
}

gfx::CFont* ChartColors::Font(std::string_view name) const {
  if (name == "font_txt_11") return &text11_;
  if (name == "font_txt_12") return &text12_;
  return &number12_;
}

}  // namespace chart
