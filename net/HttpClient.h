// The older HTTP client: each GET request is an object in a process-wide registry, runs on a
// worker thread, and reports to the user-interface thread by posting WM_HTTPCLIENT_* messages
// to the main window, whose message filter (and that of every dialog's modal loop) hands them
// to RelayHttpClientMessage, which calls the request's IHttpClientCallback. Nothing in the
// program issues a request today; the global start-up and clean-up, the relay and the callback
// interface are what the program relies on.
//
// Threads: Get, Cancel*, the relay and the callbacks belong to the user-interface thread (with
// flag kHttpSync the callback runs on the calling thread). TLS peers and host names are
// verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Types.h"

inline constexpr win::UINT WM_HTTPCLIENT_COMPLETE = 10994;  // wParam request id
inline constexpr win::UINT WM_HTTPCLIENT_ERROR = 10995;     // wParam request id, lParam error code
inline constexpr win::UINT WM_HTTPCLIENT_PROGRESS = 10996;  // wParam request id, lParam HttpProgress*

// Request flags.
inline constexpr uint32_t kHttpSync = 1;         // run on the caller's thread, call back directly
inline constexpr uint32_t kHttpProgress = 4;     // report progress; only status 200 with a body succeeds
inline constexpr uint32_t kHttpFirstChunk = 8;   // stop after the first chunk

// Progress kinds.
inline constexpr int kHttpProgressTotal = 1;     // the length the server announced
inline constexpr int kHttpProgressReceived = 2;  // bytes received so far

// The heap record of WM_HTTPCLIENT_PROGRESS; the receiver frees it.
struct HttpProgress {
  int32_t kind = 0;
  int32_t value = 0;
};

class IHttpClientCallback {
 public:
  virtual ~IHttpClientCallback() = default;
  virtual void OnHttpComplete(int requestId, const char* data, std::size_t size, uint32_t userValue) = 0;
  virtual void OnHttpError(int requestId, int errorCode, const char* errorText, uint32_t userValue) = 0;
  virtual void OnHttpProgress(int /*requestId*/, int /*kind*/, int /*value*/, uint32_t /*userValue*/) {}
};

class CHttpClient {
 public:
  // Starts a GET of an "http://" or "https://" URL. A previous request in *requestId with the
  // same callback is detached first (its result is ignored). Answers 1 when started.
  static int Get(const char* url, IHttpClientCallback* callback, int* requestId, uint32_t userValue, uint32_t flags);
  // Uploads are refused: always 0, nothing starts.
  static int Post(const char* url, const char* file, IHttpClientCallback* callback, int* requestId,
                  uint32_t userValue, uint32_t flags);
  // Detaches the request's callback and forgets it; 1 when it was registered.
  static int CancelHttpRequest(int requestId);
  static void CancelAllHttpRequest();
  // 1 when msg was one of the three messages (also for a request that no longer exists).
  static int _RelayMessage(const win::MSG& msg);

  // Registered requests (tests and diagnostics).
  static std::size_t RequestCount();

  struct Request;
};

bool RelayHttpClientMessage(const win::MSG* msg);
// libcurl's global initialisation with all features.
int HttpClientGlobalInit();
// Cancels every request, then libcurl's global clean-up.
void HttpClientGlobalCleanup();

// The entries of "HCFilter.ini" beside the executable (section FILTER, keys URL1..URL99),
// loaded on first use; nothing consults them today.
const std::vector<std::string>& GetHttpFilterList();
// Reads such a file; empty when it is missing.
std::vector<std::string> ReadHttpFilterFile(const std::string& path);
bool MatchHttpFilter(const std::string& url);
