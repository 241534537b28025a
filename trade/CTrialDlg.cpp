#include "trade/CTrialDlg.h"

#include <fmt/format.h>

#include <cmath>

#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "trade/OrderForm.h"
#include "trade/OrderReference.h"
#include "trade/OrderTexts.h"

namespace {

double NumberOf(const std::string& text) {
  double v = 0;
  return StringToDouble(text, &v) && std::isfinite(v) ? v : 0;
}

int DecimalsOf(const std::string& text) {
  const size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

CTrialDlg::CTrialDlg() : SHostDialog("LAYOUT:XML_TRIAL_DLG"), sender_(COrderSender::Create(XHttpClient::GetInstance())) {
  OnCommand("rd_mkt_buy", [this] { OnSide(OrderSide::kBuy); });
  OnCommand("rd_mkt_sell", [this] { OnSide(OrderSide::kSell); });
  OnCommand("btn_submit", [this] { Submit(); });
}

CTrialDlg::~CTrialDlg() = default;

bool CTrialDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return false;
  }
  if (msg == WM_ORDER_QUOTE_CHANGED) {
    UpdatePricesAndRisk();
    result = 0;
    return true;
  }
  return false;
}

void CTrialDlg::Show(const char* name, const std::wstring& text) {
  if (kit::SWindow* w = FindChildByName(name)) w->SetWindowText(text);
}

void CTrialDlg::OnInitDialog() {
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(product_.code);
  if (!goods) return;  // the layout's own texts stay; submitting does nothing
  SetInstrument(goods);
  if (kit::SWindow* buy = FindChildByName(side_ == OrderSide::kBuy ? "rd_mkt_buy" : "rd_mkt_sell")) buy->SetCheck(true);
  Recalculate();
  UpdatePricesAndRisk();
}

void CTrialDlg::SetInstrument(IGoods* goods) {
  if (!goods || goods == goods_) return;
  goods_ = goods;
  Show("x_symbol", W(goods->GetNameText()));
  quoteFlag_ = std::make_shared<nbase::WeakFlag>();
  win::HWND hwnd = GetHwnd();
  SubscribeGoods(goods, quoteFlag_, [hwnd](IGoods*) { win::PostMessage(hwnd, WM_ORDER_QUOTE_CHANGED, 0, 0); });
  const TradeProduct product = order_ref::GetProduct(goods->GetCode());
  if (!product.specs.empty()) product_ = product;
  if (!product_.specs.empty()) spec_ = product_.specs.front();
  symbol_ = order_ref::FindTradeSymbol(goods->GetCode());
}

void CTrialDlg::Recalculate() {
  volume_ = spec_.noviceVoucherMaxNumber;
  Show("st_vol", std::to_wstring(volume_));
  Show("lb_spec_price", kit::Utf8ToW(spec_.price));
  Show("st_vol_tips", order_text::Format(L"3_113", {kit::Utf8ToW(spec_.weight + product_.unit)}));
  Show("st_profit_tips", order_text::Format(L"3_10", {kit::Utf8ToW(DoubleToString(volume_ * NumberOf(spec_.yk),
                                                                                   DecimalsOf(spec_.yk))),
                                                       kit::Utf8ToW(product_.ykUnit)}));
  Show("st_total_cost", kit::Utf8ToW(fmt::format("${:.3f}", volume_ * NumberOf(spec_.price))));
  Show("st_total_sxf", L"$0.00");  // the voucher order carries no fee
  const double buyShare = NumberOf(product_.buyRate);
  const int decimals = DecimalsOf(product_.buyRate);
  Show("lb_buy_rate", order_text::Format(L"7_15", {kit::Utf8ToW(DoubleToString(buyShare, decimals))}));
  Show("lb_sell_rate", order_text::Format(L"7_15", {kit::Utf8ToW(DoubleToString(100 - buyShare, decimals))}));
}

void CTrialDlg::UpdatePricesAndRisk() {
  if (!goods_) return;
  Show("st_sell_price", W(goods_->GetText(GoodsFieldId::kBid)));
  Show("st_buy_price", W(goods_->GetText(GoodsFieldId::kAsk)));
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
  const Row rows[] = {
      {true, spec_.noviceVoucherPointSl, "st_sl_pips", "st_sl_price", "st_sl_profit", &stopLoss_},
      {false, voucher_.voucherType != 0 ? spec_.noviceVoucher4actPointSp : spec_.noviceVoucherPointSp, "st_tp_pips",
       "st_tp_price", "st_tp_profit", &takeProfit_},
  };
  for (const Row& row : rows) {
    basis.stopLoss = row.stopLoss;
    order_ref::Stop stop;
    stop.pointsText = row.points;
    const bool ok = order_ref::CalcStop(stop, basis);
    *row.kept = row.points;
    Show(row.pips, kit::Utf8ToW(row.points));
    Show(row.price, ok ? kit::Utf8ToW(stop.priceText) : L"");
    Show(row.profit, ok ? kit::Utf8ToW(stop.profitText) : L"");
  }
}

void CTrialDlg::OnSide(OrderSide side) {
  CUATracker::GetInstance().Track(side == OrderSide::kBuy ? "8_2_2" : "8_2_3", "");
  side_ = side;
  if (kit::SWindow* submit = FindChildByName("btn_submit"))
    submit->SetAttribute("skin", side == OrderSide::kSell ? "skn_btn_sell" : "skn_btn_buy");
  UpdatePricesAndRisk();
}

void CTrialDlg::Submit() {
  if (!goods_ || sender_->Busy()) return;
  CUATracker::GetInstance().Track("8_2_4", "");
  OrderTicket t;
  t.code = goods_->GetCode();
  t.side = side_;
  t.productId = spec_.id;
  t.price = WideToAnsi(goods_->GetText(side_ == OrderSide::kBuy ? GoodsFieldId::kAsk : GoodsFieldId::kBid));
  t.volume = volume_;
  t.stopLoss = stopLoss_;
  t.stopProfit = takeProfit_;
  t.trialVoucherId = WideToUtf8(voucher_.voucherId);
  t.trialVoucherType = voucher_.voucherType;
  kit::SWindow* submit = FindChildByName("btn_submit");
  nbase::WeakFlagGuard alive = alive_;
  const bool sent = sender_->Send(
      t,
      [this, alive, t, submit](const OrderResult& r) {
        AnnounceOrderEnd(r, t);
        if (alive.expired()) return;
        if (submit) submit->EnableWindow(true, true);
        std::wstring text;
        switch (r.end) {
          case OrderEnd::kPlaced:
          case OrderEnd::kFoundPlaced:
            text = order_text::Format(L"order_found_placed", {std::to_wstring(r.orderId), kit::Utf8ToW(symbol_.name),
                                                              kit::Utf8ToW(r.createPrice)});
            break;
          case OrderEnd::kFoundNotPlaced: text = order_text::Tr(L"order_found_not_placed"); break;
          case OrderEnd::kUnconfirmed: text = order_text::Tr(L"order_unconfirmed"); break;
          default: text = order_text::Tr(L"3_86") + L": " + kit::Utf8ToW(r.errorText); break;
        }
        Show("lb_order_notice", text);
        if (r.Executed() && IsInModalLoop()) EndDialog(1);
      },
      [this, alive] {
        if (!alive.expired()) Show("lb_order_notice", order_text::Tr(L"order_checking"));
      });
  if (sent && submit) submit->EnableWindow(false, true);
}
