/*
 * Runs GET requests through libcurl on a small thread pool and brings their results back by window
 * message. Get registers a request and hands only its id to RunGet, which looks it up, performs
 * the transfer and posts the outcome; _RelayMessage looks the id up again and Finish makes the
 * final call. The registry holds one reference and every lookup by id takes another, so a request
 * outlives its own cancelling while someone still works on it. A null callback is the sign of a
 * cancelled request.
 */
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>

#include "base/AppServices.h"
#include "platform/http/CurlSockets.h"
#include "platform/win/Message.h"
#include "platform/win/PlainFile.h"
#include "platform/win/System.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/Window.h"

struct CHttpClient::Request {
  std::mutex mutex;  // guards the fields below between the worker and the user-interface thread
  IHttpClientCallback* callback = nullptr;
  bool running = false;
  std::string url;
  std::string buffer;
  std::string errorText;
  uint32_t flags = 0;
  bool stopAfterChunk = false;
  bool totalReported = false;

  // Get sets id and userValue before a worker learns of the request, and they do not change
  // afterwards, so they are read without the mutex.
  int id = 0;
  uint32_t userValue = 0;
  std::atomic<int> refs{1};  // the registry's
};

namespace {

using Request = CHttpClient::Request;

constexpr long kConnectTimeoutMs = 5000;
constexpr long kBufferSize = 81920;
// The error code when libcurl has none to give: a URL of another scheme, or, with kHttpProgress, a
// 200 reply without a body.
constexpr int kNoResult = 100;
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

std::mutex gRegistryMutex;
std::vector<Request*> gRegistry;
int gNextId = 100;

// Transfers under way, so that the global clean-up never pulls libcurl from under one.
std::mutex gActiveMutex;
std::condition_variable gActiveDone;
int gActive = 0;

// Declared first in RunGet, so its destructor runs last, after the request has been released and
// on the early return too.
struct ActiveTransfer {
  ActiveTransfer() {
    std::lock_guard<std::mutex> lock(gActiveMutex);
    ++gActive;
  }
  ~ActiveTransfer() {
    std::lock_guard<std::mutex> lock(gActiveMutex);
    if (--gActive == 0) gActiveDone.notify_all();
  }
};

win::ThreadPool& Workers() {
  static win::ThreadPool pool(4);
  return pool;
}

// Every reference change of a registered request happens under the registry lock, so a
// request found there is never being destroyed at the same time.
Request* Find(int id) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  for (Request* r : gRegistry) {
    if (r->id == id) {
      ++r->refs;
      return r;
    }
  }
  return nullptr;
}

// The caller must not hold r->mutex, which the delete destroys. After Unregister the erase finds
// nothing to remove; otherwise it keeps a deleted pointer out of the list.
void Release(Request* r) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  if (--r->refs > 0) return;
  gRegistry.erase(std::remove(gRegistry.begin(), gRegistry.end(), r), gRegistry.end());
  delete r;
}

// Takes the request out of the registry and drops the registry's reference.
void Unregister(Request* r) {
  {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = std::find(gRegistry.begin(), gRegistry.end(), r);
    // Only the call that finds the request still listed drops the registry's reference, so a
    // cancel and a Finish meeting here cannot drop it twice.
    if (it == gRegistry.end()) return;
    gRegistry.erase(it);
  }
  Release(r);
}

// Hands the callback to one caller only; whoever comes later gets null. This keeps the final call
// from being made twice.
IHttpClientCallback* Detach(Request* r) {
  std::lock_guard<std::mutex> lock(r->mutex);
  IHttpClientCallback* cb = r->callback;
  r->callback = nullptr;
  r->running = false;
  return cb;
}

// On false nothing was posted, and the caller still owns whatever lParam points to.
bool PostToMain(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  win::HWND main = AppServices::GetMainHwnd();
  return main && win::IsWindow(main) && win::PostMessage(main, msg, wParam, lParam);
}

// A posted record belongs to the message. Larger values are capped, so 3000000000 bytes are
// reported as 2147483647.
void ReportProgress(Request* r, int kind, int64_t value) {
  auto* record = new HttpProgress{kind, static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX))};
  if (!PostToMain(WM_HTTPCLIENT_PROGRESS, static_cast<win::WPARAM>(r->id), reinterpret_cast<win::LPARAM>(record)))
    delete record;
}

struct Transfer {
  Request* r;
  CURL* curl;
};

