// The provider sign-in on the real browser engine, on the test run's virtual display, with the
// broker stand-in's sign-in and provider pages: the page opens the provider's page in the
// dialog's second view, the provider hands the address back to the page, the page signs in with
// the broker and hands the account to the dialog.

#include <memory>
#include <optional>
#include <string>

#include "../../platform/gtk/DisplayTestEnv.h"
#include "account/CDlgWebAuth.h"
#include "ctrls/CtrlsRegistry.h"
#include "net/XHttpClient.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/Text.h"
#include "platform/web/WebView.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "web/SMBWebView.h"
#include "web/WebControls.h"

extern "C" const char* __lsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/web/display/data/lsan.supp");
}

namespace gtk::test {
namespace {

class WebSignInDisplayTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(web::UseDisplayEngine());
    RegisterCtrls();
    RegisterWebControls();
    XHttpClient::GetInstance().Init(broker.BaseUrl(), 10000, 2);
  }
  void TearDown() override {
    XHttpClient::GetInstance().Uninit();
    web::SetWebEngine(nullptr);
    broker.Stop();
    DisplayTest::TearDown();
  }
  bool Wait(const std::function<bool()>& done, int ms = dravik_test::WaitLimitMs()) { return backend->WaitForDisplay(done, ms); }
  // The value of a script in a view, "" when it gave none in time. An answer later than that
  // goes to the shared state it was given, not into a call that has returned.
  std::string Ask(kit::SMBWebView* view, const std::string& script) {
    auto answer = std::make_shared<std::optional<std::string>>();
    view->GetWebViewHandle()->RunJs(script, [answer](bool, const std::string& text) { *answer = text; });
    Wait([&] { return answer->has_value(); }, dravik_test::WaitLimitMs());
    return answer->value_or("");
  }

  broker::Broker broker;
};

TEST_F(WebSignInDisplayTest, APageSignInThroughTheProvidersPage) {
  CDlgWebAuth dlg;
  dlg.SetPage(L"Dravik Speed", kit::Utf8ToW(broker.BaseUrl() + "/tovrapcstatic/authlogin/index.html#/?logintype=1"));
  ASSERT_NE(driver->Open(dlg), nullptr);
  auto* page = dlg.FindChildByName2<kit::SMBWebView>("__web");
  auto* provider = dlg.FindChildByName2<kit::SMBWebView>("__web_auth");
  ASSERT_TRUE(page && provider);
  ASSERT_TRUE(Wait([&] { return dlg.GetTitle() == L"Sign in"; })) << "the sign-in page never loaded";
  // The title comes with the page's head; its script, which the steps below call, at its end.
  ASSERT_TRUE(Wait([&] { return Ask(page, "return document.readyState;") == "complete"; }))
      << "the sign-in page never finished loading";
  gfx::Surface screen;
  if (backend->ReadScreenPixels(dlg.GetHwnd(), &screen))
    gfx::SavePng(screen, std::string(DRAVIK_BINARY_DIR) + "/account-web-signin-real.png");

  page->RunJs("start(); return 1;", false);
  ASSERT_TRUE(Wait([&] { return !dlg.IsPageShown(); })) << "the provider's page never opened";
  ASSERT_TRUE(Wait([&] {
    return Ask(provider, "return document.title + ' ' + document.readyState;") == "Google sign-in complete";
  })) << "the provider view does not show the provider's page";
  EXPECT_EQ(Ask(provider, "return navigator.userAgent;"), CDlgWebAuth::kGoogleAgent);

  provider->RunJs("document.getElementById('email').value = 'display.trader@example.com'; allow(); return 1;", false);
  ASSERT_TRUE(Wait([&] { return dlg.GetUserInfo().isObject(); })) << "the page never handed the account over";
  EXPECT_TRUE(dlg.IsPageShown()) << "the page is shown again once it signs in with the broker";
  EXPECT_TRUE(dlg.GetUserInfo()["isNew"].asBool());
  EXPECT_FALSE(dlg.GetUserInfo()["tradeToken"].asString().empty());
  broker::BrokerAccount created;
  EXPECT_TRUE(broker.FindAccount("display.trader@example.com", &created));
  dlg.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
