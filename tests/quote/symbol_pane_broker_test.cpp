// The symbol pane against the broker stand-in: the favourites it loads and edits (star and menu)
// as the server keeps them, and the quick-entry strip with its badges and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuoteWindowEnv.h"
#include "base/AppMessages.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "ctrls/SGuild.h"
#include "ctrls/SUrlImage.h"
#include "net/XImageManager.h"
#include "net/XNetClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SMenu.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/GoodsModels.h"
#include "quote/QuoteShell.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "tests/net/api_fixture.h"
#include "tests/support/ChangeFaults.h"
#include "tools/broker/BrokerState.h"

namespace {

// One request to open a link, as the main window received it. The defaulted comparison checks link
// and title together.
struct Link {
  std::string link, title;
  bool operator==(const Link&) const = default;
};

class SymbolPaneBroker : public apitest::ApiTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the client, store, broker and relay used below are
    // inherited from it.
    ApiTest::SetUp();
    quotetest::FreshKit();
    QuoteShell::Get() = QuoteShell();
    SignIn();
    bool done = false;
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      // An ASSERT inside the callback only leaves the callback. When the reply cannot be read,
      // done stays false and the ASSERT on PumpUntil below stops the set-up.
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      QuoteShell::Get().exchangeGroups = FillCatalog(groups, catalog_);
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    // The main window of these tests: drains the client and keeps the links it is asked to open.
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_HTTP_RESPONSE) client_->Process();
                                  if (msg == WM_IMAGE_LOADED) XImageManager::GetInstance().Process();
                                  if (msg == WM_OPEN_LINK) {
                                    // The message carries an AppCommandParam in w that its
                                    // receiver must free; the unique_ptr does so once link and
                                    // title are copied out.
                                    std::unique_ptr<AppCommandParam> p(reinterpret_cast<AppCommandParam*>(w));
                                    links_.push_back({p->link, p->title});
                                  }
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    favorites_ = std::make_unique<CGoodsZXGManager>(&catalog_, client_.get(), store_.get());
    // Ties the list to the account, so this must come after SignIn.
    favorites_->SetUser(store_->GetAccount().uuid);
    // The guide anchors as the shell reaches them.
    QuoteShell& shell = QuoteShell::Get();
    // The shell hands guides around as plain kit windows. Only this callback checks the type; the
    // two below use static_cast, so they may be given nothing but an SGuild.
    shell.showGuide = [](kit::SWindow* g, win::HWND target, int placement, const std::wstring& content,
                         const std::wstring& next, std::function<void()> onNext) {
      auto* guide = dynamic_cast<SGuild*>(g);
      ASSERT_NE(guide, nullptr);
      guide->SetTarget(target, placement);
      guide->ShowGuide(content, next, placement, std::move(onNext));
    };
    shell.hideGuide = [](kit::SWindow* g) { static_cast<SGuild*>(g)->HideGuide(); };
    shell.isGuideVisible = [](kit::SWindow* g) { return static_cast<SGuild*>(g)->IsGuideVisible(); };
    // The pane is reached with SendMessage inside the same call. By the time a waiting test sees
    // the count rise, the pane has handled the broadcast as well. Broadcasts can also come while
    // there is no pane, hence the test for one.
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM w, win::LPARAM l) {
      if (msg == WM_FAVORITES_CHANGED) ++favoritesChanged_;
      if (pane_ && pane_->GetHwnd()) win::SendMessage(pane_->GetHwnd(), msg, w, l);
    });
  }
  // The pane goes first, since it holds plain pointers to the manager, the client and the store.
  // The broadcaster captures this fixture and is cleared next. The manager must be gone before the
  // base class tears down the client and store it points to.
  void TearDown() override {
    if (pane_) pane_->DestroyWindow();
    pane_.reset();
    AppServices::SetBroadcaster(nullptr);
    win::DestroyWindow(main_);
    favorites_.reset();
    QuoteShell::Get() = QuoteShell();
    ApiTest::TearDown();
  }

  // Builds the pane and waits for its first favourites reply. favoritesChanged_ is never set back,
  // so a second Open in the same case finds it above zero and does not wait again.
  void Open() {
    pane_ = std::make_unique<XSymbolWnd>(SymbolPaneContext{&catalog_, favorites_.get(), client_.get(), &quotes_, store_.get()});
    ASSERT_NE(driver_.Open(*pane_), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return favoritesChanged_ > 0; })) << "the favourites reply arrived";
    pane_->UpdateLayout();
  }
  // Codes in row order, the same form the server's list is read in, so the two can be compared
  // directly.
  std::vector<std::string> FavoriteRows() {
    std::vector<std::string> out;
    for (IGoods* g : pane_->GetFavoritesAdapter().GetGoods()) out.push_back(g->GetCode());
    return out;
  }
  // The server's list as a client started afresh reads it.
  std::vector<std::string> ServerFavorites() {
    // A separate manager is filled from the server's reply alone, so nothing favorites_ already
    // holds can colour the answer. After a failed reply it stays empty and the caller's comparison
    // fails.
    CGoodsZXGManager fresh(&catalog_, client_.get(), store_.get());
    bool done = false;
    client_->GetFavoriteList(flag_, [&](const XResponse& r) {
      if (r.IsSuccess()) fresh.LoadFromJson(r.GetText());
      done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; }));
    return fresh.GetCodes();
  }
  // The caller must note favoritesChanged_ before the click or menu pick that makes the change;
  // the wait ends at the first broadcast after that.
  void WaitForSync(int before) {
    ASSERT_TRUE(PumpUntil([&] { return favoritesChanged_ > before; })) << "the change reached the server";
    pane_->UpdateLayout();
  }
  // Scrolls the instrument's row into view and gives its panel. Any list name other than lv_fav is
  // taken to mean the all-symbols list.
  kit::SItemPanel* Row(const char* list, IGoods* g) {
    auto* lv = pane_->FindChildByName2<kit::SListViewBase>(list);
    SymbolDataAdapter& adapter =
        std::string(list) == "lv_fav" ? pane_->GetFavoritesAdapter() : pane_->GetAllSymbolsAdapter();
    const int row = adapter.FindRow(g);
    pane_->UpdateLayout();  // a page just shown has not been laid out yet
    lv->EnsureVisible(row);
    // Scrolling alone builds nothing: the list has to be laid out again before the row has a panel
    // to return.
    pane_->UpdateLayout();
    return lv->GetItemPanel(row);
  }
  // Right-clicks the row and picks the menu item; answers the menu's items as shown.
  std::vector<kit::SMenuItemData> MenuPick(kit::SItemPanel* row, int id) {
    std::vector<kit::SMenuItemData> shown;
    // Runs once the right click has been handled, inside the menu's own loop.
    driver_.RunWhenIdle([&, id] {
      kit::SHostWnd* popup = kit::SMenu::GetActivePopup();
      ASSERT_NE(popup, nullptr);
      // Ids the menu does not offer are skipped, so the size of the result tells which kind of
      // menu it was: five on the favourites list, without 202 elsewhere. Texts and states are
      // copied now because the popup does not outlive the choice.
      for (int item : {200, 201, 202, 203, 205}) {
        if (kit::SWindow* w = popup->FindChildByID(item)) {
          kit::SMenuItemData d;
          d.id = item;
          d.text = w->GetWindowText();
          d.disabled = w->IsDisabled();
          shown.push_back(d);
        }
      }
      // An id of 0 means look only: the menu is ended without a choice, which also lets its loop
      // return.
      if (id) {
        driver_.Click(popup->FindChildByID(id));
      } else {
        kit::SMenu::EndMenu();
      }
    });
    driver_.RightClick(row);
    driver_.PumpUntilIdle();
    return shown;
  }
  // The strip's buttons have consecutive ids from 1000, so index 3 is child 1003. They stay in the
  // window when hidden, and so can still be looked up.
  kit::SWindow* Button(int i) { return pane_->FindChildByID(1000 + i); }

  kit::TestDriver driver_;
  CGoodsManagerNew catalog_;
  XNetClient quotes_;
  std::unique_ptr<CGoodsZXGManager> favorites_;
  std::unique_ptr<XSymbolWnd> pane_;
  win::HWND main_ = nullptr;
  // Only ever rises, so cases compare it with a value remembered beforehand.
  int favoritesChanged_ = 0;
  std::vector<Link> links_;
};

