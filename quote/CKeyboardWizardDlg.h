// The result pop-up of the keyboard search: the instruments whose symbol or web name holds the
// typed text, best matches first (see SearchGoodsByPosition), in its own list. It is the list's
// adapter too. Choosing a row selects the instrument everywhere: 3027 posted to the main window
// with lParam 999 (also open the trade page) and broadcast with lParam 1.
//
// Threads: user-interface thread only. Owned by its search box (CKeyboard), created once when
// the box is initialised and then only hidden and shown. The pop-up never takes the keyboard
// from the box (WS_EX_NOACTIVATE); keys reach it only while it has been given the focus.
// Messages: WM_INITDIALOG, WM_KEYDOWN, WM_CHAR (passed on to the search field), WM_KILLFOCUS and
// 3110 (check where the keyboard went).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/SHostWnd.h"
#include "platform/kit/controls/Adapter.h"
#include "quote/ISearchPopupOwner.h"

class CGoodsManagerNew;
class CUserDataMgr;
class IGoods;

namespace kit {
class SEdit;
class SListViewBase;
}  // namespace kit

struct SearchResultRow {
  std::u16string code;     // field -1
  std::u16string group;    // field -207
  std::u16string webName;  // field -3
};

class CKeyboardWizardDlg : public kit::SHostWnd, public kit::SMcAdapterBase {
 public:
  CKeyboardWizardDlg(ISearchPopupOwner* owner, CGoodsManagerNew& catalog, CUserDataMgr& users);
  ~CKeyboardWizardDlg() override;

  // Remembers the search field and follows its changes and focus.
  void AttachEdit(kit::SEdit* edit);
  // Fills the rows for the text (an empty text lists every candidate) and selects row 0.
  void Search(const std::u16string& text);
  // Selects the instrument of row n (nothing when out of range or no longer in the catalogue),
  // then hides the pop-up and empties the search field.
  void Choose(int row);
  // When set, Choose hands it the instrument id instead of sending 3027.
  void SetChoiceHandler(std::function<void(int32_t)> handler) { choice_ = std::move(handler); }
  // Candidates from the price-reminder settings with alert points instead of the catalogue.
  void SetReminderFilter(bool on) { reminderFilter_ = on; }

  const std::vector<SearchResultRow>& GetRows() const { return rows_; }
  kit::SListViewBase* GetList() const { return list_; }
  bool IsShown() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

  // ---- the list's questions ----------------------------------------------------------------
  int getCount() override { return static_cast<int>(rows_.size()); }
  std::string GetColumnName(int column) const override;
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override;

 private:
  void OnInitDialog();
  bool OnKeyDown(unsigned key);
  void OnCheckFocus();
  void OnEditChanged();
  std::vector<IGoods*> Candidates() const;

  ISearchPopupOwner* owner_;
  CGoodsManagerNew& catalog_;
  CUserDataMgr& users_;
  bool initialised_ = false;
  std::vector<SearchResultRow> rows_;
  kit::SEdit* edit_ = nullptr;
  kit::SListViewBase* list_ = nullptr;
  std::function<void(int32_t)> choice_;
  bool reminderFilter_ = false;
};
