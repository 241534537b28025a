#include "web/SWebViewBase.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/win/Ime.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"

namespace kit {

namespace {

// How long a page that waits for the engine leaves it to others.
constexpr win::UINT kEngineWaitMs = 1000;
// The element timer of a page under way.
constexpr unsigned kPageTimer = 0x5745;

struct EngineWaiter {
  std::shared_ptr<bool> alive;
  SWebViewBase* page;
};
// The pages of this thread waiting for the engine; one timer serves them all.
struct EngineWaiters {
  std::vector<EngineWaiter> pages;
  bool timing = false;
};
EngineWaiters& ThreadEngineWaiters() {
  thread_local EngineWaiters waiters;
  return waiters;
}

}  // namespace

SWebViewBase::SWebViewBase() { m_focusable = true; }

SWebViewBase::~SWebViewBase() { *m_alive = false; }

HRESULT SWebViewBase::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "url") {
    m_url = Utf8ToW(value);
    if (!loading && m_view) m_view->LoadUrl(value);
    return S_FALSE;
  }
  return SWindow::OnAttribute(lname, value, loading);
}

void SWebViewBase::EnsureView() {
  if (m_view || m_noEngine) return;
  SHostWnd* host = GetHostWnd();
  // Made when first shown: a page that is never shown costs no engine.
  if (!host || !host->GetHwnd() || !IsVisible(true)) return;
  std::shared_ptr<web::WebEngine> engine = web::GetWebEngine();
  if (m_waitsForEngine && !engine->Loaded()) {
    WaitForEngine();
    return;
  }
  m_view = engine->CreateView(this);
  if (!m_view) {
    m_noEngine = true;
    Invalidate();
    return;
  }
  if (!m_userAgent.empty()) m_view->SetUserAgent(m_userAgent);
  if (m_contextMenu) m_view->SetContextMenuEnabled(true);
  OnViewCreated();
  SyncPlacement();
  if (!m_url.empty()) m_view->LoadUrl(WToUtf8(m_url));
}

void SWebViewBase::WaitForEngine() {
  if (m_waitingForEngine) return;
  m_waitingForEngine = true;
  EngineWaiters& waiters = ThreadEngineWaiters();
  waiters.pages.push_back({m_alive, this});
  if (waiters.timing) return;
  waiters.timing = true;
  win::SetTimer(nullptr, 0, kEngineWaitMs, [](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    win::KillTimer(nullptr, id);
    EngineWaiters& due = ThreadEngineWaiters();
    due.timing = false;
    std::vector<EngineWaiter> pages;
    pages.swap(due.pages);
    std::erase_if(pages, [](const EngineWaiter& w) { return !*w.alive; });
    if (pages.empty()) return;
    web::GetWebEngine()->Load();
    for (const EngineWaiter& w : pages) {
      w.page->m_waitingForEngine = false;
      w.page->EnsureView();
    }
  });
}

void SWebViewBase::SyncPlacement() {
  if (!m_view) return;
  SHostWnd* host = GetHostWnd();
  m_view->SetHost(host ? host->GetHwnd() : nullptr);
  m_view->SetBounds(win::RECT{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom});
  m_view->SetVisible(!FollowsVisibility() || IsVisible(true));
}

void SWebViewBase::OnHostCreated() {
  SWindow::OnHostCreated();
  EnsureView();
}

void SWebViewBase::OnSize() {
  SWindow::OnSize();
  EnsureView();
  SyncPlacement();
  PlaceCandidateWindow();  // the caret moved with the page
}

void SWebViewBase::OnVisibilityChanged() {
  SWindow::OnVisibilityChanged();
  EnsureView();
  SyncPlacement();
}

void SWebViewBase::OnDestroy() {
  EndPageWait();
  m_view.reset();
  SWindow::OnDestroy();
}

void SWebViewBase::OnPaint(IRenderTarget* rt) {
  // The page is this element's content: whatever the layout puts over it paints after it.
  web::PagePicture page;
  const bool drawn = m_view && m_view->GetPicture(&page);
  // Under the picture the background shows: past it (a size the page has not drawn yet) and
  // before the page's first frame.
  DrawBackground(rt, m_rect);
  if (drawn) {
    CRect area;  // only what the clip lets through is read from the page
    if (!area.IntersectRect(rt->GetClipBox(), m_rect).IsRectEmpty())
      rt->DrawPixels(area, page.bits, CSize(page.width, page.height), page.stride,
                     CPoint(area.left - m_rect.left, area.top - m_rect.top));
  }
  if (m_noEngine) {
    const COLORREF muted = SApplication::Get().GetNamedColor("text_muted").value_or(RGBA(120, 128, 140));
    rt->DrawText(SApplication::Get().Translate(L"web_engine_failed"), m_rect, DT_CENTER | DT_VCENTER | DT_WORDBREAK,
                 GetFont(), muted);
  }
  SyncPlacement();
}

