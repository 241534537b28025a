// The image cache against a loopback HTTP server: one download per URL, the index "cfg.json",
// requesters called on the user-interface thread, failures and what is no picture not cached, a
// picture on disk that is gone or broken fetched again.
#include <httplib.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/AppServices.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "net/XImageManager.h"
#include "platform/gfx/Image.h"
#include "platform/win/DurableFile.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/net/ChannelTestSupport.h"
#include "tests/support/DrivenTimeouts.h"
#include "tests/support/SelfSignedCert.h"
#include "tests/support/WithoutRootPowers.h"

namespace fs = std::filesystem;
using nettest::WaitFor;

namespace {

template <typename Server>
class Running {
 public:
  explicit Running(Server& s) : server_(s) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Running() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  Server& server_;
  int port_ = 0;
  std::thread thread_;
};

// What the server sends as a picture: a small PNG.
std::string Picture() {
  gfx::Surface s(6, 4, gfx::PixelFormat::Rgb32);
  s.Fill(0x336699);
  std::vector<uint8_t> png;
  gfx::EncodePng(s, &png);
  return std::string(png.begin(), png.end());
}

bool IsPicture(const std::string& path) {
  const auto image = gfx::LoadImageFile(path);
  return image && image->Width() == 6 && image->Height() == 4 && !image->cutShort;
}

// Serves a picture, an error page, an empty body, a portal's page with status 200 and a picture
// cut short, and counts the requests per path.
struct ImageServer {
  std::mutex mutex;
  std::map<std::string, int> hits;
  const std::string picture = Picture();
  std::condition_variable wake;
  bool released = false;  // "/held.png" is answered only from then on

  void Routes(httplib::Server& s) {
    s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++hits[req.path];
      }
      wake.notify_all();
      if (req.path == "/held.png") {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return released; });
      }
      if (req.path == "/slow.png") std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (req.path == "/missing.png") {
        res.status = 404;
        res.set_content("<html>not found</html>", "text/html");
      } else if (req.path == "/empty.png") {
        res.set_content("", "image/png");
      } else if (req.path == "/portal.png") {
        res.set_content("<html><body>Sign in to the hotel's network</body></html>", "text/html");
      } else if (req.path == "/cut.png") {
        res.set_content(picture.substr(0, picture.size() / 2), "image/png");
      } else {
        res.set_content(picture, "image/png");
      }
    });
  }
  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return hits[path];
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    wake.notify_all();
  }
};

struct Calls {
  std::vector<std::pair<std::string, std::string>> seen;  // (who, path)
  XImageManager::Callback For(const std::string& who) {
    return [this, who](const std::string&, const XImageManager::Picture& picture) { seen.emplace_back(who, picture.path); };
  }
};

class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("dravik_images_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    images.Routes(server);
    run = std::make_unique<Running<httplib::Server>>(server);
    // The main window is told with WM_IMAGE_LOADED whenever a download has finished.
    main = win::CreateWindowEx(0, "Static", "main", 0, 0, 0, 10, 10, nullptr,
                               [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                 if (msg == WM_IMAGE_LOADED) ++loaded;
                                 return win::DefWindowProc(h, msg, w, l);
                               });
    ASSERT_NE(main, nullptr);
    AppServices::SetMainHwnd(main);
  }
  void TearDown() override {
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main);
    images.Release();  // the server's stop waits for its handlers
    run.reset();
    fs::remove_all(folder);
  }

  // Pumps the main window's messages until `count` downloads in all have been reported.
  bool WaitForLoaded(int count) {
    return WaitFor([&] {
      win::PumpPendingMessages();
      return loaded >= count;
    });
  }

  // Drains until `count` callbacks have run (the downloads are real).
  void DrainUntil(XImageManager& m, const Calls& calls, std::size_t count) {
    ASSERT_TRUE(WaitFor([&] {
      m.Process();
      return calls.seen.size() >= count;
    })) << "only " << calls.seen.size() << " of " << count << " callbacks";
  }

  std::string Folder() const { return folder.string() + "/"; }

  fs::path folder;
  win::HWND main = nullptr;
  int loaded = 0;
  ImageServer images;
  httplib::Server server;
  std::unique_ptr<Running<httplib::Server>> run;
};

