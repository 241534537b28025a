/*
 * Runs the quick order panel: SetProduct fills the amount list and subscribes to quotes, each
 * quote redraws the prices through RefreshPrices, and a button press goes through PlaceOrder to
 * the order sender. The sender answers through callbacks, either while the panel waits
 * (OnOrderDone) or later, when another order may be under way. SetOrdering alone enables the
 * buttons, from ordering_ and the chosen amount, so it is called again whenever either changes.
 * busyCount_ keeps new orders out while a message box of the panel is open.
 */
#include "quicktrade/XQuickTradeDlg.h"

#include <fmt/format.h>
#include <json/value.h>

#include <cmath>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"
#include "quicktrade/BillGuide.h"
#include "quicktrade/CQuickOrderSender.h"
#include "quicktrade/QuickTradeShell.h"
#include "quicktrade/XAddDemoAmountDlg.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "trade/CTradeCatalogMgr.h"
#include "ctrls/PopupUi.h"

namespace {

constexpr int kLackOfFunds = 30026;
constexpr int kRefusedWithPage = 20241;

std::wstring WideText(const std::string& utf8) { return kit::Utf8ToW(utf8); }
std::wstring WideText(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Accepts null, so the result of a child lookup can be passed on without a check.
SGuild* GuideIn(kit::SWindow* parent) {
  return parent ? dynamic_cast<SGuild*>(parent->FindChildByName("wnd_guild")) : nullptr;
}

// A link of the broker's: a web address stays whole, an in-app link keeps its command alone.
std::string InAppCommand(const std::string& link) {
  const bool web = link.size() >= 4 && (link[0] == 'h' || link[0] == 'H') && (link[1] == 't' || link[1] == 'T') &&
                   (link[2] == 't' || link[2] == 'T') && (link[3] == 'p' || link[3] == 'P');
  const size_t scheme = link.find("://");
  return !web && scheme != std::string::npos ? link.substr(scheme + 3) : link;
}

}  // namespace

// The drop-down rows of "cb_amt": "$" and each amount the product offers.
class XQuickTradeDlg::AmountAdapter : public kit::SAdapterBase {
 public:
  void SetAmounts(std::vector<std::string> amounts) {
    amounts_ = std::move(amounts);
    notifyDataSetChanged();
  }
  const std::vector<std::string>& Amounts() const { return amounts_; }
  int getCount() override { return static_cast<int>(amounts_.size()); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    // A row panel that is handed in again keeps its children: the template is built once and
    // afterwards only the text changes.
    if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
    if (kit::SWindow* label = item->FindChildByName("lb_amt")) label->SetWindowText(getItemDesc(position));
  }
  std::wstring getItemDesc(int position) override {
    // A position outside the list, -1 included, gives a bare "$" instead of reading past the
    // vector.
    if (position < 0 || position >= getCount()) return L"$";
    return L"$" + WideText(amounts_[static_cast<size_t>(position)]);
  }

