/*
 * Posts JSON requests from worker threads and hands their replies to callbacks from Process. A
 * queued request runs through SendRequest: Transfer posts it over a reused session, a change whose
 * reply was lost has its list read, and the reply joins a queue that Process empties. Process may
 * then arrange timed reads of the same list, whose results come back through that queue.
 * PostToServer takes the direct way and returns the reply to its caller. Settings, pools,
 * sessions, replies and change counts each have their own mutex. Queued requests are dropped
 * before Init and after Uninit, when there is no pool.
 */
#include "net/XHttpClient.h"

#include <fmt/format.h>
#include <malloc.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "base/AppServices.h"
#include "base/DeviceId.h"
#include "base/JsonUtil.h"
#include "base/LinkParser.h"
#include "base/RequestEnvelope.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "net/ProtocolLog.h"
#include "net/RequestKinds.h"
#include "platform/kit/SLogger.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Thread.h"
#include "platform/win/CachedThreadPool.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/Window.h"

namespace {

// Replies together at least this large are followed by returning the freed heap: the parse tree
// of a reply is about ten times its text, so one K-line reply of a few thousand bars qualifies.
constexpr size_t kTrimAfterBytes = size_t{256} << 10;

// How often the list of a change told not carried out is read again.
constexpr win::UINT kLateLookMs = 10000;

// Ends a request's count when its task ends, however it ends.
struct Counted {
  // The count is raised by whoever queues the task, not here, so there is no moment at which a
  // queued task goes uncounted.
  explicit Counted(std::atomic<int>& n) : count(n) {}
  ~Counted() { --count; }
  std::atomic<int>& count;
};

}  // namespace

XHttpClient& XHttpClient::GetInstance() {
  static XHttpClient instance;
  return instance;
}

XHttpClient::XHttpClient(CUserDataMgr* userData)
    : userData_(userData ? userData : &CUserDataMgr::GetInstance()) {}

XHttpClient::~XHttpClient() {
  // Expires the guard the timers hold, so one that fires later returns before it touches this
  // object.
  alive_.reset();
  Uninit();
  std::unique_ptr<win::CachedThreadPool> threads;
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    // Moved out under the lock but destroyed after it, so that nobody needing the mutex waits
    // behind running transfers.
    threads = std::move(ownThreads_);
  }
  threads.reset();  // waits for the transfers still running on them
}

void XHttpClient::Init(const std::string& baseUrl, int timeoutMs, int workerCount) {
  // A count outside 0 to 8 is replaced, not cut to the limit: 12 gives 4 workers, while 8 stays 8.
  if (workerCount < 0 || workerCount > 8) workerCount = 4;
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    baseUrl_ = baseUrl;
    timeoutMs_ = timeoutMs;
    version_ = kAppVersionText;
    deviceId_ = GetDeviceId();
    timeZoneOffset_ = CUserDataMgr::GetTimeZoneOffset();
  }
  std::lock_guard<std::mutex> lock(poolMutex_);
  // A repeated Init refreshes the settings above but keeps the pool and its worker count; after
  // Uninit a new pool is made.
  if (!pool_) pool_ = std::make_unique<win::ThreadPool>(static_cast<size_t>(workerCount));
}

void XHttpClient::Uninit() {
  // The lost changes still to be read again end with the client.
  alive_ = std::make_shared<nbase::WeakFlag>();
  std::unique_ptr<win::ThreadPool> pool;
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    // Once the pool is moved out, new requests find none and return, while those already queued
    // still finish below without the lock held.
    pool = std::move(pool_);
  }
  pool.reset();  // runs the queued tasks to the end and joins the workers
  std::deque<std::shared_ptr<http::Session>> handles;
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    // Done after the workers have ended, since their transfers put sessions back into this list.
    handles.swap(handles_);
  }
  // The kept transfer handles go with their open connections.
}

size_t XHttpClient::QueuedTasksForTesting() const {
  std::lock_guard<std::mutex> lock(poolMutex_);
  return pool_ ? pool_->pending() : 0;
}

bool XHttpClient::SettledForTesting() const {
  // The requests first: a task queues its reply before it stops being counted.
  if (requests_.load() != 0 || transfers_.load() != 0 || QueuedTasksForTesting() != 0) return false;
  std::lock_guard<std::mutex> lock(replyMutex_);
  return replies_.empty();
}

