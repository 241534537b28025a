// The main window: header, the pages of "tb_main" with their panes, the bill panel and the
// status bar. It is the target of the program's private messages (every window posts to
// CDravikApp::GetMainHwnd), owns the signed-in state with its timers and the 250 ms pump that
// brings quotes, replies and pushed notices to the user-interface thread, and runs the quit
// sequence.
//
// Made and deleted by CDravikApp; not registered for broadcasts. User-interface thread only;
// its two-thread pool runs the background loads, which hand replies back through the reply
// store and a posted message.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "net/PollGate.h"
#include "net/WeakFlag.h"
#include "net/XResponse.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Message.h"

namespace win {
class ThreadPool;
}
namespace kit {
class SMenu;
}
namespace chart {
class CBlockKLine;
struct ChartDisplayOptions;
}  // namespace chart
class IGoods;
class SGuild;
class XWndPopHistory;
class CDlgCheckUpdate;
class CDlgDrawToolWnd;
class XF10Dlg;
class XMarketAlarmWnd;
class XAlertWnd;
class NoticeLedger;

class XMainWnd : public kit::SHostWnd, public win::IMessageFilter {
 public:
  // Timers (ids of the main window).
  enum : win::UINT_PTR {
    kHoldingsTimer = 11,
    kAccountTimer = 12,
    kOptionTimer = 13,
    kDelayedCheckTimer = 14,
    kGiftStatusTimer = 15,
    kUnusedTimer = 1000,
    kPumpTimer = 1001,
    kUpdateCheckTimer = 1002,
  };

  XMainWnd();
  ~XMainWnd() override;

