// The program's quit on a real display when a picture of its cache cannot be had: a FIFO in the
// place of a cached picture (a read of it never ends), or a download that never comes. Asked by
// SIGTERM, as a desktop session's end asks, the program ends with a clean status and gives up
// its place, so that the next start runs rather than handing over to a frozen copy. And a quit
// with any window of the program still open (a torn-off tab, a list popped out, a dialog, a
// menu, a tip), by the close box, by SIGTERM or by signing out, ends cleanly, with no dump.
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

// What the trader has open when quitting, and how the quit is asked.
enum class Open { kTornOffTab, kPoppedOutList, kDialog, kMenu, kTip };
enum class Way { kCloseBox, kTerm, kSignOut };
struct QuitWith {
  Open open;
  Way way;
  const char* name;
};

class DesktopQuitWith : public DesktopRoadEnv, public ::testing::WithParamInterface<QuitWith> {
 protected:
  // Opens the window of the case over the signed-in main window and waits until it is shown;
  // false with a failure recorded.
  bool OpenWindow(const XWindow& main, pid_t program, Open open) {
    switch (open) {
      case Open::kTornOffTab:
        return TearOffTab(main, program).id != 0;
      case Open::kPoppedOutList: {
        const kit::CRect pop = PaneElementRect(main, "xPositionWnd", "LAYOUT:XML_XPOSITION", "btn_pop_history");
        EXPECT_TRUE(ClickIn(main, pop));
        const XWindow list = WaitForWindow("Positions", 300, WaitLimit());
        EXPECT_NE(list.id, 0u) << "the positions did not pop out";
        return list.id != 0 && Painted(list);
      }
      case Open::kDialog: {
        // The chart's buy box opens the order dialog once the chart trades its product.
        EXPECT_TRUE(OrderPanelPriced(main)) << "the order panel shows no price";
        const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
        const kit::CRect buyBox(chart.left + 8 + 98, chart.top + 32, chart.left + 8 + 98 + 96, chart.top + 72);
        const XWindow dialog = OpenByClick([&] { return ClickIn(main, buyBox); }, "Order", 400, WaitLimit());
        EXPECT_NE(dialog.id, 0u) << "the buy box opened no order dialog, or it was never drawn";
        return dialog.id != 0;
      }
      case Open::kMenu: {
        const kit::CRect skin = ElementRect("LAYOUT:XML_MAIN_WND", "btn_skin", main.width, main.height);
        const std::vector<unsigned long> before = ShownPopups();
        const bool shown = ClickIn(main, skin) && WaitForPopupAt(main, skin.left + 20, skin.bottom + 16, before);
        EXPECT_TRUE(shown) << "the theme button opened no menu";
        return shown;
      }
      case Open::kTip: {
        const XWindow tip = RestForTip(main, ElementRect("LAYOUT:XML_MAIN_WND", "btn_skin", main.width, main.height));
        EXPECT_NE(tip.id, 0u) << "no tip over the theme button";
        return tip.id != 0;
      }
    }
    return false;
  }
  // Dumps the program's crash handler wrote.
  std::vector<std::filesystem::path> Dumps() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_, ec))
      if (e.path().extension() == ".dmp") found.push_back(e.path());
    return found;
  }
};

TEST_P(DesktopQuitWith, AWindowStillOpenEndsWithTheProgram) {
  const QuitWith& c = GetParam();
  StartWindowManager();
  if (HasFatalFailure()) return;
  // The day's gift is taken: offered over the welfare pane, it would stand over the tab to pull.
  broker_->WithApiState([](broker::BrokerState& s) { s.welfareGift.received = true; });
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));
  ASSERT_TRUE(OpenWindow(main, program, c.open));
  Capture(main, "open");
  switch (c.way) {
    case Way::kCloseBox:
      ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_close"));
      EXPECT_EQ(WaitExit(program, WaitLimit()), 0) << "the program did not end, or not cleanly";
      break;
    case Way::kTerm:
      ::kill(program, SIGTERM);
      EXPECT_EQ(WaitExit(program, WaitLimit()), 0) << "the program did not end, or not cleanly";
      break;
    case Way::kSignOut:
      QuitBySigningOut(main, program);
      break;
  }
  EXPECT_TRUE(ShownWindowsTitled("Dravik Speed").empty()) << "a window outlived the program";
  const std::vector<std::filesystem::path> dumps = Dumps();
  EXPECT_TRUE(dumps.empty()) << "the program crashed at its quit: " << dumps.front();
}

// A menu and a tip go with any click: only a signal comes while they are open.
const QuitWith kQuitsWith[] = {
    {Open::kTornOffTab, Way::kCloseBox, "TornOffTabByCloseBox"},
    {Open::kTornOffTab, Way::kTerm, "TornOffTabByTerm"},
    {Open::kTornOffTab, Way::kSignOut, "TornOffTabBySignOut"},
    {Open::kPoppedOutList, Way::kCloseBox, "PoppedOutListByCloseBox"},
    {Open::kPoppedOutList, Way::kTerm, "PoppedOutListByTerm"},
    {Open::kPoppedOutList, Way::kSignOut, "PoppedOutListBySignOut"},
    {Open::kDialog, Way::kTerm, "DialogByTerm"},
    {Open::kMenu, Way::kTerm, "MenuByTerm"},
    {Open::kTip, Way::kTerm, "TipByTerm"},
};
INSTANTIATE_TEST_SUITE_P(Quits, DesktopQuitWith, ::testing::ValuesIn(kQuitsWith),
                         [](const ::testing::TestParamInfo<QuitWith>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
