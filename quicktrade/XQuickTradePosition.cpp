/*
 * Shows the open quick positions as two side-by-side lists over the same rows and keeps them
 * moving as one. Refresh is the centre: filter changes, account switches and store changes end
 * there, and it reads the matching records from CQuickPositionDataMgr into rows_, hands them to
 * both adapters and subscribes contracts not yet followed. Later quotes only redraw the wide list.
 * OnInit ties the lists and the separate horizontal bar together, with syncing_ stopping one
 * list's change from echoing back. Choices leave as messages posted to the parent.
 */
#include "quicktrade/XQuickTradePosition.h"

#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "ctrls/SimpleDataAdapter.h"
#include "net/XNetClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SScrollBar.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "trade/HoldingTexts.h"
#include "ctrls/ListHeaderLayout.h"
#include "ctrls/PopupUi.h"

namespace {

constexpr win::UINT kSyncHScroll = 3121;  // posted to itself once the kit has laid the lists out
constexpr char kPositionHeaderKey[] = "QuickPositionHeader";

void SetColour(kit::SWindow* label, const char* color) {
  if (label) label->SetAttribute("colorText", color);
}

// The length is tested first because size() - 4 would wrap for a shorter name and compare would
// throw. "history_xpop" passes, "pop" does not.
bool IsPopCommand(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, "xpop") == 0; }

}  // namespace

// The wide part of the table: one row per position, its cells named after the header's columns.
class QuickPositionAdapter : public kit::SMcAdapterBase {
 public:
  // Copies the pointers, not the records, so a later change in a record shows at the next redraw
  // without a new SetItems.
  void SetItems(const std::vector<QuickPositionPtr>& items) {
    items_ = items;
    notifyDataSetChanged();
  }
  int getCount() override { return static_cast<int>(items_.size()); }
  // The bound 11 is the length of kColumns and must grow with it; a number outside the range gives
  // an empty name.
  std::string GetColumnName(int iCol) const override {
    static const char* const kColumns[] = {"typeName", "realTimeProfitLoss", "changePoint", "stopProfit",
                                           "stopLoss", "currentPrice",       "createPrice", "createTime",
                                           "buyMoney", "orderId",            "exx"};
    return iCol >= 0 && iCol < 11 ? kColumns[iCol] : "";
  }
  IGoods* GetGoods(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
    return CGoodsManagerNew::GetInstance().FindGoodsA(items_[static_cast<size_t>(row)]->contractName);
  }
  int64_t GetPositionId(int row) const {
    return row >= 0 && row < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(row)]->id : 0;
  }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;

 private:
  std::vector<QuickPositionPtr> items_;
};

// The fixed part of the table: the account kind and the symbol of each row.
template <class Item>
class TCodeAdapter : public kit::SMcAdapterBase {
 public:
  void SetItems(const std::vector<Item>& items) {
    items_ = items;
    notifyDataSetChanged();
  }
  int getCount() override { return static_cast<int>(items_.size()) + blankRows_; }
  std::string GetColumnName(int iCol) const override {
    return iCol == 0 ? "acct_type" : iCol == 1 ? "code" : "";
  }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
    if (position < 0 || position >= static_cast<int>(items_.size())) {
      item->SetVisible(false);
      return;
    }
    // The same panel may have been hidden for an earlier position, so it has to be shown again.
    item->SetVisible(true);
    const auto& p = *items_[static_cast<size_t>(position)];
    popup_ui::SetText(item, "acct_type", p.isTest ? L"13_34" : L"13_33");
    popup_ui::SetText(item, "code", holding_text::ContractNameText(p));
  }

 private:
  std::vector<Item> items_;
  int blankRows_ = 0;
};

void QuickPositionAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  // The template is unpacked only into an empty panel; later calls find the children in place and
  // just change their contents.
  if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
  if (position < 0 || position >= getCount()) return;
  const PositionHoldModelQuick& p = *items_[static_cast<size_t>(position)];
  if (IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(p.contract)) {
    // buyType 1, drawn with the sell icon below, is priced at the ask, and other values at the
    // bid: a sold position is bought back at the ask.
    const std::u16string price = goods->GetText(p.buyType == 1 ? GoodsFieldId::kAsk : GoodsFieldId::kBid);
    popup_ui::SetText(item, "currentPrice", std::wstring(price.begin(), price.end()));
  }
  if (kit::SWindow* cell = item->FindChildByName("realTimeProfitLoss")) {
    if (kit::SWindow* tips = cell->FindChildByName("img_tips")) tips->SetVisible(false);
    popup_ui::SetText(cell, "lb_text", holding_text::OutcomeAmountText(p));
  }
  // Only a leading minus makes the change unfavourable; an empty text counts as favourable. With
  // changePoint "-1.2" and aboutClose 1, the change and the stop-loss price take the down colour
  // while the stop-profit price stays neutral. With "3.5" the change and the stop-profit price
  // take the up colour instead. With aboutClose 0 all three stay neutral.
  const bool favourable = p.changePoint.empty() || p.changePoint[0] != '-';
  const bool near = p.aboutClose != 0;
  const char* eq = "@color/x_color_eq";
  if (kit::SWindow* cell = item->FindChildByName("changePoint")) {
    kit::SWindow* text = cell->FindChildByName("lb_text");
    if (text) text->SetWindowText(holding_text::ChangePointText(p));
    SetColour(text, near ? (favourable ? "@color/x_color_up" : "@color/x_color_down") : eq);
    // A negative aboutClose still counts as near for the colours, but brings no icon.
    if (kit::SWindow* tips = cell->FindChildByName("img_tips")) tips->SetVisible(p.aboutClose > 0);
  }
  popup_ui::SetText(item, "txt_TypeName", holding_text::BuyTypeText(p));
  if (kit::SWindow* icon = item->FindChildByName("img_buy_sell"))
    icon->SetAttribute("skin", p.buyType == 1 ? "skn_icon_sell" : "skn_icon_buy");
  if (kit::SWindow* stop = item->FindChildByName("stopLoss")) {
    stop->SetWindowText(holding_text::StopLossPriceText(p));
    SetColour(stop, near && !favourable ? "@color/x_color_down" : eq);
  }
  if (kit::SWindow* stop = item->FindChildByName("stopProfit")) {
    stop->SetWindowText(holding_text::StopProfitPriceText(p));
    SetColour(stop, near && favourable ? "@color/x_color_up" : eq);
  }
  popup_ui::SetText(item, "createPrice", holding_text::CreatePriceText(p));
  popup_ui::SetText(item, "createTime", holding_text::CreateTimeText(p));
  popup_ui::SetText(item, "txt_money", holding_text::AmountText(p));
  popup_ui::SetText(item, "orderId", holding_text::OrderNumText(p));
}

XQuickTradePosition::XQuickTradePosition() : SHostWnd("LAYOUT:XML_QUICK_TRADE_POSITION") {
  OnCommand("btn_pop_history", [this] { PostToParent(WM_SHOW_QUICK_POP_HISTORY, 101, 0); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs*) {
    OnSymbolChanged();
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_dir", [this](kit::EventArgs*) {
    OnDirectionChanged();
    return true;
  });
}

XQuickTradePosition::~XQuickTradePosition() = default;

// Posts instead of sending, so the parent acts after the current list event has returned; without
// a window or a parent nothing goes out.
void XQuickTradePosition::PostToParent(win::UINT msg, win::WPARAM wp, win::LPARAM lp) const {
  if (win::HWND parent = m_hWnd ? win::GetParent(m_hWnd) : nullptr) win::PostMessage(parent, msg, wp, lp);
}

