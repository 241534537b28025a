// The order form that the order panel, the order dialog and the copy-order dialog share: one
// instrument's live prices, market or limit, the direction, the volume option and volume,
// stop-loss and take-profit, how the order is paid, its costs, and the submit button that hands
// the order to the order sender. The hosts own a form, wire its events and add what is theirs.
//
// Direction is OrderSide everywhere (1 buys at the ask, 2 sells at the bid): the sell radios
// choose kSell, the buy radios kBuy, and the price a market order carries is the one of its side.
//
// Submit is disabled while an order is under way, on every path that enables it (price updates,
// stop edits, a cancelled confirmation), so no order is sent twice. A checked stop that is not
// valid refuses the order and marks its field; the order never goes out without it.
//
// User-interface thread only. Replies for a form whose window is gone are not shown by it; what
// concerns the whole program (the holdings' reload, the deposit page, links) still happens.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ReplyModels.h"
#include "base/UserDataModels.h"
#include "net/WeakFlag.h"
#include "platform/win/Types.h"
#include "trade/COrderSender.h"
#include "trade/InputPanel.h"
#include "trade/OrderListAdapters.h"

class IGoods;
class XResponse;
namespace kit {
class SHostWnd;
class SWindow;
}  // namespace kit

// Posted to the order window by its own quote subscription.
inline constexpr win::UINT WM_ORDER_QUOTE_CHANGED = 3025;

// What an order's end means beyond its window: the holdings' reload after an executed order, the
// deposit page for a refusal for want of funds, the broker's link. Also when the window is gone.
void AnnounceOrderEnd(const OrderResult& result, const OrderTicket& ticket);
// The line that tells how an order ended; name is the instrument's as the trader knows it.
std::wstring OrderEndText(const OrderResult& result, const OrderTicket& ticket, const std::wstring& name);
// How an order ended, told beyond its window: a tips window over the main window for an executed
// order; for a refused or unsent one (unless the deposit page or the broker's link stands in) a
// message box with the broker's text, captioned "3_86" over the main window for a market order,
// "3_90" on its own for a pending one, also while the window is open; for one told unconfirmed a
// tips window once the window is gone. Runs the box's modal loop: call it last.
void TellOrderEnd(const OrderResult& result, const OrderTicket& ticket, const std::wstring& name, bool windowGone);
// What became of an order told unconfirmed, learnt later (executed, not carried out, in doubt
// among alike orders, or not to be found out): the holdings reload when it may hold any, and the
// trader is told in a tips window, whatever window is open now.
void TellLateOrderEnd(const OrderResult& result, const OrderTicket& ticket, const std::wstring& name);

// Asks the trader why an order published for copying was placed and sends the reason (copy
// trading's dialog, above this library: the shell installs it; without it nothing is asked).
// Answers 1 once the broker took the reason.
using CopyReasonRunner = std::function<int(win::HWND owner, uint64_t orderId, const std::wstring& title,
                                           const std::wstring& content, const std::wstring& credit)>;
CopyReasonRunner& CopyReasonDialog();

// Opens the instrument box of an order window under its "x_symbol" button: the trade symbols, or
// those offered, and the choice goes to onSelect.
void OpenSymbolBox(kit::SHostWnd& host, std::function<void(IGoods*)> onSelect,
                   const std::vector<IGoods*>* offered = nullptr);

// The usage events of an order window's controls: each pair holds the market order's event and
// the pending order's; an empty code records nothing.
struct OrderUsage {
  using Pair = std::pair<const char*, const char*>;
  Pair spec, preset, volumeFocus, stopLossOn, stopLossOff, takeProfitOn, takeProfitOff, copyOn, copyOff, submit;
  Pair type;  // the order-type switch to market and to pending
  const char* wallet = "";

  static OrderUsage Panel();
  static OrderUsage Dialog();
  static OrderUsage CopyDialog();
};

class OrderForm {
 public:
  // Where an order's end goes besides the form: the host decides what follows (the dialog ends).
  using Placed = std::function<void(const OrderResult&)>;

  explicit OrderForm(kit::SHostWnd& host);
  ~OrderForm();
  OrderForm(const OrderForm&) = delete;
  OrderForm& operator=(const OrderForm&) = delete;

