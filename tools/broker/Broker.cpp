#include "tools/broker/Broker.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/Jitter.h"
#include "tools/broker/Routes.h"
#include "tools/broker/Texts.h"

namespace broker {

struct Broker::Api {
  explicit Api(const BrokerOptions& o) : state(o, o.startMs ? o.startMs : RealNowMs()) {
    AddStartupRoutes(routes);
    AddQuoteRoutes(routes);
    AddTradeRoutes(routes);
    AddOrderRoutes(routes);
    AddAccountRoutes(routes);
    AddUserRoutes(routes);
    AddChartWndRoutes(routes);
    AddAlarmRoutes(routes);
    AddQuickTradeRoutes(routes);
    AddMessageRoutes(routes);
    AddWalletRoutes(routes);
    AddNewsRoutes(routes);
    AddCopyTradeRoutes(routes);
    InitMessageState(state);
    InitNewsState(state);
    InitCopyTradeState(state);
  }

  BrokerState state;
  RouteTable routes;

  httplib::Server http;
  std::thread httpThread;
  std::thread tickThread;
  std::mutex tickMutex;
  std::condition_variable tickWake;
  bool stopping = false;
  bool released = false;  // the held replies may go (guarded by tickMutex)
  std::atomic<bool> jitter{true};

  // Holds a reply back by the jitter's next delay; the broker's stop ends the wait. One request of
  // a connection is answered before the next is read, so its replies keep their order.
  void LeaveLate() {
    if (!jitter || !Jitter::Get().On()) return;
    const auto delay = Jitter::Get().Next();
    std::unique_lock<std::mutex> lock(tickMutex);
    tickWake.wait_for(lock, delay, [this] { return stopping; });
  }

