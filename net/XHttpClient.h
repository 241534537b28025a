// The process-wide client of the broker's HTTP API. Every call is a POST of the request's JSON,
// completed with the common fields and wrapped in the enciphered envelope; the reply comes back
// as an XResponse.
//
// Call forms: PostAsync and the per-path request methods run on the worker pool and hand the
// reply to the callback on the user-interface thread (a worker queues it and posts
// WM_HTTP_RESPONSE to the main window; Process drains the queue there), or never when the
// caller's weak guard has expired or a gated request is made while signed out. PostToServer
// blocks its caller; PostToServerAsync runs it at once on a thread of its own, one kept for the
// next such call once it is done (a reload every few seconds starts no thread).
//
// Every callback runs on the thread that calls Process, failures included: a transfer error,
// an HTTP error, a failed price request or an exception inside a task all arrive as a reply
// that is not a success. A request that only reads (request_kind::IsRead: the lists, the price,
// the start-up requests), and the sign-in, are tried up to 3 times while the transfer times out or
// the connection fails or closes without a reply (request_kind::MaySendAgain). Any other request
// changes something on the server (an order, an alert, a payment, a gift, a favourite) and is
// sent once: a try whose reply was lost may have been carried out. Its reply is then
// IsUnconfirmed, its error text says so, and the list that shows the change is read again before
// the callback runs (XResponse::Reread; the caller judges it with FateOf, net/ChangeFate.h). A
// list read so soon shows a change made, never one not made: the call may still land
// (request_kind::kLateArrivalMs). When it could not tell, the list is read once more after that
// time and the callback runs a second time with it (the caller's guard still alive, signed in).
// When that list showed it not made, the list is read now and then for a while longer, and the
// callback runs again whenever it has changed, so that a call that lands later still is told
// (XResponse::IsLateLook); another change of the same path ends that.
//
// Threads: request methods, SetLogin and Process on the user-interface thread; everything else
// is safe on any thread.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "net/XResponse.h"
#include "platform/http/Http.h"
#include "platform/win/Types.h"

class CUserDataMgr;
namespace win {
class CachedThreadPool;
class ThreadPool;
}

// Posted to the main window when a reply waits in the queue.
inline constexpr win::UINT WM_HTTP_RESPONSE = 11012;

class XHttpClient {
 public:
  using Callback = XResponse::Callback;
  using Guard = nbase::WeakFlagGuard;

  static XHttpClient& GetInstance();

  // The program uses GetInstance; tests build clients of their own over a store of their own.
  explicit XHttpClient(CUserDataMgr* userData = nullptr);
  ~XHttpClient();
  XHttpClient(const XHttpClient&) = delete;
  XHttpClient& operator=(const XHttpClient&) = delete;

  // Sets the base URL and time-out; the first call creates the pool (workerCount outside 0..8
  // gives 4), a second keeps it.
  void Init(const std::string& baseUrl, int timeoutMs, int workerCount);
  // Stops and deletes the pool after its queued tasks and closes the kept connections; later
  // asynchronous requests, and the lost changes waiting to be read again, are dropped.
  void Uninit();

  void SetLogin(bool signedIn) { signedIn_.store(signedIn); }
  bool IsLogin() const { return signedIn_.load(); }

  // Requests made on this thread while one lives are polls. While the beat runs (SetBeat), a
  // poll's reply wakes no thread: it waits in the queue for the beat's Process, so that the
  // polls due together and the pump share one wake-up of the user-interface thread instead of
  // one each as their replies come in.
  class PollScope {
   public:
    PollScope();
    ~PollScope();
    PollScope(const PollScope&) = delete;
    PollScope& operator=(const PollScope&) = delete;
  };
  // On while a timer calls Process on every beat (the main window's pump); turned off, what waits
  // is drained at once. User-interface thread.
  void SetBeat(bool on);
  void SetLanguage(const std::string& language);
  std::string GetLanguage() const;
  void SetProxies(const http::Proxies& proxies);
  std::string GetBaseUrl() const;
  int GetTimeout() const;

