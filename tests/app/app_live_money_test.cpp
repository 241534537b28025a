// The money the program tells while the market moves, checked at one quote at a time: the
// position rows, the funds of the order panel and of the quick-trade page, and the position edit
// dialog tell one profit and one equity; the order panel and the order dialog tell one contract
// margin and one total, both at the price an order would fill at now.
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "AppTestEnv.h"
#include "base/AppMessages.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMCListView.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "tests/support/WaitLimit.h"
#include "trade/CPositionEditDlg.h"
#include "trade/XOrderWnd.h"
#include "trade/XPositionWnd.h"
#include "trade/XTradeDlg.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

// A money text ("$12.34", "-$12.34", "$-12.34") in cents; none for any other text.
std::optional<long long> Cents(const std::wstring& shown) {
  std::string text = kit::WToUtf8(shown);
  bool negative = false;
  if (!text.empty() && text[0] == '-') negative = true, text.erase(0, 1);
  if (text.empty() || text[0] != '$') return std::nullopt;
  text.erase(0, 1);
  if (!text.empty() && text[0] == '-') negative = !negative, text.erase(0, 1);
  double v = 0;
  size_t used = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size()) return std::nullopt;
  return (negative ? -1 : 1) * std::llround(v * 100);
}

std::string Dollars(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "$%.2f", v);
  return text;
}

std::wstring TextOf(kit::SWindow* root, const char* name, const char* inner = nullptr) {
  kit::SWindow* w = root ? root->FindChildByName(name) : nullptr;
  if (w && inner) w = w->FindChildByName(inner);
  return w ? w->GetWindowText() : L"<missing " + kit::Utf8ToW(name) + L">";
}

class LiveMoneyTest : public StartedAppEnv {
 protected:
  void SetUp() override {
    StartedAppEnv::SetUp();
    // Held before sign-in: a plain dollar profit, a sold one and one converted from yen.
    Open("EURUSD", broker::kBuy, 1.0, 1);
    Open("XAUUSD", broker::kSell, 0.1, 3);
    Open("USDJPY", broker::kBuy, 0.01, 5);
    ASSERT_TRUE(SignInThroughDialog(*app_));
    driver_->Advance(200ms);  // the first holdings reload
    positions_ = Pane<XPositionWnd>(*main_, "xPositionWnd");
    order_ = Pane<XOrderWnd>(*main_, "xOrderWnd");
    ASSERT_NE(positions_, nullptr);
    ASSERT_NE(order_, nullptr);
    ASSERT_TRUE(QuotesShown([&] { return positions_->Rows().size() == 3 && RowsShowTheMarket(); }));
  }

