// The symbol pane under a full quote stream: 500 instruments, a new quote for every one of
// them on each 250 ms pump. One iteration is one pump: the records are written into the
// instruments and the pane's visible rows are bound and painted again. The records arriving
// from the channel (on its own thread) are not timed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "net/QuoteCache.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "base/UserDataMgr.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/GoodsFieldId.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"

namespace {

constexpr int kInstruments = 500;

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof(name), "SYM%03d", i);
  return name;
}

// One record per instrument; tick moves the prices so that colours change too.
std::string Records(int tick) {
  std::string out;
  for (int i = 0; i < kInstruments; ++i) {
    const int bid = 108500 + ((i * 7 + tick * 13) % 100) - 50;
    char line[160];
    std::snprintf(line, sizeof(line), "DRAVIK,%s,1.%05d,1.08600,1.08500,1.08700,1.08400,0.00010,0.01,1765500000000,1.%05d$_",
                  Name(i).c_str(), bid, bid + 10);
    out += line;
  }
  return out;
}

void BM_PumpAndRepaintVisibleRows(benchmark::State& state) {
  kit::SApplication::Reset();
  kit::TestDriver driver(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
  kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
  CGoodsManagerNew catalog;
  for (int i = 0; i < kInstruments; ++i) {
    IGoods* g = catalog.GetGoods(100001 + i, 1);
    g->SetType(1);
    g->SetValue(Name(i), GoodsFieldId::kName);
    g->SetValue(Name(i), GoodsFieldId::kCode);
    g->SetValue("Benchmark instrument", GoodsFieldId::kWebName);
    g->SetValue("1.08500", GoodsFieldId::kPrevClose);
  }
  CUserDataMgr users;
  XHttpClient http(&users);
  XNetClient channel;
  CGoodsZXGManager favorites(&catalog, &http, &users);
  XSymbolWnd pane(SymbolPaneContext{&catalog, &favorites, &http, &channel, &users});
  driver.Open(pane);
  pane.ShowAllSymbolsPage();
  pane.UpdateWindowNow();

  QuoteCache cache(64 * 1024);
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string records = Records(++tick);
    cache.Feed(records.data(), records.size());
    state.ResumeTiming();
    cache.ApplyTo(&catalog, 1765500000);
    pane.GetAllSymbolsAdapter().Refresh();
    pane.UpdateWindowNow();
  }
  state.counters["instruments"] = kInstruments;
  state.counters["rows_shown"] = static_cast<double>(pane.GetSubscribedCodes().size());
  pane.DestroyWindow();
}
BENCHMARK(BM_PumpAndRepaintVisibleRows)->Unit(benchmark::kMillisecond);

}  // namespace
