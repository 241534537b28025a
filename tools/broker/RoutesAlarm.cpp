// The price alerts' paths: the products that take alerts with their pip choices, the account's
// alert list, add, update and the batch delete; and the alerts the market fires.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"
#include "tools/broker/Texts.h"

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
  m["updateTime"] = static_cast<Json::Int64>(a.updateTime ? a.updateTime : a.createTime);
  return m;
}

constexpr int kAlertLimit = 10;
constexpr std::int64_t kOneDayMs = 86400000;

// An alert whose time has run out leaves the list without firing.
void DropExpired(BrokerState& s) {
  const std::int64_t now = s.market.NowMs();
  std::erase_if(s.alerts, [now](const BrokerState::Alert& a) { return a.expirationTime > 0 && a.expirationTime <= now; });
}

bool TakesAlerts(const std::string& code) { return code != "XNGUSD"; }

// The request's alert fields into a; an error text for what cannot be an alert.
std::string ReadAlert(const BrokerState& s, const Json::Value& req, BrokerState::Alert& a) {
  const Instrument* in = s.market.Find(TextOf(req, "code"));
  if (!in || !TakesAlerts(in->code)) return Tr(Lang::En, "alert_no_alerts");
  const std::string price = TextOf(req, "customizedProfit");
  if (PointsOf(price, in->digits) <= 0) return Tr(Lang::En, "alert_price");
  const int buyType = static_cast<int>(IntOf(req, "buyType"));
  const int cycleType = static_cast<int>(IntOf(req, "cycleType"));
  if ((buyType != 1 && buyType != 2) || (cycleType != 1 && cycleType != 2)) return Tr(Lang::En, "alert_kind");
  a.code = in->code;
  a.price = price;
  a.floatPips = TextOf(req, "floatPoint");
  a.buyType = buyType;
  a.cycleType = cycleType;
  a.lastPoints = -1;
  return {};
}

}  // namespace

void AddAlarmRoutes(RouteTable& t) {
  // Natural gas takes no alerts, so the client's alert button has a product to be disabled for.
  t.SignedIn("/api/quotation/reminder/product/setting/list", [](BrokerState& s, const Json::Value& req) {
    Json::Value list(Json::arrayValue);
    for (const Instrument& in : s.market.Instruments()) {
      Json::Value r;
      r["code"] = in.code;
      r["excode"] = in.excode;
      r["name"] = in.name;
      r["exname"] = Localize(LangOfCall(req), in.exchangeName);
      r["limitSize"] = 10;
      r["status"] = 1;
      r["pointListStr"] = in.code == "XNGUSD" ? "" : "5,10,20,50";
      list.append(r);
    }
    return Ok(list);
  });
  t.SignedIn("/api/quotation/reminder/list", [](BrokerState& s, const Json::Value&) {
    DropExpired(s);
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
  t.SignedIn("/api/quotation/reminder/add", [](BrokerState& s, const Json::Value& req) {
    BrokerState::Alert a;
    if (std::string error = ReadAlert(s, req, a); !error.empty()) return Fail("40001", error);
    const auto count = std::count_if(s.alerts.begin(), s.alerts.end(), [&](const auto& e) { return e.code == a.code; });
    if (count >= kAlertLimit) return Refused("40002", "alert_full");
    a.pid = s.nextAlertPid++;
    a.createTime = a.updateTime = s.market.NowMs();
    a.expirationTime = a.createTime + (a.cycleType == 1 ? kOneDayMs : 7 * kOneDayMs);
    s.alerts.push_back(a);
    return Ok(AlertModel(s, a));
  });
  t.SignedIn("/api/quotation/reminder/update", [](BrokerState& s, const Json::Value& req) {
    const int pid = static_cast<int>(IntOf(req, "pid"));
    auto it = std::find_if(s.alerts.begin(), s.alerts.end(), [&](const auto& e) { return e.pid == pid; });
    if (it == s.alerts.end()) return Refused("40401", "alert_unknown");
    BrokerState::Alert a = *it;
    if (std::string error = ReadAlert(s, req, a); !error.empty()) return Fail("40001", error);
    a.updateTime = s.market.NowMs();
    a.expirationTime = a.updateTime + (a.cycleType == 1 ? kOneDayMs : 7 * kOneDayMs);
    *it = a;
    return Ok(AlertModel(s, a));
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
    if (removed == 0) return Refused("40401", "alert_unknown");
    return Ok();
  });
}

std::vector<Json::Value> FireAlerts(BrokerState& s) {
  DropExpired(s);
  std::vector<Json::Value> notices;
  auto& alerts = s.alerts;
  for (auto it = alerts.begin(); it != alerts.end();) {
    const Instrument* in = s.market.Find(it->code);
    const Quote* q = s.market.GetQuote(it->code);
    if (!in || !q) {
      ++it;
      continue;
    }
    const std::int64_t now = it->buyType == 2 ? q->ask : q->bid;
    const std::int64_t target = PointsOf(it->price, in->digits);
    const std::int64_t band = std::llabs(std::atoll(it->floatPips.c_str()));
    const std::int64_t last = it->lastPoints < 0 ? now : it->lastPoints;
    it->lastPoints = now;
    // Within the float, or passed between two ticks.
    const bool reached = std::llabs(now - target) <= band || (last < target) != (now < target);
    if (!reached) {
      ++it;
      continue;
    }
    Json::Value notice;
    notice["type"] = "notice";
    notice["sendType"] = 3;
    // Nobody asked for it: it speaks the language of the account's latest call.
    const Lang lang = LangOf(s.language);
    notice["title"] = Tr(lang, "alert_title", {in->name});
    notice["body"] = Tr(lang, it->buyType == 2 ? "alert_reached_ask" : "alert_reached_bid",
                        {in->name, Market::Format(now, in->digits), it->price});
    notice["pcDlgType"] = 0;
    notice["url"] = "";
    Json::Value data;
    data["pid"] = it->pid;
    data["productCode"] = it->code;
    notice["data"] = data;
    notices.push_back(notice);
    // The message centre files it under the market notices too, where the trader reads it again.
    Json::Value filed;
    filed["content"] = Tr(Lang::En, it->buyType == 2 ? "alert_reached_ask" : "alert_reached_bid",
                          {in->name, Market::Format(now, in->digits), it->price});
    filed["createTime"] = static_cast<Json::Int64>(s.market.NowMs());
    s.AddMail("quo", filed);
    ++s.alertsFired;
    it = alerts.erase(it);
  }
  return notices;
}

}  // namespace broker