const win::CachedThreadPool* XHttpClient::AsyncThreadsForTesting() const {
  std::lock_guard<std::mutex> lock(poolMutex_);
  return ownThreads_.get();
}

void XHttpClient::SetLanguage(const std::string& language) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  language_ = language;
}

std::string XHttpClient::GetLanguage() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return language_;
}

void XHttpClient::SetProxies(const http::Proxies& proxies) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  proxies_ = proxies;
}

std::string XHttpClient::GetBaseUrl() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return baseUrl_;
}

int XHttpClient::GetTimeout() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return timeoutMs_;
}

// Whole division: 5000 ms with a divisor of 2 gives 2500 ms.
int XHttpClient::Scaled(int timeoutMs) const { return timeoutMs / timeoutDivisor_.load(); }

std::string XHttpClient::MakeUrl(const std::string& path) const {
  // A text beginning with "http" passes unchanged. Otherwise path and base are joined as they are,
  // with no slash put between them.
  if (StartsWith(path, "http")) return path;
  return GetBaseUrl() + path;
}

Json::Value XHttpClient::MakeRequestObject(const Json::Value& params) const {
  // The common members are written over this copy, so they win over parameters of the same name.
  Json::Value body = params.isObject() ? params : Json::Value(Json::objectValue);
  // Fetched before the lock is taken, so the store is not called with the settings mutex held.
  const AccountInfoModel account = userData_->GetAccount();
  std::lock_guard<std::mutex> lock(settingsMutex_);
  body["language"] = language_;
  body["device"] = Json::UInt(device_);
  body["sourceId"] = Json::UInt(sourceId_);
  body["deviceId"] = deviceId_;
  // Left out when empty: Transfer and PostToServer tell by this member whether a session was sent.
  if (!account.tradeToken.empty()) body["tradeToken"] = account.tradeToken;
  if (!account.uuid.empty()) body["uuid"] = account.uuid;
  body["v"] = version_;
  body["timeZoneOffset"] = Json::Int(timeZoneOffset_);
  return body;
}

std::string XHttpClient::MakeRequestBody(const Json::Value& params) const {
  return MakeRequestEnvelope(MakeRequestObject(params));
}

// A null value becomes an empty object, so the result holds the common members alone.
std::string XHttpClient::GetCommonParams() const { return JsonToString(MakeRequestObject(Json::Value())); }

std::string XHttpClient::GetCommonQuery() const {
  const AccountInfoModel account = userData_->GetAccount();
  std::lock_guard<std::mutex> lock(settingsMutex_);
  // Tokens may hold "+", "=" or "&": encoded, they cannot break the page's query.
  return fmt::format(
      "language={}&device={}&sourceId={}&deviceId={}&tradeToken={}&uuid={}&v={}&timeZoneOffset={}&os=win",
      UrlEncode(language_), device_, sourceId_, UrlEncode(deviceId_), UrlEncode(account.tradeToken),
      UrlEncode(account.uuid), UrlEncode(version_), timeZoneOffset_);
}

std::shared_ptr<http::Session> XHttpClient::AcquireHandle() {
  http::Proxies proxies;
  int timeoutMs;
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    // Copied out so that the settings mutex is released before the session mutex is taken; the two
    // are not held together.
    proxies = proxies_;
    timeoutMs = timeoutMs_;
  }
  std::shared_ptr<http::Session> handle;
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    // The handle used last: its connection is the likeliest to be still open.
    if (!handles_.empty()) {
      handle = std::move(handles_.back());
      handles_.pop_back();
    }
  }
  // A session is made only when none is idle, so the list grows to about the number of transfers
  // that ran at once.
  if (!handle) {
    handle = std::make_shared<http::Session>();
    handle->SetTimeout(http::Timeout{Scaled(timeoutMs)});
  }
  // Set on reused sessions as well: a proxy change reaches a kept session at its next use.
  handle->SetHeader(http::Header{{"Content-Type", "application/json"}});
  handle->SetProxies(proxies);
  return handle;
}

void XHttpClient::ReleaseHandle(std::shared_ptr<http::Session> handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> lock(handleMutex_);
  // Put at the back, where AcquireHandle takes from.
  handles_.push_back(std::move(handle));
}

namespace {
// A count and not a flag, so scopes can nest; being per thread, it marks only requests made on the
// thread that opened the scope.
thread_local int pollScopes = 0;
}  // namespace

