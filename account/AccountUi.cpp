#include "account/AccountUi.h"

#include "base/AppServices.h"
#include "net/CUATracker.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace account_ui {

std::wstring Tr(std::wstring_view id) { return kit::SApplication::Get().Translate(id); }

std::wstring FormatText(std::wstring_view id, std::initializer_list<std::wstring> values) {
  std::wstring text = Tr(id);
  int index = 0;
  for (const std::wstring& value : values) {
    ++index;
    if (value.empty()) continue;
    std::wstring mark = index == 1 ? L"&value&" : L"&value" + std::to_wstring(index) + L"&";
    for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

void Track(const char* code, const std::string& ext) { CUATracker::GetInstance().Track(code, ext.c_str()); }

std::wstring EditTextW(const kit::SWindow* edit) { return edit ? edit->GetWindowText(true) : std::wstring(); }

std::string EditText(const kit::SWindow* edit) { return kit::WToUtf8(EditTextW(edit)); }

size_t CharCount(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

void PlaceLabel(kit::SWindow* label, const kit::CRect& hostRect) {
  if (!label) return;
  kit::CRect origin;
  if (kit::SWindow* parent = label->GetParent()) origin = parent->GetWindowRect();
  std::string pos = std::to_string(hostRect.left - origin.left) + "," + std::to_string(hostRect.top - origin.top) +
                    ",@" + std::to_string(std::max(0, hostRect.Width())) + ",@" +
                    std::to_string(std::max(0, hostRect.Height()));
  label->SetAttribute("pos", pos);
  label->SetVisible(true, true);
  label->RequestRelayout();
}

void PostToMain(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main)) win::PostMessage(main, msg, wParam, lParam);
}

}  // namespace account_ui
