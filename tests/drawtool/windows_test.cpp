// The drawing toolbar and the two style windows as a trader uses them: the toolbar's messages to
// the main window and its pages; the line-style and text windows on a drawing of a chart fed by
// the broker stand-in, each change going into the drawing and its file at once, the Delete key
// and the delete buttons, a typed full stop; their pictures in both themes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "ctrls/XMsgBox.h"
#include "drawtool/CDlgDrawToolWnd.h"
#include "drawtool/DrawToolWindows.h"
#include "drawtool/XDrawToolEditTextWnd.h"
#include "drawtool/XDrawToolLineStyleWnd.h"
#include "drawtool/tools/Marks.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Window.h"
#include "tests/drawtool/DrawingChartEnv.h"
#include "tests/quote/QuoteWindowEnv.h"
#include "tests/support/ReferenceShot.h"

namespace {

// The shown button of that id (a message box keeps one page of buttons per button set).
kit::SWindow* ShownButton(kit::SWindow* root, int id) {
  // A null root ends the search with null, so the caller can hand over a box's root without
  // testing it first.
  if (!root) return nullptr;
  // An id match alone is not enough: a button with the same id may sit on a hidden page. A hidden
  // match is passed over and the walk goes on, depth first, through its children and siblings.
  if (root->GetID() == id && root->IsVisible(true)) return root;
  for (int i = 0; i < root->GetChildrenCount(); ++i)
    if (kit::SWindow* w = ShownButton(root->GetChild(i), id)) return w;
  return nullptr;
}

// Runs a real toolbar owned by a bare main window that only records what the toolbar sends it.
// Tests click buttons through the driver, then call Take() to compare the recorded messages with
// the expected ones.
class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    quotetest::FreshKit();
    driver_ = std::make_unique<kit::TestDriver>();
    // Only the two toolbar messages are logged, with both parameters. Each message still goes on
    // to the default procedure, so the window behaves normally.
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 800, 600, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
                                  if (msg == WM_DRAWTOOL_COMMAND || msg == WM_DRAWTOOL_NOTIFY)
                                    posted_.push_back({msg, wp, lp});
                                  return win::DefWindowProc(h, msg, wp, lp);
                                });
    // The main window is registered before the toolbar is created, so the toolbar can find it from
    // its first message on.
    AppServices::SetMainHwnd(main_);
    ASSERT_TRUE(toolbar_.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW));
    win::SendMessage(toolbar_.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(toolbar_.GetHwnd(), win::SW_SHOW);
    driver_->PumpUntilIdle();
  }
  // Also runs when an assertion in SetUp failed, hence the test of the handle. The toolbar goes
  // before its owner, and the driver goes last because the windows are still in use until then.
  void TearDown() override {
    if (toolbar_.GetHwnd()) toolbar_.DestroyWindow();
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main_);
    driver_.reset();
  }

  struct Posted {
    win::UINT msg;
    win::WPARAM wp;
    win::LPARAM lp;
    bool operator==(const Posted&) const = default;
  };
  // Pumps first so that messages still queued reach the main window, then empties the log. Each
  // call therefore returns just what arrived since the previous one, in order of arrival.
  std::vector<Posted> Take() {
    driver_->PumpUntilIdle();
    return std::exchange(posted_, {});
  }
  // The toolbar puts its own address in the first parameter of its tool messages and of the hide
  // command, and the tests compare against it.
  win::WPARAM Self() const { return reinterpret_cast<win::WPARAM>(&toolbar_); }
  kit::SWindow* Tool(int id) { return toolbar_.GetRoot()->FindChildByID(id); }

  std::unique_ptr<kit::TestDriver> driver_;
  win::HWND main_ = nullptr;
  std::vector<Posted> posted_;
  CDlgDrawToolWnd toolbar_;
};

TEST_F(Toolbar, OffersEveryKindOfTheCatalogue) {
  // Ids 10 to 66 are 57 tools, and the next loop's 100 to 142 are 43 symbols. EXPECT rather than
  // ASSERT lets one run name every missing button.
  for (int id = 10; id <= 66; ++id) EXPECT_TRUE(Tool(id)) << "no button for type " << id;
  for (int id = 100; id <= 142; ++id) EXPECT_TRUE(Tool(id)) << "no button for symbol " << id;
}

