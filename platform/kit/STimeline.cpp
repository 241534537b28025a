/*
 * Drives animations from one shared timer per thread, started by the first handler to register and
 * stopped when the last one leaves. Handlers are held as plain pointers, so each must unregister
 * before it is destroyed.
 */
#include "platform/kit/STimeline.h"

#include <algorithm>
#include <cstdint>

#include "platform/win/Message.h"

namespace kit {

STimeline& STimeline::Get() {
  static thread_local STimeline timeline;
  return timeline;
}

bool STimeline::RegisterHandler(ITimelineHandler* handler) {
  if (!handler || std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end()) return false;
  m_handlers.push_back(handler);
  if (!m_timer)
    m_timer = win::SetTimer(nullptr, 0, kFrameMs, [this](win::HWND, win::UINT, win::UINT_PTR, win::DWORD) { Tick(); });
  return true;
}

bool STimeline::UnregisterHandler(ITimelineHandler* handler) {
  auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
  if (it == m_handlers.end()) return false;
  m_handlers.erase(it);
  if (m_handlers.empty() && m_timer) {
    win::KillTimer(nullptr, m_timer);
    m_timer = 0;
  }
  return true;
}

void STimeline::Tick() {
  // Copy: handlers come and go from inside their frame calls.
  std::vector<ITimelineHandler*> now = m_handlers;
  // The live list is checked again before each call: a handler removed earlier in this tick is
  // skipped, and one added during it waits for the next.
  for (ITimelineHandler* h : now)
    if (std::find(m_handlers.begin(), m_handlers.end(), h) != m_handlers.end()) h->OnNextFrame();
}

}  // namespace kit
