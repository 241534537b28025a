// The quick-trade window's lifecycle, instrument selection, pop-ups and bill panel; the product
// list, the account selector and the mini chart are in XQuickTradeProducts.cpp,
// XQuickTradeAccount.cpp and XQuickTradeChart.cpp.
#include "quicktrade/XQuickTradeWnd.h"

#include <fmt/format.h>
#include <json/value.h>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SBlockHost.h"
#include "ctrls/SGuild.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "net/XResponse.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "quicktrade/BillGuide.h"
#include "quicktrade/QuickCodeAdapter.h"
#include "quicktrade/QuickTradeShell.h"
#include "quicktrade/TradeAccoutAdapter.h"
#include "quote/CGoodsManagerNew.h"
#include "trade/CQuickPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"
#include "ctrls/PopupUi.h"
#include "web/SitePages.h"

namespace {

// Gives null for a null parent, a missing "wnd_guild" child or a child of another type, so callers
// test the result before they use it.
SGuild* Guide(kit::SWindow* parent) {
  return parent ? dynamic_cast<SGuild*>(parent->FindChildByName("wnd_guild")) : nullptr;
}

std::wstring PositionsTitle(bool demo) {
  return popup_ui::Tr(L"3_36") + kit::Utf8ToW(fmt::format(" ({})", CQuickPositionDataMgr::Instance().Count(demo)));
}

}  // namespace

// Handlers are bound here by control name, before the window exists; what needs a handle or a
// child control waits for OnInit, which WM_INITDIALOG starts.
XQuickTradeWnd::XQuickTradeWnd()
    : SHostWnd("LAYOUT:XML_QUICK_TRADE"),
      products_(std::make_shared<QuickCodeAdapter>()),
      accounts_(std::make_shared<TradeAccoutAdapter>()) {
  // The mini chart's own options: a single pane with the quick positions' levels and markers.
  options_.topBarMode = 0;
  options_.secondWord = 4;
  options_.clickCrosshair = 1;
  options_.mainPaneFlag = options_.showPositions = options_.showAlerts = options_.mainHeadBar = 0;
  options_.tradeButtons = options_.compact = options_.popupFlag = options_.fixedCrosshair = 0;
  options_.singlePane = options_.contextMenu = 1;
  options_.showStopLossTags = options_.showTakeProfitTags = options_.showPriceLine = options_.showQuickTags = 1;

  OnEvent(kit::EVT_CB_SELCHANGE, "cb_acct", [this](kit::EventArgs* e) { return OnAccountChanged(e); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs* e) { return OnPeriodChanged(e); });
  OnEvent(kit::EVT_CB_DROPDOWN, "cb_acct", [this](kit::EventArgs* e) { return OnAccountDropDown(e); });
  OnCommand("x_zoom_out", [this] { OnZoom(false); });
  OnCommand("x_zoom_in", [this] { OnZoom(true); });
  OnCommand("bt_show", [this] { OnShowMenu(); });
  OnCommand("ck_show_bill", [this] { OnShowBill(); });
  OnCommand("x_kline_p_num", [this] { OnPositionCount(); });
  OnCommand("btn_info", [this] {
    OpenInfoPage(L"13_25", QuickTradeShell::Get().webRoot + "/tovrapcstatic/pc_rule/quick_rules.html");
    popup_ui::Track("18_2_3");
  });
  OnCommand("wnd_cb", [this] { OnAccountArea(); });
  OnCommand("wnd_protecet", [this] {
    // The site's page, as the order panel opens it: under the configured site when there is one.
    OpenInfoPage(L"3_138",
                 web::SitePage(QuickTradeShell::Get().staticRoot + "/activity/withdraw/banner/Asset_guarantee.html"));
  });
  // The id is captured by value, so each of the two commands hands its own number to OnBillTab,
  // which turns it into a page index.
  for (int id : {101, 102}) OnCommandId(id, [this, id] { OnBillTab(id); });
  OnCommand("btn_kline_max", [this] { OnMaximizeChart(); });
  OnCommand("btn_kine_restore", [this] { OnRestoreChart(); });
}

