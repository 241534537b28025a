/*
 * Runs the modal trial order, from the instrument and side to the ticket that is sent. A picked
 * instrument or side sets members such as spec_, symbol_ and side_, and Recalculate and
 * UpdatePricesAndRisk fill the controls from them; a quote arrives as a posted message and reruns
 * the latter. Submit builds its ticket from the same members, so its stop distances are those
 * UpdatePricesAndRisk kept last. SetRegVoucher and SetProduct have to come before DoModal, because
 * the dialog's initialisation looks the instrument up by product_.code.
 */
#include "trade/CTrialDlg.h"

#include <fmt/format.h>

#include <cmath>

#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "trade/CTradeCalculator.h"
#include "trade/HoldingsUi.h"
#include "trade/OrderForm.h"
#include "trade/OrderReference.h"
#include "trade/OrderTexts.h"

namespace {

// Text that is no number, or is infinite or NaN, counts as 0, so a missing server figure cannot
// spoil the sums built on it.
double NumberOf(const std::string& text) {
  double v = 0;
  return StringToDouble(text, &v) && std::isfinite(v) ? v : 0;
}

// "12.50" gives 2, "7" and "7." give 0. Computed figures are shown with as many decimals as the
// server's text had.
int DecimalsOf(const std::string& text) {
  const size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

using ua::Track;

// The guide's steps: what each explains, where, and what its "next" records.
struct GuideStop {
  // Recorded when the bubble opens, while `next` is recorded when its button is pressed.
  const char* shown;
  const char* target;
  const wchar_t* content;
  int placement;
  const char* next;
};
// Step n is entry n - 1. ShowGuideStep has the number 4 written into its range check and its
// last-step tests, so a change in the number of entries has to be made there too.
const GuideStop kGuide[] = {
    {"9_2_1", "lb_symbol", L"8_2", 0, "9_2_2"},
    {"9_2_3", "lb_direction", L"8_4", 0, "9_2_4"},
    {"9_2_5", "lb_type", L"8_6", 0, "9_2_6"},
    {"9_2_7", "btn_submit", L"8_8", 2, "9_2_8"},
};

// Null when the layout lacks the control or its "wnd_guild" child, or when that child is of
// another class; callers then pass the step over.
SGuild* GuideIn(kit::SHostWnd& host, const char* target) {
  kit::SWindow* anchor = host.FindChildByName(target);
  return anchor ? dynamic_cast<SGuild*>(anchor->FindChildByName("wnd_guild")) : nullptr;
}

}  // namespace

CTrialDlg::CTrialDlg()
    : SHostDialog("LAYOUT:XML_TRIAL_DLG"), chart_(*this), sender_(COrderSender::Create(XHttpClient::GetInstance())) {
  OnCommand("rd_mkt_buy", [this] { OnSide(OrderSide::kBuy); });
  OnCommand("rd_mkt_sell", [this] { OnSide(OrderSide::kSell); });
  OnCommand("btn_submit", [this] { Submit(); });
  OnCommand("x_symbol", [this] { OnSymbolButtonClick(); });
}

CTrialDlg::~CTrialDlg() = default;

// A message that is fully answered here sets result and returns true. The others do their side
// work and return false.
bool CTrialDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return false;
    case WM_ORDER_QUOTE_CHANGED:
      UpdatePricesAndRisk();
      chart_.UpdateQuoteLabels();
      result = 0;
      return true;
    case WM_TRIAL_GUIDE_STEP:
      ShowGuideStep(static_cast<int>(wp));
      result = 0;
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      // This covers the button, the prices and the radios. The skins of the share bar are set in
      // Recalculate, so a colour change needs both calls.
      UpdateDirectionSkins();
      Recalculate();
      return false;
    case win::WM_MOVE:
      RepositionGuides();
      return false;
    case win::WM_SIZE:
      chart_.Place();
      return false;
    case win::WM_DESTROY:
      // The window handle is still valid during WM_DESTROY, so the chart and the window's
      // registration are taken down here and not in the destructor.
      chart_.Destroy();
      if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), false);
      return false;
    default:
      return false;
  }
}

// A control the layout does not have is skipped, so callers need no check of their own.
void CTrialDlg::Show(const char* name, const std::wstring& text) {
  if (kit::SWindow* w = FindChildByName(name)) w->SetWindowText(text);
}