TEST_F(SymbolPaneBroker, FavouritesFollowTheServerThroughStarAndMenu) {
  Open();
  EXPECT_EQ(FavoriteRows(), (std::vector<std::string>{"EURUSD", "XAUUSD", "BTCUSD"}));

  // The star of an all-symbols row adds the instrument at the front.
  pane_->ShowAllSymbolsPage();
  IGoods* oil = catalog_.FindGoodsA("USOIL");
  ASSERT_NE(oil, nullptr);
  // Were code and name the same, the list compared below could not show that favourites are kept
  // by code.
  ASSERT_NE(oil->GetCode(), oil->GetName()) << "the stand-in trades USOIL under another code";
  int before = favoritesChanged_;
  driver_.Click(Row("lv_symbols", oil)->FindChildByName("btn_fav"));
  WaitForSync(before);
  EXPECT_TRUE(oil->IsFavorite());
  EXPECT_EQ(FavoriteRows(), (std::vector<std::string>{oil->GetCode(), "EURUSD", "XAUUSD", "BTCUSD"}));

  // The favourites menu moves BTCUSD to the top and removes the oil contract again.
  pane_->ShowFavoritesPage();
  IGoods* btc = catalog_.FindGoodsA("BTCUSD");
  // Noted afresh for each change; with the old value, the broadcast of the previous change would
  // end the wait at once.
  before = favoritesChanged_;
  // From oil, EURUSD, XAUUSD, BTCUSD, item 202 on BTCUSD gives BTCUSD, oil, EURUSD, XAUUSD. Item
  // 203 on the oil row then leaves BTCUSD, EURUSD, XAUUSD.
  std::vector<kit::SMenuItemData> shown = MenuPick(Row("lv_fav", btc), 202);
  WaitForSync(before);
  ASSERT_EQ(shown.size(), 5u) << "the favourites list offers move-to-top";
  before = favoritesChanged_;
  MenuPick(Row("lv_fav", oil), 203);
  WaitForSync(before);
  EXPECT_FALSE(oil->IsFavorite());
  EXPECT_EQ(FavoriteRows(), (std::vector<std::string>{"BTCUSD", "EURUSD", "XAUUSD"}));
  EXPECT_EQ(ServerFavorites(), (std::vector<std::string>{"BTCUSD", "EURUSD", "XAUUSD"}))
      << "a restarted client reads the same list";
}

