// Small helpers the account windows share: texts of the language table, usage events, edits'
// texts, the error label's placement and posting to the main window.
//
// User-interface thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/kit/Types.h"
#include "platform/win/Types.h"

namespace kit {
class SWindow;
}

namespace account_ui {

// The translation of a text id of the language table (the id itself when it has none).
std::wstring Tr(std::wstring_view id);
// The translated id with "&value&", "&value2&", ... replaced by the values given, in order.
std::wstring FormatText(std::wstring_view id, std::initializer_list<std::wstring> values);

// A usage event through the process-wide tracker; ext empty when not given.
void Track(const char* code, const std::string& ext = {});

// The text typed into an edit (never translated), as UTF-8 and as wide text; empty for null.
std::string EditText(const kit::SWindow* edit);
std::wstring EditTextW(const kit::SWindow* edit);
// Number of characters (not bytes) of a UTF-8 text.
size_t CharCount(const std::string& utf8);

// Shows the label over the host rectangle given (host client coordinates); the label keeps the
// place through later layout passes.
void PlaceLabel(kit::SWindow* label, const kit::CRect& hostRect);

// Tells the program that the signed-in user's data changed: WM_USER_INFO_CHANGED posted to the
// main window and broadcast to the registered windows.
void AnnounceUserInfoChanged();

// Shows the error label at (rect.left, rect.bottom + 4) with the rectangle's width and the height
// given, with the text.
void ShowErrorBelow(kit::SWindow* label, const kit::CRect& rect, int height, const std::wstring& text);
// Marks an edit (error state) and turns its "bt_clear" into the error-skinned one, shown.
void MarkEditError(kit::SWindow* edit);
// An edit of a profile dialog gained (or lost) the keyboard: gaining clears its error mark and
// the error label and shows its plain "bt_clear"; losing hides the button.
void OnProfileEditFocus(kit::SWindow* edit, bool gained, kit::SWindow* errLabel);
// The clear button and the edit that holds it: empties the edit and focuses it.
void ClearParentEdit(kit::SWindow* clearButton);
// A check box inside a password edit: usage event (its name, "true"/"false") and the edit's
// "password" attribute set to the box's state.
void ToggleParentPassword(kit::SWindow* checkBox);

// The tips pop-up (the shell's hook when it set one) and the toast over a window.
void ShowTips(const std::string& iconSkin, const std::wstring& title, const std::wstring& content);
void ShowToastOver(win::HWND owner, const std::wstring& text);

// Enables or disables the element (null: nothing) and repaints it.
void Enable(kit::SWindow* element, bool enable);

// Posts to the main window when there is one.
void PostToMain(win::UINT msg, win::WPARAM wParam = 0, win::LPARAM lParam = 0);

}  // namespace account_ui
