// The image cache: pictures named by URL (avatars, banners, list icons) are downloaded once
// into the image folder ("avatar" beside the executable), under the MD5 of their URL, and the
// index file "cfg.json" there remembers which URL went to which file. Requesters get the local
// path through their callback on the user-interface thread. A picture downloaded whole that the
// folder would not take (a home folder closed to the user, a full disk) is held in memory until
// Uninit and handed out from there; it is fetched again at the next start.
//
// Threads: downloads, the index's writes and the look at a picture on disk run on the manager's
// own worker pool; RequestImage and Process belong to the user-interface thread (the thread that
// called Init), which never waits for the disk nor decodes. Callbacks never run under the
// manager's lock, so a callback may request another image. A request from another thread for an
// image on disk is answered by the next Process, like a finished download.
//
// A picture on disk is decoded once a run, on a worker, before it is handed out; until then its
// requesters wait as for a download. One that is gone or is no whole picture (cut short, a page
// written over it) leaves the index and is fetched again.
//
// A quit waits for the workers only a moment (Uninit's patience): one stuck in a read of a hung
// home folder, or in a download held up, is left running, its result dropped; the destructor
// waits for it.
//
// Errors: a download that fails (transfer error, a status other than 2xx, a body that is no
// whole picture, such as a portal's page answered with 200) caches nothing; its requesters are
// not called, and a later request tries again. TLS peers and host names are verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/WeakFlag.h"
#include "platform/gfx/Image.h"
#include "platform/http/Http.h"
#include "platform/win/ThreadPool.h"

// Posted to the main window when downloads have finished; its handler calls Process.
inline constexpr unsigned WM_IMAGE_LOADED = 11010;

class XImageManager {
 public:
  // What a requester is handed: the picture's file in the folder, or, for one the folder would
  // not take, the picture held in memory (no file).
  struct Picture {
    std::string path;  // empty when held
    std::shared_ptr<const std::string> held;
    // The picture's bytes, held or read from its file; empty when the file cannot be read.
    std::string Bytes() const;
    // Empty when it does not decode.
    std::optional<gfx::Image> Decode() const;
  };
  using Callback = std::function<void(const std::string& url, const Picture& picture)>;

  static XImageManager& GetInstance();

  // Tests make managers of their own; the program uses GetInstance.
  XImageManager();
  ~XImageManager();  // waits for running downloads, also those Uninit left; pending requesters are not called
  XImageManager(const XImageManager&) = delete;
  XImageManager& operator=(const XImageManager&) = delete;

  // Sets the folder, reads its index and starts the pool (once). Before Init every request is
  // ignored.
  void Init(const std::string& folder, int timeoutMs, int workerCount);
  // Waits for the running downloads and stops the pool, and lets the held pictures go; later
  // requests are ignored until the next Init. Waiting requesters are not called. Waits at most
  // `patience`: false when a worker was still busy then, left to end by itself (what it brings
  // is dropped).
  bool Uninit(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

  // Asks for a picture. One download per URL however many ask; an image on disk that was looked
  // at in this run, or one held, is answered before the call returns (on the user-interface
  // thread).
  void RequestImage(const std::string& url, const nbase::WeakFlagGuard& guard, Callback callback);

  // User-interface drain: calls the requesters of finished downloads whose owners are alive
  // and, when the index changed, hands it to a worker to write (Uninit waits for it).
  void Process();

  // The folder as stored (ending with a separator).
  std::string Folder() const;

 private:
  struct Requester {
    nbase::WeakFlagGuard guard;
    Callback callback;
  };
  struct Ready {
    Requester requester;
    std::string url;
    Picture picture;
  };

  void Fetch(const std::string& url, uint64_t run);
  void Download(const std::string& url, uint64_t run);
  void WriteIndex(const std::string& path, std::string text);
  bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }
  static void PostLoaded();

  mutable std::mutex mutex_;
  std::map<std::string, std::string> index_;
  std::map<std::string, std::vector<Requester>> pending_;
  std::set<std::string> finished_;
  std::set<std::string> looked_;  // index entries whose file decoded whole in this run
  std::map<std::string, std::shared_ptr<const std::string>> held_;  // downloads the folder would not take
  std::vector<Ready> ready_;  // answers to requests made off the user-interface thread
  bool indexDirty_ = false;
  uint64_t indexAsked_ = 0;   // the latest index handed to a worker
  std::mutex indexWriting_;   // one index write at a time, outside mutex_
  std::string folder_;
  int timeoutMs_ = 10000;
  std::thread::id uiThread_;
  http::Proxies proxies_;
  std::unique_ptr<win::ThreadPool> pool_;
  uint64_t run_ = 0;  // one more at each Uninit: a worker of an earlier run records nothing
  std::vector<std::unique_ptr<win::ThreadPool>> left_;  // pools whose workers Uninit did not wait for
};
