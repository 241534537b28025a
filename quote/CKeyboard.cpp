/*
 * Runs the instrument search box: a code field with clear and search buttons, and a pop-up list of
 * results owned by this window. CreateBox makes the window and initialises it at once, which
 * creates the pop-up and ties it to the field. The pop-up is shown without activation so that the
 * field can keep the focus; Up, Down and Enter arriving here are therefore passed on to the result
 * list. Characters can also arrive as a message and are then put through the field.
 */
#include "quote/CKeyboard.h"

#include <string>

#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CKeyboardWizardDlg.h"

CKeyboard::CKeyboard(CGoodsManagerNew* catalog, CUserDataMgr* users)
    : SHostWnd("LAYOUT:XML_SEARCH_WND"),
      popup_(std::make_unique<CKeyboardWizardDlg>(this, catalog ? *catalog : CGoodsManagerNew::GetInstance(),
                                                  users ? *users : CUserDataMgr::GetInstance())) {
  OnEvent(kit::EVT_SETFOCUS, "et_search_code", [](kit::EventArgs*) {
    CUATracker::GetInstance().Track("5_10_1", "");
    return true;
  });
  OnEvent(kit::EVT_KILLFOCUS, "et_search_code", [this](kit::EventArgs*) {
    popup_->ShowWindow(win::SW_HIDE);
    return true;
  });
  OnCommand("bt_clear", [this] {
    if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->SetWindowText(std::wstring_view());
  });
  OnCommand("bt_search", [this] { OnSearchButton(); });
}

CKeyboard::~CKeyboard() {
  // The pop-up's window is a child of ours: it goes first.
  popup_->DestroyWindow();
}

win::HWND CKeyboard::CreateBox(win::HWND parent) {
  win::HWND hwnd = Create(parent, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN);
  // Sent rather than posted, so that OnInitDialog has already run when CreateBox returns.
  if (hwnd) win::SendMessage(hwnd, win::WM_INITDIALOG, 0, 0);
  return hwnd;
}

bool CKeyboard::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case WM_SEARCH_TYPED_CHAR:
      OnTypedChar(static_cast<wchar_t>(wp));
      return true;
    case WM_QUERY_TAKES_KEYS:
      result = 1;
      return true;
    case win::WM_KEYDOWN:
      return OnKeyDown(static_cast<unsigned>(wp));
    default:
      return false;
  }
}

void CKeyboard::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  if (popup_->GetHwnd()) win::PostMessage(popup_->GetHwnd(), WM_LANGUAGE_CHANGED, 0, 0);
}

void CKeyboard::OnInitDialog() {
  // A repeated initialisation keeps the existing pop-up window. It is created with the no-activate
  // style because losing the focus fires the field's kill-focus handler, which hides the pop-up.
  if (!popup_->GetHwnd()) {
    popup_->Create(GetHwnd(), win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW);
    if (popup_->GetHwnd()) win::SendMessage(popup_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
  }
  auto* edit = FindChildByName2<kit::SEdit>("et_search_code");
  if (!edit) return;
  edit->SetAttribute("upperCase", "1");
  edit->SetAttribute("number", "0");
  popup_->AttachEdit(edit);
}

void CKeyboard::PlacePopup() {
  kit::SWindow* edit = FindChildByName("et_search_code");
  if (!edit || !popup_->GetHwnd()) return;
  kit::CPoint pt(edit->GetWindowRect().left, edit->GetWindowRect().bottom + 4);
  ClientToScreen(pt);
  // A pop-up window is placed in screen coordinates, hence the conversion. A field with left 10
  // and bottom 30 gives the client point 10,34. The zero width and height are ignored under
  // SWP_NOSIZE.
  win::SetWindowPos(popup_->GetHwnd(), nullptr, pt.x, pt.y, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  popup_->ShowWindow(win::SW_SHOWNOACTIVATE);
}

void CKeyboard::ShowClearButton(bool show) {
  kit::SWindow* clear = FindChildByName("bt_clear");
  if (!clear) return;
  if (show)
    clear->SetVisible(true, true);
  else if (clear->IsVisible())
    clear->SetVisible(false, true);
}

void CKeyboard::OnTypedChar(wchar_t ch) {
  // Only ASCII letters and digits are taken; any other character is dropped before the focus
  // moves.
  const bool taken = (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
  if (!taken) return;
  auto* edit = FindChildByName2<kit::SEdit>("et_search_code");
  if (!edit) return;
  // The window takes the system's keyboard focus first, then the field takes the focus inside it.
  win::SetFocus(GetHwnd());
  edit->SetFocus();
  // Typed through the field, so that its upper-case rule applies as to a key press.
  edit->OnChar(ch);
}

void CKeyboard::OnSearchButton() {
  CUATracker::GetInstance().Track("5_10_3", "");
  // The button takes the first result whatever is highlighted, unlike Enter, and does nothing
  // while the pop-up is hidden.
  if (popup_->IsShown()) popup_->Choose(0);
}

bool CKeyboard::OnKeyDown(unsigned key) {
  // Enter, Up and Down count as handled even when the pop-up is hidden or nothing is highlighted;
  // other keys return false and are left to the default handling.
  if (key != win::VK_RETURN && key != win::VK_UP && key != win::VK_DOWN) return false;
  kit::SListViewBase* list = popup_->GetList();
  if (!list || !popup_->IsShown()) return true;
  if (key == win::VK_RETURN) {
    // Enter chooses the highlighted result, as it does in the pop-up itself.
    const int sel = list->GetSel();
    if (sel >= 0) popup_->Choose(sel);
    return true;
  }
  list->OnKeyDown(key, 0);
  return true;
}