 private:
  std::vector<std::string> amounts_;
};

XQuickTradeDlg::XQuickTradeDlg()
    : SHostWnd("LAYOUT:XML_DLG_QUICK_TRADE"),
      amounts_(std::make_shared<AmountAdapter>()),
      sender_(CQuickOrderSender::Create(XHttpClient::GetInstance())) {
  OnCommand("ck_expand", [this] { OnExpandClick(); });
  OnCommand("btn_buy", [this] {
    PlaceOrder(true);
    popup_ui::Track("19_1_2");
  });
  OnCommand("btn_sell", [this] {
    PlaceOrder(false);
    popup_ui::Track("19_1_2");
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_amt", [this](kit::EventArgs*) {
    OnAmountChanged();
    return true;
  });
}

XQuickTradeDlg::~XQuickTradeDlg() {
  // Destroyed with its owner's object, the window may still stand: it leaves the broadcasts.
  if (m_hWnd) popup_ui::UnregisterWindow(m_hWnd);
}

bool XQuickTradeDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      result = 0;
      return true;
    case win::WM_DESTROY:
      // The handle may be given to another window later: it must not receive our broadcasts.
      popup_ui::UnregisterWindow(hwnd);
      break;
    case win::WM_MOVE:
      RepositionGuides();
      break;
    case win::WM_SHOWWINDOW: {
      kit::SWindow* prc = FindChildByName("wnd_prc");
      if (SGuild* guide = GuideIn(prc ? prc->FindChildByName("close_price") : nullptr)) guide->SetVisible(wp != 0);
      // Touches this guide only while it is visible, so it can be hidden here with the panel;
      // ShowExpandGuide is what brings it up.
      if (SGuild* guide = GuideIn(FindChildByName("ck_expand")); guide && guide->IsVisible()) guide->SetVisible(wp != 0);
      break;
    }
    case win::WM_WINDOWPOSCHANGING:
      if (!owner_) break;
      // Windows lets the handler of this message edit the WINDOWPOS in place, so the panel never
      // reaches the position asked for if that lies outside the area. Without an owner there is no
      // area to keep to, and the base class handles the message.
      KeepInWorkArea(reinterpret_cast<win::WINDOWPOS*>(lp));
      result = 0;
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      ApplyButtonSkins();
      result = 0;
      return true;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XQuickTradeDlg::OnInit() {
  // Needed for WM_RISE_FALL_COLOR_CHANGED and other broadcasts; WM_DESTROY undoes it.
  popup_ui::RegisterWindow(m_hWnd);
  if (auto* combo = FindChildByName2<kit::SComboBox>("cb_amt")) {
    if (kit::SListView* list = combo->GetListView()) list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(32, 0));
    combo->SetAdapter(amounts_);
  }
  ApplyButtonSkins();
  // Gives the buttons their first state: disabled as long as no amount is chosen.
  SetOrdering(false);
}

void XQuickTradeDlg::ApplyButtonSkins() {
  kit::SWindow* buy = FindChildByName("btn_buy");
  kit::SWindow* sell = FindChildByName("btn_sell");
  if (!buy || !sell) return;
  const bool reversed = QuickRiseFallReversed();
  // Only the skins change places. "btn_buy" places an up trade in either colour scheme.
  buy->SetAttribute("skin", reversed ? "skn_btn_sell" : "skn_btn_buy");
  sell->SetAttribute("skin", reversed ? "skn_btn_buy" : "skn_btn_sell");
}

// Keeps the chosen row when it holds the same amount in the new product, and otherwise goes to the
// new default. With row 1 chosen, going from 10, 20 to 5, 20 keeps the row, while going from 10,
// 20 to 10, 50 does not.
void XQuickTradeDlg::SetProduct(const QuickProduct& product) {
  auto* combo = FindChildByName2<kit::SComboBox>("cb_amt");
  const int sel = combo ? combo->GetCurSel() : -1;
  std::string oldAmount, newAmount;
  // Must be read before product_ is overwritten below, as the old list is gone after that.
  if (sel >= 0 && static_cast<size_t>(sel) < product_.amounts.size()) oldAmount = product_.amounts[static_cast<size_t>(sel)];
  if (sel >= 0 && static_cast<size_t>(sel) < product.amounts.size()) newAmount = product.amounts[static_cast<size_t>(sel)];

  product_ = product;
  goods_ = CGoodsManagerNew::GetInstance().FindGoodsA(product.contract);
  calcContext_.symbol = CTradeCatalogMgr::Instance().FindTradeSymbol(product.contract);
  // The adapter shows its own copy of the list while SelectedAmount looks the row up in
  // product_.amounts. Both must be replaced together, or the row shown and the amount ordered
  // would differ.
  amounts_->SetAmounts(product.amounts);

  if (combo && (oldAmount.empty() || newAmount.empty() || oldAmount != newAmount)) {
    // The row shown is the row ordered: choose the product's default amount itself, or nothing
    // when the product does not offer it.
    int index = -1;
    for (size_t i = 0; i < product.amounts.size(); ++i)
      if (product.amounts[i] == product.defaultAmount) {
        index = static_cast<int>(i);
        break;
      }
    // Set even when the row stays: its text is the new product's. Only a changed row raises the
    // change event that runs OnAmountChanged.
    const bool sameRow = combo->GetCurSel() == index;
    combo->SetCurSel(index);
    if (sameRow) OnAmountChanged();
    // OnAmountChanged returns early when no row is chosen, so the profit of the previous choice is
    // cleared here.
    if (index < 0) {
      profitText_.clear();
      combo->SetWindowText(std::wstring_view());
    }
  }

  // insert reports true only for a contract not seen before, so returning to a product adds no
  // second subscription. Quotes of earlier products keep running RefreshPrices, which draws the
  // current product whichever contract ticked.
  if (!product.contract.empty() && subscribed_.insert(product.contract).second)
    XNetClient::GetInstance().Subscribe(product.contract, weakFlag_, [this] { RefreshPrices(); });
  // Passes the current state back in: the amount may have changed, and the buttons depend on it.
  SetOrdering(ordering_);
  RefreshPrices();
}

