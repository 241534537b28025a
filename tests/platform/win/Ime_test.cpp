/*
 * Sets the position of an input method's candidate list and checks both ends: the area the display
 * backend is told, and the form the context hands back. A recording backend is installed before
 * each test and taken out afterwards, so the areas it holds come from that test alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/Ime.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using wintest::LogWindow;

namespace {

struct AreaBackend : HeadlessBackend {
  std::vector<RECT> areas;
  void OnImeArea(HWND, const RECT& area) override { areas.push_back(area); }
};

class ImeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWindowBackend(backend); }
  void TearDown() override { SetWindowBackend(nullptr); }
  std::shared_ptr<AreaBackend> backend = std::make_shared<AreaBackend>();
};

// The display's input method is told the area its list must stay below: the caret for an
// excluding form, a point for a plain position, nothing for the input method's own place.
TEST_F(ImeTest, TheDisplayHearsWhereTheWordListGoes) {
  LogWindow w;
  w.Create();
  HIMC imc = ImmGetContext(w.hwnd);
  ASSERT_NE(imc, nullptr);
  struct Case {
    DWORD style;
    POINT at;
    RECT area;
    std::vector<RECT> told;
  } cases[] = {
      {CFS_EXCLUDE, {110, 86}, {110, 70, 112, 86}, {{110, 70, 112, 86}}},
      {CFS_EXCLUDE, {40, 30}, {}, {{40, 30, 40, 30}}},
      {CFS_CANDIDATEPOS, {7, 9}, {1, 1, 5, 5}, {{7, 9, 7, 9}}},
      {CFS_DEFAULT, {7, 9}, {}, {}},
  };
  // Row one passes its caret rectangle, 2 wide and 16 high, through unchanged. Row two has an
  // empty exclusion area, so its point (40, 30) becomes the zero-size area {40, 30, 40, 30}. Row
  // three ignores its rcArea, because a plain position uses only the point.
  for (const Case& c : cases) {
    // The recorded areas pile up across calls; without this the last row could not show that
    // nothing was told.
    backend->areas.clear();
    CANDIDATEFORM form;
    form.dwStyle = c.style;
    form.ptCurrentPos = c.at;
    form.rcArea = c.area;
    EXPECT_TRUE(ImmSetCandidateWindow(imc, &form)) << c.style;
    EXPECT_EQ(backend->areas, c.told) << c.style;
    CANDIDATEFORM back;
    ASSERT_TRUE(ImmGetCandidateWindow(imc, 0, &back));
    EXPECT_EQ(back.dwStyle, c.style);
    EXPECT_EQ(back.ptCurrentPos, c.at);
  }
  CANDIDATEFORM second;
  second.dwIndex = 1;
  EXPECT_FALSE(ImmSetCandidateWindow(imc, &second)) << "only one list is shown";
  EXPECT_TRUE(ImmReleaseContext(w.hwnd, imc));

  DestroyWindow(w.hwnd);
  CANDIDATEFORM gone;
  EXPECT_EQ(ImmGetContext(w.hwnd), nullptr);
  EXPECT_FALSE(ImmGetCandidateWindow(imc, 0, &gone)) << "the context outlived its window";
}

}  // namespace
