// The rows of the symbol pane's two instrument lists: per instrument its symbol, bid and ask in
// their rise/fall colours, web name, favourite star and positions button. In favourites mode
// three rows follow the instruments: a blank one, the add-symbol row and another blank one.
//
// Owned by the pane (XSymbolWnd), which replaces the instruments wholesale and tells the list
// when they or their quotes changed. The instruments are the catalogue's (not owned).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kit/controls/Adapter.h"

class IGoods;
class CGoodsZXGManager;
namespace kit {
class SWindow;
}

class SymbolDataAdapter : public kit::SMcAdapterBase {
 public:
  enum RowKind { kInstrumentRow = 0, kAddSymbolRow = 1, kBlankRow = 2 };

  // favorites: the watchlist the star buttons edit (null: the program's).
  explicit SymbolDataAdapter(CGoodsZXGManager* favorites = nullptr);

  void SetGoods(std::vector<IGoods*> goods) {
    goods_ = std::move(goods);
    shown_.clear();
  }
  const std::vector<IGoods*>& GetGoods() const { return goods_; }
  // Three extra rows; addSymbol runs when the add-symbol row's button is pressed.
  void SetFavoritesMode(std::function<void()> addSymbol);
  bool IsFavoritesMode() const { return favoritesMode_; }
  // Gives the colour names the rows use a value from the skin's palette where the skin has none
  // (after every theme change, which drops colours set in code).
  static void EnsureRowColors();
  // Tells the lists to bind their visible rows again (new instruments or new quotes).
  void Refresh() {
    shown_.clear();
    notifyDataSetChanged();
  }
  // After new quotes: binds again only the rows whose prices or their colours changed since
  // they were bound, so a tick repaints its instrument's rows and no others.
  void RefreshChangedRows();
  // After the holdings were reloaded (every few seconds, mostly unchanged): binds again only the
  // rows whose count of open positions changed.
  void RefreshPositionCounts();

  int GetRowCount() const;
  int GetRowKind(int row) const;
  // The instrument id of an instrument row; 0 for any other row.
  int32_t GetGoodsIdAt(int row) const;
  // The symbol (field -1) of an instrument row, the code the quote channel knows; else empty.
  std::string GetCodeAt(int row) const;
  IGoods* GetGoodsAt(int row) const;
  // The first row showing the instrument, or -1.
  int FindRow(const IGoods* goods) const;

  // ---- the list's questions ----------------------------------------------------------------
  int getCount() override { return GetRowCount(); }
  int getItemViewType(int position) override { return GetRowKind(position); }
  int getViewTypeCount() override { return 3; }
  intptr_t getItemData(int position) override { return GetGoodsIdAt(position); }
  std::string GetColumnName(int column) const override;
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override;

 private:
  // positions: the instrument's open positions, shown on the row's button.
  void FillInstrumentRow(IGoods* goods, int positions, kit::SItemPanel* panel);
  void OnFavoriteClick(kit::SWindow* button);
  static void OnPositionsClick(kit::SWindow* button);

  // What a quote can change in an instrument row.
  struct RowPrices {
    std::u16string bid, bidColor, ask, askColor;
    bool closed = false;
    bool operator==(const RowPrices&) const = default;
  };
  static RowPrices PricesOf(IGoods* goods);
  void RebindRows(const std::vector<int>& rows);

  CGoodsZXGManager* favorites_;
  std::vector<IGoods*> goods_;
  // What each bound row was filled with, by row.
  struct Shown {
    RowPrices prices;
    int positions = 0;
  };
  std::unordered_map<int, Shown> shown_;
  bool favoritesMode_ = false;
  std::function<void()> addSymbol_;
};
