// What the pop-ups of the wallet, the messages, quick trade and the main window share: texts of
// the language table with their placeholders filled, members of the server's JSON read as texts,
// usage events, messages to the main window, and the shell's broadcast set.
//
// User-interface thread only (the kit's translator and windows).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ctrls/UiText.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/win/Types.h"

namespace kit {
class SWindow;
class SHostWnd;
}

namespace popup_ui {

// The translation of a text id, and the translated id with "&value&", "&value2&", ... replaced
// by the values in order.
using ui_text::Format;
using ui_text::Replace;
using ui_text::Tr;
std::wstring W(std::string_view utf8);
// A record's screen text (UTF-16) as the kit's text.
std::wstring W16(const std::u16string& text);

// A member as text: texts as they are, numbers written out (the server sends amounts either
// way); fallback when the member is missing, null or of another kind.
std::string Text(const Json::Value& obj, const char* key, const std::string& fallback = {});
// A member as a 64-bit integer, also from a decimal text; 0 when neither.
int64_t Int(const Json::Value& obj, const char* key);

// "%02d:%02d:%02d" of the whole seconds in ms: hours within the day, minutes, seconds.
std::wstring Clock(int64_t ms);

void Track(const char* code, const std::string& extra = {});

// True while there is a main window to post or send to.
bool HasMain();
// Posted to the main window; false (the caller keeps what lParam or wParam owns) when there is
// none.
bool PostToMain(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0);
win::LRESULT SendToMain(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0);

// The named child's text / visibility, anywhere under root; nothing when it is missing.
void SetText(kit::SWindow* root, std::string_view name, const std::wstring& text);
void Show(kit::SWindow* root, std::string_view name, bool shown);
// Creates the host's window as a pop-up owned by owner (hidden) and sends it WM_INITDIALOG; false
// when the window could not be made.
bool CreateOwnedPopup(kit::SHostWnd& host, win::HWND owner, win::DWORD style, win::DWORD exStyle);
// Moves a window, without resizing it, so that its top-right corner is at (right, top) on the
// screen, then shows it with the keyboard focus.
void ShowTopRight(win::HWND hwnd, int right, int top);

// A window whose layout fixes only its width takes the height its content has now (after texts
// were filled in and parts hidden), keeping its top-left corner.
void FitHeight(kit::SHostWnd& host);

// A list view's rows, built from the list's template and filled by a callback; commands of a
// row's controls reach the host with the row in EventArgs::itemIndex.
class RowsAdapter : public kit::SAdapterBase {
 public:
  using Fill = std::function<void(int row, kit::SWindow* panel)>;
  explicit RowsAdapter(Fill fill) : fill_(std::move(fill)) {}
  void SetCount(int count);
  int getCount() override { return count_; }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;

 private:
  Fill fill_;
  int count_ = 0;
};
// Gives the named list view (when it exists) a new adapter over fill; null without the list.
std::shared_ptr<RowsAdapter> AttachRows(kit::SWindow* root, std::string_view listName, RowsAdapter::Fill fill);

// The shell's broadcast set, for pop-ups that follow what the program broadcasts (sign-out).
// Installed by the shell; without it the calls do nothing.
struct Shell {
  std::function<void(win::HWND)> registerWindow;
  std::function<void(win::HWND)> unregisterWindow;
};
Shell& GetShell();
void RegisterWindow(win::HWND hwnd);
void UnregisterWindow(win::HWND hwnd);

}  // namespace popup_ui
