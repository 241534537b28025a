/*
 * Looks up named colours and supplies fonts for drawing. Color asks the application's theme first
 * and falls back on kPalette, where IsDark picks the column from the theme's "bg" colour.
 */
#include "drawtool/DrawToolTheme.h"

#include <optional>
#include <string>

#include "base/UserDataMgr.h"
#include "platform/kit/Attr.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"

namespace drawtheme {

namespace {

struct Entry {
  std::string_view name;
  gfx::COLORREF dark;
  gfx::COLORREF light;
};

constexpr gfx::COLORREF Hex(uint32_t rgb) { return gfx::RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

const Entry kPalette[] = {
    {"pic_tool", Hex(0xB2B5BE), Hex(0x434651)},
    {"equal", Hex(0xF7C948), Hex(0xE08E00)},
    {"text", Hex(0xB2B5BE), Hex(0x131722)},
    {"x_chart_background", Hex(0x131722), Hex(0xFFFFFF)},
    {"x_def_drawtool_line_color", Hex(0x2962FF), Hex(0x2962FF)},
    {"x_color_up", Hex(0x26A69A), Hex(0x089981)},
    {"x_color_down", Hex(0xEF5350), Hex(0xF23645)},
};

std::optional<gfx::COLORREF> Named(std::string_view name) {
  auto c = kit::SApplication::Get().GetNamedColor(name);
  if (!c) return std::nullopt;
  return *c & 0x00FFFFFFu;
}

// The weights add up to 1000, so the luminance runs from 0 to 255: a background of 0x131722 gives
// 23, dark, and white gives 255. Without a "bg" colour the dark column is used.
bool IsDark() {
  auto bg = Named("bg");
  if (!bg) return true;
  const int luminance = (gfx::GetRValue(*bg) * 299 + gfx::GetGValue(*bg) * 587 + gfx::GetBValue(*bg) * 114) / 1000;
  return luminance < 128;
}

}  // namespace

gfx::COLORREF Color(std::string_view name) {
  // The prefix is optional. It goes before the swap and the lookups, which compare bare names; the
  // swap in turn comes before the theme is asked, so it also applies to the theme's own colours.
  constexpr std::string_view kPrefix = "@color/";
  if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
  // Reversed rise and fall colours swap the symbols' arrows too.
  if ((name == "x_color_up" || name == "x_color_down") &&
      CUserDataMgr::GetInstance().GetUserValue("rise_fall_color") == "1")
    name = name == "x_color_up" ? "x_color_down" : "x_color_up";
  if (auto own = Named(name)) return *own;
  for (const Entry& e : kPalette)
    if (e.name == name) return IsDark() ? e.dark : e.light;
  return 0;
}

// The name is ignored: callers share one static font, made at the first call, and must not delete
// it.
gfx::CFont* ChartFont(std::string_view) {
  static gfx::CFont font12;
  if (font12.IsNull()) font12.CreateFont(-12);
  return &font12;
}

// A size of zero or less becomes 16.
gfx::CFont* SizedFont(int size) {
  kit::SApplication& app = kit::SApplication::Get();
  return kit::KitFont(app.GetFont("size:" + std::to_string(size > 0 ? size : 16)));
}

}  // namespace drawtheme