XHttpClient::PollScope::PollScope() { ++pollScopes; }
XHttpClient::PollScope::~PollScope() { --pollScopes; }

void XHttpClient::SetBeat(bool on) {
  // Must come before the wake. QueueReply queues first and reads the beat second, so either it
  // sees the beat off and wakes the window itself, or its reply is already queued when this wake
  // is sent.
  beat_.store(on);
  // A poll's reply queued before this saw the beat on and woke nobody.
  if (!on) WakeMainWindow();
}

void XHttpClient::WakeMainWindow() {
  win::HWND main = AppServices::GetMainHwnd();
  // Without a main window nothing is posted; the reply stays queued until Process next runs.
  if (main && win::IsWindow(main)) win::PostMessage(main, WM_HTTP_RESPONSE, 0, 0);
}

// Builds the reply object but queues nothing; the caller does that. It must run on the requesting
// thread, because the poll mark comes from that thread's scope count. Null means the request needs
// a sign-in that is missing.
XResponsePtr XHttpClient::EnqueueRequest(Guard guard, Callback callback, bool allowWithoutSignIn) {
  if (!IsLogin() && !allowWithoutSignIn) return nullptr;
  auto reply = std::make_shared<XResponse>(std::move(guard), std::move(callback));
  reply->SetPoll(pollScopes > 0);
  return reply;
}

bool XHttpClient::Retried(Retry rule, http::ErrorCode error) {
  // A rule still standing at kByPath counts as no retry here, so callers settle it by path first.
  // A success is not among the errors below either, which is what ends the retry loops.
  if (rule != Retry::kReadOnly) return false;
  switch (error) {
    // No reply in time, or the connection failed or closed before one: a read asks again, no
    // harm done.
    case http::ErrorCode::OPERATION_TIMEDOUT:
    case http::ErrorCode::CONNECTION_FAILURE:
    case http::ErrorCode::EMPTY_RESPONSE:
    case http::ErrorCode::NETWORK_RECEIVE_ERROR:
    case http::ErrorCode::NETWORK_SEND_FAILURE:
      return true;
    default:
      return false;
  }
}

void XHttpClient::Transfer(const std::string& url, const Json::Value& params, XResponse& reply, int timeoutMs,
                           Retry retry) {
  if (retry == Retry::kByPath) retry = request_kind::MaySendAgain(url) ? Retry::kReadOnly : Retry::kNever;
  ++transfers_;
  std::shared_ptr<http::Session> handle = AcquireHandle();
  // Set for each transfer, because a reused session may last have served the other kind of
  // request.
  handle->SetSendOnce(retry == Retry::kNever);
  const Json::Value request = MakeRequestObject(params);
  // Built once before the loop, so repeated tries send the same body.
  const std::string body = MakeRequestEnvelope(request);
  handle->SetTimeout(http::Timeout{Scaled(timeoutMs)});
  http::Response result;
  // Up to three tries, each with the full time limit: a read given 10000 ms can take about 30 s
  // when every try times out.
  for (int attemptsLeft = 3; attemptsLeft > 0; --attemptsLeft) {
    handle->SetUrl(http::Url{url});
    handle->SetBody(http::Body{body});
    result = handle->Post();
    if (!Retried(retry, result.error.code)) break;
  }
  ReleaseHandle(std::move(handle));
  // The reply is also told whether a session token went along, which a refusal alone would not
  // show.
  reply.SetResponse(result, request.isMember("tradeToken"));
  --transfers_;
}

void XHttpClient::QueueReply(const XResponsePtr& reply) {
  {
    std::lock_guard<std::mutex> lock(replyMutex_);
    replies_.push_back(reply);
  }
  // Read after queuing: a beat turned off meanwhile drains the queue itself.
  if (reply->IsPoll() && beat_.load()) return;
  // Posted once the queue is free: the user-interface thread it wakes takes the queue at once.
  WakeMainWindow();
}

// Gives an exception the shape of a failed response, so the callback learns of it through Process
// like any other failure.
void XHttpClient::QueueFailure(const XResponsePtr& reply, const std::string& url, const std::string& message) {
  http::Response failure;
  failure.url = url;
  failure.error.code = http::ErrorCode::INTERNAL_ERROR;
  failure.error.message = message;
  reply->SetResponse(failure);
  QueueReply(reply);
}

