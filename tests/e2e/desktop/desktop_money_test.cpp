// A trader's money on a real display, from sign-in to sign-out: the built program against the
// stand-in, driven by X input, every amount read back from the screen and held against the
// stand-in's book. An order whose fee vouchers paid, closed at a loss; an open position whose
// row, account panel and edit dialog tell one profit at one tick; closed positions, a copied one
// among them, all listed again after a symbol filter; and a second account that sees only its
// own money.
//
// The market moves only when the test steps it, so that what every window should show at each
// moment is known. An amount is read by drawing it as the program does (the same kit, theme and
// font) and comparing the glyphs with those on the screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "DesktopRoadEnv.h"
#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace e2e {
namespace {

constexpr char kSecondUser[] = "second@example.com";
constexpr char kSecondPassword[] = "secret1";

// "-$12.50", "$0.00": an amount as the windows write it.
std::wstring Dollars(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : std::fabs(v));
  return kit::Utf8ToW((v <= -0.005 ? "-$" : "$") + std::string(buf));
}

// The glyphs of a text in a rectangle: the pixels that stand out of its ground, cut to their
// bounding box.
struct Glyphs {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t ground = 0, ink = 0;
};

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

// at(x, y) gives 0xRRGGBB; the ground is the rectangle's commonest colour.
template <class At>
Glyphs Cut(int width, int height, At at) {
  Glyphs g;
  std::map<uint32_t, int> counts;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ++counts[at(x, y)];
  if (counts.empty()) return g;
  g.ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  int left = width, top = height, right = -1, bottom = -1, far = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int d = Distance(at(x, y), g.ground);
      if (d <= 40) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      if (d > far) far = d, g.ink = at(x, y);
    }
  if (right < 0) return g;
  g.width = right - left + 1;
  g.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) g.pixels.push_back(at(x, y));
  return g;
}

class DesktopMoney : public DesktopRoadEnv {
 protected:
  void SetUp() override {
    DesktopRoadEnv::SetUp();
    if (HasFatalFailure()) return;
    broker_->Stop();
    broker::BrokerOptions options;
    options.seed = 7;  // no tick interval: the test moves the market
    broker_ = std::make_unique<broker::Broker>(options);
    ASSERT_TRUE(broker_->Start());
    MakeProgramFolder(folder_, broker_->BaseUrl(), DRAVIK_PROGRAM);
    // The program's look: its default theme over the kit's resources.
    Kit();
    ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black"));
  }