// WM_DESTROY takes the same two pop-ups down. The handle tests here cover a page deleted without
// that message, and a pop-up that was never created.
XQuickTradeWnd::~XQuickTradeWnd() {
  // The pop-ups go before this window's own members: their windows must not outlive the page.
  if (popHistory_.GetHwnd()) popHistory_.DestroyWindow();
  if (orderPanel_.GetHwnd()) orderPanel_.DestroyWindow();
}

// True ends the message here with the value in result; a case that breaks goes on to the base
// class, so WM_SHOWWINDOW, WM_DESTROY and foreign timers are seen by both.
bool XQuickTradeWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      return true;
    case WM_HOLDINGS_UPDATED:
      // The watch is set to the new holdings before the funds are drawn, since later redraws of
      // the equity come from the quotes it follows.
      heldQuotes_.Follow();
      RefreshAccountPanel();
      return true;
    case WM_REPOSITION_POPUPS:
      RepositionPopups();
      return true;
    case WM_SELECT_SYMBOL:
      OnSelectSymbol(wp, lp);
      return true;
    case WM_LOGIN_CHANGED:
      // A new sign-in starts the bill guide's condition afresh: OnPositionsChanged offers that
      // guide only after an order was placed.
      orderPanel_.SetOrderPlaced(false);
      OnRestoreChart();
      return true;
    case WM_LOGGED_OUT:
      OnSignedOut();
      return true;
    case WM_QUICK_SHOW_ACCOUNT_GUIDE:
      OnShowAccountGuide();
      return true;
    case WM_QUICK_SHOW_DEMO_INTRO:
      OnShowDemoIntro();
      return true;
    case WM_RESUBSCRIBE_QUOTES:
      OnPositionsChanged();
      return true;
    case WM_REFRESH_OPTION_NOTICES:
      OnNewHistory();
      return true;
    case WM_QUICK_HISTORY_VIEWED:
      UpdateBillTabs(static_cast<int>(wp));
      return true;
    case WM_SHOW_QUICK_POP_HISTORY:
      OnPopHistory(static_cast<int>(wp));
      return true;
    case WM_QUICK_REFRESH_DEMO_ACCOUNT:
      RequestDemoAccount();
      return true;
    case WM_QUICK_POSITION_SELECTED:
      OnSelectPosition(wp, lp);
      return true;
    case WM_EXCHANGE_GROUPS_RELOADED:
      OnCatalogReloaded();
      return true;
    case chart::WM_CHART_UNHANDLED_KEY:
      OnChartNavKey(static_cast<unsigned>(wp), static_cast<unsigned>(lp));
      return true;
    case WM_QUICK_TOPUP_DEMO:
      OnTopUpDemo();
      return true;
    case win::WM_KEYDOWN:
      // Just the list's navigation keys, and the key code an input method puts in place of the
      // real one, are taken here; other keys go to the base class.
      if (wp == win::VK_UP || wp == win::VK_DOWN || wp == win::VK_PRIOR || wp == win::VK_NEXT ||
          wp == win::VK_PROCESSKEY) {
        // The high word of lParam carries the scan code and key flags, the low word the repeat
        // count: 0x01480001, the grey Up key, gives 0x0148.
        OnKeyDown(static_cast<unsigned>(wp), static_cast<unsigned>((lp >> 16) & 0xFFFF));
        return true;
      }
      break;
    case win::WM_SHOWWINDOW:
      OnShow(wp != 0);
      break;
    case win::WM_SIZE:
      // A page shown again lays itself out after it is shown (the main window may have grown
      // meanwhile): the panel follows the chart to its new place.
      result = HandleMessage(msg, wp, lp);
      // The order panel is a window of its own, so the layout just done by HandleMessage does not
      // move it; it must be placed after the chart has its new rectangle.
      PlaceOrderPanel();
      return true;
    case win::WM_DESTROY:
      if (popHistory_.GetHwnd()) popHistory_.DestroyWindow();
      if (orderPanel_.GetHwnd()) orderPanel_.DestroyWindow();
      break;
    case win::WM_TIMER:
      if (wp == kDemoAccountTimer) {
        RequestDemoAccount();
        return true;
      }
      break;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XQuickTradeWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  // The pop-ups are windows of their own: the kit's notification does not reach them.
  if (orderPanel_.GetHwnd()) win::PostMessage(orderPanel_.GetHwnd(), WM_LANGUAGE_CHANGED, 0, 0);
  if (popHistory_.GetHwnd()) win::PostMessage(popHistory_.GetHwnd(), WM_LANGUAGE_CHANGED, 0, 0);
}

