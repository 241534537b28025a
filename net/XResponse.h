// One reply of the broker's API: the transfer result, the deciphered reply object
// {"success","errorCode","errorInfo","data"}, and the caller's callback and weak guard.
//
// Filled once, on the thread that did the transfer, before it is queued or returned; read-only
// afterwards, so it has no lock. No getter throws: a transfer failure or an HTTP error shows in
// the success flag, the error code and the error text, and the "data" getters give defaults.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "platform/http/Http.h"

class XResponse {
 public:
  using Callback = std::function<void(const XResponse&)>;

  XResponse() = default;
  XResponse(nbase::WeakFlagGuard guard, Callback callback);

  // Takes the transfer result: for status 200, deciphers the body's "data" into the root. A reply
  // that is no success goes to the log as an error, unless it refuses a session the request never
  // gave (sessionGiven false): that is the answer to expect.
  void SetResponse(const http::Response& result, bool sessionGiven = true);

  // No transfer error, status 200 and the reply's "success" is true.
  bool IsSuccess() const;
  // The transfer error kind; else for status 200 the reply's "errorCode" as a number; else the
  // HTTP status.
  int32_t GetErrorCode() const;
  // A body or reply object that is not one whole JSON text gives kUnreadableReplyText.
  std::string GetErrorInfo() const;
  // The server no longer accepts the trade token ("00018", "00019" or "00020").
  bool IsRelogin() const;

  Json::Value GetData() const;
  // The same without a copy, good while this reply lives: for replies of thousands of rows.
  const Json::Value& GetDataRef() const;
  void SetData(const std::string& text);
  std::string GetDataString(const std::string& key) const;
  std::u16string GetDataStringW(const std::string& key) const;
  int32_t GetDataInt(const std::string& key) const;
  int64_t GetDataInt64(const std::string& key) const;

  // The reply's "data" as compact JSON ("{}" when it is null); empty before a good transfer.
  std::string GetText() const { return text_; }
  size_t TextSize() const { return text_.size(); }
  // Upper-case MD5 of the raw HTTP body, so list owners can skip unchanged replies.
  std::string GetTextMd5() const { return textMd5_; }
  http::Response GetTransferResult() const { return result_; }
  const Json::Value& GetRoot() const { return root_; }

  bool IsAlive() const { return !guard_.expired(); }
  void Invoke() const;
  // A poll's reply (XHttpClient::PollScope): it waits for the main window's next beat.
  void SetPoll(bool poll) { poll_ = poll; }
  bool IsPoll() const { return poll_; }

  // The broker answered at all: a reply object with its "success" member came back.
  bool Answered() const;
  // No answer came back from `path` (its end, or a whole URL), though the request may have reached
  // it: a time-out, a connection closed mid-reply, a server error. A request that failed on the
  // way there (no connection, a refusal before the server read it) or that went to another path
  // (the price before an order) was not carried out.
  bool LostAfterSending(const std::string& path) const;

  // A change whose reply was lost after it was sent, at lostAtMs (the program's clock): it may
  // have been carried out, so the error text says it is unconfirmed. reread: the list that shows
  // the change, read again after it with a request sent at readAtMs (null when none was read).
  void SetUnconfirmed(std::shared_ptr<const XResponse> reread, uint64_t lostAtMs = 0, uint64_t readAtMs = 0);
  bool IsUnconfirmed() const { return unconfirmed_; }
  const XResponse* Reread() const { return reread_.get(); }
  // The list was read after the last moment the lost call could still be carried out
  // (request_kind::kLateArrivalMs): only such a list can show that the change was not made.
  bool RereadSettles() const;

  // A lost change delivered before its list could settle it, whose list is read once more after
  // the late calls and the reply delivered again with it (listPath, listParams: that list). Set
  // by the client for replies that reach a callback.
  void SetSettleLater(const std::string& listPath, const Json::Value& listParams);
  // Asked by whoever judged the reply (FateOf) when the list read so far could not tell: the
  // client then delivers it once more once the list can (user-interface thread).
  void WantSettling() const { settlingWanted_ = settleLater_; }
  bool SettlingWanted() const { return settlingWanted_; }
  uint64_t LostAtMs() const { return lostAtMs_; }
  const std::string& SettleListPath() const { return settlePath_; }
  const Json::Value& SettleListParams() const { return settleParams_; }
  // The delivery that settles it: the list read after the late calls, sent at readAtMs.
  void SetSettled(std::shared_ptr<const XResponse> reread, uint64_t readAtMs);

  // Asked by whoever judged the reply not carried out from a list read after the late calls
  // (FateOf): a call held longer still lands, so the client reads the list again now and then
  // (request_kind::kLateWatchMs) and delivers the reply once more, as a late look, each time the
  // list differs from the one delivered last (user-interface thread).
  void WantLateLooks() const { lateLooksWanted_ = !settlePath_.empty(); }
  bool LateLooksWanted() const { return lateLooksWanted_; }
  // This delivery is a late look with the list read again at readAtMs. A list that could not be
  // read, or that reads as the one delivered last, leaves it unchanged: not delivered.
  void SetLateLook(std::shared_ptr<const XResponse> list, uint64_t readAtMs);
  bool IsLateLook() const { return lateLook_; }
  bool LateLookUnchanged() const { return lateLookUnchanged_; }
  // The change's path and its number among the changes of that path the client sent: what a
  // later one did may be what the list shows, so no late look follows once another was sent.
  void SetChange(const std::string& path, uint64_t serial) {
    changePath_ = path;
    changeSerial_ = serial;
  }
  const std::string& ChangePath() const { return changePath_; }
  uint64_t ChangeSerial() const { return changeSerial_; }

  // An order's reply: the broker's time (its "requestTime") of the price the order was sent at,
  // so that a lost reply's order is known not to own what the broker opened before; 0 when none.
  void SetPricedAt(int64_t brokerTime) { pricedAt_ = brokerTime; }
  int64_t PricedAt() const { return pricedAt_; }

 private:
  http::Response result_;
  Json::Value root_;
  std::string text_;
  Callback callback_;
  nbase::WeakFlagGuard guard_;
  std::string textMd5_;
  int64_t pricedAt_ = 0;
  bool unconfirmed_ = false;
  std::shared_ptr<const XResponse> reread_;
  uint64_t lostAtMs_ = 0, readAtMs_ = 0;
  bool settleLater_ = false;
  mutable bool settlingWanted_ = false;
  mutable bool lateLooksWanted_ = false;
  bool lateLook_ = false, lateLookUnchanged_ = false;
  std::string changePath_;
  uint64_t changeSerial_ = 0;
  std::string settlePath_;
  Json::Value settleParams_;
  bool unreadable_ = false;
  bool poll_ = false;

  void Unreadable(const char* what, const std::string& why);
};

using XResponsePtr = std::shared_ptr<XResponse>;

// The sentence shown for transfer errors of kind 1, 3, 6 and 7.
inline constexpr char kNetworkUnavailableText[] =
    "network is unavailable. Please Check for the network problem.";
// The error text of a change whose reply was lost (IsUnconfirmed).
inline constexpr char kUnconfirmedText[] =
    "The server did not confirm this request in time. It may have been carried out; please check before trying again.";
// The sentence of a reply that came (status 200) but could not be read whole.
inline constexpr char kUnreadableReplyText[] = "The server's reply could not be read.";