  void Open(const char* code, int type, double lots, int units) {
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& s : book.Specs())
        if (s.code == code && s.lots == lots) {
          const broker::TradeResult r = book.Open(s.id, type, units, 0, 0, 0);
          ASSERT_TRUE(r.ok) << r.errorInfo;
          return;
        }
      FAIL() << "no volume option of " << lots << " lot for " << code;
    });
  }

  // Pumps until shown() holds, the driven clock moving a quote pump on at each look (quotes come
  // over the stand-in's channel on their own thread).
  bool QuotesShown(const std::function<bool()>& shown) {
    return PumpUntil([&] {
      if (shown()) return true;
      driver_->Advance(250ms);
      return false;
    });
  }

  kit::SItemPanel* Row(int64_t orderId) {
    auto* list = positions_->FindChildByName2<kit::SMCListView>("lv_position");
    positions_->UpdateLayout();
    for (size_t i = 0; i < positions_->Rows().size(); ++i)
      if (positions_->Rows()[i]->orderId == orderId) return list->GetItemPanel(static_cast<int>(i));
    return nullptr;
  }

  // The stand-in's price each held position closes at, by id, as its rows should show it.
  std::map<int64_t, std::wstring> ClosingPrices() {
    std::map<int64_t, std::wstring> prices;
    broker_->WithState([&](broker::Market& m, broker::Book& book) {
      for (const broker::Position& p : book.Positions())
        prices[p.id] = kit::Utf8ToW(broker::Market::Format(book.ClosingPoints(p), m.Find(p.code)->digits));
    });
    return prices;
  }

  bool RowsShowTheMarket() {
    const std::map<int64_t, std::wstring> prices = ClosingPrices();
    if (prices.size() != positions_->Rows().size()) return false;
    for (const auto& [id, price] : prices) {
      kit::SItemPanel* row = Row(id);
      if (!row || TextOf(row, "currentPrice") != price) return false;
    }
    return true;
  }

  // The rows' profits added up, in cents.
  long long RowSum() {
    long long sum = 0;
    for (const auto& row : positions_->Rows()) {
      const std::wstring shown = TextOf(Row(row->orderId), "realTimeProfitLoss", "lb_text");
      const std::optional<long long> cents = Cents(shown);
      EXPECT_TRUE(cents) << "row " << row->orderId << " shows " << kit::WToUtf8(shown);
      sum += cents.value_or(0);
    }
    return sum;
  }

  broker::Funds BookFunds() {
    broker::Funds f;
    broker_->WithState([&](broker::Market&, broker::Book& book) { f = book.GetFunds(); });
    return f;
  }

  XPositionWnd* positions_ = nullptr;
  XOrderWnd* order_ = nullptr;
};

TEST_F(LiveMoneyTest, TheFundsPanelsAreTheRowsAtEveryQuote) {
  kit::SWindow* funds = order_->FindChildByName("x_panel_balance");
  ASSERT_NE(funds, nullptr);
  // The quick-trade page tells the real account's funds too (after its one-time introduction).
  // It is made when first shown, here after every reply of the sign-in: no later one redraws it.
  ASSERT_TRUE(HttpSettled());
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) { driver_->Click(ShownButton(intro.GetRoot(), 2)); });
  driver_->Click(main_->FindChildByName("btn_quick_trade"));
  auto* quick = Pane<XQuickTradeWnd>(*main_, "xQuickTradeWnd");
  ASSERT_NE(quick, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return OpenHost<XDemoAcctDlg>() == nullptr && quick->GetGoods(); }));
  StopWaiting();
  std::set<long long> sums;
  for (int turn = 0; turn < 5; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    broker_->Step(4);
    ASSERT_TRUE(QuotesShown([&] { return RowsShowTheMarket(); })) << "the rows never showed the stand-in's prices";
    const long long rows = RowSum();
    sums.insert(rows);
    const std::optional<long long> floating = Cents(TextOf(funds, "plAmount"));
    const std::optional<long long> equity = Cents(TextOf(funds, "equity"));
    const std::optional<long long> balance = Cents(TextOf(funds, "balance"));
    ASSERT_TRUE(floating && equity && balance) << kit::WToUtf8(TextOf(funds, "plAmount")) << " "
                                               << kit::WToUtf8(TextOf(funds, "equity"));
    EXPECT_EQ(*floating, rows) << "the floating profit is not the rows' sum";
    EXPECT_EQ(*equity, *balance + rows) << "the equity is not the balance and the rows";
    EXPECT_EQ(TextOf(quick->GetRoot(), "equity"), TextOf(funds, "equity"))
        << "the quick-trade page tells another equity";
    EXPECT_EQ(TextOf(quick->GetRoot(), "freeMargin"), TextOf(funds, "freeMargin"));
    // The stand-in books the same money: each row is rounded to the cent, the book is not.
    const broker::Funds book = BookFunds();
    EXPECT_NEAR(static_cast<double>(*equity) / 100, book.equity, 0.015 * 3);
    const std::optional<long long> free = Cents(TextOf(funds, "freeMargin"));
    ASSERT_TRUE(free);
    EXPECT_NEAR(static_cast<double>(*free) / 100, book.freeMargin, 0.015 * 3 + 0.01);
  }
  EXPECT_GT(sums.size(), 2u) << "the market hardly moved: the test shows nothing";
}