  // Null for an unknown path. A refusal is worded in the caller's language.
  Json::Value Dispatch(const std::string& path, const Json::Value& req) {
    const Route* route = routes.Find(path);
    if (!route) return Json::Value();
    const Lang lang = LangOfCall(req);
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls[path];
    // Everything but the open paths belongs to the signed-in trader.
    if (!route->open && (state.tradeToken.empty() || TextOf(req, "tradeToken") != state.tradeToken)) {
      ++state.sessionRefusals[path];
      return Fail("00018", Tr(lang, "session_expired"));
    }
    if (!route->open && req["language"].isString()) state.language = req["language"].asString();
    if (auto canned = state.cannedData.find(path); canned != state.cannedData.end()) return Ok(canned->second);
    Json::Value reply = route->handler(state, req);
    if (reply.isObject() && !reply["success"].asBool() && reply["errorInfo"].isString())
      reply["errorInfo"] = Localize(lang, reply["errorInfo"].asString());
    return reply;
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

  // A notice of the book's: a position or order that changed by itself.
  static Json::Value BookNotice(const BookEvent& e, Lang lang) {
    Json::Value notice;
    notice["type"] = "notice";
    notice["sendType"] = 1;
    notice["title"] = Localize(lang, e.title);
    notice["body"] = Localize(lang, e.body);
    notice["pcDlgType"] = 0;
    notice["url"] = "";
    notice["data"] = Json::Value(Json::objectValue);
    return notice;
  }

  void Tick(ChannelServer& quote, ChannelServer& push, int n) {
    std::map<std::string, std::string> records;
    // What each account is to be told, in the order it happened, as kept by the message centre;
    // whether it also goes over the quote channel (which carries the book's and the quick trades'
    // notices as well).
    struct Told {
      std::string uuid;
      Json::Value notice;
      bool quoteToo = false;
    };
    std::vector<Told> told;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      // The market moves for every account: the signed-out accounts' stops, orders and alerts
      // act too, and what they were told waits in their message centres until they sign in.
      auto step = [this, &told] {
        const std::string uuid = state.accountInPlace;
        const Lang lang = LangOf(state.language);  // the account's, whose notices these are
        for (const BookEvent& e : state.book.Tick()) told.push_back({uuid, state.KeepPushed(BookNotice(e, lang)), true});
        NoteBookInMailbox(state);  // mailbox: the trade tab tells executions and stops as they happen
        for (Json::Value& notice : StepQuickTrade(state)) told.push_back({uuid, state.KeepPushed(std::move(notice)), true});
        for (Json::Value& fired : FireAlerts(state)) told.push_back({uuid, state.KeepPushed(std::move(fired)), false});
      };
      for (int i = 0; i < n; ++i) {  // n == 0 only publishes
        state.market.Step(state.options.startMs ? state.market.NowMs() + 1000 : RealNowMs());
        step();
        std::vector<std::string> others;
        for (const auto& [uuid, account] : state.otherAccounts) others.push_back(uuid);
        for (const std::string& uuid : others) state.WithAccount(uuid, step);
      }
      for (const Instrument& in : state.market.Instruments()) {
        // Clients subscribe by the name shown; the record itself carries the trade code.
        records[in.code] = state.market.QuoteRecord(in.code);
        if (in.name != in.code) records[in.name] = records[in.code];
      }
    }
    quote.PublishQuotes(records);
    push.PublishQuotes(records);
    for (const Told& t : told) {
      const std::string text = JsonToString(t.notice);
      if (t.quoteToo) quote.Push(text, t.uuid);
      push.Push(text, t.uuid);
    }
  }
};

Broker::Broker(BrokerOptions options)
    : options_(std::move(options)),
      api_(std::make_unique<Api>(options_)),
      quote_(options_.channelKey),
      push_(options_.channelKey) {
  SetJitter(options_.jitter);
}

Broker::~Broker() { Stop(); }

bool Broker::Start() {
  Jitter::Get();  // says its seed now, before any reply
  if (!quote_.Start(options_.host, options_.quotePort) || !push_.Start(options_.host, options_.pushPort)) return false;
  {
    std::lock_guard<std::mutex> lock(api_->state.mutex);
    api_->state.quotePort = quote_.Port();
    api_->state.pushPort = push_.Port();
  }
  Api* api = api_.get();
  Step(0);  // publishes the opening prices, so that the first subscribers get records at once
  api->http.Post(R"(/api/.*)", [this, api](const httplib::Request& req, httplib::Response& res) {
    Misbehaviour m;
    {
      std::lock_guard<std::mutex> lock(api->state.mutex);
      m = api->state.misbehaviour;
    }
    if (!m.loseCallPath.empty() && m.loseCallPath == req.path) {
      {
        std::lock_guard<std::mutex> lock(api->state.mutex);
        ++api->state.lostCalls[req.path];
      }
      api->LeaveLate();
      res.set_content_provider(
          64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    const bool delay = (m.replyDelayMs > 0 || m.holdUntilReleased) && (m.delayPath.empty() || m.delayPath == req.path);
    std::string doneFirst;  // the answer of a call carried out before its delay
    if (delay && m.delayAfterCall) doneFirst = HandleApi(req.path, req.body);
    if (delay) {
      // Wake early when the broker stops, so that shutdown never waits for a long delay.
      std::unique_lock<std::mutex> lock(api->tickMutex);
      if (m.holdUntilReleased)
        api->tickWake.wait(lock, [api] { return api->stopping || api->released; });
      else
        api->tickWake.wait_for(lock, std::chrono::milliseconds(m.replyDelayMs), [api] { return api->stopping; });
    }
    bool loseReply = !m.loseReplyPath.empty() && m.loseReplyPath == req.path;
    if (loseReply && m.loseEvery > 1) {
      std::lock_guard<std::mutex> lock(api->state.mutex);
      loseReply = ++api->state.lossCounter % m.loseEvery == 0;
    }
    if (loseReply && doneFirst.empty()) HandleApi(req.path, req.body);
    std::string body;
    if (!(m.dropConnection || loseReply || m.httpStatus != 0 || m.garbage))
      body = delay && m.delayAfterCall ? doneFirst : HandleApi(req.path, req.body);
    api->LeaveLate();
    if (m.dropConnection || loseReply) {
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
    if (body.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(body, "application/json");
  });
  AddPageRoutes(api->http, api->state);
  // Stop waits for idle keep-alive connections to time out: keep that short.
  api->http.set_keep_alive_timeout(1);
  // Each kept connection holds a server thread: the client's workers, its image loader, web
  // pages and the tests' own requests together need more than the library's few.
  api->http.new_task_queue = [] { return new httplib::ThreadPool(32); };
  int port = options_.apiPort ? (api->http.bind_to_port(options_.host.c_str(), options_.apiPort) ? options_.apiPort : -1)
                              : api->http.bind_to_any_port(options_.host.c_str());
  if (port <= 0) return false;
  apiPort_ = static_cast<std::uint16_t>(port);
  {
    std::lock_guard<std::mutex> lock(api->state.mutex);
    api->state.apiPort = apiPort_;
  }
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
  {
    std::lock_guard<std::mutex> lock(api_->tickMutex);
    api_->released = false;
  }
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  api_->state.misbehaviour = m;
}

void Broker::SetJitter(bool on) {
  api_->jitter = on;
  quote_.SetJitter(on);
  push_.SetJitter(on);
}

void Broker::ReleaseHeldReplies() {
  {
    std::lock_guard<std::mutex> lock(api_->tickMutex);
    api_->released = true;
  }
  api_->tickWake.notify_all();
}

void Broker::PushNotice(const Json::Value& notice, const std::string& uuid) {
  Json::Value kept = notice;
  if (!uuid.empty()) {
    std::lock_guard<std::mutex> lock(api_->state.mutex);
    BrokerState& s = api_->state;
    if (uuid == s.accountInPlace || s.otherAccounts.count(uuid) || s.accounts.count(uuid))
      s.WithAccount(uuid, [&] { kept = s.KeepPushed(notice); });
  }
  push_.Push(JsonToString(kept), uuid);
  quote_.Push(JsonToString(kept), uuid);
}

void Broker::WithState(const std::function<void(Market&, Book&)>& f) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  f(api_->state.market, api_->state.book);
}

std::string Broker::HandleApi(const std::string& path, const std::string& envelope) {
  Json::Value reply = api_->Handle(path, envelope);
  if (reply.isNull()) return {};
  return Api::Wrap(reply);
}

void Broker::SetRecharge(const RechargeState& state) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  api_->state.recharge = state;
}

void Broker::SetUserValue(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  api_->state.userValues[key] = text;
}

std::string Broker::UserValue(const std::string& key) const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  auto it = api_->state.userValues.find(key);
  return it == api_->state.userValues.end() ? std::string() : it->second;
}

IdStart IdStart::FromClock(std::int64_t nowMs) {
  // Seconds since 2025 (the alert pids, 32 bits, last until 2042).
  const std::int64_t s = std::max<std::int64_t>(1, nowMs / 1000 - 1735689600);
  IdStart ids;
  ids.mail = s * 1000 + 1;
  ids.alert = static_cast<std::int32_t>(std::min<std::int64_t>(s * 4, INT32_MAX - 1000000));
  ids.account = s * 10;
  ids.book = s;
  ids.quick = ids.payment = s * 1000 + 1;
  ids.session = s * 1000;
  return ids;
}

IdStart Broker::NextIds() const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  const BrokerState& s = api_->state;
  IdStart ids;
  ids.mail = s.nextMailId;
  ids.alert = s.nextAlertPid;
  ids.account = s.nextAccount + 1;
  ids.book = s.accountBooks + 1;  // the demo account's range lies above the last one opened
  ids.quick = s.nextQuickId;
  ids.payment = s.nextPaymentId;
  ids.session = s.options.ids.session + s.signIns;
  return ids;
}

std::string Broker::TradeToken() const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  return api_->state.tradeToken;
}

