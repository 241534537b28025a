// The input method's word list (candidate window) of a window: where the program wants it, given
// as the Imm functions give it. The display's input method composes the text itself (it arrives
// as WM_CHAR) and shows its list below the area the window names, so that the list sits at the
// text cursor of the field being typed in. One context per window, for the window's lifetime.
//
// The window's own thread, as every window function.
#pragma once

#include "platform/win/Types.h"

namespace win {

struct HIMC__;
using HIMC = HIMC__*;

// Styles of a candidate form.
inline constexpr DWORD CFS_DEFAULT = 0x0000;
inline constexpr DWORD CFS_CANDIDATEPOS = 0x0040;  // the list's top-left corner at ptCurrentPos
inline constexpr DWORD CFS_EXCLUDE = 0x0080;       // at ptCurrentPos, never over rcArea (the caret)

struct CANDIDATEFORM {
  DWORD dwIndex = 0;
  DWORD dwStyle = CFS_DEFAULT;
  POINT ptCurrentPos{};  // client coordinates of the window
  RECT rcArea{};
};

// Null for a window that does not exist.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);
// Only the first list (index 0) is placed: the display's input method shows one.
BOOL ImmSetCandidateWindow(HIMC himc, const CANDIDATEFORM* form);
// The form last set, CFS_DEFAULT before any.
BOOL ImmGetCandidateWindow(HIMC himc, DWORD index, CANDIDATEFORM* form);

}  // namespace win
