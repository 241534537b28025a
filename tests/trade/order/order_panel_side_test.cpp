// The order panel around its form, against the stand-in: what sign-in brings (trial vouchers,
// novice gift, wallet), paying with vouchers, rebates, the copy permission and the reason of an
// order published for copying, the funds panel, and screenshots in both themes.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "OrderTestEnv.h"
#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "net/UserDataRequests.h"
#include "tests/support/ShellWindows.h"
#include "tools/broker/BrokerState.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/kit/controls/SSliderBar.h"
#include "tests/support/WaitLimit.h"
#include "trade/BalancePanel.h"
#include "trade/XOrderWnd.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace ordertest {
namespace {

constexpr char kVoucherList[] = "/api/user/voucher/list/v2";
constexpr char kWallet[] = "/api/user/voucher/wallet/v2";
constexpr char kRebate[] = "/api/trade/product/select/rebate";

class OrderPanelSideTest : public OrderEnv {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    BeforeOpen();
    ASSERT_NE(driver_->Open(panel_, main_), nullptr);
    // Tall enough that every part of the scrolled form is on screen for the clicks.
    win::SetWindowPos(panel_.GetHwnd(), nullptr, 0, 0, 300, PanelHeight(), win::SWP_NOZORDER | win::SWP_NOMOVE);
    driver_->PumpUntilIdle();
    panel_.RebuildSymbolList();
    ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
  }
  void TearDown() override {
    panel_.DestroyWindow();
    Store().SetCopyType(false);
    Store().SetCopyLimit("");
    Store().SetMasterVoucher("");
    Store().SetCreditVoucherList({});
    Store().SetVoucherList({});
    OrderEnv::TearDown();
  }
  virtual void BeforeOpen() {}
  virtual int PanelHeight() const { return 1800; }
  kit::SWindow* Find(const char* name) { return panel_.FindChildByName(name); }
  std::wstring Text(const char* name) { return Find(name)->GetWindowText(); }
  bool Shown(const char* name) { return Find(name)->IsVisible(true); }

  // The shell's sign-in message; waits for the voucher list and the wallet to be applied.
  void SignInPanel() {
    panel_.SendMessageToSelf(WM_LOGIN_CHANGED);
    ASSERT_TRUE(PumpUntil([&] { return !Store().GetVoucherList().empty() && !Store().GetCreditVoucherList().empty(); }));
    driver_->PumpUntilIdle();
  }
  void ClickSubmitAndWait() {
    driver_->Click(Find("btn_submit"));
    ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); })) << "the order never ended";
  }
  void SetRebate(const std::string& code, const std::string& price, const std::string& text, const std::string& rebate) {
    broker_->WithApiState([&](broker::BrokerState& s) { s.rebates[code][price] = {text, rebate}; });
  }

  XOrderWnd panel_;
};

TEST_F(OrderPanelSideTest, SignInBringsTheTrialVouchersTheNoviceGiftAndTheWallet) {
  SignInPanel();
  EXPECT_TRUE(Shown("trial_panel"));
  EXPECT_TRUE(Shown("trail_item_1"));
  EXPECT_TRUE(Shown("trail_item_2"));
  EXPECT_FALSE(Shown("trail_item_3")) << "two trial vouchers fill two items";
  kit::SWindow* first = Find("trail_item_1");
  EXPECT_EQ(first->FindChildByName("lb_amt")->GetWindowText(), L"$100");
  EXPECT_FALSE(first->FindChildByName("bt_use")->IsDisabled()) << "a usable voucher can be used";
  EXPECT_TRUE(Shown("gift_panel"));
  EXPECT_EQ(Find("gift_item")->FindChildByName("lb_amt")->GetWindowText(), L"+$20");
  // The general credit ($5) and the voucher bound to EURUSD ($2); not the gold one.
  EXPECT_EQ(Text("rd_wallet"), L"Vouchers $7.00");
  EXPECT_EQ(relay_->Count(kVoucherList), 1);
  EXPECT_EQ(relay_->Count(kWallet), 1);

  // The same list again is not applied again.
  Store().SetVoucherList({});
  panel_.RequestVoucherList();
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kVoucherList) == 2; }));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(Store().GetVoucherList().empty()) << "an unchanged reply was applied twice";
}

// The trial guide invites a trial order only while a voucher can pay one: not once the trial
// order is under way on its voucher and the other is not valid yet.
TEST_F(OrderPanelSideTest, TheTrialGuideInvitesOnlyWhileAVoucherCanPayATrialOrder) {
  struct Case {
    const char* what;
    int first, second;  // the two trial vouchers' statuses
    bool invited;
  };
  const Case cases[] = {
      {"two vouchers to use", 1, 1, true},
      {"one used, one to use", 2, 1, true},
      {"a trial order open on one, the other not valid yet", 4, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    broker_->WithApiState([&](broker::BrokerState& s) { s.trialVouchers = {{"TV-100", c.first}, {"TV-101", c.second}}; });
    Store().SetUserValue("show_trial_tips", "");
    Store().SetUserValue("close_trial_panel", "");
    auto* guide = dynamic_cast<SGuild*>(Find("lb_trial_title")->FindChildByName("wnd_guild"));
    ASSERT_NE(guide, nullptr);
    guide->HideGuide();
    guide->GetBubble()->FindChildByName("lb_content")->SetWindowText(L"");
    Store().SetVoucherList({});
    SignInPanel();
    EXPECT_TRUE(Shown("trial_panel"));
    const bool invited = !guide->GetBubble()->FindChildByName("lb_content")->GetWindowText().empty();
    EXPECT_EQ(invited, c.invited);
    panel_.SendMessageToSelf(WM_LOGGED_OUT);
  }
}

TEST_F(OrderPanelSideTest, TheVoucherTimerAsksAgainEveryTenSecondsUntilSignOut) {
  SignInPanel();
  driver_->Advance(std::chrono::milliseconds(10000 + kTimerBeatMs));  // on a beat of the pump
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kVoucherList) == 2 && relay_->Count(kWallet) == 2; }));
  panel_.SendMessageToSelf(WM_LOGGED_OUT);
  EXPECT_FALSE(Shown("trial_panel"));
  EXPECT_FALSE(Shown("gift_panel"));
  driver_->Advance(std::chrono::milliseconds(30000));
  driver_->PumpUntilIdle();
  EXPECT_EQ(relay_->Count(kVoucherList), 2) << "the timer outlived the sign-out";
}