// Returns the amount as the product spells it, or an empty text when no valid row is chosen.
// SetOrdering and PlaceOrder both read the empty text as "no trade possible".
std::string XQuickTradeDlg::SelectedAmount() const {
  auto* combo = FindChildByName2<kit::SComboBox>("cb_amt");
  const int sel = combo ? combo->GetCurSel() : -1;
  if (sel < 0 || static_cast<size_t>(sel) >= product_.amounts.size()) return {};
  return product_.amounts[static_cast<size_t>(sel)];
}

void XQuickTradeDlg::RefreshPrices() {
  // The close prices of a trade of one unit, take profit first: an up trade's from the bid, a
  // down trade's from the ask it lives on (its take profit under the price, its stop loss over).
  calcContext_.volume = 1;
  // Set afresh before parsing, so the step of the previous product is not carried over.
  calcContext_.pointStep = 1e-8;
  StringToDouble(product_.pointStep, &calcContext_.pointStep);
  calcContext_.calculatePoint = product_.calculatePoint;
  calcContext_.stopLossText = product_.stopLossPoint;
  calcContext_.takeProfitText = product_.stopProfitPoint;
  calcContext_.useExactPoints = true;
  // Builds one side's "take profit/stop loss" text. Direction and base price go into the shared
  // calcContext_, so both have to be set before the calculator runs, and they keep the values of
  // the last call.
  auto closePrices = [&](int direction, int16_t field) {
    calcContext_.direction = direction;
    // Without an instrument or a quote the base price is empty, the calculator is not run, and the
    // label shows just "/".
    calcContext_.basePriceText = goods_ ? kit::WToUtf8(WideText(goods_->GetText(field))) : std::string();
    RiskInfo profit, loss;
    for (auto [risk, text] :
         {std::pair{&profit, &product_.stopProfitPoint}, std::pair{&loss, &product_.stopLossPoint}}) {
      risk->calcField = CALC_POINTS;
      risk->pointsText = *text;
      risk->pointsExact = 0;
      StringToDouble(*text, &risk->pointsExact);
      // The whole number goes along with the exact one: "12.5" gives pointsExact 12.5 and points
      // 13, as lround rounds halves away from zero. Text that cannot be parsed must not leave an
      // old value behind, hence the reset to 0 above.
      risk->points = static_cast<int32_t>(std::lround(risk->pointsExact));
      risk->priceText.clear();
    }
    if (!calcContext_.basePriceText.empty()) {
      CTradeCalculator::CalcTakeProfit(profit, calcContext_);
      CTradeCalculator::CalcStopLoss(loss, calcContext_);
    }
    return WideText(profit.priceText) + L"/" + WideText(loss.priceText);
  };
  popup_ui::SetText(GetRoot(), "lb_prof", profitText_);
  popup_ui::SetText(GetRoot(), "close_price_down", closePrices(kTradeSell, GoodsFieldId::kAsk));
  popup_ui::SetText(GetRoot(), "close_price", closePrices(kTradeBuy, GoodsFieldId::kBid));
  if (!goods_) return;
  // Each button shows the price its trade opens at: an up trade the bid, a down trade the ask
  // (the price it lives on, as its row, its levels and its settlement).
  for (auto [button, field] : {std::pair{"btn_buy", GoodsFieldId::kBid}, std::pair{"btn_sell", GoodsFieldId::kAsk}})
    popup_ui::SetText(GetRoot(), button, popup_ui::Format(L"13_10", {WideText(goods_->Format(field).text)}));
}

