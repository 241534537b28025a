// The order dialogs around their forms, against the stand-in: the chart beside the order with
// its period, zoom, pane and display menus, setting a dialog up again without making anything
// twice, the instrument box, tasks and preset vouchers, the copy dialog's one direction, the
// trial order's guide, and screenshots in both themes.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "OrderTestEnv.h"
#include "base/KLinePeriod.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMenu.h"
#include "quote/XSymbolComboBox.h"
#include "tests/support/WaitLimit.h"
#include "trade/CTrialDlg.h"
#include "trade/XCopyTradeDlg.h"
#include "trade/XTradeDlg.h"

namespace ordertest {
namespace {

class OrderDialogChartTest : public OrderEnv {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    // The skins of the directions and of the chart's buttons are the themes' artwork.
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
  }
  void TearDown() override {
    Store().SetUserValue("OHLC", "");
    Store().SetUserValue("rise_fall_color", "");
    Store().SetUserValue("trial_step", "");
    Store().SetCreditVoucherList({});
    chart::CChartEx::OhlcBars() = false;
    OrderEnv::TearDown();
  }

  // Opens the dialog and waits until its chart holds the instrument's bars.
  chart::CBlockKLine* OpenWithBars(kit::SHostDialog& dlg, OrderChart& chart) {
    if (!driver_->Open(dlg, main_)) return nullptr;
    chart::CBlockKLine* block = chart.Block();
    if (!block) return nullptr;
    if (!PumpUntil([&] { return block->GetKLineContext()->GetBarCount() > 30; })) return nullptr;
    return block;
  }

  static int Visible(chart::CBlockKLine* block) {
    const chart::CChartKLineContext* c = block->GetKLineContext();
    return c->GetVisibleEnd() - c->GetVisibleBegin();
  }

  // Clicks a head button whose menu opens modally, and inside it the item of that id (in the
  // sub-menu of `parent` when not 0).
  void ChooseInMenu(kit::SWindow* button, int id, int parent = 0) {
    // Queued input first: the click has opened the menu by then.
    driver_->RunWhenIdle([&] {
      kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
      ASSERT_NE(popup, nullptr);
      if (parent == 0) {
        driver_->Click(popup->FindChildByID(id));
        return;
      }
      driver_->MoveTo(popup->FindChildByID(parent));
      driver_->RunWhenIdle([&] { driver_->Click(kit::SMenu::GetActivePopup()->FindChildByID(id)); });
    });
    driver_->Click(button);
    driver_->PumpUntilIdle();
  }
  // Whether the display menu would open with the item checked.
  static bool Checked(OrderChart& chart, int id, bool panes = false) {
    kit::SMenu menu;
    EXPECT_TRUE(panes ? chart.BuildPaneMenu(menu) : chart.BuildDisplayMenu(menu));
    return menu.FindItem(id) && menu.FindItem(id)->checked;
  }
};

TEST_F(OrderDialogChartTest, SettingTheDialogUpAgainMakesNothingTwice) {
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kBuy);
  chart::CBlockKLine* block = OpenWithBars(dlg, dlg.Chart());
  ASSERT_NE(block, nullptr);
  const win::HWND blockWnd = block->GetHwnd();
  // The openers' second thoughts: another instrument, then a task for the first one.
  dlg.SetProduct("GBPUSD", OrderSide::kSell);
  dlg.SetTaskInfo({{"code", "EURUSD"}});
  dlg.SetProduct("EURUSD", OrderSide::kBuy);
  EXPECT_EQ(dlg.Chart().Block(), block) << "a second chart was made";
  EXPECT_TRUE(win::IsWindow(blockWnd));
  EXPECT_EQ(win::GetWindow(blockWnd, win::GW_HWNDNEXT), nullptr) << "another child window beside the chart";
  EXPECT_EQ(win::GetWindow(blockWnd, win::GW_HWNDPREV), nullptr) << "another child window beside the chart";
  EXPECT_EQ(dlg.Form().Goods()->GetCode(), "EURUSD");
  ASSERT_TRUE(PumpUntil([&] { return block->GetKLineContext()->GetBarCount() > 30; }));

  // Each control acts once per click: a handler bound twice would zoom twice.
  const int before = Visible(block);
  ASSERT_GT(before, 25);
  driver_->Click(dlg.FindChildByName("x_zoom_in"));
  EXPECT_EQ(Visible(block), before * 2 / 3);
  driver_->Click(dlg.FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.Form().Busy(); }));
  EXPECT_EQ(relay_->Count(kCreate), 1);
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_EQ(Positions()[0].type, broker::kBuy);
  dlg.DestroyWindow();
  EXPECT_FALSE(win::IsWindow(blockWnd)) << "the chart outlived its dialog";
}