  // The loop CDravikApp runs on this window; the window filters it.
  win::MessageLoop& MainLoop() { return loop_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  win::BOOL PreTranslateMessage(win::MSG* msg) override;
  void OnFinalMessage(win::HWND hwnd) override;

  // The size the window opens at on this screen; empty for the layout's own.
  static kit::CSize StartSize();
  // The splash has ended with the catalogue and the sign-in state: the panes list what came and
  // the window starts signed in or asks for a sign-in.
  void OnStartupEnded();
  void BringToFront();
  void RestoreAndRaise();
  // Kills the timers, stops the API client's pool and posts WM_APP_QUIT.
  void RequestQuit();
  void ApplyLanguage(const std::string& code);
  // The visible guide bubbles of the header and the positions tab follow the window.
  void RepositionGuides();
  // The follow button's "new" mark: shown until the user has opened the follow window.
  void UpdateFollowBadge();

  // ---- signed-in state ------------------------------------------------------------------
  // True when the reply succeeded; false (notice kept) when it asks for a new sign-in; throws
  // std::runtime_error (the request URL) on any other failure.
  bool CheckReply(const XResponse& reply);
  // Worker threads keep a reply under its path until the user-interface thread takes it: a
  // reply is read once, so none stays held (the product list alone is megabytes).
  void StoreReply(const std::string& path, const XResponse& reply);
  XResponse TakeReply(const std::string& path);
  const std::wstring& ReloginNotice() const { return reloginNotice_; }

  // Shows the user's picture in the header (empty: none).
  void SetAvatar(const std::string& url);
  const std::string& AvatarUrl() const { return avatarUrl_; }
  const Json::Value& UnreadCounts() const { return unreadCounts_; }

  // ---- background work ------------------------------------------------------------------
  // The timers' polls pass the ticket of their gate (net/PollGate.h): a turn whose last
  // request is unanswered is skipped. Other callers ask at once.
  void RequestSignInData();
  void RequestHoldings(nbase::PollGate::Ticket ticket = {});
  void RefreshAccount(const nbase::PollGate::Ticket& ticket = {});
  void RequestOptionHoldings(nbase::PollGate::Ticket ticket = {});

  // ---- panes and tabs -------------------------------------------------------------------
  void SelectMainPage(int page);
  int MainPage() const;
  void UpdateBillTabTitles(int selectedId);
  // The alert tab's title from the alert store's count.
  void ShowAlertTabCount();
  // The chosen bill tab named when the strip has room for it, else shown by its icon and count
  // as the others are.
  void FitBillTabs();
  int BillTabCount(int id) const;
  int SelectedBillTab() const;
  void SetKLineMaximized(bool maximized);
  void ApplyHideRight();
  void OpenSearch(const std::wstring& text);

  // The window of a pane that the layout places ("realwnd" element name); null when none.
  kit::SHostWnd* PaneWindow(std::string_view name) const;
  // The instrument last chosen (null before the first choice) and the main chart's one.
  IGoods* CurrentGoods() const { return currentGoods_; }
  IGoods* ChartGoods() const { return chartGoods_; }
  int PaneCount() const { return paneCount_; }
  // The chart area's pop-ups, made hidden with the main window: the drawing-tool palette, the
  // product information dialog and the price-alert panel (null when one could not be made).
  CDlgDrawToolWnd* DrawToolWnd() const { return drawToolWnd_.get(); }
  XF10Dlg* ProductInfoDialog() const { return f10Dialog_.get(); }
  XMarketAlarmWnd* PriceAlertPanel() const { return marketAlarm_.get(); }
  // The display options the main chart was last given.
  const chart::ChartDisplayOptions& DisplayOptions() const { return *displayOptions_; }
  // Sign-in: the main chart's options back to their defaults with alert lines, trade buttons
  // and chart menu on, handed to the main chart and the small charts.
  void ResetChartDisplayOptions();
  // The chart head's position badge and alert button for the current instrument.
  void UpdateChartHeadBadges();
  // The alert list from the broker; its answer renews the alert tab's title.
  void RequestAlarmList(nbase::PollGate::Ticket ticket = {});
  // The help button's red mark: shown when the flag's low byte is set.
  void ShowFeedbackMark(int flag);
  // The floating window of the bill pages (made hidden with the main window).
  XWndPopHistory* PopHistory() const { return popHistory_.get(); }
  // The update prompt (made hidden with the main window).
  CDlgCheckUpdate* UpdatePrompt() const { return updatePrompt_.get(); }
  // Asks the server for the current version; byUser shows the prompt whatever the answer.
  void CheckForUpdate(bool byUser);

  // The pushed notices the notice pop-up holds now, oldest first.
  std::vector<Json::Value> ListedPushes() const;
  // The pushed-notice pop-up (made hidden with the main window).
  XAlertWnd* AlertPopup() const { return alertPopup_.get(); }
  // The signed-in account's pushed notices with those missed while the push connection was down.
  NoticeLedger* Notices() const { return notices_.get(); }
  // The positions and pending orders of the last applied reload.
  int PositionCount() const { return positionCount_; }
  int EntrustCount() const { return entrustCount_; }
  int64_t HoldingsGeneration() const { return holdingsApplied_; }
  int64_t HoldingsRequested() const { return holdingsIssued_.load(); }
  // Whether the last reload the holdings timer (or the account timer) started is still out: the
  // timer's next turn is then skipped.
  bool HoldingsReloadOut() const { return holdingsPoll_.Busy(); }
  // A holdings reload is out, or one asked meanwhile waits for its answer to be read after it.
  bool HoldingsReloading() const { return holdingsOut_ || holdingsWanted_; }
  bool HoldingsReloadWaiting() const { return holdingsWanted_; }
  bool AccountRefreshOut() const { return accountPoll_.Busy(); }

  // The sign-in dialog: runs modally over the main window with the notice; answers its result
  // (2: the user quit the program). Account windows install it; without one nothing is shown.
  using LoginDialogRunner = std::function<int(win::HWND owner, const std::wstring& notice)>;
  static void SetLoginDialogRunner(LoginDialogRunner runner);

  // Opens a page in the web dialog and answers its window (null when none was made); the web
  // views install it. Without one, web addresses open in the desktop's browser.
  using WebDialogOpener = std::function<win::HWND(const std::string& title, const std::string& url)>;
  static void SetWebDialogOpener(WebDialogOpener opener);
  win::HWND ShowWebDialog(const std::string& title, const std::string& url);
  const std::string& HelplineUrl() const { return helplineUrl_; }
  // The task-centre tab the next task window opens on.
  int TaskCentreTab() const;

 private:
  void OnInitDialog();
  void OnQuit();
  void OnClose() override;
  void OnShowLoginDialog(win::WPARAM wp);
  void OnRequestLogin(win::WPARAM wp);
  void OnTimer(win::UINT_PTR id);
  void Pump();
  void DispatchPushes();
  // Pushed notices, live or read from the server after a gap, by kind.
  void DispatchNotices(const std::vector<Json::Value>& batch);
  void KillSignedInTimers();
  void OnLoginChanged();
  void OnLoggedOut();
  void ForgetSignedOutAccount();
  void OnPositionsChanged();
  void OnEntrustsChanged();
  void OnBillNewMark(win::WPARAM wp, win::LPARAM lp);
  void ShowNewMark(int tabId);
  // CheckReply for worker threads: the sign-in notice is left to the handler on the
  // user-interface thread.
  static void CheckWorkerReply(const XResponse& reply);
  // Keeps a reload's reply unless a newer one is stored or the reload was asked before the
  // current sign-in (StartHoldingsSession).
  bool StoreHoldingsReply(const std::string& path, int64_t generation, const XResponse& reply);
  // At a sign-in: replies of the reloads asked before it belong to the session that asked them.
  void StartHoldingsSession();
  // The reload of that number has ended: the one asked meanwhile goes now.
  void OnHoldingsReloaded(int64_t number);
  // The stored holdings reply of path with the number of the reload it came from, taken together:
  // a reload stored in between must not lend its number to an older reply.
  XResponse TakeHoldingsReply(const std::string& path, int64_t* generation);
  // TakeReply with replyLock_ already held.
  XResponse TakeReplyLocked(const std::string& path);
  void OnSetLanguage(win::WPARAM index);
  void WriteDumpInfo();
  void OnOpenLink(win::WPARAM wp, win::LPARAM lp);
  // The welfare page, and the page url in one of its tabs (empty: none).
  void OpenWelfareCentre(const std::string& url);
  void OnOpenWebDialog(win::WPARAM wp, win::LPARAM lp);
  void OnOpenActivityPage(win::WPARAM wp, win::LPARAM lp);
  void OnOpenProfileDocument(win::WPARAM wp, win::LPARAM lp);
  // The help-line pages: the customer-service page from its button or the help menu, from a
  // page's link or command, and the direct help page. Shown at once when the help-line reply has
  // brought the address; asked for before that, the page opens when the reply comes (the request
  // is sent then if none is out), and a reply without it is told to the trader.
  enum class HelplinePage { kNone, kServiceButton, kServiceLink, kHelpPage };
  void OpenHelplinePage(HelplinePage page);
  void RequestHelpline();
  void OnHelplineReply(const XResponse& reply);
  // The instrument list asked again after a language switch.
  void OnSymbolListReply(const XResponse& reply);
  void OnLoadProductData(win::WPARAM wp, win::LPARAM lp);
  void OnFavoritesChanged();
  void ApplyTradeSymbols(const XResponse& reply);
  void BindHeaderButtons();
  void OpenAccountPopup();
  void OnAccountPointsReply(const XResponse& reply);
  void RequestTaskCredit(nbase::PollGate::Ticket ticket = {});
  void RequestUnreadMail(nbase::PollGate::Ticket ticket = {});
  // Takes the signed-out account's badges (messages, tasks, check-in, account) off the header.
  void HideAccountBadges();
  void OpenCheckIn();
  void OpenTaskCentre();
  void OpenMailbox();
  // The make-up check-in dialogs (3147 a question, 3148 a task).
  void RunMakeUpDialog(bool question);
  void OpenCheckInRules();
  // The button's screen rectangle; false when the layout has no such button.
  bool ButtonScreenRect(const char* name, win::RECT* rc);

  // ---- server-driven pop-ups (XMainWndPopups.cpp) -----------------------------------------
  bool HandlePopupMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void CreatePopups();
  void DestroyPopups();
  // The notice pop-up at the bottom right of the page, left of the order panel when it shows:
  // inside the main window and clear of Place order, at every size the window takes.
  void PlaceAlertPopup();
  // Sign-in: the recharge check (unless "login_number" is 2) and the notice ticker.
  void OnSignedInPopups();
  // Sign-out: the notice queue emptied, the trader's own pop-ups closed.
  void OnSignedOutPopups();
  // The pump's notices with a title or body, for the notice pop-up.
  void ShowPushedNotices(const std::vector<Json::Value>& notices);
  // The notices the pop-up holds, kept in the account's settings for its next sign-in, and put
  // back at it.
  void KeepOpenNotices();
  void RestoreOpenNotices();
  void CheckRechargeOffer();
  void OnRechargeReply(const XResponse& reply);
  void OnVoucherListReply(const XResponse& reply);
  void OnShowGiftStatus(win::WPARAM kind);
  void OnNoviceGiftChanged();
  void OnShowTradeLoss(win::WPARAM wp);
  // The option results of "/api/option/notify/list" (asked by OnRefreshOptionNotices).
  void OnOptionNoticesReply(const XResponse& reply);
  void OnOpenDeposit(win::WPARAM wp, win::LPARAM lp);
  void OnOpenPayDialog(win::WPARAM wp, win::LPARAM lp);
  void BindControls();
  void ShowThemeMenu();
  // ---- header menus (XMainWndPanes.cpp) ----
  int TrackMenuBelow(const char* buttonName, kit::SMenu& menu);
  void ShowHelpMenu();
  void ShowAboutMenu();
  void OpenCustomerService();
  bool HandleControlMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  bool HandlePrivateMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void OnSelectBillPage(int id);
  // The configured web pages and the welfare pages, in their panes once those exist.
  void LoadWebTabs();

  // ---- trading (XMainWndTrade.cpp) -------------------------------------------------------
  int OnClosePosition(win::WPARAM wp, win::LPARAM lp);
  void ClosePosition(int64_t id, bool whole);
  void OnPositionClosed(const XResponse& reply, const std::string& code, const std::string& profitText, bool voucher,
                        bool whole);
  // Tells the trader what the reloaded holdings show of closes whose reply was lost.
  void ReportCloseChecks(int64_t appliedGeneration);
  void OnOpenOrderDialog(win::WPARAM wp, win::LPARAM lp);
  void OnOpenOrderDialogByCode(win::WPARAM wp, win::LPARAM lp);
  void OnOpenOrderForCode(win::WPARAM wp);
  void OnShowTrialTrade(win::LPARAM lp);
  int OnShowOrderNotice(win::WPARAM wp, win::LPARAM lp);
  void OnSelectSymbol(win::WPARAM wp, win::LPARAM lp);

  // ---- guide bubbles (XMainWndGuides.cpp) --------------------------------------------------
  SGuild* GuideIn(kit::SWindow* holder) const;
  SGuild* DepositGuide() const;
  SGuild* FollowGuide() const;
  SGuild* PositionsGuide() const;
  void SetUpGuides();
  void HideGuides();
  void OnPushNotification(win::WPARAM kind);
  void ShowPositionsGuide();
  static bool NoPositionsToShow();
  void ShowTradeHoldGuide(int32_t id, const std::string& name);
  void ShowFollowGuide(int copyType, const std::string& now);

  // ---- frame (XMainWnd.cpp) -----------------------------------------------------------------
  // Keys over the main chart: page up and down walk the symbol pane instead.
  bool FilterChartKey(const win::MSG& msg);
  void OnActivate(win::WPARAM wp);
  void HidePopHistory();

  // ---- account and quick-trade refresh (XMainWndRefresh.cpp) --------------------------------
  void RequestAccountInfo(nbase::PollGate::Ticket ticket = {});
  void OnAccountInfoReply(const XResponse& reply, std::pair<int64_t, int64_t> asked);
  void CheckCopyOrderLatest(nbase::PollGate::Ticket ticket = {});
  void OnOptionHoldingsReply(const XResponse& reply);
  void OnRefreshOptionNotices();
  void OnResubscribeQuotes();

  // ---- chart area (XMainWndChart.cpp) -----------------------------------------------------
  void BindChartControls();
  void FillPeriodCombo();
  // Shows the chart's period index (0 = 1S ... 10 = MN) in the period box.
  void ShowChartPeriod(int period);
  bool MultipleChartsShown() const;
  void ShowSingleChart();
  void ShowMultipleCharts();
  // Shows the trade symbols in the four small charts, one each, and hides a chart the list has
  // none for; onlyEmpty leaves a chart that shows an instrument as it is.
  void FillSmallCharts(bool onlyEmpty);
  void SetCheckPair(const char* on, const char* off);
  void ChoosePaneCount();
  void SetPaneCount(int count);
  // The main chart (single view) or the active small chart (multiple view) shows goods.
  void ShowInChartArea(IGoods* goods);
  void UpdateChartPositionMarks();
  void RefreshQuoteHeader();
  void CreateChartPopups();
  void DestroyChartPopups();
  // The chart area's private messages (drawing tools, product information, price alerts).
  bool HandleChartMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  chart::CBlockKLine* MainChartBlock() const;
  void PlaceDrawToolPalette();
  void HideDrawToolPalette();
  void OpenProductInfo();
  void OpenCompare();
  void OnOpenPriceAlert(win::WPARAM wp, win::LPARAM lp);
  void ShowChartAlerts();
  void ShowDisplayMenu();
  void ApplyDisplayOptions(const chart::ChartDisplayOptions& options, bool multi);
  // The header's symbol search picked an instrument.
  void OnSearchChoice(IGoods* goods);

  win::MessageLoop loop_;
  std::shared_ptr<nbase::WeakFlag> weakFlag_;
  std::shared_ptr<nbase::WeakFlag> quoteGuard_;
  std::wstring reloginNotice_;
  std::unique_ptr<win::ThreadPool> workerPool_;
  std::mutex replyLock_;
  std::map<std::string, XResponse> replyByUrl_;
  std::map<std::string, int64_t> holdingsStored_;
  int64_t holdingsFloor_ = 0;  // the first reload of the current sign-in (under replyLock_)
  IGoods* currentGoods_ = nullptr;
  IGoods* chartGoods_ = nullptr;  // what the main chart shows
  int paneCount_ = 2;
  int lastPositionCount_ = -1;
  int lastOrderCount_ = -1;
  int positionCount_ = 0;
  int entrustCount_ = 0;
  int billTabsRoom_ = -1;  // the tab strip's width the bill tabs were last fitted to
  std::atomic<int64_t> holdingsIssued_{0};
  // One holdings reload at a time (user-interface thread): the one out, and whether another was
  // asked meanwhile (with the holdings timer's ticket when the timer asked).
  bool holdingsOut_ = false;
  int64_t holdingsOutNumber_ = 0;
  bool holdingsWanted_ = false;
  nbase::PollGate::Ticket holdingsWantedTicket_;
  // The periodic reloads: holdings (5 s), the account's round (10 s), quick positions (1 s).
  nbase::PollGate holdingsPoll_, accountPoll_, optionPoll_;
  int64_t holdingsApplied_ = 0;
  // The funds come with the holdings reloads and with the account reads, whose replies can pass
  // each other: each read is placed by when it was asked (the reload out then, the account reads
  // since it) and one asked before the funds shown is not shown over them (user-interface thread).
  std::pair<int64_t, int64_t> fundsShown_{0, 0};
  int64_t accountReadsAsked_ = 0;
  bool loginDialogOpen_ = false;
  bool quitting_ = false;
  bool holdingsEvery5s_ = false;  // timer 11 is past its first 200 ms
  bool quickHeldAtPump_ = false;  // the last pump's quick-trade store held positions
  std::string lastAccount_;
  std::string helplineUrl_;
  std::string helplineDirectUrl_;
  // The welfare area's switch comes with the sign-in data: a welfare link followed before they
  // were applied opens once they are.
  bool signInDataApplied_ = false;
  std::optional<std::string> welfareWanted_;
  bool helplineAsked_ = false;  // a help-line request of this sign-in is out
  HelplinePage helplineWanted_ = HelplinePage::kNone;  // opens when the help-line reply comes
  bool guideShowing_ = false;          // one of the window's guide bubbles is up
  bool positionGuidePending_ = false;  // the positions guide waits for the trading page
  std::string accountStatus_;
  std::string avatarUrl_;
  Json::Value unreadCounts_;
  struct CloseCheck {
    std::string orderNum;
    int64_t fromGeneration;  // the first holdings reload that can show the outcome
  };
  std::map<int64_t, CloseCheck> closeChecks_;  // by position id: closes whose reply was lost
  std::map<int64_t, win::HWND> closeBoxes_;      // by position id: its close confirmation, while open
  std::unique_ptr<XWndPopHistory> popHistory_;
  std::unique_ptr<CDlgCheckUpdate> updatePrompt_;
  // ---- chart area ----
  std::unique_ptr<CDlgDrawToolWnd> drawToolWnd_;
  std::unique_ptr<XF10Dlg> f10Dialog_;
  std::unique_ptr<XMarketAlarmWnd> marketAlarm_;
  std::unique_ptr<chart::ChartDisplayOptions> displayOptions_;
  bool multiClickCrosshair_ = true;
  bool multiMainPaneFlag_ = true;
  // Server-driven pop-ups: the notice pop-up and the last recharge offer's texts.
  std::unique_ptr<XAlertWnd> alertPopup_;
  std::unique_ptr<NoticeLedger> notices_;
  struct RechargeOffer {
    std::string recharge, rechargeAmount, giveAmount, aboutu, countdown;
  } rechargeOffer_;
  bool newStockTips_ = false;
  // A new trader's offers open one at a time: the vouchers first, the gift once they are closed.
  bool noviceOfferOpen_ = false;
  std::vector<win::WPARAM> noviceOffersWaiting_;
};
