// The pushed notices of the signed-in account, each handed on once and in order, with those sent
// while the push connection was down.
//
// The server's message centre keeps what it pushed to the account ("/api/mc/select/push", newest
// first, a page at a time), each notice with its "id". Whenever the push connection comes back
// (the server accepted a new one: the channel's AcceptedConnects moved) and at each sign-in, the
// ledger reads what came after the account's mark and hands it on with the new connection's
// pushes, oldest first; a notice that both bring is handed on once. Until that read is answered
// the new connection's pushes wait, for kHoldMs at most; a read that fails is tried again after
// kRetryMs (twice as long after each failure in a row, up to kLastRetryMs), and at the next
// connection or sign-in.
//
// The mark: every notice of the account up to it was had (handed on here, or older than the
// account's first sign-in here, which are not shown: older than the first notice pushed to it
// here, or than its first read answered when none was). It moves only where nothing can lie
// below it unhad: to the newest notice of an answered read, and along the pushes of a
// connection whose read was answered. It is kept in the account's settings ("notice_mark"), with the notices
// handed on above it ("notice_had"), so that neither a restart nor a failed read shows one
// twice or skips one.
//
// A record that started anew (a server that lost it numbers from the start again) is not read
// against the mark: where it shows a notice counted as had that is newer (its "createTime") than
// the newest notice had here ("notice_newest"), or its newest notice lies below the newest had,
// the ledger takes it afresh: what came after the newest notice had is handed on once, and the
// mark starts over from the record as it is.
//
// A notice without an "id" (a broadcast to every connection) is handed on as it comes.
//
// Alerts: for an alert that left the alert list though the trader deleted none and none expired
// (AlertsGone), a read is made; when neither it nor a push brought a notice of that alert (its
// "data"."pid"), because the read failed or the server kept none, the ledger tells the alert
// itself with a notice of its own worded from the alert (one that may also have run out
// meanwhile, only where the record could not be read, and worded so).
//
// Owned by the main window. User-interface thread only; the reads complete through the API
// client's reply queue and are dropped after a sign-out or sign-in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "net/WeakFlag.h"

class XHttpClient;

class NoticeLedger {
 public:
  using Deliver = std::function<void(const std::vector<Json::Value>&)>;
  static constexpr std::uint64_t kHoldMs = 2000;
  static constexpr std::uint64_t kRetryMs = 5000;
  static constexpr std::uint64_t kLastRetryMs = 80000;
  static constexpr int kPageSize = 20;
  static constexpr int kMaxPages = 25;  // the server keeps about this many pages

  struct GoneAlert {
    int32_t pid = 0;
    std::string code, name, price;  // UTF-8, as the alert list had them
    bool mayHaveRunOut = false;     // its run-out time passed while nothing was seen
  };

  // Null takes the program's API client.
  explicit NoticeLedger(XHttpClient* http = nullptr);
  NoticeLedger(const NoticeLedger&) = delete;
  NoticeLedger& operator=(const NoticeLedger&) = delete;

  // Where the notices go, oldest first (the main window's dispatch of pushed notices).
  void SetDeliver(Deliver deliver);
  const Deliver& GetDeliver() const { return deliver_; }
  // The account signed in; empty while nobody is.
  const std::string& Account() const { return uuid_; }
  // The account signed in (the settings store's current user); accepted: the channel's
  // AcceptedConnects now. Its mark is read and a read of what it missed starts.
  void SignIn(const std::string& uuid, std::uint64_t accepted);
  // Nothing waiting is handed on and replies still out are dropped; nothing is taken until
  // the next sign-in.
  void SignOut();
  // What the channel queued, with AcceptedConnects as it stood when it was taken.
  void TakePushes(std::vector<Json::Value> batch, std::uint64_t accepted);
  // On the main window's pump: lets waiting pushes go after kHoldMs and tries a failed read again.
  void Tick();
  void AlertsGone(const std::vector<GoneAlert>& alerts);

  bool Reading() const { return reading_; }
  std::int64_t Mark() const { return mark_; }

 private:
  struct Held {
    Json::Value notice;
    std::uint64_t accepted = 0;  // of the batch it came in
  };
  struct Pending {
    GoneAlert alert;
    std::uint64_t afterRead = 0;  // told by the first read started after this one
  };

  XHttpClient& Http() const;
  // The account is still the settings store's user: what is handed on can be noted as had.
  bool Current() const;
  static std::int64_t IdOf(const Json::Value& notice);
  static std::int64_t TimeOf(const Json::Value& notice);  // its "createTime"; 0 when none
  bool Had(std::int64_t id) const { return id <= mark_ || had_.count(id) > 0; }
  // Counted as had, yet newer than anything had: the record it comes from started anew.
  bool FromNewRecord(const Json::Value& notice) const;
  // What the ledger counts as had reaches up to this id.
  std::int64_t TopHad() const { return had_.empty() ? mark_ : std::max(mark_, *had_.rbegin()); }
  void StartRead();
  void RequestPage(int page);
  void OnPage(const Json::Value& data, bool ok, int page, std::uint64_t session);
  void ReadEnded(bool ok);
  // Hands on what was not had yet, oldest first, and notes it as had.
  void Hand(std::vector<Json::Value> notices);
  void HandHeld();
  void MoveMark(std::int64_t to);
  // Before any read was answered: the mark below the first notice handed on here, -1 when none.
  std::int64_t FirstMark() const;
  void Save();
  // Tells the pending alerts seen gone before read number `read` began that nothing told;
  // answered: the read was (one that may have run out and of which the record says nothing
  // did run out).
  void TellGone(std::uint64_t read, bool answered);

  XHttpClient* http_;
  Deliver deliver_;
  std::string uuid_;
  std::uint64_t session_ = 0;  // a sign-in or sign-out drops the replies of the one before
  nbase::WeakFlagPtr weak_ = std::make_shared<nbase::WeakFlag>();
  std::int64_t mark_ = -1;     // -1: nothing known of the account here yet
  std::set<std::int64_t> had_;  // handed on, above the mark
  std::int64_t newestTime_ = 0;  // the "createTime" of the newest notice had; 0: not known
  std::uint64_t lastAccepted_ = 0;
  static constexpr std::uint64_t kNone = UINT64_MAX;
  std::uint64_t caughtUp_ = kNone;  // the connection whose read was answered
  std::vector<Held> held_;
  std::uint64_t heldSince_ = 0;

  bool reading_ = false;
  bool owed_ = false;  // another read is due once this one ends (or after a failure, at retryAt_)
  std::uint64_t retryAt_ = 0;
  std::uint64_t retryDelay_ = kRetryMs;
  std::uint64_t readAccepted_ = 0;
  std::int64_t readFrom_ = -1;  // the mark the read reads above
  std::int64_t readTop_ = -1;   // the newest notice the read saw
  std::int64_t readTopHad_ = -1;  // TopHad when it was sent
  bool readAnew_ = false;       // the record read started anew
  std::map<std::int64_t, Json::Value> read_;
  std::uint64_t readsStarted_ = 0;

  std::set<int32_t> toldAlerts_;  // pids a notice told this sign-in
  std::vector<Pending> pending_;
};