  // The stand-in's API, in the session of whoever signed in last.
  Json::Value Api(const std::string& path, Json::Value request = Json::Value(Json::objectValue)) {
    request["tradeToken"] = broker_->TradeToken();
    const Json::Value outer = ParseJson(broker_->HandleApi(path, MakeRequestEnvelope(request)));
    return ParseJson(AesDecryptFromBase64(outer["data"].asString()));
  }
  broker::Funds Funds() {
    broker::Funds f;
    broker_->WithState([&](broker::Market&, broker::Book& book) { f = book.GetFunds(); });
    return f;
  }
  std::vector<broker::Position> Positions() {
    std::vector<broker::Position> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.Positions(); });
    return list;
  }
  std::vector<broker::ClosedPosition> Closed() {
    std::vector<broker::ClosedPosition> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.ClosedPositions(); });
    return list;
  }
  double Profit(std::int64_t id) {
    double v = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Position& p : book.Positions())
        if (p.id == id) v = book.ProfitOf(p);
    });
    return v;
  }

  // Whether the rectangle of the picture shows `text` drawn in `font`: the glyphs on the screen
  // and those of the text drawn by the kit in the colours found there are the same. An empty text:
  // nothing is drawn there. A mismatch keeps both as pictures beside the step's shots.
  bool Shows(const ScreenPicture& pic, kit::CRect rc, const std::wstring& text, const std::string& font = {}) {
    rc.IntersectRect(rc, kit::CRect(0, 0, pic.width, pic.height));
    if (rc.IsRectEmpty()) return false;
    const Glyphs seen = Cut(rc.Width(), rc.Height(), [&](int x, int y) { return pic.At(rc.left + x, rc.top + y); });
    if (text.empty() || seen.width == 0) {
      if (text.empty() != (seen.width == 0)) KeepArea(pic, rc, "area");
      return text.empty() == (seen.width == 0);
    }
    auto hex = [](uint32_t c) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
      return std::string(buf);
    };
    std::string escaped;
    for (char c : kit::WToUtf8(text)) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    const int width = rc.Width() + 60, height = std::max(rc.Height(), 24);
    kit::SHostDialog host("<SOUI size=\"" + std::to_string(width) + "," + std::to_string(height) + "\"><root colorBkgnd=\"" +
                          hex(seen.ground) + "\"><text pos=\"8,0,-0,-0\" colorText=\"" + hex(seen.ink) + "\"" +
                          (font.empty() ? std::string() : " font=\"" + font + "\"") + ">" + escaped + "</text></root></SOUI>");
    if (!Kit().Open(host)) return false;
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, width, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    host.UpdateLayout();
    host.PaintAll();
    const gfx::Surface& s = host.GetBackBuffer()->Surface();
    const Glyphs drawn = Cut(s.Width(), s.Height(), [&](int x, int y) {
      const uint32_t c = s.GetPixel(x, y);  // 0x00BBGGRR
      return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    });
    host.DestroyWindow();
    int differing = 0;
    if (drawn.width == seen.width && drawn.height == seen.height)
      for (size_t i = 0; i < seen.pixels.size(); ++i) differing += Distance(seen.pixels[i], drawn.pixels[i]) > 32;
    const bool same = drawn.width == seen.width && drawn.height == seen.height &&
                      differing * 100 <= static_cast<int>(seen.pixels.size()) * 3;
    if (!same) KeepArea(pic, rc, "area"), Keep(seen, "seen"), Keep(drawn, "drawn-" + kit::WToUtf8(text));
    return same;
  }
  void Keep(const Glyphs& g, const std::string& what) {
    if (g.width == 0) return;
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
    std::string file = what;
    std::replace(file.begin(), file.end(), '$', 'S');
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, g.width, g.height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * 3;
        const uint32_t c = g.pixels[static_cast<size_t>(y) * g.width + x];
        p[0] = (c >> 16) & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF;
      }
    const std::filesystem::path path = shots_ / (name + file + ".png");
    gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    kept_.push_back(path);
  }
  void KeepArea(const ScreenPicture& pic, const kit::CRect& rc, const std::string& what) {
    Glyphs g;
    g.width = rc.Width();
    g.height = rc.Height();
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) g.pixels.push_back(pic.At(x, y));
    Keep(g, what);
  }
  std::vector<std::filesystem::path> kept_;
  using Place = std::function<kit::CRect(const ScreenPicture&)>;
  // Waits until the window shows `text` in the rectangle (the mouse out of the way).
  bool WaitShows(const XWindow& w, const Place& where, const std::wstring& text, const std::string& font = {},
                 std::chrono::milliseconds limit = WaitLimit()) {
    XDoTool("mousemove 0 0");
    const int count = shotCount_;
    const size_t kept = kept_.size();
    // Only the last look's pictures of a mismatch stay, and none once the text shows.
    auto forget = [&] {
      for (size_t i = kept; i < kept_.size(); ++i) std::filesystem::remove(kept_[i]);
      kept_.resize(kept);
      shotCount_ = count;
    };
    const bool shown = WaitFor([&] {
      forget();
      const ScreenPicture pic = Capture(w);
      return Shows(pic, where(pic), text, font);
    }, limit, 200ms);
    if (shown) forget();
    return shown;
  }
  bool WaitShows(const XWindow& w, const kit::CRect& rc, const std::wstring& text, const std::string& font = {},
                 std::chrono::milliseconds limit = WaitLimit()) {
    return WaitShows(w, [rc](const ScreenPicture&) { return rc; }, text, font, limit);
  }

  // Where an element of the order panel is, as the program lays it out with its offers shown.
  // What lies below the order button follows the button wherever it is drawn: the button is
  // found on the screen, the first run of one colour down its left edge other than the panel's
  // ground beside it. In any of its faces: busy, it is no vivid red, and the banner's vivid
  // tiles come next.
  kit::CRect Panel(const XWindow& main, const char* name, const ScreenPicture* pic = nullptr) {
    kit::CRect rc = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", name, {"wnd_benefit"});
    const kit::CRect button = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "btn_submit", {"wnd_benefit"});
    if (rc.top < button.top) return rc;
    const ScreenPicture now = pic ? ScreenPicture() : Capture(main);
    const ScreenPicture& p = pic ? *pic : now;
    if (button.left < 2 || button.left + 6 >= p.width) return rc;
    const uint32_t ground = p.At(button.left - 2, std::min(p.height - 1, (button.top + button.bottom) / 2));
    auto filled = [&](int y) {
      const uint32_t c = p.At(button.left + 6, y);
      return c != ground && y > 0 && c == p.At(button.left + 6, y - 1);
    };
    int run = 0;
    for (int y = std::max(0, button.top - 10); y < std::min(p.height, button.bottom + 80); ++y) {
      run = filled(y) ? run + 1 : 0;
      if (run == 24) {
        rc.OffsetRect(0, y - 24 - button.top);
        break;
      }
    }
    return rc;
  }
  Place PanelPlace(const XWindow& main, const char* name) {
    return [this, main, name](const ScreenPicture& pic) { return Panel(main, name, &pic); };
  }
  kit::CRect BillPane(const XWindow& main, const char* layout, const char* name) {
    return PaneElementRect(main, "xPositionWnd", layout, name);
  }
  // A cell of a list row: the column's left edge and width, rows of 32 under a 30-pixel header,
  // the cell's text 6 pixels in.
  static kit::CRect Cell(const kit::CRect& list, int left, int width, int row) {
    const int top = list.top + 30 + 32 * row;
    return kit::CRect(list.left + left + 6, top, list.left + left + width, top + 32);
  }
  kit::CRect PositionProfit(const XWindow& main, int row) {
    return Cell(BillPane(main, "LAYOUT:XML_XPOSITION", "lv_position"), 96, 100, row);
  }
  kit::CRect HistorySymbol(const XWindow& main, int row) {
    return Cell(BillPane(main, "LAYOUT:XML_XPOSITION_HISTORY", "lv_his"), 0, 110, row);
  }
  kit::CRect HistoryProfit(const XWindow& main, int row) {
    return Cell(BillPane(main, "LAYOUT:XML_XPOSITION_HISTORY", "lv_his"), 206, 100, row);
  }

  // The bill tabs as the strip shows them: runs of drawn columns, a tab's icon and label close
  // together, tabs further apart.
  std::vector<kit::CRect> BillTabs(const XWindow& main) {
    return TabsIn(main, ElementRect("LAYOUT:XML_MAIN_WND", "panel_tab_bill", main.width, main.height));
  }
  std::vector<kit::CRect> TabsIn(const XWindow& main, const kit::CRect& strip) {
    const ScreenPicture pic = Capture(main);
    const Glyphs all = Cut(strip.Width(), strip.Height(), [&](int x, int y) { return pic.At(strip.left + x, strip.top + y); });
    std::vector<kit::CRect> tabs;
    int gap = 1000;
    for (int x = strip.left; x < strip.right; ++x) {
      bool drawn = false;
      for (int y = strip.top + 6; y < strip.bottom - 6 && !drawn; ++y) drawn = Distance(pic.At(x, y), all.ground) > 40;
      if (!drawn) {
        ++gap;
        continue;
      }
      if (gap > 12) tabs.emplace_back(x, strip.top, x + 1, strip.bottom);
      tabs.back().right = x + 1;
      gap = 0;
    }
    return tabs;
  }
  bool ChooseBillTab(const XWindow& main, size_t index) {
    XDoTool("mousemove 0 0");
    const std::vector<kit::CRect> tabs = BillTabs(main);
    return index < tabs.size() && ClickIn(main, tabs[index]);
  }

  // Chooses entry `index` of a combo box of the bill pane: its list opens where there is room,
  // 40 pixels an entry under a 1-pixel border.
  bool ChooseInCombo(const XWindow& main, const kit::CRect& combo, int index) {
    const std::vector<unsigned long> before = ShownPopups();
    if (!ClickIn(main, combo)) return false;
    // A click sent before the list is up would land on the window beneath it.
    XWindow list;
    WaitFor([&] { return (list = NewPopup(before)).id != 0; }, WaitLimit());
    return list.id != 0 && ClickAt(list, list.width / 2, 1 + 40 * index + 20);
  }

  // Closes the position of the first row: its close button, then OK in the confirmation.
  void CloseFirstRow(const XWindow& main) {
    const kit::CRect ops = BillPane(main, "LAYOUT:XML_XPOSITION", "lv_op");
    ASSERT_FALSE(ops.IsRectEmpty());
    const size_t before = Positions().size();
    ASSERT_TRUE(ClickAt(main, ops.left + 6 + 54 + 6 + 27, ops.top + 30 + 16));
    const XWindow box = WaitForWindow("Message", 300, WaitLimit());
    ASSERT_NE(box.id, 0u) << "no close confirmation";
    // A click sent before the box is up lands on the window beneath it: OK until the box goes.
    EXPECT_TRUE(WaitFor([&] { return OnTop(box); }, WaitLimit())) << "the confirmation stayed under another window";
    Capture(box, "close-confirmation");
    bool answered = false;
    for (int click = 0; click < 5 && !answered; ++click) {
      ASSERT_TRUE(ClickAt(box, box.width - 20 - 48, box.height - 32));
      answered = WaitFor([] { return FindWindow("Message").id == 0; }, 4s);
    }
    ASSERT_TRUE(answered) << "the confirmation stayed";
    ASSERT_TRUE(WaitFor([&] { return Positions().size() < before; }, WaitLimit())) << "the position stayed open";
  }

  // Waits for the panel's balance to be the stand-in's.
  void BalanceAgrees(const XWindow& main, const char* step) {
    const broker::Funds f = Funds();
    EXPECT_TRUE(WaitShows(main, PanelPlace(main, "balance"), Dollars(f.balance))) << step << ": the panel's balance is not the book's " << f.balance;
  }
};

