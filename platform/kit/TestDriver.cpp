/*
 * Turns test calls into injected mouse, key and character input and pumps messages until the
 * windows have settled. The input calls work out a point or set the focus, inject the messages and
 * end in AfterInput, which decides whether to pump. Deferred work waits in two process-wide queues
 * that a message-only window empties, one on a posted message and one on a timer. The PNG
 * functions repaint the host first and then read its back buffer.
 */
#include "platform/kit/TestDriver.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/gfx/WindowSurface.h"
#include "platform/kit/ISwndContainer.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace kit {

using namespace win;

namespace {
constexpr UINT kRunLater = WM_USER + 0x77;
constexpr UINT_PTR kIdleTimer = 1;
// The window procedure below is a lambda without captures and cannot reach a driver object, so the
// queues are function statics. Every TestDriver in the process shares them.
std::deque<std::function<void()>>& LaterQueue() {
  static std::deque<std::function<void()>> q;
  return q;
}
std::deque<std::function<void()>>& IdleQueue() {
  static std::deque<std::function<void()>> q;
  return q;
}
}  // namespace

TestDriver::TestDriver(const std::string& themeFolder) {
  // The clock is switched before the theme loads and the runner window exists, so both start under
  // manual time.
  UseManualClock(true);
  if (!themeFolder.empty()) SApplication::Get().InitEnv(themeFolder);
  m_runner = CreateWindowEx(0, "KitTestRunner", "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                            [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                              if (m == WM_TIMER && w == kIdleTimer) {
                                // A window timer repeats until it is killed; this one is meant to
                                // fire once per SetTimer.
                                KillTimer(h, kIdleTimer);
                                // The batch is taken out before it runs. A function that calls
                                // RunWhenIdle again therefore lands in the emptied queue and waits
                                // for the next timer, instead of changing the deque being walked.
                                auto batch = std::move(IdleQueue());
                                IdleQueue().clear();
                                for (auto& fn : batch) fn();
                                return 0;
                              }
                              if (m == kRunLater) {
                                while (!LaterQueue().empty()) {
                                  // Each function leaves the queue before it is called. If it
                                  // opens a modal dialog, that dialog's loop can enter this
                                  // handler again and carry on with the next entry without running
                                  // this one twice.
                                  auto fn = std::move(LaterQueue().front());
                                  LaterQueue().pop_front();
                                  fn();
                                }
                                return 0;
                              }
                              return DefWindowProc(h, m, w, l);
                            });
}

TestDriver::~TestDriver() {
  // The static queues outlive the driver, so work that never ran is dropped here, along with
  // whatever its closures hold.
  LaterQueue().clear();
  IdleQueue().clear();
  if (m_runner) win::DestroyWindow(m_runner);
}

HWND TestDriver::Open(SHostWnd& host, HWND owner) {
  HWND h = host.Create(owner, WS_POPUP | WS_CLIPCHILDREN);
  if (!h) return nullptr;
  // Sent by hand and before the window is shown, so a handler can fill the controls before they
  // appear.
  SendMessage(h, WM_INITDIALOG, 0, 0);
  win::ShowWindow(h, SW_SHOW);
  PumpUntilIdle();
  return h;
}

SWindow* TestDriver::Find(SHostWnd& host, std::string_view name) const { return host.FindChildByName(name); }

CPoint TestDriver::CenterInHost(SWindow* wnd) {
  CPoint c = wnd->GetWindowRect().CenterPoint();
  if (ISwndContainer* con = wnd->GetContainer()) c = con->ContainerToHost(c);
  return c;
}

// With a message loop running, the input stays queued for that loop and the caller returns before
// it is handled. Without one, the input is pumped here, so its effects can be checked as soon as
// the call returns.
void TestDriver::AfterInput() {
  if (!MessageLoop::Current()) PumpUntilIdle();
}

void TestDriver::Mouse(SHostWnd* host, UINT msg, CPoint clientPt, WPARAM keys, int wheel) {
  if (!host || !host->GetHwnd()) return;
  host->UpdateLayout();
  // Injection takes screen coordinates, hence the conversion from the host's client area.
  POINT p{clientPt.x, clientPt.y};
  win::ClientToScreen(host->GetHwnd(), &p);
  SendMouseInput(host->GetHwnd(), msg, p, keys, wheel);
}

void TestDriver::MoveTo(SWindow* wnd) {
  if (!wnd) return;
  Mouse(wnd->GetHostWnd(), WM_MOUSEMOVE, CenterInHost(wnd), 0);
  AfterInput();
}

void TestDriver::ClickAt(SHostWnd& host, CPoint pt) {
  Mouse(&host, WM_MOUSEMOVE, pt, 0);
  Mouse(&host, WM_LBUTTONDOWN, pt, MK_LBUTTON);
  Mouse(&host, WM_LBUTTONUP, pt, 0);
  AfterInput();
}

