// Figures of the main road, against the broker stand-in. The first five need a display (run
// under xvfb-run) and the built program, and skip without them; ROAD_BENCH_PROGRAM names another
// build of the program for them (the same figures of two builds, taken alternately):
// - ProcessStartToMainWindowPainted: the built `dravik` started as a process until the X server
//   shows its main window painted (rss_mb: its resident memory then).
// - IdleCpuAndMemoryOnTheDesktop: the program against a stand-in of 500 instruments whose K-lines
//   are 5,000 bars long, its market ticking four times a second; signed in by X input and left
//   alone with quotes flowing: the CPU it takes (idle_cpu_pct, of one core) and its resident
//   memory (rss_main_mb; anon_main_mb without the mapped program and libraries) with the main
//   window and its chart; then the same with the four-chart view (..._4charts_...). The
//   pictures go to the build folder ("road-bench-*.png").
// - SignedInStartToQuotesAndChart: signed in once with "keep me signed in", the program is
//   started again and again from its folder; from the start to the main window shown signed in
//   (the quote channel subscribed), its chart showing bars (candles of both colours) and the
//   symbol pane's prices moving on the screen, the market ticking four times a second.
// - SignInToAccountShown: from a signed-out start, the sign-in typed in; from the stand-in
//   taking the sign-in (its session's token set) to the dialog gone from the screen and the
//   order panel's funds showing the account's figures.
// - QuoteToScreenOnTheDesktop: from the stand-in publishing a tick to the first favourite's row
//   (row_ms) and the main chart (chart_ms) changing on the X server, the 250 ms pump's wait
//   included; then once from the order button's click to the position's row on the screen
//   (buy_to_row_ms).
// - QuoteToRowAndChartRepainted: the program's own start-up in process on the headless backend,
//   signed in through its dialog, BTCUSD chosen in the symbol pane; from the stand-in publishing
//   a tick to the symbol pane's row showing the new bid and painted (row_ms) and the main chart's
//   last bar at that price and repainted (chart_ms): the work, since the 250 ms pump timer runs
//   on the driven clock and its wait is not counted (the clock moves at most every 2 ms). The
//   resident memory after the run (rss_mb).
// - QuoteToRowAndChartRepaintedAt5000Bars: the same with K-lines of 5,000 bars.
// - AnHourOfQuotes: the same program, then an hour of the market's ticks on the driven clock as
//   fast as the program takes them; the resident memory of this process (program and stand-in)
//   at the start, after ten minutes (the caches filled to their budgets) and at the end, the heap
//   trimmed at each, and what the heap's blocks in use hold then (heap_used_...).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "account/XLoginDlg.h"
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "chart/BlockKLine.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/SChartWnd.h"
#include "net/XNetClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "tests/e2e/desktop/XScreen.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A memory figure of /proc/<pid>/smaps_rollup ("Rss", "Anonymous"), in MB; pid 0 is this
// process.
double RollupMb(pid_t pid, const std::string& key) {
  std::ifstream rollup("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}
double ResidentMb(pid_t pid) { return RollupMb(pid, "Rss"); }
// The part of the resident memory that is the process's own (heap, buffers, stacks), without the
// mapped files of the program and its libraries.
double AnonymousMb(pid_t pid) { return RollupMb(pid, "Anonymous"); }

// What the heap's blocks in use hold, in MB: set against the anonymous memory, what the heap
// keeps that the program no longer uses.
double HeapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// User and system CPU time the process has taken, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Percent of one core the process takes over the span.
double CpuPercent(pid_t pid, std::chrono::seconds span) {
  const double before = CpuSeconds(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(span);  // the measurement itself: the program is left alone
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return 100.0 * (CpuSeconds(pid) - before) / wall;
}

// The program the desktop figures start: the one built beside this benchmark, or the one that
// ROAD_BENCH_PROGRAM names (another build, run by the same benchmark for a side-by-side figure).
std::string Program() {
  const char* other = std::getenv("ROAD_BENCH_PROGRAM");
  return other && *other ? std::string(other) : std::string(DRAVIK_PROGRAM);
}

// After a change the program loads for a while (the sign-in loads, the charts' bars, the
// indicator settings read back from the server and the reloads they start): the figures are
// taken after this long, so that they show the program at rest.
constexpr std::chrono::seconds kWarmUp{20};
constexpr std::chrono::seconds kSpan{60};

bool HaveDisplay(benchmark::State& state) {
  if (!std::getenv("DISPLAY") || !gdk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display: run under xvfb-run");
    return false;
  }
  if (!fs::exists(Program())) {
    state.SkipWithError("the program is not built");
    return false;
  }
  return true;
}

bool Painted(const e2e::XWindow& w) { return w.id != 0 && e2e::ReadScreen(w).DistinctColours() > 30; }

void BM_ProcessStartToMainWindowPainted(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  broker::Broker broker;
  broker.Start();
  const fs::path folder = fs::temp_directory_path() / ("road-bench-" + std::to_string(::getpid()) + "-start");
  e2e::MakeProgramFolder(folder, broker.BaseUrl(), Program());
  double rss = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const pid_t pid = e2e::LaunchProgram(folder);
    e2e::XWindow main;
    const bool shown = e2e::WaitFor(
        [&] {
          // The splash shares the title: the main window is the wide one.
          if (main.width < 1000) main = e2e::FindWindow("Dravik Speed");
          return main.width >= 1000 && Painted(main);
        },
        60s, 2ms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    rss = ResidentMb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!shown) {
      state.SkipWithError("the main window never showed painted");
      break;
    }
  }
  state.counters["rss_mb"] = rss;
  broker.Stop();
  fs::remove_all(folder);
}
BENCHMARK(BM_ProcessStartToMainWindowPainted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The built program on the display, signed in to the stand-in by X input, in a folder of its own.
class DesktopProgram {
 public:
  DesktopProgram(const broker::BrokerOptions& options, const std::string& tag)
      : broker_(options),
        folder_(fs::temp_directory_path() / ("road-bench-" + std::to_string(::getpid()) + "-" + tag)),
        layouts_(std::string(DRAVIK_SOURCE_DIR) + "/theme/default") {}
  ~DesktopProgram() {
    if (pid_ > 0) e2e::StopProgram(pid_);
    broker_.Stop();
    fs::remove_all(folder_);
  }

  // Null when it went; otherwise what failed. `keep` ticks "keep me signed in" first.
  const char* StartSignedIn(bool keep = false) {
    if (const char* why = StartSignedOut()) return why;
    if (keep && !e2e::ClickIn(login_, e2e::LayoutRect(layouts_, "LAYOUT:XML_LOGIN_WND", "ck_auto_login", login_.width,
                                                      login_.height)))
      return "no keep-me-signed-in box";
    if (!e2e::TypeSignIn(layouts_, login_, "demo", "demo1234") ||
        !e2e::WaitFor([&] { return broker_.QuoteServer().SubscribedCodes().count("BTCUSD") > 0; }, 60s))
      return "the sign-in did not go through";
    return nullptr;
  }
  // Started with no remembered sign-in: up to the sign-in dialog over the main window.
  const char* StartSignedOut() {
    if (!broker_.Start()) return "the stand-in did not start";
    e2e::MakeProgramFolder(folder_, broker_.BaseUrl(), Program());
    pid_ = e2e::LaunchProgram(folder_);
    main_ = e2e::WaitForWindow("Dravik Speed", 1000, 60s);
    login_ = e2e::WaitForWindow("Sign in", 300, 60s);
    return main_.id && login_.id ? nullptr : "no main window or sign-in dialog";
  }
  // Ends the program; the stand-in goes on, and it has dropped the program's subscriptions on return.
  void StopProgram() {
    if (pid_ > 0) e2e::StopProgram(pid_);
    pid_ = -1;
    e2e::WaitFor([&] { return broker_.QuoteServer().SubscribedCodes().empty(); }, 10s, 5ms);
  }
  // Starts the program again from its folder.
  pid_t Launch() {
    pid_ = e2e::LaunchProgram(folder_);
    return pid_;
  }
  // Where a main-window element is on the screen.
  e2e::XWindow Area(const char* name) {
    const kit::CRect rc = e2e::LayoutRect(layouts_, "LAYOUT:XML_MAIN_WND", name, main_.width, main_.height);
    return {main_.id, main_.x + rc.left, main_.y + rc.top, rc.Width(), rc.Height()};
  }

  broker::Broker& Broker() { return broker_; }
  pid_t Pid() const { return pid_; }
  const e2e::XWindow& Main() const { return main_; }
  kit::TestDriver& Layouts() { return layouts_; }
  const e2e::XWindow& Login() const { return login_; }

 private:
  broker::Broker broker_;
  fs::path folder_;
  kit::TestDriver layouts_;
  pid_t pid_ = -1;
  e2e::XWindow main_;
  e2e::XWindow login_;
};

// Pixels of the colour inside the rectangle.
int CountColour(const e2e::ScreenPicture& pic, const kit::CRect& rc, uint32_t colour) {
  int n = 0;
  for (int y = std::max(0, static_cast<int>(rc.top)); y < std::min(pic.height, static_cast<int>(rc.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(rc.left)); x < std::min(pic.width, static_cast<int>(rc.right)); ++x)
      n += pic.At(x, y) == colour;
  return n;
}

void BM_SignedInStartToQuotesAndChart(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  broker::BrokerOptions options;
  options.seed = 7;
  options.tickMs = 250;
  DesktopProgram program(options, "keep");
  if (const char* why = program.StartSignedIn(/*keep=*/true)) {
    state.SkipWithError(why);
    return;
  }
  const e2e::XWindow first = program.Main();
  const kit::CRect chart =
      e2e::LayoutRect(program.Layouts(), "LAYOUT:XML_MAIN_WND", "xChartWnd", first.width, first.height);
  const kit::CRect pane =
      e2e::LayoutRect(program.Layouts(), "LAYOUT:XML_MAIN_WND", "xSymbolWnd", first.width, first.height);
  // The dark theme's candles (skin/colortable.xml).
  constexpr uint32_t kRise = 0x26A69A, kFall = 0xEF5350;
  program.StopProgram();
  double signedInMs = 0, barsMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    program.Launch();
    e2e::XWindow main;
    e2e::ScreenPicture last;
    double signedInAt = 0, barsAt = 0;
    const bool shown = e2e::WaitFor(
        [&] {
          if (main.width < 1000) main = e2e::FindWindow("Dravik Speed");
          if (main.width < 1000) return false;
          if (!signedInAt && !program.Broker().QuoteServer().SubscribedCodes().empty()) signedInAt = since();
          e2e::ScreenPicture now = e2e::ReadScreen(main);
          const bool bars = CountColour(now, chart, kRise) > 100 && CountColour(now, chart, kFall) > 100;
          if (bars && !barsAt) barsAt = since();
          const bool moving = !last.pixels.empty() && now.Differing(last, pane.left, pane.top, pane.right, pane.bottom) > 0;
          last = std::move(now);
          return signedInAt && bars && moving;
        },
        60s, 5ms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const bool signedOut = e2e::FindWindow("Sign in").id != 0;
    e2e::ReadScreen(main, (fs::path(DRAVIK_BINARY_DIR) / "road-bench-keep.png").string());
    program.StopProgram();
    if (!shown || signedOut) {
      state.SkipWithError(signedOut ? "the start was not signed in" : "no bars or no moving quotes");
      break;
    }
    signedInMs += signedInAt;
    barsMs += barsAt;
  }
  state.counters["signed_in_ms"] = benchmark::Counter(signedInMs, benchmark::Counter::kAvgIterations);
  state.counters["bars_ms"] = benchmark::Counter(barsMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SignedInStartToQuotesAndChart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SignInToAccountShown(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  broker::BrokerOptions options;
  options.seed = 7;
  options.tickMs = 250;
  double goneMs = 0;
  for (auto _ : state) {
    DesktopProgram program(options, "signin");
    if (const char* why = program.StartSignedOut()) {
      state.SkipWithError(why);
      break;
    }
    const e2e::XWindow& main = program.Main();
    const kit::CRect funds = e2e::PaneLayoutRect(program.Layouts(), main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND",
                                                 "x_panel_balance");
    // Drawn signed out first, so that only the sign-in changes it.
    e2e::WaitFor([&] { return Painted(main); }, 20s);
    std::this_thread::sleep_for(1s);
    const e2e::ScreenPicture before = e2e::ReadScreen(main);
    const std::string token = program.Broker().TradeToken();
    const e2e::XWindow& login = program.Login();
    auto at = [&](const char* name) {
      return e2e::LayoutRect(program.Layouts(), "LAYOUT:XML_LOGIN_WND", name, login.width, login.height);
    };
    if (!e2e::ClickIn(login, at("et_account")) || !e2e::TypeText("demo") || !e2e::ClickIn(login, at("et_pwd")) ||
        !e2e::TypeText("demo1234") || !e2e::ClickIn(login, at("bt_login")) ||
        !e2e::WaitFor([&] { return program.Broker().TradeToken() != token; }, 30s, 1ms)) {
      state.SkipWithError("the stand-in saw no sign-in");
      break;
    }
    const auto start = Clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    double goneAt = 0;
    const bool shown = e2e::WaitFor(
        [&] {
          if (!goneAt && e2e::FindWindow("Sign in").id == 0) goneAt = since();
          return goneAt && e2e::ReadScreen(main).Differing(before, funds.left, funds.top, funds.right, funds.bottom) > 50;
        },
        30s, 5ms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    e2e::ReadScreen(main, (fs::path(DRAVIK_BINARY_DIR) / "road-bench-signin.png").string());
    if (!shown) {
      state.SkipWithError(goneAt ? "the funds never showed" : "the dialog stayed");
      break;
    }
    goneMs += goneAt;
  }
  state.counters["dialog_gone_ms"] = benchmark::Counter(goneMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SignInToAccountShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdleCpuAndMemoryOnTheDesktop(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  broker::BrokerOptions options;
  options.seed = 7;
  options.tickMs = 250;
  options.extraInstruments = 488;  // 500 in all
  options.klineBars = 5000;
  const fs::path pictures = fs::path(DRAVIK_BINARY_DIR);
  for (auto _ : state) {
    DesktopProgram program(options, "idle");
    if (const char* why = program.StartSignedIn()) {
      state.SkipWithError(why);
      break;
    }
    const pid_t pid = program.Pid();
    std::this_thread::sleep_for(kWarmUp);
    state.counters["idle_cpu_pct"] = CpuPercent(pid, kSpan);
    state.counters["rss_main_mb"] = ResidentMb(pid);
    state.counters["anon_main_mb"] = AnonymousMb(pid);
    state.counters["subscribed_codes"] = static_cast<double>(program.Broker().QuoteServer().SubscribedCodes().size());
    e2e::ReadScreen(program.Main(), (pictures / "road-bench-main.png").string());

    if (!e2e::ClickIn(program.Main(), e2e::LayoutRect(program.Layouts(), "LAYOUT:XML_MAIN_WND", "btn_mv",
                                                      program.Main().width, program.Main().height))) {
      state.SkipWithError("no four-chart button");
      break;
    }
    std::this_thread::sleep_for(kWarmUp);
    state.counters["idle_cpu_4charts_pct"] = CpuPercent(pid, kSpan);
    state.counters["rss_4charts_mb"] = ResidentMb(pid);
    state.counters["anon_4charts_mb"] = AnonymousMb(pid);
    e2e::ReadScreen(program.Main(), (pictures / "road-bench-4charts.png").string());
  }
}
BENCHMARK(BM_IdleCpuAndMemoryOnTheDesktop)->Iterations(1)->Unit(benchmark::kSecond);

// On the screen: from the stand-in publishing a tick to the first favourite's row and the main
// chart (which shows it after the sign-in) changing on the X server, the 250 ms pump included.
void BM_QuoteToScreenOnTheDesktop(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  broker::BrokerOptions options;
  options.seed = 7;  // no ticks of its own: the benchmark steps the market
  DesktopProgram program(options, "quote");
  if (const char* why = program.StartSignedIn()) {
    state.SkipWithError(why);
    return;
  }
  std::string first;
  program.Broker().WithApiState([&](broker::BrokerState& s) { first = s.favorites.front(); });
  auto bid = [&] {
    std::int64_t points = 0;
    program.Broker().WithState([&](broker::Market& m, broker::Book&) { points = m.GetQuote(first)->bid; });
    return points;
  };
  // The row: the top one under the favourites' header; the chart: its whole area.
  e2e::XWindow row = program.Area("xSymbolWnd");
  const kit::CRect list = e2e::LayoutRect(program.Layouts(), "LAYOUT:XML_SYMBOL_VIEW", "lv_fav", row.width, row.height,
                                          {"wnd_quick_entry"});
  row = {row.id, row.x + list.left, row.y + list.top + 28, list.Width(), 64};
  const e2e::XWindow chart = program.Area("xChartWnd");
  std::this_thread::sleep_for(kWarmUp);
  double rowMs = 0, chartMs = 0;
  for (auto _ : state) {
    const e2e::ScreenPicture rowBefore = e2e::ReadScreen(row), chartBefore = e2e::ReadScreen(chart);
    const std::int64_t was = bid();
    const auto start = Clock::now();
    do program.Broker().Step();
    while (bid() == was);  // a tick that leaves the price as it was shows nothing
    double rowAt = 0, chartAt = 0;
    auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    const bool shown = e2e::WaitFor(
        [&] {
          if (!rowAt && e2e::ReadScreen(row).Differing(rowBefore, 0, 0, row.width, row.height) > 0) rowAt = since();
          if (!chartAt && e2e::ReadScreen(chart).Differing(chartBefore, 0, 0, chart.width, chart.height) > 0)
            chartAt = since();
          return rowAt && chartAt;
        },
        5s, 1ms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!shown) {
      state.SkipWithError(rowAt ? "the chart never changed on the screen" : "the row never changed on the screen");
      break;
    }
    rowMs += rowAt;
    chartMs += chartAt;
    std::this_thread::sleep_for(300ms);  // the next tick after the last has been drawn everywhere
  }
  state.counters["row_ms"] = benchmark::Counter(rowMs, benchmark::Counter::kAvgIterations);
  state.counters["chart_ms"] = benchmark::Counter(chartMs, benchmark::Counter::kAvgIterations);

  // Once: from the order button's click (the buy side chosen before) to the position's row in
  // the list below the chart.
  const e2e::XWindow& main = program.Main();
  const kit::CRect buy = e2e::PaneLayoutRect(program.Layouts(), main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "rd_mkt_buy");
  const kit::CRect submit = e2e::PaneLayoutRect(program.Layouts(), main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "btn_submit");
  const e2e::XWindow positions = program.Area("xPositionWnd");
  if (!e2e::ClickIn(main, buy)) return;
  std::this_thread::sleep_for(500ms);  // the buy side drawn, so that only the row changes the list
  const e2e::ScreenPicture before = e2e::ReadScreen(positions);
  const auto start = Clock::now();
  if (!e2e::ClickIn(main, submit)) return;
  if (e2e::WaitFor([&] { return e2e::ReadScreen(positions).Differing(before, 0, 0, positions.width, positions.height) > 200; },
                   20s, 1ms))
    state.counters["buy_to_row_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  state.counters["orders"] = program.Broker().OrderCalls();
}
BENCHMARK(BM_QuoteToScreenOnTheDesktop)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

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

// The in-process program signed in with BTCUSD charted; then either the tick-to-screen figures
// or, for `hourOfQuotes`, an hour of the market's ticks (four a second) on the driven clock.
void RunInProcess(benchmark::State& state, bool hourOfQuotes, int klineBars = 300) {
  broker::BrokerOptions options;
  options.seed = 7;
  options.startMs = 1765500000000;
  options.klineBars = klineBars;
  broker::Broker broker(options);
  broker.Start();
  const fs::path folder = fs::temp_directory_path() / ("road-bench-" + std::to_string(::getpid()) + "-inproc");
  e2e::MakeProgramFolder(folder, broker.BaseUrl());
  win::SetModulePathForTesting((folder / "dravik").string());
  win::SetRegistryFolderForTesting((folder / "config").string());
  win::SetUserFoldersForTesting(folder.string());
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
    auto* chart = dynamic_cast<SChartWnd*>(main->PaneWindow("xChartWnd"));
    IGoods* btc = nullptr;
    kit::SItemPanel* row = nullptr;
    // The driven clock moves on by a pump period at most every 2 ms of real time: fast enough to
    // leave out the pump's wait, slow enough that the periodic reloads do not flood the client.
    auto lastStep = Clock::now();
    auto step = [&] {
      if (Clock::now() - lastStep < 2ms) return;
      driver.Advance(std::chrono::milliseconds(250));
      lastStep = Clock::now();
    };
    const bool ready = pane && chart && PumpUntil(driver, [&] {
      step();
      btc = CGoodsManagerNew::GetInstance().FindGoodsA("BTCUSD");
      auto* list = pane->FindChildByName2<kit::SListViewBase>("lv_fav");
      const int index = btc ? pane->GetFavoritesAdapter().FindRow(btc) : -1;
      row = list && index >= 0 ? list->GetItemPanel(index) : nullptr;
      return app.IsLoggedIn() && row && XNetClient::GetInstance().GetState() == XNetClient::kConnected;
    }, 30s);
    chart::CChartKLineContext* bars = chart ? chart->GetContext() : nullptr;
    if (ready) driver.Click(row);  // charts it too
    if (!ready || !PumpUntil(driver, [&] {
          step();
          return bars->GetGoods() == btc && bars->IsLoaded() && bars->GetBarCount() > 0;
        }, 30s)) {
      state.SkipWithError("no BTCUSD row and chart with quotes flowing");
      app.ExitInstance();
      return;
    }
    kit::SWindow* bid = row->FindChildByName("lb_bid");
    chart::CBlockKLine* block = chart->GetBlock();
    auto chartPaints = [&] { return block->FullPaintCount() + block->OverlayPaintCount(); };
    if (hourOfQuotes) {
      driver.PumpUntilIdle();
      malloc_trim(0);  // both ends measured with the heap given back, as the program does
      state.counters["rss_start_mb"] = ResidentMb(0);
      state.counters["anon_start_mb"] = AnonymousMb(0);
      state.counters["heap_used_start_mb"] = HeapInUseMb();
      const int held = bars->GetBarCount();
      for (auto _ : state) {
        for (int tick = 0; tick < 4 * 3600; ++tick) {
          broker.Step();
          driver.Advance(std::chrono::milliseconds(250));
          driver.PumpUntilIdle();
          if (tick + 1 == 4 * 600) {
            driver.PumpUntilIdle();
            malloc_trim(0);
            state.counters["rss_10min_mb"] = ResidentMb(0);
            state.counters["heap_used_10min_mb"] = HeapInUseMb();
          }
        }
      }
      driver.PumpUntilIdle();
      malloc_trim(0);
      state.counters["rss_end_mb"] = ResidentMb(0);
      state.counters["anon_end_mb"] = AnonymousMb(0);
      state.counters["heap_used_end_mb"] = HeapInUseMb();
      state.counters["bars_added"] = bars->GetBarCount() - held;
      app.ExitInstance();
      win::SetModulePathForTesting("");
      win::SetRegistryFolderForTesting("");
      win::SetUserFoldersForTesting("");
      broker.Stop();
      fs::remove_all(folder);
      return;
    }
    double rowMs = 0, chartMs = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      broker.Step();
      std::string expected;
      std::int64_t points = 0;
      broker.WithState([&](broker::Market& m, broker::Book&) {
        points = m.GetQuote("BTCUSD")->bid;
        expected = broker::Market::Format(points, 2);
      });
      const int rowPainted = pane->PaintCount(), chartPainted = chartPaints();
      double rowAt = 0, chartAt = 0;
      auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
      const bool shown = PumpUntil(driver, [&] {
        step();
        if (!rowAt && kit::WToUtf8(bid->GetWindowText()) == expected && pane->PaintCount() > rowPainted) rowAt = since();
        if (!chartAt && std::llround(bars->GetClose(bars->GetBarCount() - 1) * 100) == points &&
            chartPaints() > chartPainted)
          chartAt = since();
        return rowAt && chartAt;
      }, 10s);
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      if (!shown) {
        state.SkipWithError(rowAt ? "the chart never showed the tick" : "the row never showed the tick");
        break;
      }
      rowMs += rowAt;
      chartMs += chartAt;
    }
    state.counters["row_ms"] = benchmark::Counter(rowMs, benchmark::Counter::kAvgIterations);
    state.counters["chart_ms"] = benchmark::Counter(chartMs, benchmark::Counter::kAvgIterations);
    state.counters["rss_mb"] = ResidentMb(0);
    state.counters["bars"] = bars->GetBarCount();
    app.ExitInstance();
  }
  win::SetModulePathForTesting("");
  win::SetRegistryFolderForTesting("");
  win::SetUserFoldersForTesting("");
  broker.Stop();
  fs::remove_all(folder);
}
void BM_QuoteToRowAndChartRepainted(benchmark::State& state) { RunInProcess(state, false); }
BENCHMARK(BM_QuoteToRowAndChartRepainted)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// The same with the chart holding 5,000 bars: a live tick's cost as the history grows.
void BM_QuoteToRowAndChartRepaintedAt5000Bars(benchmark::State& state) { RunInProcess(state, false, 5000); }
BENCHMARK(BM_QuoteToRowAndChartRepaintedAt5000Bars)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_AnHourOfQuotes(benchmark::State& state) { RunInProcess(state, true); }
BENCHMARK(BM_AnHourOfQuotes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
