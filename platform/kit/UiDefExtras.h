#pragma once
// What the UI definition sets beyond fonts, styles and colours, and the kit's own element
// messages. Read on the user-interface thread.
//
// "unit" (defUnit): the default layout unit; only "px" is known, anything else keeps "px".
// "caret": the edit caret's colour (none: the text colour) and width, reset by every InitEnv.
// Built-in skins ("_skin.sys.scrollbar", "_skin.sys.checkbox", "_skin.sys.radio") come from the
// current theme's skin pool only, so each theme draws the kit's scroll bars and marks its way.
// Likewise the kit's own default colours come from the theme's named colours when it has them:
// list rows "accent_soft" (chosen) and "panel_hover" (under the mouse), column headers
// "panel_alt" (background), "text_muted" (captions) and "border" (dividers), menus "panel",
// "border", "panel_hover", "text", "text_disabled" and "divider".

#include <optional>
#include <string>
#include <string_view>

#include "platform/kit/SSkin.h"
#include "platform/kit/Types.h"
#include "platform/win/Types.h"

namespace kit {

// Sent to an element: UM_LIST_SCROLL (wParam scroll code SB_*, lParam position for the thumb
// codes) moves a list's vertical scroll bar as a scroll of its own would; UM_UPDATE_FONT makes an
// element take its "font" attribute again.
inline constexpr win::UINT UM_LIST_SCROLL = 1025;
inline constexpr win::UINT UM_UPDATE_FONT = 1037;

struct CaretInfo {
  std::optional<COLORREF> color;
  int width = 1;
};

const std::string& GetDefaultUnit();
const CaretInfo& GetCaretInfo();

// A built-in skin of the current theme, or null.
SkinPtr GetBuiltinSkin(const std::string& name);
// The current theme's colour of that name, or the fallback when the theme has none.
COLORREF ThemeColor(std::string_view name, COLORREF fallback);
inline constexpr const char* kSysScrollbarSkin = "_skin.sys.scrollbar";
inline constexpr const char* kSysCheckboxSkin = "_skin.sys.checkbox";
inline constexpr const char* kSysRadioSkin = "_skin.sys.radio";

// Scroll-bar skins are drawn part by part: the state argument of ISkinObj::Draw packs the part
// (bits 0-15), the part's state (16-23) and the orientation (24-31).
enum ScrollBarPart { SBP_LINEUP = 0, SBP_LINEDOWN = 1, SBP_PAGEUP = 2, SBP_PAGEDOWN = 3, SBP_THUMB = 5,
                     SBP_CORNER = 10, SBP_GRIPPER = 11 };
constexpr int PackScrollBarState(int part, int state, bool vertical) {
  return (part & 0xFFFF) | (state & 0xFF) << 16 | (vertical ? 1 : 0) << 24;
}

}  // namespace kit