// A star whose change loses its reply is sent once; the favourites read again decide what the
// stars show, and the trader is told what became of it.
TEST_F(SymbolPaneBroker, AStarWhoseReplyIsLostShowsWhatTheServerKept) {
  constexpr char kUpdate[] = "/api/quotation/favorite/update";
  // Collects the verdicts in the order they are given. The oil change adds one and the pound
  // change two, which is why the waits below are for sizes 1, 2 and 3.
  std::vector<ChangeFate> told;
  QuoteShell::Get().tellLostFavorites = [&](ChangeFate fate) { told.push_back(fate); };
  Open();
  pane_->ShowAllSymbolsPage();
  IGoods* oil = catalog_.FindGoodsA("USOIL");
  IGoods* pound = catalog_.FindGoodsA("GBPUSD");
  ASSERT_TRUE(oil && pound);
  // Looks straight into the broker's state. Asking through the client would send further requests
  // in the middle of the fault being played.
  auto serverHas = [&](IGoods* g) {
    bool has = false;
    broker_->WithApiState([&](broker::BrokerState& s) {
      has = std::find(s.favorites.begin(), s.favorites.end(), g->GetCode()) != s.favorites.end();
    });
    return has;
  };
  {
    // The change reaches the broker and only its reply is late. The wait for serverHas makes sure
    // it has landed before time runs out, so the list read afterwards holds the code and the
    // verdict can be given at once. The block ends the fault before the next star is clicked.
    SlowChange slow(*broker_, kUpdate);
    driver_.Click(Row("lv_symbols", oil)->FindChildByName("btn_fav"));
    ASSERT_TRUE(PumpUntil([&] { return serverHas(oil); }));
    SlowChange::PastTimeOut();
    ASSERT_TRUE(PumpUntil([&] { return told.size() == 1; }));
  }
  EXPECT_EQ(told[0], ChangeFate::kCarriedOut);
  EXPECT_TRUE(oil->IsFavorite());

  {
    // Here the call itself does not take effect. A list without the pound proves nothing while the
    // call might still arrive, so the first verdict stays open and the final one comes only after
    // PastLateArrival.
    LostCall lost(*broker_, kUpdate);
    driver_.Click(Row("lv_symbols", pound)->FindChildByName("btn_fav"));
    ASSERT_TRUE(PumpUntil([&] { return told.size() == 2; }));
  }
  EXPECT_EQ(told[1], ChangeFate::kCannotTellYet) << "told from a list read while the call could still land";
  PastLateArrival();
  ASSERT_TRUE(PumpUntil([&] { return told.size() == 3; }));
  EXPECT_EQ(told[2], ChangeFate::kNotCarriedOut);
  EXPECT_FALSE(pound->IsFavorite()) << "the star shows what the server kept";
  EXPECT_FALSE(serverHas(pound));
  // One call for the oil and one for the pound; sending either again after its lost reply would
  // make three.
  EXPECT_EQ(relay_->Count(kUpdate), 2) << "each change sent once";
  pane_->UpdateLayout();
  // The confirmed oil contract stands at the front as a normal addition would, the pound is
  // nowhere, and the server's list agrees row for row.
  EXPECT_EQ(FavoriteRows(), (std::vector<std::string>{oil->GetCode(), "EURUSD", "XAUUSD", "BTCUSD"}));
  EXPECT_EQ(ServerFavorites(), FavoriteRows());
}

