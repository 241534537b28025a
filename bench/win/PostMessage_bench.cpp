// Throughput of the message queue: worker threads post to one UI-thread window, which
// drains with GetMessage/DispatchMessage. Reported as messages drained per second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

void BM_PostFromWorkersToUiThread(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  constexpr int kPerProducer = 250000;
  int64_t drained = 0;
  int64_t sum = 0;
  win::HWND hwnd = win::CreateWindowEx(0, "Bench", "", win::WS_POPUP, 0, 0, 1, 1, nullptr,
                                       [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                         if (m == win::WM_USER) {
                                           ++drained;
                                           sum += l;
                                           return 0;
                                         }
                                         return win::DefWindowProc(h, m, w, l);
                                       });
  for (auto _ : state) {
    drained = 0;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([hwnd] {
        for (int i = 0; i < kPerProducer; ++i) win::PostMessage(hwnd, win::WM_USER, 0, i);
      });
    }
    const int64_t total = static_cast<int64_t>(producers) * kPerProducer;
    win::MSG msg;
    while (drained < total && win::GetMessage(&msg, nullptr, 0, 0)) {
      win::DispatchMessage(&msg);
    }
    for (auto& t : threads) t.join();
  }
  benchmark::DoNotOptimize(sum);
  win::DestroyWindow(hwnd);
  state.SetItemsProcessed(state.iterations() * producers * kPerProducer);
}

BENCHMARK(BM_PostFromWorkersToUiThread)->Arg(4)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
