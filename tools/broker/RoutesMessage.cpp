// Messages, notices, tasks and check-in: the notice ticker's list, the mailbox with its five
// categories and unread counts, the option results waiting to be seen, the deposit offer at
// sign-in, the daily check-in with its make-up, and the task centre with its rewards.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"
#include "tools/broker/Texts.h"

namespace broker {

namespace {

Json::Value NoticeOf(std::int64_t id, int importNum, const std::string& title, const std::string& description,
                     const std::string& link) {
  Json::Value n;
  n["id"] = static_cast<Json::Int64>(id);
  n["importNum"] = importNum;
  n["title"] = title;
  n["description"] = description;
  n["language"] = "en-US";
  n["link"] = link;
  n["createTime"] = static_cast<Json::Int64>(1765400000000);
  return n;
}

std::string Origin(const BrokerState& s) { return "http://" + s.options.host + ":" + std::to_string(s.apiPort); }

// What the rewards waiting to be claimed add up to, as the task badge shows it after "$": "0"
// (which hides the badge) when none waits. A combined task waits with the shares of its sub-tasks
// that wait, each paid as its claim pays it.
std::string WaitingRewards(const BrokerState& s) {
  long long cents = 0;
  const auto add = [&cents](const std::string& reward) { cents += std::llround(std::strtod(reward.c_str(), nullptr) * 100); };
  for (const auto& [type, list] : s.tasks)
    for (const BrokerState::Task& t : list) {
      if (t.category != "4") {
        if (t.status == "0") add(t.reward);
        continue;
      }
      for (const BrokerState::Task& sub : t.subs)
        if (sub.status == "0") add(sub.reward.empty() ? t.reward : sub.reward);
    }
  return cents > 0 ? Money(static_cast<double>(cents) / 100) : "0";
}

// The task or sub-task with that id, and the combined task that holds a sub-task.
BrokerState::Task* FindTask(BrokerState& s, const std::string& id, BrokerState::Task** parent) {
  *parent = nullptr;
  for (auto& [type, list] : s.tasks)
    for (BrokerState::Task& t : list) {
      if (t.id == id) return &t;
      for (BrokerState::Task& sub : t.subs)
        if (sub.id == id) {
          *parent = &t;
          return &sub;
        }
    }
  return nullptr;
}

void FollowSubTasks(BrokerState::Task& t);

// The check-in cycle follows the market's days: a day left open is missed once it has passed,
// and after the seventh day a new cycle starts. An account away for weeks starts a new one.
void FollowCheckInDays(AccountState& a, std::int64_t day) {
  const auto newCycle = [&a] {
    for (AccountState::SignDay& d : a.signDays) {
      d.status = 0;
      d.paid = false;
    }
    a.signToday = 0;
    a.signStreakPaid = false;
  };
  if (day - a.signDay > 2 * static_cast<std::int64_t>(a.signDays.size())) {
    newCycle();
    a.signDay = day;
    return;
  }
  for (; a.signDay < day; ++a.signDay) {
    if (a.signDays[static_cast<size_t>(a.signToday)].status == 0) a.signDays[static_cast<size_t>(a.signToday)].status = 2;
    if (++a.signToday >= static_cast<int>(a.signDays.size())) newCycle();
  }
}

bool CheckedInToday(const AccountState& a) {
  const AccountState::SignDay& today = a.signDays[static_cast<size_t>(a.signToday)];
  return today.status == 1 || today.paid;
}

// Tasks with a goal follow what the account in place booked: each position it opened on the
// market's day, however it was opened (market, trial or filled pending order), counts once; a
// deposit paid is a first deposit made; an analysis served was read; both an e-mail address and
// a phone number bound complete the profile. A reward already waiting or received stays so, but
// a new day starts the day's tasks again.
void FollowBookInTasks(BrokerState& s) {
  const std::int64_t day = s.market.NowMs() / kMarketDayMs;
  FollowCheckInDays(s, day);
  const bool newDay = day != s.taskDay;
  s.taskDay = day;
  int trades = 0;
  std::set<std::string> codesTraded;
  const auto take = [&](const Position& p) {
    codesTraded.insert(p.code);
    if (p.openTimeMs / kMarketDayMs == day && s.tradesCounted.insert(p.id).second) ++trades;
  };
  for (const Position& p : s.book.Positions()) take(p);
  for (const ClosedPosition& c : s.book.ClosedPositions()) take(c.position);
  const bool deposited = std::any_of(s.payments.begin(), s.payments.end(),
                                     [](const BrokerState::Payment& p) { return p.status == "paid"; });
  const auto account = s.accounts.find(s.accountInPlace);
  const bool profile = account != s.accounts.end() && !account->second.email.empty() && !account->second.mobileNum.empty();
  const int daysCheckedIn = static_cast<int>(std::count_if(s.signDays.begin(), s.signDays.end(),
                                                           [](const AccountState::SignDay& d) { return d.status == 1; }));
  using Goal = BrokerState::Goal;
  const auto follow = [&](BrokerState::Task& t) {
    if (t.goal == Goal::TradesToday || t.goal == Goal::CheckInToday) {
      if (newDay) {
        t.done = 0;
        t.status = "1";
      }
      if (t.goal == Goal::TradesToday) t.done = std::min(t.target, t.done + trades);
      const bool reached = t.goal == Goal::TradesToday ? t.done >= t.target : CheckedInToday(s);
      if (t.status == "1" && reached) t.status = "0";
      return;
    }
    bool reached = false;
    switch (t.goal) {
      case Goal::Deposit: reached = deposited; break;
      case Goal::ReadAnalysis: reached = s.analysisRead; break;
      case Goal::FirstTrade: reached = !codesTraded.empty(); break;
      case Goal::TradeCode: reached = codesTraded.count(t.code) > 0; break;
      case Goal::Profile: reached = profile; break;
      case Goal::CheckInDays: reached = daysCheckedIn >= t.target; break;
      default: break;
    }
    if (t.status == "1" && reached) t.status = "0";
  };
  for (auto& [type, list] : s.tasks)
    for (BrokerState::Task& t : list) {
      follow(t);
      // A combined task follows its sub-tasks when the book moved one, and keeps its status else.
      bool moved = false;
      for (BrokerState::Task& sub : t.subs) {
        const std::string was = sub.status;
        follow(sub);
        moved = moved || sub.status != was;
      }
      if (moved) FollowSubTasks(t);
    }
}

// A combined task waits while a sub-task waits, and is received once all are.
void FollowSubTasks(BrokerState::Task& t) {
  const auto has = [&t](const char* status) {
    return std::any_of(t.subs.begin(), t.subs.end(), [status](const BrokerState::Task& sub) { return sub.status == status; });
  };
  const bool allReceived = std::all_of(t.subs.begin(), t.subs.end(), [](const BrokerState::Task& sub) { return sub.status == "2"; });
  t.status = has("0") ? "0" : allReceived ? "2" : "1";
}

Json::Value SignList(const BrokerState& s, Lang lang) {
  Json::Value d;
  int checked = 0;
  Json::Value days(Json::arrayValue);
  for (size_t i = 0; i < s.signDays.size(); ++i) {
    Json::Value day;
    day["credit"] = s.signDays[i].credit;
    day["day"] = std::to_string(i + 1);
    day["isToday"] = static_cast<int>(i) == s.signToday ? "1" : "0";
    day["sort"] = static_cast<Json::UInt>(i + 1);
    day["status"] = static_cast<Json::UInt>(s.signDays[i].status);
    day["type"] = 0;
    days.append(day);
    checked += s.signDays[i].status == 1;
  }
  d["modelList"] = days;
  d["subTitle"] = Tr(lang, "sign_subtitle", {std::to_string(checked)});
  d["btnTips"] = Tr(lang, "sign_tips");
  d["lsStatus"] = s.signExtraStatus;
  d["lsShow"] = s.signExtraShow;
  return d;
}

// Seven days checked in pay the streak's voucher, once per cycle.
void PayStreak(BrokerState& s) {
  const bool all =
      std::all_of(s.signDays.begin(), s.signDays.end(), [](const BrokerState::SignDay& d) { return d.status == 1; });
  if (!all || s.signStreakPaid) return;
  s.signStreakPaid = true;
  BookVoucher(s, Tr(Lang::En, "voucher_streak"), "5");
}

bool MissedDayBeforeToday(const BrokerState& s) {
  return s.signToday > 0 && s.signDays[s.signToday - 1].status == 2;
}

Json::Value TaskJson(const BrokerState::Task& t, Lang lang) {
  const std::string name = Localize(lang, t.name);
  Json::Value j;
  j["id"] = t.id;
  j["taskName"] = name;
  j["taskDescription"] = name;
  j["taskCategory"] = t.category;
  j["taskStatus"] = t.status;
  j["rewardValue"] = t.reward;
  j["linkUrl"] = t.link;
  j["h5Title"] = name;
  if (!t.category.empty() && t.category != "4") {
    j["completeValue"] = std::to_string(t.target);
    j["completedValue"] = std::to_string(t.done);
  }
  return j;
}

Json::Value TaskJson(const BrokerState& s, const BrokerState::Task& t, Lang lang) {
  Json::Value j = TaskJson(t, lang);
  if (!t.icon.empty()) j["iconImages"] = Origin(s) + "/static/quick/" + t.icon + ".png";
  if (t.category == "4") {
    Json::Value subs(Json::arrayValue);
    for (const BrokerState::Task& sub : t.subs) {
      const std::string name = Localize(lang, sub.name);
      Json::Value k;
      k["id"] = sub.id;
      k["taskName"] = name;
      k["taskDescription"] = name;
      k["taskStatus"] = sub.status;
      k["linkUrl"] = sub.link;
      k["h5Title"] = name;
      subs.append(k);
    }
    j["combinationList"] = subs;
  }
  return j;
}

struct MailCategory {
  const char* name;      // the list's path after "/api/mc/select/"
  const char* countKey;  // its member in the unread counts
};
constexpr MailCategory kMailCategories[] = {
    {"quo", "quotationCount"}, {"trade", "tradeCount"}, {"gg", "ggCount"}, {"mail", "emailCount"}, {"sysnews", "systemCount"}};

// Newest first, pageSize a page; a page served is read.
Json::Value MailPage(BrokerState& s, const std::string& category, int page, int pageSize, Lang lang) {
  s.mailPages[category].push_back(page);
  Json::Value list(Json::arrayValue);
  std::vector<BrokerState::MailItem>& items = s.mailbox[category];
  if (page < 1 || pageSize < 1 || pageSize > 100) return list;
  const std::int64_t first = static_cast<std::int64_t>(page - 1) * pageSize;
  for (std::int64_t i = first; i < first + pageSize && i < static_cast<std::int64_t>(items.size()); ++i) {
    BrokerState::MailItem& m = items[items.size() - 1 - static_cast<std::size_t>(i)];
    m.read = true;
    Json::Value item = m.item;
    for (const char* key : {"title", "content"})
      if (item[key].isString()) item[key] = Localize(lang, item[key].asString());
    for (const char* key : {"url", "link"})
      if (item.isMember(key) && item[key].asString().rfind('/', 0) == 0) item[key] = Origin(s) + item[key].asString();
    list.append(item);
  }
  return list;
}

std::string Price(const BrokerState& s, const std::string& code, std::int64_t points) {
  const Instrument* in = s.market.Find(code);
  return Market::Format(points, in ? in->digits : 5);
}

std::string Lots(double lots) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", lots);
  return buf;
}

Json::Value TradeMail(const std::string& code, const std::string& profitLoss, const std::string& content, std::int64_t timeMs) {
  Json::Value m;
  m["productName"] = code;
  m["profitLoss"] = profitLoss;
  m["content"] = content;
  m["createTime"] = static_cast<Json::Int64>(timeMs);
  return m;
}

void MailOpened(BrokerState& s, const Position& p) {
  if (!s.mailedOpens.insert(p.id).second) return;
  const std::string side = Tr(Lang::En, p.type == kBuy ? "buy" : "sell");
  s.AddMail("trade", TradeMail(p.code, "",
                               Tr(Lang::En, "mail_executed",
                                  {side, Lots(p.lots), p.code, Price(s, p.code, p.openPoints), std::to_string(p.id)}),
                               p.openTimeMs));
}

const char* CloseReason(int closeType) {
  switch (closeType) {
    case 2: return "close_stop_loss";
    case 3: return "close_take_profit";
    case 4: return "close_stop_out";
    case 5: return "close_day_end";
    default: return "position_closed";
  }
}

}  // namespace