  void PostAsync(const std::string& path, const Json::Value& params, Guard guard, Callback callback,
                 bool allowWithoutSignIn);
  XResponse PostToServer(const std::string& path, const Json::Value& params, int extraTimeoutMs);
  std::future<XResponse> PostToServerAsync(const std::string& path, const Json::Value& params, int extraTimeoutMs);

  // When a transfer is tried again: never (a change: it may have been carried out), after a
  // time-out or a connection that failed or closed without a reply (a read), or as the path's
  // kind says (request_kind::MaySendAgain).
  enum class Retry { kNever, kReadOnly, kByPath };
  // True when a transfer that ended so is tried again under the rule.
  static bool Retried(Retry rule, http::ErrorCode error);

  // A new reply handle, or an empty one when the sign-in rule forbids the request.
  XResponsePtr EnqueueRequest(Guard guard, Callback callback, bool allowWithoutSignIn);
  // The worker transfer: posts, fills the reply, queues it and posts WM_HTTP_RESPONSE.
  void SendRequest(const std::string& url, const Json::Value& params, const XResponsePtr& reply, int timeoutMs,
                   Retry retry = Retry::kByPath);
  std::string MakeRequestBody(const Json::Value& params) const;
  // The completed request object before the envelope.
  Json::Value MakeRequestObject(const Json::Value& params) const;
  std::string GetCommonParams() const;
  // The common fields as a URL query for web pages; each value is URL-encoded.
  std::string GetCommonQuery() const;

  std::shared_ptr<http::Session> AcquireHandle();
  void ReleaseHandle(std::shared_ptr<http::Session> handle);

  // Calls the callbacks of the queued replies whose guard is alive (user-interface thread).
  void Process();
  // Logs "<name> <text>" at error level under "xhttp".
  static void Debug(const std::string& name, const std::string& text);

  // Divides every time-out of the client (the per-request ones included) so that tests of
  // time-outs and retries run in milliseconds. 1 in the program.
  void SetTimeoutDivisorForTesting(int divisor) { timeoutDivisor_.store(divisor < 1 ? 1 : divisor); }
  // Requests still waiting for a worker of the pool.
  size_t QueuedTasksForTesting() const;
  // PostToServerAsync's threads; null before its first call.
  const win::CachedThreadPool* AsyncThreadsForTesting() const;
  // Transfers under way (retries included), the synchronous ones too.
  int TransfersForTesting() const { return transfers_.load(); }
  // Asynchronous requests from being queued until their task has ended (its reply queued).
  int RequestsForTesting() const { return requests_.load(); }
  // Nothing queued, under way, or answered and not yet told to its caller (user-interface thread:
  // the replies are told there, so a true answer holds until this thread sends again).
  bool SettledForTesting() const;

  // Start-up, sign-in, account and service requests.
  void StartupInit(Guard guard, Callback callback);
  void GetLoginCountryDict(Guard guard, Callback callback);
  void Login(const std::string& username, const std::string& password, const std::string& telCode, Guard guard,
             Callback callback);
  void CheckAutoUpdate(Guard guard, Callback callback);
  void CheckUpdate(Guard guard, Callback callback);
  void GetAccountInfo(Guard guard, Callback callback);
  void GetAccountPoints(Guard guard, Callback callback);
  void GetUserValueList(const std::string& optKey, Guard guard, Callback callback);
  void ClickHelpline(Guard guard, Callback callback);
  void GetNoticeList(Guard guard, Callback callback);
  void GetAnalysisList(int32_t startId, int32_t count, Guard guard, Callback callback);
  void GetAnalysisPage(int32_t page, int32_t pageSize, Guard guard, Callback callback);
  void Translate(const std::string& text, const std::string& target, Guard guard, Callback callback);
  void PostUrl(const std::string& pathOrUrl, Guard guard, Callback callback);

