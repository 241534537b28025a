#include "platform/http/Http.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/http/CurlSockets.h"
#include "platform/win/Clock.h"

namespace http {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string SchemeOf(const std::string& url) {
  std::size_t p = url.find("://");
  if (p == std::string::npos) return "http";
  std::string scheme = url.substr(0, p);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::atomic<bool> processClockTimeouts{false};

// Wakes a transfer's poll when the process clock moves. A clock listener may still be running
// when the transfer has ended, so it reaches the multi handle only through here.
struct PollWaker {
  std::mutex mutex;
  CURLM* multi = nullptr;

  void Wake() {
    std::lock_guard<std::mutex> lock(mutex);
    if (multi) curl_multi_wakeup(multi);
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex);
    multi = nullptr;
  }
};

// Runs the prepared transfer until it ends or the process clock passes timeoutMs (0: no limit).
CURLcode PerformOnProcessClock(CURL* c, int timeoutMs, char* errorBuffer) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, c) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  auto waker = std::make_shared<PollWaker>();
  waker->multi = multi;
  const int listener = win::AddClockListener([waker] { waker->Wake(); });
  const uint64_t deadline = timeoutMs > 0 ? win::ClockNowMs() + static_cast<uint64_t>(timeoutMs) : UINT64_MAX;
  CURLcode rc = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      break;
    }
    const uint64_t now = win::ClockNowMs();
    if (now >= deadline) {
      rc = CURLE_OPERATION_TIMEDOUT;
      std::snprintf(errorBuffer, CURL_ERROR_SIZE, "Operation timed out after %d milliseconds", timeoutMs);
      break;
    }
    // A driven clock wakes the poll through the listener; real time needs a bounded wait.
    const uint64_t wait = win::IsManualClock() ? 1000 : std::min<uint64_t>(deadline - now, 1000);
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
  }
  win::RemoveClockListener(listener);
  waker->Forget();
  curl_multi_remove_handle(multi, c);
  curl_multi_cleanup(multi);
  return rc;
}

curl_socket_t OpenCloseOnExec(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

}  // namespace

void OpenSocketsCloseOnExec(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenCloseOnExec);
}

void UseProcessClockForTimeouts(bool on) { processClockTimeouts.store(on); }

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

ErrorCode ErrorCodeFromCurl(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: return ErrorCode::OK;
    case CURLE_UNSUPPORTED_PROTOCOL: return ErrorCode::UNSUPPORTED_PROTOCOL;
    case CURLE_URL_MALFORMAT: return ErrorCode::INVALID_URL_FORMAT;
    case CURLE_COULDNT_RESOLVE_PROXY: return ErrorCode::PROXY_RESOLUTION_FAILURE;
    case CURLE_COULDNT_RESOLVE_HOST: return ErrorCode::HOST_RESOLUTION_FAILURE;
    case CURLE_COULDNT_CONNECT: return ErrorCode::CONNECTION_FAILURE;
    case CURLE_GOT_NOTHING: return ErrorCode::EMPTY_RESPONSE;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR: return ErrorCode::NETWORK_RECEIVE_ERROR;
    case CURLE_SEND_ERROR: return ErrorCode::NETWORK_SEND_FAILURE;
    case CURLE_OPERATION_TIMEDOUT: return ErrorCode::OPERATION_TIMEDOUT;
    case CURLE_TOO_MANY_REDIRECTS: return ErrorCode::TOO_MANY_REDIRECTS;
    case CURLE_SSL_CONNECT_ERROR: return ErrorCode::SSL_CONNECT_ERROR;
    case CURLE_PEER_FAILED_VERIFICATION: return ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR;
    case CURLE_SSL_CACERT_BADFILE: return ErrorCode::SSL_CACERT_ERROR;
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return ErrorCode::GENERIC_SSL_ERROR;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_FUNCTION_ARGUMENT: return ErrorCode::INTERNAL_ERROR;
    default: return ErrorCode::UNKNOWN_ERROR;
  }
}