void XHttpClient::SettleLostChange(const std::string& url, const Json::Value& params, XResponse& reply,
                                   int timeoutMs, bool settleLater) {
  // Ends here for paths that may be repeated and for replies that were not lost.
  if (request_kind::MaySendAgain(url) || !reply.LostAfterSending(url)) return;
  const uint64_t lostAt = win::ClockNowMs();
  std::string listPath;
  Json::Value listParams;
  std::shared_ptr<XResponse> list;
  uint64_t readAt = 0;
  // When no list shows the change, the reply is still marked unconfirmed below, with a null list
  // and a read time of 0.
  if (request_kind::EffectList(url, params, &listPath, &listParams)) {
    list = std::make_shared<XResponse>();
    // Taken before the transfer: the list is at least as new as this time, so it is not credited
    // with showing calls that landed later.
    readAt = win::ClockNowMs();
    Transfer(MakeUrl(listPath), listParams, *list, timeoutMs, Retry::kReadOnly);
    // Given only to queued requests. PostToServer returns its reply once and has no later call
    // through which to tell more.
    if (settleLater) reply.SetSettleLater(listPath, listParams);
  }
  reply.SetUnconfirmed(std::move(list), lostAt, readAt);
}

void XHttpClient::SettleLater(const XResponsePtr& reply) {
  // One millisecond past the bound. Lost at 1000000 and now 1006000 gives a wait of 114001 ms;
  // once the time has passed, the wait is 1 ms, since the unsigned difference would wrap round.
  const uint64_t at = reply->LostAtMs() + request_kind::kLateArrivalMs + 1, now = win::ClockNowMs();
  ReadListLater(reply, static_cast<win::UINT>(at > now ? at - now : 1), false,
                [](XResponse& copy, std::shared_ptr<const XResponse> list, uint64_t readAt) {
                  copy.SetSettled(std::move(list), readAt);
                });
}

void XHttpClient::LookLater(const XResponsePtr& reply) {
  const uint64_t end = reply->LostAtMs() + request_kind::kLateWatchMs;
  // Stops when the next look would fall after the end: lost at 0, a look is still arranged at
  // 590000 but not at 590001.
  if (win::ClockNowMs() + kLateLookMs > end) return;
  // Passing true ends the looks once the same change has been sent again, as the list might then
  // show the newer one's effect.
  ReadListLater(reply, kLateLookMs, true, [](XResponse& copy, std::shared_ptr<const XResponse> list, uint64_t readAt) {
    copy.SetLateLook(std::move(list), readAt);
  });
}

void XHttpClient::ReadListLater(const XResponsePtr& reply, win::UINT waitMs, bool unlessSuperseded,
                                FillCopy fill) {
  // Taken as a weak copy now: Uninit and the destructor replace or drop the flag, and the timer
  // tests it before it uses any member.
  std::weak_ptr<nbase::WeakFlag> alive = alive_;
  // A timer without a window fires through the message loop of the thread that sets it, so this
  // must be called on a thread that runs one.
  win::SetTimer(nullptr, 0, waitMs, [=, this](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    // Such a timer repeats until it is killed; this makes it fire once.
    win::KillTimer(nullptr, id);
    if (alive.expired() || !reply->IsAlive() || !IsLogin() || (unlessSuperseded && Superseded(*reply))) return;
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (!pool_) return;
    ++requests_;
    pool_->enqueue([this, reply, fill] {
      const Counted counted(requests_);
      // Tested again because the owner may have gone while the task waited in the pool.
      if (!reply->IsAlive()) return;
      // The worker fills a copy, so the reply already handed to the callback does not change under
      // its readers.
      auto copy = std::make_shared<XResponse>(*reply);
      auto list = std::make_shared<XResponse>();
      const uint64_t readAt = win::ClockNowMs();
      // A failed read is logged and the copy still queued, with whatever the list then holds, so
      // Process gets to decide on the next step.
      try {
        Transfer(MakeUrl(reply->SettleListPath()), reply->SettleListParams(), *list, GetTimeout(), Retry::kReadOnly);
      } catch (const std::exception& e) {
        Debug("ReadListLater", e.what());
      }
      fill(*copy, std::move(list), readAt);
      QueueReply(copy);
    });
  });
}

uint64_t XHttpClient::NoteChange(const std::string& url) {
  std::lock_guard<std::mutex> lock(changeMutex_);
  // The first change sent to a URL gets 1, the next 2, and so on.
  return ++changesSent_[url];
}

