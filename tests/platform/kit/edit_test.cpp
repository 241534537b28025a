/*
 * Tests the text field through typed keys, messages and calls from code. The fixture opens a host
 * with two fields and records every notice of the first, so tests can check the order of notices
 * as well as count the changes. Input from the driver passes through the window and its focus,
 * while SSendMessage goes straight to the field; both ways must edit and notify alike.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace kit {
namespace {

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
    edit = host.FindChildByName2<SEdit>("e");
    ASSERT_NE(edit, nullptr);
    // Subscribed at the field itself, so notices of the second field do not get in.
    edit->SubscribeEvent(EVT_RE_NOTIFY, [this](EventArgs* e) {
      notes.push_back(static_cast<EventRENotify*>(e)->iNotify);
      return true;
    });
  }
  void TearDown() override { host.DestroyWindow(); }
  // Counts from the start of the test, so the expected numbers add up over all steps before.
  int Changes() const { return static_cast<int>(std::count(notes.begin(), notes.end(), EN_CHANGE)); }

  TestDriver driver;
  SHostWnd host{R"(<SOUI size="300,60"><root layout="vbox">
      <edit name="e" height="26"/><edit name="other" height="26"/></root></SOUI>)"};
  SEdit* edit = nullptr;
  std::vector<int> notes;
};

TEST_F(EditTest, TypingEditsAndNotifiesEachChange) {
  driver.Type(edit, L"abc");
  EXPECT_EQ(edit->GetWindowText(), L"abc");
  EXPECT_EQ(Changes(), 3);
  // Typing first gives the field the focus, so this notice comes before any change.
  EXPECT_EQ(notes.front(), EN_SETFOCUS);
  driver.Key(host, win::VK_LEFT);
  // The caret stands between "b" and "c": Backspace takes "b", and Delete then takes "c". With the
  // three typed letters that makes five changes.
  driver.Key(host, win::VK_BACK);
  EXPECT_EQ(edit->GetWindowText(), L"ac");
  driver.Key(host, win::VK_DELETE);
  EXPECT_EQ(edit->GetWindowText(), L"a");
  driver.Key(host, win::VK_DELETE);  // nothing after the caret: no change, no notice
  EXPECT_EQ(Changes(), 5);
  // Tab hands the focus to the second field.
  driver.Key(host, win::VK_TAB);
  EXPECT_EQ(notes.back(), EN_KILLFOCUS);
}

TEST_F(EditTest, NumberModeRefusesKeystrokesBeyondTheDecimalLimit) {
  edit->SetNumberMode(true, 2);
  // Each keystroke is judged alone and a refused one is skipped: in "1.2.3" the second point is
  // dropped and the 3 still follows, giving "1.23". A minus is refused, a leading point is not.
  struct Case { const wchar_t* typed; const wchar_t* result; } cases[] = {
      {L"12.345", L"12.34"}, {L"1.2.3", L"1.23"}, {L"a1b", L"1"}, {L"-5", L"5"}, {L".5", L".5"},
  };
  for (auto& c : cases) {
    edit->SetWindowText(L"");
    driver.Type(edit, c.typed);
    EXPECT_EQ(edit->GetWindowText(), c.result) << "typed " << WToUtf8(c.typed);
  }
  edit->SetNumberMode(true, 0);
  edit->SetWindowText(L"");
  driver.Type(edit, L"7.5");
  EXPECT_EQ(edit->GetWindowText(), L"75") << "no decimal point with zero places";
}

TEST_F(EditTest, APasteIntoANumberEditIsCutToItsDecimalsWithTheCaretAfterIt) {
  // Unlike typing, a paste is cut as a whole: with no decimals "100.5" becomes "100", where typed
  // keys would leave "1005". Decimals already there count, so "4567" after "1.08" keeps only 456.
  // A paste that would push out existing digits changes nothing.
  struct Case {
    const char* name;
    int decimals;
    const wchar_t* before;
    int selStart, selEnd;  // -1: the end
    const char* clipboard;
    const wchar_t* after;
  } cases[] = {
      {"a price with more decimals", 5, L"", 0, 0, "1.2345678", L"1.23456"},
      {"over the whole text, with white space around", 5, L"1.00000", 0, -1, " 1.234567\n", L"1.23456"},
      {"after the decimals typed so far", 5, L"1.08", -1, -1, "4567", L"1.08456"},
      {"points take no decimals", 0, L"", 0, 0, "100.5", L"100"},
      {"a price that fits", 5, L"", 0, 0, "1.2", L"1.2"},
      {"no number", 2, L"7", 0, -1, "abc", L"7"},
      {"in front of digits it would push out", 2, L"1.23", 0, 0, "4.567", L"1.23"},
  };
  for (const Case& c : cases) {
    edit->SetNumberMode(true, c.decimals);
    edit->SetWindowText(c.before);
    // The click gives the focus and also places the caret, so the selection has to be set after
    // it.
    driver.Click(edit);
    edit->SetSel(c.selStart, c.selEnd);
    ASSERT_TRUE(win::SetClipboardText(c.clipboard));
    // Control is held through real key input, so that it counts as down when V arrives; it is
    // released again before the next case.
    win::SendKeyInput(win::WM_KEYDOWN, win::VK_CONTROL);
    driver.Key(host, 'V');
    win::SendKeyInput(win::WM_KEYUP, win::VK_CONTROL);
    driver.PumpUntilIdle();
    EXPECT_EQ(edit->GetWindowText(), c.after) << c.name;
    // Where the paste is refused the text stays, and the caret is not checked.
    if (std::wstring(c.after) != c.before) {
      EXPECT_EQ(edit->GetCaret(), static_cast<int>(std::wstring(c.after).size())) << c.name << ": the caret";
    }
  }
}

TEST_F(EditTest, UpperCasePasswordAndMaxLength) {
  edit->SetAttribute("upperCase", "1");
  edit->SetAttribute("maxLength", "4");
  driver.Type(edit, L"abcdef");
  EXPECT_EQ(edit->GetWindowText(), L"ABCD");
  edit->SetAttribute("password", "1");
  // The mask changes only what is shown; the text itself stays readable for the program.
  EXPECT_EQ(edit->GetDisplayText(), L"****");
  EXPECT_EQ(edit->GetWindowText(), L"ABCD");
}

TEST_F(EditTest, SelectionReplaceAndTextFromCode) {
  edit->SetWindowText(L"hello world");
  EXPECT_EQ(Changes(), 1) << "text set from code notifies";
  edit->SetWindowText(L"hello world");
  EXPECT_EQ(Changes(), 1) << "the same text again does not";
  // The end is exclusive: 6..11 covers "world".
  edit->SetSel(6, 11);
  edit->ReplaceSel(L"there");
  EXPECT_EQ(edit->GetWindowText(), L"hello there");
  edit->SelectAll();
  static const wchar_t kNew[] = L"x";
  bool handled = false;
  // The message carries a pointer to wide text and replaces the selection, here everything,
  // leaving the caret after the new text.
  edit->SSendMessage(EM_REPLACESEL, 0, reinterpret_cast<win::LPARAM>(kNew), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(edit->GetWindowText(), L"x");
  EXPECT_EQ(edit->GetCaret(), 1);
  edit->SetErrorState(true);
  EXPECT_EQ(edit->StateIndex(), 4);
}

TEST_F(EditTest, ForwardedKeysEditLikeTypedOnes) {
  bool handled = false;
  edit->SSendMessage(win::WM_CHAR, L'7', 0, &handled);
  EXPECT_TRUE(handled);
  // The handled flag may be left out by the sender.
  edit->SSendMessage(win::WM_CHAR, L'8', 0);
  edit->SSendMessage(win::WM_KEYDOWN, win::VK_BACK, 0);
  EXPECT_EQ(edit->GetWindowText(), L"7");
  // Two characters and one Backspace, each with its own notice.
  EXPECT_EQ(Changes(), 3);
}

TEST_F(EditTest, ReadOnlyAndDisabledIgnoreTyping) {
  edit->SetAttribute("readOnly", "1");
  driver.Type(edit, L"abc");
  EXPECT_EQ(edit->GetWindowText(), L"");
  edit->SetAttribute("readOnly", "0");
  edit->EnableWindow(false);
  driver.Type(edit, L"abc");
  EXPECT_EQ(edit->GetWindowText(), L"");
}

TEST_F(EditTest, APressGivesTheWindowTheKeyboard) {
  SHostWnd other(R"(<SOUI size="100,40"><root><edit name="e2" pos="0,0,-0,-0"/></root></SOUI>)");
  ASSERT_NE(driver.Open(other), nullptr);
  driver.Click(edit);
  ASSERT_EQ(host.GetFocus(), edit);
  driver.Click(other.FindChildByName("e2"));
  EXPECT_EQ(win::GetFocus(), other.GetHwnd());
  // Aimed at no window: the character goes to the one that has the keyboard.
  win::SendCharInput(L'x');
  driver.PumpUntilIdle();
  EXPECT_EQ(other.FindChildByName("e2")->GetWindowText(), L"x");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), EN_KILLFOCUS) << "the first window's field lost the keyboard with it";
  EXPECT_EQ(host.GetFocus(), nullptr);
  // Only the window is given the keyboard; the host remembers which field had it.
  win::SetFocus(host.GetHwnd());
  driver.PumpUntilIdle();
  EXPECT_EQ(host.GetFocus(), edit) << "and gets it back with the window";
  EXPECT_EQ(notes.back(), EN_SETFOCUS);
  other.DestroyWindow();
}

TEST_F(EditTest, MultiLineEditsTakeEnterAndMoveBetweenLines) {
  driver.Type(edit, L"ab");
  // Enter arrives as a carriage return; multi-line fields store it as a line feed.
  driver.TypeChars(host, L"\r");
  EXPECT_EQ(edit->GetWindowText(), L"ab") << "a single-line field refuses new lines";
  edit->SetAttribute("multiLines", "1");
  edit->SetWindowText(L"");
  driver.Type(edit, L"abc\rde");
  EXPECT_EQ(edit->GetWindowText(), L"abc\nde");
  // In "abc\nde" the caret starts at 6, column 2 of the second line. Up gives 2, End gives 3, Down
  // wants column 3 but "de" ends at 6, and Home goes to 4, just after the line feed.
  driver.Key(host, win::VK_UP);
  EXPECT_EQ(edit->GetCaret(), 2) << "same column on the line above";
  driver.Key(host, win::VK_END);
  EXPECT_EQ(edit->GetCaret(), 3);
  driver.Key(host, win::VK_DOWN);
  EXPECT_EQ(edit->GetCaret(), 6) << "the line below is shorter: its end";
  driver.Key(host, win::VK_HOME);
  EXPECT_EQ(edit->GetCaret(), 4);
  host.PaintAll();  // paints selection, lines and caret without fault
}

TEST_F(EditTest, ObjattrGivesEditsTheirDefaults) {
  // The layout gives this field only a name and a height, so its padding and skin come from the
  // defaults for its class.
  EXPECT_EQ(edit->GetAttribute("padding"), "4,2,4,2");
  EXPECT_NE(edit->GetSkin(), nullptr);
}

}  // namespace
}  // namespace kit
