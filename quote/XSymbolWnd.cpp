/*
 * Runs the symbol pane: a favourites page and a page of all symbols, each a list fed by its own
 * adapter, with a strip of quick-entry buttons. Window messages come in through
 * ProcessWindowMessage; those about the catalogue, favourites or login refill the adapters and
 * refresh the lists. A chosen row is not applied on the spot: it is reported as WM_SELECT_SYMBOL,
 * and the pane marks the row when that message reaches it. After a change of page, scroll
 * position, size or content, the codes of the rows in view are subscribed again. Replies and quote
 * callbacks are tied to flag_, which OnInitDialog must create before the first request.
 */
#include "quote/XSymbolWnd.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <pugixml.hpp>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SCheckBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"
#include "quote/QuoteText.h"
#include "quote/SymbolDataAdapter.h"

namespace {

constexpr int kRowHeight = 64;
// Tab ids follow the group's position: group 0 has id 201, group 2 has id 203. Id 200 stands for
// all groups together and maps to type 0 in FillGroup.
constexpr int kAllGroupsTab = 200;
constexpr int kFirstGroupTab = 201;
constexpr int kLastGroupTab = 220;
constexpr int kFirstQuickEntry = 1000;
constexpr int kQuickEntryCount = 4;
// Rows after the last instrument in the favourites list (blank, add-symbol, blank) plus one.
constexpr int kFavoritesTail = 4;

// These ids must match the items of the menu resource that OnContextMenu loads. They share numbers
// with the group tabs, but the menu's choice is taken from the return value of TrackPopupMenu
// rather than from the command handlers.
enum MenuId { kMenuOpen = 200, kMenuPositions = 201, kMenuMoveTop = 202, kMenuFavorite = 203, kMenuAlerts = 205 };

using ua::Track;

// Posting returns at once, so the main window handles the message after the current handler has
// finished. With no main window, at start or shutdown, the message is dropped.
void PostToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main)) win::PostMessage(main, msg, wp, lp);
}

// A group name goes into the tab as its text, never into the tab's XML.
constexpr char kGroupTabTemplate[] =
    R"(<radio2 id="%d" align="center" extend="16,0" size="-1,28"  skin="skn_tab_btn" font="size:14" )"
    R"(colorTextPush = "@color/x_btn_text_normal" colorText = "@color/x_text_2" />)";

// The guide functions are hooks that the shell may leave unset, and a button may have no guide
// window. Both cases count as not visible.
bool GuideVisible(kit::SWindow* guide) {
  return guide && QuoteShell::Get().isGuideVisible && QuoteShell::Get().isGuideVisible(guide);
}

void HideGuide(kit::SWindow* guide) {
  if (guide && QuoteShell::Get().hideGuide) QuoteShell::Get().hideGuide(guide);
}

}  // namespace

// Services left null in the context are replaced by the program's own instances. They are held by
// reference, so a service passed in must outlive the pane. Commands are bound here by name and id,
// before the window and its children are created.
XSymbolWnd::XSymbolWnd(const SymbolPaneContext& c)
    : SHostWnd("LAYOUT:XML_SYMBOL_VIEW"),
      catalog_(c.catalog ? *c.catalog : CGoodsManagerNew::GetInstance()),
      favorites_(c.favorites ? *c.favorites : CGoodsZXGManager::GetInstance()),
      http_(c.http ? *c.http : XHttpClient::GetInstance()),
      quotes_(c.quotes ? *c.quotes : XNetClient::GetInstance()),
      users_(c.users ? *c.users : CUserDataMgr::GetInstance()),
      allAdapter_(std::make_shared<SymbolDataAdapter>(&favorites_)),
      favAdapter_(std::make_shared<SymbolDataAdapter>(&favorites_)) {
  OnCommand("bt_tb_fav", [this] { ShowFavoritesPage(); });
  OnCommand("bt_tb_all_symbols", [this] { ShowAllSymbolsPage(); });
  OnCommand("ck_quick", [this] { OnQuickToggle(); });
  // The id is captured by value, so each handler keeps its own tab number after the loop has moved
  // on. The range includes the all-groups tab, 200.
  for (int id = kAllGroupsTab; id <= kLastGroupTab; ++id) OnCommandId(id, [this, id] { OnGroupCommand(id); });
  for (int i = 0; i < kQuickEntryCount; ++i) OnCommandId(kFirstQuickEntry + i, [this, i] { OnQuickEntryCommand(i); });
}

