/*
 * Shows the open positions and lets the trader edit or close them. Rows come from the position
 * store through an adapter, which reprices each one as it is bound and remembers the price it
 * displayed. After a reload the pane subscribes to the quotes of the held codes, and each quote
 * callback rebinds just the rows whose price text differs from the remembered one. Edit requests
 * from the button and the row menu store the order id in actionTarget_ and post 3119, and the edit
 * dialog opens when that message arrives. Close requests go out by order id through
 * PostClosePosition.
 */
#include "trade/XPositionWnd.h"

#include <optional>
#include <unordered_map>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "net/XNetClient.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SMenu.h"
#include "quote/GoodsFieldId.h"
#include "trade/CTradeCalculator.h"
#include "trade/LiveMoney.h"

using namespace holdings_ui;
using namespace holding_text;

namespace {

// Binds positions to rows. getView records the price text it displayed and RefreshPrices compares
// against it, so Reprice and CurrentPrice must give the same text for the same quote; otherwise
// unchanged rows would be bound again on each refresh.
class PositionAdapter : public TRowsAdapter<PositionHoldModelV2> {
 public:
  void getView(int position, kit::SItemPanel* row, const pugi::xml_node& xmlTemplate) override {
    const PositionHoldModelV2* held = Bind(position, row, xmlTemplate);
    if (!held) return;
    // The price the position would close at now, and its profit and move at that very price;
    // a code the catalogue lacks keeps its price cell, and the broker's last figures stay.
    PositionHoldModelV2 shown = *held;
    if (std::optional<std::u16string> price = live_money::Reprice(shown)) {
      SetChildText(row, "currentPrice", std::wstring(price->begin(), price->end()));
      // The text is moved into the map, so price must not be read after this.
      shownPrices_[shown.orderId] = std::move(*price);
    }
    const PositionHoldModelV2* p = &shown;
    if (kit::SWindow* profit = row->FindChildByName("realTimeProfitLoss")) {
      SetChildText(profit, "lb_text", ProfitLossText(*p));
      SetChildVisible(profit, "img_tips", IsVoucherLoss(*p));
    }
    SetChildText(row, "changePoint", ChangePointText(*p));
    SetChildText(row, "txt_TypeName", TypeText(*p));
    SetChildSkin(row, "img_buy_sell", DirectionSkin(p->type));
    SetCopyMark(row, p->copyIsClose, p->isEntrust, p->isSelf, p->copyId);
    SetChildText(row, "orderNumber", OrderNumberText(*p));
    SetChildText(row, "unitPrice", UnitPriceText(*p));
    SetChildText(row, "unitWeight", WeightText(*p));
    SetChildText(row, "txt_money", BuyMoneyText(*p));
    SetChildVisible(row, "img_coupon", p->isJuan == 1);
    SetChildText(row, "createPrice", CreatePriceText(*p));
    SetChildText(row, "createTime", CreateTimeText(*p));
    SetChildText(row, "stopLoss", StopLossText(*p));
    SetChildText(row, "stopProfit", StopProfitText(*p));
    if (kit::SWindow* deferred = row->FindChildByName("deferred")) {
      SetChildText(deferred, "lb_text", DeferredText(*p));
      // The tip icon appears only when isDeferred is 0.
      SetChildVisible(deferred, "img_tips", p->isDeferred == 0);
    }
    SetChildText(row, "fee", FeeText(*p));
    SetChildText(row, "orderId", OrderNumText(*p));
  }
  // After quotes: binds again only the rows whose current price changed since they were bound.
  void RefreshPrices() {
    for (int i = 0; i < getCount(); ++i) {
      const PositionHoldModelV2& p = *rows_[static_cast<size_t>(i)];
      auto shown = shownPrices_.find(p.orderId);
      if (shown == shownPrices_.end()) continue;  // never on screen
      std::optional<std::u16string> price = CurrentPrice(p);
      if (price && *price != shown->second) {
        // Forgetting the old price keeps the row from being notified again before it is rebound;
        // getView records the new price then.
        shownPrices_.erase(shown);
        notifyItemDataChanged(i);
      }
    }
  }
  // An index outside the table gives an empty name: 15 is "exx", 16 is "". The bound 16 must
  // change together with the table.
  std::string GetColumnName(int iCol) const override {
    static const char* const kColumns[] = {"typeName", "realTimeProfitLoss", "changePoint", "createPrice",
                                           "currentPrice", "createTime", "stopLoss", "stopProfit", "deferred",
                                           "fee", "unitWeight", "orderNumber", "unitPrice", "buyMoney",
                                           "orderId", "exx"};
    return iCol >= 0 && iCol < 16 ? kColumns[iCol] : "";
  }