void CTrialDlg::OnInitDialog() {
  if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), true);
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(product_.code);
  if (!goods) return;  // the layout's own texts stay; submitting does nothing
  // Comes before SetInstrument, which already asks the chart to show the instrument.
  chart_.Bind();
  if (kit::SWindow* side = FindChildByName(side_ == OrderSide::kBuy ? "rd_mkt_buy" : "rd_mkt_sell")) side->SetCheck(true);
  SetInstrument(goods);
  Recalculate();
  // SetInstrument has filled the risk rows once, but with volume_ still 0. Recalculate takes the
  // volume from the spec, so the rows are computed again after it.
  UpdatePricesAndRisk();
  for (const GuideStop& step : kGuide)
    if (SGuild* guide = GuideIn(*this, step.target)) guide->SetTarget(GetHwnd(), step.placement);
  if (CUserDataMgr::GetInstance().GetUserValue("trial_step") != "1") ShowGuideStep(1);
  // ApplySide and not OnSide: opening the dialog is no click and must not be tracked as one.
  ApplySide(side_);
}

void CTrialDlg::SetInstrument(IGoods* goods) {
  if (!goods || goods == goods_) return;
  goods_ = goods;
  Show("x_symbol", W(goods->GetNameText()));
  Show("lb_webName", W(goods->GetWebNameText()));
  // Each instrument gets a flag of its own, which lets go of the one the previous instrument's
  // subscription was tied to.
  quoteFlag_ = std::make_shared<nbase::WeakFlag>();
  win::HWND hwnd = GetHwnd();
  // The callback holds the window handle instead of `this` and only posts; the controls are
  // updated when the message is handled.
  SubscribeGoods(goods, quoteFlag_, [hwnd](IGoods*) { win::PostMessage(hwnd, WM_ORDER_QUOTE_CHANGED, 0, 0); });
  const TradeProduct product = order_ref::GetProduct(goods->GetCode());
  // A lookup without specs leaves product_ alone, so on opening the product given through
  // SetProduct stays in use.
  if (!product.specs.empty()) product_ = product;
  if (!product_.specs.empty()) spec_ = product_.specs.front();
  symbol_ = order_ref::FindTradeSymbol(goods->GetCode());
  chart_.Show(goods);
  UpdatePricesAndRisk();
}

void CTrialDlg::Recalculate() {
  // Set first, because the profit per point and the costs below are multiplied by it.
  volume_ = spec_.noviceVoucherMaxNumber;
  Show("st_vol", std::to_wstring(volume_));
  // A spec the server sent without its size says nothing of it.
  const std::string size = spec_.weight + product_.unit;
  Show("st_vol_tips", size.empty() ? std::wstring() : order_text::Format(L"3_113", {kit::Utf8ToW(size)}));
  // With volume 5 and a yk of "0.25", the product 1.25 is shown with the two decimals of that
  // text.
  Show("st_profit_tips", order_text::Format(L"3_10", {kit::Utf8ToW(DoubleToString(volume_ * NumberOf(spec_.yk),
                                                                                   DecimalsOf(spec_.yk))),
                                                       kit::Utf8ToW(product_.ykUnit)}));
  ShowCosts();
  Show("st_total_sxf", L"$0.00");  // the voucher order carries no fee
  // A buyRate of "62.5" gives the buyers 62.5 and the sellers 37.5, both with one decimal. An
  // unreadable rate counts as 0 and leaves the sellers 100.
  const double buyShare = NumberOf(product_.buyRate);
  const int decimals = DecimalsOf(product_.buyRate);
  const std::string buyText = DoubleToString(buyShare, decimals);
  const std::string sellText = DoubleToString(100 - buyShare, decimals);
  Show("lb_buy_rate", order_text::Format(L"7_15", {kit::Utf8ToW(buyText)}));
  Show("lb_sell_rate", order_text::Format(L"7_15", {kit::Utf8ToW(sellText)}));
  // The two-part bar: the buyers' part in the up colour, the sellers' in the down colour.
  const bool reversed = order_text::ColoursReversed();
  if (kit::SWindow* buy = FindChildByName("rate_buy")) {
    buy->SetAttribute("weight", buyText);
    buy->SetAttribute("skin", reversed ? "skin_prg_red" : "skin_prg_green");
  }
  if (kit::SWindow* sell = FindChildByName("rate_sell")) {
    sell->SetAttribute("weight", sellText);
    sell->SetAttribute("skin", reversed ? "skin_prg_green" : "skin_prg_red");
  }
  // The shares were set as layout weights, so the bar has to be laid out again for its two parts
  // to take their new widths.
  if (kit::SWindow* bar = FindChildByName("prg_rate")) bar->RequestRelayout();
}