void SWebViewBase::SetUserAgent(const std::string& userAgent) {
  m_userAgent = userAgent;
  if (m_view) m_view->SetUserAgent(userAgent);
}
void SWebViewBase::SetContextMenuEnabled(bool enabled) {
  m_contextMenu = enabled;
  if (m_view) m_view->SetContextMenuEnabled(enabled);
}

void SWebViewBase::Reload() {
  if (m_view) m_view->Reload();
}
void SWebViewBase::StopLoading() {
  if (m_view) m_view->StopLoading();
}
void SWebViewBase::GoBack() {
  if (m_view) m_view->GoBack();
}
void SWebViewBase::GoForward() {
  if (m_view) m_view->GoForward();
}

// ---- input, for engines that take it from the kit -------------------------------------------

bool SWebViewBase::Input() const { return m_view && (HiddenTakesInput() || IsVisible(true)); }

bool SWebViewBase::Mouse(win::UINT msg, CPoint pt, unsigned flags, bool press, bool release) {
  if (!Input()) return true;  // a hidden page takes nothing, and nothing else gets it either
  if (press) {
    SetFocus();
    SetCapture();
  } else if (release) {
    ReleaseCapture();
  }
  const unsigned kept = flags & (win::MK_CONTROL | win::MK_SHIFT | win::MK_LBUTTON | win::MK_MBUTTON | win::MK_RBUTTON);
  return m_view->FireMouse(msg, pt.x - m_rect.left, pt.y - m_rect.top, kept);
}

void SWebViewBase::OnLButtonDown(CPoint pt, unsigned flags) { Mouse(win::WM_LBUTTONDOWN, pt, flags, true, false); }
void SWebViewBase::OnLButtonUp(CPoint pt, unsigned flags) { Mouse(win::WM_LBUTTONUP, pt, flags, false, true); }
void SWebViewBase::OnLButtonDblClk(CPoint pt, unsigned flags) { Mouse(win::WM_LBUTTONDBLCLK, pt, flags, false, false); }
void SWebViewBase::OnRButtonDown(CPoint pt, unsigned flags) { Mouse(win::WM_RBUTTONDOWN, pt, flags, true, false); }
void SWebViewBase::OnRButtonUp(CPoint pt, unsigned flags) { Mouse(win::WM_RBUTTONUP, pt, flags, false, true); }
void SWebViewBase::OnMouseMove(CPoint pt, unsigned flags) {
  m_hovered = true;
  Mouse(win::WM_MOUSEMOVE, pt, flags, false, false);
}

void SWebViewBase::OnMouseLeave() {
  m_hovered = false;
  SWindow::OnMouseLeave();
  if (Input()) m_view->FireMouse(win::WM_MOUSELEAVE, 0, 0, 0);
}

bool SWebViewBase::OnMouseWheel(int delta, CPoint pt) {
  if (!Input()) return true;
  return m_view->FireWheel(pt.x - m_rect.left, pt.y - m_rect.top, delta, 0);
}

namespace {
// The key message's own bits (lParam: 24 extended, 30 down before) and the modifiers held now.
unsigned KeyFlags(unsigned lparam) {
  unsigned flags = 0;
  if (lparam & (1u << 24)) flags |= web::kKeyExtended;
  if (lparam & (1u << 30)) flags |= web::kKeyRepeat;
  if (win::GetKeyState(win::VK_SHIFT) < 0) flags |= web::kKeyShift;
  if (win::GetKeyState(win::VK_CONTROL) < 0) flags |= web::kKeyControl;
  if (win::GetKeyState(win::VK_MENU) < 0) flags |= web::kKeyAlt;
  return flags;
}
}  // namespace

bool SWebViewBase::OnKeyDown(unsigned vk, unsigned flags) {
  if (!Input()) return true;
  return m_view->FireKey(win::WM_KEYDOWN, vk, KeyFlags(flags));
}

bool SWebViewBase::OnChar(wchar_t ch) {
  if (!Input()) return true;
  return m_view->FireKey(win::WM_CHAR, static_cast<unsigned>(ch), KeyFlags(0));
}

std::string SWebViewBase::GetCursorName(CPoint pt) const {
  if (!m_view) return SWindow::GetCursorName(pt);
  return std::to_string(CursorForType(m_view->GetCursor()));
}