TEST_F(OrderDialogChartTest, PeriodZoomAndPanesReachTheChart) {
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kSell);
  chart::CBlockKLine* block = OpenWithBars(dlg, dlg.Chart());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetKLineContext()->GetPeriod(), kPeriodDay) << "the chart opens on D1";
  ASSERT_TRUE(driver_->Select(dlg.FindChildByName("cb_period"), 0));
  ASSERT_TRUE(PumpUntil([&] { return block->GetKLineContext()->GetPeriod() == kPeriodMin1; }));

  ASSERT_TRUE(PumpUntil([&] { return block->GetKLineContext()->GetBarCount() > 30; }));
  const int before = Visible(block);
  driver_->Click(dlg.FindChildByName("x_zoom_out"));
  EXPECT_GT(Visible(block), before);

  kit::SWindow* panes = dlg.FindChildByName("x_charts");
  EXPECT_TRUE(Checked(dlg.Chart(), 1, true)) << "one pane is checked at first";
  for (int count : {2, 3, 3, 1}) {
    ChooseInMenu(panes, count);
    EXPECT_TRUE(Checked(dlg.Chart(), count, true));
    EXPECT_EQ(static_cast<int>(block->GetPanes().size()), count);
    EXPECT_EQ(dlg.Chart().PaneCount(), count);
    EXPECT_EQ(panes->GetAttribute("skin"), "skin_btn_chart" + std::to_string(count));
  }
  dlg.DestroyWindow();
}

TEST_F(OrderDialogChartTest, TheDisplayMenuChangesTheChartAndRemembersTheBars) {
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kSell);
  chart::CBlockKLine* block = OpenWithBars(dlg, dlg.Chart());
  ASSERT_NE(block, nullptr);
  kit::SWindow* show = dlg.FindChildByName("bt_show");

  EXPECT_TRUE(Checked(dlg.Chart(), OrderChart::kMenuCandles)) << "candles while the setting is empty";
  EXPECT_FALSE(Checked(dlg.Chart(), OrderChart::kMenuOhlc));
  ChooseInMenu(show, OrderChart::kMenuOhlc, OrderChart::kMenuBars);
  EXPECT_EQ(Store().GetUserValue("OHLC"), "1");
  EXPECT_TRUE(chart::CChartEx::OhlcBars());
  EXPECT_EQ(block->GetDisplayOptions().secondWord, 2);
  EXPECT_TRUE(Checked(dlg.Chart(), OrderChart::kMenuOhlc));
  ChooseInMenu(show, OrderChart::kMenuCandles, OrderChart::kMenuBars);
  EXPECT_EQ(Store().GetUserValue("OHLC"), "");
  EXPECT_FALSE(chart::CChartEx::OhlcBars());
  EXPECT_EQ(block->GetDisplayOptions().secondWord, 4);

  // A toggle keeps the bars as the setting has them: none stored, price-line mode 0.
  const uint8_t crosshair = block->GetDisplayOptions().clickCrosshair;
  EXPECT_EQ(Checked(dlg.Chart(), OrderChart::kMenuCrosshair), crosshair != 0);
  ChooseInMenu(show, OrderChart::kMenuCrosshair);
  EXPECT_EQ(block->GetDisplayOptions().clickCrosshair, crosshair ? 0 : 1);
  EXPECT_EQ(Checked(dlg.Chart(), OrderChart::kMenuCrosshair), crosshair == 0);
  EXPECT_EQ(block->GetDisplayOptions().secondWord, 0);
  EXPECT_EQ(Store().GetUserValue("OHLC"), "");

  kit::SWindow* header = dlg.FindChildByName("wnd_k_price");
  EXPECT_FALSE(header->IsVisible(true));
  EXPECT_TRUE(Checked(dlg.Chart(), OrderChart::kMenuPricesInChart));
  ChooseInMenu(show, OrderChart::kMenuPricesAbove, OrderChart::kMenuHeader);
  EXPECT_TRUE(header->IsVisible(true));
  const broker::Quote quote = QuoteOf("EURUSD");
  EXPECT_EQ(dlg.FindChildByName("lb_bid")->GetWindowText(), kit::Utf8ToW(broker::Market::Format(quote.bid, 5)));
  EXPECT_EQ(dlg.FindChildByName("lb_ask")->GetWindowText(), kit::Utf8ToW(broker::Market::Format(quote.ask, 5)));
  EXPECT_EQ(block->GetDisplayOptions().topBarMode, 2);
  EXPECT_TRUE(Checked(dlg.Chart(), OrderChart::kMenuPricesAbove));
  ChooseInMenu(show, OrderChart::kMenuPricesInChart, OrderChart::kMenuHeader);
  EXPECT_FALSE(header->IsVisible(true));
  EXPECT_EQ(block->GetDisplayOptions().topBarMode, 1);
  dlg.DestroyWindow();
}