TEST_F(Toolbar, ToolsArmThroughTheMainWindowAndTheSelectionIsClearedOnRequest) {
  ASSERT_NE(Tool(35), nullptr);
  driver_->Click(Tool(35));
  // The second parameter carries the id of the armed tool, here 35.
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 35}}));
  EXPECT_TRUE(Tool(35)->IsChecked());
  EXPECT_EQ(toolbar_.GetCurrentTool(), 35);

  // The main window clears the pressed button after each command it forwards; undo re-arms.
  toolbar_.ResetSelection();
  // Releasing the button does not forget the tool: the undo click below sends 35 again although
  // nothing is pressed any more.
  EXPECT_FALSE(Tool(35)->IsChecked());
  driver_->Click(toolbar_.FindChildByName("bt_undo"));
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 35}}));

  driver_->Click(Tool(10));
  driver_->Click(toolbar_.FindChildByName("bt_select"));
  // Both clicks are collected by one Take(), so their order is checked too: tool 10 is armed, then
  // id 0 says that no tool is.
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 10}, {WM_DRAWTOOL_NOTIFY, Self(), 0}}));
  EXPECT_FALSE(Tool(10)->IsChecked());
  EXPECT_EQ(toolbar_.GetCurrentTool(), 0);

  driver_->Click(Tool(15));
  // Drops the message for tool 15, so that the next check sees the hide button's message alone.
  Take();
  driver_->Click(toolbar_.FindChildByName("bt_hide"));
  // Hiding goes out as a command with value 0, not as a tool notification. The window is hidden
  // but not destroyed, and the pressed tool is released with it.
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_COMMAND, Self(), 0}}));
  EXPECT_FALSE(win::IsWindowVisible(toolbar_.GetHwnd()));
  EXPECT_FALSE(Tool(15)->IsChecked());
}

TEST_F(Toolbar, ThePagesMakeOneGroupOfButtons) {
  driver_->Click(Tool(31));
  driver_->Click(toolbar_.FindChildByName("tab_marks"));
  ASSERT_TRUE(Tool(102)->IsVisible(true)) << "the marks page shows";
  driver_->Click(Tool(102));
  // Two messages for three clicks: changing the page sends nothing to the main window.
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 31}, {WM_DRAWTOOL_NOTIFY, Self(), 102}}));
  EXPECT_TRUE(Tool(102)->IsChecked());
  EXPECT_FALSE(Tool(31)->IsChecked()) << "the line's button is released on the other page";
  testsupport::ExpectLooksLikeReference(toolbar_, "drawtool", "toolbar_marks_white.png");
  driver_->Click(toolbar_.FindChildByName("tab_lines"));
  // Setting the theme and announcing the change are separate steps. Both come before the second
  // picture, so that the open toolbar is drawn with the new theme.
  kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");
  kit::SApplication::Get().NotifyThemeChanged();
  testsupport::ExpectLooksLikeReference(toolbar_, "drawtool", "toolbar_lines_black.png");
}

TEST_F(Toolbar, ClearingAllDrawingsAsksFirst) {
  // Button 2 cancels and button 1 confirms. Cancel goes first, on the same toolbar, so a message
  // sent without waiting for the answer shows up in the first round.
  for (int answer : {2, 1}) {
    // The answer is queued before the click that opens the box, so it can run while the box is
    // waiting. It looks for the box among the open host windows, since the test holds no pointer
    // to it.
    driver_->RunWhenIdle([&] {
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* box = dynamic_cast<XMsgBox*>(h); box && box->GetHwnd()) {
          driver_->Click(ShownButton(box->GetRoot(), answer));
          return;
        }
    });
    driver_->Click(toolbar_.FindChildByName("bt_clear"));
    // After OK the expected message is command 3 with 0 in the first parameter, not the toolbar's
    // address as in the hide command. After Cancel the list must be empty.
    const std::vector<Posted> expected =
        answer == 1 ? std::vector<Posted>{{WM_DRAWTOOL_COMMAND, 0, 3}} : std::vector<Posted>{};
    EXPECT_EQ(Take(), expected) << (answer == 1 ? "OK deletes every drawing" : "Cancel deletes nothing");
  }
}

// ---- the style windows on a chart ---------------------------------------------------------------

