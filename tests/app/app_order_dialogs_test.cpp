// The order dialogs other windows open through the main window: the order dialog for an
// instrument and a side, for a code with a task title, for a task record, and the guided trial
// order; and the floating windows that go when the minimised main window loses activation.
#include <functional>
#include <map>
#include <string>

#include "AppTestEnv.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SChartWnd.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "drawtool/CDlgDrawToolWnd.h"
#include "message/XAlertWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTrialDlg.h"
#include "trade/XTradeDlg.h"

namespace apptest {
namespace {

// Carries two pointers: the code as a heap std::string in WPARAM and the task title as a heap
// std::wstring in LPARAM. An order for an instrument id goes through WM_OPEN_ORDER_DIALOG instead.
constexpr win::UINT kOpenOrderDialogByCode = 3139;
// Asks WM_OPEN_ORDER_DIALOG for an empty dialog. It differs from an id that merely matches
// nothing, which falls back to the trading page's instrument.
constexpr win::WPARAM kNoInstrument = 99887766;

// Starts each test signed in, with GBPUSD current and the data the dialogs need already loaded.
// Tests trigger an opening through OpenThrough or OpenBy and then check the Seen snapshot, since
// the dialog itself is gone by that time.
class OrderDialogsTest : public StartedAppEnv {
 protected:
  void SetUp() override {
    StartedAppEnv::SetUp();
    ASSERT_TRUE(SignInThroughDialog(*app_));
    // Sign-in alone is not enough: quotes, product specs and the account balance are polled for
    // separately. The task test indexes into the GBPUSD specs, so both products have to be there
    // before any test body runs.
    ASSERT_TRUE(PumpUntil([] {
      IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
      return eur && !eur->GetText(GoodsFieldId::kAsk).empty() &&
             !CTradeCalculator::Instance().GetProduct("EURUSD").specs.empty() &&
             !CTradeCalculator::Instance().GetProduct("GBPUSD").specs.empty() &&
             !CUserDataMgr::GetInstance().GetAccountBalance().freeMargin.empty();
    }));
    // The trading page's instrument, the one an opener that names none gets.
    win::SendMessage(main_->GetHwnd(), WM_SELECT_SYMBOL, Goods("GBPUSD")->GetId(), 0);
    // Checked without pumping, so the selection must be complete when SendMessage returns. The
    // tests that expect the fallback to GBPUSD rest on this.
    ASSERT_EQ(main_->CurrentGoods(), Goods("GBPUSD"));
  }

  static IGoods* Goods(const char* code) { return CGoodsManagerNew::GetInstance().FindGoodsA(code); }

  // What the order dialog showed when it opened (it is closed then).
  struct Seen {
    // Assert this before reading the rest: if no dialog came up, the other fields still hold their
    // defaults, and kBuy and market would look like real answers.
    bool opened = false;
    std::string code;  // empty: no instrument
    OrderSide side = OrderSide::kBuy;
    // Read from the controls, while side comes from the form. Keeping both lets a test catch a
    // dialog that displays one side and would send the other.
    bool buyRadio = false, sellRadio = false;
    bool market = true;
    std::wstring guide;  // the task guide's text while it shows
  };

