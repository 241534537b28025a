/*
 * Carries a search pop-up from opening to self-deletion and turns its messages into calls on the
 * derived class. Losing the focus destroys the window, and OnFinalMessage then frees the slot and
 * the object.
 */
#include "quote/XSearchDropDown.h"

#include "platform/kit/Events.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"
#include "quote/SearchPopupParts.h"

XSearchDropDown::XSearchDropDown(const std::string& layout, XSearchDropDown** openSlot)
    : SHostWnd(layout), openSlot_(openSlot) {
  *openSlot_ = this;
  OnCommand("bt_clear", [this] {
    if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->SetWindowText(std::wstring_view());
  });
  OnCommand("bt_search", [this] { Choose(list_ ? list_->GetSel() : -1); });
  OnEvent(kit::EVT_RE_NOTIFY, "et_search_code", [this](kit::EventArgs* e) {
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    OnTextChanged();
    return true;
  });
}

XSearchDropDown::~XSearchDropDown() {
  // Covers an object whose window was never made; the comparison spares a slot that points to
  // another one.
  if (*openSlot_ == this) *openSlot_ = nullptr;
}

bool XSearchDropDown::OpenAt(win::HWND owner, int x, int y) {
  if (!OpenSearchPopup(*this, owner, x, y)) return false;
  // Set only after success: on failure the caller still owns the object and deletes it.
  deleteOnFinal_ = true;
  return true;
}

bool XSearchDropDown::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                           win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case win::WM_KEYDOWN:
      return OnKeyDown(static_cast<unsigned>(wp));
    case win::WM_CHAR:
      if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->OnChar(static_cast<wchar_t>(wp));
      return true;
    case win::WM_KILLFOCUS:
      // This can end in delete this, so no member may be touched afterwards.
      win::DestroyWindow(hwnd);
      return true;
    default:
      return false;
  }
}

void XSearchDropDown::OnFinalMessage(win::HWND) {
  if (*openSlot_ == this) *openSlot_ = nullptr;
  if (deleteOnFinal_) delete this;
}
