/*
 * Turns an HTTP result into a decrypted reply and answers questions about it. SetResponse parses
 * the body, decrypts its "data" text and stores the inner object in root_, from which the getters
 * read; until that succeeds they give empty or zero values. The later setters deal with requests
 * whose answer was lost, attaching a list read afterwards and recording whether it brought
 * anything new. Invoke passes the whole object to the callback.
 */
#include "net/XResponse.h"

#include <fmt/format.h>

#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "base/AesCipher.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "net/ProtocolLog.h"
#include "net/RequestKinds.h"
#include "platform/kit/SLogger.h"

namespace {

// The reply object's member, or null when the root is not an object.
const Json::Value& Member(const Json::Value& object, const char* key) {
  // Static, so the returned reference stays valid. The lookup uses find because it adds no member
  // when the key is missing.
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

// Null, arrays and objects give an empty text, so callers cannot tell them from an empty string.
std::string ScalarText(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isBool() || v.isNumeric()) return v.asString();
  return {};
}

int64_t ScalarInt64(const Json::Value& v) {
  if (v.isInt64()) return v.asInt64();
  // Values that fit int64 returned above, so what still passes here is beyond its maximum.
  if (v.isUInt64()) return std::numeric_limits<int64_t>::max();
  if (v.isDouble()) {
    double d = v.asDouble();
    // Only NaN differs from itself; it has no integer value and becomes 0.
    if (!(d == d)) return 0;
    // Converting a double outside the int64 range is undefined, so the limits sit slightly inside
    // it, at 9.2e18 against about 9.223e18. The cast below drops the fraction: -2.7 becomes -2.
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isString()) {
    int64_t out = 0;
    StringToInt64(v.asString(), &out);
    return out;
  }
  return 0;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give
// -1294967296.
int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

XResponse::XResponse(nbase::WeakFlagGuard guard, Callback callback)
    : callback_(std::move(callback)), guard_(std::move(guard)) {}

void XResponse::SetResponse(const http::Response& result, bool sessionGiven) {
  // Stored even when the request failed, because the error getters and LostAfterSending read it.
  result_ = result;
  if (result_.error || result_.status_code != 200) return;
  try {
    // Taken over the body as received, before decryption.
    textMd5_ = Md5Hex(result_.text);
    // A body or reply object that does not read whole is no reply at all, never a part of one:
    // a cut reply could still hold "success".
    std::string why;
    const std::optional<Json::Value> outer = ParseJsonWhole(result_.text, &why);
    if (!outer) return Unreadable("body", why);
    std::string cipher = ScalarText(Member(*outer, "data"));
    // A readable body without "data" text is not marked unreadable. root_ stays null, so IsSuccess
    // is false and GetErrorInfo has no text to give.
    if (cipher.empty()) return;
    std::optional<Json::Value> root = ParseJsonWhole(AesDecryptFromBase64(cipher), &why);
    if (!root) return Unreadable("reply", why);
    root_ = std::move(*root);
    // With sessionGiven false, the three codes of IsRelogin are not logged as errors; other
    // failures still are.
    if (!IsSuccess() && (sessionGiven || !IsRelogin()))
      KIT_LOG(kit::LogLevel::Error, "xhttp", fmt::format("{} {}", result_.url, GetErrorInfo()));
    const Json::Value& data = Member(root_, "data");
    // A missing or null "data" becomes an empty object, so text_ holds valid JSON either way.
    text_ = data.isNull() ? "{}" : JsonToString(data);
    if (text_.size() < 1000 && AppServices::IsReplyLogging())
      protocol_log::Debug("xhttp", result_.url, text_);
  } catch (const std::exception& e) {
    KIT_LOG(kit::LogLevel::Error, "xhttp", fmt::format("{}, parse error = {}\r\n", result_.url, e.what()));
  }
}

void XResponse::Unreadable(const char* what, const std::string& why) {
  unreadable_ = true;
  KIT_LOG(kit::LogLevel::Error, "xhttp", fmt::format("{} {} unreadable: {}", result_.url, what, why));
}

bool XResponse::IsSuccess() const {
  if (result_.error || result_.status_code != 200) return false;
  const Json::Value& success = Member(root_, "success");
  // Only a real JSON true counts; the text "true" or the number 1 does not.
  return success.isBool() && success.asBool();
}

// Transport errors come first, then the HTTP status, then the server's own code. An unreadable
// reply or a missing "errorCode" gives 0, so 0 does not prove success; IsSuccess decides that.
int32_t XResponse::GetErrorCode() const {
  if (result_.error) return static_cast<int32_t>(result_.error.code);
  if (result_.status_code != 200) return static_cast<int32_t>(result_.status_code);
  // The server sends the code as decimal text ("00019" is 19); a number is taken as it is.
  return Saturate32(ScalarInt64(Member(root_, "errorCode")));
}

std::string XResponse::GetErrorInfo() const {
  // Tested first, so the unconfirmed text replaces any transport or server text.
  if (unconfirmed_) return kUnconfirmedText;
  if (result_.error) {
    switch (result_.error.code) {
      case http::ErrorCode::CONNECTION_FAILURE:
      case http::ErrorCode::HOST_RESOLUTION_FAILURE:
      case http::ErrorCode::NETWORK_RECEIVE_ERROR:
      case http::ErrorCode::NETWORK_SEND_FAILURE:
        return kNetworkUnavailableText;
      default:
        return result_.error.message;
    }
  }
  if (result_.status_code != 200) return result_.reason;
  if (unreadable_) return kUnreadableReplyText;
  return ScalarText(Member(root_, "errorInfo"));
}

// A refusal counts as an answer too: "success" has to be present, not true.
bool XResponse::Answered() const {
  return !result_.error && result_.status_code == 200 && root_.isObject() && root_.isMember("success");
}

// Tells whether the request may have taken effect although no answer came. For a matching path, a
// receive error, a 502 or a 200 with an unreadable body gives true, while a failed connection or a
// 404 gives false.
bool XResponse::LostAfterSending(const std::string& path) const {
  if (Answered()) return false;
  const std::string& url = result_.url;
  // The url must end with the path, so one with a query after it does not match. The size test
  // comes first because the unsigned subtraction would wrap.
  if (url.size() < path.size() || url.compare(url.size() - path.size(), path.size(), path) != 0) return false;
  switch (result_.error.code) {
    case http::ErrorCode::CONNECTION_FAILURE:
    case http::ErrorCode::HOST_RESOLUTION_FAILURE:
    case http::ErrorCode::PROXY_RESOLUTION_FAILURE:
    case http::ErrorCode::INVALID_URL_FORMAT:
    case http::ErrorCode::UNSUPPORTED_PROTOCOL:
    case http::ErrorCode::SSL_CONNECT_ERROR:
    case http::ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR:
    case http::ErrorCode::SSL_CACERT_ERROR:
      return false;
    default:
      break;
  }
  // A client error status is a refusal before the request was taken; a server error may not be.
  return result_.error || result_.status_code < 400 || result_.status_code >= 500;
}

void XResponse::SetUnconfirmed(std::shared_ptr<const XResponse> reread, uint64_t lostAtMs, uint64_t readAtMs) {
  unconfirmed_ = true;
  reread_ = std::move(reread);
  lostAtMs_ = lostAtMs;
  readAtMs_ = readAtMs;
}

bool XResponse::RereadSettles() const {
  // The list must have been read more than kLateArrivalMs after the loss; a read at exactly that
  // distance does not settle it.
  return reread_ && readAtMs_ > lostAtMs_ + request_kind::kLateArrivalMs;
}

void XResponse::SetSettleLater(const std::string& listPath, const Json::Value& listParams) {
  settleLater_ = true;
  settlePath_ = listPath;
  settleParams_ = listParams;
}

void XResponse::SetSettled(std::shared_ptr<const XResponse> reread, uint64_t readAtMs) {
  // unconfirmed_ stays set, so GetErrorInfo keeps returning the unconfirmed text after settling.
  reread_ = std::move(reread);
  readAtMs_ = readAtMs;
  settleLater_ = false;
  settlingWanted_ = false;
}

void XResponse::SetLateLook(std::shared_ptr<const XResponse> list, uint64_t readAtMs) {
  lateLook_ = true;
  settlingWanted_ = false;
  lateLooksWanted_ = false;
  // A failed read tells nothing: what was delivered last stays what the next read is held to.
  lateLookUnchanged_ = !list || !list->IsSuccess() || (reread_ && reread_->GetText() == list->GetText());
  if (lateLookUnchanged_) return;
  reread_ = std::move(list);
  readAtMs_ = readAtMs;
}

// Compares the exact text, so a numeric 19 is no match here although GetErrorCode returns 19 for
// both forms.
bool XResponse::IsRelogin() const {
  const Json::Value& code = Member(root_, "errorCode");
  if (!code.isString()) return false;
  const std::string text = code.asString();
  return text == "00018" || text == "00019" || text == "00020";
}

Json::Value XResponse::GetData() const { return Member(root_, "data"); }

// The reference points into root_, so it must not be kept across SetData or another SetResponse.
const Json::Value& XResponse::GetDataRef() const { return Member(root_, "data"); }

void XResponse::SetData(const std::string& text) {
  // After a failed reply root_ is null, so it is made an object first. "success" and text_ are not
  // touched, so IsSuccess still reports the original outcome.
  if (!root_.isObject()) root_ = Json::Value(Json::objectValue);
  root_["data"] = ParseJson(text);
}

std::string XResponse::GetDataString(const std::string& key) const {
  return ScalarText(Member(Member(root_, "data"), key.c_str()));
}

std::u16string XResponse::GetDataStringW(const std::string& key) const { return Utf8ToWide(GetDataString(key)); }

int32_t XResponse::GetDataInt(const std::string& key) const {
  // A missing key, or "data" that is not an object, gives 0 just like a real zero.
  return Saturate32(ScalarInt64(Member(Member(root_, "data"), key.c_str())));
}

int64_t XResponse::GetDataInt64(const std::string& key) const {
  return ScalarInt64(Member(Member(root_, "data"), key.c_str()));
}

void XResponse::Invoke() const {
  // An empty callback is skipped; guard_ plays no part here.
  if (callback_) callback_(*this);
}