  // Quotation and instrument requests. period is a KLinePeriod index (0..10).
  void GetSymbolList(Guard guard, Callback callback);
  void GetFavoriteList(Guard guard, Callback callback);
  void UpdateFavorite(const std::string& products, Guard guard, Callback callback);
  void GetTradeSymbols(Guard guard, Callback callback);
  void GetProductList(Guard guard, Callback callback);
  void GetProductTradeTime(const std::string& codes, Guard guard, Callback callback);
  void GetKLine(const std::string& code, int32_t period, Guard guard, Callback callback);
  void GetLatestKLine(const std::string& code, int32_t period, Guard guard, Callback callback);

  // Trading requests. Opening and closing first ask the price; a failed or incomplete price
  // reply sends no order and reaches the callback as a failure.
  void DoCreatePosition(const Json::Value& order, Guard guard, Callback callback);
  void DoCreatePosition(const std::string& code, int32_t buyType, const std::string& productId,
                        const std::string& createPrice, int32_t orderNumber, const std::string& stopProfit,
                        const std::string& stopLoss, int32_t isJuan, const std::string& voucherIds, uint64_t copyId,
                        Guard guard, Callback callback);
  void DoClosePosition(int32_t allClose, int64_t orderId, const std::string& code, int32_t buyType,
                       const std::string& productId, const std::string& createPrice, Guard guard, Callback callback);
  // A trial position paid by a registration voucher: the price, then
  // "/api/trade/positions/regvoucher/create" with order's "orderNumber", "productId", "buyType" (sent
  // as "type"), "stopProfit", "stopLoss", "voucherId" (sent in "voucherIds") and "voucherType".
  void DoCreateRegVoucherPosition(const Json::Value& order, Guard guard, Callback callback);
  void DoCreateEntrust(int32_t orderNumber, const std::string& productId, int32_t type, const std::string& stopProfit,
                       const std::string& stopLoss, const std::string& price, const std::string& offset,
                       uint64_t copyId, Guard guard, Callback callback);
  void DoCloseEntrust(int64_t orderId, Guard guard, Callback callback);
  // A position's stops and overnight setting ("/api/trade/positions/update") and a pending
  // order's terms ("/api/trade/entrust/update"), each the object given. Sent once, like orders:
  // a change whose reply was lost may have been carried out.
  void DoUpdatePosition(const Json::Value& params, Guard guard, Callback callback);
  void DoUpdateEntrust(const Json::Value& params, Guard guard, Callback callback);
  // A quick-trade order ("/api/option/order/create", the object given), sent once like orders.
  void DoCreateOptionOrder(const Json::Value& params, Guard guard, Callback callback);

  // Holding, history and wallet list requests; count is the signed page count (negative: newer).
  void GetPositionHoldList(Guard guard, Callback callback);
  void GetPositionHistoryList(const std::string& code, int64_t startId, int32_t count, int32_t listType, Guard guard,
                              Callback callback);
  void GetOptionHistoryList(const std::string& code, int64_t startId, int32_t count, Guard guard, Callback callback);
  void GetEntrustHoldList(Guard guard, Callback callback);
  void GetEntrustHistoryList(const std::string& code, int64_t reqId, int64_t startId, int32_t count,
                             int32_t listType, int32_t status, Guard guard, Callback callback);
  void GetVoucherWallet(Guard guard, Callback callback);
  void GetVoucherList(Guard guard, Callback callback);
  void RefreshVoucherList(Guard guard, Callback callback);
  void GetCopyOrderList(const Json::Value& query, Guard guard, Callback callback);

 private:
  enum class Gate { Open, SignedIn };
  static constexpr int kClientTimeout = 0;  // a row's time-out: the client's own

