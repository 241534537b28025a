#include "quote/XAutoCompleteDropDown.h"

#include "platform/kit/Events.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/SearchPopupParts.h"

XAutoCompleteDropDown* XAutoCompleteDropDown::Open(const std::string& layout, XAutoCompleteAdapterBase* adapter,
                                                   win::HWND owner, int x, int y) {
  if (s_open) return nullptr;
  if (adapter) adapter->Filter(std::wstring());
  auto* drop = new XAutoCompleteDropDown(layout);
  drop->SetListener(adapter);
  if (!OpenSearchPopup(*drop, owner, x, y)) {
    delete drop;
    return nullptr;
  }
  drop->deleteOnFinal_ = true;
  return drop;
}

XAutoCompleteDropDown::XAutoCompleteDropDown(const std::string& layout) : SHostWnd(layout) {
  s_open = this;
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

XAutoCompleteDropDown::~XAutoCompleteDropDown() {
  if (list_) list_->SetAdapter(nullptr);
  if (s_open == this) s_open = nullptr;
}

bool XAutoCompleteDropDown::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                                 win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case win::WM_KEYDOWN:
      if (wp != win::VK_UP && wp != win::VK_DOWN) return false;
      StepSelection(list_, wp == win::VK_UP);
      return true;
    case win::WM_CHAR:
      if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->OnChar(static_cast<wchar_t>(wp));
      return true;
    case win::WM_KILLFOCUS:
      win::DestroyWindow(hwnd);
      return true;
    default:
      return false;
  }
}

void XAutoCompleteDropDown::OnFinalMessage(win::HWND) {
  if (s_open == this) s_open = nullptr;
  if (deleteOnFinal_) delete this;
}

void XAutoCompleteDropDown::OnInitDialog() {
  list_ = FindChildByName2<kit::SListViewBase>("mclv_code");
  if (list_ && adapter_) {
    list_->SetAdapter(UnownedAdapter(adapter_));
    ChooseOnClick(list_, [this](int row) { Choose(row); });
  }
  if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->SetFocus();
  if (list_ && adapter_) {
    const int initial = adapter_->GetInitialIndex();
    list_->SetSel(initial, false);
    if (initial >= 0) list_->EnsureVisible(initial);
  }
}

void XAutoCompleteDropDown::OnTextChanged() {
  kit::SWindow* edit = FindChildByName("et_search_code");
  const std::wstring text = edit ? edit->GetWindowText(true) : std::wstring();
  if (kit::SWindow* clear = FindChildByName("bt_clear")) clear->SetVisible(!text.empty(), true);
  if (!adapter_) return;
  adapter_->Filter(text);
  adapter_->notifyDataSetChanged();
  const bool any = adapter_->getCount() > 0;
  if (list_ && any) list_->SetSel(0, false);
  if (kit::SWindow* tips = FindChildByName("lb_no_symbol_tips")) tips->SetVisible(!any, true);
}

void XAutoCompleteDropDown::Choose(int row) {
  if (adapter_) adapter_->OnItemChosen(row);
  if (GetHwnd()) win::PostMessage(GetHwnd(), win::WM_KILLFOCUS, 0, 0);
}
