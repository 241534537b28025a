/*
 * Opens the search pop-ups and wires their lists to clicks, arrow keys and adapters.
 */
#include "quote/SearchPopupParts.h"

#include <algorithm>

#include "platform/kit/Events.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

bool OpenSearchPopup(kit::SHostWnd& wnd, win::HWND owner, int x, int y) {
  if (!wnd.Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) return false;
  // Sent, not posted: the window has built its list and taken its first rows before it is shown.
  win::SendMessage(wnd.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  win::SetWindowPos(wnd.GetHwnd(), nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  wnd.ShowWindow(win::SW_SHOW);
  win::SetFocus(wnd.GetHwnd());
  return true;
}

void ChooseOnClick(kit::SListViewBase* list, std::function<void(int row)> choose) {
  if (!list) return;
  auto handler = [choose = std::move(choose)](kit::EventArgs* e) {
    choose(static_cast<kit::EventLVItem*>(e)->iItem);
    return true;
  };
  // Both events get their own copy of the handler, so choose must bear being called twice for one
  // double-click.
  list->SubscribeEvent(kit::EVT_LV_ITEMCLICK, handler);
  list->SubscribeEvent(kit::EVT_LV_ITEMDBCLICK, handler);
}

void StepSelection(kit::SListViewBase* list, bool up) {
  if (!list || list->GetCount() == 0) return;
  if (!list->IsFocused()) list->SetFocus();
  const int sel = list->GetSel();
  // With no selection (-1) either direction lands on row 0; in a list of 5, Down on row 4 stays
  // there.
  const int next = up ? std::max(sel - 1, 0) : std::min(sel + 1, list->GetCount() - 1);
  list->SetSel(next, false);
  list->EnsureVisible(next);
}

std::shared_ptr<kit::ILvAdapter> UnownedAdapter(kit::ILvAdapter* adapter) {
  // Aliasing an empty shared_ptr gives a usable pointer with no control block, so releasing it
  // deletes nothing.
  return std::shared_ptr<kit::ILvAdapter>(std::shared_ptr<void>(), adapter);
}
