// Registers the web views' layout tags with the kit's object factory ("mbweb", "wkeWebkit",
// "BrowserTabCtrl", "BrowserTab", "SPrintWindow"). Call once at start-up, before the first
// layout loads (and again after kit::SApplication::Reset).
#pragma once

void RegisterWebControls();
