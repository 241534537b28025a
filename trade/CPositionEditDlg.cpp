/*
 * Turns the stored stops of one position into panel values, keeps them in step with live quotes
 * and sends the edited set as a single change. OnInit binds the controls and posts kLoad;
 * LoadPosition then finds the instrument, fills the panels and subscribes to its quotes. Quotes,
 * input and store broadcasts lead to Refresh, which recalculates the panels and decides whether OK
 * is enabled. OnSubmit builds the request together with a test that recognises the change in a
 * reloaded record, and OnEditEnd turns the outcome into a notice or the end of the dialog.
 */
#include "trade/CPositionEditDlg.h"

#include <cmath>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/HoldingTexts.h"
#include "trade/HoldingsUi.h"
#include "trade/LiveMoney.h"
#include "trade/OrderReference.h"

using holdings_ui::Tr;
using holdings_ui::Track;
using order_ref::Stop;
using order_ref::StopField;

namespace {

constexpr win::UINT kLoad = 1126;
constexpr win::UINT kQuoteChanged = 1128;

std::wstring W(const std::string& utf8) { return kit::Utf8ToW(utf8); }

// Text that is no number counts as 0. OnSubmit relies on it: an unticked take profit is sent as
// empty text and expected back as a distance of 0.
int32_t IntOf(const std::string& text) {
  int32_t v = 0;
  return StringToInt(text, &v) ? v : 0;
}

// A stop loaded from the position: its stored distance, or the smallest allowed one.
Stop StartStop(int32_t stored, int32_t minimum) {
  Stop s;
  s.field = StopField::kPoints;
  s.pointsText = std::to_string(stored != 0 ? stored : minimum);
  return s;
}

}  // namespace

CPositionEditDlg::CPositionEditDlg()
    : CHoldingEditDlg("LAYOUT:XML_POSITION_EDIT", CHoldingUpdater::Kind::kPosition, "3_4_2") {}

CPositionEditDlg::~CPositionEditDlg() {
  if (GetHwnd() && HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), false);
}

bool CPositionEditDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      return false;
    case kLoad:
      LoadPosition();
      return true;
    case kQuoteChanged:
      Refresh();
      return true;
    case WM_POSITIONS_CHANGED:
      // The position may be gone (closed by its stop, say): its last texts stay, OK sends nothing.
      if (position_) {
        // The store makes new records on each update, so the one held here is outdated until it is
        // looked up again by orderId. The panels are not reloaded, which keeps what the trader has
        // typed. Once the lookup fails position_ is null, and later broadcasts skip it.
        position_ = CPositionDataMgr::Instance().Find(position_->orderId);
        if (!position_) ShowNotice(Tr(L"hold_edit_position_gone"), true);
      }
      Refresh();
      return true;
    case win::WM_DESTROY:
      if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), false);
      return false;
    default:
      return false;
  }
}

void CPositionEditDlg::OnInit() {
  flag_ = std::make_shared<nbase::WeakFlag>();
  if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), true);
  if (!position_) return;
  if (kit::SWindow* code = Child("lb_code")) code->SetWindowText(W(position_->productName));
  byOpen_.Bind(Child("ip_op"), true);
  byMarket_.Bind(Child("ip_cp"), true);
  trailing_.Bind(Child("ip_ts"), true);
  takeProfit_.Bind(Child("ip_tp"), false);
  for (InputPanel* panel : {&byOpen_, &byMarket_, &trailing_, &takeProfit_}) panel->SetOnChange([this] { Refresh(); });
  // This panel needs its own calculation because its distance counts from the market while its
  // amount counts from the open price.
  byMarket_.SetCalc([this](Stop& s) { return CalcFromMarket(s); });
  OnCommand("ck_mkt_stop_loss", [this] {
    Track(Checked("ck_mkt_stop_loss") ? "3_4_5" : "3_4_6");
    UpdateSections();
  });
  OnCommand("ck_mkt_take_profit", [this] {
    Track(Checked("ck_mkt_take_profit") ? "3_4_16" : "3_4_17");
    UpdateSections();
  });
  OnCommand("rd_prc", [this] {
    Track("3_4_7");
    UpdateSections();
  });
  OnCommand("rd_cp", [this] {
    Track("3_4_8");
    UpdateSections();
  });
  OnCommand("rd_ts", [this] {
    Track("3_4_9");
    UpdateSections();
  });
  OnCommand("ck_overnight", [this] {
    const bool on = Checked("ck_overnight");
    Track(on ? "3_4_23" : "3_4_24");
    if (kit::SWindow* tips = Child("deffer_tips")) tips->SetVisible(!on, true);
  });
  OnCommand("btn_close_order", [this] { OnClosePosition(); });
  // Loading waits for the posted message, so the Refresh below still runs with loaded_ false: it
  // fills the labels and leaves OK disabled.
  if (CGoodsManagerNew::GetInstance().FindGoodsA(position_->code)) win::PostMessage(GetHwnd(), kLoad, 0, 0);
  else ShowNotice(Tr(L"hold_edit_no_quote"), true);
  Refresh();
}

