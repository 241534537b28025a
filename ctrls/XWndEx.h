#pragma once
// XWndEx: the base of list panes with a status area. The layout holds a tab control
// "tb_status_tips" (page 0 no data with the label "lb_nodata", page 1 loading, page 2 a third
// state) and the elements "wnd_load_new" and "wnd_load_more". ShowStatus only shows; HideStatus
// hides all of them. UI thread only.

#include <string>

#include "platform/kit/SHostWnd.h"

class XWndEx : public kit::SHostWnd {
 public:
  enum Status : int { kNoData = 0, kLoading = 1, kLoadNew = 2, kLoadMore = 3, kThirdPage = 4 };

  explicit XWndEx(std::string layout = {});
  ~XWndEx() override;

  // kNoData with a non-empty text puts the text into "lb_nodata"; other values do nothing.
  void ShowStatus(int status, const std::wstring& text = {});
  void HideStatus();
};