TEST_F(OrderPanelSideTest, AClosedTrialPanelStaysClosed) {
  broker_->WithApiState([](broker::BrokerState& s) {
    for (auto& [id, status] : s.trialVouchers) status = 2;
  });
  SignInPanel();
  EXPECT_TRUE(Shown("btn_close_trial")) << "all vouchers used: the panel may be closed";
  EXPECT_FALSE(Shown("ck_trial"));
  EXPECT_TRUE(Shown("trial_empty_tips"));
  driver_->Click(Find("btn_close_trial"));
  EXPECT_EQ(Store().GetUserValue("close_trial_panel"), "1");
  EXPECT_FALSE(Shown("trial_panel"));
  broker_->WithApiState([](broker::BrokerState& s) { s.trialVouchers["TV-102"] = 1; });
  panel_.RequestVoucherList();
  ASSERT_TRUE(PumpUntil([&] { return Store().GetVoucherList().size() == 3; }));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(Shown("trial_panel")) << "a new list opened the closed panel";
}

TEST_F(OrderPanelSideTest, TheRechargeTipsShowTheStandInsOffer) {
  broker::RechargeState offer;
  offer.giftType = "2";
  broker_->SetRecharge(offer);
  CUserDataRequests::GetInstance().RequestRechargeGift();
  ASSERT_TRUE(PumpUntil([&] { return Store().GetRechargeGift().get("rechargeType", "").asString() == "2"; }));
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  EXPECT_TRUE(Shown("wnd_charge_tips"));
  EXPECT_EQ(Text("lb_c_dep"), L"Deposit $100.00");
  EXPECT_EQ(Text("lb_c_bounds"), L"and get $10.00 bonus");
  driver_->Click(Find("close_charge_tips"));
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  EXPECT_FALSE(Shown("wnd_charge_tips")) << "closed for the day";
}

TEST_F(OrderPanelSideTest, ANewLanguageRedoesThePanelsOwnTextsAndBanner) {
  // The shell's hook: the pages' common fields are the API client's.
  WebShell::Get().commonQuery = [] { return XHttpClient::GetInstance().GetCommonQuery(); };
  broker::RechargeState offer;
  offer.giftType = "2";
  broker_->SetRecharge(offer);
  CUserDataRequests::GetInstance().RequestRechargeGift();
  ASSERT_TRUE(PumpUntil([&] { return Store().GetRechargeGift().isObject(); }));
  SignInPanel();
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  kit::SWindow* item = Find("trail_item_1");
  ASSERT_TRUE(item->IsVisible(true));
  const std::wstring englishTime = item->FindChildByName("lb_time")->GetWindowText();
  const int lists = relay_->Count(kVoucherList), wallets = relay_->Count(kWallet);

  XHttpClient::GetInstance().SetLanguage("zh-CN");
  ASSERT_TRUE(kit::SApplication::Get().SetLanguage("cn"));
  kit::SApplication::Get().NotifyLanguageChanged();
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kVoucherList) > lists && relay_->Count(kWallet) > wallets; }))
      << "the voucher data is not asked again in the new language";
  driver_->PumpUntilIdle();
  struct Case {
    const char* name;
    std::wstring shown;
    std::wstring chinese;
  };
  const Case cases[] = {
      {"rd_wallet", Text("rd_wallet"), L"代金券"},
      {"st_vol_tips", Text("st_vol_tips"), L""},
      {"lb_c_dep", Text("lb_c_dep"), L"入金 $100.00"},
      {"lb_c_bounds", Text("lb_c_bounds"), L"再送 $10.00"},
      {"lb_time", item->FindChildByName("lb_time")->GetWindowText(), L"到期"},
      {"btn_submit", Text("btn_submit"), L""},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.shown.find(c.chinese), std::wstring::npos) << c.name << ": " << kit::WToUtf8(c.shown);
    EXPECT_TRUE(std::any_of(c.shown.begin(), c.shown.end(), [](wchar_t ch) { return ch > 0x2E80; }))
        << c.name << " stayed in English: " << kit::WToUtf8(c.shown);
  }
  EXPECT_NE(item->FindChildByName("lb_time")->GetWindowText(), englishTime);
  const std::wstring banner = panel_.FindChildByName2<kit::SMBWebView>("img_benefit")->GetUrl();
  EXPECT_NE(banner.find(L"language=zh-CN"), std::wstring::npos) << kit::WToUtf8(banner);
  EXPECT_EQ(banner.find(L"language=en"), std::wstring::npos) << "the old language stayed in the banner's address";

  XHttpClient::GetInstance().SetLanguage("en-US");
  kit::SApplication::Get().SetLanguage("en");
  kit::SApplication::Get().NotifyLanguageChanged();
  EXPECT_EQ(item->FindChildByName("lb_time")->GetWindowText(), englishTime);
  WebShell::Get().commonQuery = nullptr;
}

