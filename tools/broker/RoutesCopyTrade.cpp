// The copy-trading paths: other traders' orders page by page with the follow panel's filter, the
// orders in view again by their ids, the traders by nickname, and the translation of a reason.
// Prices and profits follow the simulated market; an order's copies count the positions that
// copied it. Besides the broker's master traders, every account's positions that it published for
// copying are its orders in the list, with their figures from its book: an account has no order
// there that it did not book.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <sstream>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"
#include "tools/broker/Texts.h"

namespace broker {

namespace {

constexpr std::int64_t kHourMs = 3600000;

// Card ids of the accounts' own orders: the position's id above this.
constexpr std::int64_t kBookedCardIds = 8000000000LL;

struct Figures {
  std::int64_t nowPoints = 0;
  double profit = 0;  // before fees, in dollars
  double rate = 0;    // percent of the margin
};

// One card of the list: the order, whose trader it is and its figures now.
struct CopyCard {
  BrokerState::CopyOrder order;
  BrokerState::Trader trader;
  Figures figures;
};

Figures FiguresOf(const BrokerState& s, const BrokerState::CopyOrder& o) {
  Figures f;
  const Instrument* in = s.market.Find(o.code);
  const Quote* q = s.market.GetQuote(o.code);
  if (!in || !q) return f;
  // A buy is worth the bid, a sell the ask; a closed order keeps its closing price.
  f.nowPoints = o.status == 2 ? o.closePoints : (o.buyType == 1 ? q->bid : q->ask);
  const double move = static_cast<double>(f.nowPoints - o.openPoints) / std::pow(10.0, in->digits);
  f.profit = (o.buyType == 1 ? move : -move) * o.lots * in->contractSize;
  if (o.code.rfind("USD", 0) == 0 && f.nowPoints) f.profit /= static_cast<double>(f.nowPoints) / std::pow(10.0, in->digits);
  f.rate = o.margin > 0 ? 100.0 * f.profit / o.margin : 0;
  return f;
}

// The accounts' books, the signed-in one's first: (uuid, account).
std::vector<std::pair<std::string, const AccountState*>> Accounts(const BrokerState& s) {
  std::vector<std::pair<std::string, const AccountState*>> all{{s.accountInPlace, &s}};
  for (const auto& [uuid, account] : s.otherAccounts) all.emplace_back(uuid, &account);
  return all;
}

// An account as a trader others copy: its number, its nickname and picture, and its week's
// result as a share of what it had before the week.
BrokerState::Trader TraderOfAccount(const BrokerState& s, const std::string& uuid, const AccountState& a) {
  BrokerState::Trader t;
  t.uuid = uuid;
  t.cowUserId = std::strtoll(uuid.c_str() + std::min<std::size_t>(2, uuid.size()), nullptr, 10);
  t.avatar = "/static/avatar/6.png";
  if (const auto it = s.accounts.find(uuid); it != s.accounts.end()) {
    t.nick = it->second.nickName.empty() ? it->second.username : it->second.nickName;
    if (!it->second.avatar.empty()) t.avatar = it->second.avatar;
  }
  const std::int64_t weekAgo = s.market.NowMs() - 7 * kMarketDayMs;
  double week = 0;
  for (const ClosedPosition& c : a.book.ClosedPositions())
    if (c.closeTimeMs >= weekAgo) week += c.TraderProfit();
  const double before = a.book.GetFunds().balance - week;
  t.weekProfit = Money(before > 0 ? 100.0 * week / before : 0);
  return t;
}

// Every card: the broker's traders' orders and the accounts' published positions, open and closed.
std::vector<CopyCard> Cards(const BrokerState& s) {
  std::vector<CopyCard> cards;
  for (const BrokerState::CopyOrder& o : s.copyOrders) {
    CopyCard c{o, {}, FiguresOf(s, o)};
    for (const auto& t : s.traders)
      if (t.cowUserId == o.cowUserId) c.trader = t;
    cards.push_back(std::move(c));
  }
  for (const auto& entry : Accounts(s)) {
    const std::string& uuid = entry.first;
    const AccountState* account = entry.second;
    const Book& book = account->book;
    const BrokerState::Trader trader = TraderOfAccount(s, uuid, *account);
    const auto card = [&](const Position& p, int status, std::int64_t closePoints, double profit) {
      BrokerState::CopyOrder o;
      o.id = kBookedCardIds + p.id;
      o.orderId = p.id;
      o.cowUserId = trader.cowUserId;
      o.code = p.code;
      o.buyType = p.type == kBuy ? 1 : 2;
      o.openPoints = p.openPoints;
      o.closePoints = closePoints;
      o.lots = p.lots;
      o.margin = p.margin;
      o.createTime = p.openTimeMs;
      o.status = status;
      const auto reason = account->copyReasons.find(p.id);
      if (reason != account->copyReasons.end()) o.reason = reason->second;
      o.fee = Money(p.fee);
      o.deferredFee = Money(p.swap);
      Figures f;
      f.nowPoints = closePoints;
      f.profit = profit;
      f.rate = p.margin > 0 ? 100.0 * profit / p.margin : 0;
      cards.push_back({o, trader, f});
    };
    for (const Position& p : book.Positions())
      if (p.copyIsSelf) card(p, 1, book.ClosingPoints(p), book.ProfitOf(p));
    for (const ClosedPosition& c : book.ClosedPositions())
      if (c.position.copyIsSelf) card(c.position, 2, c.closePoints, c.profit);
  }
  return cards;
}

// Every account's copies count, signed in or not.
int Copies(const BrokerState& s, const BrokerState::CopyOrder& o) {
  int n = o.baseCopies;
  const auto count = [&](const Book& book) {
    for (const Position& p : book.Positions()) n += p.copyId == o.orderId;
  };
  count(s.book);
  for (const auto& [uuid, account] : s.otherAccounts) count(account.book);
  return n;
}

bool CopiedByMe(const BrokerState& s, const BrokerState::CopyOrder& o) {
  for (const Position& p : s.book.Positions())
    if (p.copyId == o.orderId) return true;
  return false;
}

Json::Value Model(const BrokerState& s, const CopyCard& card) {
  const BrokerState::CopyOrder& o = card.order;
  const Instrument* in = s.market.Find(o.code);
  const BrokerState::Trader* t = card.trader.uuid.empty() ? nullptr : &card.trader;
  const Figures& f = card.figures;
  const int digits = in ? in->digits : 2;
  Json::Value m;
  m["id"] = Json::Int64(o.id);
  m["orderId"] = Json::Int64(o.orderId);
  m["uuid"] = t ? t->uuid : "";
  m["cowUserId"] = Json::Int64(o.cowUserId);
  m["nickName"] = t ? t->nick : "";
  // The stand-in's own pictures are named by path; the client is given the whole address.
  const std::string avatar = t ? t->avatar : "";
  m["avatarPic"] = avatar.rfind('/', 0) == 0 ? "http://" + s.options.host + ":" + std::to_string(s.apiPort) + avatar : avatar;
  m["weekProfit"] = t ? t->weekProfit : "0";
  m["productName"] = in ? in->name : o.code;
  m["buyType"] = o.buyType;
  m["status"] = o.status;
  m["price"] = Market::Format(o.openPoints, digits);
  m["currentPrice"] = Market::Format(f.nowPoints, digits);
  m["orderProfitNoFee"] = (f.profit >= 0 ? "+" : "") + Money(f.profit);
  m["orderNetProfit"] = Money(f.rate);
  m["realTimeProfitLoss"] = Money(f.profit - std::stod(o.fee));
  m["fee"] = o.fee;
  m["deferredFee"] = o.deferredFee;
  m["copyCount"] = std::to_string(Copies(s, o));
  m["createTime"] = Json::Int64(o.createTime);
  m["reason"] = o.reason;
  m["margin"] = Money(o.margin);
  m["weight"] = Money(o.lots);
  m["unit"] = "lot";
  return m;
}

std::string LowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void InitCopyTradeState(BrokerState& s) {
  const std::int64_t now = s.market.NowMs();
  s.traders = {{5101, "u-200101", "Nadia Ferro", "/static/avatar/1.png", "12.40"},
               {5102, "u-200102", "Kenji Hara", "/static/avatar/2.png", "8.15"},
               {5103, "u-200103", "Lucía Moreno", "/static/avatar/3.png", "-2.30"},
               {5104, "u-200104", "Amara Osei", "/static/avatar/4.png", "21.70"},
               {5105, "u-200105", "Ivan Petrov", "/static/avatar/5.png", "4.05"}};
  // Reasons in the trader's own language, some none at all.
  const char* const reasons[] = {"Ruptura del soporte en H4; objetivo en el mínimo semanal.",
                                 "",
                                 "Breakout above the range high with rising volume.",
                                 "Retour sur la moyenne mobile de 50 jours.",
                                 ""};
  const char* const codes[] = {"EURUSD", "XAUUSD", "GBPUSD", "USDJPY", "BTCUSD"};
  for (int n = 0; n < 48; ++n) {
    BrokerState::CopyOrder o;
    o.id = 7000000000LL + n;
    o.orderId = 9000000000LL + n;
    o.cowUserId = s.traders[static_cast<size_t>(n % 5)].cowUserId;
    o.code = codes[(n * 7) % 5];
    o.buyType = n % 3 == 0 ? 2 : 1;
    const Instrument* in = s.market.Find(o.code);
    const Quote* q = s.market.GetQuote(o.code);
    const std::int64_t step = in ? in->stepPoints : 1;
    o.openPoints = (q ? q->bid : 0) + ((n % 9) - 4) * step * 6;
    o.lots = 0.1 * (1 + n % 4);
    o.margin = in ? o.lots * in->contractSize * static_cast<double>(o.openPoints) / std::pow(10.0, in->digits) *
                        in->marginRate
                  : 100;
    if (o.code.rfind("USD", 0) == 0 && in) o.margin = o.lots * in->contractSize * in->marginRate;
    o.createTime = now - kHourMs / 2 - n * 3 * kHourMs;
    o.status = n % 8 == 7 ? 2 : 1;
    o.closePoints = o.openPoints + step * 3;
    o.reason = reasons[n % 5];
    o.baseCopies = (n * 13) % 40;
    o.fee = Money(0.5 + 0.25 * (n % 4));
    o.deferredFee = Money(-0.1 * (n % 3));
    s.copyOrders.push_back(o);
  }
}

void AddCopyTradeRoutes(RouteTable& t) {
  t.SignedIn("/api/trade/copyorder/list", [](BrokerState& s, const Json::Value& req) {
    ++s.copyOrderPages;
    const std::string status = TextOf(req, "status");
    const std::string contract = TextOf(req, "contract");
    const std::int64_t trader = IntOf(req, "cowUserId");
    const int filterType = static_cast<int>(IntOf(req, "filterType"));
    const bool ascending = TextOf(req, "sortType") == "1";
    const std::vector<CopyCard> cards = Cards(s);
    std::vector<const CopyCard*> picked;
    for (const CopyCard& c : cards) {
      const BrokerState::CopyOrder& o = c.order;
      const Instrument* in = s.market.Find(o.code);
      if ((status == "1" && o.status != 1) || (status == "2" && o.status != 2) || (status == "3" && !CopiedByMe(s, o)))
        continue;
      if (!contract.empty() && (!in || (in->name != contract && in->code != contract))) continue;
      if (trader && o.cowUserId != trader) continue;
      picked.push_back(&c);
    }
    auto key = [&](const CopyCard* c) -> double {
      switch (filterType) {
        case 1: return c->figures.profit;
        case 2: return c->figures.rate;
        case 3: return Copies(s, c->order);
        case 4: return c->trader.uuid.empty() ? 0 : std::stod(c->trader.weekProfit);
        default: return static_cast<double>(c->order.createTime);
      }
    };
    std::stable_sort(picked.begin(), picked.end(), [&](const auto* a, const auto* b) {
      return filterType > 0 && ascending ? key(a) < key(b) : key(a) > key(b);
    });
    const int pageSize = std::max<int>(1, static_cast<int>(IntOf(req, "pageSize", 36)));
    const int page = std::max<int>(1, static_cast<int>(IntOf(req, "page", 1)));
    const int total = static_cast<int>(picked.size());
    Json::Value list(Json::arrayValue);
    for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) list.append(Model(s, *picked[static_cast<size_t>(i)]));
    Json::Value pager;
    pager["currentPage"] = page;
    pager["totalPage"] = (total + pageSize - 1) / pageSize;
    pager["firstResult"] = (page - 1) * pageSize;
    pager["totalResults"] = total;
    pager["results"] = static_cast<int>(list.size());
    Json::Value data;
    data["list"] = list;
    data["pagerManager"] = pager;
    return Ok(data);
  });
  t.SignedIn("/api/trade/copyorder/list/ids", [](BrokerState& s, const Json::Value& req) {
    ++s.copyOrderRefreshes;
    Json::Value list(Json::arrayValue);
    std::istringstream ids(TextOf(req, "ids"));
    std::string one;
    const std::vector<CopyCard> cards = Cards(s);
    while (std::getline(ids, one, ',')) {
      for (const CopyCard& c : cards)
        if (!one.empty() && std::to_string(c.order.orderId) == one) list.append(Model(s, c));
    }
    return Ok(list);
  });
  t.SignedIn("/api/trade/copyorder/select/cowuser", [](BrokerState& s, const Json::Value& req) {
    const std::string key = LowerText(TextOf(req, "key"));
    Json::Value list(Json::arrayValue);
    // The broker's traders and the accounts with an order in the list.
    std::vector<BrokerState::Trader> traders = s.traders;
    for (const CopyCard& c : Cards(s))
      if (std::none_of(traders.begin(), traders.end(), [&](const auto& t) { return t.cowUserId == c.trader.cowUserId; }))
        traders.push_back(c.trader);
    for (const auto& trader : traders) {
      if (key.empty() || LowerText(trader.nick).find(key) == std::string::npos) continue;
      Json::Value e;
      e["cowUserId"] = Json::Int64(trader.cowUserId);
      e["nick"] = trader.nick;
      list.append(e);
    }
    return Ok(list);
  });
  t.Open("/api/translate/google", [](BrokerState&, const Json::Value& req) {
    // The traders' reasons in English, German and Spanish; any other text is marked as not
    // translated.
    static const std::array<const char*, 4> kKnown[] = {
        {"Ruptura del soporte en H4; objetivo en el mínimo semanal.", "Support broke on H4; the target is the weekly low.",
         "Unterstützung auf H4 gebrochen; Ziel ist das Wochentief.",
         "Ruptura del soporte en H4; objetivo en el mínimo semanal."},
        {"Retour sur la moyenne mobile de 50 jours.", "Back to the 50-day moving average.",
         "Zurück zum gleitenden 50-Tage-Durchschnitt.", "Vuelta a la media móvil de 50 días."},
        {"Breakout above the range high with rising volume.", "Breakout above the range high with rising volume.",
         "Ausbruch über das Hoch der Spanne bei steigendem Volumen.",
         "Ruptura por encima del máximo del rango con volumen creciente."}};
    const std::string text = TextOf(req, "q"), target = TextOf(req, "target");
    std::string translated = "[" + target + "] " + text;
    const Lang lang = LangOf(target);
    if (lang != Lang::En || target.rfind("en", 0) == 0)
      for (const auto& known : kKnown)
        if (text == known[0]) translated = known[1 + static_cast<int>(lang)];
    Json::Value d;
    d["translatedText"] = translated;
    return Ok(d);
  });
}

}  // namespace broker