void XQuickTradeWnd::OnThemeChanged() {
  SHostWnd::OnThemeChanged();
  if (orderPanel_.GetHwnd()) win::PostMessage(orderPanel_.GetHwnd(), WM_THEME_CHANGED, 0, 0);
}

// Runs once the native window and its controls exist. The adapters get their owners before the
// lists get the adapters, the account is chosen before the funds are drawn, and both pop-ups are
// created towards the end, when the controls they relate to have been found.
void XQuickTradeWnd::OnInit() {
  products_->SetOwner(this);
  accounts_->SetOwnerWindow(m_hWnd);
  productList_ = FindChildByName2<kit::SMCListView>("lv_quick_trade");
  if (productList_) {
    productList_->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(64, 0));
    productList_->SetAdapter(products_);
    productList_->SubscribeEvent(kit::EVT_LV_SELCHANGED, [this](kit::EventArgs* e) { return OnListSelChanged(e); });
    productList_->SubscribeEvent(kit::EVT_CTXMENU, [this](kit::EventArgs* e) { return OnListContextMenu(e); });
    productList_->SubscribeEvent(kit::EVT_VISIBLE_ITEMS_CHANGED,
                                 [this](kit::EventArgs* e) { return OnVisibleItemsChanged(e); });
  }
  if (auto* account = FindChildByName2<kit::SComboBox>("cb_acct")) {
    if (kit::SListView* list = account->GetListView())
      list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(48, 0));
    account->SetAdapter(accounts_);
  }
  // The stored choice from the start (an empty setting chooses the demo account), so that the
  // lists never hear of an account kind that nobody chose.
  const std::string stored = CUserDataMgr::GetInstance().GetUserValue("acct");
  // Index 1 is the demo account and 0 the real one: an empty setting or "1" gives 1, any other
  // text, such as "0", gives 0.
  SelectAccount(stored.empty() || stored == "1" ? 1 : 0);
  if (kit::SWindow* task = FindChildByName("rd_task_1"))
    if (SGuild* guide = Guide(task)) guide->SetTarget(m_hWnd, 0);
  freeMargin_ = FindChildByName("freeMargin");
  useMargin_ = FindChildByName("useMargin");
  equity_ = FindChildByName("equity");
  marginRatio_ = FindChildByName("marginRatio");
  balance_ = FindChildByName("balance");
  if (productList_) productList_->SetSel(0, true);
  if (auto* period = FindChildByName2<kit::SComboBox>("cb_period")) period->SetCurSel(0);

  orderPanel_.SetOwner(this);
  // Owned by the main window and created with WS_EX_NOACTIVATE, then shown with SW_SHOWNA, so that
  // neither its appearance nor a click on it activates it. If creation fails the page goes on
  // without it, which is why other methods test its handle.
  if (popup_ui::CreateOwnedPopup(orderPanel_, AppServices::GetMainHwnd(), win::WS_POPUP | win::WS_CLIPCHILDREN,
                                 win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW))
    orderPanel_.ShowWindow(win::SW_SHOWNA);
  RepositionPopups();
  OnPositionsChanged();
  // Made after the holdings came (the page is made when first shown), it follows their quotes
  // now, not from the next reload on.
  heldQuotes_.Follow();
  RefreshAccountPanel();
  popup_ui::Show(GetRoot(), "img_newCloseOrder", CUserDataMgr::GetInstance().GetOptionNoticeFlag());
  if (popup_ui::CreateOwnedPopup(popHistory_, m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW))
    popHistory_.SetOwnerHwnd(m_hWnd);
  // The account was chosen above, before this pop-up had a window, so the demo flag is handed over
  // again now.
  popHistory_.SetDemo(demo_);
  ApplyDisplayOptions();
}

