/*
 * Holds orders read from the server and shows them as cards, fed by two kinds of request: pages
 * that extend or replace the list, and a repeated read of the orders in view. records_ is the one
 * store: replies write to it, Notify makes the adapter draw from it, and a click carries a
 * position in it. Replacing flag_ cuts off the replies under way, and has to go with resetting
 * loading_, which otherwise only a page reply clears. Clicks are posted as messages, so their work
 * starts after the control's event has returned.
 */
#include "copytrade/XCopyTradeWnd.h"

#include <algorithm>
#include <set>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "copytrade/CopyOrderCard.h"
#include "copytrade/CopyTradeMessages.h"
#include "copytrade/XCopyDetailDlg.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/STileView.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"
#include "trade/XCopyTradeDlg.h"

namespace {

constexpr win::UINT_PTR kRefreshTimer = 1001;
constexpr unsigned kRefreshMs = 3000;
constexpr char kPageSize[] = "36";

// The (id, record) pairs of a reply's list, in reply order; records without an id are dropped.
std::vector<JsonRecord> ReadRecords(const Json::Value& list) {
  // Anything but an array, such as the null of an absent member, reads as an empty list, so
  // callers need no check of their own.
  std::vector<JsonRecord> out;
  if (!list.isArray()) return out;
  for (const Json::Value& v : list) {
    JsonRecord r;
    r.value = v;
    r.id = r.GetInt64("id");
    if (r.id != 0) out.push_back(std::move(r));
  }
  return out;
}

// Where a pop-up goes under (or, near the bottom of the work area, above) an element. Centred
// under an element near the screen's edge it would hang off the screen: it is kept on it.
win::POINT Below(kit::SHostWnd& host, kit::SWindow* anchor, int width, int height, int gap, bool flip) {
  // The element's rectangle is in the host's client coordinates, while pop-ups are placed on the
  // screen. With corners at x 100 and 200, bottom 500, width 360 and gap 8, the pop-up starts at x
  // 150 - 180 = -30 and y 508; on a work area starting at 0 the x becomes 0.
  kit::CRect rc = anchor->GetWindowRect();
  kit::CPoint topLeft(rc.left, rc.top), bottomRight(rc.right, rc.bottom);
  host.ClientToScreen(topLeft);
  host.ClientToScreen(bottomRight);
  win::POINT at{(topLeft.x + bottomRight.x) / 2 - width / 2, bottomRight.y + gap};
  const win::RECT work = win::GetWorkArea();
  // With a height of 360 and a work area ending at 800, 508 + 360 = 868 reaches past it, so an
  // element whose top is 480 gets the pop-up at 480 - 8 - 360 = 112.
  if (flip && at.y + height >= work.bottom) at.y = topLeft.y - gap - height;
  // The left limit is applied last, so a pop-up wider than the work area keeps its left edge on
  // it.
  at.x = std::max<int>(work.left, std::min<int>(at.x, work.right - width));
  return at;
}

// What an empty list says: "Orders I copied" (status 3) that finds none is the trader's own
// lack of copies, not a lack of orders to copy.
const wchar_t* EmptyListText(const Json::Value& filter) {
  // A filter without a status, or with one that is not a string, gets the general text.
  const Json::Value status = filter.get("status", Json::Value());
  return status.isString() && status.asString() == "3" ? L"copy_none_copied" : L"copy_no_orders";
}

}  // namespace

