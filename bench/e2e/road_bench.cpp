// Figures of the main road, against the broker stand-in:
// - ProcessStartToMainWindowPainted: the built `dravik` started as a process on the display of
//   the run (DISPLAY, e.g. under xvfb-run) until the X server shows its main window painted.
//   Skipped without a display or without the program.
// - QuoteToSymbolRowRepainted: the program's own start-up in process on the headless backend,
//   signed in through its dialog; from the stand-in publishing a tick to the symbol pane's row
//   showing the new bid and painted. The 250 ms pump timer runs on the driven clock, so its wait
//   is not counted. Then once, as the counter buy_to_row_ms: from the order panel's buy click to
//   the position row painted (the holdings reload it waits for runs on the driven clock too).
// Resident memory (VmRSS) of each is reported as a counter in MB.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "account/XLoginDlg.h"
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/SApplication.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "trade/XOrderWnd.h"
#include "trade/XPositionWnd.h"
#include "tools/broker/Broker.h"

// After the window core: GLib's TRUE and FALSE macros would rename its constants.
#include <gdk/gdk.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A program folder beside the stand-in: the program (linked), its theme and "server.ini".
fs::path MakeFolder(const std::string& tag, const broker::Broker& broker) {
  fs::path folder = fs::temp_directory_path() / ("road-bench-" + std::to_string(::getpid()) + "-" + tag);
  fs::remove_all(folder);
  fs::create_directories(folder / "config");
  fs::create_directory_symlink(fs::path(DRAVIK_SOURCE_DIR) / "theme", folder / "theme");
  fs::create_directory_symlink(fs::path(DRAVIK_SOURCE_DIR) / "skin", folder / "skin");
  std::ofstream(folder / "server.ini") << "[server]\naddr=" << broker.BaseUrl() << "\nkline_addr=" << broker.BaseUrl()
                                       << "\n";
  return folder;
}

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!cond())
    if (Clock::now() > end) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Many colours over the window: painted (a window not drawn yet is one flat colour).
