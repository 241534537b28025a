// The program's own start-up, run in-process against the stand-in: splash with its start-up
// requests, main window, quit, the failure box and the hand-over to a running copy.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "AppTestEnv.h"
#include "base/AppMessages.h"
#include "base/Base64.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SUrlImage.h"
#include "ctrls/XTipsWnd.h"
#include "message/XAnalysisWnd.h"
#include "net/XNetClient.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/web/HeadlessWebView.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "tests/support/WithoutRootPowers.h"
#include "trade/XOrderWnd.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

namespace apptest {
namespace {

class StartupTest : public AppEnv {
 protected:
  // Starts the program with the settings, drawings and cache folders closed to the trader (the
  // settings one holding the light theme an earlier start saved, when `saved`), checks the theme
  // it comes up in, signs in, picks the light theme and then the dark one, and waits for the
  // quick-entry pictures and the news carousel's banners. Nothing may be written in those folders.
  void StartInAClosedHome(bool saved, const std::string& started) {
    namespace fs = std::filesystem;
    const fs::path closed[] = {ConfigDir(), folder_ / "user" / "data", folder_ / "user" / "cache"};
    for (const fs::path& f : closed) fs::create_directories(f);
    if (saved) {
      CUserDataMgr earlier;
      earlier.InitAt(ConfigDir().string());
      ASSERT_TRUE(earlier.SetGlobalValue("dravik_skin", "white"));
    }
    const std::string settings = ReadFileToString((ConfigDir() / "Dravik.cfg").string());
    struct Reopen {
      const fs::path* folders;
      ~Reopen() {
        for (int i = 0; i < 3; ++i) fs::permissions(folders[i], fs::perms::owner_all);
      }
    } reopen{closed};
    for (const fs::path& f : closed) fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
    std::string theme, picked[2];
    bool signedIn = false, pictures = false, quit = false;
    Json::Value banners;
    {
      dravik_test::WithoutRootPowers user;
      ASSERT_TRUE(user.Ok());
      CDravikApp& app = NewApp();
      ASSERT_EQ(Start(app), 1);
      theme = app.GetThemeParam();
      XMainWnd* main = app.GetMainWnd();
      const win::HWND hwnd = main->GetHwnd();
      signedIn = SignInThroughDialog(app);
      if (signedIn) {
        for (int i = 0; i < 2; ++i) {
          const int pick = i == 0 ? 1 : 2;  // light, then dark
          driver_->RunWhenIdle([&] {
            if (kit::SHostWnd* popup = kit::SMenu::GetActivePopup()) driver_->Click(popup->FindChildByID(pick));
          });
          driver_->Click(main->FindChildByName("btn_skin"));
          driver_->PumpUntilIdle();
          picked[i] = app.GetThemeParam() + " " + CUserDataMgr::GetInstance().GetUserValue("dravik_skin");
        }
        auto* symbols = Pane<XSymbolWnd>(*main, "xSymbolWnd");
        pictures = symbols && PumpUntil([&] {
          if (symbols->GetQuickEntryButtons().size() != 4) return false;
          for (int i = 0; i < 4; ++i) {
            kit::SWindow* button = symbols->FindChildByID(1000 + i);
            auto* icon = button ? dynamic_cast<SHttpImage*>(button->FindChildByName("lb_icon")) : nullptr;
            if (!icon || !icon->GetPicture() || icon->GetPicture()->Size().cx <= 0) return false;
          }
          return true;
        });
        // The news page's carousel gets the banners' pictures whole in their addresses.
        driver_->Click(main->FindChildByName("btn_news"));
        PumpUntil([&] {
          auto* pane = Pane<XAnalysisWnd>(*main, "xAnalysisWnd");
          auto* real = pane ? pane->FindChildByName2<kit::SRealWnd>("__web_img") : nullptr;
          auto* view = real ? static_cast<XWebView*>(real->GetData()) : nullptr;
          auto* web = view && view->GetWebView() ? web::HeadlessWebView::From(view->GetWebView()->GetWebViewHandle())
                                                 : nullptr;
          if (!web || web->Loads().empty()) return false;
          const std::optional<std::string> answer = web->Fetch("http://127.0.0.1/");
          if (answer) banners = ParseJson(*answer);
          return answer.has_value();
        });
        win::PostMessage(hwnd, WM_APP_QUIT, 0, 0);
        quit = PumpUntil([&] { return !win::IsWindow(hwnd); });
      }
      app.ExitInstance();
    }
    EXPECT_EQ(theme, started) << "the saved theme did not come up";
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(picked[0], "theme=0 white") << "the theme picked does not hold";
    EXPECT_EQ(picked[1], "theme=1 black") << "the theme picked does not hold";
    EXPECT_TRUE(pictures) << "a quick-entry button shows no picture";
    ASSERT_TRUE(banners.isArray() && !banners.empty()) << "the carousel got no banners";
    for (const Json::Value& b : banners) {
      const std::string address = b["localPath"].asString();
      const std::string prefix = "data:image/png;base64,";
      ASSERT_EQ(address.rfind(prefix, 0), 0u) << address.substr(0, 80);
      const std::string picture = Base64Decode(address.substr(prefix.size()));
      EXPECT_TRUE(gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(picture.data()), picture.size())))
          << "a banner's picture does not decode";
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(ReadFileToString((ConfigDir() / "Dravik.cfg").string()), settings) << "the settings file changed";
    for (const fs::path& f : closed)
      for (const auto& e : fs::directory_iterator(f))
        EXPECT_EQ(e.path(), ConfigDir() / "Dravik.cfg") << "written in a folder closed to the trader";
  }
};

int TopLevelWindows() {
  int n = 0;
  win::EnumWindows([&](win::HWND) {
    ++n;
    return win::TRUE;
  });
  return n;
}

TEST_F(StartupTest, OpensTheMainWindowFilledFromTheStandInAndQuitsLeavingNothingBehind) {
  const int windowsBefore = TopLevelWindows();
  CDravikApp& app = NewApp();
  ASSERT_EQ(Start(app), 1);
  XMainWnd* main = app.GetMainWnd();
  ASSERT_NE(main, nullptr);
  win::HWND hwnd = main->GetHwnd();
  EXPECT_EQ(AppServices::GetMainHwnd(), hwnd);
  EXPECT_TRUE(win::IsWindowVisible(hwnd));

  // What the five start-up requests brought.
  EXPECT_NE(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD"), nullptr) << "the product list fills the catalogue";
  EXPECT_FALSE(ReadFileToString((CacheDir() / "code.json").string()).empty()) << "a good product list is cached";
  EXPECT_FALSE(ReadFileToString((CacheDir() / "areaCode.json").string()).empty());
  EXPECT_FALSE(CUserDataMgr::GetInstance().GetAreaCodes().empty());
  EXPECT_FALSE(app.IsLoggedIn()) << "no remembered sign-in on a fresh folder";

  // Nobody is remembered: the sign-in dialog opens over the main window. Closing it quits.
  bool asked = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    asked = true;
    for (const char* name : {"tb_main", "tb_left", "xSymbolWnd", "xChartWnd", "panel_tab_bill", "tb_his", "wnd_order",
                             "xStatusWnd", "btn_trade", "cb_period"})
      EXPECT_NE(main->FindChildByName(name), nullptr) << name;
    EXPECT_EQ(main->MainPage(), 0);
    std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
    kit::TestDriver::SavePng(*main, std::string(DRAVIK_BINARY_DIR) + "/screens/app_main_signed_out.png");
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
  EXPECT_TRUE(asked) << "the sign-in dialog opened";
  win::PostMessage(hwnd, WM_APP_QUIT, 0, 0);  // a second quit changes nothing
  ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); })) << "closing the sign-in dialog quits";
  app.ExitInstance();
  EXPECT_EQ(AppServices::GetMainHwnd(), nullptr);
  EXPECT_EQ(TopLevelWindows(), windowsBefore) << "quit leaves no window behind";
  EXPECT_TRUE(std::filesystem::exists(ConfigDir() / "Dravik.cfg")) << "the settings store is on disk";
}