void TestDriver::Click(SWindow* wnd) {
  if (!wnd || !wnd->GetHostWnd()) return;
  // The centre is worked out before Mouse does its own layout, so the element's rectangle has to
  // be current already.
  wnd->GetHostWnd()->UpdateLayout();
  ClickAt(*wnd->GetHostWnd(), CenterInHost(wnd));
}

void TestDriver::DoubleClick(SWindow* wnd) {
  if (!wnd) return;
  SHostWnd* host = wnd->GetHostWnd();
  if (host) host->UpdateLayout();
  CPoint pt = CenterInHost(wnd);
  Mouse(host, WM_MOUSEMOVE, pt, 0);
  Mouse(host, WM_LBUTTONDOWN, pt, MK_LBUTTON);
  Mouse(host, WM_LBUTTONUP, pt, 0);
  // Windows reports the second press of a double click as WM_LBUTTONDBLCLK in place of another
  // WM_LBUTTONDOWN, and a button-up still follows it.
  Mouse(host, WM_LBUTTONDBLCLK, pt, MK_LBUTTON);
  Mouse(host, WM_LBUTTONUP, pt, 0);
  AfterInput();
}

void TestDriver::RightClick(SWindow* wnd) {
  if (!wnd || !wnd->GetHostWnd()) return;
  wnd->GetHostWnd()->UpdateLayout();
  RightClickAt(*wnd->GetHostWnd(), CenterInHost(wnd));
}

void TestDriver::RightClickAt(SHostWnd& host, CPoint pt) {
  Mouse(&host, WM_MOUSEMOVE, pt, 0);
  Mouse(&host, WM_RBUTTONDOWN, pt, MK_RBUTTON);
  Mouse(&host, WM_RBUTTONUP, pt, 0);
  AfterInput();
}

void TestDriver::Wheel(SWindow* wnd, int delta) {
  if (!wnd) return;
  SHostWnd* host = wnd->GetHostWnd();
  if (host) host->UpdateLayout();
  Mouse(host, WM_MOUSEWHEEL, CenterInHost(wnd), 0, delta);
  AfterInput();
}

void TestDriver::Type(SWindow* wnd, std::wstring_view text) {
  if (!wnd || !wnd->GetHostWnd()) return;
  Click(wnd);
  TypeChars(*wnd->GetHostWnd(), text);
}

void TestDriver::TypeChars(SHostWnd& host, std::wstring_view text) {
  // Focus is set only when it lies elsewhere, which avoids needless focus messages to a host that
  // already has it.
  if (host.GetHwnd() && win::GetFocus() != host.GetHwnd()) win::SetFocus(host.GetHwnd());
  for (wchar_t ch : text) SendCharInput(static_cast<UINT>(ch));
  AfterInput();
}

void TestDriver::Key(SHostWnd& host, unsigned vk) {
  if (host.GetHwnd() && win::GetFocus() != host.GetHwnd()) win::SetFocus(host.GetHwnd());
  SendKeyInput(WM_KEYDOWN, vk);
  SendKeyInput(WM_KEYUP, vk);
  AfterInput();
}

bool TestDriver::Select(SWindow* wnd, int index) {
  if (auto* lv = dynamic_cast<SListViewBase*>(wnd)) {
    // The row is brought into view and laid out first, because the click needs an item panel with
    // a current position. No panel for the index means failure.
    lv->EnsureVisible(index);
    if (SHostWnd* h = lv->GetHostWnd()) h->UpdateLayout();
    SItemPanel* panel = lv->GetItemPanel(index);
    if (!panel) return false;
    Click(panel);
    return lv->GetSel() == index;
  }
  if (auto* cb = dynamic_cast<SComboBox*>(wnd)) {
    cb->DropDown();
    AfterInput();
    if (!cb->GetListView()) return false;
    // The recursive call clicks the row in the drop-down's list. Success needs both the list and
    // the combo box to report the index.
    return Select(cb->GetListView(), index) && cb->GetCurSel() == index;
  }
  if (auto* tab = dynamic_cast<STabCtrl*>(wnd)) {
    tab->GetHostWnd()->UpdateLayout();
    ClickAt(*tab->GetHostWnd(), tab->GetItemRect(index).CenterPoint());
    return tab->GetCurSel() == index;
  }
  return false;
}

bool TestDriver::Scroll(SWindow* wnd, int pos) {
  if (auto* sv = dynamic_cast<SPanel*>(wnd)) {
    sv->SetScrollPos(true, pos, true);
    AfterInput();
    // False when the panel settled at a position other than the one asked for.
    return sv->GetScrollPos(true) == pos;
  }
  return false;
}

