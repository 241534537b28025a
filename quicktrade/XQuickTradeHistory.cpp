/*
 * Lists the finished quick trades of the demo or real account, optionally for one product, loading
 * them from the server page by page. RequestPage and RequestNewer send the requests, OnReply
 * merges the answers into ids_ (row order) and records_ (data by id), and the list adapter reads
 * both when it draws. A change of account, language or product goes through Reset, which raises
 * generation_ so that answers to earlier requests are dropped, and then asks page 1 again. One
 * button, laid over an extra row below the records, loads the next page or repeats a failed one.
 */
#include "quicktrade/XQuickTradeHistory.h"

#include <algorithm>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SimpleDataAdapter.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/HoldingTexts.h"
#include "ctrls/ListHeaderLayout.h"
#include "ctrls/PopupUi.h"

namespace {

// Used for whole pages and for newer records alike; the parameters tell the server which is
// wanted.
constexpr char kPath[] = "/api/option/history/list";
constexpr char kHeaderKey[] = "QuickPositionHistoryHeader";
constexpr int kLoadMoreWidth = 100;
constexpr int kLoadMoreHeight = 26;
// Posted to itself on a resize: the list has been laid out (and its scroll position held within
// its new range) by the time it arrives, and the load-more button follows its row.
constexpr win::UINT kPlaceLoadMore = 3122;

// The length test comes first because size() - 4 would wrap around for a shorter name and compare
// would throw. A name that is exactly "xpop" matches.
bool EndsWithXpop(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, "xpop") == 0; }

}  // namespace

// Holds no records of its own: it reads ids_ and records_ through the owner at each call, so every
// change to them must be followed by notifyDataSetChanged.
class XQuickTradeHistory::Adapter : public kit::SMcAdapterBase {
 public:
  explicit Adapter(XQuickTradeHistory* owner) : owner_(owner) {}
  // With 20 records and more pages to load this gives 21 rows; row 20 has no record and keeps the
  // place for the load-more button.
  int getCount() override { return static_cast<int>(owner_->ids_.size()) + (owner_->HasMore() ? 1 : 0); }
  std::string GetColumnName(int iCol) const override {
    static const char* const kColumns[] = {"Type",       "productName", "typeName", "profitLoss", "createPrice",
                                           "closePrice", "createTime",  "closeTime", "feed",      "method",
                                           "stopLoss",   "stopProfit",  "investment", "orderId"};
    // The 14 is the length of the array above. A column added there without raising it would get
    // an empty name.
    return iCol >= 0 && iCol < 14 ? kColumns[iCol] : "";
  }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    // A panel that already has children is being reused for another row. Every cell below is
    // therefore set on each call, or the previous row's value would stay.
    if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
    const QuickHistoryModel* r = owner_->Record(position);
    // The row under the last record stands for the pages not loaded: the load-more button covers it.
    if (!r || r->id == 0) {
      item->SetVisible(false);
      return;
    }
    // Undoes the hiding above when a panel that stood for the load-more row is reused for a
    // record.
    item->SetVisible(true);
    namespace text = holding_text;
    popup_ui::SetText(item, "Type", r->isTest ? L"13_34" : L"13_33");
    popup_ui::SetText(item, "productName", text::ContractNameText(*r));
    // buyType 1 is shown as a sell and any other value as a buy; the icon below must use the same
    // test as the text.
    popup_ui::SetText(item, "txt_TypeName", r->buyType == 1 ? L"3_5" : L"3_4");
    if (kit::SWindow* icon = item->FindChildByName("img_buy_sell"))
      icon->SetAttribute("skin", r->buyType == 1 ? "skn_icon_sell" : "skn_icon_buy");
    // The colour is taken from the first character of the raw value, so an empty or zero result
    // has no minus and gets the up colour.
    if (kit::SWindow* cell = item->FindChildByName("profitLoss")) {
      popup_ui::SetText(cell, "lb_text", text::ProfitLossText(*r));
      // A win in the up colour, a loss in the down colour.
      const bool loss = !r->profitLoss.empty() && r->profitLoss[0] == '-';
      if (kit::SWindow* label = cell->FindChildByName("lb_text"))
        label->SetAttribute("colorText", loss ? "@color/x_color_down" : "@color/x_color_up");
    }
    popup_ui::SetText(item, "createPrice", text::CreatePriceText(*r));
    popup_ui::SetText(item, "closePrice", text::ClosePriceText(*r));
    popup_ui::SetText(item, "createTime", text::CreateTimeText(*r));
    popup_ui::SetText(item, "closeTime", text::CloseTimeText(*r));
    popup_ui::SetText(item, "feed", text::FeeText(*r));
    popup_ui::SetText(item, "method", text::CloseTypeText(*r));
    popup_ui::SetText(item, "stopLoss", text::StopLossPriceText(*r));
    popup_ui::SetText(item, "stopProfit", text::StopProfitPriceText(*r));
    popup_ui::SetText(item, "txt_money", text::AmountText(*r));
    popup_ui::SetText(item, "orderId", text::OrderNumText(*r));
  }

 private:
  XQuickTradeHistory* owner_;
};

