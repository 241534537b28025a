// The real engine on the test run's virtual display: its module is loaded with the first view;
// a page drawn off the screen for a kit window talks back through the query channel, answers
// script, and its requests pass the program's check; the kit's input reaches it, and a function
// of the program bound into it answers it.

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../gtk/DisplayTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitModule.h"
#include "platform/web/WebView.h"
#include "platform/win/Types.h"
#include "tests/support/WaitLimit.h"

extern "C" const char* __lsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/platform/web/data/lsan.supp");
}
extern "C" const char* __ubsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/platform/web/data/ubsan.supp");
}

namespace gtk::test {
namespace {

struct PageClient : web::WebViewClient {
  std::vector<std::string> queries;
  std::vector<std::string> checked;
  std::vector<int> cursors;
  std::vector<std::string> calls;
  int repaints = 0;
  bool ready = false;
  void OnPaintUpdated(const win::RECT&) override { ++repaints; }
  void OnCursorChanged(int type) override { cursors.push_back(type); }
  std::optional<std::string> OnBoundCall(const std::string& name, const std::vector<std::string>& args) override {
    calls.push_back(name + "(" + args.at(0) + "," + args.at(1) + ")");
    if (name == "nothing") return std::nullopt;
    return args.at(0) + "|" + args.at(1);
  }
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

// The display fixture of the window backend, named apart from that program's own suite.
using WebKitDisplayTest = DisplayTest;

TEST_F(WebKitDisplayTest, RealPageTalksThroughTheQueryChannelAndAnswersScript) {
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
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !client.queries.empty() && client.ready; }, dravik_test::WaitLimitMs()))
      << "the page never posted its query";
  EXPECT_EQ(client.queries, std::vector<std::string>{"7:{\"type\":\"hello\"}"});

  std::vector<std::string> results;
  view->RunJs("return 1 + 2;", [&](bool has, const std::string& text) { results.push_back(has ? text : "none"); });
  view->RunJs("window.later();", [&](bool has, const std::string& text) { results.push_back(has ? text : "none"); });
  ASSERT_TRUE(backend->WaitForDisplay([&] { return results.size() == 2; }, dravik_test::WaitLimitMs()));
  EXPECT_EQ(results, (std::vector<std::string>{"3", "none"}));

  // The page's own navigation to an in-app link is checked and kept from loading.
  ASSERT_TRUE(backend->WaitForDisplay([&] { return client.checked.size() >= 2; }, dravik_test::WaitLimitMs()));
  EXPECT_EQ(client.checked.back(), "zerkit://sign");
  EXPECT_EQ(view->GetUrl().rfind("data:", 0), 0u) << view->GetUrl();

  // The page is drawn off the screen, at the size it was given; the window shows nothing of
  // it until the program paints the picture.
  web::PagePicture picture;
  // A first picture can come before the page's body is laid out: wait for the body's colour.
  auto pixel = [&] { return picture.bits[static_cast<size_t>(60) * (picture.stride / 4) + 100]; };
  backend->WaitForDisplay([&] { return view->GetPicture(&picture) && picture.width == 200 && pixel() == 0xFFC81E28u; },
                          10000);
  ASSERT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 120);
  EXPECT_EQ(pixel(), 0xFFC81E28u) << std::hex << pixel();
  EXPECT_GT(client.repaints, 0) << "the page never told of its repaint";
  gfx::Surface shown;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &shown));
  const uint32_t screenPx = shown.Bits()[static_cast<size_t>(60) * shown.Width() + 100];
  EXPECT_NE(screenPx & 0xFFFFFF, 0xC81E28u) << "the page drew on the window by itself";

  view.reset();
  host.DestroyWindow();
  web::SetWebEngine(nullptr);
}