// Works out the profit text for the chosen amount. It runs from the combo's change event, and
// directly from SetProduct when the row number stays the same and no event is raised.
void XQuickTradeDlg::OnAmountChanged() {
  auto* combo = FindChildByName2<kit::SComboBox>("cb_amt");
  const int sel = combo ? combo->GetCurSel() : -1;
  if (sel < 0) return;
  double rate = 0, amount = 0;
  // A rate that is not a finite number counts as 0, so the text becomes "+$0.00" rather than "nan"
  // or "inf".
  if (!StringToDouble(product_.profitRate, &rate) || !std::isfinite(rate)) rate = 0;
  // Amounts such as 12.5 are offered: they pay as what they are.
  if (!StringToDouble(SelectedAmount(), &amount) || !std::isfinite(amount)) amount = 0;
  // An amount of 12.5 at a rate of 0.8 gives "+$10.00".
  profitText_ = WideText(fmt::format("+${:.2f}", amount * rate));
  SetOrdering(ordering_);
  RefreshPrices();
}

void XQuickTradeDlg::OnExpandClick() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  if (kit::SWindow* prc = FindChildByName("wnd_prc")) {
    prc->SetVisible(!prc->IsVisible(), true);
    kit::SWindow* closePrice = prc->FindChildByName("close_price");
    SGuild* guide = GuideIn(closePrice);
    // The guide comes only when this click has just opened the price area, since it points at
    // "close_price" inside it, and only until the bill guide is done.
    if (prc->IsVisible() && !BillGuideDone() && guide) {
      guide->SetTarget(m_hWnd, 3);
      // Dealt with beside the bill while this one waited for its turn, it does not come.
      guide->ShowGuide(L"13_20", L"", 3, [this] {
        EndBillGuide();
        if (owner_) owner_->OnBillGuideDone();
      }, BillGuideDone);
    }
  }
  if (kit::SWindow* expand = FindChildByName("ck_expand")) {
    popup_ui::Track(expand->IsChecked() ? "19_1_3" : "19_1_4");
    // Using the control is what its guide asks for, so the click closes the guide and stores it as
    // dealt with.
    if (SGuild* guide = GuideIn(expand); guide && guide->IsVisible()) {
      guide->SetVisible(false);
      store.SetUserValue("quick_expand_click", "1");
    }
  }
}

// Offers the guide until "quick_expand_click" is stored as "1", which happens when the guide's own
// callback runs or when the control is clicked while the guide is visible.
void XQuickTradeDlg::ShowExpandGuide() {
  if (CUserDataMgr::GetInstance().GetUserValue("quick_expand_click") == "1") return;
  SGuild* guide = GuideIn(FindChildByName("ck_expand"));
  if (!guide) return;
  guide->SetTarget(m_hWnd, 3);
  guide->SetVisible(true);
  guide->ShowGuide(L"13_22", L"", 3, [] { CUserDataMgr::GetInstance().SetUserValue("quick_expand_click", "1"); });
}

// Called on WM_MOVE, so that guides pointing into the panel follow it.
void XQuickTradeDlg::RepositionGuides() {
  kit::SWindow* prc = FindChildByName("wnd_prc");
  if (SGuild* guide = GuideIn(prc ? prc->FindChildByName("close_price") : nullptr))
    guide->SSendMessage(WM_REPOSITION_POPUPS);
  if (SGuild* guide = GuideIn(FindChildByName("ck_expand")); guide && guide->IsVisible())
    guide->SSendMessage(WM_REPOSITION_POPUPS);
}

