// The wallet on a real display: opened from the order panel and from the header, its vouchers
// drawn on the screen.
#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

// How many pixels inside the window's rectangle are near the colour (0xRRGGBB) and were not
// before: the screen as it stood before the window opened (`screen`) had the main window there,
// whose chart, banner and guide bubbles show the very amber and blue of the vouchers.
int PixelsNear(const ScreenPicture& pic, const XWindow& w, const kit::CRect& rc, uint32_t colour,
               const ScreenPicture& screen) {
  auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  auto near = [&](uint32_t p) {
    return std::abs(channel(p, 16) - channel(colour, 16)) < 24 && std::abs(channel(p, 8) - channel(colour, 8)) < 24 &&
           std::abs(channel(p, 0) - channel(colour, 0)) < 24;
  };
  int n = 0;
  for (int y = std::max<int>(0, rc.top); y < std::min<int>(rc.bottom, pic.height); ++y)
    for (int x = std::max<int>(0, rc.left); x < std::min<int>(rc.right, pic.width); ++x) {
      const int sx = w.x + x, sy = w.y + y;
      const bool there = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
      n += near(pic.At(x, y)) && (!there || pic.At(x, y) != screen.At(sx, sy));
    }
  return n;
}

class DesktopWallet : public DesktopRoadEnv {
 protected:
  // The whole screen, read before any wallet opened: once one closed, what stood under it may
  // show on until the main window paints there again, and a screen read then holds the vouchers.
  static ScreenPicture ScreenWithoutWallet() {
    GdkWindow* root = gdk_get_default_root_window();
    return ReadScreen(XWindow{0, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)});
  }

  // Opens the wallet by the click and waits for its credit vouchers' cards: amber amounts and
  // blue "Use" buttons over the list, drawn by the wallet itself once it is painted.
  bool SeesTheVouchers(const std::function<bool()>& click, const std::string& step, const ScreenPicture& screen) {
    const XWindow wallet = OpenByClick(click, "My wallet", 600, WaitLimit());
    EXPECT_NE(wallet.id, 0u) << step << ": no wallet on the display, or it was never drawn";
    if (wallet.id == 0) return false;
    const kit::CRect list = ElementRect("LAYOUT:XML_MYWALLET_WND", "lv_ex", wallet.width, wallet.height);
    EXPECT_FALSE(list.IsRectEmpty());
    const bool seen = WaitFor([&] {
      const ScreenPicture pic = Capture(wallet);
      return PixelsNear(pic, wallet, list, 0xF7A600, screen) > 150 && PixelsNear(pic, wallet, list, 0x2962FF, screen) > 1000;
    }, WaitLimit());
    Capture(wallet, step);
    EXPECT_TRUE(seen) << step << ": the vouchers are not on the screen";
    const ScreenPicture shown = ReadScreen(wallet);
    EXPECT_TRUE(ClickElement(wallet, "LAYOUT:XML_MYWALLET_WND", "wnd_close"));
    EXPECT_TRUE(WaitFor([&] { return FindWindow("My wallet").id == 0; }, WaitLimit())) << step << ": the wallet stayed";
    // Gone, it may still show where it stood until the main window paints there again: a wallet
    // opened next at the same place would then be taken for the old one's picture, never drawn.
    EXPECT_TRUE(WaitFor([&] {
      const ScreenPicture now = ReadScreen(wallet);
      if (now.width != shown.width || now.height != shown.height) return false;
      int changed = 0;
      for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) changed += now.At(x, y) != shown.At(x, y);
      return changed > now.width * now.height / 4;
    }, WaitLimit())) << step << ": the main window never painted where the wallet stood";
    return seen;
  }
};

TEST_F(DesktopWallet, OpensTheWalletFromTheOrderPanelAndFromTheHeader) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));

  // "My wallet" below the order button (the banner above it is shown for a signed-in trader).
  const kit::CRect entry = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "my_wallet", {"wnd_benefit"});
  ASSERT_FALSE(entry.IsRectEmpty());
  Capture(main, "signed-in");
  const ScreenPicture screen = ScreenWithoutWallet();
  SeesTheVouchers([&] { return ClickIn(main, entry); }, "wallet-from-order-panel", screen);
  SeesTheVouchers([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_wallet"); }, "wallet-from-header", screen);

  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
