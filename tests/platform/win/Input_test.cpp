/*
 * Feeds mouse, key, character, cursor and clipboard input into the platform layer and checks what
 * windows and queries see. The mouse and key tests share one path: a LogWindow gets a handler,
 * input is queued with SendMouseInput or SendKeyInput, the queue is pumped, and the recorded
 * messages are compared. Several tests queue a whole batch before pumping, because what they check
 * is whether a decision falls when input is sent or when its message is handled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using wintest::LogWindow;

namespace {

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// The handler keeps the pointer, so the vector must exist for as long as the window can receive
// these messages. It returns false even for what it records, so recording does not count as
// handling.
void Record(LogWindow& w, std::vector<Seen>* out) {
  w.handler = [out](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
    // WM_MOUSELEAVE and WM_MOUSEHOVER lie outside the WM_MOUSEFIRST to WM_MOUSELAST range and have
    // to be named separately.
    if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE || m == WM_MOUSEHOVER ||
        (m >= WM_KEYFIRST && m <= WM_KEYLAST))
      out->push_back({m, wp, lp});
    return false;
  };
}

TEST(Packing, HelpersKeepSignsAndHalves) {
  // In 16 bits -5 is 0xFFFB and -32768 is 0x8000. The point macros must sign-extend these halves,
  // while LOWORD and HIWORD return them unsigned.
  const LPARAM lp = MAKELPARAM(-5, -32768);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), -32768);
  EXPECT_EQ(LOWORD(lp), 0xFFFBu);
  EXPECT_EQ(HIWORD(lp), 0x8000u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(MK_CONTROL, -120)), -120);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(MAKEWPARAM(MK_CONTROL, -120)), MK_CONTROL);
  // Red sits in the lowest byte: 46 is 0x2E, 98 is 0x62 and 255 is 0xFF, which gives 0x00FF622E.
  EXPECT_EQ(RGB(46, 98, 255), 0x00FF622Eu);
  EXPECT_EQ(GetRValue(RGB(250, 43, 73)), 250);
  EXPECT_EQ(GetGValue(RGB(250, 43, 73)), 43);
  EXPECT_EQ(GetBValue(RGB(250, 43, 73)), 73);
}

TEST(MouseInput, ClientPointsForButtonsScreenPointAndSignedDeltaForTheWheel) {
  LogWindow w;
  std::vector<Seen> seen;
  Record(w, &seen);
  ASSERT_TRUE(w.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{100, 100, 300, 200}));
  // The window's corner is at (100, 100), so the screen point (110, 130) arrives as the client
  // point (10, 30).
  SendMouseInput(nullptr, WM_LBUTTONDOWN, POINT{110, 130}, MK_LBUTTON);
  SendMouseInput(nullptr, WM_MOUSEWHEEL, POINT{110, 130}, MK_SHIFT, -240);
  PumpPendingMessages();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(seen[0].wp, MK_LBUTTON);
  EXPECT_EQ(GET_X_LPARAM(seen[0].lp), 10);
  EXPECT_EQ(GET_Y_LPARAM(seen[0].lp), 30);
  EXPECT_EQ(seen[1].msg, WM_MOUSEWHEEL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[1].wp), -240);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(seen[1].wp), MK_SHIFT);
  EXPECT_EQ(GET_X_LPARAM(seen[1].lp), 110) << "wheel messages carry screen coordinates";
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0x8000) << "state as of the messages handled";
}

TEST(MouseInput, CaptureGetsInputOutsideItsWindowWithNegativeClientPoints) {
  LogWindow a, b;
  std::vector<Seen> seenA, seenB;
  Record(a, &seenA);
  Record(b, &seenB);
  ASSERT_TRUE(a.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{100, 100, 200, 200}));
  ASSERT_TRUE(b.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{300, 100, 400, 200}));
  SetCapture(a.hwnd);
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{50, 90}, MK_LBUTTON);
  // Capture is released before anything is pumped, yet the first move must still reach window a:
  // its target is fixed when the input is sent. The point (50, 90) less the corner (100, 100)
  // gives (-50, -10).
  ReleaseCapture();
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{350, 150}, 0);
  PumpPendingMessages();
  ASSERT_EQ(seenA.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(seenA[0].lp), -50);
  EXPECT_EQ(GET_Y_LPARAM(seenA[0].lp), -10);
  ASSERT_EQ(seenB.size(), 1u);
}

TEST(MouseInput, LeaveAndHoverComeOnlyWhenAskedFor) {
  UseManualClock(true);
  LogWindow a, b;
  std::vector<Seen> seenA;
  Record(a, &seenA);
  ASSERT_TRUE(a.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 100, 100}));
  ASSERT_TRUE(b.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{200, 0, 300, 100}));
  TRACKMOUSEEVENT tme{TME_LEAVE | TME_HOVER, a.hwnd, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{10, 10}, 0);
  // The manual clock lets the default hover time run out without a real wait. The pump that
  // follows must deliver the hover before the pointer moves away.
  AdvanceTime(std::chrono::milliseconds(400));
  PumpPendingMessages();
  // Moving onto b sends a its leave message and uses up the request. Coming back therefore gives a
  // only a plain move, and the second departure gives it nothing.
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{250, 10}, 0);
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{20, 10}, 0);
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{250, 10}, 0);  // not tracked any more
  PumpPendingMessages();
  UseManualClock(false);
  std::vector<UINT> msgs;
  for (auto& s : seenA) msgs.push_back(s.msg);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEHOVER, WM_MOUSELEAVE, WM_MOUSEMOVE}));
}

TEST(MouseInput, ChildPicksTheCursorFirstAndAPressActivatesItsWindow) {
  LogWindow top, child, tip;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 100, 100}));
  ASSERT_TRUE(child.Create(top.hwnd, WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 50, 50}));
  ASSERT_TRUE(tip.Create(nullptr, WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOPMOST, RECT{200, 0, 300, 50}));
  std::vector<UINT> cursorAsks;
  // WM_SETCURSOR carries the hit-test code in its low word and the mouse message that caused it in
  // the high word. Returning true with a TRUE result ends the search for a cursor, so the default
  // arrow does not replace this one.
  child.handler = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    EXPECT_EQ(LOWORD(lp), HTCLIENT);
    cursorAsks.push_back(HIWORD(lp));
    SetCursor(LoadCursor(IDC_SIZENS));  // a split bar
    *r = TRUE;
    return true;
  };
  // With no window active at the start, an activation seen later can only come from the input sent
  // below.
  SetActiveWindow(nullptr);
  // The cursor is checked before any pump, so it has to be chosen while the input is being sent.
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{20, 20}, 0);
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_SIZENS);
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{80, 80}, 0);
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_ARROW) << "outside the child: the default arrow";
  EXPECT_EQ(GetActiveWindow(), nullptr) << "moving does not activate";
  SendMouseInput(nullptr, WM_LBUTTONDOWN, POINT{210, 10}, MK_LBUTTON);
  EXPECT_EQ(GetActiveWindow(), nullptr) << "a no-activate pop-up stays passive";
  // The press lands on the child, but activation goes to its top-level window.
  SendMouseInput(nullptr, WM_LBUTTONDOWN, POINT{20, 20}, MK_LBUTTON);
  EXPECT_EQ(GetActiveWindow(), top.hwnd);
  SendMouseInput(nullptr, WM_LBUTTONUP, POINT{20, 20}, 0);
  PumpPendingMessages();
  EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 1u);
  // The move to (80, 80) and the press on the pop-up miss the child, so three of the five inputs
  // ask it for a cursor.
  EXPECT_EQ(cursorAsks, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

// The repeat count fills bits 0 to 15 and the scan code bits 16 to 23; bit 24 marks an extended
// key, bit 30 a key that was already down and bit 31 a release. A third repeat of VK_DOWN is thus
// 0x40000000 + 0x01000000 + 0x00500000 + 3 = 0x41500003.
TEST(KeyInput, LParamCarriesRepeatScanExtendedPreviousAndTransitionBits) {
  struct Case {
    UINT msg;
    UINT vk;
    UINT repeat;
    UINT scan;
    bool extended;
    LPARAM expect;
  };
  // The release value passes through int32_t so that bit 31 is sign-extended where LPARAM has 64
  // bits.
  const Case cases[] = {
      {WM_KEYDOWN, VK_DOWN, 1, 0x50, true, 0x01500001},
      {WM_KEYDOWN, VK_DOWN, 3, 0x50, true, 0x41500003},  // held: previous-state bit
      {WM_KEYUP, VK_DOWN, 1, 0x50, true, static_cast<LPARAM>(static_cast<int32_t>(0xC1500001u))},
      {WM_KEYDOWN, VK_PROCESSKEY, 1, 0x33, false, 0x00330001},
  };
  LogWindow w;
  std::vector<Seen> seen;
  Record(w, &seen);
  ASSERT_TRUE(w.Create(nullptr, WS_POPUP | WS_VISIBLE));
  SetFocus(w.hwnd);
  for (const Case& c : cases) {
    seen.clear();
    ASSERT_TRUE(SendKeyInput(c.msg, c.vk, c.repeat, c.scan, c.extended));
    // Translating a key could queue a WM_CHAR, which is also in the recorded range and would upset
    // the count of one.
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);  // no TranslateMessage
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wp, c.vk);
    EXPECT_EQ(seen[0].lp, c.expect) << std::hex << "vk " << c.vk;
    EXPECT_EQ(HIWORD(seen[0].lp) & 0x00FF, c.scan) << "key flags word";
  }
  SendKeyInput(WM_KEYUP, VK_PROCESSKEY);
}

// Keys read from the display in one batch: the first letter opens a box that takes the
// focus, and the letters and Enter behind it must go to the box, in order.
TEST(KeyInput, KeysQueuedTogetherFollowAFocusMovedByAnEarlierOne) {
  LogWindow chart, box;
  chart.Create(nullptr, WS_POPUP | WS_VISIBLE);
  box.Create(nullptr, WS_POPUP | WS_VISIBLE);
  std::wstring chartGot, boxGot;
  chart.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_CHAR) return false;
    chartGot += static_cast<wchar_t>(wp);
    SetActiveWindow(box.hwnd);  // the first letter opens the box
    SetFocus(box.hwnd);
    return true;
  };
  box.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_CHAR) boxGot += static_cast<wchar_t>(wp);
    return m == WM_CHAR;
  };
  SetActiveWindow(chart.hwnd);
  SetFocus(chart.hwnd);
  // All the keys are queued while the chart still has the focus. They reach the box only if the
  // target of a key is looked up when its message is taken out, not when it is sent.
  for (UINT vk : {UINT('G'), UINT('B'), UINT('P'), UINT(VK_RETURN)}) {
    ASSERT_TRUE(SendKeyInput(WM_KEYDOWN, vk));
    ASSERT_TRUE(SendKeyInput(WM_KEYUP, vk));
  }
  ASSERT_TRUE(SendCharInput(L'\u00e9'));  // text from an input method
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // The character must come ahead of the keys already waiting. Otherwise the B key would be
    // taken out before 'g' had moved the focus.
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(chartGot, L"g");
  EXPECT_EQ(boxGot, L"bp\r\u00e9");
}

TEST(Cursor, ClipCursorHoldsThePointerInsideAndCursorShapesReachTheBackend) {
  RECT clip{100, 100, 200, 150};
  ASSERT_TRUE(ClipCursor(&clip));
  SetCursorPos(500, 20);
  POINT p{};
  GetCursorPos(&p);
  // The right and bottom edges of the clip are exclusive: x = 500 is held at 199, and y = 20 is
  // raised to the top edge at 100. The move to (0, 400) below ends at (100, 149) in the same way.
  EXPECT_EQ(p, (POINT{199, 100}));
  SendMouseInput(nullptr, WM_MOUSEMOVE, POINT{0, 400}, 0);
  GetCursorPos(&p);
  EXPECT_EQ(p, (POINT{100, 149}));
  RECT got{};
  GetClipCursor(&got);
  EXPECT_EQ(got, clip);
  ClipCursor(nullptr);
  SetCursorPos(500, 20);
  GetCursorPos(&p);
  EXPECT_EQ(p, (POINT{500, 20}));
  HCURSOR hand = LoadCursor(IDC_HAND);
  HCURSOR previous = SetCursor(hand);
  EXPECT_EQ(GetCursor(), hand);
  // SetCursor returns the cursor it replaces, here the hand set just before.
  EXPECT_EQ(GetCursorId(SetCursor(LoadCursor(346))), IDC_HAND);
  SetCursor(previous);
}

TEST(Clipboard, TextRoundTripsThroughTheBackend) {
  // The dash and the yen sign lie outside ASCII, so a round trip that kept only single-byte
  // characters would fail.
  ASSERT_TRUE(SetClipboardText("Bid 1.2345 — ¥"));
  std::string text;
  ASSERT_TRUE(GetClipboardText(&text));
  EXPECT_EQ(text, "Bid 1.2345 — ¥");
}

}  // namespace