// Records whether an order is under way and derives the button state from it. Passing ordering_
// back in merely works the state out again, as SetProduct and OnAmountChanged do.
void XQuickTradeDlg::SetOrdering(bool ordering) {
  ordering_ = ordering;
  // A trade needs a chosen amount and no order under way.
  const bool open = !ordering && !SelectedAmount().empty();
  for (const char* name : {"btn_buy", "btn_sell"})
    if (kit::SWindow* button = FindChildByName(name)) button->EnableWindow(open, true);
  // Each call takes the label down; the second callback that PlaceOrder gives the sender puts it
  // up.
  popup_ui::Show(GetRoot(), "lb_checking", false);
}

// Sends an order for the chosen amount, up from "btn_buy" and down from "btn_sell". Each early
// return before SetOrdering(true) leaves the panel as it was, and each one after it has to release
// the buttons again.
void XQuickTradeDlg::PlaceOrder(bool up) {
  const int64_t now = static_cast<int64_t>(win::GetTickCount64());
  // Both buttons share this time, so a double click or a quick press of the other one sends a
  // single order. An ignored click does not renew the wait: of clicks at 1000, 1150 and 1210 ms,
  // the second is dropped and the third passes.
  if (now - lastClickMs_ < 200) return;
  lastClickMs_ = now;
  // The disabled buttons are not relied on alone: busyCount_ covers an open message box, ordering_
  // this panel's own order, and Busy() whatever the sender still has in hand.
  if (busyCount_ > 0 || ordering_ || sender_->Busy()) return;
  if (kit::SWindow* prc = FindChildByName("wnd_prc"))
    if (SGuild* guide = GuideIn(prc->FindChildByName("lb_sl"))) guide->HideGuide();
  const std::string amount = SelectedAmount();
  if (amount.empty()) return;

  QuickOrderTicket ticket;
  ticket.contract = product_.contract;
  ticket.amount = amount;
  ticket.type = up ? 2 : 1;
  ticket.demo = simulation_;
  // Set before the notice goes out, so a click that arrives while the main window is answering is
  // turned away by the check above.
  SetOrdering(true);
  if (CUserDataMgr::GetInstance().GetUserValue("quick_creat_oder") == "1") {
    auto* notice = new Json::Value(Json::objectValue);
    (*notice)["contract"] = ticket.contract;
    (*notice)["direction"] = ticket.type;
    (*notice)["amount"] = ticket.amount;
    (*notice)["IsMarket"] = true;
    // The main window compares the amount with the balance of the account it is for.
    if (popup_ui::SendToMain(WM_SHOW_ORDER_NOTICE, reinterpret_cast<win::WPARAM>(notice), ticket.demo ? 1 : 0) != 1) {
      SetOrdering(false);
      return;
    }
  }
  // The callbacks capture a raw this, so each checks the flag before touching the panel. The
  // product name is captured by value, because the late callback may run after the product has
  // changed or the panel is gone; TellLateQuickOrderEnd needs no panel.
  auto alive = std::weak_ptr<nbase::WeakFlag>(weakFlag_);
  const bool sent = sender_->Send(
      ticket,
      [this, alive](const OrderResult& r) {
        if (!alive.expired()) OnOrderDone(r);
      },
      [this, alive] {
        if (!alive.expired()) popup_ui::Show(GetRoot(), "lb_checking", true);
      },
      [this, alive, name = product_.name](const OrderResult& r) {
        // Told later, perhaps while another order is under way: that one's state is left alone.
        if (r.Executed() && !alive.expired()) return TellPlaced(r);
        TellLateQuickOrderEnd(r, name);
      });
  // A false return means that no order is under way, so the state set above is taken back here.
  if (!sent) SetOrdering(false);
}

