// What the style windows share: the colour dialog the shell installs, the colour text of the
// kit's attributes, the lock box and the usage events.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Types.h"

class CDrawTool;

// True with *colour set when the user chose one (owner: the window asking).
using DrawToolColorChooser = std::function<bool(win::HWND owner, gfx::COLORREF* colour)>;
void SetDrawToolColorChooser(DrawToolColorChooser chooser);
// Without a chooser installed, choosing a colour changes nothing.
bool ChooseDrawToolColor(win::HWND owner, gfx::COLORREF* colour);

namespace drawwnd {

// "#rrggbbFF" of a colour, as the kit's colour attributes take it.
std::string ColorText(gfx::COLORREF colour);
// The kit's colour for such a text, opaque 0x00BBGGRR.
gfx::COLORREF KitColor(const std::string& text);
// The lock box: ticked while the drawing may move; its text says which.
void ShowLock(kit::SWindow* box, bool locked);
// A usage event with the drawing's display name.
void Track(const char* code, const CDrawTool* tool);

}  // namespace drawwnd