class StyleWindows : public drawtest::DrawingChartEnv {
 protected:
  void SetUp() override {
    DrawingChartEnv::SetUp();
    // Stands in for the colour dialog: it counts its calls, returns false as if cancelled when
    // chosen_ is negative, and otherwise hands back chosen_ as the picked colour.
    SetDrawToolColorChooser([this](win::HWND, gfx::COLORREF* colour) {
      ++chooserCalls_;
      if (chosen_ < 0) return false;
      *colour = static_cast<gfx::COLORREF>(chosen_);
      return true;
    });
  }
  void TearDown() override {
    // The chooser captures this fixture, so it is taken out before the fixture goes away.
    SetDrawToolColorChooser(nullptr);
    DrawingChartEnv::TearDown();
  }
  // Turns fractions of the plot area into pixels, cutting off decimals. In a plot at left 10, top
  // 20, 400 wide and 200 high, P(0.5, 0.25) is the point (210, 70).
  gfx::CPoint P(double fx, double fy) const {
    const gfx::CRect r = Plot();
    return gfx::CPoint(r.left + static_cast<int>(fx * r.Width()), r.top + static_cast<int>(fy * r.Height()));
  }
  // A trend line placed and then pressed on: its line-style window opens.
  CBoxTool* SelectedLine() {
    Arm(35);
    Drag(P(0.4, 0.7), P(0.6, 0.5));
    // The point (0.5, 0.6) is the middle of the line from (0.4, 0.7) to (0.6, 0.5), so the press
    // lands on the line itself. The returned pointer is not owned and is valid only while the
    // drawing exists.
    Click(P(0.5, 0.6));
    return Tools().GetTools().back().get();
  }
  // Reads the file anew on every call, so a check sees what is on disk at that moment and not what
  // the chart holds in memory.
  Json::Value SavedFirst() { return ParseJson(DataFileText())["tools"][0]["min5"][0]; }

  int chooserCalls_ = 0;
  // Wider than a colour and signed, so that -1 can mean cancelled while every colour, black (0)
  // included, stays a valid choice.
  int64_t chosen_ = -1;
};

TEST_F(StyleWindows, EveryLineStyleChangeGoesIntoTheDrawingAndItsFileAtOnce) {
  CBoxTool* line = SelectedLine();
  XDrawToolLineStyleWnd* wnd = GetLineStyleWindow();
  ASSERT_TRUE(wnd && IsLineStyleWindowVisible()) << "a press on a drawing opens its line-style window";
  EXPECT_EQ(wnd->GetTarget(), line);

  // The list index counts from 0 and the width from 1, so row 2 gives width 3. The style list
  // below has no such shift: row 3 is style 3.
  driver_->Select(wnd->FindChildByName("cb_line_size"), 2);
  EXPECT_EQ(line->GetSize(), 3);
  EXPECT_EQ(SavedFirst()["size"].asInt(), 3) << "saved when made, not at some later save";
  driver_->Select(wnd->FindChildByName("cb_line_style"), 3);
  EXPECT_EQ(line->GetStyle(), 3);
  EXPECT_EQ(SavedFirst()["style"].asInt(), 3);
  chosen_ = gfx::RGB(0, 0, 0);
  driver_->Click(wnd->FindChildByName("btn_color"));
  EXPECT_EQ(chooserCalls_, 1);
  EXPECT_EQ(line->GetColor(), 0u);
  EXPECT_EQ(SavedFirst()["color"].asUInt(), 0u) << "black is saved as black";
  chosen_ = -1;
  driver_->Click(wnd->FindChildByName("btn_color"));
  EXPECT_EQ(line->GetColor(), 0u) << "a cancelled colour dialog changes nothing";
  driver_->Click(wnd->FindChildByName("ck_lock"));
  EXPECT_TRUE(line->IsLocked());
  EXPECT_EQ(wnd->FindChildByName("ck_lock")->GetWindowText(), L"Locked");

  testsupport::ExpectLooksLikeReference(*wnd, "drawtool", "line_style_black.png");
  UseTheme("white");
  testsupport::ExpectLooksLikeReference(*wnd, "drawtool", "line_style_white.png");
  UseTheme("black");

  // The next press on the chart closes it; the drawing keeps what was chosen.
  Click(P(0.9, 0.9));
  EXPECT_FALSE(GetLineStyleWindow());
  EXPECT_EQ(line->GetSize(), 3);
  EXPECT_EQ(line->GetStyle(), 3);
}