void CTrialDlg::ShowCosts() {
  // Without an instrument the price is 0, for which UnitMarginAt answers the option's own figure.
  const double price = goods_ ? goods_->GetValue(side_ == OrderSide::kBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid) : 0;
  const double margin = CTradeCalculator::UnitMarginAt(product_, spec_, symbol_, price);
  Show("lb_spec_price", kit::Utf8ToW("$" + DoubleToString(margin, 2)));
  Show("st_total_cost", kit::Utf8ToW(fmt::format("${:.2f}", volume_ * margin)));
}

void CTrialDlg::UpdatePricesAndRisk() {
  if (!goods_) return;
  Show("st_sell_price", W(goods_->GetText(GoodsFieldId::kBid)));
  Show("st_buy_price", W(goods_->GetText(GoodsFieldId::kAsk)));
  ShowCosts();
  order_ref::StopBasis basis;
  basis.side = side_;
  basis.symbol = symbol_;
  basis.spec = spec_;
  basis.volume = volume_;
  struct Row {
    bool stopLoss;
    std::string points;
    const char* pips;
    const char* price;
    const char* profit;
    std::string* kept;
  };
  // Both distances come from the spec, not from the trader. The take profit has two candidates,
  // chosen by whether the voucher's type is 0.
  const Row rows[] = {
      {true, spec_.noviceVoucherPointSl, "st_sl_pips", "st_sl_price", "st_sl_profit", &stopLoss_},
      {false, voucher_.voucherType != 0 ? spec_.noviceVoucher4actPointSp : spec_.noviceVoucherPointSp, "st_tp_pips",
       "st_tp_price", "st_tp_profit", &takeProfit_},
  };
  for (const Row& row : rows) {
    basis.stopLoss = row.stopLoss;
    order_ref::Stop stop;
    stop.pointsText = row.points;
    // A failed calculation blanks the price and the profit only. The distance is kept either way,
    // since it is what Submit puts in the ticket.
    const bool ok = order_ref::CalcStop(stop, basis);
    *row.kept = row.points;
    Show(row.pips, kit::Utf8ToW(row.points));
    Show(row.price, ok ? kit::Utf8ToW(stop.priceText) : L"");
    Show(row.profit, ok ? kit::Utf8ToW(stop.profitText) : L"");
  }
}

void CTrialDlg::UpdateDirectionSkins() {
  const bool reversed = order_text::ColoursReversed();
  const bool sell = side_ == OrderSide::kSell;
  const char* down = order_text::DownColour();
  const char* up = order_text::UpColour();
  // Reversed colours swap the two skins: a sell normally gets skn_btn_sell, but skn_btn_buy when
  // reversed, and a buy the other way round.
  if (kit::SWindow* submit = FindChildByName("btn_submit"))
    submit->SetAttribute("skin", sell != reversed ? "skn_btn_sell" : "skn_btn_buy");
  if (kit::SWindow* total = FindChildByName("st_total_cost")) total->SetAttribute("colorText", sell ? down : up);
  if (kit::SWindow* price = FindChildByName("st_sell_price")) price->SetAttribute("colorText", down);
  if (kit::SWindow* price = FindChildByName("st_buy_price")) price->SetAttribute("colorText", up);
  if (kit::SWindow* radio = FindChildByName("rd_mkt_sell")) radio->SetAttribute("skin", reversed ? "skn_rd_buy_s" : "skn_rd_sell");
  if (kit::SWindow* radio = FindChildByName("rd_mkt_buy")) radio->SetAttribute("skin", reversed ? "skn_rd_sell_s" : "skn_rd_buy");
}

void CTrialDlg::OnSide(OrderSide side) {
  Track(side == OrderSide::kBuy ? "8_2_2" : "8_2_3");
  ApplySide(side);
}

void CTrialDlg::ApplySide(OrderSide side) {
  // Set before the two updates at the end, which both read side_.
  side_ = side;
  const bool buy = side == OrderSide::kBuy;
  // The chosen side's share stands out; the bar keeps both parts, so it still shows the split.
  if (kit::SWindow* rate = FindChildByName("lb_buy_rate")) rate->EnableWindow(buy, true);
  if (kit::SWindow* rate = FindChildByName("lb_sell_rate")) rate->EnableWindow(!buy, true);
  UpdateDirectionSkins();
  UpdatePricesAndRisk();
}

void CTrialDlg::OnSymbolButtonClick() {
  OpenSymbolBox(*this, [this](IGoods* goods) {
    SetInstrument(goods);
    Recalculate();
  });
}

