// The copy-trading page against the stand-in: its filter controls and the trader search narrow the
// copy-order list, the new-orders tip puts the newest first, and the banner page hands only the
// program's own links to the main window.
#include <set>
#include <string>

#include "copytrade/CopyTradeShell.h"
#include "ctrls/ThemeSwitch.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/STileView.h"
#include "platform/web/HeadlessWebView.h"
#include "tests/copytrade/CopyTradeEnv.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace {

using namespace std::chrono_literals;
using copytest::kIds;
using copytest::kList;
using copytest::kTraders;

class FollowPanelTest : public copytest::CopyTradeEnv {
 protected:
  void SetUp() override {
    CopyTradeEnv::SetUp();
    CopyTradeShell::Get().webRoot = broker_->BaseUrl();
    panel_ = std::make_unique<XDocumentaryWnd>();
    ASSERT_NE(panel_->Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1200, 640), nullptr);
    registered_.insert(panel_->GetHwnd());
    win::SendMessage(panel_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(panel_->GetHwnd(), win::SW_SHOW);
    Settle();
  }
  void TearDown() override {
    if (panel_ && panel_->GetHwnd()) panel_->DestroyWindow();
    panel_.reset();
    CopyTradeShell::Get() = {};
    Store().SetCopyType(false);
    CopyTradeEnv::TearDown();
  }
  kit::SWindow* Find(const char* name) { return panel_->FindChildByName(name); }
  // The filter the list was last given, once its pages came in. (Requests of filters given in
  // quick succession may reach the broker in any order; the list keeps only the last one's.)
  Json::Value Sent() {
    Settle();
    return panel_->Filter();
  }
  void Choose(const char* combo, int index) {
    ASSERT_TRUE(driver_->Select(Find(combo), index)) << combo;
    driver_->PumpUntilIdle();
  }

  std::unique_ptr<XDocumentaryWnd> panel_;
};

TEST_F(FollowPanelTest, TheFiltersAndTheTraderSearchNarrowTheList) {
  ASSERT_NE(panel_->CopyList(), nullptr);
  ASSERT_NE(panel_->Search(), nullptr);
  Json::Value sent = Sent();
  EXPECT_EQ(sent["status"], "0");
  EXPECT_EQ(sent["filterType"], "0");
  EXPECT_EQ(sent["sortType"], "0");
  EXPECT_FALSE(sent.isMember("contract"));
  EXPECT_FALSE(sent.isMember("cowUserId"));
  EXPECT_EQ(panel_->CopyList()->Records().Count(), 36);
  EXPECT_FALSE(Find("ck_fl_sort_order")->IsVisible(true)) << "the newest come first; no order to choose";

  auto* codes = panel_->FindChildByName2<kit::SComboBox>("cb_fl_code");
  EXPECT_EQ(codes->GetLBText(0), L"All symbols");
  int gold = -1;
  for (int i = 0; i < codes->GetCount(); ++i)
    if (codes->GetLBText(i) == L"XAUUSD") gold = i;
  ASSERT_GT(gold, 0);
  Choose("cb_fl_code", gold);
  Choose("cb_fl_status", 1);
  Choose("cb_fl_rate", 2);
  EXPECT_TRUE(Find("ck_fl_sort_order")->IsVisible(true));
  driver_->Click(Find("ck_fl_sort_order"));
  driver_->PumpUntilIdle();
  sent = Sent();
  EXPECT_EQ(sent["contract"], "XAUUSD");
  EXPECT_EQ(sent["status"], "1");
  EXPECT_EQ(sent["filterType"], "2");
  EXPECT_EQ(sent["sortType"], "1") << "untick: lowest first";
  JsonRecord r;
  for (int i = 0; panel_->CopyList()->Records().GetAt(static_cast<size_t>(i), r); ++i)
    EXPECT_EQ(r.GetString("productName"), u"XAUUSD");

  // A trader found by part of the nickname narrows the list to that trader's orders.
  Choose("cb_fl_code", 0);
  Choose("cb_fl_status", 0);
  XSearchInput* search = panel_->Search();
  auto* edit = search->FindChildByName2<kit::SEdit>("et_search_code");
  driver_->Type(edit, L"KEN");
  Settle();
  XSearchWizardDlg& pop = search->Popup();
  ASSERT_TRUE(win::IsWindowVisible(pop.GetHwnd()));
  ASSERT_EQ(pop.Results().size(), 1u);
  EXPECT_EQ(pop.Results()[0].nick, L"Kenji Hara");
  // A search per key typed, all under way at once: the broker may take them in any order.
  std::set<std::string> keys;
  for (const Json::Value& request : relay_->Requests(kTraders)) keys.insert(request["key"].asString());
  EXPECT_EQ(keys, (std::set<std::string>{"K", "KE", "KEN"})) << "a search of other text than the box's";
  driver_->Key(pop, win::VK_RETURN);
  sent = Sent();
  EXPECT_EQ(sent["cowUserId"].asInt64(), 5102);
  EXPECT_FALSE(sent.isMember("contract")) << "the first entry is every instrument";
  EXPECT_EQ(edit->GetWindowText(true), L"Kenji Hara");
  EXPECT_FALSE(win::IsWindowVisible(pop.GetHwnd()));
  ASSERT_GT(panel_->CopyList()->Records().Count(), 0);
  for (int i = 0; panel_->CopyList()->Records().GetAt(static_cast<size_t>(i), r); ++i)
    EXPECT_EQ(r.GetString("nickName"), u"Kenji Hara");

  driver_->Click(search->FindChildByName("bt_clear"));
  sent = Sent();
  EXPECT_FALSE(sent.isMember("cowUserId")) << "cleared, the trader still filters";
  EXPECT_EQ(panel_->CopyList()->Records().Count(), 36);
}