TEST_F(OrderPanelSideTest, AnOrderPaidWithVouchersCarriesThoseItsFeeNeedsAndNoRebate) {
  SignInPanel();
  driver_->Click(Find("rd_wallet"));
  EXPECT_FALSE(Find("btn_yhq")->IsDisabled()) << "the picker opens while paying with vouchers";
  ClickSubmitAndWait();
  const Json::Value sent = relay_->Last(kCreate);
  EXPECT_EQ(sent["voucherIds"].asString(), "4294967296008") << "the forex voucher covers the fee alone";
  EXPECT_EQ(sent["isJuan"].asInt(), 1);
  EXPECT_FALSE(sent.isMember("rebate"));
  broker_->WithApiState([](broker::BrokerState& s) {
    EXPECT_EQ(s.generalCreditSpent, 0) << "the general credit paid as well";
  });
}

TEST_F(OrderPanelSideTest, AMarketOrderFromMarginCarriesTheRebateOfItsVolumeOptionAndShowsTheDiscount) {
  const std::string price = order_ref::GetProduct("EURUSD").specs.at(0).price;
  SetRebate("EURUSD", price, "-10%", "R-1");
  driver_->Select(Find("cb_trade_type"), 0);
  panel_.Form().RequestRebates();
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Rebates().empty(); }));
  EXPECT_TRUE(Shown("wnd_discout"));
  EXPECT_EQ(Text("lb_discount"), L"-10%");
  ClickSubmitAndWait();
  EXPECT_EQ(relay_->Last(kCreate)["rebate"].asString(), "R-1");

  // A limit order asks for no rebate and shows no discount. Counted once the order's own
  // readings (the rebates read again after it) have all come back.
  auto settle = [&] {
    teststandin::SettleClient([&](const std::function<bool()>& done) { return PumpUntil(done); }, *driver_);
  };
  settle();
  const int asked = relay_->Count(kRebate);
  driver_->Click(Find("rd_lmt"));
  settle();
  EXPECT_EQ(relay_->Count(kRebate), asked);
  EXPECT_FALSE(Shown("wnd_discout"));
}

// The rebate list read again while an earlier reading's reply is still on its way: whatever order
// the replies come in, the discount line and the order show the list read last.
TEST_F(OrderPanelSideTest, TheDiscountFollowsTheListReadLastWhenAnEarlierReplyComesAfterIt) {
  const std::string price = order_ref::GetProduct("EURUSD").specs.at(0).price;
  SetRebate("EURUSD", price, "-10%", "R-OLD");
  driver_->Select(Find("cb_trade_type"), 0);
  teststandin::SettleClient([&](const std::function<bool()>& done) { return PumpUntil(done); }, *driver_);
  auto carriedOut = [&] {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls[kRebate]; });
    return n;
  };
  // The first reading is carried out; its reply waits on the way back.
  broker::Misbehaviour held;
  held.holdUntilReleased = true;
  held.delayAfterCall = true;
  held.delayPath = kRebate;
  broker_->SetMisbehaviour(held);
  const int before = carriedOut();
  panel_.Form().RequestRebates();
  ASSERT_TRUE(PumpUntil([&] { return carriedOut() > before; }));
  // The list changes and is read again; this reply comes at once.
  broker_->SetMisbehaviour({});
  SetRebate("EURUSD", price, "-20%", "R-NEW");
  panel_.Form().RequestRebates();
  ASSERT_TRUE(PumpUntil([&] { return Text("lb_discount") == L"-20%"; }));
  // Then the earlier reply arrives.
  broker_->ReleaseHeldReplies();
  teststandin::SettleClient([&](const std::function<bool()>& done) { return PumpUntil(done); }, *driver_);
  EXPECT_EQ(Text("lb_discount"), L"-20%") << "the discount line went back to the earlier list";
  ClickSubmitAndWait();
  EXPECT_EQ(relay_->Last(kCreate)["rebate"].asString(), "R-NEW");
}