  // Finds the children and subscribes their events; once, after the layout is built.
  void Bind();
  // Switches to the instrument; false (and nothing changes) for null or one without a product.
  bool SetGoods(IGoods* goods);
  IGoods* Goods() const { return goods_; }
  // Opens on the side given (the order dialog's caller chooses it).
  void SetSide(OrderSide side);
  OrderSide Side() const { return side_; }
  bool IsMarket() const { return market_; }
  const TradeProduct& Product() const { return product_; }
  int32_t Volume() const { return volume_; }

  // Prices, limit range, stops and costs from the current quote (on WM_ORDER_QUOTE_CHANGED).
  void Refresh();
  // The direction's colours: the submit button's skin, the cost's and the prices' colours and
  // the direction radios' skins, swapped while the trader reverses the up and down colours.
  void ApplyDirectionSkins();
  // Chooses the volume option of that "price"; false (nothing changes) when none has it.
  bool ChooseSpecByPrice(const std::string& price);
  // A market (true) or pending order, as a click on "rd_mkt" or "rd_lmt".
  void SetMarket(bool market);
  // Pays the market order with vouchers, as a click on "rd_wallet".
  void PayWithVouchers();
  // The texts the form composed, again in the language now chosen.
  void Retranslate();
  // The account signed out: the last order's end, the vouchers chosen and the rebates go.
  void OnSignedOut();
  // The account's funds changed: a volume option chosen by default before they were known is
  // chosen again from them, unless the trader has chosen one meanwhile.
  void OnFundsChanged();
  // The positions or the pending orders were listed anew: the line telling of an order that is
  // no longer held as it told (closed, filled, cancelled, moved to another price) goes.
  void OnHoldingsListed();
  // Below this free margin the order cannot be published for copying (0: no floor).
  void SetCopyMarginFloor(double floor) { copyMarginFloor_ = floor; }

  // A copy order: market only, the copied order's id, no allow-copy box.
  void SetCopyOrder(uint64_t copyId) { copyOrderId_ = copyId; }
  void SetOnPlaced(Placed placed) { onPlaced_ = std::move(placed); }
  void SetUsage(const OrderUsage& usage) { usage_ = usage; }

  void Submit();
  bool Busy() const { return sender_->Busy(); }

  // Vouchers: the wallet's vouchers offered for the instrument, every usable one chosen until the
  // trader confirms a choice in the picker (or a voucher was handed in).
  void RebuildVouchers();
  const std::vector<VoucherModel>& Vouchers() const { return vouchers_; }
  const std::set<std::string>& ChosenVouchers() const { return chosen_; }
  double VoucherTotal() const;
  // A voucher the order is to be paid with (the wallet's "use" button): pays with vouchers.
  void AddVoucherId(const std::string& id);
  // Runs the picker (also on "btn_yhq").
  void PickVouchers();
  // The wallet's vouchers changed (its reply, an order they paid): offered and chosen again, and
  // an order they can no longer pay the fee of is paid from margin rather than by spent vouchers.
  void OnVouchersChanged();

  // Rebates of a market order paid from margin, asked anew for each instrument and order type;
  // a reply for an instrument no longer shown is dropped.
  void RequestRebates();
  const Json::Value& Rebates() const { return rebates_; }
  // "ck_allow_copy" enabled when the order's margin reaches the copy limit and margin pays it. A
  // box that cannot take the order is shown unticked with the reason as its tooltip, so it
  // never shows a publication the order will not have; the trader's tick comes back with it.
  void UpdateAllowCopy();
  // Whether the trader wants the order published, as the box shows it wherever it may be.
  void SetCopyWanted(bool wanted);
  // "lb_copy_tips": what followers pay for a copy, while the trader may publish orders and the
  // server has told the amount; left out otherwise.
  void ApplyCopyTexts();
  void RefreshSpecTexts();
  void RefreshCosts();

