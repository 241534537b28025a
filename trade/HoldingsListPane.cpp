/*
 * Keeps three list views showing the same rows in step and filters those rows by symbol and
 * direction. Messages enter through ProcessWindowMessage: the initial one builds adapters,
 * handlers and combos, and a store change leads to Reload, which pulls the filtered rows and gives
 * the same vector to the three adapters. A new filter choice updates symbol_ or direction_ and
 * reloads too. Two flags stop feedback: filling_ mutes the filter handlers during a refill, and
 * syncing_ is set while one list's selection or scroll position is copied to the others. Work that
 * needs a finished layout is posted back to the pane.
 */
#include "trade/HoldingsListPane.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SScrollBar.h"
#include "platform/win/Message.h"
#include "ctrls/ListHeaderLayout.h"

using namespace holdings_ui;

namespace {
// ProcessWindowMessage compares these in one chain with the broadcast messages, so a new number
// must differ from each message tested there before it.
constexpr win::UINT kEditSelf = 3119;
constexpr win::UINT kDeleteSelf = 3120;
constexpr win::UINT kSyncHScroll = 3121;  // posted to itself once the kit has laid the pane out
}  // namespace

// The base class is initialised before config_, so config.layout is read before the move empties
// config; the base must not be given anything from config_.
template <class Row>
THoldingsListPane<Row>::THoldingsListPane(Config config) : kit::SHostWnd(config.layout), config_(std::move(config)) {}

template <class Row>
THoldingsListPane<Row>::~THoldingsListPane() = default;

template <class Row>
win::HWND THoldingsListPane<Row>::CreatePane(win::HWND parent) {
  return CreateChildPane(*this, parent);
}

// The id is the item data that the adapters' Bind put on the panel, so button and menu handlers
// need no row index. An event without a row panel gives 0, which the handlers take as nothing to
// do.
template <class Row>
int64_t THoldingsListPane<Row>::OrderIdOf(const kit::EventArgs* e) {
  auto* panel = dynamic_cast<kit::SItemPanel*>(e->itemPanel);
  return panel ? static_cast<int64_t>(panel->GetItemData()) : 0;
}

// Views the layout lacks are left out, so loops over the result need no null checks.
template <class Row>
std::vector<kit::SMCListView*> THoldingsListPane<Row>::Lists() const {
  std::vector<kit::SMCListView*> lists;
  for (kit::SMCListView* l : {symbolList_, bodyList_, opList_})
    if (l) lists.push_back(l);
  return lists;
}

// True means the message is finished here; false leaves it to the kit.
template <class Row>
bool THoldingsListPane<Row>::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                                  win::LRESULT& result) {
  result = 0;
  if (msg == win::WM_INITDIALOG) {
    OnInit();
    return true;
  }
  if (msg == config_.changedMessage) {
    Reload();
    return true;
  }
  if (msg == WM_LOGIN_CHANGED || msg == WM_LIST_HEADER_CHANGED) {
    LoadHeader();
    return true;
  }
  if (msg == WM_SHOW_SYMBOL_POSITIONS) {
    OnShowSymbol(static_cast<int32_t>(wp));
    return true;
  }
  if (msg == WM_LOGGED_OUT) return true;
  if (msg == win::WM_SIZE) {
    // Posted rather than called, because the lists get their new size only after this handler has
    // returned false.
    win::PostMessage(GetHwnd(), kSyncHScroll, 0, 0);
    return false;  // the kit lays the lists out
  }
  if (msg == kSyncHScroll) {
    // The bar is matched first; releasing a hidden filter may then change its choice and so reload
    // the rows.
    SyncHScroll();
    ReleaseHiddenFilters(*this);
    return true;
  }
  if (msg == kEditSelf || msg == kDeleteSelf) return OnOwnMessage(msg, wp);
  // Only the usage event is recorded; the function still returns false, so the key goes on to the
  // kit.
  if (msg == win::WM_KEYDOWN && (wp == win::VK_UP || wp == win::VK_DOWN)) Track(config_.arrowEvent);
  return false;
}

