// The application object's services and the shell's small decisions: the broadcast set, the
// machine identity across starts, the web root, the page-open command table and the quick
// positions' change test.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <vector>

#include <httplib.h>

#include "AppTestEnv.h"
#include "app/LinkCommand.h"
#include "app/QuickPositionDiff.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"

namespace apptest {
namespace {

// ---- broadcast set -----------------------------------------------------------------------------

class BroadcastTest : public ::testing::Test {
 protected:
  // Windows still alive here would otherwise outlast the fixture their handlers point into. The
  // check is needed because tests destroy some windows themselves. By now the locals captured by
  // the `then` callbacks are gone, so nothing may send 5000 from here on.
  void TearDown() override {
    for (win::HWND h : windows_)
      if (win::IsWindow(h)) win::DestroyWindow(h);
  }
  // A window that notes each 5000 it receives and runs `then` on it.
  win::HWND NewReceiver(std::function<void()> then = {}) {
    // Taken before the push, so it equals the window's position in windows_. That list never
    // shrinks: destroyed windows keep their number, and numbers follow the order of creation.
    const int index = static_cast<int>(windows_.size());
    win::HWND h = win::CreateWindowEx(
        0, "BroadcastProbe", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
        [this, index, then](win::HWND hwnd, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
          // Creation, destruction and other traffic takes the default path, so reached_ holds
          // nothing but broadcasts.
          if (m != 5000) return win::DefWindowProc(hwnd, m, w, l);
          // Recorded before `then` runs, so the order stays that of arrival even when the callback
          // changes the set or destroys windows.
          reached_.push_back(index);
          if (then) then();
          return 0;
        });
    windows_.push_back(h);
    return h;
  }
  std::vector<win::HWND> windows_;
  // Creation numbers in order of arrival; a test clears it between broadcasts to judge each one
  // alone.
  std::vector<int> reached_;
};

TEST_F(BroadcastTest, ReachesEachLiveRegisteredWindowOnceInHandleOrder) {
  CDravikApp app;
  win::HWND a = NewReceiver(), b = NewReceiver(), c = NewReceiver();
  // Registered out of order and with `a` twice: a plain list would give 2, 0, 1, 0 instead of the
  // expected 0, 1, 2.
  for (win::HWND h : {c, a, b, a}) app.RegisterWindow(h);
  app.RegisterWindow(nullptr);
  win::HWND gone = NewReceiver();
  win::DestroyWindow(gone);
  app.RegisterWindow(gone);  // not a window any more: ignored
  win::HWND leftWithoutUnregistering = NewReceiver();
  app.RegisterWindow(leftWithoutUnregistering);
  // Unlike `gone`, this one was a live window when registered, so the broadcast itself has to pass
  // over number 4.
  win::DestroyWindow(leftWithoutUnregistering);

  app.BroadcastMessage(5000, 0, 0);
  std::vector<int> expected{0, 1, 2};  // made in handle order
  EXPECT_EQ(reached_, expected) << "each once, a destroyed one skipped";
  // `b` is number 1 and still a live window, so only its removal from the set can explain the
  // remaining 0 and 2.
  app.UnregisterWindow(b);
  reached_.clear();
  app.BroadcastMessage(5000, 0, 0);
  EXPECT_EQ(reached_, (std::vector<int>{0, 2}));
}

// The numbers are first 0, late 1, last 2 and added 3. In the first broadcast, 0 removes 1 and
// registers 3, then 2 destroys 0, leaving {0, 2}. In the second, 0 is dead and 1 is still
// unregistered, leaving {2, 3}.
TEST_F(BroadcastTest, AReceiverThatChangesTheSetDoesNotDisturbTheWalk) {
  CDravikApp app;
  // Declared ahead of the callback, which captures them by reference and reads `late` only when
  // the broadcast runs, after it has been assigned.
  win::HWND late = nullptr, added = nullptr;
  win::HWND first = NewReceiver([&] {
    app.UnregisterWindow(late);  // the next in line leaves
    added = NewReceiver();
    app.RegisterWindow(added);  // and a newcomer joins
  });
  late = NewReceiver();
  win::HWND last = NewReceiver([&] { win::DestroyWindow(first); });
  for (win::HWND h : {first, late, last}) app.RegisterWindow(h);

  app.BroadcastMessage(5000, 0, 0);
  EXPECT_EQ(reached_, (std::vector<int>{0, 2})) << "the window that left was not reached, the newcomer not yet";
  reached_.clear();
  app.BroadcastMessage(5000, 0, 0);
  EXPECT_EQ(reached_, (std::vector<int>{2, 3})) << "the destroyed one is skipped, the newcomer reached";
}

// ---- identity and addresses --------------------------------------------------------------------

using IdentityStartTest = AppEnv;

TEST_F(IdentityStartTest, ADamagedIdentityIsReplacedAndTheNewOneIsKeptForTheNextStart) {
  // Without "theme" the start ends early, after the identity and "server.ini" were read.
  std::filesystem::remove(folder_ / "theme");
  const char* key = "Software\\Talvo Capital\\Dravik Speed";
  // Must be in place before InitInstance, which reads the stored identity.
  ASSERT_TRUE(win::RegSetValue(key, "GID", "0123456789abcdef"));
  std::string first;
  {
    CDravikApp& app = NewApp();
    // 0 is the result of a start that ended early; the identity is already settled by then.
    EXPECT_EQ(app.InitInstance({(folder_ / "dravik").string()}), 0);
    first = app.GetGid();
    app.ExitInstance();
  }
  EXPECT_TRUE(IsValidGid(first)) << first;
  std::string stored;
  ASSERT_TRUE(win::RegGetValue(key, "GID", &stored));
  EXPECT_EQ(stored, first) << "the replacement is stored";
  // Drops the first application object, so the second can only get the identity from the stored
  // value.
  apps_.clear();
  CDravikApp& again = NewApp();
  again.InitInstance({(folder_ / "dravik").string()});
  EXPECT_EQ(again.GetGid(), first) << "the next start reads the same identity";
}

TEST_F(IdentityStartTest, PagePathsJoinTheWebRootWithOneSlash) {
  std::filesystem::remove(folder_ / "theme");
  struct Case {
    const char* root;
    const char* path;
    const char* joined;
  };
  const Case cases[] = {
      {"http://w.example/", "/a.html", "http://w.example/a.html"},
      {"http://w.example", "a.html", "http://w.examplea.html"},
      {"http://w.example", "/a.html", "http://w.example/a.html"},
      {"http://w.example/", "a.html", "http://w.example/a.html"},
  };
  for (const Case& c : cases) {
    // The root is read during the start, so each row writes the file first and then starts a new
    // application object.
    WriteServerIni(std::string("[server]\nroot_url=") + c.root + "\n");
    apps_.clear();
    CDravikApp& app = NewApp();
    app.InitInstance({(folder_ / "dravik").string()});
    EXPECT_EQ(app.JoinRootUrl(c.path), c.joined) << c.root << " + " << c.path;
  }
}

// ---- page-open command -------------------------------------------------------------------------

TEST(LinkCommandTest, TheFirstMatchingRowOfTheTableRuns) {
  struct Case {
    const char* link;
    LinkCommand command;
  };
  // Matching is case-sensitive and depends on the table's order: "trade", "trades" and
  // "tradeStatementX" begin alike yet give three different commands, so widening or moving one of
  // those rows can change the others.
  const Case cases[] = {
      {" https://a.example/x", LinkCommand::WebPage},  // the web test trims
      {"HTTPS://a.example/x", LinkCommand::None},      // a scheme in capitals is no web address
      {"webView:https://a.example/y", LinkCommand::WebPage},
      {" sign", LinkCommand::None},                    // commands read the link untrimmed
      {"sign", LinkCommand::Sign},
      {"copyOrder?code=EURUSD", LinkCommand::CopyOrder},
      {"Copy", LinkCommand::CopyPage},
      {"trade", LinkCommand::TradePage},
      {"Trade", LinkCommand::TradeOrder},
      {"trades", LinkCommand::TradeOrder},
      {"tradeStatementX", LinkCommand::TradeStatement},
      {"trade_hold7", LinkCommand::TradeHold},
      {"neworder?code=XAUUSD", LinkCommand::NewOrder},
      {"mission?taskType=12", LinkCommand::Mission},
      {"showDialog?name=CZ", LinkCommand::ShowDialog},
      {"mywallet", LinkCommand::MyWallet},
      {"nosuchcommand", LinkCommand::None},
      {"", LinkCommand::None},
  };
  for (const Case& c : cases) {
    AppCommandParam p;
    p.link = c.link;
    // The casts make a failure print both commands as numbers.
    EXPECT_EQ(static_cast<int>(ResolveLink(p).command), static_cast<int>(c.command)) << "'" << c.link << "'";
  }
  AppCommandParam web;
  web.link = "webView:https://a.example/y";
  EXPECT_EQ(ResolveLink(web).url, "https://a.example/y");
  EXPECT_EQ(ResolveLink(web).title, "Dravik Speed") << "no title: the product's";
}

// The stand-in's pages and tasks speak the command table: a link to a command the program does
// not know (the help centre's "Contact support") would do nothing at all when clicked.
TEST(LinkCommandTest, EveryInAppLinkOfTheStandInNamesACommand) {
  broker::Broker broker;
  ASSERT_TRUE(broker.Start());
  httplib::Client client("127.0.0.1", broker.ApiPort());
  std::vector<std::pair<std::string, std::string>> links;  // where, the link after "://"
  for (const char* path : {"/pages/help", "/pages/deposit", "/pages/banner", "/pages/benefit",
                           "/tovrapcstatic/welfare_center/index.html", "/pages/welfare/tasks", "/pages/about-you"}) {
    auto page = client.Get(path);
    ASSERT_TRUE(page && page->status == 200) << path;
    // Group 1 is the text after the scheme, ending at a quote, angle bracket or space. A bare
    // scheme is collected too, as an empty link, and an empty link resolves to None and fails
    // below.
    const std::regex inApp("zerkit://([^'\"<> ]*)");
    for (std::sregex_iterator it(page->body.begin(), page->body.end(), inApp), end; it != end; ++it)
      links.emplace_back(path, (*it)[1].str());
  }
  broker.WithApiState([&](broker::BrokerState& s) {
    // A std::function rather than a plain lambda, because it calls itself for nested subtasks.
    std::function<void(const broker::BrokerState::Task&)> take = [&](const broker::BrokerState::Task& task) {
      // Tasks without "://" are left out. Any scheme is cut off, not just the program's own, so
      // whatever follows it must name a command.
      if (const size_t scheme = task.link.find("://"); scheme != std::string::npos)
        links.emplace_back("task " + task.id, task.link.substr(scheme + 3));
      for (const auto& sub : task.subs) take(sub);
    };
    for (const auto& [tab, tasks] : s.tasks)
      for (const auto& task : tasks) take(task);
  });
  // Without this the loop below would pass on an empty list, for instance if the pages changed how
  // they write their links.
  EXPECT_GT(links.size(), 10u);
  for (const auto& [where, link] : links) {
    AppCommandParam p;
    p.link = link;
    EXPECT_NE(ResolveLink(p).command, LinkCommand::None) << where << ": \"" << link << "\" names no command";
  }
  broker.Stop();
}

TEST(LinkCommandTest, PageSuppliedTextCannotAddParametersOrOpenOtherSchemes) {
  AppCommandParam welfare;
  // The command is still recognised; it is the address that gets dropped.
  welfare.link = "welfareCenter?url=javascript:alert(1)";
  EXPECT_EQ(ResolveLink(welfare).command, LinkCommand::WelfareCenter);
  EXPECT_EQ(ResolveLink(welfare).url, "") << "only a web address is opened in the welfare pane";
  // Everything after the first "url=" belongs to the address, so "&b=2" stays part of it rather
  // than becoming a parameter of the command.
  welfare.link = "welfareCenter?url=https://w.example/p?a=1&b=2";
  EXPECT_EQ(ResolveLink(welfare).url, "https://w.example/p?a=1&b=2");

  // Ends in "rechargeSource=", so the source's name can be appended as it is.
  const std::string base = "https://w.example/deposit.html?rechargeSource=";
  EXPECT_EQ(DepositPageUrl(base, 13, ""), base + "pc_tab") << "an unknown source is the tab's";
  EXPECT_EQ(DepositPageUrl(base, 11, ""), base + "pc_protected");
  // The package id is form-encoded: the space becomes "+", "&" becomes "%26" and "=" becomes
  // "%3D". The text therefore stays one parameter value.
  EXPECT_EQ(DepositPageUrl(base, 0, "p 1&admin=1"), base + "pc_tab&packageId=p+1%26admin%3D1");

  struct Tab {
    const char* type;
    int tab;
  };
  // The last character decides: "12" gives 2 and "x0" gives 0. An empty type, or a digit with no
  // tab such as 7, gives -1.
  for (const Tab& t : {Tab{"12", 2}, Tab{"7", -1}, Tab{"", -1}, Tab{"x0", 0}, Tab{"4", 4}})
    EXPECT_EQ(MissionTab(t.type), t.tab) << t.type;
}

// ---- quick positions ---------------------------------------------------------------------------

TEST(QuickPositionDiffTest, OnlyWhatTheServerSentCounts) {
  // The opening price is the same throughout, so cases differ only in id, contract, current price
  // or a field set afterwards.
  auto position = [](int64_t id, const char* contract, const char* price) {
    PositionHoldModelQuick p;
    p.id = id;
    p.contract = contract;
    p.createPrice = "1.1000";
    p.currectPrice = price;
    return p;
  };
  const QuickPositionMap two = ToQuickPositionMap({position(1, "EURUSD", "1.1001"), position(2, "XAUUSD", "2000")});
  struct Case {
    const char* name;
    QuickPositionMap after;
    // `differ` means the set or a level changed; `gone` means an id held before is absent now. A
    // new position therefore sets the first but not the second.
    bool differ, gone;
  };
  // Same id, contract and price as in `two`; the stop level alone has to count as a difference.
  PositionHoldModelQuick moved = position(2, "XAUUSD", "2000");
  moved.stopLossPrice = "1990";
  const Case cases[] = {
      {"the same positions at new prices", ToQuickPositionMap({position(1, "EURUSD", "1.1010"), position(2, "XAUUSD", "2001")}), false, false},
      {"one more", ToQuickPositionMap({position(1, "EURUSD", "1.1"), position(2, "XAUUSD", "2"), position(3, "EURUSD", "1")}), true, false},
      {"one settled", ToQuickPositionMap({position(1, "EURUSD", "1.1")}), true, true},
      {"a level moved", ToQuickPositionMap({position(1, "EURUSD", "1.1"), moved}), true, false},
      {"all gone", {}, true, true},
  };
  for (const Case& c : cases) {
    // The older map goes first. The order matters for the second check: swapped, "one more" would
    // look like a position that went.
    EXPECT_EQ(QuickPositionsDiffer(two, c.after), c.differ) << c.name;
    EXPECT_EQ(QuickPositionGone(two, c.after), c.gone) << c.name;
  }
  EXPECT_FALSE(QuickPositionsDiffer({}, {})) << "an empty poll after an empty store changes nothing";
}

}  // namespace
}  // namespace apptest