TEST_F(LiveMoneyTest, TheEditDialogsProfitIsItsRowsAtEveryQuote) {
  const int64_t euro = positions_->Rows()[0]->orderId;
  ASSERT_EQ(positions_->Rows()[0]->code, "EURUSD");
  kit::SWindow* funds = order_->FindChildByName("x_panel_balance");
  int turns = 0;
  std::wstring lastProfit;
  std::set<std::wstring> profits;
  std::function<void(CPositionEditDlg&)> turn;
  turn = [&](CPositionEditDlg& dlg) {
    if (turns == 4) {
      dlg.EndDialog(win::IDCANCEL);
      return;
    }
    SCOPED_TRACE("turn " + std::to_string(turns));
    ++turns;
    broker_->Step(4);
    const std::wstring price = ClosingPrices()[euro];
    const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    // Each look moves the driven clock 10 ms: the quote pump runs every 25 looks.
    std::shared_ptr<std::function<void()>> look = std::make_shared<std::function<void()>>();
    *look = [&, price, end, weak = std::weak_ptr<std::function<void()>>(look)] {
      const bool shown = TextOf(dlg.GetRoot(), "lb_cp") == price && RowsShowTheMarket();
      if (!shown && std::chrono::steady_clock::now() < end) {
        if (auto again = weak.lock()) driver_->RunWhenIdle([again] { (*again)(); });
        return;
      }
      EXPECT_TRUE(shown) << "the dialog never showed the price " << kit::WToUtf8(price);
      const std::wstring row = TextOf(Row(euro), "realTimeProfitLoss", "lb_text");
      lastProfit = TextOf(dlg.GetRoot(), "lb_pl");
      profits.insert(lastProfit);
      EXPECT_EQ(lastProfit, row) << "the dialog's profit is not its row's";
      const std::optional<long long> floating = Cents(TextOf(funds, "plAmount"));
      EXPECT_EQ(floating, RowSum()) << "the panel beside it tells another floating profit";
      turn(dlg);
    };
    driver_->RunWhenIdle([look] { (*look)(); });
  };
  WhenOpen<CPositionEditDlg>([&](CPositionEditDlg& dlg) { turn(dlg); });
  auto* ops = positions_->FindChildByName2<kit::SMCListView>("lv_op");
  ASSERT_NE(ops, nullptr);
  positions_->UpdateLayout();
  ops->GetItemPanel(0)->FindChildByName("btn_edit")->FireCommand();
  ASSERT_TRUE(PumpUntil([&] { return turns == 4 && OpenHost<CPositionEditDlg>() == nullptr; }));
  EXPECT_GT(profits.size(), 1u) << "the market hardly moved: the test shows nothing";
}

