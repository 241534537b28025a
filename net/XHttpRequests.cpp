// The request catalogue: one method per API path, each a row of path, fields, gate and time-out.
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "base/AppServices.h"
#include "base/DeviceId.h"
#include "base/JsonUtil.h"
#include "net/ProtocolLog.h"
#include "net/XHttpClient.h"

namespace {

// A signed page count: its size, and the direction (1 newer for a negative count, -1 older).
int32_t PageSizeOf(int32_t count) {
  // Negating the smallest int32 overflows, since its size, 2147483648, is one more than the type
  // can hold, and std::abs is undefined for it. That one value therefore becomes 2147483647. Other
  // counts keep their size: -20 gives 20, and 0 stays 0.
  if (count == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return std::abs(count);
}
// Only the sign matters: -20 gives 1 and 20 gives -1. Zero goes with the positive counts, so it
// asks for older entries with a page size of 0.
int32_t StartTypeOf(int32_t count) { return count < 0 ? 1 : -1; }

// The four device fields of the start-up and sign-in requests.
void AddDeviceFields(Json::Value& request) {
  // Fields are added to the object the caller has begun, replacing values already stored under
  // these four keys. Both callers run this inside their pool task, so the values are gathered on a
  // worker at the time of sending, not on the thread that made the request.
  request["guid"] = AppServices::GetGid();
  request["res"] = GetScreenResolution();
  request["system"] = GetOsName();
  request["systemLanguage"] = GetCodePageName();
}

// Turns a period index into the text sent as "type": 0 gives "sec1", 4 gives "min15" and 10 gives
// "month". The order of the table is therefore part of the contract with callers. Both K-line
// requests call it inside their task, so a bad index does not throw at the caller but reaches the
// callback as a failed reply.
const char* PeriodName(int32_t period) {
  static const char* const kNames[] = {"sec1", "sec5", "min1", "min5", "min15", "min30",
                                       "min60", "hr4", "day", "week", "month"};
  // The limit 10 is the last index of the eleven names and must change together with the table.
  // Without this test a bad index would read outside the array.
  if (period < 0 || period > 10) throw std::out_of_range("K-line period out of range");
  return kNames[period];
}

}  // namespace

// ---- Start-up, sign-in, account and service requests.

void XHttpClient::StartupInit(Guard guard, Callback callback) {
  // Submit is used here rather than Request because the object is built within the task. Request
  // takes a finished object, so the device fields would have to be read on the calling thread.
  Submit("StartupInit", Gate::Open, std::move(guard), std::move(callback), [this](const XResponsePtr& reply) {
    Json::Value request(Json::objectValue);
    AddDeviceFields(request);
    SendRequest("/api/startup/init", request, reply, GetTimeout());
  });
}

void XHttpClient::GetLoginCountryDict(Guard guard, Callback callback) {
  // An empty Json::Value means the request has no fields of its own; the common fields are still
  // added when the body is made. The open gate lets this run before anyone has signed in.
  Request("GetLoginCountryDict", "/api/dict/login/country", Json::Value(), Gate::Open, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::Login(const std::string& username, const std::string& password, const std::string& telCode,
                        Guard guard, Callback callback) {
  // The three strings are captured by value because the caller's references may be gone when a
  // worker starts the task. The gate has to be open: behind Gate::SignedIn the sign-in itself
  // would be dropped and its callback never run.
  Submit("Login", Gate::Open, std::move(guard), std::move(callback),
         [this, username, password, telCode](const XResponsePtr& reply) {
           Json::Value request(Json::objectValue);
           request["username"] = username;
           request["password"] = password;
           request["telCode"] = telCode;
           AddDeviceFields(request);
           SendRequest("/api/user/login", request, reply, GetTimeout());
         });
}

void XHttpClient::CheckAutoUpdate(Guard guard, Callback callback) {
  // Same path and gate as CheckUpdate. Only the name and the time-out differ: this one follows the
  // client's own setting, while CheckUpdate waits a fixed 5000 ms whatever Init was given.
  Request("CheckAutoUpdate", "/api/startup/auto/update/version", Json::Value(), Gate::Open, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::CheckUpdate(Guard guard, Callback callback) {
  Request("CheckUpdate", "/api/startup/auto/update/version", Json::Value(), Gate::Open, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::GetAccountInfo(Guard guard, Callback callback) {
  // While signed out this request is dropped and the callback never runs, so a caller must not
  // wait for it to end a busy state. GetAccountPoints has an open gate and does answer then.
  Request("GetAccountInfo", "/api/user/account/info/V2", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetAccountPoints(Guard guard, Callback callback) {
  Request("GetAccountPoints", "/api/user/account/point/select", Json::Value(), Gate::Open, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::GetUserValueList(const std::string& optKey, Guard guard, Callback callback) {
  // The object is filled before the call returns, so optKey need not outlive it. The finished
  // object is then moved into the request.
  Json::Value request(Json::objectValue);
  request["optKey"] = optKey;
  Request("GetUserValueList", "/api/user/value/list", std::move(request), Gate::SignedIn, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::ClickHelpline(Guard guard, Callback callback) {
  Request("ClickHelpline", "/api/helpline/click/V2", Json::Value(), Gate::Open, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::GetNoticeList(Guard guard, Callback callback) {
  Request("GetNoticeList", "/api/notice/list", Json::Value(), Gate::SignedIn, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::GetAnalysisList(int32_t startId, int32_t count, Guard guard, Callback callback) {
  Json::Value request(Json::objectValue);
  request["startId"] = startId;
  request["pageSize"] = PageSizeOf(count);
  request["startType"] = StartTypeOf(count);
  Request("GetAnalysisList", "/api/information/analysis", std::move(request), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetAnalysisPage(int32_t page, int32_t pageSize, Guard guard, Callback callback) {
  // Uses the path of GetAnalysisList but pages by number. The page size is sent exactly as given,
  // without the sign convention of a signed count, and no startType goes with it.
  Json::Value request(Json::objectValue);
  request["page"] = page;
  request["pageSize"] = pageSize;
  Request("GetAnalysisPage", "/api/information/analysis", std::move(request), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::Translate(const std::string& text, const std::string& target, Guard guard, Callback callback) {
  Json::Value request(Json::objectValue);
  request["q"] = text;
  request["target"] = target;
  Request("Translate", "/api/translate/google", std::move(request), Gate::Open, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::PostUrl(const std::string& pathOrUrl, Guard guard, Callback callback) {
  // Whether a lost reply leads to another try depends on the path passed in: one that request_kind
  // does not class as a read is sent once.
  Request("PostUrl", pathOrUrl, Json::Value(), Gate::Open, 5000, std::move(guard), std::move(callback));
}

// ---- Quotation and instrument requests.

void XHttpClient::GetSymbolList(Guard guard, Callback callback) {
  Request("GetSymbolList", "/api/quotation/symbol/list", Json::Value(), Gate::Open, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetFavoriteList(Guard guard, Callback callback) {
  Request("GetFavoriteList", "/api/quotation/favorite/list", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::UpdateFavorite(const std::string& products, Guard guard, Callback callback) {
  // This changes data on the server, so it is sent once. After a lost reply the callback can run
  // more than once, first with an unconfirmed reply and later with a fresh list, so it must
  // tolerate being repeated.
  Json::Value request(Json::objectValue);
  request["products"] = products;
  Request("UpdateFavorite", "/api/quotation/favorite/update", std::move(request), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetTradeSymbols(Guard guard, Callback callback) {
  Request("GetTradeSymbols", "/api/quotation/trade/symbols", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetProductList(Guard guard, Callback callback) {
  Request("GetProductList", "/api/trade/product/list", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetProductTradeTime(const std::string& codes, Guard guard, Callback callback) {
  Json::Value request(Json::objectValue);
  request["codes"] = codes;
  Request("GetProductTradeTime", "/api/trade/product/tradetime", std::move(request), Gate::SignedIn, 5000,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetKLine(const std::string& code, int32_t period, Guard guard, Callback callback) {
  // The period is checked only when the task runs. The time-out is a fixed 8000 ms, independent of
  // the client's setting.
  Submit("GetKLine", Gate::Open, std::move(guard), std::move(callback), [this, code, period](const XResponsePtr& reply) {
    Json::Value request(Json::objectValue);
    request["code"] = code;
    request["type"] = PeriodName(period);
    // The K-line host may differ from the API host; read it now, discovery may have moved it.
    SendRequest(AppServices::GetKLineAddress() + "/api/quotation/kchat", request, reply, 8000);
  });
}

void XHttpClient::GetLatestKLine(const std::string& code, int32_t period, Guard guard, Callback callback) {
  Submit("GetKLine", Gate::Open, std::move(guard), std::move(callback), [this, code, period](const XResponsePtr& reply) {
    Json::Value request(Json::objectValue);
    request["code"] = code;
    request["type"] = PeriodName(period);
    // Unlike GetKLine, this goes to the default API address. It too is looked up when the task
    // runs, so an address changed while the task was queued is the one used.
    SendRequest(AppServices::GetDefaultApiAddress() + "/api/quotation/kchat/latest", request, reply, 8000);
  });
}

// ---- Holding, history and wallet list requests.

void XHttpClient::GetPositionHoldList(Guard guard, Callback callback) {
  Request("GetPositionHoldList", "/api/trade/positions/hold/list", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetPositionHistoryList(const std::string& code, int64_t startId, int32_t count, int32_t listType,
                                         Guard guard, Callback callback) {
  Json::Value request(Json::objectValue);
  request["code"] = code;
  // The cast names JsonCpp's own 64-bit type. Where int64_t is a distinct type of the same width,
  // the overloaded Json::Value constructors would otherwise be ambiguous.
  request["startId"] = Json::Int64(startId);
  // One signed count fills two fields: -50 sends pageSize 50 with startType 1 (newer), and 50
  // sends pageSize 50 with startType -1 (older).
  request["pageSize"] = PageSizeOf(count);
  request["startType"] = StartTypeOf(count);
  request["listType"] = listType;
  Request("GetPositionHistoryList", "/api/trade/positions/history/list", std::move(request), Gate::SignedIn,
          kClientTimeout, std::move(guard), std::move(callback));
}

void XHttpClient::GetOptionHistoryList(const std::string& code, int64_t startId, int32_t count, Guard guard,
                                       Callback callback) {
  Json::Value request(Json::objectValue);
  request["code"] = code;
  request["startId"] = Json::Int64(startId);
  // Only the sign of count reaches this request: -1 and -50 build the same object.
  request["startType"] = StartTypeOf(count);
  Request("GetOptionHistoryList", "/api/option/history/list", std::move(request), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetEntrustHoldList(Guard guard, Callback callback) {
  Request("GetEntrustHoldList", "/api/trade/entrust/hold/list", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetEntrustHistoryList(const std::string& code, int64_t reqId, int64_t startId, int32_t count,
                                        int32_t listType, int32_t status, Guard guard, Callback callback) {
  Json::Value request(Json::objectValue);
  request["code"] = code;
  request["reqId"] = Json::Int64(reqId);
  request["startId"] = Json::Int64(startId);
  request["reqTime"] = Json::Int64(startId);
  request["pageSize"] = PageSizeOf(count);
  request["startType"] = StartTypeOf(count);
  request["listType"] = listType;
  request["status"] = status;
  // Logging has to come before the call below, which moves the object away. It also comes before
  // the sign-in gate, so a logged line does not prove that the request was sent.
  protocol_log::Debug("xhttp", "GetEntrustHistoryList", JsonToString(request));
  Request("GetEntrustHistoryList", "/api/trade/entrust/history/list", std::move(request), Gate::SignedIn,
          kClientTimeout, std::move(guard), std::move(callback));
}

void XHttpClient::GetVoucherWallet(Guard guard, Callback callback) {
  Request("GetVoucherWallet", "/api/user/voucher/wallet", Json::Value(), Gate::SignedIn, kClientTimeout,
          std::move(guard), std::move(callback));
}

void XHttpClient::GetVoucherList(Guard guard, Callback callback) {
  Request("GetVoucherList", "/api/user/voucher/list/v2", Json::Value(), Gate::SignedIn, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::RefreshVoucherList(Guard guard, Callback callback) {
  // Differs from GetVoucherList only in the name handed to Request; path, gate and time-out are
  // the same.
  Request("RefreshVoucherList", "/api/user/voucher/list/v2", Json::Value(), Gate::SignedIn, 5000, std::move(guard),
          std::move(callback));
}

void XHttpClient::GetCopyOrderList(const Json::Value& query, Guard guard, Callback callback) {
  // The query is copied into the request as it stands, so the caller's object is left unchanged
  // and its fields are not checked here.
  Request("GetCopyOrderList", "/api/trade/copyorder/list", query, Gate::SignedIn, 5000, std::move(guard),
          std::move(callback));
}
