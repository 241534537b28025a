/*
 * Shows an account's history as a filtered list that loads page by page, for positions and for
 * entrusts alike; Config and functions such as FillRow and ReadRecords supply what differs.
 * Requests go out with the current filters, their replies are put into records_, and the adapter
 * draws the rows from there. Each request remembers the generation of records_ it was sent for,
 * and a reply whose generation is no longer current is dropped. Sign-in, a new language and a
 * changed filter go through Restart, which empties the records before it asks for page 1.
 */
#include "trade/HistoryPane.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "net/XHttpClient.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/win/Message.h"
#include "quote/CGoodsManagerNew.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/HoldingsUi.h"
#include "ctrls/ListHeaderLayout.h"

using namespace holdings_ui;

namespace {
constexpr int kLoadMoreWidth = 120;
constexpr int kLoadMoreHeight = 32;
constexpr win::UINT kLaidOut = 3123;  // posted to itself once the kit has laid the pane out
}  // namespace

template <class Record>
class THistoryPane<Record>::Adapter : public kit::SMcAdapterBase {
 public:
  explicit Adapter(THistoryPane* pane) : pane_(pane) {}
  int getCount() override { return pane_->records_.RowCount(); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    const Record* record = pane_->records_.At(position);
    // The row under the last record stands for the pages not loaded: the load-more button
    // covers it.
    if (!record || record->orderId == 0) {
      panel->SetItemData(0);
      panel->SetVisible(false);
      return;
    }
    // The panel may have been hidden when it last stood for the row without a record, so it has to
    // be shown again explicitly.
    panel->SetVisible(true);
    panel->SetItemData(static_cast<intptr_t>(record->orderId));
    pane_->FillRow(*record, panel);
  }
  std::string GetColumnName(int iCol) const override {
    const auto& columns = pane_->config_.columns;
    // An index outside the configured columns gives an empty name instead of reading past the
    // vector.
    return iCol >= 0 && iCol < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(iCol)] : "";
  }

 private:
  THistoryPane* pane_;
};

// The base is constructed first, so config.layout is read before std::move takes the parameter's
// contents.
template <class Record>
THistoryPane<Record>::THistoryPane(Config config)
    : kit::SHostWnd(config.layout), config_(std::move(config)), adapter_(std::make_shared<Adapter>(this)) {}

template <class Record>
THistoryPane<Record>::~THistoryPane() = default;

template <class Record>
win::HWND THistoryPane<Record>::CreatePane(win::HWND parent) {
  return CreateChildPane(*this, parent);
}

template <class Record>
bool THistoryPane<Record>::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                                win::LRESULT& result) {
  result = 0;
  if (msg == win::WM_INITDIALOG) {
    OnInit();
    return true;
  }
  if (msg == WM_LOGIN_CHANGED) {
    OnSignedIn();
    return true;
  }
  if (msg == WM_LOGGED_OUT) {
    OnSignedOut();
    return true;
  }
  // The number of this message comes from the configuration at run time, which a case label could
  // not take; hence the chain of ifs.
  if (msg == config_.headerMessage) {
    LoadHeader();
    return true;
  }
  if (msg == kLaidOut) {
    ReleaseHiddenFilters(*this);
    return true;
  }
  // From here on messages are only observed: each does its work and still falls through to the
  // false at the end.
  if (msg == win::WM_SIZE) win::PostMessage(GetHwnd(), kLaidOut, 0, 0);  // the kit lays the pane out
  if (msg == win::WM_KEYDOWN && (wp == win::VK_UP || wp == win::VK_DOWN)) Track(config_.arrowEvent);
  if (msg == win::WM_SHOWWINDOW) OnShown(wp != 0);
  return false;
}

template <class Record>
void THistoryPane<Record>::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  // Server texts (statuses) come in the new language.
  Restart(false);
}