TEST_F(ImageCache, AnImageIsDownloadedOnceAndAnsweredFromTheIndexAfterwards) {
  const std::string url = run->url("/avatar/1.png");
  const std::string path = Folder() + Md5Hex(url);
  auto owner = std::make_shared<nbase::WeakFlag>();
  Calls calls;
  {
    XImageManager m;
    m.Init(folder.string(), 10000, 8);
    m.RequestImage(url, owner, calls.For("first"));
    m.RequestImage(url, owner, calls.For("second"));  // joins the download under way
    EXPECT_TRUE(calls.seen.empty()) << "called before the download finished";
    DrainUntil(m, calls, 2);
    EXPECT_EQ(calls.seen, (std::vector<std::pair<std::string, std::string>>{{"first", path}, {"second", path}}));
    EXPECT_EQ(images.Hits("/avatar/1.png"), 1);
    EXPECT_EQ(ReadFileToString(path), images.picture);

    // A worker writes the index.
    EXPECT_TRUE(WaitFor([&] { return ParseJson(ReadFileToString(Folder() + "cfg.json")).isArray(); }));
    const Json::Value index = ParseJson(ReadFileToString(Folder() + "cfg.json"));
    ASSERT_TRUE(index.isArray());
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(JsonGetString(index[0], "remote"), url);
    EXPECT_EQ(JsonGetString(index[0], "local"), Md5Hex(url));
  }

  // A new run reads the index: the file is looked at on a worker, then answered without a
  // download; once looked at, before RequestImage returns.
  XImageManager again;
  again.Init(folder.string(), 10000, 8);
  calls.seen.clear();
  again.RequestImage(url, owner, calls.For("later"));
  DrainUntil(again, calls, 1);
  again.RequestImage(url, owner, calls.For("at once"));
  EXPECT_EQ(calls.seen, (std::vector<std::pair<std::string, std::string>>{{"later", path}, {"at once", path}}));
  again.Process();
  EXPECT_EQ(images.Hits("/avatar/1.png"), 1);
}

// A picture on disk that was cut short, written over by a page, or removed would stay blank at
// every later start: it leaves the index and is fetched again, and the requester gets it whole.
TEST_F(ImageCache, APictureOnDiskThatIsGoneOrBrokenIsFetchedAgain) {
  const struct {
    const char* name;
    void (*spoil)(const std::string& file);
    bool fetched;
  } cases[] = {
      {"left as it was", [](const std::string&) {}, false},
      {"cut short",
       [](const std::string& file) {
         const std::string whole = ReadFileToString(file);
         ASSERT_TRUE(SaveStringToFile(file, whole.substr(0, whole.size() * 2 / 3)));
       },
       true},
      {"replaced by a page",
       [](const std::string& file) {
         ASSERT_TRUE(SaveStringToFile(file, "<!DOCTYPE html><html><body>Please sign in</body></html>"));
       },
       true},
      {"removed", [](const std::string& file) { fs::remove(file); }, true},
      // Only the user's own processes can put one there; a read of it would never end.
      {"replaced by a FIFO",
       [](const std::string& file) {
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       true},
  };
  auto owner = std::make_shared<nbase::WeakFlag>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "/heal/" + std::to_string(&c - cases) + ".png";
    const std::string url = run->url(name);
    const std::string path = Folder() + Md5Hex(url);
    Calls calls;
    {
      XImageManager first;
      first.Init(folder.string(), 10000, 8);
      first.RequestImage(url, owner, calls.For("first run"));
      DrainUntil(first, calls, 1);
    }  // the index is on disk
    ASSERT_TRUE(IsPicture(path));
    c.spoil(path);

    XImageManager next;
    next.Init(folder.string(), 10000, 8);
    next.RequestImage(url, owner, calls.For("next run"));
    DrainUntil(next, calls, 2);
    EXPECT_EQ(calls.seen[1], (std::pair<std::string, std::string>{"next run", path}));
    EXPECT_TRUE(IsPicture(path)) << "the requester was handed no whole picture";
    EXPECT_EQ(images.Hits(name), c.fetched ? 2 : 1);
    EXPECT_TRUE(WaitFor([&] {
      next.Process();
      const Json::Value index = ParseJson(ReadFileToString(Folder() + "cfg.json"));
      for (const Json::Value& e : index)
        if (JsonGetString(e, "remote") == url) return JsonGetString(e, "local") == Md5Hex(url);
      return false;
    })) << "the index does not name the picture";
  }
}