bool XHttpClient::Superseded(const XResponse& reply) const {
  std::lock_guard<std::mutex> lock(changeMutex_);
  auto it = changesSent_.find(reply.ChangePath());
  // A reply with serial 3 is superseded once the count stands at 4. Changes sent through
  // PostToServer raise the same count.
  return it != changesSent_.end() && it->second != reply.ChangeSerial();
}

void XHttpClient::SendRequest(const std::string& url, const Json::Value& params, const XResponsePtr& reply,
                              int timeoutMs, Retry retry) {
  const std::string target = MakeUrl(url);
  // Counted before the transfer, so an older reply's late looks stop as soon as the newer change
  // sets out.
  if (!request_kind::MaySendAgain(target)) reply->SetChange(target, NoteChange(target));
  Transfer(target, params, *reply, timeoutMs, retry);
  // Runs before the reply is queued: the callback then finds the list already read.
  SettleLostChange(target, params, *reply, timeoutMs, true);
  QueueReply(reply);
}

void XHttpClient::PostAsync(const std::string& path, const Json::Value& params, Guard guard, Callback callback,
                            bool allowWithoutSignIn) {
  // When signed out, a request needs both permission and a living guard. When signed in, a dead
  // guard passes here and is caught in the task, before anything is sent.
  if (!IsLogin() && !(allowWithoutSignIn && !guard.expired())) return;
  // Held until the task is queued, so Uninit cannot take the pool away between the test and the
  // use.
  std::lock_guard<std::mutex> lock(poolMutex_);
  if (!pool_) return;
  XResponsePtr reply = EnqueueRequest(std::move(guard), std::move(callback), allowWithoutSignIn);
  if (!reply) return;
  ++requests_;
  pool_->enqueue([this, path, params, reply] {
    const Counted counted(requests_);
    // The owner has gone: nothing is sent and no reply is queued.
    if (!reply->IsAlive()) return;
    try {
      SendRequest(path, params, reply, GetTimeout());
    } catch (const std::exception& e) {
      Debug("PostAsync", e.what());
      QueueFailure(reply, MakeUrl(path), e.what());
    }
  });
}

// Blocks the calling thread until the reply is there, and needs no pool, so it also works without
// a queued-request Init having made one.
XResponse XHttpClient::PostToServer(const std::string& path, const Json::Value& params, int extraTimeoutMs) {
  ++transfers_;
  std::shared_ptr<http::Session> handle = AcquireHandle();
  const Json::Value request = MakeRequestObject(params);
  const bool sessionGiven = request.isMember("tradeToken");
  const std::string body = MakeRequestEnvelope(request);
  const std::string url = MakeUrl(path);
  http::Response result;
  const Retry retry = request_kind::MaySendAgain(url) ? Retry::kReadOnly : Retry::kNever;
  // Counted although this reply carries no serial, so that late looks for an earlier queued change
  // of the same URL stop.
  if (retry == Retry::kNever) NoteChange(url);
  handle->SetSendOnce(retry == Retry::kNever);
  // Only repeatable paths get past the first try; for them the limits add up to 12000 ms plus
  // three times the extra time.
  for (int attemptsLeft = 3; attemptsLeft > 0; --attemptsLeft) {
    // 5000, 4000 and 3000 ms on top of the caller's extra time.
    handle->SetTimeout(http::Timeout{Scaled((attemptsLeft + 2) * 1000 + extraTimeoutMs)});
    handle->SetUrl(http::Url{url});
    handle->SetBody(http::Body{body});
    result = handle->Post();
    if (!Retried(retry, result.error.code)) break;
  }
  ReleaseHandle(std::move(handle));
  --transfers_;
  XResponse reply;
  reply.SetResponse(result, sessionGiven);
  // The list is read with the first try's limit, and false keeps any later read from being
  // arranged.
  SettleLostChange(url, params, reply, 5000 + extraTimeoutMs, false);
  if (reply.IsRelogin() && !sessionGiven) {
    // Asked without a session, the server can only answer that there is none: no fault.
    KIT_LOG(kit::LogLevel::Info, "xhttp", fmt::format("{}: no session given, ErrorCode={}", url, reply.GetErrorCode()));
  } else if (!reply.IsSuccess()) {
    KIT_LOG(kit::LogLevel::Error, "xhttp",
            fmt::format("{}, ErrorCode={}, ErrorMsg={}\r\nparams={}", result.url.empty() ? url : result.url,
                        reply.GetErrorCode(), reply.GetErrorInfo(), JsonToString(protocol_log::Redacted(params))));
  }
  return reply;
}

