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

}  // namespace
}  // namespace gtk::test
