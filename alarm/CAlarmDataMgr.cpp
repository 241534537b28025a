/*
 * Keeps the alert rows in an in-memory SQLite table and brings that table in step with the
 * broker's list. A list reply goes through ReplaceFrom, which swaps the rows and writes a reduced
 * copy to the account's settings; the alerts held before the request are then compared with the
 * new rows to find those that left without explanation. Deletes mark their pids in deleting_
 * before the request goes out, so the comparison can tell them from alerts that fired. The Clear
 * count captured with a list request exposes a reply that comes too late. CreateTable has to run
 * before rows can be stored.
 */
#include "alarm/CAlarmDataMgr.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <exception>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

namespace {

// The primary key on pid lets "replace into" overwrite an alert's row instead of adding a second
// one. exchangeName and productExcode stay null, since neither insert below names them.
constexpr char kCreateTable[] =
    "CREATE TABLE tbl_alarm(pid\tINTEGER NOT NULL,buyType\tINTEGER NOT NULL,cycleType\tINTEGER NOT NULL,"
    "floatUpProfit\tTEXT NOT NULL,customizedProfit\tTEXT NOT NULL,productName\tTEXT NOT NULL,exchangeName\tTEXT,"
    "productExcode\tTEXT,productCode\tTEXT NOT NULL,createTime\tTIMESTAMP  NOT NULL,expirationTime\tTIMESTAMP  "
    "NOT NULL,updateTime\tTIMESTAMP,PRIMARY KEY(pid));";
// The ten placeholders stand in the order BindRow fills them, 1 for pid to 10 for updateTime. A
// column added here has to be added to kSaveOne, both selects, BindRow and ReadRow as well.
constexpr char kReplace[] =
    "replace into tbl_alarm(pid, buyType,cycleType,floatUpProfit, customizedProfit, productName,productCode,"
    "createTime,expirationTime,updateTime)values(?,?,?,?,?,?,?,?,?,?)";
constexpr char kSaveOne[] =
    "replace into tbl_alarm(pid, buyType, cycleType,floatUpProfit, customizedProfit, productName,productCode,"
    "createTime,expirationTime,updateTime)  values(?,?,?,?,?,?,?,?,?,?)";
// ReadRow picks columns by position, so this select and kSelectColumns must keep the same order.
constexpr char kSelectOne[] =
    "select pid, buyType, cycleType,floatUpProfit, customizedProfit, productName,productCode,createTime,"
    "expirationTime, updateTime  from tbl_alarm where pid=?;";
// Ends in a space because GetAlarms appends its where or order clause directly.
constexpr char kSelectColumns[] =
    "select pid, buyType, cycleType,floatUpProfit, customizedProfit,  productName,productCode,createTime, "
    "expirationTime,updateTime  from tbl_alarm ";

constexpr char kListPath[] = "/api/quotation/reminder/list";
// Quotes run behind the broker's clock by a moment, and lists come every few seconds: an alert
// due to run out this close to the last quote may have run out before it left the list.
constexpr int64_t kExpirySlackMs = 60000;
constexpr char kDeletePath[] = "/api/quotation/reminder/batch/delete";
constexpr char kKeptListKey[] = "alerts_listed";

// A member sent as a number or as a decimal text.
int64_t Number(const Json::Value& object, const char* key) {
  // A missing member reads as null, matches no branch and gives 0. A fraction loses its decimals:
  // 5.7 becomes 5.
  const Json::Value& v = object[key];
  if (v.isIntegral()) return v.asInt64();
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  if (v.isString()) {
    try {
      // stoll stops at the first character that is no digit, so "12.9" gives 12; a text without
      // leading digits, or one out of range, throws and ends as 0.
      return std::stoll(v.asString());
    } catch (const std::exception&) {
    }
  }
  return 0;
}

// Prices arrive as texts; a number is written back the way it came.
std::string Text(const Json::Value& object, const char* key) {
  const Json::Value& v = object[key];
  if (v.isString()) return v.asString();
  if (v.isNumeric()) return JsonToString(v);
  // A missing member, null, a boolean or a nested value reads as empty text.
  return {};
}

}  // namespace

CAlarmDataMgr& CAlarmDataMgr::GetInstance() {
  static CAlarmDataMgr instance;
  return instance;
}

CAlarmDataMgr::CAlarmDataMgr(XHttpClient* http) : http_(http) {
  try {
    // An in-memory database lives only as long as its connection, so the rows start empty with
    // each store.
    db_ = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 1000);
  } catch (const std::exception&) {
    db_.reset();  // every later call then reads nothing and stores nothing
  }
}

