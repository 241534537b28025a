#pragma once
// XGuildWnd: one bubble of the new-user guide ("LAYOUT:XML_GUILD_WND": "lb_content",
// "next_step", "btn_close" and the arrows "arrow_left", "arrow_right", "arrow_top",
// "arrow_bottom", each holding the pulsing dot "bg_point"). A guide anchor (SGuild) owns it:
// creates it as a pop-up, sends WM_INITDIALOG, fills it with ShowAt and shows it. The bubble
// stands on its side of the anchor point (0 left of it, 1 above, 2 right, 3 below, 4 and 5 left
// or right with its top at the point) and follows WM_GUIDE_MOVE (wParam x, lParam y, screen).
//
// "next_step" and "btn_close" hand the step value to the callback and hide the bubble; only
// "btn_close" takes it out of the set of open bubbles that HideAllGuides hides at sign-out.
// Timer 1088 (started by the anchor) pulses the dot while the bubble shows and hides it when its
// window goes behind another or an earlier bubble shows; timer 1089 watches for the end of what
// the bubble waits for: a modal dialog over its window (WaitForModals, called by the window a
// dialog disables, hides the bubbles standing over it), another window in front, another bubble. The bubble is in the shell's broadcast set while
// its window lives. UI thread only.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/kit/SHostWnd.h"

class XGuildWnd : public kit::SHostWnd {
 public:
  static constexpr win::UINT_PTR kArrowTimer = 1088;
  // While a modal dialog runs over the window the bubble explains, the bubble waits for it.
  static constexpr win::UINT_PTR kModalTimer = 1089;

  XGuildWnd();
  ~XGuildWnd() override;

  void ShowAt(int x, int y, int side, const std::wstring& content, const std::wstring& nextText,
              std::function<void(int)> callback);
  // Keeps the anchor point and puts the bubble on its side of it (no size, z-order or focus change),
  // pushed back into its standing area where that would leave it.
  void MoveTo(int x, int y);
  // Stands the bubble on another side of its anchor, the arrow with it (an anchor too near the
  // screen's edge for the side asked).
  void SetSide(int side);
  int GetSide() const { return m_side; }
  // Where a w x h bubble stands on that side of the point (x, y), before any push onto the screen.
  static win::RECT PlaceAt(int side, int x, int y, int w, int h);
  // Where the bubble may stand: over the window it explains (its first owner, the main window
  // for a floating panel's guide) and on the screen's work area.
  win::RECT StandingArea() const;

  // Whether the bubble must wait instead of showing: a modal dialog runs over the window it
  // explains (that window is disabled), another window of the program is in front of it (the
  // active window is neither that window nor the main window it belongs to), or another bubble
  // shows (one at a time, the first shown first). If so it waits, and once it may show (checked on
  // timer 1089) the function given to SetModalGone runs.
  bool WaitsForModal();
  // Whether it may show now (none of the reasons above holds).
  bool MayShow() const;
  // Called once shown: among bubbles shown together the first shown keeps the screen.
  void NoteShown();
  bool IsWaitingForModal() const { return m_waitingForModal; }
  // A step taken back by its anchor waits for nothing any more.
  void StopWaiting();
  void SetModalGone(std::function<void()> gone) { m_modalGone = std::move(gone); }
  // Hides every shown bubble whose window a modal dialog has just disabled; each waits for it.
  static void WaitForModals();

  // Hides every bubble shown and not closed whose window still exists; they stay in the set.
  static void HideAllGuides();
  static const std::set<win::HWND>& OpenBubbles();
  // How the shell's broadcast set takes the bubbles in and lets them go.
  using WindowHook = std::function<void(win::HWND)>;
  static void SetBroadcastHooks(WindowHook registerWindow, WindowHook unregisterWindow);

  // The dot's size step, 0 (22 px) to 6 (34 px).
  int DotStep() const { return m_dotStep; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  void PulseDot();
  void ShowArrow(int side);

  // Hidden while shown and made to wait (its window went behind another, or a bubble shown
  // before it shows again).
  void YieldIfBehind();

  int m_x = 0, m_y = 0;
  // When its step was first shown (0: not yet, or the step has ended): of two steps the earlier
  // shown keeps the screen, also after both went and came back with their page.
  uint64_t m_shownOrder = 0;
  int m_side = 3;
  int m_stepValue = 0;
  int m_dotStep = 0;
  bool m_dotGrowing = true;
  kit::SWindow* m_arrow = nullptr;
  bool m_registered = false;
  std::function<void(int)> m_callback;
  std::function<void()> m_modalGone;
  bool m_waitingForModal = false;
};