struct Session::Impl {
  CURL* curl = nullptr;
  std::string url;
  std::string body;
  Header header;
  Timeout timeout;
  Proxies proxies;
  bool sendOnce = false;
  // Filled by the callbacks during one transfer.
  Response* current = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->current->text.append(data, size * count);
    return size * count;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    Response& r = *impl->current;
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response begins (an interim 100 Continue, or the final one): start afresh.
      r.header.clear();
      r.raw_header.clear();
      r.status_line = Trim(line);
      std::size_t sp1 = r.status_line.find(' ');
      std::size_t sp2 = sp1 == std::string::npos ? sp1 : r.status_line.find(' ', sp1 + 1);
      r.reason = sp2 == std::string::npos ? std::string() : r.status_line.substr(sp2 + 1);
    } else {
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        r.header[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
      }
    }
    r.raw_header += line;
    return size * count;
  }
};

Session::Session() : impl_(new Impl) {
  GlobalInit();
  impl_->curl = curl_easy_init();
  if (impl_->curl) OpenSocketsCloseOnExec(impl_->curl);
}

Session::~Session() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
  delete impl_;
}

void Session::SetUrl(const Url& url) { impl_->url = url.str; }
void Session::SetBody(const Body& body) { impl_->body = body.str; }
void Session::SetHeader(const Header& header) { impl_->header = header; }
void Session::SetTimeout(const Timeout& timeout) { impl_->timeout = timeout; }
void Session::SetProxies(const Proxies& proxies) { impl_->proxies = proxies; }
void Session::SetSendOnce(bool once) { impl_->sendOnce = once; }

Response Session::Post() { return Perform(true); }
Response Session::Get() { return Perform(false); }

Response Session::Perform(bool post) {
  Response r;
  r.url = impl_->url;
  CURL* c = impl_->curl;
  if (c == nullptr) {
    r.error = {ErrorCode::INTERNAL_ERROR, "transfer handle could not be made"};
    return r;
  }
  impl_->current = &r;
  impl_->errorBuffer[0] = '\0';

  curl_easy_setopt(c, CURLOPT_URL, impl_->url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, impl_->sendOnce ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl_->errorBuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, impl_);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, impl_);
  // Orders and the trade token travel here: never talk to a server we cannot authenticate.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const bool onProcessClock = processClockTimeouts.load();
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(!onProcessClock && impl_->timeout.ms > 0 ? impl_->timeout.ms : 0));
  auto proxy = impl_->proxies.find(SchemeOf(impl_->url));
  // An empty text also keeps proxies of the environment out.
  curl_easy_setopt(c, CURLOPT_PROXY, proxy == impl_->proxies.end() ? "" : proxy->second.c_str());

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : impl_->header) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  if (post) {
    // No "Expect: 100-continue" round trip for large bodies.
    headers = curl_slist_append(headers, "Expect:");
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  if (post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, impl_->body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(impl_->body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = onProcessClock ? PerformOnProcessClock(c, impl_->timeout.ms, impl_->errorBuffer) : curl_easy_perform(c);

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  r.status_code = status;
  char* effective = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) r.url = effective;
  double total = 0;
  curl_easy_getinfo(c, CURLINFO_TOTAL_TIME, &total);
  r.elapsed = total;
  curl_off_t up = 0, down = 0;
  curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
  curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
  r.uploaded_bytes = up;
  r.downloaded_bytes = down;
  if (rc != CURLE_OK) {
    r.error.code = ErrorCodeFromCurl(rc);
    r.error.message = impl_->errorBuffer[0] ? impl_->errorBuffer : curl_easy_strerror(rc);
  }

  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  impl_->current = nullptr;
  return r;
}

}  // namespace http

// libcurl makes socket pairs of its own inside every transfer (the multi handle's wake-up pair,
// the threaded name look-up's pair), inheritable and out of reach of any option, and the web
// engine's helper processes started meanwhile kept ten or more of them for their whole life.
// This definition stands in for the C library's in the whole process and only adds
// close-on-exec: a program that is meant to get one end is handed it by a dup2 in the child,
// which clears the flag on the copy.
extern "C" int socketpair(int domain, int type, int protocol, int fds[2]) noexcept {
  return static_cast<int>(::syscall(SYS_socketpair, domain, type | SOCK_CLOEXEC, protocol, fds));
}