// The index is synced to the disk when written: the user-interface thread, which drains the
// finished downloads, never waits for that.
TEST_F(ImageCache, TheIndexIsWrittenByAWorkerNeverByTheUserInterfaceThread) {
  std::mutex mutex;
  std::vector<std::thread::id> writers;  // the threads that put an index in place
  win::SetFileStepObserverForTesting([&](const win::FileStep& step) {
    if (step.kind != win::FileStep::kRename || fs::path(step.to).filename() != "cfg.json") return;
    std::lock_guard<std::mutex> lock(mutex);
    writers.push_back(std::this_thread::get_id());
  });
  auto owner = std::make_shared<nbase::WeakFlag>();
  Calls calls;
  {
    XImageManager m;
    m.Init(folder.string(), 10000, 8);
    m.RequestImage(run->url("/avatar/3.png"), owner, calls.For("one"));
    DrainUntil(m, calls, 1);
    m.RequestImage(run->url("/avatar/4.png"), owner, calls.For("two"));
    DrainUntil(m, calls, 2);
  }  // waits for the index's writes
  win::SetFileStepObserverForTesting(nullptr);
  EXPECT_EQ(ParseJson(ReadFileToString(Folder() + "cfg.json")).size(), 2u) << "the last index is not the one on the disk";
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_FALSE(writers.empty()) << "no index was written";
  for (const std::thread::id& writer : writers)
    EXPECT_NE(writer, std::this_thread::get_id()) << "the user-interface thread waited for the disk";
}

TEST_F(ImageCache, AnIndexEntryNamingAFileOutsideTheFolderIsNotAnswered) {
  const std::string url = run->url("/avatar/2.png");
  fs::create_directories(folder);
  SaveStringToFile(Folder() + "cfg.json", "[{\"remote\":\"" + url + "\",\"local\":\"../../etc/passwd\"}]");
  XImageManager m;
  m.Init(folder.string(), 10000, 8);
  auto owner = std::make_shared<nbase::WeakFlag>();
  Calls calls;
  m.RequestImage(url, owner, calls.For("one"));
  DrainUntil(m, calls, 1);
  EXPECT_EQ(calls.seen[0].second, Folder() + Md5Hex(url)) << "the picture is downloaded into the folder instead";
  EXPECT_EQ(images.Hits("/avatar/2.png"), 1);
}

TEST_F(ImageCache, ARequesterThatHasGoneIsSkippedAndTheOtherIsStillCalled) {
  XImageManager m;
  m.Init(folder.string(), 10000, 8);
  auto gone = std::make_shared<nbase::WeakFlag>();
  auto stays = std::make_shared<nbase::WeakFlag>();
  Calls calls;
  const std::string url = run->url("/slow.png");
  m.RequestImage(url, gone, calls.For("gone"));
  m.RequestImage(url, stays, calls.For("stays"));
  gone.reset();
  DrainUntil(m, calls, 1);
  ASSERT_EQ(calls.seen.size(), 1u);
  EXPECT_EQ(calls.seen[0].first, "stays");
}