// The main window is built and painted while the splash waits, before the product list is asked
// for; its panes list the catalogue once the start-up brings it, and a remembered sign-in puts the
// first instrument in the order panel and the chart.
TEST_F(StartupTest, AMainWindowBuiltBeforeTheCatalogueShowsItOnceItComes) {
  // A sign-in kept from an earlier run: the stand-in's session and the settings file agree.
  broker::BrokerAccount demo;
  ASSERT_TRUE(broker_->FindAccount("demo", &demo));
  const std::string token = "remembered-token";
  broker_->WithApiState([&](broker::BrokerState& s) {
    s.tradeToken = token;
    s.sessionUuid = demo.uuid;
  });
  {
    CUserDataMgr& store = CUserDataMgr::GetInstance();
    std::filesystem::create_directories(ConfigDir());
    store.InitAt(ConfigDir().string());
    AccountInfoModel account;
    account.uuid = demo.uuid;
    account.accountNum = demo.accountNum;
    account.tradeToken = token;
    store.SaveAccount(account, true);
    store.SetGlobalValue("lastUID", account.uuid);
  }

  CDravikApp& app = NewApp();
  bool built = false;
  int listRequestsAtBuild = -1;
  std::size_t catalogueAtBuild = 0;
  std::size_t listedAtBuild = 0;
  int paintsAtBuild = 0;
  bool visibleAtBuild = true;
  std::function<void()> watch = [&] {
    if (XMainWnd* main = app.GetMainWnd()) {
      built = true;
      paintsAtBuild = main->PaintCount();
      visibleAtBuild = win::IsWindowVisible(main->GetHwnd());
      listRequestsAtBuild = Calls("/api/quotation/symbol/list");
      catalogueAtBuild = CGoodsManagerNew::GetInstance().Count();
      if (auto* symbols = Pane<XSymbolWnd>(*main, "xSymbolWnd"))
        listedAtBuild = symbols->GetAllSymbolsAdapter().GetGoods().size();
      return;
    }
    driver_->RunWhenIdle(watch);
  };
  driver_->RunWhenIdle(watch);
  const uint64_t droppedBefore = gfx::Surface::PixelsDroppedByResizeForTesting();
  ASSERT_EQ(Start(app), 1);
  // The chart's two pane heads start as one-pixel windows; everything else is made at its size.
  EXPECT_LE(gfx::Surface::PixelsDroppedByResizeForTesting() - droppedBefore, 2u)
      << "surfaces of the start were made at one size and made again at another";
  ASSERT_TRUE(built);
  EXPECT_EQ(listRequestsAtBuild, 0) << "the main window is built during the splash's wait";
  EXPECT_EQ(catalogueAtBuild, 0u);
  EXPECT_EQ(listedAtBuild, 0u);
  EXPECT_FALSE(visibleAtBuild);
  EXPECT_GT(paintsAtBuild, 0) << "the main window is painted before it is shown";
  ASSERT_TRUE(app.IsLoggedIn()) << "the remembered sign-in holds";

  XMainWnd& main = *app.GetMainWnd();
  auto* symbols = Pane<XSymbolWnd>(main, "xSymbolWnd");
  auto* order = Pane<XOrderWnd>(main, "xOrderWnd");
  ASSERT_TRUE(symbols && order);
  const std::size_t catalogue = CGoodsManagerNew::GetInstance().Count();
  ASSERT_GT(catalogue, 0u);
  EXPECT_EQ(symbols->GetAllSymbolsAdapter().GetGoods().size(), catalogue) << "every instrument is listed";
  const std::vector<ExchangeGroup>& groups = QuoteShell::Get().exchangeGroups;
  ASSERT_FALSE(groups.empty());
  kit::SWindow* firstTab = symbols->FindChildByID(201);
  ASSERT_NE(firstTab, nullptr) << "the group tabs are made";
  EXPECT_EQ(kit::WToUtf8(firstTab->GetWindowText()), " " + groups.front().name + " ");

  ASSERT_TRUE(PumpUntil([&] { return main.CurrentGoods() && order->Form().Goods() && main.ChartGoods(); }))
      << "the sign-in loads choose the first instrument";
  IGoods* first = main.CurrentGoods();
  EXPECT_EQ(order->Form().Goods(), first) << "the order panel shows it";
  EXPECT_EQ(main.ChartGoods(), first) << "the chart shows it";
  EXPECT_EQ(kit::WToUtf8(main.FindChildByName("x_kline_code")->GetWindowText()), first->GetCode());

  // Nothing of what it held when painted hidden stays on the screen: it shows what a full
  // repaint shows.
  driver_->PumpUntilIdle();
  const gfx::Surface shown = main.GetBackBuffer()->Surface().Clone();
  main.PaintAll();
  const gfx::Surface& repainted = main.GetBackBuffer()->Surface();
  ASSERT_EQ(shown.ByteSize(), repainted.ByteSize());
  EXPECT_EQ(std::memcmp(shown.Bits(), repainted.Bits(), shown.ByteSize()), 0)
      << "the shown main window differs from its full repaint";
}