TEST_F(DesktopMoney, ATradersMoneyAgreesInEveryWindowFromSignInToSignOut) {
  // A second trader registered before; the first signs in.
  Json::Value reg;
  reg["username"] = kSecondUser;
  reg["password"] = kSecondPassword;
  reg["telCode"] = "";
  reg["code"] = "";
  ASSERT_TRUE(Api("/api/user/register", reg)["success"].asBool());
  // A copied position of the first trader closed before this session: the copied order's id
  // passes 32 bits, as the broker's do.
  broker_->WithAccountState("demo", [](broker::BrokerState& s) {
    for (const broker::Spec& spec : s.book.Specs())
      if (spec.code == "XAUUSD") {
        s.book.Close(s.book.Open(spec.id, broker::kBuy, 1, 0, 0, 9000000001LL).id);
        break;
      }
  });
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow opened = StartSignedIn(program);
  if (HasFatalFailure()) return;
  // Maximised, so that the whole account panel is in view.
  ASSERT_TRUE(ClickElement(opened, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  XWindow main;
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindow("Dravik Speed")).width >= 1900; }, WaitLimit()))
      << "the window did not grow to the screen";
  ASSERT_TRUE(Painted(main));
  BalanceAgrees(main, "signed in");
  Capture(main, "signed-in");

  // 1. Vouchers pay the fee of an order that is then closed at a loss: the trader bore the loss,
  // and the history, the balance and the book say so alike.
  {
    ASSERT_TRUE(ChooseRadio(main, Panel(main, "rd_wallet"), Panel(main, "rd_all_margin"))) << "the vouchers were not chosen";
    const double before = Funds().balance;
    ASSERT_TRUE(ClickIn(main, Panel(main, "btn_submit")));
    ASSERT_TRUE(WaitFor([&] { return !Positions().empty(); }, WaitLimit())) << "no position at the stand-in";
    ASSERT_TRUE(Positions().front().feeByVouchers) << "the vouchers did not pay the fee";
    EXPECT_NEAR(Funds().balance, before, 1e-9) << "the balance paid the fee as well";
    ASSERT_TRUE(WaitShows(main, PositionProfit(main, 0), Dollars(Profit(Positions().front().id))))
        << "the row does not show the position's profit";
    Capture(main, "voucher-fee-position");
    CloseFirstRow(main);
    if (HasFatalFailure()) return;
    const broker::ClosedPosition lost = Closed().back();
    ASSERT_LT(lost.profit, 0) << "closed at once, the spread is lost";
    EXPECT_NEAR(Funds().balance, before + lost.profit, 1e-9) << "the book did not take the loss from the balance";
    BalanceAgrees(main, "voucher-fee loss");

    ASSERT_TRUE(ChooseBillTab(main, 2));
    EXPECT_TRUE(WaitShows(main, HistoryProfit(main, 0), Dollars(lost.profit)))
        << "the history shows other than the loss of " << lost.profit;
    Capture(main, "history-shows-the-loss");
    const Json::Value history = Api("/api/trade/positions/history/list")["data"];
    EXPECT_NEAR(std::stod(history["orders"][0u]["profitLoss"].asString()), lost.profit, 0.005);
    EXPECT_EQ(history["orders"][0u]["isJuan"].asString(), "0") << "a position whose fee alone vouchers paid is the trader's";
    // The wallet tells the spend, and the result of the order it paid for.
    Json::Value page;
    page["page"] = 1;
    page["pageSize"] = 10;
    const Json::Value used = Api("/api/user/voucher/used/history", page)["data"];
    ASSERT_GE(used.size(), 1u);
    EXPECT_NEAR(std::stod(used[0u]["pl"].asString()), lost.profit, 0.005);
  }

  // 2. An open position: its row, the account panel and its edit dialog tell one profit at one
  // tick of the market.
  {
    ASSERT_TRUE(ChooseBillTab(main, 0));
    XDoTool("mousemove 0 0");
    ASSERT_TRUE(ClickIn(main, Panel(main, "btn_submit")));
    ASSERT_TRUE(WaitFor([&] { return !Positions().empty(); }, WaitLimit())) << "no position at the stand-in";
    const std::int64_t id = Positions().front().id;
    ASSERT_TRUE(WaitShows(main, PositionProfit(main, 0), Dollars(Profit(id))));
    const kit::CRect ops = BillPane(main, "LAYOUT:XML_XPOSITION", "lv_op");
    ASSERT_TRUE(ClickAt(main, ops.left + 6 + 27, ops.top + 30 + 16));
    XWindow dialog = WaitForWindow("Order", 400, WaitLimit());
    ASSERT_NE(dialog.id, 0u) << "the edit button opened no dialog";
    // Moved aside, as a trader would, so that the row and the panel stay in view.
    XDoTool("windowmove " + std::to_string(dialog.id) + " " + std::to_string(main.x + main.width - 480 - 290) + " " +
            std::to_string(main.y + 40));
    ASSERT_TRUE(WaitFor([&] { return (dialog = FindWindow("Order")).id != 0 && dialog.y < main.y + 200; }, WaitLimit()));
    const kit::CRect dialogProfit = ElementRect("LAYOUT:XML_POSITION_EDIT", "lb_pl", dialog.width, dialog.height);
    const kit::CRect inMain(dialog.x - main.x + dialogProfit.left, dialog.y - main.y + dialogProfit.top,
                            dialog.x - main.x + dialogProfit.right, dialog.y - main.y + dialogProfit.bottom);
    for (int tick = 0; tick < 3; ++tick) {
      broker_->Step(1);
      const double profit = Profit(id);
      const broker::Funds f = Funds();
      ASSERT_TRUE(WaitShows(main, PositionProfit(main, 0), Dollars(profit))) << "tick " << tick << ": the row lags";
      // The same picture: what the trader sees at once.
      XDoTool("mousemove 0 0");
      const ScreenPicture now = Capture(main, "one-tick-" + std::to_string(tick));
      // Floating P/L is the row under the equity (rows of 20, 2 apart).
      kit::CRect floating = Panel(main, "equity", &now);
      floating.OffsetRect(0, 22);
      EXPECT_TRUE(Shows(now, floating, Dollars(f.profit))) << "tick " << tick << ": the panel's floating P/L";
      EXPECT_TRUE(Shows(now, Panel(main, "equity", &now), Dollars(f.equity))) << "tick " << tick << ": the panel's equity";
      EXPECT_TRUE(Shows(now, inMain, Dollars(profit), "size:14,weight:700")) << "tick " << tick << ": the edit dialog's profit";
    }
    // Its own close box, at the top right: the position stays open.
    ASSERT_TRUE(ClickAt(dialog, dialog.width - 20 - 14, 12 + 16));
    ASSERT_TRUE(WaitFor([&] { return FindWindow("Order").id == 0; }, WaitLimit())) << "the edit dialog stayed";
    ASSERT_EQ(Positions().size(), 1u);
  }

  // 3. Closed positions: a stop-loss reached while the history is shown, the copied one closed
  // before; each filter and "All symbols" again lists every one the book holds.
  {
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      const broker::Position p = book.Positions().front();
      const broker::Spec* spec = book.FindSpec(p.specId);
      ASSERT_TRUE(book.UpdateStops(p.id, broker::kStopByCurrentPrice, spec->minStopPoints, 0, 0, true).ok);
    });
    ASSERT_TRUE(ChooseBillTab(main, 2));
    for (int i = 0; i < 20000 && !Positions().empty(); ++i) broker_->Step(1);
    ASSERT_TRUE(Positions().empty()) << "the market never reached the stops";
    // The notice of the stop-loss comes up over the account panel; the trader closes it.
    const XWindow notices = WaitForWindow("Notices", 200, WaitLimit());
    EXPECT_NE(notices.id, 0u) << "the stop-loss was not told";
    if (notices.id) {
      Capture(notices, "stop-loss-notice");
      ASSERT_TRUE(ClickAt(notices, notices.width - 6 - 13, 18));
      ASSERT_TRUE(WaitFor([] { return FindWindow("Notices").id == 0; }, WaitLimit())) << "the notice stayed";
    }
    const std::vector<broker::ClosedPosition> closed = Closed();
    ASSERT_EQ(closed.size(), 3u);
    // Newest id first.
    std::vector<broker::ClosedPosition> rows = closed;
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.position.id > b.position.id; });
    auto listsAll = [&](const char* step) {
      for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(WaitShows(main, HistoryProfit(main, static_cast<int>(i)), Dollars(rows[i].profit)))
            << step << ": row " << i << " is not position " << rows[i].position.id;
      EXPECT_TRUE(WaitShows(main, HistorySymbol(main, static_cast<int>(rows.size())), L"")) << step << ": a row too many";
    };
    listsAll("the stop-loss reached while shown");
    Capture(main, "history-all");
    BalanceAgrees(main, "closed by its stops");
    int gold = 0, index = 0;
    broker_->WithState([&](broker::Market& market, broker::Book&) {
      for (const broker::Instrument& in : market.Instruments()) {
        ++index;
        if (in.code == "XAUUSD") gold = index;
      }
    });
    const kit::CRect symbols = BillPane(main, "LAYOUT:XML_XPOSITION_HISTORY", "cb_symbol");
    ASSERT_TRUE(ChooseInCombo(main, symbols, gold));
    const auto copied = std::find_if(rows.begin(), rows.end(), [](auto& c) { return c.position.copyId != 0; });
    ASSERT_NE(copied, rows.end());
    EXPECT_TRUE(WaitShows(main, HistoryProfit(main, 0), Dollars(copied->profit))) << "XAUUSD: the copied position";
    EXPECT_TRUE(WaitShows(main, HistorySymbol(main, 1), L"")) << "XAUUSD: another symbol's position";
    Capture(main, "history-gold");
    ASSERT_TRUE(ChooseInCombo(main, symbols, 0));
    listsAll("All symbols again");
    Capture(main, "history-all-again");

    // The history pop-up, a list of its own, holds the same rows.
    ASSERT_TRUE(ClickIn(main, BillPane(main, "LAYOUT:XML_XPOSITION_HISTORY", "btn_pop_history")));
    const XWindow pop = WaitForWindow("Position history", 600, WaitLimit());
    ASSERT_NE(pop.id, 0u) << "the history pop-up did not open";
    // The pane fills the pop-up's tabs, whose pages have no strip of their own.
    const kit::CRect area = ElementRect("LAYOUT:XML_POP_HISTORY", "tb_his", pop.width, pop.height);
    ASSERT_FALSE(area.IsRectEmpty());
    kit::CRect popList = ElementRect("LAYOUT:XML_XPOSITION_HISTORY", "lv_his", area.Width(), area.Height());
    popList.OffsetRect(area.left, area.top);
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_TRUE(WaitShows(pop, Cell(popList, 206, 100, static_cast<int>(i)), Dollars(rows[i].profit)))
          << "pop-up: row " << i << " is not position " << rows[i].position.id;
    EXPECT_TRUE(WaitShows(pop, Cell(popList, 0, 110, static_cast<int>(rows.size())), L"")) << "pop-up: a row too many";
    Capture(pop, "history-pop-up");
    ASSERT_TRUE(ClickElement(pop, "LAYOUT:XML_POP_HISTORY", "btn_hide"));
    ASSERT_TRUE(WaitFor([] { return FindWindow("Position history").id == 0; }, WaitLimit())) << "the pop-up stayed";
  }

  // 4. Signed out, the second trader signs in: only their own money shows.
  {
    ASSERT_TRUE(WaitForFocus(main)) << "the main window never had the focus back";
    const XWindow account =
        OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Account", 200, WaitLimit());
    ASSERT_NE(account.id, 0u) << "the account window did not open";
    ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
    const XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
    ASSERT_NE(login.id, 0u) << "signing out shows no sign-in dialog";
    const std::string before = broker_->TradeToken();
    auto at = [&](const char* name) { return ElementRect("LAYOUT:XML_LOGIN_WND", name, login.width, login.height); };
    ASSERT_TRUE(ClickIn(login, at("et_account")) && XDoTool("key ctrl+a") && Type(kSecondUser));
    ASSERT_TRUE(ClickIn(login, at("et_pwd")) && XDoTool("key ctrl+a") && Type(kSecondPassword));
    ASSERT_TRUE(ClickIn(login, at("bt_login")));
    ASSERT_TRUE(WaitFor([&] { return broker_->TradeToken() != before && !broker_->TradeToken().empty(); }, WaitLimit()))
        << "the stand-in saw no sign-in";
    ASSERT_TRUE(WaitFor([] { return FindWindow("Sign in").id == 0; }, WaitLimit()));
    const XWindow second = FindWindow("Dravik Speed");
    BalanceAgrees(second, "the second account");
    EXPECT_NEAR(Funds().balance, 10000, 1e-9) << "the second account's book is not its own";
    EXPECT_TRUE(WaitShows(second, HistorySymbol(second, 0), L"")) << "the first account's history shows";
    const kit::CRect wallet = Panel(second, "rd_wallet");
    EXPECT_TRUE(WaitShows(second, kit::CRect(wallet.left + 16, wallet.top, wallet.right, wallet.bottom), L"Vouchers $0.00"))
        << "the first account's vouchers show";
    ASSERT_TRUE(ChooseBillTab(second, 0));
    EXPECT_TRUE(WaitShows(second, PositionProfit(second, 0), L"")) << "a position shows";
    // The alerts tab counts the second trader's alerts (none), after its bell.
    EXPECT_EQ(Api("/api/quotation/reminder/list")["data"]["list"].size(), 0u);
    EXPECT_TRUE(WaitShows(second, [&](const ScreenPicture&) {
      const std::vector<kit::CRect> tabs = BillTabs(second);
      return tabs.size() == 5 ? kit::CRect(tabs[4].left + 20, tabs[4].top, tabs[4].right + 2, tabs[4].bottom) : kit::CRect();
    }, L"(0)")) << "the first account's alerts are counted";
    Capture(second, "second-account");
    QuitBySigningOut(second, program);
  }
}

