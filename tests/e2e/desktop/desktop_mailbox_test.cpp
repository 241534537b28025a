// The mailbox on a real display: opened from the header, an announcement read with its page
// beside the list, and its tab's badge gone at the next opening once the server counts it read.
#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

// The x of the middle of each run of columns in the rectangle holding a badge's red.
std::vector<int> BadgesAt(const ScreenPicture& pic, const kit::CRect& rc) {
  auto red = [](uint32_t p) {
    const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
              b = static_cast<int>(p & 0xFF);
    return r > 200 && g < 90 && b < 100;
  };
  std::vector<int> centres;
  int start = -1;
  for (int x = std::max<int>(0, rc.left); x <= std::min<int>(rc.right, pic.width); ++x) {
    bool any = false;
    for (int y = std::max<int>(0, rc.top); x < pic.width && y < std::min<int>(rc.bottom, pic.height) && !any; ++y)
      any = red(pic.At(x, y));
    if (any && start < 0) start = x;
    if (!any && start >= 0) {
      if (x - start >= 8) centres.push_back((start + x) / 2);  // wider than a stray pixel of text
      start = -1;
    }
  }
  return centres;
}

class DesktopMailbox : public DesktopRoadEnv {
 protected:
  int Unread(const char* category) {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.UnreadMail(category); });
    return n;
  }
  int UnreadPolls() {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls["/api/mc/select/unread"]; });
    return n;
  }
  XWindow OpenMailbox(const XWindow& main) {
    EXPECT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_msg"));
    return WaitForWindow("Messages", 400, WaitLimit());
  }
};

TEST_F(DesktopMailbox, ReadsAnAnnouncementAndItsBadgeIsGoneAtTheNextOpening) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Unread("gg"), 2) << "the stand-in starts with two announcements not read";
  // The header's counts are in before the mailbox opens with them. The stand-in counts a poll
  // when it arrives, not when the program has taken its answer: the second poll (ten seconds on)
  // comes long after the first answer was shown.
  ASSERT_TRUE(WaitFor([&] { return UnreadPolls() > 1; }, WaitLimit()));

  XWindow box = OpenMailbox(main);
  ASSERT_NE(box.id, 0u) << "the mailbox did not open";
  const kit::CRect tabs = ElementRect("LAYOUT:XML_X_MAIL_BOX", "wnd_tab_box", box.width, box.height);
  ASSERT_FALSE(tabs.IsRectEmpty());
  std::vector<int> badges;
  ASSERT_TRUE(WaitFor([&] { return !(badges = BadgesAt(Capture(box), tabs)).empty(); }, WaitLimit()))
      << "no unread badge on the tabs";
  Capture(box, "mailbox-opened");
  // The trade tab (the first with unread items) opened by itself and lost its badge; the
  // announcements' badge is the right-most one left.
  const int announcements = badges.back();

  // The trader opens the announcements: the newest one's page shows beside the list.
  const kit::CRect pages = ElementRect("LAYOUT:XML_X_MAIL_BOX", "tb_mail", box.width, box.height);
  ASSERT_FALSE(pages.IsRectEmpty());
  const kit::CRect detail(pages.left + 260, pages.top + 50, pages.right, pages.bottom);
  const ScreenPicture before = Capture(box);
  ASSERT_TRUE(ClickAt(box, announcements, (tabs.top + tabs.bottom) / 2));
  EXPECT_TRUE(WaitFor([&] { return Unread("gg") == 0; }, WaitLimit())) << "the announcements were not listed";
  EXPECT_TRUE(WaitFor([&] {
    return Capture(box).Differing(before, detail.left, detail.top, detail.right, detail.bottom) >
           detail.Width() * detail.Height() / 50;
  }, WaitLimit())) << "no announcement page beside the list";
  Capture(box, "announcement-read");
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<int> left = BadgesAt(Capture(box), tabs);
    return left.empty() || left.back() < announcements - 20;
  }, WaitLimit())) << "the visited tab's badge stays";

  // The header asks for the counts again; from a poll after the reading on, the badge is gone.
  const int polls = UnreadPolls();
  ASSERT_TRUE(WaitFor([&] { return UnreadPolls() >= polls + 2; }, WaitLimit())) << "the counts were not asked again";
  ASSERT_TRUE(ClickElement(box, "LAYOUT:XML_X_MAIL_BOX", "btn_hide"));
  ASSERT_TRUE(WaitFor([&] { return FindWindow("Messages").id == 0; }, WaitLimit())) << "the mailbox stayed";
  box = OpenMailbox(main);
  ASSERT_NE(box.id, 0u) << "the mailbox did not open again";
  ScreenPicture again;
  ASSERT_TRUE(WaitFor([&] { return (again = Capture(box)).DistinctColours() > 30; }, WaitLimit()));
  Capture(box, "mailbox-reopened");
  for (int x : BadgesAt(again, tabs))
    EXPECT_GT(std::abs(x - announcements), 20) << "the announcements' badge came back although both were read";
  ASSERT_TRUE(ClickElement(box, "LAYOUT:XML_X_MAIL_BOX", "btn_hide"));

  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
