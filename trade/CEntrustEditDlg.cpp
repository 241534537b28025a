/*
 * Lets the trader change one pending order and keeps the figures in the dialog in step with its
 * fields. SetOrder has to run before the dialog opens; OnInit wires the controls and posts a load
 * message, on which LoadOrder fills in option, direction, stops and volume. Edits then lead to
 * Refresh, which recalculates the stops and OK's state, to UpdatePayment for margin and fee, or to
 * both. OnSubmit builds the request together with a test that recognises the changed order in a
 * reloaded list, and OnEditEnd turns the outcome into a close, a message or a notice.
 */
#include "trade/CEntrustEditDlg.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/UserDataMgr.h"
#include "base/VoucherModels.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/HoldingsUi.h"
#include "trade/LiveMoney.h"
#include "trade/OrderReference.h"
#include "trade/OrderTexts.h"
#include "trade/OrderVouchers.h"

using holdings_ui::Tr;
using holdings_ui::Track;
using order_ref::Stop;
using order_ref::StopField;

namespace {

constexpr win::UINT kLoad = 1127;
constexpr win::UINT kQuoteChanged = 1128;
constexpr win::UINT_PTR kPaymentTimer = 1;
constexpr unsigned kPaymentMs = 2000;
// Positions here are also the positions in cb_trade_vol, so LoadOrder and OnVolumePreset index the
// array directly. Each value has to lie within kMinVolume and kMaxVolume, or OnVolumeEdited would
// rewrite it as soon as it is picked.
constexpr int kVolumePresets[] = {1, 2, 5, 10, 20, 50, 100, 200};
constexpr int32_t kMinVolume = 1;
constexpr int32_t kMaxVolume = 200;

std::wstring W(const std::string& utf8) { return kit::Utf8ToW(utf8); }

// Empty text, text that does not parse and non-finite values all give the fallback, so no NaN or
// infinity gets from a text field into the sums below.
double NumberOf(const std::string& text, double fallback = 0) {
  double v = 0;
  return !text.empty() && StringToDouble(text, &v) && std::isfinite(v) ? v : fallback;
}

// Text that does not parse counts as 0, the same value that marks an order without a stop
// distance.
int32_t IntOf(const std::string& text) {
  int32_t v = 0;
  return StringToInt(text, &v) ? v : 0;
}

std::wstring Money(double v) { return W(fmt::format("${:.2f}", v)); }

}  // namespace

CEntrustEditDlg::CEntrustEditDlg() : CHoldingEditDlg("LAYOUT:XML_ENTRUST_EDIT", CHoldingUpdater::Kind::kEntrust, "3_10_2") {}

CEntrustEditDlg::~CEntrustEditDlg() = default;

// The shared pointer keeps the record as it stood when the dialog opened; a refill of the store
// meanwhile creates new objects and does not alter this one.
void CEntrustEditDlg::SetOrder(int64_t orderId) { order_ = CEntrustDataMgr::Instance().Find(orderId); }

// Returns true only for the dialog's own load and quote messages and its payment timer.
// Initialisation and destruction return false even though they are acted on here.
bool CEntrustEditDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                           win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      return false;
    case kLoad:
      LoadOrder();
      return true;
    case kQuoteChanged:
      Refresh();
      return true;
    case win::WM_TIMER:
      if (wp != kPaymentTimer) return false;
      UpdatePayment();
      return true;
    case win::WM_DESTROY:
      win::KillTimer(hwnd, kPaymentTimer);
      return false;
    default:
      return false;
  }
}

bool CEntrustEditDlg::IsBuy() const { return Checked("rd_mkt_buy"); }