void XQuickTradeWnd::LoadData() {
  // Replacing the flag lets the old one expire, which cuts off replies and quotes still tied to
  // it. The two code sets must be emptied along with it: they record subscriptions made under the
  // old flag, and a code left in them would not be subscribed again.
  weakFlag_ = std::make_shared<nbase::WeakFlag>();
  priceCodes_.clear();
  rowCodes_.clear();
  XHttpClient& http = XHttpClient::GetInstance();
  http.PostAsync("/api/option/product/list", Json::Value(), weakFlag_,
                 [this](const XResponse& r) { OnProductListReply(r); }, false);
  // Held as a weak pointer, because a shared one in the callback would keep the flag alive and
  // expired() could not turn true. The settings reply carries demo figures, so it must be dropped
  // once accountFlag_ is replaced, even while the page stays loaded.
  std::weak_ptr<nbase::WeakFlag> account = accountFlag_;
  http.PostAsync("/api/option/init", Json::Value(), weakFlag_,
                 [this, account](const XResponse& r) {
                   if (!account.expired()) OnInitReply(r);
                 },
                 false);
  RequestDemoAccount();
  // Subscribes the current instrument again under the new flag; before one is chosen it does
  // nothing.
  SubscribeCurrent();
}

// A failed reply leaves the demo figures as they are and brings no introduction.
void XQuickTradeWnd::OnInitReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  // The reference points into data, which therefore has to stay a named local for the whole
  // method. Without a "simulation" object the shared null value stands in, and the reads below
  // still run.
  const Json::Value& sim = data.isObject() && data["simulation"].isObject() ? data["simulation"] : Json::Value::nullSingleton();
  accounts_->SetDemo(kit::Utf8ToW(popup_ui::Text(sim, "balance")), kit::Utf8ToW(popup_ui::Text(sim, "margin")));
  if (popup_ui::Int(sim, "simulationTrade") == 1) CUserDataMgr::GetInstance().SetUserValue("demo_acct_dlg", "1");
  // Posted after the setting above is stored, so the introduction's handler already finds it, and
  // runs when this reply has been dealt with.
  win::PostMessage(m_hWnd, WM_QUICK_SHOW_DEMO_INTRO, 0, 0);
}

// Showing loads and subscribes anew; hiding renews the weak flag so that late replies and quotes
// find nothing to update. Both ways the stored account is chosen again, and the chart and the
// order panel follow the page's visibility.
void XQuickTradeWnd::OnShow(bool shown) {
  if (shown) {
    LoadData();
  } else {
    // The sets go with the flag, as in LoadData: the subscriptions they list ended with it.
    weakFlag_ = std::make_shared<nbase::WeakFlag>();
    priceCodes_.clear();
    rowCodes_.clear();
  }
  const std::string stored = CUserDataMgr::GetInstance().GetUserValue("acct");
  SelectAccount(stored.empty() || stored == "1" ? 1 : 0);
  // The panel floats over the chart without ever taking the keyboard from the page.
  if (orderPanel_.GetHwnd()) {
    RepositionPopups();
    // WM_SHOWWINDOW arrives before the page's visibility changes, so RepositionPopups, which asks
    // IsWindowVisible, may just have decided by the old state. The parameter has the last word
    // here.
    orderPanel_.ShowWindow(shown ? win::SW_SHOWNA : win::SW_HIDE);
  }
  if (chart::CBlockKLine* chart = GetChart()) {
    // The chart shows the instrument chosen while it did not exist yet.
    if (shown && goods_ && chart->GetGoodsId() != goods_->GetId()) {
      chart->SetGoods(goods_->GetId());
      // The marks on record belong to the former instrument; forgetting the chart first lets
      // RefreshChartPositions treat it as unmarked.
      markedChart_ = nullptr;
      RefreshChartPositions();
    }
    win::ShowWindow(chart->GetHwnd(), shown ? win::SW_SHOWNA : win::SW_HIDE);
  }
  // The text was read before SelectAccount ran, so this tests whether a choice had been stored
  // when the page was shown.
  if (kit::SWindow* guide = FindChildByName("acct_wnd_guild")) guide->SetVisible(shown && stored.empty());
  if (kit::SWindow* guide = Guide(FindChildByName("wnd_bill"))) guide->SetVisible(shown);
  if (shown) {
    // Each tick asks for the demo account again. Setting a timer under a number already in use
    // replaces it, so repeated shows do not add up to several timers.
    win::SetTimer(m_hWnd, kDemoAccountTimer, 3000);
  } else {
    win::KillTimer(m_hWnd, kDemoAccountTimer);
    // The pop-up history is put away with the page but not brought back when the page returns;
    // OnPopHistory opens it again on request.
    if (popHistory_.GetHwnd()) popHistory_.ShowWindow(win::SW_HIDE);
  }
}