// The panel and the dialog on one instrument and side: the contract's margin, the closed option
// box and the total are each the same text in both, and the margin is the one the stand-in
// takes for an order filled at the side's price now.
TEST_F(LiveMoneyTest, TheOrderPanelAndDialogTellTheMarginAtThePriceNow) {
  IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  // Chosen as the symbol pane chooses; the panel shows it once the product data are in.
  win::PostMessage(main_->GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(eur->GetId()), 0);
  app_->BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(eur->GetId()), 0);
  ASSERT_TRUE(PumpUntil([&] { return order_->Form().Goods() == eur; }));
  struct Case {
    const char* name;
    OrderSide side;
    const char* radio;
  };
  for (const Case& c : {Case{"sell", OrderSide::kSell, "rd_mkt_sell"}, Case{"buy", OrderSide::kBuy, "rd_mkt_buy"}}) {
    SCOPED_TRACE(c.name);
    driver_->Click(order_->FindChildByName(c.radio));
    ASSERT_EQ(order_->Form().Side(), c.side);
    auto* panelSpecs = order_->FindChildByName2<kit::SComboBox>("cb_trade_type");
    ASSERT_TRUE(panelSpecs && panelSpecs->GetCurSel() >= 0);
    const TradeProductSpec spec = order_->Form().Product().specs[static_cast<size_t>(panelSpecs->GetCurSel())];
    int turns = 0;
    std::set<std::wstring> margins;
    std::function<void(XTradeDlg&)> turn;
    turn = [&](XTradeDlg& dlg) {
      if (turns == 3) {
        dlg.EndDialog(2);
        return;
      }
      ++turns;
      broker_->Step(5);
      std::string expectedPrice, margin;
      broker_->WithState([&](broker::Market& m, broker::Book& book) {
        const broker::Instrument& in = *m.Find("EURUSD");
        const broker::Quote& q = *m.GetQuote("EURUSD");
        const std::int64_t points = c.side == OrderSide::kBuy ? q.ask : q.bid;
        expectedPrice = broker::Market::Format(points, in.digits);
        const broker::Spec* s = book.FindSpec(spec.id);
        ASSERT_NE(s, nullptr);
        margin = Dollars(s->lots * in.contractSize * static_cast<double>(points) / std::pow(10.0, in.digits) *
                         in.marginRate);
      });
      const char* priceCell = c.side == OrderSide::kBuy ? "st_buy_price" : "st_sell_price";
      const std::wstring price = kit::Utf8ToW(expectedPrice);
      const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
      auto look = std::make_shared<std::function<void()>>();
      *look = [&, price, expectedPrice, margin, priceCell, end, weak = std::weak_ptr<std::function<void()>>(look)] {
        const bool shown = TextOf(dlg.GetRoot(), priceCell) == price && TextOf(order_->GetRoot(), priceCell) == price;
        if (!shown && std::chrono::steady_clock::now() < end) {
          if (auto again = weak.lock()) driver_->RunWhenIdle([again] { (*again)(); });
          return;
        }
        EXPECT_TRUE(shown) << "the price " << expectedPrice << " never reached both";
        const std::wstring panelMargin = TextOf(order_->GetRoot(), "x_type", "lb_spec_price");
        margins.insert(panelMargin);
        EXPECT_EQ(panelMargin, TextOf(dlg.GetRoot(), "x_type", "lb_spec_price"));
        const std::optional<long long> shownCents = Cents(panelMargin);
        ASSERT_TRUE(shownCents) << kit::WToUtf8(panelMargin);
        // The broker's figure of the product list, moved with the price: within a cent.
        EXPECT_LE(std::llabs(*shownCents - *Cents(kit::Utf8ToW(margin))), 1)
            << kit::WToUtf8(panelMargin) << " at " << expectedPrice << ", the stand-in takes " << margin;
        const std::wstring box = order_->FindChildByName("cb_trade_type")->GetWindowText();
        EXPECT_EQ(box, dlg.FindChildByName("cb_trade_type")->GetWindowText());
        EXPECT_EQ(box.rfind(panelMargin + L" ", 0), 0u) << kit::WToUtf8(box);
        EXPECT_EQ(TextOf(order_->GetRoot(), "st_total_cost"), TextOf(dlg.GetRoot(), "st_total_cost"));
        turn(dlg);
      };
      driver_->RunWhenIdle([look] { (*look)(); });
    };
    WhenOpen<XTradeDlg>([&](XTradeDlg& dlg) {
      auto* specs = dlg.FindChildByName2<kit::SComboBox>("cb_trade_type");
      if (specs->GetCurSel() != panelSpecs->GetCurSel()) dlg.Form().ChooseSpecByPrice(spec.price);
      EXPECT_EQ(dlg.Form().Side(), c.side);
      turn(dlg);
    });
    win::SendMessage(main_->GetHwnd(), WM_OPEN_ORDER_DIALOG, eur->GetId(), c.side == OrderSide::kBuy ? 1 : 0);
    StopWaiting();
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(margins.size(), 3u) << "the price did not move the margin at each turn";
  }
}

}  // namespace
}  // namespace apptest