// Defined here because the header only forward-declares SQLite::Database, and unique_ptr needs the
// complete type to destroy it.
CAlarmDataMgr::~CAlarmDataMgr() = default;

XHttpClient& CAlarmDataMgr::Http() const { return http_ ? *http_ : XHttpClient::GetInstance(); }

void CAlarmDataMgr::CreateTable() {
  if (!db_) return;
  try {
    // The check keeps a second call from running a create statement that would fail on the
    // existing table.
    if (!db_->tableExists("tbl_alarm")) db_->exec(kCreateTable);
  } catch (const std::exception&) {
  }
}

void CAlarmDataMgr::ClearTable() {
  if (!db_) return;
  try {
    db_->exec("delete from tbl_alarm;");
  } catch (const std::exception&) {
  }
}

// Raising the count disowns list requests still under way. With listed_ false, KeepList cannot
// write the emptied table over the kept list, which the next list reply is to be compared with.
// The delete marks go too, as they belong to the session that ends here.
void CAlarmDataMgr::Clear() {
  ++clears_;
  listed_ = false;
  deleting_.clear();
  ClearTable();
}

void CAlarmDataMgr::KeepList() {
  if (!listed_) return;  // an empty table after a Clear is no list of the account's
  Json::Value list(Json::arrayValue);
  // The callback runs before GetAlarms returns, so the list is complete when it is turned into
  // text below.
  GetAlarms("", [&list](bool, const std::vector<AlarmItem>& all) {
    for (const AlarmItem& a : all) {
      Json::Value e;
      e["pid"] = a.pid;
      e["productCode"] = a.productCode;
      e["productName"] = a.productName;
      e["customizedProfit"] = a.customizedProfit;
      e["expirationTime"] = Json::Int64(a.expirationTime);
      list.append(std::move(e));
    }
  });
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const std::string text = JsonToString(list);
  // Rows come sorted by pid, so an unchanged set of alerts gives the same text and the frequent
  // list replies cause no write to the settings.
  if (store.GetUserValue(kKeptListKey) != text) store.SetUserValue(kKeptListKey, text);
}

std::vector<AlarmItem> CAlarmDataMgr::KeptList() const {
  std::vector<AlarmItem> kept;
  const Json::Value list = ParseJson(CUserDataMgr::GetInstance().GetUserValue(kKeptListKey));
  // Anything but an array counts as no kept list, and the first comparison then finds nothing
  // gone.
  if (!list.isArray()) return kept;
  for (const Json::Value& e : list)
    if (AlarmItem a = ReadAlarmItem(e); a.pid != 0) kept.push_back(std::move(a));
  return kept;
}

void CAlarmDataMgr::RequestAlarmList(nbase::WeakFlagGuard guard, DoneCallback done) {
  Json::Value params(Json::objectValue);
  params["page"] = 1;
  params["pageSize"] = 100000;
  std::vector<AlarmItem> held;
  // The first list of a sign-in is held against the one the account had when it was last here.
  const bool sinceSignIn = !listed_;
  // The alerts to compare with are copied before the request goes out, because ReplaceFrom
  // overwrites both sources: the table, and through KeepList the kept list. Without a listener the
  // copy is not needed.
  if (gone_) {
    if (sinceSignIn)
      held = KeptList();
    else
      GetAlarms("", [&held](bool, const std::vector<AlarmItem>& list) { held = list; });
  }
  Http().PostAsync(kListPath, params, std::move(guard),
                   [this, asked = clears_, held = std::move(held), sinceSignIn,
                    done = std::move(done)](const XResponse& reply) { OnListReply(reply, asked, held, sinceSignIn, done); },
                   false);
}

void CAlarmDataMgr::OnListReply(const XResponse& reply, uint64_t asked, const std::vector<AlarmItem>& held,
                                bool sinceSignIn, const DoneCallback& done) {
  // The count is compared first because ReplaceFrom already changes the table. For example, a list
  // asked at count 1 and answered after a Clear made it 2 stops here, and the rows of the new
  // session stay.
  if (asked != clears_ || !ReplaceFrom(reply)) {
    if (done) done(false);
    return;
  }
  // The caller is told once the table holds the new rows, so it can read them from within the
  // callback.
  if (done) done(true);
  AnnounceChange();
  if (!gone_) return;
  // Held when the list was asked, the alert was on the broker before the list was read.
  std::set<int32_t> mayHaveRunOut;
  if (std::vector<AlarmItem> gone = Unexplained(held, sinceSignIn, &mayHaveRunOut); !gone.empty())
    gone_(gone, mayHaveRunOut);
}