template <class Row>
void THoldingsListPane<Row>::OnInit() {
  flag_ = std::make_shared<nbase::WeakFlag>();
  // MakeBodyAdapter is pure virtual here, so it cannot be called from the constructor. Reload and
  // the row handlers use body_ without a null check, so it has to be set before either can run.
  body_ = MakeBodyAdapter();
  ops_->SetSkipTradingHours(false);
  bodyList_ = FindChildByName2<kit::SMCListView>(config_.bodyName);
  symbolList_ = FindChildByName2<kit::SMCListView>("lv_symbol");
  opList_ = FindChildByName2<kit::SMCListView>("lv_op");
  if (bodyList_) bodyList_->SetAdapter(body_);
  if (symbolList_) symbolList_->SetAdapter(symbols_);
  if (opList_) opList_->SetAdapter(ops_);
  for (kit::SMCListView* list : Lists()) {
    const std::string name = list->GetName();
    OnEvent(kit::EVT_LV_ITEMCLICK, name, [this](kit::EventArgs* e) {
      const int row = static_cast<kit::EventLVItem*>(e)->iItem;
      Track(config_.clickEvent);
      SelectRow(row, nullptr);
      ReportRowSymbol(row);
      return true;
    });
    OnEvent(kit::EVT_LV_ITEMDBCLICK, name, [this](kit::EventArgs* e) {
      if (e->sender == opList_) return true;  // the operation column has its own buttons
      const int row = static_cast<kit::EventLVItem*>(e)->iItem;
      Track(config_.dblClickEvent);
      SelectRow(row, nullptr);
      OnDoubleClick(body_->GetOrderId(row));
      return true;
    });
    // A selection made by the user is copied to the other two lists. Those SetSel calls may raise
    // this event again; syncing_ drops the echoes, so the symbol is reported once.
    OnEvent(kit::EVT_LV_SELCHANGED, name, [this](kit::EventArgs* e) {
      if (syncing_) return true;
      const int row = static_cast<kit::EventLVSelChanged*>(e)->newSel;
      SelectRow(row, e->sender);
      ReportRowSymbol(row);
      return true;
    });
    // Vertical movement of any list moves the other two, while horizontal movement matters only
    // for the body, whose position is copied to the separate bar.
    OnEvent(kit::EVT_SCROLL, name, [this](kit::EventArgs* e) {
      auto* s = static_cast<kit::EventScroll*>(e);
      if (s->vertical) SyncScroll(e->sender, s->pos);
      else if (scrollH_ && e->sender == bodyList_) scrollH_->SetScrollPos(s->pos, false);
      return true;
    });
    // A row is one line across the three lists: the hover shows in all of them.
    for (int hoverEvent : {kit::EVT_ITEMPANEL_HOVER, kit::EVT_ITEMPANEL_LEAVE}) {
      // Hover adds the state and leave removes it on the panels with the same item index. The
      // sender's own panel is skipped, as is a list that has no panel for that index.
      OnEvent(hoverEvent, name, [this, hoverEvent](kit::EventArgs* e) {
        for (kit::SMCListView* list : Lists()) {
          kit::SItemPanel* panel = list == e->sender ? nullptr : list->GetItemPanel(e->itemIndex);
          if (!panel || panel == e->itemPanel) continue;
          if (hoverEvent == kit::EVT_ITEMPANEL_HOVER) panel->ModifyState(kit::WndState_Hover, 0);
          else panel->ModifyState(0, kit::WndState_Hover);
        }
        return true;
      });
    }
    OnEvent(kit::EVT_CTXMENU, name, [this](kit::EventArgs* e) {
      // Only body rows have a menu; the side columns are the symbol and the buttons.
      const int64_t id = e->sender == bodyList_ ? OrderIdOf(e) : 0;
      if (!id) return true;
      // The event's point is relative to the window, while OnRowMenu expects screen coordinates.
      kit::CPoint pt = static_cast<kit::EventCtxMenu*>(e)->pt;
      ClientToScreen(pt);
      OnRowMenu(id, pt);
      return true;
    });
  }
  OnEvent(kit::EVT_HEADER_ITEMSWAP, "", [this](kit::EventArgs* e) {
    // The handler is registered without a name, so other senders can reach it; false leaves their
    // events alone.
    if (!bodyList_ || e->sender != bodyList_->GetHeaderCtrl()) return false;
    SaveHeader();
    return true;
  });
  // One handler serves the edit buttons of all rows; the panel's id tells which row was pressed.
  OnEvent(kit::EVT_CMD, "btn_edit", [this](kit::EventArgs* e) {
    if (const int64_t id = OrderIdOf(e)) OnEditButton(id);
    return true;
  });
  OnEvent(kit::EVT_CMD, "btn_del", [this](kit::EventArgs* e) {
    if (const int64_t id = OrderIdOf(e)) OnCloseButton(id);
    return true;
  });
  OnCommand("bt_close_all", [this] { OnCloseAll(); });
  OnCommand("btn_pop_history", [this] { PostToMain(WM_SELECT_BILL_PAGE, static_cast<win::WPARAM>(config_.billPage)); });
  OnCommand("x_symbol", [this] { PostToMain(WM_SELECT_BILL_PAGE, static_cast<win::WPARAM>(config_.billPage)); });
  symbolCombo_ = FindChildByName2<kit::SComboBox>("cb_symbol");
  directionCombo_ = FindChildByName2<kit::SComboBox>("cb_dir");
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs*) {
    // The rank follows the choice even during a refill; only the reload is held back by filling_.
    RankFilter(symbolCombo_);
    if (!filling_) OnSymbolChanged();
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_dir", [this](kit::EventArgs*) {
    RankFilter(directionCombo_);
    if (!filling_) OnDirectionChanged();
    return true;
  });
  closeAll_ = FindChildByName("bt_close_all");
  scrollH_ = FindChildByName2<kit::SScrollBar>("scroll_h");
  OnEvent(kit::EVT_SCROLL, "scroll_h", [this](kit::EventArgs* e) {
    if (bodyList_) bodyList_->SetScrollPos(false, static_cast<kit::EventScroll*>(e)->pos, true);
    return true;
  });
  // Index = the broker's type: 1 buy, 2 sell.
  FillCombo(directionCombo_, {"3_38", "3_4", "3_5"}, filling_);
  // rfind with position 0 is a starts-with test: a root named "xpop_a" matches, "a_xpop" does not.
  if (GetRoot()->GetName().rfind("xpop", 0) == 0) {
    if (kit::SWindow* pop = FindChildByName("btn_pop_history")) pop->SetVisible(false);
  }
  LoadHeader();
  Reload();
  win::PostMessage(GetHwnd(), kSyncHScroll, 0, 0);
}

