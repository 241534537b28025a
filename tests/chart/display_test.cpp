// A chart on a real display: its window paints with its own device context, and the GTK
// backend shows that surface inside the host window.
#include <gtest/gtest.h>

#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "formula/runtime/Technique.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/gfx/Image.h"
#include "tests/chart/ChartFixture.h"
#include "tests/platform/gtk/DisplayTestEnv.h"

// The display libraries keep some memory for the life of the process.
extern "C" const char* __lsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/platform/gtk/data/lsan.supp");
}

namespace {

class ChartOnDisplay : public gtk::test::DisplayTest {};

TEST_F(ChartOnDisplay, TheChartSurfaceIsWhatTheScreenShows) {
  charttest::PinZone("UTC");
  ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
  chart::ChartColors::Get().Reload(1);
  IGoods* goods = charttest::TestGoods();
  win::HWND host = win::CreateWindowEx(0, "", "chart", win::WS_POPUP | win::WS_VISIBLE, 100, 100, 480, 320, nullptr);
  XHttpClient http;
  XNetClient quotes;
  auto block = chart::CreateKLineChart(host, gfx::CRect(0, 0, 480, 320), goods->GetId(), 2, "BlockKLine", &http, &quotes);
  ASSERT_TRUE(block);
  block->GetContext()->SetBars(charttest::WaveBars(60));
  block->UpdateNow();
  ASSERT_TRUE(WaitDrawn(host));
  // Let the indicators arrive and the display draw again.
  for (int i = 0; i < 50 && (block->GetPanes()[0]->IsCalculating() || block->GetPanes()[1]->IsCalculating()); ++i)
    backend->WaitForDisplay([] { return false; }, 20);
  win::PumpPendingMessages();
  block->UpdateNow();
  const int draws = backend->DrawCount(host);
  win::InvalidateRect(host, nullptr, win::FALSE);
  ASSERT_TRUE(WaitDrawn(host, draws));
  gfx::Surface shown;
  ASSERT_TRUE(backend->ReadScreenPixels(host, &shown));
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(block->GetCanvas(), shown, 2, 0, &why)) << why;
  block.reset();
  win::DestroyWindow(host);
  CTechnique::GetInstance()->Stop();
  CTechnique::ReleaseInstance();
}

}  // namespace
