// The web windows on the real engine, on the test run's virtual display, with pages of the
// broker stand-in: the query channel, script results, the close round trip, addresses that keep
// the token away from plain-http and foreign pages, and the in-app browser's tabs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/gtk/DisplayTestEnv.h"
#include "../WebRealWnds.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/kit/RenderGfx.h"
#include "platform/web/WebView.h"
#include "platform/win/Ime.h"
#include "platform/win/Input.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "web/CDlgWebView.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/SWkeWebkit.h"
#include "web/WebControls.h"
#include "web/WebShell.h"
#include "web/XWebBrowser.h"
#include "web/XWebView.h"

extern "C" const char* __lsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/web/display/data/lsan.supp");
}
extern "C" const char* __ubsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/platform/web/data/ubsan.supp");
}

namespace gtk::test {
namespace {


class WebPagesTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(web::UseDisplayEngine());
    RegisterWebControls();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
    kit::SApplication::Get().SetRealWndHandler(std::make_shared<web::test::WebRealWnds>());
    WebShell::Get().themeParam = [] { return std::string("theme=1"); };
    WebShell::Get().commonQuery = [] { return std::string("language=en-US&tradeToken=SECRET&uuid=U1&v=1.1.2"); };
    main = win::CreateWindowEx(0, "TestMainWnd", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                               [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
                                 if (msg == WM_OPEN_LINK) {
                                   std::unique_ptr<AppCommandParam> p(reinterpret_cast<AppCommandParam*>(wp));
                                   links.push_back(p->link);
                                   return 0;
                                 }
                                 return win::DefWindowProc(h, msg, wp, lp);
                               });
    AppServices::SetMainHwnd(main);
  }
  void TearDown() override {
    DestroyWebDialogs();
    AppServices::SetMainHwnd(nullptr);
    if (main && win::IsWindow(main)) win::DestroyWindow(main);
    web::SetWebEngine(nullptr);
    broker.Stop();
    DisplayTest::TearDown();
  }
  // A loaded machine starts the page's web process in tens of seconds: the bound catches a page
  // that never comes, not a slow one.
  bool Wait(const std::function<bool()>& done, int ms = dravik_test::WaitLimitMs()) { return backend->WaitForDisplay(done, ms); }

  broker::Broker broker;
  win::HWND main = nullptr;
  std::vector<std::string> links;
};

TEST_F(WebPagesTest, ABrokerPageInAWebDialogTalksBackAndClosesThroughThePage) {
  const std::string base = broker.BaseUrl();
  CDlgWebView* dlg = ShowWebDialog(L"Bridge", kit::Utf8ToW(base + "/pages/bridge"));
  ASSERT_NE(dlg, nullptr);
  std::vector<Json::Value> ready;
  dlg->GetWebView()->SetJsQueryHandler([&](int, const std::string& request) {
    Json::Value q = ParseJson(request);
    if (q["type"].asString() == "ready") ready.push_back(q["data"]);
  });
  ASSERT_TRUE(Wait([&] { return !ready.empty(); })) << "the page never posted its query";
  const std::string href = ready[0]["href"].asString();
  EXPECT_NE(href.find("theme=1"), std::string::npos) << href;
  EXPECT_NE(href.find("language=en-US"), std::string::npos) << href;
  EXPECT_EQ(href.find("SECRET"), std::string::npos) << "a plain-http page got the trade token: " << href;
  EXPECT_EQ(href.find("theme=1", href.find("theme=1") + 1), std::string::npos) << "theme twice: " << href;

  // The program asks the page; the page answers.
  std::string title;
  bool answered = false;
  dlg->GetWebView()->GetWebViewHandle()->RunJs("return document.title;", [&](bool has, const std::string& text) {
    answered = has;
    title = text;
  });
  ASSERT_TRUE(Wait([&] { return answered; }));
  EXPECT_EQ(title, "Bridge");

  // The page leaves for another host: what it carries is what it put there, no token.
  const std::string foreign = "http://localhost:" + std::to_string(broker.ApiPort()) + "/pages/bridge?from=page";
  dlg->GetWebView()->RunJs("return window.leave('" + foreign + "');", false);
  ASSERT_TRUE(Wait([&] { return ready.size() >= 2; }));
  EXPECT_EQ(ready[1]["href"].asString(), foreign);

  // An in-app link inside the page goes to the main window and the page stays.
  dlg->GetWebView()->RunJs("location.href = 'zerkit://mission'; return 1;", false);
  ASSERT_TRUE(Wait([&] { return !links.empty(); }));
  EXPECT_EQ(links, std::vector<std::string>{"mission"});

  // A page that wants to stay open keeps the dialog; then it lets go.
  dlg->GetWebView()->RunJs("window.keepOpen = true; return 1;", false);
  driver->Click(dlg->FindChildByName("bt_hide"));
  Wait([] { return false; }, 700);
  EXPECT_EQ(OpenWebDialogCount(), 1u);
  dlg->GetWebView()->RunJs("window.keepOpen = false; return 1;", false);
  driver->Click(dlg->FindChildByName("bt_hide"));
  EXPECT_TRUE(Wait([] { return OpenWebDialogCount() == 0; })) << "the close button never closed the dialog";
}

