/*
 * Searches instruments as the user types and acts on the chosen one. A text change in the attached
 * field runs OnEditChanged, which hides the pop-up for an empty text or has Search refill rows_.
 * The list then reads those rows back through getCount and getView, as this object is its adapter.
 * A click and Enter both end in Choose. Focus changes are checked later, through a posted message
 * handled by OnCheckFocus. list_ and edit_ stay null until OnInitDialog and AttachEdit set them,
 * so the methods test them before use.
 */
#include "quote/CKeyboardWizardDlg.h"

#include <pugixml.hpp>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/SearchPopupParts.h"
#include "quote/SymbolSearch.h"

namespace {

// Goes through UTF-8 to get from the toolkit's wide text to the char16_t text the search takes; a
// null field reads as empty.
std::u16string FieldText(const kit::SWindow* edit) {
  return edit ? Utf8ToWide(kit::WToUtf8(edit->GetWindowText(true))) : std::u16string();
}

void SetText(kit::SWindow* wnd, const std::u16string& text) {
  if (wnd) wnd->SetWindowText(std::string_view(WideToUtf8(text)));
}

}  // namespace

CKeyboardWizardDlg::CKeyboardWizardDlg(ISearchPopupOwner* owner, CGoodsManagerNew& catalog, CUserDataMgr& users)
    : SHostWnd("LAYOUT:XML_AUTO_PROMPT"), owner_(owner), catalog_(catalog), users_(users) {}

// Detaches the adapter while rows_ still exists, since the list's questions are answered from it.
CKeyboardWizardDlg::~CKeyboardWizardDlg() {
  if (list_) list_->SetAdapter(nullptr);
}

bool CKeyboardWizardDlg::IsShown() const { return GetHwnd() && win::IsWindowVisible(GetHwnd()); }

std::string CKeyboardWizardDlg::GetColumnName(int column) const {
  static const char* const kColumns[] = {"lb_p_1", "lb_code", "lb_exchange", "lb_p_2"};
  // Column -1 or 4 gives an empty name instead of an index outside the table.
  return column >= 0 && column < 4 ? kColumns[column] : "";
}

void CKeyboardWizardDlg::getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) {
  kit::InitPanel(panel, xmlTemplate);
  // A position outside rows_ leaves the panel as InitPanel built it, without texts.
  if (position < 0 || position >= static_cast<int>(rows_.size())) return;
  const SearchResultRow& row = rows_[static_cast<std::size_t>(position)];
  SetText(panel->FindChildByName("lb_code"), row.code);
  SetText(panel->FindChildByName("lb_exchange"), row.group);
  SetText(panel->FindChildByName("lb_webName"), row.webName);
}

bool CKeyboardWizardDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                              win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case win::WM_SHOWWINDOW:
      return true;
    case win::WM_KEYDOWN:
      return OnKeyDown(static_cast<unsigned>(wp));
    case win::WM_KILLFOCUS:
      // Posted rather than checked here: WM_KILLFOCUS arrives while the focus is still moving, so
      // GetFocus gives a settled answer only afterwards.
      win::PostMessage(hwnd, WM_SEARCH_CHECK_FOCUS, 0, 0);
      return false;
    case win::WM_CHAR:
      if (edit_) edit_->OnChar(static_cast<wchar_t>(wp));
      return true;
    case WM_SEARCH_CHECK_FOCUS:
      OnCheckFocus();
      return true;
    default:
      return false;
  }
}

void CKeyboardWizardDlg::OnInitDialog() {
  initialised_ = true;
  list_ = FindChildByName2<kit::SListViewBase>("mclv_code");
  if (!list_) return;
  list_->SetAdapter(UnownedAdapter(this));
  ChooseOnClick(list_, [this](int row) { Choose(row); });
}

void CKeyboardWizardDlg::AttachEdit(kit::SEdit* edit) {
  edit_ = edit;
  if (!edit_) return;
  edit_->SubscribeEvent(kit::EVT_RE_NOTIFY, [this](kit::EventArgs* e) {
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    e->bubbleUp = false;
    OnEditChanged();
    return true;
  });
  // Coming back to a field that still holds text makes OnCheckFocus search again and show the
  // pop-up.
  edit_->SubscribeEvent(kit::EVT_SETFOCUS, [this](kit::EventArgs*) {
    if (GetHwnd()) win::PostMessage(GetHwnd(), WM_SEARCH_CHECK_FOCUS, 0, 0);
    return false;
  });
}