  // Sends msg and reads the dialog it opens.
  Seen OpenThrough(win::UINT msg, win::WPARAM wp, win::LPARAM lp, const char* screenshot = nullptr) {
    return OpenBy([&] { win::SendMessage(main_->GetHwnd(), msg, wp, lp); }, screenshot);
  }
  // Does what opens the dialog and reads the dialog.
  Seen OpenBy(const std::function<void()>& open, const char* screenshot = nullptr) {
    Seen seen;
    // The callback is registered before open() runs, so it is in place when the dialog appears.
    WhenOpen<XTradeDlg>([&seen, screenshot](XTradeDlg& dlg) {
      seen.opened = true;
      // A form without an instrument leaves code empty, which is how tests recognise an empty
      // dialog.
      if (IGoods* g = dlg.Form().Goods()) seen.code = g->GetCode();
      seen.side = dlg.Form().Side();
      seen.market = dlg.Form().IsMarket();
      // Market and pending orders have separate pairs of radio buttons, so the pair is picked by
      // the form's mode. A pending task, for example, is read from rd_lmt_buy and rd_lmt_sell.
      const char* buy = seen.market ? "rd_mkt_buy" : "rd_lmt_buy";
      const char* sell = seen.market ? "rd_mkt_sell" : "rd_lmt_sell";
      seen.buyRadio = dlg.FindChildByName(buy)->IsChecked();
      seen.sellRadio = dlg.FindChildByName(sell)->IsChecked();
      kit::SWindow* submitButton = dlg.FindChildByName("btn_submit");
      // The guide is looked up beneath the submit button. If it is absent or hidden, or has no
      // bubble, the guide text stays empty, which is what a case without a title expects.
      auto* guide = dynamic_cast<SGuild*>(submitButton->FindChildByName("wnd_guild"));
      if (guide && guide->IsGuideVisible() && guide->GetBubble())
        seen.guide = guide->GetBubble()->FindChildByName("lb_content")->GetWindowText();
      if (screenshot) {
        std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
        kit::TestDriver::SavePng(dlg, std::string(DRAVIK_BINARY_DIR) + "/screens/" + screenshot);
        // The bubble is saved as a picture of its own, with "guide_" put before the given file
        // name.
        if (guide && guide->GetBubble()) kit::TestDriver::SavePng(*guide->GetBubble(), std::string(DRAVIK_BINARY_DIR) + "/screens/guide_" + screenshot);
      }
      // Comes last, because everything above reads from the live dialog.
      dlg.EndDialog(2);
    });
    open();
    // The callback holds a reference to the local seen, so the wait has to end before this
    // function returns, also when open() brought up no dialog.
    StopWaiting();
    return seen;
  }
};

// LPARAM is not a plain true or false: 1 is a buy, while 0 and 2 both give a sell. The row with 2
// would fail if any non-zero value were taken as a buy.
TEST_F(OrderDialogsTest, AnOrderForAnInstrumentOpensOnTheSideAskedFor) {
  struct Case {
    const char* name;
    win::LPARAM lp;
    OrderSide side;
  };
  const Case cases[] = {
      {"1 asks to buy", 1, OrderSide::kBuy},
      {"0 asks to sell", 0, OrderSide::kSell},
      {"2 asks to sell", 2, OrderSide::kSell},
  };
  for (const Case& c : cases) {
    const Seen seen = OpenThrough(WM_OPEN_ORDER_DIALOG, Goods("EURUSD")->GetId(), c.lp);
    ASSERT_TRUE(seen.opened) << c.name;
    EXPECT_EQ(seen.code, "EURUSD") << c.name;
    EXPECT_EQ(seen.side, c.side) << c.name << ": the side the order goes out with";
    EXPECT_EQ(seen.buyRadio, c.side == OrderSide::kBuy) << c.name;
    EXPECT_EQ(seen.sellRadio, c.side == OrderSide::kSell) << c.name;
  }
}

TEST_F(OrderDialogsTest, TheChartsSellAndBuyBoxesOpenTheOrderOnTheirSide) {
  auto* chart = Pane<SChartWnd>(*main_, "xChartWnd");
  ASSERT_NE(chart, nullptr);
  chart::CBlockKLine* block = chart->GetBlock();
  ASSERT_NE(block, nullptr);
  // The trade bar has no area until the chart has laid it out, and a click computed from an empty
  // rectangle would miss it.
  ASSERT_TRUE(PumpUntil([&] { return !block->TradeBoxRect(true).IsRectEmpty(); })) << "the chart shows no trade bar";
  for (bool buy : {true, false}) {
    const gfx::CRect box = block->TradeBoxRect(buy);
    const Seen seen = OpenBy([&] {
      // Only the button press is sent, with no release, so the dialog has to open on the press.
      // The point is the centre of the box, packed into LPARAM as x and y.
      win::SendMessage(block->GetHwnd(), win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                       win::MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y));
    });
    const char* name = buy ? "the buy box" : "the sell box";
    ASSERT_TRUE(seen.opened) << name << " opened no order dialog";
    EXPECT_EQ(seen.code, "GBPUSD") << name;
    EXPECT_EQ(seen.side, buy ? OrderSide::kBuy : OrderSide::kSell) << name << " opened the other side";
    EXPECT_EQ(seen.buyRadio, buy) << name;
    EXPECT_EQ(seen.sellRadio, !buy) << name;
  }
}

// Both rows ask for a buy with LPARAM 1, so the side must survive whether the instrument is
// replaced by GBPUSD or left out.
TEST_F(OrderDialogsTest, AnOrderRequestWithoutAKnownInstrumentTakesTheCurrentOneOrNone) {
  struct Case {
    const char* name;
    win::WPARAM wp;
    const char* code;
  };
  const Case cases[] = {
      {"an id no instrument has: the trading page's instrument", 987654321, "GBPUSD"},
      {"no instrument asked for: an empty dialog", kNoInstrument, ""},
  };
  for (const Case& c : cases) {
    const Seen seen = OpenThrough(WM_OPEN_ORDER_DIALOG, c.wp, 1);
    ASSERT_TRUE(seen.opened) << c.name;
    EXPECT_EQ(seen.code, c.code) << c.name;
    EXPECT_EQ(seen.side, OrderSide::kBuy) << c.name << ": the side asked for is kept";
  }
}

TEST_F(OrderDialogsTest, AnOrderForACodeShowsItsTaskTitleAndOpensAsABuy) {
  struct Case {
    const char* name;
    const char* code;
    const char* opened;
  };
  const Case cases[] = {
      {"a known code", "EURUSD", "EURUSD"},
      {"a code the catalogue does not know", "NOSUCH", ""},
  };
  for (const Case& c : cases) {
    // Both strings are allocated anew for each case because the message carries only their
    // addresses. The test does not touch them again after sending.
    auto* code = new std::string(c.code);
    auto* title = new std::wstring(L"Place your first trade");
    const Seen seen = OpenThrough(kOpenOrderDialogByCode, reinterpret_cast<win::WPARAM>(code),
                                  reinterpret_cast<win::LPARAM>(title), *c.opened ? "app_order_task_title.png" : nullptr);
    ASSERT_TRUE(seen.opened) << c.name;
    EXPECT_EQ(seen.code, c.opened) << c.name;
    // An unknown code still opens a dialog, but without an instrument; side and title are checked
    // only where an instrument is expected.
    if (*c.opened) {
      EXPECT_EQ(seen.side, OrderSide::kBuy) << c.name;
      EXPECT_TRUE(seen.buyRadio) << c.name;
      EXPECT_EQ(seen.guide, L"Place your first trade") << c.name;
    }
  }
}

TEST_F(OrderDialogsTest, ATaskRecordReachesTheDialogWhole) {
  const TradeProduct gbp = CTradeCalculator::Instance().GetProduct("GBPUSD");
  // With at least two specs, the last is not also the first, so a dialog that simply stayed on the
  // first option would not pass unnoticed.
  ASSERT_GE(gbp.specs.size(), 2u);
  const std::string lastPrice = gbp.specs.back().price;
  struct Case {
    const char* name;
    std::map<std::string, std::string> task;
    const char* code;
    bool market;
    const wchar_t* guide;
  };
  const Case cases[] = {
      // "type" names a volume option: "1" must not be read as a side.
      {"a task on its own code, pending, with a title",
       {{"code", "EURUSD"}, {"place", "1"}, {"type", "1"}, {"taskTitle", "Try a limit order"}, {"taskId", "7"}},
       "EURUSD", false, L"Try a limit order"},
      {"no code: the trading page's instrument", {{"type", lastPrice}}, "GBPUSD", true, L""},
  };
  for (const Case& c : cases) {
    // The table is const, so each message gets its own heap copy of the task map, passed by
    // address in WPARAM.
    auto* task = new std::map<std::string, std::string>(c.task);
    const Seen seen = OpenThrough(WM_OPEN_ORDER_FOR_CODE, reinterpret_cast<win::WPARAM>(task), 0);
    ASSERT_TRUE(seen.opened) << c.name;
    EXPECT_EQ(seen.code, c.code) << c.name;
    EXPECT_EQ(seen.market, c.market) << c.name;
    // In WM_OPEN_ORDER_DIALOG a 1 means buy. If the first task's "type" of "1" were read as a
    // side, this would be kBuy, so kSell shows that it was not.
    EXPECT_EQ(seen.side, OrderSide::kSell) << c.name << ": a task opens on the dialog's own side";
    EXPECT_EQ(seen.guide, c.guide) << c.name;
  }
  // The volume option the task names is the one chosen.
  std::string chosenPrice;
  // Seen does not record the volume option, so this opening has its own callback.
  WhenOpen<XTradeDlg>([&](XTradeDlg& dlg) {
    auto* specs = dynamic_cast<kit::SComboBox*>(dlg.FindChildByName("cb_trade_type"));
    const int sel = specs ? specs->GetCurSel() : -1;
    // The combo box rows run parallel to the product's specs, so the selected index picks the
    // spec. With no combo box or no selection, sel is -1 and chosenPrice stays empty.
    if (sel >= 0) chosenPrice = dlg.Form().Product().specs[static_cast<size_t>(sel)].price;
    dlg.EndDialog(2);
  });
  auto* task = new std::map<std::string, std::string>{{"code", "GBPUSD"}, {"type", lastPrice}};
  win::SendMessage(main_->GetHwnd(), WM_OPEN_ORDER_FOR_CODE, reinterpret_cast<win::WPARAM>(task), 0);
  StopWaiting();
  EXPECT_EQ(chosenPrice, lastPrice);
}

// The first row meets both conditions and each later row drops one. The unknown id 987654321 opens
// nothing here, whereas WM_OPEN_ORDER_DIALOG falls back to the current instrument for it.
TEST_F(OrderDialogsTest, TheTrialOrderOpensWithAVoucherOnAKnownInstrumentOnly) {
  RegVoucherModel voucher;
  voucher.voucherId = u"TV-1";
  voucher.status = 1;
  struct Case {
    const char* name;
    bool voucher;
    int32_t id;
    const char* opened;  // "" when nothing opens
  };
  const int32_t eur = Goods("EURUSD")->GetId();
  const Case cases[] = {
      {"a voucher and a known instrument", true, eur, "EURUSD"},
      {"no voucher", false, eur, ""},
      {"an unknown instrument", true, 987654321, ""},
  };
  for (const Case& c : cases) {
    // Set in every pass, so that the voucher from the first row does not carry over into the "no
    // voucher" row.
    CUserDataMgr::GetInstance().SetVoucherList(c.voucher ? std::vector<RegVoucherModel>{voucher}
                                                         : std::vector<RegVoucherModel>{});
    std::string opened;
    WhenOpen<CTrialDlg>([&](CTrialDlg& dlg) {
      opened = dlg.Goods() ? dlg.Goods()->GetCode() : "<none>";
      dlg.EndDialog(2);
    });
    // The instrument id travels in LPARAM here, not in WPARAM as with WM_OPEN_ORDER_DIALOG.
    win::SendMessage(main_->GetHwnd(), WM_SHOW_TRIAL_TRADE, 0, c.id);
    StopWaiting();
    EXPECT_EQ(opened, c.opened) << c.name;
  }
}

TEST_F(OrderDialogsTest, TheFloatingWindowsGoWhenTheMinimisedMainWindowLosesActivation) {
  CDlgDrawToolWnd* palette = main_->DrawToolWnd();
  XAlertWnd* notices = main_->AlertPopup();
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(notices, nullptr);
  struct Case {
    const char* name;
    win::WPARAM wp;  // low word: the state; high word: minimised
    bool hidden;
  };
  // WA_INACTIVE is 0 and WA_ACTIVE is 1, so the three values are 0, 0x10001 and 0x10000. Only the
  // last combines loss of activation with the minimised flag; the other two each have one of them.
  const Case cases[] = {
      {"deactivated while shown: they stay", win::WA_INACTIVE, false},
      {"activated while minimised: they stay", win::WA_ACTIVE | (1u << 16), false},
      {"deactivated while minimised: they go", win::WA_INACTIVE | (1u << 16), true},
  };
  for (const Case& c : cases) {
    // Both windows are shown again for every case, so a result does not depend on the case before.
    // SW_SHOWNOACTIVATE shows them without taking activation from the main window, which could set
    // off the behaviour under test early.
    win::ShowWindow(palette->GetHwnd(), win::SW_SHOWNOACTIVATE);
    win::ShowWindow(notices->GetHwnd(), win::SW_SHOWNOACTIVATE);
    // The main window is not really minimised; the message's high word alone says so.
    win::SendMessage(main_->GetHwnd(), win::WM_ACTIVATE, c.wp, 0);
    EXPECT_EQ(!win::IsWindowVisible(palette->GetHwnd()), c.hidden) << c.name << ": drawing palette";
    EXPECT_EQ(!win::IsWindowVisible(notices->GetHwnd()), c.hidden) << c.name << ": notice pop-up";
  }
}

}  // namespace
}  // namespace apptest
