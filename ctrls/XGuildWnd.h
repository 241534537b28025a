#pragma once
// XGuildWnd: the new-user guide's pop-up bubble ("LAYOUT:XML_GUILD_WND": "lb_content",
// "next_step", "btn_close" and four arrows "arrow_left", "arrow_right", "arrow_top",
// "arrow_bottom"). Its owner creates it as a pop-up and sends WM_INITDIALOG; ShowAt fills it and
// picks the arrow; WM_GUIDE_MOVE (wParam x, lParam y, screen) places it beside the anchor point by
// its placement: 0 left of the point, 1 above, 2 right, 3 below (4 and 5: left or right with its
// top at the point). "next_step" and "btn_close" run the callback and hide the bubble. Timer 1088
// swings the shown arrow while the bubble is visible. UI thread only.

#include <functional>
#include <set>
#include <string>

#include "platform/kit/SHostWnd.h"

class XGuildWnd : public kit::SHostWnd {
 public:
  static constexpr win::UINT_PTR kArrowTimer = 1088;

  XGuildWnd();
  ~XGuildWnd() override;

  void ShowAt(int x, int y, int placement, const std::wstring& content, const std::wstring& unused,
              const std::wstring& nextCaption, std::function<void(int)> callback);
  // Bubbles shown and not closed; the shell hides them all at sign-out.
  static const std::set<XGuildWnd*>& OpenBubbles();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void MoveTo(int x, int y);
  void Finish(bool close);

  int m_placement = 3;
  int m_arrowStep = 0, m_arrowDir = 1;
  kit::SWindow* m_arrow = nullptr;
  kit::CRect m_arrowBase;
  std::function<void(int)> m_callback;
};
