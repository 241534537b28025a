// The quick-trade window's product list: the product reply, the list's selection, context menu
// and rows in view, the keyboard, and the quote subscriptions that keep the rows live.
#include <json/value.h>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/ReplyModels.h"
#include "net/XNetClient.h"
#include "net/XResponse.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Window.h"
#include "quicktrade/QuickCodeAdapter.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/CGoodsManagerNew.h"
#include "trade/CQuickPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"
#include "ctrls/PopupUi.h"

// The reply is read to its end before anything is changed: one product that ReadModel refuses ends
// the method, so the catalogue, the rows and the subscriptions are not left half updated.
void XQuickTradeWnd::OnProductListReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = JsonParse(reply.GetText());
  // A list that cannot be read is a failed reply: the products shown stay.
  if (!data.isArray()) return;
  std::vector<QuickProduct> list;
  std::set<std::string> codes;
  for (const Json::Value& item : data) {
    QuickProduct product;
    if (!ReadModel(item, &product)) return;
    // May be null for a contract that is not found; the product still goes into the list and its
    // code is still subscribed.
    product.goods = CGoodsManagerNew::GetInstance().FindGoodsA(product.contract);
    codes.insert(product.contract);
    list.push_back(std::move(product));
  }
  CTradeCatalogMgr::Instance().SetQuickProducts(list);
  // The rows must be in place before SetSel below, because OnListSelChanged asks products_ for the
  // instrument of the selected row.
  products_->SetProducts(list);
  if (!goods_) {
    // The first product the catalogue knows: a hidden row cannot be the one shown.
    for (size_t row = 0; row < list.size(); ++row)
      if (list[row].goods) {
        goods_ = list[row].goods;
        // Without a list there is no selection event, so the other branch posts the message that
        // OnListSelChanged would have posted.
        if (productList_) productList_->SetSel(static_cast<int>(row), true);
        else win::PostMessage(m_hWnd, WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods_->GetId()), 100);
        break;
      }
  } else {
    // The order panel keeps the amounts the server offers now.
    for (const QuickProduct& product : list)
      if (product.contract == goods_->GetCode()) orderPanel_.SetProduct(product);
  }
  SubscribeRows(codes);
}

// Serves both the product reply and the rows scrolled into view. rowCodes_ remembers what was
// asked, so scrolling back over {A, B} after they were subscribed makes no new request.
void XQuickTradeWnd::SubscribeRows(const std::set<std::string>& codes) {
  std::set<std::string> fresh;
  for (const std::string& code : codes)
    if (!code.empty() && rowCodes_.insert(code).second) fresh.insert(code);
  if (fresh.empty()) return;
  std::weak_ptr<QuickCodeAdapter> rows = products_;
  XNetClient::GetInstance().SubscribeCodes(fresh, weakFlag_, [rows] {
    if (auto adapter = rows.lock()) adapter->notifyDataSetChanged();
  });
}

bool XQuickTradeWnd::OnListSelChanged(kit::EventArgs* e) {
  const int row = static_cast<kit::EventLVSelChanged*>(e)->newSel;
  if (IGoods* goods = products_->GetGoods(row))
    win::PostMessage(m_hWnd, WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 100);
  return false;
}

bool XQuickTradeWnd::OnListContextMenu(kit::EventArgs* e) {
  popup_ui::Track("18_1_2");
  auto* menuEvent = static_cast<kit::EventCtxMenu*>(e);
  kit::CPoint pt = menuEvent->pt;
  // The menu is placed in screen coordinates, while the event gives a point inside the window.
  ClientToScreen(pt);
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:symbol_quick")) return false;
  // The row's panel carries the instrument id; 0 means the click hit no usable row, and no menu
  // opens.
  const intptr_t id = e->itemPanel ? e->itemPanel->GetUserData() : 0;
  if (id == 0) return false;
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(id), 0);
  if (!goods) return false;
  const int n = CQuickPositionDataMgr::Instance().CountBySymbol(goods->GetCode(), demo_);
  menu.EnableMenuItem(201, n >= 1);
  menu.SetItemText(201, popup_ui::Format(L"2_51", {std::to_wstring(n)}));
  // TPM_RETURNCMD makes the call wait and return the chosen id; 0, on dismissal, matches neither
  // branch.
  const int command = menu.TrackPopupMenu(kit::TPM_RETURNCMD, pt.x + 8, pt.y + 12, m_hWnd);
  if (command == 200) {
    popup_ui::Track("18_1_3");
    win::PostMessage(m_hWnd, WM_SELECT_SYMBOL, static_cast<win::WPARAM>(id), 100);
  } else if (command == 201) {
    popup_ui::Track("18_1_4");
    if (kit::SWindow* tabs = FindChildByName("panel_quick_bill"))
      if (kit::SWindow* positions = tabs->FindChildByID(101)) {
        // The positions tab is opened before the broadcast, so its page is the one in front when
        // XQuickTradePosition narrows its rows to this symbol.
        positions->SetCheck(true);
        positions->FireCommand();
      }
    AppServices::BroadcastMessage(WM_QUICK_SHOW_SYMBOL_POSITIONS, static_cast<win::WPARAM>(id), 0);
  }
  return false;
}

bool XQuickTradeWnd::OnVisibleItemsChanged(kit::EventArgs* e) {
  auto* range = static_cast<kit::EventVisibleItems*>(e);
  std::set<std::string> codes;
  // end is exclusive: first 5 and end 8 cover rows 5, 6 and 7. Rows without an instrument are
  // skipped.
  for (int row = range->first; row < range->end; ++row)
    if (IGoods* goods = products_->GetGoods(row)) codes.insert(goods->GetCode());
  SubscribeRows(codes);
  return true;
}

void XQuickTradeWnd::OnKeyDown(unsigned vk, unsigned flags) { NavigateList(vk, flags, true); }

void XQuickTradeWnd::OnChartNavKey(unsigned vk, unsigned flags) { NavigateList(vk, flags, false); }

// Window keys and chart keys move the same selection; only the former are tracked. Page keys are
// turned into arrows, so they move one row and not a page.
void XQuickTradeWnd::NavigateList(unsigned vk, unsigned flags, bool track) {
  // VK_PROCESSKEY hides the real key, so flags decides: 0x33 is taken as up, every other value as
  // down.
  if (vk == win::VK_PROCESSKEY) vk = flags == 0x33 ? win::VK_UP : win::VK_DOWN;
  if (vk == win::VK_PRIOR) vk = win::VK_UP;
  if (vk == win::VK_NEXT) vk = win::VK_DOWN;
  if (vk != win::VK_UP && vk != win::VK_DOWN) return;
  if (track) popup_ui::Track("5_12_3");
  if (!productList_) return;
  const int selected = productList_->GetSel();
  const int count = products_->getCount();
  // Every row is reachable: only the ends stop the selection.
  if (vk == win::VK_UP && selected == 0) return;
  // With 5 rows, row 4 is the last and stops here. An empty list stops too, since -1 >= 0 - 1.
  if (vk == win::VK_DOWN && selected >= count - 1) return;
  productList_->OnKeyDown(vk, 0);
}