XQuickTradeHistory::XQuickTradeHistory()
    : SHostWnd("LAYOUT:XML_QUICK_TRADE_HISTORY"), adapter_(std::make_shared<Adapter>(this)) {
  // The same start as after Reset, so that the reply for page 1 counts as current in OnReply.
  pager_.currentPage = 1;
  OnCommand("btn_pop_history", [this] {
    if (win::HWND parent = win::GetParent(m_hWnd)) win::PostMessage(parent, WM_SHOW_QUICK_POP_HISTORY, 102, 0);
  });
  OnCommand("bt_load_more", [this] { OnLoadMore(); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs*) {
    OnSymbolChanged();
    return true;
  });
}

XQuickTradeHistory::~XQuickTradeHistory() = default;

// Null for a negative row, for the load-more row under the records and for an id without data. The
// pointer leads into records_ and must not be kept across a Reset.
const QuickHistoryModel* XQuickTradeHistory::Record(int row) const {
  if (row < 0 || row >= static_cast<int>(ids_.size())) return nullptr;
  auto it = records_.find(ids_[static_cast<size_t>(row)]);
  return it == records_.end() ? nullptr : &it->second;
}

// Cases that return true end the message here; those that break let the base window handle it as
// well.
bool XQuickTradeHistory::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                              win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      return true;
    case win::WM_SHOWWINDOW:
      if (wp) {
        popup_ui::Track("20_14_2");
        FillSymbolList();  // the products may have come since
        // Without records page 1 is asked, which does nothing if that request is already under
        // way; otherwise only what closed since the newest record is fetched.
        if (ids_.empty()) RequestPage(1);
        else RequestNewer();
      }
      break;
    case WM_LOGIN_CHANGED:
      // Reset has to come before RequestPage: it empties pagesAsked_. Otherwise a page 1 still
      // under way for the previous account would block the new request, and its own reply would
      // then be dropped as outdated.
      Reset(false);
      RequestPage(1);
      LoadHeader();
      return true;
    case WM_LOGGED_OUT:
      // The account that signed out leaves nothing behind the sign-in dialog.
      Reset(false);
      return true;
    case WM_QUICK_ACCOUNT_CHANGED:
      // Set before RequestPage, which reads it for the "simulation" parameter.
      demo_ = wp != 0;
      Reset(false);
      RequestPage(1);
      return true;
    case WM_REFRESH_OPTION_NOTICES:
      RequestNewer();
      return true;
    case WM_QUICK_HISTORY_HEADER_SAVED:
      LoadHeader();
      return true;
    case kPlaceLoadMore:
      PlaceLoadMore();
      return true;
    case win::WM_SIZE:
      win::PostMessage(hwnd, kPlaceLoadMore, 0, 0);
      break;
    case win::WM_KEYDOWN:
      if (wp == win::VK_UP || wp == win::VK_DOWN) popup_ui::Track("5_12_7");
      break;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XQuickTradeHistory::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  // The server's texts come in the new language.
  Reset(false);
  RequestPage(1);
}