TEST_F(SymbolPaneBroker, MenuItemsFollowPositionsAlertsAndTheList) {
  QuoteShell::Get().countPositions = [](const std::string& code) { return code == "EURUSD" ? 2 : 0; };
  // Answers 4 for whatever code is asked, so a count of 0 in a menu can only mean that the
  // question was not put.
  QuoteShell::Get().countAlarms = [](const std::string&) { return 4; };
  // The last field holds the alert points. EURUSD has three and GBPUSD none, which is the one
  // difference that matters to the alerts item.
  store_->SetReminderSettings({{"FX", "EURUSD", "EURUSD", "Forex", 0, 1, "10,20,50"}, {"FX", "GBPUSD", "GBPUSD", "Forex", 0, 1, ""}});
  Open();
  pane_->ShowAllSymbolsPage();
  // Gives an item with id 0 when the menu did not offer the one asked for; no probed item has that
  // id, so 0 stands for absent.
  auto item = [](const std::vector<kit::SMenuItemData>& items, int id) {
    for (const auto& d : items) {
      if (d.id == id) return d;
    }
    return kit::SMenuItemData{};
  };
  std::vector<kit::SMenuItemData> eur = MenuPick(Row("lv_symbols", catalog_.FindGoodsA("EURUSD")), 0);
  EXPECT_EQ(item(eur, 202).id, 0) << "move-to-top only on the favourites list";
  EXPECT_EQ(item(eur, 201).text, L"Positions (2)");
  EXPECT_FALSE(item(eur, 201).disabled);
  EXPECT_EQ(item(eur, 203).text, L"Remove from favourites");
  EXPECT_EQ(item(eur, 205).text, L"Price alerts (4)");
  EXPECT_FALSE(item(eur, 205).disabled);
  std::vector<kit::SMenuItemData> gbp = MenuPick(Row("lv_symbols", catalog_.FindGoodsA("GBPUSD")), 0);
  EXPECT_EQ(item(gbp, 201).text, L"Positions (0)");
  EXPECT_TRUE(item(gbp, 201).disabled);
  EXPECT_EQ(item(gbp, 203).text, L"Add to favourites");
  EXPECT_EQ(item(gbp, 205).text, L"Price alerts (0)") << "no alert points: no count asked";
  EXPECT_TRUE(item(gbp, 205).disabled);
}

