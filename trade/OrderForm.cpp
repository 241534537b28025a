/*
 * Runs the order ticket inside a host window: it finds the controls by name, keeps the instrument,
 * spec, side, volume, stops and payment as its own state, and turns them into an OrderTicket for
 * the sender. Bind wires the controls and SetGoods loads an instrument; the handlers then update
 * that state and recompute the figures that follow from it. Submit runs Collect, Confirm and Send,
 * and the sender calls back with an OrderResult. The free functions that tell an order's end need
 * just the result, the ticket and a name, so they also work after the window has closed.
 */
#include "trade/OrderForm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "quote/XSymbolComboBox.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/LiveMoney.h"
#include "trade/OrderTexts.h"
#include "trade/OrderVouchers.h"
#include "wallet/CVoucherDlg.h"

namespace {

// OnVolumePreset uses the selection of "cb_trade_vol" as an index into this table, so the list
// must offer the multiples in the same order. SetGoods and OnEnd select entry 0 together with a
// volume of 1.
constexpr auto kVolumePresets = TradeVolAdapter::kMultiples;
constexpr int kMinVolume = 1;
// OnVolumeEdited pulls typed volumes into 1 to 200: 0 becomes 1, 350 becomes 200.
constexpr int kMaxVolume = 200;
constexpr int kLimitDistancePips = 20;  // the preset limit price and the default range

// Text that is empty, does not parse or is not finite gives the fallback, so each caller decides
// what missing data means: 0 for a fee or a margin, 1 for a fee discount (the full fee is due).
double NumberOf(const std::string& text, double fallback = 0) {
  double v = 0;
  return !text.empty() && StringToDouble(text, &v) && std::isfinite(v) ? v : fallback;
}

// Copies unit by unit, which keeps the text intact because wchar_t holds UTF-16 units on Windows,
// as char16_t does.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring W(const std::string& utf8) { return kit::Utf8ToW(utf8); }

std::wstring Money(double v) { return W(fmt::format("${:.2f}", v)); }

// An empty code records nothing. The OrderUsage tables use this to switch an event off, as Panel
// does for the change of type.
void Track(const char* code) {
  if (code && *code) CUATracker::GetInstance().Track(code, "");
}

// A line of our table's text, composed again in each language.
std::function<std::wstring()> Said(const wchar_t* id) {
  // Keeps the id, not the words, so that Retranslate gets the line in the language in use by then.
  // Only the pointer is captured: pass string literals or other text that outlives the notice.
  return [id] { return order_text::Tr(id); };
}

// Posts instead of sending, so the caller finishes its own work before the main window acts. With
// no main window, or one already destroyed, the message is dropped silently.
void PostToMain(win::UINT msg, win::WPARAM wParam = 0, win::LPARAM lParam = 0) {
  win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main)) win::PostMessage(main, msg, wParam, lParam);
}

}  // namespace

namespace {

// A refusal for want of funds offers the deposit page; an order paid with vouchers lacks none.
bool WantsDeposit(const OrderResult& r, const OrderTicket& t) {
  if (r.end != OrderEnd::kRefused) return false;
  // A market order counts three codes, and only when it names no vouchers; a pending order counts
  // 30026 alone. So 640019 gives true for a market order paid from margin, and false for the same
  // order with vouchers or for a pending one.
  return t.market ? t.voucherIds.empty() && (r.errorCode == 30026 || r.errorCode == 640019 || r.errorCode == 30018)
                  : r.errorCode == 30026;
}

}  // namespace

// The main window's share of an order's end: an account refresh where the holdings changed or may
// have changed, the deposit page or the broker's link after a refusal. The other ends post
// nothing. TellOrderEnd leaves out its message box on the same two refusal conditions, so change
// them together, or the trader gets both or neither.
void AnnounceOrderEnd(const OrderResult& r, const OrderTicket& t) {
  if (r.Executed() || r.end == OrderEnd::kInDoubt || r.end == OrderEnd::kCarriedOutLate) {
    PostToMain(t.market ? WM_REFRESH_ACCOUNT_AFTER_TRADE : WM_REFRESH_ACCOUNT);
    return;
  }
  if (r.end != OrderEnd::kRefused) return;
  if (WantsDeposit(r, t)) {
    PostToMain(WM_OPEN_DEPOSIT, 2);
  } else if (!r.link.empty()) {
    win::HWND main = AppServices::GetMainHwnd();
    if (!main || !win::IsWindow(main)) return;
    // Allocated after the window check, so the early return leaks nothing. Once the post succeeds
    // the receiver owns it; if the post fails nobody will get it, and it is deleted here.
    auto* param = new AppCommandParam;
    param->link = InAppLink(r.link);
    if (!win::PostMessage(main, WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), 0)) delete param;
  }
}

// Opens the instrument list 4 pixels below the "x_symbol" button. The button's rectangle is
// relative to the host window, hence the conversion to screen coordinates. In a layout without
// that button nothing opens and onSelect is not kept.
void OpenSymbolBox(kit::SHostWnd& host, std::function<void(IGoods*)> onSelect, const std::vector<IGoods*>* offered) {
  kit::SWindow* button = host.FindChildByName("x_symbol");
  if (!button) return;
  const kit::CRect rc = button->GetWindowRect();
  win::POINT pt{rc.left, rc.bottom + 4};
  win::ClientToScreen(host.GetHwnd(), &pt);
  SymbolComboParams params;
  params.sourceMode = 1;
  params.onSelect = std::move(onSelect);
  XSymbolComboBox::Open(params, host.GetHwnd(), pt.x, pt.y, offered);
}

// In each pair the first code is for market orders and the second for pending ones;
// OrderForm::Track chooses between them. Ticking the stop loss here records 2_6_10 on a market
// order and 2_4_12 on a pending one.
OrderUsage OrderUsage::Panel() {
  OrderUsage u;
  u.spec = {"2_1_7", "2_1_7"};
  u.preset = {"2_1_8", "2_1_8"};
  u.volumeFocus = {"2_1_9", "2_1_9"};
  u.stopLossOn = {"2_6_10", "2_4_12"};
  u.stopLossOff = {"2_6_11", "2_4_13"};
  u.takeProfitOn = {"2_6_18", "2_4_20"};
  u.takeProfitOff = {"2_6_19", "2_4_21"};
  u.copyOn = {"2_1_30", "2_4_29"};
  u.copyOff = {"2_1_31", "2_4_30"};
  u.submit = {"2_1_28", "2_4_28"};
  u.type = {"", ""};
  u.wallet = "2_1_29";
  return u;
}

OrderUsage OrderUsage::Dialog() {
  OrderUsage u;
  u.spec = {"2_6_7", "2_7_9"};
  u.preset = {"2_6_8", "2_7_10"};
  u.volumeFocus = {"2_6_9", "2_7_11"};
  u.stopLossOn = {"2_6_10", "2_7_12"};
  u.stopLossOff = {"2_6_11", "2_7_13"};
  u.takeProfitOn = {"2_6_18", "2_7_20"};
  u.takeProfitOff = {"2_6_19", "2_7_21"};
  u.copyOn = {"2_6_30", "2_4_29"};
  u.copyOff = {"2_6_31", "2_4_30"};
  u.submit = {"2_6_28", "2_7_28"};
  u.type = {"2_6_3", "2_7_3"};
  u.wallet = "2_6_29";
  return u;
}

// Starts from Dialog's codes and replaces all but the wallet's. Both columns are alike because
// Collect sends a copied order as a market order whatever the type shown; the copy and type events
// are off.
OrderUsage OrderUsage::CopyDialog() {
  OrderUsage u = Dialog();
  u.spec = {"11_8_1", "11_8_1"};
  u.preset = {"11_8_2", "11_8_2"};
  u.volumeFocus = {"11_8_3", "11_8_3"};
  u.stopLossOn = {"11_8_4", "11_8_4"};
  u.stopLossOff = {"11_8_5", "11_8_5"};
  u.takeProfitOn = {"11_8_12", "11_8_12"};
  u.takeProfitOff = {"11_8_13", "11_8_13"};
  u.copyOn = u.copyOff = {"", ""};
  u.submit = {"11_8_20", "11_8_20"};
  u.type = {"", ""};
  return u;
}

std::string InAppLink(const std::string& link) {
  std::string lower = link.substr(0, 4);
  // The lambda takes unsigned char because tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "http") return link;
  const size_t scheme = link.find("://");
  return scheme == std::string::npos ? link : link.substr(scheme + 3);
}

// Touches no control yet: the child windows are looked up from Bind on, so Bind has to run once
// the host's layout exists.
OrderForm::OrderForm(kit::SHostWnd& host) : host_(host), sender_(COrderSender::Create(XHttpClient::GetInstance())) {}

OrderForm::~OrderForm() = default;

kit::SWindow* OrderForm::Child(const char* name) const { return host_.FindChildByName(name); }