template <class Row>
void THoldingsListPane<Row>::Reload() {
  // The rows are taken with the filters as they stand. If the refill below then changes the symbol
  // choice, OnSymbolChanged calls Reload again with the new filter, and this outer pass returns
  // early, so the close-all state and OnReloaded are handled by the inner pass. On first use the
  // combo goes from -1 to 0, which takes this path once; the second pass finds the same items and
  // ends.
  rows_ = StoreRows(symbol_, direction_);
  body_->SetData(rows_);
  ops_->SetData(rows_);
  symbols_->SetData(rows_);
  // The chosen symbol may be gone: the combo falls back to all symbols, and so does the filter.
  if (FillCombo(symbolCombo_, StoreSymbolNames(), filling_)) {
    OnSymbolChanged();
    return;
  }
  if (closeAll_) closeAll_->EnableWindow(!rows_.empty(), true);
  OnReloaded();
}

template <class Row>
void THoldingsListPane<Row>::OnSymbolChanged() {
  // The filter is the name the trader chose, as the store spells it (a product name that is
  // no catalogue code still filters).
  symbol_ = symbolCombo_ && symbolCombo_->GetCurSel() > 0 ? ComboText(symbolCombo_) : "";
  Reload();
}

template <class Row>
void THoldingsListPane<Row>::OnDirectionChanged() {
  // No choice (-1) counts as 0, the same as the first item.
  direction_ = directionCombo_ ? std::max(0, directionCombo_->GetCurSel()) : 0;
  Reload();
}