XSymbolWnd::~XSymbolWnd() {
  // The channel must not call back into a pane that is gone.
  flag_.reset();
}

// The kit window gets no WM_INITDIALOG from Create here, so it is sent by hand. SendMessage waits
// for the handler, which means the lists are connected and first filled when the handle is
// returned. A failed creation returns null and skips the set-up.
win::HWND XSymbolWnd::CreatePane(win::HWND parent) {
  win::HWND hwnd = Create(parent, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN);
  if (hwnd) win::SendMessage(hwnd, win::WM_INITDIALOG, 0, 0);
  return hwnd;
}

// True means the message is finished here with result 0; false leaves it to further handling by
// the kit.
bool XSymbolWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case WM_LOGIN_CHANGED:
      OnLoginChanged();
      return true;
    case win::WM_SIZE:
      // The kit takes the new size first, because the rows in view are counted from the list's
      // current layout.
      HandleMessage(msg, wp, lp);
      SubscribeVisibleCodes();
      return true;
    case win::WM_KEYDOWN:
      OnKeyDown(static_cast<unsigned>(wp), lp);
      return true;
    case win::WM_SHOWWINDOW:
      OnShowWindow(wp != 0);
      return false;  // the kit shows and hides too
    case WM_EXCHANGE_GROUPS_RELOADED:
      OnCatalogReloaded();
      return true;
    case WM_FAVORITES_CHANGED:
      OnFavoritesChanged();
      return true;
    // Only the position counts change, so the rows are neither refilled nor reselected.
    case WM_POSITIONS_CHANGED:
      allAdapter_->RefreshPositionCounts();
      favAdapter_->RefreshPositionCounts();
      return true;
    case WM_SELECT_SYMBOL:
      OnSelectSymbol(static_cast<int32_t>(wp));
      return true;
    case WM_REPOSITION_POPUPS:
      OnRepositionPopups();
      return true;
    case WM_REFRESH_TASK_BADGE:
      UpdateQuickEntryBadges();
      return true;
    case WM_LOGGED_OUT:
      OnLoggedOut();
      return true;
    default:
      return false;
  }
}

// The titles of the quick-entry buttons come from the server, not from the local text table, so a
// new language needs a new request.
void XSymbolWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  RequestQuickEntryButtons();
}

// ---- building ----------------------------------------------------------------------------------

void XSymbolWnd::OnThemeChanged() {
  // Row colours are prepared before the adapters refresh, since the rows are drawn again with
  // them.
  SymbolDataAdapter::EnsureRowColors();
  SHostWnd::OnThemeChanged();
  allAdapter_->Refresh();
  favAdapter_->Refresh();
}

void XSymbolWnd::OnInitDialog() {
  // Requests and the quote channel made below receive this flag, so it has to exist first.
  // Dropping it in the destructor is what makes their callbacks, and that of the guide, expire.
  flag_ = std::make_shared<nbase::WeakFlag>();
  SymbolDataAdapter::EnsureRowColors();

  favList_ = FindChildByName2<kit::SListViewBase>("lv_fav");
  if (favList_) {
    // Favourites mode is set before the list receives the adapter, so the list starts with the
    // extra rows at its end. The callback serves the add-symbol row and leads to the page of all
    // symbols.
    favAdapter_->SetFavoritesMode([this] { OnAddSymbolClick(); });
    SubscribeList(favList_, favAdapter_.get(), true);
  }
  allList_ = FindChildByName2<kit::SListViewBase>("lv_symbols");
  if (allList_) SubscribeList(allList_, allAdapter_.get(), false);

  BuildGroupTabs();
  FillAllSymbols(0);
  allAdapter_->Refresh();
  FillFavorites();
  favAdapter_->Refresh();

  RequestFavorites();
  PlaceAddSymbolRow();
  SubscribeVisibleCodes();
}

