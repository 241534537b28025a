// The pictures the stand-in draws itself, readable on the light and the dark theme alike: the
// symbol pane's quick-entry buttons (a coloured tile with a white sign on it) and the copy
// traders' avatars.
// Thread-safe: nothing is shared between calls.
#pragma once

#include <string>

namespace broker {

// PNG bytes of the icon named "sign", "mission", "calendar" or "academy"; empty for any other.
std::string QuickEntryIcon(const std::string& name);
// PNG bytes of the avatar of copy trader n (1 to 6): a coloured disc with a figure on it; empty
// for any other n.
std::string TraderAvatar(int n);

}  // namespace broker
