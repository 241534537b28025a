// The pictures of the symbol pane's quick-entry buttons, drawn by the stand-in itself: a
// coloured tile with a white sign on it, readable on the light and the dark theme alike.
// Thread-safe: nothing is shared between calls.
#pragma once

#include <string>

namespace broker {

// PNG bytes of the icon named "sign", "mission", "calendar" or "academy"; empty for any other.
std::string QuickEntryIcon(const std::string& name);

}  // namespace broker