void XQuickTradeHistory::OnInit() {
  popup_ui::RegisterWindow(m_hWnd);
  // Must be in place before FillSymbolList below, whose first choice already sends a request
  // carrying this flag.
  weakFlag_ = std::make_shared<nbase::WeakFlag>();
  list_ = FindChildByName2<kit::SMCListView>("lv_his");
  const std::string acct = CUserDataMgr::GetInstance().GetUserValue("acct");
  // Also needed before that first request. An empty value or "1" means the demo account, anything
  // else the real one.
  demo_ = acct.empty() || acct == "1";
  if (list_) {
    // Rows are 32 high, which leaves room for the load-more button: 5 down plus its height of 26
    // ends at 31.
    list_->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(32, 0));
    list_->SetAdapter(adapter_);
    list_->SubscribeEvent(kit::EVT_SCROLL, [this](kit::EventArgs* e) {
      // The button is a separate window element and not part of the row, so it has to be moved
      // after each vertical scroll.
      if (e->sender && static_cast<kit::EventScroll*>(e)->vertical) PlaceLoadMore();
      e->bubbleUp = false;
      return true;
    });
    list_->SubscribeEvent(kit::EVT_LV_SELCHANGED, [this](kit::EventArgs* e) {
      OnListSelChanged(static_cast<kit::EventLVSelChanged*>(e)->newSel);
      return false;
    });
    list_->SubscribeEvent(kit::EVT_VISIBLE_ITEMS_CHANGED, [](kit::EventArgs* e) {
      e->bubbleUp = false;
      return true;
    });
    if (kit::SHeaderCtrl* header = list_->GetHeaderCtrl())
      header->SubscribeEvent(kit::EVT_HEADER_ITEMSWAP, [this](kit::EventArgs*) {
        SaveHeader();
        return false;
      });
  }
  symbolCombo_ = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (symbolCombo_) {
    symbolChoices_ = std::make_shared<SimpleDataAdapter>();
    if (kit::SListView* drop = symbolCombo_->GetListView())
      drop->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(32, 0));
    symbolCombo_->SetAdapter(symbolChoices_);
    FillSymbolList();  // its first choice asks page 1
  }
  if (EndsWithXpop(GetRoot()->GetName())) popup_ui::Show(GetRoot(), "btn_pop_history", false);
  popup_ui::Show(GetRoot(), "bt_load_more", false);
  LoadHeader();
}

void XQuickTradeHistory::FillSymbolList() {
  if (!symbolCombo_ || !symbolChoices_) return;
  // The first entry stands for all products. It must stay at index 0, because OnSymbolChanged sets
  // a contract only for a selection above 0.
  std::vector<std::string> names{"3_37"};
  for (const QuickProduct& product : CTradeCatalogMgr::Instance().GetQuickProducts()) names.push_back(product.name);
  RefillComboKeepSelection(symbolCombo_, *symbolChoices_, names);
}

void XQuickTradeHistory::OnSymbolChanged() {
  // Cleared first, so the first entry, no selection or a name without a known instrument all lead
  // to an unfiltered request.
  contract_.clear();
  const int sel = symbolCombo_ ? symbolCombo_->GetCurSel() : -1;
  if (sel > 0) {
    const std::wstring name = symbolCombo_->GetLBText(sel);
    if (IGoods* goods = CGoodsManagerNew::GetInstance().FindGoods(std::u16string(name.begin(), name.end())))
      contract_ = goods->GetCode();
  }
  Reset(true);
  RequestPage(1);
  popup_ui::Track("20_14_4");
}

// Empties the list and the paging state but keeps the filters contract_ and demo_. It sends
// nothing itself: callers that want data call RequestPage afterwards.
void XQuickTradeHistory::Reset(bool scrollTop) {
  ids_.clear();
  records_.clear();
  pager_ = PagerManager();
  pager_.currentPage = 1;
  failedPage_ = 0;
  pagesAsked_.clear();
  ++generation_;  // replies for the old filters are dropped
  adapter_->notifyDataSetChanged();
  if (scrollTop && list_) list_->ScrollToTop();
  PlaceLoadMore();
}

