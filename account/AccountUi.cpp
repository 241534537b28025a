/*
 * Gives the account windows free functions over the kit controls and the process-wide services. A
 * profile dialog passes its events to HandleProfileEditEvent, which sends them on to the focus,
 * clear and password helpers. Nothing is stored here: error marks and the clear button's skin live
 * in the controls, where MarkEditError sets them and OnProfileEditFocus takes them back. Tips and
 * toasts go to the AccountShell hooks when installed, otherwise to the default windows.
 */
#include "account/AccountUi.h"

#include "account/AccountShell.h"
#include "base/AppMessages.h"
#include "ctrls/XTipsWnd.h"
#include "base/AppServices.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace account_ui {

std::wstring Tr(std::wstring_view id) { return kit::SApplication::Get().Translate(id); }

std::wstring FormatText(std::wstring_view id, std::initializer_list<std::wstring> values) {
  std::wstring text = Tr(id);
  int index = 0;
  // An empty value (a member the server left out) is put in too: a raw "&value&" never shows.
  for (const std::wstring& value : values) {
    ++index;
    // The first mark carries no number: "&value&", then "&value2&", "&value3&".
    std::wstring mark = index == 1 ? L"&value&" : L"&value" + std::to_wstring(index) + L"&";
    // The search resumes behind the inserted text; a value that contains its own mark would
    // otherwise be replaced without end.
    for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

void Track(const char* code, const std::string& ext) { CUATracker::GetInstance().Track(code, ext.c_str()); }

std::wstring EditTextW(const kit::SWindow* edit) { return edit ? edit->GetWindowText(true) : std::wstring(); }

std::string EditText(const kit::SWindow* edit) { return kit::WToUtf8(EditTextW(edit)); }

// Skips UTF-8 continuation bytes, those of the form 10xxxxxx, so the bytes C3 A9 count as one. A
// letter followed by a separate combining accent counts as two.
size_t CharCount(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Converts the rectangle to an offset from the label's parent. With the parent at 10,20 and a
// rectangle from 30,50 to 130,70 the attribute is "20,30,@100,@20". An inverted rectangle gives
// size 0, not a negative one.
void PlaceLabel(kit::SWindow* label, const kit::CRect& hostRect) {
  if (!label) return;
  kit::CRect origin;
  if (kit::SWindow* parent = label->GetParent()) origin = parent->GetWindowRect();
  std::string pos = std::to_string(hostRect.left - origin.left) + "," + std::to_string(hostRect.top - origin.top) +
                    ",@" + std::to_string(std::max(0, hostRect.Width())) + ",@" +
                    std::to_string(std::max(0, hostRect.Height()));
  label->SetAttribute("pos", pos);
  label->SetVisible(true, true);
  label->RequestRelayout();
}

void AnnounceUserInfoChanged() {
  PostToMain(WM_USER_INFO_CHANGED);
  AppServices::BroadcastMessage(WM_USER_INFO_CHANGED, 0, 0);
}

void ShowErrorBelow(kit::SWindow* label, const kit::CRect& rect, int height, const std::wstring& text) {
  if (!label) return;
  PlaceLabel(label, kit::CRect(rect.left, rect.bottom + 4, rect.right, rect.bottom + 4 + height));
  label->SetWindowText(text);
}

void MarkEditError(kit::SWindow* edit) {
  // A dynamic_cast of null gives null, so this may precede the null check; a window that is not an
  // SEdit just gets no error state.
  if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(true);
  if (!edit) return;
  if (kit::SWindow* clear = edit->FindChildByName("bt_clear", 1)) {
    clear->SetAttribute("skin", "skin_error_clear");
    clear->SetVisible(true, true);
  }
}

void OnProfileEditFocus(kit::SWindow* edit, bool gained, kit::SWindow* errLabel) {
  kit::SWindow* clear = edit ? edit->FindChildByName("bt_clear", 1) : nullptr;
  // Losing the keyboard leaves the error mark and label in place; they go when the edit is next
  // entered.
  if (!gained) {
    if (clear) clear->SetVisible(false, true);
    return;
  }
  if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(false);
  if (errLabel) errLabel->SetVisible(false, true);
  if (!clear) return;
  // Puts back the plain skin, which MarkEditError may have replaced.
  clear->SetAttribute("skin", "skin_btn_search_close");
  clear->SetVisible(true, true);
}

// Relies on the button being a direct child of its edit.
void ClearParentEdit(kit::SWindow* clearButton) {
  kit::SWindow* edit = clearButton ? clearButton->GetParent() : nullptr;
  if (!edit) return;
  edit->SetWindowText(L"");
  edit->SetFocus();
}

void ToggleParentPassword(kit::SWindow* checkBox) {
  if (!checkBox) return;
  std::string on = checkBox->IsChecked() ? "true" : "false";
  Track(checkBox->GetName().c_str(), on);
  if (kit::SWindow* edit = checkBox->GetParent()) edit->SetAttribute("password", on);
}

void ShowTips(const std::string& iconSkin, const std::wstring& title, const std::wstring& content) {
  // The hook is looked up on each call, so one installed later serves the next tip.
  if (AccountShell::Get().showTips) AccountShell::Get().showTips(iconSkin, title, content);
  else ShowTipsWnd(iconSkin, title, content, L"");
}

void ShowToastOver(win::HWND owner, const std::wstring& text) {
  if (AccountShell::Get().showToast) AccountShell::Get().showToast(owner, text);
  else ShowToast(owner, text);
}

void Enable(kit::SWindow* element, bool enable) {
  if (element) element->EnableWindow(enable, true);
}

void PostToMain(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  win::HWND main = AppServices::GetMainHwnd();
  // IsWindow covers a handle whose window has already been destroyed. Posting does not wait for
  // the message to be handled.
  if (main && win::IsWindow(main)) win::PostMessage(main, msg, wParam, lParam);
}

// Answers true when a listed edit changed or a clear or password control was used, and false for
// other edit notifications and for the listed edits' focus events. Empty means the event was not
// one of these. The changed callback must be set, since calling an empty std::function throws.
std::optional<bool> HandleProfileEditEvent(kit::EventArgs* evt, std::initializer_list<ProfileEdit> edits,
                                           kit::SWindow* errLabel, const std::function<void()>& changed) {
  const std::string& name = evt->nameFrom;
  // Stays null when the sender is not listed. It points into the caller's list, which lives until
  // this call returns.
  const ProfileEdit* edit = nullptr;
  for (const ProfileEdit& e : edits)
    if (name == e.name) edit = &e;
  if (evt->id == kit::EVT_RE_NOTIFY) {
    // The cast depends on the id test before it: only this event id is treated as an
    // EventRENotify.
    if (static_cast<kit::EventRENotify*>(evt)->iNotify != kit::EN_CHANGE || !edit) return false;
    Track(edit->changeTrack);
    changed();
    return true;
  }
  if ((evt->id == kit::EVT_SETFOCUS || evt->id == kit::EVT_KILLFOCUS) && edit) {
    // The focus work is done here even though the answer is false.
    OnProfileEditFocus(evt->sender, evt->id == kit::EVT_SETFOCUS, errLabel);
    return false;
  }
  // Id 1 is the dialog's close button, whatever its name.
  if (evt->id != kit::EVT_CMD || evt->idFrom == 1) return std::nullopt;
  // Works on the sender's parent, so it also serves an edit that is not in the list.
  if (name == "bt_clear") {
    ClearParentEdit(evt->sender);
    return true;
  }
  if (name == "ck_show_pwd") {
    ToggleParentPassword(evt->sender);
    return true;
  }
  return std::nullopt;
}

}  // namespace account_ui
