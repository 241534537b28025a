#include "trade/OrderListAdapters.h"

#include <fmt/format.h>

#include <cmath>

#include "base/NumberUtil.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "quote/IGoods.h"
#include "trade/OrderTexts.h"

namespace {

void SetText(kit::SItemPanel* item, const char* name, const std::wstring& text) {
  if (kit::SWindow* w = item->FindChildByName(name)) w->SetWindowText(text);
}

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

bool InRange(int position, size_t size) { return position >= 0 && static_cast<size_t>(position) < size; }

}  // namespace

void UseAdapter(kit::SComboBox* combo, std::shared_ptr<kit::ILvAdapter> adapter) {
  if (!combo) return;
  combo->SetAdapter(std::move(adapter));
  combo->GetListView()->SetAttribute("itemSkin", "skn_list_row");
}

void SymbolAdapter::SetSymbols(std::vector<IGoods*> goods) {
  goods_ = std::move(goods);
  notifyDataSetChanged();
}

IGoods* SymbolAdapter::GoodsAt(int position) const {
  return InRange(position, goods_.size()) ? goods_[static_cast<size_t>(position)] : nullptr;
}

void SymbolAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  kit::InitPanel(item, xmlTemplate);
  IGoods* goods = GoodsAt(position);
  if (!goods) return;
  SetText(item, "lb_symbol", W(goods->GetNameText()));
  item->SetItemData(goods->GetId());
}

intptr_t SymbolAdapter::getItemData(int position) {
  IGoods* goods = GoodsAt(position);
  return goods ? goods->GetId() : 0;
}

std::wstring SymbolAdapter::getItemDesc(int position) {
  IGoods* goods = GoodsAt(position);
  return goods ? W(goods->GetNameText()) : std::wstring();
}

void TradeTypeAdapter::SetProduct(const TradeProduct& product) {
  product_ = product;
  margins_.clear();
  notifyDataSetChanged();
}

void TradeTypeAdapter::SetMargins(std::vector<std::string> margins) {
  if (margins == margins_) return;
  margins_ = std::move(margins);
  notifyDataSetChanged();
}

std::string TradeTypeAdapter::MarginText(size_t position) const {
  return position < margins_.size() ? margins_[position] : product_.specs[position].price;
}

std::wstring TradeTypeAdapter::GetDiscount(const std::string& price) const {
  if (!showDiscount_) return {};
  auto it = discounts_.find(price);
  return it == discounts_.end() ? std::wstring() : kit::Utf8ToW(it->second);
}

void TradeTypeAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  kit::InitPanel(item, xmlTemplate);
  if (!InRange(position, product_.specs.size())) return;
  const TradeProductSpec spec = product_.specs[static_cast<size_t>(position)];
  SetText(item, "lb_spec_price", kit::Utf8ToW("$" + MarginText(static_cast<size_t>(position))));
  SetText(item, "lb_type", order_text::Tr(L"3_7"));
  SetText(item, "lb_unit", kit::Utf8ToW(fmt::format("{} {}", spec.weight, product_.unit)));
  const std::wstring discount = GetDiscount(spec.price);
  if (kit::SWindow* box = item->FindChildByName("wnd_discout")) {
    box->SetVisible(!discount.empty(), true);
    if (kit::SWindow* label = box->FindChildByName("lb_discount")) label->SetWindowText(discount);
  }
}

std::wstring TradeTypeAdapter::getItemDesc(int position) {
  if (!InRange(position, product_.specs.size())) return {};
  const TradeProductSpec& spec = product_.specs[static_cast<size_t>(position)];
  return kit::Utf8ToW(fmt::format("${}  {} {}", MarginText(static_cast<size_t>(position)), spec.weight, product_.unit));
}

void TradeVolAdapter::SetSpec(const TradeProductSpec& spec, const std::string& profitUnit) {
  spec_ = spec;
  unit_ = kit::Utf8ToW(profitUnit);
  notifyDataSetChanged();
}

std::wstring TradeVolAdapter::ProfitText(int position) const {
  if (!InRange(position, kMultiples.size())) return {};
  double yk = 0;
  if (!StringToDouble(spec_.yk, &yk) || !std::isfinite(yk)) yk = 0;
  const size_t dot = spec_.yk.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(spec_.yk.size() - dot - 1);
  const std::wstring amount = kit::Utf8ToW(DoubleToString(yk * kMultiples[static_cast<size_t>(position)], decimals));
  return order_text::Tr(L"3_9") + L" " + order_text::Format(L"3_10", {amount, unit_});
}

void TradeVolAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  kit::InitPanel(item, xmlTemplate);
  if (!InRange(position, kMultiples.size())) return;
  SetText(item, "lb_vol", std::to_wstring(kMultiples[static_cast<size_t>(position)]));
  SetText(item, "lb_profit", ProfitText(position));
}

std::wstring TradeVolAdapter::getItemDesc(int position) {
  return InRange(position, kMultiples.size()) ? std::to_wstring(kMultiples[static_cast<size_t>(position)]) : std::wstring();
}