void XQuickTradeDlg::OnOrderDone(const OrderResult& r) {
  // Comes first because several of the cases below open a modal box. busyCount_, not ordering_,
  // keeps new orders out while one is open.
  SetOrdering(false);
  switch (r.end) {
    case OrderEnd::kPlaced:
    case OrderEnd::kFoundPlaced:
      return TellPlaced(r);
    case OrderEnd::kRefused:
      // A counter rather than a flag, since OnRefused may call ShowFailure, which raises it again:
      // it goes 1, 2, 1, 0, and the inner box does not lift the outer block.
      ++busyCount_;
      OnRefused(r);
      --busyCount_;
      return;
    case OrderEnd::kNotSent:
      ShowFailure(L"13_53", WideText(r.errorText.empty() ? std::string("Network Error") : r.errorText));
      return;
    case OrderEnd::kUnconfirmed:
      // Never told as not placed: the positions are watched on, and what became of it told then.
      popup_ui::PostToMain(WM_REFRESH_OPTION_HOLDINGS);
      ShowFailure(L"13_55", popup_ui::Tr(L"13_56"));
      return;
    case OrderEnd::kNotCarriedOut:
    case OrderEnd::kInDoubt:
    case OrderEnd::kUnknown:
    case OrderEnd::kCarriedOutLate:
      return TellLateQuickOrderEnd(r, product_.name);
  }
}

// A free function that uses only its arguments, so it can report an order after the panel that
// sent it is gone.
void TellLateQuickOrderEnd(const OrderResult& r, const std::string& productName) {
  popup_ui::PostToMain(WM_REFRESH_OPTION_HOLDINGS);
  // The reply's own contract name is preferred to the one passed in. isObject is checked first
  // because JsonCpp does not allow a lookup by key in a value such as a string or a number.
  const std::string name =
      r.data.isObject() && r.data["contractName"].isString() ? r.data["contractName"].asString() : productName;
  if (r.Executed())
    return ShowOrderWordTips(r.order, "skin_icon_success", popup_ui::Tr(L"13_58"), WideText(name + "@" + r.createPrice));
  // Joins the values with commas, as order ids ("101, 102") or, with times set, as times of day.
  auto listed = [](const std::vector<int64_t>& values, bool times) {
    std::wstring text;
    for (int64_t v : values)
      text += (text.empty() ? L"" : L", ") + (times ? WideText(FormatTimeOfDay(v)) : std::to_wstring(v));
    return text;
  };
  switch (r.end) {
    case OrderEnd::kNotCarriedOut:
      return ShowOrderWordTips(r.order, "skin_icon_warn", popup_ui::Tr(L"13_53"), popup_ui::Tr(L"qt_not_placed_lost"));
    case OrderEnd::kInDoubt:
      return ShowOrderWordTips(r.order, "skin_icon_warn", popup_ui::Tr(L"13_55"),
                               popup_ui::Format(L"qt_in_doubt", {listed(r.mayBeIds, false), listed(r.alikeSentAt, true)}));
    case OrderEnd::kUnknown:
      return ShowOrderWordTips(r.order, "skin_icon_warn", popup_ui::Tr(L"13_55"), popup_ui::Tr(L"qt_outcome_unknown"));
    case OrderEnd::kCarriedOutLate:
      // A known order id gets the definite wording. Without one the text lists the orders it may
      // be, and adds the times of similar orders when there are any.
      if (r.orderId != 0)
        return ShowOrderWordTips(r.order, "skin_icon_warn", popup_ui::Tr(L"order_carried_out_late_certain_title"),
                                 popup_ui::Format(L"qt_carried_out_late_certain", {std::to_wstring(r.orderId)}));
      return ShowOrderWordTips(r.order, "skin_icon_warn", popup_ui::Tr(L"order_carried_out_late_title"),
                               r.alikeSentAt.empty()
                                   ? popup_ui::Format(L"qt_carried_out_late", {listed(r.mayBeIds, false)})
                                   : popup_ui::Format(L"qt_carried_out_late_alike",
                                                      {listed(r.mayBeIds, false), listed(r.alikeSentAt, true)}));
    default:
      return;
  }
}