TEST_F(ImageCache, AFailedDownloadCachesNothingAndIsTriedAgain) {
  // Each download must fail for its own reason, never because a loaded machine let it time out
  // (a time-out is tried three times over).
  DrivenTimeouts driven;
  // A self-signed HTTPS server: the certificate check must refuse it.
  const fs::path certDir = folder / "tls";
  fs::create_directories(certDir);
  MakeSelfSignedCert(certDir);
  httplib::SSLServer tls((certDir / "cert.pem").c_str(), (certDir / "key.pem").c_str());
  ASSERT_TRUE(tls.is_valid());
  images.Routes(tls);
  Running<httplib::SSLServer> tlsRun(tls);

  struct Case {
    const char* name;
    std::string url;
    std::string path;
  };
  const Case cases[] = {
      {"status 404", run->url("/missing.png"), "/missing.png"},
      {"empty body", run->url("/empty.png"), "/empty.png"},
      {"a portal's page with status 200", run->url("/portal.png"), "/portal.png"},
      {"a picture cut short", run->url("/cut.png"), "/cut.png"},
      {"untrusted certificate", tlsRun.url("/secure.png", "https"), "/secure.png"},
  };
  XImageManager m;
  m.Init(folder.string(), 3000, 8);
  auto owner = std::make_shared<nbase::WeakFlag>();
  for (const Case& c : cases) {
    Calls calls;
    const int before = loaded;
    m.RequestImage(c.url, owner, calls.For(c.name));
    ASSERT_TRUE(WaitForLoaded(before + 1)) << c.name;
    m.Process();
    EXPECT_TRUE(calls.seen.empty()) << c.name << ": a failed download was handed out as a picture";
    EXPECT_FALSE(fs::exists(Folder() + Md5Hex(c.url))) << c.name;
    EXPECT_EQ(ReadFileToString(Folder() + "cfg.json"), "") << c.name << ": the index names a failed download";
    m.RequestImage(c.url, owner, calls.For(c.name));
    EXPECT_TRUE(WaitForLoaded(before + 2)) << c.name << ": not tried again";
    m.Process();
  }
}

// A home folder closed to the user, or none there: the picture comes whole but cannot be written.
// It stayed blank for the whole run; it is held in memory and handed out from there, at once to
// every later request of the run, without a second download, and nothing is written.
TEST_F(ImageCache, APictureTheFolderWillNotTakeIsHeldInMemoryForTheRun) {
  const struct {
    const char* name;
    const char* images;  // the image folder, inside the closed one
  } cases[] = {{"a folder closed to the user", ""}, {"a folder that cannot be made", "avatar"}};
  fs::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = run->url("/held/" + std::to_string(&c - cases) + ".png");
    const fs::path closed = folder / ("closed" + std::to_string(&c - cases));
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::pair<std::string, XImageManager::Picture>> seen;
    auto record = [&](const std::string& who) {
      return [&seen, who](const std::string&, const XImageManager::Picture& p) { seen.emplace_back(who, p); };
    };
    auto owner = std::make_shared<nbase::WeakFlag>();
    {
      dravik_test::WithoutRootPowers user;
      ASSERT_TRUE(user.Ok());
      XImageManager m;
      m.Init((closed / c.images).string(), 10000, 2);
      m.RequestImage(url, owner, record("first"));
      ASSERT_TRUE(WaitFor([&] {
        m.Process();
        return !seen.empty();
      })) << "the picture that came whole is not handed out";
      m.RequestImage(url, owner, record("at once"));
      ASSERT_EQ(seen.size(), 2u) << "a held picture is not answered before the request returns";
      std::thread([&] { m.RequestImage(url, owner, record("another thread")); }).join();
      EXPECT_EQ(seen.size(), 2u) << "answered on the requesting thread";
      ASSERT_TRUE(WaitFor([&] {
        m.Process();
        return seen.size() == 3;
      }));
      for (const auto& [who, picture] : seen) {
        SCOPED_TRACE(who);
        EXPECT_EQ(picture.path, "") << "a file that is not there is named";
        const auto image = picture.Decode();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->Width(), 6);
        EXPECT_EQ(picture.Bytes(), images.picture);
      }
      m.Process();
    }
    EXPECT_EQ(images.Hits("/held/" + std::to_string(&c - cases) + ".png"), 1) << "downloaded again";
    EXPECT_TRUE(fs::is_empty(closed)) << "something was written";
    fs::permissions(closed, fs::perms::owner_all);
  }
}

