// Test support: HTTP time-outs on the driven clock for the life of the object. No transfer
// times out until the test moves the clock past its time-out, however slow the machine is, so
// a test can count attempts or see a failure that is not a time-out.
#pragma once

#include "platform/http/Http.h"
#include "platform/win/Clock.h"

class DrivenTimeouts {
 public:
  DrivenTimeouts() {
    win::UseManualClock(true);
    http::UseProcessClockForTimeouts(true);
  }
  ~DrivenTimeouts() {
    http::UseProcessClockForTimeouts(false);
    win::UseManualClock(false);
  }
  DrivenTimeouts(const DrivenTimeouts&) = delete;
  DrivenTimeouts& operator=(const DrivenTimeouts&) = delete;
};
