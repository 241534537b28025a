// The wallet window ("LAYOUT:XML_MYWALLET_WND"): the trader's credit, the registration vouchers,
// limit credits, normal credit, deposit offers and further offers of the wallet reply
// ("/api/user/voucher/wallet/v2"), the totals and the received and used histories page by page,
// and the voucher rules. From it the trader starts a trial order (3144, broadcast), an order paid
// with a voucher, a deposit through the payment dialog, or an in-app page (3142).
//
// User-interface thread only. One at a time: Open makes it (an owned tool pop-up, shown) or shows
// and raises the open one; the object deletes itself with its window. It follows the shell's
// broadcasts: it goes when the trader signs out (3112), so the next trader opens a fresh one.
// Messages: 3175 shows the deposit offers, 3176 asks the wallet again, 3173 (wParam, lParam: heap
// JSON channel list and package, taken over) runs the payment dialog over the wallet.
// A theme change asks for the rules page again, once opened, in the new theme.
// Replies reach it only while it lives; each kind of request has its own guard, so a renewed
// list drops only its own late pages.
#pragma once

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/VoucherModels.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class PairAdapter;
class HistoryAdapter;
class XResponse;

class MyWalletWnd : public kit::SHostWnd {
 public:
  // The open wallet window, or null.
  static MyWalletWnd* GetOpen();
  // Shows the open window again (it may have been hidden) or makes one over the main window.
  static MyWalletWnd* Open(win::HWND owner);
  static void CloseOpen();

  // What the wallet's "use" button of a limit credit opens: the order dialog offering only the
  // codes (all when empty), the voucher chosen. Installed by the shell (it owns order entry).
  static std::function<void(const std::vector<std::string>& codes, const std::string& voucherId)>& OrderOpener();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;

  const WalletContents& Contents() const { return wallet_; }
  size_t ReceivedRows() const { return historyIn_.size(); }
  size_t UsedRows() const { return historyUsed_.size(); }

 private:
  // One history list's paging: the page to ask next (pages count from 1), whether more may
  // exist, and whether one is on its way.
  struct Pager {
    int next = 1;
    bool more = true;
    bool loading = false;
  };

  MyWalletWnd();
  ~MyWalletWnd() override;
  void OnInitDialog();
  void BindCommands();
  void MakeAdapters();

  void RequestWallet();
  void RequestAmounts();
  void RequestHistoryIn();
  void RequestHistoryUsed();
  void OnWalletReply(uint64_t asked, const XResponse& reply);
  void OnAmountsReply(const XResponse& reply);
  void OnHistoryInReply(const XResponse& reply);
  void OnHistoryUsedReply(const XResponse& reply);
  // Empties a history and asks its first page again.
  void RestartHistoryIn();
  void RestartHistoryUsed();
  void ShowHistoryIn();
  void ShowHistoryUsed();

  void Refresh();
  void ShowAvailable();
  void SelectMainPage(int page);
  // The voucher rules into "web_rule", in the theme now shown.
  void LoadRules();
  void SelectWalletTab(int index);
  void OnTypeButton(int type);

  void OnRegVoucherGo(size_t index);
  void OnLimitCreditGo(size_t index);
  void OnOfferGo(size_t index);
  void OnMoreGo(size_t index);
  void OnTradeWithCredit();
  void RunPayDialog(win::WPARAM wp, win::LPARAM lp);

  nbase::WeakFlagPtr alive_;  // tells a step after a modal run whether the wallet still exists
  nbase::WeakFlagPtr walletFlag_, amountsFlag_, inFlag_, usedFlag_;
  // The wallet is asked again by every tab and refresh; a reply to an earlier asking that comes
  // after a later one's must not put older vouchers back.
  uint64_t walletAsked_ = 0, walletShown_ = 0;
  WalletContents wallet_;
  std::vector<RegVoucherModel> shownRegVouchers_;
  std::vector<HistoryInModel> historyIn_;
  std::vector<HistoryUsedModel> historyUsed_;
  Pager inPager_, usedPager_;
  int typeFilter_ = 0;
  std::wstring active_, used_, expired_, total_;
  std::shared_ptr<PairAdapter> regAdapter_, limitAdapter_, offerAdapter_, moreAdapter_;
  std::shared_ptr<HistoryAdapter> inAdapter_, usedAdapter_;
};
