#include "trade/XEntrustWnd.h"

#include "base/AppMessages.h"
#include "net/XHttpClient.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Message.h"

using namespace holdings_ui;
using namespace holding_text;

namespace {

class EntrustAdapter : public TRowsAdapter<EntrustHoldModel> {
 public:
  void getView(int position, kit::SItemPanel* row, const pugi::xml_node& xmlTemplate) override {
    const EntrustHoldModel* o = Bind(position, row, xmlTemplate);
    if (!o) return;
    SetChildText(row, "txt_TypeName", TypeText(*o));
    SetChildSkin(row, "img_buy_sell", DirectionSkin(o->type));
    SetChildText(row, "unitWeight", UnitPriceText(*o));
    SetChildText(row, "orderNumber", OrderNumberText(*o));
    SetChildText(row, "buyMoney", BuyMoneyText(*o));
    SetChildText(row, "entrustPrice", EntrustPriceText(*o));
    SetChildText(row, "entrustTime", EntrustTimeText(*o));
    SetChildText(row, "stopLoss", StopLossText(*o));
    SetChildText(row, "stopProfit", StopProfitText(*o));
    SetChildText(row, "expireTime", ExpireTimeText(*o));
    SetChildText(row, "orderId", OrderNumText(*o));
  }
  std::string GetColumnName(int iCol) const override {
    static const char* const kColumns[] = {"typeName", "orderNumber", "unitWeight", "buyMoney", "entrustPrice", "entrustTime",
                                           "stopLoss", "stopProfit", "expireTime", "orderId", "exx"};
    return iCol >= 0 && iCol < 11 ? kColumns[iCol] : "";
  }
};

// The server answered (whatever it said); false when the reply never came back whole.
bool ServerAnswered(const XResponse& reply) { return reply.GetRoot().isMember("success"); }

}  // namespace

XEntrustWnd::XEntrustWnd()
    : THoldingsListPane(Config{"LAYOUT:XML_ENTRUST", "lv_entrust", WM_ENTRUSTS_CHANGED, 102, "EntrustHeader",
                               "3_7_27", "5_12_6", "3_7_12", "3_7_13"}) {
  ops_->SetSkipTradingHours(true);
}

bool XEntrustWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  const bool handled = THoldingsListPane::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  if (msg == WM_ENTRUSTS_CHANGED) CheckUnknownOutcomes();
  return handled;
}

std::vector<EntrustPtr> XEntrustWnd::StoreRows(const std::string& symbol, int direction) const {
  std::vector<EntrustPtr> rows;
  CEntrustDataMgr::Instance().GetOrders(symbol, direction, rows);
  return rows;
}

std::vector<std::string> XEntrustWnd::StoreSymbolNames() const {
  std::vector<std::string> names;
  CEntrustDataMgr::Instance().GetSymbolNames(names);
  return names;
}

std::shared_ptr<TRowsAdapter<EntrustHoldModel>> XEntrustWnd::MakeBodyAdapter() {
  return std::make_shared<EntrustAdapter>();
}

void XEntrustWnd::OnEditButton(int64_t orderId) {
  Track("3_7_7");
  actionTarget_ = orderId;
  if (orderId) win::PostMessage(GetHwnd(), 3119, 0, 0);
}

void XEntrustWnd::OnCloseButton(int64_t orderId) {
  actionTarget_ = orderId;
  if (orderId) win::PostMessage(GetHwnd(), 3120, 0, 0);
}

void XEntrustWnd::OnDoubleClick(int64_t orderId) {
  // The order may have gone since the row was drawn.
  if (orderId && CEntrustDataMgr::Instance().Find(orderId)) EditOrder(orderId);
}

void XEntrustWnd::EditOrder(int64_t orderId) {
  const auto& edit = HoldingsShell::Get().editOrder;
  if (edit && edit(orderId) == 1) HoldingsShell::Get().Tips("skin_icon_success", L"3_93");
}