TEST_F(StyleWindows, DeletingTheDrawingClosesItsWindowFirst) {
  CBoxTool* line = SelectedLine();
  ASSERT_TRUE(GetLineStyleWindow());
  ASSERT_EQ(GetLineStyleWindow()->GetTarget(), line);
  // Deletes while the style window still points at the line.
  Key(win::VK_DELETE);  // the chart keeps the focus while the window is open
  EXPECT_TRUE(Tools().GetTools().empty());
  EXPECT_FALSE(GetLineStyleWindow()) << "the window of a deleted drawing closes without writing into it";

  // The earlier pointer died with its drawing, so a new line is drawn for the second way of
  // deleting.
  line = SelectedLine();
  ASSERT_TRUE(GetLineStyleWindow());
  driver_->Click(GetLineStyleWindow()->FindChildByName("btn_del"));
  EXPECT_TRUE(Tools().GetTools().empty());
  EXPECT_FALSE(GetLineStyleWindow());
  // With the last drawing gone the file's text is empty, not an empty list.
  EXPECT_EQ(DataFileText(), "");
}

// A deleted drawing, its handles too, is gone from the chart at the chart's next paint, whichever
// way it goes: the Delete key, the line-style window's or the text window's delete button (from
// the windows it stayed painted until a tick or a move over the chart drew the chart again).
TEST_F(StyleWindows, ADeletedDrawingIsGoneFromTheChartsNextPaint) {
  const gfx::COLORREF ink = gfx::RGB(255, 0, 255);  // no bar, grid or line of the chart has it
  // Counts the canvas pixels that match the ink exactly. Nothing else on the chart has that
  // colour, so zero means that no part of the drawing or its handles is left.
  auto inked = [&] {
    const gfx::Surface& canvas = chart_->GetCanvas();
    int n = 0;
    for (int y = 0; y < canvas.Height(); ++y)
      for (int x = 0; x < canvas.Width(); ++x) n += canvas.GetPixel(x, y) == ink;
    return n;
  };
  // Adds up the three kinds of paint, because any of them may be the one that removes the drawing.
  auto paints = [&] { return chart_->FullPaintCount() + chart_->OverlayPaintCount() + chart_->TickPaintCount(); };
  // Each way leaves its drawing selected in the ink, its window open, then deletes it.
  struct Way {
    const char* name;
    std::function<void()> draw;
    std::function<void()> remove;
  };
  const Way ways[] = {
      {"the Delete key",
       [&] {
         SelectedLine();
         driver_->Click(GetLineStyleWindow()->FindChildByName("btn_color"));
       },
       [&] { Key(win::VK_DELETE); }},
      {"the line-style window's delete button",
       [&] {
         SelectedLine();
         driver_->Click(GetLineStyleWindow()->FindChildByName("btn_color"));
       },
       [&] { driver_->Click(GetLineStyleWindow()->FindChildByName("btn_del")); }},
      {"the text window's delete button",
       [&] {
         Arm(23);
         Click(P(0.3, 0.3));
         driver_->TypeChars(*GetTextEditor(), L"gone");
         driver_->Click(GetTextEditor()->FindChildByName("btn_color"));
         // Clicking elsewhere closes the editor and keeps the note. The double click below then
         // opens it again, so the button deletes a note that is already on the chart.
         Click(P(0.9, 0.9));
         chart_->UpdateNow();
         const gfx::CRect rect = static_cast<CTextTool*>(Tools().GetTools()[0].get())->GetTextRect();
         Mouse(win::WM_LBUTTONDBLCLK, rect.CenterPoint(), win::MK_LBUTTON);
       },
       [&] { driver_->Click(GetTextEditor()->FindChildByName("btn_del")); }},
  };
  chosen_ = static_cast<int64_t>(ink);
  for (const Way& way : ways) {
    way.draw();
    ASSERT_EQ(Tools().GetTools().size(), 1u) << way.name;
    chart_->UpdateNow();
    // Without this check the final count of zero would also pass for a drawing that never appeared
    // in the ink.
    ASSERT_GT(inked(), 0) << way.name << ": the drawing was not painted in its colour";
    // Taken after the forced paint, so that a higher count later can only come from a paint that
    // followed the deletion.
    const int before = paints();
    way.remove();
    ASSERT_TRUE(Tools().GetTools().empty()) << way.name;
    // Waits for the chart to paint by itself. Calling UpdateNow() here would hide a deletion that
    // asks for no repaint.
    if (!PumpUntil([&] { return paints() > before; })) {
      ADD_FAILURE() << way.name << ": the chart was not painted after the deletion";
      continue;
    }
    EXPECT_EQ(inked(), 0) << way.name << ": the deleted drawing is still painted on the chart";
  }
}

