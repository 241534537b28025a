// What the chart tests share: local time pinned to a zone, the kit with the default theme, the
// shipped formula store, one instrument in the program's catalogue, a host window and a K-line
// block whose bars the test hands in (its HTTP client and quote channel are never connected).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "chart/BlockKLine.h"
#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "formula/runtime/Technique.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsNew.h"
#include "quote/GoodsFieldId.h"
#include "tests/support/WaitLimit.h"

namespace charttest {

inline void PinZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// The instrument every chart test shows: id 101, "TEST", five decimals.
inline IGoods* TestGoods() {
  CGoodsManagerNew& catalog = CGoodsManagerNew::GetInstance();
  if (IGoods* g = catalog.GetGoods(101, 0)) return g;
  auto g = std::make_unique<CGoodsNew>();
  g->SetId(101);
  g->SetValue("TEST", GoodsFieldId::kName);
  g->SetValue("TEST", GoodsFieldId::kCode);
  g->SetValue("1.10000", GoodsFieldId::kAsk);
  g->SetValue("1.09990", GoodsFieldId::kBid);
  g->SetValue("1.05000", GoodsFieldId::kPrevClose);
  catalog.AddGoods(std::move(g));
  return catalog.GetGoods(101, 0);
}

// Bars of one minute from t0: a slow wave, so candles rise and fall and indicators move.
inline std::vector<KData> WaveBars(int n, int64_t t0 = 1765500000, double base = 1.1) {
  std::vector<KData> bars;
  double close = base;
  for (int i = 0; i < n; ++i) {
    KData b;
    b.start = t0 + i * 60;
    b.end = b.start + 60;
    b.open = close;
    b.close = base + 0.01 * std::sin(i / 6.0) + 0.002 * ((i % 3) - 1);
    b.high = std::max(b.open, b.close) + 0.001;
    b.low = std::min(b.open, b.close) - 0.001;
    b.prevClose = bars.empty() ? b.close : bars.back().close;
    b.decimals = 5;
    close = b.close;
    bars.push_back(b);
  }
  return bars;
}

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PinZone("UTC");
    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    kit::SApplication::Get().SetLanguage("en");
    ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
    chart::ChartColors::Get().Reload(1);
    goods_ = TestGoods();
    host_ = win::CreateWindowEx(0, "", "chart host", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 800, 600, nullptr);
  }
  void TearDown() override {
    block_.reset();
    if (host_) win::DestroyWindow(host_);
    // Queued calculations dropped, the running one finished and the thread joined: a calculation
    // still running when the program leaves main would read what the exit destroys.
    CTechnique::GetInstance()->Stop();
    CTechnique::ReleaseInstance();
  }

  // A main chart block of the given size showing the bars.
  chart::CBlockKLine* Open(const std::vector<KData>& bars, int width = 800, int height = 600,
                           const std::string& preset = "BlockKLine", int period = 2) {
    short mode = 0;
    int panes = 2;
    block_ = std::make_unique<chart::CBlockKLine>(preset == "QuickKLine", &http_, &quotes_);
    block_->SetDisplayOptions(chart::PresetOptions(preset, &mode, &panes));
    block_->SetChartMode(mode);
    win::MoveWindow(host_, 0, 0, width, height, win::TRUE);
    block_->Create(host_, gfx::CRect(0, 0, width, height));
    block_->SetPeriod(period);
    if (panes == 1) block_->SetPaneCount(1);
    if (preset == "QuickKLine") block_->SetKLineType(3);
    block_->SetGoods(goods_->GetId());
    Context()->SetBars(bars);
    WaitForIndicators();
    return block_.get();
  }

  chart::CChartKLineContext* Context() const { return block_->GetKLineContext(); }

  // Pumps until every pane's calculation has come back (the calculation thread is real).
  void WaitForIndicators() {
    const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    for (;;) {
      win::PumpPendingMessages();
      bool busy = false;
      for (chart::CChartEx* p : block_->GetPanes()) busy |= p->IsCalculating();
      if (!busy) {
        win::PumpPendingMessages();
        bool still = false;
        for (chart::CChartEx* p : block_->GetPanes()) still |= p->IsCalculating();
        if (!still) break;
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::yield();
    }
    block_->UpdateNow();
  }

  void Mouse(win::UINT msg, int x, int y, win::WPARAM keys = 0) {
    win::SendMessage(block_->GetHwnd(), msg, keys, win::MAKELPARAM(x, y));
  }
  void Key(unsigned vk) { win::SendMessage(block_->GetHwnd(), win::WM_KEYDOWN, vk, 0); }

  std::unique_ptr<kit::TestDriver> driver_;
  IGoods* goods_ = nullptr;
  win::HWND host_ = nullptr;
  XHttpClient http_;
  XNetClient quotes_;
  std::unique_ptr<chart::CBlockKLine> block_;
};

}  // namespace charttest