TEST_F(SymbolPaneBroker, AFailedFavouritesReplyEmptiesThePageOnly) {
  Open();
  // Puts a refusal in place of the broker's list after Open has already loaded the real one.
  relay_->SetAnswer("/api/quotation/favorite/list", [](const Json::Value&) {
    Json::Value r;
    r["success"] = false;
    r["errorCode"] = "50000";
    r["errorInfo"] = "busy";
    return r;
  });
  // Open has made such a request itself, so the wait below has to be for one more than are counted
  // here.
  const int requests = relay_->Count("/api/quotation/favorite/list");
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/quotation/favorite/list") > requests; }));
  // The count rises when the call reaches the relay. The extra time lets the refusal travel back
  // and be handled before the page is looked at.
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(pane_->GetFavoritesAdapter().GetGoods().empty());
  EXPECT_EQ(favorites_->GetCodes(), (std::vector<std::string>{"EURUSD", "XAUUSD", "BTCUSD"}))
      << "the signed-in user's own list stays";
}

TEST_F(SymbolPaneBroker, QuickEntryButtonsAppearAfterSignInAndOpenTheirLinks) {
  Open();
  ASSERT_NE(Button(0), nullptr);
  // Collapses the strip first; otherwise its being visible after sign-in would prove nothing.
  driver_.Click(pane_->FindChildByName("ck_quick"));
  ASSERT_FALSE(pane_->FindChildByName("quick_entry_layout")->IsVisible()) << "collapsed";
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  EXPECT_TRUE(pane_->FindChildByName("quick_entry_layout")->IsVisible()) << "sign-in expands the strip";
  EXPECT_TRUE(pane_->FindChildByName("ck_quick")->IsChecked());
  // The strip opens within the message itself, but its buttons depend on a reply and have to be
  // waited for.
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 4; }));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Button(i)->IsVisible()) << i;
  EXPECT_EQ(Button(1)->FindChildByName("lb_title")->GetWindowText(), L"Task centre");

  // A task amount above zero makes the task badge appear, so that the click below has a badge to
  // remove.
  store_->SetSignInInfo(ParseJson(R"({"todaySign":0,"signRewradType":0,"signAmount":"5","taskAmount":"2.5"})"));
  win::SendMessage(pane_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  kit::SWindow* taskBadge = Button(1)->FindChildByName("img_new");
  ASSERT_TRUE(taskBadge->IsVisible());
  driver_.Click(Button(1));
  driver_.Click(Button(2));
  // The clicks reach main_ as messages, so links_ fills only once they have been pumped.
  PumpFor(std::chrono::milliseconds(50));
  ASSERT_EQ(links_.size(), 2u);
  EXPECT_EQ(links_[0], (Link{"mission", "Task centre"})) << "in-app links lose their scheme";
  // rfind with position 0 can match only at the start, so this tests that the link begins with the
  // scheme.
  EXPECT_EQ(links_[1].link.rfind("http://", 0), 0u) << "web links are passed whole";
  EXPECT_EQ(store_->GetUserValue("taskBtnClick"), "1");
  EXPECT_FALSE(taskBadge->IsVisible());

  // Two buttons in the next reply: the last two hide; a failed reply changes nothing.
  relay_->SetAnswer("/api/startup/select/buttons", [](const Json::Value&) {
    return apitest::Relay::Ok(ParseJson(R"([{"title":"A","icon":"","link":"zerkit://sign"},{"title":"B","icon":"","link":"zerkit://x"}])"));
  });
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 2; }));
  EXPECT_TRUE(Button(1)->IsVisible());
  // The surplus buttons are hidden, not removed: they are still found by id and can serve a longer
  // reply later.
  EXPECT_FALSE(Button(2)->IsVisible());
  EXPECT_FALSE(Button(3)->IsVisible());
}