TEST_F(FollowPanelTest, TheNewOrdersTipPutsTheNewestFirst) {
  win::SendMessage(panel_->GetHwnd(), WM_FOLLOW_NOTIFY, 0, 0);
  EXPECT_TRUE(Find("wnd_copy_tips")->IsVisible(true));
  const int lists = relay_->Count(kList);
  driver_->Click(Find("btn_fresh"));
  Settle();
  EXPECT_FALSE(Find("wnd_copy_tips")->IsVisible(true));
  EXPECT_EQ(relay_->Count(kList), lists + 1);
  EXPECT_EQ(relay_->Last(kList)["pageSize"], "12");
  // Sign-in or a new copy state hides the tip and starts the list again.
  win::SendMessage(panel_->GetHwnd(), WM_FOLLOW_NOTIFY, 0, 0);
  AppServices::BroadcastMessage(3128, 0, 0);
  EXPECT_FALSE(Find("wnd_copy_tips")->IsVisible(true));
  EXPECT_EQ(relay_->Last(kList)["page"], "1");
}

// The trader publishes an order on the trading page and comes back: it is the first card, from
// one read of the list; while the page was hidden its cards asked for nothing.
TEST_F(FollowPanelTest, ThePageShownAgainHasTheOrderPublishedMeanwhileFirst) {
  XCopyTradeWnd* list = panel_->CopyList();
  ASSERT_NE(list, nullptr);
  win::ShowWindow(panel_->GetHwnd(), win::SW_HIDE);
  Settle();
  const int refreshes = relay_->Count(kIds);
  driver_->Advance(30s);
  Settle();
  EXPECT_EQ(relay_->Count(kIds), refreshes) << "the hidden page kept asking for its cards";

  const int64_t own = PublishOrder("EURUSD");
  ASSERT_NE(own, 0);
  const int lists = relay_->Count(kList);
  win::ShowWindow(panel_->GetHwnd(), win::SW_SHOW);
  Settle();
  EXPECT_EQ(relay_->Count(kList), lists + 1);
  EXPECT_EQ(relay_->Last(kList)["page"], "1");
  ASSERT_EQ(list->Records().Count(), 36);
  JsonRecord first;
  ASSERT_TRUE(list->Records().GetAt(0, first));
  EXPECT_EQ(first.GetInt64("orderId"), own) << "the order published meanwhile is not first";
  auto* tiles = list->FindChildByName2<kit::STileView>("tvCopyList");
  kit::SItemPanel* card = tiles->GetItemPanel(0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->FindChildByName("btn_copy")->GetWindowText(), L"Your order");

  // The cards now in view are the ones kept fresh, the new first among them.
  const int before = relay_->Count(kIds);
  driver_->Advance(3000ms);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kIds) > before; }));
  EXPECT_TRUE(relay_->Last(kIds)["ids"].asString().starts_with(std::to_string(own) + ","))
      << relay_->Last(kIds)["ids"].asString();
}