TEST_F(StyleWindows, ASymbolsWindowHasNoWidthOrStyle) {
  Arm(100);
  Click(P(0.5, 0.5));
  ASSERT_EQ(Tools().GetTools().size(), 1u);
  // The chart paints before the rectangle is read, so the click aims at the place where the mark
  // was drawn.
  chart_->UpdateNow();
  const gfx::CRect mark = static_cast<CSymbolTool*>(Tools().GetTools()[0].get())->GetSymbolRect();
  Click(mark.CenterPoint());
  ASSERT_TRUE(GetLineStyleWindow());
  // The width and style groups are still in the window's layout and are only hidden for a symbol;
  // the colour button stays.
  EXPECT_FALSE(GetLineStyleWindow()->FindChildByName("wnd_size")->IsVisible(true));
  EXPECT_FALSE(GetLineStyleWindow()->FindChildByName("wnd_style")->IsVisible(true));
  EXPECT_TRUE(GetLineStyleWindow()->FindChildByName("btn_color")->IsVisible(true));
}

TEST_F(StyleWindows, TheTextWindowKeepsAFullStopAsTextAndSavesSizeAndColour) {
  Arm(23);
  Click(P(0.3, 0.3));
  XDrawToolEditTextWnd* wnd = GetTextEditor();
  ASSERT_TRUE(wnd);
  // The character code of a full stop, 0x2E, is also the key code of Delete, so mixing up
  // characters and keys would delete the note. The text has three of them: inside a number, after
  // it and at the end.
  driver_->TypeChars(*wnd, L"1.08345. Done.");
  EXPECT_TRUE(GetTextEditor()) << "a full stop is text, not the delete key";
  // Row 3 is font size 18, as the checks after closing show.
  driver_->Select(wnd->FindChildByName("cb_font_size"), 3);
  ASSERT_TRUE(GetTextEditor()) << "choosing a size keeps the window";
  chosen_ = gfx::RGB(0xEF, 0x53, 0x50);
  driver_->Click(wnd->FindChildByName("btn_color"));
  ASSERT_TRUE(GetTextEditor()) << "the colour dialog keeps the window";
  testsupport::ExpectLooksLikeReference(*wnd, "drawtool", "text_black.png");
  UseTheme("white");
  testsupport::ExpectLooksLikeReference(*wnd, "drawtool", "text_white.png");
  UseTheme("black");

  // A press outside closes the window, and the checks from here on read the drawing and the file,
  // not the editor.
  Click(P(0.9, 0.9));
  EXPECT_FALSE(GetTextEditor());
  ASSERT_EQ(Tools().GetTools().size(), 1u);
  const auto* text = static_cast<CTextTool*>(Tools().GetTools()[0].get());
  EXPECT_EQ(text->GetText(), L"1.08345. Done.");
  EXPECT_EQ(text->GetFontSize(), 18);
  EXPECT_EQ(text->GetColor(), gfx::RGB(0xEF, 0x53, 0x50));
  const Json::Value saved = SavedFirst();
  // The note's text is stored under "txt", while "size" holds the font size here and the line
  // width for a trend line.
  EXPECT_EQ(saved["txt"].asString(), "1.08345. Done.");
  EXPECT_EQ(saved["size"].asInt(), 18) << "the window's size is saved when it closes";
  EXPECT_EQ(saved["color"].asUInt(), gfx::RGB(0xEF, 0x53, 0x50));
}

TEST_F(StyleWindows, TheTextWindowsDeleteButtonRemovesTheNote) {
  Arm(23);
  Click(P(0.3, 0.3));
  driver_->TypeChars(*GetTextEditor(), L"gone");
  Click(P(0.9, 0.9));
  ASSERT_EQ(Tools().GetTools().size(), 1u);
  chart_->UpdateNow();
  const gfx::CRect rect = static_cast<CTextTool*>(Tools().GetTools()[0].get())->GetTextRect();
  // The double click on the painted text reopens the editor for the stored note, which the delete
  // button then removes together with its entry in the file.
  Mouse(win::WM_LBUTTONDBLCLK, rect.CenterPoint(), win::MK_LBUTTON);
  ASSERT_TRUE(GetTextEditor());
  driver_->Click(GetTextEditor()->FindChildByName("btn_del"));
  EXPECT_FALSE(GetTextEditor());
  EXPECT_TRUE(Tools().GetTools().empty());
  EXPECT_EQ(DataFileText(), "");
}

}  // namespace
