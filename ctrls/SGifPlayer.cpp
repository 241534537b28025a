/*
 * Steps through the frames of an animated skin on the shared timeline. Visibility, the host
 * window's creation and a skin change lead to OnVisibilityChanged, which starts or stops the
 * ticks; each tick counts m_remaining down and moves m_frame on when it runs out. Painting just
 * draws m_frame.
 */
#include "ctrls/SGifPlayer.h"

#include "ctrls/SSkinAni.h"
#include "platform/kit/Events.h"
#include "platform/kit/ISwndContainer.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

using namespace kit;

// The timeline was handed this object's pointer, so it must be unregistered before the object
// goes.
SGifPlayer::~SGifPlayer() { Play(false); }

void SGifPlayer::Play(bool on) {
  // m_playing mirrors the registration, so repeated calls neither register nor unregister twice.
  if (on == m_playing) return;
  m_playing = on;
  if (on) STimeline::Get().RegisterHandler(this);
  else STimeline::Get().UnregisterHandler(this);
}

int SGifPlayer::FrameDelayMs() const {
  int delay = m_ani ? m_ani->GetFrameDelay(m_frame) : 0;
  return delay > 0 ? delay * 10 : 90;
}

kit::HRESULT SGifPlayer::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  auto flag = [&] {
    std::string l = ToLowerAscii(value);
    return l != "0" && l != "false";
  };
  if (lname == "skin") {
    SkinPtr skin = SApplication::Get().GetSkin(value);
    if (!skin) return E_FAIL;
    auto ani = std::dynamic_pointer_cast<SSkinAni>(skin);
    // A skin of another kind leaves the current animation in place.
    if (!ani) return S_FALSE;
    m_ani = ani;
    // While loading, the start is left to OnHostCreated; later, a new skin begins at frame 0 at
    // once.
    if (!loading) {
      m_frame = 0;
      m_remaining = FrameDelayMs();
      OnVisibilityChanged();
    }
    return S_OK;
  }
  if (lname == "scale") {
    auto v = ParseInt(value);
    if (!v) return E_INVALIDARG;
    m_scale = *v;
    return S_FALSE;
  }
  if (lname == "enablescale") m_enableScale = flag();
  else if (lname == "tile") m_tileAttr = flag();
  else if (lname == "loop") m_loop = flag();
  else return SWindow::OnAttribute(lname, value, loading);
  return S_FALSE;
}

void SGifPlayer::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_ani) m_ani->Draw(rt, GetClientRect(), m_frame);
}

CSize SGifPlayer::GetDesiredSize(int maxWidth, int maxHeight) {
  if (!m_ani) return SWindow::GetDesiredSize(maxWidth, maxHeight);
  return m_ani->GetSkinSize();
}

void SGifPlayer::OnHostCreated() { OnVisibilityChanged(); }

void SGifPlayer::OnVisibilityChanged() {
  if (!IsVisible(true) || !GetContainer() || !GetContainer()->GetHostHwnd()) {
    Play(false);
    return;
  }
  // A skin with fewer than two frames is not started. On resuming, m_frame is kept but its delay
  // starts afresh.
  if (m_ani && m_ani->FrameCount() >= 2) {
    Play(true);
    m_remaining = FrameDelayMs();
  }
}

void SGifPlayer::OnDestroy() {
  Play(false);
  SWindow::OnDestroy();
}

void SGifPlayer::OnNextFrame() {
  m_remaining -= static_cast<int>(STimeline::kFrameMs);
  // If a tick were 10 ms, a 90 ms frame would give way on the ninth. A tick advances one frame at
  // most, and any overshoot is dropped.
  if (m_remaining >= 1 || !m_ani) return;
  const int count = m_ani->FrameCount();
  ++m_frame;
  if (!m_loop && m_frame >= count) {
    // The picture keeps the last frame.
    m_frame = count - 1;
    // Stopped before the event, so a handler already sees IsPlaying as false.
    Play(false);
    EventArgs over(EVT_GIFPLAY_OVER, this);
    FireEvent(over);
    return;
  }
  // With five frames, 4 steps to 5 and wraps to 0; the count test avoids a division by zero.
  m_frame = count > 0 ? m_frame % count : 0;
  Invalidate();
  m_remaining = FrameDelayMs();
}
