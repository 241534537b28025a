// Quick trade's paths: the demo account's top-up choices and the top-up itself.
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {
constexpr int kDemoMaximum = 1000;  // the largest demo balance after a top-up
constexpr int kDemoMinimum = 500;
}  // namespace

void AddQuickTradeRoutes(RouteTable& t) {
  t.SignedIn("/api/option/sim/balance/list", [](BrokerState&, const Json::Value&) {
    Json::Value data;
    for (int amount : {100, 150, 200}) data["amountList"].append(amount);
    data["maxAmount"] = kDemoMaximum;
    data["minAmount"] = kDemoMinimum;
    return Ok(data);
  });
  t.SignedIn("/api/option/add/sim/balance", [](BrokerState& s, const Json::Value& req) {
    const std::int64_t amount = IntOf(req, "amount", -1);
    if (amount <= 0) return Fail("30061", "Enter an amount to add");
    if (s.demoBalance + static_cast<double>(amount) > kDemoMaximum)
      return Fail("30062", "The demo balance may not exceed " + std::to_string(kDemoMaximum));
    s.demoBalance += static_cast<double>(amount);
    ++s.demoTopUps;
    return Ok();
  });
}

}  // namespace broker