// The trade tab follows the book and the market tab the prices: whatever happened since the
// last call is written as unread items (the caller holds the state's lock).
void NoteBookInMailbox(BrokerState& s) {
  const Book& book = s.book;
  const auto& closed = book.ClosedPositions();
  for (; s.mailedCloses < closed.size(); ++s.mailedCloses) {
    const ClosedPosition& c = closed[s.mailedCloses];
    MailOpened(s, c.position);
    s.AddMail("trade", TradeMail(c.position.code, Money(c.TraderProfit()),
                                 Tr(Lang::En, "mail_closed",
                                    {Tr(Lang::En, CloseReason(c.closeType)), c.position.code,
                                     std::to_string(c.position.id), Price(s, c.position.code, c.closePoints)}),
                                 c.closeTimeMs));
  }
  for (const Position& p : book.Positions()) MailOpened(s, p);
  const auto& finished = book.FinishedOrders();
  for (; s.mailedFinished < finished.size(); ++s.mailedFinished) {
    const FinishedOrder& f = finished[s.mailedFinished];
    if (f.status != kOrderExpired && f.status != kOrderFailed) continue;
    const std::string id = std::to_string(f.order.id);
    s.AddMail("trade", TradeMail(f.order.code, "",
                                 f.status == kOrderExpired
                                     ? Tr(Lang::En, "mail_pending_expired", {id, f.order.code})
                                     : Tr(Lang::En, "mail_pending_failed", {id, f.order.code, f.failReason}),
                                 f.endTimeMs));
  }
  // A move of half a per cent since the last market item makes a new one.
  for (const Instrument& in : s.market.Instruments()) {
    const Quote* q = s.market.GetQuote(in.code);
    if (!q || q->bid <= 0) continue;
    auto [it, fresh] = s.mailedBids.emplace(in.code, q->bid);
    if (fresh) continue;
    const double change = 100.0 * static_cast<double>(q->bid - it->second) / static_cast<double>(it->second);
    if (std::fabs(change) < 0.5) continue;
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.2f%%", std::fabs(change));
    Json::Value m;
    m["content"] = Tr(Lang::En, change > 0 ? "mail_rose" : "mail_fell", {in.name, pct, Market::Format(q->bid, in.digits)});
    m["createTime"] = static_cast<Json::Int64>(q->timeMs ? q->timeMs : s.market.NowMs());
    s.AddMail("quo", m);
    it->second = q->bid;
  }
  // Market notices are kept as a mail service keeps them, the latest few hundred: a stand-in left
  // ticking for hours would otherwise hold every one it ever wrote.
  const auto kept = static_cast<std::size_t>(std::max(0, s.options.marketNoticesKept));
  std::vector<BrokerState::MailItem>& market = s.mailbox["quo"];
  if (market.size() > kept) market.erase(market.begin(), market.end() - static_cast<std::ptrdiff_t>(kept));
}

