// The quick-trade page ("LAYOUT:XML_QUICK_TRADE"): the product list on the left, the mini chart
// of the current instrument with the order panel floating over its foot, the account selector
// (real or demo) with the funds of the chosen account, and the bill panel with the quick
// positions and the quick-trade history, each of which can pop out into a window of its own.
//
// Threads: user-interface thread only; request and quote callbacks hold the window's weak flag,
// which is renewed on every load and whenever the window hides.
// Ownership: the native-window host creates it for the main window's "realwnd", registers it for
// broadcasts, sends WM_INITDIALOG and deletes it with the page. It owns its adapters, the order
// panel (a pop-up owned by the main window) and the pop-up history (a pop-up of its own); the
// quick positions belong to CQuickPositionDataMgr, which it only reads.
// Messages answered: WM_INITDIALOG, WM_SHOWWINDOW, WM_DESTROY, WM_KEYDOWN, WM_TIMER 8001 (the
// demo account every 3 s while shown), 3026, 3027 (lParam 100 only), 3100, 3109, 3112, 3155, 3157,
// 3159, 3160, 3161, 3164, 3167, 3174, 3198, 3201, 4076. Broadcasts 3158, 4124 and 4125 (account
// index: 0 real, 1 demo); posts 3126 to the main window. The real account's funds are drawn
// again at every quote pump while positions are held (their equity moves with the quotes).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chart/BlockChart.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "quicktrade/IQuickOrderPanelOwner.h"
#include "quicktrade/XQuickTradeDlg.h"
#include "quicktrade/XQuickTradePopHistory.h"
#include "trade/LiveMoney.h"

class IGoods;
class QuickCodeAdapter;
class TradeAccoutAdapter;
class XResponse;
namespace chart {
class CBlockKLine;
}
namespace kit {
class SMCListView;
}

class XQuickTradeWnd : public kit::SHostWnd, public IQuickOrderPanelOwner {
 public:
  // The window number of the demo account's refresh.
  static constexpr win::UINT_PTR kDemoAccountTimer = 8001;

  XQuickTradeWnd();
  ~XQuickTradeWnd() override;

  // Renews the weak flag and asks the products, the quick-trade settings and the demo account.
  virtual void LoadData();
  // Moves the order panel over the chart's foot, without changing its visibility.
  virtual void PlaceOrderPanel();

  // The screen rectangle of "wnd_workarea"; empty without it.
  kit::CRect GetWorkAreaRect() override;
  std::wstring GetDemoBalance() const override;
  // Posts 3167 to itself: the demo account is asked again.
  void OnQuickOrderPlaced() override;
  // Posts 3160 to itself: the account guide follows the bill guide.
  void OnBillGuideDone() override;
  std::wstring GetDemoMargin() const;
  void UpdateBillTabs(int pageId);
  void RefreshAccountPanel();
  void RequestDemoAccount();
  void RefreshPriceBlock();

