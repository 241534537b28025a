#pragma once
// Drives kit windows the way a user does, for tests: open a window from a layout, find elements,
// click, type, press keys, scroll, select, pump messages until idle, move the clock, and save a
// window as PNG. Input goes through the platform's input injection, so it reaches the window
// through its message queue, its modal loop and that loop's filters.
//
// Inside a modal loop the driver only posts: the loop itself dispatches. RunLater queues work
// that runs from the message loop (a test's script for a modal dialog).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/kit/SHostWnd.h"

namespace kit {

class TestDriver {
 public:
  // Manual clock on; the kit's default resources from themeFolder (may be empty).
  explicit TestDriver(const std::string& themeFolder = {});
  ~TestDriver();

  // Creates host's window as a visible pop-up, sends it WM_INITDIALOG and pumps.
  win::HWND Open(SHostWnd& host, win::HWND owner = nullptr);
  SWindow* Find(SHostWnd& host, std::string_view name) const;

  void MoveTo(SWindow* wnd);
  void Click(SWindow* wnd);
  void ClickAt(SHostWnd& host, CPoint clientPt);
  void DoubleClick(SWindow* wnd);
  void RightClick(SWindow* wnd);
  void RightClickAt(SHostWnd& host, CPoint clientPt);
  void Wheel(SWindow* wnd, int delta);
  // Focuses wnd (a click) and types the text, one WM_CHAR per character.
  void Type(SWindow* wnd, std::wstring_view text);
  void TypeChars(SHostWnd& host, std::wstring_view text);
  void Key(SHostWnd& host, unsigned vk);
  // Selects an item of a list view, combo box or tab control as the user would (clicks).
  bool Select(SWindow* wnd, int index);
  // Scrolls a scrollable element (scroll view, list) to a vertical position.
  bool Scroll(SWindow* wnd, int pos);

  int PumpUntilIdle();
  void Advance(std::chrono::milliseconds ms);
  void RunLater(std::function<void()> fn);
  // Runs fn once the queue holds nothing else (queued input handled first); moves the driven
  // clock on by 10 ms.
  void RunWhenIdle(std::function<void()> fn);

  // Paints the whole window and writes it as PNG; false when it cannot be written.
  static bool SavePng(SHostWnd& host, const std::string& path);
  // As SavePng, with the visible native child windows of other hosts (panes a layout places)
  // painted in their places, as the screen shows the window.
  static bool SavePngWithChildren(SHostWnd& host, const std::string& path);

 private:
  static CPoint CenterInHost(SWindow* wnd);
  void Mouse(SHostWnd* host, win::UINT msg, CPoint clientPt, win::WPARAM keys, int wheel = 0);
  void AfterInput();
  win::HWND m_runner = nullptr;
};

}  // namespace kit
