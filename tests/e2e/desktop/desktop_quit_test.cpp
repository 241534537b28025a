// The program's quit on a real display when a picture of its cache cannot be had: a FIFO in the
// place of a cached picture (a read of it never ends), or a download that never comes. Asked by
// SIGTERM, as a desktop session's end asks, the program ends with a clean status and gives up
// its place, so that the next start runs rather than handing over to a frozen copy.
#include <httplib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "DesktopRoadEnv.h"
#include "tools/broker/QuickIcons.h"

namespace e2e {
namespace {

// Serves the header tab's picture; "/held.png" is answered only once released. Counts requests.
class PictureServer {
 public:
  PictureServer() {
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++hits_[req.path];
      if (req.path == "/held.png") wake_.wait(lock, [this] { return released_; });
      res.set_content(picture_, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PictureServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }
  void SetPicture(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = std::move(bytes);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, int> hits_;
  bool released_ = false;
  std::string picture_;
};

using DesktopQuit = DesktopRoadEnv;

TEST_F(DesktopQuit, APictureThatCannotBeHadDoesNotHoldTheQuit) {
  PictureServer pictures;
  pictures.SetPicture(broker::QuickEntryIcon("sign"));
  const struct {
    const char* name;
    const char* path;
    bool fifo;  // the cache's index names a FIFO for the picture
  } cases[] = {
      {"a FIFO in the place of the cached picture", "/tab.png", true},
      {"a download that never comes", "/held.png", false},
  };
  const std::filesystem::path images = folder_ / "cache" / "dravik" / "avatar";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = pictures.Url(c.path);
    broker_->WithApiState([&](broker::BrokerState& s) {
      Json::Value tab;
      tab["url"] = broker_->BaseUrl() + "/promo";
      tab["title"] = "Promotions";
      tab["icon"] = url;
      s.mainTabs = Json::Value(Json::arrayValue);
      s.mainTabs.append(tab);
    });
    // A fresh program folder: the sign-in dialog of a second start would name the trader already.
    MakeProgramFolder(folder_, broker_->BaseUrl(), DRAVIK_PROGRAM);
    if (c.fifo) {
      std::filesystem::create_directories(images);
      std::ofstream(images / "cfg.json") << R"([{"remote":")" << url << R"(","local":"picture"}])";
      ASSERT_EQ(::mkfifo((images / "picture").c_str(), 0600), 0);
    }
    pid_t program = 0;
    StartSignedIn(program);
    if (HasFatalFailure()) return;
    // A FIFO passed over, the picture is fetched again; the held one is on its way.
    ASSERT_TRUE(WaitFor([&] { return pictures.Hits(c.path) == 1; }, WaitLimit()))
        << "the picture was never asked of the server";
    ::kill(program, SIGTERM);
    EXPECT_EQ(WaitExit(program, WaitLimit()), 0) << "the program did not end, or not cleanly";
    // Each try of a download lasts the transfer's time-out: a quit that waited for the worker
    // ended after all three.
    if (!c.fifo) {
      EXPECT_LT(pictures.Hits(c.path), 3) << "the quit waited for the download to give up";
    }
    EXPECT_EQ(FindWindow("Dravik Speed").id, 0u) << "a window outlived the program";
  }
}

}  // namespace
}  // namespace e2e
