/*
 * Shows and hides status elements found by name: three statuses are pages of one tab control, two
 * are elements of their own. ShowStatus hides nothing shown earlier, so moving between the two
 * kinds takes a HideStatus first.
 */
#include "ctrls/XWndEx.h"

#include "platform/kit/controls/STabCtrl.h"

XWndEx::XWndEx(std::string layout) : kit::SHostWnd(std::move(layout)) {}

XWndEx::~XWndEx() = default;

void XWndEx::ShowStatus(int status, const std::wstring& text) {
  auto showPage = [this](int page) -> kit::SWindow* {
    auto* tabs = FindChildByName2<kit::STabCtrl>("tb_status_tips");
    if (!tabs) return nullptr;
    tabs->SetVisible(true, true);
    tabs->SetCurSel(page);
    return tabs;
  };
  auto show = [this](const char* name) {
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(true, true);
  };
  switch (status) {
    case kNoData:
      // An empty text keeps the label's present wording.
      if (kit::SWindow* tabs = showPage(0); tabs && !text.empty())
        if (kit::SWindow* label = tabs->FindChildByName("lb_nodata")) label->SetWindowText(text);
      break;
    case kLoading: showPage(1); break;
    case kLoadNew: show("wnd_load_new"); break;
    case kLoadMore: show("wnd_load_more"); break;
    case kThirdPage: showPage(2); break;
    default: break;
  }
}

void XWndEx::HideStatus() {
  // Covers every element ShowStatus can reveal, so the current status need not be remembered.
  for (const char* name : {"tb_status_tips", "wnd_load_new", "wnd_load_more"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(false, true);
}
