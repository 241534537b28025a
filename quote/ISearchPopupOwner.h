// What the keyboard search's result pop-up asks of the search box it belongs to.
//
// User-interface thread only. The box owns the pop-up and outlives it.
#pragma once

#include "platform/win/Types.h"

class ISearchPopupOwner {
 public:
  // Shows the pop-up under the search field (its size kept).
  virtual void PlacePopup() = 0;
  // The box's window: the keyboard there keeps the pop-up open.
  virtual win::HWND GetBoxHwnd() = 0;
  // The clear button shows while the field holds text.
  virtual void ShowClearButton(bool show) = 0;

 protected:
  ~ISearchPopupOwner() = default;
};