// An id the catalogue does not know leaves the filters and rows unchanged.
template <class Row>
void THoldingsListPane<Row>::OnShowSymbol(int32_t goodsId) {
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(goodsId, 0);
  if (!goods) return;
  // Show that instrument's rows, not only its name over all rows.
  int found = -1;
  // Starts at 1 because item 0 stands for all symbols. An item may hold either the name or the
  // code, and the last match wins.
  for (int i = 1; symbolCombo_ && i < symbolCombo_->GetCount(); ++i) {
    const std::string item = kit::WToUtf8(symbolCombo_->GetLBText(i));
    if (item == goods->GetName() || item == goods->GetCode()) found = i;
  }
  if (found > 0) {
    // Without the flag, the selection event would run OnSymbolChanged and reload once more before
    // the Reload below.
    filling_ = true;
    symbolCombo_->SetCurSel(found);
    filling_ = false;
    symbol_ = ComboText(symbolCombo_);
  } else {
    symbol_ = goods->GetCode();
  }
  Reload();
}

// except is the list that already holds the new selection; null brings all lists to the row.
template <class Row>
void THoldingsListPane<Row>::SelectRow(int row, kit::SWindow* except) {
  syncing_ = true;
  for (kit::SMCListView* list : Lists())
    if (list != except && list->GetSel() != row) list->SetSel(row, false);
  syncing_ = false;
}

// A row outside the list or with an unknown code gives no instrument, and then nothing is posted
// or broadcast.
template <class Row>
void THoldingsListPane<Row>::ReportRowSymbol(int row) {
  IGoods* goods = body_->GetGoods(row);
  if (!goods) return;
  PostToMain(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 1);
  AppServices::BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 1);
}

template <class Row>
void THoldingsListPane<Row>::SyncScroll(kit::SWindow* sender, int pos) {
  // The notified SetScrollPos calls below raise scroll events of their own; this check ends them
  // here instead of letting the lists drive each other.
  if (syncing_) return;
  syncing_ = true;
  for (kit::SMCListView* list : Lists())
    if (list != sender) list->SetScrollPos(true, pos, true);  // notified, so it shows the rows there
  syncing_ = false;
}

template <class Row>
void THoldingsListPane<Row>::SaveHeader() {
  if (!bodyList_) return;
  // The result of saving the layout goes along as the usage event's extra text.
  Track(config_.swapEvent, SaveHeaderLayout(bodyList_->GetHeaderCtrl(), config_.headerKey));
  AppServices::BroadcastMessage(WM_LIST_HEADER_CHANGED, 0, 0);
}

template <class Row>
void THoldingsListPane<Row>::LoadHeader() {
  // When no layout could be loaded, the columns stay as they are. Otherwise the cells are bound
  // again and the bar is matched later, as new columns can change the body's width.
  if (!bodyList_ || !LoadHeaderLayout(bodyList_->GetHeaderCtrl(), config_.headerKey)) return;
  bodyList_->UpdateColumns();
  body_->notifyDataSetChanged();
  win::PostMessage(GetHwnd(), kSyncHScroll, 0, 0);
}

template <class Row>
void THoldingsListPane<Row>::SyncHScroll() {
  if (!scrollH_ || !bodyList_) return;
  // The layout is brought up to date first, so the body's range and page are not those of the old
  // size.
  UpdateLayout();
  const kit::ScrollInfo& body = bodyList_->GetScrollInfo(false);
  kit::SCROLLINFO si;
  si.fMask = kit::SIF_RANGE | kit::SIF_PAGE | kit::SIF_POS;
  si.nMin = body.min;
  si.nMax = body.max;
  // Clamped before the cast: a page of -1 would become 4294967295 as a 32-bit unsigned value.
  si.nPage = static_cast<unsigned>(std::max(0, body.page));
  si.nPos = body.pos;
  scrollH_->SetScrollInfo(si, true);
}

template <class Row>
int THoldingsListPane<Row>::TrackRowMenu(const char* menuRes, kit::CPoint pt,
                                         const std::function<void(kit::SMenu&)>& prepare) {
  kit::SMenu menu;
  // A menu that fails to load gives 0, the same answer as a menu closed without a choice. A click
  // at (100, 200) opens the menu at (108, 212).
  if (!menu.LoadMenu(menuRes)) return 0;
  if (prepare) prepare(menu);
  return menu.TrackPopupMenu(kit::TPM_RETURNCMD, pt.x + 8, pt.y + 12, GetHwnd());
}

// The member definitions live in this .cpp, so each row type needs its own instantiation here;
// another type would compile against the header but fail to link.
template class THoldingsListPane<PositionHoldModelV2>;
template class THoldingsListPane<EntrustHoldModel>;
