// The chart windows' paths: the product information dialog's company profile and product rows.
// (The compare window's latest day bar is the quote routes' "/api/quotation/kchat/latest".)
#include <cmath>
#include <cstdio>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {

std::string Digits(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

void AddChartWndRoutes(RouteTable& t) {
  t.SignedIn("/api/product/des/info", [](BrokerState& s, const Json::Value& req) {
    const Instrument* in = s.market.Find(TextOf(req, "code"));
    if (!in) return Fail("30001", "Unknown instrument");
    Json::Value profile;
    profile["companyName"] = in->webName;
    profile["exchagenName"] = in->exchangeName;
    profile["belonged"] = in->excode;
    profile["listedDate"] = "01/03/2009";
    profile["companyCreateDate"] = "15/06/2004";
    profile["description"] = in->webName + " (" + in->name + ") is traded as a contract for difference on " +
                             in->exchangeName + ", quoted with " + std::to_string(in->digits) + " decimals.";
    Json::Value data;
    data["stockDesObj"] = profile;
    return Ok(data);
  });
  t.SignedIn("/api/product/des/stockpk", [](BrokerState& s, const Json::Value& req) {
    const Instrument* in = s.market.Find(TextOf(req, "code"));
    if (!in) return Fail("30001", "Unknown instrument");
    const Quote& q = *s.market.GetQuote(in->code);
    const std::pair<std::string, std::string> rows[] = {
        {"Symbol", in->name},
        {"Contract size", Digits(in->contractSize, 0)},
        {"Digits", std::to_string(in->digits)},
        {"Spread", Market::Format(q.ask - q.bid, in->digits)},
        {"Margin rate", Digits(in->marginRate * 100, 2) + "%"},
        {"Previous close", Market::Format(q.lastClose, in->digits)},
    };
    Json::Value list(Json::arrayValue);
    for (const auto& [label, value] : rows) {
      Json::Value row;
      row["lable"] = label;
      row["value"] = value;
      list.append(row);
    }
    return Ok(list);
  });
}

}  // namespace broker
