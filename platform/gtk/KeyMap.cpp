/*
 * Maps GDK key symbols to the core's virtual-key codes and back, and gives the character a virtual
 * key types. KeyFromKeysym holds the one table; KeysymFromKey searches that table instead of
 * keeping a second one, so an entry changed there changes both directions. TranslatedChar starts
 * from the virtual key and does not use the table. The functions keep no state between calls, so
 * they need no set order.
 */
#include "platform/gtk/KeyMap.h"

#include <gdk/gdkkeysyms.h>

namespace gtk {

namespace {
// Codes the core does not name.
constexpr win::UINT kVkClear = 0x0C;
constexpr win::UINT kVkSnapshot = 0x2C;
constexpr win::UINT kVkLWin = 0x5B;
constexpr win::UINT kVkRWin = 0x5C;
constexpr win::UINT kVkApps = 0x5D;
constexpr win::UINT kVkNumLock = 0x90;
constexpr win::UINT kVkScroll = 0x91;
constexpr win::UINT kVkLMenu = 0xA4;
constexpr win::UINT kVkRMenu = 0xA5;
// The OEM codes follow the US layout; KeyFromKeysym reaches these seven by the unshifted symbol
// only.
constexpr win::UINT kVkOem1 = 0xBA;  // ;:
constexpr win::UINT kVkOem2 = 0xBF;  // /?
constexpr win::UINT kVkOem3 = 0xC0;  // `~
constexpr win::UINT kVkOem4 = 0xDB;  // [{
constexpr win::UINT kVkOem5 = 0xDC;  // backslash |
constexpr win::UINT kVkOem6 = 0xDD;  // ]}
constexpr win::UINT kVkOem7 = 0xDE;  // '"
}  // namespace

KeyInfo KeyFromKeysym(unsigned keysym) {
  using namespace win;
  // Both cases fold to the capital's code, since a virtual key names the key and not the
  // character: 'q' is 0x71 - 0x61 + 0x41 = 0x51, 'Q'.
  if (keysym >= GDK_KEY_a && keysym <= GDK_KEY_z) return {keysym - GDK_KEY_a + 'A', false};
  if (keysym >= GDK_KEY_A && keysym <= GDK_KEY_Z) return {keysym - GDK_KEY_A + 'A', false};
  if (keysym >= GDK_KEY_0 && keysym <= GDK_KEY_9) return {keysym - GDK_KEY_0 + '0', false};
  if (keysym >= GDK_KEY_KP_0 && keysym <= GDK_KEY_KP_9) return {VK_NUMPAD0 + (keysym - GDK_KEY_KP_0), false};
  // Both sides number the keys without gaps, so the offset carries over: F5 is F1 + 4 in each.
  if (keysym >= GDK_KEY_F1 && keysym <= GDK_KEY_F24) return {VK_F1 + (keysym - GDK_KEY_F1), false};
  switch (keysym) {
    case GDK_KEY_BackSpace: return {VK_BACK, false};
    case GDK_KEY_Tab:
    // X sends this symbol for Shift+Tab; without it, stepping backwards by Tab would be lost.
    case GDK_KEY_ISO_Left_Tab: return {VK_TAB, false};
    case GDK_KEY_Return: return {VK_RETURN, false};
    case GDK_KEY_KP_Enter: return {VK_RETURN, true};
    case GDK_KEY_Escape: return {VK_ESCAPE, false};
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return {VK_SPACE, false};
    case GDK_KEY_Shift_L: return {VK_SHIFT, false};
    case GDK_KEY_Shift_R: return {VK_SHIFT, false};
    case GDK_KEY_Control_L: return {VK_CONTROL, false};
    case GDK_KEY_Control_R: return {VK_CONTROL, true};
    case GDK_KEY_Alt_L: return {VK_MENU, false};
    case GDK_KEY_Alt_R:
    // AltGr counts as the right Alt. Its symbol lies below 0xFF00, so KeysymFromKey answers Alt_R
    // for this pair.
    case GDK_KEY_ISO_Level3_Shift: return {VK_MENU, true};
    case GDK_KEY_Super_L: return {kVkLWin, true};
    case GDK_KEY_Super_R: return {kVkRWin, true};
    case GDK_KEY_Menu: return {kVkApps, true};
    case GDK_KEY_Pause: return {VK_PAUSE, false};
    case GDK_KEY_Caps_Lock: return {VK_CAPITAL, false};
    case GDK_KEY_Num_Lock: return {kVkNumLock, true};
    case GDK_KEY_Scroll_Lock: return {kVkScroll, false};
    case GDK_KEY_Print: return {kVkSnapshot, true};
    // The cursor block is "extended"; the same keys on the keypad are not.
    case GDK_KEY_Page_Up: return {VK_PRIOR, true};
    case GDK_KEY_Page_Down: return {VK_NEXT, true};
    case GDK_KEY_End: return {VK_END, true};
    case GDK_KEY_Home: return {VK_HOME, true};
    case GDK_KEY_Left: return {VK_LEFT, true};
    case GDK_KEY_Up: return {VK_UP, true};
    case GDK_KEY_Right: return {VK_RIGHT, true};
    case GDK_KEY_Down: return {VK_DOWN, true};
    case GDK_KEY_Insert: return {VK_INSERT, true};
    case GDK_KEY_Delete: return {VK_DELETE, true};
    case GDK_KEY_KP_Page_Up: return {VK_PRIOR, false};
    case GDK_KEY_KP_Page_Down: return {VK_NEXT, false};
    case GDK_KEY_KP_End: return {VK_END, false};
    case GDK_KEY_KP_Home: return {VK_HOME, false};
    case GDK_KEY_KP_Left: return {VK_LEFT, false};
    case GDK_KEY_KP_Up: return {VK_UP, false};
    case GDK_KEY_KP_Right: return {VK_RIGHT, false};
    case GDK_KEY_KP_Down: return {VK_DOWN, false};
    case GDK_KEY_KP_Insert: return {VK_INSERT, false};
    case GDK_KEY_KP_Delete: return {VK_DELETE, false};
    // The keypad's 5 with Num Lock off.
    case GDK_KEY_KP_Begin: return {kVkClear, false};
    case GDK_KEY_KP_Multiply: return {VK_MULTIPLY, false};
    case GDK_KEY_KP_Add: return {VK_ADD, false};
    case GDK_KEY_KP_Subtract: return {VK_SUBTRACT, false};
    case GDK_KEY_KP_Decimal:
    case GDK_KEY_KP_Separator: return {VK_DECIMAL, false};
    case GDK_KEY_KP_Divide: return {VK_DIVIDE, true};
    case GDK_KEY_plus:
    case GDK_KEY_equal: return {VK_OEM_PLUS, false};
    case GDK_KEY_comma: return {VK_OEM_COMMA, false};
    case GDK_KEY_minus: return {VK_OEM_MINUS, false};
    case GDK_KEY_period: return {VK_OEM_PERIOD, false};
    case GDK_KEY_semicolon: return {kVkOem1, false};
    case GDK_KEY_slash: return {kVkOem2, false};
    case GDK_KEY_grave: return {kVkOem3, false};
    case GDK_KEY_bracketleft: return {kVkOem4, false};
    case GDK_KEY_backslash: return {kVkOem5, false};
    case GDK_KEY_bracketright: return {kVkOem6, false};
    case GDK_KEY_apostrophe: return {kVkOem7, false};
    default: return {};
  }
}

// Finds a symbol that KeyFromKeysym maps to vk, preferring one with the same extended bit. For
// VK_HOME, not extended, Home (0xFF50) is only remembered and KP_Home (0xFF95) is returned. Gives
// 0 when no symbol in the scanned ranges has the key.
unsigned KeysymFromKey(win::UINT vk, bool extended) {
  // Letters skip the scan, which would meet the capital (0x41) before the small letter (0x61).
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  // The printable symbols, then the function-key page (cursor block, keypad, F-keys, modifiers):
  // the first symbol of the key wins; one of the other block when none has its "extended" bit.
  unsigned loose = 0;
  auto scan = [&](unsigned from, unsigned to) -> unsigned {
    for (unsigned keysym = from; keysym <= to; ++keysym) {
      const KeyInfo key = KeyFromKeysym(keysym);
      if (key.vk != vk) continue;
      if (key.extended == extended) return keysym;
      // Kept across both scans, so an exact match in the second range still beats an inexact one
      // from the first.
      if (!loose) loose = keysym;
    }
    return 0;
  };
  if (unsigned keysym = scan(GDK_KEY_space, GDK_KEY_asciitilde)) return keysym;
  // The upper bound is included because Delete is 0xFFFF itself.
  if (unsigned keysym = scan(0xFF00, 0xFFFF)) return keysym;
  return loose;
}

// Gives the character for a key press, or 0 when the key has none here. Ctrl matters for letters
// only and wins over shift: Ctrl+C is 0x43 - 0x41 + 1 = 3 either way.
unsigned TranslatedChar(win::UINT vk, bool shift, bool ctrl) {
  using namespace win;
  if (vk >= 'A' && vk <= 'Z') return ctrl ? vk - 'A' + 1 : (shift ? vk : vk + ('a' - 'A'));
  if (vk >= '0' && vk <= '9') return shift ? 0 : vk;
  // vk must be a key code, not a character: 0x61 is keypad 1 here, not 'a'.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_DECIMAL: return '.';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_MULTIPLY: return '*';
    case VK_DIVIDE: return '/';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    default: return 0;
  }
}

}  // namespace gtk
