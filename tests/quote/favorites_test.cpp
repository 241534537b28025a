// The favourites list against the broker stand-in: one kind of code throughout, the server's
// order kept across a restart, and a change of user never carrying the previous user's list.
#include <gtest/gtest.h>

#include "base/AppMessages.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/GoodsModels.h"
#include "quote/IGoods.h"
#include "tests/net/api_fixture.h"

namespace {

class Favorites : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SignIn();
    // The catalogue as start-up fills it from the stand-in's product list.
    bool done = false;
    // A failed ASSERT inside the lambda returns from the lambda only. It leaves done false, so the
    // wait below cannot be met and the failure also shows in SetUp itself.
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      FillCatalog(groups, catalog_);
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    // The manager is given plain pointers to the catalogue, the client and the store, so it is
    // built once they exist and released before they go.
    favorites_ = std::make_unique<CGoodsZXGManager>(&catalog_, client_.get(), store_.get());
    // The callback captures this, so it has to be taken out again in TearDown before the fixture
    // is destroyed.
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM, win::LPARAM) {
      if (msg == WM_FAVORITES_CHANGED) ++synced_;
    });
  }

  // Undoes SetUp in reverse: the broadcaster goes first so no late message reaches synced_, then
  // the manager, and only then the client and store of the base fixture that it points to.
  void TearDown() override {
    AppServices::SetBroadcaster(nullptr);
    favorites_.reset();
    ApiTest::TearDown();
  }

  // Loads the server's list the way the symbol pane does.
  void Load(CGoodsZXGManager& favorites) {
    // A failed reply leaves the list untouched but still sets done, so the wait ends either way.
    // The test of another user's failed reply depends on this.
    bool done = false;
    client_->GetFavoriteList(flag_, [&](const XResponse& r) {
      if (r.IsSuccess()) favorites.LoadFromJson(r.GetText());
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }

  // A sync has completed once its success is announced (3030).
  void WaitForUpdates(int count) { ASSERT_TRUE(PumpUntil([&] { return synced_ >= count; })); }

  // Goes through the instruments, so it gives display names, while GetCodes gives the listed
  // codes. The two differ for an instrument such as USOIL, listed as XTIUSD.
  std::vector<std::string> Symbols(const CGoodsZXGManager& favorites) {
    std::vector<IGoods*> goods;
    favorites.GetFavoriteGoods(goods);
    std::vector<std::string> names;
    for (IGoods* g : goods) names.push_back(g->GetName());
    return names;
  }

  CGoodsManagerNew catalog_;
  std::unique_ptr<CGoodsZXGManager> favorites_;
  // Never reset within a test, so the counts passed to WaitForUpdates are running totals: 1, 2, 3
  // for three successive syncs.
  int synced_ = 0;
};

TEST_F(Favorites, AddMoveRemoveReachTheServerAndComeBackAfterARestart) {
  Load(*favorites_);
  EXPECT_EQ(Symbols(*favorites_), (std::vector<std::string>{"EURUSD", "XAUUSD", "BTCUSD"}));
  EXPECT_TRUE(catalog_.FindGoodsA("XAUUSD")->IsFavorite());

  // A new code goes to the front, so the three loaded codes move back one place and the text sent
  // starts with GBPUSD.
  favorites_->AddFavorite("GBPUSD");
  WaitForUpdates(1);
  EXPECT_EQ(relay_->Last("/api/quotation/favorite/update")["products"], "GBPUSD,EURUSD,XAUUSD,BTCUSD,");
  // EURUSD is already listed, so the second update comes from the move alone. The order is then
  // BTCUSD, GBPUSD, EURUSD, XAUUSD, and removing XAUUSD leaves the three codes checked at the end.
  favorites_->AddFavorite("EURUSD");
  favorites_->MoveToFront("BTCUSD");
  WaitForUpdates(2);
  EXPECT_EQ(relay_->Count("/api/quotation/favorite/update"), 2) << "adding a listed code sends nothing";
  favorites_->RemoveFavorite("XAUUSD");
  WaitForUpdates(3);
  EXPECT_FALSE(catalog_.FindGoodsA("XAUUSD")->IsFavorite());

  // A second catalogue and a second manager play the restarted program. They share no list or
  // stars with the first pair, so the edited order has to come from the server's reply.
  CGoodsManagerNew freshCatalog;
  std::vector<ExchangeModel> groups;
  bool done = false;
  client_->GetSymbolList(flag_, [&](const XResponse& r) {
    ReadExchangeModels(r.GetText(), &groups);
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  FillCatalog(groups, freshCatalog);
  CGoodsZXGManager restarted(&freshCatalog, client_.get(), store_.get());
  Load(restarted);
  EXPECT_EQ(Symbols(restarted), (std::vector<std::string>{"BTCUSD", "GBPUSD", "EURUSD"}));
}

TEST_F(Favorites, AnInstrumentShownUnderAnotherNameIsRemovedAndMovedByEitherCode) {
  // USOIL is traded as XTIUSD: the list, the star and the menu must agree on one code.
  favorites_->AddFavorite("XTIUSD");
  WaitForUpdates(1);
  // The add ran before any Load, yet the server's three codes still follow XTIUSD in the next
  // update. The edit was put on top of the server's list and did not replace it.
  Load(*favorites_);
  EXPECT_EQ(favorites_->GetCodes().front(), "XTIUSD");

  // XTIUSD is already first, so the order does not change, but the move is still sent and the wait
  // for a second update is met.
  favorites_->MoveToFront("USOIL");  // by the name shown
  WaitForUpdates(2);
  EXPECT_EQ(relay_->Last("/api/quotation/favorite/update")["products"], "XTIUSD,EURUSD,XAUUSD,BTCUSD,")
      << "moving must not list the instrument twice";

  favorites_->RemoveFavorite("XTIUSD");
  WaitForUpdates(3);
  EXPECT_EQ(relay_->Last("/api/quotation/favorite/update")["products"], "EURUSD,XAUUSD,BTCUSD,");
  EXPECT_FALSE(favorites_->IsListed("USOIL"));
  EXPECT_FALSE(catalog_.FindGoodsA("USOIL")->IsFavorite());
}

TEST_F(Favorites, AListNamingAnInstrumentTwiceLoadsItOnce) {
  relay_->SetAnswer("/api/quotation/favorite/list", [](const Json::Value&) {
    return apitest::Relay::Ok(ParseJson(R"([{"type":0,"codeList":[
        {"code":"XTIUSD","name":"USOIL"},{"code":"USOIL","name":"USOIL"},{"code":"NOPE","name":"NOPE"},
        {"code":"EURUSD","name":"EURUSD"}]}])"));
  });
  Load(*favorites_);
  EXPECT_EQ(favorites_->GetCodes(), (std::vector<std::string>{"XTIUSD", "EURUSD"}))
      << "the product the catalogue lacks is dropped, the order kept";
}

TEST_F(Favorites, ReplyThatIsNoListOrEmptyKeepsTheList) {
  Load(*favorites_);
  ASSERT_EQ(favorites_->GetCodes().size(), 3u);
  for (const char* text : {"{}", "[]", "garbage"}) {
    // Only "[]" is accepted as a list, though it too changes nothing. Wrapping text in std::string
    // compares the characters, where two const char pointers would compare addresses.
    EXPECT_EQ(favorites_->LoadFromJson(text), std::string(text) == "[]") << text;
    EXPECT_EQ(favorites_->GetCodes().size(), 3u) << text;
  }
  // The difference from "[]" is that a group is present: its empty codeList is a real answer that
  // the user has no favourites.
  EXPECT_TRUE(favorites_->LoadFromJson(R"([{"type":0,"codeList":[]}])"));
  EXPECT_TRUE(favorites_->GetCodes().empty()) << "a first group without products empties it";
  EXPECT_FALSE(catalog_.FindGoodsA("EURUSD")->IsFavorite()) << "and clears the stars";
}

TEST_F(Favorites, AnotherUsersFailedReplyNeverShowsThePreviousUsersList) {
  Load(*favorites_);
  ASSERT_EQ(favorites_->GetCodes().size(), 3u);

  AccountInfoModel other = store_->GetAccount();
  other.uuid = "u-200002";
  store_->SaveAccount(other, false);
  // A different uuid empties the list and clears the stars at once, before any request for the new
  // user is answered.
  favorites_->SetUser(other.uuid);
  EXPECT_TRUE(favorites_->GetCodes().empty());
  EXPECT_FALSE(catalog_.FindGoodsA("EURUSD")->IsFavorite());

  relay_->SetAnswer("/api/quotation/favorite/list", [](const Json::Value&) {
    Json::Value reply;
    reply["success"] = false;
    reply["errorCode"] = "50000";
    reply["errorInfo"] = "busy";
    return reply;
  });
  Load(*favorites_);
  EXPECT_TRUE(favorites_->GetCodes().empty()) << "the previous user's favourites must not come back";

  // An edit before this user's list was seen is not sent over it.
  favorites_->AddFavorite("GBPUSD");
  // Two list requests come from the Load calls above, so a third shows that the manager asks for
  // the list itself before it will send the edit.
  PumpUntil([&] { return relay_->Count("/api/quotation/favorite/list") >= 3; });
  // That nothing was sent can only be shown by giving an update time to arrive, hence the extra
  // pumping.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(relay_->Count("/api/quotation/favorite/update"), 0) << "the user's own list was never read";

  relay_->SetAnswer("/api/quotation/favorite/list", nullptr);
  Load(*favorites_);  // the server's list arrives: the edit goes on top and is sent
  WaitForUpdates(1);
  EXPECT_EQ(relay_->Last("/api/quotation/favorite/update")["products"], "GBPUSD,EURUSD,XAUUSD,BTCUSD,");
}

TEST_F(Favorites, SameUserSigningInAgainKeepsTheList) {
  Load(*favorites_);
  // The uuid is the one already in use, so SetUser must not treat this as a change of user and
  // clear the list.
  favorites_->SetUser(store_->GetAccount().uuid);
  EXPECT_EQ(favorites_->GetCodes().size(), 3u);
}

TEST_F(Favorites, SyncTextListsEveryCodeWithATrailingComma) {
  // An empty list gives an empty text, not a lone comma.
  EXPECT_EQ(favorites_->ProductsText(), "");
  Load(*favorites_);
  // The text is read straight after the removal without waiting for a sync, so the list must
  // change locally before the server answers.
  favorites_->RemoveFavorite("BTCUSD");
  EXPECT_EQ(favorites_->ProductsText(), "EURUSD,XAUUSD,");
}

TEST_F(Favorites, RemovingACodeTheCatalogueLacksSendsNothing) {
  Load(*favorites_);
  favorites_->RemoveFavorite("NOTLISTED");
  // Waiting for this one update fixes the count at 1. The removal that follows drops the code from
  // the list, and the count must still be 1 after the extra pumping.
  favorites_->AddFavorite("UNKNOWN");  // an add is kept as given
  WaitForUpdates(1);
  favorites_->RemoveFavorite("UNKNOWN");
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(relay_->Count("/api/quotation/favorite/update"), 1);
  EXPECT_FALSE(favorites_->IsListed("UNKNOWN"));
}

}  // namespace
