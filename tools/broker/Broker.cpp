#include "tools/broker/Broker.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"

namespace broker {

namespace {

std::int64_t RealNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Money(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  return buf;
}

// Reads a member that the client may send as a number or as a decimal text; `fallback` when
// absent, empty or unreadable.
std::int64_t IntOf(const Json::Value& obj, const char* key, std::int64_t fallback = 0) {
  if (!obj.isObject() || !obj.isMember(key)) return fallback;
  const Json::Value& v = obj[key];
  if (v.isIntegral()) return v.isUInt64() && !v.isInt64() ? static_cast<std::int64_t>(v.asUInt64()) : v.asInt64();
  if (v.isDouble()) return static_cast<std::int64_t>(v.asDouble());
  if (v.isString()) {
    const std::string s = v.asString();
    if (s.empty()) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0' ? n : fallback;
  }
  return fallback;
}

std::string TextOf(const Json::Value& obj, const char* key) {
  if (!obj.isObject() || !obj.isMember(key)) return {};
  const Json::Value& v = obj[key];
  if (v.isString()) return v.asString();
  if (v.isNumeric()) return JsonToString(v);
  return {};
}

// A price text in points of `digits`; -1 when it is not a plain decimal number.
std::int64_t PointsOf(const std::string& text, int digits) {
  if (text.empty()) return -1;
  std::int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool dot = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      if (!dot) {
        whole = whole * 10 + (c - '0');
      } else if (fracDigits < digits) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      }
    } else {
      return -1;
    }
    if (whole > 1000000000000LL) return -1;
  }
  while (fracDigits < digits) {
    frac *= 10;
    ++fracDigits;
  }
  std::int64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  return whole * scale + frac;
}

Json::Value Ok(const Json::Value& data = Json::Value()) {
  Json::Value r;
  r["success"] = true;
  r["errorCode"] = "0";
  r["errorInfo"] = "";
  r["data"] = data;
  return r;
}

Json::Value Fail(const std::string& code, const std::string& info) {
  Json::Value r;
  r["success"] = false;
  r["errorCode"] = code;
  r["errorInfo"] = info;
  r["data"] = Json::Value();
  return r;
}

}  // namespace

struct Broker::Api {
  Api(const BrokerOptions& o) : options(o), market(o.seed, o.startMs ? o.startMs : RealNowMs()), book(market, o.balance) {}

  const BrokerOptions& options;
  std::mutex mutex;  // guards everything below
  Market market;
  Book book;
  Misbehaviour misbehaviour;
  std::string tradeToken;
  int signIns = 0;
  std::set<std::string> favorites{"EURUSD", "XAUUSD", "BTCUSD"};
  std::map<std::string, std::string> userValues;
  RechargeState recharge;
  std::uint16_t quotePort = 0, pushPort = 0;

  httplib::Server http;
  std::thread httpThread;
  std::thread tickThread;
  std::mutex tickMutex;
  std::condition_variable tickWake;
  bool stopping = false;

  // --- replies -------------------------------------------------------------------------------

  Json::Value Channel(std::uint16_t port) const {
    Json::Value c;
    Json::Value server;
    server["ip"] = options.host;
    server["port"] = std::to_string(port);
    c["ipList"].append(server);
    c["k"] = options.channelKey;
    return c;
  }

  Json::Value CodeModel(const Instrument& in, int index) const {
    const Quote& q = *market.GetQuote(in.code);
    Json::Value m;
    m["excode"] = in.excode;
    m["code"] = in.code;
    m["name"] = in.name;
    m["tradeFlag"] = 1;
    m["margin"] = Market::Format(q.bid - q.lastClose, in.digits);
    m["mp"] = Money(q.lastClose ? 100.0 * static_cast<double>(q.bid - q.lastClose) / static_cast<double>(q.lastClose) : 0);
    m["sell"] = Market::Format(q.bid, in.digits);
    m["buy"] = Market::Format(q.ask, in.digits);
    m["last_close"] = Market::Format(q.lastClose, in.digits);
    m["startTime"] = Json::Int64(0);
    m["endTime"] = Json::Int64(0);
    m["id"] = index;
    m["webName"] = in.webName;
    return m;
  }

  Json::Value SymbolGroups(const std::set<std::string>* only) const {
    Json::Value groups(Json::arrayValue);
    std::map<int, Json::Value> byType;
    int index = 0;
    for (const Instrument& in : market.Instruments()) {
      ++index;
      if (only && !only->count(in.code)) continue;
      Json::Value& g = byType[in.type];
      if (g.isNull()) {
        g["excode"] = in.excode;
        g["exchangeName"] = in.exchangeName;
        g["type"] = in.type;
        g["codeList"] = Json::Value(Json::arrayValue);
      }
      g["codeList"].append(CodeModel(in, index));
    }
    for (auto& [type, g] : byType) groups.append(g);
    return groups;
  }

