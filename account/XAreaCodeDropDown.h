// The auto-complete drop-down: a small pop-up with a search edit ("et_search_code") over a list
// ("mclv_code") that an XAreaCodeAdapterBase fills and filters. Typing filters, a click or
// double click on a row (or "bt_search") hands the row to the adapter and closes the pop-up.
//
// At most one exists in the process. It is created with new, owned by the window that opened
// it, closes when it loses the keyboard or the user clicks elsewhere, and deletes itself when
// its native window is gone. User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/SHostWnd.h"

class XAreaCodeAdapterBase;

class XAreaCodeDropDown : public kit::SHostWnd {
 public:
  explicit XAreaCodeDropDown(std::string layout);
  ~XAreaCodeDropDown() override;

  // The open drop-down, or null.
  static XAreaCodeDropDown* Current();
  // Opens a drop-down of the layout over the adapter, owned by owner, its top-left corner at
  // (x, y) in screen coordinates. Null when one is already open or the window cannot be made.
  static XAreaCodeDropDown* Open(const std::string& layout, XAreaCodeAdapterBase* adapter,
                                     win::HWND owner, int x, int y);
  // Closes the open drop-down when it serves the adapter (its owner is going away).
  static void CloseFor(const XAreaCodeAdapterBase* adapter);

  // The adapter that fills and serves the list; set before the window is created. Not owned.
  void SetListener(XAreaCodeAdapterBase* adapter) { adapter_ = adapter; }
  XAreaCodeAdapterBase* GetListener() const { return adapter_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  void OnInit();
  void OnSearchChanged();
  void Choose(int row);

  XAreaCodeAdapterBase* adapter_ = nullptr;
  bool closing_ = false;
};
