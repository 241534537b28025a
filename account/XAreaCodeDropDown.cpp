/*
 * Shows a searchable list in a pop-up over an adapter that belongs to the caller. Open creates the
 * window, initialises it and then places and shows it; typing filters the adapter, and a chosen
 * row is reported to it. Losing focus is the usual way to close, and both a choice and a click
 * elsewhere post that same message. The window object deletes itself at its final message, so the
 * pointer from Open is valid only until then.
 */
#include "account/XAreaCodeDropDown.h"

#include "account/XAreaCodeAdapterBase.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {
// Set by the constructor and cleared by the destructor, so it also covers the time while the
// window is being created. It does not own the object.
XAreaCodeDropDown* g_current = nullptr;
}

XAreaCodeDropDown::XAreaCodeDropDown(std::string layout) : SHostWnd(std::move(layout)) { g_current = this; }

XAreaCodeDropDown::~XAreaCodeDropDown() {
  RemoveClickAwayCloser(this);
  if (g_current == this) g_current = nullptr;
}

XAreaCodeDropDown* XAreaCodeDropDown::Current() { return g_current; }

XAreaCodeDropDown* XAreaCodeDropDown::Open(const std::string& layout, XAreaCodeAdapterBase* adapter,
                                                   win::HWND owner, int x, int y) {
  if (g_current) return nullptr;
  auto* drop = new XAreaCodeDropDown(layout);
  // The adapter must be in place before the initialisation message below, because OnInit fills the
  // list from it.
  drop->SetListener(adapter);
  win::HWND h = drop->Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW);
  if (!h) {
    // No window was created, so the object is deleted here, which also clears g_current for the
    // next attempt.
    delete drop;
    return nullptr;
  }
  win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
  // When the window has gone during initialisation, the object may have deleted itself, so drop is
  // not touched again.
  if (!win::IsWindow(h)) return nullptr;
  // Moves and shows the window at the size it already has; the zero width and height are ignored.
  win::SetWindowPos(h, nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_SHOWWINDOW);
  win::SetFocus(h);
  // The callback holds the handle and not the object, so it does not depend on the object's life.
  AddClickAwayCloser(drop, h, [h] { win::PostMessage(h, win::WM_KILLFOCUS, 0, 0); });
  return drop;
}

void XAreaCodeDropDown::CloseFor(const XAreaCodeAdapterBase* adapter) {
  if (g_current && g_current->adapter_ == adapter) {
    // The link to the adapter is cut first, so nothing that runs during destruction can call it.
    // The object may be deleted by the next call and is not used afterwards.
    g_current->adapter_ = nullptr;
    g_current->DestroyWindow();
  }
}

bool XAreaCodeDropDown::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM,
                                                 win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInit();
    result = 0;
    return true;
  }
  // Destroying a focused window can cause another loss of focus; the flag keeps that from
  // destroying it a second time.
  if (msg == win::WM_KILLFOCUS && !closing_) {
    closing_ = true;
    DestroyWindow();
    result = 0;
    return true;
  }
  return false;
}

void XAreaCodeDropDown::OnInit() {
  if (auto* edit = FindChildByName("et_search_code")) edit->SetFocus();
  auto* list = FindChildByName2<kit::SMCListView>("mclv_code");
  if (!list || !adapter_) return;
  // The adapter is the caller's window; the list must not own it.
  list->SetAdapter(std::shared_ptr<kit::IMcAdapter>(std::shared_ptr<void>(), adapter_));
  int row = adapter_->GetSelectedIndex();
  // An index outside the list leaves the selection and the scroll position alone.
  if (row >= 0 && row < adapter_->getCount()) {
    list->SetSel(row);
    list->EnsureVisible(row);
  }
  if (auto* tips = FindChildByName("lb_no_symbol_tips")) tips->SetVisible(adapter_->getCount() == 0, true);
}

void XAreaCodeDropDown::OnSearchChanged() {
  auto* edit = FindChildByName("et_search_code");
  if (!edit || !adapter_) return;
  std::wstring text = edit->GetWindowText(true);
  if (auto* clear = FindChildByName("bt_clear")) clear->SetVisible(!text.empty(), true);
  adapter_->Filter(text);
  auto* list = FindChildByName2<kit::SMCListView>("mclv_code");
  // Filtering puts the best match first, so selecting row 0 lets "bt_search" take it without a
  // click.
  if (list && adapter_->getCount() > 0) list->SetSel(0);
  if (auto* tips = FindChildByName("lb_no_symbol_tips")) tips->SetVisible(adapter_->getCount() == 0, true);
}

void XAreaCodeDropDown::Choose(int row) {
  // A negative row means that nothing is selected, as when the search button is pressed over an
  // empty list.
  if (!adapter_ || row < 0) return;
  adapter_->OnItemSelected(row);
  // Posted, because this runs inside an event of the list: destroying the window now would remove
  // the list while its event is still being handled.
  win::PostMessage(m_hWnd, win::WM_KILLFOCUS, 0, 0);
}

bool XAreaCodeDropDown::_HandleEvent(kit::EventArgs* evt) {
  const std::string name = evt->sender ? evt->sender->GetName() : std::string();
  if (evt->id == kit::EVT_RE_NOTIFY && name == "et_search_code") {
    // Other notifications of the search box are consumed without any action.
    if (static_cast<kit::EventRENotify*>(evt)->iNotify == kit::EN_CHANGE) OnSearchChanged();
    return true;
  }
  if ((evt->id == kit::EVT_LV_ITEMCLICK || evt->id == kit::EVT_LV_ITEMDBCLICK) && name == "mclv_code") {
    Choose(static_cast<kit::EventLVItem*>(evt)->iItem);
    return true;
  }
  if (evt->id == kit::EVT_CMD && name == "bt_clear") {
    if (auto* edit = FindChildByName("et_search_code")) {
      edit->SetWindowText(L"");
      edit->SetFocus();
    }
    return true;
  }
  if (evt->id == kit::EVT_CMD && name == "bt_search") {
    if (auto* list = FindChildByName2<kit::SMCListView>("mclv_code")) Choose(list->GetSel());
    return true;
  }
  return SHostWnd::_HandleEvent(evt);
}

// The object was created with new in Open and ends here; no member may be used after this.
void XAreaCodeDropDown::OnFinalMessage(win::HWND) { delete this; }
