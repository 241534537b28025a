// What the holdings windows share: the hooks through which they show the program's message
// box, toast and tips window (installed by the application shell; tests answer them), texts of
// the language table, usage events, posting to the main window, and the filter combos' refill.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace kit {
class SComboBox;
class SHostWnd;
class SWindow;
}

class HoldingsShell {
 public:
  static HoldingsShell& Get();

  // A modal message box; buttons 0 = OK, 1 = OK and Cancel. Answers the pressed button's id
  // (1 OK, 2 Cancel). Without a hook nothing is shown and the answer is 2: nothing is done on
  // the trader's behalf without a confirmation.
  std::function<int(const std::wstring& caption, const std::wstring& title, const std::wstring& content,
                    const std::string& icon, int buttons)>
      messageBox;
  // A toast with the text of an id, over the main window.
  std::function<void(const std::wstring& textId)> toast;
  // The edit dialogs of a position and of a pending order, run modally for the id; answer 1
  // when the holding was changed. Without a hook the edit does nothing.
  std::function<int(int64_t orderId)> editPosition;
  std::function<int(int64_t orderId)> editOrder;
  // A tips window (icon skin, title).
  std::function<void(const std::string& icon, const std::wstring& title)> tips;
  // Adds a window to the shell's broadcasts (on true) or removes it: the edit dialogs follow
  // the stores' change broadcasts through it. Without a hook they do without.
  std::function<void(win::HWND hwnd, bool on)> registerWindow;

  int MessageBox(const std::wstring& caption, const std::wstring& title, const std::wstring& content,
                 const std::string& icon, int buttons) const {
    return messageBox ? messageBox(caption, title, content, icon, buttons) : 2;
  }
  void Toast(const std::wstring& textId) const {
    if (toast) toast(textId);
  }
  void Tips(const std::string& icon, const std::wstring& title) const {
    if (tips) tips(icon, title);
  }
};

namespace holdings_ui {

// Creates a pane's window as a child of parent and builds it (WM_INITDIALOG); null on failure.
win::HWND CreateChildPane(kit::SHostWnd& pane, win::HWND parent);

// The translation of a text id (the id itself without one).
std::wstring Tr(std::wstring_view id);
void Track(const char* code, const std::string& ext = {});
// Posts to the main window; false when there is none or the post failed.
bool PostToMain(win::UINT msg, win::WPARAM wParam = 0, win::LPARAM lParam = 0);
// Asks the main window to close a position (3120): lParam 1 confirms first, 0 closes at once.
// The id travels in a heap block the main window frees; freed here when it cannot be posted.
bool PostClosePosition(int64_t orderId, win::LPARAM confirm);

// Refills a filter combo with UTF-8 items and keeps the choice: the same text stays chosen
// (moved to its new index), a vanished one falls back to item 0, no choice yet chooses item 0.
// Answers true when the chosen index changed; the caller then applies its filter once.
// The combo's own selection events fire while it is refilled: handlers ignore them while
// `filling` is set.
bool FillCombo(kit::SComboBox* combo, const std::vector<std::string>& items, bool& filling);
// The chosen item's text (UTF-8); empty for none.
std::string ComboText(const kit::SComboBox* combo);

// A filter that its row may leave out (its layout marks it "optional") and whose item 0 shows
// everything: called on each change of its choice, it gives way first while it shows everything
// and last while it filters the list, after the row's buttons (which the layouts rank 2).
void RankFilter(kit::SComboBox* filter);
// Once the pane is laid out: a filter its row left out all the same while it filters the list
// goes back to item 0, through its own selection event as if the trader chose it. A list never
// stands filtered by a control out of sight.
void ReleaseHiddenFilters(kit::SHostWnd& pane);

// Row cells: each does nothing when the row template has no child of that name.
void SetChildText(kit::SWindow* row, const char* name, const std::wstring& text);
void SetChildVisible(kit::SWindow* row, const char* name, bool visible);
void SetChildSkin(kit::SWindow* row, const char* name, const wchar_t* skin);
// The copy-trading mark of a position row ("img_copy_status"): closed copy, copied by the
// trader's followers, the trader's own copy, a copied position; hidden otherwise.
void SetCopyMark(kit::SWindow* row, int64_t copyIsClose, int64_t isEntrust, int64_t isSelf, int64_t copyId);

}  // namespace holdings_ui
