// The real engine on the test run's virtual display: its module is loaded with the first view;
// a page placed over a kit window talks back through the query channel, answers script, and
// its requests pass the program's check.

#include <fstream>
#include <string>
#include <vector>

#include "../gtk/DisplayTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitModule.h"
#include "platform/web/WebView.h"

extern "C" const char* __lsan_default_options() {
  return "suppressions=" DRAVIK_SOURCE_DIR "/tests/platform/web/data/lsan.supp";
}

namespace gtk::test {
namespace {

struct PageClient : web::WebViewClient {
  std::vector<std::string> queries;
  std::vector<std::string> checked;
  bool ready = false;
  bool OnLoadUrlBegin(const std::string& url) override {
    checked.push_back(url);
    return url.rfind("zerkit:", 0) == 0;
  }
  void OnQuery(int msg, const std::string& request) override {
    queries.push_back(std::to_string(msg) + ":" + request);
  }
  void OnDocumentReady() override { ready = true; }
};

// Whether a library whose file name holds name is mapped into this process.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

constexpr const char* kPage =
    "data:text/html,<html><body style='margin:0;background:rgb(200,30,40)'>"
    "<script>window.mbQuery(7, JSON.stringify({type:'hello'}));"
    "function later(){ location.href='zerkit://sign'; }</script></body></html>";

TEST_F(DisplayTest, RealPageTalksThroughTheQueryChannelAndAnswersScript) {
  ASSERT_TRUE(web::UseDisplayEngine());
  ASSERT_TRUE(web::GetWebEngine()->IsReal());
  web::GetWebEngine()->SetProxy({});  // given before the engine is loaded, applied after
  kit::SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(Mapped(web::kWebKitModuleFile)) << "the engine was loaded before any page was made";

  PageClient client;
  auto view = web::CreateWebView(&client);
  ASSERT_NE(view, nullptr) << "the engine module did not load";
  EXPECT_TRUE(Mapped(web::kWebKitModuleFile));
  view->SetHost(h);
  view->SetBounds(win::RECT{0, 0, 200, 120});
  view->LoadUrl(kPage);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !client.queries.empty() && client.ready; }, 30000))
      << "the page never posted its query";
  EXPECT_EQ(client.queries, std::vector<std::string>{"7:{\"type\":\"hello\"}"});

  std::vector<std::string> results;
  view->RunJs("return 1 + 2;", [&](bool has, const std::string& text) { results.push_back(has ? text : "none"); });
  view->RunJs("window.later();", [&](bool has, const std::string& text) { results.push_back(has ? text : "none"); });
  ASSERT_TRUE(backend->WaitForDisplay([&] { return results.size() == 2; }, 10000));
  EXPECT_EQ(results, (std::vector<std::string>{"3", "none"}));

  // The page's own navigation to an in-app link is checked and kept from loading.
  ASSERT_TRUE(backend->WaitForDisplay([&] { return client.checked.size() >= 2; }, 10000));
  EXPECT_EQ(client.checked.back(), "zerkit://sign");
  EXPECT_EQ(view->GetUrl().rfind("data:", 0), 0u) << view->GetUrl();

  // The page is on the screen, over the window's own drawing.
  backend->WaitForDisplay([] { return false; }, 300);
  gfx::Surface shown;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &shown));
  const uint32_t px = shown.Bits()[static_cast<size_t>(60) * shown.Width() + 100];
  EXPECT_EQ(px & 0xFFFFFF, 0xC81E28u) << std::hex << px;

  view.reset();
  host.DestroyWindow();
  web::SetWebEngine(nullptr);
}

TEST_F(DisplayTest, AMissingEngineModuleGivesNoViewAndLoadsNothing) {
  web::SetWebKitModuleForTesting("/nonexistent/libdravik_webkit.so");
  ASSERT_TRUE(web::UseDisplayEngine());
  PageClient client;
  EXPECT_EQ(web::CreateWebView(&client), nullptr);
  EXPECT_EQ(web::CreateWebView(&client), nullptr);
  EXPECT_FALSE(Mapped(web::kWebKitModuleFile));
  web::SetWebKitModuleForTesting("");
  web::SetWebEngine(nullptr);
}

}  // namespace
}  // namespace gtk::test
