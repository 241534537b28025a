#include "quote/XAutoCompleteDropDown.h"

#include <algorithm>

#include "platform/kit/Events.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

XAutoCompleteDropDown* XAutoCompleteDropDown::Open(const std::string& layout, XAutoCompleteAdapterBase* adapter,
                                                   win::HWND owner, int x, int y) {
  if (s_open) return nullptr;
  if (adapter) adapter->Filter(std::wstring());
  auto* drop = new XAutoCompleteDropDown(layout);
  drop->SetListener(adapter);
  if (!drop->Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    delete drop;
    return nullptr;
  }
  drop->deleteOnFinal_ = true;
  win::SendMessage(drop->GetHwnd(), win::WM_INITDIALOG, 0, 0);
  win::SetWindowPos(drop->GetHwnd(), nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  drop->ShowWindow(win::SW_SHOW);
  win::SetFocus(drop->GetHwnd());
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
    case win::WM_KEYDOWN: {
      if (wp != win::VK_UP && wp != win::VK_DOWN) return false;
      if (!list_ || list_->GetCount() == 0) return true;
      if (!list_->IsFocused()) list_->SetFocus();
      const int sel = list_->GetSel();
      const int next = wp == win::VK_UP ? std::max(sel - 1, 0) : std::min(sel + 1, list_->GetCount() - 1);
      list_->SetSel(next, false);
      list_->EnsureVisible(next);
      return true;
    }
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
    // The adapter is the caller's and outlives the drop-down.
    list_->SetAdapter(std::shared_ptr<kit::ILvAdapter>(std::shared_ptr<void>(), static_cast<kit::ILvAdapter*>(adapter_)));
    auto choose = [this](kit::EventArgs* e) {
      Choose(static_cast<kit::EventLVItem*>(e)->iItem);
      return true;
    };
    list_->SubscribeEvent(kit::EVT_LV_ITEMCLICK, choose);
    list_->SubscribeEvent(kit::EVT_LV_ITEMDBCLICK, choose);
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