TEST_F(SymbolPaneBroker, TheQuickEntryPicturesComeFromTheStandIn) {
  // The pictures go under the case's own folder, so the files and the index examined below are
  // only those this case fetched.
  const std::filesystem::path images = folder_ / "images";
  std::filesystem::create_directories(images);
  XImageManager::GetInstance().Init(images.string(), 5000, 2);
  // The manager outlives the case: later cases' pictures must not go to this case's folder.
  struct Uninit {
    ~Uninit() { XImageManager::GetInstance().Uninit(); }
  } uninit;
  Open();
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 4; }));
  // Null when the child is missing or is no SHttpImage; allShown takes that as not shown yet
  // instead of following the pointer.
  auto icon = [&](int i) { return dynamic_cast<SHttpImage*>(Button(i)->FindChildByName("lb_icon")); };
  // A file that does not decode gives an empty picture: only one with a size shows.
  auto allShown = [&] {
    for (int i = 0; i < 4; ++i)
      if (!icon(i) || !icon(i)->GetPicture() || icon(i)->GetPicture()->Size().cx <= 0) return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil(allShown)) << "a quick-entry button shows no picture";
  EXPECT_TRUE(kit::TestDriver::SavePng(*pane_, std::string(DRAVIK_BINARY_DIR) + "/symbol_pane_quick_entry.png"));

  // The next start finds three of the pictures spoiled on disk: cut short, written over by a
  // portal's page, removed. Each is fetched again and shown.
  pane_->DestroyWindow();
  pane_.reset();
  XImageManager::GetInstance().Uninit();  // the index is on disk
  const Json::Value index = ParseJson(ReadFileToString((images / "cfg.json").string()));
  // Entries 0 to 2 are spoiled below and must exist; the fourth picture is left as it was.
  ASSERT_EQ(index.size(), 4u) << "the index does not hold the four pictures";
  const std::string first = (images / JsonGetString(index[0], "local")).string();
  // The file keeps its first 60 bytes, so it still begins like a picture but cannot be decoded.
  // The old content is read completely before the same path is written.
  SaveStringToFile(first, ReadFileToString(first).substr(0, 60));
  // This file is present and not empty, so looking only for a missing or empty file would not find
  // it out.
  SaveStringToFile((images / JsonGetString(index[1], "local")).string(), "<html><body>Hotel Wi-Fi</body></html>");
  std::filesystem::remove(images / JsonGetString(index[2], "local"));
  // Init comes after the spoiling, so the manager starts with an index that names files no longer
  // as it left them.
  XImageManager::GetInstance().Init(images.string(), 5000, 2);
  Open();
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 4; }));
  EXPECT_TRUE(PumpUntil(allShown)) << "a picture spoiled on disk stays blank";
}

