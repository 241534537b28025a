#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <memory>
#include <vector>

#include "platform/gtk/KeyMap.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

namespace gtk {
namespace {

TEST(KeyMap, KeysymsGiveTheVirtualKeysAndExtendedFlags) {
  struct Case {
    unsigned keysym;
    win::UINT vk;
    bool extended;
  } cases[] = {
      {GDK_KEY_a, 'A', false},
      {GDK_KEY_Z, 'Z', false},
      {GDK_KEY_7, '7', false},
      {GDK_KEY_KP_7, win::VK_NUMPAD0 + 7, false},
      {GDK_KEY_F1, win::VK_F1, false},
      {GDK_KEY_F12, win::VK_F12, false},
      {GDK_KEY_Return, win::VK_RETURN, false},
      {GDK_KEY_KP_Enter, win::VK_RETURN, true},
      // The cursor block is extended, the keypad's cursor keys (Num Lock off) are not.
      {GDK_KEY_Up, win::VK_UP, true},
      {GDK_KEY_KP_Up, win::VK_UP, false},
      {GDK_KEY_Delete, win::VK_DELETE, true},
      {GDK_KEY_KP_Delete, win::VK_DELETE, false},
      {GDK_KEY_Page_Down, win::VK_NEXT, true},
      {GDK_KEY_ISO_Left_Tab, win::VK_TAB, false},
      {GDK_KEY_Control_R, win::VK_CONTROL, true},
      {GDK_KEY_Shift_L, win::VK_SHIFT, false},
      {GDK_KEY_KP_Decimal, win::VK_DECIMAL, false},
      {GDK_KEY_period, win::VK_OEM_PERIOD, false},
      {GDK_KEY_minus, win::VK_OEM_MINUS, false},
      {GDK_KEY_exclam, 0, false},  // never a base keysym: the key is '1'
      {GDK_KEY_Hangul, 0, false},
  };
  for (const Case& c : cases) {
    const KeyInfo k = KeyFromKeysym(c.keysym);
    EXPECT_EQ(k.vk, c.vk) << "keysym 0x" << std::hex << c.keysym;
    EXPECT_EQ(k.extended, c.extended) << "keysym 0x" << std::hex << c.keysym;
  }
}

// A page drawn off the screen gets its keys back as the display's symbols: every key the
// program names maps to a symbol that names it again, the cursor block and the keypad apart.
TEST(KeyMap, KeysOfTheProgramGoBackToTheirSymbols) {
  struct Case {
    win::UINT vk;
    bool extended;
    unsigned keysym;
  } cases[] = {
      {'A', false, GDK_KEY_a},
      {'7', false, GDK_KEY_7},
      {win::VK_RETURN, false, GDK_KEY_Return},
      {win::VK_RETURN, true, GDK_KEY_KP_Enter},
      {win::VK_LEFT, true, GDK_KEY_Left},
      {win::VK_LEFT, false, GDK_KEY_KP_Left},
      {win::VK_BACK, false, GDK_KEY_BackSpace},
      {win::VK_TAB, false, GDK_KEY_Tab},
      {win::VK_ESCAPE, false, GDK_KEY_Escape},
      {win::VK_F1 + 4, false, GDK_KEY_F5},
      {win::VK_SPACE, false, GDK_KEY_space},
      {win::VK_DELETE, true, GDK_KEY_Delete},
      // A key sent without its extended bit still has a symbol.
      {win::VK_CONTROL, false, GDK_KEY_Control_L},
      {win::VK_PROCESSKEY, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeysymFromKey(c.vk, c.extended), c.keysym) << "vk 0x" << std::hex << c.vk << " extended " << c.extended;
  for (unsigned keysym = 0xFF00; keysym <= 0xFFFF; ++keysym) {
    const KeyInfo key = KeyFromKeysym(keysym);
    if (!key.vk) continue;
    const KeyInfo back = KeyFromKeysym(KeysymFromKey(key.vk, key.extended));
    EXPECT_EQ(back.vk, key.vk) << "keysym 0x" << std::hex << keysym;
    EXPECT_EQ(back.extended, key.extended) << "keysym 0x" << std::hex << keysym;
  }
}

// The backend leaves a key's character to the core's TranslateMessage where that gives the
// same character and sends the input method's text itself elsewhere; if the two disagreed,
// typed characters would come twice or not at all.
TEST(KeyMap, TranslatedCharIsWhatTheCoreMakesOfEveryKey) {
  auto previous = win::GetWindowBackend();
  win::SetWindowBackend(nullptr);
  std::vector<win::UINT> chars;
  win::HWND h = win::CreateWindowEx(0, "KeyProbe", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                    [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                      if (m == win::WM_CHAR) chars.push_back(static_cast<win::UINT>(w));
                                      return win::DefWindowProc(hw, m, w, l);
                                    });
  ASSERT_NE(h, nullptr);
  win::SetFocus(h);
  for (int mods = 0; mods < 4; ++mods) {
    const bool shift = mods & 1, ctrl = mods & 2;
    for (win::UINT vk = 1; vk < 256; ++vk) {
      if (vk == win::VK_SHIFT || vk == win::VK_CONTROL || vk == win::VK_MENU || (vk >= 0xA0 && vk <= 0xA5)) continue;
      if (shift) win::SendKeyInput(win::WM_KEYDOWN, win::VK_SHIFT);
      if (ctrl) win::SendKeyInput(win::WM_KEYDOWN, win::VK_CONTROL);
      win::SendKeyInput(win::WM_KEYDOWN, vk);
      win::SendKeyInput(win::WM_KEYUP, vk);
      if (ctrl) win::SendKeyInput(win::WM_KEYUP, win::VK_CONTROL);
      if (shift) win::SendKeyInput(win::WM_KEYUP, win::VK_SHIFT);
      chars.clear();
      win::PumpPendingMessages();
      const win::UINT core = chars.empty() ? 0 : chars.front();
      EXPECT_LE(chars.size(), 1u);
      EXPECT_EQ(TranslatedChar(vk, shift, ctrl), core) << "vk 0x" << std::hex << vk << " shift " << shift << " ctrl " << ctrl;
    }
  }
  win::DestroyWindow(h);
  win::SetWindowBackend(previous);
}

}  // namespace
}  // namespace gtk