// wp carries the instrument's id. Calls with another lp than 100 are left alone; an id the manager
// does not know keeps the current choice, because the lookup is asked not to create one, and then
// just the price block is redrawn.
void XQuickTradeWnd::OnSelectSymbol(win::WPARAM wp, win::LPARAM lp) {
  if (lp != 100) return;
  if (IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0)) {
    // The order panel and the labels follow the choice even before the chart exists.
    goods_ = goods;
    if (chart::CBlockKLine* chart = GetChart()) {
      chart->SetGoods(goods->GetId());
      markedChart_ = nullptr;
    }
    if (productList_) productList_->SetSel(products_->FindRow(goods_), false);
    popup_ui::SetText(GetRoot(), "x_kline_code", kit::Utf8ToW(goods_->GetName()));
    popup_ui::SetText(GetRoot(), "lb_webName", kit::Utf8ToW(goods_->GetWebName()));
    for (const QuickProduct& product : products_->Products())
      if (product.contract == goods_->GetCode()) {
        // The product is matched by its contract against the instrument's code, and the first
        // match is the one the panel gets.
        orderPanel_.SetProduct(product);
        break;
      }
    RefreshPositionCount();
    RefreshChartPositions();
    SubscribeCurrent();
  }
  RefreshPriceBlock();
}

// insert() reports false for a code already in the set, which keeps it to one subscription per
// code under a flag. Choosing A, then B, then A again subscribes twice, not three times.
void XQuickTradeWnd::SubscribeCurrent() {
  if (!goods_ || !priceCodes_.insert(goods_->GetCode()).second) return;
  XNetClient::GetInstance().Subscribe(goods_->GetCode(), weakFlag_, [this] { RefreshPriceBlock(); });
}

// Looked up afresh on each call instead of being kept, since the block may not exist yet when the
// page is initialized; callers must expect null.
chart::CBlockKLine* XQuickTradeWnd::GetChart() {
  auto* host = FindChildByName2<SBlockHost>("xQuickChartWnd");
  return host ? host->GetBlock() : nullptr;
}

win::HWND XQuickTradeWnd::GetChartHwnd() {
  chart::CBlockKLine* chart = GetChart();
  return chart ? chart->GetHwnd() : nullptr;
}

// The control's rectangle is relative to the page, so the screen position of the client area's
// corner is added. With the corner at (200, 100), a control at (10, 20, 410, 320) gives (210, 120,
// 610, 420).
kit::CRect XQuickTradeWnd::GetWorkAreaRect() {
  kit::SWindow* area = FindChildByName("wnd_workarea");
  if (!area || !m_hWnd) return {};
  kit::CRect rc = area->GetWindowRect();
  win::POINT origin{0, 0};
  win::ClientToScreen(m_hWnd, &origin);
  return kit::CRect(rc.left + origin.x, rc.top + origin.y, rc.right + origin.x, rc.bottom + origin.y);
}

std::wstring XQuickTradeWnd::GetDemoBalance() const { return accounts_->DemoBalance(); }

// Posted rather than called, so the order panel's own work returns before the request is made.
void XQuickTradeWnd::OnQuickOrderPlaced() {
  if (m_hWnd) win::PostMessage(m_hWnd, WM_QUICK_REFRESH_DEMO_ACCOUNT, 0, 0);
}
std::wstring XQuickTradeWnd::GetDemoMargin() const { return accounts_->DemoMargin(); }

