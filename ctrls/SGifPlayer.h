#pragma once
// "gifplayer": plays an animated skin ("skin", a skin of the "skinani" family) in a layout. Each
// frame shows for its delay (hundredths of a second; 0 plays as 90 ms) on the kit's animation
// timeline; with "loop" 0 the player stops on the last frame and raises EVT_GIFPLAY_OVER. It
// plays only while visible; showing it again goes on from the frame it showed. UI thread only.

#include <memory>
#include <string>

#include "platform/kit/STimeline.h"
#include "platform/kit/SWindow.h"

class SSkinAni;

inline constexpr int EVT_GIFPLAY_OVER = 10000600;  // "on_gifplay_over"

class SGifPlayer : public kit::SWindow, public kit::ITimelineHandler {
 public:
  static constexpr const char* kClassName = "gifplayer";
  const char* GetObjectClass() const override { return kClassName; }
  ~SGifPlayer() override;

  void OnPaint(kit::IRenderTarget* rt) override;
  kit::CSize GetDesiredSize(int maxWidth, int maxHeight) override;
  void OnNextFrame() override;
  void OnVisibilityChanged() override;
  void OnHostCreated() override;

  int GetCurrentFrame() const { return m_frame; }
  bool IsPlaying() const { return m_playing; }

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnDestroy() override;

 private:
  void Play(bool on);
  int FrameDelayMs() const;

  std::shared_ptr<SSkinAni> m_ani;
  int m_frame = 0;
  int m_remaining = 0;
  int m_scale = 100;
  bool m_enableScale = true, m_tileAttr = true, m_loop = true;
  bool m_playing = false;
};