 private:
  // The price the position would close at now; none for a code the catalogue lacks.
  static std::optional<std::u16string> CurrentPrice(const PositionHoldModelV2& p) {
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(p.code);
    if (!goods) return std::nullopt;
    // A buy is closed by selling, hence at the bid, and a sell by buying back at the ask. With
    // 1900.10 bid and 1900.40 ask, a buy shows 1900.10 and a sell 1900.40.
    return goods->GetText(IsBuyType(p.type) ? GoodsFieldId::kBid : GoodsFieldId::kAsk);
  }
  // An id is absent before its first bind, when no price was found, and between a price change and
  // the next bind; RefreshPrices skips it in each case.
  std::unordered_map<int64_t, std::u16string> shownPrices_;  // by orderId, as last bound
};

IGoods* GoodsOf(const PositionHoldModelV2& p) { return CGoodsManagerNew::GetInstance().FindGoodsA(p.code); }

}  // namespace

bool IsTradableNow(const PositionHoldModelV2& position) {
  IGoods* goods = GoodsOf(position);
  return goods && !goods->IsTradingClosed();
}

XPositionWnd::XPositionWnd()
    : THoldingsListPane(Config{"LAYOUT:XML_XPOSITION", "lv_position", WM_POSITIONS_CHANGED, 101, "PositionHeader",
                               "3_1_31", "5_12_5", "3_1_12", "3_1_13"}) {}

std::vector<PositionPtr> XPositionWnd::StoreRows(const std::string& symbol, int direction) const {
  std::vector<PositionPtr> rows;
  CPositionDataMgr::Instance().GetPositions(symbol, direction, rows);
  return rows;
}

std::vector<std::string> XPositionWnd::StoreSymbolNames() const {
  std::vector<std::string> names;
  CPositionDataMgr::Instance().GetSymbolNames(names);
  return names;
}

std::shared_ptr<TRowsAdapter<PositionHoldModelV2>> XPositionWnd::MakeBodyAdapter() {
  // OnReloaded and RefreshPrices cast the body adapter to PositionAdapter without a check, so this
  // must go on returning that type or one derived from it.
  return std::make_shared<PositionAdapter>();
}

void XPositionWnd::OnReloaded() {
  // Quotes of every held code (not only the listed ones) redraw the current prices. The
  // channel subscribes symbols; positions carry trade codes.
  std::set<std::string> codes, symbols;
  CPositionDataMgr::Instance().CollectCodes(codes);
  // A reload that leaves the set of codes as it was keeps the running subscription. When the last
  // position goes, the set becomes empty, differs from the old one, and an empty subscription
  // replaces it.
  if (codes == subscribed_) return;
  subscribed_ = codes;
  for (const std::string& code : codes) {
    if (IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code)) symbols.insert(goods->GetName());
  }
  // The callback holds the adapter weakly, so a quote arriving after the list is gone does nothing
  // and the subscription does not keep the adapter alive.
  std::weak_ptr<TRowsAdapter<PositionHoldModelV2>> body = body_;
  XNetClient::GetInstance().SubscribeCodes(symbols, flag_, [body] {
    if (auto adapter = body.lock()) static_cast<PositionAdapter*>(adapter.get())->RefreshPrices();
  });
}

void XPositionWnd::RefreshPrices() {
  if (body_) static_cast<PositionAdapter*>(body_.get())->RefreshPrices();
}

// Refuses with a message when the market is closed or isRegisterGive is 1. A code the catalogue
// lacks skips both checks and the edit is still posted.
void XPositionWnd::OnEditButton(int64_t orderId) {
  Track("3_1_7");
  actionTarget_ = orderId;
  PositionPtr p = CPositionDataMgr::Instance().Find(orderId);
  if (!p) return;
  if (IGoods* goods = GoodsOf(*p)) {
    if (goods->IsTradingClosed()) return HoldingsShell::Get().Toast(L"3_161");
    if (p->isRegisterGive == 1) return HoldingsShell::Get().Toast(L"8_18");
  }
  // The dialog opens from the message queue, after the button's own event has finished.
  win::PostMessage(GetHwnd(), 3119, 0, 0);
}

