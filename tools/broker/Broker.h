// The loopback broker stand-in: the HTTP API server (every request in the enciphered envelope,
// every reply {"data": <enciphered {"success","errorCode","errorInfo","data"}>}), the quote and
// push channel servers, and the simulated market and demo account behind them.
//
// Tests start it in-process on ephemeral loopback ports and step the market themselves (or give
// a tick interval); the same seed and the same steps give the same prices. Thread-safe: one
// lock guards the market and the account; the servers run on their own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

#include "tools/broker/Book.h"
#include "tools/broker/ChannelServer.h"
#include "tools/broker/Market.h"

namespace broker {

struct BrokerState;

// Where the stand-in's ids start. A server keeps its counters with its state and never gives an
// id twice across its runs; the stand-in keeps no state, so the program draws its ids from its
// start time (FromClock), and a test that starts it again hands on the run before's
// (Broker::NextIds). The defaults are those of a first run.
struct IdStart {
  std::int64_t mail = 1;        // mailbox items and pushed notices, one count
  std::int32_t alert = 11;      // alert pids, of every account (the demo account's three first)
  std::int64_t account = 2;     // registered accounts: "u-<100000 + n>", account number 8000000 + n
  std::int64_t book = 0;        // the demo account's positions and orders from book * 10^7 + 100001;
                                // each registered account's range of 10^7 ids above it
  std::int64_t quick = 700001;  // quick positions
  std::int64_t payment = 700001;
  std::int64_t session = 1;     // sign-ins, which the session tokens are made of
  // Above every id of a run that started before nowMs (at a second's distance, and taking fewer
  // than 1000 mail items, quick positions, payments or sign-ins, 4 alerts and 10 registrations a
  // second).
  static IdStart FromClock(std::int64_t nowMs);
};

struct BrokerOptions {
  std::uint64_t seed = 20260101;
  std::string host = "127.0.0.1";
  std::uint16_t apiPort = 0;  // 0: any free port
  std::uint16_t quotePort = 0;
  std::uint16_t pushPort = 0;
  int tickMs = 0;              // > 0: the broker steps itself at this interval
  std::int64_t startMs = 0;    // market clock at start; 0 takes the real clock. Each Step adds 1 s
                               // when set, else reads the real clock.
  std::string username = "demo";
  std::string password = "demo1234";
  std::string channelKey = "dravik-channel-key";
  double balance = 10000;
  int extraInstruments = 0;  // generated instruments listed after the fixed catalogue (load tests)
  int klineBars = 300;       // bars of a K-line request that names no count
  int marketNoticesKept = 500;  // the mailbox keeps the latest this many market notices
  int pushesKept = 500;         // the message centre keeps the latest this many pushed notices an account
  IdStart ids;
  // With DRAVIK_STANDIN_JITTER_MS set, replies and channel frames leave late (tools/broker/Jitter.h).
  // false: never, for a case whose subject is the timing of the replies itself.
  bool jitter = true;
};

// Ways a test can make the API server misbehave. Defaults behave.
struct Misbehaviour {
  int replyDelayMs = 0;    // hold replies this long (past the client's time-out, say)
  std::string delayPath;   // only replies of this path; empty: all
  int httpStatus = 0;      // answer every call with this HTTP status and no body
  bool garbage = false;    // answer with bytes that are neither JSON nor enciphered
  bool dropConnection = false;  // close the connection without any answer
  bool refuseSignIn = false;    // "/api/user/login" fails with errorCode "00011"
  std::string loseReplyPath;    // this path's call is carried out, then the connection closes
                                // without its answer (a reply lost on the way back)
  std::string loseCallPath;     // this path's call is not carried out and the connection closes
                                // without an answer (a call lost on its way)
  int loseEvery = 0;            // with loseReplyPath: only every n-th call of it (0 or 1: every one)
  bool delayAfterCall = false;  // carry the delayed call out first, then hold its reply (a slow
                                // way back); otherwise the call itself waits
  bool holdUntilReleased = false;  // the delay lasts until ReleaseHeldReplies, however long: a test
                                   // that watches the client meanwhile does not race a timer
};

// The account's recharge state as the about-you and recharge-offer paths report it.
struct RechargeState {
  int aboutYouStatus = 0;  // 0: the trader has not answered the about-you questions
  std::string currency = "USD";
  int countryId = 44;      // 0: no country on the account; the member is left out
  std::string giftType = "1";  // "rechargeType" of the gift offer; "-1" ends the client's polling
};

// One trader's account as the stand-in keeps it: the demo account and every registered one.
struct BrokerAccount {
  std::string uuid;
  std::string username;  // the sign-in name: "demo", an e-mail address or a phone number
  std::string password;
  std::string accountNum;
  std::string email;
  std::string telCode;  // without "+"
  std::string mobileNum;
  std::string nickName;
  std::string language = "en-US";
  std::string avatar;    // address of the uploaded picture; empty before the first upload
  std::string avatarPng; // the uploaded picture's bytes
  std::uint64_t regTime = 0;
  std::uint64_t totalExp = 0;
  int emailActive = 0;   // 1: the e-mail address was verified
  int emailModify = 1;   // 0: the bound e-mail address may not be changed
  int mobileModify = 1;  // 0: the bound phone number may not be changed
  int status = 1;        // account status 1..10
  int vipStatus = 1;
  std::string vipLevel = "V0";
  std::int64_t vipExpireDate = 0;
};

class Broker {
 public:
  explicit Broker(BrokerOptions options = {});
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Binds the three servers; false when a port cannot be bound.
  bool Start();
  void Stop();

