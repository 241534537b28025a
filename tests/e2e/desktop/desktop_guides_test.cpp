// The new-user guide's bubbles on a real desktop: one at a time, and only over the window they
// explain while that window is in front: the wallet opened over the main window hides the main
// window's bubble, and closing the wallet brings it back.
#include "DesktopRoadEnv.h"
#include "tests/e2e/desktop/XWindows.h"

namespace e2e {
namespace {

class DesktopGuides : public DesktopRoadEnv {
 protected:
  // The guide bubbles shown now.
  static std::vector<XWindow> Bubbles() {
    std::vector<XWindow> shown;
    for (unsigned long id : ShownWindowsTitled("guild")) {
      const XWindow w = Geometry(id);
      if (w.width > 0) shown.push_back(w);
    }
    return shown;
  }
  static bool Overlap(const XWindow& a, const XWindow& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
};

TEST_F(DesktopGuides, ABubbleShowsAloneAndOnlyWhileItsWindowIsInFront) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));

  // A trader with funds who has not ordered yet is shown where to order, and by that one bubble.
  ASSERT_TRUE(WaitFor([] { return !Bubbles().empty(); }, 30s)) << "no guide bubble after the sign-in";
  Capture(main, "first-order-guide");
  size_t most = 0;
  WaitFor([&] {
    most = std::max(most, Bubbles().size());
    return false;
  }, 3s, 100ms);
  EXPECT_EQ(most, 1u) << "bubbles at once";

  // The wallet opens over the main window: the main window's bubble does not stand over it.
  const kit::CRect entry = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "my_wallet", {"wnd_benefit"});
  ASSERT_FALSE(entry.IsRectEmpty());
  const XWindow wallet = OpenByClick([&] { return ClickIn(main, entry); }, "My wallet", 600, 20s);
  ASSERT_NE(wallet.id, 0u) << "no wallet on the display, or it was never drawn";
  auto overWallet = [&] {
    for (const XWindow& b : Bubbles())
      if (Overlap(b, wallet)) return true;
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return Bubbles().empty(); }, 5s)) << "a bubble of the main window stays over the wallet";
  EXPECT_FALSE(WaitFor(overWallet, 2s, 100ms)) << "a bubble comes back over the wallet";
  Capture(wallet, "wallet-in-front");

  // The wallet closed, the main window is in front again, and its step is where it was.
  ASSERT_TRUE(ClickElement(wallet, "LAYOUT:XML_MYWALLET_WND", "wnd_close"));
  ASSERT_TRUE(WaitFor([&] { return FindWindow("My wallet").id == 0; }, 10s)) << "the wallet stayed";
  EXPECT_TRUE(WaitFor([] { return Bubbles().size() == 1; }, 10s)) << "the step did not come back with its window";
  Capture(main, "guide-back");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
