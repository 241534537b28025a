// The pointer on a real desktop: over a link the hand stays while the pointer moves on it, move
// after move, as the X server shows it; resting on a control with a tip shows the tip under the
// pointer, its text drawn in it, and the keys typed meanwhile go on to the window beneath.
#include <map>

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

  // The pixels that stand out of the rectangle's commonest colour, cut to their bounding box.
  struct Ink {
    int left = 0, top = 0, width = 0, height = 0;
    uint32_t ground = 0, darkest = 0;
  };
  static int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
  }
  static Ink InkOf(const std::function<uint32_t(int, int)>& at, const kit::CRect& rc) {
    Ink ink;
    std::map<uint32_t, int> counts;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) ++counts[at(x, y)];
    if (counts.empty()) return ink;
    ink.ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int left = rc.right, top = rc.bottom, right = -1, bottom = -1, far = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        const int d = Distance(at(x, y), ink.ground);
        if (d <= 40) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        if (d > far) far = d, ink.darkest = at(x, y);
      }
    if (right < 0) return ink;
    ink.left = left, ink.top = top, ink.width = right - left + 1, ink.height = bottom - top + 1;
    return ink;
  }
  // Whether the tip's picture shows `text`: inside its padding (10 by 6), the text's glyphs as the
  // kit draws them in the tip's font and in the colours found there.
  bool TipReads(const ScreenPicture& tip, const std::wstring& text) {
    if (tip.width <= 20 || tip.height <= 12) return false;
    const Ink seen = InkOf([&](int x, int y) { return tip.At(x, y); }, kit::CRect(10, 6, tip.width - 10, tip.height - 6));
    if (seen.width == 0) return false;
    auto hex = [](uint32_t c) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
      return std::string(buf);
    };
    const int width = tip.width + 40, height = tip.height + 20;
    kit::SHostDialog host("<SOUI size=\"" + std::to_string(width) + "," + std::to_string(height) + "\"><root colorBkgnd=\"" +
                          hex(seen.ground) + "\"><text pos=\"8,4,-0,-0\" font=\"size:12\" colorText=\"" + hex(seen.darkest) +
                          "\">" + kit::WToUtf8(text) + "</text></root></SOUI>");
    if (!Kit().Open(host)) return false;
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, width, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    host.UpdateLayout();
    host.PaintAll();
    const gfx::Surface& s = host.GetBackBuffer()->Surface();
    auto drawnAt = [&](int x, int y) {
      const uint32_t c = s.GetPixel(x, y);  // 0x00BBGGRR
      return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    };
    const Ink drawn = InkOf(drawnAt, kit::CRect(0, 0, s.Width(), s.Height()));
    int differing = 0;
    if (drawn.width == seen.width && drawn.height == seen.height)
      for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x)
          differing += Distance(tip.At(seen.left + x, seen.top + y), drawnAt(drawn.left + x, drawn.top + y)) > 32;
    host.DestroyWindow();
    return drawn.width == seen.width && drawn.height == seen.height && differing * 100 <= seen.width * seen.height * 3;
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

// A tip of the main window's own and one of a pane in it (a window of its own inside the main
// window), each under a window manager that focuses a window shown to it.
TEST_F(DesktopPointer, RestingOnAControlShowsItsTipAndTheKeysGoOnToTheWindow) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(OrderPanelPriced(main)) << "the order panel shows no price";
  ASSERT_TRUE(WaitForFocus(main)) << "the main window never had the focus";
  const struct {
    const char* name;
    kit::CRect control;
    std::wstring tip;
  } cases[] = {
      {"the header's theme icon", ElementRect("LAYOUT:XML_MAIN_WND", "btn_skin", main.width, main.height), L"Theme"},
      {"the order panel's free margin", PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "rd_all_margin"),
       L"Free margin $10000.00"},
  };
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.control.IsRectEmpty());
    // The chart takes the keys, as after a look at it.
    ASSERT_TRUE(ClickIn(main, chart));
    const XWindow tip = RestForTip(main, c.control);
    ASSERT_NE(tip.id, 0u) << "no tip under the pointer";
    ScreenPicture shown;
    EXPECT_TRUE(WaitFor([&] { return TipReads(shown = ReadScreen(tip), c.tip); }, WaitLimit()))
        << "the tip does not read \"" << kit::WToUtf8(c.tip) << "\"";
    SavePicture(shown, "tip");
    // A task bar lists the window manager's windows but those that ask to be left out: a tip
    // listed there came and went in it with every tip shown.
    std::string clients = Output("xprop -root _NET_CLIENT_LIST 2>/dev/null") + " ";
    std::replace_if(clients.begin(), clients.end(), [](char ch) { return ch == ',' || ch == '\n'; }, ' ');
    const std::string state = Output("xprop -id " + std::to_string(tip.id) + " _NET_WM_STATE 2>/dev/null");
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", tip.id);
    const bool listed = clients.find(" " + std::string(id) + " ") != std::string::npos;
    EXPECT_FALSE(listed && state.find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos)
        << "the tip is a window of the task bar's";
    // Typing meanwhile goes on to the chart, which searches for the letters: a tip that took the
    // focus took the keys.
    ASSERT_TRUE(Type("g"));
    EXPECT_NE(WaitForWindow("Search", 100, WaitLimit()).id, 0u) << "the keys typed while the tip showed were lost";
    ASSERT_TRUE(XDoTool("key Escape"));
    EXPECT_TRUE(WaitFor([] { return FindWindow("Search").id == 0; }, WaitLimit())) << "the search stayed";
    // Off the control, the tip goes.
    ASSERT_TRUE(XDoTool("mousemove " + std::to_string(main.x + main.width / 2) + " " + std::to_string(main.y + main.height - 60)));
    EXPECT_TRUE(WaitFor([&] { return !PopupShown(tip.id); }, WaitLimit())) << "the tip stayed after the pointer left";
  }
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