TEST_F(WebPagesTest, TheInAppBrowserOpensSwitchesAndClosesTabs) {
  const std::string base = broker.BaseUrl();
  kit::SHostWnd host(R"(<SOUI size="900,600"><root><realwnd name="web_view_1" pos="0,0,-0,-0" wndclass="XWebBrowser" init="1"/></root></SOUI>)");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  auto* browser = static_cast<XWebBrowser*>(host.FindChildByName2<kit::SRealWnd>("web_view_1")->GetData());
  ASSERT_NE(browser, nullptr);
  kit::SBrowserTabCtrl* tabs = browser->GetTabs();

  browser->OpenUrl(base + "/pages/benefit");
  ASSERT_EQ(tabs->GetTabCount(), 1);
  ASSERT_TRUE(Wait([&] { return tabs->GetTab(0)->GetTitle() == L"Welfare centre"; })) << "the page's title never came";

  // The page's button opens its deposit page in a new tab. The page's script and the program's
  // bridge to it come after the title: the trader presses again until the tab is there, and
  // the page opens it once.
  XWebView* first = browser->PaneOf(tabs->GetTabId(0));
  bool opened = false;
  for (int press = 0; press < 300 && !opened; ++press) {
    first->GetWebView()->RunJs(
        "if (!window.tabAsked && typeof openTab === 'function' && window.mbQuery) {"
        " window.tabAsked = true; openTab(location.origin + '/pages/deposit'); } return 1;",
        false);
    opened = Wait([&] { return tabs->GetTabCount() == 2; }, 200);
  }
  ASSERT_TRUE(opened) << "the page's button opened no tab";
  EXPECT_EQ(tabs->GetCurSel(), 1);
  ASSERT_TRUE(Wait([&] { return tabs->GetTab(1)->GetTitle() == L"Deposit"; }));
  EXPECT_EQ(browser->ShownTabId(), tabs->GetTabId(1));

  // Back to the first tab: its page is asked for its pop-up.
  tabs->SetCurSel(0);
  EXPECT_EQ(browser->ShownTabId(), tabs->GetTabId(0));
  std::string shown;
  bool answered = false;
  first->GetWebView()->GetWebViewHandle()->RunJs("return document.getElementById('popup').style.display;",
                                                 [&](bool, const std::string& t) { shown = t, answered = true; });
  ASSERT_TRUE(Wait([&] { return answered; }));
  EXPECT_EQ(shown, "block");

  driver->Advance(std::chrono::milliseconds(300));  // the strip's moves end
  Wait([] { return false; }, 500);
  gfx::Surface screen;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &screen));
  gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/web_browser_tabs.png");
  // Below the tab bar the page's own dark background shows.
  const uint32_t px = screen.Bits()[static_cast<size_t>(500) * screen.Width() + 880];
  EXPECT_EQ(px & 0xFFFFFF, 0x131722u) << std::hex << px;
  // Pages are drawn in software: the program keeps no GL driver mapped (tens of MB) for them.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    EXPECT_TRUE(line.find("/dri/") == std::string::npos && line.find("libLLVM") == std::string::npos) << line;

  // Closing the deposit tab leaves one tab and one page.
  tabs->SetCurSel(1);
  driver->Click(tabs->GetTab(1)->FindChildByName("closeBtn"));
  ASSERT_TRUE(Wait([&] { return tabs->GetTabCount() == 1; }));
  EXPECT_EQ(browser->GetPages()->GetItemCount(), 1);
  EXPECT_EQ(browser->ShownTabId(), tabs->GetTabId(0));
  host.DestroyWindow();
}