bool XQuickTradePosition::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                               win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      return true;
    case WM_QUICK_SYMBOL_SELECTED:
    case WM_QUICK_SHOW_SYMBOL_POSITIONS:
      OnShowSymbol(static_cast<int32_t>(wp));
      return true;
    case WM_QUICK_ACCOUNT_CHANGED:
      // Replaces the account kind that OnInit took from the stored user value.
      demo_ = wp != 0;
      Refresh();
      return true;
    case WM_RESUBSCRIBE_QUOTES:
      Refresh();
      return true;
    case WM_LOGIN_CHANGED:
      // The store is emptied before Refresh, or the rows of the former login would be read again.
      CQuickPositionDataMgr::Instance().Clear();
      Refresh();
      LoadHeader();
      return true;
    case WM_LOGGED_OUT:
      return true;
    case WM_QUICK_POSITION_HEADER_SAVED:
      LoadHeader();
      return true;
    case kSyncHScroll:
      SyncHScroll();
      return true;
    case win::WM_SIZE:
      // The base class handles WM_SIZE only after this switch, so the bar is measured later, from
      // a posted message.
      win::PostMessage(hwnd, kSyncHScroll, 0, 0);
      break;
    case win::WM_KEYDOWN:
      if (wp == win::VK_UP || wp == win::VK_DOWN) popup_ui::Track("5_12_5");
      break;
    case win::WM_SHOWWINDOW:
      if (wp) popup_ui::Track("20_1_2");
      break;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XQuickTradePosition::OnInit() {
  weakFlag_ = std::make_shared<nbase::WeakFlag>();
  // The account the quick-trade window starts on, until its first 4125: the lists may be made
  // after that window has told its choice.
  const std::string acct = CUserDataMgr::GetInstance().GetUserValue("acct");
  // An unset value counts as demo, just like "1"; other values select the other account kind.
  demo_ = acct.empty() || acct == "1";
  positionList_ = FindChildByName2<kit::SMCListView>("lv_position");
  positions_ = std::make_shared<QuickPositionAdapter>();
  popup_ui::RegisterWindow(m_hWnd);
  symbolList_ = FindChildByName2<kit::SMCListView>("lv_symbol");
  symbols_ = std::make_shared<TCodeAdapter<QuickPositionPtr>>();
  for (kit::SMCListView* list : {positionList_, symbolList_}) {
    if (!list) continue;
    // Both lists need the same fixed row height, because SyncScroll copies the raw scroll
    // position: at 32 a row, position 320 puts row 10 at the top of each.
    list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(32, 0));
    if (list == positionList_) list->SetAdapter(positions_);
    else list->SetAdapter(symbols_);
    list->SubscribeEvent(kit::EVT_SCROLL, [this](kit::EventArgs* e) {
      auto* s = static_cast<kit::EventScroll*>(e);
      // A vertical move is passed to the other list; a horizontal one matters only in the wide
      // list, whose position the separate bar repeats.
      if (s->vertical) SyncScroll(e->sender, s->pos);
      else if (scrollH_ && e->sender == positionList_) scrollH_->SetScrollPos(s->pos, false);
      return false;
    });
    for (int hover : {kit::EVT_ITEMPANEL_HOVER, kit::EVT_ITEMPANEL_LEAVE})
      list->SubscribeEvent(hover, [this, hover](kit::EventArgs* e) {
        for (kit::SMCListView* other : {positionList_, symbolList_}) {
          // The list under the mouse is skipped, and the other one may have no panel for this row
          // at the moment, hence the null test.
          kit::SItemPanel* panel = other && other != e->sender ? other->GetItemPanel(e->itemIndex) : nullptr;
          if (!panel) continue;
          if (hover == kit::EVT_ITEMPANEL_HOVER) panel->ModifyState(kit::WndState_Hover, 0);
          else panel->ModifyState(0, kit::WndState_Hover);
        }
        return false;
      });
    list->SubscribeEvent(kit::EVT_LV_ITEMCLICK, [this](kit::EventArgs* e) {
      popup_ui::Track("3_1_12");
      // A click posts 100 in lParam, while OnRowSelected posts 1 for a change of selection, so the
      // parent can tell the two apart.
      if (IGoods* goods = GoodsOf(static_cast<kit::EventLVItem*>(e)->iItem))
        PostToParent(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 100);
      return false;
    });
    list->SubscribeEvent(kit::EVT_LV_ITEMDBCLICK, [](kit::EventArgs*) { return true; });
    list->SubscribeEvent(kit::EVT_LV_SELCHANGED, [this](kit::EventArgs* e) {
      // While OnRowSelected is setting the other list's selection, syncing_ keeps that change from
      // starting a second round and posting everything twice.
      if (!syncing_) OnRowSelected(static_cast<kit::EventLVSelChanged*>(e)->newSel, e->sender);
      return true;
    });
  }
  if (positionList_ && positionList_->GetHeaderCtrl())
    positionList_->GetHeaderCtrl()->SubscribeEvent(kit::EVT_HEADER_ITEMSWAP, [this](kit::EventArgs*) {
      SaveHeader();
      return false;
    });
  symbolCombo_ = FindChildByName2<kit::SComboBox>("cb_symbol");
  directionCombo_ = FindChildByName2<kit::SComboBox>("cb_dir");
  // The adapters are made even when a combo is absent, because the refills below dereference them.
  for (auto [combo, adapter] : {std::pair{symbolCombo_, &symbolChoices_}, std::pair{directionCombo_, &directionChoices_}}) {
    *adapter = std::make_shared<SimpleDataAdapter>();
    if (!combo) continue;
    if (kit::SListView* list = combo->GetListView())
      list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(32, 0));
    combo->SetAdapter(*adapter);
  }
  // The index of an entry is used directly as the direction filter, so the order of these three
  // must stay in line with what the store expects.
  RefillComboKeepSelection(directionCombo_, *directionChoices_, {"3_38", "3_5", "3_4"});
  std::vector<std::string> names;
  CQuickPositionDataMgr::Instance().GetSymbolNames(names);
  RefillComboKeepSelection(symbolCombo_, *symbolChoices_, names);
  scrollH_ = FindChildByName2<kit::SScrollBar>("scroll_h");
  if (scrollH_) {
    SyncHScroll();
    scrollH_->SubscribeEvent(kit::EVT_SCROLL, [this](kit::EventArgs* e) {
      if (positionList_) positionList_->SetScrollPos(false, static_cast<kit::EventScroll*>(e)->pos, true);
      return false;
    });
  }
  if (IsPopCommand(GetRoot()->GetName())) popup_ui::Show(GetRoot(), "btn_pop_history", false);
  LoadHeader();
  Refresh();
}

