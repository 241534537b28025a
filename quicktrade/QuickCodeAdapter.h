// The rows of the quick-trade product list "lv_quick_trade": per product its instrument's code,
// web name, live price and change, and a badge with the trader's open quick positions on it (of
// the account the window shows). A product whose instrument the catalogue lacks keeps its place
// but its row stays hidden. Each row panel carries its instrument id as user data.
//
// User-interface thread only. The quick-trade window owns it (the list shares it); it reads the
// window's demo flag through the owner pointer.
#pragma once

#include <vector>

#include "base/ReplyModels.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/Adapter.h"

class IGoods;
class XQuickTradeWnd;

class QuickCodeAdapter : public kit::SMcAdapterBase {
 public:
  void SetOwner(XQuickTradeWnd* owner) { owner_ = owner; }
  // Replaces the products (server order) and redraws the rows in view.
  void SetProducts(std::vector<QuickProduct> products);
  const std::vector<QuickProduct>& Products() const { return products_; }

  int getCount() override { return static_cast<int>(products_.size()); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  std::string GetColumnName(int iCol) const override;

  // The product's instrument; null outside the list or when the catalogue lacks it.
  IGoods* GetGoods(int index) const;
  // A copy; an empty record outside the list.
  QuickProduct GetProduct(int index) const;
  // The first row of the instrument; -1 when none.
  int FindRow(const IGoods* goods) const;

 private:
  bool OnBadgeClick(kit::EventArgs* e);

  XQuickTradeWnd* owner_ = nullptr;
  std::vector<QuickProduct> products_;
};

// "9+" from ten on, else the number.
std::wstring QuickCountText(int count);