TEST_F(OrderPanelSideTest, TheDropDownsListOptionsVolumesWithTheirProfitAndInstruments) {
  SignInPanel();  // the wallet's vouchers, which may pay the order
  const TradeProduct product = order_ref::GetProduct("EURUSD");
  SetRebate("EURUSD", product.specs.at(0).price, "-10%", "R-1");
  panel_.Form().RequestRebates();
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Rebates().empty(); }));
  // The rows of a drop-down as the trader sees them once it is open, each row's children by
  // name (a row's "wnd_discout" reads "shown" or "hidden").
  using Row = std::map<std::string, std::wstring>;
  auto rows = [&](const char* combo) {
    auto* box = panel_.FindChildByName2<kit::SComboBox>(combo);
    box->DropDown();
    driver_->PumpUntilIdle();
    std::vector<Row> list;
    kit::SListView* view = box->GetListView();
    for (int i = 0; i < view->GetCount(); ++i) {
      view->EnsureVisible(i);
      driver_->PumpUntilIdle();
      kit::SItemPanel* panel = view->GetItemPanel(i);
      if (!panel) break;
      Row row;
      for (const char* name : {"lb_spec_price", "lb_unit", "lb_discount", "lb_vol", "lb_profit", "lb_symbol"})
        if (kit::SWindow* w = panel->FindChildByName(name)) row[name] = w->GetWindowText();
      if (kit::SWindow* w = panel->FindChildByName("wnd_discout")) row["wnd_discout"] = w->IsVisible() ? L"shown" : L"hidden";
      list.push_back(row);
    }
    box->CloseUp();
    return list;
  };

  const std::vector<Row> specs = rows("cb_trade_type");
  ASSERT_EQ(specs.size(), product.specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(specs[i].at("lb_spec_price"), kit::Utf8ToW("$" + product.specs[i].price)) << i;
    EXPECT_EQ(specs[i].at("lb_unit"), kit::Utf8ToW(product.specs[i].weight + " " + product.unit)) << i;
    EXPECT_EQ(specs[i].at("wnd_discout"), i == 0 ? L"shown" : L"hidden") << "only option 0 has a rebate";
  }
  EXPECT_EQ(specs[0].at("lb_discount"), L"-10%");

  driver_->Select(Find("cb_trade_type"), 0);
  const std::vector<Row> volumes = rows("cb_trade_vol");
  ASSERT_EQ(volumes.size(), 8u);
  const std::string& yk = product.specs.at(0).yk;
  const int decimals = yk.find('.') == std::string::npos ? 0 : static_cast<int>(yk.size() - yk.find('.') - 1);
  const int multiples[] = {1, 2, 5, 10, 20, 50, 100, 200};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(volumes[i].at("lb_vol"), std::to_wstring(multiples[i]));
    const std::string amount = DoubleToString(std::stod(yk) * multiples[i], decimals);
    EXPECT_EQ(volumes[i].at("lb_profit"), kit::Utf8ToW("lots Profit per point " + amount + " " + product.ykUnit)) << i;
  }

  // Paid with vouchers, the options show no rebate.
  driver_->Click(Find("rd_wallet"));
  EXPECT_EQ(rows("cb_trade_type")[0].at("wnd_discout"), L"hidden");

  const std::vector<Row> symbols = rows("cb_symbol");
  ASSERT_EQ(symbols.size(), order_ref::GetTradeSymbols().size());
  auto* box = panel_.FindChildByName2<kit::SComboBox>("cb_symbol");
  for (size_t i = 0; i < symbols.size(); ++i) {
    IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(box->GetItemData(static_cast<int>(i))), 0);
    ASSERT_NE(goods, nullptr) << i;
    const std::u16string shown = goods->GetNameText();
    EXPECT_EQ(symbols[i].at("lb_symbol"), std::wstring(shown.begin(), shown.end())) << "the instrument's own code, row " << i;
  }
  EXPECT_EQ(box->GetItemData(static_cast<int>(symbols.size())), 0) << "beyond the list";
  EXPECT_EQ(box->GetLBText(box->GetCurSel()), L"EURUSD") << "the closed box names the instrument shown";
}

TEST_F(OrderPanelSideTest, ARebateReplyLeavesTheStopTheTraderTyped) {
  const std::string price = order_ref::GetProduct("EURUSD").specs.at(0).price;
  SetRebate("EURUSD", price, "-10%", "R-1");
  driver_->Click(Find("ck_stop_loss"));
  kit::SWindow* points = Find("ip_sl")->FindChildByName("et_pips");
  const std::string typed = std::to_string(std::stoi(panel_.Form().Product().specs[0].minSl) + 7);
  driver_->Click(points);
  dynamic_cast<kit::SEdit*>(points)->SelectAll();
  driver_->TypeChars(panel_, kit::Utf8ToW(typed));
  panel_.Form().RequestRebates();
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Rebates().empty(); }));
  EXPECT_EQ(kit::WToUtf8(points->GetWindowText(true)), typed) << "the reply reset the trader's stop-loss";
}

TEST_F(OrderPanelSideTest, TheSliderSetsTheStopInWholePointsAndClosesWithTheFocus) {
  driver_->Click(Find("ck_stop_loss"));
  kit::SWindow* points = Find("ip_sl")->FindChildByName("et_pips");
  kit::SWindow* price = Find("ip_sl")->FindChildByName("et_price");
  // A stop typed out of range first: the slider's value must free the order again.
  driver_->Click(points);
  dynamic_cast<kit::SEdit*>(points)->SelectAll();
  driver_->TypeChars(panel_, L"1");
  ASSERT_TRUE(Find("btn_submit")->IsDisabled());
  driver_->Click(price->FindChildByName("btn_show_slider"));
  win::HWND popup = win::GetFocus();
  kit::SHostWnd* host = kit::SHostWnd::FromHwnd(popup);
  ASSERT_TRUE(host && host->FindChildByName("sd_value")) << "no slider opened";
  auto* bar = host->FindChildByName2<kit::SSliderBar>("sd_value");
  const TradeProductSpec& spec = panel_.Form().Product().specs.at(0);
  EXPECT_EQ(bar->GetMin(), std::stod(spec.minSl)) << "the slider works in points";
  EXPECT_EQ(bar->GetMax(), std::stod(spec.maxSl));
  const std::wstring priceBefore = price->GetWindowText(true);
  driver_->Wheel(bar, 120);
  const int expected = static_cast<int>(bar->GetValue() + 0.5);
  EXPECT_GT(bar->GetValue(), bar->GetMin());
  EXPECT_EQ(points->GetWindowText(true), std::to_wstring(expected)) << "whole points, rounded";
  EXPECT_NE(price->GetWindowText(true), priceBefore) << "the price follows the points";
  EXPECT_FALSE(dynamic_cast<kit::SEdit*>(points)->GetErrorState());
  EXPECT_FALSE(Find("btn_submit")->IsDisabled());
  win::SetFocus(panel_.GetHwnd());
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindow(popup)) << "the slider outlived the focus";
}

