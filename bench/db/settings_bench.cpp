// How long a single settings write holds its caller (the user-interface thread): one changed
// value per write, each write timed alone. Argument: the milliseconds left between writes. Back to
// back and 1 ms apart the writes outrun the disk's syncs; 20 ms apart is faster than a trader
// clicks. Run it beside programs that write to the same disk to see whether writes wait for it.
// The counters give the distribution of the single writes in milliseconds, and how many of them
// gave up the CPU to wait (for a lock, for the disk: "blocked") with the longest of those; a write
// that only lost the CPU to other programs is slow without blocking.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/SettingsFile.h"

namespace {

// Times this thread gave up the CPU of its own accord so far.
long Waits() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

void BM_SettingsWrite(benchmark::State& state) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "dravik-bench-XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  std::vector<double> ms;
  int blocked = 0;
  double blockedMax = 0;
  {
    SettingsFile file;
    file.Open(dir + "/Dravik.cfg");
    // A file as a trader's is after a while: a few hundred values already there.
    std::vector<SettingsFile::Write> start;
    for (int i = 0; i < 300; ++i) start.push_back({{i % 2 ? "u1" : "", "key" + std::to_string(i)}, std::string(80, 'a')});
    file.Set(start);
    file.Flush();
    ms.reserve(static_cast<size_t>(state.max_iterations));
    int n = 0;
    for (auto _ : state) {
      const std::string key = "key" + std::to_string(n % 40);
      const std::string value = std::to_string(n) + std::string(80, 'v');
      const long waits = Waits();
      const auto begin = std::chrono::steady_clock::now();
      const bool ok = file.Set({{{n % 2 ? "u1" : "", key}, value}});
      const auto end = std::chrono::steady_clock::now();
      if (!ok) state.SkipWithError("a write was refused");
      ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
      if (Waits() != waits) {
        ++blocked;
        blockedMax = std::max(blockedMax, ms.back());
      }
      ++n;
      if (state.range(0)) std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    }
    file.Flush();
  }
  std::filesystem::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
  state.counters["blocked"] = blocked;
  state.counters["blocked_max_ms"] = blockedMax;
}
BENCHMARK(BM_SettingsWrite)->Arg(0)->Arg(1)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWrite)->Arg(20)->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