  Json::Value Funds() const {
    struct Funds f = book.GetFunds();
    Json::Value a;
    a["freeMargin"] = Money(f.freeMargin);
    a["equity"] = Money(f.equity);
    a["marginRatio"] = Money(f.marginRatio);
    a["marginRatioWarn"] = f.usedMargin > 0 && f.marginRatio < 100 ? 1 : 0;
    a["plAmount"] = Money(f.profit);
    a["plFeeAmount"] = Money(f.profit);
    a["useMargin"] = Money(f.usedMargin);
    a["balance"] = Money(f.balance);
    a["quickMargin"] = "0.00";
    a["voucherAmount"] = "0.00";
    return a;
  }

  Json::Value PositionModel(const Position& p) const {
    const Instrument& in = *market.Find(p.code);
    const Spec& spec = *book.FindSpec(p.specId);
    Json::Value m;
    m["orderId"] = Json::Int64(p.id);
    m["productId"] = p.specId;
    m["productName"] = in.name;
    m["createPrice"] = Market::Format(p.openPoints, in.digits);
    m["isSell"] = Json::Int64(p.type == kSell ? 1 : 0);
    m["createTime"] = Json::Int64(p.openTimeMs);
    m["realTimeProfitLoss"] = Money(book.ProfitOf(p));
    m["buyMoney"] = Money(p.margin);
    m["unitPrice"] = Money(p.margin / p.volume);
    m["fee"] = Money(p.fee);
    m["type"] = std::to_string(p.type);
    m["yk"] = Money(in.contractSize * spec.lots / std::pow(10.0, in.digits));
    m["typeName"] = in.exchangeName;
    m["orderNumber"] = std::to_string(p.volume);
    std::int64_t sl = book.StopLossLevel(p), tp = book.StopProfitLevel(p);
    m["stopLoss"] = sl ? Market::Format(sl, in.digits) : "";
    m["stopProfit"] = tp ? Market::Format(tp, in.digits) : "";
    m["excode"] = in.excode;
    m["code"] = in.code;
    m["unit"] = "lot";
    m["weight"] = Money(spec.lots);
    m["stopProfitPoint"] = p.stopProfitPoints;
    m["stopLossPoint"] = p.stopLossPoints;
    m["minStopLoss"] = spec.minStopPoints;
    m["minStopProfit"] = spec.minStopPoints;
    m["maxStopLoss"] = spec.maxStopPoints;
    m["maxStopProfit"] = spec.maxStopPoints;
    m["isDeferred"] = 0;
    m["isJuan"] = 0;
    m["days"] = 0;
    m["isClosed"] = "0";
    m["plFeeAmount"] = Money(book.ProfitOf(p) - p.fee);
    m["deferred"] = "0";
    m["minMovePoint"] = 1.0 / std::pow(10.0, in.digits);
    m["calculatePoint"] = in.contractSize;
    m["orderNum"] = std::to_string(p.id).insert(0, 1, 'P');
    m["changePoint"] = std::to_string(book.ClosingPoints(p) - p.openPoints);
    m["ykUnit"] = "USD";
    m["copyId"] = Json::Int64(p.copyId);
    m["copyIsClose"] = 0;
    m["isSelf"] = 1;
    m["pointStep"] = "1";
    m["stopPlRange"] = Json::Value(Json::arrayValue);
    return m;
  }

  Json::Value OrderModel(const PendingOrder& o) const {
    const Instrument& in = *market.Find(o.code);
    const Spec& spec = *book.FindSpec(o.specId);
    const Quote& q = *market.GetQuote(o.code);
    Json::Value m;
    m["orderId"] = Json::Int64(o.id);
    m["productId"] = Json::Int64(std::stoll(o.specId));
    m["productName"] = in.name;
    m["buyMoney"] = "0.00";
    m["unitPrice"] = "0.00";
    m["fee"] = Money(spec.feePerUnit * o.volume);
    m["type"] = std::to_string(o.type);
    m["typeName"] = in.exchangeName;
    m["orderNumber"] = o.volume;
    m["code"] = in.code;
    m["unit"] = "lot";
    m["ykUnit"] = "USD";
    m["weight"] = Money(spec.lots);
    m["entrustPrice"] = Market::Format(o.pricePoints, in.digits);
    m["stopProfitPoint"] = o.stopProfitPoints;
    m["stopLossPoint"] = o.stopLossPoints;
    m["minStopLoss"] = spec.minStopPoints;
    m["minStopProfit"] = spec.minStopPoints;
    m["maxStopLoss"] = spec.maxStopPoints;
    m["maxStopProfit"] = spec.maxStopPoints;
    m["deferred"] = "0";
    m["offset"] = 0;
    m["entrustTime"] = Json::Int64(o.createTimeMs);
    m["realTimePrice"] = Market::Format(o.type == kBuy ? q.ask : q.bid, in.digits);
    m["sell"] = Market::Format(q.bid, in.digits);
    m["buy"] = Market::Format(q.ask, in.digits);
    m["expireTime"] = Json::Int64(o.expireTimeMs);
    m["mp"] = "0.00";
    m["margin"] = "0.00";
    m["orderNum"] = std::to_string(o.id).insert(0, 1, 'E');
    m["orderType"] = o.triggerAbove == (o.type == kBuy) ? 2 : 1;  // 1 limit, 2 stop
    m["stopLoss"] = o.stopLossPoints ? std::to_string(o.stopLossPoints) : "";
    m["stopProfit"] = o.stopProfitPoints ? std::to_string(o.stopProfitPoints) : "";
    m["yk"] = "0.00";
    m["pointStep"] = "1";
    m["calculatePoint"] = in.contractSize;
    return m;
  }

