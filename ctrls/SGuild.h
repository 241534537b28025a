#pragma once
// "guild": the anchor of a new-user guide step. Placed over or beside the element a step explains,
// it owns the guide bubble (XGuildWnd) and keeps it 8 px beside its own rectangle (placement 0
// left, 1 above, 2 right, 3 below; the opposite side where the screen's edge leaves no room)
// while the host moves, resizes, scrolls, hides or shows; an anchor scrolled out of the host's
// client area hides the bubble until the control is shown again or a new step is shown. The host's code calls SetTarget with its own window, then ShowGuide.
// WM_REPOSITION_POPUPS sent to the control repositions the bubble; WM_SHOWWINDOW (the host window
// shown or hidden, sent on by the kit) shows or hides it with its host. UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/controls/SStatic.h"

class XGuildWnd;

class SGuild : public kit::SStatic {
 public:
  static constexpr const char* kClassName = "guild";
  const char* GetObjectClass() const override { return kClassName; }
  SGuild();
  ~SGuild() override;

  void SetTarget(win::HWND target, int placement);
  // content and next caption may be language-table ids; next runs when the user goes on (or
  // closes the bubble).
  void ShowGuide(const std::wstring& content, const std::wstring& nextCaption, int placement,
                 std::function<void()> next);
  void HideGuide();
  bool IsGuideVisible() const;
  XGuildWnd* GetBubble() const { return m_bubble.get(); }

  void OnHostCreated() override;
  void OnVisibilityChanged() override;
  void OnLanguageChanged() override;
  win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr) override;

 protected:
  void OnSize() override;
  void OnDestroy() override;

 private:
  void Reposition();
  void RaiseBubble();
  void ShowAgain();
  void OnHostShown(bool shown);
  static bool AnchorPoint(const kit::CRect& anchor, int placement, int* x, int* y);
  int FittingPlacement(const kit::CRect& anchor) const;

  std::unique_ptr<XGuildWnd> m_bubble;
  win::HWND m_target = nullptr;
  int m_placement = -1;
  bool m_shown = false;
  bool m_hostHidden = false;  // the host window was hidden (another page in front)
  std::function<void()> m_next;
};
