/*
 * Exercises the older page control, SWkeWebkit, placed in a host window by a layout string and
 * backed by a headless page. Calls on the page play the part of the engine, and the tests look at
 * what the control passes on: events to its subscribers, script answers, the place of the word
 * list and calls to bound functions. Bound functions belong to the class and not to one control,
 * so they also hold for controls made later.
 */
#include <string>
#include <vector>

#include "WebTestEnv.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Ime.h"
#include "web/SWkeWebkit.h"

namespace web::test {
namespace {

// The url attribute makes the control load that page as the window opens, so a test starts with
// one request already in the list.
constexpr const char* kWkeLayout =
    R"(<SOUI size="400,300"><root><wkeWebkit name="wke" pos="0,0,-0,-0" url="https://www.dravik.example/old"/></root></SOUI>)";

TEST(WkeWebkit, EngineCursorsMapToStandardOnes) {
  struct Case {
    int type;
    int cursor;
  } cases[] = {{0, win::IDC_ARROW},  {1, win::IDC_CROSS},    {2, win::IDC_HAND},    {3, win::IDC_IBEAM},
               {4, win::IDC_WAIT},   {5, win::IDC_HELP},     {13, win::IDC_SIZEWE}, {10, win::IDC_SIZENS},
               {16, win::IDC_SIZENESW}, {17, win::IDC_SIZENWSE}, {29, win::IDC_SIZEALL}, {30, win::IDC_ARROW},
               {-3, win::IDC_ARROW},
               // A column's edge is dragged sideways, a row's up and down.
               {18, win::IDC_SIZEWE}, {19, win::IDC_SIZENS}};
  // Types with no cursor of their own in the table, such as -3 and 30, give the arrow.
  for (const Case& c : cases) EXPECT_EQ(kit::SWkeWebkit::CursorForType(c.type), c.cursor) << c.type;
}

TEST(WkeWebkit, TheCandidateWindowGoesBelowTheCaret) {
  // The caret's left edge and bottom are moved by the control's origin: 100 + 10 = 110 and 50 + 36
  // = 86.
  EXPECT_EQ(kit::SWkeWebkit::CandidatePosition(kit::CRect(10, 20, 12, 36), kit::CPoint(100, 50)), kit::CPoint(110, 86));
}

class WkeTest : public WebTest {};

// The input method's word list goes below the page's text cursor, in the window's client
// coordinates, while the control has the keyboard: a caret told before it had it is placed when
// it gets it, and the list follows the caret as it moves.
TEST_F(WkeTest, TheWordListStandsBelowThePagesCaretWhileTheControlHasTheKeyboard) {
  // The control starts at 100,50 and not in the window's corner, so a position left in page
  // coordinates would fail the checks.
  kit::SHostWnd host(
      R"(<SOUI size="500,400"><root><wkeWebkit name="wke" pos="100,50,-0,-0" url="https://www.dravik.example/old"/>)"
      R"(</root></SOUI>)");
  win::HWND hwnd = driver->Open(host);
  auto* wke = host.FindChildByName2<kit::SWkeWebkit>("wke");
  HeadlessWebView* page = Page(wke->GetWebViewHandle());
  ASSERT_NE(page, nullptr);
  auto placed = [&] {
    win::CANDIDATEFORM form;
    win::HIMC imc = win::ImmGetContext(hwnd);
    EXPECT_TRUE(win::ImmGetCandidateWindow(imc, 0, &form));
    win::ImmReleaseContext(hwnd, imc);
    return form;
  };

  page->MoveCaret(win::RECT{10, 20, 12, 36});
  EXPECT_EQ(placed().dwStyle, win::CFS_DEFAULT) << "placed for a control without the keyboard";
  // The click gives the control the keyboard. The caret is not moved again, so the position
  // checked next comes from the one reported earlier.
  driver->Click(wke);
  win::CANDIDATEFORM form = placed();
  EXPECT_EQ(form.dwStyle, win::CFS_EXCLUDE);
  EXPECT_EQ(form.ptCurrentPos, (win::POINT{110, 86}));
  // The whole caret rectangle is moved by 100,50, so 10,20,12,36 becomes 110,70,112,86.
  EXPECT_EQ(form.rcArea, (win::RECT{110, 70, 112, 86})) << "the list may cover the caret";

  page->MoveCaret(win::RECT{60, 120, 61, 140});
  // 60 + 100 = 160 for the left edge and 140 + 50 = 190 for the bottom.
  EXPECT_EQ(placed().ptCurrentPos, (win::POINT{160, 190}));
  host.DestroyWindow();
}

TEST_F(WkeTest, PagesReportThroughEventsAndScriptsAnswerAtOnce) {
  kit::SHostWnd host(kWkeLayout);
  driver->Open(host);
  auto* wke = host.FindChildByName2<kit::SWkeWebkit>("wke");
  ASSERT_NE(wke, nullptr);
  HeadlessWebView* page = Page(wke->GetWebViewHandle());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Loads(), std::vector<std::string>{"https://www.dravik.example/old"});
  wke->LoadUrl(L"https://www.dravik.example/p?x=1");
  EXPECT_EQ(page->Loads().back(), "https://www.dravik.example/p?x=1") << "the older control adds no theme";

