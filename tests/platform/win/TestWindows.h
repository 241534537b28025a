// Shared helpers for the platform/win tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace wintest {

// A window whose procedure logs every message it sees (ids only) and can be given a
// handler that runs first; returning true from the handler skips DefWindowProc.
struct LogWindow {
  std::vector<win::UINT> log;
  std::function<bool(win::HWND, win::UINT, win::WPARAM, win::LPARAM, win::LRESULT*)> handler;
  win::HWND hwnd = nullptr;

  win::HWND Create(win::HWND parent = nullptr, win::DWORD style = win::WS_POPUP, win::DWORD exStyle = 0,
                   win::RECT r = {0, 0, 100, 50}, const std::string& title = "log") {
    hwnd = win::CreateWindowEx(exStyle, "LogWindow", title, style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent,
                               [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                 log.push_back(m);
                                 win::LRESULT result = 0;
                                 if (handler && handler(h, m, w, l, &result)) return result;
                                 return win::DefWindowProc(h, m, w, l);
                               });
    return hwnd;
  }
  ~LogWindow() {
    if (win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
  }
  size_t Count(win::UINT msg) const {
    size_t n = 0;
    for (auto m : log) n += m == msg;
    return n;
  }
};

}  // namespace wintest