TEST_F(StartupTest, AFailedStartShowsTheServerErrorAndRetryReachesTheMainWindow) {
  broker::Misbehaviour refuse;
  refuse.httpStatus = 503;
  broker_->SetMisbehaviour(refuse);
  std::wstring shown;
  std::function<void()> answer = [&] {
    for (kit::SHostWnd* host : kit::SApplication::Get().Hosts())
      if (kit::SWindow* detail = host->FindChildByName("msgDetail")) {
        shown = detail->GetWindowText();
        broker_->SetMisbehaviour({});
        driver_->Click(host->FindChildByID(1));
        return;
      }
    driver_->RunWhenIdle(answer);
  };
  driver_->RunWhenIdle(answer);
  CDravikApp& app = NewApp();
  ASSERT_EQ(Start(app), 1) << "retry after the failure goes on to the main window";
  EXPECT_FALSE(shown.empty()) << "the box shows why the start failed";
  EXPECT_NE(app.GetMainWnd(), nullptr);
}

// OK on the failure box starts the whole start-up again: all five requests, not only the one that
// failed.
TEST_F(StartupTest, RetryFromTheFailureBoxSendsAllFiveRequestsAgain) {
  const char* const five[] = {"/api/startup/init", "/api/quotation/symbol/list", "/api/dict/login/country",
                              "/api/user/account/exp", "/api/user/register/emailEnable"};
  // An init reply whose data is no object fails the start once.
  broker_->WithApiState([](broker::BrokerState& s) { s.cannedData["/api/startup/init"] = "not an object"; });
  bool asked = false;
  std::function<void()> answer = [&] {
    for (kit::SHostWnd* host : kit::SApplication::Get().Hosts())
      if (host->FindChildByName("msgDetail") && host->GetHwnd() && win::IsWindowVisible(host->GetHwnd())) {
        asked = true;
        broker_->WithApiState([](broker::BrokerState& s) { s.cannedData.erase("/api/startup/init"); });
        driver_->Click(ShownButton(host->GetRoot(), 1));
        return;
      }
    driver_->RunWhenIdle(answer);
  };
  driver_->RunWhenIdle(answer);
  CDravikApp& app = NewApp();
  ASSERT_EQ(Start(app), 1);
  EXPECT_TRUE(asked) << "the failed start showed no failure box";
  WhenSignInOpens([&](XLoginDlg& dlg) {
    // The first round's other requests may still be on their way when the box is answered.
    PumpUntil([&] { return std::all_of(std::begin(five), std::end(five), [&](const char* p) { return Calls(p) >= 2; }); });
    for (const char* path : five) EXPECT_EQ(Calls(path), 2) << path;
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
}

TEST_F(StartupTest, QuitFromTheFailureBoxEndsWithoutAMainWindow) {
  broker::Misbehaviour refuse;
  refuse.httpStatus = 500;
  broker_->SetMisbehaviour(refuse);
  std::function<void()> answer = [&] {
    for (kit::SHostWnd* host : kit::SApplication::Get().Hosts())
      if (host->FindChildByName("msgDetail")) {
        driver_->Click(host->FindChildByID(2));
        return;
      }
    driver_->RunWhenIdle(answer);
  };
  driver_->RunWhenIdle(answer);
  CDravikApp& app = NewApp();
  EXPECT_EQ(Start(app), 0);
  EXPECT_EQ(app.GetMainWnd(), nullptr);
  EXPECT_EQ(AppServices::GetMainHwnd(), nullptr);
}

TEST_F(StartupTest, ASecondCopyInTheSameFolderHandsOverAndExits) {
  CDravikApp& first = NewApp();
  ASSERT_EQ(Start(first), 1);
  win::HWND hwnd = first.GetMainWnd()->GetHwnd();
  bool raised = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    win::ShowWindow(hwnd, win::SW_HIDE);  // as closing to the tray does
    CDravikApp& second = NewApp();
    EXPECT_EQ(second.InitInstance({(folder_ / "dravik").string(), "-restart"}), 0);
    EXPECT_EQ(second.GetMainWnd(), nullptr);
    second.ExitInstance();
    EXPECT_FALSE(AppServices::IsExiting()) << "the second copy's end is not the first one's";
    raised = PumpUntil([&] { return win::IsWindowVisible(hwnd) != 0; });
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
  EXPECT_TRUE(raised) << "the running copy comes to the front";
}

// A settings file found damaged is set aside at the start. Every setting is then back to its
// default, so the log says where the file went, and the trader is told so once, in a notice that
// stays until the trader closes it and hides nothing of the sign-in dialog (it went after two
// seconds, over the dialog's title).
TEST_F(StartupTest, ADamagedSettingsFileSetAsideIsToldInTheLogAndToTheTrader) {
  std::filesystem::create_directories(ConfigDir());
  std::ofstream(ConfigDir() / "Dravik.cfg") << std::string(8192, 'x');  // no database at all
  CDravikApp& app = NewApp();
  ASSERT_EQ(Start(app), 1);
  std::string aside;
  for (const auto& e : std::filesystem::directory_iterator(ConfigDir()))
    if (e.path().filename().string().rfind("Dravik.cfg.damaged-", 0) == 0) aside = e.path().string();
  ASSERT_FALSE(aside.empty()) << "the damaged file was not kept";

  auto tipsText = [](const char* name) {
    std::vector<std::wstring> texts;
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd())
        if (kit::SWindow* w = tips->FindChildByName(name)) texts.push_back(w->GetWindowText());
    return texts;
  };
  const auto titles = tipsText("msgTitle");
  EXPECT_EQ(std::count(titles.begin(), titles.end(), CDravikApp::FormatText(L"settings_reset")), 1)
      << "the trader is not told once";
  const auto bodies = tipsText("msgContent");
  const std::wstring name = kit::Utf8ToW(std::filesystem::path(aside).filename().string());
  EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [&](const std::wstring& b) { return b.find(name) != std::wstring::npos; }))
      << "the notice does not name the file kept";

  const std::string log = ReadFileToString(kit::SLogger::Get().CurrentFile());
  const size_t told = log.find("was damaged; kept as ");
  EXPECT_TRUE(told != std::string::npos && log.find(std::filesystem::path(aside).filename().string(), told) != std::string::npos)
      << "the log does not tell it:\n" << log;
  auto notice = [] {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd() && win::IsWindowVisible(tips->GetHwnd()))
        if (kit::SWindow* title = tips->FindChildByName("msgTitle");
            title && title->GetWindowText() == CDravikApp::FormatText(L"settings_reset"))
          return tips;
    return static_cast<XTipsWnd*>(nullptr);
  };
  bool signInOpened = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    signInOpened = true;
    driver_->Advance(std::chrono::seconds(30));  // read at leisure
    driver_->PumpUntilIdle();                    // the timers due by now have run
    if (XTipsWnd* tips = notice()) {
      win::RECT a, b, both;
      win::GetWindowRect(tips->GetHwnd(), &a);
      win::GetWindowRect(dlg.GetHwnd(), &b);
      EXPECT_FALSE(win::IntersectRect(&both, &a, &b)) << "the notice covers the sign-in dialog";
      kit::SWindow* close = tips->FindChildByName("btn_close");
      if (close && close->IsVisible(true)) {
        driver_->Click(close);
        EXPECT_TRUE(PumpUntil([&] { return notice() == nullptr; })) << "closing did not close the notice";
      } else {
        ADD_FAILURE() << "the notice has no way to close it";
      }
    } else {
      ADD_FAILURE() << "the notice went before the trader closed it";
    }
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
  EXPECT_TRUE(signInOpened);
}

