// The order panel of the quick-trade page ("LAYOUT:XML_DLG_QUICK_TRADE"): the amounts the chosen
// product offers ("cb_amt"), the profit the amount pays ("lb_prof"), the up ("btn_buy") and down
// ("btn_sell") buttons, each with the live price its trade opens at (the bid for up, the ask for
// down), and behind "ck_expand" the two prices at which a trade of this amount closes, take-profit
// side first, for each direction: "close_price_down" from the ask, "close_price" from the bid. A
// click on a trade button sends one order of the amount shown through CQuickOrderSender, after
// the main window's confirmation when the trader asked for one ("quick_creat_oder").
//
// At most one order is under way: from the click until its outcome is known both buttons are
// disabled. Each outcome is told: a success tip; a lack of funds offers the demo top-up (demo
// account) or the deposit page (real account); a refusal that names a page opens it; any other
// refusal or a transfer failure shows its own text; an order whose reply was lost is checked
// against the reloaded quick positions first and told as placed or unconfirmed, never as not
// placed; when its position turns up later it is told placed then.
//
// Threads: user-interface thread only. Ownership: a member of XQuickTradeWnd, which creates its
// window as a pop-up owned by the main window, places, shows and hides it. Messages answered:
// WM_INITDIALOG, WM_DESTROY, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING (kept inside the
// owner's work area), 1040 (up/down colours). Sent to the main window: 3208 (sent: wParam a heap
// JSON object it frees, lParam 1 for the demo account, 0 for the real one), 3163, 3171 (wParam 2),
// 3142 (posted: a heap AppCommandParam). Posted to the owner: 3167 after an order was placed; the
// owner is told when the trader has dealt with the bill guide under the close prices.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "base/ReplyModels.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "quicktrade/IQuickOrderPanelOwner.h"
#include "trade/CTradeCalculator.h"

class CQuickOrderSender;
class IGoods;
struct OrderResult;

class XQuickTradeDlg : public kit::SHostWnd {
 public:
  XQuickTradeDlg();
  ~XQuickTradeDlg() override;

  void SetOwner(IQuickOrderPanelOwner* owner) { owner_ = owner; }
  // Takes over a product: its amounts, its instrument's prices and close prices.
  void SetProduct(const QuickProduct& product);
  const QuickProduct& GetProduct() const { return product_; }
  void SetSimulation(bool demo) { simulation_ = demo; }
  bool IsSimulation() const { return simulation_; }
  // The guide of "ck_expand", once per user.
  void ShowExpandGuide();
  bool IsOrderPlaced() const { return orderPlaced_; }
  void SetOrderPlaced(bool placed) { orderPlaced_ = placed; }
  // Re-places the guides' bubbles beside the moved panel.
  void RepositionGuides();
  // The amount text the chosen row stands for; empty without a choice.
  std::string SelectedAmount() const;
  // True from a click on a trade button until its order's outcome is known.
  bool IsOrdering() const { return ordering_; }

  // A click on a trade button: true up ("btn_buy"), false down ("btn_sell").
  void PlaceOrder(bool up);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  class AmountAdapter;

  void OnInit();
  void ApplyButtonSkins();
  void RefreshPrices();
  void OnAmountChanged();
  void OnExpandClick();
  void SetOrdering(bool ordering);
  void OnOrderDone(const OrderResult& result);
  void TellPlaced(const OrderResult& result);
  void OnRefused(const OrderResult& result);
  void ShowFailure(const std::wstring& title, const std::wstring& content);
  void KeepInWorkArea(win::WINDOWPOS* pos);

  QuickProduct product_;
  TradeCalcContext calcContext_;
  nbase::WeakFlagPtr weakFlag_ = std::make_shared<nbase::WeakFlag>();
  bool simulation_ = false;
  std::wstring profitText_;
  IGoods* goods_ = nullptr;
  bool orderPlaced_ = false;
  IQuickOrderPanelOwner* owner_ = nullptr;
  int busyCount_ = 0;
  int64_t lastClickMs_ = 0;
  bool ordering_ = false;
  std::shared_ptr<AmountAdapter> amounts_;
  std::shared_ptr<CQuickOrderSender> sender_;
  // One quote subscription per contract for the panel's life: each refreshes the current product.
  std::set<std::string> subscribed_;
};

// What became of a quick order told unconfirmed, learnt later: placed, not placed (its request
// can no longer arrive), in doubt among alike orders, or not to be found out. The quick positions
// reload and the trader is told in a tips window, whether the panel is open or not.
void TellLateQuickOrderEnd(const OrderResult& result, const std::string& productName);