void InitMessageState(BrokerState& s) {
  // The mailbox as a trader finds it after a while: what was read before, and a trade and two
  // announcements not read yet.
  const std::int64_t day = 86400000, t0 = 1765400000000;
  auto read = [&s](const char* category, Json::Value item, std::string body = {}) {
    s.AddMail(category, std::move(item), std::move(body));
    s.mailbox[category].back().read = true;
  };
  auto titled = [](const std::string& title, std::int64_t time) {
    Json::Value m;
    m["title"] = title;
    m["createTime"] = static_cast<Json::Int64>(time);
    return m;
  };
  // Its page, once the id is known.
  auto page = [&s](const char* category, const char* key) {
    BrokerState::MailItem& m = s.mailbox[category].back();
    m.item[key] = "/pages/message/" + std::to_string(m.id);
  };
  Json::Value quo;
  quo["content"] = Tr(Lang::En, "mail_gold_week");
  quo["createTime"] = static_cast<Json::Int64>(t0 - 3 * day);
  read("quo", quo);
  quo["content"] = Tr(Lang::En, "mail_eurusd_quiet");
  quo["createTime"] = static_cast<Json::Int64>(t0 - 2 * day);
  read("quo", quo);
  read("mail", titled(Tr(Lang::En, "mail_welcome"), t0 - 5 * day), Tr(Lang::En, "mail_welcome_body"));
  page("mail", "url");
  read("mail", titled(Tr(Lang::En, "mail_statement"), t0 - 4 * day), Tr(Lang::En, "mail_statement_body"));
  page("mail", "url");
  read("mail", titled(Tr(Lang::En, "mail_two_step"), t0 - day), Tr(Lang::En, "mail_two_step_body"));
  page("mail", "url");
  Json::Value sys;
  sys["content"] = Tr(Lang::En, "mail_withdrawal_paid");
  sys["type"] = 5;
  sys["cashOutAmount"] = "$50.00";
  sys["cashOutOrderNum"] = "W-20251201-0007";
  sys["createTime"] = static_cast<Json::Int64>(t0 - 6 * day);
  read("sysnews", sys);
  sys = Json::Value();
  sys["content"] = Tr(Lang::En, "mail_quick_settled", {"BTCUSD"});
  sys["type"] = 9;
  sys["createTime"] = static_cast<Json::Int64>(t0 - 3 * day);
  read("sysnews", sys);
  sys = Json::Value();
  sys["content"] = Tr(Lang::En, "mail_holiday_hours");
  sys["type"] = 3;
  sys["createTime"] = static_cast<Json::Int64>(t0 - day);
  read("sysnews", sys);
  Json::Value trade;
  trade["productName"] = "XAUUSD";
  trade["profitLoss"] = "12.40";
  trade["content"] = Tr(Lang::En, "mail_closed", {Tr(Lang::En, "close_take_profit"), "XAUUSD", "99812", "2041.35"});
  trade["createTime"] = static_cast<Json::Int64>(t0 - 2 * day);
  s.AddMail("trade", trade);
  s.AddMail("gg", titled(Tr(Lang::En, "mail_new_instruments"), t0 - day), Tr(Lang::En, "mail_new_instruments_body"));
  page("gg", "link");
  s.AddMail("gg", titled(Tr(Lang::En, "mail_maintenance"), t0), Tr(Lang::En, "mail_maintenance_body"));
  page("gg", "link");

  s.notices = {NoticeOf(1, 0, Tr(Lang::En, "notice_welcome"), Tr(Lang::En, "notice_simulated"), ""),
               NoticeOf(2, 1, Tr(Lang::En, "notice_maintenance"), Tr(Lang::En, "notice_quotes_pause"), "/pages/help")};
  auto tab = [](const std::string& title, int type) {
    Json::Value t;
    t["title"] = title;
    t["taskType"] = type;
    t["showRedDot"] = false;
    return t;
  };
  s.taskTabs = {tab(Tr(Lang::En, "tab_newcomer"), 0), tab(Tr(Lang::En, "tab_daily"), 1), tab(Tr(Lang::En, "tab_weekly"), 2)};
  s.tasks = NewcomerTasks();
  // The demo trader has come some way: the profile and a first trade done (their rewards
  // waiting), a trade of the day made before the stand-in started, and this week's check-ins
  // claimed, gold and silver traded.
  const auto find = [&s](const char* id) {
    BrokerState::Task* parent = nullptr;
    return FindTask(s, id, &parent);
  };
  for (const char* id : {"T-1", "T-2", "T-21-2", "T-21-3"}) find(id)->status = "0";
  find("T-11")->done = 1;
  find("T-21-1")->status = "2";
  FollowSubTasks(*find("T-21"));
  s.taskDay = s.signDay = s.market.NowMs() / kMarketDayMs;
}