template <class Record>
void THistoryPane<Record>::OnInit() {
  flag_ = std::make_shared<nbase::WeakFlag>();
  list_ = FindChildByName2<kit::SMCListView>(config_.listName);
  if (list_) {
    list_->SetAdapter(adapter_);
    OnEvent(kit::EVT_LV_SELCHANGED, config_.listName, [this](kit::EventArgs* e) {
      OnSelChanged(static_cast<kit::EventLVSelChanged*>(e)->newSel);
      return true;
    });
    OnEvent(kit::EVT_SCROLL, config_.listName, [this](kit::EventArgs* e) {
      // The button lies over a row of the list, so it has to follow vertical scrolling; a
      // horizontal scroll leaves the rows at their height.
      if (static_cast<kit::EventScroll*>(e)->vertical) PlaceLoadMore();
      return true;
    });
    OnEvent(kit::EVT_VISIBLE_ITEMS_CHANGED, config_.listName, [](kit::EventArgs*) { return true; });
    OnEvent(kit::EVT_HEADER_ITEMSWAP, "", [this](kit::EventArgs* e) {
      // The event is bound without a control name, so the sender is compared with this list's own
      // header.
      if (!list_ || e->sender != list_->GetHeaderCtrl()) return false;
      OnHeaderSwap();
      return true;
    });
  }
  OnCommand("bt_load_more", [this] { OnLoadMore(); });
  OnCommand("btn_pop_history", [this] { PostToMain(WM_SELECT_BILL_PAGE, static_cast<win::WPARAM>(config_.billPage)); });
  symbolCombo_ = FindChildByName2<kit::SComboBox>("cb_symbol");
  directionCombo_ = FindChildByName2<kit::SComboBox>("cb_dir");
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs*) {
    RankFilter(symbolCombo_);
    OnSymbolChanged();
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_dir", [this](kit::EventArgs*) {
    RankFilter(directionCombo_);
    OnDirectionChanged();
    return true;
  });
  FillFilters();
  OnInitFilters();
  // rfind from position 0 tests for a prefix: a root named "xpop_a" matches, "my_xpop" does not. A
  // pane with such a root hides its btn_pop_history.
  if (GetRoot()->GetName().rfind("xpop", 0) == 0) {
    if (kit::SWindow* pop = FindChildByName("btn_pop_history")) pop->SetVisible(false);
  }
  if (kit::SWindow* more = LoadMoreButton()) more->SetVisible(false);
  // No records are asked for during initialisation; that waits for OnShown or for a restart.
  LoadHeader();
}

template <class Record>
void THistoryPane<Record>::FillFilters() {
  // The change handlers return early while filling_ is set, so a selection made by the filling is
  // not taken for the trader's choice.
  FillCombo(directionCombo_, {"3_68", "3_71", "3_72"}, filling_);
  // The symbols are shown by name; the server filters by trade code.
  std::vector<std::string> names{kAllSymbolsTextId};
  // The box has one entry more than this vector, the leading one for all symbols. Entry 3
  // therefore belongs to symbolCodes_[2], and both lists must be filled in the same order.
  symbolCodes_.clear();
  for (const TradeSymbol& s : CTradeCatalogMgr::Instance().GetTradeSymbols()) {
    names.push_back(s.name.empty() ? s.code : s.name);
    symbolCodes_.push_back(s.code);
  }
  FillCombo(symbolCombo_, names, filling_);
}

template <class Record>
void THistoryPane<Record>::OnSignedIn() {
  Restart(false);
  LoadHeader();
}

template <class Record>
void THistoryPane<Record>::OnSignedOut() {
  // Nothing of the account that signed out stays behind the sign-in dialog, and what it asked
  // for is dropped when it comes.
  flag_ = std::make_shared<nbase::WeakFlag>();
  records_.Reset();
  adapter_->notifyDataSetChanged();
  if (kit::SWindow* more = LoadMoreButton()) more->SetVisible(false, true);
}