  // The common shape of a catalogue request: gate, reply handle, task on the pool. The task
  // tests the guard, then runs `work`; an exception in it reaches the callback as a failure.
  void Submit(const char* name, Gate gate, Guard guard, Callback callback,
              std::function<void(const XResponsePtr&)> work);
  // A plain row: the object posted to the path (or whole URL) with the row's time-out.
  void Request(const char* name, const std::string& path, Json::Value params, Gate gate, int timeoutMs, Guard guard,
               Callback callback);
  // Asks the price, then sends the order that buildOrder makes from the chosen price text and
  // the server's request time (on the task's worker).
  void PriceThenOrder(bool opening, const Json::Value& priceRequest, int32_t buyType,
                      const std::function<Json::Value(const std::string& price, int64_t requestTime)>& buildOrder,
                      const XResponsePtr& reply, const char* orderPath = nullptr);

  std::string MakeUrl(const std::string& path) const;
  int Scaled(int timeoutMs) const;
  // Posts up to 3 times while the retry rule allows; fills the reply.
  void Transfer(const std::string& url, const Json::Value& params, XResponse& reply, int timeoutMs, Retry retry);
  // A change to url whose reply was lost: marks the reply unconfirmed and reads again the list
  // that shows the change; settleLater: the reply reaches a callback, which may have it
  // delivered once more after the late calls.
  void SettleLostChange(const std::string& url, const Json::Value& params, XResponse& reply, int timeoutMs,
                        bool settleLater);
  // Once the lost call can no longer be carried out, reads its list again and delivers a copy of
  // the reply with it to the same callback (user-interface thread).
  void SettleLater(const XResponsePtr& reply);
  // A change told not carried out: reads its list again in a while and queues a copy of the reply
  // with it, as a late look (user-interface thread).
  void LookLater(const XResponsePtr& reply);
  // After waitMs (unless a later change of its path was sent, with unlessSuperseded), reads the
  // reply's list on the pool and queues a copy of the reply that fill gave the list.
  using FillCopy = void (*)(XResponse& copy, std::shared_ptr<const XResponse> list, uint64_t readAtMs);
  void ReadListLater(const XResponsePtr& reply, win::UINT waitMs, bool unlessSuperseded, FillCopy fill);
  // Counts a change sent to url: its number among that path's.
  uint64_t NoteChange(const std::string& url);
  // Another change of the reply's path was sent after it.
  bool Superseded(const XResponse& reply) const;
  void QueueReply(const XResponsePtr& reply);
  // Tells the main window that replies wait in the queue.
  static void WakeMainWindow();
  // Queues the reply as a failure with the message (no transfer took place or it was refused).
  void QueueFailure(const XResponsePtr& reply, const std::string& url, const std::string& message);
  void SetShowBalanceTips();

  CUserDataMgr* userData_;

  mutable std::mutex settingsMutex_;
  std::string baseUrl_;
  int timeoutMs_ = 3000;
  int device_ = 3;
  int sourceId_ = 10;
  std::string deviceId_;
  std::string version_ = "1.0.0";
  int timeZoneOffset_ = 0;
  http::Proxies proxies_;
  std::string language_ = "en-US";

  mutable std::mutex poolMutex_;
  std::unique_ptr<win::ThreadPool> pool_;
  // PostToServerAsync's threads (under poolMutex_); they go with the client.
  std::unique_ptr<win::CachedThreadPool> ownThreads_;

  std::mutex handleMutex_;
  std::deque<std::shared_ptr<http::Session>> handles_;

  std::atomic<bool> signedIn_{false};
  std::atomic<int> timeoutDivisor_{1};
  std::atomic<int> transfers_{0};
  std::atomic<int> requests_{0};

  mutable std::mutex replyMutex_;
  std::vector<XResponsePtr> replies_;
  std::atomic<bool> beat_{false};
  mutable std::mutex changeMutex_;
  std::map<std::string, uint64_t> changesSent_;  // by URL: how many changes went there
  // Ends the timers of the replies to be settled with the client.
  std::shared_ptr<nbase::WeakFlag> alive_ = std::make_shared<nbase::WeakFlag>();
};