// The page is the element's content: the news pane's loading cover lies over the page as its
// layout says, and a menu of the program opens over it; the screen shows exactly what the kit
// drew there. In both themes; the pictures go to the build folder.
TEST_F(WebPagesTest, TheLoadingCoverAndAMenuShowOverAPageInBothThemes) {
  const std::string base = broker.BaseUrl();
  kit::SApplication::Get().SetLanguage("en");
  for (const char* theme : {"black", "white"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme));
    const std::string param = theme[0] == 'b' ? "theme=1" : "theme=0";
    WebShell::Get().themeParam = [param] { return param; };
    kit::SHostWnd host("LAYOUT:XML_ANALYSIS_NEWS");
    win::HWND h = driver->Open(host);
    ASSERT_NE(h, nullptr);
    auto* web = host.FindChildByName2<kit::SMBWebView>("web_news");
    kit::SWindow* cover = host.FindChildByName("wnd_loading");
    ASSERT_TRUE(web && cover);
    bool ready = false;
    web->SetDocumentReadyHandler([&] { ready = true; });
    web->LoadUrl(kit::Utf8ToW(base + "/pages/help"));
    ASSERT_TRUE(Wait([&] { return ready; }));
    const kit::CRect area = web->GetWindowRect();
    const kit::COLORREF panel = *kit::SApplication::Get().GetNamedColor("panel") & 0xFFFFFF;
    gfx::Surface screen;
    // Where the page draws something of its own (text, cards), in client coordinates.
    std::vector<kit::CPoint> content;
    auto onScreen = [&](kit::CPoint p) { return screen.GetPixel(p.x, p.y) & 0xFFFFFF; };
    auto drawn = [&](kit::CPoint p) { return host.GetBackBuffer()->Surface().GetPixel(p.x, p.y) & 0xFFFFFF; };
    // The page's background is the theme's panel colour; its text and cards are not.
    ASSERT_TRUE(Wait([&] {
      content.clear();
      if (!backend->ReadScreenPixels(h, &screen) || onScreen({area.right - 5, area.bottom - 5}) != panel) return false;
      for (int y = area.top; y < area.bottom; y += 2)
        for (int x = area.left; x < area.right; x += 2)
          if (onScreen({x, y}) != panel) content.push_back({x, y});
      return content.size() > 200;
    })) << "the page never showed";
    gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/web_news_page_" + theme + ".png");

    cover->SetVisible(true, true);
    size_t covered = 0;
    ASSERT_TRUE(Wait([&] {
      if (!backend->ReadScreenPixels(h, &screen)) return false;
      covered = 0;
      for (kit::CPoint p : content) covered += onScreen(p) == panel;
      return covered * 100 >= content.size() * 97;
    })) << covered << " of " << content.size() << " points of the page still show through its cover";
    size_t same = 0, checked = 0;
    for (int y = area.top; y < area.bottom; y += 3)
      for (int x = area.left; x < area.right; x += 3, ++checked) same += onScreen({x, y}) == drawn({x, y});
    EXPECT_EQ(same, checked) << "the screen shows something the kit did not draw";
    gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/web_news_cover_" + theme + ".png");
    cover->SetVisible(false, true);

    // A menu of the program opened over the page is what the screen shows there.
    kit::SMenu menu;
    ASSERT_TRUE(menu.LoadMenu("SMenu:theme"));
    win::POINT at{area.left + 40, area.top + 40};
    win::ClientToScreen(h, &at);
    bool compared = false;
    driver->RunLater([&] {
      kit::SHostWnd* popup = nullptr;
      Wait([&] {
        popup = kit::SMenu::GetActivePopup();
        return popup && backend->DrawCount(popup->GetHwnd()) > 0;
      });
      ASSERT_NE(popup, nullptr);
      Wait([] { return false; }, 300);
      win::RECT rc{};
      win::GetWindowRect(popup->GetHwnd(), &rc);
      win::POINT tl{rc.left, rc.top};
      win::ScreenToClient(h, &tl);
      ASSERT_TRUE(backend->ReadScreenPixels(h, &screen));
      const gfx::Surface& own = popup->GetBackBuffer()->Surface();
      size_t match = 0, total = 0;
      for (int y = 2; y < own.Height() - 2; y += 2)
        for (int x = 2; x < own.Width() - 2; x += 2, ++total)
          match += (own.GetPixel(x, y) & 0xFFFFFF) == onScreen({tl.x + x, tl.y + y});
      EXPECT_EQ(match, total) << "the page showed through the menu";
      compared = total > 0;
      gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/web_news_menu_" + theme + ".png");
      win::PostMessage(popup->GetHwnd(), win::WM_CLOSE, 0, 0);
    });
    menu.TrackPopupMenu(0, at.x, at.y, h);
    EXPECT_TRUE(compared);
    host.DestroyWindow();
  }
}