  std::uint16_t ApiPort() const { return apiPort_; }
  std::uint16_t QuotePort() const { return quote_.Port(); }
  std::uint16_t PushPort() const { return push_.Port(); }
  std::string BaseUrl() const;  // "http://127.0.0.1:<api port>"

  // Moves the market n ticks; each tick applies stops and pending orders, publishes the quotes of
  // subscribed codes and pushes a notice for every position or order that changed by itself.
  void Step(int n = 1);

  // Takes effect for calls that arrive from now on; a new one also ends what was released.
  void SetMisbehaviour(const Misbehaviour& m);
  // Lets the replies held by holdUntilReleased go, and every later one of that misbehaviour.
  void ReleaseHeldReplies();
  // As BrokerOptions::jitter, from now on.
  void SetJitter(bool on);
  ChannelServer& QuoteServer() { return quote_; }
  ChannelServer& PushServer() { return push_; }

  // Pushes a notice object to the push connections of `uuid`, which keeps it among its pushed
  // notices with an "id" of the message centre's (an unknown uuid keeps nothing); without a uuid
  // to every push connection, kept for nobody (a broadcast).
  void PushNotice(const Json::Value& notice, const std::string& uuid = "");

  // Runs f with the market and the signed-in account's book under the broker's lock.
  void WithState(const std::function<void(Market&, Book&)>& f);

  // The API as the HTTP handler runs it, without HTTP: the envelope text in, the reply body
  // out (empty for an unknown path).
  std::string HandleApi(const std::string& path, const std::string& envelope);

  void SetRecharge(const RechargeState& state);
  // The per-user values ("/api/user/value/add", "/api/user/value/list") of the account.
  void SetUserValue(const std::string& key, const std::string& text);
  std::string UserValue(const std::string& key) const;  // empty when none

  std::string TradeToken() const;  // of the signed-in session; empty before sign-in
  // Where the ids of a run that follows this one start, none given before.
  IdStart NextIds() const;
  std::string Uuid() const { return "u-100001"; }

  // --- account -------------------------------------------------------------------------------
  // The last code sent by SMS to the number for registration ("register") or for the profile's
  // phone dialogs ("info"); empty when none was sent.
  std::string SmsCode(const std::string& purpose, const std::string& telCode, const std::string& phone) const;
  // Verification mails sent to the address.
  int VerificationMails(const std::string& email) const;
  // The account signed in under the name (username, e-mail, or phone number without code).
  bool FindAccount(const std::string& name, BrokerAccount* out) const;
  // Changes a stored account in place (e-mail verified, changes not allowed, ...).
  bool EditAccount(const std::string& name, const std::function<void(BrokerAccount&)>& edit);
  // --- /account ------------------------------------------------------------------------------

  // --- order ---------------------------------------------------------------------------------
  // A closed market refuses new orders on the code ("30012"); prices still move.
  void SetMarketClosed(const std::string& code, bool closed);
  // Calls of the order paths that reached the broker: market orders and pending orders placed or
  // refused, lost replies included.
  int OrderCalls() const;
  // Runs f with the whole server state (vouchers, rebates, copy reasons) under the broker's lock;
  // the account state in it is the signed-in account's (the demo account's before any sign-in).
  void WithApiState(const std::function<void(BrokerState&)>& f);
  // The same with the state of the account signed in under the name (username, e-mail, or phone
  // number) in place of the session's; false when there is no such account.
  bool WithAccountState(const std::string& name, const std::function<void(BrokerState&)>& f);
  // --- /order --------------------------------------------------------------------------------

  struct Api;

 private:
  BrokerOptions options_;
  std::unique_ptr<Api> api_;
  ChannelServer quote_;
  ChannelServer push_;
  std::uint16_t apiPort_ = 0;
};

}  // namespace broker