  Json::Value ClosedModel(const ClosedPosition& c) const {
    Json::Value m = PositionModel(c.position);
    const Instrument& in = *market.Find(c.position.code);
    m["closePrice"] = Market::Format(c.closePoints, in.digits);
    m["closeTime"] = Json::Int64(c.closeTimeMs);
    m["profitLoss"] = Money(c.profit);
    m["plFeeAmount"] = Money(c.profit - c.position.fee);
    m["realTimeProfitLoss"] = Money(c.profit);
    m["closeType"] = std::to_string(c.closeType);
    m["isProfit"] = c.profit > 0 ? 1 : 0;
    m["productPrice"] = Market::Format(c.position.openPoints, in.digits);
    m["openType"] = "1";
    m["regVoucher"] = 0;
    m["slType"] = 0;
    return m;
  }

  Json::Value FinishedModel(const FinishedOrder& f) const {
    Json::Value m = OrderModel(f.order);
    m["status"] = f.status;
    m["endTime"] = Json::Int64(f.endTimeMs);
    m["positionId"] = Json::Int64(f.positionId);
    return m;
  }

  // Paging of the history lists, newest first. With "page" the page-th block of pageSize; else
  // from startId: startType 1 the records newer than it (the pageSize nearest), otherwise older
  // (startId 0: from the newest).
  template <typename Record, typename IdOf>
  static std::vector<const Record*> Page(const std::vector<Record>& all, const Json::Value& req, IdOf idOf,
                                         Json::Value& pager) {
    std::vector<const Record*> sorted;
    for (const Record& r : all) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [&](const Record* a, const Record* b) { return idOf(*a) > idOf(*b); });
    int pageSize = static_cast<int>(std::clamp<std::int64_t>(IntOf(req, "pageSize", 30), 0, 500));
    std::vector<const Record*> out;
    int total = static_cast<int>(sorted.size());
    int totalPages = pageSize > 0 ? (total + pageSize - 1) / pageSize : 0;
    int page = static_cast<int>(IntOf(req, "page", 0));
    if (req.isMember("page")) {
      if (page < 1) page = 1;
      for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) out.push_back(sorted[i]);
    } else {
      std::int64_t startId = IntOf(req, "startId", 0);
      if (IntOf(req, "startType", -1) == 1) {
        std::vector<const Record*> newer;
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
          if (idOf(**it) > startId && static_cast<int>(newer.size()) < pageSize) newer.push_back(*it);
        out.assign(newer.rbegin(), newer.rend());
      } else {
        for (const Record* r : sorted)
          if ((startId == 0 || idOf(*r) < startId) && static_cast<int>(out.size()) < pageSize) out.push_back(r);
      }
      page = 1;
    }
    pager["currentPage"] = page;
    pager["totalPage"] = totalPages;
    pager["firstResult"] = pageSize * (page - 1);
    pager["totalResults"] = total;
    pager["results"] = static_cast<int>(out.size());
    return out;
  }

  // Direction filter of the history lists: 0 all, otherwise the type (1 buy, 2 sell).
  static bool Matches(const std::string& code, int type, const Json::Value& req) {
    std::string want = TextOf(req, "code");
    int listType = static_cast<int>(IntOf(req, "listType", 0));
    return (want.empty() || want == code) && (listType == 0 || listType == type);
  }

  Json::Value Dispatch(const std::string& path, const Json::Value& req) {
    std::lock_guard<std::mutex> lock(mutex);
    // Open paths.
    if (path == "/api/startup/init") {
      Json::Value d;
      d["config"] = Channel(quotePort);
      d["winPushConfig"] = Channel(pushPort);
      d["feedbackUrl"] = "http://" + options.host + "/feedback";
      return Ok(d);
    }
    if (path == "/api/quotation/symbol/list") return Ok(SymbolGroups(nullptr));
    if (path == "/api/dict/login/country") {
      Json::Value list(Json::arrayValue);
      const char* countries[][4] = {{"GB", "44", "United Kingdom", "+44"}, {"DE", "49", "Germany", "+49"},
                                    {"SG", "65", "Singapore", "+65"}, {"US", "1", "United States", "+1"}};
      for (auto& c : countries) {
        Json::Value a;
        a["areaCode"] = c[0];
        a["countryId"] = std::atoi(c[1]);
        a["countryName"] = c[2];
        a["telCode"] = c[3];
        list.append(a);
      }
      return Ok(list);
    }
    if (path == "/api/user/account/exp") return Ok(Json::Value(Json::objectValue));
    if (path == "/api/user/register/emailEnable") {
      Json::Value d;
      d["enable"] = 1;
      return Ok(d);
    }
    if (path == "/api/startup/auto/update/version") {
      Json::Value d;
      d["version"] = "1.1.2";
      d["url"] = "";
      d["force"] = 0;
      return Ok(d);
    }
    if (path == "/api/user/account/point/select") {
      Json::Value d;
      d["points"] = 0;
      return Ok(d);
    }
    if (path == "/api/helpline/click/V2") {
      Json::Value d;
      d["url"] = "http://" + options.host + "/help";
      return Ok(d);
    }
    if (path == "/api/translate/google") {
      Json::Value d;
      d["text"] = TextOf(req, "q");
      d["target"] = TextOf(req, "target");
      return Ok(d);
    }
    if (path == "/api/user/login") return Login(req);
    if (path == "/api/quotation/kchat" || path == "/api/quotation/kchat/latest") {
      std::string code = TextOf(req, "code"), period = TextOf(req, "type");
      if (!market.Find(code)) return Fail("30001", "Unknown instrument");
      if (Market::PeriodSeconds(period) == 0) return Fail("30002", "Unknown period");
      bool latest = path == "/api/quotation/kchat/latest";
      int count = static_cast<int>(std::clamp<std::int64_t>(IntOf(req, "count", latest ? 2 : 300), 1, 2000));
      const Instrument& in = *market.Find(code);
      Json::Value bars(Json::arrayValue);
      for (const Bar& b : market.KLine(code, period, count)) {
        Json::Value j;
        j["o"] = Market::Format(b.open, in.digits);
        j["h"] = Market::Format(b.high, in.digits);
        j["l"] = Market::Format(b.low, in.digits);
        j["c"] = Market::Format(b.close, in.digits);
        j["u"] = Json::Int64(b.start);
        j["e"] = Json::Int64(b.end);
        bars.append(j);
      }
      return Ok(bars);
    }
    if (path == "/api/trade/ask/price") {
      std::string code = TextOf(req, "code");
      const Quote* q = market.GetQuote(code);
      if (!q) return Fail("30001", "Unknown instrument");
      const Instrument& in = *market.Find(code);
      Json::Value d;
      d["buy"] = Market::Format(q->ask, in.digits);
      d["sell"] = Market::Format(q->bid, in.digits);
      d["requestTime"] = Json::Int64(market.NowMs());
      d["status"] = 1;
      return Ok(d);
    }

    // Everything else belongs to the signed-in trader.
    if (tradeToken.empty() || TextOf(req, "tradeToken") != tradeToken)
      return Fail("00018", "Your session has expired. Please sign in again.");

    if (path == "/api/user/account/info/V2" || path == "/api/user/account/info") {
      Json::Value d = Funds();
      d["accountNum"] = "8000001";
      d["uuid"] = "u-100001";
      return Ok(d);
    }
    if (path == "/api/user/value/list") {
      // The stored values of the key: one element at most, none when nothing was saved.
      Json::Value list(Json::arrayValue);
      std::string key = TextOf(req, "optKey");
      auto it = userValues.find(key);
      if (it != userValues.end()) {
        Json::Value item;
        item["optKey"] = key;
        item["optData"] = it->second;
        list.append(item);
      }
      return Ok(list);
    }
    if (path == "/api/user/value/add") {
      std::string key = TextOf(req, "optKey");
      if (key.empty()) return Fail("40002", "A value needs a key.");
      userValues[key] = TextOf(req, "optData");
      return Ok();
    }
    if (path == "/api/user/ay/status/select") return Ok(RechargeConfig());
    if (path == "/api/recharge/pop/gift/cycle") {
      Json::Value d;
      d["rechargeType"] = recharge.giftType;
      if (recharge.giftType != "-1") {
        d["currency"] = recharge.currency;
        d["amount"] = "100.00";
        d["giftAmount"] = "10.00";
      }
      return Ok(d);
    }
    if (path == "/api/recharge/type/list") {
      std::string currency = TextOf(req, "currency");
      if (currency != "USD" && currency != "EUR" && currency != "GBP")
        return Fail("40001", "Recharge is not available in this currency.");
      Json::Value list(Json::arrayValue);
      const char* types[][2] = {{"1", "Bank card"}, {"2", "Bank transfer"}};
      for (auto& t : types) {
        Json::Value item;
        item["rechargeType"] = t[0];
        item["name"] = t[1];
        item["currency"] = currency;
        list.append(item);
      }
      return Ok(list);
    }
    if (path == "/api/notice/list") {
      Json::Value list(Json::arrayValue);
      Json::Value n;
      n["id"] = 1;
      n["title"] = "Welcome";
      n["content"] = "Markets are simulated on this server.";
      list.append(n);
      return Ok(list);
    }
    if (path == "/api/information/analysis") return Ok(Json::Value(Json::arrayValue));
    if (path == "/api/quotation/favorite/list") return Ok(SymbolGroups(&favorites));
    if (path == "/api/quotation/favorite/update") {
      std::set<std::string> codes;
      std::string text = TextOf(req, "products");
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t comma = text.find(',', start);
        std::string code = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (market.Find(code)) codes.insert(code);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      favorites = codes;
      return Ok();
    }
    if (path == "/api/quotation/trade/symbols") {
      Json::Value list(Json::arrayValue);
      for (const Instrument& in : market.Instruments()) {
        Json::Value s;
        s["code"] = in.code;
        s["name"] = in.name;
        s["plSymbol"] = in.code.rfind("USD", 0) == 0 ? in.code : "";
        s["reverse"] = in.code.rfind("USD", 0) == 0 ? 1 : 0;
        s["onePip"] = Market::Format(10, in.digits);
        s["closeTimes"] = Json::Value(Json::arrayValue);
        list.append(s);
      }
      return Ok(list);
    }
    if (path == "/api/trade/product/list") return Ok(Products());
    if (path == "/api/trade/product/tradetime") {
      Json::Value list(Json::arrayValue);
      for (const Instrument& in : market.Instruments()) {
        Json::Value t;
        t["code"] = in.code;
        t["tradeTime"] = "00:00-24:00";
        list.append(t);
      }
      return Ok(list);
    }
    if (path == "/api/trade/positions/create/V2") {
      TradeResult r = book.Open(TextOf(req, "productId"), static_cast<int>(IntOf(req, "type")),
                                static_cast<int>(IntOf(req, "orderNumber")), static_cast<int>(IntOf(req, "stopLoss")),
                                static_cast<int>(IntOf(req, "stopProfit")), IntOf(req, "copyId"));
      if (!r.ok) return Fail(r.errorCode, r.errorInfo);
      const Position& p = book.Positions().back();
      Json::Value d;
      d["msg"] = "Order placed";
      d["credit"] = "0";
      d["createPrice"] = Market::Format(r.pricePoints, market.Find(p.code)->digits);
      d["orderId"] = Json::Int64(r.id);
      return Ok(d);
    }
    if (path == "/api/trade/positions/close/V2") {
      std::string code;
      for (const Position& p : book.Positions())
        if (p.id == IntOf(req, "orderId")) code = p.code;
      TradeResult r = book.Close(IntOf(req, "orderId"));
      if (!r.ok) return Fail(r.errorCode, r.errorInfo);
      const ClosedPosition& c = book.ClosedPositions().back();
      Json::Value d;
      d["msg"] = "Position closed";
      d["orderId"] = Json::Int64(r.id);
      d["closePrice"] = Market::Format(r.pricePoints, market.Find(code)->digits);
      d["profitLoss"] = Money(c.profit);
      return Ok(d);
    }
    if (path == "/api/trade/entrust/create") {
      const Spec* spec = book.FindSpec(TextOf(req, "productId"));
      if (!spec) return Fail("20001", "Unknown product");
      std::int64_t price = PointsOf(TextOf(req, "price"), market.Find(spec->code)->digits);
      TradeResult r = book.PlaceOrder(spec->id, static_cast<int>(IntOf(req, "type")),
                                      static_cast<int>(IntOf(req, "orderNumber")), price,
                                      static_cast<int>(IntOf(req, "stopLoss")), static_cast<int>(IntOf(req, "stopProfit")),
                                      IntOf(req, "copyId"));
      if (!r.ok) return Fail(r.errorCode, r.errorInfo);
      Json::Value d;
      d["msg"] = "Pending order placed";
      d["desc"] = "Fills when the price reaches " + TextOf(req, "price");
      d["orderId"] = Json::Int64(r.id);
      return Ok(d);
    }
    if (path == "/api/trade/entrust/delete") {
      TradeResult r = book.CancelOrder(IntOf(req, "orderId"));
      if (!r.ok) return Fail(r.errorCode, r.errorInfo);
      return Ok();
    }
    if (path == "/api/trade/positions/hold/list") {
      Json::Value d = Funds();
      d.removeMember("quickMargin");
      d["voucherProfit"] = "0.00";
      d["holdList"] = Json::Value(Json::arrayValue);
      for (const Position& p : book.Positions()) d["holdList"].append(PositionModel(p));
      return Ok(d);
    }
    if (path == "/api/trade/entrust/hold/list") {
      Json::Value list(Json::arrayValue);
      for (const PendingOrder& o : book.Orders()) list.append(OrderModel(o));
      return Ok(list);
    }
    if (path == "/api/trade/positions/history/list") {
      std::vector<ClosedPosition> matching;
      double profit = 0;
      for (const ClosedPosition& c : book.ClosedPositions()) {
        if (!Matches(c.position.code, c.position.type, req)) continue;
        matching.push_back(c);
        profit += c.profit;
      }
      Json::Value pager;
      auto page = Page(matching, req, [](const ClosedPosition& c) { return c.position.id; }, pager);
      Json::Value d;
      d["profitLoss"] = Money(profit);
      d["orderCount"] = static_cast<int>(matching.size());
      d["plFeeAmount"] = Money(profit);
      d["voucherAmount"] = "0.00";
      d["orders"] = Json::Value(Json::arrayValue);
      for (const ClosedPosition* c : page) d["orders"].append(ClosedModel(*c));
      d["pagerManager"] = pager;
      return Ok(d);
    }
    if (path == "/api/trade/entrust/history/list") {
      std::vector<FinishedOrder> matching;
      int status = static_cast<int>(IntOf(req, "status", 0));
      for (const FinishedOrder& f : book.FinishedOrders())
        if (Matches(f.order.code, f.order.type, req) && (status == 0 || status == f.status)) matching.push_back(f);
      // The client pages this list by id ("reqId"); "startId" carries a time there.
      Json::Value byId = req;
      byId["startId"] = Json::Int64(IntOf(req, "reqId", 0));
      Json::Value pager;
      auto page = Page(matching, byId, [](const FinishedOrder& f) { return f.order.id; }, pager);
      Json::Value d;
      d["orders"] = Json::Value(Json::arrayValue);
      for (const FinishedOrder* f : page) d["orders"].append(FinishedModel(*f));
      d["pagerManager"] = pager;
      return Ok(d);
    }
    if (path == "/api/option/history/list") return Ok(Json::Value(Json::arrayValue));
    if (path == "/api/user/voucher/wallet") {
      Json::Value d;
      d["voucherAmount"] = "0.00";
      d["vouchers"] = Json::Value(Json::arrayValue);
      return Ok(d);
    }
    if (path == "/api/user/voucher/list/v2") return Ok(Json::Value(Json::arrayValue));
    if (path == "/api/trade/copyorder/list") {
      Json::Value d;
      d["list"] = Json::Value(Json::arrayValue);
      Json::Value pager;
      pager["currentPage"] = 1;
      pager["totalPage"] = 0;
      pager["totalResults"] = 0;
      d["pagerManager"] = pager;
      return Ok(d);
    }
    return Json::Value();  // unknown: the caller answers 404
  }

  Json::Value RechargeConfig() const {
    Json::Value d;
    d["aboutYouStatus"] = recharge.aboutYouStatus;
    d["currency"] = recharge.currency;
    if (recharge.countryId != 0) d["countryId"] = recharge.countryId;
    return d;
  }

  Json::Value Products() const {
    Json::Value list(Json::arrayValue);
    for (const Instrument& in : market.Instruments()) {
      const Quote& q = *market.GetQuote(in.code);
      Json::Value p;
      p["code"] = in.code;
      p["name"] = in.name;
      p["unit"] = "lot";
      p["ykUnit"] = "USD";
      p["buyRate"] = "0";
      p["isClosed"] = 0;
      p["minMovePoint"] = 1.0 / std::pow(10.0, in.digits);
      p["calculatePoint"] = in.contractSize;
      p["entrustOffset"] = static_cast<int>(in.spreadPoints * 2);
      p["entrustMinOffset"] = static_cast<int>(in.spreadPoints);
      p["pointStep"] = "1";
      p["typeName"] = in.exchangeName;
      p["typeId"] = in.type;
      p["mp"] = Money(q.lastClose ? 100.0 * static_cast<double>(q.bid - q.lastClose) / static_cast<double>(q.lastClose) : 0);
      p["sell"] = Market::Format(q.bid, in.digits);
      p["buy"] = Market::Format(q.ask, in.digits);
      p["margin"] = Market::Format(q.bid - q.lastClose, in.digits);
      p["specs"] = Json::Value(Json::arrayValue);
      for (const Spec& s : book.Specs()) {
        if (s.code != in.code) continue;
        Json::Value j;
        double notional = s.lots * in.contractSize;
        if (in.code.rfind("USD", 0) != 0) notional *= static_cast<double>(q.bid) / std::pow(10.0, in.digits);
        j["id"] = s.id;
        j["weight"] = Money(s.lots);
        j["price"] = Money(notional * in.marginRate);
        j["yk"] = Money(s.lots * in.contractSize / std::pow(10.0, in.digits));
        j["sxf"] = Money(s.feePerUnit);
        j["minSl"] = std::to_string(s.minStopPoints);
        j["maxSl"] = std::to_string(s.maxStopPoints);
        j["minSp"] = std::to_string(s.minStopPoints);
        j["maxSp"] = std::to_string(s.maxStopPoints);
        j["deferred"] = "0";
        for (const char* k : {"vmsl", "vmsp", "vdsl", "vdsp", "sxfDiscount", "noviceVoucherPointSp", "noviceVoucherPointSl",
                              "noviceVoucher4actPointSp"})
          j[k] = "0";
        j["noviceVoucherMaxAmount"] = 0;
        j["noviceVoucherMaxNumber"] = 0;
        p["specs"].append(j);
      }
      list.append(p);
    }
    return list;
  }

  Json::Value Login(const Json::Value& req) {
    if (misbehaviour.refuseSignIn) return Fail("00011", "Sign-in is not possible at the moment.");
    std::string user = TextOf(req, "username"), password = TextOf(req, "password");
    auto upper = [](std::string s) {
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      return s;
    };
    bool passwordOk = password == options.password || upper(password) == Md5Hex(options.password);
    if (user != options.username || !passwordOk) return Fail("00005", "Incorrect account or password.");
    ++signIns;
    tradeToken = Md5Hex("token:" + user + ":" + std::to_string(signIns) + ":" + std::to_string(options.seed));
    Json::Value d;
    d["accountNum"] = "8000001";
    d["email"] = "demo@example.com";
    d["language"] = "en-US";
    d["nickName"] = "Demo trader";
    d["regTime"] = Json::UInt64(1700000000);
    d["tradeToken"] = tradeToken;
    d["username"] = user;
    d["uuid"] = "u-100001";
    d["mobileNum"] = "";
    d["helpUrl"] = "";
    d["totalExp"] = Json::UInt64(0);
    d["isReg"] = 0;
    return Ok(d);
  }

  // The envelope: {"data": AES Base64 of the request, "sign": MD5 of "data=<data>&timestamp=<t>",
  // "t": seconds}. Returns the reply object; null for an unknown path.
  Json::Value Handle(const std::string& path, const std::string& envelope) {
    Json::Value outer = ParseJson(envelope);
    if (!outer.isObject() || !outer["data"].isString() || !outer["sign"].isString() || !outer["t"].isIntegral())
      return Fail("00001", "Malformed request.");
    std::string data = outer["data"].asString();
    std::string signedText = "data=" + data + "&timestamp=" + std::to_string(outer["t"].asInt64());
    if (Md5Hex(signedText) != outer["sign"].asString()) return Fail("00002", "Invalid request signature.");
    Json::Value req = ParseJson(AesDecryptFromBase64(data));
    if (!req.isObject()) return Fail("00001", "Malformed request.");
    return Dispatch(path, req);
  }

  static std::string Wrap(const Json::Value& reply) {
    Json::Value outer;
    outer["data"] = AesEncryptToBase64(JsonToString(reply));
    return JsonToString(outer);
  }

  void Tick(ChannelServer& quote, ChannelServer& push, int n) {
    std::map<std::string, std::string> records;
    std::vector<BookEvent> events;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (int i = 0; i < n; ++i) {  // n == 0 only publishes
        market.Step(options.startMs ? market.NowMs() + 1000 : RealNowMs());
        auto e = book.Tick();
        events.insert(events.end(), e.begin(), e.end());
      }
      for (const Instrument& in : market.Instruments()) records[in.code] = market.QuoteRecord(in.code);
    }
    quote.PublishQuotes(records);
    push.PublishQuotes(records);
    for (const BookEvent& e : events) {
      Json::Value notice;
      notice["type"] = "notice";
      notice["sendType"] = 1;
      notice["title"] = e.title;
      notice["body"] = e.body;
      notice["pcDlgType"] = 0;
      notice["url"] = "";
      notice["data"] = Json::Value(Json::objectValue);
      std::string text = JsonToString(notice);
      quote.Push(text);
      push.Push(text);
    }
  }
};