TEST_F(OrderPanelSideTest, TheCopyPermissionNeedsTheCopyLimitAndNeverVouchers) {
  SignInPanel();  // the wallet's vouchers, which may pay the order
  Store().SetCopyType(true);
  panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);
  const std::string price = order_ref::GetProduct("EURUSD").specs.at(0).price;
  double unit = 0;
  ASSERT_TRUE(StringToDouble(price, &unit));
  driver_->Select(Find("cb_trade_type"), 0);
  struct Case {
    double limitUnits;  // the copy limit in units of the option's price
    int volume;
    bool enabled;
  } cases[] = {{3, 3, true}, {3, 2, false}, {0, 1, true}, {2.5, 3, true}};
  for (const Case& c : cases) {
    Store().SetCopyLimit(DoubleToString(c.limitUnits * unit, 2));
    Find("et_vol")->SetWindowText(std::to_wstring(c.volume));
    panel_.Form().UpdateAllowCopy();
    EXPECT_EQ(!Find("ck_allow_copy")->IsDisabled(), c.enabled) << c.limitUnits << " x " << c.volume;
    EXPECT_EQ(Find("ck_allow_copy")->GetToolTipText().empty(), c.enabled) << "the tooltip tells the limit";
  }
  Store().SetCopyLimit("0");
  panel_.Form().UpdateAllowCopy();
  driver_->Click(Find("rd_wallet"));
  EXPECT_TRUE(Find("ck_allow_copy")->IsDisabled()) << "an order paid with vouchers cannot be copied";
}

// Paid with vouchers, an order goes out unpublished, and the box says so: unticked, greyed and
// with that reason in every language, also after the product data and the language come again.
// It stayed ticked, took no click, named the copy limit the order had passed, and the order went
// out unpublished. Back on margin, the trader's tick is there again and the order is published.
TEST_F(OrderPanelSideTest, APaymentWithVouchersShowsTheOrderUnpublishedAndSendsItSo) {
  struct English {
    ~English() {
      XHttpClient::GetInstance().SetLanguage("en-US");
      kit::SApplication::Get().SetLanguage("en");
      kit::SApplication::Get().NotifyLanguageChanged();
    }
  } restore;
  SignInPanel();  // the wallet's vouchers, which may pay the order
  Store().SetCopyType(true);
  Store().SetCopyLimit("1");  // every order here costs more: only the payment decides
  panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);
  kit::SWindow* copy = Find("ck_allow_copy");
  ASSERT_TRUE(Shown("ck_allow_copy"));
  ASSERT_FALSE(copy->IsDisabled());
  ASSERT_TRUE(copy->IsChecked()) << "a trader who may publish starts with the box ticked";
  const auto ready = copy->GetTextColor();
  int asked = 0;
  CopyReasonDialog() = [&](win::HWND, uint64_t, const std::wstring&, const std::wstring&, const std::wstring&) {
    ++asked;
    return 2;
  };
  driver_->Click(Find("rd_wallet"));
  ASSERT_TRUE(Find("rd_wallet")->IsChecked());

  const struct {
    const char* language;
    const char* client;
    const wchar_t* why;
  } cases[] = {
      {"en-US", "en-US", L"Orders paid with vouchers cannot be copied."},
      {"de-DE", "de-DE", L"Mit Gutscheinen bezahlte Orders können nicht kopiert werden."},
      {"es-ES", "es-ES", L"Las órdenes pagadas con cupones no se pueden copiar."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    XHttpClient::GetInstance().SetLanguage(c.client);
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    kit::SApplication::Get().NotifyLanguageChanged();
    panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);  // ticks the box for a trader who may publish
    driver_->PumpUntilIdle();
    EXPECT_TRUE(copy->IsDisabled());
    EXPECT_NE(copy->GetTextColor(), ready) << "the box that takes no click reads as one that does";
    EXPECT_FALSE(copy->IsChecked()) << "the box shows a publication the order will not have";
    EXPECT_EQ(kit::WToUtf8(copy->GetToolTipText()), kit::WToUtf8(c.why));
    driver_->Click(copy);
    EXPECT_FALSE(copy->IsChecked()) << "a click ticked a box that cannot take the order";
  }
  ClickSubmitAndWait();
  ASSERT_TRUE(PumpUntil([&] { return !Positions().empty(); })) << "no order";
  const Json::Value sent = relay_->Last(kCreate);
  EXPECT_EQ(sent["isJuan"].asInt(), 1);
  EXPECT_NE(sent["copyIsSelf"].asInt(), 1) << "a voucher-paid order went out published";
  EXPECT_FALSE(Positions().back().copyIsSelf);
  EXPECT_EQ(asked, 0) << "a reason was asked for an order nobody can copy";

  driver_->Click(Find("rd_all_margin"));
  EXPECT_FALSE(copy->IsDisabled());
  EXPECT_EQ(copy->GetTextColor(), ready);
  EXPECT_TRUE(copy->IsChecked()) << "the trader's tick did not come back with the margin";
  EXPECT_TRUE(copy->GetToolTipText().empty());
  ClickSubmitAndWait();
  ASSERT_TRUE(PumpUntil([&] { return Positions().size() == 2; })) << "no second order";
  EXPECT_EQ(relay_->Last(kCreate)["copyIsSelf"].asInt(), 1);
  EXPECT_TRUE(Positions().back().copyIsSelf);
  EXPECT_EQ(asked, 1);
  CopyReasonDialog() = &XCopyReasonDlg::Run;
}

