// The copy-trading page ("LAYOUT:WND_FOLLOW_PANEL"): the filter bar (instrument "cb_fl_code",
// first item "2_47"; order state "cb_fl_status"; filter type "cb_fl_rate" with the sort order
// "ck_fl_sort_order"; the trader search "cb_user") over the copy-order list "xCopyTradeWnd", the
// banner page "__web", and the tip "wnd_copy_tips" that announces new copy orders (3133) and
// puts them first when clicked. Every change of a filter control, and the trader search's
// broadcast, rebuilds the filter (3118) and restarts the list with it; the page shown again
// reads the list anew. Links of the banner page
// in the program's own scheme go to the main window as commands (3142); every other address
// loads in the page. The banner page is asked for again in the new language or theme.
//
// Created by the native-window host, which registers it for broadcasts, sends WM_INITDIALOG and
// destroys it with the page. User-interface thread only. Messages answered: WM_INITDIALOG,
// WM_SHOWWINDOW, 3118, 3128 (sign-in or a new copy state: the banner and the list again), 3133, 4079 (the trade
// symbols were reloaded), 3145.
#pragma once

#include <json/value.h>

#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XCopyTradeWnd;
class XSearchInput;

class XDocumentaryWnd : public kit::SHostWnd {
 public:
  XDocumentaryWnd();
  ~XDocumentaryWnd() override;

  // The filter the list was last given.
  const Json::Value& Filter() const { return filter_; }
  // The hosted list and search box; null when the layout has none (or not yet).
  XCopyTradeWnd* CopyList();
  XSearchInput* Search();

  // The banner page's request hook: true when the address is an in-app link that went to the
  // main window instead of loading.
  bool OnBannerRequest(const std::string& url);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;

 private:
  void OnInitDialog();
  void FillCodes();
  void RebuildFilter();
  void LoadBanner();
  void ApplyFilter();
  void ShowTips(bool shown);

  Json::Value filter_{Json::objectValue};
  nbase::WeakFlagPtr flag_;
  bool filling_ = false;  // the instrument filter is refilled by code
  bool hidden_ = false;   // hidden since the list was last read
};