std::map<int, std::vector<AccountState::Task>> NewcomerTasks() {
  using Task = AccountState::Task;
  using Goal = AccountState::Goal;
  std::map<int, std::vector<Task>> tasks;
  tasks[0] = {{"T-1", "Complete your profile", "1", "2", "2", "zerkit://binAccount", 0, 0, "academy", {}, Goal::Profile, ""},
              {"T-2", "Place your first trade", "1", "2", "5", "zerkit://trade", 0, 0, "mission", {}, Goal::FirstTrade, ""},
              {"T-3", "Make a first deposit", "1", "2", "10", "zerkit://cashin", 0, 0, "calendar", {}, Goal::Deposit, ""}};
  tasks[1] = {{"T-11", "Trade three times today", "1", "1", "1", "zerkit://trade", 0, 3, "mission", {}, Goal::TradesToday, ""},
              {"T-12", "Check in", "1", "2", "0.5", "zerkit://sign", 0, 0, "sign", {}, Goal::CheckInToday, ""}};
  // The weekly task's $3 in four shares.
  auto sub = [](const char* id, const char* name, const char* link, Goal goal, int target = 0, const char* code = "") {
    return Task{id, name, "1", "", "0.75", link, 0, target, "", {}, goal, code};
  };
  Task weekly{"T-21", "Weekly trader", "1", "4", "3", "", 0, 0, "calendar", {}, Goal::None, ""};
  weekly.subs = {sub("T-21-1", "Check in three days", "zerkit://sign", Goal::CheckInDays, 3),
                 sub("T-21-2", "Trade gold once", "zerkit://trade", Goal::TradeCode, 0, "XAUUSD"),
                 sub("T-21-3", "Trade silver once", "zerkit://trade", Goal::TradeCode, 0, "XAGUSD"),
                 sub("T-21-4", "Read a market analysis", "zerkit://tradeStatement", Goal::ReadAnalysis)};
  tasks[2] = {weekly};
  return tasks;
}

