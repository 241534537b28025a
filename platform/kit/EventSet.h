#pragma once
// Subscribers of one element's events, by event id. A handler returns true when it handled the
// event; subscribing from inside a handler is allowed.

#include <functional>
#include <vector>

namespace kit {

struct EventArgs;

class EventSet {
 public:
  using Handler = std::function<bool(EventArgs*)>;
  // Returns a token for Unsubscribe.
  int Subscribe(int eventId, Handler handler);
  void Unsubscribe(int token);
  // Calls every handler of the event id in subscription order; adds to evt.handled.
  void Fire(EventArgs& evt);

 private:
  struct Entry {
    int eventId;
    int token;
    Handler handler;
  };
  std::vector<Entry> m_entries;
  int m_nextToken = 1;
};

}  // namespace kit