// The handlers keep a plain pointer to the adapter, which the pane's shared pointer keeps alive.
// The adapter passed and onFavorites must name the same page, because SetAdapter picks the shared
// pointer by the flag alone.
void XSymbolWnd::SubscribeList(kit::SListViewBase* list, SymbolDataAdapter* adapter, bool onFavorites) {
  if (auto* lv = dynamic_cast<kit::SListView*>(list)) {
    lv->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(kRowHeight, 0));
  }
  list->SetAdapter(onFavorites ? favAdapter_ : allAdapter_);
  if (onFavorites) {
    // On the favourites page the star shows only while the pointer is over its row; the leave
    // handler below hides it again.
    list->SubscribeEvent(kit::EVT_ITEMPANEL_HOVER, [](kit::EventArgs* e) {
      if (e->itemPanel) {
        if (kit::SWindow* star = e->itemPanel->FindChildByName("btn_fav")) star->SetVisible(true, false);
      }
      return true;
    });
    list->SubscribeEvent(kit::EVT_ITEMPANEL_LEAVE, [](kit::EventArgs* e) {
      if (e->itemPanel) {
        if (kit::SWindow* star = e->itemPanel->FindChildByName("btn_fav")) star->SetVisible(false, false);
      }
      return true;
    });
  }
  list->SubscribeEvent(kit::EVT_LV_ITEMDBCLICK, [this, adapter](kit::EventArgs* e) {
    ReportSelection(adapter->GetGoodsIdAt(static_cast<kit::EventLVItem*>(e)->iItem));
    return true;
  });
  list->SubscribeEvent(kit::EVT_CTXMENU, [this, list, onFavorites](kit::EventArgs* e) {
    // Elements of a row report their own right click through the list too: the list's is the one.
    if (e->sender != list) return false;
    return OnContextMenu(list, e, onFavorites);
  });
  list->SubscribeEvent(kit::EVT_VISIBLE_ITEMS_CHANGED, [this](kit::EventArgs*) {
    SubscribeVisibleCodes();
    return true;
  });
  // This also fires for a selection made in code with notification on, as in OnSelectSymbol.
  // Refills therefore select with notification off, or a reload would be reported as a choice of
  // the user.
  list->SubscribeEvent(kit::EVT_LV_SELCHANGED, [this, adapter](kit::EventArgs* e) {
    ReportSelection(adapter->GetGoodsIdAt(static_cast<kit::EventLVSelChanged*>(e)->newSel));
    return true;
  });
}

// Can be run again after a catalogue reload: a tab already present is found by its id and only
// gets its new text, and missing tabs are created.
void XSymbolWnd::BuildGroupTabs() {
  kit::SWindow* container = FindChildByName("symbol_group");
  if (!container) return;
  const std::vector<ExchangeGroup>& groups = QuoteShell::Get().exchangeGroups;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const int id = kFirstGroupTab + static_cast<int>(i);
    kit::SWindow* tab = container->FindChildByID(id, 1);
    if (!tab) {
      // The array holds the template with its terminator plus 16 spare characters. The number
      // replaces the two characters of %d, so 201 needs one more, and even the longest int needs
      // only nine more.
      char xml[sizeof(kGroupTabTemplate) + 16];
      std::snprintf(xml, sizeof(xml), kGroupTabTemplate, id);
      container->CreateChildren(xml);
      tab = container->FindChildByID(id, 1);
    }
    if (tab) tab->SetWindowText(std::string_view(" " + groups[i].name + " "));
  }
  container->RequestRelayout();
}

// Type 0 lists all groups. The adapter's data is replaced here but not refreshed: the caller calls
// Refresh afterwards, as with FillFavorites.
void XSymbolWnd::FillAllSymbols(int64_t type) {
  std::vector<IGoods*> list;
  catalog_.GetGoodsList(list, type);
  allAdapter_->SetGoods(std::move(list));
  // The chosen row stays the instrument shown, wherever it moved, never the row number it had.
  if (allList_) allList_->SetSel(allAdapter_->FindRow(current_), false);
}

void XSymbolWnd::FillFavorites() {
  std::vector<IGoods*> list;
  favorites_.GetFavoriteGoods(list);
  favAdapter_->SetGoods(std::move(list));
  if (favList_) favList_->SetSel(favAdapter_->FindRow(current_), false);
}

// ---- pages, groups, selection --------------------------------------------------------------

void XSymbolWnd::ShowFavoritesPage() {
  // Page 0 is favourites and page 1 all symbols; OnKeyDown and SubscribeVisibleCodes rely on these
  // numbers. The page is switched before subscribing, because the codes are read from the current
  // page.
  if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_symbols")) tabs->SetCurSel(0);
  if (kit::SWindow* button = FindChildByName("bt_tb_fav")) button->SetCheck(true);
  SubscribeVisibleCodes();
}

