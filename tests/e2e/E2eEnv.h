// The whole program on the headless backend, as a user meets it: the shell's own start-up
// against the broker stand-in (a program folder of the test's own with "server.ini"), the driven
// clock, a screenshot of the main window after every step of the road (kept in the build folder
// under "e2e-shots/<test>/"), and readers for what the user sees and what the stand-in booked.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "account/AccountSession.h"
#include "net/XHttpClient.h"
#include "app/AppRealWndHost.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/WindowSurface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "tests/app/AppTestEnv.h"

namespace e2e {

class RoadEnv : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    shots_ = std::filesystem::path(DRAVIK_BINARY_DIR) / "e2e-shots" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
  }

  // Starts the program as main() does; false when the main window did not come up.
  bool StartProgram() {
    app_ = &NewApp();
    if (Start(*app_) != 1) return false;
    main_ = app_->GetMainWnd();
    driver_->PumpUntilIdle();
    return main_ != nullptr;
  }

  // Waits for the main window to go (a quit under way), then ends the run as main() does and
  // drops the application object, so that the next StartProgram is a fresh start.
  bool EndProgram() {
    const bool gone = PumpUntil([&] { return !win::IsWindow(main_->GetHwnd()); });
    // The main window's end left the loop's quit message; main()'s loop would have taken it.
    win::MSG quit;
    while (win::PeekMessage(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
    }
    app_->Run();
    apps_.clear();
    app_ = nullptr;
    main_ = nullptr;
    return gone;
  }

  // Signs in the way the sign-in dialog does once the server said yes: the reply stored with
  // "keep me signed in", then announced to the program.
  bool SignInAsDemo() {
    bool done = false, ok = false;
    auto flag = std::make_shared<nbase::WeakFlag>();
    XHttpClient::GetInstance().Login("demo", "demo1234", "", flag, [&](const XResponse& reply) {
      done = true;
      std::string error;
      SignInForm form;
      form.account = "demo";
      form.password = "demo1234";
      form.keep = true;
      ok = reply.IsSuccess() && SaveSignIn(reply.GetText(), form, &error);
      if (ok) AnnounceSignIn();
    });
    return PumpUntil([&] { return done && (!ok || app_->IsLoggedIn()); }) && ok;
  }

  // Moves the driven clock in pump-sized steps until done() holds (replies from real threads
  // are waited for between the steps).
  bool AdvanceUntil(const std::function<bool()>& done, int maxSteps = 80, int stepMs = 250) {
    for (int i = 0; i < maxSteps; ++i) {
      if (PumpUntil(done, std::chrono::milliseconds(50))) return true;
      driver_->Advance(std::chrono::milliseconds(stepMs));
    }
    return PumpUntil(done, std::chrono::milliseconds(500));
  }

  // The main window as the screen would show it, native panes included, kept as
  // "<nn>-<step>.png"; the step's name says what the picture should show.
  void Shot(const std::string& step) {
    ASSERT_NE(main_, nullptr);
    win::RECT rc{};
    win::GetClientRect(main_->GetHwnd(), &rc);
    gfx::Surface screen(rc.right, rc.bottom);
    win::POINT origin{0, 0};
    win::ClientToScreen(main_->GetHwnd(), &origin);
    PaintInto(screen, main_->GetHwnd(), origin);
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
    const std::string path = (shots_ / (name + step + ".png")).string();
    EXPECT_TRUE(gfx::SavePng(screen, path)) << path;
  }

  // Draws a window's pixels at its place, then its children from the bottom of the Z-order up.
  static void PaintInto(gfx::Surface& out, win::HWND hwnd, win::POINT origin) {
    if (!win::IsWindowVisible(hwnd)) return;
    const gfx::Surface* pixels = nullptr;
    if (kit::SHostWnd* host = kit::SHostWnd::FromHwnd(hwnd)) {
      host->UpdateLayout();
      host->PaintAll();
      if (host->GetBackBuffer()) pixels = &host->GetBackBuffer()->Surface();
    } else {
      pixels = gfx::FindWindowSurface(hwnd);
    }
    if (pixels && !pixels->IsNull()) {
      win::POINT at{0, 0};
      win::ClientToScreen(hwnd, &at);
      const int dx = at.x - origin.x, dy = at.y - origin.y;
      for (int y = std::max(0, -dy); y < pixels->Height() && y + dy < out.Height(); ++y)
        for (int x = std::max(0, -dx); x < pixels->Width() && x + dx < out.Width(); ++x)
          out.Bits()[(y + dy) * out.Width() + x + dx] = pixels->Bits()[y * pixels->Width() + x];
      out.MarkDirty();
    }
    win::HWND child = win::GetWindow(hwnd, win::GW_CHILD);
    if (!child) return;
    for (win::HWND c = win::GetWindow(child, win::GW_HWNDLAST); c; c = win::GetWindow(c, win::GW_HWNDPREV))
      PaintInto(out, c, origin);
  }

  // The window object behind a native pane of the main window ("realwnd" element by name).
  template <class T>
  T* Pane(const char* name) const {
    auto* element = dynamic_cast<kit::SRealWnd*>(main_ ? main_->FindChildByName(name) : nullptr);
    return element ? dynamic_cast<T*>(AppRealWndHost::WindowOf(element)) : nullptr;
  }

  static std::wstring TextOf(kit::SWindow* w) { return w ? w->GetWindowText() : L"<missing>"; }

  // The stand-in's view of the account.
  int OpenPositions() {
    int n = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { n = static_cast<int>(book.Positions().size()); });
    return n;
  }

  CDravikApp* app_ = nullptr;
  XMainWnd* main_ = nullptr;
  std::filesystem::path shots_;
  int shotCount_ = 0;
};

}  // namespace e2e