int SWebViewBase::CursorForType(int type) {
  switch (type) {
    case web::kCursorCross: return win::IDC_CROSS;
    case web::kCursorHand: return win::IDC_HAND;
    case web::kCursorIBeam: return win::IDC_IBEAM;
    case web::kCursorWait: return win::IDC_WAIT;
    case web::kCursorHelp: return win::IDC_HELP;
    // A column's edge moves sideways, a row's up and down.
    case web::kCursorEastResize: case web::kCursorWestResize: case web::kCursorEastWestResize:
    case web::kCursorColumnResize:
      return win::IDC_SIZEWE;
    case web::kCursorNorthResize: case web::kCursorSouthResize: case web::kCursorNorthSouthResize:
    case web::kCursorRowResize:
      return win::IDC_SIZENS;
    case web::kCursorNorthEastResize: case web::kCursorSouthWestResize: case web::kCursorNorthEastSouthWestResize:
      return win::IDC_SIZENESW;
    case web::kCursorNorthWestResize: case web::kCursorSouthEastResize: case web::kCursorNorthWestSouthEastResize:
      return win::IDC_SIZENWSE;
    case web::kCursorMove: return win::IDC_SIZEALL;
    default: return win::IDC_ARROW;
  }
}

void SWebViewBase::OnCursorChanged(int type) {
  // Only while the pointer is over the page: the kit sets it on the next move anyway.
  if (m_hovered) win::SetCursor(win::LoadCursor(CursorForType(type)));
}

CPoint SWebViewBase::CandidatePosition(const CRect& caret, CPoint origin) {
  return CPoint(caret.left + origin.x, caret.top + caret.Height() + origin.y);
}

void SWebViewBase::OnCaretMoved(const win::RECT& caret) {
  m_caret = CRect(caret.left, caret.top, caret.right, caret.bottom);
  m_hasCaret = true;
  PlaceCandidateWindow();
}

void SWebViewBase::PlaceCandidateWindow() {
  // The host window's input method serves whichever element has the keyboard.
  SHostWnd* host = GetHostWnd();
  if (!m_hasCaret || !IsFocused() || !host || !host->GetHwnd()) return;
  const win::HWND hwnd = host->GetHwnd();
  const CPoint at = CandidatePosition(m_caret, m_rect.TopLeft());
  win::CANDIDATEFORM form;
  form.dwIndex = 0;
  form.dwStyle = win::CFS_EXCLUDE;
  form.ptCurrentPos = win::POINT{at.x, at.y};
  form.rcArea = win::RECT{m_caret.left + m_rect.left, m_caret.top + m_rect.top, m_caret.right + m_rect.left, at.y};
  win::HIMC imc = win::ImmGetContext(hwnd);
  win::ImmSetCandidateWindow(imc, &form);
  win::ImmReleaseContext(hwnd, imc);
}

void SWebViewBase::OnPopupOpened() {
  // The pop-up has the pointer: the press held here would never see its release.
  ReleaseCapture();
}

void SWebViewBase::OnSetFocus() {
  SWindow::OnSetFocus();
  if (m_view) m_view->SetFocus(true);
  PlaceCandidateWindow();
}

void SWebViewBase::OnKillFocus() {
  if (m_view) m_view->SetFocus(false);
  SWindow::OnKillFocus();
}

namespace {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CssColor(const char* name, COLORREF fallback) {
  const COLORREF c = SApplication::Get().GetNamedColor(name).value_or(fallback);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

std::string Text(const char* id) { return HtmlEscape(WToUtf8(SApplication::Get().Translate(Utf8ToW(id)))); }

}  // namespace

void SWebViewBase::OnLoadStarted(const std::string&) {
  // A server that takes the connection and never answers would leave the page blank for good.
  KillTimer(kPageTimer);
  m_pageUnderWay = SetTimer(kPageTimer, kPageTimeoutMs);
}

void SWebViewBase::OnLoadCommitted() { EndPageWait(); }

void SWebViewBase::EndPageWait() {
  if (m_pageUnderWay) KillTimer(kPageTimer);
  m_pageUnderWay = false;
}

void SWebViewBase::OnTimer(unsigned id) {
  if (id != kPageTimer) return SWindow::OnTimer(id);
  EndPageWait();
  if (m_view) m_view->GiveUpLoading();
}

std::string SWebViewBase::OnLoadFailed(const std::string& url, web::LoadFailure why) {
  EndPageWait();
  // Only web addresses are tried again by the link: anything else would run as the page's.
  const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  // The notice grows the page rather than spill above it: a strip lower than the notice shows its
  // first line and scrolls to the rest.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;min-height:100vh;display:flex;"
         "flex-direction:column;align-items:center;justify-content:center;text-align:center;font:14px/1.6 sans-serif;background:" +
         CssColor("panel", RGBA(255, 255, 255)) + ";color:" + CssColor("text", RGBA(19, 23, 34)) +
         "}p{margin:4px}.hint{color:" + CssColor("text_muted", RGBA(120, 128, 140)) +
         "}a{margin-top:12px;color:" + CssColor("accent", RGBA(41, 98, 255)) + "}</style></head><body><p>" +
         Text("web_failed") + "</p><p class=\"hint\">" +
         Text(why == web::LoadFailure::kServerError ? "web_failed_server" : "web_failed_hint") + "</p>" +
         (web ? "<a href=\"" + HtmlEscape(url) + "\">" + Text("web_failed_retry") + "</a>" : std::string()) +
         "</body></html>";
}

}  // namespace kit