// The tile view's cards, one per record in arrival order.
class XCopyTradeWnd::CardAdapter : public kit::SAdapterBase {
 public:
  explicit CardAdapter(XCopyTradeWnd& owner) : owner_(owner) {}
  int getCount() override { return owner_.records_.Count(); }
  // Fills a panel from the record at this position. A position with no record, or a record whose
  // goods cannot be found, hides the panel instead of leaving old content in it.
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    JsonRecord r;
    IGoods* goods = owner_.records_.GetAt(static_cast<size_t>(position), r) ? copy_card::Goods(r) : nullptr;
    if (!goods) {
      panel->SetVisible(false);
      return;
    }
    // An earlier call may have hidden this same panel, so it is shown explicitly. Each clickable
    // element then gets the position, which the click handlers read back from the sender.
    panel->SetVisible(true);
    for (const char* name : {"lb_code", "lb_myPositon", "btn_copy", "wnd_copy_panel", "wnd_Data", "wnd_name", "wnd_op"})
      if (kit::SWindow* w = panel->FindChildByName(name)) w->SetUserData(position);
    copy_card::FillTrader(*panel, r);
    if (kit::SWindow* code = panel->FindChildByName("lb_code")) code->SetWindowText(copy_card::Text(r, "productName"));
    copy_card::FillOrder(*panel, r);
    copy_card::FillMyPositions(*panel, r);
    // Runs with every card drawn: once the copied-positions pop-up has no rows left, the next
    // redraw takes it off the screen.
    if (owner_.positions_.GetHwnd() && win::IsWindowVisible(owner_.positions_.GetHwnd()) && owner_.positions_.GetCount() < 1)
      win::ShowWindow(owner_.positions_.GetHwnd(), win::SW_HIDE);
    if (kit::SWindow* copies = panel->FindChildByName("lb_copies")) copies->SetWindowText(copy_card::Text(r, "copyCount"));
    copy_card::FillCopyButton(*panel, r, goods);
  }

 private:
  XCopyTradeWnd& owner_;
};

XCopyTradeWnd::XCopyTradeWnd() : SHostWnd("LAYOUT:XML_X_COPY_TRADE_LIST_WND") {
  adapter_ = std::make_shared<CardAdapter>(*this);
  OnCommand("btn_retry", [this] { StartLoading(); });
  // Turns a click into a posted message that carries the card's position. The detail message has
  // it in wParam, the others in lParam with wParam 1: a click on card 4 posts (4, 0) from
  // "wnd_Data" and (1, 4) from "btn_copy". ProcessWindowMessage reads the same places, so both
  // must change together.
  auto post = [this](const char* name, win::UINT msg, bool indexInWParam) {
    OnEvent(kit::EVT_CMD, name, [this, msg, indexInWParam](kit::EventArgs* e) {
      const auto index = static_cast<win::WPARAM>(e->sender->GetUserData());
      if (indexInWParam)
        win::PostMessage(m_hWnd, msg, index, 0);
      else
        win::PostMessage(m_hWnd, msg, 1, static_cast<win::LPARAM>(index));
      // Keeps the click from going on to an enclosing element, which may have a handler here too:
      // one click would then start two actions.
      e->bubbleUp = false;
      return true;
    });
  };
  post("lb_code", WM_COPY_SHOW_KLINE, false);
  post("lb_myPositon", WM_COPY_SHOW_POSITIONS, false);
  post("btn_copy", WM_COPY_ORDER, false);
  for (const char* card : {"wnd_copy_panel", "wnd_Data", "wnd_name", "wnd_op"}) post(card, WM_COPY_OPEN_DETAIL, true);
}

XCopyTradeWnd::~XCopyTradeWnd() = default;

bool XCopyTradeWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    // The refresh timer lives only while the list is shown. The pop-ups are windows of their own
    // and would stay on the screen, so they are hidden along with it.
    case win::WM_SHOWWINDOW:
      if (wp) {
        win::SetTimer(hwnd, kRefreshTimer, kRefreshMs);
      } else {
        win::KillTimer(hwnd, kRefreshTimer);
        if (kline_.GetHwnd()) win::ShowWindow(kline_.GetHwnd(), win::SW_HIDE);
        if (positions_.GetHwnd()) win::ShowWindow(positions_.GetHwnd(), win::SW_HIDE);
      }
      break;
    case win::WM_TIMER:
      if (wp != kRefreshTimer) break;
      // The timer is stopped for the work and set again after it, so the next tick comes a full 3
      // seconds later. The early return below leaves it stopped; WM_SHOWWINDOW, Reload or a change
      // of the cards in view starts it again.
      win::KillTimer(hwnd, kRefreshTimer);
      result = 0;
      // Hidden with the page that holds it, the list asks nothing until the page shows again.
      if (!win::IsWindowVisible(hwnd)) return true;
      UpdateAges();
      RefreshVisibleOrders();
      win::SetTimer(hwnd, kRefreshTimer, kRefreshMs);
      return true;
    case win::WM_MOUSEWHEEL:
      // A short scroll can move the cards without changing which are in view, and
      // OnVisibleRangeChanged alone would then leave the pop-up away from its card.
      if (kline_.GetHwnd()) win::ShowWindow(kline_.GetHwnd(), win::SW_HIDE);
      break;
    case WM_COPY_SHOW_KLINE:
      OnShowKLine(static_cast<int>(lp));
      result = 0;
      return true;
    case WM_COPY_SHOW_POSITIONS:
      OnShowCopiedPositions(static_cast<int>(lp));
      result = 0;
      return true;
    case WM_COPY_ORDER:
      OnCopyOrder(static_cast<int>(lp));
      result = 0;
      return true;
    case WM_COPY_OPEN_DETAIL:
      OnOpenDetail(static_cast<int>(wp));
      result = 0;
      return true;
    case WM_POSITIONS_CHANGED:
      // A hidden pop-up can be skipped, because OnShowCopiedPositions reloads it when it opens.
      if (positions_.GetHwnd() && win::IsWindowVisible(positions_.GetHwnd())) positions_.Reload();
      // The cards' own copies follow the store too.
      Notify();
      break;
    case WM_COPY_POSITION_CLOSED:
      RefreshVisibleOrders();
      result = 0;
      return true;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XCopyTradeWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  // Posted, so the pop-ups take the new language after this call has returned.
  for (kit::SHostWnd* pop : {static_cast<kit::SHostWnd*>(&kline_), static_cast<kit::SHostWnd*>(&positions_)})
    if (pop->GetHwnd()) win::PostMessage(pop->GetHwnd(), WM_LANGUAGE_CHANGED, 0, 0);
}