// libcurl takes an answer other than n as a failed write and ends the transfer. That is used for a
// cancelled request, for a status other than 200 with kHttpProgress, and for the intended stop
// after the first chunk, which stopAfterChunk marks for RunGet.
size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  Request* r = t->r;
  const size_t n = size * count;
  bool reportTotal = false;
  uint32_t flags;
  size_t total;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    if (!r->callback) return 0;  // cancelled: abort the transfer
    flags = r->flags;
    if (flags & kHttpProgress) {
      long status = 0;
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
      if (status != 200) return 0;  // only a 200 body is read
      reportTotal = !r->totalReported;
      r->totalReported = true;
    }
    r->buffer.append(data, n);
    total = r->buffer.size();
    if (flags & kHttpFirstChunk) r->stopAfterChunk = true;
  }
  // Sent with the mutex free and ahead of the first count of received bytes. The length stays
  // negative when the server announced none, and then no total is reported.
  if (reportTotal) {
    curl_off_t announced = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0) ReportProgress(r, kHttpProgressTotal, announced);
  }
  if (flags & kHttpProgress) ReportProgress(r, kHttpProgressReceived, static_cast<int64_t>(total));
  return (flags & kHttpFirstChunk) ? 0 : n;
}

// libcurl calls this even while no data arrives, so a stalled transfer can be cancelled too; a
// nonzero answer aborts it.
int AbortWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* r = static_cast<Request*>(user);
  std::lock_guard<std::mutex> lock(r->mutex);
  return r->callback ? 0 : 1;
}

bool IsFetchedScheme(const std::string& url) {
  auto starts = [&](const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

void Finish(Request* r, bool ok, int code);

// The GET worker: runs the transfer, then reports (posting, or calling directly with kHttpSync).
void RunGet(int id) {
  ActiveTransfer active;
  Request* r = Find(id);
  // Cancelled while it waited in the queue: nothing is fetched and nothing is reported.
  if (!r) return;
  std::string url;
  uint32_t flags;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    url = r->url;
    flags = r->flags;
  }
  int code = kNoResult;
  bool ok = false;
  if (IsFetchedScheme(url)) {
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* curl = curl_easy_init();
    Transfer transfer{r, curl};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default in libcurl; without this AbortWhenCancelled would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, r);
    // Keeps libcurl from using signals for timeouts, which does not work with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    http::OpenSocketsCloseOnExec(curl);
    const CURLcode res = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    bool stopped;
    bool received;
    {
      std::lock_guard<std::mutex> lock(r->mutex);
      stopped = r->stopAfterChunk;
      received = !r->buffer.empty();
    }
    // The intended stop after the first chunk reaches us as a write error, yet counts as success.
    const bool transferred = res == CURLE_OK || (res == CURLE_WRITE_ERROR && stopped);
    // The status is judged before the curl result: a 404 makes WriteChunk refuse the body, which
    // would otherwise be reported as a write error. Without kHttpProgress a 404 page is a success,
    // its body handed over as data.
    if ((flags & kHttpProgress) && status != 0 && status != 200) {
      code = static_cast<int>(status);
    } else if (flags & kHttpProgress) {
      if (transferred) {
        ok = received;  // status 200 without a body stays error 100
      } else {
        code = static_cast<int>(res);
      }
    } else if (transferred) {
      ok = true;
    } else {
      code = static_cast<int>(res);
    }
    if (!ok) {
      std::lock_guard<std::mutex> lock(r->mutex);
      r->errorText.assign(errorBuffer, strnlen(errorBuffer, 255));
    }
  }
  if (flags & kHttpSync) {
    Finish(r, ok, code);
  } else if (!PostToMain(ok ? WM_HTTPCLIENT_COMPLETE : WM_HTTPCLIENT_ERROR, static_cast<win::WPARAM>(id),
                         ok ? 0 : static_cast<win::LPARAM>(code))) {
    Unregister(r);  // nobody is left to relay it
  }
  Release(r);
}

// Calls the completion or the error operation once, then forgets the request.
void Finish(Request* r, bool ok, int code) {
  std::string data;
  std::string errorText;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    data = r->buffer;
    errorText = r->errorText;
  }
  IHttpClientCallback* cb = Detach(r);
  if (cb) {
    if (ok) {
      cb->OnHttpComplete(r->id, data.c_str(), data.size(), r->userValue);
    } else {
      cb->OnHttpError(r->id, code, errorText.c_str(), r->userValue);
    }
  }
  Unregister(r);
}

}  // namespace

int CHttpClient::Get(const char* url, IHttpClientCallback* callback, int* requestId, uint32_t userValue,
                     uint32_t flags) {
  if (!url || !*url) return 0;
  if (requestId && *requestId) {
    if (Request* previous = Find(*requestId)) {
      {
        std::lock_guard<std::mutex> lock(previous->mutex);
        // An id whose request has another callback is left alone. A detached request stays
        // registered until its transfer ends and Finish or RunGet removes it.
        if (previous->callback == callback) previous->callback = nullptr;
      }
      Release(previous);
    }
  }
  auto* r = new Request;
  {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    // The first id is 101, so 0 in *requestId can mean that there is no request.
    r->id = ++gNextId;
    gRegistry.push_back(r);
  }
  // Stored before the transfer starts, so a callback that kHttpSync runs inside Get already finds
  // the id.
  if (requestId) *requestId = r->id;
  r->userValue = userValue;
  r->flags = flags;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    r->url = url;
    r->callback = callback;
    r->running = true;
  }
  // Copied because the worker may finish and delete the request at once; after a successful
  // enqueue r must not be used.
  const int id = r->id;
  if (flags & kHttpSync) {
    RunGet(id);
    return 1;
  }
  try {
    Workers().enqueue([id] { RunGet(id); });
  } catch (const std::exception&) {
    // No worker will run, so this drops the reference that RunGet or Finish would have dropped;
    // the callback is not called.
    Detach(r);
    Unregister(r);
    return 0;
  }
  return 1;
}

