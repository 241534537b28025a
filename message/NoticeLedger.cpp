#include "message/NoticeLedger.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/win/Clock.h"
#include "ctrls/PopupUi.h"

namespace {

constexpr char kPushedPath[] = "/api/mc/select/push";
constexpr char kMarkKey[] = "notice_mark";
constexpr char kHadKey[] = "notice_had";
constexpr char kAlertsKey[] = "notice_alerts";
constexpr char kNewestKey[] = "notice_newest";
constexpr std::size_t kHadKept = 1000;  // twice what the server keeps of an account
constexpr std::size_t kAlertsKept = 100;

// Ids of a comma-separated text; what does not read as a number is left out.
template <class T>
std::set<T> ReadIds(const std::string& text) {
  std::set<T> ids;
  std::istringstream in(text);
  for (std::string one; std::getline(in, one, ',');) {
    try {
      ids.insert(static_cast<T>(std::stoll(one)));
    } catch (const std::exception&) {
    }
  }
  return ids;
}

// The last `kept` of the ids, comma-separated.
template <class T>
std::string WriteIds(const std::set<T>& ids, std::size_t kept) {
  std::string text;
  std::size_t skip = ids.size() > kept ? ids.size() - kept : 0;
  for (T id : ids) {
    if (skip > 0) {
      --skip;
      continue;
    }
    text += (text.empty() ? "" : ",") + std::to_string(id);
  }
  return text;
}
constexpr int kAlertKind = 3;  // the "sendType" of a price alert's notice

int32_t AlertPidOf(const Json::Value& notice) {
  if (!notice.isObject() || JsonGetInt(notice, "sendType") != kAlertKind) return 0;
  const Json::Value& data = notice["data"];
  return data.isObject() ? static_cast<int32_t>(popup_ui::Int(data, "pid")) : 0;
}

}  // namespace

NoticeLedger::NoticeLedger(XHttpClient* http) : http_(http) {}

XHttpClient& NoticeLedger::Http() const { return http_ ? *http_ : XHttpClient::GetInstance(); }

void NoticeLedger::SetDeliver(Deliver deliver) { deliver_ = std::move(deliver); }

std::int64_t NoticeLedger::IdOf(const Json::Value& notice) {
  if (!notice.isObject() || !notice.isMember("id")) return -1;
  const std::int64_t id = popup_ui::Int(notice, "id");
  return id > 0 ? id : -1;
}

std::int64_t NoticeLedger::TimeOf(const Json::Value& notice) {
  return notice.isObject() && notice.isMember("createTime") ? std::max<std::int64_t>(0, popup_ui::Int(notice, "createTime"))
                                                            : 0;
}

bool NoticeLedger::FromNewRecord(const Json::Value& notice) const {
  const std::int64_t id = IdOf(notice);
  return id >= 0 && Had(id) && newestTime_ > 0 && TimeOf(notice) > newestTime_;
}

void NoticeLedger::SignIn(const std::string& uuid, std::uint64_t accepted) {
  SignOut();
  uuid_ = uuid;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const std::string mark = store.GetUserValue(kMarkKey);
  mark_ = -1;
  if (!mark.empty()) {
    try {
      mark_ = std::stoll(mark);
    } catch (const std::exception&) {
      mark_ = -1;  // unreadable: as on a first sign-in here
    }
  }
  for (std::int64_t id : ReadIds<std::int64_t>(store.GetUserValue(kHadKey)))
    if (id > mark_) had_.insert(id);
  toldAlerts_ = ReadIds<int32_t>(store.GetUserValue(kAlertsKey));
  newestTime_ = 0;
  try {
    if (const std::string newest = store.GetUserValue(kNewestKey); !newest.empty()) newestTime_ = std::stoll(newest);
  } catch (const std::exception&) {
    newestTime_ = 0;  // learnt again from the next read
  }
  lastAccepted_ = accepted;
  StartRead();
}

void NoticeLedger::SignOut() {
  ++session_;
  weak_ = std::make_shared<nbase::WeakFlag>();
  uuid_.clear();
  had_.clear();
  mark_ = -1;
  newestTime_ = 0;
  readAnew_ = false;
  held_.clear();
  caughtUp_ = kNone;
  reading_ = owed_ = false;
  retryDelay_ = kRetryMs;
  read_.clear();
  toldAlerts_.clear();
  pending_.clear();
}

bool NoticeLedger::Current() const {
  // Between the store's sign-out and the main window's, nothing is handed on that could not be
  // noted as had: it is read again at the account's next sign-in.
  return !uuid_.empty() && CUserDataMgr::GetInstance().GetAccount().uuid == uuid_;
}

