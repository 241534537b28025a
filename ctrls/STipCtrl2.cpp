/*
 * Runs a tooltip window fed by its host with an element's text and rectangle and with mouse
 * messages. UpdateTip stores the text, RelayEvent puts the window at the pointer and arms the show
 * timer, and that timer has ShowTip size the window and reveal it, while a second timer hides it
 * later. Hiding also forgets the text, rectangle and id, so the host has to call UpdateTip before
 * anything shows again. The factory creates the tips and tracks them until they are destroyed.
 */
#include "ctrls/STipCtrl2.h"

#include <algorithm>

#include "platform/kit/SLogger.h"
#include "platform/win/Clock.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

// Both timers run on the tip's own window; ProcessWindowMessage passes other ids on to the base
// class.
constexpr UINT_PTR kShowTimer = 1, kHideTimer = 2;

// Held here rather than in the theme: every host needs its tooltip, whatever the theme holds.
constexpr const char* kTipLayout =
    R"(<SOUI width="-1" height="-1" resizable="0" toolwindow="1" translucent="1">)"
    R"(<root skin="skn_tooltips_bg" padding="10,6,10,6" layout="vbox">)"
    R"(<text name="txt_tip" font="size:12" colorText="@color/tip_text" multiLines="1" width="wrap" height="wrap"/>)"
    R"(</root></SOUI>)";
// ShowTip adds 20 to this for the 10 px of padding at the left and right in the layout above.
constexpr int kMaxTextWidth = 400;

std::wstring UnescapeLineBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash directly followed by n is replaced; a backslash at the end of the text, or
    // before another character, is copied as it is.
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      out += L'\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

STipCtrl2::STipCtrl2() : kit::SHostWnd(kTipLayout) {}

STipCtrl2::~STipCtrl2() = default;

void STipCtrl2::UpdateTip(const kit::TIPID& id, const kit::CRect& rc, const std::wstring& text, int) {
  // Repeated calls for the same element change nothing, not even the text. ShowTip(false) resets
  // the id, which lets the same element be set again.
  if (id == m_tipId) return;
  m_tipId = id;
  m_tipRect = rc;
  m_text = UnescapeLineBreaks(text);
  // A tip already on screen switches to the new text at once, without the show delay.
  if (m_hWnd && IsWindowVisible(m_hWnd)) ShowTip(true);
}

void STipCtrl2::ClearTip() {
  m_tipId = {};
  ShowTip(false);
}

void STipCtrl2::RelayEvent(const MSG* msg) {
  if (!m_hWnd) return;
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      // The position is in client coordinates of the window that got the message, so m_tipRect has
      // to be in the same ones.
      kit::CPoint pt(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
      if (!m_tipRect.PtInRect(pt)) {
        ShowTip(false);
        KillTimer(m_hWnd, kHideTimer);
        return;
      }
      if (m_text.empty()) return;
      // The delay counts from the last arming, not from the last move: armed at 0, moves at 10 to
      // 50 ms leave the timer alone. The unsigned subtraction stays right when the tick count
      // wraps.
      uint32_t now = GetTickCount();
      // The first rest arms the timer whenever it comes, even within showDelay of start-up.
      if (!m_armedOnce || now - m_lastTick > static_cast<uint32_t>(m_showDelay)) {
        m_armedOnce = true;
        KillTimer(m_hWnd, kShowTimer);
        SetTimer(m_hWnd, kShowTimer, m_showDelay);
        m_lastTick = now;
      }
      POINT p{pt.x, pt.y};
      win::ClientToScreen(msg->hwnd, &p);
      RECT rc;
      GetWindowRect(m_hWnd, &rc);
      RECT work = GetWorkArea();
      int width = rc.right - rc.left;
      // With a work area ending at 1920 and a width of 200, x 1800 would end at 2000, past 1930,
      // so x becomes 1710. The width is that of the last layout; ShowTip checks again with the new
      // one.
      if (p.x + width > work.right + 10) p.x = work.right - width - 10;
      SetWindowPos(m_hWnd, nullptr, p.x, p.y + 18, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSENDCHANGING);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      ShowTip(false);
      KillTimer(m_hWnd, kHideTimer);
      return;
    default:
      return;
  }
}

void STipCtrl2::ShowTip(bool show) {
  if (!m_hWnd) return;
  if (!show) {
    win::ShowWindow(m_hWnd, SW_HIDE);
    m_tipRect = kit::CRect();
    m_tipId = {};
    m_text.clear();
    return;
  }
  // A show timer still pending when the tip was hidden ends here, as hiding cleared the text.
  if (m_text.empty()) return;
  if (m_textElement) m_textElement->SetWindowText(m_text);
  // The window grows to fit the text, wrapping at 400 px.
  kit::CSize size = GetRoot()->GetDesiredSize(kMaxTextWidth + 20, -1);
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  RECT work = GetWorkArea();
  int left = rc.left;
  if (rc.left + size.cx > work.right + 10) left = work.right - size.cx - 10;
  SetWindowPos(m_hWnd, HWND_TOPMOST, left, rc.top, size.cx, size.cy,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

bool STipCtrl2::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_CREATE || msg == WM_INITDIALOG) {
    // The element is looked up on both messages, but only a miss on WM_CREATE is logged.
    m_textElement = FindChildByName("txt_tip");
    if (!m_textElement && msg == WM_CREATE)
      KIT_LOG(kit::LogLevel::Warn, "Dravik", "Load layout [" + std::string(kTipLayout) + "] Failed");
  } else if (msg == WM_TIMER && (wp == kShowTimer || wp == kHideTimer)) {
    // Window timers repeat until killed; this makes each fire once per arming.
    KillTimer(hwnd, wp);
    if (wp == kShowTimer) {
      ShowTip(true);
      SetTimer(hwnd, kHideTimer, m_showTime);
    } else {
      ShowTip(false);
    }
    result = 0;
    return true;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// The tip must come from new, and nobody may use it once its window is destroyed.
void STipCtrl2::OnFinalMessage(HWND) { delete this; }

void STipCtrl2::OnClose() { ShowTip(false); }

SToolTipFactory::~SToolTipFactory() {
  // A copy is walked because DestroyToolTip erases from m_tips, which would invalidate the loop's
  // iterator.
  auto tips = m_tips;
  for (STipCtrl2* t : tips) DestroyToolTip(t);
}

kit::IToolTip* SToolTipFactory::CreateToolTip(HWND) {
  // The tooltip is a host window itself: it must not ask for a tooltip of its own.
  if (m_creating) return nullptr;
  m_creating = true;
  auto* tip = new STipCtrl2();
  // A tip never takes the activation and stands outside the window manager, exactly where it is
  // put: given to the window manager, every tip shown came and went as a window in the task bar.
  HWND h = tip->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN | 0x00010000, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                       0, 0, 0, 0);
  m_creating = false;
  if (!h) {
    delete tip;
    return nullptr;
  }
  m_tips.insert(tip);
  return tip;
}

void SToolTipFactory::DestroyToolTip(kit::IToolTip* tip) {
  if (!tip) return;
  auto* t = static_cast<STipCtrl2*>(tip);
  // The tip leaves the set first, since destroying the window ends in OnFinalMessage, which
  // deletes the object.
  m_tips.erase(t);
  if (t->GetHwnd()) t->DestroyWindow();
}