void XCopyTradeWnd::OnThemeChanged() {
  SHostWnd::OnThemeChanged();
  // Sent, not posted: the pop-ups have handled the new theme by the time this returns.
  for (kit::SHostWnd* pop : {static_cast<kit::SHostWnd*>(&kline_), static_cast<kit::SHostWnd*>(&positions_)})
    if (pop->GetHwnd()) win::SendMessage(pop->GetHwnd(), WM_THEME_CHANGED, 0, 0);
}

void XCopyTradeWnd::OnInitDialog() {
  if (auto* tiles = FindChildByName2<kit::STileView>("tvCopyList")) {
    // The adapter and the range callback are set before the first page is asked for, so its cards
    // have somewhere to go and scrolling is followed from the start.
    tiles->SetAdapter(adapter_);
    tiles->SetOnVisibleRange([this](int first, int end) { OnVisibleRangeChanged(first, end); });
  }
  flag_ = std::make_shared<nbase::WeakFlag>();
  // The pop-ups need this window's handle, so they are created here and not in the constructor.
  // Afterwards they are only shown and hidden, and other methods test GetHwnd first since a
  // creation may have failed.
  kline_.CreatePopup(m_hWnd);
  positions_.CreatePopup(m_hWnd);
  LoadNextPage();
  Notify();
}

void XCopyTradeWnd::Notify() { adapter_->notifyDataSetChanged(); }

void XCopyTradeWnd::ShowState(const char* name, bool shown) {
  if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(shown, true);
}

// Starts from the stored state, so members not handled here survive. A filter member that is
// absent is removed, not left: with a stored contract and a filter holding only status "1", the
// contract goes and the status becomes "1". Note that "filterType" is stored as "productType".
void XCopyTradeWnd::StoreCopyState() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  Json::Value state = store.GetCopyOrderState();
  const std::pair<const char*, const char*> copied[] = {
      {"status", "status"}, {"contract", "contract"}, {"filterType", "productType"}, {"cowUserId", "cowUserId"}};
  for (const auto& [from, to] : copied) {
    if (filter_.isMember(from))
      state[to] = filter_[from];
    else
      state.removeMember(to);
  }
  // The newest order seen, whatever the list's sort: orders after it are the tip's news.
  uint64_t newest = 0;
  JsonRecord r;
  for (int i = 0; records_.GetAt(static_cast<size_t>(i), r); ++i) newest = std::max(newest, r.GetUInt64("createTime"));
  // An empty list gives 0 and leaves the stored time alone, so clearing the list does not forget
  // the newest order seen. Times 50, 90 and 70 store 90.
  if (newest) state["orderLastTime"] = Json::UInt64(newest);
  store.SetCopyOrderState(state);
}