void XSymbolWnd::ShowAllSymbolsPage() {
  if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_symbols")) tabs->SetCurSel(1);
  if (kit::SWindow* button = FindChildByName("bt_tb_all_symbols")) button->SetCheck(true);
  if (allList_) allList_->ScrollToTop();
  SubscribeVisibleCodes();
}

// Returns false, leaving the list as it was, when the tab has no group behind it. With two groups,
// id 203 gives index 2, which is out of range.
bool XSymbolWnd::FillGroup(int id) {
  if (id == kAllGroupsTab) {
    FillAllSymbols(0);
    return true;
  }
  const std::vector<ExchangeGroup> groups = QuoteShell::Get().exchangeGroups;
  const auto i = static_cast<std::size_t>(id - kFirstGroupTab);
  if (i >= groups.size()) return false;
  FillAllSymbols(groups[i].type);
  return true;
}

void XSymbolWnd::OnGroupCommand(int id) {
  // Remembered even when the group cannot be filled, so that OnCatalogReloaded can try the same
  // tab again.
  groupTab_ = id;
  if (FillGroup(id)) {
    allAdapter_->Refresh();
    if (id != kAllGroupsTab && allList_) allList_->ScrollToTop();
  }
  SubscribeVisibleCodes();
}

void XSymbolWnd::OnCatalogReloaded() {
  BuildGroupTabs();
  // Instruments the lists could not find before (the pane may be built before the catalogue
  // comes) are listed now.
  if (FillGroup(groupTab_ ? groupTab_ : kAllGroupsTab)) allAdapter_->Refresh();
  FillFavorites();
  favAdapter_->Refresh();
  SubscribeVisibleCodes();
}

// Id 0 marks a row without an instrument, such as the blank rows ending the favourites, and is not
// reported. The main window gets lParam 0 and the broadcast 1, so receivers can tell the two
// apart.
void XSymbolWnd::ReportSelection(int32_t id) {
  if (id == 0) return;
  PostToMain(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(id), 0);
  AppServices::BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(id), 1);
}

void XSymbolWnd::OnSelectSymbol(int32_t id) {
  IGoods* goods = catalog_.GetGoods(id, 0);
  if (goods == current_) return;
  // Stored before the selections below, because their notifications lead back to this method and
  // the test above must already see the new instrument.
  current_ = goods;
  // Selecting with notification reports 3027 again; it ends at the test above.
  if (favList_) favList_->SetSel(favAdapter_->FindRow(goods), true);
  if (allList_) allList_->SetSel(allAdapter_->FindRow(goods), true);
}

// ---- context menu ------------------------------------------------------------------------------

