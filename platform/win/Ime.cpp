/*
 * Keeps a candidate form for each window and tells the display backend where the word list
 * belongs. The context handle is the window handle cast, so nothing is allocated or freed, and the
 * candidate calls look the window up again under the core lock.
 */
#include "platform/win/Ime.h"

#include <mutex>
#include <shared_mutex>

#include "platform/win/WinCore.h"
#include "platform/win/WindowBackend.h"

namespace win {

using namespace detail;

namespace {
// A window's context is the window itself.
HWND WindowOf(HIMC himc) { return reinterpret_cast<HWND>(himc); }
}  // namespace

HIMC ImmGetContext(HWND hwnd) { return IsWindow(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr; }

BOOL ImmReleaseContext(HWND hwnd, HIMC himc) { return himc && WindowOf(himc) == hwnd ? TRUE : FALSE; }

BOOL ImmSetCandidateWindow(HIMC himc, const CANDIDATEFORM* form) {
  if (!form || form->dwIndex != 0) return FALSE;
  const HWND hwnd = WindowOf(himc);
  {
    std::unique_lock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    w->candidate = *form;
  }
  // The point alone, as an empty rectangle, serves CFS_CANDIDATEPOS and also CFS_EXCLUDE with an
  // empty rcArea. Other styles are stored but not passed to the backend.
  RECT area{form->ptCurrentPos.x, form->ptCurrentPos.y, form->ptCurrentPos.x, form->ptCurrentPos.y};
  if (form->dwStyle == CFS_EXCLUDE && form->rcArea.right > form->rcArea.left && form->rcArea.bottom > form->rcArea.top)
    area = form->rcArea;
  else if (form->dwStyle != CFS_CANDIDATEPOS && form->dwStyle != CFS_EXCLUDE)
    return TRUE;  // the input method's own place
  if (auto b = GetWindowBackend()) b->OnImeArea(hwnd, area);
  return TRUE;
}

BOOL ImmGetCandidateWindow(HIMC himc, DWORD index, CANDIDATEFORM* form) {
  if (!form || index != 0) return FALSE;
  std::shared_lock lock(Core().lock);
  Window* w = FindLocked(WindowOf(himc));
  if (!w) return FALSE;
  *form = w->candidate;
  return TRUE;
}

}  // namespace win
