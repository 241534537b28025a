/*
 * Carries a tab to another strip or out into a new window, while a picture of it follows the
 * cursor. StartTabDrag creates the picture window and runs a modal loop with a TabDrag as its
 * message filter. Mouse messages drive Step, which offers the tab to a strip under the cursor,
 * moves the picture and decides when to end the loop. Strips take part through CDropTarget
 * objects, which enter themselves in one shared list. After the loop, the linked flag chooses
 * between finishing the move and asking the owner for a new window.
 */
#include "ctrls/TabDragDrop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ctrls/SPrintWindow.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

using namespace win;

// The record crosses the data object by value: its fields must hold whole pointers.
static_assert(sizeof(TabDragRecord::grabX) == sizeof(void*) && sizeof(TabDragRecord::index) == sizeof(void*));

namespace {

constexpr kit::COLORREF kDropGrey = kit::RGBA(100, 100, 100, 255);

std::vector<CDropTarget*>& Targets() {
  // A static inside the function is built on first use, so a target can register however early it
  // is constructed.
  static std::vector<CDropTarget*> targets;
  return targets;
}

RECT StripScreenRect(ITabStrip* strip) {
  RECT out{};
  kit::SWindow* wnd = strip ? strip->GetStripWindow() : nullptr;
  kit::SHostWnd* host = wnd ? wnd->GetHostWnd() : nullptr;
  // The empty rectangle returned for a missing or hidden host contains no point, so such a strip
  // is never offered the tab.
  if (!host || !host->GetHwnd() || !IsWindowVisible(host->GetHwnd())) return out;
  const kit::CRect rc = wnd->GetWindowRect();
  // The element's rectangle is in the host's client coordinates, so both corners are converted to
  // screen ones.
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ClientToScreen(host->GetHwnd(), &tl);
  ClientToScreen(host->GetHwnd(), &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// The drag in progress: the drop source's and the drop loop's state.
class TabDrag : public IMessageFilter {
 public:
  TabDrag(const TabDragRecord& record, CDropWindow& window) : record_(record), window_(window) {
    // The bytes are copied but not what their pointers refer to: the tab, the owner and the
    // picture must outlive the drag.
    data_.assign(reinterpret_cast<const char*>(&record), sizeof record);
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    switch (msg->message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
        // The message serves only as a trigger, as Step reads the cursor and the button itself.
        // Returning TRUE keeps the message from being dispatched to a window.
        Step();
        return TRUE;
      case WM_KEYDOWN:
      case WM_KEYUP:
        // Escape does not cancel: releasing the button ends the drag.
        return TRUE;
      default:
        return FALSE;
    }
  }

  bool linked() const { return linked_; }

 private:
  void Step() {
    POINT pt{};
    GetCursorPos(&pt);
    // One strip is entered per drag, the first in order of registration that contains the cursor.
    // After that no other strip is asked, whatever DragEnter returned.
    if (!entered_) {
      // The loop walks a copy, so a target added or removed while DragEnter runs cannot upset it.
      for (CDropTarget* target : std::vector<CDropTarget*>(Targets()))
        if (target->Contains(pt)) {
          entered_ = true;
          linked_ = target->DragEnter(data_, pt) || linked_;
          break;
        }
    }
    // QueryContinueDrag: the picture is made again from the unchanged source and follows the
    // cursor; the drag goes on while the button is held and no strip has taken the tab.
    window_.SetDragContent(record_.picture);
    // Subtracting the grab offset keeps the cursor on the spot where the tab was seized: cursor
    // 500,300 with a grab of 20,8 puts the window at 480,292.
    SetWindowPos(window_.GetHwnd(), nullptr, pt.x - static_cast<int>(record_.grabX), pt.y - static_cast<int>(record_.grabY),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The top bit of the 16-bit result means the button is down, which makes the value negative.
    const bool buttonDown = GetAsyncKeyState(VK_LBUTTON) < 0;
    // The tab must already be off its strip when the drag starts, or the first step would end it.
    // The result 1 is what StartTabDrag takes for a regular end.
    if (!buttonDown || (record_.tab && record_.tab->HasStrip())) EndDialog(window_.GetHwnd(), 1);
  }

  TabDragRecord record_;
  CDropWindow& window_;
  std::string data_;
  bool entered_ = false;
  bool linked_ = false;
};

}  // namespace

CDropTarget::CDropTarget(ITabStrip* strip) : m_strip(strip) {
  kit::SWindow* wnd = strip ? strip->GetStripWindow() : nullptr;
  // This is the width at construction; DragEnter measures the strip again only when it is 0.
  m_width = wnd ? wnd->GetWindowRect().Width() : 0;
  Targets().push_back(this);
}

// Leaving the list here keeps Step from calling a target that no longer exists.
CDropTarget::~CDropTarget() { std::erase(Targets(), this); }

bool CDropTarget::Contains(POINT pt) const {
  RECT rc = StripScreenRect(m_strip);
  return PtInRect(&rc, pt) != FALSE;
}

bool CDropTarget::DragEnter(const std::string& data, POINT screenPt) {
  if (data.size() != sizeof(TabDragRecord) || !m_strip) return false;
  TabDragRecord record;
  // Copying the bytes out avoids reading the record through a string buffer that need not be
  // aligned for it.
  std::memcpy(&record, data.data(), sizeof record);
  // The side is decided in the strip's own coordinates: a strip need not start at the
  // screen's left edge.
  const RECT rc = StripScreenRect(m_strip);
  const int width = m_width > 0 ? m_width : rc.right - rc.left;
  // For a strip starting at 100 with width 400, x 299 inserts before and x 300 after. A strip
  // without width counts as after.
  const bool insertAfter = width <= 0 || screenPt.x - rc.left >= width / 2;
  m_strip->TakeTab(record.tab, static_cast<int>(record.index), insertAfter);
  return true;
}

void SDropImage::SetDragContent(SPrintWindow* source) {
  m_picture.reset();
  const kit::CRect r = GetWindowRect();
  if (r.IsRectEmpty()) return;
  kit::SHostWnd* host = GetHostWnd();
  m_picture = kit::SApplication::Get().GetRenderFactory()->CreateRenderTarget(r.Size(), host ? host->GetScale() : 100);
  if (!m_picture) return;
  // The grey stays visible wherever the source draws nothing, or when there is no source.
  m_picture->FillSolidRect(kit::CRect(0, 0, r.Width(), r.Height()), kDropGrey);
  if (source) source->DrawTo(m_picture.get(), kit::CRect(0, 0, r.Width(), r.Height()));
}

void SDropImage::OnPaint(kit::IRenderTarget* rt) {
  if (m_picture) rt->BitBlt(GetWindowRect(), *m_picture, kit::CPoint(0, 0), 255);
}

CDropWindow::CDropWindow() : kit::SHostWnd("LAYOUT:XML_MAINDROPS") {}

void CDropWindow::SetDragContent(SPrintWindow* source) {
  // The layout must be current first, because the picture is made at the element's present size
  // and an empty one gives no picture.
  UpdateLayout();
  if (auto* image = FindChildByName2<SDropImage>("dropwindow")) {
    image->SetDragContent(source);
    image->Invalidate();
  }
}

bool CDropWindow::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

TabDropResult StartTabDrag(const TabDragRecord& record) {
  CDropWindow window;
  // See-through and topmost from the start, not only from WM_INITDIALOG on: a display makes its
  // real window when the window is created and cannot make a managed window an overlay later.
  HWND h = window.Create(nullptr, WS_POPUP, WS_EX_TRANSPARENT | WS_EX_TOPMOST, 0, 0, 0, 0);
  if (!h) return TabDropResult::kNone;
  window.SetDragContent(record.picture);
  // The message is sent by hand so that ProcessWindowMessage runs its set-up for it.
  SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(h), 0);

  const kit::CRect tabRect = record.tab ? record.tab->GetTabRect() : kit::CRect();
  // The window takes the tab's size, at least 1x1 when there is no tab or its rectangle is empty.
  SetWindowPos(h, nullptr, 0, 0, std::max(1, tabRect.Width()), std::max(1, tabRect.Height()), SWP_NOZORDER | SWP_NOACTIVATE);
  // Rendered again because the window has just changed size.
  window.SetDragContent(record.picture);

  POINT pt{};
  GetCursorPos(&pt);
  SetWindowPos(h, nullptr, pt.x - static_cast<int>(record.grabX), pt.y - static_cast<int>(record.grabY), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);

  // Declared before the loop, so the filter outlives the loop that points to it.
  TabDrag drag(record, window);
  MessageLoop loop;
  loop.AddMessageFilter(&drag);
  // With the capture, mouse moves and the release reach this loop even when the cursor is over
  // other windows.
  HWND previousCapture = SetCapture(h);
  INT_PTR ended = loop.RunModal(h);
  if (GetCapture() == h) ReleaseCapture();
  (void)previousCapture;
  window.DestroyWindow();
  // A loop that ended in another way than through Step leaves the tab as it is and opens no
  // window.
  if (ended != 1) return TabDropResult::kNone;

  // The cursor is read again so that a new window opens at the place of the drop.
  GetCursorPos(&pt);
  if (!drag.linked()) {
    if (record.owner) record.owner->OpenInNewWindow(record.tab, static_cast<int>(record.index), pt);
    return TabDropResult::kNewWindow;
  }
  if (record.tab) {
    HWND prev = record.tab->GetPrevHost();
    // The former host is asked to close only if it still exists and the tab really changed
    // windows; a drop back into the same window leaves it open.
    if (prev && IsWindow(prev) && prev != record.tab->GetHost()) record.tab->ClosePrevHostIfEmpty();
  }
  return TabDropResult::kTakenByStrip;
}
