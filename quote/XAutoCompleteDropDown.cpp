/*
 * Runs a search pop-up whose rows come from the caller's adapter. Open filters and attaches the
 * adapter before the window exists, OnInitDialog connects it to the list, and each text change
 * filters again and refreshes the rows. Choose reports the row, then asks the window to close.
 */
#include "quote/XAutoCompleteDropDown.h"

#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/SearchPopupParts.h"

XAutoCompleteDropDown* XAutoCompleteDropDown::Open(const std::string& layout, XAutoCompleteAdapterBase* adapter,
                                                   win::HWND owner, int x, int y) {
  if (s_open) return nullptr;
  if (adapter) adapter->Filter(std::wstring());
  auto* drop = new XAutoCompleteDropDown(layout);
  // Set before OpenAt, because OnInitDialog runs inside it and reads adapter_.
  drop->SetListener(adapter);
  if (!drop->OpenAt(owner, x, y)) {
    delete drop;
    return nullptr;
  }
  return drop;
}

XAutoCompleteDropDown::XAutoCompleteDropDown(const std::string& layout) : XSearchDropDown(layout, &s_open) {}

XAutoCompleteDropDown::~XAutoCompleteDropDown() {
  // The caller's adapter lives on after this window, so the list lets go of it here.
  if (list_) list_->SetAdapter(nullptr);
}

bool XAutoCompleteDropDown::OnKeyDown(unsigned key) {
  if (key != win::VK_UP && key != win::VK_DOWN) return false;
  StepSelection(list_, key == win::VK_UP);
  return true;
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
    // A negative initial index skips the scrolling.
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
  // The row is not checked here: bt_search passes -1 when there is no list.
  if (adapter_) adapter_->OnItemChosen(row);
  // Posted, so the click handler that led here returns before the object is deleted.
  if (GetHwnd()) win::PostMessage(GetHwnd(), win::WM_KILLFOCUS, 0, 0);
}