// Dereferences position_ and copies symbol_, so callers check the position first, and LoadPosition
// sets symbol_ before it asks for a basis.
order_ref::StopBasis CPositionEditDlg::Basis(bool stopLoss, const std::string& basePrice) const {
  order_ref::StopBasis b;
  b.side = IsBuyType(position_->type) ? OrderSide::kBuy : OrderSide::kSell;
  b.stopLoss = stopLoss;
  b.symbol = symbol_;
  b.spec.id = position_->productId;
  b.spec.yk = position_->yk;
  b.volume = IntOf(position_->orderNumber);
  b.basePriceText = basePrice;
  return b;
}

std::string CPositionEditDlg::LivePriceText() const {
  if (!goods_) return {};
  // A position closes at the bid when it is a buy, at the ask when it is a sell.
  const std::u16string text = goods_->GetText(IsBuyType(position_->type) ? GoodsFieldId::kBid : GoodsFieldId::kAsk);
  return kit::WToUtf8(std::wstring(text.begin(), text.end()));
}

// The order matters: the symbol goes into each basis, and the panels get bases and limits before
// the stops measured against them. An instrument that is not found ends the load with loaded_
// still false.
void CPositionEditDlg::LoadPosition() {
  if (!position_) return;
  goods_ = CGoodsManagerNew::GetInstance().FindGoodsA(position_->code);
  if (!goods_) return;
  const PositionHoldModelV2& p = *position_;
  symbol_ = order_ref::FindTradeSymbol(p.code);
  byOpen_.SetBasis(Basis(true, p.createPrice));
  byMarket_.SetBasis(Basis(true, LivePriceText()));
  trailing_.SetBasis(Basis(true, LivePriceText()));
  takeProfit_.SetBasis(Basis(false, p.createPrice));
  for (InputPanel* panel : {&byOpen_, &byMarket_, &trailing_}) panel->SetLimits(p.minStopLoss, p.maxStopLoss);
  takeProfit_.SetLimits(p.minStopProfit, p.maxStopProfit);
  // Set before UpdateSections at the end, whose Refresh recalculates the panels and can enable OK
  // only when this is true.
  loaded_ = true;

  // The stored stop in the panel of its kind; the others start at the smallest distance.
  byOpen_.SetStop(StartStop(p.slType == 1 ? p.stopLossPoint : 0, p.minStopLoss));
  // For example, slType 2 with stopLossPoint 80 and a minimum of 30 starts the trailing panel at
  // 80 and the other two stop-loss panels at 30.
  trailing_.SetStop(StartStop(p.slType == 2 ? p.stopLossPoint : 0, p.minStopLoss));
  Stop market = StartStop(0, p.minStopLoss);
  if (p.slType == 3 && p.stopLossPoint != 0 && !p.stopLoss.empty()) {
    market.field = StopField::kPrice;  // the level stays where it was set, whatever the market did
    market.priceText = p.stopLoss;
  }
  byMarket_.SetStop(market);
  takeProfit_.SetStop(StartStop(p.stopProfitPoint, p.minStopProfit));

  if (kit::SWindow* sl = Child("ck_mkt_stop_loss")) sl->SetCheck(p.stopLossPoint != 0);
  if (kit::SWindow* tp = Child("ck_mkt_take_profit")) tp->SetCheck(p.stopProfitPoint != 0);
  // A stop without a kind of its own (none set yet) starts as a distance from the open price.
  const char* radio = p.slType == 3 ? "rd_cp" : p.slType == 2 ? "rd_ts" : "rd_prc";
  if (kit::SWindow* rd = Child(radio)) rd->SetCheck(true);
  if (kit::SWindow* title = Child("txt_title")) title->SetWindowText(Tr(L"3_51") + L"  " + W(p.orderNum));
  if (kit::SWindow* overnight = Child("ck_overnight")) {
    overnight->SetCheck(p.isDeferred != 0);
    if (p.isJuan != 0) overnight->EnableWindow(false);
    if (kit::SWindow* tips = Child("deffer_tips")) tips->SetVisible(p.isDeferred == 0, true);
  }
  // The callback captures the window handle by value and not the dialog itself; it just posts, so
  // the recalculation happens in ProcessWindowMessage.
  win::HWND hwnd = GetHwnd();
  SubscribeGoods(goods_, flag_, [hwnd](IGoods*) { win::PostMessage(hwnd, kQuoteChanged, 0, 0); });
  UpdateSections();
}

