/*
 * Checks a notification icon from its adding to the end of its owner window, with no tray host
 * taking part. The test adds the icon through the Windows-style call, then reads the tip and
 * pixels back from the real GTK status icon. Clicks are made-up GDK events emitted straight on
 * that icon, and the owner's window procedure collects what arrives as callback messages. Last
 * come a change of the tip alone and the window's destruction, which must take the icon with it.
 */
#include <vector>

#include "DisplayTestEnv.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/NotifyIcon.h"

#include <gtk/gtk.h>

namespace gtk::test {
namespace {

constexpr win::UINT kTrayMessage = 2135;

// What the tray host does when the icon is clicked.
void TrayButton(void* icon, GdkEventType type, guint button, guint32 time) {
  // The root coordinates set below are the ones the test later expects from GetCursorPos, so the
  // two places must change together.
  GdkEvent* e = gdk_event_new(type);
  e->button.button = button;
  e->button.time = time;
  e->button.x_root = 700;
  e->button.y_root = 500;
  gboolean handled = FALSE;
  // GDK has no separate signal for a double click: GDK_2BUTTON_PRESS goes out as a
  // button-press-event too, and only the event's type tells them apart.
  g_signal_emit_by_name(icon, type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event", e, &handled);
  gdk_event_free(e);
}

TEST_F(DisplayTest, TrayIconShowsItsTipAndSendsClicksAsTheCallbackMessage) {
  std::vector<win::LPARAM> calls;
  win::HWND h = win::CreateWindowEx(0, "TrayOwner", "", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                    [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                      if (m == kTrayMessage && w == 100) calls.push_back(l);
                                      return win::DefWindowProc(hw, m, w, l);
                                    });
  win::NOTIFYICONDATA d;
  d.hWnd = h;
  d.uID = 100;
  d.uFlags = win::NIF_MESSAGE | win::NIF_ICON | win::NIF_TIP;
  d.uCallbackMessage = kTrayMessage;
  d.iconWidth = d.iconHeight = 16;
  // One value for each of the 16 x 16 = 256 pixels.
  d.iconPixels.assign(256, 0xFF2060C0u);
  d.szTip = "Dravik - connected";
  ASSERT_TRUE(win::Shell_NotifyIcon(win::NIM_ADD, d));
  void* icon = backend->NativeTrayIcon(h, 100);
  ASSERT_NE(icon, nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gchar* tip = gtk_status_icon_get_tooltip_text(GTK_STATUS_ICON(icon));
  EXPECT_STREQ(tip, "Dravik - connected");
  g_free(tip);
  GdkPixbuf* pb = gtk_status_icon_get_pixbuf(GTK_STATUS_ICON(icon));
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pb), 16);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  // A pixbuf keeps its bytes as red, green, blue, so 0xFF2060C0 must read 0x20 first and 0xC0
  // third; swapped channels would turn the two round.
  EXPECT_EQ(px[0], 0x20);
  EXPECT_EQ(px[2], 0xC0);
  G_GNUC_END_IGNORE_DEPRECATIONS

  // Right click (the menu), then a double click: down, up, double, up.
  TrayButton(icon, GDK_BUTTON_PRESS, 3, 1000);
  TrayButton(icon, GDK_BUTTON_RELEASE, 3, 1050);
  TrayButton(icon, GDK_BUTTON_PRESS, 1, 5000);
  TrayButton(icon, GDK_BUTTON_RELEASE, 1, 5050);
  TrayButton(icon, GDK_BUTTON_PRESS, 1, 5150);
  // GDK reports the second press twice, plain and then double, with one time. The seven events
  // must therefore give six messages, with WM_LBUTTONDBLCLK standing alone for this pair.
  TrayButton(icon, GDK_2BUTTON_PRESS, 1, 5150);
  TrayButton(icon, GDK_BUTTON_RELEASE, 1, 5200);
  win::PumpPendingMessages();
  const std::vector<win::LPARAM> expected{win::WM_RBUTTONDOWN, win::WM_RBUTTONUP,     win::WM_LBUTTONDOWN,
                                          win::WM_LBUTTONUP,   win::WM_LBUTTONDBLCLK, win::WM_LBUTTONUP};
  EXPECT_EQ(calls, expected);
  win::POINT cursor{};
  win::GetCursorPos(&cursor);
  EXPECT_EQ(cursor, (win::POINT{700, 500})) << "a menu opened at the cursor would open elsewhere";

  // Only the tip is flagged now, while hWnd and uID still say which icon is meant.
  d.uFlags = win::NIF_TIP;
  d.szTip = "Dravik - offline";
  ASSERT_TRUE(win::Shell_NotifyIcon(win::NIM_MODIFY, d));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  tip = gtk_status_icon_get_tooltip_text(GTK_STATUS_ICON(backend->NativeTrayIcon(h, 100)));
  EXPECT_STREQ(tip, "Dravik - offline");
  g_free(tip);
  G_GNUC_END_IGNORE_DEPRECATIONS

  win::DestroyWindow(h);
  EXPECT_EQ(backend->NativeTrayIcon(h, 100), nullptr) << "the icon stayed after its window";
}

}  // namespace
}  // namespace gtk::test