// After a sign-out nothing offers to publish the next order: the box went with the account, in
// the folded order area too, and comes back with an account that may publish.
TEST_F(OrderPanelSideTest, ASignOutTakesTheOfferToPublishAwayUntilAnAccountThatMayPublishSignsIn) {
  Store().SetCopyType(true);
  Store().SetCopyLimit("0");
  panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);
  ASSERT_TRUE(Shown("wnd_pub_copy"));
  ASSERT_TRUE(Find("ck_allow_copy")->IsChecked());

  // As a sign-out goes: the client signs out, the windows are told, the main window forgets the
  // account's records (and tells of them again).
  XHttpClient::GetInstance().SetLogin(false);
  panel_.SendMessageToSelf(WM_LOGGED_OUT);
  EXPECT_FALSE(Shown("wnd_pub_copy")) << "the signed-out panel still offers to publish the order";
  EXPECT_FALSE(Find("ck_allow_copy")->IsChecked());
  driver_->Click(Find("ck_order"));  // folds the order area
  driver_->Click(Find("ck_order"));  // and unfolds it
  EXPECT_FALSE(Shown("wnd_pub_copy")) << "unfolding the order area brought the offer back";
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  EXPECT_FALSE(Shown("wnd_pub_copy")) << "the signed-out account's permission came back";
  Store().SetCopyType(false);
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  EXPECT_FALSE(Shown("wnd_pub_copy"));

  // Signed in again: the account read tells whether this account may publish its orders.
  XHttpClient::GetInstance().SetLogin(true);
  SignInPanel();
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  EXPECT_FALSE(Shown("wnd_pub_copy"));
  Store().SetCopyType(true);
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  EXPECT_TRUE(Shown("wnd_pub_copy")) << "an account that may publish is not offered to";
  EXPECT_TRUE(Find("ck_allow_copy")->IsChecked());
}

// Texts filled from the server's values: one the server leaves empty is said without, or its
// line left out; no raw "&value&" reaches the screen in any language.
TEST_F(OrderPanelSideTest, AServerValueLeftEmptyLeavesNoPlaceholderOnScreen) {
  struct English {
    ~English() { kit::SApplication::Get().SetLanguage("en-US"); }
  } restore;
  SignInPanel();  // the wallet's vouchers, which may pay the order
  // A product whose spec and units the server left out.
  TradeProduct bare = order_ref::GetProduct("XAUUSD");
  ASSERT_FALSE(bare.specs.empty());
  for (auto& spec : bare.specs) spec.weight.clear();
  bare.unit.clear();
  bare.ykUnit.clear();
  CTradeCalculator::Instance().SetProduct("XAUUSD", bare);
  ASSERT_TRUE(panel_.SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD")));
  Store().SetCopyType(true);
  const struct {
    const char* language;
    const char* masterVoucher;
    const wchar_t* copyTips;  // "lb_copy_tips", empty when left out
  } cases[] = {
      {"en-US", "", L""},
      {"de-DE", "", L""},
      {"es-ES", "", L""},
      {"en-US", "$0.50", L"Followers of your orders pay $0.50 per copy."},
      {"es-ES", "$0.50", L"Sus seguidores pagan $0.50 por copia."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " masterVoucher \"" + c.masterVoucher + "\"");
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    Store().SetMasterVoucher(c.masterVoucher);
    Store().SetCopyLimit("");
    panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);
    driver_->Click(Find("rd_all_margin"));
    driver_->PumpUntilIdle();
    ASSERT_TRUE(Shown("ck_allow_copy"));
    EXPECT_EQ(Text("st_vol_tips"), L"") << "a size the server did not send";
    EXPECT_EQ(Shown("lb_copy_tips"), *c.copyTips != 0);
    if (*c.copyTips) {
      EXPECT_EQ(Text("lb_copy_tips"), c.copyTips);
    }

    // Paid with vouchers, the box says why it cannot be ticked, with no limit to name.
    driver_->Click(Find("rd_wallet"));
    ASSERT_TRUE(Find("ck_allow_copy")->IsDisabled());
    const std::wstring why = Find("ck_allow_copy")->GetToolTipText();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find(L"&value"), std::wstring::npos) << kit::WToUtf8(why);

    std::vector<std::string> raw;
    kit::SetTextDrawObserver([&](kit::IRenderTarget&, const std::wstring& text, const kit::CRect&, const kit::CRect&,
                                 uint32_t, const kit::FontDesc&) {
      if (text.find(L"&value") != std::wstring::npos) raw.push_back(kit::WToUtf8(text));
    });
    kit::TestDriver::SavePng(panel_, "/dev/null");
    kit::SetTextDrawObserver(nullptr);
    EXPECT_TRUE(raw.empty()) << ::testing::PrintToString(raw);
    if (kit::SWindow* tips = Find("lb_copy_tips")) {
      EXPECT_EQ(tips->GetToolTipText().find(L"&value"), std::wstring::npos);
    }
  }
}

