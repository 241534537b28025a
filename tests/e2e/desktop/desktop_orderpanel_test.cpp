// The order panel on a real display: the line that tells an order's result comes and goes with
// each order, and "Place order" stays where the trader aims at it. The line above the button used
// to push it down by a line as it came, so the next click landed on the line (or, as it went
// again, on the entries under the button) and three clicks placed one order.
#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

class DesktopOrderPanel : public DesktopRoadEnv {
 protected:
  size_t PositionCount() {
    size_t n = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { n = book.Positions().size(); });
    return n;
  }
  // Pixels of the dark theme's success colour, in which an executed order's line is told. Read
  // in the line's own room only: the banner under it has a tile of that very colour.
  static int SuccessPixels(const ScreenPicture& pic, const kit::CRect& rc) {
    int n = 0;
    for (int y = std::max(0, int(rc.top)); y < rc.bottom && y < pic.height; ++y)
      for (int x = std::max(0, int(rc.left)); x < rc.right && x < pic.width; ++x) n += pic.At(x, y) == 0x22AB94;
    return n;
  }
};

// The button's filled face around a point just inside its laid-out left edge, at its middle: as
// far up, down, left and right as the fill there goes.
kit::CRect Drawn(const ScreenPicture& pic, const kit::CRect& laidOut) {
  const int x = laidOut.left + 4, y = (laidOut.top + laidOut.bottom) / 2;
  if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return {};
  const uint32_t fill = pic.At(x, y);
  int top = y, bottom = y, left = x, right = x;
  while (top > 0 && pic.At(x, top - 1) == fill) --top;
  while (bottom + 1 < pic.height && pic.At(x, bottom + 1) == fill) ++bottom;
  while (left > 0 && pic.At(left - 1, top + 2) == fill) --left;
  while (right + 1 < pic.width && pic.At(right + 1, top + 2) == fill) ++right;
  return kit::CRect(left, top, right + 1, bottom + 1);
}

TEST_F(DesktopOrderPanel, PlaceOrderStaysUnderThePointerWhileTheResultLineComesAndGoes) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  ASSERT_NE(main.id, 0u);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(OrderPanelPriced(main)) << "the order panel shows no price";

  auto panel = [&](const char* name) { return PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", name); };
  const kit::CRect button = panel("btn_submit"), room = panel("wnd_order_notice");
  ASSERT_FALSE(button.IsRectEmpty() || room.IsRectEmpty());
  XDoTool("mousemove 0 0");
  const ScreenPicture first = Capture(main, "before-the-first-order");
  ASSERT_EQ(SuccessPixels(first, room), 0) << "a result line before any order";
  // Where the button is drawn, read from the picture: the laid-out place the case clicks is
  // worked out apart from the panel and may be a few pixels off it.
  const kit::CRect drawn = Drawn(first, button);
  ASSERT_GT(drawn.Height(), button.Height() / 2) << "no button where Place order is laid out";
  // "Place order" ready where it was: its face as before the first order, pixel for pixel. Busy,
  // it reads "Sending…"; moved, other pixels stand there.
  auto ready = [&](const ScreenPicture& pic) {
    return pic.width > 0 && pic.Differing(first, drawn.left, drawn.top, drawn.right, drawn.bottom) == 0;
  };

  // Each click hides the last order's line, and the order's end shows it again. Each order's
  // reply is held until the case has seen the order under way, so that no click can come before
  // the program has told the last order's end.
  for (size_t order = 1; order <= 3; ++order) {
    broker::Misbehaviour held;
    held.holdUntilReleased = true;
    held.delayAfterCall = true;
    held.delayPath = "/api/trade/positions/create/V2";
    broker_->SetMisbehaviour(held);
    ASSERT_TRUE(ClickIn(main, button));
    ASSERT_TRUE(WaitFor([&] { return PositionCount() == order; }, WaitLimit()))
        << "click " << order << " on Place order placed no order: it landed beside the button";
    XDoTool("mousemove 0 0");
    EXPECT_TRUE(WaitFor([&] {
      const ScreenPicture pic = Capture(main);
      return SuccessPixels(pic, room) == 0 && !ready(pic);
    }, WaitLimit())) << "order " << order << " is under way, and the panel shows the last one's line or a ready button";
    broker_->SetMisbehaviour({});
    broker_->ReleaseHeldReplies();

    ASSERT_TRUE(WaitFor([&] { return SuccessPixels(Capture(main), room) > 10; }, WaitLimit()))
        << "order " << order << " told no result";
    // The button's hover edge may still be painted a moment after the pointer left it; it is
    // read again until that has passed. A button moved by the line never comes back.
    kit::CRect told;
    const bool inPlace = WaitFor([&] {
      const ScreenPicture pic = Capture(main);
      told = Drawn(pic, button);
      return SuccessPixels(pic, room) > 10 && ready(pic);
    }, WaitLimit());
    if (!inPlace) Capture(main, "order-" + std::to_string(order) + "-told");
    ASSERT_TRUE(inPlace) << "with the result line shown, Place order is not ready where it was: drawn at (" << told.left
                         << "," << told.top << ")-(" << told.right << "," << told.bottom << "), before at (" << drawn.left
                         << "," << drawn.top << ")-(" << drawn.right << "," << drawn.bottom << ")";
  }
  EXPECT_EQ(PositionCount(), 3u) << "three clicks, three orders";
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