void CEntrustEditDlg::OnInit() {
  // Callbacks tied to an earlier flag expire here. LoadOrder hands this one to the quote
  // subscription, and SendChange to the reply callbacks.
  flag_ = std::make_shared<nbase::WeakFlag>();
  // Without an order the bare layout shows; OK stays disabled and nothing is read from it.
  if (kit::SWindow* ok = FindChildByID(win::IDOK)) ok->EnableWindow(false, true);
  if (!order_) return;
  stopLoss_.Bind(Child("ip_sl"), true);
  takeProfit_.Bind(Child("ip_tp"), false);
  stopLoss_.SetOnChange([this] { Refresh(); });
  takeProfit_.SetOnChange([this] { Refresh(); });
  OnCommand("rd_mkt_sell", [this] { Refresh(); });
  OnCommand("rd_mkt_buy", [this] { Refresh(); });
  // Hiding a panel does not clear its distance; the box alone decides in OnSubmit whether the
  // distance is sent or "0" goes out instead.
  auto showPanel = [this](const char* box, const char* panel) {
    if (kit::SWindow* p = Child(panel)) p->SetVisible(Checked(box), true);
    Refresh();
  };
  OnCommand("ck_stop_loss", [showPanel] { showPanel("ck_stop_loss", "ip_sl"); });
  OnCommand("ck_take_profit", [showPanel] { showPanel("ck_take_profit", "ip_tp"); });
  // The choice between margin and vouchers affects only the payment texts, so the stops need no
  // recalculation.
  OnCommand("rd_all_margin", [this] { UpdatePayment(); });
  OnCommand("rd_wallet", [this] { UpdatePayment(); });
  auto onEdit = [this](const char* name, std::function<void()> then) {
    OnEvent(kit::EVT_RE_NOTIFY, name, [then](kit::EventArgs* e) {
      if (static_cast<kit::EventRENotify*>(e)->iNotify == kit::EN_CHANGE) then();
      return true;
    });
  };
  OnEvent(kit::EVT_RE_NOTIFY, "et_vol", [this](kit::EventArgs* e) {
    const int code = static_cast<kit::EventRENotify*>(e)->iNotify;
    if (code == kit::EN_CHANGE) OnVolumeEdited();
    if (code == kit::EN_KILLFOCUS) ShowBlankVolume();
    return true;
  });
  // The stops are measured from the limit price: they follow what the trader types.
  onEdit("et_lmt_price", [this] {
    Refresh();
    FillTypes();
    UpdatePayment();  // the margin is the one at the order's price
  });
  onEdit("et_lmt_offset", [this] { UpdatePriceTips(); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_trade_type", [this](kit::EventArgs* e) {
    const int index = static_cast<kit::EventCBSelChange*>(e)->nCurSel;
    if (!fillingTypes_ && index != specIndex_) ApplySpec(index, true);  // not the dialog's own choice of the order's option
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_trade_vol", [this](kit::EventArgs* e) {
    OnVolumePreset(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });

  // goods_ may be null. Then the price field gets no decimals, no quotes are subscribed, the price
  // range is not shown and Refresh keeps OK disabled.
  goods_ = CGoodsManagerNew::GetInstance().FindGoodsA(order_->code);
  product_ = order_ref::GetProduct(order_->code);
  if (kit::SWindow* title = Child("txt_title")) title->SetWindowText(Tr(L"3_51") + L" " + W(order_->orderNum));
  if (kit::SWindow* symbol = Child("txt_symbol"))
    symbol->SetWindowText(W(order_->productName.empty() ? order_->code : order_->productName));
  if (kit::SWindow* price = Child("et_lmt_price")) price->SetWindowText(W(order_->entrustPrice));
  // A stored offset of 0 is taken as not given, and the product's entrustMinOffset is shown in its
  // place.
  if (kit::SWindow* offset = Child("et_lmt_offset"))
    offset->SetWindowText(std::to_wstring(order_->offset != 0 ? order_->offset : product_.entrustMinOffset));
  if (auto* e = dynamic_cast<kit::SEdit*>(Child("et_vol"))) e->SetNumberMode(true, 0);
  if (auto* e = dynamic_cast<kit::SEdit*>(Child("et_lmt_offset"))) e->SetNumberMode(true, 0);
  if (auto* e = dynamic_cast<kit::SEdit*>(Child("et_lmt_price")); e && goods_) e->SetNumberMode(true, goods_->GetDecimals());
  if (auto* presets = dynamic_cast<kit::SComboBox*>(Child("cb_trade_vol"))) {
    presets->ResetContent();
    for (int v : kVolumePresets) presets->AddString(std::to_wstring(v), v);
  }
  win::SetTimer(GetHwnd(), kPaymentTimer, kPaymentMs);
  // Posted rather than called, so that loading starts from the message loop, once the controls and
  // handlers above are in place. Until then hasSpec_ is false, which keeps OK disabled if a
  // field's change event already causes a Refresh.
  win::PostMessage(GetHwnd(), kLoad, 0, 0);
}

void CEntrustEditDlg::LoadOrder() {
  if (!order_) return;
  const EntrustHoldModel& o = *order_;
  symbol_ = order_ref::FindTradeSymbol(o.code);
  // The order's own limits until its volume option is found.
  spec_ = TradeProductSpec{};
  spec_.id = std::to_string(o.productId);
  spec_.yk = o.yk;
  spec_.minSl = std::to_string(o.minStopLoss);
  spec_.maxSl = std::to_string(o.maxStopLoss);
  spec_.minSp = std::to_string(o.minStopProfit);
  spec_.maxSp = std::to_string(o.maxStopProfit);
  // Set before the option is applied, because ApplySpec already works out the payment with
  // volume_.
  volume_ = std::clamp(o.orderNumber, kMinVolume, kMaxVolume);

  // An equal product id wins; an equal weight is tried only when no id fits. If neither matches,
  // index stays -1, the order's own limits remain in spec_, and hasSpec_ stays false so that
  // nothing can be sent.
  int index = -1;
  for (size_t i = 0; i < product_.specs.size() && index < 0; ++i)
    if (product_.specs[i].id == spec_.id) index = static_cast<int>(i);
  for (size_t i = 0; i < product_.specs.size() && index < 0; ++i)
    if (product_.specs[i].weight == o.weight) index = static_cast<int>(i);
  // The list has to be filled before ApplySpec selects the order's option in it.
  FillTypes();
  hasSpec_ = index >= 0;
  if (hasSpec_) spec_ = product_.specs[static_cast<size_t>(index)];
  ApplySpec(index, false);

  if (kit::SWindow* buy = Child(IsBuyType(o.type) ? "rd_mkt_buy" : "rd_mkt_sell")) buy->SetCheck(true);
  // The stored stops; one not set starts at the smallest distance its option allows.
  const std::pair<int32_t, std::string> stops[] = {{o.stopLossPoint, spec_.minSl}, {o.stopProfitPoint, spec_.minSp}};
  const char* boxes[] = {"ck_stop_loss", "ck_take_profit"};
  const char* panels[] = {"ip_sl", "ip_tp"};
  InputPanel* inputs[] = {&stopLoss_, &takeProfit_};
  for (int i = 0; i < 2; ++i) {
    Stop s;
    // With a stored distance of 0 and a minSl of "50", the panel holds 50 while its box is
    // unticked. Ticking it therefore starts from a distance within the limits, and leaving it
    // unticked still sends "0".
    s.pointsText = stops[i].first != 0 ? std::to_string(stops[i].first) : stops[i].second;
    if (kit::SWindow* box = Child(boxes[i])) box->SetCheck(stops[i].first != 0);
    if (kit::SWindow* panel = Child(panels[i])) panel->SetVisible(Checked(boxes[i]), true);
    inputs[i]->SetStop(s);
  }
  if (kit::SWindow* vol = Child("et_vol")) vol->SetWindowText(std::to_wstring(volume_));
  if (auto* presets = dynamic_cast<kit::SComboBox*>(Child("cb_trade_vol"))) {
    // A volume of 10 is found at position 3 and selects that entry; a volume of 7 is no preset, so
    // the list shows no selection.
    const auto* preset = std::find(std::begin(kVolumePresets), std::end(kVolumePresets), volume_);
    presets->SetCurSel(preset == std::end(kVolumePresets) ? -1 : static_cast<int>(preset - kVolumePresets));
  }
  if (goods_) {
    win::HWND hwnd = GetHwnd();
    // The callback captures the window handle instead of the dialog and only posts a message, so
    // the recalculation runs in the dialog's own message handling and not inside the quote
    // delivery.
    SubscribeGoods(goods_, flag_, [hwnd](IGoods*) { win::PostMessage(hwnd, kQuoteChanged, 0, 0); });
  }
  if (!hasSpec_) ShowNotice(Tr(L"hold_edit_no_product"), true);
  UpdatePayment();
  // ApplySpec has refreshed already, but before the direction and the stored stops were set; this
  // pass brings them into the levels and into OK's state.
  Refresh();
}

void CEntrustEditDlg::FillTypes() {
  auto* types = dynamic_cast<kit::SComboBox*>(Child("cb_trade_type"));
  if (!types) return;
  // Each option's margin at the price in the price field, as the margin label tells the chosen one.
  const double price = NumberOf(LimitPriceText());
  // Emptying the list loses the selection, so its index is remembered. It still fits afterwards
  // because the entries are rebuilt in the order of product_.specs.
  const int chosen = types->GetCurSel();
  fillingTypes_ = true;  // emptying and choosing again is no choice of the trader's
  types->ResetContent();
  for (const TradeProductSpec& s : product_.specs)
    types->AddString(W(fmt::format("${}  {} {}",
                                   DoubleToString(CTradeCalculator::UnitMarginAt(product_, s, symbol_, price), 2),
                                   s.weight, product_.unit)));
  if (chosen >= 0) types->SetCurSel(chosen);
  fillingTypes_ = false;
}

// An index outside the options leaves spec_ as it is but still applies its limits to the panels.
// LoadOrder relies on this for an order whose option was not found, and passes false for
// resetVolume so that the stored volume survives.
void CEntrustEditDlg::ApplySpec(int index, bool resetVolume) {
  if (index >= 0 && index < static_cast<int>(product_.specs.size())) {
    spec_ = product_.specs[static_cast<size_t>(index)];
    hasSpec_ = true;
    // Recorded before SetCurSel below, so that a selection event caused by it finds the index
    // unchanged and does not come back here with a volume reset.
    specIndex_ = index;
  }
  stopLoss_.SetLimits(IntOf(spec_.minSl), IntOf(spec_.maxSl));
  takeProfit_.SetLimits(IntOf(spec_.minSp), IntOf(spec_.maxSp));
  if (auto* types = dynamic_cast<kit::SComboBox*>(Child("cb_trade_type")); types && index >= 0 && types->GetCurSel() != index)
    types->SetCurSel(index);
  if (resetVolume) {
    // Another option starts again at one unit.
    if (kit::SWindow* vol = Child("et_vol")) vol->SetWindowText(L"1");
    // volume_ is not assigned here. Writing the edit makes it notify, and OnVolumeEdited takes
    // over the 1.
    if (auto* presets = dynamic_cast<kit::SComboBox*>(Child("cb_trade_vol"))) presets->SetCurSel(0);
  }
  UpdatePayment();
  Refresh();
}

// The range test also drops -1, the selection used when the volume is no preset. Only the edit is
// written; its change notification leads to OnVolumeEdited, which updates volume_ and the figures
// that depend on it.
void CEntrustEditDlg::OnVolumePreset(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kVolumePresets))) return;
  if (kit::SWindow* vol = Child("et_vol")) vol->SetWindowText(std::to_wstring(kVolumePresets[index]));
}