// No stop is reset here, so switching between the kinds does not discard an entry. The closing
// Refresh brings the captions and the OK button in line with the new choice.
void CPositionEditDlg::UpdateSections() {
  const bool sl = Checked("ck_mkt_stop_loss");
  const bool tp = Checked("ck_mkt_take_profit");
  if (kit::SWindow* w = Child("stpl_panel")) w->SetVisible(sl, true);
  if (kit::SWindow* w = Child("stsp_panel")) w->SetVisible(tp, true);
  const std::pair<const char*, const char*> kinds[] = {{"rd_prc", "ip_op"}, {"rd_cp", "ip_cp"}, {"rd_ts", "ip_ts"}};
  for (auto [radio, panel] : kinds)
    if (kit::SWindow* w = Child(panel)) w->SetVisible(Checked(radio), true);
  Refresh();
}

bool CPositionEditDlg::CalcFromMarket(Stop& s) {
  if (!position_ || !goods_) return false;
  const order_ref::StopBasis live = Basis(true, LivePriceText());
  const order_ref::StopBasis open = Basis(true, position_->createPrice);
  bool gain = false;
  if (s.field == StopField::kProfit) {
    // The amount is what the trader would lose from the open price; the distance is still
    // measured from the market.
    Stop fromOpen = s;
    // For the same buy, an amount worth 40 points gives the level 1.0960 from the open price, and
    // that level is 90 points below the market. The panel gets the 90 points and the 1.0960, while
    // the amount stays as typed.
    if (!order_ref::CalcStop(fromOpen, open)) return false;
    Stop fromMarket;
    fromMarket.field = StopField::kPrice;
    fromMarket.priceText = fromOpen.priceText;
    if (!order_ref::CalcStop(fromMarket, live)) return false;
    s.points = fromMarket.points;
    s.pointsText = fromMarket.pointsText;
    s.price = fromOpen.price;
    s.priceText = fromOpen.priceText;
  } else {
    if (!order_ref::CalcStop(s, live)) return false;
    Stop fromOpen;
    fromOpen.field = StopField::kPrice;
    fromOpen.priceText = s.priceText;
    if (!order_ref::CalcStop(fromOpen, open)) return false;
    // A stop past the open price on the winning side locks in a gain.
    gain = fromOpen.points < 0;
    s.profit = std::fabs(fromOpen.profit);
    s.profitText = fromOpen.profitText;
    // The sign is dropped from the text because the label beside it carries it.
    if (!s.profitText.empty() && s.profitText[0] == '-') s.profitText.erase(0, 1);
  }
  if (kit::SWindow* sign = byMarket_.Container() ? byMarket_.Container()->FindChildByName("lb_s") : nullptr)
    sign->SetWindowText(gain ? L"+$" : L"-$");
  return true;
}