void XCopyTradeWnd::SetFilter(const Json::Value& filter) {
  filter_ = filter.isObject() ? filter : Json::Value(Json::objectValue);
  for (const char* name : {"lb_empty_data", "lb_nodata"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetWindowText(std::wstring_view(EmptyListText(filter_)));
  StoreCopyState();
  // Page 0 makes LoadNextPage ask for page 1. loading_ is reset together with the new flag: the
  // dropped reply can no longer clear it, and LoadNextPage would refuse from then on.
  records_.pager.currentPage = 0;
  loading_ = false;
  flag_ = std::make_shared<nbase::WeakFlag>();
  records_.Clear();
  visibleIds_.clear();
  // No cards are in view until the new page comes; TrackVisibleCards or OnVisibleRangeChanged
  // starts the timer again.
  win::KillTimer(m_hWnd, kRefreshTimer);
  Notify();
  StartLoading();
}

void XCopyTradeWnd::StartLoading() {
  ShowState("wnd_loading", true);
  ShowState("wnd_empty_data", false);
  ShowState("wnd_net_err", false);
  LoadNextPage();
}

// The next page follows the pager of the last successful reply: after page 2 it asks for 3, and if
// that fails the pager still says 2, so a retry asks for 3 again.
void XCopyTradeWnd::LoadNextPage() {
  if (loading_) return;
  RequestPage(static_cast<int>(records_.pager.currentPage) + 1, false);
}

void XCopyTradeWnd::Reload() {
  // Replies under way belong to the list being replaced: a later page merged into the new first
  // one would put its cards out of order.
  flag_ = std::make_shared<nbase::WeakFlag>();
  loading_ = false;
  if (records_.Count() == 0) {
    records_.pager.currentPage = 0;
    StartLoading();
    return;
  }
  // The list is not cleared here: OnPageReply does that once the new page has arrived.
  RequestPage(1, true);
  // A tick that found the window hidden left the timer stopped, so it is started again here.
  if (win::IsWindowVisible(m_hWnd)) win::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs);
}

// Writes the page into filter_ itself, so the member holds the paging fields besides the choices.
// loading_ goes up before the request and keeps LoadNextPage from asking for the same page twice.
void XCopyTradeWnd::RequestPage(int page, bool replace) {
  loading_ = true;
  filter_["page"] = std::to_string(page);
  filter_["pageSize"] = kPageSize;
  StoreCopyState();
  XHttpClient::GetInstance().GetCopyOrderList(filter_, flag_,
                                              [this, replace](const XResponse& reply) { OnPageReply(reply, replace); });
}

void XCopyTradeWnd::OnPageReply(const XResponse& reply, bool replace) {
  // Cleared before success is checked, so a failed page can be asked for again.
  loading_ = false;
  ShowState("wnd_loading", false);
  if (!reply.IsSuccess()) {
    // Cards on screen stay; an empty list says the network failed and offers a retry.
    if (records_.Count() == 0) ShowState("wnd_net_err", true);
    return;
  }
  const Json::Value data = reply.GetData();
  PagerManager pager;
  ReadModel(data["pagerManager"], &pager);
  records_.pager = pager;
  const std::vector<JsonRecord> page = ReadRecords(data["list"]);
  // Comes after the failure check and before the merge: a failed read costs no cards, and a
  // replaced list starts from nothing.
  if (replace) records_.Clear();
  if (page.empty()) {
    // An empty result is the list there is: no orders are left from another filter or page.
    if (pager.totalResults == 0) {
      records_.Clear();
      ShowState("wnd_empty_data", true);
    }
  } else {
    records_.Merge(page);
  }
  // Stored after the merge, so the newest time includes the orders that have just come.
  StoreCopyState();
  ShowState("lb_nodata", records_.Count() == 0);
  Notify();
  TrackVisibleCards();
}

void XCopyTradeWnd::RefreshLatest() {
  // A copy, because filter_ and the pager belong to the paging by 36: this read of 12 must not
  // move the place where scrolling goes on.
  Json::Value query = filter_;
  query["page"] = "1";
  query["pageSize"] = "12";
  XHttpClient::GetInstance().GetCopyOrderList(query, flag_, [this](const XResponse& reply) {
    if (!reply.IsSuccess()) return;
    const std::vector<JsonRecord> latest = ReadRecords(reply.GetData()["list"]);
    if (latest.empty()) return;
    // The newest orders go first, each once; the rest keep their order behind them.
    std::set<int64_t> fresh;
    for (const JsonRecord& r : latest) fresh.insert(r.id);
    // With 9, 8, 7 read and 8, 7, 6, 5 held, the result is 9, 8, 7, 6, 5. It is built in full
    // before records_ is cleared, since the loop still reads from there.
    std::vector<JsonRecord> all = latest;
    JsonRecord r;
    for (int i = 0; records_.GetAt(static_cast<size_t>(i), r); ++i)
      if (!fresh.count(r.id)) all.push_back(r);
    records_.Clear();
    records_.Merge(all);
    StoreCopyState();
    ShowState("lb_nodata", false);
    ShowState("wnd_empty_data", false);
    Notify();
    TrackVisibleCards();
  });
}

void XCopyTradeWnd::OnVisibleRangeChanged(int first, int end) {
  // Both pop-ups were placed at a card that may now have moved or left the view.
  for (kit::SHostWnd* pop : {static_cast<kit::SHostWnd*>(&kline_), static_cast<kit::SHostWnd*>(&positions_)})
    if (pop->GetHwnd() && win::IsWindowVisible(pop->GetHwnd())) win::ShowWindow(pop->GetHwnd(), win::SW_HIDE);
  SetVisibleIds(first, end);
  if (!visibleIds_.empty()) {
    // Cards that have just come into view are asked for at once, and setting the timer again
    // restarts its 3 seconds from here.
    RefreshVisibleOrders();
    win::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs);
  }
  // end is one past the last card in view. With 36 cards, end 36 and page 1 of 3, page 2 is asked
  // for; on the last page, or while a page is under way, nothing is.
  if (end >= records_.Count() && !loading_ && records_.pager.currentPage < records_.pager.totalPage) LoadNextPage();
}

