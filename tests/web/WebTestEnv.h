/*
 * Gives the web tests a fixture whose SetUp fills process-wide singletons with fixed answers and
 * whose TearDown takes the callbacks and the main window out again. Code under test posts its
 * commands to that window, whose handler appends them to a list in order of arrival. Links then
 * reduces the list to the link texts a test compares.
 */
#pragma once
// Shared set-up of the web window tests: the default theme, the web tags, the headless engine,
// a stand-in main window that keeps the WM_OPEN_LINK commands it receives, and fixed theme and
// common-query sources.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/web/HeadlessWebView.h"
#include "platform/win/Window.h"
#include "web/WebControls.h"
#include "web/WebShell.h"

namespace web::test {

inline std::string ThemeDir() { return std::string(DRAVIK_SOURCE_DIR) + "/theme/default"; }

// For WM_OPEN_LINK, wp is the address of a parameter that was deleted when the handler returned,
// so read link and never dereference wp.
struct Posted {
  win::UINT msg;
  std::string link;  // of WM_OPEN_LINK
  win::WPARAM wp;
  win::LPARAM lp;
};

class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::SApplication::Reset();
    driver = std::make_unique<kit::TestDriver>(ThemeDir());
    RegisterWebControls();
    SetWebEngine(nullptr);
    // Reads the member at each call, so a test can change theme after SetUp; it captures this,
    // which is why TearDown must clear it.
    WebShell::Get().themeParam = [this] { return theme; };
    WebShell::Get().commonQuery = [] { return std::string("language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2"); };
    WebShell::Get().tokenHosts = {"dravik.example"};
    main = win::CreateWindowEx(0, "TestMainWnd", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                               [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
                                 if (msg == WM_OPEN_LINK) {
                                   // The message carries ownership of the parameter: it is freed
                                   // on return, after the link has been copied.
                                   std::unique_ptr<AppCommandParam> p(reinterpret_cast<AppCommandParam*>(wp));
                                   posted.push_back({msg, p->link, wp, lp});
                                   return 0;
                                 }
                                 if (msg == win::WM_SYSCOMMAND) {
                                   posted.push_back({msg, {}, wp, lp});
                                   return 0;
                                 }
                                 return win::DefWindowProc(h, msg, wp, lp);
                               });
    AppServices::SetMainHwnd(main);
  }
  void TearDown() override {
    // Work still queued runs while the main window and the callbacks exist; the driver is needed
    // for this and so goes last.
    driver->PumpUntilIdle();
    AppServices::SetMainHwnd(nullptr);
    if (win::IsWindow(main)) win::DestroyWindow(main);
    WebShell::Get().themeParam = nullptr;
    WebShell::Get().commonQuery = nullptr;
    driver.reset();
  }

  std::vector<std::string> Links() const {
    std::vector<std::string> links;
    for (const Posted& p : posted)
      if (p.msg == WM_OPEN_LINK) links.push_back(p.link);
    return links;
  }
  static HeadlessWebView* Page(web::WebView* view) { return HeadlessWebView::From(view); }

  std::string theme = "theme=1";
  std::unique_ptr<kit::TestDriver> driver;
  win::HWND main = nullptr;
  std::vector<Posted> posted;
};

}  // namespace web::test
