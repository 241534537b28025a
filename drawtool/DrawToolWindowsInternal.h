// What the style windows share between their files: the process-wide pointers, the colour text
// of the kit's attributes and the usage events. Not for use outside drawtool/.
#pragma once

#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/kit/SWindow.h"

class CDrawTool;
class XDrawToolEditTextWnd;
class XDrawToolLineStyleWnd;

void SetTextEditorPointer(XDrawToolEditTextWnd* wnd);
void SetLineStylePointer(XDrawToolLineStyleWnd* wnd);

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