// A down quick trade on the demo account, as the trader watches it: its row shows the price it
// lives on (the ask), its change comes from that price, the row never shows a price past its stop
// while the stand-in keeps it open, and it settles at the last price the row showed; the history,
// the demo balance and the stand-in's book then agree.
TEST_F(DesktopMoney, ADownQuickTradeIsShownStoppedAndSettledAtOnePrice) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                    "Demo account", 300, WaitLimit());
  ASSERT_NE(intro.id, 0u) << "no introduction of the demo account, or it was never drawn";
  const XWindow panel = TryDemoAccount(intro);
  ASSERT_NE(panel.id, 0u) << "no order panel over the chart";
  ASSERT_TRUE(WaitFor([] { return FindWindow("Demo account").id == 0; }, WaitLimit()));

  // Where the page's parts are: the open positions and the history fill the bill panel.
  const kit::CRect page = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
  auto onPage = [&](const char* name) {
    kit::CRect rc = ElementRect("LAYOUT:XML_QUICK_TRADE", name, page.Width(), page.Height(), {"wnd_demo"},
                                {"wnd_balance", "wnd_margin"});
    rc.OffsetRect(page.left, page.top);
    return rc;
  };
  const kit::CRect bill = onPage("wnd_bill"), demo = onPage("wnd_demo"), tabs = onPage("panel_quick_bill");
  ASSERT_FALSE(bill.IsRectEmpty() || demo.IsRectEmpty() || tabs.IsRectEmpty());
  auto inBill = [&](const char* layout, const char* name) {
    kit::CRect rc = ElementRect(layout, name, bill.Width(), bill.Height());
    rc.OffsetRect(bill.left, bill.top);
    return rc;
  };
  const kit::CRect positions = inBill("LAYOUT:XML_QUICK_TRADE_POSITION", "lv_position");
  const kit::CRect history = inBill("LAYOUT:XML_QUICK_TRADE_HISTORY", "lv_his");
  // The first row's cells, as the list's header lays its columns out.
  const kit::CRect outcome = Cell(positions, 70, 100, 0), change = Cell(positions, 170, 80, 0),
                   stopLoss = Cell(positions, 340, 90, 0), price = Cell(positions, 430, 106, 0);
  const kit::CRect demoBalance(demo.right - 100, demo.top, demo.right, demo.top + 20);
  ASSERT_TRUE(Painted(main));

  // Down on EURUSD, the product the page starts with, for its default $50.
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_sell"));
  broker::BrokerState::QuickPosition trade;
  std::int64_t spread = 0;
  int digits = 0;
  ASSERT_TRUE(WaitFor([&] {
    broker_->WithApiState([&](broker::BrokerState& s) {
      if (s.quickOpen.empty()) return;
      trade = s.quickOpen.front();
      spread = s.market.Find(trade.contract)->spreadPoints;
      digits = trade.digits;
    });
    return trade.id != 0;
  }, WaitLimit())) << "no quick position at the stand-in";
  ASSERT_EQ(trade.contract, "EURUSD");
  ASSERT_EQ(trade.buyType, 1) << "down is type 1";
  auto priceText = [&](std::int64_t points) { return kit::Utf8ToW(broker::Market::Format(points, digits)); };
  EXPECT_TRUE(WaitShows(main, stopLoss, priceText(trade.stopLossPoints))) << "the row does not show the stand-in's stop";
  EXPECT_TRUE(WaitShows(main, demoBalance, Dollars(800 - trade.stake), "weight:700")) << "the stake did not leave the demo balance";
  Capture(main, "down-trade-open");

  // From here the row is what the trader watches: the stand-in's list of open trades does not
  // reach the program, which keeps the row it has and prices it from the quotes alone.
  broker::Misbehaviour listLost;
  listLost.loseCallPath = "/api/option/hold/list";
  broker_->SetMisbehaviour(listLost);
  // The market walks up to the stop and past it; the stand-in acts on each price as it comes.
  std::int64_t lastShown = 0;
  bool closed = false;
  for (const std::int64_t away : {8, 15, 19, 23}) {
    SCOPED_TRACE("the ask " + std::to_string(away) + " points above the opening price");
    const std::int64_t ask = trade.createPoints + away;
    broker_->WithApiState([&](broker::BrokerState& s) {
      s.market.SetBid(trade.contract, ask - spread);
      broker::StepQuickTrade(s);
      closed = s.quickOpen.empty();
    });
    broker_->Step(0);  // the quote goes out
    ASSERT_TRUE(WaitShows(main, price, priceText(ask))) << "the row does not show the ask";
    lastShown = ask;
    if (closed) break;
    EXPECT_LT(ask, trade.stopLossPoints) << "the row shows a price past the stop of a trade still open";
    if (away <= 15) {  // short of the warning that a level is near
      EXPECT_TRUE(WaitShows(main, change, kit::Utf8ToW(std::to_string(-away) + ".0")))
          << "the change does not come from the price shown";
      EXPECT_TRUE(WaitShows(main, outcome, Dollars(-trade.stake))) << "a losing trade's outcome is its stake";
    }
    Capture(main, "down-trade-" + std::to_string(away));
  }
  ASSERT_TRUE(closed) << "the stand-in kept the trade open with its price past the stop";
  broker::BrokerState::QuickPosition settled;
  double balance = 0;
  broker_->WithApiState([&](broker::BrokerState& s) {
    settled = s.quickClosed.back();
    balance = s.demoBalance;
  });
  EXPECT_EQ(settled.closeType, 5) << "not closed by its stop";
  EXPECT_EQ(settled.closePoints, lastShown) << "settled at a price other than the last one shown";
  Capture(main, "down-trade-stopped");

  // The list reaches the program again: the row goes, the history has the trade at the price
  // shown, and the demo balance is the stand-in's.
  broker_->SetMisbehaviour({});
  EXPECT_TRUE(WaitShows(main, price, L"")) << "the closed trade's row stayed";
  EXPECT_DOUBLE_EQ(balance, 800 - trade.stake);
  EXPECT_TRUE(WaitShows(main, demoBalance, Dollars(balance), "weight:700")) << "the demo balance is not the book's";
  XDoTool("mousemove 0 0");
  const std::vector<kit::CRect> bills = TabsIn(main, tabs);
  ASSERT_GE(bills.size(), 2u) << "no history tab";
  ASSERT_TRUE(ClickIn(main, bills[1]));
  EXPECT_TRUE(WaitShows(main, Cell(history, 436, 106, 0), priceText(settled.closePoints)))
      << "the history's closing price is not the stand-in's";
  EXPECT_TRUE(WaitShows(main, Cell(history, 240, 90, 0), Dollars(settled.profitLoss)))
      << "the history's result is not the stand-in's";
  EXPECT_DOUBLE_EQ(settled.profitLoss, -trade.stake);
  Capture(main, "down-trade-history");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
