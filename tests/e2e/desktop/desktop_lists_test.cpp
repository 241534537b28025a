// Lists and drop-down lists of the real program on a real display: what the trader reads in them
// after their neighbours changed their size, and how a drop-down opens.
#include <gdk/gdk.h>

#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

class DesktopLists : public DesktopRoadEnv {
 protected:
  void TearDown() override {
    DesktopRoadEnv::TearDown();
    if (dock_) gdk_window_destroy(dock_);
    dock_ = nullptr;
  }

  // A desktop whose work area is width x height at the screen's top left, as a 1440x840 screen
  // is: a dock window reserves the rest of the test's larger screen, as a panel does, and the
  // window manager started then says so on the root window. The program sizes its main window by
  // the work area it finds at start. (Shown before the window manager runs, the dock is mapped at
  // once and the window manager takes it at its start; one shown after it stayed unmapped.)
  bool UseWorkArea(int width, int height) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkWindowAttr attr{};
    attr.window_type = GDK_WINDOW_TOPLEVEL;
    attr.wclass = GDK_INPUT_OUTPUT;
    attr.x = width;
    attr.y = 0;
    attr.width = gdk_window_get_width(root) - width;
    attr.height = gdk_window_get_height(root);
    attr.type_hint = GDK_WINDOW_TYPE_HINT_DOCK;
    dock_ = gdk_window_new(root, &attr, GDK_WA_X | GDK_WA_Y | GDK_WA_TYPE_HINT);
    if (!dock_) return false;
    gdk_window_show(dock_);
    // Left, right, top, bottom: X gives a 32-bit property's items as longs.
    const long strut[4] = {0, attr.width, 0, gdk_window_get_height(root) - height};
    gdk_property_change(dock_, gdk_atom_intern_static_string("_NET_WM_STRUT"), gdk_atom_intern_static_string("CARDINAL"),
                        32, GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(strut), 4);
    gdk_display_flush(gdk_display_get_default());
    StartWindowManager();
    if (HasFatalFailure()) return false;
    // Its first four items: x, y, width and height of the current desktop's area (the length is
    // asked in bytes of 32-bit items; they come as longs).
    return WaitFor([&] {
      GdkAtom type;
      gint format = 0, length = 0;
      guchar* data = nullptr;
      bool narrowed = false;
      if (gdk_property_get(root, gdk_atom_intern_static_string("_NET_WORKAREA"), gdk_atom_intern_static_string("CARDINAL"),
                           0, 4 * 4, FALSE, &type, &format, &length, &data) &&
          format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
        const long* area = reinterpret_cast<const long*>(data);
        narrowed = area[2] == width && area[3] == height;
      }
      g_free(data);
      return narrowed;
    }, WaitLimit());
  }

  // A pop-up the program shows at (x, y) of the window that was not among `before`; 0 when none.
  static unsigned long PopupAt(const XWindow& w, int x, int y, const std::vector<unsigned long>& before) {
    for (unsigned long id : ShownPopups()) {
      if (std::find(before.begin(), before.end(), id) != before.end()) continue;
      const XWindow p = Geometry(id);
      if (w.x + x >= p.x && w.x + x < p.x + p.width && w.y + y >= p.y && w.y + y < p.y + p.height) return id;
    }
    return 0;
  }

  // What the quick-trade product list shows at `list` (its place in the main window): whether
  // each whole row and the header have their price column drawn, and whether a horizontal bar
  // runs along the list's foot. The bar's thumb has the colour of the vertical bar's, which a
  // list of eight rows shows on the real account; `thumb` is that colour.
  struct ProductList {
    int rowsWithoutPrice = 0;
    bool headingDrawn = false;
    int thumbAtFoot = 0;  // pixels of the thumb's colour along the list's foot
  };
  static ProductList ReadProductList(const ScreenPicture& pic, const kit::CRect& list, uint32_t thumb) {
    constexpr int kHeader = 26, kRow = 64, kBar = 10, kPriceColumn = 110;
    ProductList seen;
    // The price column ends at the rows' right edge, left of the vertical bar.
    const int right = list.right - kBar, left = right - kPriceColumn;
    seen.headingDrawn = Inked(pic, kit::CRect(left, list.top + 4, right, list.top + kHeader - 4)) > 20;
    for (int top = list.top + kHeader; top + kRow <= list.bottom - kBar; top += kRow) {
      // The price on the row's first line, its change on the second.
      const bool price = Inked(pic, kit::CRect(left, top + 10, right, top + 32)) > 20;
      const bool change = Inked(pic, kit::CRect(left, top + 34, right, top + 52)) > 10;
      seen.rowsWithoutPrice += !(price && change);
    }
    for (int x = list.left; x < right; ++x) seen.thumbAtFoot += pic.At(x, list.bottom - kBar / 2) == thumb;
    return seen;
  }

  GdkWindow* dock_ = nullptr;
};

