// What a page drawn off the screen costs. The first two need a display (run under xvfb-run)
// and the WebKitGTK engine, and skip without them:
// - ScrolledPageFrame: a long page in a 900x600 element, scrolled by the wheel through the kit;
//   from each wheel step to the window's next draw on the X server that follows the page's
//   repaint (frame_ms_median, frame_ms_p95), and the share of it the kit spends painting the
//   page's picture into its window (paint_ms_median).
// - AnimatingPageCpu: a page with running CSS animations, left alone for 5 s: the CPU taken by
//   this process (ui_cpu_pct) and by the engine's processes (engine_cpu_pct), of one core; then
//   the same with the element hidden (hidden_..._pct), where the page stops drawing.
// - DrawPixels: the kit's copy of a 900x600 picture into a window's back buffer.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/GtkBackend.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/web/WebView.h"
#include "web/SMBWebView.h"
#include "web/WebControls.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// CPU seconds (user + system) of a process from /proc/<pid>/stat.
double ProcessCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The engine's processes: the children of this process.
std::vector<pid_t> Children() {
  std::vector<pid_t> out;
  DIR* dir = opendir("/proc");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) out.push_back(pid);
  }
  closedir(dir);
  return out;
}

double EnginesCpu() {
  double total = 0;
  for (pid_t pid : Children()) total += ProcessCpu(pid);
  return total;
}

struct Desktop {
  std::shared_ptr<gtk::GtkBackend> backend;
  std::unique_ptr<kit::TestDriver> driver;
  bool Start() {
    if (!gtk::DisplayAvailable() || !gtk::UseDisplayBackend()) return false;
    backend = gtk::GetDisplayBackend();
    driver = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    RegisterWebControls();
    return web::UseDisplayEngine();
  }
  bool Wait(const std::function<bool()>& done, int ms) { return backend->WaitForDisplay(done, ms); }
  // The host's page, loaded and drawn.
  kit::SMBWebView* OpenPage(kit::SHostWnd& host, const std::string& url) {
    driver->Open(host);
    auto* web = host.FindChildByName2<kit::SMBWebView>("__web");
    bool ready = false;
    web->SetDocumentReadyHandler([&] { ready = true; });
    web->GetWebViewHandle()->LoadUrl(url);
    Wait([&] { return ready; }, 30000);
    web->SetDocumentReadyHandler(nullptr);
    Wait([] { return false; }, 1000);
    return web;
  }
};

constexpr const char* kLayout =
    R"(<SOUI size="900,600"><root><mbweb name="__web" pos="0,0,-0,-0"/></root></SOUI>)";

std::string LongPage() {
  std::string html = "data:text/html,<html><body style='margin:0;font:14px sans-serif;background:%23131722;color:%23E6E9EF'>";
  for (int i = 0; i < 400; ++i)
    html += "<div style='padding:8px 16px;border-bottom:1px solid %232A2F3A'><b>Row " + std::to_string(i) +
            "</b> EURUSD 1.08" + std::to_string(100 + i) + " <span style='color:%2326A69A'>+0." +
            std::to_string(i % 97) + "%25</span></div>";
  return html + "</body></html>";
}

constexpr const char* kAnimatedPage =
    "data:text/html,<html><body style='margin:0;background:%23131722'><style>"
    ".b{position:absolute;width:120px;height:60px;background:%232962FF;border-radius:6px;"
    "animation:m 2s linear infinite alternate}@keyframes m{from{left:0;top:0}to{left:700px;top:480px}}"
    ".s{position:absolute;left:400px;top:250px;width:80px;height:80px;border:8px solid %2326A69A;"
    "border-top-color:transparent;border-radius:50%25;animation:r 1s linear infinite}"
    "@keyframes r{to{transform:rotate(360deg)}}</style><div class=b></div><div class=s></div></body></html>";

void BM_ScrolledPageFrame(benchmark::State& state) {
  Desktop desk;
  if (!desk.Start()) {
    state.SkipWithError("no display or no web engine");
    return;
  }
  kit::SHostWnd host(kLayout);
  kit::SMBWebView* web = desk.OpenPage(host, LongPage());
  const win::HWND h = host.GetHwnd();
  std::vector<double> frames;
  for (auto _ : state) {
    frames.clear();
    for (int step = 0; step < 60; ++step) {
      const int drawsBefore = desk.backend->DrawCount(h);
      const long long pixelsBefore = desk.backend->DrawnPixels(h);
      const auto start = Clock::now();
      desk.driver->Wheel(web, step < 30 ? -120 : 120);
      // The page repaints, the element paints its picture, the display draws the window.
      if (!desk.Wait([&] { return desk.backend->DrawCount(h) > drawsBefore && desk.backend->DrawnPixels(h) > pixelsBefore; },
                     2000))
        continue;
      frames.push_back(Ms(Clock::now() - start));
      desk.Wait([] { return false; }, 30);  // the wheel's next notch, as a hand gives it
    }
  }
  // The kit's share: painting the window with the page in it.
  std::vector<double> paints;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    web->Invalidate();
    host.UpdateWindowNow();
    paints.push_back(Ms(Clock::now() - start));
  }
  state.counters["frame_ms_median"] = Percentile(frames, 0.5);
  state.counters["frame_ms_p95"] = Percentile(frames, 0.95);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["paint_ms_median"] = Percentile(paints, 0.5);
  host.DestroyWindow();
  web::SetWebEngine(nullptr);
}
BENCHMARK(BM_ScrolledPageFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AnimatingPageCpu(benchmark::State& state) {
  Desktop desk;
  if (!desk.Start()) {
    state.SkipWithError("no display or no web engine");
    return;
  }
  kit::SHostWnd host(kLayout);
  kit::SMBWebView* web = desk.OpenPage(host, kAnimatedPage);
  auto measure = [&](double* ui, double* engines) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double enginesBefore = EnginesCpu();
    const auto start = Clock::now();
    desk.Wait([] { return false; }, 5000);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    *ui = 100 * (seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime)) / wall;
    *engines = 100 * (EnginesCpu() - enginesBefore) / wall;
  };
  for (auto _ : state) {
    double ui = 0, engines = 0, hiddenUi = 0, hiddenEngines = 0;
    measure(&ui, &engines);
    web->SetVisible(false, true);
    desk.Wait([] { return false; }, 500);
    measure(&hiddenUi, &hiddenEngines);
    web->SetVisible(true, true);
    state.counters["ui_cpu_pct"] = ui;
    state.counters["engine_cpu_pct"] = engines;
    state.counters["hidden_ui_cpu_pct"] = hiddenUi;
    state.counters["hidden_engine_cpu_pct"] = hiddenEngines;
  }
  host.DestroyWindow();
  web::SetWebEngine(nullptr);
}
BENCHMARK(BM_AnimatingPageCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DrawPixels(benchmark::State& state) {
  kit::GfxRenderTarget target(kit::CSize(1200, 800));
  std::vector<uint32_t> page(900 * 600, 0xFF131722u);
  for (auto _ : state) {
    target.DrawPixels(kit::CRect(0, 0, 900, 600), page.data(), kit::CSize(900, 600), 900 * 4, kit::CPoint(0, 0), 255);
    benchmark::DoNotOptimize(target.Surface().Bits());
  }
}
BENCHMARK(BM_DrawPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