// Joins the "orderId" of the cards from first up to but not including end, each followed by a
// comma: 11, a card without one, and 13 give "11,13,". The loop stops at the first position
// without a record, so end may lie past the list.
void XCopyTradeWnd::SetVisibleIds(int first, int end) {
  std::string ids;
  JsonRecord r;
  for (int i = std::max(first, 0); i < end && records_.GetAt(static_cast<size_t>(i), r); ++i) {
    const std::string orderId = WideToUtf8(r.GetString("orderId"));
    if (!orderId.empty()) ids += orderId + ",";
  }
  visibleIds_ = ids;
}

// The tile view tells a change of its range only: a list read anew into the same range (or
// while hidden, never laid out empty) would keep asking for the cards it had before.
void XCopyTradeWnd::TrackVisibleCards() {
  auto* tiles = FindChildByName2<kit::STileView>("tvCopyList");
  if (!tiles) return;
  const int first = tiles->GetFirstVisibleItem();
  SetVisibleIds(first, first + tiles->GetVisibleCount());
  if (!visibleIds_.empty() && win::IsWindowVisible(m_hWnd)) win::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs);
}

// "2 min ago" follows the clock whether or not the server answers the cards' refresh.
void XCopyTradeWnd::UpdateAges() {
  auto* tiles = FindChildByName2<kit::STileView>("tvCopyList");
  if (!tiles) return;
  const int first = tiles->GetFirstVisibleItem(), end = first + tiles->GetVisibleCount();
  JsonRecord r;
  for (int i = first; i < end; ++i)
    if (kit::SItemPanel* card = tiles->GetItemPanel(i); card && records_.GetAt(static_cast<size_t>(i), r))
      copy_card::FillAge(*card, r);
}

// Asks by the ids that SetVisibleIds joined from "orderId", while the records that come back are
// matched by their "id". With no cards in view no request goes out.
void XCopyTradeWnd::RefreshVisibleOrders() {
  if (visibleIds_.empty()) return;
  Json::Value params(Json::objectValue);
  params["ids"] = visibleIds_;
  XHttpClient::GetInstance().PostAsync(
      "/api/trade/copyorder/list/ids", params, flag_,
      [this](const XResponse& reply) {
        if (!reply.IsSuccess()) return;
        // Only cards still listed: one that a reload took out meanwhile does not come back at the end.
        JsonRecord known;
        for (const JsonRecord& r : ReadRecords(reply.GetData()))
          if (records_.Find(r.id, known)) records_.Put(r.id, r.value);
        // A modal dialog runs its own message loop, so replies still arrive here while
        // OnOpenDetail waits for it. The dialog's record is taken from records_ after the updates
        // above, so it shows the same values as the card.
        if (const int64_t open = XCopyDetailDlg::GetOpenId()) {
          JsonRecord r;
          if (records_.Find(open, r)) XCopyDetailDlg::UpdateOpen(r);
        }
        Notify();
      },
      false);
}

