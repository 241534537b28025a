// Order-entry paths: the current price, market and pending orders, the wallet's vouchers that pay
// them, the trial vouchers and novice gift of the order panel, rebates and copy reasons.
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {

// Counts the order; true when its market is closed.
bool MarketClosed(BrokerState& s, const Spec* spec) {
  ++s.orderCalls;
  return spec && s.closedMarkets.count(spec->code) > 0;
}

// Takes the vouchers a market order is paid with; false (nothing taken) when one cannot pay it.
bool TakeVouchers(BrokerState& s, const std::string& ids, const std::string& code) {
  std::vector<std::string> list;
  for (size_t start = 0; start < ids.size();) {
    size_t end = ids.find(',', start);
    if (end == std::string::npos) end = ids.size();
    if (end > start) list.push_back(ids.substr(start, end - start));
    start = end + 1;
  }
  auto holds = [](const std::string& contracts, const std::string& c) {
    if (contracts.empty()) return true;
    return ("," + contracts + ",").find("," + c + ",") != std::string::npos;
  };
  std::vector<BrokerState::CreditVoucher*> take;
  bool general = false;
  for (const std::string& id : list) {
    if (id == "CV-GENERAL" && s.generalCredit != "0") {
      general = true;
      continue;
    }
    BrokerState::CreditVoucher* found = nullptr;
    for (auto& v : s.creditVouchers)
      if (v.id == id && !v.used && v.inUseTime != 0 && holds(v.contracts, code)) found = &v;
    if (!found) return false;
    take.push_back(found);
  }
  if (general) s.generalCredit = "0";
  for (auto* v : take) v->used = true;
  return true;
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
    const std::string vouchers = TextOf(req, "voucherIds");
    if (!vouchers.empty() && spec && !TakeVouchers(s, vouchers, spec->code))
      return Fail("30022", "This voucher cannot pay the order");
    TradeResult r = s.book.Open(TextOf(req, "productId"), static_cast<int>(IntOf(req, "type")),
                                static_cast<int>(IntOf(req, "orderNumber")), static_cast<int>(IntOf(req, "stopLoss")),
                                static_cast<int>(IntOf(req, "stopProfit")), IntOf(req, "copyId"),
                                IntOf(req, "copyIsSelf") != 0);
    if (!r.ok) return Fail(r.errorCode, r.errorInfo);
    s.lastRebate = TextOf(req, "rebate");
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
                                      static_cast<int>(IntOf(req, "stopProfit")), IntOf(req, "copyId"),
                                      static_cast<int>(IntOf(req, "offset")), IntOf(req, "copyIsSelf") != 0);
    if (!r.ok) return Fail(r.errorCode, r.errorInfo);
    Json::Value d;
    d["msg"] = "Pending order placed";
    d["desc"] = "Fills when the price reaches " + TextOf(req, "price");
    d["orderId"] = Json::Int64(r.id);
    return Ok(d);
  });
  t.SignedIn("/api/user/voucher/wallet", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    Json::Value normal;
    normal["amount"] = s.generalCredit;
    normal["voucherId"] = "CV-GENERAL";
    normal["recentExpireAmount"] = s.generalCredit;
    normal["recentExpire"] = Json::Int64(1893456000);
    d["normalCredit"] = normal;
    Json::Value limited(Json::arrayValue);
    for (const auto& v : s.creditVouchers) {
      if (v.used) continue;
      Json::Value e;
      e["voucherId"] = v.id;
      e["amount"] = v.amount;
      e["title"] = v.title;
      e["contracts"] = v.contracts;
      e["remark"] = "Pays the fee of one order";
      e["expireDate"] = Json::Int64(v.expireDate);
      e["beginDate"] = Json::Int64(v.expireDate - 86400 * 30);
      e["inUseTime"] = v.inUseTime;
      limited.append(e);
    }
    d["limitCredits"] = limited;
    return Ok(d);
  });
  t.SignedIn("/api/user/voucher/list/v2", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    Json::Value list(Json::arrayValue);
    for (const auto& [id, status] : s.trialVouchers) {
      Json::Value e;
      e["voucherId"] = id;
      e["amount"] = "100";
      e["remark"] = "Trial order on us";
      e["startTime"] = Json::Int64(1765400000);
      e["endTime"] = Json::Int64(1893456000);
      e["status"] = status;
      auto type = s.trialVoucherTypes.find(id);
      e["voucherType"] = type == s.trialVoucherTypes.end() ? 0 : type->second;
      e["isNewIcon"] = status == 1 ? 1 : 0;
      list.append(e);
    }
    d["voucherList"] = list;
    Json::Value balances(Json::arrayValue);
    if (s.noviceGift) {
      Json::Value gift;
      gift["type"] = 3;
      gift["title"] = "Welcome gift";
      gift["remark"] = "Deposit $100 and get $20 to trade with";
      gift["amount"] = "20";
      gift["rechargeAmount"] = 100;
      gift["currency"] = "USD";
      gift["currencySymbol"] = "$";
      gift["packageId"] = "PKG-1";
      gift["rechargeSource"] = "7";
      balances.append(gift);
    }
    d["balances"] = balances;
    if (!s.finishAyAmount.empty()) d["finishAyAmount"] = s.finishAyAmount;
    return Ok(d);
  });
  t.SignedIn("/api/user/voucher/popup", [](BrokerState&, const Json::Value&) {
    Json::Value d;
    d["content"] = "A trial order is paid by its voucher: you keep the profit, the voucher covers the loss.";
    d["code"] = "TRIAL-RULES-1";
    d["receive"] = false;
    return Ok(d);
  });
  t.SignedIn("/api/trade/product/select/rebate", [](BrokerState& s, const Json::Value& req) {
    Json::Value list(Json::arrayValue);
    auto found = s.rebates.find(TextOf(req, "code"));
    if (found == s.rebates.end()) return Ok(list);
    for (const auto& [price, rebate] : found->second) {
      Json::Value e;
      e["price"] = price;
      e["text"] = rebate.first;
      e["rebate"] = rebate.second;
      list.append(e);
    }
    return Ok(list);
  });
  t.SignedIn("/api/trade/copyorder/update/reason", [](BrokerState& s, const Json::Value& req) {
    const std::int64_t id = IntOf(req, "orderId");
    const std::string reason = TextOf(req, "reason");
    if (id == 0 || reason.empty()) return Fail("20002", "Reason missing");
    s.copyReasons[id] = reason;
    return Ok();
  });
}

}  // namespace broker
