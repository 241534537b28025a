// What the open-position and pending-order lists share: three list views that scroll, hover
// and select together (the fixed symbol column "lv_symbol", the body, the fixed operation column
// "lv_op" with each row's edit and close buttons), the symbol and direction filters over the
// store's rows, the close-all button, the per-user column layout of the body, and the choice of
// a row's instrument. The rows are the store's records, taken again on every change broadcast.
//
// Threads: user-interface thread only. Replies and quote callbacks hold the pane's weak guard.
// Ownership: the native-window host (or the test) owns the pane; the pane owns its adapters.
// A right click on a body row opens the row's menu; the separate bar "scroll_h" scrolls only the
// body sideways (the body's own horizontal bar stays off in the layout).
// Messages answered: WM_INITDIALOG, WM_SIZE, its store's change broadcast (3035 / 3034), 3100
// and 3178 (column layout), 4070 (show one symbol's rows), WM_KEYDOWN, and 3119 / 3120 posted to
// itself.
// Posted to the main window: 3027 (wParam instrument id, lParam 1; also broadcast), 3137.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "trade/HoldingsListAdapters.h"

namespace kit {
class SComboBox;
class SMCListView;
class SMenu;
class SScrollBar;
}  // namespace kit

template <class Row>
class THoldingsListPane : public kit::SHostWnd {
 public:
  using RowPtr = std::shared_ptr<Row>;
  struct Config {
    std::string layout;
    std::string bodyName;
    win::UINT changedMessage = 0;
    int billPage = 0;
    const char* headerKey = "";
    const char* swapEvent = "";
    const char* arrowEvent = "";
    const char* clickEvent = "";
    const char* dblClickEvent = "";
  };

  explicit THoldingsListPane(Config config);
  ~THoldingsListPane() override;

  win::HWND CreatePane(win::HWND parent);
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

  // Takes the store's rows again with the current filters.
  void Reload();
  const std::vector<RowPtr>& Rows() const { return rows_; }
  std::string SymbolFilter() const { return symbol_; }
  int DirectionFilter() const { return direction_; }

 protected:
  virtual std::vector<RowPtr> StoreRows(const std::string& symbol, int direction) const = 0;
  virtual std::vector<std::string> StoreSymbolNames() const = 0;
  virtual std::shared_ptr<TRowsAdapter<Row>> MakeBodyAdapter() = 0;
  virtual void OnReloaded() {}
  virtual void OnEditButton(int64_t orderId) = 0;
  virtual void OnCloseButton(int64_t orderId) = 0;
  virtual void OnCloseAll() = 0;
  virtual void OnDoubleClick(int64_t orderId) = 0;
  virtual bool OnOwnMessage(win::UINT msg, win::WPARAM wp) = 0;
  // A right click on the body row of orderId, at a point on the screen.
  virtual void OnRowMenu(int64_t orderId, kit::CPoint screenPt) = 0;

  // Shows the menu resource at the point (moved off the pointer) and answers the chosen
  // command, 0 for none; prepare enables or disables items first.
  int TrackRowMenu(const char* menuRes, kit::CPoint screenPt, const std::function<void(kit::SMenu&)>& prepare);

  // The orderId carried by the row panel an event came from; 0 when there is none.
  static int64_t OrderIdOf(const kit::EventArgs* e);

  std::shared_ptr<TRowsAdapter<Row>> body_;
  std::shared_ptr<TSymbolAdapter<Row>> symbols_ = std::make_shared<TSymbolAdapter<Row>>();
  std::shared_ptr<TOPAdapter<Row>> ops_ = std::make_shared<TOPAdapter<Row>>();
  kit::SMCListView* bodyList_ = nullptr;
  kit::SWindow* closeAll_ = nullptr;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
  int64_t actionTarget_ = 0;

 private:
  void OnInit();
  void OnSymbolChanged();
  void OnDirectionChanged();
  void OnShowSymbol(int32_t goodsId);
  void SelectRow(int row, kit::SWindow* except);
  void ReportRowSymbol(int row);
  void SyncScroll(kit::SWindow* sender, int pos);
  // The separate horizontal bar takes the body's horizontal range, page and position.
  void SyncHScroll();
  void SaveHeader();
  void LoadHeader();
  std::vector<kit::SMCListView*> Lists() const;

  Config config_;
  std::vector<RowPtr> rows_;
  kit::SMCListView* symbolList_ = nullptr;
  kit::SMCListView* opList_ = nullptr;
  kit::SComboBox* symbolCombo_ = nullptr;
  kit::SComboBox* directionCombo_ = nullptr;
  kit::SScrollBar* scrollH_ = nullptr;
  bool filling_ = false;
  bool syncing_ = false;
  std::string symbol_;
  int direction_ = 0;
};