// A home folder the trader may not write (another user's, as root's 0755 folders are to everyone
// else) or one that is not there, with no base directories named: the program signs in and
// trades, but keeps no settings, drawings, pictures or log. The trader is told once, at the start
// and in the trader's language, that what they set and draw cannot be kept (the drawings alone
// when the settings have a folder of their own); the log, which has no folder either, reaches
// the standard error and names every folder tried.
TEST_F(StartupTest, AHomeThatKeepsNothingIsToldOnceInTheTradersLanguageAndLogged) {
  namespace fs = std::filesystem;
  const fs::path closed = folder_ / "closed";
  ::mkdir(closed.c_str(), 0755);
  if (::geteuid() == 0) ASSERT_EQ(::chown(closed.c_str(), 65534, 65534), 0);
  else ::chmod(closed.c_str(), 0555);
  const fs::path ownConfig = folder_ / "own-config";  // named by XDG_CONFIG_HOME, the user's to write
  const struct {
    const char* name;
    fs::path home;
    fs::path configHome;  // empty: not named
    const char* locale;
    std::wstring title;
    bool settingsLost;  // else the drawings alone
  } cases[] = {
      {"a folder of another user", closed, {}, "en_US.UTF-8", L"Settings cannot be saved", true},
      {"a path that does not exist", closed / "ann", {}, "de_DE.UTF-8", L"Einstellungen können nicht gespeichert werden", true},
      {"a folder of another user, in Spanish", closed, {}, "es_ES.UTF-8", L"No se puede guardar la configuración", true},
      {"the settings kept elsewhere", closed, ownConfig, "en_US.UTF-8", L"Drawings cannot be saved", false},
  };
  // The environment as it was, back at the end of the case whatever happens.
  struct Environment {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    explicit Environment(std::initializer_list<const char*> names) {
      for (const char* n : names) saved.emplace_back(n, std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
    }
    ~Environment() {
      for (const auto& [name, value] : saved) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
      }
    }
  } environment{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "LC_ALL", "LC_MESSAGES", "LANG"};
  win::SetUserFoldersForTesting("");  // the folders as the environment names them
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : environment.saved) ::unsetenv(name.c_str());
    ::setenv("HOME", c.home.c_str(), 1);
    ::setenv("LC_ALL", c.locale, 1);
    if (!c.configHome.empty()) ::setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
    const std::string home = c.home.string();
    std::vector<std::string> tried = {home + "/.local/share/dravik", home + "/.cache/dravik", home + "/.local/state/dravik"};
    if (c.settingsLost) tried.insert(tried.begin(), home + "/.config/dravik");
    std::vector<std::wstring> titles, bodies;
    // The notice again after a switch to French while it stands: its title, its body, whether its
    // window is as tall as its texts now take, and where its lower right corner stands.
    struct Seen {
      std::wstring title, body;
      bool fits = false;
      win::POINT corner{};
      std::wstring wantTitle, wantBody;  // the texts in French
    };
    std::vector<Seen> switched;
    win::POINT corner{};  // before the switch
    bool started = false, signInOpened = false, quit = false;
    ::testing::internal::CaptureStderr();
    {
      dravik_test::WithoutRootPowers user;
      CDravikApp& app = NewApp();
      started = user.Ok() && Start(app) == 1;
      if (started) {
        const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
        WhenSignInOpens([&](XLoginDlg& dlg) {
          signInOpened = true;
          for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
            if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd() && win::IsWindowVisible(tips->GetHwnd())) {
              titles.push_back(tips->FindChildByName("msgTitle")->GetWindowText());
              bodies.push_back(tips->FindChildByName("msgContent")->GetWindowText());
              win::RECT rc{};
              win::GetWindowRect(tips->GetHwnd(), &rc);
              corner = {rc.right, rc.bottom};
            }
          app.SetLanguage("fr-FR");
          driver_->PumpUntilIdle();
          for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
            if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd() && win::IsWindowVisible(tips->GetHwnd())) {
              win::RECT rc{};
              win::GetWindowRect(tips->GetHwnd(), &rc);
              switched.push_back({tips->FindChildByName("msgTitle")->GetWindowText(),
                                  tips->FindChildByName("msgContent")->GetWindowText(),
                                  rc.bottom - rc.top == tips->GetRoot()->GetDesiredSize(rc.right - rc.left, -1).cy,
                                  {rc.right, rc.bottom},
                                  CDravikApp::FormatText(c.settingsLost ? L"settings_unkept" : L"drawings_unkept"),
                                  CDravikApp::FormatText(c.settingsLost ? L"settings_unkept_text" : L"drawings_unkept_text",
                                                         kit::Utf8ToW(tried[0]))});
            }
          driver_->Click(dlg.FindChildByName("bt_close"));
        });
        driver_->PumpUntilIdle();
        quit = PumpUntil([&] { return !win::IsWindow(hwnd); });
      }
      app.ExitInstance();
      apps_.clear();  // the next start is the process's program again
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << "the program does not start:\n" << err;
    EXPECT_TRUE(signInOpened);
    EXPECT_TRUE(quit) << "closing the sign-in dialog quits";
    EXPECT_EQ(titles.size(), 1u) << "the trader is told more than once";
    EXPECT_EQ(std::count(titles.begin(), titles.end(), c.title), 1) << "the trader is not told once, in the trader's language";
    EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(),
                            [&](const std::wstring& b) { return b.find(kit::Utf8ToW(tried[0])) != std::wstring::npos; }))
        << "the notice does not name the folder";
    // Every text on screen follows a language switch: the body too, not only the title.
    ASSERT_EQ(switched.size(), 1u) << "the notice went at the language switch";
    EXPECT_EQ(switched[0].title, switched[0].wantTitle);
    EXPECT_EQ(switched[0].body, switched[0].wantBody) << "the notice kept its text in the language before";
    EXPECT_NE(switched[0].body, bodies.empty() ? std::wstring() : bodies[0]);
    EXPECT_TRUE(switched[0].fits) << "the notice is not as tall as its new texts";
    EXPECT_TRUE(switched[0].corner.x == corner.x && switched[0].corner.y == corner.y) << "the notice left its corner";
    const size_t told = err.find("user folders: cannot write in ");
    ASSERT_NE(told, std::string::npos) << "the log does not reach the standard error:\n" << err;
    for (const std::string& folder : tried)
      EXPECT_NE(err.find(folder + " (", told), std::string::npos) << "the log does not name " << folder << ":\n" << err;
    EXPECT_FALSE(fs::exists(c.home / ".config")) << "something was kept after all";
  }
  ::chmod(closed.c_str(), 0755);
}