// Does nothing until both windows exist and the chart has an area; before layout its rectangle is
// empty and would send the panel to a meaningless spot.
void XQuickTradeWnd::PlaceOrderPanel() {
  const win::HWND chart = GetChartHwnd();
  if (!orderPanel_.GetHwnd() || !chart || !orderPanel_.GetRoot()) return;
  win::RECT rc{};
  win::GetWindowRect(chart, &rc);
  if (win::IsRectEmpty(&rc)) return;
  const kit::CRect panel = orderPanel_.GetRoot()->GetWindowRect();
  // Centred across the chart: from 100 to 900 with a panel 300 wide, x is 100 + (800 - 300) / 2 =
  // 350. The top lies 88 pixels above the chart's bottom edge, so a bottom of 700 gives 612.
  const int x = rc.left + (rc.right - rc.left - panel.Width()) / 2;
  win::SetWindowPos(orderPanel_.GetHwnd(), nullptr, x, rc.bottom - 88, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// Unlike PlaceOrderPanel this also sets the panel's visibility, from the page's own. With no
// chart, or an empty one, the panel is left as it is, but the guides are still told to move.
void XQuickTradeWnd::RepositionPopups() {
  const win::HWND chart = GetChartHwnd();
  win::RECT rc{};
  if (chart) win::GetWindowRect(chart, &rc);
  if (orderPanel_.GetHwnd() && chart && !win::IsRectEmpty(&rc)) {
    PlaceOrderPanel();
    orderPanel_.ShowWindow(m_hWnd && win::IsWindowVisible(m_hWnd) ? win::SW_SHOWNA : win::SW_HIDE);
  }
  // The cast gives both entries one type, which the braced list needs. Either may be null, and a
  // hidden guide is left out.
  for (kit::SWindow* guide : {FindChildByName("acct_wnd_guild"), static_cast<kit::SWindow*>(Guide(FindChildByName("wnd_bill")))})
    if (guide && guide->IsVisible()) guide->SSendMessage(WM_REPOSITION_POPUPS);
}

// -1 means that the selector is missing or has no selection; SetDemoFlag takes that for the real
// account.
int XQuickTradeWnd::AccountIndex() const {
  auto* account = FindChildByName2<kit::SComboBox>("cb_acct");
  return account ? account->GetCurSel() : -1;
}

void XQuickTradeWnd::OnBillTab(int id) {
  // The tab ids start at 101 and the pages at 0: 101 opens page 0, 102 page 1.
  if (auto* pages = FindChildByName2<kit::STabCtrl>("tb_his")) pages->SetCurSel(id - 101);
  UpdateBillTabs(id);
  popup_ui::Track(id == 101 ? "20_1_1" : "20_14_1");
}

void XQuickTradeWnd::ShowPositionCount() {
  kit::SWindow* tabs = FindChildByName("panel_quick_bill");
  if (!FindChildByName("tb_his") || !tabs) return;
  if (kit::SWindow* positions = tabs->FindChildByID(101)) {
    positions->SetWindowText(PositionsTitle(demo_));
    positions->SetToolTipText(PositionsTitle(demo_));
  }
}

void XQuickTradeWnd::SetDemoFlag(int accountIndex) {
  // Set before everything below, since the counts and marks are worked out from the flag.
  demo_ = accountIndex >= 1;
  popHistory_.SetDemo(demo_);
  // Every count and mark of positions is of the account the lists show.
  ShowPositionCount();
  RefreshPositionCount();
  RefreshChartPositions();
  products_->notifyDataSetChanged();
}

// The count and the history tab's texts are renewed for either page; the part after the page test
// is for the history page alone, where opening it counts as having seen the news.
void XQuickTradeWnd::UpdateBillTabs(int pageId) {
  kit::SWindow* tabs = FindChildByName("panel_quick_bill");
  if (!FindChildByName("tb_his") || !tabs) return;
  ShowPositionCount();
  kit::SWindow* history = tabs->FindChildByID(102);
  if (!history) return;
  history->SetToolTipText(popup_ui::Tr(L"3_67"));
  popup_ui::Show(history, "lb_text", true);
  if (pageId != 102) return;
  popup_ui::Show(history, "img_icon_new", false);
  popup_ui::Show(GetRoot(), "img_newCloseOrder", false);
  // Seen: the mark waits for the next close.
  CUserDataMgr::GetInstance().SetOptionNoticeFlag(false);
  if (popHistory_.GetHwnd()) win::PostMessage(popHistory_.GetHwnd(), WM_QUICK_HISTORY_VIEWED, 102, 1);
  const int index = AccountIndex();
  SetDemoFlag(index);
  // A missing selection goes out as 0, the real account, as SetDemoFlag just took it; cast
  // straight to the unsigned WPARAM, -1 would become a huge index.
  AppServices::BroadcastMessage(WM_QUICK_ACCOUNT_CHANGED, static_cast<win::WPARAM>(index < 0 ? 0 : index), 0);
}

void XQuickTradeWnd::OnShowBill() {
  kit::SWindow* box = FindChildByName("ck_show_bill");
  if (!box) return;
  // A checked box means that the bill panel is folded away, hence the negation when it is shown.
  const bool folded = box->IsChecked();
  popup_ui::Show(GetRoot(), "wnd_bill", !folded);
  popup_ui::Track(folded ? "3_1_10" : "3_1_11");
  box->SetToolTipText(folded ? L"2_54" : L"2_55");
}

void XQuickTradeWnd::OnNewHistory() {
  kit::SWindow* tabs = FindChildByName("panel_quick_bill");
  // While the history tab is the checked one the trader is already looking at it, so no mark is
  // set. The demo account is asked again either way.
  if (kit::SWindow* history = tabs ? tabs->FindChildByID(102) : nullptr; history && !history->IsChecked())
    popup_ui::Show(history, "img_icon_new", true);
  RequestDemoAccount();
}

void XQuickTradeWnd::OnPositionsChanged() {
  ShowPositionCount();
  RefreshChartPositions();
  RefreshPositionCount();
  products_->notifyDataSetChanged();
  // The bill guide, once the first quick trade since the sign-in was placed.
  SGuild* guide = Guide(FindChildByName("wnd_bill"));
  // Four conditions guard the guide: an order placed, the guide not yet dealt with, its control
  // present and not already on screen. This method runs at each change of positions, so without
  // the last one a guide on display would be started again.
  if (orderPanel_.IsOrderPlaced() && !BillGuideDone() && guide && !guide->IsGuideVisible()) {
    guide->SetTarget(m_hWnd, 0);
    // Dealt with under the order panel while this one waited for its turn, it does not come.
    guide->ShowGuide(L"13_20", L"", 0, [this] {
      // Recorded as finished before the account guide is asked for, so a change of positions in
      // between does not bring this guide back.
      EndBillGuide();
      OnBillGuideDone();
    }, BillGuideDone);
  }
}

void XQuickTradeWnd::OnBillGuideDone() {
  win::PostMessage(m_hWnd, WM_QUICK_SHOW_ACCOUNT_GUIDE, 0, 0);
}

void XQuickTradeWnd::OpenInfoPage(const wchar_t* titleId, const std::string& url) {
  const win::HWND dlg = QuickTradeShell::Get().OpenWebDialog(popup_ui::Tr(titleId), url);
  if (!dlg) return;
  // SWP_NOMOVE makes the two zeros count for nothing. The size has to be set before CenterWindow,
  // which works from the dialog's current size.
  win::SetWindowPos(dlg, m_hWnd, 0, 0, 560, 680, win::SWP_NOMOVE);
  win::CenterWindow(dlg);
}

void XQuickTradeWnd::OnPopHistory(int tabId) {
  const win::HWND pop = popHistory_.GetHwnd();
  if (!pop) return;
  if (win::IsWindowVisible(pop)) {
    // An open pop-up stays where the trader put it and is just raised; centring is for one that
    // was hidden. The tab is chosen in both cases, after the window is up.
    win::BringWindowToTop(pop);
  } else {
    // Over the middle of the program's window, where the trader's eyes are.
    popHistory_.CenterWindow(AppServices::GetMainHwnd());
    popHistory_.ShowWindow(win::SW_SHOW);
  }
  popHistory_.SelectTab(tabId);
}
