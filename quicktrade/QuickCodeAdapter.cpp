/*
 * Fills the product rows and turns a click on a position badge into a broadcast of the
 * instrument's id. SetProducts swaps the list and notifies the view, which asks getView for row
 * panels. Panels are reused, so getView sets a visible row's texts, badge and user data again on
 * each pass. The badge's user data links drawing to clicking: it holds the instrument id while
 * positions are open and 0 otherwise, and OnBadgeClick ignores 0.
 */
#include "quicktrade/QuickCodeAdapter.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "trade/CQuickPositionDataMgr.h"
#include "ctrls/PopupUi.h"

namespace {

constexpr char kClosedColor[] = "#7989A9";

std::string Narrow(const std::u16string& text) { return kit::WToUtf8(std::wstring(text.begin(), text.end())); }

}  // namespace

std::wstring QuickCountText(int count) { return count < 10 ? std::to_wstring(count) : L"9+"; }

void QuickCodeAdapter::SetProducts(std::vector<QuickProduct> products) {
  products_ = std::move(products);
  notifyDataSetChanged();
}

std::string QuickCodeAdapter::GetColumnName(int iCol) const {
  static const char* const kColumns[] = {"status", "lb_symbol", "lb_price", "lb_zd"};
  return iCol >= 0 && iCol < 4 ? kColumns[iCol] : "";
}

IGoods* QuickCodeAdapter::GetGoods(int index) const {
  if (index < 0 || index >= static_cast<int>(products_.size())) return nullptr;
  return products_[static_cast<size_t>(index)].goods;
}

QuickProduct QuickCodeAdapter::GetProduct(int index) const {
  if (index < 0 || index >= static_cast<int>(products_.size())) return {};
  return products_[static_cast<size_t>(index)];
}

// Compares pointers. Without the null check, a null argument would match the first product whose
// instrument the catalogue lacks.
int QuickCodeAdapter::FindRow(const IGoods* goods) const {
  if (!goods) return -1;
  for (size_t i = 0; i < products_.size(); ++i)
    if (products_[i].goods == goods) return static_cast<int>(i);
  return -1;
}

void QuickCodeAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  // A panel without children is new. Building and subscribing happen here once, because a reused
  // panel would otherwise gain another click handler at each redraw.
  if (item->GetChildrenCount() == 0) {
    kit::InitPanel(item, xmlTemplate);
    // One handler per panel: it acts only while the badge counts positions (user data set).
    if (kit::SWindow* badge = item->FindChildByName("btn_op"))
      badge->SubscribeEvent(kit::EVT_CMD, [this](kit::EventArgs* e) { return OnBadgeClick(e); });
  }
  IGoods* goods = GetGoods(position);
  if (!goods) {
    item->SetVisible(false);
    return;
  }
  // Needed for reuse: the panel may have been hidden for a product without an instrument.
  item->SetVisible(true);
  // A non-null result from GetGoods proves the position is in range, so the list is indexed
  // directly.
  const QuickProduct& product = products_[static_cast<size_t>(position)];
  item->SetUserData(goods->GetId());
  if (kit::SWindow* symbol = item->FindChildByName("lb_symbol")) symbol->SetWindowText(kit::Utf8ToW(goods->GetName()));

  if (kit::SWindow* badge = item->FindChildByName("btn_op")) {
    // Without an owner the flag is false, so the count is asked for the real account.
    const int n = CQuickPositionDataMgr::Instance().CountBySymbol(goods->GetCode(), owner_ && owner_->IsDemo());
    if (n < 1) {
      badge->SetAttribute("cursor", "arrow");
      // Wipes the id a reused panel may still carry, so that a click on the plain icon does
      // nothing.
      badge->SetUserData(0);
      badge->SetWindowText(std::wstring_view());
      badge->SetAttribute("skin", product.isClosed == "2" ? "skn_icon_trade_no" : "skn_icon_trade");
    } else {
      badge->SetUserData(goods->GetId());
      badge->SetAttribute("skin", "skn_num_bg");
      badge->SetAttribute("cursor", "hand");
      badge->SetWindowText(QuickCountText(n));
    }
  }

  const bool closed = goods->IsTradingClosed();
  if (kit::SWindow* price = item->FindChildByName("lb_price")) {
    const FormattedValue bid = goods->Format(GoodsFieldId::kBid);
    const std::string color = closed ? std::string(kClosedColor) : Narrow(bid.color);
    if (!color.empty()) price->SetAttribute("colorText", color);
    price->SetWindowText(kit::Utf8ToW(Narrow(bid.text)));
  }
  if (kit::SWindow* change = item->FindChildByName("lb_zd")) {
    const FormattedValue value = goods->Format(GoodsFieldId::kChange);
    const FormattedValue percent = goods->Format(GoodsFieldId::kChangePercent);
    const std::string color = closed ? std::string(kClosedColor) : Narrow(value.color);
    if (!color.empty()) change->SetAttribute("colorText", color);
    // The percentage goes in brackets straight after the change: "1.5" and "0.3" give "1.5(0.3)".
    change->SetWindowText(kit::Utf8ToW(Narrow(value.text) + "(" + Narrow(percent.text) + ")"));
  }
  if (kit::SWindow* name = item->FindChildByName("lb_webName")) name->SetWindowText(kit::Utf8ToW(goods->GetWebName()));
}

bool QuickCodeAdapter::OnBadgeClick(kit::EventArgs* e) {
  if (!e->sender || e->sender->GetUserData() == 0) return false;
  AppServices::BroadcastMessage(WM_QUICK_SYMBOL_SELECTED, static_cast<win::WPARAM>(e->sender->GetUserData()), 0);
  popup_ui::Track("18_1_1");
  return true;
}