bool XSymbolWnd::OnContextMenu(kit::SListViewBase* list, kit::EventArgs* e, bool onFavorites) {
  e->bubbleUp = false;
  auto* menuEvent = static_cast<kit::EventCtxMenu*>(e);
  kit::CPoint pt = menuEvent->pt;
  ClientToScreen(pt);
  Track("1_1_9");

  SymbolDataAdapter* adapter = onFavorites ? favAdapter_.get() : allAdapter_.get();
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:symbol")) return true;
  // The hit test takes the original point, while the copy converted to screen coordinates is used
  // to place the menu. A click on a row without an instrument gives id 0 and opens nothing.
  const int row = list->HitTest(menuEvent->pt);
  const int32_t id = adapter->GetGoodsIdAt(row);
  IGoods* goods = id != 0 ? catalog_.GetGoods(id, 0) : nullptr;
  if (!goods) return true;
  const std::string code = goods->GetCode();

  // Moving to the top makes sense only in the user's own order, so the item is removed on the page
  // of all symbols.
  if (!onFavorites) menu.DeleteMenu(kMenuMoveTop);
  menu.SetItemText(kMenuFavorite, FormatTextW(goods->IsFavorite() ? "2_41" : "2_40", L""));
  menu.SetItemText(kMenuAlerts, FormatTextW("2_66", L"0"));
  ReminderSetting reminder;
  // Alerts need a reminder setting for this code with a non-empty point list. Otherwise the item
  // stays disabled and shows the count 0 set above.
  const bool canAlert = users_.FindReminderSetting(code, &reminder) && !reminder.pointListStr.empty();
  if (canAlert) {
    const int alerts = QuoteShell::Get().CountAlarms(code);
    menu.SetItemText(kMenuAlerts, FormatTextW("2_66", std::to_wstring(alerts)));
  }
  menu.EnableMenuItem(kMenuAlerts, canAlert);
  const int positions = QuoteShell::Get().CountPositions(code);
  menu.SetItemText(kMenuPositions, FormatTextW("2_51", std::to_wstring(positions)));
  menu.EnableMenuItem(kMenuPositions, positions >= 1);

  // The menu runs its own message loop, in which the pane may be destroyed. After it returns,
  // members may be touched only if this weak pointer is still alive.
  std::weak_ptr<bool> alive = m_alive;
  const int command = menu.TrackPopupMenu(kit::TPM_RETURNCMD, pt.x + 8, pt.y + 12, GetHwnd(), 100);
  if (alive.expired()) return true;
  const auto wp = static_cast<win::WPARAM>(goods->GetId());
  switch (command) {
    case kMenuOpen:
      Track("1_1_11");
      PostToMain(WM_SELECT_SYMBOL, wp, 0);
      break;
    case kMenuPositions:
      Track("1_1_12");
      PostToMain(WM_SHOW_SYMBOL_POSITIONS, wp, 0);
      break;
    case kMenuMoveTop:
      Track("1_1_10");
      favorites_.MoveToFront(code);
      break;
    case kMenuFavorite:
      // The state is read again after the menu has closed. The stored list and the mark on the
      // instrument are changed together, since the menu text and this branch go by the mark. Rows
      // of the favourites page are collected anew in OnFavoritesChanged.
      if (goods->IsFavorite()) {
        Track("1_1_13");
        favorites_.RemoveFavorite(code);
        goods->SetFavorite(0);
      } else {
        Track("1_1_14");
        favorites_.AddFavorite(code);
        goods->SetFavorite(1);
      }
      allAdapter_->Refresh();
      favAdapter_->Refresh();
      break;
    case kMenuAlerts:
      Track("1_1_18");
      PostToMain(WM_OPEN_PRICE_ALERT, wp, 0);
      break;
    default:
      break;
  }
  return true;
}

// ---- favourites --------------------------------------------------------------------------------

void XSymbolWnd::RequestFavorites() {
  // The reply is loaded into the shared favourites before this page is filled from them, and the
  // rest of the program is told last, so receivers of WM_FAVORITES_CHANGED find the new list.
  http_.GetFavoriteList(flag_, [this](const XResponse& reply) {
    if (reply.IsSuccess()) {
      favorites_.LoadFromJson(reply.GetText());
      FillFavorites();
      favAdapter_->Refresh();
      PostToMain(WM_FAVORITES_CHANGED, 0, 0);
      AppServices::BroadcastMessage(WM_FAVORITES_CHANGED, 0, 0);
    } else {
      // The watchlist keeps what it held (it belongs to the signed-in user); the page empties.
      favorites_.LoadFromJson("{}");
      favAdapter_->SetGoods({});
      favAdapter_->Refresh();
    }
  });
}

void XSymbolWnd::OnFavoritesChanged() {
  // A change of favourites alters only how the rows of all symbols look, so that list is refreshed
  // without being collected again. The favourites page gets a new set of rows.
  allAdapter_->Refresh();
  FillFavorites();
  favAdapter_->Refresh();
  SubscribeVisibleCodes();
}

void XSymbolWnd::OnLoginChanged() {
  // The page is emptied at once so that the previous user's favourites do not stay on view until
  // the reply arrives.
  favAdapter_->SetGoods({});
  favAdapter_->Refresh();
  RequestFavorites();
  SubscribeVisibleCodes();

  buttons_ = Json::Value();
  checkIn_ = Json::Value();
  RequestQuickEntryButtons();
  auto* check = FindChildByName("ck_quick");
  kit::SWindow* area = FindChildByName("quick_entry_layout");
  if (check && area && !area->IsVisible()) {
    // The box is checked before the command fires, because OnQuickToggle reads its state to decide
    // whether to show the area.
    check->SetCheck(true);
    check->FireCommand();
    area->SetVisible(true, true);
  }
}

