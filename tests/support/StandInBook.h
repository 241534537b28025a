// Test support: the trader's book changed at the stand-in as the broker or another terminal of the
// trader's would change it, behind the program's back.
#pragma once

#include "tools/broker/Book.h"
#include "tools/broker/Broker.h"

namespace teststandin {

// Opens a position of one lot on the instrument; the program sees it at its next holdings reload.
inline void OpenPositionAtBroker(broker::Broker& broker, const char* code) {
  broker.WithState([&](broker::Market&, broker::Book& book) {
    for (const broker::Spec& s : book.Specs())
      if (s.code == code) {
        book.Open(s.id, 1, 1, 0, 0, 0);
        return;
      }
  });
}

}  // namespace teststandin