// A port of loopback that refuses connections (bound, then let go), or with fd that takes them
// and never answers (listening; the test accepts and keeps them). 0 when none could be had.
int LoopbackPort(int* fd = nullptr) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) != 0 || (fd && ::listen(s, 8) != 0)) {
    if (s >= 0) ::close(s);
    return 0;
  }
  if (fd) *fd = s;
  else ::close(s);
  return ntohs(addr.sin_port);
}

// A web window whose page does not come says so, in the window's theme, with a Try again that
// loads the address again: a page the server does not have, a connection refused, and a server
// that takes the connection and never answers (given up once the time-out has passed since).
TEST_F(WebPagesTest, AWebWindowWhosePageDoesNotComeSaysSoWithATryAgain) {
  int silentFd = -1;
  const int refused = LoopbackPort();
  const int silent = LoopbackPort(&silentFd);
  ASSERT_TRUE(refused && silent);
  std::vector<int> taken;  // connections the silent server took, kept open unanswered
  kit::SApplication::Get().SetLanguage("en");
  auto text = [](const wchar_t* id) { return kit::WToUtf8(kit::SApplication::Get().Translate(id)); };
  const struct {
    const char* name;
    std::string url;
    bool silent;
    const wchar_t* hint;
  } cases[] = {
      {"not found", broker.BaseUrl() + "/pages/no-such-page", false, L"web_failed_server"},
      {"refused", "http://127.0.0.1:" + std::to_string(refused) + "/pages/help", false, L"web_failed_hint"},
      {"no answer", "http://127.0.0.1:" + std::to_string(silent) + "/pages/help", true, L"web_failed_hint"},
  };
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme));
    const kit::COLORREF panel = *kit::SApplication::Get().GetNamedColor("panel") & 0xFFFFFF;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(theme) + ", " + c.name);
      CDlgWebView* dlg = ShowWebDialog(L"Help", kit::Utf8ToW(c.url));
      ASSERT_NE(dlg, nullptr);
      kit::SMBWebView* web = dlg->GetWebView();
      ASSERT_TRUE(web && web->GetWebViewHandle());
      auto eval = [&](const std::string& script) {
        std::string result;
        web->GetWebViewHandle()->RunJsAndWait(script, &result, dravik_test::WaitLimitMs());
        return result;
      };
      auto notice = [&] {
        return eval("return document.body ? document.body.innerText : '';").find(text(L"web_failed")) != std::string::npos;
      };
      if (c.silent) {
        // The server has the connection and says nothing: the page is under way, not failed.
        ASSERT_TRUE(Wait([&] {
          const int s = ::accept4(silentFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (s >= 0) taken.push_back(s);
          return s >= 0;
        })) << "the page never asked the silent server";
        EXPECT_FALSE(notice()) << "given up before the time-out";
        bool shown = false;
        for (int round = 0; round < 30 && !shown; ++round) {
          driver->Advance(std::chrono::milliseconds(kit::SWebViewBase::kPageTimeoutMs));
          shown = Wait(notice, 2000);
        }
        ASSERT_TRUE(shown) << "the page that got no answer was never given up";
      } else {
        ASSERT_TRUE(Wait(notice)) << "the window never said that its page did not come";
      }
      const std::string words = eval("return document.body.innerText;");
      EXPECT_NE(words.find(text(c.hint)), std::string::npos) << words;
      EXPECT_EQ(eval("var a = document.querySelector('a'); return a ? a.textContent : '';"), text(L"web_failed_retry"));
      const std::string href = eval("return document.querySelector('a').href;");
      EXPECT_EQ(href.rfind(c.url, 0), 0u) << "Try again goes to " << href;
      kit::SWindow* cover = dlg->FindChildByName("wnd_loading");
      EXPECT_TRUE(Wait([&] { return !cover || !cover->IsVisible(true); })) << "the loading cover stayed over the notice";

      // On the screen: the notice on the theme's own panel colour, under the window's title.
      const kit::CRect area = web->GetWindowRect();
      gfx::Surface screen;
      EXPECT_TRUE(Wait([&] {
        return backend->ReadScreenPixels(dlg->GetHwnd(), &screen) &&
               (screen.GetPixel(area.left + 8, area.bottom - 8) & 0xFFFFFF) == panel;
      })) << "the page's place is not in the theme's colour";
      std::string file = std::string("web_page_failed_") + theme + "_" + c.name + ".png";
      std::replace(file.begin(), file.end(), ' ', '_');
      gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/" + file);

      if (!c.silent) {
        // Try again loads the address anew, and says so again.
        eval("window.marked = 1; document.querySelector('a').click(); return 1;");
        EXPECT_TRUE(Wait([&] { return eval("return String(window.marked);") == "undefined" && notice(); }))
            << "Try again loaded nothing, or no notice came after it";
      }
      CloseAllWebDialogs();
    }
  }
  for (int s : taken) ::close(s);
  ::close(silentFd);
}