  // True while the demo account is chosen.
  bool IsDemo() const { return demo_; }
  IGoods* GetGoods() const { return goods_; }
  // The mini chart and its native window; null before the page was laid out.
  chart::CBlockKLine* GetChart();
  win::HWND GetChartHwnd();
  const chart::ChartDisplayOptions& GetDisplayOptions() const { return options_; }
  XQuickTradeDlg& GetOrderPanel() { return orderPanel_; }
  XQuickTradePopHistory& GetPopHistory() { return popHistory_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;

 private:
  // ---- lifecycle, selection, popups, bill panel (XQuickTradeWnd.cpp) -------------------------
  void OnInit();
  void OnInitReply(const XResponse& reply);
  void OnShow(bool shown);
  void OnSelectSymbol(win::WPARAM wp, win::LPARAM lp);
  void SubscribeCurrent();
  void RepositionPopups();
  void OnBillTab(int id);
  void OnShowBill();
  void OnNewHistory();
  void OnPositionsChanged();
  // The positions tab's title: the count of the chosen account's quick positions.
  void ShowPositionCount();
  // The demo flag from an account index (1 or more: demo); the pop-up history, the positions
  // tab's count, the badges and the chart's marks follow it.
  void SetDemoFlag(int accountIndex);
  void OpenInfoPage(const wchar_t* titleId, const std::string& url);
  void OnPopHistory(int tabId);
  int AccountIndex() const;

  // ---- product list (XQuickTradeProducts.cpp) ------------------------------------------------
  void OnProductListReply(const XResponse& reply);
  bool OnListSelChanged(kit::EventArgs* e);
  bool OnListContextMenu(kit::EventArgs* e);
  bool OnVisibleItemsChanged(kit::EventArgs* e);
  void OnKeyDown(unsigned vk, unsigned flags);
  void OnChartNavKey(unsigned vk, unsigned flags);
  void NavigateList(unsigned vk, unsigned flags, bool track);
  // Subscribes the codes not yet subscribed under the current weak flag; the rows redraw.
  void SubscribeRows(const std::set<std::string>& codes);

  // ---- account selector (XQuickTradeAccount.cpp) ---------------------------------------------
  bool OnAccountChanged(kit::EventArgs* e);
  bool OnAccountDropDown(kit::EventArgs* e);
  void OnAccountArea();
  void OnDemoAccountReply(const XResponse& reply);
  void OnShowDemoIntro();
  void OnShowAccountGuide();
  void OnTopUpDemo();
  void SelectAccount(int index);
  // The demo figures go back to what a fresh window shows; replies about them still under way
  // are dropped.
  void OnSignedOut();

  // ---- mini chart (XQuickTradeChart.cpp) -----------------------------------------------------
  bool OnPeriodChanged(kit::EventArgs* e);
  void OnZoom(bool in);
  void OnShowMenu();
  void OnMaximizeChart();
  void OnRestoreChart();
  void ShowSidePanels(bool show);
  void RefreshPositionCount();
  void OnPositionCount();
  void OnSelectPosition(win::WPARAM low, win::LPARAM high);
  void OnCatalogReloaded();
  void RefreshChartPositions();
  void ApplyDisplayOptions();

  std::shared_ptr<QuickCodeAdapter> products_;
  kit::SMCListView* productList_ = nullptr;
  std::shared_ptr<TradeAccoutAdapter> accounts_;
  kit::SWindow* freeMargin_ = nullptr;
  kit::SWindow* useMargin_ = nullptr;
  kit::SWindow* equity_ = nullptr;
  kit::SWindow* marginRatio_ = nullptr;
  kit::SWindow* balance_ = nullptr;
  // The real account's equity moves with the quotes of the held positions, as their rows do.
  live_money::QuoteWatch heldQuotes_{[this] { RefreshAccountPanel(); }};
  XQuickTradeDlg orderPanel_;
  IGoods* goods_ = nullptr;
  chart::ChartDisplayOptions options_;
  XQuickTradePopHistory popHistory_;
  bool demo_ = false;
  nbase::WeakFlagPtr weakFlag_ = std::make_shared<nbase::WeakFlag>();
  // Guards, beside the weak flag, the replies that carry the signed-in account's demo figures.
  nbase::WeakFlagPtr accountFlag_ = std::make_shared<nbase::WeakFlag>();
  // Reads of the demo account overlap (the refresh, a top-up, a trade): a reply is shown only when
  // no later read has been shown, so a slow one cannot put back the balance before a change.
  uint64_t demoReadsSent_ = 0;
  uint64_t demoReadShown_ = 0;
  // Quote subscriptions made under the current weak flag, one per code and purpose: the price
  // block of the current instrument, and the rows of the product list.
  std::set<std::string> priceCodes_, rowCodes_;
  // What the chart marks now: the quick positions' ids and levels.
  chart::CBlockKLine* markedChart_ = nullptr;
  std::vector<std::tuple<int64_t, double, double, double, std::string, bool>> markedKey_;
};
