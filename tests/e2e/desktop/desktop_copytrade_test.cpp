// Copy trading on a real display, as a trader meets it: the built program against the stand-in,
// driven by X input. Every trader shows the face the stand-in drew for them; the trader's own
// order offers no copy; a copy of another trader's order is booked with that order's id, and
// "mine" (the orders the trader copied, and the positions copied from one) shows it, in both
// themes, the banner beside them too.
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopCopyTrade : public DesktopRoadEnv {
 protected:
  // Where the cards lie: the list's tile view in the main window, and a card's elements within
  // a card, from the same layouts the program loads (a card laid out alone at the tile's size).
  struct Cards {
    kit::CRect tiles;  // the tile view's rows, inside its padding
    int width = 0, height = 0, margin = 0;
    kit::CRect avatar, copy, mine;  // within a card
    kit::CRect Card(int index, int columns) const {
      const int x = tiles.left + (index % columns) * (width + margin), y = tiles.top + (index / columns) * (height + margin);
      return kit::CRect(x, y, x + width, y + height);
    }
    static kit::CRect At(const kit::CRect& card, const kit::CRect& part) {
      kit::CRect rc = part;
      rc.OffsetRect(card.left, card.top);
      return rc;
    }
  };
  Cards LayCards(const XWindow& main) {
    Cards c;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((std::string(DRAVIK_SOURCE_DIR) + "/theme/default/layout/copytrade/copy_list.xml").c_str()));
    const pugi::xml_node view = doc.select_node("//tileview[@name='tvCopyList']").node();
    c.width = view.attribute("itemWidth").as_int();
    c.height = view.attribute("itemHeight").as_int();
    c.margin = view.attribute("marginSize").as_int();
    int padLeft = 0, padTop = 0;
    std::sscanf(view.attribute("padding").as_string(), "%d,%d", &padLeft, &padTop);
    // The page fills the main window's page area; the list sits in the follow panel.
    const kit::CRect page = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
    kit::CRect list = LayoutRect(Kit(), "LAYOUT:WND_FOLLOW_PANEL", "xCopyTradeWnd", page.Width(), page.Height());
    list.OffsetRect(page.left, page.top);
    c.tiles = kit::CRect(list.left + padLeft, list.top + padTop, list.right, list.bottom);

    std::ostringstream card;
    card << "<SOUI size=\"" << c.width << "," << c.height << "\"><root>";
    // The avatar is a control of the program's, which the kit here does not make: a plain
    // picture of its size takes its place.
    for (const pugi::xpath_node& avatar : view.select_nodes(".//roundImg")) avatar.node().set_name("img");
    for (pugi::xml_node n : view.child("template").children()) n.print(card, "", pugi::format_raw);
    card << "</root></SOUI>";
    kit::SHostDialog host(card.str());
    if (!Kit().Open(host)) return c;
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, c.width, c.height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    // As a card of an order copied once shows it.
    host.FindChildByName("lb_copies")->SetWindowText(L"1");
    kit::SWindow* mine = host.FindChildByName("lb_myPositon");
    std::wstring count = kit::SApplication::Get().Translate(L"9_22");
    if (const size_t at = count.find(L"&value&"); at != std::wstring::npos) count.replace(at, 7, L"1");
    mine->SetWindowText(count);
    mine->SetVisible(true, false);
    host.UpdateLayout();
    c.avatar = host.FindChildByName("img_avatar")->GetWindowRect();
    c.copy = host.FindChildByName("btn_copy")->GetWindowRect();
    c.mine = mine->GetWindowRect();
    host.DestroyWindow();
    return c;
  }
  // How many columns of cards the list shows at its width.
  static int Columns(const Cards& c) { return std::max(1, (c.tiles.Width() + c.margin) / (c.width + c.margin)); }

  // The colour of the stand-in's avatar of the trader who placed the order of this orderId.
  uint32_t AvatarColour(int64_t orderId) {
    // The trader's own order (a position of the book) shows the stand-in's picture for accounts.
    std::string path = "/static/avatar/6.png";
    broker_->WithApiState([&](broker::BrokerState& s) {
      for (const auto& o : s.copyOrders)
        if (o.orderId == orderId)
          for (const auto& t : s.traders)
            if (t.cowUserId == o.cowUserId) path = t.avatar;
    });
    // "/static/avatar/<n>.png": the tiles of QuickIcons.cpp, in order.
    static const uint32_t kTiles[] = {0x2962FF, 0x22AB94, 0xF7A600, 0x7E57C2, 0xF23645, 0x795548};
    const int n = std::atoi(path.c_str() + path.rfind('/') + 1);
    return n >= 1 && n <= 6 ? kTiles[n - 1] : 0;
  }
  // A point of the avatar's disc left of the figure on it shows the tile's colour.
  static bool ShowsFace(const ScreenPicture& pic, const kit::CRect& avatar, uint32_t colour) {
    const int x = avatar.left + avatar.Width() / 7, y = avatar.top + avatar.Height() / 2;
    const uint32_t p = pic.At(x, y);
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 24) return false;
    return true;
  }
  // The orders of the stand-in in the list's first order: the newest first.
  std::vector<int64_t> NewestOrders() {
    std::vector<std::pair<int64_t, int64_t>> byTime;
    broker_->WithApiState([&](broker::BrokerState& s) {
      for (const auto& o : s.copyOrders) byTime.emplace_back(o.createTime, o.orderId);
    });
    std::sort(byTime.rbegin(), byTime.rend());
    std::vector<int64_t> ids;
    for (const auto& [time, id] : byTime) ids.push_back(id);
    return ids;
  }
  std::vector<broker::Position> Copies() {
    std::vector<broker::Position> copies;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Position& p : book.Positions())
        if (p.copyId != 0) copies.push_back(p);
    });
    return copies;
  }
};