void XCopyTradeWnd::OnShowKLine(int index) {
  auto* tiles = FindChildByName2<kit::STileView>("tvCopyList");
  kit::SItemPanel* panel = tiles ? tiles->GetItemPanel(index) : nullptr;
  kit::SWindow* code = panel ? panel->FindChildByName("lb_code") : nullptr;
  JsonRecord r;
  // The click was posted, so by now the card may have scrolled away or the list may be shorter;
  // then nothing opens.
  if (!kline_.GetHwnd() || !code || !records_.GetAt(static_cast<size_t>(index), r)) return;
  CUATracker::GetInstance().Track("11_7_1", "");
  // The 360 by 360 serves only to find the place: SWP_NOSIZE below makes the pop-up keep the size
  // it has.
  const win::POINT at = Below(*this, code, 360, 360, 8, true);
  win::SetWindowPos(kline_.GetHwnd(), nullptr, at.x, at.y, 0, 0, win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
  kline_.SetOrder(copy_card::Goods(r), WideToUtf8(r.GetString("price")), copy_card::Direction(r));
}

void XCopyTradeWnd::OnShowCopiedPositions(int index) {
  auto* tiles = FindChildByName2<kit::STileView>("tvCopyList");
  kit::SItemPanel* panel = tiles ? tiles->GetItemPanel(index) : nullptr;
  kit::SWindow* mine = panel ? panel->FindChildByName("lb_myPositon") : nullptr;
  JsonRecord r;
  if (!positions_.GetHwnd() || !mine || !records_.GetAt(static_cast<size_t>(index), r)) return;
  CUATracker::GetInstance().Track("11_7_5", "");
  IGoods* goods = copy_card::Goods(r);
  if (!goods) return;
  win::RECT now{};
  win::GetWindowRect(positions_.GetHwnd(), &now);
  // The pop-up's present height is kept up to 256: 180 stays 180, 300 becomes 256. The gap of -12
  // lets it overlap the element, so a bottom edge at 500 puts its top at 488.
  const int height = std::min(static_cast<int>(now.bottom - now.top), 256);
  win::POINT at = Below(*this, mine, 540, height, -12, false);
  win::SetWindowPos(positions_.GetHwnd(), nullptr, at.x, at.y, 540, height, win::SWP_SHOWWINDOW);
  if (!win::IsWindowVisible(positions_.GetHwnd())) return;
  positions_.SetCopyOrder(goods->GetName(), r.GetInt64("orderId"));
  positions_.Reload();
}

// Works on a copy of the record, since the list can change under the modal dialog while its
// replies keep coming. The account refresh and the new read of the cards follow whatever result
// the dialog ends with.
void XCopyTradeWnd::OnCopyOrder(int index) {
  JsonRecord r;
  if (!records_.GetAt(static_cast<size_t>(index), r)) return;
  XCopyTradeDlg dlg;
  dlg.SetProduct(WideToUtf8(r.GetString("productName")), OrderSide::kSell);
  // Direction 2 is a sell; any other value counts as a buy.
  dlg.SetCopyInfo(r.GetUInt64("orderId"), copy_card::Direction(r) == 2 ? OrderSide::kSell : OrderSide::kBuy);
  dlg.DoModal(m_hWnd);
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main))
    win::PostMessage(main, WM_REFRESH_ACCOUNT_AFTER_TRADE, 0, 0);
  RefreshVisibleOrders();
}

// Does nothing while the K-line pop-up is on screen. The record is handed over between
// construction and DoModal, so the dialog has it before its window is set up. Result 1 is posted
// as the same message that "btn_copy" sends, so this dialog is gone before the copy-order dialog
// opens.
void XCopyTradeWnd::OnOpenDetail(int index) {
  if (kline_.GetHwnd() && win::IsWindowVisible(kline_.GetHwnd())) return;
  JsonRecord r;
  if (!records_.GetAt(static_cast<size_t>(index), r)) return;
  XCopyDetailDlg dlg;
  XCopyDetailDlg::UpdateOpen(r);
  if (dlg.DoModal(m_hWnd) == 1) win::PostMessage(m_hWnd, WM_COPY_ORDER, 1, static_cast<win::LPARAM>(index));
}