std::future<XResponse> XHttpClient::PostToServerAsync(const std::string& path, const Json::Value& params,
                                                      int extraTimeoutMs) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  // Made on first use and kept apart from the request pool, so long calls here do not occupy its
  // workers. Uninit leaves these threads alone; the destructor ends them.
  if (!ownThreads_) ownThreads_ = std::make_unique<win::CachedThreadPool>();
  return ownThreads_->Run([this, path, params, extraTimeoutMs] { return PostToServer(path, params, extraTimeoutMs); });
}

void XHttpClient::Process() {
  std::vector<XResponsePtr> replies;
  try {
    std::lock_guard<std::mutex> lock(replyMutex_);
    // Swapping empties the queue at once, so callbacks run without the lock and may send requests
    // themselves. Replies queued meanwhile wait for the next call.
    replies.swap(replies_);
  } catch (const std::exception& e) {
    win::OutputDebugStringA(fmt::format("XHttpClient::Process locker: {}\r\n", e.what()).c_str());
  }
  size_t bytes = 0;
  for (const XResponsePtr& reply : replies) {
    // Counted before the guard is tested, since a reply nobody wants any more frees its memory as
    // well.
    bytes += reply->TextSize();
    // Skipping a reply here also ends its timed reads, as the next one is arranged further down.
    if (!reply->IsAlive()) continue;
    // A late look whose list is as it was tells nothing new: only the next look is arranged.
    if (reply->IsLateLook() && reply->LateLookUnchanged()) {
      LookLater(reply);
      continue;
    }
    reply->Invoke();
    // Its list could not tell yet: read once more after the late calls, and told again.
    if (reply->SettlingWanted()) SettleLater(reply);
    // Told not carried out: looked for a while longer.
    else if (reply->LateLooksWanted()) LookLater(reply);
  }
  // Must come before the trim: until the replies are released, their parse trees are still in use
  // and there is little to give back.
  replies.clear();
  // A large reply (thousands of K-line bars) leaves megabytes of freed parse nodes with the
  // allocator once read; give them back to the system instead of holding them until the next.
  if (bytes >= kTrimAfterBytes) malloc_trim(0);
}

void XHttpClient::Debug(const std::string& name, const std::string& text) {
  KIT_LOG(kit::LogLevel::Error, "xhttp", fmt::format("{} {}\r\n", name, text));
}

// The common road for requests with their own work function. That function must queue the reply
// itself; only an exception is queued here. The name is kept as a bare pointer until the task has
// run, so it has to stay valid that long, as a string literal does.
void XHttpClient::Submit(const char* name, Gate gate, Guard guard, Callback callback,
                         std::function<void(const XResponsePtr&)> work) {
  if (gate == Gate::SignedIn && !IsLogin()) return;
  std::lock_guard<std::mutex> lock(poolMutex_);
  if (!pool_) return;
  // A gate other than SignedIn reaches this point when signed out, but only Open gets a reply
  // object then; the others end at the null test.
  XResponsePtr reply = EnqueueRequest(std::move(guard), std::move(callback), gate == Gate::Open);
  if (!reply) return;
  ++requests_;
  pool_->enqueue([this, name, reply, work = std::move(work)] {
    const Counted counted(requests_);
    if (!reply->IsAlive()) return;
    try {
      work(reply);
    } catch (const std::exception& e) {
      // Window code must never run on a worker: the failure goes through the drain too.
      Debug(name, e.what());
      QueueFailure(reply, "", e.what());
    }
  });
}

void XHttpClient::Request(const char* name, const std::string& path, Json::Value params, Gate gate, int timeoutMs,
                          Guard guard, Callback callback) {
  Submit(name, gate, std::move(guard), std::move(callback),
         [this, path, params = std::move(params), timeoutMs](const XResponsePtr& reply) {
           // The client's own time limit is looked up on the worker, so a change made while the
           // request waited still applies.
           SendRequest(path, params, reply, timeoutMs == kClientTimeout ? GetTimeout() : timeoutMs);
         });
}