// Rebuilds the rows from the store with the present account kind and filters, so it can be called
// after a change to either. Both adapters get the same vector, which keeps a row number meaning
// the same position in both lists.
void XQuickTradePosition::Refresh() {
  CQuickPositionDataMgr& store = CQuickPositionDataMgr::Instance();
  rows_.clear();
  store.GetPositions(demo_, symbol_, direction_, rows_);
  if (positions_) positions_->SetItems(rows_);
  if (symbols_) symbols_->SetItems(rows_);
  std::vector<std::string> names;
  store.GetSymbolNames(names);
  if (symbolChoices_) RefillComboKeepSelection(symbolCombo_, *symbolChoices_, names);
  // One subscription per contract for the window's life: the set only grows.
  std::set<std::string> codes, fresh;
  store.CollectContracts(codes);
  // insert().second is true only for a code not seen before: after {A, B}, a refresh that finds
  // {B, C} subscribes only C.
  for (const std::string& code : codes)
    if (!code.empty() && subscribed_.insert(code).second) fresh.insert(code);
  if (fresh.empty()) return;
  // Held weakly, so a subscription still in place after the window has gone does not keep the
  // adapter alive. The fixed list shows no price and needs no redraw here.
  std::weak_ptr<QuickPositionAdapter> rows = positions_;
  XNetClient::GetInstance().SubscribeCodes(fresh, weakFlag_, [rows] {
    if (auto adapter = rows.lock()) adapter->notifyDataSetChanged();
  });
}

void XQuickTradePosition::OnSymbolChanged() {
  symbol_.clear();
  const int sel = symbolCombo_ ? symbolCombo_->GetCurSel() : -1;
  // Entry 0 and -1, nothing chosen, both leave symbol_ empty, which means no symbol filter. The
  // combo holds display names while the filter is a code, so the name is looked up; a name that is
  // not found leaves the filter empty too.
  if (sel > 0) {
    const std::wstring name = symbolCombo_->GetLBText(sel);
    if (IGoods* goods = CGoodsManagerNew::GetInstance().FindGoods(std::u16string(name.begin(), name.end())))
      symbol_ = goods->GetCode();
  }
  popup_ui::Track("20_1_3");
  Refresh();
}

