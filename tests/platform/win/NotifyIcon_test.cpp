/*
 * Takes notification icons through adding, changing and removing, and compares each answer with
 * the list from GetNotifyIcons. The list outlasts a single call, so each test removes its icon or
 * destroys the owner window before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/NotifyIcon.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

HWND MakeOwner() { return CreateWindowEx(0, "TrayOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr); }

TEST(NotifyIcon, AddModifyDeleteFollowTheIconsExistence) {
  HWND h = MakeOwner();
  NOTIFYICONDATA d;
  d.hWnd = h;
  d.uID = 100;
  d.uFlags = NIF_MESSAGE | NIF_TIP;
  d.uCallbackMessage = 2135;
  d.szTip = "Dravik";
  struct Step {
    DWORD message;
    BOOL ok;
    size_t iconsAfter;
  } steps[] = {
      {NIM_MODIFY, FALSE, 0}, {NIM_DELETE, FALSE, 0}, {NIM_ADD, TRUE, 1},
      {NIM_ADD, FALSE, 1},    {NIM_MODIFY, TRUE, 1},  {NIM_DELETE, TRUE, 0},
  };
  // Each row builds on the state left by the one before: without an icon only adding works, and
  // with one a second add fails.
  for (const Step& s : steps) {
    EXPECT_EQ(Shell_NotifyIcon(s.message, d), s.ok) << "message " << s.message;
    EXPECT_EQ(GetNotifyIcons().size(), s.iconsAfter) << "message " << s.message;
  }
  DestroyWindow(h);
}

TEST(NotifyIcon, ModifyKeepsWhatItDoesNotSetAndTheTipIsCutOnACharacter) {
  HWND h = MakeOwner();
  NOTIFYICONDATA d;
  d.hWnd = h;
  d.uID = 1;
  d.uFlags = NIF_MESSAGE | NIF_TIP;
  d.uCallbackMessage = 2135;
  d.szTip = "old";
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, d));
  NOTIFYICONDATA m;
  m.hWnd = h;
  m.uID = 1;
  // Only the tip is flagged as set, so the callback number in this structure must be ignored.
  m.uFlags = NIF_TIP;
  std::string tip;
  for (int i = 0; i < 130; ++i) tip += "\xE8\xA1\x8C";  // 130 three-byte characters
  m.szTip = tip;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, m));
  auto icons = GetNotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].uCallbackMessage, 2135u) << "a change of the tip only lost the callback";
  // The limit is 127 characters, here 381 bytes. Cutting at 127 bytes would split the 43rd
  // character, since 42 * 3 is 126.
  EXPECT_EQ(icons[0].szTip, tip.substr(0, 127 * 3));
  DestroyWindow(h);
  EXPECT_TRUE(GetNotifyIcons().empty()) << "the icon outlived its window";
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, d)) << "an icon for a window that is gone";
}

}  // namespace
