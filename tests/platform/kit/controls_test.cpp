/*
 * Tests the small controls, the look-up from window handle to host, paint reports, program-defined
 * elements and the logger. The control tests share a fixture whose single layout holds one of each
 * control, and their expected numbers follow from the positions written there. The logger, its
 * debug output sink and the paint observer are shared by the whole process, so a test that changes
 * them puts them back before it ends. The file tests of the logger follow one order: configure,
 * start, write, note the file name, stop, and only then read the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "KitTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/Events.h"
#include "platform/kit/SLogger.h"
#include "platform/win/System.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SHrLine.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SProgress.h"
#include "platform/kit/controls/SScrollBar.h"
#include "platform/kit/controls/SSliderBar.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace kit {
namespace {

// One host with every control the tests need, opened anew for each test. Element positions are
// also client coordinates of the window, as the root fills it.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
  }
  void TearDown() override { host.DestroyWindow(); }
  TestDriver driver;
  SHostWnd host{R"(<SOUI size="300,200"><root>
      <caption name="cap" pos="0,0,-0,@20"/>
      <sliderbar name="sl" pos="0,30,@112,@16" min="0" max="10"/>
      <progress name="pg" pos="0,50,@100,@8" min="0" max="200" value="50"/>
      <scrollbar name="sb" pos="280,30,@12,@100" vertical="1"/>
      <hr name="hr" pos="0,140,@100,@4" lineStyle="dash"/>
      <button name="btn" pos="0,150,@60,@24" cursor="hand">go</button></root></SOUI>)"};
};

TEST_F(ControlsTest, SliderReportsUserMovesOnly) {
  auto* sl = host.FindChildByName2<SSliderBar>("sl");
  std::vector<double> moves;
  host.OnEvent(EVT_SLIDER_POS, "sl", [&](EventArgs* e) {
    moves.push_back(static_cast<EventSliderPos*>(e)->pos);
    return true;
  });
  // A value set from code moves the slider without a notice, so a handler that sets the value
  // itself does not call itself again.
  sl->SetValue(3);
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(sl->GetWindowRect(), CRect(0, 30, 112, 46)) << "\"pos\" is the layout's, not a value";
  // The slider is 112 px wide, so x = 56 is half way, and half of the range 0..10 is 5.
  driver.ClickAt(host, CPoint(56, 38));  // the middle of the track
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_DOUBLE_EQ(moves[0], 5.0);
  sl->SetValue(99);
  EXPECT_DOUBLE_EQ(sl->GetValue(), 10.0) << "clamped to the range";
}

TEST_F(ControlsTest, ProgressClampsAndScrollBarTakesScrollInfo) {
  auto* pg = host.FindChildByName2<SProgress>("pg");
  // The layout gives the range 0..200, so 500 is cut to 200 rather than refused; text that is no
  // number is refused below.
  pg->SetValue(500);
  EXPECT_EQ(pg->GetValue(), 200);
  EXPECT_EQ(pg->SetAttribute("value", "x"), E_INVALIDARG);

  auto* sb = host.FindChildByName2<SScrollBar>("sb");
  SCROLLINFO si;
  // Only the fields named in the mask count, so every field filled in below needs its flag here.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;  // 23
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 20;
  // Beyond the last page on purpose. The range 0..99 includes both ends, so the highest position
  // is 99 - 20 + 1 = 80.
  si.nPos = 95;
  bool handled = false;
  sb->SSendMessage(SBM_SETSCROLLINFO, 1, reinterpret_cast<win::LPARAM>(&si), &handled);
  // The flag tells the sender that the control took the message.
  EXPECT_TRUE(handled);
  EXPECT_EQ(sb->GetScrollPos(), 80) << "the last page starts at 80";
  std::vector<int> positions;
  host.OnEvent(EVT_SCROLL, "sb", [&](EventArgs* e) {
    positions.push_back(static_cast<EventScroll*>(e)->pos);
    return true;
  });
  // A page is 20, so the position goes from 80 to 60, and one click gives one notice.
  driver.ClickAt(host, CPoint(286, 35));  // the track above the thumb: a page up
  EXPECT_EQ(positions, std::vector<int>{60});
}

TEST_F(ControlsTest, CaptionDragsTheWindow) {
  win::RECT before, after;
  win::GetWindowRect(host.GetHwnd(), &before);
  // The press is inside the caption, which is 20 px high; the coordinates are relative to the
  // window. From (50,10) to (80,25) the window has to follow by 30 and 15.
  host.SendMessageToSelf(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(50, 10));
  host.SendMessageToSelf(win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(80, 25));
  // The release repeats the last point and must not move the window a second time.
  host.SendMessageToSelf(win::WM_LBUTTONUP, 0, win::MAKELPARAM(80, 25));
  win::GetWindowRect(host.GetHwnd(), &after);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 15);
}

TEST_F(ControlsTest, LineStylesCursorsAndHostLookup) {
  auto* hr = host.FindChildByName2<SHrLine>("hr");
  EXPECT_EQ(hr->GetLineStyle(), PS_DASH);
  EXPECT_EQ(hr->SetAttribute("lineStyle", "dashdotdot"), S_OK);
  EXPECT_EQ(hr->GetLineStyle(), PS_DASHDOTDOT);
  EXPECT_EQ(hr->SetAttribute("lineStyle", "wavy"), E_INVALIDARG);
  // Repeated moves over the same element must keep its cursor; a single move would not show a
  // fallback to the arrow on the next one.
  for (int move = 1; move <= 3; ++move) {
    driver.MoveTo(host.FindChildByName("btn"));
    EXPECT_EQ(win::GetCursorId(win::GetCursor()), win::IDC_HAND) << "the hand lost at move " << move;
  }
  EXPECT_EQ(host.FindChildByName("btn")->SetAttribute("cursor", "arrow"), S_FALSE);
  // The pointer leaves the button and enters it again, so that the changed cursor attribute is in
  // effect when the shape is read.
  driver.MoveTo(host.FindChildByName("hr"));
  driver.MoveTo(host.FindChildByName("btn"));
  EXPECT_EQ(win::GetCursorId(win::GetCursor()), win::IDC_ARROW);
  EXPECT_EQ(SHostWnd::FromHwnd(host.GetHwnd()), &host);
  EXPECT_EQ(SHostWnd::FromHwnd(nullptr), nullptr);
}

// A window outlived by its host, or a host deleted with its window still open: neither leaves the
// look-up answering with a host that is gone, and the others are still found.
TEST_F(ControlsTest, AHostIsFoundByItsWindowOnlyWhileBothLive) {
  const char* layout = R"(<SOUI size="80,40"><root/></SOUI>)";
  auto closed = std::make_unique<SHostWnd>(layout);
  auto deleted = std::make_unique<SHostWnd>(layout);
  // The handles are kept as plain values, because the look-up is asked about them after the window
  // or the host is gone.
  const win::HWND closedWnd = driver.Open(*closed);
  const win::HWND deletedWnd = driver.Open(*deleted);
  ASSERT_TRUE(closedWnd && deletedWnd);
  EXPECT_EQ(SHostWnd::FromHwnd(closedWnd), closed.get());
  EXPECT_EQ(SHostWnd::FromHwnd(deletedWnd), deleted.get());

  // Destroyed through the window system and not through the host, so the host has to learn of it
  // from its window.
  win::DestroyWindow(closedWnd);
  EXPECT_EQ(SHostWnd::FromHwnd(closedWnd), nullptr) << "the window is gone, its host stays";
  // Deleting the host takes its open window along.
  deleted.reset();
  EXPECT_FALSE(win::IsWindow(deletedWnd));
  EXPECT_EQ(SHostWnd::FromHwnd(deletedWnd), nullptr) << "the host is gone with its window";
  EXPECT_EQ(SHostWnd::FromHwnd(host.GetHwnd()), &host);

  // The host of a closed window can open one again, and is found by the new one.
  const win::HWND reopened = driver.Open(*closed);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(SHostWnd::FromHwnd(reopened), closed.get());
  // The same check for a host on its second window: the entry to be removed is the one of the new
  // handle, not of the first.
  closed.reset();
  EXPECT_EQ(SHostWnd::FromHwnd(reopened), nullptr);
}

TEST_F(ControlsTest, PaintsAreReportedToTheDisplayBackend) {
  std::vector<CRect> painted;
  // The observer hears of paints from every host, hence the test on the handle; the width of 300
  // is that of the host's layout.
  SHostWnd::SetPaintObserver([&](win::HWND h, const gfx::Surface& s, const CRect& rc) {
    if (h == host.GetHwnd() && s.Width() == 300) painted.push_back(rc);
  });
  host.FindChildByName("btn")->SetWindowText(L"stop");
  // The new text only marks the button for repainting; the paint comes when the messages are
  // pumped.
  driver.PumpUntilIdle();
  // Taken away before the first fatal check: that check returns at once when it fails, and the
  // observer would go on holding references to locals that no longer exist.
  SHostWnd::SetPaintObserver(nullptr);
  ASSERT_FALSE(painted.empty());
  // The button covers 0..60 by 150..174, so its middle region has to lie in the last painted
  // rectangle.
  EXPECT_TRUE(painted.back().PtInRect(CPoint(30, 160)));
}

// The program's own control, registered by tag before the layout loads.
class SGuideDot : public SWindow {
 public:
  // The tag that makes this element in a layout, and the name IsClass compares.
  static constexpr const char* kClassName = "guild";
  const char* GetObjectClass() const override { return kClassName; }
  int step = 0;

 protected:
  HRESULT OnAttribute(const std::string& n, const std::string& v, bool loading) override {
    // Stores the number, or -1 for text that is no number, and reports success either way.
    if (n == "step") return step = ParseInt(v).value_or(-1), S_OK;
    // Everything else goes to the base class; without this "name" would not be taken and the
    // element could not be found.
    return SWindow::OnAttribute(n, v, loading);
  }
};

TEST(Factory, ProgramControlsAndTemplatesFromTheUiDefinition) {
  test::FreshApp();
  // Comes after the reset, which starts a new application object with its own factory, and before
  // the layout is loaded: a tag unknown at that moment makes no element.
  SApplication::Get().GetFactory().RegisterWindowClass<SGuideDot>();
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root><guild name="g" step="3"/><unknownTag name="u"/>
      <listview name="lv" template="row_symbol"/></root></SOUI>)"));
  auto* g = host.FindChildByName2<SGuideDot>("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->step, 3);
  // The class test also answers for base classes, so code that looks for plain windows accepts
  // this element.
  EXPECT_TRUE(g->IsClass("window"));
  EXPECT_EQ(host.FindChildByName("u"), nullptr) << "unknown tags make no element";
  auto* lv = host.FindChildByName2<SListView>("lv");
  ASSERT_NE(lv, nullptr);
  // The list names only "row_symbol"; finding the "lb_bid" node inside shows that the template's
  // content was fetched from the theme. An empty node converts to false.
  EXPECT_TRUE(lv->GetTemplate().find_node([](pugi::xml_node n) {
    return std::string(n.attribute("name").as_string()) == "lb_bid";
  }));
  EXPECT_EQ(lv->SetAttribute("template", "no_such_template"), E_INVALIDARG);
}

TEST(Logger, LevelsFilterAndTagsReachTheSink) {
  std::vector<std::string> seen;
  // SetSink hands back the sink it replaces, which is set again at the end, before the captured
  // vector goes out of scope.
  auto old = SLogger::Get().SetSink([&](LogLevel level, const std::string& tag, const std::string& line) {
    seen.push_back(std::string(LogLevelName(level)) + " " + tag + " " + line);
  });
  // Lines below Warn are dropped before the sink sees them, so "quiet" must not arrive.
  SLogger::Get().SetLevel(LogLevel::Warn);
  KIT_LOG(LogLevel::Info, "xhttp", "quiet");
  KIT_LOG(LogLevel::Error, "Dravik", "loud");
  SLogger::Get().SetLevel(LogLevel::Info);
  SLogger::Get().SetSink(old);
  EXPECT_EQ(seen, std::vector<std::string>{"ERROR Dravik loud"});
}

TEST(Logger, ConfiguredFileGetsTheLines) {
  namespace fs = std::filesystem;
  // The process number keeps test programs that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("kit_log_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The unnamed stream closes at the end of the statement, so the file is complete when Configure
  // reads it.
  std::ofstream(dir / "logger.cfg") << "[Main]\npath = " << (dir / "log").string() << "/\nlevel = DEBUG\nname = Test\n";
  SLogger& log = SLogger::Get();
  ASSERT_TRUE(log.Configure((dir / "logger.cfg").string()));
  ASSERT_TRUE(log.Start());
  KIT_LOG(LogLevel::Debug, "xhttp", "first line");
  KIT_LOG(LogLevel::Trace, "xhttp", "below the level");
  // Asked while the log is open; Stop then closes the file, so the reading below sees all lines.
  std::string file = log.CurrentFile();
  log.Stop();
  // The configuration set the level to DEBUG for the whole process; this brings it back.
  log.SetLevel(LogLevel::Info);
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("DEBUG [xhttp] first line"), std::string::npos) << all;
  EXPECT_EQ(all.find("below the level"), std::string::npos);
  EXPECT_NE(file.find("Test_"), std::string::npos);
  // A level that is not known fails the configuration, whereas a missing file is accepted.
  std::ofstream(dir / "bad.cfg") << "level = LOUD\n";
  EXPECT_FALSE(log.Configure((dir / "bad.cfg").string()));
  EXPECT_TRUE(log.Configure((dir / "missing.cfg").string())) << "no file: defaults";

  // A relative folder lies in the base folder, not in the working folder.
  std::ofstream(dir / "relative.cfg") << "path = ./logs/\nname = Rel\n";
  ASSERT_TRUE(log.Configure((dir / "relative.cfg").string()));
  // Neither "state" nor "logs" exists yet, so a successful Start also shows that the folders are
  // made on the way.
  log.SetBaseFolder((dir / "state").string());
  ASSERT_TRUE(log.Start());
  file = log.CurrentFile();
  log.Stop();
  log.SetBaseFolder("");
  EXPECT_EQ(fs::path(file).parent_path(), dir / "state" / "logs") << file;
  fs::remove_all(dir);
}

// Counts the places where the text starts. The search goes on one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
size_t Occurrences(const std::string& all, const std::string& text) {
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

// The layers below the kit warn through the debug output, which has no reader in the program:
// while the log is open those lines are in it, once each, and still go where they went before.
TEST(Logger, DebugOutputIsInTheFileWhileItIsOpen) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kit_debug_log_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // "display" copies the logger's own lines to the debug output: they must not come back twice.
  std::ofstream(dir / "logger.cfg") << "path = " << (dir / "log").string() << "/\nname = Debug\ndisplay = true\n";
  // Configuring from this at the end undoes "display" and the temporary path for the tests that
  // follow.
  std::ofstream(dir / "reset.cfg") << "path = ./log/\nname = Dravik\ndisplay = false\n";
  std::vector<std::string> before;
  // Set before Start, so the log finds this sink in place, passes lines on to it while open and
  // gives it back on Stop.
  auto previous = win::SetDebugOutputSink([&](const std::string& line) { before.push_back(line); });
  SLogger& log = SLogger::Get();
  ASSERT_TRUE(log.Configure((dir / "logger.cfg").string()));
  ASSERT_TRUE(log.Start());
  // Ends in a carriage return and a line feed: the log file must hold it with a plain line feed,
  // while the sink gets it unchanged.
  win::OutputDebugStringA("settings: /x/Dravik.cfg was damaged; kept as /x/Dravik.cfg.damaged-1\r\n");
  KIT_LOG(LogLevel::Warn, "Dravik", "a line of the logger's own");
  const std::string file = log.CurrentFile();
  log.Stop();
  win::OutputDebugStringA("after the log closed\n");
  log.Configure((dir / "reset.cfg").string());
  win::SetDebugOutputSink(previous);

  std::ifstream in(file);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto count = [&](const std::string& text) { return Occurrences(all, text); };
  // The debug output carries no level or tag of its own; in the log it appears as WARN with the
  // tag "debug".
  EXPECT_EQ(count("WARN [debug] settings: /x/Dravik.cfg was damaged; kept as /x/Dravik.cfg.damaged-1\n"), 1u) << all;
  EXPECT_EQ(count("a line of the logger's own"), 1u) << all;
  EXPECT_EQ(count("after the log closed"), 0u) << all;
  ASSERT_EQ(before.size(), 3u) << "the line after the log closed shows the sink before it is back";
  EXPECT_EQ(before[0], "settings: /x/Dravik.cfg was damaged; kept as /x/Dravik.cfg.damaged-1\r\n");
  EXPECT_EQ(before[1], "WARN [Dravik] a line of the logger's own\n");
  EXPECT_EQ(before[2], "after the log closed\n");
  fs::remove_all(dir);
}

// A log folder that cannot be made (the user's folders are closed to the user) must not make
// the log vanish: its lines, and the debug output's, go to the standard error, after one that
// says where the file was tried.
TEST(Logger, ALogThatCannotBeOpenedGoesToTheStandardError) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kit_stderr_log_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A plain file stands where a folder is needed, so making the log folder fails even for a user
  // whom access rights would not stop.
  std::ofstream(dir / "blocker") << "a file where the log's folder should be";
  std::ofstream(dir / "logger.cfg") << "path = " << (dir / "blocker" / "log").string() << "/\nname = Lost\n";
  std::ofstream(dir / "reset.cfg") << "path = ./log/\nname = Dravik\n";
  SLogger& log = SLogger::Get();
  ASSERT_TRUE(log.Configure((dir / "logger.cfg").string()));
  ::testing::internal::CaptureStderr();
  // Kept for later instead of checked here, as no fatal check may leave the test between the start
  // and the end of the capture, or before the logger is set back.
  const bool opened = log.Start();
  KIT_LOG(LogLevel::Warn, "Dravik", "user folders: cannot write in /home/ann/.config/dravik");
  win::OutputDebugStringA("settings: cannot write /home/ann/.config/dravik/Dravik.cfg\n");
  const std::string file = log.CurrentFile();
  // Needed after a failed Start as well, since the debug output is led to the log in that state
  // too.
  log.Stop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  log.Configure((dir / "reset.cfg").string());
  fs::remove_all(dir);

  EXPECT_FALSE(opened);
  EXPECT_EQ(file, "");
  // The message has to hold the full path up to the start of the file name, which is the
  // configured name and an underscore.
  EXPECT_NE(err.find("cannot open " + (dir / "blocker" / "log" / "Lost_").string()), std::string::npos)
      << "where the log was tried is not said:\n" << err;
  auto count = [&](const std::string& text) { return Occurrences(err, text); };
  EXPECT_EQ(count("WARN [Dravik] user folders: cannot write in /home/ann/.config/dravik\n"), 1u) << err;
  EXPECT_EQ(count("WARN [debug] settings: cannot write /home/ann/.config/dravik/Dravik.cfg\n"), 1u) << err;
}

}  // namespace
}  // namespace kit
