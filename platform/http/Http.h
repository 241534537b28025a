// The small HTTP client the API client and the image cache use: a reusable Session that holds a
// URL, a body, headers, a time-out and proxies, and performs one blocking POST or GET at a time.
//
// TLS peer certificates and host names are always verified against the system's CA store.
// A Session is used by one thread at a time; different Sessions may run at once.
// Transfer failures come back in Response::error; HTTP error statuses are not transfer failures.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace http {

// The transfer error kinds; the API client retries on OPERATION_TIMEDOUT and names 1, 3, 6 and 7
// as network problems, so these numbers are fixed.
enum class ErrorCode : int {
  OK = 0,
  CONNECTION_FAILURE = 1,
  EMPTY_RESPONSE = 2,
  HOST_RESOLUTION_FAILURE = 3,
  INTERNAL_ERROR = 4,
  INVALID_URL_FORMAT = 5,
  NETWORK_RECEIVE_ERROR = 6,
  NETWORK_SEND_FAILURE = 7,
  OPERATION_TIMEDOUT = 8,
  PROXY_RESOLUTION_FAILURE = 9,
  SSL_CONNECT_ERROR = 10,
  SSL_REMOTE_CERTIFICATE_ERROR = 11,
  SSL_CACERT_ERROR = 12,
  GENERIC_SSL_ERROR = 13,
  UNSUPPORTED_PROTOCOL = 14,
  TOO_MANY_REDIRECTS = 15,
  UNKNOWN_ERROR = 1000,
};

struct Error {
  ErrorCode code = ErrorCode::OK;
  std::string message;
  explicit operator bool() const { return code != ErrorCode::OK; }
};

// Header names compare without regard to case.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Header = std::map<std::string, std::string, CaseInsensitiveLess>;

struct Url {
  std::string str;
};
struct Body {
  std::string str;
};
struct Timeout {
  std::int32_t ms = 0;  // 0: no limit
};
// URL scheme ("http", "https") to proxy address; the entry of the request URL's scheme applies.
using Proxies = std::map<std::string, std::string>;

struct Response {
  long status_code = 0;
  std::string text;
  Header header;
  std::string url;          // the effective URL
  double elapsed = 0;       // seconds
  Error error;
  std::string raw_header;
  std::string status_line;  // e.g. "HTTP/1.1 502 Bad Gateway"
  std::string reason;       // e.g. "Bad Gateway"
  std::int64_t uploaded_bytes = 0;
  std::int64_t downloaded_bytes = 0;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void SetUrl(const Url& url);
  void SetBody(const Body& body);
  void SetHeader(const Header& header);  // replaces every header set before
  void SetTimeout(const Timeout& timeout);
  void SetProxies(const Proxies& proxies);
  // For a body the server must get at most once (an order): it goes over a new connection. Over
  // a kept one, libcurl sends it again by itself when that connection closes before a byte of
  // reply, though the server may have carried out the first.
  void SetSendOnce(bool once);

  Response Post();
  Response Get();

 private:
  Response Perform(bool post);
  struct Impl;
  Impl* impl_;
};

// Maps a libcurl result code to the error kind above.
ErrorCode ErrorCodeFromCurl(int curlCode);

// Measures every Session's time-out on the process clock (platform/win/Clock.h) instead of real
// time, so that a test driving that clock decides when a transfer times out: none does until
// the clock is moved past its time-out. Off by default, since most tests move the driven clock
// much faster than loopback replies come back.
void UseProcessClockForTimeouts(bool on);

}  // namespace http
