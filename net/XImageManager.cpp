#include "net/XImageManager.h"

#include <exception>
#include <span>
#include <utility>

#include "base/AppServices.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "platform/gfx/Image.h"
#include "platform/kit/SLogger.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

namespace {

constexpr int kAttempts = 3;

// Transfer failures worth another attempt: connection, empty reply, resolution, internal,
// URL, receive, send and time-out.
bool IsRetried(http::ErrorCode code) {
  const int c = static_cast<int>(code);
  return c >= 1 && c <= 8;
}

// A page, an error text or a picture cut short is not one to keep or hand out.
bool IsWholePicture(const std::string& bytes) {
  const auto image = gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return image && !image->frames.empty() && !image->cutShort;
}

}  // namespace

std::string XImageManager::Picture::Bytes() const { return held ? *held : ReadFileToString(path, win::FileKind::kPicture); }

std::optional<gfx::Image> XImageManager::Picture::Decode() const {
  const std::string bytes = Bytes();
  auto image = gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!image || image->frames.empty()) return std::nullopt;
  return image;
}

XImageManager& XImageManager::GetInstance() {
  static XImageManager instance;
  return instance;
}

XImageManager::XImageManager() = default;

XImageManager::~XImageManager() {
  Uninit();
  left_.clear();  // their workers use this manager to the end
}

bool XImageManager::Uninit(std::chrono::milliseconds patience) {
  std::unique_ptr<win::ThreadPool> pool;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = std::move(pool_);
    pending_.clear();
    ++run_;  // downloads still queued are not started
  }
  // Workers take the lock to record a download: join them outside it.
  bool ended = true;
  if (pool) {
    if (patience == std::chrono::milliseconds::max())
      pool->stop();
    else
      ended = pool->StopWithin(patience);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  held_.clear();
  if (!ended) left_.push_back(std::move(pool));
  return ended;
}

void XImageManager::Init(const std::string& folder, int timeoutMs, int workerCount) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  const Json::Value list = ParseJson(ReadFileToString(dir + "cfg.json"));
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = dir;
  timeoutMs_ = timeoutMs;
  looked_.clear();  // the files of this folder are still to be looked at
  uiThread_ = std::this_thread::get_id();
  if (list.isArray()) {
    for (const Json::Value& entry : list) {
      // The index is a file anyone may have edited: a name leading out of the folder is dropped.
      const std::string local = JsonGetString(entry, "local");
      if (PathInside(dir, local)) index_[JsonGetString(entry, "remote")] = local;
    }
  }
  if (!pool_) pool_ = std::make_unique<win::ThreadPool>(static_cast<size_t>(workerCount > 0 ? workerCount : 1));
}

std::string XImageManager::Folder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folder_;
}

void XImageManager::RequestImage(const std::string& url, const nbase::WeakFlagGuard& guard, Callback callback) {
  Picture picture;
  bool deferred = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pool_) return;
    auto it = index_.find(url);
    auto held = held_.find(url);
    if (held != held_.end()) {
      picture.held = held->second;
    } else if (it == index_.end() || !looked_.count(url)) {
      std::vector<Requester>& list = pending_[url];
      list.push_back({guard, std::move(callback)});
      if (list.size() > 1) return;  // a look or a download of this URL is under way
      try {
        pool_->enqueue([this, url, run = run_] { Fetch(url, run); });
      } catch (const std::exception&) {
        pending_.erase(url);  // the pool has stopped: shutdown
      }
      return;
    } else {
      picture.path = folder_ + it->second;
    }
    if (!OnUiThread()) {
      ready_.push_back({{guard, std::move(callback)}, url, picture});
      deferred = true;
    }
  }
  if (deferred) {
    PostLoaded();  // the next Process answers it on the user-interface thread
  } else if (callback && !guard.expired()) {
    callback(url, picture);
  }
}

void XImageManager::Fetch(const std::string& url, uint64_t run) {
  std::string folder, local;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run != run_) return;  // asked before an Uninit
    folder = folder_;
    if (auto it = index_.find(url); it != index_.end()) {
      known = true;
      local = it->second;
    }
  }
  if (known) {
    // A file removed, cut short or written over by someone else would show blank for good.
    if (!local.empty() && IsWholePicture(ReadFileToString(folder + local, win::FileKind::kPicture))) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (run != run_) return;
        looked_.insert(url);
        finished_.insert(url);
      }
      PostLoaded();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (run != run_) return;
      if (auto it = index_.find(url); it != index_.end() && it->second == local) {
        index_.erase(it);
        indexDirty_ = true;
      }
    }
    KIT_LOG(kit::LogLevel::Warn, "xhttp", "image cache: " + folder + local + " is gone or no whole picture: fetched again");
  }
  Download(url, run);
}

