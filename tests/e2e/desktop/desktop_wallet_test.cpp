// The wallet on a real display: opened from the order panel and from the header, its vouchers
// drawn on the screen.
#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

// How many pixels inside the rectangle are near the colour (0xRRGGBB).
int PixelsNear(const ScreenPicture& pic, const kit::CRect& rc, uint32_t colour) {
  auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  int n = 0;
  for (int y = std::max<int>(0, rc.top); y < std::min<int>(rc.bottom, pic.height); ++y)
    for (int x = std::max<int>(0, rc.left); x < std::min<int>(rc.right, pic.width); ++x) {
      const uint32_t p = pic.At(x, y);
      n += std::abs(channel(p, 16) - channel(colour, 16)) < 24 && std::abs(channel(p, 8) - channel(colour, 8)) < 24 &&
           std::abs(channel(p, 0) - channel(colour, 0)) < 24;
    }
  return n;
}

class DesktopWallet : public DesktopRoadEnv {
 protected:
  // Waits for the wallet and for its credit vouchers' cards: amber amounts and blue "Use"
  // buttons over the list.
  bool SeesTheVouchers(const std::string& step) {
    XWindow wallet = WaitForWindow("My wallet", 600, WaitLimit());
    EXPECT_NE(wallet.id, 0u) << step << ": no wallet on the display";
    if (wallet.id == 0) return false;
    const kit::CRect list = ElementRect("LAYOUT:XML_MYWALLET_WND", "lv_ex", wallet.width, wallet.height);
    EXPECT_FALSE(list.IsRectEmpty());
    const bool seen = WaitFor([&] {
      const ScreenPicture pic = Capture(wallet);
      return PixelsNear(pic, list, 0xF7A600) > 150 && PixelsNear(pic, list, 0x2962FF) > 1000;
    }, WaitLimit());
    Capture(wallet, step);
    EXPECT_TRUE(seen) << step << ": the vouchers are not on the screen";
    EXPECT_TRUE(ClickElement(wallet, "LAYOUT:XML_MYWALLET_WND", "wnd_close"));
    EXPECT_TRUE(WaitFor([&] { return FindWindow("My wallet").id == 0; }, WaitLimit())) << step << ": the wallet stayed";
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
  ASSERT_TRUE(ClickIn(main, entry));
  SeesTheVouchers("wallet-from-order-panel");

  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_wallet"));
  SeesTheVouchers("wallet-from-header");

  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