// A tab moved to another browser window takes its page as the user left it: the page's own
// state is there, nothing is loaded again, and the page shows in the new window.
TEST_F(WebPagesTest, ATabMovedToAnotherBrowserKeepsItsPage) {
  const std::string base = broker.BaseUrl();
  const char* layout =
      R"(<SOUI size="700,500"><root><realwnd name="web_view_1" pos="0,0,-0,-0" wndclass="XWebBrowser" init="1"/></root></SOUI>)";
  kit::SHostWnd leftHost(layout), rightHost(layout);
  win::HWND lh = driver->Open(leftHost);
  win::HWND rh = driver->Open(rightHost);
  win::SetWindowPos(rh, nullptr, 800, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  auto browserOf = [](kit::SHostWnd& host) {
    return static_cast<XWebBrowser*>(host.FindChildByName2<kit::SRealWnd>("web_view_1")->GetData());
  };
  XWebBrowser* left = browserOf(leftHost);
  XWebBrowser* right = browserOf(rightHost);
  ASSERT_TRUE(left && right);
  left->OpenUrl(base + "/pages/benefit");
  left->OpenUrlInTab(base + "/pages/deposit");
  right->OpenUrl(base + "/pages/help");
  const int id = left->GetTabs()->GetTabId(1);
  XWebView* pane = left->PaneOf(id);
  ASSERT_NE(pane, nullptr);
  int loads = 0;
  pane->GetWebView()->SetDocumentReadyHandler([&] { ++loads; });
  auto eval = [&](const std::string& script) {
    std::string text;
    pane->GetWebView()->GetWebViewHandle()->RunJsAndWait(script, &text, dravik_test::WaitLimitMs());
    return text;
  };
  ASSERT_TRUE(Wait([&] { return eval("return location.pathname + ' ' + document.readyState;") == "/pages/deposit complete"; }));
  Wait([] { return false; }, 300);
  EXPECT_EQ(eval("window.kept = 42; return String(window.kept);"), "42");
  const int loadsBefore = loads;

  kit::SBrowserTab* tab = left->GetTabs()->GetTab(1);
  tab->Detach();
  ASSERT_TRUE(right->GetTabs()->TakeTab(tab, 0, true));
  driver->Advance(std::chrono::milliseconds(300));
  ASSERT_EQ(right->PaneOf(id), pane);
  EXPECT_EQ(eval("return String(window.kept);"), "42") << "the page was made anew";
  Wait([] { return false; }, 500);
  EXPECT_EQ(loads, loadsBefore) << "the page was loaded again";
  EXPECT_EQ(right->ShownTabId(), id);

  // The new window shows the page: below the strip its own background, as drawn by the page.
  gfx::Surface screen;
  ASSERT_TRUE(Wait([&] {
    if (!backend->ReadScreenPixels(rh, &screen)) return false;
    return (screen.Bits()[static_cast<size_t>(450) * screen.Width() + 650] & 0xFFFFFF) == 0x131722u;
  })) << std::hex << (screen.IsNull() ? 0u : screen.Bits()[static_cast<size_t>(450) * screen.Width() + 650]);
  gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/web_tab_moved.png");
  EXPECT_EQ(left->GetTabs()->GetTabCount(), 1);
  leftHost.DestroyWindow();
  rightHost.DestroyWindow();
  (void)lh;
}

// The older browser control on the real engine: a click into the page's text field and typing
// there put the input method's word list below the field's caret, in the window's client
// coordinates, as the caret moves.
TEST_F(WebPagesTest, TheWordListStandsBelowTheCaretOfAPagesTextField) {
  kit::SHostWnd host(
      R"(<SOUI size="600,400"><root><wkeWebkit name="wke" pos="30,40,-0,-0"/></root></SOUI>)");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  auto* wke = host.FindChildByName2<kit::SWkeWebkit>("wke");
  std::string title;
  wke->SubscribeEvent(kit::EVT_BROWSER_TITLE_CHANGED, [&](kit::EventArgs* e) {
    title = kit::WToUtf8(static_cast<kit::EventBrowserTitleChanged*>(e)->title);
    return true;
  });
  wke->LoadUrl(
      L"data:text/html,<title>field</title><body style='margin:0'><div id=f contenteditable style='position:absolute;"
      L"left:50px;top:60px;width:400px;height:30px;font:20px sans-serif;border:1px solid gray'></div></body>");
  ASSERT_TRUE(Wait([&] { return title == "field"; })) << "the page never loaded";
  auto placed = [&] {
    win::CANDIDATEFORM form;
    win::HIMC imc = win::ImmGetContext(h);
    win::ImmGetCandidateWindow(imc, 0, &form);
    win::ImmReleaseContext(h, imc);
    return form;
  };
  auto shown = [&] {
    const win::CANDIDATEFORM form = placed();
    return std::to_string(form.ptCurrentPos.x) + "," + std::to_string(form.ptCurrentPos.y);
  };

  // An empty field: the caret stands at its left edge, its line inside the field's box
  // (50..452 by 60..92 in the page, which starts at 30,40 in the window).
  driver->ClickAt(host, kit::CPoint(30 + 60, 40 + 75));
  ASSERT_TRUE(Wait([&] { return wke->RunJs(L"return document.activeElement.id;") == L"f"; }));
  EXPECT_TRUE(Wait([&] {
    const win::CANDIDATEFORM form = placed();
    return form.dwStyle == win::CFS_EXCLUDE && form.ptCurrentPos.x >= 80 && form.ptCurrentPos.x <= 88 &&
           form.ptCurrentPos.y >= 120 && form.ptCurrentPos.y <= 132;
  })) << "the list stands at " << shown();
  const int before = placed().ptCurrentPos.x;

  // Typed text moves it along: at the caret's left, below its line, as the page lays it out.
  driver->TypeChars(host, L"MMMMMM");
  ASSERT_TRUE(Wait([&] { return wke->RunJs(L"return document.getElementById('f').textContent;") == L"MMMMMM"; }));
  const std::string caret = kit::WToUtf8(
      wke->RunJs(L"var r = getSelection().getRangeAt(0).getClientRects()[0];"
                 L"return Math.round(r.left) + ',' + Math.round(r.bottom);"));
  const int x = std::atoi(caret.c_str()) + 30, y = std::atoi(caret.c_str() + caret.find(',') + 1) + 40;
  EXPECT_TRUE(Wait([&] {
    const win::CANDIDATEFORM form = placed();
    return std::abs(form.ptCurrentPos.x - x) <= 3 && std::abs(form.ptCurrentPos.y - y) <= 3;
  })) << "the caret is at " << caret << " in the page, the list at " << shown();
  EXPECT_GT(placed().ptCurrentPos.x, before + 40) << "the list stayed where typing began";
  host.DestroyWindow();
}

// The cursor the page asks for is the standard cursor shown over it: each kind the platform has
// a cursor for, and the arrow for one it has not.
TEST_F(WebPagesTest, ThePointerShowsTheCursorThePageAsksFor) {
  struct Case {
    const char* css;
    int cursor;
  } cases[] = {
      {"crosshair", win::IDC_CROSS},      {"default", win::IDC_ARROW},       {"pointer", win::IDC_HAND},
      {"text", win::IDC_IBEAM},           {"wait", win::IDC_WAIT},           {"help", win::IDC_HELP},
      {"e-resize", win::IDC_SIZEWE},      {"n-resize", win::IDC_SIZENS},     {"ne-resize", win::IDC_SIZENESW},
      {"nw-resize", win::IDC_SIZENWSE},   {"s-resize", win::IDC_SIZENS},     {"se-resize", win::IDC_SIZENWSE},
      {"sw-resize", win::IDC_SIZENESW},   {"w-resize", win::IDC_SIZEWE},     {"ns-resize", win::IDC_SIZENS},
      {"ew-resize", win::IDC_SIZEWE},     {"nesw-resize", win::IDC_SIZENESW}, {"nwse-resize", win::IDC_SIZENWSE},
      {"col-resize", win::IDC_SIZEWE},    {"row-resize", win::IDC_SIZENS},   {"move", win::IDC_SIZEALL},
      {"not-allowed", win::IDC_ARROW},    {"pointer", win::IDC_HAND},        {"copy", win::IDC_ARROW},
  };
  std::wstring html = L"data:text/html,<title>cursors</title><body style='margin:0'>";
  const int count = static_cast<int>(std::size(cases));
  for (int i = 0; i < count; ++i)
    html += L"<div style='position:absolute;left:" + std::to_wstring(i % 6 * 80) + L"px;top:" +
            std::to_wstring(i / 6 * 60) + L"px;width:80px;height:60px;cursor:" + kit::Utf8ToW(cases[i].css) +
            L"'></div>";
  kit::SHostWnd host(R"(<SOUI size="600,400"><root><wkeWebkit name="wke" pos="20,10,-0,-0"/></root></SOUI>)");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  auto* wke = host.FindChildByName2<kit::SWkeWebkit>("wke");
  std::string title;
  wke->SubscribeEvent(kit::EVT_BROWSER_TITLE_CHANGED, [&](kit::EventArgs* e) {
    title = kit::WToUtf8(static_cast<kit::EventBrowserTitleChanged*>(e)->title);
    return true;
  });
  wke->LoadUrl(html + L"</body>");
  ASSERT_TRUE(Wait([&] { return title == "cursors"; })) << "the page never loaded";
  for (int i = 0; i < count; ++i) {
    win::POINT at{20 + i % 6 * 80 + 40, 10 + i / 6 * 60 + 30};
    win::ClientToScreen(h, &at);
    win::SendMouseInput(h, win::WM_MOUSEMOVE, at, 0);
    EXPECT_TRUE(Wait([&] { return win::GetCursorId(win::GetCursor()) == cases[i].cursor; }, dravik_test::WaitLimitMs()))
        << cases[i].css << " shows " << win::GetCursorId(win::GetCursor());
  }
  host.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