bool WindowPainted(unsigned long id) {
  const std::string geometry = Output("xdotool getwindowgeometry --shell " + std::to_string(id) + " 2>/dev/null");
  auto value = [&](const char* key) {
    const size_t at = geometry.find(std::string("\n") + key + "=");
    return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(key) + 2);
  };
  const int x = value("X"), y = value("Y"), w = value("WIDTH"), h = value("HEIGHT");
  if (w <= 0 || h <= 0) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!pixbuf) return false;
  const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), ch = gdk_pixbuf_get_n_channels(pixbuf);
  std::vector<uint32_t> colours;
  for (int row = 0; row < h; row += 4)
    for (int col = 0; col < w; col += 4) {
      const guchar* p = px + row * stride + col * ch;
      colours.push_back((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  g_object_unref(pixbuf);
  std::sort(colours.begin(), colours.end());
  return std::unique(colours.begin(), colours.end()) - colours.begin() > 30;
}

void BM_ProcessStartToMainWindowPainted(benchmark::State& state) {
  if (!std::getenv("DISPLAY") || !gdk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (!fs::exists(DRAVIK_PROGRAM)) {
    state.SkipWithError("the program is not built");
    return;
  }
  broker::Broker broker;
  broker.Start();
  const fs::path folder = MakeFolder("process", broker);
  fs::copy_file(DRAVIK_PROGRAM, folder / "dravik");
  double rss = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl((folder / "dravik").c_str(), "dravik", static_cast<char*>(nullptr));
      _exit(127);
    }
    unsigned long id = 0;
    const bool shown = WaitFor(
        [&] {
          const std::string ids = Output("xdotool search --onlyvisible --name '^Dravik Speed$' 2>/dev/null");
          if (!ids.empty()) id = std::stoul(ids);
          return id != 0 && WindowPainted(id);
        },
        std::chrono::seconds(60));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!shown) state.SkipWithError("the main window never showed painted");
    rss = ResidentMb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!shown) break;
  }
  state.counters["rss_mb"] = rss;
  broker.Stop();
  fs::remove_all(folder);
}
BENCHMARK(BM_ProcessStartToMainWindowPainted)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Pumps the user-interface thread until cond holds (replies and quotes come from real threads).
bool PumpUntil(kit::TestDriver& driver, const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    driver.PumpUntilIdle();
    if (cond()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
}

void BM_QuoteToSymbolRowRepainted(benchmark::State& state) {
  broker::BrokerOptions options;
  options.seed = 7;
  options.startMs = 1765500000000;
  broker::Broker broker(options);
  broker.Start();
  const fs::path folder = MakeFolder("inproc", broker);
  win::SetModulePathForTesting((folder / "dravik").string());
  win::SetRegistryFolderForTesting((folder / "config").string());
  {
    kit::TestDriver driver;
    CDravikApp app;
    driver.RunLater([&] { driver.Advance(std::chrono::milliseconds(1000)); });
    if (app.InitInstance({(folder / "dravik").string()}) != 1) {
      state.SkipWithError("the program did not start");
      return;
    }
    XMainWnd* main = app.GetMainWnd();
    // Signed out, the sign-in dialog opens over the main window: filled in as the user does.
    std::function<void()> signIn = [&] {
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* dlg = dynamic_cast<XLoginDlg*>(h); dlg && dlg->GetHwnd() && dlg->IsInModalLoop()) {
          driver.Type(dlg->FindChildByName("et_account"), L"demo");
          driver.Type(dlg->FindChildByName("et_pwd"), L"demo1234");
          driver.Click(dlg->FindChildByName("bt_login"));
          return;
        }
      driver.RunWhenIdle(signIn);
    };
    driver.RunWhenIdle(signIn);
    auto* pane = dynamic_cast<XSymbolWnd*>(main->PaneWindow("xSymbolWnd"));
    IGoods* btc = nullptr;
    kit::SItemPanel* row = nullptr;
    const bool ready = pane && PumpUntil(driver, [&] {
      driver.Advance(std::chrono::milliseconds(250));
      btc = CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD");
      auto* list = pane->FindChildByName2<kit::SListViewBase>("lv_fav");
      const int index = btc ? pane->GetFavoritesAdapter().FindRow(btc) : -1;
      row = list && index >= 0 ? list->GetItemPanel(index) : nullptr;
      return app.IsLoggedIn() && row && XNetClient::GetInstance().GetState() == XNetClient::kConnected;
    }, std::chrono::seconds(30));
    if (!ready) {
      state.SkipWithError("no BTCUSD row with quotes flowing");
      app.ExitInstance();
      return;
    }
    kit::SWindow* bid = row->FindChildByName("lb_bid");
    for (auto _ : state) {
      const auto start = Clock::now();
      broker.Step();
      std::string expected;
      broker.WithState([&](broker::Market& m, broker::Book&) { expected = broker::Market::Format(m.GetQuote("BTCUSD")->bid, 2); });
      const int painted = pane->PaintCount();
      const bool shown = PumpUntil(driver, [&] {
        driver.Advance(std::chrono::milliseconds(250));
        return kit::WToUtf8(bid->GetWindowText()) == expected && pane->PaintCount() > painted;
      }, std::chrono::seconds(10));
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      if (!shown) {
        state.SkipWithError("the row never showed the tick");
        break;
      }
    }
    // Once more as a counter: the order panel's buy click to the position row shown.
    auto* order = dynamic_cast<XOrderWnd*>(main->PaneWindow("xOrderWnd"));
    auto* positions = dynamic_cast<XPositionWnd*>(main->PaneWindow("xPositionWnd"));
    if (order && positions) {
      driver.Click(order->FindChildByName("rd_mkt_buy"));
      const int painted = positions->PaintCount();
      const auto start = Clock::now();
      driver.Click(order->FindChildByName("btn_submit"));
      const bool shown = PumpUntil(driver, [&] {
        driver.Advance(std::chrono::milliseconds(250));
        return positions->Rows().size() == 1 && positions->PaintCount() > painted;
      }, std::chrono::seconds(30));
      if (shown) state.counters["buy_to_row_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["rss_mb"] = ResidentMb(0);
    app.ExitInstance();
  }
  win::SetModulePathForTesting("");
  win::SetRegistryFolderForTesting("");
  broker.Stop();
  fs::remove_all(folder);
}
BENCHMARK(BM_QuoteToSymbolRowRepainted)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
