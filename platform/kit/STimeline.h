#pragma once
// The kit's animation timeline: registered handlers get a frame call every 10 ms of the
// process clock while at least one is registered. UI thread only; a handler may unregister
// itself (or others) from its frame call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

class ITimelineHandler {
 public:
  virtual ~ITimelineHandler() = default;
  virtual void OnNextFrame() = 0;
};

class STimeline {
 public:
  static STimeline& Get();
  bool RegisterHandler(ITimelineHandler* handler);
  bool UnregisterHandler(ITimelineHandler* handler);
  size_t Count() const { return m_handlers.size(); }
  static constexpr unsigned kFrameMs = 10;

 private:
  void Tick();
  std::vector<ITimelineHandler*> m_handlers;
  uintptr_t m_timer = 0;
};

}  // namespace kit