TEST_F(OrderPanelSideTest, AnOrderPublishedForCopyingAsksItsReasonAndSendsIt) {
  Store().SetCopyType(true);
  Store().SetCopyLimit("0");
  panel_.SendMessageToSelf(WM_LOAD_PRODUCT_DATA);
  ASSERT_TRUE(Find("ck_allow_copy")->IsChecked());
  bool asked = false;
  // Input given inside the dialog's loop is handled once the step returns: one step per action.
  onModal_ = [&] {
    kit::SHostWnd* dlg = kit::SHostWnd::FromHwnd(win::GetActiveWindow());
    ASSERT_TRUE(dlg && dlg->FindChildByName("et_copy_reason")) << "not the reason dialog";
    asked = true;
    driver_->Click(dlg->FindChildByName("bt_ok"));  // empty: refused, stays open
    driver_->RunWhenIdle([this, dlg] {
      EXPECT_TRUE(dynamic_cast<kit::SEdit*>(dlg->FindChildByName("et_copy_reason"))->GetErrorState());
      driver_->Type(dlg->FindChildByName("et_copy_reason"), L"Breakout above resistance");
      driver_->RunWhenIdle([this, dlg] { driver_->Click(dlg->FindChildByName("bt_ok")); });
    });
  };
  ClickSubmitAndWait();
  ASSERT_TRUE(PumpUntil([&] { return Text("lb_order_notice") == L"Published for copying"; }, dravik_test::WaitLimit()))
      << kit::WToUtf8(Text("lb_order_notice"));
  EXPECT_TRUE(asked);
  EXPECT_EQ(relay_->Last(kCreate)["copyIsSelf"].asInt(), 1);
  broker_->WithApiState([](broker::BrokerState& s) {
    ASSERT_EQ(s.copyReasons.size(), 1u);
    EXPECT_EQ(s.copyReasons.begin()->second, "Breakout above resistance");
  });
}

TEST_F(OrderPanelSideTest, TheFundsPanelShowsTheAccountRecord) {
  TradeAccount funds;
  funds.plAmount = "-12.5";
  funds.marginRatio = "35.2";
  funds.freeMargin = "";
  funds.balance = "1000";
  Store().SetAccountBalance(funds);
  Store().SetUserValue("show_balance_tips", "1");
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  // The floating profit is the position rows' (none are held), whatever the record said.
  EXPECT_EQ(Text("plAmount"), L"$0.00");
  EXPECT_EQ(Text("equity"), L"$1000.00");
  EXPECT_EQ(Text("marginRatio"), L"35.2%");
  EXPECT_EQ(Text("voucherAmount"), L"$0");
  EXPECT_EQ(Text("freeMargin"), L"$");
  EXPECT_EQ(Text("balance"), L"$1000");
  driver_->Click(Find("ck_acct"));
  EXPECT_FALSE(Shown("x_panel_balance")) << "the fold box hides the funds";
}

// At a window's height the panel's foot, where the trial vouchers are, lies below its edge: the
// wheel scrolls down to them, and a voucher whose trial order is open takes the trader back up to
// the order form its guide names. The panel did not scroll at all: the vouchers were out of reach.
class OrderPanelAtWindowHeight : public OrderPanelSideTest {
 protected:
  int PanelHeight() const override { return 764; }  // the pane of a 1440 by 840 window
};

TEST_F(OrderPanelAtWindowHeight, TheWheelReachesTheTrialVouchersAndAnOpenTrialLeadsBackToTheForm) {
  broker_->WithApiState([](broker::BrokerState& s) {
    s.trialVouchers = {{"TV-100", 4}};  // its trial order open
    s.trialVoucherTypes["TV-100"] = 1;
  });
  SignInPanel();
  auto* view = panel_.FindChildByName2<kit::SScrollView>("mainView");
  ASSERT_NE(view, nullptr);
  kit::SWindow* card = Find("trail_item_1");
  ASSERT_TRUE(card->IsVisible(true));
  const kit::CRect sight = view->GetClientRect();
  ASSERT_GT(card->GetWindowRect().bottom, sight.bottom) << "the card is in sight as it stands: the case shows nothing";
  for (int turn = 0; turn < 40 && card->GetWindowRect().bottom > sight.bottom; ++turn) driver_->Wheel(Find("lb_new_order"), -120);
  EXPECT_LE(card->GetWindowRect().bottom, sight.bottom) << "the wheel does not reach the trial voucher";
  EXPECT_GE(card->GetWindowRect().top, sight.top);

  driver_->Click(card->FindChildByName("bt_use"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(view->GetViewOrigin().y, 0) << "the form is not in sight";
  auto* guide = dynamic_cast<SGuild*>(Find("lb_new_order")->FindChildByName("wnd_guild"));
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->IsStepOpen()) << "the guide to the form did not open";
  guide->HideGuide();
}

class OrderPanelScreens : public OrderPanelSideTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void BeforeOpen() override {
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
  }
  int PanelHeight() const override { return 1240; }  // a tall screen's order pane
};

