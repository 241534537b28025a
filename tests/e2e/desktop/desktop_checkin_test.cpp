// The make-up check-in on a real display: from the header's check-in pop-up to the question
// dialog, whose right answer makes the missed day up and tells the trader so over the dialog,
// and still says so once that two-second word has gone.
#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopCheckIn : public DesktopRoadEnv {
 protected:
  int Calls(const char* path) {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls[path]; });
    return n;
  }
  int DayStatus(int day) {
    int status = -1;
    broker_->WithApiState([&](broker::BrokerState& s) { status = s.signDays[day].status; });
    return status;
  }
  // Where an answer button sits once the question is in: the question's two lines push the
  // answers down from where the bare layout has them.
  // With a result, where that line stands once shown under the answers.
  kit::CRect AnswerRect(const XWindow& dlg, const char* answer, const std::wstring& question,
                        const std::wstring& result = {}) {
    kit::SHostDialog host("LAYOUT:XML_RESIGNIN_ANSWER_WND");
    kit::CRect rc;
    if (!Kit().Open(host)) return rc;
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, dlg.width, dlg.height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    if (kit::SWindow* text = host.FindChildByName("question")) text->SetWindowText(question);
    if (kit::SWindow* line = host.FindChildByName("lb_result"); line && !result.empty()) {
      line->SetWindowText(result);
      line->SetVisible(true, true);
    }
    host.UpdateLayout();
    if (kit::SWindow* w = host.FindChildByName(answer)) rc = w->GetWindowRect();
    host.DestroyWindow();
    return rc;
  }
};

TEST_F(DesktopCheckIn, ARightAnswerMakesTheDayUpAndSaysSoOverTheDialog) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_EQ(DayStatus(2), 2) << "the stand-in starts with the day before yesterday missed";

  // The pop-up checks today in by itself; read again, it offers the make-up.
  const XWindow popup =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "signin_btn"); }, "Check in", 300, WaitLimit());
  ASSERT_NE(popup.id, 0u) << "the check-in pop-up did not open, or was never drawn";
  ASSERT_TRUE(WaitFor([&] { return DayStatus(3) == 1 && Calls("/api/user/sign/select") >= 2; }, WaitLimit()))
      << "today was not checked in";
  ASSERT_TRUE(Painted(popup));
  Capture(popup, "checked-in");
  // The count above is of the calls the stand-in took: until the re-read's reply is told, the
  // pop-up still holds today open and its button checks in again. The next click makes up.
  XWindow dlg;
  for (int click = 0; click < 3 && dlg.id == 0; ++click) {
    ASSERT_TRUE(ClickElement(popup, "LAYOUT:XML_SIGIN_WND", "check_btn"));
    dlg = WaitForWindow("Make up a check-in", 300, WaitLimit());
  }
  ASSERT_NE(dlg.id, 0u) << "no make-up question";
  ASSERT_TRUE(WaitFor([&] { return Calls("/api/user/sign/endorsement/status") >= 2; }, WaitLimit()));
  // Drawn once its caption band and its foot show the dialog's one background (the chart beneath
  // has many colours there).
  ASSERT_TRUE(WaitFor([&] {
    const ScreenPicture pic = Capture(dlg);
    return pic.width > 0 && pic.At(4, 4) == pic.At(dlg.width / 2, 6) && pic.At(4, 4) == pic.At(4, dlg.height - 4) &&
           pic.At(4, 4) == pic.At(dlg.width - 60, dlg.height - 4);
  }, WaitLimit())) << "the make-up dialog was not drawn";

  const std::wstring asked = L"Which order closes a position when the price falls to a level you set?";
  const kit::CRect right = AnswerRect(dlg, "answer_radio2", asked);
  // The question and its answers are shown once the question's reply is in (the count above is
  // of calls received; until then the dialog says it is loading, in its middle): drawn, the
  // question's lines hold more than the dialog's background.
  const kit::CRect question = AnswerRect(dlg, "question", asked);
  ASSERT_TRUE(WaitFor([&] {
    const ScreenPicture pic = Capture(dlg);
    int drawn = 0;
    for (int y = std::max(0, static_cast<int>(question.top)); y < std::min(pic.height, static_cast<int>(question.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(question.left)); x < std::min(pic.width, static_cast<int>(question.right)); ++x)
        drawn += pic.At(x, y) != pic.At(4, 4);
    return drawn > 100;
  }, WaitLimit())) << "the question was never shown";
  Capture(dlg, "question");
  const std::vector<unsigned long> before = ShownPopups();
  ASSERT_TRUE(ClickIn(dlg, right));
  ASSERT_TRUE(WaitFor([&] { return DayStatus(2) == 1; }, WaitLimit())) << "the right answer did not reach the stand-in";

  // The stand-in's word shows over the dialog, where the trader is looking.
  XWindow toast;
  const bool told = WaitFor([&] { return (toast = NewPopup(before)).id != 0; }, WaitLimit());
  ASSERT_TRUE(told) << "no word after the right answer";
  EXPECT_TRUE(toast.x >= dlg.x && toast.x + toast.width <= dlg.x + dlg.width && toast.y >= dlg.y &&
              toast.y + toast.height <= dlg.y + dlg.height)
      << "the word stands away from the dialog";
  // Drawn as itself: its pill's colour fills most of it (not what stood there before).
  const uint32_t pill = 0x2A2F3A;  // the dark theme's toast background
  auto pillPixels = [&](const ScreenPicture& pic) {
    int n = 0;
    for (int y = toast.y - dlg.y; y < toast.y - dlg.y + toast.height; ++y)
      for (int x = toast.x - dlg.x; x < toast.x - dlg.x + toast.width; ++x) n += pic.At(x, y) == pill;
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return pillPixels(Capture(dlg)) > toast.width * toast.height / 2; }, 1500ms))
      << "the word is not drawn where it stands";
  Capture(dlg, "made-up");

  // The toast goes after two seconds; the dialog stays, and a trader who looks at it a moment
  // later (the mark first) still reads the word under the answers.
  ASSERT_TRUE(WaitFor([&] { return !PopupShown(toast.id); }, WaitLimit())) << "the toast stayed";
  const std::wstring word = L"Right! The missed day is made up: +$0.3";
  const kit::CRect line = AnswerRect(dlg, "lb_result", L"Which order closes a position when the price falls to a level you set?", word);
  ASSERT_FALSE(line.IsRectEmpty());
  auto inked = [&](const ScreenPicture& pic) {
    int n = 0;
    const uint32_t ground = pic.At(4, 4);
    for (int y = line.top; y < line.bottom; ++y)
      for (int x = line.left; x < line.right; ++x) n += pic.At(x, y) != ground;
    return n;
  };
  EXPECT_GT(inked(Capture(dlg, "word-stays")), 100) << "no word on the dialog once the toast has gone";

  ASSERT_TRUE(ClickElement(dlg, "LAYOUT:XML_RESIGNIN_ANSWER_WND", "answer_close"));
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Make up a check-in").id == 0; }, WaitLimit())) << "the dialog stayed";
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
