/*
 * Switches between two named panels of one layout and passes the reload button on to the owner, if
 * one is set.
 */
#include "chartwnd/CKLineLoadingWnd.h"

#include "platform/win/Window.h"

CKLineLoadingWnd::CKLineLoadingWnd() : kit::SHostWnd("LAYOUT:XML_LOADING_WND") {
  OnCommand("btn_reload", [this] {
    if (owner_) owner_->Reload();
  });
}

void CKLineLoadingWnd::Show(bool loading) {
  if (kit::SWindow* w = FindChildByName("wnd_loading")) w->SetVisible(loading, true);
  if (kit::SWindow* w = FindChildByName("wnd_reload")) w->SetVisible(!loading, true);
  // The panels are switched first, so a hidden window appears already in its new state.
  if (GetHwnd() && !win::IsWindowVisible(GetHwnd())) ShowWindow(win::SW_SHOW);
}

void CKLineLoadingWnd::ShowLoading() { Show(true); }
void CKLineLoadingWnd::ShowReload() { Show(false); }