void CEntrustEditDlg::OnVolumeEdited() {
  kit::SWindow* vol = Child("et_vol");
  if (!vol || !order_) return;
  const std::wstring text = vol->GetWindowText(true);
  int32_t typed = 0;
  StringToInt(kit::WToUtf8(text), &typed);
  // Typing 500 gives 200 here: the edit is rewritten, and the notification that follows, now with
  // 200, updates volume_. An emptied edit leaves typed at 0 and gives 1, which goes into volume_
  // while the edit stays blank.
  const int32_t clamped = std::clamp(typed, kMinVolume, kMaxVolume);
  // A number out of range is put right at once. An emptied edit is one unit, shown once the
  // trader leaves it (or presses OK), so that what they type next is not pushed behind a "1".
  if (clamped != typed && !text.empty()) {
    vol->SetWindowText(std::to_wstring(clamped));  // notifies again with the clamped text
    return;
  }
  // Ends the work when the text changed but the number did not, as when ShowBlankVolume writes the
  // 1 that volume_ already holds.
  if (clamped == volume_) return;
  volume_ = clamped;
  UpdatePayment();
  Refresh();
}

void CEntrustEditDlg::ShowBlankVolume() {
  if (kit::SWindow* vol = Child("et_vol"); vol && vol->GetWindowText(true).empty()) vol->SetWindowText(L"1");
}