bool XEntrustWnd::OnOwnMessage(win::UINT msg, win::WPARAM) {
  EntrustPtr order = actionTarget_ ? CEntrustDataMgr::Instance().Find(actionTarget_) : nullptr;
  if (msg == 3119) {
    if (order) {
      Track("3_10_1");
      EditOrder(order->orderId);
    }
    return true;
  }
  if (!order) return true;
  const std::wstring caption = Tr(L"3_66") + L" " + kit::Utf8ToW(order->orderNum);
  std::wstring title = Tr(L"3_64");
  for (size_t at = title.find(L"&value&"); at != std::wstring::npos; at = title.find(L"&value&"))
    title.replace(at, 7, kit::Utf8ToW(order->code));
  if (HoldingsShell::Get().MessageBox(caption, title, {}, {}, 1) == 1) {
    Track("3_12_3");
    DeleteOrder(order->orderId, true);
  }
  return true;
}

void XEntrustWnd::OnRowMenu(int64_t orderId, kit::CPoint pt) {
  Track("3_7_14");
  if (!CEntrustDataMgr::Instance().Find(orderId)) return;
  const int command = TrackRowMenu("SMenu:entrustlist", pt, nullptr);
  if (command != 100 && command != 101) return;
  Track(command == 100 ? "3_7_16" : "3_7_15");
  actionTarget_ = orderId;
  win::PostMessage(GetHwnd(), command == 100 ? 3119 : 3120, 0, 0);
}

void XEntrustWnd::OnCloseAll() {
  Track("3_7_5");
  std::vector<EntrustPtr> rows = StoreRows(SymbolFilter(), DirectionFilter());
  if (rows.empty()) return;
  if (HoldingsShell::Get().MessageBox(Tr(L"3_230"), Tr(L"3_63"), {}, {}, 1) == 1) {
    Track("3_13_3");
    for (const EntrustPtr& o : rows) DeleteOrder(o->orderId, false);
  }
  PostToMain(WM_REFRESH_ACCOUNT);
}

void XEntrustWnd::DeleteOrder(int64_t orderId, bool report) {
  EntrustPtr order = orderId ? CEntrustDataMgr::Instance().Find(orderId) : nullptr;
  if (!order) return;
  XHttpClient::GetInstance().DoCloseEntrust(orderId, flag_, [this, order, report](const XResponse& reply) {
    OnDeleteReply(order, report, reply);
  });
}

void XEntrustWnd::OnDeleteReply(const EntrustPtr& order, bool report, const XResponse& reply) {
  if (reply.IsSuccess()) {
    HoldingsShell::Get().Tips("skin_icon_success", reply.GetDataStringW("msg").empty()
                                                       ? Tr(L"3_93")
                                                       : kit::Utf8ToW(reply.GetDataString("msg")));
    if (report) PostToMain(WM_REFRESH_ACCOUNT);
    return;
  }
  if (!ServerAnswered(reply)) {
    // The delete may have been carried out: what the reloaded store shows decides.
    unknown_[order->orderId] = order;
    PostToMain(WM_ENTRUSTS_CHANGED);
    return;
  }
  HoldingsShell::Get().MessageBox(Tr(L"3_66") + L" " + kit::Utf8ToW(order->orderNum), Tr(L"3_97"),
                                  kit::Utf8ToW(reply.GetErrorInfo()), {}, 0);
}

void XEntrustWnd::CheckUnknownOutcomes() {
  std::map<int64_t, EntrustPtr> pending;
  pending.swap(unknown_);
  for (const auto& [id, order] : pending) {
    if (!CEntrustDataMgr::Instance().Find(id)) {
      HoldingsShell::Get().Tips("skin_icon_success", Tr(L"3_232"));
    } else {
      HoldingsShell::Get().MessageBox(Tr(L"3_66") + L" " + kit::Utf8ToW(order->orderNum), Tr(L"3_97"), Tr(L"3_233"),
                                      {}, 0);
    }
  }
}
