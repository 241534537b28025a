// Web pages of the broker, served over plain HTTP on the API port for the embedded web views.
#include <httplib.h>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

void AddPageRoutes(httplib::Server& server, BrokerState& state) {
  AddAccountPages(server, state);
}

}  // namespace broker