void CKeyboardWizardDlg::OnEditChanged() {
  const std::u16string text = FieldText(edit_);
  // An empty text must not reach Search, which would list every candidate.
  if (text.empty()) {
    owner_->ShowClearButton(false);
    ShowWindow(win::SW_HIDE);
    return;
  }
  // Placed only when hidden, so typing further letters does not place an open pop-up again.
  if (!IsShown()) owner_->PlacePopup();
  owner_->ShowClearButton(true);
  Search(text);
}

std::vector<IGoods*> CKeyboardWizardDlg::Candidates() const {
  std::vector<IGoods*> out;
  if (!reminderFilter_) {
    catalog_.GetGoodsList(out, 0);
    return out;
  }
  std::vector<ReminderSetting> settings;
  users_.GetReminderSettings(&settings);
  for (const ReminderSetting& s : settings) {
    // A reminder whose code the catalogue no longer finds is dropped, so no null reaches the
    // search.
    if (IGoods* g = catalog_.FindGoodsA(s.code)) out.push_back(g);
  }
  return out;
}

// Rows keep copies of the texts, not instrument pointers; Choose finds the instrument again by its
// code.
void CKeyboardWizardDlg::Search(const std::u16string& text) {
  rows_.clear();
  for (IGoods* g : SearchGoodsByPosition(text, Candidates())) {
    rows_.push_back({g->GetNameText(), g->GetText(GoodsFieldId::kGroupName), g->GetWebNameText()});
  }
  if (kit::SWindow* tips = FindChildByName("lb_no_symbol_tips")) tips->SetVisible(rows_.empty(), true);
  // The list hears of the new rows before the selection is set, so row 0 means the new best match,
  // which Enter then chooses. With no rows the selection is -1.
  notifyDataSetChanged();
  if (list_) {
    list_->SetSel(rows_.empty() ? -1 : 0, false);
    list_->EnsureVisible(0);
  }
}

void CKeyboardWizardDlg::Choose(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  IGoods* goods = catalog_.FindGoods(rows_[static_cast<std::size_t>(row)].code);
  // Leaves the pop-up open and the typed text in place when the code is no longer found.
  if (!goods) return;
  const int32_t id = goods->GetId();
  if (choice_) {
    choice_(id);
  } else {
    win::HWND main = AppServices::GetMainHwnd();
    if (main && win::IsWindow(main)) win::PostMessage(main, WM_SELECT_SYMBOL, static_cast<win::WPARAM>(id), 999);
    AppServices::BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(id), 1);
  }
  ShowWindow(win::SW_HIDE);
  if (edit_) edit_->SetWindowText(std::wstring_view());
}

bool CKeyboardWizardDlg::OnKeyDown(unsigned key) {
  const int count = static_cast<int>(rows_.size());
  // Without a list the selection counts as -1, so Enter chooses nothing.
  const int sel = list_ ? list_->GetSel() : -1;
  switch (key) {
    case win::VK_DOWN:
      // Stops at the last row: a selection past the rows would choose nothing.
      if (list_ && sel < count - 1) {
        list_->SetSel(sel + 1, false);
        list_->EnsureVisible(sel + 1);
      }
      return true;
    case win::VK_UP:
      // Stops at row 0, so Up never turns the selection into -1.
      if (list_ && sel > 0) {
        list_->SetSel(sel - 1, false);
        list_->EnsureVisible(sel - 1);
      }
      return true;
    case win::VK_RETURN:
      if (sel >= 0 && sel < count) Choose(sel);
      return true;
    case win::VK_BACK:
      if (!edit_) return false;
      // The field gets the key before its text is read, so the test below sees what remains:
      // deleting the only letter of "A" hides the pop-up.
      edit_->OnKeyDown(key, 0);
      if (FieldText(edit_).size() < 1) {
        ShowWindow(win::SW_HIDE);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void CKeyboardWizardDlg::OnCheckFocus() {
  win::HWND focus = win::GetFocus();
  // The keyboard may move between the box and the pop-up without ending the search. Any other
  // window ends it, and so does a null focus, which GetFocus gives when no window of this thread
  // has the keyboard.
  if (focus != owner_->GetBoxHwnd() && focus != GetHwnd()) {
    if (edit_) edit_->SetWindowText(std::wstring_view());
    ShowWindow(win::SW_HIDE);
    return;
  }
  if (!edit_) return;
  const std::u16string text = FieldText(edit_);
  if (text.empty()) {
    ShowWindow(win::SW_HIDE);
    return;
  }
  if (!IsShown()) owner_->PlacePopup();
  Search(text);
}
