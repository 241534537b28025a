/*
 * Keeps one shell object, built at the first Get, and sends page openings to the hook or the
 * built-in dialog.
 */
#include "quicktrade/QuickTradeShell.h"

#include "base/UserDataMgr.h"
#include "web/CDlgWebView.h"

QuickTradeShell& QuickTradeShell::Get() {
  static QuickTradeShell shell;
  return shell;
}

win::HWND QuickTradeShell::OpenWebDialog(const std::wstring& caption, const std::string& url) const {
  if (openWebDialog) return openWebDialog(caption, url);
  // Widens the URL byte by byte, which suits ASCII addresses.
  CDlgWebView* dlg = ShowWebDialog(caption, std::wstring(url.begin(), url.end()));
  return dlg ? dlg->GetHwnd() : nullptr;
}

bool QuickRiseFallReversed() { return CUserDataMgr::GetInstance().RiseFallReversed(); }
