/*
 * Lists the positions of one copy order and closes them one at a time on request. SetCopyOrder
 * names the order, Reload fetches its records and SetItems shows them; a click then runs through
 * OnCloseClick, ClosePosition and OnCloseReply. The adapter's closing set carries the state across
 * these steps: an id enters it before the confirmation opens and leaves it on cancel, on refusal,
 * or when SetItems settles it. Ids also held in checking_ are those whose outcome is unknown until
 * the next SetItems.
 */
#include "copytrade/XTradeListWnd.h"

#include <algorithm>
#include <set>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "ctrls/UiText.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "trade/COrderSender.h"
#include "trade/CPositionDataMgr.h"
#include "trade/HoldingTexts.h"

namespace {

constexpr int kWidth = 520;
constexpr int kRowHeight = 40;
constexpr char kClosePath[] = "/api/trade/positions/close/V2";

// The price a position closes at: a buy sells at the bid, a sell buys back at the ask.
std::string ClosePrice(const PositionHoldModelV2& p) {
  // An instrument that is not found gives an empty price, both in the confirmation text and in the
  // close request.
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(p.code);
  if (!goods) return {};
  return WideToUtf8(goods->GetText(p.type == "1" ? GoodsFieldId::kBid : GoodsFieldId::kAsk));
}

std::wstring PriceLines(const PositionHoldModelV2& p) {
  return ui_text::Format(L"3_53", {kit::Utf8ToW(p.code)}) + L"\n" +
         ui_text::Format(L"3_54", {kit::Utf8ToW(ClosePrice(p))});
}

}  // namespace

// Each row: open price, profit, and the close button that carries the row's index.
class XTradeListWnd::RowAdapter : public kit::SMcAdapterBase {
 public:
  explicit RowAdapter(XTradeListWnd& owner) : owner_(owner) {}
  int getCount() override { return owner_.GetCount(); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    if (position < 0 || position >= getCount()) {
      panel->SetVisible(false);
      return;
    }
    panel->SetVisible(true);
    const PositionHoldModelV2& p = *owner_.rows_[static_cast<size_t>(position)];
    if (kit::SWindow* open = panel->FindChildByName("lb_open_price")) open->SetWindowText(kit::Utf8ToW(p.createPrice));
    if (kit::SWindow* pl = panel->FindChildByName("lb_pl")) pl->SetWindowText(holding_text::ProfitLossText(p));
    if (kit::SWindow* close = panel->FindChildByName("bt_clear")) {
      close->EnableWindow(!closing.count(p.orderId));
      // OnCloseClick reads this index back and checks it against the rows of that moment.
      close->SetUserData(position);
    }
  }
  std::string GetColumnName(int col) const override { return col == 0 ? "wnd_item" : ""; }

  // Positions whose close is under way (or done): their button stays disabled.
  std::set<int64_t> closing;

 private:
  XTradeListWnd& owner_;
};

XTradeListWnd::XTradeListWnd() : SHostWnd("LAYOUT:XML_TRADE_LIST_WND") {
  adapter_ = std::make_shared<RowAdapter>(*this);
  OnEvent(kit::EVT_CMD, "bt_clear", [this](kit::EventArgs* e) {
    OnCloseClick(e->sender);
    return true;
  });
  // Commands 1 to 7 get an empty handler, so they do nothing in this window.
  for (int id = 1; id <= 7; ++id) OnCommandId(id, [] {});
}

XTradeListWnd::~XTradeListWnd() = default;

bool XTradeListWnd::CreatePopup(win::HWND owner) {
  // Created with height 0 and without the visible style; SetItems gives it a height once there are
  // rows.
  if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW, 0, 0, kWidth, 0)) return false;
  SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

bool XTradeListWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    result = 0;
    return true;
  }
  // The confirmation box takes the focus as well, so this list hides when a close is being
  // confirmed.
  if (msg == win::WM_KILLFOCUS) win::ShowWindow(hwnd, win::SW_HIDE);
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XTradeListWnd::OnInitDialog() {
  flag_ = std::make_shared<nbase::WeakFlag>();
  if (auto* list = FindChildByName2<kit::SMCListView>("lv_copied_position")) {
    list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(kRowHeight, 0));
    list->SetAdapter(adapter_);
  }
}

void XTradeListWnd::SetCopyOrder(const std::string& symbol, int64_t copyOrderId) {
  symbol_ = symbol;
  copyOrderId_ = copyOrderId;
}

void XTradeListWnd::Reload() {
  std::vector<Row> rows;
  CPositionDataMgr::Instance().GetPositionsByCopyId(symbol_, copyOrderId_, rows);
  SetItems(rows);
}

void XTradeListWnd::SetItems(const std::vector<Row>& rows) {
  rows_ = rows;
  // Positions that are no longer listed took their close with them; a close whose reply was
  // lost is settled by the holdings now read: still listed, it can be closed again.
  for (int64_t id : checking_) adapter_->closing.erase(id);
  checking_.clear();
  // An id whose close still awaits its reply stays in the set as long as its position is listed,
  // so a reload in between does not enable the button again.
  std::erase_if(adapter_->closing, [&](int64_t id) {
    return std::none_of(rows_.begin(), rows_.end(), [id](const Row& r) { return r->orderId == id; });
  });
  // The height is 72 plus 32 for each row in view: 1 row gives 104, 3 give 168, and 5 or more give
  // 232. An empty list keeps its former size.
  if (!rows_.empty()) {
    const int shown = std::min(static_cast<int>(rows_.size()), 5);
    win::RECT rc{};
    win::GetWindowRect(m_hWnd, &rc);
    win::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, kWidth, 72 + 32 * shown,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOMOVE);
  }
  // An emptied list must not go on showing the rows it had.
  adapter_->notifyDataSetChanged();
}