TEST_P(OrderPanelScreens, SignedInPanelInBothThemes) {
  TradeAccount funds;
  funds.balance = "10000.00";
  funds.equity = "10012.50";
  funds.plAmount = "12.50";
  funds.freeMargin = "8915.00";
  funds.useMargin = "1085.00";
  funds.marginRatio = "922.8";
  funds.quickMargin = "0";
  funds.voucherAmount = "7.00";
  Store().SetAccountBalance(funds);
  SignInPanel();
  panel_.SendMessageToSelf(WM_HOLDINGS_UPDATED);
  driver_->Click(Find("ck_stop_loss"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(kit::TestDriver::SavePng(panel_, std::string(DRAVIK_BINARY_DIR) + "/order_panel_" + GetParam() + ".png"));
  // The payment line keeps its amount inside the panel.
  kit::SWindow* wallet = Find("rd_wallet");
  EXPECT_LE(wallet->GetWindowRect().right, Find("btn_yhq")->GetWindowRect().left);
  EXPECT_GE(wallet->GetDesiredSize(-1, -1).cx, 0);
  EXPECT_LE(wallet->GetDesiredSize(-1, -1).cx, wallet->GetWindowRect().Width()) << "the voucher amount is clipped";
}

// While its order is under way "Place order" reads "Sending…" and takes no press, and it looks
// so: its face fades towards the panel as an unavailable button's does, and comes back with the
// order's end.
TEST_P(OrderPanelScreens, PlaceOrderLooksBusyWhileItsOrderIsUnderWay) {
  kit::SWindow* submit = Find("btn_submit");
  // The button's fill just inside its left edge, halfway down, and the panel beside it.
  auto at = [&](int dx) {
    panel_.PaintAll();
    const kit::CRect rc = submit->GetWindowRect();
    return panel_.GetBackBuffer()->Surface().GetPixel(rc.left + dx, (rc.top + rc.bottom) / 2);
  };
  auto distance = [](win::COLORREF a, win::COLORREF b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d;
  };
  const win::COLORREF ground = at(-2), ready = at(8);
  ASSERT_GT(distance(ready, ground), 100) << "Place order shows no fill of its own";

  broker::Misbehaviour held;  // the order is booked; its reply waits on the way back
  held.holdUntilReleased = true;
  held.delayAfterCall = true;
  held.delayPath = kCreate;
  broker_->SetMisbehaviour(held);
  driver_->Click(submit);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kCreate) == 1; }));
  driver_->PumpUntilIdle();
  ASSERT_TRUE(panel_.Form().Busy());
  ASSERT_TRUE(submit->IsDisabled());
  const win::COLORREF busy = at(8);
  EXPECT_LT(distance(busy, ground), distance(ready, ground) / 2)
      << "Place order keeps its ready face while it reads \"" << kit::WToUtf8(submit->GetWindowText()) << "\"";

  broker_->SetMisbehaviour({});
  broker_->ReleaseHeldReplies();
  ASSERT_TRUE(PumpUntil([&] { return !panel_.Form().Busy(); })) << "the order never ended";
  driver_->MoveTo(Find("st_total_cost"));  // off the button: a hovered one is drawn lighter
  driver_->PumpUntilIdle();
  EXPECT_FALSE(submit->IsDisabled());
  EXPECT_EQ(at(8), ready) << "Place order did not look ready again after its order";
}

// Each fold box shows a mark that points down at its open section and right once it is folded.
TEST_P(OrderPanelScreens, EveryFoldBoxPointsAtItsSectionAndTurnsWhenFolded) {
  SignInPanel();
  // The extent of what the box draws over its row: wider than tall points down, taller than
  // wide points right.
  auto mark = [&](kit::SWindow* box) {
    panel_.PaintAll();
    const gfx::Surface& pixels = panel_.GetBackBuffer()->Surface();
    const kit::CRect rc = box->GetWindowRect();
    const win::COLORREF row = pixels.GetPixel(rc.right - 1, rc.top + 1);
    auto channel = [](win::COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int left = rc.right, right = rc.left, top = rc.bottom, bottom = rc.top;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        const win::COLORREF c = pixels.GetPixel(x, y);
        int contrast = 0;
        for (int shift : {0, 8, 16}) contrast = std::max(contrast, std::abs(channel(c, shift) - channel(row, shift)));
        if (contrast < 60) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    return std::make_pair(right - left + 1, bottom - top + 1);
  };
  for (const char* name : {"ck_expand", "ck_order", "ck_acct", "ck_trial", "ck_gift"}) {
    kit::SWindow* box = Find(name);
    ASSERT_TRUE(box->IsVisible(true)) << name;
    const auto [openWidth, openHeight] = mark(box);
    EXPECT_GT(openWidth, openHeight) << name << " does not point down at its open section";
    EXPECT_GE(openWidth, 5) << name << " shows no mark";
    driver_->Click(box);
    ASSERT_TRUE(box->IsChecked()) << name;
    const auto [foldedWidth, foldedHeight] = mark(box);
    EXPECT_GT(foldedHeight, foldedWidth) << name << " does not point right once folded";
    driver_->Click(box);
  }
}

// Folding the whole panel leaves its header rows on the folded background; unfolding restores both.
TEST_P(OrderPanelScreens, TheExpandBoxFoldsThePanelOntoItsOwnBackground) {
  SignInPanel();
  kit::SWindow* bg = panel_.GetRoot();
  ASSERT_EQ(bg->GetName(), "wnd_BG");
  driver_->Click(Find("ck_expand"));
  EXPECT_FALSE(Shown("mainView"));
  EXPECT_EQ(bg->GetAttribute("skin"), "skin_order_mini_bg");
  ASSERT_NE(bg->GetSkin(), nullptr) << "the theme has no folded background";
  driver_->Click(Find("ck_expand"));
  EXPECT_TRUE(Shown("mainView"));
  EXPECT_EQ(bg->GetAttribute("skin"), "skn_order_bg");
  ASSERT_NE(bg->GetSkin(), nullptr) << "the theme has no open background";
}

INSTANTIATE_TEST_SUITE_P(Themes, OrderPanelScreens, ::testing::Values("black", "white"));

}  // namespace
}  // namespace ordertest
