// What the search pop-ups share (the symbol box, the area-code drop-down and the keyboard
// search's result pop-up): opening as an owned pop-up, the list that a click or double-click
// chooses from, Up and Down moving its selection, and handing a list an adapter it does not own.
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/kit/controls/Adapter.h"
#include "platform/win/Types.h"

namespace kit {
class SHostWnd;
class SListViewBase;
}  // namespace kit

// Creates wnd as a tool pop-up owned by owner, builds it (WM_INITDIALOG), places its top-left
// corner at the screen point and shows it with the keyboard; false when it cannot be created.
bool OpenSearchPopup(kit::SHostWnd& wnd, win::HWND owner, int x, int y);
// A click or double-click on a row calls choose with the row.
void ChooseOnClick(kit::SListViewBase* list, std::function<void(int row)> choose);
// Focuses the list and moves its selection one row up or down, stopping at either end.
void StepSelection(kit::SListViewBase* list, bool up);
// The adapter outlives the list (it is the window itself, or the caller's).
std::shared_ptr<kit::ILvAdapter> UnownedAdapter(kit::ILvAdapter* adapter);
