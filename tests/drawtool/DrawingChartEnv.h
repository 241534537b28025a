// A K-line chart fed by the broker stand-in, as the drawing tools meet it in the program: the
// stand-in's XAUUSD five-minute bars (a fixed seed and start, so pictures repeat), a main window
// that drains the API client and hands the toolbar's messages to the chart as the program's
// does, the drawing store signed in to a folder of the test's own, and the mouse and keys going
// in through the platform's input as a trader's do.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/AppMessages.h"
#include "base/FileUtil.h"
#include "base/KLinePeriod.h"
#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "drawtool/CDrawToolData.h"
#include "drawtool/CDrawToolManager.h"
#include "formula/runtime/Technique.h"
#include "platform/gfx/Image.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Input.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsModels.h"
#include "tests/net/api_fixture.h"

namespace drawtest {

class DrawingChartEnv : public apitest::ApiTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ApiTest::SetUp();
    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    UseTheme("black");
    kit::SApplication::Get().SetLanguage("en");
    ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
    bool done = false;
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      FillCatalog(groups, CGoodsManagerNew::GetInstance());
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    gold_ = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
    ASSERT_TRUE(gold_);
    // The program's main window, as far as the drawings go: it drains the API client and hands
    // the toolbar's messages (and the chart's "placed" note) to its main chart.
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_HTTP_RESPONSE) {
                                    client_->Process();
                                    return 0;
                                  }
                                  if ((msg == WM_DRAWTOOL_COMMAND || msg == WM_DRAWTOOL_NOTIFY) && chart_) {
                                    ++toolbarMessages_;
                                    return win::SendMessage(chart_->GetHwnd(), msg, w, l);
                                  }
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    userFolder_ = (folder_ / "UserData" / "1001").string();
    CDrawToolData::GetInstance()->LoadIndex(userFolder_);
    host_ = win::CreateWindowEx(0, "", "host", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 800, 600, nullptr);
    OpenChart();
  }

  void TearDown() override {
    chart_.reset();
    if (host_) win::DestroyWindow(host_);
    CDrawToolData::GetInstance()->LoadIndex("");
    AppServices::SetMainHwnd(nullptr);
    if (main_) win::DestroyWindow(main_);
    CTechnique::GetInstance()->Stop();
    CTechnique::ReleaseInstance();
    driver_.reset();
    ApiTest::TearDown();
  }

  static void UseTheme(const std::string& theme) {
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme);
    kit::SApplication::Get().NotifyThemeChanged();
    chart::ChartColors::Get().Reload();
  }

  // The main chart of the five-minute bars, loaded, its indicators calculated.
  void OpenChart() {
    chart_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), gold_->GetId(), kPeriodMin5, "BlockKLine",
                                     client_.get(), nullptr);
    ASSERT_TRUE(chart_);
    ASSERT_TRUE(PumpUntil([&] { return chart_->GetKLineContext()->IsLoaded(); })) << "no bars";
    WaitForIndicators();
  }
  void WaitForIndicators() {
    ASSERT_TRUE(PumpUntil([&] {
      for (chart::CChartEx* p : chart_->GetPanes())
        if (p->IsCalculating()) return false;
      return true;
    }));
    driver_->PumpUntilIdle();
    chart_->UpdateNow();
  }

  CDrawToolManager& Tools() const { return *chart_->GetToolManager(); }
  gfx::CRect Plot() const { return chart_->GetToolManager()->GetPanel()->GetChartRect(); }

  // ---- a trader's input -----------------------------------------------------------------------
  // The input is queued and the chart takes it when pumped: a press on the bare chart starts the
  // chart's own range selection, which waits in a loop of its own for the release.
  void Mouse(win::UINT msg, gfx::CPoint p, win::WPARAM keys, bool pump = true) {
    win::POINT screen{p.x, p.y};
    win::ClientToScreen(chart_->GetHwnd(), &screen);
    win::SendMouseInput(chart_->GetHwnd(), msg, screen, keys);
    if (pump) driver_->PumpUntilIdle();
  }
  void Press(gfx::CPoint p) { Mouse(win::WM_LBUTTONDOWN, p, win::MK_LBUTTON); }
  void MoveHeld(gfx::CPoint p) { Mouse(win::WM_MOUSEMOVE, p, win::MK_LBUTTON); }
  void Release(gfx::CPoint p) { Mouse(win::WM_LBUTTONUP, p, 0); }
  void Hover(gfx::CPoint p) { Mouse(win::WM_MOUSEMOVE, p, 0); }
  // A press, a drag in a few steps and a release.
  void Drag(gfx::CPoint from, gfx::CPoint to) {
    Mouse(win::WM_LBUTTONDOWN, from, win::MK_LBUTTON, false);
    for (int step = 1; step <= 3; ++step)
      Mouse(win::WM_MOUSEMOVE, gfx::CPoint(from.x + (to.x - from.x) * step / 3, from.y + (to.y - from.y) * step / 3),
            win::MK_LBUTTON, false);
    Release(to);
  }
  void Click(gfx::CPoint p) {
    Mouse(win::WM_LBUTTONDOWN, p, win::MK_LBUTTON, false);
    Release(p);
  }
  void Key(unsigned vk) {
    win::SendKeyInput(win::WM_KEYDOWN, vk);
    win::SendKeyInput(win::WM_KEYUP, vk);
    driver_->PumpUntilIdle();
  }
  // What the toolbar sends through the main window.
  void Arm(int typeId) {
    win::PostMessage(main_, WM_DRAWTOOL_NOTIFY, 0, typeId);
    driver_->PumpUntilIdle();
  }

  // ---- pictures -------------------------------------------------------------------------------
  // Repaints the chart and compares it with tests/drawtool/ref/<name>; KIT_UPDATE_SCREENSHOTS=1
  // stores the picture as the reference.
  void ExpectLooksLike(const std::string& name) {
    const std::filesystem::path outDir = std::filesystem::path(DRAVIK_BINARY_DIR) / "drawtool-shots";
    std::filesystem::create_directories(outDir);
    const std::string actual = (outDir / name).string();
    const std::string reference = std::string(DRAVIK_SOURCE_DIR) + "/tests/drawtool/ref/" + name;
    ASSERT_TRUE(chart_->SavePng(actual));
    if (std::getenv("KIT_UPDATE_SCREENSHOTS")) {
      std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
      std::filesystem::copy_file(actual, reference, std::filesystem::copy_options::overwrite_existing);
    }
    auto want = gfx::LoadImageFile(reference);
    ASSERT_TRUE(want) << "no reference " << reference << "; the chart is in " << actual;
    const gfx::Surface& shot = chart_->GetCanvas();
    std::string why;
    EXPECT_TRUE(gfx::ImagesMatch(want->frames[0].pixels, shot, 8, shot.Width() * shot.Height() / 300, &why))
        << name << ": " << why << " (actual in " << actual << ")";
  }

  std::string DataFileText() const {
    CDrawToolData::GetInstance()->Flush();
    return ReadFileToString(CDrawToolData::GetInstance()->DataPath("XAUUSD"));
  }

  std::unique_ptr<kit::TestDriver> driver_;
  IGoods* gold_ = nullptr;
  win::HWND main_ = nullptr;
  win::HWND host_ = nullptr;
  std::string userFolder_;
  std::unique_ptr<chart::CBlockKLine> chart_;
  int toolbarMessages_ = 0;
};

}  // namespace drawtest
