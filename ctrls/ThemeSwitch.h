#pragma once
// Switching the theme at run time: the kit's resources and skins of "<themeRoot>/<name>", the
// chart colours of the skin tables for that name, and every open window told to look its
// colours and skins up again (WM_THEME_CHANGED to the shell's registered windows).
// UI thread only.

#include <string>

// False, leaving the current theme in place, when the theme's folder or UI definition does not
// load. Names compare without regard to case; switching to the current theme does nothing.
bool SwitchTheme(const std::string& themeRoot, const std::string& name);
// The theme last switched to, lower-case; empty before the first switch.
const std::string& CurrentThemeName();
// Forgets the current theme (tests, shutdown).
void ResetThemeName();
