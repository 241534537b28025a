/*
 * Turns window messages into calls of virtual hooks and ties data loading to visibility and to the
 * chosen instrument. Showing the window and changing its instrument both end in Reload, while
 * hiding it drops the weak flag and clears the data.
 */
#include "ctrls/XWnd.h"

#include "base/AppMessages.h"
#include "quote/CGoodsManagerNew.h"

using namespace win;

XWnd::XWnd(std::string layout) : kit::SHostWnd(std::move(layout)) {}

XWnd::~XWnd() { m_weakFlag.reset(); }

void XWnd::Reload() {
  // Replaced before OnLoadData, so requests started there carry the new flag.
  m_weakFlag = std::make_shared<nbase::WeakFlag>();
  OnLoadData();
}

void XWnd::SetRedraw(bool redraw) {
  if (m_hWnd) SendMessage(m_hWnd, WM_SETREDRAW, redraw ? 1 : 0, 0);
}

void XWnd::SetGoods(IGoods* goods) {
  // Selecting the current instrument again costs no reload.
  if (!goods || goods == m_goods) return;
  m_goods = goods;
  OnGoodsChanged();
  Reload();
}

bool XWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Decoded once for all cases, though only the mouse messages give these values this meaning. The
  // coordinates are signed, as a monitor left of the primary one has negative x.
  const unsigned keys = static_cast<unsigned>(wp);
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  result = 0;
  switch (msg) {
    case WM_CREATE:
      m_weakFlag = std::make_shared<nbase::WeakFlag>();
      OnCreated();
      return true;
    case WM_SHOWWINDOW:
      if (wp) {
        Reload();
      } else {
        // Dropped before the data is cleared, so no late reply passes the flag and refills it.
        m_weakFlag.reset();
        OnClearData();
      }
      return false;
    case WM_KEYDOWN:
      return true;
    case WM_KEYUP:
      // The high word holds the scan code and key flags; the repeat count is left out.
      OnKeyUp(static_cast<unsigned>(wp), HIWORD(static_cast<uintptr_t>(lp)));
      return true;
    case WM_MOUSEWHEEL:
      HandleMessage(msg, wp, lp);
      // The wheel packs two values: wParam 0x00780004 gives keys 4 (Shift) and delta 120.
      OnMouseWheel(LOWORD(wp), GET_WHEEL_DELTA_WPARAM(wp), x, y);
      return true;
    case WM_MOUSEMOVE:
      HandleMessage(msg, wp, lp);
      OnMouseMove(keys, x, y);
      return true;
    case WM_MOUSELEAVE:
      HandleMessage(msg, wp, lp);
      OnMouseLeave();
      return true;
    case WM_MOUSEHOVER:
      HandleMessage(msg, wp, lp);
      OnMouseHover(keys, x, y);
      return true;
    case WM_LBUTTONDOWN:
      HandleMessage(msg, wp, lp);
      OnLButtonDown(keys, x, y);
      return true;
    case WM_LBUTTONUP:
      HandleMessage(msg, wp, lp);
      OnLButtonUp(keys, x, y);
      return true;
    case WM_RBUTTONDOWN:
      HandleMessage(msg, wp, lp);
      OnRButtonDown(keys, x, y);
      return true;
    case WM_RBUTTONUP:
      HandleMessage(msg, wp, lp);
      OnRButtonUp(keys, x, y);
      return true;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(keys, x, y);
      return true;
    case WM_SIZE:
      HandleMessage(msg, wp, lp);
      OnSizeChanged(static_cast<unsigned>(wp), LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      return true;
    case WM_SELECT_SYMBOL:
      // An id that resolves to null leaves the current instrument in place.
      SetGoods(CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0));
      return true;
    case WM_PUSH_NOTIFICATION:
      OnPushMessage(wp, lp);
      return true;
    // These stop here without reaching the base class; a derived window that needs them must take
    // them before calling this method.
    case WM_LOGIN_CHANGED:
    case WM_LOGGED_OUT:
    case WM_LOAD_PRODUCT_DATA:
    case 3025:
      return true;
    default:
      return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}