// Wires the controls and brings them to their starting state. The handlers hold the bare this
// pointer, so the form must live for as long as the host can still deliver events to them.
void OrderForm::Bind() {
  // Every choice the trader makes starts the next order: the last one's end is no longer told.
  auto command = [this](const char* name, std::function<void()> then) {
    // Edited runs before the handler, so a notice the handler itself puts up stays. The other way
    // round it would be hidden at once.
    host_.OnCommand(name, [this, then = std::move(then)] {
      Edited();
      then();
    });
  };
  command("rd_mkt", [this] { OnTypeClick(); });
  command("rd_lmt", [this] { OnTypeClick(); });
  command("rd_mkt_sell", [this] { OnSideClick(true, OrderSide::kSell); });
  command("rd_mkt_buy", [this] { OnSideClick(true, OrderSide::kBuy); });
  command("rd_lmt_sell", [this] { OnSideClick(false, OrderSide::kSell); });
  command("rd_lmt_buy", [this] { OnSideClick(false, OrderSide::kBuy); });
  command("ck_stop_loss", [this] {
    const bool on = Child("ck_stop_loss")->IsChecked();
    Track(on ? usage_.stopLossOn : usage_.stopLossOff);
    OnRiskCheck();
  });
  command("ck_take_profit", [this] {
    const bool on = Child("ck_take_profit")->IsChecked();
    Track(on ? usage_.takeProfitOn : usage_.takeProfitOff);
    OnRiskCheck();
  });
  host_.OnEvent(kit::EVT_SETFOCUS, "et_vol", [this](kit::EventArgs*) {
    Track(usage_.volumeFocus);
    return false;
  });
  command("rd_wallet", [this] { OnWalletPay(); });
  command("rd_all_margin", [this] { OnMarginPay(); });
  // These three are bound without Edited. PickVouchers calls it itself once a choice is accepted,
  // Submit hides the old notice after Collect has passed, and a click on the copy box leaves the
  // notice standing.
  host_.OnCommand("btn_yhq", [this] { PickVouchers(); });
  host_.OnCommand("ck_allow_copy", [this] { OnAllowCopyClick(); });
  host_.OnCommand("btn_submit", [this] { Submit(); });
  host_.OnEvent(kit::EVT_CB_SELCHANGE, "cb_trade_type", [this](kit::EventArgs* e) {
    OnSpecChanged(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });
  host_.OnEvent(kit::EVT_CB_SELCHANGE, "cb_trade_vol", [this](kit::EventArgs* e) {
    OnVolumePreset(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });
  auto onChange = [this](const char* name, void (OrderForm::*handler)()) {
    host_.OnEvent(kit::EVT_RE_NOTIFY, name, [this, handler](kit::EventArgs* e) {
      if (static_cast<kit::EventRENotify*>(e)->iNotify == kit::EN_CHANGE) (this->*handler)();
      return true;
    });
  };
  // The volume box is not bound through onChange because it also needs the loss of focus: a blank
  // is allowed while the trader types and is filled in when the box is left.
  host_.OnEvent(kit::EVT_RE_NOTIFY, "et_vol", [this](kit::EventArgs* e) {
    const int code = static_cast<kit::EventRENotify*>(e)->iNotify;
    if (code == kit::EN_CHANGE) OnVolumeEdited();
    if (code == kit::EN_KILLFOCUS) ShowBlankVolume();
    return true;
  });
  onChange("et_lmt_price", &OrderForm::OnLimitPriceEdited);
  onChange("et_lmt_offset", &OrderForm::OnOffsetEdited);

  if (auto* vol = dynamic_cast<kit::SEdit*>(Child("et_vol"))) vol->SetNumberMode(true, 0);
  if (auto* offset = dynamic_cast<kit::SEdit*>(Child("et_lmt_offset"))) offset->SetNumberMode(true, 0);
  UseAdapter(dynamic_cast<kit::SComboBox*>(Child("cb_trade_type")), specList_);
  UseAdapter(dynamic_cast<kit::SComboBox*>(Child("cb_trade_vol")), volumeList_);
  stopLoss_.Bind(Child("ip_sl"), true);
  takeProfit_.Bind(Child("ip_tp"), false);
  stopLoss_.SetOnChange([this] {
    Edited();
    UpdateSubmit();
  });
  takeProfit_.SetOnChange([this] {
    Edited();
    UpdateSubmit();
  });
  for (const char* box : {"ck_stop_loss", "ck_take_profit"})
    if (kit::SWindow* ck = Child(box)) Child(box == std::string("ck_stop_loss") ? "ip_sl" : "ip_tp")->SetVisible(ck->IsChecked(), true);
  // Payment starts from margin, so the voucher picker starts disabled. OnWalletPay enables it and
  // OnMarginPay disables it again.
  if (kit::SWindow* margin = Child("rd_all_margin")) margin->SetCheck(true);
  if (kit::SWindow* pick = Child("btn_yhq")) pick->EnableWindow(false, true);
  UpdateWalletChoice();
  if (kit::SWindow* wallet = Child("wnd_pub_copy")) wallet->SetVisible(CUserDataMgr::GetInstance().GetCopyType(), true);
  // The trader's wish is kept apart from the tick on show: ShowAllowCopy clears the tick while
  // publishing is not allowed and restores it from here when it is allowed again.
  copyWanted_ = CUserDataMgr::GetInstance().GetCopyType();
  if (kit::SWindow* copy = Child("ck_allow_copy")) {
    copy->SetCheck(copyWanted_);
    // The layouts give the box one text colour: greyed it must read as unavailable, as the
    // payment radios do.
    copy->SetAttribute("colorTextDisable", "@color/text_disabled");
  }
  ApplyCopyTexts();
  // This runs a whole Refresh, possibly before any instrument is set. The refresh methods it
  // reaches therefore check goods_ or the range of spec_ first; keep those checks.
  OnSideClick(true, side_);
  UpdateSubmit();
}

// Switches to another instrument and resets what hung on the old one: limit price, vouchers,
// rebates, spec, volume, offset and quotes. It returns false for null or for an instrument without
// specs, and as the product is read into a local first, the form is then left as it was.
bool OrderForm::SetGoods(IGoods* goods) {
  if (!goods) return false;
  TradeProduct product = order_ref::GetProduct(goods->GetCode());
  if (product.specs.empty()) return false;  // nothing can be ordered: keep the instrument we have
  goods_ = goods;
  product_ = std::move(product);
  symbol_ = order_ref::FindTradeSymbol(goods->GetCode());
  onePip_ = NumberOf(symbol_.onePip);
  // Cleared before the default spec is picked: with a pending order UnitMargin would otherwise
  // price the new instrument at the old one's limit.
  limitText_.clear();
  chosen_.clear();
  picked_ = false;
  Edited();
  RebuildVouchers();
  if (kit::SWindow* symbol = Child("x_symbol")) symbol->SetWindowText(W(goods->GetNameText()));
  if (auto* price = dynamic_cast<kit::SEdit*>(Child("et_lmt_price"))) price->SetNumberMode(true, goods->GetDecimals());

  discounts_.clear();
  rebates_ = Json::Value();
  spec_ = std::max(0, PickDefaultSpec());
  // With the free margin unknown the pick compares against 0 and ends at the first spec. The flag
  // lets OnFundsChanged pick again once the margin arrives, unless the trader has chosen a spec by
  // then.
  specByDefaultBlind_ = live_money::AccountNow().freeMargin.empty();
  FillSpecList();
  // Set before the text: the box's change notification then finds the volume already equal and
  // returns early.
  volume_ = 1;
  if (kit::SWindow* vol = Child("et_vol")) vol->SetWindowText(L"1");
  if (auto* presets = dynamic_cast<kit::SComboBox*>(Child("cb_trade_vol"))) presets->SetCurSel(0);
  if (kit::SWindow* offset = Child("et_lmt_offset")) offset->SetWindowText(std::to_wstring(product_.entrustMinOffset));

  // A new flag drops the quote callbacks of the previous instrument.
  quoteFlag_ = std::make_shared<nbase::WeakFlag>();
  win::HWND hwnd = host_.GetHwnd();
  // The callback holds the window handle, not the form, and only posts. The form's work on a quote
  // is done later, when the host handles the message, and never inside the quote callback.
  SubscribeGoods(goods_, quoteFlag_, [hwnd](IGoods*) { win::PostMessage(hwnd, WM_ORDER_QUOTE_CHANGED, 0, 0); });
  RequestRebates();
  ApplySpec(spec_);
  PresetLimitPrice();
  // Runs after spec_ and volume_ have their new values, because FeeDue is counted from them.
  // Vouchers that cannot pay the new fee turn the payment back to margin.
  KeepPaymentPayable();
  Refresh();
  return true;
}

// Selects a side from code: it ticks the radio of the current order type and applies the side
// through OnSideClick directly, without the Edited that a click brings. Market and pending orders
// have radios of their own, so OnTypeClick calls this to carry the side over.
void OrderForm::SetSide(OrderSide side) {
  side_ = side;
  const char* radio = market_ ? (side == OrderSide::kBuy ? "rd_mkt_buy" : "rd_mkt_sell")
                              : (side == OrderSide::kBuy ? "rd_lmt_buy" : "rd_lmt_sell");
  if (kit::SWindow* rd = Child(radio)) rd->SetCheck(true);
  OnSideClick(market_, side);
}

// Once this returns true goods_ is not null, and the callers rely on it to read quotes without a
// check of their own.
bool OrderForm::Tradable() const { return goods_ && goods_->GetTradeFlag() != 0; }
bool OrderForm::SignedIn() const { return XHttpClient::GetInstance().IsLogin(); }

// Walks from the last spec down and takes the first whose margin for one unit plus discounted fee
// is strictly below the free margin. With needs of 10, 52 and 210 and 100 free it returns 1; with
// exactly 52 free it returns 0. When none fits it returns 0, and -1 when there is no instrument or
// no spec.
int OrderForm::PickDefaultSpec() const {
  if (!goods_ || product_.specs.empty()) return -1;
  const double freeMargin = NumberOf(live_money::AccountNow().freeMargin);
  for (int i = static_cast<int>(product_.specs.size()) - 1; i >= 0; --i) {
    const TradeProductSpec& s = product_.specs[i];
    if (UnitMargin(i) + NumberOf(s.sxf) * NumberOf(s.sxfDiscount, 1) < freeMargin) return i;
  }
  return 0;
}

// Makes a spec the current one and resets both stops to its smallest distances, which discards
// what the trader typed there. Call it for a real change of spec only; Refresh updates the figures
// and sets no new stops. An index out of range, such as the -1 of an empty selection, is ignored.
void OrderForm::ApplySpec(int index) {
  if (index < 0 || index >= static_cast<int>(product_.specs.size())) return;
  spec_ = index;
  const TradeProductSpec& s = product_.specs[index];
  int32_t minSl = 0, maxSl = 0, minSp = 0, maxSp = 0;
  StringToInt(s.minSl, &minSl);
  StringToInt(s.maxSl, &maxSl);
  StringToInt(s.minSp, &minSp);
  StringToInt(s.maxSp, &maxSp);
  stopLoss_.SetLimits(minSl, maxSl);
  takeProfit_.SetLimits(minSp, maxSp);
  order_ref::Stop sl, tp;
  sl.pointsText = s.minSl;
  tp.pointsText = s.minSp;
  // The panels get the new limits and the new basis before the new stops, so a stop is never set
  // against the previous spec.
  RefreshRisk();
  stopLoss_.SetStop(sl);
  takeProfit_.SetStop(tp);
  volumeList_->SetSpec(s, product_.ykUnit);
  RefreshVolumeTips();
  RefreshSpecTexts();
  UpdateAllowCopy();
  RefreshCosts();
}

void OrderForm::RefreshVolumeTips() {
  kit::SWindow* tips = Child("st_vol_tips");
  if (!tips || spec_ < 0 || spec_ >= static_cast<int>(product_.specs.size())) return;
  // A spec the server sent without its size says nothing of it.
  const std::string size = product_.specs[spec_].weight + product_.unit;
  tips->SetWindowText(size.empty() ? std::wstring() : order_text::Format(L"3_113", {W(size)}));
}

// Run after a change of language. A notice that came with a function is composed again; one shown
// as plain text, such as the broker's words, cannot be and is hidden rather than left in the old
// language.
void OrderForm::Retranslate() {
  if (kit::SWindow* notice = Child("lb_order_notice"); notice && !notice->GetWindowText().empty()) {
    if (noticeText_) {
      notice->SetWindowText(noticeText_());
    } else {
      HideNotice();
    }
  }
  RefreshVolumeTips();
  FillSpecList();
  RefreshSpecTexts();
  Refresh();
}

// Reads market_, so a handler that changes the type must set it before it records the event.
void OrderForm::Track(const OrderUsage::Pair& events) const { ::Track(market_ ? events.first : events.second); }

void OrderForm::OnTypeClick() {
  kit::SWindow* mkt = Child("rd_mkt");
  // A layout without "rd_mkt" deals in market orders only. The value is set before Track, so the
  // event lands in the column of the type just chosen.
  market_ = !mkt || mkt->IsChecked();
  Track(usage_.type);
  if (kit::SWindow* p = Child("panel_mkt_op")) p->SetVisible(market_, true);
  if (kit::SWindow* p = Child("panel_lmt_op")) p->SetVisible(!market_, true);
  if (Child("rd_wallet")) {
    UpdateWalletChoice();
    // A pending order is always paid from margin.
    if (!order_voucher::VouchersMayPay(market_)) {
      if (kit::SWindow* margin = Child("rd_all_margin")) margin->SetCheck(true);
      if (kit::SWindow* pick = Child("btn_yhq")) pick->EnableWindow(false, true);
      UpdateAllowCopy();
    }
  }
  SetSide(side_);
  // Comes after SetSide, because the preset lies on a different side of the market for a buy and a
  // sell.
  if (!market_) PresetLimitPrice();
  RequestRebates();
  Refresh();
}

// Takes the order type along with the side, since each type has its own pair of side radios. The
// limit price is left as it stands: a change of side does not preset it again.
void OrderForm::OnSideClick(bool market, OrderSide side) {
  market_ = market;
  side_ = side;
  if (market) {
    // The chosen side's caption reads as active, the other's as muted.
    if (kit::SWindow* buy = Child("lb_mkt_text")) buy->EnableWindow(side == OrderSide::kBuy, true);
    if (kit::SWindow* sell = Child("lb_lmt_text")) sell->EnableWindow(side == OrderSide::kSell, true);
  }
  ApplyDirectionSkins();
  Refresh();
}

void OrderForm::OnSpecChanged(int index) {
  // A refill (a rebate reply, say) must not reset the stops the trader is typing.
  if (fillingSpecs_) return;
  specByDefaultBlind_ = false;
  Edited();
  Track(usage_.spec);
  ApplySpec(index);
  Refresh();
}

// Compares the price as text, so "10" does not match "10.0"; the first match wins. Without a match
// it returns false and changes nothing.
bool OrderForm::ChooseSpecByPrice(const std::string& price) {
  for (size_t i = 0; i < product_.specs.size(); ++i) {
    if (product_.specs[i].price != price) continue;
    specByDefaultBlind_ = false;
    if (auto* specs = dynamic_cast<kit::SComboBox*>(Child("cb_trade_type"))) {
      // The flag makes OnSpecChanged ignore this selection: it is no choice of the trader's to
      // record, and ApplySpec runs once, from here.
      fillingSpecs_ = true;
      specs->SetCurSel(static_cast<int>(i));
      fillingSpecs_ = false;
    }
    ApplySpec(static_cast<int>(i));
    Refresh();
    return true;
  }
  return false;
}

// Goes through the radio because OnTypeClick reads the type back from "rd_mkt". Ticking "rd_lmt"
// relies on the radio group to clear the other one. A layout that lacks the radio keeps its type.
void OrderForm::SetMarket(bool market) {
  kit::SWindow* radio = Child(market ? "rd_mkt" : "rd_lmt");
  if (!radio) return;
  radio->SetCheck(true);
  OnTypeClick();
}

// Does nothing for a pending order or while the wallet radio is disabled, which UpdateWalletChoice
// does when there is no usable voucher. The handler is called directly after the tick, so that the
// picker, the copy box and the costs follow.
void OrderForm::PayWithVouchers() {
  kit::SWindow* wallet = Child("rd_wallet");
  if (!wallet || !order_voucher::VouchersMayPay(market_) || wallet->IsDisabled(true)) return;
  wallet->SetCheck(true);
  OnWalletPay();
}

// Writes the text only; volume_ follows from the change notification through OnVolumeEdited.
// Edited is called here because OnVolumeEdited returns early when the preset equals the present
// volume, and the old notice would stay.
void OrderForm::OnVolumePreset(int index) {
  Track(usage_.preset);
  if (index < 0 || index >= static_cast<int>(kVolumePresets.size())) return;
  Edited();
  if (kit::SWindow* vol = Child("et_vol")) vol->SetWindowText(std::to_wstring(kVolumePresets[static_cast<size_t>(index)]));
}

// Takes the typed volume into volume_. For "350" the box is rewritten to 200, and the notification
// of that rewrite stores 200. An emptied box reads as 0 and counts as 1, but its text is left
// blank so that the trader can go on typing.
void OrderForm::OnVolumeEdited() {
  kit::SWindow* vol = Child("et_vol");
  if (!vol) return;
  int32_t typed = 0;
  StringToInt(kit::WToUtf8(vol->GetWindowText(true)), &typed);
  const int32_t clamped = std::clamp(typed, kMinVolume, kMaxVolume);
  if (clamped != typed && !vol->GetWindowText(true).empty()) {
    vol->SetWindowText(std::to_wstring(clamped));  // notifies again with the clamped text
    return;
  }
  // An unchanged volume hides no notice, so the form can write the same number again without
  // clearing what it has just told.
  if (clamped == volume_) return;
  Edited();
  volume_ = clamped;
  UpdateAllowCopy();
  Refresh();
}

void OrderForm::ShowBlankVolume() {
  // An emptied volume already counts as one unit; once the trader leaves it, it says so.
  if (kit::SWindow* vol = Child("et_vol"); vol && vol->GetWindowText(true).empty()) vol->SetWindowText(L"1");
}

void OrderForm::OnLimitPriceEdited() {
  if (kit::SWindow* price = Child("et_lmt_price")) {
    // Tells typing from the form's own writes: PresetLimitPrice stores limitText_ before it sets
    // the box, so its notification finds the same text and does not count as an edit.
    if (price->GetWindowText(true) != limitText_) Edited();
    limitText_ = price->GetWindowText(true);
  }
  Refresh();
}

// The offset enters neither the margin nor the fee, so the range line is all that has to follow.
// Collect reads the offset from the box itself.
void OrderForm::OnOffsetEdited() {
  Edited();
  RefreshLimitRange();
}

void OrderForm::Edited() {
  // While an order is under way its line tells how it goes.
  if (!sender_->Busy() && !checking_) HideNotice();
}

// Repeats the default pick once, when the free margin first becomes known. If the pick is the same
// it returns before ApplySpec, which would reset stops typed meanwhile.
void OrderForm::OnFundsChanged() {
  if (!specByDefaultBlind_ || live_money::AccountNow().freeMargin.empty()) return;
  specByDefaultBlind_ = false;
  const int pick = std::max(0, PickDefaultSpec());
  if (pick == spec_) return;
  spec_ = pick;
  FillSpecList();
  ApplySpec(pick);
  Refresh();
}

// Drops what belonged to the account: vouchers, rebates and discounts. Instrument, spec and volume
// stay. Call it once the client no longer reports a login, because RefreshCosts and UpdateSubmit
// ask SignedIn to blank the figures and relabel the button.
void OrderForm::OnSignedOut() {
  chosen_.clear();
  picked_ = false;
  rebates_ = Json::Value();
  discounts_.clear();
  Edited();
  RebuildVouchers();
  FillSpecList();
  RefreshSpecTexts();
  Refresh();
}

void OrderForm::OnRiskCheck() {
  for (const char* box : {"ck_stop_loss", "ck_take_profit"}) {
    kit::SWindow* ck = Child(box);
    kit::SWindow* panel = Child(box == std::string("ck_stop_loss") ? "ip_sl" : "ip_tp");
    if (ck && panel) panel->SetVisible(ck->IsChecked(), true);
  }
  Refresh();
}

// Recomputes what is shown from the present state. UpdateSubmit comes last because it reads the
// stops' validity, which RefreshRisk has just had recalculated.
void OrderForm::Refresh() {
  RefreshPrices();
  RefreshRisk();
  RefreshSpecTexts();
  RefreshCosts();
  UpdateAllowCopy();
  UpdateSubmit();
}

void OrderForm::RefreshPrices() {
  const bool show = Tradable();
  if (kit::SWindow* sell = Child("st_sell_price")) sell->SetWindowText(show ? W(goods_->GetText(GoodsFieldId::kBid)) : L"");
  if (kit::SWindow* buy = Child("st_buy_price")) buy->SetWindowText(show ? W(goods_->GetText(GoodsFieldId::kAsk)) : L"");
  RefreshLimitRange();
}

// With a pip of 0.01, a bid of 100.00 and an ask of 100.05, a sell is preset at 100.20 and a buy
// at 99.85. Market orders and instruments that cannot be traded keep the box as it is.
void OrderForm::PresetLimitPrice() {
  if (!Tradable() || market_) return;
  // A sell waits above the market, a buy below it, each on its own side's price.
  const double p = side_ == OrderSide::kSell
                       ? goods_->GetValue(GoodsFieldId::kBid) + kLimitDistancePips * onePip_
                       : goods_->GetValue(GoodsFieldId::kAsk) - kLimitDistancePips * onePip_;
  limitText_ = W(DoubleToString(p, goods_->GetDecimals()));
  if (kit::SWindow* price = Child("et_lmt_price")) price->SetWindowText(limitText_);
}

// Shows the prices between which a pending order may be filled as the limit plus and minus the
// offset: 100.00 with 20 pips of 0.01 gives 99.80 and 100.20. A limit that does not parse is
// replaced by the preset price, a blank offset by 20 pips. Without a limit or a tradable
// instrument both ends read "~".
void OrderForm::RefreshLimitRange() {
  kit::SWindow* tips = Child("st_price_tips");
  if (!tips) return;
  std::wstring low = L"~", high = L"~";
  if (Tradable() && !limitText_.empty()) {
    double centre = NumberOf(kit::WToUtf8(limitText_), side_ == OrderSide::kSell
                                                          ? goods_->GetValue(GoodsFieldId::kBid) + kLimitDistancePips * onePip_
                                                          : goods_->GetValue(GoodsFieldId::kAsk) - kLimitDistancePips * onePip_);
    kit::SWindow* offsetEdit = Child("et_lmt_offset");
    const double offset = NumberOf(offsetEdit ? kit::WToUtf8(offsetEdit->GetWindowText(true)) : "", kLimitDistancePips);
    low = W(DoubleToString(centre - offset * onePip_, goods_->GetDecimals()));
    high = W(DoubleToString(centre + offset * onePip_, goods_->GetDecimals()));
  }
  tips->SetWindowText(order_text::Format(L"3_33", {low, high}));
}

void OrderForm::RefreshRisk() {
  if (!goods_ || spec_ < 0) return;
  const TradeProductSpec& s = product_.specs[spec_];
  order_ref::StopBasis basis;
  basis.side = side_;
  basis.symbol = symbol_;
  basis.spec = s;
  basis.volume = volume_;
  // The stops of a pending order are measured from its limit price; a market order has none, so
  // its base price is left empty.
  basis.basePriceText = market_ ? std::string() : kit::WToUtf8(limitText_);
  stopLoss_.SetBasis(basis);
  takeProfit_.SetBasis(basis);
  stopLoss_.Recalculate();
  takeProfit_.Recalculate();
}

void OrderForm::RefreshCosts() {
  const TradeAccount account = live_money::AccountNow();
  // The two payment captions are set ahead of the early return below, so they stay current also
  // when there is nothing to price.
  if (kit::SWindow* margin = Child("rd_all_margin")) {
    const std::wstring text = order_text::FreeMarginChoice(account.freeMargin);
    margin->SetWindowText(text);
    margin->SetToolTipText(text);
  }
  if (kit::SWindow* wallet = Child("rd_wallet")) {
    const std::wstring text = order_text::Format(L"3_19", {W(fmt::format("{:.2f}", VoucherTotal()))});
    wallet->SetWindowText(text);
    wallet->SetToolTipText(text);
  }
  kit::SWindow* total = Child("st_total_cost");
  kit::SWindow* fee = Child("st_total_sxf");
  kit::SWindow* realFee = Child("st_real_sxf");
  // Signed out, no figure of the account that signed out is left standing.
  if (!Tradable() || spec_ < 0 || !SignedIn()) {
    if (total) total->SetWindowText(L"$0");
    if (fee) fee->SetWindowText(L"");
    if (realFee) realFee->SetWindowText(L"$0");
    return;
  }
  const TradeProductSpec& s = product_.specs[spec_];
  const double feeAmount = volume_ * NumberOf(s.sxf);
  const double discount = NumberOf(s.sxfDiscount, 1);
  const bool vouchers = PaysWithVouchers();
  // Vouchers pay the fee, never the margin. With volume 3, a unit margin of 50, a fee of 1.5 and a
  // discount of 0.8, the margin is 150 and the fee 4.50, of which 3.60 is due: the total reads
  // $153.60 from margin and $150.00 with vouchers.
  const double cost = volume_ * UnitMargin(spec_) + (vouchers ? 0 : feeAmount * discount);
  if (total) {
    total->SetWindowText(Money(cost));
    total->SetAttribute("colorText", TotalColour());
  }
  // A discounted fee shows the plain fee struck through beside what is paid; vouchers pay it all.
  if (fee) {
    fee->SetWindowText(vouchers ? L"$0" : Money(feeAmount));
    fee->SetAttribute("font", !vouchers && discount < 1.0 ? "size:16,strike:1" : "size:16");
  }
  if (realFee) {
    realFee->SetVisible(discount < 1.0, true);
    realFee->EnableWindow(!vouchers, true);
    realFee->SetWindowText(vouchers ? L"$0" : Money(feeAmount * discount));
  }
  if (kit::SWindow* profit = Child("st_profit_tips")) {
    // The profit keeps as many decimals as the server's text has: "0.10" has two, so a volume of 3
    // shows 0.30, and "5" has none.
    const int decimals = static_cast<int>(s.yk.find('.') == std::string::npos ? 0 : s.yk.size() - s.yk.find('.') - 1);
    profit->SetWindowText(
        order_text::Format(L"3_10", {W(DoubleToString(volume_ * NumberOf(s.yk), decimals)), W(product_.ykUnit)}));
  }
}

void OrderForm::ApplyDirectionSkins() {
  const bool reversed = order_text::ColoursReversed();
  const char* down = order_text::DownColour();
  const char* up = order_text::UpColour();
  const bool sell = side_ == OrderSide::kSell;
  if (kit::SWindow* submit = Child("btn_submit")) {
    // Reversed colours swap the skins: a sell takes the sell skin normally and the buy skin when
    // reversed, and a buy the other way round.
    const bool sellSkin = sell != reversed;
    submit->SetAttribute("skin", sellSkin ? "skn_btn_sell" : "skn_btn_buy");
    // A plain fill only where the theme has no button skins: under a skin it would show through
    // the skin's faded busy face, and a button that takes no press would look ready.
    submit->SetAttribute("colorBkgnd", submit->GetSkin() ? "" : sellSkin ? "@color/fall" : "@color/rise");
  }
  if (kit::SWindow* total = Child("st_total_cost")) total->SetAttribute("colorText", TotalColour());
  if (kit::SWindow* price = Child("st_sell_price")) price->SetAttribute("colorText", down);
  if (kit::SWindow* price = Child("st_buy_price")) price->SetAttribute("colorText", up);
  if (copyOrderId_ != 0) return;  // the copy dialog styles its one direction itself
  for (const char* radio : {"rd_mkt_sell", "rd_lmt_sell"})
    if (kit::SWindow* rd = Child(radio)) rd->SetAttribute("skin", reversed ? "skn_rd_buy_s" : "skn_rd_sell");
  for (const char* radio : {"rd_mkt_buy", "rd_lmt_buy"})
    if (kit::SWindow* rd = Child(radio)) rd->SetAttribute("skin", reversed ? "skn_rd_sell_s" : "skn_rd_buy");
}

void OrderForm::UpdateSubmit() {
  kit::SWindow* submit = Child("btn_submit");
  if (!submit) return;
  // The first state that holds names the button, so the order of the tests matters: checking_
  // comes before Busy, or the button would go on saying that it sends while a lost reply is looked
  // into.
  const wchar_t* text = !SignedIn()       ? L"order_signed_out_btn"
                        : !Tradable()     ? L"3_109"
                        : checking_       ? L"order_checking_btn"
                        : sender_->Busy() ? L"order_sending_btn"
                        : market_         ? L"3_22"
                                          : L"3_35";
  submit->SetWindowText(order_text::Tr(text));
  // Nothing enables it while an order is under way: a second press cannot send a second order.
  submit->EnableWindow(
      SignedIn() && Tradable() && !sender_->Busy() && !checking_ && stopLoss_.IsValid() && takeProfit_.IsValid(), true);
  TellStopFault();
}

// Fills the ticket from the controls. False means the order must not go, and the trader has been
// told why on the notice line or at the stop. It needs an instrument and a valid spec_, which
// Submit has checked.
bool OrderForm::Collect(OrderTicket* t) {
  ShowBlankVolume();
  const TradeProductSpec& s = product_.specs[spec_];
  t->market = market_ || copyOrderId_ != 0;
  t->code = goods_->GetCode();
  t->side = side_;
  t->productId = s.id;
  t->volume = volume_;
  // A stop the trader asked for goes with the order or the order does not go.
  const std::pair<const char*, InputPanel*> stops[] = {{"ck_stop_loss", &stopLoss_}, {"ck_take_profit", &takeProfit_}};
  for (auto [box, panel] : stops) {
    kit::SWindow* ck = Child(box);
    if (!ck || !ck->IsChecked()) continue;
    // Recalculated at the last moment, because the validity must hold for the price and volume of
    // now and not for those of the last refresh.
    panel->Recalculate();
    if (!panel->IsValid()) {
      panel->MarkError();
      UpdateSubmit();  // tells why
      return false;
    }
    (panel == &stopLoss_ ? t->stopLoss : t->stopProfit) = panel->GetStop().pointsText;
  }
  if (t->market && PaysWithVouchers()) {
    RebuildVouchers();  // the wallet may have changed since the trader chose
    // Vouchers pay the whole fee or none of it: the order names those the fee needs, no more.
    const std::optional<std::string> ids = order_voucher::FeeVouchers(
        CUserDataMgr::GetInstance().GetCreditVoucherList(), goods_->GetCode(), chosen_, FeeDue());
    if (!ids) {
      const double chosen = VoucherTotal();
      const std::wstring have = W(fmt::format("{:.2f}", chosen)), due = W(fmt::format("{:.2f}", FeeDue()));
      // The two amounts are captured as text, so the notice keeps the figures of this refusal when
      // it is composed again in another language.
      ShowNotice(chosen > 0 ? NoticeText([have, due] { return order_text::Format(L"order_voucher_short", {have, due}); })
                            : Said(L"order_no_voucher"),
                 true);
      return false;
    }
    t->voucherIds = *ids;
  } else if (t->market) {
    t->rebate = order_voucher::RebateFor(rebates_, s.price);
  }
  if (t->market) {
    // The price of the trader's side: a buy opens at the ask, a sell at the bid.
    t->price = WideToAnsi(goods_->GetText(side_ == OrderSide::kBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid));
  } else {
    kit::SWindow* price = Child("et_lmt_price");
    kit::SWindow* offset = Child("et_lmt_offset");
    t->price = price ? kit::WToUtf8(price->GetWindowText(true)) : std::string();
    t->offset = offset ? kit::WToUtf8(offset->GetWindowText(true)) : std::string();
    // Blank text and text that does not parse read as 0, so they are refused here together with
    // zero and negative prices.
    if (NumberOf(t->price) <= 0) {
      if (auto* e = dynamic_cast<kit::SEdit*>(price)) e->SetErrorState(true);
      ShowNotice(Said(L"order_price_missing"), true);
      return false;
    }
  }
  // A copied order carries the id of the order it copies. Otherwise 1 publishes this order for
  // copying and 0 does not; where the box is missing, hidden or disabled, the ticket's own default
  // stands.
  if (copyOrderId_ != 0) {
    t->copyId = copyOrderId_;
  } else if (kit::SWindow* copy = Child("ck_allow_copy");
             copy && CUserDataMgr::GetInstance().GetCopyType() && !copy->IsDisabled(true) && copy->IsVisible(true)) {
    t->copyId = copy->IsChecked() ? 1 : 0;
  }
  return true;
}

// Asks the trader first when the "creat_oder" setting is "1". SendMessage waits for the main
// window's answer, and only 1 lets the order go. With the setting off, or no main window to ask,
// the order goes unasked.
bool OrderForm::Confirm(const OrderTicket& t) {
  if (CUserDataMgr::GetInstance().GetUserValue("creat_oder") != "1") return true;
  win::HWND main = AppServices::GetMainHwnd();
  if (!main || !win::IsWindow(main)) return true;
  auto* summary = new Json::Value(Json::objectValue);
  (*summary)["contract"] = t.code;
  (*summary)["direction"] = static_cast<int32_t>(t.side);
  std::wstring cost = Child("st_total_cost") ? Child("st_total_cost")->GetWindowText(true) : std::wstring();
  // Strips the currency sign from both ends, so "$153.60" is passed on as "153.60".
  cost.erase(0, cost.find_first_not_of(L'$'));
  cost.erase(cost.find_last_not_of(L'$') + 1);
  (*summary)["amount"] = kit::WToUtf8(cost);
  (*summary)["IsMarket"] = t.market;
  if (!t.market) {
    (*summary)["creatPrice"] = t.price;
    (*summary)["offset"] = t.offset;
  }
  // The main window owns the summary from here on.
  return win::SendMessage(main, WM_SHOW_ORDER_NOTICE, reinterpret_cast<win::WPARAM>(summary), 0) == 1;
}

// Sends one order. Busy and checking_ are tested here as well as in UpdateSubmit, so a press that
// gets past the button still cannot send a second order.
void OrderForm::Submit() {
  Track(usage_.submit);
  if (!goods_ || spec_ < 0 || sender_->Busy() || checking_ || !Tradable()) return;
  OrderTicket ticket;
  if (!Collect(&ticket)) return;
  HideNotice();
  if (!Confirm(ticket)) {
    UpdateSubmit();
    return;
  }
  // The callbacks may run after the form is gone, so they hold this weak guard and their own
  // copies of the ticket and name. Members may be touched only while the guard is alive; the end
  // itself is told either way.
  nbase::WeakFlagGuard alive = alive_;
  const std::wstring name = W(symbol_.name.empty() ? ticket.code : symbol_.name);
  const bool sent = sender_->Send(
      ticket,
      [this, alive, ticket, name](const OrderResult& r) {
        AnnounceOrderEnd(r, ticket);
        const bool gone = alive.expired();
        if (!gone) OnEnd(r, ticket);
        // The trader learns the end also when the order's window has been closed meanwhile. A
        // message box runs its own loop, in which the window may close: nothing of it after this.
        TellOrderEnd(r, ticket, name, gone);
      },
      [this, alive] {
        if (alive.expired()) return;
        // From here on a lost reply is being looked into. The flag keeps the button disabled and
        // the line in place until OnEnd clears it.
        checking_ = true;
        ShowNotice(Said(L"order_checking"), false);
        UpdateSubmit();
      },
      [this, alive, ticket, name](const OrderResult& r) {
        TellLateOrderEnd(r, ticket, name);
        if (!alive.expired()) ShowEndNotice(r, ticket);
      });
  if (!sent) ShowNotice(Said(L"order_not_signed_in"), true);
  UpdateSubmit();
}

namespace {

// What a placed order's notice says under its title: a position at its price; a pending order,
// which has no price of its own yet, as the broker describes it (else at its limit price).
std::wstring PlacedContent(const OrderResult& r, const OrderTicket& t, const std::wstring& name) {
  if (t.market) return name + L" @ " + W(r.createPrice);
  const std::string desc = r.data.isObject() ? r.data.get("desc", "").asString() : std::string();
  return desc.empty() ? name + L" @ " + W(t.price) : W(desc);
}

// The holdings and the alike orders of an order in doubt, as the trader reads them.
std::wstring Listed(const std::vector<int64_t>& values, bool times) {
  std::wstring text;
  for (int64_t v : values) text += (text.empty() ? L"" : L", ") + (times ? W(FormatTimeOfDay(v)) : std::to_wstring(v));
  return text;
}

// What became of an order whose reply was lost, told after it was told unconfirmed: the title of
// its tips window, or null for an outcome the order windows tell otherwise.
const wchar_t* LateTitle(const OrderResult& r) {
  switch (r.end) {
    case OrderEnd::kNotCarriedOut: return L"order_not_carried_out_title";
    case OrderEnd::kCarriedOutLate:
      // A known id means the holding is certainly this order's; without one it may be, and the
      // title says so.
      return r.orderId != 0 ? L"order_carried_out_late_certain_title" : L"order_carried_out_late_title";
    case OrderEnd::kInDoubt:
    case OrderEnd::kUnknown: return L"order_in_doubt_title";
    default: return nullptr;
  }
}

}  // namespace

// Depends on its arguments and the current language alone, so ShowEndNotice can call it again
// after a change of language. Refused and unsent orders leave the switch for the last line, which
// sets the broker's words behind the failure title.
std::wstring OrderEndText(const OrderResult& r, const OrderTicket& t, const std::wstring& name) {
  switch (r.end) {
    case OrderEnd::kPlaced: {
      const std::string msg = r.data.isObject() ? r.data.get("msg", "").asString() : std::string();
      return (msg.empty() ? std::wstring() : W(msg) + L"  ") + PlacedContent(r, t, name);
    }
    case OrderEnd::kFoundPlaced:
      return order_text::Format(L"order_found_placed", {std::to_wstring(r.orderId), name, W(r.createPrice)});
    case OrderEnd::kUnconfirmed: return order_text::Tr(L"order_unconfirmed_watch");
    case OrderEnd::kNotCarriedOut: return order_text::Tr(L"order_not_carried_out");
    case OrderEnd::kInDoubt:
      return order_text::Format(t.market ? L"order_in_doubt" : L"order_in_doubt_pending",
                                {Listed(r.mayBeIds, false), Listed(r.alikeSentAt, true)});
    case OrderEnd::kUnknown: return order_text::Tr(L"order_outcome_unknown");
    case OrderEnd::kCarriedOutLate:
      if (r.orderId != 0)
        return order_text::Format(
            t.market ? L"order_carried_out_late_certain" : L"order_carried_out_late_certain_pending",
            {std::to_wstring(r.orderId), name});
      // Perhaps its own: the alike orders that may own it instead are named, as in doubt.
      if (!r.alikeSentAt.empty())
        return order_text::Format(
            t.market ? L"order_carried_out_late_alike" : L"order_carried_out_late_alike_pending",
            {Listed(r.mayBeIds, false), name, Listed(r.alikeSentAt, true)});
      return order_text::Format(t.market ? L"order_carried_out_late" : L"order_carried_out_late_pending",
                                {Listed(r.mayBeIds, false), name});
    case OrderEnd::kRefused:
    case OrderEnd::kNotSent: break;
  }
  return order_text::Tr(t.market ? L"3_86" : L"3_90") + L": " + W(r.errorText);
}

// Chooses where an end is told. Executed orders get a tips window. Unconfirmed and late ends get
// one only when windowGone is set, because otherwise the form's own line tells them. What remains
// is a failure and gets a modal box, which blocks until it is closed.
void TellOrderEnd(const OrderResult& r, const OrderTicket& t, const std::wstring& name, bool windowGone) {
  if (r.Executed()) {
    // A copy of another trader's order has its own title; an order published for copying is
    // told after its reason was asked (by its window).
    if (t.copyId == 1 && r.end == OrderEnd::kPlaced && !windowGone) return;
    const std::string credit = r.data.isObject() ? r.data.get("credit", "").asString() : std::string();
    const std::wstring title = t.copyId > 1 ? order_text::Tr(L"9_32")
                               : r.end == OrderEnd::kPlaced && r.data.isObject()
                                   ? W(r.data.get("msg", "").asString())
                                   : order_text::Tr(L"order_executed");
    const std::wstring shown = title.empty() ? order_text::Tr(L"order_executed") : title;
    const std::wstring content =
        r.end == OrderEnd::kPlaced ? PlacedContent(r, t, name) : name + L" @ " + W(r.createPrice);
    // Found after its reply was lost: one of the words a storm of lost replies may bring at once.
    if (r.end == OrderEnd::kFoundPlaced && windowGone)
      return ShowOrderWordTips(r.order, "skin_icon_success", shown, content);
    ShowTipsWnd("skin_icon_success", shown, content, credit.empty() || credit == "0" ? std::wstring() : W("+$" + credit));
    return;
  }
  if (r.end == OrderEnd::kUnconfirmed) {
    // Not known either way: the window tells it, or a tips window once it is gone, never as a
    // failure.
    if (windowGone) ShowOrderWordTips(r.order, "skin_icon_warn", OrderEndText(r, t, name), L"");
    return;
  }
  if (const wchar_t* title = LateTitle(r)) {
    // Told after unconfirmed: whatever window is open now, the trader learns it.
    if (windowGone) ShowOrderWordTips(r.order, "skin_icon_warn", order_text::Tr(title), OrderEndText(r, t, name));
    return;
  }
  // Not executed: the deposit page or the broker's link stand in for the box (AnnounceOrderEnd).
  if (WantsDeposit(r, t) || (r.end == OrderEnd::kRefused && !r.link.empty())) return;
  XMsgBox box(order_text::Tr(t.market ? L"3_86" : L"3_90"), L"", W(r.errorText), {}, XMsgBox::kOk, true);
  // A market order's box stands over the main window, a pending order's on its own.
  box.DoModal(t.market ? AppServices::GetMainHwnd() : nullptr);
}

// Passes windowGone as true whatever the window's state, so a late end gets its tips window even
// when the form is open; Submit's callback then updates the form's line as well.
void TellLateOrderEnd(const OrderResult& r, const OrderTicket& t, const std::wstring& name) {
  AnnounceOrderEnd(r, t);
  TellOrderEnd(r, t, name, true);
}

void OrderForm::OnEnd(const OrderResult& r, const OrderTicket& t) {
  // Cleared first: while it is set, Edited keeps the old notice and UpdateSubmit keeps the button
  // disabled.
  checking_ = false;
  const std::wstring name = W(symbol_.name.empty() ? t.code : symbol_.name);
  // Only an executed market order puts the volume back to 1. After a failure or a pending order
  // the trader's volume stays.
  if (r.Executed() && t.market) {
    if (kit::SWindow* vol = Child("et_vol")) vol->SetWindowText(L"1");
    if (auto* presets = dynamic_cast<kit::SComboBox*>(Child("cb_trade_vol"))) presets->SetCurSel(0);
  }
  // Told after the form was set for the next order, so that setting it clears nothing.
  ShowEndNotice(r, t);
  UpdateSubmit();
  TellCopyReason(r, t);
  // Called for each end that comes through here, not just for placed orders: the receiver has to
  // look at the result.
  if (onPlaced_) onPlaced_(r);
}

// Words from the broker go up as plain text, since they cannot be composed again; the form's own
// words go up as a function that Retranslate can call.
void OrderForm::ShowEndNotice(const OrderResult& r, const OrderTicket& t) {
  const std::wstring name = W(symbol_.name.empty() ? t.code : symbol_.name);
  // Placed or refused, the line carries the broker's words.
  if (r.end == OrderEnd::kPlaced || r.end == OrderEnd::kRefused || r.end == OrderEnd::kNotSent) {
    ShowForeignNotice(OrderEndText(r, t, name), !r.Executed());
  } else {
    ShowNotice([r, t, name] { return OrderEndText(r, t, name); }, !r.Executed());
  }
  // Set after the notice is shown, because ShowForeignNotice clears told_. OnHoldingsListed uses
  // it to take the line away once the holding is gone.
  if (r.Executed() && r.orderId != 0) told_ = {r.orderId, !t.market, t.price, false};
  // Not known either way, or told after a lost reply: neither the success nor the failure colour.
  if (r.end == OrderEnd::kUnconfirmed || LateTitle(r))
    if (kit::SWindow* notice = Child("lb_order_notice")) notice->SetAttribute("colorText", "@color/warning");
}

void OrderForm::ShowNotice(NoticeText text, bool error) {
  ShowForeignNotice(text ? text() : std::wstring(), error);
  // Stored after the call above, which resets noticeText_ for plain text.
  noticeText_ = std::move(text);
}

// Shows a plain text and forgets all that belonged to the previous notice: its function, the order
// it told of and the stop fault mark. Callers that want one of these set it afterwards. An empty
// text hides the line.
void OrderForm::ShowForeignNotice(const std::wstring& text, bool error) {
  stopFaultShown_ = false;
  noticeText_ = nullptr;
  told_ = {};
  kit::SWindow* notice = Child("lb_order_notice");
  if (!notice) return;
  notice->SetAttribute("colorText", error ? "@color/danger" : "@color/success");
  notice->SetWindowText(text);
  notice->SetVisible(!text.empty(), true);
}

// Hides the notice of an executed order once it no longer holds. If order 41 is missing from the
// first list, the line stays; once a list has shown it, the next list without it hides the line. A
// pending order still listed at another price hides it at once; prices are compared as numbers, so
// "1.20" equals "1.2".
void OrderForm::OnHoldingsListed() {
  if (told_.id == 0) return;
  bool held = false;
  bool asTold = true;
  if (told_.pending) {
    if (EntrustPtr order = CEntrustDataMgr::Instance().Find(told_.id)) {
      held = true;
      asTold = NumberOf(order->entrustPrice) == NumberOf(told_.price);
    }
  } else {
    held = CPositionDataMgr::Instance().Find(told_.id) != nullptr;
  }
  if (held && asTold) {
    told_.listed = true;
    return;
  }
  // Not listed yet may be a reload asked before the order was placed; listed once, gone is gone.
  if (held || told_.listed) HideNotice();
}

void OrderForm::TellStopFault() {
  // While an order is under way the line tells how it goes.
  if (sender_->Busy() || checking_) return;
  if (!StopFaultText().empty()) {
    ShowNotice([this] { return StopFaultText(); }, true);
    // Set after ShowNotice, which clears it. The mark means the line is about a stop, so when the
    // fault is gone only that line is hidden and any other notice stays.
    stopFaultShown_ = true;
  } else if (stopFaultShown_) {
    HideNotice();
  }
}

// Tells one fault at a time, the stop loss before the take profit; stops that are not ticked are
// passed over. In the switch, continue moves on to the next stop, while break ends the search with
// the text found.
std::wstring OrderForm::StopFaultText() const {
  std::wstring text;
  const std::pair<const char*, const InputPanel*> stops[] = {{"ck_stop_loss", &stopLoss_}, {"ck_take_profit", &takeProfit_}};
  for (auto [box, panel] : stops) {
    kit::SWindow* ck = Child(box);
    if (!ck || !ck->IsChecked()) continue;
    const bool loss = panel == &stopLoss_;
    switch (panel->GetFault()) {
      case InputPanel::Fault::kNone: continue;
      case InputPanel::Fault::kBeyondPrice:
        text = order_text::Tr(market_ ? (loss ? L"order_sl_beyond_market" : L"order_tp_beyond_market")
                                      : (loss ? L"order_sl_beyond_limit" : L"order_tp_beyond_limit"));
        break;
      default:
        text = order_text::Format(L"order_stop_invalid", {std::to_wstring(panel->MinPoints()), std::to_wstring(panel->MaxPoints())});
        break;
    }
    break;
  }
  return text;
}

// The radio alone does not decide: it may still be ticked when the type turns to pending, which
// vouchers may not pay.
bool OrderForm::PaysWithVouchers() const {
  const kit::SWindow* wallet = Child("rd_wallet");
  return order_voucher::VouchersMayPay(market_) && wallet && wallet->IsChecked();
}

const char* OrderForm::TotalColour() const {
  // Paid with vouchers the total is the margin alone, whichever the side: no side's colour.
  if (PaysWithVouchers()) return "@color/x_color_eq";
  return side_ == OrderSide::kSell ? order_text::DownColour() : order_text::UpColour();
}

// The fee after discount for the whole volume: 3 units at 1.5 with a discount of 0.8 make 3.60.
// Collect and KeepPaymentPayable both measure the vouchers against this sum, so the check ahead
// and the order itself agree.
double OrderForm::FeeDue() const {
  if (spec_ < 0 || spec_ >= static_cast<int>(product_.specs.size())) return 0;
  const TradeProductSpec& s = product_.specs[spec_];
  return volume_ * NumberOf(s.sxf) * NumberOf(s.sxfDiscount, 1);
}

// Turns the payment back to margin when the chosen vouchers cannot pay the fee due. In a layout
// without the margin radio the choice stays, and Collect refuses the order with the reason.
void OrderForm::KeepPaymentPayable() {
  if (!PaysWithVouchers() || !goods_) return;
  if (order_voucher::FeeVouchers(CUserDataMgr::GetInstance().GetCreditVoucherList(), goods_->GetCode(), chosen_,
                                 FeeDue()))
    return;
  kit::SWindow* margin = Child("rd_all_margin");
  if (!margin) return;
  margin->SetCheck(true);
  OnMarginPay();
}

void OrderForm::OnVouchersChanged() {
  RebuildVouchers();
  KeepPaymentPayable();
  RefreshCosts();
}

void OrderForm::RebuildVouchers() {
  // Arrange is told whether the trader has picked vouchers and gets chosen_ to write to, so read
  // the chosen amount after this call and not before it.
  vouchers_ = order_voucher::Arrange(CUserDataMgr::GetInstance().GetCreditVoucherList(),
                                     goods_ ? goods_->GetCode() : std::string(), !picked_, &chosen_);
  UpdateWalletChoice();
}

void OrderForm::UpdateWalletChoice() {
  kit::SWindow* wallet = Child("rd_wallet");
  if (!wallet) return;
  // Without one the choice would only end in a refusal; a choice already made stays for the
  // order to tell it (a wallet that emptied meanwhile turns the order to margin elsewhere).
  const bool usable = std::any_of(vouchers_.begin(), vouchers_.end(), [](const VoucherModel& v) { return v.inUse; });
  wallet->EnableWindow(order_voucher::VouchersMayPay(market_) && (usable || wallet->IsChecked()), true);
}

double OrderForm::VoucherTotal() const {
  if (!goods_) return 0;
  return order_voucher::ChosenAmount(CUserDataMgr::GetInstance().GetCreditVoucherList(), goods_->GetCode(), chosen_);
}

void OrderForm::AddVoucherId(const std::string& id) {
  if (id.empty()) return;
  chosen_.insert(id);
  // Set before the rebuild, so that Arrange takes the choice for the trader's own. With a pending
  // order the voucher is remembered but the payment stays on margin.
  picked_ = true;
  RebuildVouchers();
  if (kit::SWindow* wallet = Child("rd_wallet"); wallet && order_voucher::VouchersMayPay(market_)) {
    wallet->SetCheck(true);
    OnWalletPay();
  }
}

// The wallet is read anew before the picker opens, so it starts from the present list and choice.
// Only a result of 1 takes the new choice over; closing the picker any other way leaves the old
// one in force.
void OrderForm::PickVouchers() {
  RebuildVouchers();
  RequestRebates();
  if (!goods_) return;
  CVoucherDlg picker(goods_->GetCode());
  picker.SetSelectedVouchers(chosen_);
  picker.SetVoucherList(vouchers_);
  if (picker.DoModal(host_.GetHwnd()) != 1) return;
  picked_ = true;
  chosen_ = picker.GetSelectedVouchers();
  Edited();
  RefreshCosts();
}

void OrderForm::OnWalletPay() {
  ::Track(usage_.wallet);
  if (kit::SWindow* pick = Child("btn_yhq")) pick->EnableWindow(true, true);
  UpdateAllowCopy();
  // An order paid with vouchers earns no rebate, so this clears the rebates and discounts and asks
  // for no new ones.
  RequestRebates();
  RefreshCosts();
}

void OrderForm::OnMarginPay() {
  if (kit::SWindow* pick = Child("btn_yhq")) pick->EnableWindow(false, true);
  // The wallet radio may have stayed enabled just because it was ticked. Now that it is not, it is
  // disabled unless a usable voucher is left.
  UpdateWalletChoice();
  RequestRebates();
  UpdateAllowCopy();
  RefreshCosts();
}

void OrderForm::OnAllowCopyClick() {
  kit::SWindow* copy = Child("ck_allow_copy");
  if (!copy) return;
  const bool checked = copy->IsChecked();
  copyWanted_ = checked;
  // The column follows "rd_lmt": a pending order's box records the pending events.
  kit::SWindow* limit = Child("rd_lmt");
  const OrderUsage::Pair& events = checked ? usage_.copyOn : usage_.copyOff;
  ::Track(limit && limit->IsChecked() ? events.second : events.first);
}

void OrderForm::ApplyCopyTexts() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  kit::SWindow* tips = Child("lb_copy_tips");
  if (!tips) return;
  // Without the server's amount the line has nothing to tell: it is left out.
  const std::string voucher = store.GetMasterVoucher();
  const std::wstring text = store.GetCopyType() && !voucher.empty() ? order_text::Format(L"9_3", {W(voucher)}) : std::wstring();
  tips->SetWindowText(text);
  tips->SetToolTipText(text);
  tips->SetVisible(!text.empty(), true);
}

void OrderForm::UpdateAllowCopy() {
  if (!Child("ck_allow_copy")) return;
  // An order paid with vouchers cannot be published for copying, whatever it costs.
  if (PaysWithVouchers()) return ShowAllowCopy(false, order_text::Tr(L"copy_not_with_vouchers"));
  if (spec_ < 0 || spec_ >= static_cast<int>(product_.specs.size())) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const std::string limitText = store.GetCopyLimit();
  const double cost = volume_ * UnitMargin(spec_);
  // A floor of 0 or less switches this test off. With a floor of 100 and a copy limit of 50, a
  // free margin of 80 fails here and the tip names 100; with 120 free and a margin cost of 30 the
  // cost falls short and the tip names 50. The cost counts the margin without the fee.
  const bool funded = copyMarginFloor_ <= 0 || NumberOf(live_money::AccountNow().freeMargin) >= copyMarginFloor_;
  const bool enough = funded && cost >= NumberOf(limitText);
  // Set on every update, so the tooltip of the disabled box always names what it lacks.
  std::wstring tip;
  if (!funded) {
    tip = order_text::Format(L"9_5", {W(DoubleToString(copyMarginFloor_, 0))});
  } else if (!enough) {
    tip = order_text::Format(L"9_5", {W(limitText)});
  }
  ShowAllowCopy(enough, tip);
}

void OrderForm::SetCopyWanted(bool wanted) {
  copyWanted_ = wanted;
  // UpdateAllowCopy may return before it reaches the box while no spec is set, so the tick is set
  // here too.
  if (kit::SWindow* copy = Child("ck_allow_copy")) copy->SetCheck(wanted && !copy->IsDisabled());
  UpdateAllowCopy();
}

void OrderForm::ShowAllowCopy(bool allowed, const std::wstring& why) {
  kit::SWindow* copy = Child("ck_allow_copy");
  if (!copy) return;
  copy->EnableWindow(allowed, true);
  // A box that takes no click shows no tick: the order goes out unpublished.
  copy->SetCheck(allowed && copyWanted_);
  copy->SetToolTipText(why);
}

void OrderForm::RequestRebates() {
  if (!goods_) return;
  // Cleared before the reply comes: until then no discount is shown and Collect finds no rebate of
  // an earlier instrument or payment.
  rebates_ = Json::Value();
  discounts_.clear();
  // Every request makes the replies asked for before it stale, whatever order they come in.
  const uint64_t ask = ++rebateAsk_;
  if (EarnsRebate()) {
    Json::Value params(Json::objectValue);
    params["code"] = goods_->GetCode();
    // Tied to the instrument's flag, so a reply is dropped once SetGoods has replaced it. SetGoods
    // must therefore make the new flag before it calls RequestRebates.
    nbase::WeakFlagGuard guard = quoteFlag_;
    XHttpClient::GetInstance().PostAsync(
        "/api/trade/product/select/rebate", params, guard,
        [this, ask](const XResponse& reply) { OnRebates(reply, ask); }, false);
  }
  FillSpecList();
  RefreshSpecTexts();
}

// A layout without the wallet radio gives false as well, so no rebates are requested there.
bool OrderForm::EarnsRebate() const {
  const kit::SWindow* wallet = Child("rd_wallet");
  return market_ && wallet && !wallet->IsChecked();
}

void OrderForm::OnRebates(const XResponse& reply, uint64_t ask) {
  // A reply asked for before the trader turned to a limit order or to vouchers comes too late,
  // and so does one of an earlier request: the list read since is the current one.
  if (!reply.IsSuccess() || !EarnsRebate() || ask != rebateAsk_) return;
  rebates_ = reply.GetData();
  discounts_ = order_voucher::ReadDiscounts(rebates_);
  FillSpecList();
  RefreshSpecTexts();
}

void OrderForm::FillSpecList() {
  specList_->SetDiscounts(discounts_);
  specList_->SetShowDiscount(!PaysWithVouchers());
  auto* specs = dynamic_cast<kit::SComboBox*>(Child("cb_trade_type"));
  // Held from the refill to the last selection, as either may raise a change event. OnSpecChanged
  // ignores those; otherwise each refill would call ApplySpec and reset the stops.
  fillingSpecs_ = true;
  specList_->SetProduct(product_);
  specList_->SetMargins(UnitMarginTexts());
  // Chosen anew, so the closed box shows the option as the new data describe it.
  if (specs) {
    specs->SetCurSel(-1);
    if (spec_ >= 0) specs->SetCurSel(spec_);
  }
  fillingSpecs_ = false;
}

void OrderForm::RefreshSpecTexts() {
  kit::SWindow* type = Child("x_type");
  if (!type || spec_ < 0 || spec_ >= static_cast<int>(product_.specs.size())) return;
  const std::string& price = product_.specs[spec_].price;
  const std::vector<std::string> margins = UnitMarginTexts();
  // The index is in range because UnitMarginTexts gives one text per spec, in the same order, and
  // spec_ was checked above.
  if (kit::SWindow* label = type->FindChildByName("lb_spec_price")) label->SetWindowText(W("$" + margins[spec_]));
  if (kit::SWindow* label = type->FindChildByName("lb_type")) label->SetWindowText(order_text::Tr(L"3_7"));
  specList_->SetDiscounts(discounts_);
  specList_->SetShowDiscount(!PaysWithVouchers());
  specList_->SetMargins(margins);
  // The closed box tells the chosen option as the list does now (no new choice: no event).
  if (auto* specs = dynamic_cast<kit::SComboBox*>(Child("cb_trade_type")); specs && specs->GetCurSel() == spec_)
    specs->SetCurSel(spec_);
  const std::wstring discount = specList_->GetDiscount(price);
  if (kit::SWindow* label = type->FindChildByName("lb_discount")) label->SetWindowText(discount);
  if (kit::SWindow* box = type->FindChildByName("wnd_discout")) box->SetVisible(!discount.empty(), true);
}

// The margin of one unit at the price the order would open at: the ask for a buy, the bid for a
// sell, and for a pending order its limit once that is above 0. With an ask of 100.05 and a limit
// of 99.85 a pending buy counts 99.85; with the limit blank it counts 100.05.
double OrderForm::UnitMargin(int index) const {
  if (index < 0 || index >= static_cast<int>(product_.specs.size())) return 0;
  double price = 0;
  if (goods_) {
    price = goods_->GetValue(side_ == OrderSide::kBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid);
    if (const double limit = NumberOf(kit::WToUtf8(limitText_)); !market_ && limit > 0) price = limit;
  }
  return CTradeCalculator::UnitMarginAt(product_, product_.specs[static_cast<size_t>(index)], symbol_, price);
}

std::vector<std::string> OrderForm::UnitMarginTexts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < static_cast<int>(product_.specs.size()); ++i) texts.push_back(DoubleToString(UnitMargin(i), 2));
  return texts;
}

