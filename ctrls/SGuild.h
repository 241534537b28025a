#pragma once
// "guild": the anchor of a new-user guide step. Placed over or beside the element a step explains,
// it owns the guide bubble (XGuildWnd) and keeps it 8 px beside its own rectangle (placement 0
// left, 1 above, 2 right, 3 below; the opposite side where the window it explains or the screen
// leaves no room). The host's code calls SetTarget with its own window, then ShowGuide.
//
// Update is the one place that decides, for every step, whether its bubble may show now and
// where; everything that may change the answer asks it again: a step shown, the anchor or its
// page shown, hidden, moved or sized, a modal dialog beginning, and through the bubble any
// window of the program shown, hidden, moved, sized, raised, activated, enabled or disabled, the
// desktop's work area changing, or the step's own test turning true at a beat of the pulse. A
// step shows only while all of these hold:
//   - the account has not done it (the step's own test; a step done leaves for good);
//   - the anchor is shown, with its page, and lies inside its window's client area (an anchor
//     scrolled out hides the bubble until the control is shown again or a new step is shown; one
//     left out of a row short of room, until the row gives it room again);
//   - its window is in front: on the screen (shown, not minimised: a bubble shown before its
//     window lay under it once the window came), enabled (no modal dialog over it), no other
//     window of the program active, and none of the program's windows over it where the bubble
//     or the anchor stands;
//   - no bubble shown before it is up (one at a time, the first shown first).
// A step held back by its window or by another bubble waits, and comes once they are gone.
// UI thread only.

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
  // closes the bubble); done tells whether the account has done the step by other means (an
  // order placed, a position held): asked at every decision, it takes the step away for good.
  void ShowGuide(const std::wstring& content, const std::wstring& nextCaption, int placement,
                 std::function<void()> next, std::function<bool()> done = {});
  void HideGuide();
  bool IsGuideVisible() const;
  // A step is meant to be on the screen (shown, or waiting for its turn or its window).
  bool IsStepOpen() const { return m_shown; }
  XGuildWnd* GetBubble() const { return m_bubble.get(); }

  // What the decision found: the step is over, held back until its anchor or page shows again,
  // held back until its window or the bubble before it lets it on, or it shows.
  enum class Verdict { kOver, kAway, kWait, kShow };
  struct Decision {
    Verdict verdict = Verdict::kOver;
    int side = -1;
    int x = 0, y = 0;  // the anchor point of the side, screen coordinates
  };
  Decision Decide() const;
  // Decides and applies; raise: a bubble not on the screen may come up (otherwise only one
  // already up is moved or taken down).
  void Update(bool raise);

  void OnHostCreated() override;
  void OnVisibilityChanged() override;
  void OnLanguageChanged() override;
  win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr) override;

 protected:
  void OnSize() override;
  void OnDestroy() override;

 private:
  static bool AnchorPoint(const kit::CRect& anchor, int placement, int* x, int* y);
  int FittingPlacement(const kit::CRect& anchor) const;
  // Whether the window the step explains is in front where the bubble (at `place`) and the anchor
  // stand.
  bool WindowInFront(const win::RECT& place, const kit::CRect& anchor) const;

  std::unique_ptr<XGuildWnd> m_bubble;
  win::HWND m_target = nullptr;
  int m_placement = -1;
  bool m_shown = false;
  bool m_hostHidden = false;  // the host window was hidden (another page in front)
  bool m_laidOutEmpty = true;  // as good as left out until first laid out
  std::function<void()> m_next;
  std::function<bool()> m_done;
};