void XPositionWnd::OnCloseButton(int64_t orderId) {
  Track("3_1_8");
  actionTarget_ = orderId;
  PositionPtr p = CPositionDataMgr::Instance().Find(orderId);
  if (!p) return;
  // Unlike IsTradableNow, this lets a position with an unknown code through; only a market known
  // to be closed stops it.
  if (IGoods* goods = GoodsOf(*p); goods && goods->IsTradingClosed()) return HoldingsShell::Get().Toast(L"3_161");
  // The 1 has the main window ask the trader first; OnCloseAll passes 0 because it has already
  // asked.
  PostClosePosition(orderId, 1);
}

// The second half of an edit. It ignores the wParam, so the button's 0 and the menu's 1 lead to
// the same dialog.
bool XPositionWnd::OnOwnMessage(win::UINT msg, win::WPARAM) {
  if (msg != 3119) return false;
  // Looked up afresh, since the position may have left the store while the message was waiting.
  PositionPtr p = actionTarget_ ? CPositionDataMgr::Instance().Find(actionTarget_) : nullptr;
  // The message counts as handled even when there is nothing to edit.
  if (!p || p->voucherType == 2) return true;
  Track("3_4_1");
  EditPosition(p->orderId, L"3_93");
  return true;
}

void XPositionWnd::EditPosition(int64_t orderId, const std::wstring& successTitle) {
  const auto& edit = HoldingsShell::Get().editPosition;
  // Only a result of 1 brings the success tip; with no edit handler set, nothing happens.
  if (edit && edit(orderId) == 1) HoldingsShell::Get().Tips("skin_icon_success", successTitle);
}

// An orderId of 0 means no position and is ignored. A position with voucherType 2 gets an
// explanation in a message box here, where the 3119 path stays silent.
void XPositionWnd::OnDoubleClick(int64_t orderId) {
  PositionPtr p = orderId ? CPositionDataMgr::Instance().Find(orderId) : nullptr;
  if (!p || !IsTradableNow(*p)) return;
  if (p->isRegisterGive == 1) return HoldingsShell::Get().Toast(L"8_18");
  if (p->voucherType == 2) {
    HoldingsShell::Get().MessageBox(Tr(L"5_39"), Tr(L"3_117"), {}, "skin_order_op_edit", 0);
    return;
  }
  EditPosition(orderId, L"3_93");
}

void XPositionWnd::OnRowMenu(int64_t orderId, kit::CPoint pt) {
  Track("3_1_14");
  PositionPtr p = CPositionDataMgr::Instance().Find(orderId);
  if (!p || !IsTradableNow(*p)) return;
  const int command = TrackRowMenu("SMenu:positionlist", pt, [&](kit::SMenu& menu) {
    // Item 100 is greyed by the same two conditions that refuse an edit elsewhere, so the menu
    // does not offer what would be turned down.
    menu.EnableMenuItem(100, p->voucherType != 2 && p->isRegisterGive != 1);
  });
  if (command == 100) {
    Track("3_1_16");
    actionTarget_ = orderId;
    win::PostMessage(GetHwnd(), 3119, 1, 0);
  } else if (command == 101) {
    Track("3_1_15");
    actionTarget_ = orderId;
    PostClosePosition(orderId, 1);
  }
}

void XPositionWnd::OnCloseAll() {
  Track("3_1_5");
  // The list is taken once, before the question, so positions opened while the box is up are not
  // closed with the rest.
  std::vector<PositionPtr> rows = StoreRows(SymbolFilter(), DirectionFilter());
  bool any = false;
  for (const PositionPtr& p : rows) any = any || IsTradableNow(*p);
  // Checked before asking, so the trader is not made to confirm a close that could reach no
  // position.
  if (!any) return HoldingsShell::Get().Toast(L"3_161");
  bool voucherFunded = false;
  if (HoldingsShell::Get().MessageBox(Tr(L"3_229"), Tr(L"3_55"), {}, {}, 1) == 1) {
    for (const PositionPtr& p : rows) {
      // Positions without a server id cannot be closed by id.
      if (p->orderId <= 0 || !IsTradableNow(*p)) continue;
      // The request is made for each remaining position; the flag is set only if it was posted and
      // the position has a nonzero isJuan.
      if (PostClosePosition(p->orderId, 0) && p->isJuan != 0) voucherFunded = true;
    }
  }
  // Sent once after the loop, however many voucher positions were closed.
  if (voucherFunded) AppServices::BroadcastMessage(WM_VOUCHER_POSITIONS_CLOSED, 0, 0);
  PostToMain(WM_REFRESH_ACCOUNT_AFTER_TRADE);
}