void AddMessageRoutes(RouteTable& t) {
  t.SignedIn("/api/notice/list", [](BrokerState& s, const Json::Value& req) {
    const Lang lang = LangOfCall(req);
    Json::Value list(Json::arrayValue);
    for (Json::Value n : s.notices) {
      n["title"] = Localize(lang, n["title"].asString());
      n["description"] = Localize(lang, n["description"].asString());
      n["language"] = CodeOf(lang);
      const std::string link = n["link"].asString();
      if (!link.empty() && link[0] == '/') n["link"] = Origin(s) + link;
      list.append(n);
    }
    return Ok(list);
  });
  // --- mailbox -----------------------------------------------------------------------------
  t.SignedIn("/api/mc/select/unread", [](BrokerState& s, const Json::Value&) {
    NoteBookInMailbox(s);
    Json::Value d;
    int total = 0;
    for (const MailCategory& c : kMailCategories) {
      const int n = s.UnreadMail(c.name);
      d[c.countKey] = n;
      total += n;
    }
    d["totalCount"] = total;
    return Ok(d);
  });
  for (const MailCategory& c : kMailCategories) {
    const std::string category = c.name;
    t.SignedIn(std::string("/api/mc/select/") + c.name, [category](BrokerState& s, const Json::Value& req) {
      NoteBookInMailbox(s);
      return Ok(MailPage(s, category, static_cast<int>(IntOf(req, "page", 1)), static_cast<int>(IntOf(req, "pageSize", 20)),
                         LangOfCall(req)));
    });
  }

  // The notices pushed to the account, newest first, a page at a time as the mailbox pages them:
  // what a client whose connection was down reads to catch up. A record of what was sent, not
  // mail: serving it marks nothing read.
  t.SignedIn("/api/mc/select/push", [](BrokerState& s, const Json::Value& req) {
    const std::int64_t page = IntOf(req, "page", 1), pageSize = IntOf(req, "pageSize", 20);
    Json::Value list(Json::arrayValue);
    if (page < 1 || pageSize < 1 || pageSize > 100) return Ok(list);
    const auto count = static_cast<std::int64_t>(s.pushed.size());
    for (std::int64_t i = (page - 1) * pageSize; i < page * pageSize && i < count; ++i)
      list.append(s.pushed[static_cast<std::size_t>(count - 1 - i)]);
    return Ok(list);
  });

  // --- option results ----------------------------------------------------------------------
  t.SignedIn("/api/option/notify/list", [](BrokerState& s, const Json::Value&) {
    ++s.optionNoticeLists;
    Json::Value list(Json::arrayValue);
    for (const Json::Value& n : s.optionNotices) list.append(n);
    return Ok(list);
  });
  t.SignedIn("/api/option/notify/show", [](BrokerState& s, const Json::Value& req) {
    const std::int64_t id = IntOf(req, "orderId");
    std::erase_if(s.optionNotices, [id](const Json::Value& n) { return IntOf(n, "id") == id; });
    return Ok();
  });

  // --- deposit offer -----------------------------------------------------------------------
  t.SignedIn("/api/startup/select/recharge", [](BrokerState& s, const Json::Value&) {
    ++s.rechargeChecks;
    const BrokerState::RechargeOffer& o = s.rechargeOffer;
    Json::Value d;
    d["recharge"] = o.recharge;
    if (!o.rechargeAmount.empty()) {
      d["rechargeAmount"] = o.rechargeAmount;
      d["giveAmount"] = o.giveAmount;
      d["countdown"] = o.countdown;
      d["currency"] = o.currency;
      d["packageId"] = o.packageId;
      d["aboutu"] = "0";
    }
    return Ok(d);
  });
  t.SignedIn("/api/recharge/pop/second/dlg/btnclick", [](BrokerState& s, const Json::Value&) {
    ++s.rechargeClicks;
    if (s.rechargeOffer.gone) return Refused("80043", "offer_ended");
    return Ok();
  });

  // --- check-in ----------------------------------------------------------------------------
  t.SignedIn("/api/user/task/unReceive/credit", [](BrokerState& s, const Json::Value&) {
    FollowBookInTasks(s);
    Json::Value d;
    const bool open = s.signToday >= 0 && s.signToday < static_cast<int>(s.signDays.size()) &&
                      s.signDays[s.signToday].status == 0;
    d["todaySign"] = open ? 0 : 1;
    // What today's check-in pays: the check-in entry's badge shows it.
    if (open) d["signAmount"] = s.signDays[s.signToday].credit;
    d["taskAmount"] = WaitingRewards(s);
    return Ok(d);
  });
  t.SignedIn("/api/user/sign/select", [](BrokerState& s, const Json::Value& req) {
    FollowBookInTasks(s);
    return Ok(SignList(s, LangOfCall(req)));
  });
  t.SignedIn("/api/user/sign/insert", [](BrokerState& s, const Json::Value& req) {
    ++s.signCheckIns;
    FollowBookInTasks(s);
    BrokerState::SignDay& today = s.signDays[s.signToday];
    if (today.status != 0) return Refused("70001", "checked_in_already");
    if (!s.signStaysOpen) today.status = 1;
    if (!today.paid) {
      today.paid = true;
      BookVoucher(s, Tr(Lang::En, "voucher_check_in"), today.credit);
    }
    PayStreak(s);
    Json::Value d;
    d["amount"] = today.credit;
    d["msg"] = Tr(LangOfCall(req), "sign_done", {today.credit});
    return Ok(d);
  });
  t.SignedIn("/api/user/sign/endorsement/status", [](BrokerState& s, const Json::Value& req) {
    FollowBookInTasks(s);
    Json::Value d;
    if (!MissedDayBeforeToday(s) || s.signMakeUp == "none") {
      d["status"] = 100;
      d["msg"] = Tr(LangOfCall(req), "no_makeup_day");
      return Ok(d);
    }
    d["status"] = 0;
    d["msg"] = "";
    d["sort"] = static_cast<Json::UInt>(s.signToday);
    d["question"] = Tr(LangOfCall(req), "makeup_question");
    Json::Value answers(Json::arrayValue), frames(Json::arrayValue);
    if (s.signMakeUp == "question") {
      const std::string texts[] = {Tr(LangOfCall(req), "answer_take_profit"), Tr(LangOfCall(req), "answer_stop_loss")};
      for (int i = 0; i < 2; ++i) {
        Json::Value a;
        a["answer"] = texts[i];
        a["no"] = i + 1;
        a["status"] = i == 1 ? 0 : 1;
        answers.append(a);
      }
    } else {
      for (int type : {0, 1}) {
        Json::Value f;
        f["type"] = type;
        frames.append(f);
      }
    }
    d["modelList"] = answers;
    d["frameList"] = frames;
    return Ok(d);
  });
  t.SignedIn("/api/user/sign/insert/answer", [](BrokerState& s, const Json::Value& req) {
    FollowBookInTasks(s);
    if (!MissedDayBeforeToday(s)) return Refused("70002", "no_makeup_day");
    Json::Value d;
    if (IntOf(req, "answer") == 2) {
      // A day made up is a day checked in: it pays the credit the cycle shows under it.
      BrokerState::SignDay& missed = s.signDays[s.signToday - 1];
      missed.status = 1;
      if (!missed.paid) {
        missed.paid = true;
        BookVoucher(s, Tr(Lang::En, "voucher_check_in"), missed.credit);
      }
      PayStreak(s);
      d["msg"] = Tr(LangOfCall(req), "makeup_right", {missed.credit});
    } else {
      d["msg"] = Tr(LangOfCall(req), "makeup_wrong");
    }
    return Ok(d);
  });

  // --- tasks -------------------------------------------------------------------------------
  t.SignedIn("/api/user/task/select/title", [](BrokerState& s, const Json::Value& req) {
    FollowBookInTasks(s);
    Json::Value list(Json::arrayValue);
    for (Json::Value tab : s.taskTabs) {
      tab["title"] = Localize(LangOfCall(req), tab["title"].asString());
      bool waiting = false;
      for (const BrokerState::Task& task : s.tasks[tab["taskType"].asInt()]) waiting = waiting || task.status == "0";
      tab["showRedDot"] = waiting;
      list.append(tab);
    }
    return Ok(list);
  });
  t.SignedIn("/api/user/task/select/type", [](BrokerState& s, const Json::Value& req) {
    FollowBookInTasks(s);
    const int type = static_cast<int>(IntOf(req, "taskType"));
    Json::Value d;
    Json::Value list(Json::arrayValue);
    for (const BrokerState::Task& task : s.tasks[type]) list.append(TaskJson(s, task, LangOfCall(req)));
    d["infoList"] = list;
    d["taskType"] = type;
    d["expireDate"] = static_cast<Json::Int64>(1893456000);
    d["creditAmount"] = "17";
    return Ok(d);
  });
  t.SignedIn("/api/user/task/insert/reward", [](BrokerState& s, const Json::Value& req) {
    FollowBookInTasks(s);
    BrokerState::Task* parent = nullptr;
    BrokerState::Task* task = FindTask(s, TextOf(req, "taskId"), &parent);
    if (!task || (!parent && task->category == "4")) return Refused("71001", "task_unknown");
    if (task->status != "0") return Refused("71002", "reward_unclaimable");
    task->status = "2";
    if (parent) FollowSubTasks(*parent);
    // A combined task pays its reward in shares, one with each sub-task claimed.
    const std::string amount = task->reward.empty() && parent ? parent->reward : task->reward;
    if (std::strtod(amount.c_str(), nullptr) > 0) BookVoucher(s, Tr(Lang::En, "voucher_task_reward"), amount);
    Json::Value d;
    d["amount"] = amount;
    return Ok(d);
  });
}

}  // namespace broker