// Opens one bubble and returns. The chain goes on when the bubble's button posts
// WM_TRIAL_GUIDE_STEP with the next number, which leads back here.
void CTrialDlg::ShowGuideStep(int step) {
  guideStep_ = step;
  if (step < 1 || step > 4) return;
  const GuideStop& s = kGuide[step - 1];
  SGuild* guide = GuideIn(*this, s.target);
  if (!guide) return;
  Track(s.shown);
  // The button's handler may run when the dialog is gone, so it captures the handle and a pointer
  // into the static table, never `this`, and checks the window before it posts.
  win::HWND hwnd = GetHwnd();
  const char* next = s.next;
  // Every bubble but the last leads on to another.
  guide->ShowGuide(
      s.content, step < 4 ? L"guide_next" : L"5_46", s.placement,
      [hwnd, next, step] {
        Track(next);
        // Only the last button marks the guide as seen. A trader who leaves earlier gets it from
        // step 1 again next time, unless an order executed.
        if (step == 4) {
          CUserDataMgr::GetInstance().SetUserValue("trial_step", "1");
        } else if (win::IsWindow(hwnd)) {
          // The bubble that calls this is still closing: the next one opens after it.
          win::PostMessage(hwnd, WM_TRIAL_GUIDE_STEP, step + 1, 0);
        }
      },
      [] { return CUserDataMgr::GetInstance().GetUserValue("trial_step") == "1"; });
}

void CTrialDlg::RepositionGuides() {
  for (const GuideStop& step : kGuide)
    if (SGuild* guide = GuideIn(*this, step.target); guide && guide->IsGuideVisible())
      guide->SSendMessage(WM_REPOSITION_POPUPS);
}

void CTrialDlg::Submit() {
  // A press while an order is under way does nothing, so the dialog has one order at a time.
  if (!goods_ || sender_->Busy()) return;
  Track("8_2_4");
  OrderTicket t;
  t.code = goods_->GetCode();
  t.side = side_;
  t.productId = spec_.id;
  // The quote's text at the moment of the click, from the side the order fills at.
  t.price = WideToAnsi(goods_->GetText(side_ == OrderSide::kBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid));
  t.volume = volume_;
  t.stopLoss = stopLoss_;
  t.stopProfit = takeProfit_;
  t.trialVoucherId = WideToUtf8(voucher_.voucherId);
  t.trialVoucherType = voucher_.voucherType;
  kit::SWindow* submit = FindChildByName("btn_submit");
  // The replies can come after the dialog is destroyed. Its members, and `submit`, which belongs
  // to its window, may be touched only while this guard has not expired.
  nbase::WeakFlagGuard alive = alive_;
  // Copied now, because symbol_ may be gone when a reply needs the name.
  const std::wstring name = kit::Utf8ToW(symbol_.name.empty() ? t.code : symbol_.name);
  const bool sent = sender_->Send(
      t,
      [this, alive, t, submit, name](const OrderResult& r) {
        AnnounceOrderEnd(r, t);
        // A trial order placed is what the guide leads to: the next trial goes without it, also
        // when the trader ordered before reaching its last step.
        if (r.Executed()) CUserDataMgr::GetInstance().SetUserValue("trial_step", "1");
        const bool gone = alive.expired();
        if (!gone) {
          if (submit) submit->EnableWindow(true, true);
          Show("lb_order_notice", OrderEndText(r, t, name));
          // Only an executed order closes the dialog. After another outcome it stays open with the
          // notice shown and the button enabled again.
          if (r.Executed() && IsInModalLoop()) EndDialog(1);
        }
        TellOrderEnd(r, t, name, gone);  // a message box may outlive the dialog: nothing of it after this
      },
      [this, alive] {
        if (!alive.expired()) Show("lb_order_notice", order_text::Tr(L"order_checking"));
      },
      [this, alive, t, name](const OrderResult& r) {
        // A late outcome is told even without the dialog; only the notice label needs it alive.
        TellLateOrderEnd(r, t, name);
        if (!alive.expired()) Show("lb_order_notice", OrderEndText(r, t, name));
      });
  // Disabled only when the sender took the order; the first callback above enables it again.
  if (sent && submit) submit->EnableWindow(false, true);
}

bool RunTrialTrade(int32_t goodsId, win::HWND owner) {
  const std::vector<RegVoucherModel> vouchers = CUserDataMgr::GetInstance().GetVoucherList();
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(goodsId, 0);
  if (vouchers.empty() || !goods) return false;
  CTrialDlg trial;
  trial.SetRegVoucher(vouchers.front());
  trial.SetProduct(order_ref::GetProduct(goods->GetCode()));
  trial.DoModal(owner);
  // The owner may have been destroyed while the modal loop ran, hence the second test.
  if (owner && win::IsWindow(owner)) win::SetForegroundWindow(owner);
  // True says that the dialog was run, not that an order was placed.
  return true;
}