void XQuickTradeDlg::TellPlaced(const OrderResult& r) {
  const std::string name =
      r.data.isObject() && r.data["contractName"].isString() ? r.data["contractName"].asString() : product_.name;
  // The title tells an order confirmed at once from one that was found to be placed afterwards.
  ShowTipsWnd("skin_icon_success", r.end == OrderEnd::kPlaced ? L"3_23" : L"13_58", WideText(name + "@" + r.createPrice), L"");
  orderPlaced_ = true;
  popup_ui::PostToMain(WM_REFRESH_OPTION_HOLDINGS);
  if (owner_) owner_->OnQuickOrderPlaced();
}

void XQuickTradeDlg::OnRefused(const OrderResult& r) {
  // Without a main window the boxes run with no parent.
  const win::HWND main = popup_ui::HasMain() ? AppServices::GetMainHwnd() : nullptr;
  if (r.errorCode == kLackOfFunds && simulation_) {
    XMsgBox box(popup_ui::Tr(L"5_110"), popup_ui::Tr(L"13_50"), popup_ui::Tr(L"13_51"), "skin_icon_warn", XMsgBox::kOk,
                true);
    box.SetButtonText(popup_ui::Tr(L"13_37"), L"");
    // A top-up does not send the refused order again: the trader has to press the button once
    // more.
    if (box.DoModal(main) == win::IDOK) {
      XAddDemoAmountDlg topUp(true);
      topUp.SetBalanceText(owner_ ? owner_->GetDemoBalance() : std::wstring(), SelectedAmount());
      topUp.DoModal(main);
    }
    popup_ui::Track("19_3_1");
    popup_ui::Track("19_3_2");
    return;
  }
  if (r.errorCode == kLackOfFunds) {
    // The real account: the broker's own words, and the deposit page on the trader's word.
    XMsgBox box(popup_ui::Tr(L"4_3"), popup_ui::Tr(L"13_52"), WideText(r.errorText), "skin_icon_warn", XMsgBox::kOkCancel,
                true);
    box.SetButtonText(popup_ui::Tr(L"1_2"), popup_ui::Tr(L"5_44"));
    if (box.DoModal(main) == win::IDOK) popup_ui::PostToMain(WM_OPEN_DEPOSIT, 2);
    return;
  }
  if (r.errorCode == kRefusedWithPage && !r.link.empty()) {
    // Ownership goes to the receiver with a successful post. If the post fails nobody else has the
    // pointer, so it is deleted here.
    auto* param = new AppCommandParam;
    param->link = InAppCommand(r.link);
    if (!popup_ui::PostToMain(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param))) delete param;
    return;
  }
  // Also reached by a kRefusedWithPage refusal that came without a link, so the trader still sees
  // the reason.
  ShowFailure(L"13_53", WideText(r.errorText));
}

void XQuickTradeDlg::ShowFailure(const std::wstring& title, const std::wstring& content) {
  // A modal box runs its own message loop, in which clicks on the panel could still arrive;
  // PlaceOrder refuses them while the count is above 0.
  ++busyCount_;
  XMsgBox box(popup_ui::Tr(L"4_3"), popup_ui::Tr(title), content, "skin_icon_warn", XMsgBox::kOk, true);
  box.DoModal(popup_ui::HasMain() ? AppServices::GetMainHwnd() : nullptr);
  --busyCount_;
}

void XQuickTradeDlg::KeepInWorkArea(win::WINDOWPOS* pos) {
  // With SWP_NOMOVE set, Windows ignores x and y, so there is nothing to correct.
  if (!pos || !owner_ || !GetRoot() || (pos->flags & win::SWP_NOMOVE)) return;
  const kit::CRect area = owner_->GetWorkAreaRect();
  if (area.IsRectEmpty()) return;
  const kit::CRect root = GetRoot()->GetWindowRect();
  const int width = root.Width(), height = root.Height();
  // In an area from 100 to 500, a panel 200 wide asked to go to 400 is put at 300. The right and
  // bottom limits are applied last and win when the panel is larger than the area: at a width of
  // 600 it ends at -100, with its right edge at 500.
  if (pos->x < area.left) pos->x = area.left;
  if (pos->x > area.right - width) pos->x = area.right - width;
  if (pos->y < area.top) pos->y = area.top;
  if (pos->y > area.bottom - height) pos->y = area.bottom - height;
}
