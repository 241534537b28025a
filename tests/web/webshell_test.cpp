/*
 * Checks the rules that decide what is added to a page's address, whether it may carry the trade
 * token, where an outside address opens and what a page's close request means. The string
 * functions are called on tables of cases. The outside-link tests set ownHosts on the WebShell
 * singleton, which other tests share, so they put it back to nullptr at the end. Only the
 * OutsideCommand test needs the window environment, because an accepted command arrives as a
 * message to the main window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/System.h"
#include "tests/web/WebTestEnv.h"
#include "web/PageQuery.h"
#include "web/WebShell.h"

namespace {

// Fields are compared by whole name, and the value already there wins. With language=zh-CN in the
// address, adding language=en-US&v=1 appends only v=1. A word inside a value or a longer name such
// as themes does not count as the field. A question mark after a # also starts a query, so the new
// field joins it with an ampersand.
TEST(WebAddress, AppendingNeverRepeatsAField) {
  struct Case {
    const char* name;
    const char* url;
    const char* param;
    const char* expected;
  } cases[] = {
      {"no query", "https://a.example/p", "theme=1", "https://a.example/p?theme=1"},
      {"has query", "https://a.example/p?x=1", "theme=1", "https://a.example/p?x=1&theme=1"},
      {"field there", "https://a.example/p?theme=0", "theme=1", "https://a.example/p?theme=0"},
      {"some fields there", "https://a.example/p?language=zh-CN", "language=en-US&v=1", "https://a.example/p?language=zh-CN&v=1"},
      {"route query", "https://a.example/i.html#/?logintype=1", "theme=1", "https://a.example/i.html#/?logintype=1&theme=1"},
      {"name inside a value", "https://a.example/p?title=theme", "theme=1", "https://a.example/p?title=theme&theme=1"},
      {"prefix of a name", "https://a.example/p?themes=2", "theme=1", "https://a.example/p?themes=2&theme=1"},
      {"empty param", "https://a.example/p", "", "https://a.example/p"},
  };
  for (const Case& c : cases) EXPECT_EQ(weburl::AppendQuery(c.url, c.param), c.expected) << c.name;
  // Built twice, the address stays as built once.
  const std::string once = weburl::AppendQuery("https://a.example/p", "language=en-US&theme=1");
  EXPECT_EQ(weburl::AppendQuery(once, "language=en-US&theme=1"), once);
}

TEST(WebAddress, TheTradeTokenGoesOnlyToTheBrokersHttpsHosts) {
  // A local shell, so the hosts and the query set here do not reach the singleton.
  WebShell shell;
  shell.commonQuery = [] { return std::string("language=en-US&tradeToken=T%2B0&uuid=U1&v=1.1.2"); };
  shell.tokenHosts = {"dravik.example"};
  struct Case {
    const char* url;
    bool token;
  } cases[] = {
      {"https://www.dravik.example/help", true},
      {"https://dravik.example/", true},
      {"HTTPS://WWW.DRAVIK.EXAMPLE/x", true},
      {"http://www.dravik.example/protect", false},  // plain http
      {"https://evil-dravik.example/", false},
      {"https://dravik.example.evil.com/", false},
      {"https://user@evil.com/?dravik.example", false},
      {"https://evil.example\\.dravik.example/", false},  // the engine connects to evil.example
      {"https://evil.com/dravik.example", false},
      {"file:///tmp/x.html", false},
      {"zerkit://sign", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell.MayCarryToken(c.url), c.token) << c.url;
    // The token and the uuid are left out together, while the language goes to every address in
    // the table, files and in-app links included.
    const std::string q = shell.CommonQueryFor(c.url);
    EXPECT_EQ(q.find("tradeToken") != std::string::npos, c.token) << c.url << " -> " << q;
    EXPECT_EQ(q.find("uuid") != std::string::npos, c.token) << c.url << " -> " << q;
    EXPECT_NE(q.find("language=en-US"), std::string::npos) << c.url;
  }
}

TEST(WebAddress, InAppLinksAndSchemes) {
  // The scheme is cut off and the rest is kept with its query; text without that scheme comes back
  // unchanged.
  EXPECT_EQ(weburl::LinkCommand("zerkit://sign"), "sign");
  EXPECT_EQ(weburl::LinkCommand("zerkit://mission?id=3"), "mission?id=3");
  EXPECT_EQ(weburl::LinkCommand("about:blank"), "about:blank");
  EXPECT_TRUE(weburl::IsInAppLink("zerkit://sign"));
  // A bare word without a scheme counts as an in-app link here, though ClassifyOutsideLink refuses
  // the same word from outside.
  EXPECT_TRUE(weburl::IsInAppLink("mission"));
  EXPECT_FALSE(weburl::IsInAppLink("about:blank?theme=1"));
  EXPECT_FALSE(weburl::IsInAppLink("FILE:///help.html"));
  EXPECT_FALSE(weburl::IsInAppLink("Https://a"));
  EXPECT_TRUE(weburl::IsWebAddress("HTTPS://a"));
  EXPECT_FALSE(weburl::IsWebAddress("HTTPS://a", true));
  EXPECT_FALSE(weburl::IsWebAddress("htt"));
  // The host comes back in lower case without port, path, query or fragment; an address with no
  // scheme or with a user part gives an empty host.
  EXPECT_EQ(weburl::HostOf("https://Www.Dravik.Example:8443/p?q#f"), "www.dravik.example");
  EXPECT_EQ(weburl::HostOf("https://User@Www.Dravik.Example/"), "") << "a user part can hide the host";
  EXPECT_EQ(weburl::HostOf("no scheme"), "");
}

// A pushed notice's address opens inside only when it is an https page of the broker's own
// hosts or the program's own link; anything else was loaded in a web dialog with no click.
TEST(WebAddress, AnOutsideAddressOpensOnlyWhatTheRuleLets) {
  WebShell& shell = WebShell::Get();
  shell.ownHosts = [] { return std::vector<std::string>{"www.dravik.example", "127.0.0.1"}; };
  using weburl::OutsideLink;
  const struct {
    const char* url;
    OutsideLink expected;
  } cases[] = {
      {"https://www.dravik.example/activity/a.html?x=1", OutsideLink::kOwnPage},
      {"HTTPS://WWW.DRAVIK.EXAMPLE/p", OutsideLink::kOwnPage},
      {"http://127.0.0.1:8080/pages/help", OutsideLink::kOwnPage},  // the configured stand-in
      {"zerkit://mission?taskType=2", OutsideLink::kAppCommand},
      {"ZERKIT://sign", OutsideLink::kAppCommand},
      {"zerkit://webView?https://www.dravik.example/x", OutsideLink::kAppCommand},
      {"https://elsewhere.example/news", OutsideLink::kDesktopBrowser},
      {"https://dravik.example/", OutsideLink::kDesktopBrowser},  // not a configured host
      {"file:///etc/passwd", OutsideLink::kRefused},
      {"FILE:///home/trader/.ssh/id_rsa", OutsideLink::kRefused},
      {"data:text/html,<script>alert(1)</script>", OutsideLink::kRefused},
      {"javascript:alert(document.cookie)", OutsideLink::kRefused},
      {"smb://10.0.0.1/share", OutsideLink::kRefused},
      {"ftp://www.dravik.example/f", OutsideLink::kRefused},
      {"http://www.dravik.example/plain", OutsideLink::kRefused},
      {"http://elsewhere.example/plain", OutsideLink::kRefused},
      {"https://www.dravik.example@evil.example/", OutsideLink::kRefused},
      {"https://www.dravik.example\\@evil.example/", OutsideLink::kRefused},
      {"view-source:https://www.dravik.example/", OutsideLink::kRefused},
      {"about:blank", OutsideLink::kRefused},
      {"mission", OutsideLink::kRefused},
      {"zerkit://", OutsideLink::kRefused},
      {"zerkit://webView?file:///etc/passwd", OutsideLink::kRefused},
      {"zerkit://webView?https://evil.example/", OutsideLink::kRefused},
      {"zerkit:// http://evil.example/", OutsideLink::kRefused},
      {"zerkit://https://evil.example/", OutsideLink::kRefused},
  };
  // A link that wraps an address in webView is judged by that address as well: with an own https
  // page inside it is a command, with a file or another host inside it is refused.
  for (const auto& c : cases) EXPECT_EQ(weburl::ClassifyOutsideLink(c.url), c.expected) << c.url;

  // A page elsewhere goes to the desktop's browser, and only on the trader's click.
  win::SetShellOpenCommandForTesting("/bin/true");
  int inside = 0;
  auto openInside = [&inside](const std::string&) { ++inside; };
  EXPECT_FALSE(weburl::OpenOutsideLink("https://elsewhere.example/news", false, openInside));
  EXPECT_TRUE(weburl::OpenOutsideLink("https://elsewhere.example/news", true, openInside));
  // The return value says whether the address was opened: a click lets a page elsewhere through,
  // but does not help a refused file address.
  EXPECT_FALSE(weburl::OpenOutsideLink("file:///etc/passwd", true, openInside));
  EXPECT_EQ(inside, 0);
  EXPECT_TRUE(weburl::OpenOutsideLink("https://www.dravik.example/a", false, openInside));
  EXPECT_EQ(inside, 1);
  win::SetShellOpenCommandForTesting("");
  shell.ownHosts = nullptr;
}

// A pushed notice's own command, opened on arrival (no click) and from the notice's button
// (clicked): with no click only a command that opens one of the broker's pages runs; a command
// that opens a trading or payment window, or changes what is stored, waits for the click.
class OutsideCommand : public web::test::WebTest {};

TEST_F(OutsideCommand, RunsWithoutAClickOnlyWhenItOpensAnOwnPage) {
  WebShell::Get().ownHosts = [] { return std::vector<std::string>{"www.dravik.example"}; };
  const struct {
    const char* url;
    bool withoutClick;
    bool onClick;
  } cases[] = {
      {"zerkit://copyOrder?code=EURUSD&copyId=7&direction=1", false, true},
      {"zerkit://showDialog?name=CZ1&amount=999", false, true},
      {"zerkit://neworder?code=EURUSD", false, true},
      {"zerkit://optionTrade", false, true},
      {"zerkit://cashIn", false, true},
      {"zerkit://myWallet", false, true},
      {"zerkit://sign", false, true},
      {"zerkit://mission?taskType=2", false, true},
      {"zerkit://bindAccount", false, true},
      {"ZERKIT://CopyOrder?code=EURUSD", false, true},
      {"zerkit://webView?https://www.dravik.example/activity.html", true, true},
      {"zerkit://https://www.dravik.example/activity.html", true, true},
      {"zerkit://webView?https://evil.example/", false, false},
      {"zerkit://", false, false},
  };
  for (bool clicked : {false, true}) {
    for (const auto& c : cases) {
      // Emptied for each run, so Links shows only what this command sent.
      posted.clear();
      const bool runs = clicked ? c.onClick : c.withoutClick;
      // No callback is passed: these are commands and not page addresses, and an accepted one goes
      // to the main window as a message.
      EXPECT_EQ(weburl::OpenOutsideLink(c.url, clicked, nullptr), runs) << c.url << (clicked ? " clicked" : " pushed");
      driver->PumpUntilIdle();
      // An accepted command must be posted once, with its query, and a held one must post nothing,
      // so the return value cannot claim a run that did not happen.
      const std::vector<std::string> expected =
          runs ? std::vector<std::string>{weburl::LinkCommand(c.url)} : std::vector<std::string>{};
      EXPECT_EQ(Links(), expected) << c.url << (clicked ? " clicked" : " pushed");
      if (!clicked) {
        EXPECT_EQ(weburl::RunsWithoutClick(c.url), c.withoutClick) << c.url;
      }
    }
  }
  WebShell::Get().ownHosts = nullptr;
}

// Text is read as a number from its start, so "12px" gives 12 and "abc" gives 0; a fraction is
// cut, so 0.7 gives 0. A missing, null or empty close gives no value, which is not the same as 0.
TEST(PageQuery, OnlyAnExplicitZeroAsksToClose) {
  struct Case {
    const char* request;
    // Wide enough for 4294967296, which is 2 to the power of 32: cut to 32 bits it would become 0
    // and read as a request to close.
    std::optional<long long> close;
  } cases[] = {
      {R"({"data":{"close":0}})", 0},
      {R"({"data":{"close":"0"}})", 0},
      {R"({"data":{"close":false}})", 0},
      {R"({"data":{"close":0.7}})", 0},
      {R"({"data":{"close":"abc"}})", 0},
      {R"({"data":{"close":1}})", 1},
      {R"({"data":{"close":"12px"}})", 12},
      {R"({"data":{"close":true}})", 1},
      {R"({"data":{"close":4294967296}})", 4294967296},
      {R"({"data":{"close":-1}})", -1},
      {R"({"data":{"close":""}})", std::nullopt},
      {R"({"data":{"close":null}})", std::nullopt},
      {R"({"data":{}})", std::nullopt},
      {R"({"type":"openNewTab"})", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {"[1,2]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pagequery::CloseValue(c.request), c.close) << c.request;
  EXPECT_EQ(pagequery::Type(R"({"type":"openNewTab"})"), "openNewTab");
  EXPECT_EQ(pagequery::Type(R"({"type":3})"), "");
}

}  // namespace