 private:
  kit::SWindow* Child(const char* name) const;
  void OnTypeClick();
  void OnSideClick(bool market, OrderSide side);
  void OnSpecChanged(int index);
  void OnVolumePreset(int index);
  void OnVolumeEdited();
  void ShowBlankVolume();
  void OnLimitPriceEdited();
  void OnOffsetEdited();
  // The trader changed the order: the line that told how the last one ended goes.
  void Edited();
  void OnRiskCheck();
  void ApplySpec(int index);
  void RefreshVolumeTips();
  int PickDefaultSpec() const;
  void RefreshPrices();
  void RefreshLimitRange();
  void PresetLimitPrice();
  void RefreshRisk();
  void UpdateSubmit();
  void OnWalletPay();
  void OnMarginPay();
  void OnAllowCopyClick();
  void ShowAllowCopy(bool allowed, const std::wstring& why);
  // ask: the number of the request it answers (only the latest one's reply counts).
  void OnRebates(const XResponse& reply, uint64_t ask);
  // Only a market order paid from margin earns a rebate.
  bool EarnsRebate() const;
  void Track(const OrderUsage::Pair& events) const;
  void FillSpecList();
  // The margin one unit of option `index` takes at the price the order would fill at now: the
  // side's quote of a market order, the price of a pending one.
  double UnitMargin(int index) const;
  std::vector<std::string> UnitMarginTexts() const;
  bool PaysWithVouchers() const;
  // The fee the order costs: what vouchers pay in full when they pay it.
  double FeeDue() const;
  // Paying with vouchers that cannot cover the fee turns to paying from margin.
  void KeepPaymentPayable();
  // The total's colour: the side's, or the neutral one while vouchers pay the fee.
  const char* TotalColour() const;
  void TellCopyReason(const OrderResult& result, const OrderTicket& ticket);
  bool Tradable() const;
  bool SignedIn() const;
  bool Collect(OrderTicket* ticket);
  bool Confirm(const OrderTicket& ticket);
  void OnEnd(const OrderResult& result, const OrderTicket& ticket);
  // The line under the submit button in our own words, composed again in a new language.
  using NoticeText = std::function<std::wstring()>;
  void ShowNotice(NoticeText text, bool error);
  // A line in the broker's words, which come in the language they were asked in: it goes at a
  // change of language rather than stand in another.
  void ShowForeignNotice(const std::wstring& text, bool error);
  void HideNotice() { ShowForeignNotice(L"", false); }
  std::wstring StopFaultText() const;
  // Tells why a checked stop holds the order back as soon as it does (the submit button is
  // disabled meanwhile), and takes the line back once the stops are right.
  void TellStopFault();
  // Vouchers may be chosen for a market order only while one of them can pay for it.
  void UpdateWalletChoice();
  // How the order ended, in the colour of what is known of it.
  void ShowEndNotice(const OrderResult& r, const OrderTicket& t);

  kit::SHostWnd& host_;
  std::shared_ptr<COrderSender> sender_;
  nbase::WeakFlagPtr alive_ = std::make_shared<nbase::WeakFlag>();  // replies test it
  nbase::WeakFlagPtr quoteFlag_;                                    // renewed per instrument
  IGoods* goods_ = nullptr;
  TradeProduct product_;
  TradeSymbol symbol_;
  int spec_ = -1;
  OrderSide side_ = OrderSide::kSell;
  bool market_ = true;
  int32_t volume_ = 1;
  double onePip_ = 0;
  std::wstring limitText_;
  InputPanel stopLoss_;
  InputPanel takeProfit_;
  uint64_t copyOrderId_ = 0;
  Placed onPlaced_;
  OrderUsage usage_ = OrderUsage::Panel();
  bool checking_ = false;  // a lost reply is being checked
  std::vector<VoucherModel> vouchers_;
  std::set<std::string> chosen_;
  bool picked_ = false;  // the trader (or the opener) chose the vouchers
  Json::Value rebates_;  // the last rebate reply's data
  uint64_t rebateAsk_ = 0;  // rebate requests made; a reply names the one it answers
  std::map<std::string, std::string> discounts_;  // volume option "price" -> discount text
  std::shared_ptr<TradeTypeAdapter> specList_ = std::make_shared<TradeTypeAdapter>();
  std::shared_ptr<TradeVolAdapter> volumeList_ = std::make_shared<TradeVolAdapter>();
  bool fillingSpecs_ = false;  // the list is refilled: its selection events are no choice
  bool specByDefaultBlind_ = false;  // the option was chosen by default before the funds were known
  bool stopFaultShown_ = false;      // the notice line tells why a stop holds the order back
  NoticeText noticeText_;            // empty while the line is not in our words
  // The order the line tells of, while it tells of one that was placed.
  struct ToldOrder {
    int64_t id = 0;
    bool pending = false;
    std::string price;    // a pending order's level as placed
    bool listed = false;  // the lists have held it since
  } told_;
  double copyMarginFloor_ = 0;
  bool copyWanted_ = false;  // the trader's tick on "ck_allow_copy", kept while the box is off
};