// What the kit forwards is what a user does on the page: a click focuses its field, characters
// (also beyond Latin) and editing keys type there, Ctrl+A selects, the wheel scrolls, and the
// pointer over a link asks for the hand.
TEST_F(WebKitDisplayTest, KitInputReachesTheOffScreenPage) {
  ASSERT_TRUE(web::UseDisplayEngine());
  kit::SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  PageClient client;
  auto view = web::CreateWebView(&client);
  ASSERT_NE(view, nullptr);
  view->SetHost(h);
  view->SetBounds(win::RECT{0, 0, 300, 200});
  view->LoadUrl(
      "data:text/html,<html><body style='margin:0'><input id=f style='position:absolute;left:0;top:0;width:200px;"
      "height:30px'><a id=l href='%23x' style='position:absolute;left:0;top:60px;font-size:30px'>link</a>"
      "<div style='height:3000px'></div></body></html>");
  ASSERT_TRUE(backend->WaitForDisplay([&] { return client.ready; }, dravik_test::WaitLimitMs()));
  auto eval = [&](const std::string& script) {
    std::string text;
    EXPECT_TRUE(view->RunJsAndWait(script, &text, dravik_test::WaitLimitMs())) << script;
    return text;
  };

  view->SetFocus(true);
  EXPECT_TRUE(view->FireMouse(win::WM_LBUTTONDOWN, 20, 15, win::MK_LBUTTON));
  view->FireMouse(win::WM_LBUTTONUP, 20, 15, 0);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return eval("return document.activeElement.id;") == "f"; }, dravik_test::WaitLimitMs()));
  // A character key waits for its character; the character types, Backspace edits.
  view->FireKey(win::WM_KEYDOWN, 'H', web::kKeyShift);
  for (wchar_t ch : std::wstring(L"Hi\u4e2d!")) view->FireKey(win::WM_CHAR, static_cast<unsigned>(ch), 0);
  view->FireKey(win::WM_KEYDOWN, win::VK_BACK, 0);
  view->FireKey(win::WM_CHAR, 8, 0);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return eval("return document.getElementById('f').value;") == "Hi\u4e2d"; },
                                      10000))
      << eval("return document.getElementById('f').value;");
  view->FireKey(win::WM_KEYDOWN, 'A', web::kKeyControl);
  view->FireKey(win::WM_CHAR, 1, web::kKeyControl);
  view->FireKey(win::WM_CHAR, 'x', 0);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return eval("return document.getElementById('f').value;") == "x"; }, dravik_test::WaitLimitMs()))
      << eval("return document.getElementById('f').value;");

  view->FireWheel(150, 150, -240, 0);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return eval("return String(window.scrollY > 0);") == "true"; }, dravik_test::WaitLimitMs()));
  view->RunJs("window.scrollTo(0, 0); return 1;", {});
  ASSERT_TRUE(backend->WaitForDisplay([&] { return eval("return String(window.scrollY);") == "0"; }, dravik_test::WaitLimitMs()));

  view->FireMouse(win::WM_MOUSEMOVE, 20, 75, 0);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return view->GetCursor() == web::kCursorHand; }, dravik_test::WaitLimitMs()));
  EXPECT_EQ(client.cursors.back(), web::kCursorHand);
  view->FireMouse(win::WM_MOUSEMOVE, 250, 150, 0);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return view->GetCursor() == web::kCursorPointer; }, dravik_test::WaitLimitMs()));

  view.reset();
  host.DestroyWindow();
  web::SetWebEngine(nullptr);
}

// A function of the program, bound before the page loads, answers the page's call with a
// promise; arguments go as text (objects as JSON, missing ones empty); no answer is undefined.
TEST_F(WebKitDisplayTest, ABoundFunctionAnswersThePage) {
  ASSERT_TRUE(web::UseDisplayEngine());
  kit::SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  win::HWND h = driver->Open(host);
  PageClient client;
  auto view = web::CreateWebView(&client);
  ASSERT_NE(view, nullptr);
  view->SetHost(h);
  view->SetBounds(win::RECT{0, 0, 100, 100});
  view->BindFunction("join");
  view->BindFunction("nothing");
  view->LoadUrl(
      "data:text/html,<script>Promise.all([window.join(2, {a:1}), window.join('x'), window.nothing(1, 2)]).then("
      "function (r) { window.mbQuery(1, JSON.stringify([r[0], r[1], typeof r[2]])); });</script>");
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !client.queries.empty(); }, dravik_test::WaitLimitMs())) << "the page got no answer";
  EXPECT_EQ(client.queries[0], R"(1:["2|{\"a\":1}","x|","undefined"])");
  EXPECT_EQ(client.calls, (std::vector<std::string>{"join(2,{\"a\":1})", "join(x,)", "nothing(1,2)"}));
  view.reset();
  host.DestroyWindow();
  web::SetWebEngine(nullptr);
}

TEST_F(WebKitDisplayTest, AMissingEngineModuleGivesNoViewAndLoadsNothing) {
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