int CHttpClient::Post(const char*, const char*, IHttpClientCallback*, int*, uint32_t, uint32_t) { return 0; }

// The reference from Find keeps the request alive through these steps. A running transfer has its
// own and deletes the request when it ends.
int CHttpClient::CancelHttpRequest(int requestId) {
  Request* r = Find(requestId);
  if (!r) return 0;
  Detach(r);
  Unregister(r);
  Release(r);
  return 1;
}

void CHttpClient::CancelAllHttpRequest() {
  std::vector<Request*> all;
  {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    all = gRegistry;
    // The extra references keep the copied pointers valid once the lock is released, which
    // Unregister and Release need to take themselves.
    for (Request* r : all) ++r->refs;
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Detach(*it);
    Unregister(*it);
    Release(*it);
  }
}

int CHttpClient::_RelayMessage(const win::MSG& msg) {
  const int id = static_cast<int>(msg.wParam);
  switch (msg.message) {
    case WM_HTTPCLIENT_PROGRESS: {
      auto* record = reinterpret_cast<HttpProgress*>(msg.lParam);
      if (Request* r = Find(id)) {
        IHttpClientCallback* cb;
        {
          std::lock_guard<std::mutex> lock(r->mutex);
          cb = r->callback;
        }
        if (cb && record) cb->OnHttpProgress(id, record->kind, record->value, r->userValue);
        Release(r);
      }
      // Freed even when the request is gone, as the message was the record's only owner.
      delete record;
      return 1;
    }
    case WM_HTTPCLIENT_COMPLETE:
    case WM_HTTPCLIENT_ERROR:
      if (Request* r = Find(id)) {
        Finish(r, msg.message == WM_HTTPCLIENT_COMPLETE, static_cast<int>(msg.lParam));
        Release(r);
      }
      return 1;
    default:
      return 0;
  }
}

std::size_t CHttpClient::RequestCount() {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  return gRegistry.size();
}

bool RelayHttpClientMessage(const win::MSG* msg) { return msg && CHttpClient::_RelayMessage(*msg) != 0; }

int HttpClientGlobalInit() { return static_cast<int>(curl_global_init(CURL_GLOBAL_ALL)); }

void HttpClientGlobalCleanup() {
  CHttpClient::CancelAllHttpRequest();
  {
    // Cancelled transfers abort at their next progress call; give them a moment to end.
    std::unique_lock<std::mutex> lock(gActiveMutex);
    gActiveDone.wait_for(lock, std::chrono::seconds(2), [] { return gActive == 0; });
  }
  curl_global_cleanup();
}

// Each value goes to the slot of its number, so the result follows the numbers and not the file:
// URL2=b before URL1=a gives a, b. A repeated number keeps its last value, and empty slots are
// left out.
std::vector<std::string> ReadHttpFilterFile(const std::string& path) {
  // Beside the program, read at the first request: a plain file or nothing.
  std::istringstream in(win::ReadPlainFile(path, win::FileKind::kConfig).bytes);
  std::vector<std::string> values(100);
  bool inFilter = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      // A header without its closing bracket ends the section as well.
      inFilter = close != std::string::npos && line.substr(1, close - 1) == "FILTER";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inFilter || eq == std::string::npos || line.compare(0, 3, "URL") != 0) continue;
    // The line starts with "URL", so eq is at least 3 and the length cannot wrap. "URL07=x" gives
    // "07", the same slot as URL7; the limit of two digits keeps stoi in range.
    const std::string digits = line.substr(3, eq - 3);
    if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    const int n = std::stoi(digits);
    if (n >= 1 && n <= 99) values[static_cast<size_t>(n)] = line.substr(eq + 1, 2048);
  }
  std::vector<std::string> out;
  for (const std::string& v : values) {
    if (!v.empty()) out.push_back(v);
  }
  return out;
}

const std::vector<std::string>& GetHttpFilterList() {
  static const std::vector<std::string> list = ReadHttpFilterFile(win::GetModuleDir() + "/HCFilter.ini");
  return list;
}

// A case-sensitive search anywhere in the URL. The list must hold no empty entry, as that would
// match every URL; ReadHttpFilterFile leaves them out.
bool MatchHttpFilter(const std::string& url) {
  if (url.empty()) return false;
  for (const std::string& entry : GetHttpFilterList()) {
    if (url.find(entry) != std::string::npos) return true;
  }
  return false;
}
