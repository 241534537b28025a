// The order panel beside the charts ("LAYOUT:XML_DLG_ORDER_WND"): one instrument's order form
// (OrderForm) with the instrument list "cb_symbol" above it, and around it the account's funds,
// the banner and entries, the recharge tips, the trial and novice-gift panels and the three
// guides of new traders. The shell hosts it as a child window of the order pane and keeps it for
// the program's life; it registers the panel for its broadcasts.
//
// Messages: WM_INITDIALOG binds the form; 3025 (its own quote subscription) refreshes the prices;
// 3026 (holdings updated) refreshes vouchers, funds, tips, costs and the offer to publish the
// order for copying; 3027 (wParam an instrument id) and a choice in "cb_symbol" or the symbol
// box switch the instrument; 3033 (product data loaded) refills the instrument list and shows the
// instrument 3027 chose before its product was known, or the first time its first instrument;
// 3100 and 3112 start and stop the side requests (timers 201 every 10 s and 202 every 5 s), 3112
// also takes the offer to publish away; 3034 and 3035 (the lists read anew) take away the line of
// an order no longer held as told; 3130, 3144, 3177, 4076, 4079 (vouchers used) and 4081 (pushed
// notices 4 and 39) as named below.
// Posts to the main window what OrderForm posts, and 3126, 3138, 3142, 3173, 4074.
//
// User-interface thread only. Side requests run on the API client's workers; their replies are
// dropped once the panel is gone.
#pragma once

#include <string>

#include "net/PollGate.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "trade/BalancePanel.h"
#include "trade/OrderForm.h"
#include "trade/OrderListAdapters.h"

class IGoods;
class XResponse;
struct RegVoucherModel;

// Broadcast after each refresh of the voucher data: the wallet window reloads on it.
inline constexpr win::UINT WM_WALLET_REFRESH = 3176;

class XOrderWnd : public kit::SHostWnd {
 public:
  static constexpr unsigned kVoucherTimer = 201;  // voucher list and wallet, every 10 s
  static constexpr unsigned kOrderTipsTimer = 202;  // the new-order guide, every 5 s

  XOrderWnd();
  ~XOrderWnd() override;

  // Creates the panel's window as a child of parent and initialises it.
  win::HWND CreateChild(win::HWND parent);
  // Shows the instrument; false (the panel keeps its own) for null or one that cannot be traded.
  bool SetProduct(IGoods* goods);
  // Refills "cb_symbol" from the trade symbols the catalogue knows.
  void RebuildSymbolList();
  OrderForm& Form() { return form_; }
  BalancePanel& Balance() { return balance_; }

  // Side requests (also from the timers and messages above). The voucher timer passes its
  // gate's ticket (net/PollGate.h): a turn whose last requests are unanswered is skipped.
  void RequestVoucherList(nbase::PollGate::Ticket ticket = {});
  void RequestVoucherWallet(nbase::PollGate::Ticket ticket = {});
  void RequestVoucherPopup();
  const std::wstring& VoucherPopupText() const { return voucherPopupText_; }

  // The trial guide: 1 offers the trial, 3 reminds of a voucher waiting.
  void ShowTrialGuide(int type);
  void RefreshNoticeAndChargeTips();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  // After the kit has translated the layout's texts: the texts the panel composed itself (costs,
  // volume and price tips, vouchers, trial and gift items, recharge tips, copy texts, the guide)
  // and the banner, in the new language; the side data is asked again in it.
  void OnLanguageChanged() override;
  // The banner is the broker's page in the theme's look: it is loaded again in the new one.
  void OnThemeChanged() override;

 private:
  void OnInitDialog();
  void BindCommands();
  void OnSymbolChanged(int index);
  void SelectEntry(IGoods* goods);  // no entry for null or an instrument not listed
  void OnSymbolButtonClick();
  void EnableOrderArea(bool enable);
  void ApplyCopyControls();
  void LoadBanner();
  bool OnBannerRequest(const std::string& url);

  // Sign-in and -out, folds, guides.
  void OnLoginChanged();
  void OnLoggedOut();
  void OnExpandClick();
  void OnAccountFoldClick();
  void OnOrderFoldClick();
  void OnMainTabSwitched(win::WPARAM shown, win::LPARAM page);
  void OnNoviceGiftChanged();
  void ReshowBalanceGuide();
  void ShowBalanceGuide(const std::string& amount);
  void RepositionGuides();
  void ShowGuidesWithPanel(bool show);
  kit::SWindow* GuideIn(const char* anchor) const;
  void ShowGuide(const char* anchor, const std::wstring& content, const std::wstring& next,
                 std::function<void()> onNext, std::function<bool()> done = {});

  // Voucher list, wallet, trial and gift panels.
  void OnVoucherList(const XResponse& reply);
  void OnVoucherWallet(const XResponse& reply);
  void UpdateTrialPanel();
  void FillTrialItem(kit::SWindow* item, const RegVoucherModel& voucher);
  void UpdateGiftPanel();
  void OnTrialFoldClick();
  void OnCloseTrialClick();
  void OnTrialRuleClick();
  void OnGiftFoldClick();
  void OnGiftActionClick();

  // Benefit entries (trial items' buttons 701 to 703, and 3144).
  void OnBenefitEntry(int id);
  void OpenBenefitByType(int kind);
  void OpenBenefit(const RegVoucherModel& entry, bool byType);

  // Side controls.
  void OnTimer(unsigned id);
  void CloseChargeTips();
  void OnDepositClick();
  void OnChargeTitleClick();
  void OnMyWalletClick();
  void OnHelpClick();
  void OnProtectionClick();

  OrderForm form_;
  BalancePanel balance_;
  std::shared_ptr<SymbolAdapter> symbols_ = std::make_shared<SymbolAdapter>();
  bool symbolsFilled_ = false;
  // The instrument chosen last while its product was not known (the product data had not come
  // yet): shown once they bring it. Null when the choice is shown.
  IGoods* wanted_ = nullptr;
  bool selectingEntry_ = false;
  nbase::WeakFlagPtr sideFlag_ = std::make_shared<nbase::WeakFlag>();  // side replies test it
  nbase::PollGate voucherPoll_;
  std::wstring voucherPopupText_;
  std::string voucherPopupKey_;
  int trialGuideType_ = 1;
  bool showTrialTips_ = false;
  bool showOrderTips_ = false;
  bool trialGuidePending_ = false;
  bool trialAllUsed_ = false;
  bool trialPanelClosed_ = false;
  std::string voucherListDigest_;
  std::string walletDigest_;
  bool giftOffered_ = false;
  bool copyShown_ = false;  // "wnd_pub_copy" offers to publish the order
};
