// A drop-down of the same kind as the symbol box whose rows an adapter supplies: the account
// dialogs list telephone area codes with it ("LAYOUT:XML_AREACODE_DROPWND"). Typing refilters
// the adapter; choosing hands the row to the adapter and closes the drop-down.
//
// Threads: user-interface thread only. At most one is open (Open answers null while one is);
// it closes when it loses the focus and then deletes itself. The adapter is the caller's and
// must outlive the drop-down.
#pragma once

#include <string>

#include "platform/kit/controls/Adapter.h"
#include "quote/XSearchDropDown.h"

class XAutoCompleteAdapterBase : public kit::SMcAdapterBase {
 public:
  // Refills the rows for the search text.
  virtual void Filter(const std::wstring& text) = 0;
  // The user chose this row.
  virtual void OnItemChosen(int row) = 0;
  // The row selected when the drop-down opens.
  virtual int GetInitialIndex() { return 0; }
};

class XAutoCompleteDropDown : public XSearchDropDown {
 public:
  // Filters with an empty text, then opens owned by owner at the screen point; null while
  // another drop-down is open.
  static XAutoCompleteDropDown* Open(const std::string& layout, XAutoCompleteAdapterBase* adapter,
                                     win::HWND owner, int x, int y);
  static XAutoCompleteDropDown* GetOpenInstance() { return static_cast<XAutoCompleteDropDown*>(s_open); }

  explicit XAutoCompleteDropDown(const std::string& layout);
  ~XAutoCompleteDropDown() override;

  void SetListener(XAutoCompleteAdapterBase* adapter) { adapter_ = adapter; }
  void Choose(int row) override;

 private:
  void OnInitDialog() override;
  void OnTextChanged() override;
  bool OnKeyDown(unsigned key) override;

  static inline XSearchDropDown* s_open = nullptr;

  XAutoCompleteAdapterBase* adapter_ = nullptr;
};
