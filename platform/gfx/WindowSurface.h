#pragma once
// Windows that paint with a device context of their own (not through the kit) name their back
// buffer here, so that a display backend can show it like a kit host's. The surface must stay
// valid until it is unregistered; lookups and drawing happen on the window's thread.

#include "platform/gfx/Surface.h"
#include "platform/win/Types.h"

namespace gfx {

void RegisterWindowSurface(win::HWND hwnd, const Surface* surface);
void UnregisterWindowSurface(win::HWND hwnd);
// Null when the window has none.
const Surface* FindWindowSurface(win::HWND hwnd);

}  // namespace gfx
