// What the real window is sent when one value changes: that value's area, not the window.
#include "DisplayTestEnv.h"
#include "platform/kit/SHostWnd.h"

namespace gtk::test {
namespace {

TEST_F(DisplayTest, AChangedValueSendsOnlyItsAreaToTheDisplay) {
  kit::SHostWnd host(R"(<SOUI size="600,400"><root>
      <window name="row" pos="0,0,@400,@30" layout="hbox">
        <text name="price">101.25</text>
        <text name="next">x</text>
      </window>
      <window name="pane" pos="0,40,-0,-0" colorBkgnd="#203040"/></root></SOUI>)");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  driver->PumpUntilIdle();
  backend->WaitForDisplay([] { return false; }, 200);  // the first frames settle
  struct Case {
    const char* what;
    std::wstring text;
  };
  for (const Case& c : {Case{"the same room", L"101.52"}, Case{"wider: the next value moves", L"10001.25"}}) {
    const int draws = backend->DrawCount(h);
    const long long before = backend->DrawnPixels(h);
    host.FindChildByName("price")->SetWindowText(c.text);
    driver->PumpUntilIdle();
    ASSERT_TRUE(WaitDrawn(h, draws)) << c.what;
    const long long sent = backend->DrawnPixels(h) - before;
    const kit::CRect row = host.FindChildByName("row")->GetWindowRect();
    EXPECT_GT(sent, 0) << c.what;
    EXPECT_LE(sent, static_cast<long long>(row.Width()) * row.Height())
        << c.what << ": " << sent << " pixels sent for a change inside a row of " << row.Width() << "x" << row.Height();
  }
  host.DestroyWindow();
}

// A value that changes in a window inside another (the status bar's clock in the main window) is
// composited once, from the window that shows it: not from every window of the tree beneath it.
TEST_F(DisplayTest, AChangeInsideAChildWindowIsCompositedOnceFromThatWindow) {
  kit::SHostWnd host(R"(<SOUI size="600,400"><root colorBkgnd="#203040"/></SOUI>)");
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  kit::SHostWnd bar(R"(<SOUI size="600,28"><root layout="hbox" colorBkgnd="#101820">
      <text name="lb_time" width="wrap">14/12/26 11:04:09</text><window weight="1"/></root></SOUI>)");
  ASSERT_NE(bar.Create(h, win::WS_CHILD | win::WS_VISIBLE, 0, 0, 372, 600, 28), nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  driver->PumpUntilIdle();
  backend->WaitForDisplay([] { return false; }, 200);  // the first frames settle
  kit::SWindow* time = bar.FindChildByName("lb_time");
  for (const wchar_t* text : {L"14/12/26 11:04:10", L"14/12/26 11:04:11"}) {
    const int draws = backend->DrawCount(h);
    const long long drawn = backend->DrawnPixels(h), composed = backend->ComposedPixels(h);
    time->SetWindowText(std::wstring_view(text));
    driver->PumpUntilIdle();
    ASSERT_TRUE(WaitDrawn(h, draws));
    const kit::CRect clock = time->GetWindowRect();
    const long long area = static_cast<long long>(clock.Width()) * clock.Height();
    EXPECT_GT(backend->DrawnPixels(h) - drawn, 0);
    EXPECT_LE(backend->DrawnPixels(h) - drawn, area) << "damaged beyond the clock";
    EXPECT_EQ(backend->ComposedPixels(h) - composed, backend->DrawnPixels(h) - drawn)
        << "every pixel drawn is composited once";
  }
  bar.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