template <class Record>
void THistoryPane<Record>::OnShown(bool shown) {
  if (!shown) return;
  // A pane that comes back into view asks for its current page again and then for anything newer
  // than what it holds. With no records yet the second request is not sent.
  RequestPage(records_.CurrentPage());
  RequestNewer();
}

template <class Record>
void THistoryPane<Record>::Restart(bool scrollTop) {
  // The reset comes before the request, because RequestPage notes the generation its reply must
  // match.
  records_.Reset();
  adapter_->notifyDataSetChanged();
  if (scrollTop && list_) list_->ScrollToTop();
  RequestPage(1);
}

template <class Record>
kit::SWindow* THistoryPane<Record>::LoadMoreButton() const {
  return FindChildByName("bt_load_more");
}

template <class Record>
void THistoryPane<Record>::RequestPage(uint32_t page) {
  Json::Value params = FilterParams();
  params["page"] = page;
  AddPageParams(params);
  // Disabled while the page is on its way, so that a second press cannot ask for it twice.
  // OnPageReply enables it again.
  if (kit::SWindow* more = LoadMoreButton()) more->EnableWindow(false, true);
  const uint64_t generation = records_.Generation();
  // The callback holds a bare `this` and relies on flag_, which OnSignedOut replaces to have
  // outstanding replies dropped.
  XHttpClient::GetInstance().PostAsync(
      config_.path, params, flag_,
      [this, generation, page](const XResponse& reply) { OnPageReply(generation, page, reply); }, false);
}

template <class Record>
void THistoryPane<Record>::RefreshLoadedPages() {
  // Asks for every page up to the current one again, so 3 loaded pages make 3 requests. The
  // replies are merged by OnNewerReply, which ignores the pager, so the paging reached so far
  // stays as it is.
  const uint64_t generation = records_.Generation();
  for (uint32_t page = 1; page <= records_.CurrentPage(); ++page) {
    Json::Value params = FilterParams();
    params["page"] = page;
    AddPageParams(params);
    XHttpClient::GetInstance().PostAsync(
        config_.path, params, flag_, [this, generation](const XResponse& reply) { OnNewerReply(generation, reply); },
        false);
  }
}

template <class Record>
Json::Value THistoryPane<Record>::FilterParams() const {
  Json::Value params;
  // Empty for all symbols; listType_ below is the index chosen in the direction box, 0 being its
  // first entry.
  params["code"] = code_;
  params["pageSize"] = THistoryRecords<Record>::kPageSize;
  params["listType"] = listType_;
  return params;
}

template <class Record>
void THistoryPane<Record>::OnPageReply(uint64_t generation, uint32_t page, const XResponse& reply) {
  // A reply for filters the trader has since changed belongs to another list.
  if (!records_.IsCurrent(generation)) return;
  if (kit::SWindow* more = LoadMoreButton()) {
    more->EnableWindow(true, true);
    // A failure leaves the button showing. A success hides it, and PlaceLoadMore below brings it
    // back only when its row is in view.
    more->SetVisible(!reply.IsSuccess(), true);
  }
  if (!reply.IsSuccess()) return;
  PagerManager pager;
  ReadModel(reply.GetData()["pagerManager"], &pager);
  std::vector<Record> records;
  // Records that cannot be read count as an empty page; the pager is taken all the same.
  if (!ReadRecords(reply.GetText(), &records)) records.clear();
  records_.TakePage(page, pager, records);
  adapter_->notifyDataSetChanged();
  PlaceLoadMore();
}

template <class Record>
void THistoryPane<Record>::RequestNewer() {
  const Record* newest = records_.Newest();
  // Without a record to start from there is nothing to be newer than.
  if (!newest) return;
  const uint64_t generation = records_.Generation();
  XHttpClient::GetInstance().PostAsync(
      config_.path, NewerParams(*newest), flag_,
      [this, generation](const XResponse& reply) { OnNewerReply(generation, reply); }, false);
}