std::string CEntrustEditDlg::LimitPriceText() const {
  const kit::SWindow* price = Child("et_lmt_price");
  const std::string typed = price ? kit::WToUtf8(price->GetWindowText(true)) : std::string();
  // Blank, unreadable, zero and negative input all fall back to the order's stored price, so the
  // stops and the margin keep a price to work from while the trader retypes it. OnSubmit reads the
  // price through here too, so a blank field sends the stored one.
  return NumberOf(typed) > 0 ? typed : order_ ? order_->entrustPrice : std::string();
}

void CEntrustEditDlg::Refresh() {
  if (!order_) return;
  order_ref::StopBasis basis;
  basis.side = IsBuy() ? OrderSide::kBuy : OrderSide::kSell;
  basis.symbol = symbol_;
  basis.spec = spec_;
  basis.volume = volume_;
  basis.basePriceText = LimitPriceText();
  // Both panels get the same side, option, volume and base price, and both are recalculated before
  // UpdateOk asks whether they are valid; asking earlier would judge the previous input.
  stopLoss_.SetBasis(basis);
  takeProfit_.SetBasis(basis);
  stopLoss_.Recalculate();
  takeProfit_.Recalculate();
  UpdateOk(hasSpec_ && goods_ && NumberOf(LimitPriceText()) > 0 && stopLoss_.IsValid() && takeProfit_.IsValid());
  if (kit::SWindow* tips = Child("st_profit_tips")) {
    // The result keeps as many decimals as yk is written with. For "0.25" the dot is at position 1
    // of 4 characters, so 4 - 1 - 1 = 2 decimals, and a volume of 3 gives 0.75. Without a dot
    // there are none.
    const size_t dot = spec_.yk.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(spec_.yk.size() - dot - 1);
    tips->SetWindowText(order_text::Format(
        L"3_10", {W(DoubleToString(volume_ * NumberOf(spec_.yk), decimals)), W(order_->ykUnit)}));
  }
  if (kit::SWindow* tips = Child("st_vol_tips")) {
    // A spec the server sent without its size says nothing of it.
    const bool sized = !spec_.weight.empty() || !product_.unit.empty();
    tips->SetWindowText(sized ? order_text::Format(L"3_113", {W(spec_.weight + " " + product_.unit)}) : std::wstring());
  }
  UpdatePriceTips();
}

