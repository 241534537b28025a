// Order-entry paths: the current price, market orders and pending orders.
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {

// Counts the order; true when its market is closed.
bool MarketClosed(BrokerState& s, const Spec* spec) {
  ++s.orderCalls;
  return spec && s.closedMarkets.count(spec->code) > 0;
}

constexpr char kClosedCode[] = "30012";
constexpr char kClosedText[] = "The market is closed";

}  // namespace

void AddOrderRoutes(RouteTable& t) {
  t.Open("/api/trade/ask/price", [](BrokerState& s, const Json::Value& req) {
    std::string code = TextOf(req, "code");
    const Quote* q = s.market.GetQuote(code);
    if (!q) return Fail("30001", "Unknown instrument");
    const Instrument& in = *s.market.Find(code);
    Json::Value d;
    d["buy"] = Market::Format(q->ask, in.digits);
    d["sell"] = Market::Format(q->bid, in.digits);
    d["requestTime"] = Json::Int64(s.market.NowMs());
    d["status"] = 1;
    return Ok(d);
  });
  t.SignedIn("/api/trade/positions/create/V2", [](BrokerState& s, const Json::Value& req) {
    const Spec* spec = s.book.FindSpec(TextOf(req, "productId"));
    if (MarketClosed(s, spec)) return Fail(kClosedCode, kClosedText);
    TradeResult r = s.book.Open(TextOf(req, "productId"), static_cast<int>(IntOf(req, "type")),
                                static_cast<int>(IntOf(req, "orderNumber")), static_cast<int>(IntOf(req, "stopLoss")),
                                static_cast<int>(IntOf(req, "stopProfit")), IntOf(req, "copyId"));
    if (!r.ok) return Fail(r.errorCode, r.errorInfo);
    const Position& p = s.book.Positions().back();
    Json::Value d;
    d["msg"] = "Order placed";
    d["credit"] = "0";
    d["createPrice"] = Market::Format(r.pricePoints, s.market.Find(p.code)->digits);
    d["orderId"] = Json::Int64(r.id);
    return Ok(d);
  });
  t.SignedIn("/api/trade/positions/regvoucher/create", [](BrokerState& s, const Json::Value& req) {
    const Spec* spec = s.book.FindSpec(TextOf(req, "productId"));
    if (MarketClosed(s, spec)) return Fail(kClosedCode, kClosedText);
    const Json::Value& ids = req["voucherIds"];
    const std::string id = ids.isArray() && ids.size() == 1 && ids[0u].isString() ? ids[0u].asString() : std::string();
    auto voucher = s.trialVouchers.find(id);
    if (voucher == s.trialVouchers.end()) return Fail("30020", "Voucher not found");
    if (voucher->second != 1) return Fail("30021", "This voucher has been used");
    TradeResult r = s.book.Open(TextOf(req, "productId"), static_cast<int>(IntOf(req, "type")),
                                static_cast<int>(IntOf(req, "orderNumber")), static_cast<int>(IntOf(req, "stopLoss")),
                                static_cast<int>(IntOf(req, "stopProfit")), 0);
    if (!r.ok) return Fail(r.errorCode, r.errorInfo);
    voucher->second = 2;
    Json::Value d;
    d["msg"] = "Trial order placed";
    d["createPrice"] = Market::Format(r.pricePoints, s.market.Find(spec->code)->digits);
    d["orderId"] = Json::Int64(r.id);
    return Ok(d);
  });
  t.SignedIn("/api/trade/entrust/create", [](BrokerState& s, const Json::Value& req) {
    const Spec* spec = s.book.FindSpec(TextOf(req, "productId"));
    if (MarketClosed(s, spec)) return Fail(kClosedCode, kClosedText);
    if (!spec) return Fail("20001", "Unknown product");
    std::int64_t price = PointsOf(TextOf(req, "price"), s.market.Find(spec->code)->digits);
    TradeResult r = s.book.PlaceOrder(spec->id, static_cast<int>(IntOf(req, "type")),
                                      static_cast<int>(IntOf(req, "orderNumber")), price,
                                      static_cast<int>(IntOf(req, "stopLoss")),
                                      static_cast<int>(IntOf(req, "stopProfit")), IntOf(req, "copyId"));
    if (!r.ok) return Fail(r.errorCode, r.errorInfo);
    Json::Value d;
    d["msg"] = "Pending order placed";
    d["desc"] = "Fills when the price reaches " + TextOf(req, "price");
    d["orderId"] = Json::Int64(r.id);
    return Ok(d);
  });
}

}  // namespace broker