// Brings the dialog in line with position_, the latest quote and the input. The market and
// trailing panels get a new basis; the other two are measured from the open price and keep the
// basis from LoadPosition.
void CPositionEditDlg::Refresh() {
  if (position_ && loaded_) {
    byMarket_.SetBasis(Basis(true, LivePriceText()));
    trailing_.SetBasis(Basis(true, LivePriceText()));
    for (InputPanel* panel : {&byOpen_, &byMarket_, &trailing_, &takeProfit_}) panel->Recalculate();
  }
  const bool valid =
      byOpen_.IsValid() && byMarket_.IsValid() && trailing_.IsValid() && takeProfit_.IsValid();
  // Nothing loaded: OK would send empty stops and clear the broker's.
  UpdateOk(position_ && loaded_ && valid);
  // Closing does not depend on loaded_ or on valid stops, so it stays available for an instrument
  // without a quote.
  if (kit::SWindow* close = Child("btn_close_order")) close->EnableWindow(position_ && !Busy(), true);
  if (!position_) return;
  const PositionHoldModelV2& p = *position_;
  const std::wstring livePrice = W(LivePriceText());
  if (kit::SWindow* w = Child("lb_op")) w->SetWindowText(W(p.createPrice));
  if (kit::SWindow* w = Child("lb_cp")) w->SetWindowText(livePrice);
  // The profit at the price shown beside it, as the position's row tells it at that quote.
  PositionHoldModelV2 shown = p;
  // Repricing works on the local copy because the record behind position_ is shared with other
  // windows.
  live_money::Reprice(shown);
  if (kit::SWindow* w = Child("lb_pl")) {
    w->SetWindowText(holding_text::ProfitLossText(shown));
    const bool loss = !shown.realTimeProfitLoss.empty() && shown.realTimeProfitLoss[0] == '-';
    w->SetAttribute("colorText", loss ? "@color/x_color_down" : "@color/x_color_up");
  }
  if (kit::SWindow* w = Child("img_tips")) w->SetVisible(holding_text::IsVoucherLoss(shown), true);
  if (kit::SWindow* w = Child("txt_TypeName")) {
    w->SetWindowText(Tr(holding_text::TypeText(p)));
    w->SetAttribute("colorText", IsBuyType(p.type) ? "@color/x_color_up" : "@color/x_color_down");
  }
  if (kit::SWindow* w = Child("img_buy_sell")) w->SetAttribute(L"skin", holding_text::DirectionSkin(p.type));
  // The chosen kind of stop names the price it is measured from.
  const bool sl = Checked("ck_mkt_stop_loss");
  if (kit::SWindow* w = Child("rd_prc"))
    w->SetWindowText(sl && w->IsChecked() ? Tr(L"3_56") + L" (" + W(p.createPrice) + L")" : Tr(L"3_56"));
  if (kit::SWindow* w = Child("rd_cp"))
    w->SetWindowText(sl && w->IsChecked() ? Tr(L"3_57") + L" (" + livePrice + L")" : Tr(L"3_57"));
  if (kit::SWindow* w = Child("rd_prc_tp")) w->SetWindowText(Tr(L"3_56") + L" (" + W(p.createPrice) + L")");
}