void CEntrustEditDlg::UpdatePriceTips() {
  kit::SWindow* tips = Child("st_price_tips");
  kit::SWindow* offsetEdit = Child("et_lmt_offset");
  if (!tips || !goods_) return;
  // The order fills within the offset of its price, counted in the symbol's points.
  const double price = NumberOf(LimitPriceText());
  const double offset = NumberOf(offsetEdit ? kit::WToUtf8(offsetEdit->GetWindowText(true)) : std::string());
  const double pip = NumberOf(symbol_.onePip);
  const int decimals = goods_->GetDecimals();
  // A price of 1950 with an offset of 20 and a onePip of 0.1 reaches 20 * 0.1 = 2 either way, so
  // the range is 1948 to 1952. An empty offset counts as 0, and both ends are the price itself.
  tips->SetWindowText(order_text::Format(L"3_33", {W(DoubleToString(price - offset * pip, decimals)),
                                                   W(DoubleToString(price + offset * pip, decimals))}));
}

// Runs on the payment timer as well as after edits, so the free margin and voucher amounts follow
// changes that come from outside the dialog.
void CEntrustEditDlg::UpdatePayment() {
  if (!order_) return;
  const TradeAccount account = live_money::AccountNow();
  if (kit::SWindow* margin = Child("rd_all_margin")) margin->SetWindowText(order_text::FreeMarginChoice(account.freeMargin));
  // What the vouchers can pay for this order's instrument, as every order window tells it; a
  // pending order is paid from margin, so the choice is shown unavailable, as the order panel
  // shows it for a limit order.
  const bool vouchersMayPay = order_voucher::VouchersMayPay(/*market=*/false);
  if (kit::SWindow* wallet = Child("rd_wallet")) {
    const double vouchers = SpendableVoucherAmount(CUserDataMgr::GetInstance().GetCreditVoucherList(), order_->code);
    wallet->SetWindowText(order_text::Format(L"3_19", {W(fmt::format("{:.2f}", vouchers))}));
    // The choice moves to margin before the voucher button is disabled; otherwise the selection
    // would rest on an option the trader cannot use.
    if (!vouchersMayPay && wallet->IsChecked())
      if (kit::SWindow* fromMargin = Child("rd_all_margin")) fromMargin->SetCheck(true);
    wallet->EnableWindow(vouchersMayPay && vouchers > 0, true);
  }
  const double fee = volume_ * NumberOf(spec_.sxf);
  // A discount the option does not state is no discount.
  const double discount = NumberOf(spec_.sxfDiscount, 1);
  const bool vouchers = vouchersMayPay && Checked("rd_wallet");
  // The margin the order takes when it fills at its price.
  const double margin = CTradeCalculator::UnitMarginAt(product_, spec_, symbol_, NumberOf(LimitPriceText()));
  if (kit::SWindow* row = Child("x_type")) {
    if (kit::SWindow* price = row->FindChildByName("lb_spec_price")) price->SetWindowText(W("$" + DoubleToString(margin, 2)));
  }
  // Two units with a margin of 100 and a fee of 5 each, at a discount of 0.8, cost 2 * 100 + 10 *
  // 0.8 = 208; with vouchers paying the fee it would be 200. The minimum keeps a discount above 1
  // from raising the fee.
  const double cost = volume_ * margin + (vouchers ? 0 : fee * std::min(discount, 1.0));
  if (kit::SWindow* total = Child("st_total_cost")) total->SetWindowText(Money(cost));
  kit::SWindow* plain = Child("st_total_sxf");
  kit::SWindow* real = Child("st_real_sxf");
  if (!plain || !real) return;
  // Vouchers pay the fee. A discounted fee shows the plain one struck through beside what is
  // paid; an undiscounted one is the plain fee alone, in the paid fee's place.
  const bool discounted = !vouchers && discount < 1.0;
  plain->SetWindowText(discounted ? Money(fee) : std::wstring());
  plain->SetAttribute("font", discounted ? "strike:1" : "strike:0");
  real->EnableWindow(discounted, true);
  real->SetWindowText(vouchers ? L"$0" : Money(discounted ? fee * discount : fee));
}

