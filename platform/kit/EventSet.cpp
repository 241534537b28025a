/*
 * Keeps handlers in one list under rising tokens and calls those that match an event's id.
 */
#include "platform/kit/EventSet.h"

#include <algorithm>

#include "platform/kit/Events.h"

namespace kit {

int EventSet::Subscribe(int eventId, Handler handler) {
  m_entries.push_back({eventId, m_nextToken, std::move(handler)});
  return m_nextToken++;
}

void EventSet::Unsubscribe(int token) {
  std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void EventSet::Fire(EventArgs& evt) {
  // Copy: a handler may subscribe or unsubscribe while we iterate.
  std::vector<Handler> handlers;
  for (auto& e : m_entries)
    if (e.eventId == evt.id) handlers.push_back(e.handler);
  // A handler removed during this pass still runs in it; one added waits for the next Fire.
  for (auto& h : handlers)
    if (h(&evt)) ++evt.handled;
}

}  // namespace kit