void CPositionEditDlg::OnSubmit() {
  Track("3_4_4");
  if (!position_ || !loaded_ || Busy()) return;
  // The panels are recalculated at the latest quote before their validity is tested and their
  // texts are read, so the request carries current values.
  Refresh();
  // A level the trader ticked goes with the change or nothing goes.
  const bool sl = Checked("ck_mkt_stop_loss");
  const bool tp = Checked("ck_mkt_take_profit");
  InputPanel* slPanel = !sl                   ? nullptr
                        : Checked("rd_cp")    ? &byMarket_
                        : Checked("rd_ts")    ? &trailing_
                                              : &byOpen_;
  for (InputPanel* panel : {slPanel, tp ? &takeProfit_ : nullptr}) {
    if (panel && !panel->IsValid()) {
      // The first invalid level is marked and nothing is sent, not even a valid other level or the
      // overnight choice.
      panel->MarkError();
      return;
    }
  }
  const int slType = slPanel == &byMarket_ ? 3 : slPanel == &trailing_ ? 2 : 1;
  const Stop slStop = slPanel ? slPanel->GetStop() : Stop{};
  const std::string stopLoss = slPanel ? slStop.pointsText : std::string();
  const std::string stopProfit = tp ? takeProfit_.GetStop().pointsText : std::string();
  // The price is sent only when the level itself was entered, or loaded, as a price. A market stop
  // entered as points or as an amount goes out as a distance with slType 3 and no stopLossPrice.
  const bool byLastPrice = slPanel == &byMarket_ && slStop.field == StopField::kPrice;

  Json::Value params(Json::objectValue);
  params["orderId"] = Json::Int64(position_->orderId);
  params["stopProfit"] = stopProfit;
  if (byLastPrice) {
    params["slTypeLastPrice"] = 2;
    params["stopLossPrice"] = slStop.priceText;
  }
  params["stopLoss"] = stopLoss;
  const kit::SWindow* overnight = Child("ck_overnight");
  if (overnight) params["deferred"] = overnight->IsChecked() ? 1 : 0;
  params["slType"] = slType;
  params["updateType"] = 0;

  // What the reloaded position shows when the change was carried out.
  const double pip = [&] {
    double v = 0;
    return StringToDouble(symbol_.onePip, &v) ? v : 0.0;
  }();
  const int32_t slPoints = IntOf(stopLoss), tpPoints = IntOf(stopProfit);
  const int deferred = overnight ? (overnight->IsChecked() ? 1 : 0) : -1;
  const double slPrice = slStop.price;
  // Captures copies of local values and no member, so later quotes, edits or broadcasts cannot
  // alter what counts as success.
  auto shows = [=](const Json::Value& record) {
    PositionHoldModelV2 now;
    if (!ReadModel(record, &now)) return false;
    if (now.stopProfitPoint != tpPoints || (deferred >= 0 && (now.isDeferred != 0) != (deferred != 0))) return false;
    if (stopLoss.empty()) return now.stopLossPoint == 0;
    if (now.slType != slType) return false;
    if (!byLastPrice) return now.stopLossPoint == slPoints;
    double level = 0;
    // A level sent as a price is compared as a price, since its distance depends on the moving
    // market. Half a pip absorbs rounding: with a pip of 0.01 and 1.50 sent, 1.504 passes and 1.51
    // does not.
    return StringToDouble(now.stopLoss, &level) && std::fabs(level - slPrice) <= pip / 2;
  };
  SendChange(position_->orderId, params, shows);
}

void CPositionEditDlg::OnEditEnd(const EditResult& r) {
  switch (r.end) {
    case EditEnd::kChanged:
    case EditEnd::kFoundChanged:
    case EditEnd::kCarriedOutLate:
      resultText_ = r.end == EditEnd::kCarriedOutLate ? Tr(L"change_carried_out_late")
                    : r.message.empty()                ? Tr(L"3_93")
                                                       : W(r.message);
      holdings_ui::PostToMain(WM_REFRESH_ACCOUNT_AFTER_TRADE);
      End(win::IDOK);
      return;
    case EditEnd::kRefused:
    case EditEnd::kNotSent:
      HoldingsShell::Get().MessageBox(Tr(L"3_51"), Tr(L"3_94"), W(r.message), {}, 0);
      break;
    case EditEnd::kCannotTellYet:
      ShowNotice(Tr(L"change_cannot_tell_yet"), false);
      break;
    case EditEnd::kNotCarriedOut:
      ShowNotice(Tr(L"change_not_carried_out"), true);
      break;
    case EditEnd::kGone:
      ShowNotice(Tr(L"hold_edit_position_gone"), true);
      // Dropping the record makes OnSubmit and OnClosePosition return early from here on.
      position_.reset();
      break;
    case EditEnd::kUnconfirmed:
      ShowNotice(Tr(L"hold_edit_unconfirmed"), true);
      break;
  }
}

void CPositionEditDlg::OnClosePosition() {
  Track("3_4_25");
  if (!position_) return;
  win::HWND main = AppServices::GetMainHwnd();
  // Checked before the id is allocated, because without a main window nobody would free it.
  if (!main || !win::IsWindow(main)) return;
  // The main window frees the id, asks the trader and answers 1 when the position is closed.
  auto* id = new int64_t(position_->orderId);
  if (win::SendMessage(main, WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(id), 1) == 1) End(win::IDCANCEL);
}

// Returns the cancel code without opening a window if the position has gone. The record is set
// before DoModal because OnInit already reads it.
int RunPositionEdit(int64_t orderId) {
  std::shared_ptr<PositionHoldModelV2> position = CPositionDataMgr::Instance().Find(orderId);
  if (!position) return win::IDCANCEL;
  CPositionEditDlg dlg;
  dlg.SetPosition(std::move(position));
  return static_cast<int>(dlg.DoModal(AppServices::GetMainHwnd()));
}