// --- order -------------------------------------------------------------------------------------

void Broker::SetMarketClosed(const std::string& code, bool closed) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  if (closed)
    api_->state.closedMarkets.insert(code);
  else
    api_->state.closedMarkets.erase(code);
}

int Broker::OrderCalls() const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  return api_->state.orderCalls;
}

void Broker::WithApiState(const std::function<void(BrokerState&)>& f) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  f(api_->state);
}

bool Broker::WithAccountState(const std::string& name, const std::function<void(BrokerState&)>& f) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  BrokerAccount* a = broker::FindAccount(api_->state, name);
  if (!a) return false;
  api_->state.WithAccount(a->uuid, [this, &f] { f(api_->state); });
  return true;
}

// --- account -----------------------------------------------------------------------------------

std::string Broker::SmsCode(const std::string& purpose, const std::string& telCode, const std::string& phone) const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  return AccountSmsCode(api_->state, purpose, telCode, phone);
}

int Broker::VerificationMails(const std::string& email) const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  auto it = api_->state.verificationMails.find(email);
  return it == api_->state.verificationMails.end() ? 0 : it->second;
}

bool Broker::FindAccount(const std::string& name, BrokerAccount* out) const {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  BrokerAccount* a = broker::FindAccount(api_->state, name);
  if (a && out) *out = *a;
  return a != nullptr;
}

bool Broker::EditAccount(const std::string& name, const std::function<void(BrokerAccount&)>& edit) {
  std::lock_guard<std::mutex> lock(api_->state.mutex);
  BrokerAccount* a = broker::FindAccount(api_->state, name);
  if (a) edit(*a);
  return a != nullptr;
}

}  // namespace broker
