// The symbol box: a pop-up with a search field over a list of instruments, for the windows that
// pick one (order panel, trade and trial dialogs, compare window, alert search, main search).
// Typing filters the candidates in three passes (exact symbol, symbol prefix, text inside symbol
// or web name); an empty field shows the favourites (catalogue mode) or every tradable symbol.
// Choosing hands the instrument to the caller's callback and closes the box.
//
// Threads: user-interface thread only. At most one box is open: Open answers null while one
// is. The box lives while it has the focus; losing it destroys the window and the object
// deletes itself. Messages: WM_INITDIALOG, WM_KEYDOWN (Up, Down, Enter, Escape), WM_CHAR
// (passed on to the field), WM_KILLFOCUS.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/controls/Adapter.h"
#include "quote/XSearchDropDown.h"

class CGoodsManagerNew;
class CGoodsZXGManager;
class IGoods;

struct SymbolComboParams {
  // "LAYOUT:XML_SYMBOL_COMBOBOX_WND", "LAYOUT:XML_X_ALARM_SEARCH_WND" or "LAYOUT:XML_X_MAIN_SEARCH_WND".
  std::string layout = "LAYOUT:XML_SYMBOL_COMBOBOX_WND";
  // 0: the whole catalogue; 1: the instruments of the trade-symbol list.
  int sourceMode = 0;
  std::u16string initialText;
  std::function<void(IGoods*)> onSelect;
  // Alert and main search: an emptied field closes the box, whose height follows its content.
  bool searchWindow = false;
  // Null takes the program's.
  CGoodsManagerNew* catalog = nullptr;
  CGoodsZXGManager* favorites = nullptr;
};

class XSymbolComboBox : public XSearchDropDown, public kit::SMcAdapterBase {
 public:
  // Opens a box owned by owner with its top-left corner at the screen point; null (and nothing
  // opened) while another box is open. results, when given, is listed before any search.
  static XSymbolComboBox* Open(const SymbolComboParams& params, win::HWND owner, int x, int y,
                               const std::vector<IGoods*>* results = nullptr);
  static XSymbolComboBox* GetOpenInstance() { return static_cast<XSymbolComboBox*>(s_open); }

  explicit XSymbolComboBox(SymbolComboParams params);
  ~XSymbolComboBox() override;

  void SetResults(std::vector<IGoods*> results) { results_ = std::move(results); }
  const std::vector<IGoods*>& GetResults() const { return results_; }
  void Search(const std::u16string& text);
  // Hands the row's instrument to the callback (when in range), then closes.
  void Choose(int row) override;

  // ---- the list's questions ----------------------------------------------------------------
  int getCount() override { return static_cast<int>(results_.size()); }
  intptr_t getItemData(int position) override;
  std::wstring getItemDesc(int position) override;
  std::string GetColumnName(int column) const override { return column == 0 ? "lb_code" : "lb_type"; }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override;

 private:
  void OnInitDialog() override;
  bool OnKeyDown(unsigned key) override;
  void OnTextChanged() override;
  std::vector<IGoods*> TradeCandidates() const;
  void SetHeight(int height);
  int Height() const;
  void Close();

  static inline XSearchDropDown* s_open = nullptr;

  SymbolComboParams params_;
  CGoodsManagerNew& catalog_;
  CGoodsZXGManager& favorites_;
  std::vector<IGoods*> results_;
};