TEST_F(ImageCache, ACallbackMayRequestAnotherImageAndOffThreadRequestsAreAnsweredOnTheUiThread) {
  XImageManager m;
  m.Init(folder.string(), 10000, 8);
  auto owner = std::make_shared<nbase::WeakFlag>();
  Calls calls;
  const std::string a = run->url("/a.png");
  const std::string b = run->url("/b.png");
  m.RequestImage(a, owner, calls.For("a"));
  DrainUntil(m, calls, 1);
  EXPECT_TRUE(WaitForLoaded(1)) << "the main window was not told";

  // Inside a callback: ask for the cached image again (would deadlock under the lock).
  m.RequestImage(a, owner, [&](const std::string&, const XImageManager::Picture&) {
    m.RequestImage(a, owner, calls.For("nested"));
  });
  EXPECT_EQ(calls.seen.back().first, "nested");

  const auto uiThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::thread([&] {
    m.RequestImage(a, owner, [&](const std::string&, const XImageManager::Picture&) { ranOn = std::this_thread::get_id(); });
  }).join();
  EXPECT_EQ(ranOn, std::thread::id()) << "answered on the requesting worker thread";
  EXPECT_TRUE(WaitForLoaded(2)) << "the off-thread answer was not announced";
  m.Process();
  EXPECT_EQ(ranOn, uiThread);

  m.RequestImage(b, owner, calls.For("b"));
  DrainUntil(m, calls, 3);
  EXPECT_EQ(calls.seen.back().first, "b");
}

// A quit waits for the workers only a moment: one held in a download that never comes (or in a
// read that hangs) is left to end by itself, its requester is never called, and what it brings
// is not taken into the next run, which downloads the picture for itself.
TEST_F(ImageCache, UninitWaitsForABusyWorkerOnlyItsPatience) {
  const std::string url = run->url("/held.png");
  auto owner = std::make_shared<nbase::WeakFlag>();
  Calls calls;
  XImageManager m;
  // The transfer's own time-out never ends the download before the test lets it go.
  m.Init(folder.string(), 2 * dravik_test::WaitLimitMs(), 2);
  m.RequestImage(url, owner, calls.For("before the quit"));
  ASSERT_TRUE(WaitFor([&] { return images.Hits("/held.png") == 1; })) << "the download never reached the server";
  EXPECT_FALSE(m.Uninit(std::chrono::milliseconds(100))) << "the busy worker was not left";
  EXPECT_EQ(images.Hits("/held.png"), 1) << "the download was given up before the quit";
  m.RequestImage(url, owner, calls.For("after the quit"));  // ignored: no pool

  m.Init(folder.string(), 10000, 2);
  m.RequestImage(url, owner, calls.For("next run"));
  images.Release();
  DrainUntil(m, calls, 1);
  EXPECT_EQ(calls.seen, (std::vector<std::pair<std::string, std::string>>{{"next run", Folder() + Md5Hex(url)}}));
  EXPECT_TRUE(IsPicture(Folder() + Md5Hex(url)));
  EXPECT_TRUE(m.Uninit(dravik_test::WaitLimit())) << "idle workers were not seen to end";
}

TEST_F(ImageCache, RequestsBeforeInitAreIgnored) {
  XImageManager m;
  Calls calls;
  auto owner = std::make_shared<nbase::WeakFlag>();
  m.RequestImage(run->url("/x.png"), owner, calls.For("x"));
  m.Process();
  EXPECT_TRUE(calls.seen.empty());
  EXPECT_EQ(images.Hits("/x.png"), 0);
}

}  // namespace
