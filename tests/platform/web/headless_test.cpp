/*
 * Exercises the headless web view through a client that logs its callbacks as text, in arrival
 * order. Each view test creates a view on that client, drives it through the view or its
 * HeadlessWebView side, and compares what was recorded. Work put off to the message loop shows up
 * after win::PumpPendingMessages, so checks on either side of a pump separate what happens inside
 * a call from what comes later.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/web/HeadlessWebView.h"
#include "platform/web/PostToUi.h"
#include "platform/win/Message.h"

namespace web {
namespace {

struct Recorder : WebViewClient {
  std::vector<std::string> events;
  std::string cancelPrefix = "zerkit:";
  bool OnLoadUrlBegin(const std::string& url) override {
    events.push_back("begin " + url);
    return url.rfind(cancelPrefix, 0) == 0;
  }
  void OnUrlChanged(const std::string& url) override { events.push_back("url " + url); }
  void OnDocumentReady() override { events.push_back("ready"); }
  void OnQuery(int msg, const std::string& request) override {
    events.push_back("query " + std::to_string(msg) + " " + request);
  }
};

TEST(HeadlessWebView, TheDefaultEngineIsHeadlessAndRecordsLoads) {
  SetWebEngine(nullptr);
  Recorder client;
  auto view = CreateWebView(&client);
  HeadlessWebView* page = HeadlessWebView::From(view.get());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(GetWebEngine()->IsReal());

  view->LoadUrl("https://broker.example/help?theme=1");
  EXPECT_EQ(page->Loads(), std::vector<std::string>{"https://broker.example/help?theme=1"});
  // The address and the ready notice come from the message loop, as the real engine's do.
  EXPECT_EQ(client.events, std::vector<std::string>{"begin https://broker.example/help?theme=1"});
  win::PumpPendingMessages();
  EXPECT_EQ(client.events, (std::vector<std::string>{"begin https://broker.example/help?theme=1",
                                                     "url https://broker.example/help?theme=1", "ready"}));
  EXPECT_EQ(view->GetUrl(), "https://broker.example/help?theme=1");
}

TEST(HeadlessWebView, ACancelledNavigationLeavesThePageWhereItWas) {
  Recorder client;
  auto view = CreateWebView(&client);
  HeadlessWebView* page = HeadlessWebView::From(view.get());
  ASSERT_TRUE(page->Navigate("https://broker.example/a"));
  EXPECT_FALSE(page->Navigate("zerkit://sign"));
  win::PumpPendingMessages();
  EXPECT_EQ(view->GetUrl(), "https://broker.example/a");
  // The cancelled address must leave no history entry: with only /a visited there is nothing to go
  // back to.
  EXPECT_TRUE(view->CanGoBack() == false);
  ASSERT_TRUE(page->Navigate("https://broker.example/b"));
  view->GoBack();
  EXPECT_EQ(view->GetUrl(), "https://broker.example/a");
  EXPECT_TRUE(view->CanGoForward());
}

TEST(HeadlessWebView, ScriptResultsArriveLaterAndNeverAfterTheViewIsGone) {
  Recorder client;
  auto view = CreateWebView(&client);
  HeadlessWebView::From(view.get())->SetScriptResponder([](const std::string& script) -> std::optional<std::string> {
    if (script == "return 3;") return "3";
    return std::nullopt;
  });
  std::vector<std::string> results;
  auto record = [&](bool has, const std::string& text) { results.push_back((has ? "value " : "none ") + text); };
  view->RunJs("return 3;", record);
  view->RunJs("window.nothing();", record);
  EXPECT_TRUE(results.empty()) << "a script result came from inside RunJs";
  win::PumpPendingMessages();
  // An empty optional from the responder arrives as has == false with empty text, hence "none "
  // with its trailing space.
  EXPECT_EQ(results, (std::vector<std::string>{"value 3", "none "}));

  view->RunJs("return 3;", record);
  // The view goes while its result is still queued; the pump must then drop that result, leaving
  // the count at 2.
  view.reset();
  win::PumpPendingMessages();
  EXPECT_EQ(results.size(), 2u) << "a result reached the client of a destroyed view";
}

TEST(HeadlessWebView, PostedWorkRunsInOrderFromTheLoop) {
  std::vector<int> order;
  PostToUi([&] { order.push_back(1); });
  PostToUi([&] {
    order.push_back(2);
    // Posted while 3 is already queued, so 4 runs behind it and not nested inside task 2.
    PostToUi([&] { order.push_back(4); });
  });
  PostToUi([&] { order.push_back(3); });
  win::PumpPendingMessages();
  win::PumpPendingMessages();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace web
