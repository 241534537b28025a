// The pointer's shape on a real desktop: over a link the hand stays while the pointer moves on
// it, move after move, as the X server shows it.
#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

class DesktopPointer : public DesktopRoadEnv {
 protected:
  static bool MoveTo(const XWindow& w, int x, int y) {
    return XDoTool("mousemove " + std::to_string(w.x + x) + " " + std::to_string(w.y + y));
  }
  // Types a letter into the edit that has the keyboard and waits until the edit shows it: the
  // program has then taken every input sent before it, the pointer's moves too.
  bool Settled(const XWindow& w, const kit::CRect& edit, const char* letter) {
    const ScreenPicture before = Capture(w);
    if (!TypeText(letter)) return false;
    return WaitFor([&] {
      return Capture(w).Differing(before, edit.left, edit.top, edit.right, edit.bottom) > 0;
    }, WaitLimit());
  }
};

TEST_F(DesktopPointer, TheHandStaysOverALinkWhileThePointerMovesOnIt) {
  ASSERT_GT(Launch(), 0);
  const XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
  ASSERT_NE(login.id, 0u) << "a signed-out start shows no sign-in dialog";
  ASSERT_TRUE(Painted(login));
  const kit::CRect edit = ElementRect("LAYOUT:XML_LOGIN_WND", "et_account", login.width, login.height);
  const kit::CRect link = ElementRect("LAYOUT:XML_LOGIN_WND", "btn_get_pwd", login.width, login.height);
  ASSERT_FALSE(edit.IsRectEmpty());
  ASSERT_GT(link.Width(), 20);
  // The dialog's own ground, left of every control: the shape there is not the link's.
  ASSERT_TRUE(MoveTo(login, 4, login.height / 2));
  ASSERT_TRUE(Settled(login, edit, "a"));
  const unsigned long ground = ShownCursor();
  ASSERT_NE(ground, 0u) << "the X server tells no pointer shape";

  const int x = link.left + 6, y = (link.top + link.bottom) / 2;
  ASSERT_TRUE(MoveTo(login, x, y));
  ASSERT_TRUE(WaitFor([&] { return ShownCursor() != ground; }, WaitLimit())) << "no hand over the link";
  const unsigned long hand = ShownCursor();
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(MoveTo(login, x + step, y));
    ASSERT_TRUE(Settled(login, edit, step % 2 ? "b" : "c"));
    EXPECT_EQ(ShownCursor(), hand) << "the pointer lost the hand at move " << step << " over the link";
  }
  Capture(login, "over-the-link");
}

}  // namespace
}  // namespace e2e