void CEntrustEditDlg::OnSubmit() {
  Track("3_10_4");
  if (!order_ || !hasSpec_ || Busy()) return;
  // The volume edit may not have lost the focus yet, so the blank is filled here as well. Refresh
  // then brings the stops up to date before they are checked.
  ShowBlankVolume();
  Refresh();
  const bool sl = Checked("ck_stop_loss");
  const bool tp = Checked("ck_take_profit");
  // An unticked stop becomes a null entry and is skipped. The first ticked one that is invalid is
  // marked, and nothing is sent.
  for (InputPanel* panel : {sl ? &stopLoss_ : nullptr, tp ? &takeProfit_ : nullptr}) {
    if (panel && !panel->IsValid()) {
      panel->MarkError();
      return;
    }
  }
  const kit::SWindow* offsetEdit = Child("et_lmt_offset");
  const std::string price = LimitPriceText();
  const std::string offset = offsetEdit ? kit::WToUtf8(offsetEdit->GetWindowText(true)) : std::to_string(order_->offset);
  const std::string stopLoss = sl ? stopLoss_.GetStop().pointsText : "0";
  const std::string stopProfit = tp ? takeProfit_.GetStop().pointsText : "0";
  const int type = static_cast<int>(IsBuy() ? OrderSide::kBuy : OrderSide::kSell);

  Json::Value params(Json::objectValue);
  params["orderId"] = Json::Int64(order_->orderId);
  params["orderNumber"] = volume_;
  params["productId"] = spec_.id;
  params["type"] = type;
  params["stopProfit"] = stopProfit;
  params["stopLoss"] = stopLoss;
  params["price"] = price;
  params["offset"] = offset;

  const double pip = NumberOf(symbol_.onePip);
  // Decides whether a record from a reloaded list already carries this change, for the case where
  // the reply was lost. It holds copies of the submitted values and does not touch the dialog,
  // because it can be called after the dialog has ended.
  auto shows = [=, volume = volume_, specId = spec_.id](const Json::Value& record) {
    EntrustHoldModel now;
    if (!ReadModel(record, &now)) return false;
    // Each submitted field has to agree, since a partial match would report a change that was not
    // made. Prices may differ by half a pip: with a onePip of 0.01, 1950.10 matches 1950.104 but
    // not 1950.11.
    return now.type == std::to_string(type) && now.orderNumber == volume && std::to_string(now.productId) == specId &&
           now.stopLossPoint == IntOf(stopLoss) && now.stopProfitPoint == IntOf(stopProfit) &&
           now.offset == IntOf(offset) && std::fabs(NumberOf(now.entrustPrice) - NumberOf(price)) <= pip / 2;
  };
  SendChange(order_->orderId, params, shows);
}