void NoticeLedger::TakePushes(std::vector<Json::Value> batch, std::uint64_t accepted) {
  if (!Current()) return;
  if (accepted != lastAccepted_) {
    // A new connection: what was sent before the server took it is read from the server.
    lastAccepted_ = accepted;
    StartRead();
  }
  std::vector<Json::Value> now;
  for (Json::Value& push : batch) {
    const std::int64_t id = IdOf(push);
    if (id < 0) {
      now.push_back(std::move(push));
      continue;
    }
    if (Had(id)) {
      if (!FromNewRecord(push)) continue;
      // Numbered by a record that started anew: its read tells what is news.
      if (!reading_) StartRead();
    }
    // While a read is out, what it may also bring waits for it, to be told in order.
    if (!reading_) {
      now.push_back(std::move(push));
      continue;
    }
    if (held_.empty()) heldSince_ = win::GetTickCount64();
    held_.push_back({std::move(push), accepted});
  }
  if (now.empty()) return;
  // Over a connection whose read was answered every push follows the one before: the mark goes
  // along. Broadcasts leave it.
  std::int64_t top = mark_;
  for (const Json::Value& n : now) top = std::max(top, IdOf(n));
  Hand(std::move(now));
  if (caughtUp_ == accepted && mark_ >= 0) MoveMark(top);
  Save();
}

void NoticeLedger::Tick() {
  if (!Current()) return;
  if (!held_.empty() && win::GetTickCount64() - heldSince_ >= kHoldMs) {
    // The read is slow: what came live is not kept back for it; the read still brings the rest.
    HandHeld();
    Save();
  }
  if (!reading_ && owed_ && win::GetTickCount64() >= retryAt_) StartRead();
}

void NoticeLedger::AlertsGone(const std::vector<GoneAlert>& alerts) {
  if (!Current()) return;
  bool any = false;
  for (const GoneAlert& a : alerts) {
    if (a.pid == 0 || toldAlerts_.count(a.pid)) continue;
    pending_.push_back({a, readsStarted_});
    any = true;
  }
  if (!any) return;
  // Asked now, the server's record holds every notice of an alert fired before the list said so.
  if (reading_) {
    owed_ = true;
    retryAt_ = 0;
  } else {
    StartRead();
  }
}

void NoticeLedger::StartRead() {
  if (uuid_.empty()) return;
  if (reading_) {
    owed_ = true;
    retryAt_ = 0;
    return;
  }
  reading_ = true;
  owed_ = false;
  ++readsStarted_;
  readAccepted_ = lastAccepted_;
  readFrom_ = mark_;
  readTopHad_ = TopHad();
  readTop_ = -1;
  readAnew_ = false;
  read_.clear();
  RequestPage(1);
}

void NoticeLedger::RequestPage(int page) {
  Json::Value params(Json::objectValue);
  params["page"] = page;
  params["pageSize"] = kPageSize;
  Http().PostAsync(kPushedPath, params, weak_,
                   [this, page, session = session_](const XResponse& reply) {
                     const Json::Value& data = reply.GetDataRef();
                     OnPage(data, reply.IsSuccess() && data.isArray(), page, session);
                   },
                   false);
}

void NoticeLedger::OnPage(const Json::Value& data, bool ok, int page, std::uint64_t session) {
  if (session != session_ || !reading_) return;
  if (!Current()) {
    reading_ = false;
    return;
  }
  if (!ok) return ReadEnded(false);
  std::int64_t oldest = INT64_MAX, oldestTime = INT64_MAX;
  for (const Json::Value& item : data) {
    const std::int64_t id = IdOf(item);
    if (id < 0) continue;
    readTop_ = std::max(readTop_, id);
    oldest = std::min(oldest, id);
    oldestTime = std::min(oldestTime, TimeOf(item));
    if (FromNewRecord(item)) readAnew_ = true;
    read_.emplace(id, item);
  }
  // The newest notice of the record lies below what was had from it when the read was sent: it
  // started anew. (What was handed on since may have come after the record was read.)
  if (page == 1 && readTopHad_ > 0 && readTop_ < readTopHad_) readAnew_ = true;
  // Newest first: the page that reaches the mark, or the last one, ends the read; in a record
  // that started anew, the page that reaches what was had.
  const std::int64_t from = readFrom_ >= 0 ? readFrom_ : FirstMark();
  const bool full = data.size() >= static_cast<Json::ArrayIndex>(kPageSize);
  const bool more = readAnew_ ? full && (newestTime_ == 0 || oldestTime > newestTime_)
                              : from >= 0 && full && oldest > from;
  if (more && page < kMaxPages) return RequestPage(page + 1);
  ReadEnded(true);
}

