/*
 * Gives popup windows their shared helpers: text conversion, tolerant JSON reads, messages to the
 * main window, child lookups by name, list rows, and placement. The helpers test for a missing
 * object, window or child and answer with a fallback, 0, false or nothing, so callers need few
 * checks. Row lists work through an adapter that AttachRows connects and SetCount refreshes.
 * Window registration goes through hooks in one shared Shell object.
 */
#include "ctrls/PopupUi.h"

#include <cstdio>

#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "net/CUATracker.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace popup_ui {

std::wstring W(std::string_view utf8) { return kit::Utf8ToW(utf8); }

// Goes through UTF-8, so the result does not depend on the width of wchar_t.
std::wstring W16(const std::u16string& text) { return kit::Utf8ToW(Utf16ToUtf8(text)); }

std::string Text(const Json::Value& obj, const char* key, const std::string& fallback) {
  if (!obj.isObject() || !obj.isMember(key)) return fallback;
  const Json::Value& v = obj[key];
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "true" : "false";
  // JsonCpp also counts a real with a whole value as an integer, so 5.0 gives "5" and does not
  // reach the %g branch.
  if (v.isInt64()) return std::to_string(v.asInt64());
  if (v.isUInt64()) return std::to_string(v.asUInt64());
  if (v.isDouble()) {
    char text[32];
    // %g keeps six significant digits: 1234567.5 becomes 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", v.asDouble());
    return text;
  }
  return fallback;
}

int64_t Int(const Json::Value& obj, const char* key) {
  if (!obj.isObject()) return 0;
  // obj is const, so a missing key yields a null value, which gives 0, and is not inserted.
  const Json::Value& v = obj[key];
  if (v.isInt64()) return v.asInt64();
  // The cast drops the fraction towards zero: -2.7 gives -2.
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  int64_t n = 0;
  if (v.isString()) StringToInt64(v.asString(), &n);
  return n;
}

// Hours wrap after a day, and negative times read as 00:00:00. 90061000 ms is 25 h 1 min 1 s and
// shows as 01:01:01.
std::wstring Clock(int64_t ms) {
  const int64_t seconds = ms > 0 ? ms / 1000 : 0;
  wchar_t text[16];
  std::swprintf(text, 16, L"%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

void Track(const char* code, const std::string& extra) { CUATracker::GetInstance().Track(code, extra.c_str()); }

bool HasMain() {
  win::HWND main = AppServices::GetMainHwnd();
  // A stored handle can outlive its window, so a nonzero value alone is not enough.
  return main && win::IsWindow(main);
}

bool PostToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::HWND main = AppServices::GetMainHwnd();
  // The message is only queued; true does not mean that it was handled.
  return main && win::IsWindow(main) && win::PostMessage(main, msg, wp, lp);
}

win::LRESULT SendToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::HWND main = AppServices::GetMainHwnd();
  // Waits for the handler's answer. 0 can be that answer or mean that there is no main window.
  return main && win::IsWindow(main) ? win::SendMessage(main, msg, wp, lp) : 0;
}

void SetText(kit::SWindow* root, std::string_view name, const std::wstring& text) {
  if (kit::SWindow* w = root ? root->FindChildByName(name) : nullptr) w->SetWindowText(text);
}

void Show(kit::SWindow* root, std::string_view name, bool shown) {
  if (kit::SWindow* w = root ? root->FindChildByName(name) : nullptr) w->SetVisible(shown, true);
}

void RowsAdapter::SetCount(int count) {
  // The count is stored before the notification, because the list may ask for it while being
  // notified.
  count_ = count;
  notifyDataSetChanged();
}

void RowsAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  // The panel is set up from the template first, so the fill callback can work on its contents.
  kit::InitPanel(item, xmlTemplate);
  if (fill_) fill_(position, item);
}

bool CreateOwnedPopup(kit::SHostWnd& host, win::HWND owner, win::DWORD style, win::DWORD exStyle) {
  const win::HWND h = host.Create(owner, style, exStyle);
  if (!h) return false;
  // Sent rather than posted, so the handler has run before the caller gets true.
  win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
  return true;
}

void ShowTopRight(win::HWND hwnd, int right, int top) {
  win::RECT rc{};
  win::GetWindowRect(hwnd, &rc);
  // The window keeps its size and is placed by its right edge: right 1000 and width 300 give x
  // 700. It moves before it is shown, so it does not appear at its old place.
  win::SetWindowPos(hwnd, nullptr, right - (rc.right - rc.left), top, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  win::ShowWindow(hwnd, win::SW_SHOW);
  win::SetFocus(hwnd);
}

void FitHeight(kit::SHostWnd& host) {
  const win::HWND h = host.GetHwnd();
  if (!h || !host.GetRoot()) return;
  win::RECT rc{};
  win::GetWindowRect(h, &rc);
  const int width = rc.right - rc.left;
  // The width is fixed and -1 leaves the height open, so the root reports the height it needs at
  // this width.
  const kit::CSize desired = host.GetRoot()->GetDesiredSize(width, -1);
  if (desired.cy > 0 && desired.cy != rc.bottom - rc.top)
    win::SetWindowPos(h, nullptr, 0, 0, width, desired.cy, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

std::shared_ptr<RowsAdapter> AttachRows(kit::SWindow* root, std::string_view listName, RowsAdapter::Fill fill) {
  auto* list = root ? dynamic_cast<kit::SListViewBase*>(root->FindChildByName(listName)) : nullptr;
  // The cast also gives null when the named child exists but is no list view.
  if (!list) return nullptr;
  auto adapter = std::make_shared<RowsAdapter>(std::move(fill));
  list->SetAdapter(adapter);
  // The caller needs the returned adapter to call SetCount when its rows change.
  return adapter;
}

Shell& GetShell() {
  static Shell shell;
  return shell;
}

void RegisterWindow(win::HWND hwnd) {
  // The hook is optional; until one is set in the Shell, the call does nothing.
  if (GetShell().registerWindow) GetShell().registerWindow(hwnd);
}

void UnregisterWindow(win::HWND hwnd) {
  if (GetShell().unregisterWindow) GetShell().unregisterWindow(hwnd);
}

}  // namespace popup_ui
