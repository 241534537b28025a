// The provider sign-in: the page address, what the page may open, the messages it sends, and a
// provider sign-in carried through the sign-in dialog.
#include "account/CDlgWebAuth.h"

#include "AccountWindowEnv.h"
#include "account/AccountShell.h"
#include "account/XLoginDlg.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"

namespace accounttest {
namespace {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

TEST(WebSignInAddress, CommonFieldsFollowThePagesRoute) {
  EXPECT_EQ(CDlgWebAuth::PageAddress("https://a.example/p/index.html#/?logintype=1", "gid=1&v=2"),
            "https://a.example/p/index.html#/?logintype=1&gid=1&v=2");
  EXPECT_EQ(CDlgWebAuth::PageAddress("https://a.example/p", "gid=1"), "https://a.example/p?gid=1");
}

TEST(WebSignInProviders, OnlyTheProvidersOwnPagesOpen) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://accounts.google.com/o/oauth2/auth?client_id=1", true},
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
      {"https://www.facebook.com/v2.8/dialog/oauth?x=1", true},
      {"https://evil.example/facebook/login", false},
      {"https://accounts.google.com.evil.example/o/oauth2/auth", false},
      {"https://accounts.google.com@evil.example/o/oauth2/auth", false},
      {"http://www.facebook.com/dialog", false},
      {"https://accounts.google.com/signin", false},
      {"javascript:alert(1)//facebook", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AccountShell::Get().IsProviderPage(c.url), c.opens) << c.url;
}

class WebSignInTest : public AccountWindowEnv {};

TEST_F(WebSignInTest, PageMessagesEndTheDialogOrKeepItOpen) {
  struct Case {
    const char* name;
    int id;
    const char* request;
    win::INT_PTR result;  // 0: stays open
  };
  const Case cases[] = {
      {"sign-in", 1, R"({"type":"oauthLogin","data":{"userinfo":{"username":"a@b.example"},"isNew":true}})", 1},
      {"other type, no close", 1, R"({"type":"resize"})", win::IDCANCEL},
      {"close 1 keeps it", 1, R"({"data":{"close":1}})", 0},
      {"close \"2\" keeps it", 1, R"({"data":{"close":"2"}})", 0},
      {"close 0", 1, R"({"data":{"close":0}})", win::IDCANCEL},
      {"not JSON", 1, "close", win::IDCANCEL},
      {"negative id", -1, R"({"data":{"close":1}})", win::IDCANCEL},
      {"user record that is no object", 1, R"({"type":"oauthLogin","data":{"userinfo":"x","isNew":true}})", win::IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDlgWebAuth dlg;
    dlg.SetPage(L"Dravik Speed", L"http://127.0.0.1/tovrapcstatic/authlogin/index.html#/?logintype=1");
    std::vector<Step> steps = {Do([&] { dlg.OnPageQuery(c.id, c.request); })};
    if (c.result == 0) steps.push_back(Do([&] { dlg.EndDialog(77); }));  // it stayed open
    win::INT_PTR result = RunModal(dlg, steps);
    EXPECT_EQ(result, c.result == 0 ? 77 : c.result);
    if (c.result == 1) {
      EXPECT_EQ(dlg.GetUserInfo()["username"].asString(), "a@b.example");
      EXPECT_TRUE(dlg.GetUserInfo()["isNew"].asBool());
    }
  }
}

TEST_F(WebSignInTest, ProviderViewAndInAppLinks) {
  CDlgWebAuth dlg;
  dlg.SetPage(L"Dravik Speed", L"http://127.0.0.1/tovrapcstatic/authlogin/index.html#/?logintype=2&version=2.8");
  EXPECT_EQ(RunModal(dlg, {Do([&] {
                             EXPECT_EQ(Shown(dlg, "msgCaption"), L"Dravik Speed");
                             EXPECT_NE(dlg.LoadedAddress().find("#/?logintype=2&version=2.8&"), std::string::npos)
                                 << dlg.LoadedAddress();
                             EXPECT_FALSE(dlg.OnNewNavigation("https://evil.example/?facebook"));
                             EXPECT_TRUE(dlg.IsPageShown());
                             EXPECT_TRUE(dlg.OnNewNavigation("https://www.facebook.com/v2.8/dialog/oauth"));
                             EXPECT_FALSE(dlg.IsPageShown());
                             EXPECT_FALSE(dlg.OnLoadBegin("http://127.0.0.1/api/user/facebook/login?x=1"));
                           }),
                           Do([&] {
                             EXPECT_TRUE(dlg.IsPageShown()) << "back to the page while its request goes on";
                             EXPECT_TRUE(dlg.OnLoadBegin("zerkit://sign"));
                             EXPECT_FALSE(dlg.OnLoadBegin("HTTPS://www.facebook.com/"));
                             EXPECT_TRUE(Visible(dlg, "wnd_loading"));
                           }),
                           Seconds(8), Do([&] {
                             EXPECT_FALSE(Visible(dlg, "wnd_loading")) << "a page that never reports ready";
                           }),
                           Click(dlg, "bt_hide")}),
            win::IDCANCEL);
  win::PumpPendingMessages();
  EXPECT_EQ(links_, std::vector<std::string>{"sign"}) << "the in-app link goes to the main window";
}

TEST_F(WebSignInTest, ANewProviderUserIsSignedInThroughTheSignInDialog) {
  Json::Value request(Json::objectValue);
  request["email"] = "new.provider.user@example.com";
  XResponse provider = XHttpClient::GetInstance().PostToServer("/api/user/google/login", request, 0);
  ASSERT_TRUE(provider.IsSuccess());
  Json::Value message(Json::objectValue);
  message["type"] = "oauthLogin";
  message["data"] = provider.GetData();

  XLoginDlg dlg;
  WhenOpen<CDlgWebAuth>([&](CDlgWebAuth* web) { web->OnPageQuery(1, JsonToString(message)); });
  EXPECT_EQ(RunModal(dlg, {Until([&] { return Visible(dlg, "btn_google"); }), Click(dlg, "btn_google")}), 1);
  broker::BrokerAccount created;
  ASSERT_TRUE(broker_->FindAccount("new.provider.user@example.com", &created));
  EXPECT_EQ(Store().GetAccount().uuid, created.uuid);
  EXPECT_EQ(Store().GetUserValue("gift_status"), "1");
  EXPECT_EQ(RememberedPassword(), "");
  win::PumpPendingMessages();
  EXPECT_EQ(Posted(), (Msgs{{WM_LOGIN_CHANGED, 0}, {WM_ARM_DELAYED_CHECK, 0}}));
}

}  // namespace
}  // namespace accounttest
