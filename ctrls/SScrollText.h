#pragma once
// "scrolltext": a one-line ticker. A text that fits is shown centred and still; a wider one moves
// left one pixel per step on the kit's animation timeline, a step every "speed" / 10 + 1 frames
// (default speed 20: every third 10 ms frame). "rolltype" 0 loops seamlessly with a follow-up
// copy; 1 lets the text leave completely and enter again from the right. The text is measured
// when the control's size changes (not per frame, not when the text is set). It moves only while
// visible. UI thread only.

#include "platform/kit/STimeline.h"
#include "platform/kit/controls/SStatic.h"

class SScrollText : public kit::SStatic, public kit::ITimelineHandler {
 public:
  static constexpr const char* kClassName = "scrolltext";
  const char* GetObjectClass() const override { return kClassName; }
  ~SScrollText() override;

  void OnPaint(kit::IRenderTarget* rt) override;
  void OnNextFrame() override;
  void OnVisibilityChanged() override;

  int GetOffset() const { return m_offset; }
  int GetTextLength() const { return m_textLength; }
  bool IsScrolling() const { return m_registered; }

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override;
  void OnDestroy() override;

 private:
  void Measure();
  void Register(bool on);
  // Moves while visible (the countdown starts afresh), stands still while hidden.
  void FollowVisibility();

  int m_speed = 20;
  int m_offset = 0;
  int m_textLength = 0;
  int m_countdown = 0;
  int m_rollType = 0;
  bool m_registered = false;
};