// Asks one page with the current filters. The page number stays in pagesAsked_ until its reply
// arrives, and a second call for it meanwhile returns without sending.
void XQuickTradeHistory::RequestPage(uint32_t page) {
  // The window shown while its first page is on its way asks it once, not twice.
  if (!pagesAsked_.insert(page).second) return;
  Json::Value params(Json::objectValue);
  params["pageSize"] = kPageSize;
  params["page"] = page;
  params["contract"] = contract_;
  params["simulation"] = demo_ ? 1 : 0;
  if (kit::SWindow* more = FindChildByName("bt_load_more")) more->EnableWindow(false, true);
  // Copied into the callback, so OnReply can compare the value at sending time with the one at
  // arrival.
  const uint64_t generation = generation_;
  XHttpClient::GetInstance().PostAsync(
      kPath, params, weakFlag_, [this, generation, page](const XResponse& r) { OnReply(generation, page, r); }, false);
}

// Fetches what closed after the top record, naming it by id and close time. The top record is the
// newest because OnReply keeps ids_ sorted.
void XQuickTradeHistory::RequestNewer() {
  const QuickHistoryModel* newest = Record(0);
  // The first trade that closes into an empty list is on the first page.
  if (!newest) return RequestPage(1);
  Json::Value params(Json::objectValue);
  params["pageSize"] = kPageSize;
  params["contract"] = contract_;
  params["simulation"] = demo_ ? 1 : 0;
  // Sent as unsigned, matching the order in which OnReply sorts the ids.
  params["startId"] = Json::UInt64(static_cast<uint64_t>(newest->id));
  params["startType"] = 1;
  params["lastTime"] = Json::Int64(newest->closeTime);
  if (kit::SWindow* more = FindChildByName("bt_load_more")) more->EnableWindow(false, true);
  const uint64_t generation = generation_;
  // Page 0 marks a refresh: OnReply then leaves pagesAsked_, pager_ and failedPage_ alone and just
  // merges the records.
  XHttpClient::GetInstance().PostAsync(
      kPath, params, weakFlag_, [this, generation](const XResponse& r) { OnReply(generation, 0, r); }, false);
}

void XQuickTradeHistory::OnReply(uint64_t generation, uint32_t page, const XResponse& reply) {
  // Leaves before touching pagesAsked_, since the same page number may already be under way again
  // for the new filters.
  if (generation != generation_) return;
  // Done for failures too; otherwise RequestPage would refuse the retry from the load-more button.
  if (page != 0) pagesAsked_.erase(page);
  kit::SWindow* more = FindChildByName("bt_load_more");
  if (more) more->EnableWindow(true, true);
  if (!reply.IsSuccess()) {
    // The button asks the failed page again; a failed refresh of newer records just shows it.
    if (page != 0) failedPage_ = page;
    PlaceLoadMore();
    if (more) more->SetVisible(true, true);
    return;
  }
  // A page answered after later ones (asked again meanwhile, or slow) adds its records and moves
  // neither the page numbers back nor a failed page's retry.
  if (page != 0 && page >= pager_.currentPage) {
    // If page 3 failed and a reply for page 2 comes in, 3 stays marked and the button asks it
    // again; a success of page 3 clears it.
    if (page >= failedPage_) failedPage_ = 0;
    PagerManager pager;
    const Json::Value data = reply.GetData();
    if (data.isObject() && ReadModel(data["pagerManager"], &pager)) {
      pager_ = pager;
      pager_.firstResult = 0;
    }
  }
  // Kept in a named variable because orders below refers into it; a temporary would be gone before
  // the loop runs.
  const Json::Value data = reply.GetData();
  const Json::Value& orders = data.isObject() ? data["orders"] : Json::Value::nullSingleton();
  std::vector<QuickHistoryModel> list;
  for (const Json::Value& item : orders.isArray() ? orders : Json::Value(Json::arrayValue)) {
    QuickHistoryModel r;
    if (!ReadModel(item, &r)) {
      // One unreadable record discards all records of this reply; those already listed stay.
      list.clear();
      break;
    }
    list.push_back(std::move(r));
  }
  for (const QuickHistoryModel& r : list) {
    // Replies may overlap, as a newly closed trade shifts the pages. With 9 and 7 listed, a reply
    // of 8 and 7 adds 8 and overwrites 7, giving 9, 8, 7 after the sort.
    if (!records_.count(r.id)) ids_.push_back(r.id);
    records_[r.id] = r;
  }
  // Compared as unsigned: an id above the signed 64-bit range is held as a negative number and
  // would otherwise sink to the end instead of leading the list.
  std::sort(ids_.begin(), ids_.end(), [](int64_t a, int64_t b) { return static_cast<uint64_t>(a) > static_cast<uint64_t>(b); });
  adapter_->notifyDataSetChanged();
  PlaceLoadMore();
}

