// The lists of the order windows' drop-downs: instruments ("cb_symbol"), the volume options of
// one product ("cb_trade_type", with the rebate of each option's price while shown) and the eight
// volume multiples with the profit per point each gives ("cb_trade_vol"). Each fills the named
// children of a row built from its combo box's <template>; the combo box shows the chosen row's
// description while it is closed.
//
// User-interface thread only; a combo box holds its adapter through a shared reference.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ReplyModels.h"
#include "platform/kit/controls/Adapter.h"

class IGoods;
namespace kit {
class SComboBox;
}

// Gives a combo box the adapter and the theme's row colours (a chosen row stays readable in the
// black theme too).
void UseAdapter(kit::SComboBox* combo, std::shared_ptr<kit::ILvAdapter> adapter);

class SymbolAdapter : public kit::SAdapterBase {
 public:
  void SetSymbols(std::vector<IGoods*> goods);
  IGoods* GoodsAt(int position) const;

  int getCount() override { return static_cast<int>(goods_.size()); }
  // "lb_symbol": the instrument's code.
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  // The instrument's id; 0 outside the list.
  intptr_t getItemData(int position) override;
  std::wstring getItemDesc(int position) override;

 private:
  std::vector<IGoods*> goods_;
};

class TradeTypeAdapter : public kit::SAdapterBase {
 public:
  // Shows the options' own prices until SetMargins.
  void SetProduct(const TradeProduct& product);
  // Option "price" -> discount text; shown only while SetShowDiscount(true). The owner
  // notifies (or sets the product) afterwards.
  void SetDiscounts(std::map<std::string, std::string> discounts) { discounts_ = std::move(discounts); }
  void SetShowDiscount(bool show) { showDiscount_ = show; }
  // The margin each option takes at the price now, as shown in place of the option's own
  // "price" (which stays the key of its discount); told to the list only when one changed.
  void SetMargins(std::vector<std::string> margins);
  // The discount shown for an option's price; empty while hidden or when it has none.
  std::wstring GetDiscount(const std::string& price) const;
  void Refresh() { notifyDataSetChanged(); }

  int getCount() override { return static_cast<int>(product_.specs.size()); }
  // "lb_spec_price", "lb_type", "lb_unit", and "lb_discount" in "wnd_discout" (hidden without one).
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  // The option as the closed box shows it: its margin, weight and unit.
  std::wstring getItemDesc(int position) override;

 private:
  std::string MarginText(size_t position) const;

  TradeProduct product_;
  std::vector<std::string> margins_;
  std::map<std::string, std::string> discounts_;
  bool showDiscount_ = false;
};

class TradeVolAdapter : public kit::SAdapterBase {
 public:
  static constexpr std::array<int, 8> kMultiples = {1, 2, 5, 10, 20, 50, 100, 200};

  // The volume option the multiples are of, and the unit its profit is counted in.
  void SetSpec(const TradeProductSpec& spec, const std::string& profitUnit);

  int getCount() override { return static_cast<int>(kMultiples.size()); }
  // "lb_vol": the multiple; "lb_profit": the profit per point it gives.
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  std::wstring getItemDesc(int position) override;
  // The profit per point at a multiple, with as many decimals as the option's "yk" has.
  std::wstring ProfitText(int position) const;

 private:
  TradeProductSpec spec_;
  std::wstring unit_;
};