template <class Record>
void THistoryPane<Record>::OnNewerReply(uint64_t generation, const XResponse& reply) {
  if (!records_.IsCurrent(generation) || !reply.IsSuccess()) return;
  std::vector<Record> records;
  // Unlike a page reply, an empty or unreadable one changes nothing here.
  if (!ReadRecords(reply.GetText(), &records) || records.empty()) return;
  records_.Merge(records);
  adapter_->notifyDataSetChanged();
  PlaceLoadMore();
}

template <class Record>
void THistoryPane<Record>::OnLoadMore() {
  // A next page of 0 means there is none, and nothing is sent.
  if (const uint32_t next = records_.NextPage()) RequestPage(next);
}

template <class Record>
void THistoryPane<Record>::PlaceLoadMore() {
  kit::SWindow* more = LoadMoreButton();
  if (!more || !list_) return;
  // The row standing for the pages not loaded, when it is in view.
  const kit::CRect row = records_.HasMore() ? list_->GetItemRect(records_.KeyCount()) : kit::CRect();
  const kit::CRect area = list_->GetClientRect();
  // In a list area from 0 to 300, a row from 290 to 322 still counts as in view, while one that
  // begins at 300 does not.
  if (row.IsRectEmpty() || row.bottom <= area.top || row.top >= area.bottom) {
    if (more->IsVisible()) more->SetVisible(false, true);
    return;
  }
  // Centred across the pane: a width of 600 gives x = 240, so the button reaches from 240 to 360.
  const int x = (GetRoot()->GetClientRect().Width() - kLoadMoreWidth) / 2;
  more->Move(kit::CRect(x, row.top, x + kLoadMoreWidth, row.top + kLoadMoreHeight));
  if (!more->IsVisible()) more->SetVisible(true, true);
}

template <class Record>
void THistoryPane<Record>::OnSymbolChanged() {
  if (filling_ || !symbolCombo_) return;
  const int sel = symbolCombo_->GetCurSel();
  // No selection and entry 0 both give the empty code.
  const std::string code = sel > 0 && sel <= static_cast<int>(symbolCodes_.size()) ? symbolCodes_[sel - 1] : "";
  if (code == code_) return;
  code_ = code;
  Restart(true);
}

template <class Record>
void THistoryPane<Record>::OnDirectionChanged() {
  if (filling_ || !directionCombo_) return;
  // A negative index, which stands for no selection, counts as entry 0.
  const int type = std::max(0, directionCombo_->GetCurSel());
  if (type == listType_) return;
  listType_ = type;
  Restart(true);
}

template <class Record>
void THistoryPane<Record>::OnSelChanged(int row) {
  const Record* record = records_.At(row);
  if (!record) return;
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(InstrumentCode(*record));
  // A record whose instrument the catalogue does not know selects nothing.
  if (!goods) return;
  PostToMain(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 0);
  AppServices::BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 0);
}

template <class Record>
void THistoryPane<Record>::OnHeaderSwap() {
  if (!list_) return;
  // The new order is saved before the broadcast, because a pane that gets the message reads the
  // saved layout in LoadHeader.
  Track(config_.swapEvent, SaveHeaderLayout(list_->GetHeaderCtrl(), config_.headerKey));
  AppServices::BroadcastMessage(config_.headerMessage, 0, 0);
}

template <class Record>
void THistoryPane<Record>::LoadHeader() {
  if (!list_ || !LoadHeaderLayout(list_->GetHeaderCtrl(), config_.headerKey)) return;
  // The loaded layout changes the header only; the list's columns and rows have to be brought in
  // line with it.
  list_->UpdateColumns();
  adapter_->notifyDataSetChanged();
}

// The member functions are defined in this .cpp, so a further record type needs its own
// instantiation here or it will not link.
template class THistoryPane<PositionHistoryModel>;
template class THistoryPane<EntrustHistoryModel>;