void TestDriver::RunWhenIdle(std::function<void()> fn) {
  IdleQueue().push_back(std::move(fn));
  // A timer fires only once the queue holds nothing else; the platform's shortest timer is
  // 10 ms, so the driven clock moves on by that much.
  SetTimer(m_runner, kIdleTimer, 10);
  // Must follow SetTimer: the timer counts from the moment it is set, so advancing first would
  // leave it 10 ms short of firing. Setting the same timer again restarts it, so several waiting
  // functions can run in one batch, in the order they were queued.
  if (IsManualClock()) AdvanceTime(std::chrono::milliseconds(10));
}

int TestDriver::PumpUntilIdle() {
  int total = 0;
  // Each round pumps and then lays out, since layout can cause new messages. Rounds that handle 3,
  // 1 and 0 messages return 4. The cap keeps windows that post without end from hanging the test.
  for (int round = 0; round < 1000; ++round) {
    int n = PumpPendingMessages();
    // Copy: a layout pass may open or close windows.
    std::set<SHostWnd*> hosts = SApplication::Get().Hosts();
    // The live set is asked again before each call, because an earlier layout may have closed a
    // window whose pointer is still in the copy.
    for (SHostWnd* h : hosts)
      if (SApplication::Get().Hosts().count(h)) h->UpdateLayout();
    total += n;
    if (n == 0) break;
  }
  return total;
}

void TestDriver::Advance(std::chrono::milliseconds ms) {
  AdvanceTime(ms);
  AfterInput();
}

void TestDriver::RunLater(std::function<void()> fn) {
  // Queued before posting, so the function is there when the message arrives. The message is
  // addressed to a window, so a modal loop dispatches it too.
  LaterQueue().push_back(std::move(fn));
  PostMessage(m_runner, kRunLater, 0, 0);
}

bool TestDriver::SavePng(SHostWnd& host, const std::string& path) {
  host.PaintAll();
  GfxRenderTarget* rt = host.GetBackBuffer();
  return rt && gfx::SavePng(rt->Surface(), path);
}

namespace {

// Copies src into dst with its top-left corner at (left, top), clipped to dst.
void Blit(gfx::Surface& dst, const gfx::Surface& src, int left, int top) {
  for (int y = 0; y < src.Height(); ++y) {
    const int ty = top + y;
    if (ty < 0 || ty >= dst.Height()) continue;
    for (int x = 0; x < src.Width(); ++x) {
      // With left = -1, source column 0 maps to -1 and is skipped, while column 1 lands in column
      // 0.
      const int tx = left + x;
      if (tx >= 0 && tx < dst.Width()) dst.Bits()[ty * dst.Width() + tx] = src.Bits()[y * src.Width() + x];
    }
  }
}

// Every visible child window of parent, parents before their children: kit hosts painted
// afresh, windows that paint on their own surface as they last painted.
void BlitChildren(gfx::Surface& shot, HWND parent, POINT origin) {
  for (HWND h = win::GetWindow(parent, GW_CHILD); h; h = win::GetWindow(h, GW_HWNDNEXT)) {
    // Skipping a hidden window also skips everything below it.
    if (!win::IsWindowVisible(h)) continue;
    const gfx::Surface* surface = nullptr;
    if (SHostWnd* host = SHostWnd::FromHwnd(h)) {
      host->PaintAll();
      if (GfxRenderTarget* rt = host->GetBackBuffer()) surface = &rt->Surface();
    } else {
      surface = gfx::FindWindowSurface(h);
    }
    RECT rc{};
    // Window rectangles are in screen coordinates at every depth, so one origin serves the whole
    // recursion. A child at (130, 90) with origin (100, 50) is drawn at (30, 40).
    if (surface && !surface->IsNull() && win::GetWindowRect(h, &rc)) Blit(shot, *surface, rc.left - origin.x, rc.top - origin.y);
    BlitChildren(shot, h, origin);
  }
}

}  // namespace

bool TestDriver::SavePngWithChildren(SHostWnd& host, const std::string& path) {
  host.PaintAll();
  GfxRenderTarget* rt = host.GetBackBuffer();
  if (!rt || !host.GetHwnd()) return false;
  const gfx::Surface& base = rt->Surface();
  // Children are drawn into a copy, which leaves the host's own back buffer unchanged.
  gfx::Surface shot(base.Width(), base.Height());
  if (shot.IsNull()) return false;
  Blit(shot, base, 0, 0);
  POINT origin{0, 0};
  win::ClientToScreen(host.GetHwnd(), &origin);
  BlitChildren(shot, host.GetHwnd(), origin);
  shot.MarkDirty();
  return gfx::SavePng(shot, path);
}

}  // namespace kit
