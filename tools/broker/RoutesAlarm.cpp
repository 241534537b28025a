// The price alerts' paths: the products that take alerts with their pip choices, the account's
// alert list and the batch delete.
#include <algorithm>
#include <sstream>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {

Json::Value AlertModel(const BrokerState& s, const BrokerState::Alert& a) {
  Json::Value m;
  m["pid"] = a.pid;
  m["buyType"] = a.buyType;
  m["cycleType"] = a.cycleType;
  m["status"] = 1;
  m["productCode"] = a.code;
  const Instrument* in = s.market.Find(a.code);
  m["productName"] = in ? in->name : a.code;
  m["customizedProfit"] = a.price;
  m["floatUpProfit"] = a.floatPips;
  m["createTime"] = static_cast<Json::Int64>(a.createTime);
  m["expirationTime"] = static_cast<Json::Int64>(a.expirationTime);
  m["updateTime"] = static_cast<Json::Int64>(a.createTime);
  return m;
}

}  // namespace

void AddAlarmRoutes(RouteTable& t) {
  // Natural gas takes no alerts, so the client's alert button has a product to be disabled for.
  t.SignedIn("/api/quotation/reminder/product/setting/list", [](BrokerState& s, const Json::Value&) {
    Json::Value list(Json::arrayValue);
    for (const Instrument& in : s.market.Instruments()) {
      Json::Value r;
      r["code"] = in.code;
      r["excode"] = in.excode;
      r["name"] = in.name;
      r["exname"] = in.exchangeName;
      r["limitSize"] = 10;
      r["status"] = 1;
      r["pointListStr"] = in.code == "XNGUSD" ? "" : "5,10,20,50";
      list.append(r);
    }
    return Ok(list);
  });
  t.SignedIn("/api/quotation/reminder/list", [](BrokerState& s, const Json::Value&) {
    Json::Value list(Json::arrayValue);
    for (auto it = s.alerts.rbegin(); it != s.alerts.rend(); ++it) list.append(AlertModel(s, *it));
    Json::Value pager;
    pager["currentPage"] = 1;
    pager["totalPage"] = 1;
    pager["firstResult"] = 0;
    pager["totalResults"] = static_cast<int>(s.alerts.size());
    pager["results"] = static_cast<int>(s.alerts.size());
    Json::Value data;
    data["list"] = list;
    data["pagerManager"] = pager;
    return Ok(data);
  });
  t.SignedIn("/api/quotation/reminder/batch/delete", [](BrokerState& s, const Json::Value& req) {
    ++s.alertDeletes;
    const std::string code = TextOf(req, "productCode");
    auto& alerts = s.alerts;
    if (TextOf(req, "delAll") == "1") {
      alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                  [&](const BrokerState::Alert& a) { return code.empty() || a.code == code; }),
                   alerts.end());
      return Ok();
    }
    std::istringstream pids(TextOf(req, "pids"));
    std::string one;
    int removed = 0;
    while (std::getline(pids, one, ',')) {
      const auto before = alerts.size();
      alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                  [&](const BrokerState::Alert& a) { return std::to_string(a.pid) == one; }),
                   alerts.end());
      removed += static_cast<int>(before - alerts.size());
    }
    if (removed == 0) return Fail("40401", "No such alert");
    return Ok();
  });
}

}  // namespace broker
