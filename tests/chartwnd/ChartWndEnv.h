// What the chart window tests share: the broker stand-in on loopback behind a relay that records
// every request, the program's API client and quote channel connected to it, a main window that
// drains the client's replies and records what is posted to it, the kit with the chosen theme,
// the stand-in's instruments in the catalogue, the shipped formula store, and screenshots of a
// window with its native children composed in, compared with stored references.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "chart/ChartHooks.h"
#include "chartwnd/ChartWndApi.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/ChartWndShell.h"
#include "chartwnd/SChartWnd.h"
#include "formula/runtime/Technique.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/WindowSurface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsModels.h"
#include "quote/QuotePump.h"
#include "tests/chartwnd/ChartTheme.h"
#include "tests/net/api_fixture.h"
#include "tests/quote/QuoteWindowEnv.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInQuotes.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "web/WebControls.h"

namespace chartwndtest {

class ChartWndEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    UseTheme("black");
    driver_ = std::make_unique<kit::TestDriver>();
    ASSERT_TRUE(teststandin::Start(broker_, 7));
    relay_ = std::make_unique<apitest::Relay>(broker_->BaseUrl());
    folder_ = teststandin::FreshFolder("chartwnd");
    CUserDataMgr::GetInstance().InitAt(folder_.string());

    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_HTTP_RESPONSE) {
                                    ++replies_;
                                    XHttpClient::GetInstance().Process();
                                    return 0;
                                  }
                                  if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    AppServices::SetKLineAddress(relay_->Url());
    AppServices::SetDefaultApiAddress(relay_->Url());
    ChartWndShell::Get().registerWindow = [this](win::HWND h) { registered_.push_back(h); };
    ChartWndShell::Get().unregisterWindow = [this](win::HWND h) { unregistered_.push_back(h); };
    XHttpClient::GetInstance().Init(relay_->Url(), 10000, 4);
    ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
    LoadCatalog();
    ConnectQuotes();
    host_ = win::CreateWindowEx(0, "", "host", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 900, 600, nullptr);
  }

  void TearDown() override {
    chartWnd_.reset();
    if (host_) win::DestroyWindow(host_);
    win::PumpPendingMessages();
    XNetClient::GetInstance().Stop();
    // Queued calculations dropped, the running one finished and the thread joined: a calculation
    // still running when the program leaves main would read what the exit destroys.
    CTechnique::GetInstance()->Stop();
    CTechnique::ReleaseInstance();
    XHttpClient::GetInstance().Uninit();
    XHttpClient::GetInstance().SetLogin(false);
    ChartWndShell::Get() = ChartWndShell();
    chart::ChartHooks::Get() = chart::ChartHooks();
    AppServices::SetMainHwnd(nullptr);
    if (main_) win::DestroyWindow(main_);
    broker_->Stop();
    relay_.reset();
    CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel(), false);
    teststandin::RemoveFolder(folder_);
  }

  // Pumps the test thread's messages until done() or the shared wait limit; replies come from the
  // client's workers over loopback, so the loop waits for them a millisecond at a time.
  bool PumpUntil(const std::function<bool()>& done) {
    return teststandin::PumpUntil([] { win::PumpPendingMessages(); PumpQuotes(); }, done, dravik_test::WaitLimit());
  }

  void SignIn() {
    teststandin::SignIn(XHttpClient::GetInstance(), CUserDataMgr::GetInstance(), flag_,
                        [this](const std::function<bool()>& done) { return PumpUntil(done); });
  }

  IGoods* Goods(const char* code) { return CGoodsManagerNew::GetInstance().FindGoodsA(code); }

  // The main chart window over the host showing an instrument, bars and indicators in.
  SChartWnd* OpenMainChart(const char* code, int cx = 900, int cy = 600) {
    chartWnd_ = chartwnd::CreateMainChartWnd(host_, 0, 0, cx, cy);
    auto* wnd = static_cast<SChartWnd*>(chartWnd_.get());
    if (!wnd) return nullptr;
    win::PumpPendingMessages();
    if (code) {
      EXPECT_TRUE(chartwnd::ShowInstrument(wnd, Goods(code)->GetId()));
      EXPECT_TRUE(WaitCalculated(wnd->GetBlock()));
    }
    return wnd;
  }
  // Until the bars are in and every pane's indicator has come back.
  bool WaitCalculated(chart::CBlockKLine* block) {
    const bool done = PumpUntil([&] {
      if (!block->GetKLineContext()->IsLoaded()) return false;
      for (chart::CChartEx* p : block->GetPanes())
        if (p->IsCalculating()) return false;
      return true;
    });
    win::PumpPendingMessages();
    block->UpdateNow();
    return done;
  }

  // Moves the market and pumps until the instrument has seen the new quote time.
  void StepMarket(int seconds, const char* code) {
    int64_t target = 0;
    IGoods* goods = Goods(code);
    // The catalogue outlives a case, and each case's market starts at the same hour: a quote time
    // left by an earlier case's longer steps would pass for this step's before its quote came.
    goods->SetQuoteTime(0);
    broker_->Step(seconds);
    broker_->WithState([&](broker::Market& m, broker::Book&) { target = m.GetQuote(code)->timeMs / 1000; });
    ASSERT_TRUE(PumpUntil([&] { return goods->quoteTime >= target; })) << "no quote for " << target;
  }

  // Pictures, also for the chart suites that need no stand-in.
 public:
  // A host's back buffer with its visible native children (kit hosts and chart blocks) drawn in.
  static gfx::Surface Composite(kit::SHostWnd& host) {
    host.PaintAll();
    const gfx::Surface& base = host.GetBackBuffer()->Surface();
    gfx::Surface out = base.Clone();
    win::POINT origin{0, 0};
    win::ClientToScreen(host.GetHwnd(), &origin);
    ComposeChildren(host.GetHwnd(), origin, out);
    out.MarkDirty();
    return out;
  }

  static void ComposeChildren(win::HWND parent, const win::POINT& origin, gfx::Surface& out) {
    for (win::HWND h = win::GetWindow(parent, win::GW_CHILD); h; h = win::GetWindow(h, win::GW_HWNDNEXT)) {
      if (!win::IsWindowVisible(h)) continue;
      const gfx::Surface* surface = nullptr;
      if (kit::SHostWnd* kid = kit::SHostWnd::FromHwnd(h)) {
        kid->PaintAll();
        surface = &kid->GetBackBuffer()->Surface();
      } else {
        win::UpdateWindow(h);
        surface = gfx::FindWindowSurface(h);
      }
      win::RECT rc{};
      win::GetWindowRect(h, &rc);
      if (surface && !surface->IsNull()) {
        const int dx = rc.left - origin.x, dy = rc.top - origin.y;
        const int w = std::min<int>(surface->Width(), rc.right - rc.left);
        const int hgt = std::min<int>(surface->Height(), rc.bottom - rc.top);
        for (int y = 0; y < hgt; ++y) {
          if (y + dy < 0 || y + dy >= out.Height()) continue;
          for (int x = 0; x < w; ++x) {
            if (x + dx < 0 || x + dx >= out.Width()) continue;
            out.Bits()[(y + dy) * out.Width() + x + dx] = surface->Bits()[y * surface->Width() + x];
          }
        }
      }
      ComposeChildren(h, origin, out);
    }
  }

  static std::string OutPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(DRAVIK_BINARY_DIR) / "tests" / "chartwnd" / "shots";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }

  // Compares the window (children composed in) with the stored reference; a missing reference is
  // written out and named in the failure, so that it can be looked at and committed.
  static void ExpectMatchesReference(kit::SHostWnd& host, const std::string& name) {
    gfx::Surface shot = Composite(host);
    gfx::SavePng(shot, OutPath(name));
    const std::string ref = std::string(DRAVIK_SOURCE_DIR) + "/tests/chartwnd/ref/" + name;
    auto image = gfx::LoadImageFile(ref);
    if (!image) {
      ADD_FAILURE() << "no reference " << ref << "; written to " << OutPath(name);
      return;
    }
    std::string why;
    if (!gfx::ImagesMatch(shot, image->frames[0].pixels, 8, shot.Width() * shot.Height() / 200, &why)) {
      gfx::SavePng(shot, OutPath("actual_" + name));
      ADD_FAILURE() << name << ": " << why << " (actual in " << OutPath("actual_" + name) << ")";
    }
  }


 protected:
  std::unique_ptr<kit::TestDriver> driver_;
  std::unique_ptr<kit::SHostWnd> chartWnd_;
  std::unique_ptr<broker::Broker> broker_;
  std::unique_ptr<apitest::Relay> relay_;
  std::filesystem::path folder_;
  win::HWND main_ = nullptr;
  win::HWND host_ = nullptr;
  std::vector<std::pair<win::UINT, win::WPARAM>> posted_;
  std::vector<win::HWND> registered_, unregistered_;
  int replies_ = 0;  // replies handed to the program's API client
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();

 private:
  void LoadCatalog() {
    bool done = false;
    XHttpClient::GetInstance().GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      FillCatalog(groups, CGoodsManagerNew::GetInstance());
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }
  void ConnectQuotes() {
    teststandin::ConnectQuotes(*broker_, [this](const std::function<bool()>& done) { return PumpUntil(done); });
  }
};

}  // namespace chartwndtest
