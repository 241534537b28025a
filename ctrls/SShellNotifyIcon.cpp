/*
 * Ties a tray icon to a message-only window that lives beside the layout element. Attributes fill
 * the icon list, tip and menu name; OnHostCreated then creates the window and AddIcon builds
 * m_data from them. m_data stays as the full description of the icon, reused to add it again and
 * to delete it. Messages arrive in NotifyProc, which asks the host first and then applies the
 * defaults. RemoveIcon ends the link, from OnDestroy or the destructor.
 */
#include "ctrls/SShellNotifyIcon.h"

#include <pugixml.hpp>

#include "base/AppMessages.h"
#include "net/CUATracker.h"
#include "platform/gfx/Image.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

using namespace win;

// On failure the pixel list is empty and width and height are left untouched, so the caller has to
// set them. A null bitmap fails the cast and returns false.
bool IconPixels(const kit::IBitmap* bmp, int size, int* width, int* height, std::vector<uint32_t>* pixels) {
  pixels->clear();
  auto* gb = dynamic_cast<const kit::GfxBitmap*>(bmp);
  if (!gb || gb->Surface().IsNull()) return false;
  // Declared outside the if because s may point to it until the pixels are copied.
  gfx::Surface scaled;
  const gfx::Surface* s = &gb->Surface();
  if (size > 0 && (s->Width() != size || s->Height() != size)) {
    scaled = gfx::ScaleSurface(*s, size, size);
    s = &scaled;
  }
  *width = s->Width();
  *height = s->Height();
  pixels->assign(s->Bits(), s->Bits() + size_t(s->Width()) * s->Height());
  return true;
}

namespace {

void SetIconPixels(NOTIFYICONDATA& data, const kit::IBitmap* bmp, int size) {
  if (!IconPixels(bmp, size, &data.iconWidth, &data.iconHeight, &data.iconPixels)) data.iconWidth = data.iconHeight = 0;
}

std::string IconId(const std::string& name) {
  return name.find(':') == std::string::npos ? "ICON:" + name : name;
}

}  // namespace

SShellNotifyIcon::SShellNotifyIcon() { m_msgTransparent = true; }

SShellNotifyIcon::~SShellNotifyIcon() { RemoveIcon(); }

kit::HRESULT SShellNotifyIcon::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "ico") {
    m_icons.clear();
    size_t start = 0;
    // Runs once more when start equals the size, and ends when start passes it. Empty names and
    // images that fail to load are skipped, so "deficoidx" counts loaded icons, not names in the
    // list.
    while (start <= value.size()) {
      size_t semi = value.find(';', start);
      if (semi == std::string::npos) semi = value.size();
      std::string name = kit::Trim(value.substr(start, semi - start));
      if (!name.empty())
        if (kit::BitmapPtr bmp = kit::SApplication::Get().LoadImage(IconId(name))) m_icons.push_back(bmp);
      start = semi + 1;
    }
    return kit::S_FALSE;
  }
  if (lname == "tip") {
    if (value.empty()) return kit::S_FALSE;
    m_tip = kit::WToUtf8(kit::SApplication::Get().Translate(kit::Utf8ToW(value)));
    if (!loading && m_notifyHwnd) {
      // Only the copy is narrowed to NIF_TIP. m_data keeps all its flags, which adding the icon
      // again depends on.
      NOTIFYICONDATA data = m_data;
      data.uFlags = NIF_TIP;
      data.szTip = m_tip;
      Shell_NotifyIcon(NIM_MODIFY, data);
      m_data.szTip = m_tip;
    }
    return kit::S_FALSE;
  }
  if (lname == "menu") {
    pugi::xml_document doc;
    std::string id = value.find(':') == std::string::npos ? "SMenu:" + value : value;
    if (!kit::SApplication::Get().LoadXmlResource(id, doc)) return kit::S_FALSE;
    std::string root = doc.document_element().name();
    // Kinds 0 and 1 can be opened; 2 makes ShowMenu return at once and leaves the old m_menuName
    // in place.
    m_menuKind = root == "menu" ? 0 : (root == "menuRoot" || root == "menuItem") ? 1 : 2;
    if (m_menuKind != 2) m_menuName = id;
    return kit::S_FALSE;
  }
  if (lname == "deficoidx" || lname == "startframe" || lname == "duration") {
    auto v = kit::ParseInt(value);
    if (!v) return kit::E_INVALIDARG;
    (lname == "deficoidx" ? m_iconIndex : lname == "startframe" ? m_startFrame : m_frameDuration) = *v;
    return kit::S_FALSE;
  }
  return kit::SWindow::OnAttribute(lname, value, loading);
}

