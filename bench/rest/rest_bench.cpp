// The program at rest on the desktop (run under xvfb-run, with a window manager for the real
// figures): signed in to a stand-in of 500 instruments with K-lines of 5,000 bars, the four-chart
// view shown, then left alone for a minute, its market ticking four times a second (tick_ms 250)
// or standing still (tick_ms 0). Figures of that minute:
// - cpu_pct: the process's CPU time, percent of one core;
// - ui_wakeups_per_s: the times a second the user-interface thread (the main thread) went to
//   sleep and was woken (its voluntary context switches);
// - threads_seen: threads that came during the minute (the task list read every 50 ms: one that
//   comes and goes in between is missed);
// - with REST_BENCH_STRACE=1, a second minute under strace: ui_syncs and all_syncs, the fsync and
//   fdatasync calls of the user-interface thread and of the whole process, and threads_started,
//   the threads it started (clone calls).
// - with REST_BENCH_PROFILE=1, a further minute under perf record (call graphs), kept beside the
//   build as rest-bench-<pid>-<tick>-<program>.perf.
// - with REST_BENCH_RUN set, that shell command is run last, the program's pid in $PID (a look of
//   one's own: strace, perf, gdb).
// - with REST_BENCH_CPUS (a list as taskset takes it: "6,7"), the program runs on those processors
//   alone, away from the bench, the stand-in and whatever else the machine is doing.
// The four charts must be drawn when the minute starts and when it ends, each with its own bars
// across its block and its own price scale: a program whose chart area stayed blank, or showed
// another page or one chart, costs less than one drawing four charts, and its figures would read
// too low. Such a run reports no figures, only an error that says so, with the screen kept as
// rest-bench-<pid>-<args>-charts.png.
// A guide bubble shown to the new trader pulses until it is answered: the bench answers it before the
// warm-up ends, as a trader would, so that the figures are those of a program at rest; with the
// argument guide 1 it leaves the bubble up instead (guide_up: it was still up at the end), so that
// what a bubble left up costs is the difference of the two runs.
// REST_BENCH_BASELINE names another build of the program: each figure is then taken of both, one
// after the other (program 1 is the baseline), in the same run. load_1min is the machine's load.
// BM_GtkFloor is the floor under the still market: a bare GTK 3 window doing only the draws the
// program must do there (floor/gtk_floor.cpp), measured the same way on the same processors.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/desktop/XScreen.h"
#include "tests/e2e/desktop/XWindows.h"
#include "tools/broker/Broker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kWarmUp{20};
constexpr std::chrono::seconds kSpan{60};