void NoticeLedger::ReadEnded(bool ok) {
  reading_ = false;
  const std::uint64_t read = readsStarted_;
  if (!ok) {
    owed_ = true;
    // A server without the record answers every read so: it is not asked every few seconds.
    retryAt_ = win::GetTickCount64() + retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, kLastRetryMs);
    HandHeld();
    TellGone(read, false);
    Save();
    return;
  }
  // Notices of before the account's first sign-in here are not news: those older than the
  // first one it was pushed here, or than this read when none was.
  retryDelay_ = kRetryMs;
  std::vector<Json::Value> notices;
  std::int64_t newest = newestTime_;
  if (readAnew_) {
    // Taken afresh: what came after the newest notice had is news, whatever its id; the ids had
    // of the record before say nothing of this one.
    for (auto& [id, item] : read_) {
      newest = std::max(newest, TimeOf(item));
      if (newestTime_ != 0 && TimeOf(item) <= newestTime_) continue;
      // Its alert ids may have started anew with it too.
      if (const int32_t pid = AlertPidOf(item); pid != 0) toldAlerts_.erase(pid);
      notices.push_back(std::move(item));
    }
    mark_ = 0;
    had_.clear();
    readAnew_ = false;
  } else {
    const std::int64_t from = readFrom_ >= 0 ? readFrom_ : FirstMark();
    for (auto& [id, item] : read_) {
      newest = std::max(newest, TimeOf(item));
      if (from >= 0 && id > from) notices.push_back(std::move(item));
    }
  }
  read_.clear();
  std::int64_t top = std::max(mark_, readTop_);
  std::vector<Held> later;
  for (Held& h : held_) {
    // Pushes of a connection taken after the read began wait for that connection's read.
    if (h.accepted > readAccepted_) {
      later.push_back(std::move(h));
      continue;
    }
    // Those of the connection the read followed lie below nothing unread.
    if (h.accepted == readAccepted_) top = std::max(top, IdOf(h.notice));
    notices.push_back(std::move(h.notice));
  }
  held_ = std::move(later);
  std::sort(notices.begin(), notices.end(),
            [](const Json::Value& a, const Json::Value& b) { return IdOf(a) < IdOf(b); });
  Hand(std::move(notices));
  newestTime_ = std::max(newestTime_, newest);
  caughtUp_ = readAccepted_;
  MoveMark(std::max<std::int64_t>(top, 0));
  TellGone(read, true);
  Save();
  // A connection taken meanwhile needs a read of its own.
  if (owed_ || lastAccepted_ != readAccepted_) {
    owed_ = false;
    StartRead();
  }
}

void NoticeLedger::Hand(std::vector<Json::Value> notices) {
  std::vector<Json::Value> out;
  for (Json::Value& n : notices) {
    const std::int64_t id = IdOf(n);
    if (id >= 0) {
      if (Had(id)) continue;
      had_.insert(id);
      newestTime_ = std::max(newestTime_, TimeOf(n));
    }
    if (!n.isMember("body") || JsonGetString(n, "body").empty()) n["body"] = JsonGetString(n, "message");
    // An alert fires once: once told (perhaps by the ledger itself), its notice is not news.
    if (const int32_t pid = AlertPidOf(n); pid != 0 && !toldAlerts_.insert(pid).second) continue;
    out.push_back(std::move(n));
  }
  if (!out.empty() && deliver_) deliver_(out);
}

void NoticeLedger::HandHeld() {
  std::vector<Json::Value> notices;
  for (Held& h : held_) notices.push_back(std::move(h.notice));
  held_.clear();
  Hand(std::move(notices));
}

std::int64_t NoticeLedger::FirstMark() const { return had_.empty() ? -1 : *had_.begin() - 1; }

void NoticeLedger::MoveMark(std::int64_t to) {
  if (to <= mark_) return;
  mark_ = to;
  had_.erase(had_.begin(), had_.upper_bound(mark_));
}

void NoticeLedger::Save() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  // Written only while this account is the store's user: never into another account's settings.
  if (uuid_.empty() || store.GetAccount().uuid != uuid_) return;
  const auto keep = [&store](const char* key, const std::string& text) {
    if (store.GetUserValue(key) != text) store.SetUserValue(key, text);
  };
  if (const std::int64_t mark = mark_ >= 0 ? mark_ : FirstMark(); mark >= 0) keep(kMarkKey, std::to_string(mark));
  keep(kHadKey, WriteIds(had_, kHadKept));
  keep(kAlertsKey, WriteIds(toldAlerts_, kAlertsKept));
  if (newestTime_ > 0) keep(kNewestKey, std::to_string(newestTime_));
}

void NoticeLedger::TellGone(std::uint64_t read, bool answered) {
  // Alerts seen gone before this read began: told by now, or by nothing the server can say.
  std::vector<Json::Value> own;
  std::vector<Pending> later;
  for (Pending& p : pending_) {
    if (p.afterRead >= read) {
      later.push_back(std::move(p));
      continue;
    }
    if (toldAlerts_.count(p.alert.pid)) continue;
    // The record would hold its notice had it fired before it ran out.
    if (answered && p.alert.mayHaveRunOut) continue;
    // Neither a push nor the server's record told it: the alert itself says what is known.
    Json::Value n;
    n["type"] = "notice";
    n["sendType"] = kAlertKind;
    const std::wstring name = kit::Utf8ToW(p.alert.name.empty() ? p.alert.code : p.alert.name);
    n["title"] = kit::WToUtf8(popup_ui::Format(L"msg_alert_gone_title", {name}));
    n["body"] = kit::WToUtf8(popup_ui::Format(p.alert.mayHaveRunOut ? L"msg_alert_gone_expired_body" : L"msg_alert_gone_body",
                                              {name, kit::Utf8ToW(p.alert.price)}));
    n["pcDlgType"] = 0;
    n["url"] = "";
    n["data"]["pid"] = p.alert.pid;
    n["data"]["productCode"] = p.alert.code;
    own.push_back(std::move(n));
  }
  pending_ = std::move(later);
  Hand(std::move(own));
}
