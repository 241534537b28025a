// The provider sign-in: the page address, what the page may open, the messages it sends, and a
// provider sign-in carried through the sign-in dialog. The views are headless: the tests play
// the pages.
#include "account/CDlgWebAuth.h"

#include "AccountWindowEnv.h"
#include "account/AccountShell.h"
#include "account/XLoginDlg.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "platform/web/HeadlessWebView.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace accounttest {
namespace {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

// The joining character depends on whether the address already holds a "?", even one behind the
// "#". The first address has "?logintype=1" in its route, so "gid=1&v=2" follows an "&"; the
// second has none, so its field starts with "?".
TEST(WebSignInAddress, CommonFieldsFollowThePagesRoute) {
  EXPECT_EQ(CDlgWebAuth::PageAddress("https://a.example/p/index.html#/?logintype=1", "gid=1&v=2"),
            "https://a.example/p/index.html#/?logintype=1&gid=1&v=2");
  EXPECT_EQ(CDlgWebAuth::PageAddress("https://a.example/p", "gid=1"), "https://a.example/p?gid=1");
}

TEST(WebSignInProviders, OnlyTheProvidersOwnPagesOpen) {
  const std::string signIn = "http://127.0.0.1:4000/tovrapcstatic/authlogin/index.html#/?logintype=1";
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
      // The sign-in page's own host serves provider pages only at the providers' paths.
      {"http://127.0.0.1:4000/o/oauth2/auth?client_id=dravik", true},
      {"http://127.0.0.1:4000/facebook/dialog/oauth?client_id=dravik", true},
      {"http://127.0.0.1:4001/o/oauth2/auth", false},
      {"https://127.0.0.1:4000/o/oauth2/auth", false},
      {"http://127.0.0.1:4000/pages/help", false},
      {"http://evil.example:4000/o/oauth2/auth", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AccountShell::Get().IsProviderPage(c.url, signIn), c.opens) << c.url;
  EXPECT_FALSE(AccountShell::Get().IsProviderPage("http://127.0.0.1:4000/o/oauth2/auth"))
      << "without a sign-in page the deployment's own one counts";
}

class WebSignInTest : public AccountWindowEnv {
 protected:
  static kit::SMBWebView* View(CDlgWebAuth& dlg, const char* name) {
    return dlg.FindChildByName2<kit::SMBWebView>(name);
  }
  // Gives the headless page behind a view, on which a test can play the page. It is null when the
  // dialog has no view of that name, so callers assert it before use.
  static web::HeadlessWebView* Page(CDlgWebAuth& dlg, const char* name = "__web") {
    kit::SMBWebView* view = View(dlg, name);
    return view ? web::HeadlessWebView::From(view->GetWebViewHandle()) : nullptr;
  }
  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(WebSignInTest, PageMessagesEndTheDialogOrKeepItOpen) {
  struct Case {
    const char* name;
    int id;
    const char* request;
    win::INT_PTR result;  // 0: stays open
  };
  // Only a "close" other than 0, as a number or a string, keeps the dialog open. A message without
  // it, text that is no JSON and a negative query id each end it as cancelled. A sign-in needs a
  // user record that is an object, and then ends with 1.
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
    std::vector<Step> steps = {Do([&] {
      ASSERT_NE(Page(dlg), nullptr);
      Page(dlg)->SendQuery(c.id, c.request);
    })};
    // A dialog that stays open would never return, so a second step ends it. No message in the
    // table gives 77, so that result shows the dialog was still running after the page's message.
    if (c.result == 0) steps.push_back(Do([&] { dlg.EndDialog(77); }));  // it stayed open
    win::INT_PTR result = RunModal(dlg, steps);
    EXPECT_EQ(result, c.result == 0 ? 77 : c.result);
    // isNew stands beside userinfo in the message, yet is read from the user record here: the
    // dialog merges it in, so its caller needs only the one object.
    if (c.result == 1) {
      EXPECT_EQ(dlg.GetUserInfo()["username"].asString(), "a@b.example");
      EXPECT_TRUE(dlg.GetUserInfo()["isNew"].asBool());
    }
  }
}

// The sign-in link comes from the server: the trade token and the user id travel only to the
// broker's own https hosts, however the link is written.
TEST_F(WebSignInTest, TheTokenGoesOnlyWithALinkToTheBrokersOwnHost) {
  WebShell& shell = WebShell::Get();
  // The shell is shared by the whole process, so its host list is kept here and put back at the
  // end.
  const std::vector<std::string> hosts = shell.tokenHosts;
  shell.tokenHosts = {"dravik.example"};
  // Two of the four fields are private to the user. The other two, language and v, may go to any
  // host, so the query is filtered and not dropped as a whole.
  shell.commonQuery = [] { return std::string("language=en-US&tradeToken=T0K&uuid=U1&v=1"); };
  struct Case {
    const wchar_t* link;
    // Each refused row misleads in its own way. URL parsers for web schemes read a backslash as a
    // slash, so the third link's host ends at evil.example; in the fourth, the text before "@" is
    // user information. The last has the right host but lacks https.
    bool token;
  } cases[] = {
      {L"https://www.dravik.example/tovrapcstatic/authlogin/index.html#/?logintype=1", true},
      {L"https://evil.example/authlogin/index.html#/?logintype=1", false},
      {L"https://evil.example\\.dravik.example/authlogin/#/?logintype=1", false},
      {L"https://www.dravik.example@evil.example/#/?logintype=1", false},
      {L"http://www.dravik.example/authlogin/#/?logintype=1", false},
  };
  for (const Case& c : cases) {
    CDlgWebAuth dlg;
    dlg.SetPage(L"Dravik Speed", c.link);
    std::string loaded;
    RunModal(dlg, {Do([&] {
                     // An ASSERT in a step leaves only that step. loaded then stays empty, and the
                     // language check after the dialog fails as well.
                     ASSERT_NE(Page(dlg), nullptr);
                     loaded = Page(dlg)->GetUrl();
                   }),
                   Click(dlg, "bt_hide")});
    // Expected in every row, so a missing token means that it was held back and not that the
    // common fields were lost.
    EXPECT_TRUE(Contains(loaded, "language=en-US")) << loaded;
    EXPECT_EQ(Contains(loaded, "tradeToken=T0K"), c.token) << loaded;
    EXPECT_EQ(Contains(loaded, "uuid=U1"), c.token) << loaded;
  }
  shell.commonQuery = nullptr;
  shell.tokenHosts = hosts;
}

TEST_F(WebSignInTest, TheGooglePageGivesTheProviderViewItsOwnUserAgent) {
  struct Case {
    const wchar_t* url;
    const char* providerAgent;
  };
  // The route decides: logintype=1 gives the provider's view an agent of its own, logintype=2
  // leaves it empty. The first view has the same agent in both rows.
  const Case cases[] = {
      {L"http://127.0.0.1/tovrapcstatic/authlogin/index.html#/?logintype=1", CDlgWebAuth::kGoogleAgent},
      {L"http://127.0.0.1/tovrapcstatic/authlogin/index.html#/?logintype=2&version=2.8", ""},
  };
  for (const Case& c : cases) {
    CDlgWebAuth dlg;
    dlg.SetPage(L"Dravik Speed", c.url);
    EXPECT_EQ(RunModal(dlg, {Do([&] {
                               EXPECT_EQ(Page(dlg)->UserAgent(), CDlgWebAuth::kPageAgent);
                               // The provider's view is made when its page opens.
                               ASSERT_NE(Page(dlg)->RequestNewWindow("https://accounts.google.com/o/oauth2/auth"),
                                         nullptr);
                               ASSERT_NE(Page(dlg, "__web_auth"), nullptr);
                               EXPECT_EQ(Page(dlg, "__web_auth")->UserAgent(), c.providerAgent);
                             }),
                             Click(dlg, "bt_hide")}),
              win::IDCANCEL);
  }
}

TEST_F(WebSignInTest, ProviderViewTitleAndInAppLinks) {
  CDlgWebAuth dlg;
  dlg.SetPage(L"Dravik Speed", L"http://127.0.0.1:4000/tovrapcstatic/authlogin/index.html#/?logintype=2&version=2.8");
  // Set in the first step and used by the later ones. It belongs to the dialog's view, so it is
  // used only while RunModal is running.
  web::HeadlessWebView* page = nullptr;
  EXPECT_EQ(
      RunModal(dlg, {Do([&] {
                       page = Page(dlg);
                       ASSERT_NE(page, nullptr);
                       EXPECT_EQ(Shown(dlg, "msgCaption"), L"Dravik Speed");
                       ASSERT_EQ(page->Loads().size(), 1u);
                       const std::string& loaded = page->Loads()[0];
                       // The common fields and the theme go behind the page's route, after "&".
                       EXPECT_TRUE(Contains(loaded, "#/?logintype=2&version=2.8&")) << loaded;
                       EXPECT_TRUE(Contains(loaded, "&theme=1")) << loaded;
                       // In "#/?" the question mark stands two places after the "#". The first "?"
                       // of the address being that one shows that the common fields were not put
                       // in front of the route.
                       EXPECT_EQ(loaded.find('?'), loaded.find("#/?") + 2) << loaded;
                       EXPECT_TRUE(Visible(dlg, "wnd_loading"));
                     }),
                     Do([&] {
                       EXPECT_FALSE(Visible(dlg, "wnd_loading")) << "the page reported ready";
                       // The dialog's own title is shown until the page reports one, which then
                       // replaces it.
                       page->SetPageTitle("Sign in with Facebook");
                       EXPECT_EQ(Shown(dlg, "msgCaption"), L"Sign in with Facebook");
                       // The word "facebook" in a query does not make a provider page, and neither
                       // does the sign-in page's own host at another path. A refused window leaves
                       // the page shown.
                       EXPECT_EQ(page->RequestNewWindow("https://evil.example/?facebook"), nullptr);
                       EXPECT_EQ(page->RequestNewWindow("http://127.0.0.1:4000/pages/help"), nullptr);
                       EXPECT_TRUE(dlg.IsPageShown());
                       web::WebView* provider = page->RequestNewWindow("https://www.facebook.com/v2.8/dialog/oauth");
                       ASSERT_NE(provider, nullptr);
                       // The window handed back is the dialog's second view itself, so what the
                       // page opens loads there and not in a separate window.
                       EXPECT_EQ(provider, View(dlg, "__web_auth")->GetWebViewHandle())
                           << "the provider view takes the provider's page";
                       EXPECT_FALSE(dlg.IsPageShown());
                       EXPECT_TRUE(Visible(dlg, "__web_auth"));
                       EXPECT_FALSE(Visible(dlg, "__web"));
                       // The page signs in with the broker in the background.
                       page->Request("http://127.0.0.1:4000/tovrapcstatic/authlogin/api/user/facebook/login");
                     }),
                     Do([&] {
                       EXPECT_TRUE(dlg.IsPageShown()) << "back to the page while its request goes on";
                       EXPECT_FALSE(page->Navigate("zerkit://sign")) << "an in-app link is not loaded";
                       // The scheme is compared without regard to case, so a web address in
                       // capitals still loads as a page and is not taken for an in-app link.
                       EXPECT_TRUE(page->Navigate("HTTPS://www.facebook.com/"));
                       // The provider's page again; the trader declines and it closes itself.
                       ASSERT_NE(page->RequestNewWindow("https://www.facebook.com/v2.8/dialog/oauth"), nullptr);
                       // The page must be covered again first; otherwise finding it shown after
                       // the close would prove nothing.
                       ASSERT_FALSE(dlg.IsPageShown());
                       Page(dlg, "__web_auth")->RequestClose();
                     }),
                     Do([&] {
                       EXPECT_TRUE(dlg.IsPageShown()) << "the closed provider page stayed shown";
                       EXPECT_FALSE(Visible(dlg, "__web_auth"));
                     }),
                     Click(dlg, "bt_hide")}),
      win::IDCANCEL);
  // The link reaches the main window as a message, so the queue is emptied before the list is
  // read. The single entry also shows that the https address was not passed on.
  win::PumpPendingMessages();
  EXPECT_EQ(links_, std::vector<std::string>{"sign"}) << "the in-app link goes to the main window";
}

TEST_F(WebSignInTest, ANewProviderUserIsSignedInThroughTheSignInDialog) {
  // What the sign-in page does once the provider vouched for the address: it signs in with the
  // broker and hands the account over.
  Json::Value request(Json::objectValue);
  request["email"] = "new.provider.user@example.com";
  // The call waits for the answer, so the broker has created the account before the dialog opens.
  // Its data becomes the page's message below.
  XResponse provider = XHttpClient::GetInstance().PostToServer("/api/user/google/login", request, 0);
  ASSERT_TRUE(provider.IsSuccess());
  Json::Value message(Json::objectValue);
  message["type"] = "oauthLogin";
  message["data"] = provider.GetData();

  XLoginDlg dlg;
  const std::string base = broker_->BaseUrl();
  // Set before RunModal because the web dialog opens inside the sign-in dialog's own loop, where
  // only this callback can act on it.
  WhenOpen<CDlgWebAuth>([&](CDlgWebAuth* web) {
    web::HeadlessWebView* page = Page(*web);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Loads().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a test for a prefix; the
    // common fields after it may vary.
    EXPECT_EQ(page->Loads()[0].rfind(base + "/tovrapcstatic/authlogin/index.html#/?logintype=1", 0), 0u)
        << "the page the stand-in listed: " << page->Loads()[0];
    // The stand-in's provider page lives on the sign-in page's own host.
    EXPECT_NE(page->RequestNewWindow(base + "/o/oauth2/auth?client_id=dravik"), nullptr);
    EXPECT_FALSE(web->IsPageShown());
    // An id of 0 is accepted, unlike a negative one. The message ends the web dialog, and the
    // sign-in dialog takes the account from it and ends with 1.
    page->SendQuery(0, JsonToString(message));
  });
  // The button is hidden until the provider pages have been listed, so the click has to wait for
  // it.
  EXPECT_EQ(RunModal(dlg, {Until([&] { return Visible(dlg, "btn_google"); }), Click(dlg, "btn_google")}), 1);
  broker::BrokerAccount created;
  ASSERT_TRUE(broker_->FindAccount("new.provider.user@example.com", &created));
  // The signed-in user is compared with the account the broker itself holds, so the id is not
  // merely the one the message carried.
  EXPECT_EQ(Store().GetAccount().uuid, created.uuid);
  EXPECT_EQ(Store().GetUserValue("gift_status"), "1");
  // No password was typed in this sign-in, so none may be remembered.
  EXPECT_EQ(RememberedPassword(), "");
  win::PumpPendingMessages();
  // The queue was emptied just before, and the list is compared as a whole: these two messages, in
  // this order and no others.
  EXPECT_EQ(Posted(), (Msgs{{WM_LOGIN_CHANGED, 0}, {WM_ARM_DELAYED_CHECK, 0}}));
}

}  // namespace
}  // namespace accounttest
