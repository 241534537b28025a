// Messages, notices, tasks and check-in: the notice ticker's list, the mailbox's unread counts,
// the option results waiting to be seen, the deposit offer at sign-in, the daily check-in with
// its make-up, and the task centre with its rewards.
#include <string>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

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

int WaitingRewards(const BrokerState& s) {
  int n = 0;
  for (const auto& [type, list] : s.tasks)
    for (const BrokerState::Task& t : list) n += t.status == "0";
  return n;
}

BrokerState::Task* FindTask(BrokerState& s, const std::string& id) {
  for (auto& [type, list] : s.tasks)
    for (BrokerState::Task& t : list)
      if (t.id == id) return &t;
  return nullptr;
}

Json::Value SignList(const BrokerState& s) {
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
  d["subTitle"] = "Checked in " + std::to_string(checked) + " of 7 days";
  d["btnTips"] = "Seven days in a row give a $5 voucher";
  d["lsStatus"] = "0";
  d["lsShow"] = "0";
  return d;
}

bool MissedDayBeforeToday(const BrokerState& s) {
  return s.signToday > 0 && s.signDays[s.signToday - 1].status == 2;
}

Json::Value TaskJson(const BrokerState::Task& t) {
  Json::Value j;
  j["id"] = t.id;
  j["taskName"] = t.name;
  j["taskDescription"] = t.name;
  j["taskCategory"] = t.category;
  j["taskStatus"] = t.status;
  j["rewardValue"] = t.reward;
  j["linkUrl"] = t.link;
  j["h5Title"] = t.name;
  if (!t.category.empty() && t.category != "4") {
    j["completeValue"] = std::to_string(t.target);
    j["completedValue"] = std::to_string(t.done);
  }
  return j;
}

}  // namespace

void InitMessageState(BrokerState& s) {
  s.notices = {NoticeOf(1, 0, "Welcome", "Markets are simulated on this server.", ""),
               NoticeOf(2, 1, "Maintenance", "Sunday 02:00-02:30 server time: quotes pause.", "/pages/help")};
  auto tab = [](const char* title, int type) {
    Json::Value t;
    t["title"] = title;
    t["taskType"] = type;
    t["showRedDot"] = false;
    return t;
  };
  s.taskTabs = {tab("Newcomer", 0), tab("Daily", 1), tab("Weekly", 2)};
  s.tasks[0] = {{"T-1", "Complete your profile", "0", "2", "2", "zerkit://binAccount", 0, 0},
                {"T-2", "Place your first trade", "0", "2", "5", "zerkit://trade", 0, 0},
                {"T-3", "Make a first deposit", "1", "2", "10", "zerkit://cashin", 0, 0}};
  s.tasks[1] = {{"T-11", "Trade three times today", "1", "1", "1", "zerkit://trade", 1, 3},
                {"T-12", "Check in", "2", "2", "0.5", "zerkit://sign", 0, 0}};
  s.tasks[2] = {};
}

void AddMessageRoutes(RouteTable& t) {
  t.SignedIn("/api/notice/list", [](BrokerState& s, const Json::Value&) {
    Json::Value list(Json::arrayValue);
    for (Json::Value n : s.notices) {
      const std::string link = n["link"].asString();
      if (!link.empty() && link[0] == '/') n["link"] = Origin(s) + link;
      list.append(n);
    }
    return Ok(list);
  });
  t.SignedIn("/api/mc/select/unread", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    d["quotationCount"] = s.quotationCount;
    d["tradeCount"] = s.tradeCount;
    d["ggCount"] = s.ggCount;
    d["emailCount"] = s.emailCount;
    d["systemCount"] = s.systemCount;
    d["totalCount"] = s.quotationCount + s.tradeCount + s.ggCount + s.emailCount + s.systemCount;
    return Ok(d);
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
    if (s.rechargeOffer.gone) return Fail("80043", "This offer has ended.");
    return Ok();
  });

  // --- check-in ----------------------------------------------------------------------------
  t.SignedIn("/api/user/task/unReceive/credit", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    const bool open = s.signToday >= 0 && s.signToday < static_cast<int>(s.signDays.size()) &&
                      s.signDays[s.signToday].status == 0;
    d["todaySign"] = open ? 0 : 1;
    d["taskAmount"] = std::to_string(WaitingRewards(s));
    return Ok(d);
  });
  t.SignedIn("/api/user/sign/select", [](BrokerState& s, const Json::Value&) { return Ok(SignList(s)); });
  t.SignedIn("/api/user/sign/insert", [](BrokerState& s, const Json::Value&) {
    ++s.signCheckIns;
    BrokerState::SignDay& today = s.signDays[s.signToday];
    if (today.status != 0) return Fail("70001", "You have checked in today.");
    if (!s.signStaysOpen) today.status = 1;
    Json::Value d;
    d["amount"] = today.credit;
    d["msg"] = "Checked in: +$" + today.credit;
    return Ok(d);
  });
  t.SignedIn("/api/user/sign/endorsement/status", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    if (!MissedDayBeforeToday(s) || s.signMakeUp == "none") {
      d["status"] = 100;
      d["msg"] = "There is no day to make up.";
      return Ok(d);
    }
    d["status"] = 0;
    d["msg"] = "";
    d["sort"] = static_cast<Json::UInt>(s.signToday);
    d["question"] = "Which order closes a position when the price falls to a level you set?";
    Json::Value answers(Json::arrayValue), frames(Json::arrayValue);
    if (s.signMakeUp == "question") {
      const char* texts[] = {"Take profit", "Stop loss"};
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
    if (!MissedDayBeforeToday(s)) return Fail("70002", "There is no day to make up.");
    Json::Value d;
    if (IntOf(req, "answer") == 2) {
      s.signDays[s.signToday - 1].status = 1;
      d["msg"] = "Right! The missed day is made up.";
    } else {
      d["msg"] = "Not quite: the right answer is Stop loss.";
    }
    return Ok(d);
  });

  // --- tasks -------------------------------------------------------------------------------
  t.SignedIn("/api/user/task/select/title", [](BrokerState& s, const Json::Value&) {
    Json::Value list(Json::arrayValue);
    for (Json::Value tab : s.taskTabs) {
      bool waiting = false;
      for (const BrokerState::Task& task : s.tasks[tab["taskType"].asInt()]) waiting = waiting || task.status == "0";
      tab["showRedDot"] = waiting;
      list.append(tab);
    }
    return Ok(list);
  });
  t.SignedIn("/api/user/task/select/type", [](BrokerState& s, const Json::Value& req) {
    const int type = static_cast<int>(IntOf(req, "taskType"));
    Json::Value d;
    Json::Value list(Json::arrayValue);
    for (const BrokerState::Task& task : s.tasks[type]) list.append(TaskJson(task));
    d["infoList"] = list;
    d["taskType"] = type;
    d["expireDate"] = static_cast<Json::Int64>(1893456000);
    d["creditAmount"] = "17";
    return Ok(d);
  });
  t.SignedIn("/api/user/task/insert/reward", [](BrokerState& s, const Json::Value& req) {
    BrokerState::Task* task = FindTask(s, TextOf(req, "taskId"));
    if (!task) return Fail("71001", "This task does not exist.");
    if (task->status != "0") return Fail("71002", "This reward cannot be claimed.");
    task->status = "2";
    Json::Value d;
    d["amount"] = task->reward;
    return Ok(d);
  });
}

}  // namespace broker