  // Pumped before subscribing, so that events of the first two loads do not end up in seen.
  driver->PumpUntilIdle();
  std::vector<std::wstring> seen;
  wke->SubscribeEvent(kit::EVT_BROWSER_TITLE_CHANGED, [&](kit::EventArgs* e) {
    seen.push_back(L"title " + static_cast<kit::EventBrowserTitleChanged*>(e)->title);
    return true;
  });
  wke->SubscribeEvent(kit::EVT_BROWSER_URL_CHANGED, [&](kit::EventArgs* e) {
    seen.push_back(L"url " + static_cast<kit::EventBrowserUrlChanged*>(e)->url);
    return true;
  });
  page->Navigate("https://www.dravik.example/q");
  page->SetPageTitle("Q");
  driver->PumpUntilIdle();
  // The title event comes first although the page moved before its title was set, so a subscriber
  // cannot count on the order of the page's calls.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"title Q", L"url https://www.dravik.example/q"}));
  EXPECT_EQ(wke->GetUrl(), L"https://www.dravik.example/q");
  EXPECT_TRUE(wke->CanGoBack());

  page->SetScriptResponder([](const std::string& s) -> std::optional<std::string> {
    return s == "1+2" ? std::optional<std::string>("3") : std::nullopt;
  });
  // There is no pump here: the answer is the return value of the call itself.
  EXPECT_EQ(wke->RunJs(L"1+2"), L"3");

  // New windows open only where a subscriber puts them.
  EXPECT_EQ(page->RequestNewWindow("https://x.example/"), nullptr);
  // Only handed through and compared; it points to no view.
  web::WebView* target = reinterpret_cast<web::WebView*>(0x20);
  wke->SubscribeEvent(kit::EVT_BROWSER_NEW_NAV, [&](kit::EventArgs* e) {
    static_cast<kit::EventBrowserNewNav*>(e)->retView = target;
    return true;
  });
  EXPECT_EQ(page->RequestNewWindow("https://x.example/"), target);

  // Hidden, it still takes input and stays where it is.
  wke->SetVisible(false, true);
  EXPECT_TRUE(page->Visible());
  EXPECT_TRUE(wke->OnKeyDown('A', 0));
  EXPECT_FALSE(page->Inputs().empty());
  host.DestroyWindow();
}

// Functions of the program reach the pages of every such control, those made before the binding
// and after; the native function gets the page's arguments and its parameter, and a name bound
// again answers with the new function.
TEST_F(WkeTest, BoundFunctionsReachEveryPageAndAnswerIt) {
  // The binding is given the address of param and not a copy, so param must live as long as this
  // version of "early" can be called.
  int param = 7;
  kit::SWkeWebkit::BindFunction("early", [](const std::vector<std::string>& args, void* p) -> std::optional<std::string> {
    return args.at(0) + args.at(1) + std::to_string(*static_cast<int*>(p));
  }, &param);
  kit::SHostWnd host(kWkeLayout);
  driver->Open(host);
  HeadlessWebView* page = Page(host.FindChildByName2<kit::SWkeWebkit>("wke")->GetWebViewHandle());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->BoundNames(), std::vector<std::string>{"early"});
  EXPECT_EQ(page->CallBound("early", {"a", "b"}), std::optional<std::string>("ab7"));

  kit::SWkeWebkit::BindFunction("late", [](const std::vector<std::string>&, void*) -> std::optional<std::string> {
    return std::nullopt;
  }, nullptr);
  EXPECT_EQ(page->BoundNames(), (std::vector<std::string>{"early", "late"})) << "a live page missed the binding";
  EXPECT_EQ(page->CallBound("late", {"", ""}), std::nullopt);
  // A bound function that returns nothing and a name never bound give the page the same result.
  EXPECT_EQ(page->CallBound("unbound", {"", ""}), std::nullopt);

  kit::SWkeWebkit::BindFunction("early", [](const std::vector<std::string>&, void*) -> std::optional<std::string> {
    return std::string("new");
  }, nullptr);
  EXPECT_EQ(page->BoundNames().size(), 2u) << "the page got the name twice";
  EXPECT_EQ(page->CallBound("early", {"a", "b"}), std::optional<std::string>("new"));

  kit::SHostWnd second(kWkeLayout);
  driver->Open(second);
  HeadlessWebView* other = Page(second.FindChildByName2<kit::SWkeWebkit>("wke")->GetWebViewHandle());
  ASSERT_NE(other, nullptr);
  // A page made after all three bindings gets each name once, in the order they were first bound.
  EXPECT_EQ(other->BoundNames(), (std::vector<std::string>{"early", "late"}));
  second.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
}  // namespace web::test