TEST_F(FollowPanelTest, TheBannerHandsOnlyTheProgramsOwnLinksToTheMainWindow) {
  auto* web = panel_->FindChildByName2<kit::SMBWebView>("__web");
  ASSERT_NE(web, nullptr);
  EXPECT_NE(kit::WToUtf8(web->GetUrl()).find("/tovrapcstatic/rechargebanner/learn.html"), std::string::npos);
  Store().SetCopyType(true);
  AppServices::BroadcastMessage(3128, 0, 0);
  EXPECT_NE(kit::WToUtf8(web->GetUrl()).find("/tovrapcstatic/rechargebanner/master_trader.html"), std::string::npos)
      << "a master trader sees the master's banner";

  struct Case {
    const char* url;
    bool inApp;
    const char* command;
  };
  const Case cases[] = {
      {"zerkit://copyOrder", true, "copyOrder"},
      {"Zerkit://mission?taskType=2", true, "mission?taskType=2"},
      {"https://www.dravik.example/promo.html", false, ""},
      {"HTTPS://www.dravik.example/promo.html", false, ""},
      {"data:text/html,<b>hi</b>", false, ""},
      {"blob:https://www.dravik.example/5e1d", false, ""},
      {"about:blank", false, ""},
  };
  for (const Case& c : cases) {
    links_.clear();
    EXPECT_EQ(panel_->OnBannerRequest(c.url), c.inApp) << c.url;
    driver_->PumpUntilIdle();
    if (c.inApp) {
      ASSERT_EQ(links_.size(), 1u) << c.url;
      EXPECT_EQ(links_[0], c.command);
    } else {
      EXPECT_TRUE(links_.empty()) << c.url << " went to the main window";
    }
  }
}

// The banner is the server's page drawn in the theme its address names: a switch of theme asks
// for it again in the new one, as the rest of the page is drawn anew, and back.
TEST_F(FollowPanelTest, TheBannerFollowsASwitchOfTheme) {
  // As the application keeps it: the new parameter is there before the windows are told.
  std::string param = "theme=1";
  WebShell::Get().themeParam = [&param] { return param; };
  struct Restore {
    ~Restore() {
      SwitchTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme", "black");
      ResetThemeName();
      WebShell::Get().themeParam = nullptr;
    }
  } restore;
  auto* banner = panel_->FindChildByName2<kit::SMBWebView>("__web");
  ASSERT_NE(banner, nullptr);
  AppServices::BroadcastMessage(3128, 0, 0);
  auto* view = web::HeadlessWebView::From(banner->GetWebViewHandle());
  ASSERT_NE(view, nullptr) << "the banner has no page";
  ASSERT_FALSE(view->Loads().empty());
  ASSERT_TRUE(view->Loads().back().ends_with("theme=1")) << view->Loads().back();

  for (const auto& [theme, wanted] : {std::pair{"white", "theme=0"}, std::pair{"black", "theme=1"}}) {
    SCOPED_TRACE(theme);
    param = wanted;
    ASSERT_TRUE(SwitchTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme", theme));
    driver_->PumpUntilIdle();
    const std::string shown = view->Loads().back();
    EXPECT_NE(shown.find("/tovrapcstatic/rechargebanner/learn.html"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(wanted)) << "the banner's page stays in the old theme: " << shown;
  }
}

}  // namespace