void XSymbolWnd::PlaceAddSymbolRow() {
  if (!favList_) return;
  addSymbolRow_ = favList_->FindChildByName("wnd_op");
  if (!addSymbolRow_) return;
  // shownEnd is the row after the last one in view. With 10 favourites there are 13 rows, and 13 -
  // 4 = 9 is the last instrument; the add-symbol row appears once shownEnd reaches 9.
  const int shownEnd = favList_->GetFirstVisibleItem() + favList_->GetVisibleCount();
  addSymbolRow_->SetVisible(shownEnd >= favAdapter_->GetRowCount() - kFavoritesTail, false);
  kit::CRect rc = GetRoot()->GetClientRect();
  rc.top = rc.bottom - 120;
  addSymbolRow_->Move(rc);
}

void XSymbolWnd::OnAddSymbolClick() {
  // Firing the button's command takes the same path as a click, ending in ShowAllSymbolsPage.
  if (auto* all = FindChildByName("bt_tb_all_symbols")) {
    all->SetCheck(true);
    all->FireCommand();
  }
}

// ---- keys --------------------------------------------------------------------------------------

void XSymbolWnd::OnKeyDown(unsigned key, win::LPARAM lp) {
  // Key 229 carries no direction of its own, so the high word of lp decides: 0x33 counts as Up,
  // other values as Down. Page Up and Page Down are then mapped to the arrows, so they too move by
  // one row and are tracked.
  if (key == 229) key = win::HIWORD(static_cast<uintptr_t>(lp)) == 0x33 ? win::VK_UP : win::VK_DOWN;
  if (key == win::VK_PRIOR) key = win::VK_UP;
  if (key == win::VK_NEXT) key = win::VK_DOWN;
  if (key == win::VK_UP || key == win::VK_DOWN) Track("5_12_3");
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_symbols");
  if (!tabs) return;
  const bool favorites = tabs->GetCurSel() == 0;
  kit::SListViewBase* list = favorites ? favList_ : allList_;
  if (!list) return;
  const int sel = list->GetSel();
  // The favourites list ends with three rows that hold no instrument.
  const int last = favorites ? favAdapter_->GetRowCount() - kFavoritesTail : allAdapter_->GetRowCount() - 1;
  if (key == win::VK_UP && sel == 0) return;
  if (key == win::VK_DOWN && sel >= last) return;
  list->OnKeyDown(key, 0);
}

// ---- quotes ------------------------------------------------------------------------------------

void XSymbolWnd::SubscribeVisibleCodes() {
  // A set, so a code is asked for once. It stays empty when there are no tabs or the page is
  // neither of the two lists.
  std::set<std::string> codes;
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_symbols");
  if (tabs) {
    const int page = tabs->GetCurSel();
    kit::SListViewBase* list = page == 0 ? favList_ : page == 1 ? allList_ : nullptr;
    SymbolDataAdapter* adapter = page == 0 ? favAdapter_.get() : allAdapter_.get();
    if (list) {
      const int first = list->GetFirstVisibleItem();
      // The end is exclusive: first 3 with 10 rows in view covers rows 3 to 12. Rows that hold no
      // instrument give an empty code and are skipped.
      const int end = first + list->GetVisibleCount();
      for (int row = first; row < end; ++row) {
        std::string code = adapter->GetCodeAt(row);
        if (!code.empty()) codes.insert(std::move(code));
      }
    }
  }
  subscribed_ = codes;
  // The complete set is handed over on each call, even when empty. The callback draws the page
  // shown when quotes arrive, which need not be the one shown when subscribing.
  quotes_.SetExtraCodes(subscribed_, flag_, [this] { RefreshShownPage(); });
}

void XSymbolWnd::RefreshShownPage() {
  auto* tabs = FindChildByName2<kit::STabCtrl>("tb_symbols");
  if (!tabs || !tabs->IsVisible(true)) return;
  (tabs->GetCurSel() == 0 ? favAdapter_ : allAdapter_)->RefreshChangedRows();
}

// ---- quick-entry strip -------------------------------------------------------------------------

void XSymbolWnd::RequestQuickEntryButtons() {
  http_.PostAsync("/api/startup/select/buttons", Json::Value(Json::objectValue), flag_,
                  [this](const XResponse& reply) {
                    if (!reply.IsSuccess()) return;
                    // The buttons are filled before the badges, which read the links from
                    // buttons_. A failed reply leaves the strip as it was.
                    buttons_ = reply.GetData();
                    UpdateQuickEntryButtons();
                    UpdateQuickEntryBadges();
                  },
                  true);
}