// One runner for the whole program, created empty on the first call and returned by reference so
// that it can be assigned. While it is empty TellCopyReason asks nothing.
CopyReasonRunner& CopyReasonDialog() {
  static CopyReasonRunner runner;
  return runner;
}

void OrderForm::TellCopyReason(const OrderResult& r, const OrderTicket& t) {
  // Only an order the trader published for copying, whose reply said it was placed.
  if (r.end != OrderEnd::kPlaced || t.copyId != 1 || !r.data.isObject()) return;
  // The reply may carry the id as a number or as text. Any other form leaves it 0, and then no
  // reason is asked.
  const Json::Value& id = r.data["orderId"];
  uint64_t orderId = 0;
  if (id.isUInt64()) {
    orderId = id.asUInt64();
  } else if (id.isString()) {
    StringToUint64(id.asString(), &orderId);
  }
  if (orderId == 0) return;
  const std::string msg = r.data.get("msg", "").asString();
  const std::wstring content = PlacedContent(r, t, W(symbol_.name.empty() ? t.code : symbol_.name));
  const std::string credit = t.market ? r.data.get("credit", "").asString() : std::string();
  CopyReasonRunner& ask = CopyReasonDialog();
  // A result of 1 replaces the line about the placed order. That also clears told_, so
  // OnHoldingsListed no longer hides the line when the position closes.
  if (ask && ask(AppServices::GetMainHwnd(), orderId, W(msg), content,
                 credit.empty() || credit == "0" ? std::wstring() : W("+$" + credit)) == 1)
    ShowNotice(Said(L"9_31"), false);
}
