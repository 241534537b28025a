// The open quick positions of one account kind ("LAYOUT:XML_QUICK_TRADE_POSITION"): a narrow
// fixed part with the account kind and the symbol ("lv_symbol") and the wide part with the
// direction, the amount at stake, the change in points, the levels, the live price, the opening
// price and time, the stake and the order number ("lv_position", whose columns the trader may
// reorder); the rows near a level are coloured. The two lists scroll, hover and select together.
// The trader may narrow the rows to one symbol ("cb_symbol") and one direction ("cb_dir"). The
// window only displays: it places no order and closes nothing.
//
// Threads: user-interface thread only; the quote callback holds the window's weak flag.
// Ownership: the native-window host creates it for a "realwnd" (in the quick-trade page, and in
// the pop-up history under a name ending with "xpop", where it has no pop-out button), registers
// it for broadcasts and deletes it; it owns its four adapters. Its rows are the records of
// CQuickPositionDataMgr, shared, so a row always shows the record's current values.
// Messages answered: WM_INITDIALOG, WM_SIZE, WM_KEYDOWN, WM_SHOWWINDOW, 3100, 3112, 3157, 3158,
// 3185, 4124, 4125. Posted to the parent: 3155 (wParam 101), 3027 (wParam instrument id, lParam
// 100 on a click, 1 on a selection) and 3174 (the 64-bit position id, low half in wParam, high
// half in lParam).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "trade/CQuickPositionDataMgr.h"

class SimpleDataAdapter;
class IGoods;
namespace kit {
class SComboBox;
class SMCListView;
class SScrollBar;
}  // namespace kit

class QuickPositionAdapter;
template <class Item>
class TCodeAdapter;

class XQuickTradePosition : public kit::SHostWnd {
 public:
  XQuickTradePosition();
  ~XQuickTradePosition() override;

  // The rows shown, in store order.
  const std::vector<QuickPositionPtr>& Rows() const { return rows_; }
  std::string SymbolFilter() const { return symbol_; }
  int DirectionFilter() const { return direction_; }
  bool IsDemo() const { return demo_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void Refresh();
  void OnSymbolChanged();
  void OnDirectionChanged();
  void OnShowSymbol(int32_t goodsId);
  void SaveHeader();
  void LoadHeader();
  void SyncScroll(kit::SWindow* sender, int pos);
  void SyncHScroll();
  void OnRowSelected(int row, kit::SWindow* sender);
  IGoods* GoodsOf(int row) const;
  void PostToParent(win::UINT msg, win::WPARAM wp, win::LPARAM lp) const;

  std::shared_ptr<QuickPositionAdapter> positions_;
  std::shared_ptr<TCodeAdapter<QuickPositionPtr>> symbols_;
  kit::SMCListView* symbolList_ = nullptr;
  kit::SMCListView* positionList_ = nullptr;
  std::shared_ptr<SimpleDataAdapter> symbolChoices_;
  kit::SComboBox* symbolCombo_ = nullptr;
  std::shared_ptr<SimpleDataAdapter> directionChoices_;
  kit::SComboBox* directionCombo_ = nullptr;
  kit::SScrollBar* scrollH_ = nullptr;
  int direction_ = 0;
  std::string symbol_;
  nbase::WeakFlagPtr weakFlag_ = std::make_shared<nbase::WeakFlag>();
  std::set<std::string> subscribed_;
  bool demo_ = false;
  std::vector<QuickPositionPtr> rows_;
  bool syncing_ = false;
};