void XSymbolWnd::UpdateQuickEntryButtons() {
  kit::SWindow* strip = FindChildByName("wnd_quick_entry");
  if (!strip) return;
  const int count = buttons_.isArray() ? static_cast<int>(buttons_.size()) : 0;
  // An empty strip takes no room.
  strip->SetVisible(count > 0, true);
  for (int i = 0; i < kQuickEntryCount; ++i) {
    kit::SWindow* button = strip->FindChildByID(kFirstQuickEntry + i);
    if (!button) continue;
    // Each button is hidden first and shown again only if there is an item for it: two items show
    // ids 1000 and 1001 and leave 1002 and 1003 hidden. Items after the fourth have no button.
    button->SetVisible(false, true);
    if (i >= count) continue;
    const Json::Value& item = buttons_[i];
    if (kit::SWindow* icon = button->FindChildByName("lb_icon")) {
      icon->SetAttribute("url", item["icon"].isString() ? item["icon"].asString() : std::string());
    }
    if (kit::SWindow* title = button->FindChildByName("lb_title")) {
      title->SetWindowText(std::string_view(item["title"].isString() ? item["title"].asString() : std::string()));
    }
    button->SetVisible(true, true);
  }
  strip->RequestRelayout();
}

// Runs after the buttons arrive and again on WM_REFRESH_TASK_BADGE. The two sources may be ready
// in either order, so it returns until both the sign-in data and the button list are there.
void XSymbolWnd::UpdateQuickEntryBadges() {
  checkIn_ = users_.GetSignInInfo();
  kit::SWindow* strip = FindChildByName("wnd_quick_entry");
  if (!strip || checkIn_.isNull() || buttons_.isNull() || !checkIn_.isObject() || !buttons_.isArray()) return;
  // An amount may come as text or as a number.
  auto text = [this](const char* key) {
    const Json::Value& v = checkIn_[key];
    return v.isString() ? v.asString() : v.isNumeric() ? JsonToString(v) : std::string();
  };
  // A missing or non-integer value counts as 0, so absent sign-in data for today reads as not yet
  // signed.
  auto integer = [this](const char* key) { return checkIn_[key].isIntegral() ? checkIn_[key].asInt() : 0; };
  for (int i = 0; i < kQuickEntryCount && i < static_cast<int>(buttons_.size()); ++i) {
    kit::SWindow* button = strip->FindChildByID(kFirstQuickEntry + i);
    if (!button) continue;
    kit::SWindow* badge = button->FindChildByName("img_new");
    if (!badge) continue;
    const std::string link = buttons_[i]["link"].isString() ? buttons_[i]["link"].asString() : std::string();
    kit::SWindow* guide = button->FindChildByName("wnd_guild");
    if (link == "zerkit://sign") {
      const bool signedToday = integer("todaySign") != 0;
      if (signedToday && GuideVisible(guide)) HideGuide(guide);
      if (!signedToday) {
        // The guide is offered until a click has been stored as "1". The visibility test keeps a
        // badge refresh from opening it a second time.
        if (users_.GetUserValue("signBtnClick") != "1" && guide && !GuideVisible(guide)) {
          ShowQuickEntryGuide(guide, 1, L"12_2", "signBtnClick", "9_6_1", "9_6_2");
        }
        const std::string amount = text("signAmount");
        if (!amount.empty() && amount != "0") {
          // An amount of 5 reads "$5", or "$?" when the reward type is not 0. Unlike the mission
          // badge below, this one shows until the user has signed in for the day, even with no
          // amount.
          badge->SetWindowText(std::string_view("$" + (integer("signRewradType") != 0 ? std::string("?") : amount)));
        }
      }
      badge->SetVisible(!signedToday, true);
    } else if (link == "zerkit://mission") {
      const std::string amount = text("taskAmount");
      if (amount.empty() || amount == "0") {
        badge->SetVisible(false, true);
        if (GuideVisible(guide)) HideGuide(guide);
      } else {
        badge->SetWindowText(std::string_view("$" + amount));
        badge->SetVisible(true, true);
        if (users_.GetUserValue("taskBtnClick") != "1" && guide && !GuideVisible(guide)) {
          ShowQuickEntryGuide(guide, 3, L"11_2", "taskBtnClick", "9_6_3", "9_6_4");
        }
      }
    }
  }
}

