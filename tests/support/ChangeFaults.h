// Test support: the two ways a change's reply is lost, made by the stand-in for one path.
//
// SlowChange: the stand-in carries the call out at once and holds its reply
// (Misbehaviour::delayAfterCall); while it lives the client's time-outs run on the driven clock,
// so once the test has seen the call carried out it moves the clock past the time-out
// (PastTimeOut) and the client gives up, as on a slow network path. The test's driver keeps the
// clock manual; this only moves it.
//
// LostCall: the path's calls never reach the stand-in's books; the connection closes without an
// answer (Misbehaviour::loseCallPath), so the client cannot tell that from a lost reply: it tells
// that it cannot tell yet, and what became of it once the clock is past the late calls
// (PastLateArrival).
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "net/RequestKinds.h"
#include "platform/http/Http.h"
#include "platform/win/Clock.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"

class SlowChange {
 public:
  // The time-out the program gives the API client.
  static constexpr int kClientTimeoutMs = 10000;

  SlowChange(broker::Broker& broker, std::string path) : broker_(broker) {
    broker::Misbehaviour slow;
    slow.replyDelayMs = 60000;  // real time: the reply comes long after the driven time-out
    slow.delayPath = std::move(path);
    slow.delayAfterCall = true;
    broker_.SetMisbehaviour(slow);
    http::UseProcessClockForTimeouts(true);
  }
  ~SlowChange() {
    http::UseProcessClockForTimeouts(false);
    broker_.SetMisbehaviour({});
  }
  SlowChange(const SlowChange&) = delete;
  SlowChange& operator=(const SlowChange&) = delete;

  static void PastTimeOut() { win::AdvanceTime(std::chrono::milliseconds(kClientTimeoutMs + 1)); }

 private:
  broker::Broker& broker_;
};

class LostCall {
 public:
  LostCall(broker::Broker& broker, std::string path) : broker_(broker) {
    broker::Misbehaviour lost;
    lost.loseCallPath = std::move(path);
    broker_.SetMisbehaviour(lost);
  }
  ~LostCall() { broker_.SetMisbehaviour({}); }
  LostCall(const LostCall&) = delete;
  LostCall& operator=(const LostCall&) = delete;

 private:
  broker::Broker& broker_;
};

// Moves the program's clock past the time a lost call could still land: the client then reads the
// change's list once more and tells what became of it.
inline void PastLateArrival() { win::AdvanceTime(std::chrono::milliseconds(request_kind::kLateArrivalMs + 1)); }

// Calls of the path that reached the stand-in: carried out, refused, or lost on their way there.
inline int CallsSent(broker::Broker& broker, const std::string& path) {
  int n = 0;
  broker.WithApiState([&](broker::BrokerState& s) { n = s.calls[path] + s.lostCalls[path]; });
  return n;
}