// Must run after the table was replaced: GetAlarm looks the held alerts up among the new rows.
std::vector<AlarmItem> CAlarmDataMgr::Unexplained(const std::vector<AlarmItem>& held, bool sinceSignIn,
                                                  std::set<int32_t>* mayHaveRunOut) const {
  std::vector<AlarmItem> gone;
  // The broker's clock is the one its quotes carry (0: no quote yet, nothing can be told).
  std::vector<IGoods*> all;
  CGoodsManagerNew::GetInstance().GetGoodsList(all, 0);
  int64_t marketMs = 0;
  // Quote times are in seconds and run-out times in milliseconds, hence the factor. The latest
  // quote of all products sets the clock, so a product that has stopped trading does not hold it
  // back.
  for (const IGoods* g : all) marketMs = std::max(marketMs, g->quoteTime * 1000);
  for (const AlarmItem& a : held) {
    AlarmItem now;
    // An alert is explained when the new list still has it or the trader asked to delete it. The
    // mark is set before the delete is sent, so this also holds when a list arrives ahead of the
    // delete's reply.
    if (GetAlarm(a.pid, &now) || deleting_.count(a.pid)) continue;
    if (sinceSignIn) {
      // Nothing was seen of the time since: it may have fired before it ran out. Without a quote
      // yet, this computer's clock stands in for the broker's.
      const int64_t clock = marketMs > 0 ? marketMs : GetCurrentTimeMs();
      // With a clock of 950000 and a slack of 60000, an alert due at 1000000 is named here, since
      // it lies below 1010000; one due at 1020000 is not. Either way the alert is still added to
      // the result below.
      if (a.expirationTime > 0 && a.expirationTime <= clock + kExpirySlackMs) mayHaveRunOut->insert(a.pid);
    } else if (a.expirationTime > 0 && marketMs > 0 && a.expirationTime <= marketMs + kExpirySlackMs) {
      continue;  // one that may have run out since the list before is not news
    }
    // Between two lists of one session, an alert without a run-out time, or any alert before the
    // first quote, also gets here: nothing shows that it ran out, so it is told.
    gone.push_back(a);
  }
  return gone;
}

// Looks neither at the Clear count nor for alerts that are gone; OnDeleteReply compares the count
// itself before it calls this.
bool CAlarmDataMgr::TakeList(const XResponse& reply) {
  if (!ReplaceFrom(reply)) return false;
  AnnounceChange();
  return true;
}

bool CAlarmDataMgr::ReplaceFrom(const XResponse& reply) {
  // Only a list the broker actually sent replaces the table: a refusal or a lost reply must not
  // make the trader's alerts disappear until the next refresh.
  const Json::Value& data = reply.GetDataRef();
  // The object test has to come before the lookup, because jsoncpp does not allow a lookup by name
  // on an array or a plain value.
  if (!reply.IsSuccess() || !data.isObject() || !data["list"].isArray()) return false;
  std::vector<AlarmItem> alarms;
  // An empty list is a valid answer and empties the table. Entries without a usable pid are
  // dropped, as 0 stands for no alert.
  for (const Json::Value& e : data["list"]) {
    AlarmItem a = ReadAlarmItem(e);
    if (a.pid != 0) alarms.push_back(std::move(a));
  }
  ClearTable();
  SaveAlarms(alarms);
  // Set before KeepList, which returns at once while this is false.
  listed_ = true;
  KeepList();
  return true;
}