TEST_F(OrderDialogChartTest, WithoutAnInstrumentTheDialogWaitsForAChoiceInItsBox) {
  XTradeDlg dlg;
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  EXPECT_EQ(dlg.Form().Goods(), nullptr);
  EXPECT_EQ(dlg.Chart().Block(), nullptr);
  EXPECT_EQ(dlg.GoodsList().size(), order_ref::GetTradeSymbols().size()) << "every trade symbol is offered";
  driver_->Click(dlg.FindChildByName("x_symbol"));
  XSymbolComboBox* box = XSymbolComboBox::GetOpenInstance();
  ASSERT_NE(box, nullptr);
  const std::vector<IGoods*>& offered = box->GetResults();
  const auto eurusd = std::find(offered.begin(), offered.end(), CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD"));
  ASSERT_NE(eurusd, offered.end());
  box->Choose(static_cast<int>(eurusd - offered.begin()));
  driver_->PumpUntilIdle();
  ASSERT_NE(dlg.Form().Goods(), nullptr);
  EXPECT_EQ(dlg.Form().Goods()->GetCode(), "EURUSD");
  EXPECT_EQ(dlg.FindChildByName("x_symbol")->GetWindowText(), L"EURUSD");
  EXPECT_NE(dlg.Chart().Block(), nullptr);
  EXPECT_NE(dlg.FindChildByName("st_total_cost")->GetWindowText(), L"$0");
  dlg.DestroyWindow();
}

TEST_F(OrderDialogChartTest, TasksAndVouchersOpenTheOrderTheyAskFor) {
  const TradeProduct product = order_ref::GetProduct("EURUSD");
  ASSERT_GE(product.specs.size(), 2u);
  VoucherModel voucher;
  voucher.voucherId = "V-7";
  voucher.amount = u"5";
  voucher.title = u"Five";
  voucher.inUse = true;
  Store().SetCreditVoucherList({voucher});
  struct Case {
    const char* name;
    std::map<std::string, std::string> task;
    std::vector<std::string> codes;
    const char* checked;
    int spec;
  };
  const Case cases[] = {
      {"a pending task", {{"code", "EURUSD"}, {"place", "1"}, {"type", product.specs[1].price}}, {}, "rd_lmt", 1},
      {"a task paid with vouchers", {{"code", "EURUSD"}, {"credit", "1"}, {"vid", "V-7"}}, {}, "rd_wallet", -1},
      {"the wallet's voucher", {}, {"EURUSD", "GBPUSD"}, "rd_wallet", -1},
  };
  for (const Case& c : cases) {
    XTradeDlg dlg;
    dlg.SetTaskInfo(c.task);
    dlg.SetCodeList(c.codes);
    if (c.task.empty()) dlg.AddVoucherId("V-7");
    ASSERT_NE(driver_->Open(dlg, main_), nullptr) << c.name;
    ASSERT_NE(dlg.Form().Goods(), nullptr) << c.name;
    EXPECT_EQ(dlg.Form().Goods()->GetCode(), "EURUSD") << c.name;
    EXPECT_TRUE(dlg.FindChildByName(c.checked)->IsChecked()) << c.name;
    if (c.spec >= 0) {
      EXPECT_EQ(dlg.FindChildByName2<kit::SComboBox>("cb_trade_type")->GetCurSel(), c.spec) << c.name;
      EXPECT_FALSE(dlg.Form().IsMarket()) << c.name;
      EXPECT_TRUE(dlg.FindChildByName("panel_lmt_op")->IsVisible(true)) << c.name;
    } else {
      EXPECT_EQ(dlg.Form().ChosenVouchers(), std::set<std::string>{"V-7"}) << c.name;
      EXPECT_EQ(dlg.FindChildByName("rd_wallet")->GetWindowText(), L"Vouchers $5.00") << c.name;
    }
    dlg.DestroyWindow();
  }
}

TEST_F(OrderDialogChartTest, DirectionSkinsFollowTheSideAndTheColourChoice) {
  struct Case {
    bool reversed;
    OrderSide side;
    const char* submit;
    const char* sellRadio;
    const char* buyRadio;
    const char* cost;
  };
  const Case cases[] = {
      {false, OrderSide::kSell, "skn_btn_sell", "skn_rd_sell", "skn_rd_buy", "@color/fall"},
      {false, OrderSide::kBuy, "skn_btn_buy", "skn_rd_sell", "skn_rd_buy", "@color/rise"},
      {true, OrderSide::kSell, "skn_btn_buy", "skn_rd_buy_s", "skn_rd_sell_s", "@color/rise"},
      {true, OrderSide::kBuy, "skn_btn_sell", "skn_rd_buy_s", "skn_rd_sell_s", "@color/fall"},
  };
  XTradeDlg dlg;
  dlg.SetProduct("EURUSD", OrderSide::kSell);
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  for (const Case& c : cases) {
    Store().SetUserValue("rise_fall_color", c.reversed ? "1" : "0");
    dlg.SendMessageToSelf(WM_RISE_FALL_COLOR_CHANGED);
    driver_->Click(dlg.FindChildByName(c.side == OrderSide::kBuy ? "rd_mkt_buy" : "rd_mkt_sell"));
    const std::string what = std::string(c.reversed ? "reversed " : "") + (c.side == OrderSide::kBuy ? "buy" : "sell");
    EXPECT_EQ(dlg.FindChildByName("btn_submit")->GetAttribute("skin"), c.submit) << what;
    EXPECT_EQ(dlg.FindChildByName("rd_mkt_sell")->GetAttribute("skin"), c.sellRadio) << what;
    EXPECT_EQ(dlg.FindChildByName("rd_mkt_buy")->GetAttribute("skin"), c.buyRadio) << what;
    EXPECT_EQ(dlg.FindChildByName("st_total_cost")->GetAttribute("colorText"), c.cost) << what;
  }
  dlg.DestroyWindow();
}

TEST_F(OrderDialogChartTest, TheCopyDialogShowsOnlyTheCopiedDirectionInItsColours) {
  struct Case {
    OrderSide side;
    bool reversed;
    const char* shown;
    const char* hidden;
    const char* radioSkin;
    const char* submit;
  };
  const Case cases[] = {
      {OrderSide::kSell, false, "rd_mkt_sell", "rd_mkt_buy", "skin_btn_copy_sell", "skn_btn_sell"},
      {OrderSide::kSell, true, "rd_mkt_sell", "rd_mkt_buy", "skin_btn_copy_buy", "skn_btn_buy"},
      {OrderSide::kBuy, false, "rd_mkt_buy", "rd_mkt_sell", "skin_btn_copy_buy", "skn_btn_buy"},
      {OrderSide::kBuy, true, "rd_mkt_buy", "rd_mkt_sell", "skin_btn_copy_sell", "skn_btn_sell"},
  };
  for (const Case& c : cases) {
    Store().SetUserValue("rise_fall_color", "0");
    XCopyTradeDlg dlg;
    dlg.SetProduct("EURUSD", OrderSide::kBuy);
    dlg.SetCopyInfo(77, c.side);
    ASSERT_NE(driver_->Open(dlg, main_), nullptr);
    // The colour choice changes while the dialog is open.
    Store().SetUserValue("rise_fall_color", c.reversed ? "1" : "0");
    dlg.SendMessageToSelf(WM_RISE_FALL_COLOR_CHANGED);
    const std::string what = std::string(c.shown) + (c.reversed ? " reversed" : "");
    EXPECT_TRUE(dlg.FindChildByName(c.shown)->IsVisible(true)) << what;
    EXPECT_FALSE(dlg.FindChildByName(c.hidden)->IsVisible(true)) << what;
    EXPECT_TRUE(dlg.FindChildByName(c.shown)->IsChecked()) << what;
    EXPECT_EQ(dlg.FindChildByName(c.shown)->GetAttribute("skin"), c.radioSkin) << what;
    EXPECT_EQ(dlg.FindChildByName("btn_submit")->GetAttribute("skin"), c.submit) << what;
    dlg.DestroyWindow();
  }
}

class TrialGuideTest : public OrderDialogChartTest {
 protected:
  RegVoucherModel Voucher() {
    RegVoucherModel v;
    v.voucherId = u"TV-200";
    v.status = 1;
    return v;
  }
  SGuild* Guide(CTrialDlg& dlg, const char* target) {
    return dynamic_cast<SGuild*>(dlg.FindChildByName(target)->FindChildByName("wnd_guild"));
  }
};

TEST_F(TrialGuideTest, FourStepsLeadANewTraderOnceWithTheChartBeside) {
  CTrialDlg dlg;
  dlg.SetRegVoucher(Voucher());
  dlg.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(OpenWithBars(dlg, dlg.Chart()), nullptr) << "the trial order has no chart";
  const char* const targets[] = {"lb_symbol", "lb_direction", "lb_type", "btn_submit"};
  for (int step = 1; step <= 4; ++step) {
    SGuild* guide = Guide(dlg, targets[step - 1]);
    ASSERT_NE(guide, nullptr) << step;
    ASSERT_TRUE(PumpUntil([&] { return guide->IsGuideVisible(); }, dravik_test::WaitLimit())) << "step " << step << " is not shown";
    EXPECT_EQ(dlg.GuideStep(), step);
    EXPECT_NE(Store().GetUserValue("trial_step"), "1") << "the guide counted as seen before its end";
    kit::SWindow* next = guide->GetBubble()->FindChildByName("next_step");
    EXPECT_EQ(next->GetWindowText(), step < 4 ? L"Next" : L"Got it") << "step " << step;
    driver_->Click(next);
    driver_->PumpUntilIdle();
  }
  EXPECT_EQ(Store().GetUserValue("trial_step"), "1");
  for (const char* target : targets) EXPECT_FALSE(Guide(dlg, target)->IsGuideVisible()) << target;
  dlg.DestroyWindow();

  CTrialDlg again;
  again.SetRegVoucher(Voucher());
  again.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(driver_->Open(again, main_), nullptr);
  for (const char* target : targets) EXPECT_FALSE(Guide(again, target)->IsGuideVisible()) << "seen once: " << target;
  again.DestroyWindow();
}

TEST_F(TrialGuideTest, BuyersAndSellersShareTheBar) {
  TradeProduct product = order_ref::GetProduct("EURUSD");
  struct Case {
    const char* buyRate;
    const wchar_t* buyers;
    const wchar_t* sellers;
  };
  for (const Case& c : {Case{"60", L"60%", L"40%"}, Case{"60.5", L"60.5%", L"39.5%"}}) {
    product.buyRate = c.buyRate;
    CTradeCalculator::Instance().SetProduct("EURUSD", product);
    Store().SetUserValue("trial_step", "1");
    CTrialDlg dlg;
    dlg.SetRegVoucher(Voucher());
    dlg.SetProduct(product);
    ASSERT_NE(driver_->Open(dlg, main_), nullptr);
    EXPECT_EQ(dlg.FindChildByName("lb_buy_rate")->GetWindowText(), c.buyers) << c.buyRate;
    EXPECT_EQ(dlg.FindChildByName("lb_sell_rate")->GetWindowText(), c.sellers) << c.buyRate;
    kit::SWindow* buy = dlg.FindChildByName("rate_buy");
    kit::SWindow* sell = dlg.FindChildByName("rate_sell");
    const double total = buy->GetWindowRect().Width() + sell->GetWindowRect().Width();
    EXPECT_NEAR(buy->GetWindowRect().Width() / total, std::stod(c.buyRate) / 100, 0.02) << c.buyRate;
    driver_->Click(dlg.FindChildByName("rd_mkt_sell"));
    EXPECT_FALSE(dlg.FindChildByName("lb_sell_rate")->IsDisabled());
    EXPECT_TRUE(dlg.FindChildByName("lb_buy_rate")->IsDisabled());
    dlg.DestroyWindow();
  }
}

// The stops' amounts are written as the calculator gives them ("0.480"), as in the order panel: the
// column they stand in says they are dollars, as the order panel's does. They stood unnamed.
TEST_F(TrialGuideTest, TheStopsAmountsStandInAColumnNamedInDollars) {
  Store().SetUserValue("trial_step", "1");
  CTrialDlg dlg;
  dlg.SetRegVoucher(Voucher());
  dlg.SetProduct(order_ref::GetProduct("EURUSD"));
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  // Every text shown in the dialog, with where it stands.
  std::vector<std::pair<std::wstring, kit::CRect>> texts;
  std::function<void(kit::SWindow*)> walk = [&](kit::SWindow* w) {
    if (!w->IsVisible(true)) return;
    const std::wstring text = kit::SApplication::Get().Translate(w->GetWindowText());
    if (!text.empty()) texts.emplace_back(text, w->GetWindowRect());
    for (int i = 0; i < w->GetChildrenCount(); ++i) walk(w->GetChild(i));
  };
  walk(dlg.GetRoot());
  for (const char* name : {"st_sl_profit", "st_tp_profit"}) {
    kit::SWindow* amount = dlg.FindChildByName(name);
    ASSERT_FALSE(amount->GetWindowText().empty()) << name;
    const kit::CRect at = amount->GetWindowRect();
    const bool named = std::any_of(texts.begin(), texts.end(), [&](const auto& t) {
      return t.first.find(L'$') != std::wstring::npos && t.second.left <= at.left && at.left < t.second.right &&
             t.second.bottom <= at.top && at.top - t.second.bottom < 40;
    });
    EXPECT_TRUE(named) << name << " \"" << kit::WToUtf8(amount->GetWindowText()) << "\" stands in no column in dollars";
  }
  EXPECT_LE(dlg.FindChildByName("btn_submit")->GetWindowRect().bottom, dlg.GetRoot()->GetWindowRect().bottom)
      << "the order button is pushed out of the dialog";
  dlg.DestroyWindow();
}

class OrderDialogScreens : public OrderDialogChartTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OrderDialogScreens, OrderAndTrialDialogsInBothThemes) {
  kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
  Store().SetUserValue("trial_step", "1");
  const std::string dir = std::string(DRAVIK_BINARY_DIR) + "/";
  {
    XTradeDlg dlg;
    dlg.SetProduct("EURUSD", OrderSide::kBuy);
    ASSERT_NE(OpenWithBars(dlg, dlg.Chart()), nullptr);
    dlg.Chart().ApplyDisplayChoice(OrderChart::kMenuPricesAbove);
    driver_->Click(dlg.FindChildByName("ck_stop_loss"));
    driver_->Click(dlg.FindChildByName("ck_take_profit"));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(dlg, dir + "order_dialog_" + GetParam() + ".png"));
    // The order form fits beside the chart without scrolling.
    EXPECT_LE(dlg.FindChildByName("btn_submit")->GetWindowRect().bottom,
              dlg.FindChildByName("wnd_op_panel")->GetWindowRect().bottom);
    for (const char* name : {"cb_trade_type", "cb_trade_vol"}) {
      auto* combo = dlg.FindChildByName2<kit::SComboBox>(name);
      combo->DropDown();
      driver_->PumpUntilIdle();
      ASSERT_NE(combo->GetDropDownWnd(), nullptr);
      EXPECT_TRUE(kit::TestDriver::SavePng(*combo->GetDropDownWnd(), dir + name + "_" + GetParam() + ".png"));
      combo->CloseUp();
    }
    driver_->Click(dlg.FindChildByName("rd_lmt"));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(dlg, dir + "order_dialog_limit_" + GetParam() + ".png"));
    EXPECT_LE(dlg.FindChildByName("btn_submit")->GetWindowRect().bottom,
              dlg.FindChildByName("wnd_op_panel")->GetWindowRect().bottom)
        << "a pending order with both stops does not fit beside the chart";
    dlg.DestroyWindow();
  }
  {
    XCopyTradeDlg dlg;
    dlg.SetProduct("EURUSD", OrderSide::kBuy);
    dlg.SetCopyInfo(9000000000ULL, OrderSide::kSell);
    ASSERT_NE(OpenWithBars(dlg, dlg.Chart()), nullptr);
    driver_->Click(dlg.FindChildByName("ck_stop_loss"));
    driver_->Click(dlg.FindChildByName("ck_take_profit"));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(dlg, dir + "copy_dialog_" + GetParam() + ".png"));
    EXPECT_LE(dlg.FindChildByName("btn_submit")->GetWindowRect().bottom,
              dlg.FindChildByName("wnd_op_panel")->GetWindowRect().bottom)
        << "a copy with both stops does not fit beside the chart";
    dlg.DestroyWindow();
  }
  {
    Store().SetUserValue("trial_step", "");
    CTrialDlg dlg;
    RegVoucherModel v;
    v.voucherId = u"TV-300";
    v.status = 1;
    dlg.SetRegVoucher(v);
    dlg.SetProduct(order_ref::GetProduct("EURUSD"));
    ASSERT_NE(OpenWithBars(dlg, dlg.Chart()), nullptr);
    EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(dlg, dir + "trial_dialog_" + GetParam() + ".png"));
    dlg.DestroyWindow();
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, OrderDialogScreens, ::testing::Values("black", "white"));

}  // namespace
}  // namespace ordertest
