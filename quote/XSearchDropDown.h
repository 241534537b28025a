// What the symbol box and the area-code drop-down share: a pop-up with the search field
// "et_search_code" over the list, the clear ("bt_clear") and choose ("bt_search") buttons,
// characters typed into the pop-up passed on to the field, and closing when it loses the focus.
// At most one of each kind is open: each kind keeps its own slot, cleared here when the window
// goes. Opened through OpenAt, the object deletes itself once its window is gone.
//
// User-interface thread only. Messages: WM_INITDIALOG, WM_KEYDOWN (OnKeyDown), WM_CHAR,
// WM_KILLFOCUS.
#pragma once

#include <string>

#include "platform/kit/SHostWnd.h"

namespace kit {
class SListViewBase;
}

class XSearchDropDown : public kit::SHostWnd {
 public:
  // Hands the row to the caller, then closes.
  virtual void Choose(int row) = 0;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 protected:
  // openSlot: the kind's "open now" pointer; it points here from now until the window goes.
  XSearchDropDown(const std::string& layout, XSearchDropDown** openSlot);
  ~XSearchDropDown() override;

  // Opens owned by owner at the screen point; once open the object deletes itself with its
  // window. False when the window cannot be made: the caller deletes the object.
  bool OpenAt(win::HWND owner, int x, int y);

  virtual void OnInitDialog() = 0;
  virtual void OnTextChanged() = 0;
  // A key pressed in the pop-up; true when taken.
  virtual bool OnKeyDown(unsigned key) = 0;

  kit::SListViewBase* list_ = nullptr;

 private:
  XSearchDropDown** openSlot_;
  bool deleteOnFinal_ = false;
};