TEST_F(DesktopCopyTrade, TheTradersOwnOrderOffersNoCopyAndMineShowsTheCopyOfAnothers) {
  // The trader published an order for copying: it is the newest card.
  int64_t own = 0;
  ASSERT_TRUE(broker_->WithAccountState("demo", [&](broker::BrokerState& s) {
    for (const broker::Spec& spec : s.book.Specs())
      if (spec.code == "EURUSD" && own == 0) own = s.book.Open(spec.id, broker::kSell, 1, 0, 0, 0, true).id;
  }));
  ASSERT_NE(own, 0);
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));
  const Cards cards = LayCards(main);
  ASSERT_GT(cards.width, 0);
  const int columns = Columns(cards);
  std::vector<int64_t> orders = NewestOrders();
  ASSERT_GE(orders.size(), 1u);
  orders.insert(orders.begin(), own);

  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_follow"));
  const kit::CRect first = cards.Card(0, columns), second = cards.Card(1, columns);
  ScreenPicture page;
  EXPECT_TRUE(WaitFor([&] {
    page = Capture(main);
    return ShowsFace(page, Cards::At(first, cards.avatar), AvatarColour(orders[0])) &&
           ShowsFace(page, Cards::At(second, cards.avatar), AvatarColour(orders[1]));
  }, WaitLimit())) << "the traders show no faces of their own";
  Capture(main, "copy-trading");

  // The own order's button copies nothing.
  ASSERT_TRUE(ClickIn(main, Cards::At(first, cards.copy)));
  EXPECT_FALSE(WaitFor([] { return FindWindow("Copy order").id != 0; }, 3s)) << "the trader's own order opens a copy";
  EXPECT_TRUE(Copies().empty());

  // Another trader's order: copied once, with its id.
  const XWindow dialog =
      OpenByClick([&] { return ClickIn(main, Cards::At(second, cards.copy)); }, "Copy order", 400, WaitLimit());
  ASSERT_NE(dialog.id, 0u) << "the copy button opened no copy-order dialog, or it was never drawn";
  Capture(dialog, "copy-order");
  ASSERT_TRUE(ClickElement(dialog, "LAYOUT:XML_COPY_TRADE_WND", "btn_submit"));
  ASSERT_TRUE(WaitFor([&] { return !Copies().empty(); }, WaitLimit())) << "no copy at the stand-in";
  ASSERT_EQ(Copies().size(), 1u) << "one click, one copy";
  EXPECT_EQ(Copies().front().copyId, orders[1]) << "the copy carries another order's id";
  EXPECT_TRUE(WaitFor([] { return FindWindow("Copy order").id == 0; }, WaitLimit())) << "the dialog stayed after its order";

  // Mine: the orders the trader copied, the fourth choice of the state box; the copied order
  // leads the list and opens the positions copied from it.
  const kit::CRect panel = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
  kit::CRect status = LayoutRect(Kit(), "LAYOUT:WND_FOLLOW_PANEL", "cb_fl_status", panel.Width(), panel.Height());
  status.OffsetRect(panel.left, panel.top);
  // The list is told by its own window: the cards under it change by themselves (the page reads
  // its orders again every few seconds), and a click sent before the list is up opens a card.
  const std::vector<unsigned long> popupsBefore = ShownPopups();
  ASSERT_TRUE(ClickIn(main, status));
  XWindow list;
  ASSERT_TRUE(WaitFor([&] { return (list = NewPopup(popupsBefore)).id != 0; }, WaitLimit())) << "the state box did not open its list";
  // The first card's face tells the lists apart only while the two orders' traders wear faces
  // of different colours: the stand-in gives several traders the same picture.
  ASSERT_NE(AvatarColour(orders[1]), AvatarColour(orders[0])) << "the case cannot tell mine from the list before";
  const int pages = [&] {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.copyOrderPages; });
    return n;
  }();
  ASSERT_TRUE(ClickAt(list, list.width / 2, 3 * 32 + 16));
  ASSERT_TRUE(WaitFor([&] {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.copyOrderPages; });
    return n > pages;
  }, WaitLimit())) << "choosing mine asked for no list";
  EXPECT_TRUE(WaitFor([&] {
    page = Capture(main);
    return ShowsFace(page, Cards::At(first, cards.avatar), AvatarColour(orders[1]));
  }, WaitLimit())) << "the copied order does not lead the orders the trader copied";
  Capture(main, "mine");
  ASSERT_TRUE(ClickIn(main, Cards::At(first, cards.mine)));
  const XWindow copied = WaitForWindow("Your positions copied from this order", 300, WaitLimit());
  ASSERT_NE(copied.id, 0u) << "the copied order's count opened no list of its copies";
  ASSERT_TRUE(WaitFor([&] { return Capture(copied).DistinctColours() > 8; }, WaitLimit()));
  Capture(copied, "mine-positions");
  // Opened from the first column, it stays on the screen: the copy's open price is its left.
  EXPECT_GE(copied.x, 0) << "the list of copies hangs off the screen's left edge";
  EXPECT_LE(copied.x + copied.width, gdk_window_get_width(gdk_get_default_root_window()));

  // The white theme, from the header's theme menu (its first item).
  const kit::CRect skin = ElementRect("LAYOUT:XML_MAIN_WND", "btn_skin", main.width, main.height);
  ASSERT_TRUE(ChooseFromMenu(main, skin, skin.left + 20, skin.bottom + 16)) << "no theme menu";
  EXPECT_TRUE(WaitFor([&] {
    return Capture(main).Differing(page, panel.left, panel.top, panel.right, panel.bottom) > panel.Width() * panel.Height() / 3;
  }, WaitLimit())) << "the theme did not change";
  const ScreenPicture white = Capture(main, "mine-white");
  EXPECT_TRUE(ShowsFace(white, Cards::At(first, cards.avatar), AvatarColour(orders[1]))) << "the face went with the theme";
  // The banner beside the list, the stand-in's page, comes in the light theme too: its cards'
  // light ground, which only that page draws (its dark page and the bare room show none).
  // Its room, as the program lays it out: the page's view is a control of the program's, which
  // the kit here does not make, and a plain element of its tag takes its place.
  kit::SApplication::Get().GetFactory().RegisterWindowClass("mbweb", [] { return new kit::SWindow(); });
  kit::CRect banner = LayoutRect(Kit(), "LAYOUT:WND_FOLLOW_PANEL", "__web", panel.Width(), panel.Height());
  banner.OffsetRect(panel.left, panel.top);
  ASSERT_FALSE(banner.IsRectEmpty());
  auto lightCards = [&](const ScreenPicture& pic) {
    int n = 0;
    for (int y = banner.top; y < std::min<int>(banner.bottom, pic.height); ++y)
      for (int x = banner.left; x < std::min<int>(banner.right, pic.width); ++x) n += pic.At(x, y) == 0xF5F7FA;
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return lightCards(Capture(main)) > banner.Width() * banner.Height() / 8; }, WaitLimit()))
      << "the banner stayed in the dark theme";
  Capture(main, "banner-white");
  ASSERT_TRUE(ClickIn(main, Cards::At(first, cards.mine)));
  const XWindow copiedWhite = WaitForWindow("Your positions copied from this order", 300, WaitLimit());
  ASSERT_NE(copiedWhite.id, 0u);
  Capture(copiedWhite, "mine-positions-white");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
