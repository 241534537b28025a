#pragma once
// Keys of the display (X key symbols, as GDK reports them) in the core's terms: virtual-key
// codes for WM_KEYDOWN/WM_KEYUP, and the character the core's TranslateMessage makes of a
// key, so that text from the input method is not delivered twice.

#include "platform/win/Types.h"

namespace gtk {

struct KeyInfo {
  win::UINT vk = 0;  // 0: the program has no code for this key
  bool extended = false;
};

// keysym: the key's symbol without Shift (the layout's base level).
KeyInfo KeyFromKeysym(unsigned keysym);

// The other way: the base-level symbol of a key the program names (letters in lower case), the
// keypad's own symbols for the cursor block when not extended; 0 for a code no key has.
unsigned KeysymFromKey(win::UINT vk, bool extended);

// The WM_CHAR that win::TranslateMessage queues after a WM_KEYDOWN of vk, 0 when none.
unsigned TranslatedChar(win::UINT vk, bool shift, bool ctrl);

}  // namespace gtk
