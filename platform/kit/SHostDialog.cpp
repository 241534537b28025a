#include "platform/kit/SHostDialog.h"

#include "platform/win/Window.h"

namespace kit {

using namespace win;

SHostDialog::SHostDialog(std::string layout) : SHostWnd(std::move(layout)) {}

SHostDialog::~SHostDialog() = default;

INT_PTR SHostDialog::DoModal(HWND owner) {
  if (!m_hWnd && !Create(owner, WS_POPUP | WS_CLIPCHILDREN, 0)) return IDCANCEL;
  HWND h = m_hWnd;
  SendMessage(h, WM_INITDIALOG, 0, 0);
  if (!IsWindow(h)) return IDCANCEL;
  // Over its owner: the top-level window of the one passed (a chart inside the main window
  // opens its order dialog over the main window, not over the chart's strip of it).
  win::CenterWindow(h);
  win::ShowWindow(h, SW_SHOW);
  m_inModal = true;
  INT_PTR result = m_loop.RunModal(h);
  // The object may be gone when the dialog deleted itself on its final message; only touch it
  // while the window still exists.
  if (IsWindow(h)) {
    m_inModal = false;
    win::DestroyWindow(h);
  }
  return result;
}

bool SHostDialog::EndDialog(INT_PTR result) {
  if (!m_hWnd) return false;
  return win::EndDialog(m_hWnd, result) != FALSE;
}

bool SHostDialog::_HandleEvent(EventArgs* evt) {
  if (SHostWnd::_HandleEvent(evt)) return true;
  if (evt->id == EVT_CMD && (evt->idFrom == IDOK || evt->idFrom == IDCANCEL)) {
    EndDialog(evt->idFrom);
    return true;
  }
  return false;
}

void SHostDialog::OnClose() {
  if (m_inModal) EndDialog(IDCANCEL);
  else SHostWnd::OnClose();
}

void SHostDialog::OnKeyDownHost(unsigned vk, unsigned flags) {
  if (vk == VK_ESCAPE && m_inModal) {
    EndDialog(IDCANCEL);
    return;
  }
  SHostWnd::OnKeyDownHost(vk, flags);
}

}  // namespace kit