void CEntrustEditDlg::OnEditEnd(const EditResult& r) {
  // The first three outcomes close the dialog. The others leave it open with the trader's values,
  // and SendChange refreshes it afterwards because Result() is still 0.
  switch (r.end) {
    case EditEnd::kChanged:
    case EditEnd::kFoundChanged:
    case EditEnd::kCarriedOutLate:
      holdings_ui::PostToMain(WM_REFRESH_ACCOUNT);
      End(win::IDOK);
      return;
    case EditEnd::kRefused:
    case EditEnd::kNotSent:
      HoldingsShell::Get().MessageBox(W(order_->orderNum), Tr(L"3_94"), W(r.message), {}, 0);
      break;
    // SendChange has set checking_ before this call, so Busy() holds and OK stays disabled until a
    // later result arrives.
    case EditEnd::kCannotTellYet:
      ShowNotice(Tr(L"change_cannot_tell_yet"), false);
      break;
    case EditEnd::kNotCarriedOut:
      ShowNotice(Tr(L"change_not_carried_out"), true);
      break;
    case EditEnd::kGone:
      // Filled or cancelled meanwhile: nothing is left to change.
      ShowNotice(Tr(L"hold_edit_order_gone"), true);
      // Without an order, Refresh and OnSubmit return at once, so the refresh that follows cannot
      // enable OK again. For the same reason OK has to be set directly here.
      order_.reset();
      UpdateOk(false);
      break;
    case EditEnd::kUnconfirmed:
      ShowNotice(Tr(L"hold_edit_unconfirmed"), true);
      break;
  }
}

int RunEntrustEdit(int64_t orderId) {
  if (!CEntrustDataMgr::Instance().Find(orderId)) return win::IDCANCEL;  // gone since it was listed
  CEntrustEditDlg dlg;
  dlg.SetOrder(orderId);
  return static_cast<int>(dlg.DoModal(AppServices::GetMainHwnd()));
}