void SShellNotifyIcon::OnHostCreated() {
  if (m_notifyHwnd) return;
  // Registered before the window exists, so that NotifyProc has the number to compare with from
  // the first message.
  m_taskbarCreated = RegisterWindowMessage("TaskbarCreated");
  m_notifyHwnd = CreateWindowEx(0, "CShellNotifyHwnd2", "xshell_nofity_msg_windows", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                [this](HWND h, UINT m, WPARAM w, LPARAM l) { return NotifyProc(h, m, w, l); });
  if (m_notifyHwnd) AddIcon();
}

void SShellNotifyIcon::AddIcon() {
  // An index outside the list falls back to the first icon, and the corrected value is kept.
  if (m_iconIndex < 0 || m_iconIndex >= static_cast<int>(m_icons.size())) m_iconIndex = 0;
  m_data = NOTIFYICONDATA();
  m_data.hWnd = m_notifyHwnd;
  m_data.uID = kTrayIconId;
  m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_data.uCallbackMessage = WM_TRAY_ICON_NOTIFY;
  if (!m_icons.empty()) SetIconPixels(m_data, m_icons[static_cast<size_t>(m_iconIndex)].get(), 0);
  else if (kit::BitmapPtr logo = kit::SApplication::Get().LoadImage("ICON:ICON_LOGO")) SetIconPixels(m_data, logo.get(), 16);
  m_data.szTip = m_tip;
  Shell_NotifyIcon(NIM_ADD, m_data);
}

// Clearing m_notifyHwnd makes a second call do nothing, as when the destructor follows OnDestroy.
void SShellNotifyIcon::RemoveIcon() {
  if (!m_notifyHwnd) return;
  Shell_NotifyIcon(NIM_DELETE, m_data);
  m_icons.clear();
  HWND h = m_notifyHwnd;
  m_notifyHwnd = nullptr;
  // The message window must not call back into an element that is going away.
  SetWindowProc(h, [](HWND hw, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(hw, m, w, l); });
  // Posted, so the window closes later, through the default procedure set above, without needing
  // this element.
  PostMessage(h, WM_CLOSE, 0, 0);
}

void SShellNotifyIcon::OnDestroy() {
  RemoveIcon();
  kit::SWindow::OnDestroy();
}

void SShellNotifyIcon::ShowMenu() {
  if (m_menuKind == 2 || !m_notifyHwnd) return;
  kit::SMenu menu;
  if (!menu.LoadMenu(m_menuName)) return;
  POINT pt{};
  GetCursorPos(&pt);
  // Windows closes a tray menu on a click elsewhere only if its owner window is in the foreground.
  SetForegroundWindow(m_notifyHwnd);
  // A result of 0 means no command to send. Any other id comes back through NotifyProc, which
  // offers it to the host.
  if (int id = menu.TrackPopupMenu(kit::TPM_RIGHTBUTTON, pt.x, pt.y, m_notifyHwnd, 100))
    PostMessage(m_notifyHwnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

LRESULT SShellNotifyIcon::NotifyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The second test keeps message 0 from matching when the registered number is 0.
  if (msg == m_taskbarCreated && m_taskbarCreated) {
    Shell_NotifyIcon(NIM_ADD, m_data);
    return 0;
  }
  kit::SHostWnd* host = GetHostWnd();
  if (msg == WM_TRAY_ICON_NOTIFY || msg == WM_COMMAND) {
    if (host && host->GetHwnd()) {
      LRESULT result = 0;
      if (host->ProcessWindowMessage(host->GetHwnd(), msg, wp, lp, result)) return result;
    }
    if (msg == WM_TRAY_ICON_NOTIFY) {
      if (static_cast<UINT>(lp) == WM_LBUTTONDOWN) {
        CUATracker::GetInstance().Track("5_14_1", "");
        if (host && host->GetHwnd()) {
          HWND h = host->GetHwnd();
          if (IsIconic(h) || !IsWindowVisible(h)) PostMessage(h, WM_TRAY_RESTORE, 0, 0);
          else win::ShowWindow(h, SW_HIDE);
        }
      } else if (static_cast<UINT>(lp) == WM_RBUTTONDOWN) {
        ShowMenu();
      }
    }
    // A WM_COMMAND the host did not handle ends here and does not reach DefWindowProc.
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}