void XTradeListWnd::OnCloseClick(kit::SWindow* button) {
  if (!button) return;
  const int row = static_cast<int>(button->GetUserData());
  if (row < 0 || row >= GetCount()) return;
  const int64_t orderId = rows_[static_cast<size_t>(row)]->orderId;
  if (orderId == 0 || adapter_->closing.count(orderId)) return;
  CUATracker::GetInstance().Track("11_7_6", "");
  // The shared pointer keeps the record alive while the box is open, even if a reload replaces
  // rows_ meanwhile.
  PositionPtr p = CPositionDataMgr::Instance().Find(orderId);
  if (!p) return;
  // Entered before the box opens, because its modal loop goes on handling messages and another
  // click on the same position must not open a second confirmation.
  adapter_->closing.insert(orderId);
  button->EnableWindow(false, true);
  const std::wstring caption = ui_text::Tr(L"4_30") + L" " + kit::Utf8ToW(p->orderNum);
  XMsgBox box(caption, PriceLines(*p), L"", "", XMsgBox::kOkCancel, true);
  // The price line follows the quotes while the box is open, and only then.
  auto alive = std::make_shared<nbase::WeakFlag>();
  // Points at a local object, so it has to be null again before this method returns; the quote
  // callback tests it for that reason.
  confirm_ = &box;
  XNetClient::GetInstance().Subscribe(p->code, alive, [this, p] {
    if (confirm_) confirm_->SetMessage(PriceLines(*p), L"");
  });
  // For a pop-up, GetParent gives its owner. That window is preferred as the box's owner, since
  // this list hides itself when the box takes the focus.
  win::HWND owner = win::GetParent(m_hWnd);
  const int result = static_cast<int>(box.DoModal(owner && win::IsWindow(owner) ? owner : m_hWnd));
  alive.reset();
  confirm_ = nullptr;
  // After OK the id stays in the closing set, and the reply decides what becomes of it.
  if (result == 1) {
    CUATracker::GetInstance().Track("3_6_3", "");
    ClosePosition(orderId);
    return;
  }
  // Cancelled: the position can be closed another time.
  adapter_->closing.erase(orderId);
  adapter_->notifyDataSetChanged();
}

void XTradeListWnd::ClosePosition(int64_t orderId) {
  // Looked up again, because the position may have gone while the confirmation was open; then
  // nothing is sent and the id is released.
  PositionPtr p = orderId ? CPositionDataMgr::Instance().Find(orderId) : nullptr;
  if (!p) {
    adapter_->closing.erase(orderId);
    adapter_->notifyDataSetChanged();
    return;
  }
  const int type = p->type == "2" ? 2 : 1;
  // Copied before sending: the reply is judged by the profit as it stood at the request, whatever
  // happens to the record until then.
  const std::string profit = p->realTimeProfitLoss;
  const std::string code = p->code;
  const bool voucher = p->isJuan == 1;
  XHttpClient::GetInstance().DoClosePosition(
      1, orderId, code, type, p->productId, ClosePrice(*p), flag_,
      [this, profit, orderId, code, voucher](const XResponse& reply) {
        OnCloseReply(reply, profit, orderId, code, voucher);
      });
}

// A reply ends in one of three ways. On success the id stays in the closing set, so the button
// remains disabled until SetItems no longer finds the position. A lost reply keeps it there too,
// but marks it in checking_, so the next SetItems releases it. A refusal releases it at once.
void XTradeListWnd::OnCloseReply(const XResponse& reply, const std::string& profit, int64_t orderId,
                                 const std::string& code, bool voucher) {
  win::HWND main = AppServices::GetMainHwnd();
  const bool mainAlive = main && win::IsWindow(main);
  if (reply.IsSuccess()) {
    ShowTipsWnd("skin_icon_success", kit::Utf8ToW(reply.GetDataString("msg")),
                kit::Utf8ToW(code + "@" + reply.GetDataString("closePrice")), L"");
    AppServices::BroadcastMessage(WM_COPY_POSITION_CLOSED, 0, 1);
    double pl = 0;
    // A profit that cannot be read counts as 0, which lies under the limit below. For a voucher
    // position 2.99 sends the notification and 3.0 does not; a loss such as -5 sends it too.
    if (!StringToDouble(profit, &pl)) pl = 0;
    if (mainAlive) win::PostMessage(main, WM_REFRESH_ACCOUNT_AFTER_TRADE, 0, 0);
    if (voucher && pl < 3.0) AppServices::BroadcastMessage(WM_PUSH_NOTIFICATION, 39, 1);
    return;
  }
  if (ReplyLostAfterSending(reply, kClosePath)) {
    // The broker may have closed it: the reloaded holdings tell, the button waits for them.
    checking_.insert(orderId);
    ShowTipsWnd("skin_icon_failed", L"4_33", L"", L"");
    if (mainAlive) win::PostMessage(main, WM_REFRESH_ACCOUNT_AFTER_TRADE, 0, 0);
    return;
  }
  // Released before the message box opens, so the button works again without waiting for the box
  // to be dismissed.
  adapter_->closing.erase(orderId);
  adapter_->notifyDataSetChanged();
  XMsgBox box(ui_text::Tr(L"4_30") + L" " + std::to_wstring(orderId), L"3_92", kit::Utf8ToW(reply.GetErrorInfo()),
              "", XMsgBox::kOk, true);
  box.DoModal(nullptr);
}