Broker::Broker(BrokerOptions options)
    : options_(std::move(options)),
      api_(std::make_unique<Api>(options_)),
      quote_(options_.channelKey),
      push_(options_.channelKey) {}

Broker::~Broker() { Stop(); }

bool Broker::Start() {
  if (!quote_.Start(options_.host, options_.quotePort) || !push_.Start(options_.host, options_.pushPort)) return false;
  {
    std::lock_guard<std::mutex> lock(api_->mutex);
    api_->quotePort = quote_.Port();
    api_->pushPort = push_.Port();
  }
  Api* api = api_.get();
  Step(0);  // publishes the opening prices, so that the first subscribers get records at once
  api->http.Post(R"(/api/.*)", [this, api](const httplib::Request& req, httplib::Response& res) {
    Misbehaviour m;
    {
      std::lock_guard<std::mutex> lock(api->mutex);
      m = api->misbehaviour;
    }
    if (m.replyDelayMs > 0 && (m.delayPath.empty() || m.delayPath == req.path)) {
      // Wake early when the broker stops, so that shutdown never waits for a long delay.
      std::unique_lock<std::mutex> lock(api->tickMutex);
      api->tickWake.wait_for(lock, std::chrono::milliseconds(m.replyDelayMs), [api] { return api->stopping; });
    }
    if (m.dropConnection) {
      // Promise a body, then give up before any of it: the connection closes mid-reply.
      res.set_content_provider(
          64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (m.httpStatus != 0) {
      res.status = m.httpStatus;
      return;
    }
    if (m.garbage) {
      res.set_content(std::string("\x01\xfe<not json>{{", 13), "application/octet-stream");
      return;
    }
    std::string body = HandleApi(req.path, req.body);
    if (body.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(body, "application/json");
  });
  // Stop waits for idle keep-alive connections to time out: keep that short.
  api->http.set_keep_alive_timeout(1);
  int port = options_.apiPort ? (api->http.bind_to_port(options_.host.c_str(), options_.apiPort) ? options_.apiPort : -1)
                              : api->http.bind_to_any_port(options_.host.c_str());
  if (port <= 0) return false;
  apiPort_ = static_cast<std::uint16_t>(port);
  api->httpThread = std::thread([api] { api->http.listen_after_bind(); });
  while (!api->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (options_.tickMs > 0) {
    api->tickThread = std::thread([this, api] {
      std::unique_lock<std::mutex> lock(api->tickMutex);
      while (!api->tickWake.wait_for(lock, std::chrono::milliseconds(options_.tickMs), [api] { return api->stopping; })) {
        lock.unlock();
        Step(1);
        lock.lock();
      }
    });
  }
  return true;
}

void Broker::Stop() {
  {
    std::lock_guard<std::mutex> lock(api_->tickMutex);
    api_->stopping = true;
  }
  api_->tickWake.notify_all();
  if (api_->tickThread.joinable()) api_->tickThread.join();
  if (api_->httpThread.joinable()) {
    api_->http.stop();
    api_->httpThread.join();
  }
  quote_.Stop();
  push_.Stop();
}

std::string Broker::BaseUrl() const { return "http://" + options_.host + ":" + std::to_string(apiPort_); }

void Broker::Step(int n) { api_->Tick(quote_, push_, n); }

void Broker::SetMisbehaviour(const Misbehaviour& m) {
  std::lock_guard<std::mutex> lock(api_->mutex);
  api_->misbehaviour = m;
}

void Broker::PushNotice(const Json::Value& notice, const std::string& uuid) {
  push_.Push(JsonToString(notice), uuid);
  quote_.Push(JsonToString(notice), uuid);
}

void Broker::WithState(const std::function<void(Market&, Book&)>& f) {
  std::lock_guard<std::mutex> lock(api_->mutex);
  f(api_->market, api_->book);
}

std::string Broker::HandleApi(const std::string& path, const std::string& envelope) {
  Json::Value reply = api_->Handle(path, envelope);
  if (reply.isNull()) return {};
  return Api::Wrap(reply);
}

void Broker::SetRecharge(const RechargeState& state) {
  std::lock_guard<std::mutex> lock(api_->mutex);
  api_->recharge = state;
}

void Broker::SetUserValue(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(api_->mutex);
  api_->userValues[key] = text;
}

std::string Broker::UserValue(const std::string& key) const {
  std::lock_guard<std::mutex> lock(api_->mutex);
  auto it = api_->userValues.find(key);
  return it == api_->userValues.end() ? std::string() : it->second;
}

std::string Broker::TradeToken() const {
  std::lock_guard<std::mutex> lock(api_->mutex);
  return api_->tradeToken;
}

}  // namespace broker