// A home the trader may not write (a read-only home, one an administrator made): the saved light
// theme comes up (it came up dark, the file unread), what the trader picks holds for the run, and
// the quick-entry pictures and banners show though the cache cannot keep them (they stayed blank).
TEST_F(StartupTest, AHomeClosedToTheTraderIsReadAndWhatTheTraderPicksAndFetchesShows) {
  StartInAClosedHome(true, "theme=0");
}

// The same home without a settings file: the theme menu did nothing, as no write held.
TEST_F(StartupTest, AHomeClosedToTheTraderWithoutSettingsHoldsWhatTheTraderPicks) {
  StartInAClosedHome(false, "theme=1");
}

TEST_F(StartupTest, AMissingThemeEndsTheStartBeforeAnyRequest) {
  std::filesystem::remove(folder_ / "theme");
  CDravikApp& app = NewApp();
  EXPECT_EQ(app.InitInstance({(folder_ / "dravik").string()}), 0);
  EXPECT_EQ(app.GetMainWnd(), nullptr);
}

// Writes killed half-way (300 kills left 76 settings and 103 registry temporaries behind) are
// cleared at the next start, before anything else is written.
TEST_F(StartupTest, TheTemporariesOfWritesKilledHalfWayAreGoneAfterTheNextStart) {
  long pidMax = 4194304;
  std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
  const std::string dead = std::to_string(pidMax + 1);
  const std::filesystem::path left[] = {ConfigDir() / ("Dravik.cfg.tmp" + dead + "_4"),
                                        CacheDir() / ("code.json.tmp" + dead + "_0"),
                                        DataDir() / "UserData" / "1001" / "drawtool" / ("key_draw_index.idx.tmp" + dead),
                                        folder_ / "registry" / ("registry.ini.tmp" + dead)};
  for (const auto& path : left) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "half";
  }
  std::filesystem::remove(folder_ / "theme");  // the start ends early: the sweep comes first
  CDravikApp& app = NewApp();
  EXPECT_EQ(app.InitInstance({(folder_ / "dravik").string()}), 0);
  for (const auto& path : left) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