TEST_F(SymbolPaneBroker, TheCheckInGuideIsOfferedUntilTheUserHasUsedIt) {
  Open();
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 4; }));
  // Each button carries a guide of its own under the same child name, so it is looked up from the
  // button and not from the pane.
  auto* signGuide = dynamic_cast<SGuild*>(Button(0)->FindChildByName("wnd_guild"));
  auto* taskGuide = dynamic_cast<SGuild*>(Button(1)->FindChildByName("wnd_guild"));
  ASSERT_TRUE(signGuide && taskGuide);
  // Today is not checked in and the task amount is zero: there is a reason for the check-in guide
  // but none for the task guide.
  store_->SetSignInInfo(ParseJson(R"({"todaySign":0,"signRewradType":0,"signAmount":"5","taskAmount":"0"})"));
  win::SendMessage(pane_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  EXPECT_TRUE(signGuide->IsGuideVisible());
  EXPECT_FALSE(taskGuide->IsGuideVisible()) << "no task reward, no task guide";

  driver_.Click(Button(0));
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(signGuide->IsGuideVisible());
  EXPECT_EQ(store_->GetUserValue("signBtnClick"), "1");
  // The sign-in info is the same as when the guide first appeared; only the stored "signBtnClick"
  // mark can keep it away now.
  win::SendMessage(pane_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  EXPECT_FALSE(signGuide->IsGuideVisible()) << "a user who used the button never sees the guide again";
}

TEST_F(SymbolPaneBroker, CheckInAndTaskBadges) {
  Open();
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 4; }));
  // With signRewradType 1 the amount 5 gives way to "$?". With todaySign 1 the check-in badge is
  // gone although signAmount is still 5. The task badge depends on taskAmount alone: "3" shows
  // "$3" and "0" shows nothing.
  const struct {
    const char* state;
    bool signShown;
    std::wstring signText;
    bool taskShown;
    std::wstring taskText;
    const char* what;
  } cases[] = {
      {R"({"todaySign":0,"signRewradType":0,"signAmount":"5","taskAmount":"3"})", true, L"$5", true, L"$3", "amounts"},
      {R"({"todaySign":0,"signRewradType":1,"signAmount":"5","taskAmount":"3"})", true, L"$?", true, L"$3", "a hidden reward"},
      {R"({"todaySign":1,"signRewradType":0,"signAmount":"5","taskAmount":"0"})", false, L"", false, L"", "checked in, no task reward"},
  };
  for (const auto& c : cases) {
    store_->SetSignInInfo(ParseJson(c.state));
    // The info has to be in the store before this message, which makes the pane draw its badges
    // from it.
    win::SendMessage(pane_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
    kit::SWindow* sign = Button(0)->FindChildByName("img_new");
    kit::SWindow* task = Button(1)->FindChildByName("img_new");
    EXPECT_EQ(sign->IsVisible(), c.signShown) << c.what;
    // The text of a hidden badge is left unchecked, since nobody sees it.
    if (c.signShown) {
      EXPECT_EQ(sign->GetWindowText(), c.signText) << c.what;
    }
    EXPECT_EQ(task->IsVisible(), c.taskShown) << c.what;
    if (c.taskShown) {
      EXPECT_EQ(task->GetWindowText(), c.taskText) << c.what;
    }
  }
  win::SendMessage(pane_->GetHwnd(), WM_LOGGED_OUT, 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Button(i)->IsVisible()) << "signed out: " << i;
}

// The check-in badge says what today's check-in pays, as the broker's badge reply tells it (a
// text or a number): a red badge with nothing in it tells the trader nothing.
TEST_F(SymbolPaneBroker, TheCheckInBadgeShowsWhatTodaysCheckInPays) {
  Open();
  win::SendMessage(pane_->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return pane_->GetQuickEntryButtons().size() == 4; }));
  kit::SWindow* sign = Button(0)->FindChildByName("img_new");
  Json::Value badges;
  client_->PostAsync("/api/user/task/unReceive/credit", Json::Value(), flag_,
                     [&](const XResponse& r) { badges = r.GetData(); }, false);
  ASSERT_TRUE(PumpUntil([&] { return badges.isObject(); }));
  store_->SetSignInInfo(badges);
  win::SendMessage(pane_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  ASSERT_TRUE(sign->IsVisible()) << "today is not checked in at the stand-in";
  EXPECT_EQ(sign->GetWindowText(), L"$0.5") << "today's credit at the stand-in";

  // The amount is a JSON number here, not a string, and must appear as "$2" without added
  // decimals.
  store_->SetSignInInfo(ParseJson(R"({"todaySign":0,"signRewradType":0,"signAmount":2,"taskAmount":"0"})"));
  win::SendMessage(pane_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  EXPECT_EQ(sign->GetWindowText(), L"$2") << "an amount sent as a number";
}

}  // namespace