void XImageManager::Download(const std::string& url, uint64_t run) {
  int timeoutMs;
  http::Proxies proxies;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run != run_) return;
    timeoutMs = timeoutMs_;
    proxies = proxies_;
    folder = folder_;
  }
  http::Session session;  // its own transfer handle, not the API client's
  session.SetUrl({url});
  session.SetTimeout({timeoutMs});
  session.SetProxies(proxies);
  http::Response r;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    r = session.Get();
    if (!IsRetried(r.error.code)) break;
  }
  const std::string name = Md5Hex(url);
  // An error page, a portal's page answered with 200 or a body cut short is no picture: cache
  // nothing, so a later request retries. Decoded here, on the worker, never by the requester's
  // thread.
  const bool whole = !r.error && r.status_code >= 200 && r.status_code < 300 && IsWholePicture(r.text);
  const bool stored = whole && SaveStringToFile(folder + name, r.text);
  // One the folder would not take still shows: it stays in memory for the run.
  if (whole && !stored)
    KIT_LOG(kit::LogLevel::Warn, "xhttp", "image cache: " + folder + name + " cannot be written: the picture is held in memory");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run != run_) return;  // the file may stay: a later run's download of it writes it again
    if (stored) {
      index_[url] = name;
      indexDirty_ = true;
      looked_.insert(url);
    } else if (whole) {
      held_[url] = std::make_shared<const std::string>(std::move(r.text));
    }
    finished_.insert(url);
  }
  PostLoaded();
}

void XImageManager::PostLoaded() {
  win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main)) win::PostMessage(main, WM_IMAGE_LOADED, 0, 0);
}

void XImageManager::WriteIndex(const std::string& path, std::string text) {
  // A worker waits for the disk. Two drains close together may hand their indexes to two
  // workers: the earlier is never written over the later.
  uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = ++indexAsked_;
  }
  auto write = [this, path, text = std::move(text), number] {
    std::lock_guard<std::mutex> order(indexWriting_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (number != indexAsked_) return;  // a later index is on its way
    }
    if (!SaveStringToFile(path, text)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (number == indexAsked_) indexDirty_ = true;  // try again on the next drain
    }
  };
  std::unique_lock<std::mutex> lock(mutex_);
  if (pool_) {
    try {
      pool_->enqueue(write);
      return;
    } catch (const std::exception&) {
    }
  }
  lock.unlock();
  write();  // the pool has stopped: nothing is lost for it
}

void XImageManager::Process() {
  std::vector<Ready> calls;
  std::string indexText;
  std::string folder;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    calls = std::move(ready_);
    ready_.clear();
    for (const std::string& url : finished_) {
      auto waiting = pending_.find(url);
      if (waiting == pending_.end()) continue;
      Picture picture;
      if (auto held = held_.find(url); held != held_.end())
        picture.held = held->second;
      else if (auto file = index_.find(url); file != index_.end())
        picture.path = folder_ + file->second;
      if (picture.held || !picture.path.empty())
        for (Requester& r : waiting->second) calls.push_back({std::move(r), url, picture});
      pending_.erase(waiting);
    }
    finished_.clear();
    if (indexDirty_) {
      Json::Value list(Json::arrayValue);
      for (const auto& [remote, local] : index_) {
        Json::Value entry;
        entry["remote"] = remote;
        entry["local"] = local;
        list.append(entry);
      }
      indexText = JsonToString(list);
      indexDirty_ = false;
    }
    folder = folder_;
  } catch (const std::exception& e) {
    win::OutputDebugStringA((std::string("XHttpClient::Process locker: ") + e.what() + "\r\n").c_str());
    return;
  }
  if (!indexText.empty()) WriteIndex(folder + "cfg.json", std::move(indexText));
  for (const Ready& c : calls) {
    if (c.requester.callback && !c.requester.guard.expired()) c.requester.callback(c.url, c.picture);
  }
}