void XSymbolWnd::ShowQuickEntryGuide(kit::SWindow* guide, int placement, const wchar_t* content,
                                     const char* clickedKey, const char* shownEvent, const char* nextEvent) {
  if (!QuoteShell::Get().showGuide) return;
  Track(shownEvent);
  // The callback may run long after this method has returned and after the pane is gone. It
  // therefore checks the flag before using the pane, and owns copies of the two strings.
  std::weak_ptr<nbase::WeakFlag> alive = flag_;
  const std::string key = clickedKey, event = nextEvent;
  QuoteShell::Get().showGuide(guide, GetHwnd(), placement, content, L"5_46", [this, alive, key, event] {
    if (alive.expired()) return;
    users_.SetUserValue(key, "1");
    Track(event.c_str());
  });
}

void XSymbolWnd::OnQuickEntryCommand(int index) {
  if (!buttons_.isArray() || index >= static_cast<int>(buttons_.size())) return;
  const Json::Value& item = buttons_[index];
  auto* param = new AppCommandParam;
  param->link = item["link"].isString() ? item["link"].asString() : std::string();
  param->title = item["title"].isString() ? item["title"].asString() : std::string();
  kit::SWindow* button = FindChildByID(kFirstQuickEntry + index);
  kit::SWindow* badge = button ? button->FindChildByName("img_new") : nullptr;
  // The event depends on whether the badge was showing, so it is tracked before the badge is
  // hidden. Storing the key first stops later refreshes from offering the guide again.
  auto clicked = [&](const char* key, const char* withBadge, const char* without) {
    users_.SetUserValue(key, "1");
    if (badge) {
      Track(badge->IsVisible() ? withBadge : without);
      badge->SetVisible(false, false);
      HideGuide(button->FindChildByName("wnd_guild"));
    } else {
      Track(without);
    }
  };
  if (param->link == "zerkit://sign") {
    clicked("signBtnClick", "17_0_2", "17_0_1");
  } else if (param->link == "zerkit://mission") {
    clicked("taskBtnClick", "17_0_4", "17_0_3");
  }
  if (param->link.rfind("http", 0) != 0) {
    const std::size_t scheme = param->link.find("://");
    if (scheme != std::string::npos) param->link = param->link.substr(scheme + 3);
  }
  win::HWND main = AppServices::GetMainHwnd();
  // A successful post hands param to the main window, which then owns it. If there is no window or
  // the post fails, it is deleted here.
  if (!main || !win::IsWindow(main) || !win::PostMessage(main, WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), 0)) {
    delete param;
  }
}

void XSymbolWnd::OnQuickToggle() {
  auto* check = FindChildByName("ck_quick");
  kit::SWindow* area = FindChildByName("quick_entry_layout");
  if (!check) return;
  const bool checked = check->IsChecked();
  if (area) area->SetVisible(checked, true);
  Track(checked ? "1_1_19" : "1_1_20");
}

void XSymbolWnd::OnLoggedOut() {
  // With buttons_ null, a badge refresh arriving while signed out returns early. OnLoginChanged
  // requests the buttons again.
  buttons_ = Json::Value();
  checkIn_ = Json::Value();
  if (kit::SWindow* strip = FindChildByName("wnd_quick_entry")) strip->SetVisible(false, false);
  for (int i = 0; i < kQuickEntryCount; ++i) {
    if (kit::SWindow* button = FindChildByID(kFirstQuickEntry + i)) {
      button->SetVisible(false, false);
      HideGuide(button->FindChildByName("wnd_guild"));
    }
  }
}

void XSymbolWnd::OnRepositionPopups() {
  // The guides are placed relative to their buttons, so the message is passed on to each one that
  // exists.
  for (int i = 0; i < kQuickEntryCount; ++i) {
    kit::SWindow* button = FindChildByID(kFirstQuickEntry + i);
    if (kit::SWindow* guide = button ? button->FindChildByName("wnd_guild") : nullptr) {
      guide->SSendMessage(WM_REPOSITION_POPUPS, 0, 0);
    }
  }
}

// The guides are shown and hidden along with the pane, so none is left on screen without its
// button. The codes are subscribed again on showing, since the rows may have changed meanwhile.
void XSymbolWnd::OnShowWindow(bool shown) {
  for (int i = 0; i < kQuickEntryCount; ++i) {
    kit::SWindow* button = FindChildByID(kFirstQuickEntry + i);
    if (kit::SWindow* guide = button ? button->FindChildByName("wnd_guild") : nullptr) guide->SetVisible(shown, false);
  }
  if (shown) SubscribeVisibleCodes();
}