namespace {

// SQLite counts parameters from 1 but result columns from 0, so each number here is one higher
// than its partner in ReadRow.
void BindRow(SQLite::Statement& s, const AlarmItem& a) {
  s.bind(1, a.pid);
  s.bind(2, static_cast<uint32_t>(a.buyType));
  s.bind(3, static_cast<uint32_t>(a.cycleType));
  s.bind(4, a.floatUpProfit);
  s.bind(5, a.customizedProfit);
  s.bind(6, a.productName);
  s.bind(7, a.productCode);
  s.bind(8, static_cast<int64_t>(a.createTime));
  s.bind(9, static_cast<int64_t>(a.expirationTime));
  s.bind(10, static_cast<int64_t>(a.updateTime));
}

// Members without a column, such as status and pipsIndex, come back with their defaults; id is
// rebuilt from pid.
AlarmItem ReadRow(SQLite::Statement& query) {
  AlarmItem a;
  a.pid = query.getColumn(0).getInt();
  a.id = a.pid;
  a.buyType = query.getColumn(1).getInt();
  a.cycleType = query.getColumn(2).getInt();
  a.floatUpProfit = query.getColumn(3).getString();
  a.customizedProfit = query.getColumn(4).getString();
  a.productName = query.getColumn(5).getString();
  a.productCode = query.getColumn(6).getString();
  a.createTime = query.getColumn(7).getInt64();
  a.expirationTime = query.getColumn(8).getInt64();
  a.updateTime = query.getColumn(9).getInt64();
  return a;
}

}  // namespace

// Reads the broker's entries and those KeepList wrote. Members that are absent become 0 or empty,
// so an alert from the kept list carries only its pid, product, price and run-out time.
AlarmItem ReadAlarmItem(const Json::Value& e) {
  AlarmItem a;
  if (!e.isObject()) return a;
  a.pid = static_cast<int32_t>(Number(e, "pid"));
  a.id = a.pid;
  a.buyType = static_cast<int32_t>(Number(e, "buyType"));
  a.cycleType = static_cast<int32_t>(Number(e, "cycleType"));
  a.status = static_cast<int32_t>(Number(e, "status"));
  a.createTime = Number(e, "createTime");
  a.expirationTime = Number(e, "expirationTime");
  a.updateTime = Number(e, "updateTime");
  a.productCode = Text(e, "productCode");
  a.productName = Text(e, "productName");
  a.customizedProfit = Text(e, "customizedProfit");
  a.floatUpProfit = Text(e, "floatUpProfit");
  return a;
}

// Neither keeps nor announces the rows; ReplaceFrom and its callers do that once for the whole
// list.
void CAlarmDataMgr::SaveAlarms(const std::vector<AlarmItem>& alarms) {
  if (!db_) return;
  try {
    SQLite::Statement replace(*db_, kReplace);
    for (const AlarmItem& a : alarms) {
      // A statement that has run must be reset before SQLite accepts new bindings.
      replace.reset();
      BindRow(replace, a);
      replace.exec();
    }
  } catch (const std::exception&) {
  }
}

bool CAlarmDataMgr::SaveAlarm(const AlarmItem& alarm) {
  if (!db_) return false;
  try {
    SQLite::Statement replace(*db_, kSaveOne);
    BindRow(replace, alarm);
    replace.exec();
  } catch (const std::exception&) {
    return false;
  }
  // Once a list has come, a saved alert enters the kept list at once, so it can still be told as
  // gone if it fires while the program is closed.
  KeepList();
  AnnounceChange();
  return true;
}

int CAlarmDataMgr::GetAlarmCount() const {
  if (!db_) return 0;
  try {
    return db_->execAndGet("select count(*) from tbl_alarm;").getInt();
  } catch (const std::exception&) {
    return 0;
  }
}