std::string Program(int which) {
  if (which == 0) return DRAVIK_PROGRAM;
  const char* other = std::getenv("REST_BENCH_BASELINE");
  return other && *other ? std::string(other) : std::string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double CpuSeconds(pid_t pid) {
  const std::string text = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/<pid>/task/<tid>/status.
long long TaskStatus(pid_t pid, pid_t tid, const std::string& key) {
  std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  return 0;
}

std::set<int> Tasks(pid_t pid) {
  std::set<int> tids;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') tids.insert(std::atoi(e->d_name));
    closedir(d);
  }
  return tids;
}

// The processors of a list such as "6,7" or "4-7".
cpu_set_t CpuList(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t dash = item.find('-');
    const int first = std::atoi(item.c_str());
    const int last = dash == std::string::npos ? first : std::atoi(item.c_str() + dash + 1);
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  return set;
}

// Starts a process on the processors REST_BENCH_CPUS names, when set: it takes them from this
// thread at the fork, so every thread it starts keeps to them.
template <typename Launch>
pid_t LaunchPinned(Launch launch) {
  const char* cpus = std::getenv("REST_BENCH_CPUS");
  if (!cpus || !*cpus) return launch();
  cpu_set_t own;
  sched_getaffinity(0, sizeof own, &own);
  const cpu_set_t pinned = CpuList(cpus);
  sched_setaffinity(0, sizeof pinned, &pinned);
  const pid_t pid = launch();
  sched_setaffinity(0, sizeof own, &own);
  return pid;
}

// Answers the guide bubbles shown now with their next-step button ("Got it"), at the bubble's
// bottom right. The bubble's arrow may stand below it (the button is then 42 pixels higher) or to
// its right (the button lies 42 pixels further left, still under x = width - 66): the higher place
// is tried first, since it lies inside the bubble's body either way.
bool AnswerGuides() {
  auto shown = [] { return !e2e::ShownWindowsTitled("guild").empty(); };
  for (int dy : {67, 25}) {
    for (unsigned long id : e2e::ShownWindowsTitled("guild")) {
      const e2e::XWindow w = e2e::Geometry(id);
      if (w.width > 0) e2e::ClickAt(w, w.width - 66, w.height - dy);
    }
    if (e2e::WaitFor([&] { return !shown(); }, 2s)) return true;
  }
  return !shown();
}

// Why the four charts are not drawn on the screen now, empty when they are: each chart's block
// shows bars of its own (see e2e::BarsSeen). Waits up to `limit` for them.
std::string ChartsNotDrawn(kit::TestDriver& layouts, std::chrono::milliseconds limit, const fs::path& png) {
  std::string why = "no main window";
  const bool drawn = e2e::WaitFor([&] {
    const e2e::XWindow main = e2e::FindWindow("Dravik Speed");
    if (!main.id) return false;
    why = e2e::FourChartsMissing(e2e::ReadScreen(main), e2e::FourChartBlocks(layouts, main.width, main.height));
    return why.empty();
  }, limit, 500ms);
  if (drawn) return {};
  e2e::ReadScreen(e2e::FindWindow("Dravik Speed"), png.string());
  return "the four charts are not drawn (" + why + "; the screen in " + png.filename().string() + ")";
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

struct Traced {
  int uiSyncs = -1, allSyncs = -1, threadsStarted = -1;
};

// Over the span: the fsync and fdatasync calls of the user-interface thread (the main thread)
// and of the whole process, and the threads started.
Traced Trace(pid_t pid, std::chrono::seconds span, const fs::path& log) {
  const std::string command = "timeout -s INT " + std::to_string(span.count()) +
                              " strace -f -qq -e trace=fsync,fdatasync,clone,clone3 -o " + log.string() + " -p " +
                              std::to_string(pid) + " >/dev/null 2>&1";
  Traced t;
  if (std::system(command.c_str()) == -1) return t;
  std::istringstream lines(ReadText(log.string()));
  std::string line;
  t = Traced{0, 0, 0};
  while (std::getline(lines, line)) {
    if (line.find("resumed>") != std::string::npos) continue;
    if (line.find("clone") != std::string::npos) {
      ++t.threadsStarted;
    } else if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
      ++t.allSyncs;
      if (std::atoi(line.c_str()) == pid) ++t.uiSyncs;
    }
  }
  fs::remove(log);
  return t;
}

// Args: the market's tick in ms (0: still), the program (0 this build, 1 the baseline), the guide
// bubble answered (0) or left up (1).
void BM_AtRestWithFourCharts(benchmark::State& state) {
  const int tickMs = static_cast<int>(state.range(0));
  const std::string program = Program(static_cast<int>(state.range(1)));
  const bool guideUp = state.range(2) == 1;
  if (program.empty()) {
    state.SkipWithError("no baseline: set REST_BENCH_BASELINE");
    return;
  }
  if (!std::getenv("DISPLAY") || !gdk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  broker::BrokerOptions options;
  options.seed = 7;
  options.tickMs = tickMs;
  options.extraInstruments = 488;
  options.klineBars = 5000;
  for (auto _ : state) {
    broker::Broker broker(options);
    const std::string tag = "rest-bench-" + std::to_string(::getpid()) + "-" + std::to_string(state.range(0)) + "-" +
                            std::to_string(state.range(1)) + "-" + std::to_string(state.range(2));
    const fs::path folder = fs::path(DRAVIK_BINARY_DIR) / tag;
    kit::TestDriver layouts(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    if (!broker.Start()) {
      state.SkipWithError("the stand-in did not start");
      break;
    }
    e2e::MakeProgramFolder(folder, broker.BaseUrl(), program);
    const pid_t pid = LaunchPinned([&] { return e2e::LaunchProgram(folder); });
    const e2e::XWindow main = e2e::WaitForWindow("Dravik Speed", 1000, 60s);
    const e2e::XWindow login = e2e::WaitForWindow("Sign in", 300, 60s);
    std::string failure;
    if (!main.id || !login.id) {
      failure = "no main window or sign-in dialog";
    } else if (!e2e::TypeSignIn(layouts, login, "demo", "demo1234") ||
               !e2e::WaitFor([&] { return broker.QuoteServer().SubscribedCodes().count("BTCUSD") > 0; }, 60s)) {
      failure = "the sign-in did not go through";
    } else if (!e2e::ClickIn(main,
                             e2e::LayoutRect(layouts, "LAYOUT:XML_MAIN_WND", "btn_mv", main.width, main.height))) {
      failure = "no four-chart button";
    }
    const fs::path chartsShot = fs::path(DRAVIK_BINARY_DIR) / (tag + "-charts.png");
    if (failure.empty()) {
      // The bubble comes a little after the sign-in; the warm-up waits for it.
      const auto warm = Clock::now();
      const bool came = e2e::WaitFor([] { return !e2e::ShownWindowsTitled("guild").empty(); }, kWarmUp / 2);
      if (guideUp && !came) failure = "no guide bubble to leave up";
      if (!guideUp) state.counters["guide_open"] = AnswerGuides() ? 0 : 1;
      std::this_thread::sleep_for(kWarmUp - (Clock::now() - warm));
      // Twenty seconds were time enough to draw them: what is not drawn now was left blank.
      if (failure.empty()) failure = ChartsNotDrawn(layouts, 10s, chartsShot);
    }
    if (failure.empty()) {
      const double cpuBefore = CpuSeconds(pid);
      const long long wakeBefore = TaskStatus(pid, pid, "voluntary_ctxt_switches");
      std::set<int> seen = Tasks(pid);
      const size_t atStart = seen.size();
      const auto start = Clock::now();
      while (Clock::now() - start < kSpan) {  // the measurement itself: the program is left alone
        std::this_thread::sleep_for(50ms);
        for (int tid : Tasks(pid)) seen.insert(tid);
      }
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      state.counters["cpu_pct"] = 100.0 * (CpuSeconds(pid) - cpuBefore) / wall;
      state.counters["ui_wakeups_per_s"] =
          static_cast<double>(TaskStatus(pid, pid, "voluntary_ctxt_switches") - wakeBefore) / wall;
      state.counters["threads_seen"] = static_cast<double>(seen.size() - atStart);
      state.counters["load_1min"] = LoadAverage();
      if (guideUp) state.counters["guide_up"] = e2e::ShownWindowsTitled("guild").empty() ? 0 : 1;
      e2e::ReadScreen(main, (fs::path(DRAVIK_BINARY_DIR) / (tag + ".png")).string());
      // Charts gone during the minute leave its figures as wrong as charts never drawn.
      failure = ChartsNotDrawn(layouts, 10s, chartsShot);
      if (const char* trace = std::getenv("REST_BENCH_STRACE"); trace && std::string(trace) == "1") {
        const Traced t = Trace(pid, kSpan, fs::path(DRAVIK_BINARY_DIR) / (tag + ".strace"));
        state.counters["ui_syncs"] = t.uiSyncs;
        state.counters["all_syncs"] = t.allSyncs;
        state.counters["threads_started"] = t.threadsStarted;
      }
      if (const char* profile = std::getenv("REST_BENCH_PROFILE"); profile && std::string(profile) == "1") {
        const std::string command = "perf record -q -F 999 -g -o " +
                                    (fs::path(DRAVIK_BINARY_DIR) / (tag + ".perf")).string() + " -p " +
                                    std::to_string(pid) + " -- sleep " + std::to_string(kSpan.count()) +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) state.counters["perf_failed"] = 1;
      }
      if (const char* run = std::getenv("REST_BENCH_RUN"); run && *run) {
        const std::string command = "PID=" + std::to_string(pid) + " bash -c '" + run + "'";
        if (std::system(command.c_str()) != 0) state.counters["run_failed"] = 1;
      }
    }
    e2e::StopProgram(pid);
    broker.Stop();
    fs::remove_all(folder);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
}
// Arg: what each draw of the floor does (0: no draws, the 250 ms timer alone; 1: a fill of the
// damaged part; 2: the fill, the clock's text and the notice's text).
void BM_GtkFloor(benchmark::State& state) {
  if (!std::getenv("DISPLAY") || !gdk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const char* modes[] = {"none", "fill", "text"};
  const std::string mode = modes[state.range(0)];
  for (auto _ : state) {
    const pid_t pid = LaunchPinned([&] { return ::test::Spawn({DRAVIK_GTK_FLOOR, mode}); });
    if (!e2e::WaitForWindow("GTK floor", 1000, 30s).id) {
      e2e::StopProgram(pid);
      state.SkipWithError("the floor's window did not come");
      break;
    }
    std::this_thread::sleep_for(kWarmUp / 4);
    const double cpuBefore = CpuSeconds(pid);
    const long long wakeBefore = TaskStatus(pid, pid, "voluntary_ctxt_switches");
    const auto start = Clock::now();
    std::this_thread::sleep_for(kSpan);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_pct"] = 100.0 * (CpuSeconds(pid) - cpuBefore) / wall;
    state.counters["ui_wakeups_per_s"] =
        static_cast<double>(TaskStatus(pid, pid, "voluntary_ctxt_switches") - wakeBefore) / wall;
    state.counters["load_1min"] = LoadAverage();
    e2e::StopProgram(pid);
  }
}
BENCHMARK(BM_GtkFloor)->ArgName("draws")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// A bubble left up right after the same program with it answered: the machine's load drifts, and
// runs far apart differed by more than the bubble costs (--benchmark_repetitions with
// --benchmark_enable_random_interleaving spreads the drift further).
BENCHMARK(BM_AtRestWithFourCharts)
    ->ArgNames({"tick_ms", "program", "guide"})
    ->Args({250, 0, 0})
    ->Args({250, 0, 1})
    ->Args({250, 1, 0})
    ->Args({250, 1, 1})
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