// Puts the button over the row after the last record, or hides it when that row is scrolled out of
// view. With neither more pages nor a failed one, row stays empty and the button is hidden too.
void XQuickTradeHistory::PlaceLoadMore() {
  kit::SWindow* more = FindChildByName("bt_load_more");
  if (!more || !list_) return;
  kit::CRect row;
  if (HasMore()) row = list_->GetItemRect(static_cast<int>(ids_.size()));
  const kit::CRect area = list_->GetClientRect();
  // A failed first page has no row under the records: the button sits at the list's top.
  if (failedPage_ != 0 && !HasMore()) row = kit::CRect(area.left, area.top, area.right, area.top + kLoadMoreHeight + 10);
  if (row.IsRectEmpty() || row.bottom <= area.top || row.top >= area.bottom) {
    if (more->IsVisible()) more->SetVisible(false, true);
    return;
  }
  // Centred in the whole window rather than in the row: at a width of 800 the button spans 350 to
  // 450, wherever the columns are scrolled.
  const int x = (GetRoot()->GetClientRect().Width() - kLoadMoreWidth) / 2;
  more->Move(kit::CRect(x, row.top + 5, x + kLoadMoreWidth, row.top + 5 + kLoadMoreHeight));
  if (!more->IsVisible()) more->SetVisible(true, true);
}

// With page 2 of 5 loaded this asks page 3; on the last page it does nothing.
void XQuickTradeHistory::OnLoadMore() {
  // The page numbers move only with a reply: a failed page is asked again.
  if (failedPage_ != 0) RequestPage(failedPage_);
  else if (pager_.currentPage + 1 <= pager_.totalPage) RequestPage(pager_.currentPage + 1);
}

void XQuickTradeHistory::OnListSelChanged(int row) {
  const QuickHistoryModel* r = Record(row);
  // The load-more row has no record, so selecting it changes nothing.
  if (!r) return;
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(r->contractName);
  if (!goods) return;
  popup_ui::PostToMain(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 0);
  AppServices::BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 0);
}

void XQuickTradeHistory::SaveHeader() {
  if (!list_) return;
  // SaveHeaderLayout, called here as an argument, does the saving; removing the tracking call
  // would also stop the column order from being stored.
  popup_ui::Track("20_14_5", SaveHeaderLayout(list_->GetHeaderCtrl(), kHeaderKey));
  // Posted rather than sent, so the header's swap event is finished before LoadHeader rebuilds the
  // columns.
  win::PostMessage(m_hWnd, WM_QUICK_HISTORY_HEADER_SAVED, 0, 0);
}

// Leaves the columns as they are when no layout could be loaded; otherwise the rows are refreshed
// to match the new column order.
void XQuickTradeHistory::LoadHeader() {
  if (!list_ || !LoadHeaderLayout(list_->GetHeaderCtrl(), kHeaderKey)) return;
  list_->UpdateColumns();
  adapter_->notifyDataSetChanged();
}