void XQuickTradePosition::OnDirectionChanged() {
  // The combo reports -1 when nothing is chosen; it is raised to 0, the starting value of the
  // filter.
  direction_ = directionCombo_ ? std::max(0, directionCombo_->GetCurSel()) : 0;
  popup_ui::Track("20_1_4");
  Refresh();
}

void XQuickTradePosition::OnShowSymbol(int32_t goodsId) {
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(goodsId, 0);
  if (!goods || !symbolCombo_) return;
  // The symbol itself, never another whose name merely begins with it.
  const std::wstring name = kit::Utf8ToW(goods->GetName());
  // Stays -1 without a match, so the combo is left with no entry chosen, which OnSymbolChanged
  // reads as no filter.
  int index = -1;
  for (int i = 0; i < symbolCombo_->GetCount(); ++i)
    if (symbolCombo_->GetLBText(i) == name) {
      index = i;
      break;
    }
  symbolCombo_->SetCurSel(index);
}

IGoods* XQuickTradePosition::GoodsOf(int row) const { return positions_ ? positions_->GetGoods(row) : nullptr; }

void XQuickTradePosition::OnRowSelected(int row, kit::SWindow* sender) {
  // Set around SetSel, whose selection event would otherwise lead back into this method.
  syncing_ = true;
  for (kit::SMCListView* list : {positionList_, symbolList_})
    if (list && list != sender && list->GetSel() != row) list->SetSel(row, false);
  syncing_ = false;
  IGoods* goods = GoodsOf(row);
  // A cleared selection, row -1, ends here: the other list has already followed, but the parent is
  // told nothing.
  if (!goods) return;
  PostToParent(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 1);
  // The id by value: a heap block could not be freed by every parent this list may have.
  const uint64_t id = static_cast<uint64_t>(positions_->GetPositionId(row));
  // For example, id 4294967301 (2^32 + 5) goes out as wParam 5 and lParam 1; the receiver must
  // join the halves again.
  PostToParent(WM_QUICK_POSITION_SELECTED, static_cast<win::WPARAM>(id & 0xFFFFFFFFu), static_cast<win::LPARAM>(id >> 32));
}

void XQuickTradePosition::SyncScroll(kit::SWindow* sender, int pos) {
  // Moving the other list can raise its own scroll event, which arrives here while syncing_ is set
  // and is dropped.
  if (syncing_) return;
  syncing_ = true;
  for (kit::SMCListView* list : {positionList_, symbolList_})
    if (list && list != sender) list->SetScrollPos(true, pos, true);
  syncing_ = false;
}

void XQuickTradePosition::SyncHScroll() {
  if (!scrollH_ || !positionList_) return;
  // Brings the layout up to date first; otherwise the range read below could belong to the former
  // size.
  UpdateLayout();
  const kit::ScrollInfo& body = positionList_->GetScrollInfo(false);
  kit::SCROLLINFO si;
  si.fMask = kit::SIF_RANGE | kit::SIF_PAGE | kit::SIF_POS;
  si.nMin = body.min;
  si.nMax = body.max;
  // nPage is unsigned: without the clamp a page of -1 would become 4294967295.
  si.nPage = static_cast<unsigned>(std::max(0, body.page));
  si.nPos = body.pos;
  scrollH_->SetScrollInfo(si, true);
}

void XQuickTradePosition::SaveHeader() {
  if (!positionList_) return;
  // The layout is saved while the argument is evaluated, so removing the tracking call would
  // remove the save as well. The message posted next leads to LoadHeader, which reads the saved
  // layout back.
  popup_ui::Track("20_1_5", SaveHeaderLayout(positionList_->GetHeaderCtrl(), kPositionHeaderKey));
  win::PostMessage(m_hWnd, WM_QUICK_POSITION_HEADER_SAVED, 0, 0);
}

void XQuickTradePosition::LoadHeader() {
  // When no layout could be loaded, the columns stay as they are and nothing is redrawn.
  if (!positionList_ || !LoadHeaderLayout(positionList_->GetHeaderCtrl(), kPositionHeaderKey)) return;
  positionList_->UpdateColumns();
  if (positions_) positions_->notifyDataSetChanged();
  // New columns can change the total width, so the horizontal bar is measured again once this
  // message comes round.
  win::PostMessage(m_hWnd, kSyncHScroll, 0, 0);
}