bool CAlarmDataMgr::GetAlarm(int32_t pid, AlarmItem* out) const {
  if (pid == 0 || !db_ || !out) return false;
  try {
    SQLite::Statement query(*db_, kSelectOne);
    query.bind(1, pid);
    if (!query.executeStep()) return false;
    *out = ReadRow(query);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CAlarmDataMgr::GetAlarms(const std::string& code, const QueryCallback& callback) const {
  std::vector<AlarmItem> out;
  if (db_) {
    try {
      // The code is bound as a parameter, so a quote character in it cannot break the statement.
      SQLite::Statement query(*db_, std::string(kSelectColumns) +
                                        (code.empty() ? "order by pid desc;" : "where productCode=? order by pid desc;"));
      // Only the where form has a placeholder; binding without one would throw and leave the
      // answer empty.
      if (!code.empty()) query.bind(1, code);
      while (query.executeStep()) out.push_back(ReadRow(query));
    } catch (const std::exception&) {
      // What was read so far is answered.
    }
  }
  // The statement is finished by now, so the callback may change the table. Without a database it
  // still runs, with an empty list.
  if (callback) callback(false, out);
}

void CAlarmDataMgr::GetAlarms(const std::string& code, nbase::WeakFlagGuard, const QueryCallback& callback) const {
  GetAlarms(code, callback);  // the answer is synchronous: the caller is alive
}

void CAlarmDataMgr::DeleteAlarms(const std::set<int32_t>& pids, const std::string& productCode,
                                 const std::string& delAll, DeleteDone done) {
  // Returns without calling done.
  if (pids.empty() && delAll.empty()) return;
  // Marked before sending, so that Unexplained does not take these alerts for fired ones if a list
  // arrives first.
  deleting_.insert(pids.begin(), pids.end());
  if (delAll == "1")
    GetAlarms(productCode, [this](bool, const std::vector<AlarmItem>& list) {
      for (const AlarmItem& a : list) deleting_.insert(a.pid);
    });
  std::string joined;
  // The pids 3 and 7 are sent as "3,7".
  for (int32_t pid : pids) joined += (joined.empty() ? "" : ",") + std::to_string(pid);
  Json::Value params(Json::objectValue);
  params["pids"] = joined;
  params["productCode"] = productCode;
  params["delAll"] = delAll == "1" ? 1 : 0;
  // The reply handler keeps its own copy of the pids, since the caller's set may be gone by the
  // time the reply comes.
  Http().PostAsync(kDeletePath, params, life_,
                   [this, pids, asked = clears_, done = std::move(done)](const XResponse& reply) {
                     OnDeleteReply(reply, asked, [&pids](const AlarmItem& a) { return pids.count(a.pid) > 0; }, done);
                   },
                   false);
}

void CAlarmDataMgr::DeleteSymbolAlarms(const std::string& productCode, DeleteDone done) {
  GetAlarms(productCode, [this](bool, const std::vector<AlarmItem>& list) {
    for (const AlarmItem& a : list) deleting_.insert(a.pid);
  });
  Json::Value params(Json::objectValue);
  params["delAll"] = "1";
  // An empty code is left out of the request and makes the test below match each row, so the
  // request and the local removal cover the same alerts.
  if (!productCode.empty()) params["productCode"] = productCode;
  Http().PostAsync(kDeletePath, params, life_,
                   [this, productCode, asked = clears_, done = std::move(done)](const XResponse& reply) {
                     OnDeleteReply(
                         reply, asked,
                         [&productCode](const AlarmItem& a) { return productCode.empty() || a.productCode == productCode; },
                         done);
                   },
                   false);
}

void CAlarmDataMgr::OnDeleteReply(const XResponse& reply, uint64_t asked,
                                  const std::function<bool(const AlarmItem&)>& deleted, const DeleteDone& done) {
  if (reply.IsUnconfirmed()) {
    // The lost reply is judged by the list read afterwards: no value when it is not a list, false
    // as soon as one of the alerts is still on it, true when none is.
    const ChangeFate fate = FateOf(reply, [&](const Json::Value& data) -> std::optional<bool> {
      if (!data.isObject() || !data["list"].isArray()) return std::nullopt;
      for (const Json::Value& e : data["list"])
        if (deleted(ReadAlarmItem(e))) return false;
      return true;
    });
    if (reply.Reread() && asked == clears_) TakeList(*reply.Reread());
    if (done && fate != ChangeFate::kStillNotCarriedOut) done(CarriedOut(fate), fate);
    return;
  }
  if (!reply.IsSuccess()) {
    if (done) done(false, ChangeFate::kAnswered);
    return;
  }
  // The rows are copied out first because `deleted` is a C++ test that SQL cannot run; the matches
  // are then removed one pid at a time.
  std::vector<AlarmItem> all;
  GetAlarms("", [&all](bool, const std::vector<AlarmItem>& list) { all = list; });
  if (db_) {
    try {
      SQLite::Statement del(*db_, "delete from tbl_alarm where pid = ?;");
      for (const AlarmItem& a : all) {
        if (!deleted(a)) continue;
        del.reset();
        del.bind(1, a.pid);
        del.exec();
      }
    } catch (const std::exception&) {
    }
  }
  // Were the deleted alerts left in the settings, the first list after the next Clear would tell
  // them as gone, since Clear also drops the marks in deleting_.
  if (asked == clears_) KeepList();
  if (done) done(true, ChangeFate::kAnswered);
  AnnounceChange();
}

void CAlarmDataMgr::AnnounceChange() {
  // Posting queues the message, so the main window reads the table after the current call has
  // returned.
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main))
    win::PostMessage(main, WM_ALERTS_CHANGED, 0, 0);
  AppServices::BroadcastMessage(WM_ALERTS_CHANGED, 0, 0);
}