// The user's folder is named by the account number of the sign-in reply: server text.
TEST_F(StartupTest, AnAccountNumberThatClimbsOutStillGetsAFolderInsideUserData) {
  std::filesystem::remove(folder_ / "theme");
  CDravikApp& app = NewApp();
  ASSERT_EQ(app.InitInstance({(folder_ / "dravik").string()}), 0);
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const AccountInfoModel before = store.GetAccount();
  for (const char* number : {"../../escaped", "/tmp/escaped", "100042"}) {
    AccountInfoModel account;
    account.accountNum = number;
    store.SaveAccount(account, false);
    const std::filesystem::path dir =
        std::filesystem::weakly_canonical(std::filesystem::path(app.GetUserDataDirA()).parent_path());
    const std::filesystem::path userData = std::filesystem::weakly_canonical(DataDir() / "UserData");
    EXPECT_EQ(dir.parent_path(), userData) << number << " -> " << dir;
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << number;
  }
  EXPECT_EQ(std::filesystem::path(app.GetUserDataDirA()).parent_path().filename(), "100042");
  EXPECT_FALSE(std::filesystem::exists(DataDir().parent_path() / "escaped"));
  EXPECT_FALSE(std::filesystem::exists(DataDir() / "escaped"));
  store.SaveAccount(before, false);
}

}  // namespace
}  // namespace apptest