// On a 1440x840 screen the main window opens at its own 1280x800. The real account's panel is
// taller than the demo account's: switched from the demo account, the product list is shorter
// and gets a vertical bar. Its columns give the bar their room: every price and change stays
// whole beside it, with no horizontal bar. The columns had been as wide as the whole list: a
// horizontal bar came, and the price column, cut by the list's edge, showed nothing, its heading
// neither, until the bar was dragged.
TEST_F(DesktopLists, QuickTradeProductsKeepTheirPricesWhenTheRealAccountsPanelShortensTheList) {
  ASSERT_TRUE(UseWorkArea(1440, 840)) << "the window manager did not narrow the work area to the dock's strut";
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_EQ(main.width, 1280) << "the main window did not open at its own size on a 1440x840 desktop";
  ASSERT_EQ(main.height, 800);
  const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                    "Demo account", 300, WaitLimit());
  ASSERT_NE(intro.id, 0u) << "no introduction of the demo account, or it was never drawn";
  ASSERT_NE(TryDemoAccount(intro).id, 0u) << "no order panel over the chart";

  const kit::CRect page = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
  kit::CRect demoList = ElementRect("LAYOUT:XML_QUICK_TRADE", "lv_quick_trade", page.Width(), page.Height(),
                                    {"wnd_demo"}, {"wnd_balance", "wnd_margin"});
  kit::CRect realList = ElementRect("LAYOUT:XML_QUICK_TRADE", "lv_quick_trade", page.Width(), page.Height());
  kit::CRect box = ElementRect("LAYOUT:XML_QUICK_TRADE", "cb_acct", page.Width(), page.Height());
  ASSERT_FALSE(page.IsRectEmpty() || demoList.IsRectEmpty() || realList.IsRectEmpty() || box.IsRectEmpty());
  for (kit::CRect* rc : {&demoList, &realList, &box}) rc->OffsetRect(page.left, page.top);
  ASSERT_GT(realList.top, demoList.top) << "the walk no longer has the real account's panel taller";
  ASSERT_LT(realList.Height() - 26, 8 * 64) << "the walk no longer has eight rows outgrow the real account's list";

  // On the demo account all eight rows fit, and every price shows (the thumb's colour is not
  // known yet: any colour that is not drawn at the foot will do).
  ASSERT_TRUE(Painted(main));
  const bool demoShown = WaitFor([&] { return ReadProductList(Capture(main), demoList, 0x1000000).rowsWithoutPrice == 0; }, WaitLimit());
  const ScreenPicture demo = Capture(main, "demo-account");
  ASSERT_TRUE(demoShown) << "the demo account's product list shows rows without a price";

  // The real account, from the account box's list (its first row).
  const std::vector<unsigned long> before = ShownPopups();
  ASSERT_TRUE(ClickIn(main, box));
  const int rowX = box.left + 60, rowY = box.bottom + 1 + 24;
  ASSERT_TRUE(WaitFor([&] { return PopupAt(main, rowX, rowY, before) != 0; }, WaitLimit())) << "the account box opened no list";
  Capture(main, "account-list");
  ASSERT_TRUE(ClickAt(main, rowX, rowY));
  ASSERT_TRUE(WaitFor([&] { return Capture(main).Differing(demo, box.left, box.top, box.right, box.bottom) > 50; }, WaitLimit()))
      << "the account box still names the demo account";

  // The vertical bar's thumb stands at the top of its track, beside the header.
  ProductList seen;
  uint32_t thumb = 0;
  const bool whole = WaitFor([&] {
    const ScreenPicture now = Capture(main);
    thumb = now.At(realList.right - 5, realList.top + 13);
    seen = ReadProductList(now, realList, thumb);
    return seen.headingDrawn && seen.rowsWithoutPrice == 0 && seen.thumbAtFoot < realList.Width() / 4;
  }, WaitLimit());
  Capture(main, "real-account");
  EXPECT_TRUE(whole) << "on the real account: price heading " << (seen.headingDrawn ? "drawn" : "missing") << ", "
                     << seen.rowsWithoutPrice << " whole rows without their price and change, " << seen.thumbAtFoot
                     << " px of a horizontal bar's thumb along the list's foot";
  EXPECT_NE(thumb, ReadScreen(main).At(realList.right - 15, realList.top + 13))
      << "no vertical bar beside the list's header: the walk no longer shortens the list past its rows";
}

// The main chart's period box opens its list with its eight periods whole, the chosen one among
// them: cut at a row's middle, the list opened scrolled by part of a row with "M1" halved under
// the box and a scroll bar beside seven entries.
TEST_F(DesktopLists, TheChartsPeriodListOpensWithEveryPeriodWhole) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ChartShowsBars(main)) << "the main chart shows no bars";
  const kit::CRect box = ElementRect("LAYOUT:XML_MAIN_WND", "cb_period", main.width, main.height);
  ASSERT_FALSE(box.IsRectEmpty());
  const std::vector<unsigned long> before = ShownPopups();
  ASSERT_TRUE(ClickIn(main, box));
  unsigned long list = 0;
  ASSERT_TRUE(WaitFor([&] { return (list = PopupAt(main, box.left + 10, box.bottom + 10, before)) != 0; }, WaitLimit()))
      << "the period box opened no list";
  const XWindow drop = Geometry(list);
  constexpr int kPeriods = 8, kRow = 40;
  EXPECT_EQ(drop.height, kPeriods * kRow + 2) << "the list does not hold its eight periods whole inside its border";
  EXPECT_EQ(drop.y, main.y + box.bottom) << "the list does not open under the box";
  // Drawn: each period's row has its name, "M1" first, right under the box.
  ASSERT_TRUE(WaitFor([&] {
    const ScreenPicture now = ReadScreen(drop);
    for (int row = 0; row < kPeriods; ++row)
      if (1 + (row + 1) * kRow > now.height ||
          Inked(now, kit::CRect(1, 1 + row * kRow + 8, drop.width / 2, 1 + row * kRow + kRow - 8)) < 10)
        return false;
    return true;
  }, WaitLimit())) << "a period's row of the list is empty";
  Capture(drop, "period-list");
}

}  // namespace
}  // namespace e2e
