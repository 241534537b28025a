// The keyboard search typed through the test driver: the order of the results, choosing one,
// the keys of the field and of the pop-up, the focus rules and characters handed over by the
// main window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuoteWindowEnv.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"
#include "quote/CKeyboard.h"
#include "quote/CKeyboardWizardDlg.h"

namespace {

using quotetest::AddGoods;

// One recorded message. The broadcast flag tells the two routes apart, and the defaulted
// comparison lets a test check the whole sequence, order included, in one step.
struct Sent {
  win::UINT msg;
  win::WPARAM wp;
  win::LPARAM lp;
  bool broadcast;
  bool operator==(const Sent&) const = default;
};

// Opens the search box over a small catalogue with a real main window, so that a choice can be
// seen on both of its routes: the broadcaster and the main window's message procedure. Both append
// to sent_, which therefore also shows their order.
class KeyboardSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    quotetest::FreshKit();
    // The products match "eur" in different places: at the start of a code, at the start of a web
    // name only (Eurostoxx) and in the middle of a code (GBPEUR). Changing them changes the orders
    // the tests expect.
    const quotetest::Product products[] = {
        {100001, "EURUSD", "EURUSD", "Euro / US Dollar", "1.08550", "1.08560", "1.08543"},
        {100002, "GBPEUR", "GBPEUR", "Pound / Euro", "1.16", "1.17", "1.15"},
        {100003, "EURJPY", "EURJPY", "Euro / Yen", "160.1", "160.2", "160.0"},
        {200001, "XAUUSD", "XAUUSD", "Gold", "2300.1", "2300.5", "2290.0"},
        {200002, "STOXX50", "STOXX50", "Eurostoxx 50", "4900", "4901", "4890"},
    };
    for (const auto& p : products) AddGoods(catalog_, p)->SetValue("Forex", GoodsFieldId::kGroupName);
    // Only WM_SELECT_SYMBOL is recorded here, since the window also receives ordinary messages
    // that would upset the comparison with the expected list.
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_SELECT_SYMBOL) sent_.push_back({msg, w, l, false});
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM w, win::LPARAM l) { sent_.push_back({msg, w, l, true}); });
    box_ = std::make_unique<CKeyboard>(&catalog_, &users_);
    // The field is looked up after the box has been opened, and the assertions stop SetUp before a
    // null pointer reaches the tests.
    ASSERT_NE(driver_.Open(*box_), nullptr);
    edit_ = box_->FindChildByName("et_search_code");
    ASSERT_NE(edit_, nullptr);
  }
  // The box closes first, while the main window and the broadcaster that it reports to still
  // exist. They are taken away after it, in that order.
  void TearDown() override {
    box_->DestroyWindow();
    box_.reset();
    AppServices::SetBroadcaster(nullptr);
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main_);
  }
  CKeyboardWizardDlg& Popup() { return box_->GetPopup(); }
  // Returns the codes in row order, so comparing the result checks the ranking as well as the
  // matches.
  std::vector<std::string> Codes() {
    std::vector<std::string> out;
    for (const auto& row : Popup().GetRows()) out.push_back(WideToUtf8(row.code));
    return out;
  }
  int Sel() { return Popup().GetList()->GetSel(); }
  // Sends the key straight to the pop-up's window, while driver_.Key goes through the box. Both
  // routes must act on the same list.
  void PopupKey(unsigned key) { win::SendMessage(Popup().GetHwnd(), win::WM_KEYDOWN, key, 0); }

  kit::TestDriver driver_;
  CGoodsManagerNew catalog_;
  CUserDataMgr users_;
  std::unique_ptr<CKeyboard> box_;
  kit::SWindow* edit_ = nullptr;
  win::HWND main_ = nullptr;
  std::vector<Sent> sent_;
};

TEST_F(KeyboardSearch, TypedLettersListBestMatchesFirst) {
  EXPECT_FALSE(Popup().IsShown());
  driver_.Type(edit_, L"eur");
  driver_.PumpUntilIdle();
  EXPECT_EQ(edit_->GetWindowText(true), L"EUR") << "letters are kept in upper case";
  EXPECT_TRUE(Popup().IsShown());
  EXPECT_EQ(Codes(), (std::vector<std::string>{"EURUSD", "EURJPY", "STOXX50", "GBPEUR"}))
      << "codes starting with it, then the web name Eurostoxx at 0, then the code at 3";
  EXPECT_EQ(Sel(), 0);
  EXPECT_TRUE(box_->FindChildByName("bt_clear")->IsVisible());
  EXPECT_FALSE(Popup().FindChildByName("lb_no_symbol_tips")->IsVisible());

  // The x is added to the text already there, giving EURX, which nothing matches. An X alone would
  // have found XAUUSD and STOXX50.
  driver_.TypeChars(*box_, L"x");
  driver_.PumpUntilIdle();
  EXPECT_TRUE(Codes().empty());
  EXPECT_TRUE(Popup().FindChildByName("lb_no_symbol_tips")->IsVisible()) << "no match says so";
  // With no row in the list, the search button must neither broadcast nor post a selection.
  driver_.Click(box_->FindChildByName("bt_search"));
  EXPECT_TRUE(sent_.empty()) << "nothing to choose";
}

TEST_F(KeyboardSearch, ChoosingSelectsEverywhereAndEmptiesTheField) {
  // Only EURJPY contains these letters, and the first row is selected by itself, so Enter chooses
  // 100003 without an arrow key.
  driver_.Type(edit_, L"jpy");
  driver_.PumpUntilIdle();
  driver_.Key(*box_, win::VK_RETURN);
  // The message to the main window is posted, so it is recorded only when the queue is pumped,
  // after the broadcast.
  driver_.PumpUntilIdle();
  const std::vector<Sent> expected = {{WM_SELECT_SYMBOL, 100003, 1, true}, {WM_SELECT_SYMBOL, 100003, 999, false}};
  EXPECT_EQ(sent_, expected) << "broadcast with 1, posted to the main window with 999";
  EXPECT_FALSE(Popup().IsShown());
  EXPECT_EQ(edit_->GetWindowText(true), L"");
  EXPECT_FALSE(box_->FindChildByName("bt_clear")->IsVisible());
}

TEST_F(KeyboardSearch, KeysMoveTheSelectionAndStopAtTheEnds) {
  driver_.Type(edit_, L"usd");
  driver_.PumpUntilIdle();
  ASSERT_EQ(Codes(), (std::vector<std::string>{"EURUSD", "XAUUSD"}));
  // The selection runs 0, 1 with Down here, stays at 1 on the second Down, goes to 0 with the
  // first Up and stays there on the next. One more Down returns to 1, so Enter picks the second
  // row.
  driver_.Key(*box_, win::VK_DOWN);
  EXPECT_EQ(Sel(), 1) << "Down in the field moves the list";
  PopupKey(win::VK_DOWN);
  EXPECT_EQ(Sel(), 1) << "Down in the pop-up never goes past the last row";
  PopupKey(win::VK_UP);
  PopupKey(win::VK_UP);
  EXPECT_EQ(Sel(), 0);
  PopupKey(win::VK_DOWN);
  PopupKey(win::VK_RETURN);
  driver_.PumpUntilIdle();
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_.back().wp, 200001u) << "Enter in the pop-up chooses XAUUSD";
}

TEST_F(KeyboardSearch, ClickingAResultChoosesIt) {
  driver_.Type(edit_, L"eur");
  driver_.PumpUntilIdle();
  Popup().UpdateLayout();
  // Row 1 is used because row 0 is selected from the start; choosing 0 would not show that the
  // click decided.
  ASSERT_TRUE(driver_.Select(Popup().GetList(), 1));
  driver_.PumpUntilIdle();
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_.back().wp, 100003u) << "row 1 is EURJPY";
}

TEST_F(KeyboardSearch, FocusElsewhereEmptiesTheFieldAndHidesThePopup) {
  // No code contains "gold", so XAUUSD is found through its web name.
  driver_.Type(edit_, L"gold");
  driver_.PumpUntilIdle();
  ASSERT_TRUE(Popup().IsShown());
  // The main window is neither the box nor the pop-up, so the focus counts as lost. The check runs
  // when its message is handled, which is why the test posts it and then pumps.
  win::SetFocus(main_);
  win::PostMessage(Popup().GetHwnd(), WM_SEARCH_CHECK_FOCUS, 0, 0);
  driver_.PumpUntilIdle();
  EXPECT_FALSE(Popup().IsShown());
  EXPECT_EQ(edit_->GetWindowText(true), L"");

  // Back into the field with text: the pop-up returns with the search run again.
  edit_->SetWindowText(std::wstring_view(L"XAU"));
  // The same message now has the opposite effect, because the check goes by where the focus is:
  // inside the box with text in the field, it searches again and shows the pop-up.
  win::SetFocus(box_->GetHwnd());
  win::PostMessage(Popup().GetHwnd(), WM_SEARCH_CHECK_FOCUS, 0, 0);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(Popup().IsShown());
  EXPECT_EQ(Codes(), (std::vector<std::string>{"XAUUSD"}));
}

TEST_F(KeyboardSearch, CharactersFromTheMainWindowAreLettersAndDigitsOnly) {
  // SendMessage returns after the box has handled the character, so the field can be read without
  // pumping. The # is dropped, 7 is taken, and x is put in upper case and added after it.
  win::SendMessage(box_->GetHwnd(), WM_SEARCH_TYPED_CHAR, L'#', 0);
  EXPECT_EQ(edit_->GetWindowText(true), L"");
  win::SendMessage(box_->GetHwnd(), WM_SEARCH_TYPED_CHAR, L'7', 0);
  EXPECT_EQ(edit_->GetWindowText(true), L"7");
  win::SendMessage(box_->GetHwnd(), WM_SEARCH_TYPED_CHAR, L'x', 0);
  EXPECT_EQ(edit_->GetWindowText(true), L"7X");
  EXPECT_EQ(win::SendMessage(box_->GetHwnd(), WM_QUERY_TAKES_KEYS, 0, 0), 1) << "the box keeps its characters";
}

TEST_F(KeyboardSearch, BackspaceOnTheLastCharacterHidesThePopup) {
  driver_.Type(edit_, L"e");
  driver_.PumpUntilIdle();
  ASSERT_TRUE(Popup().IsShown());
  // The key goes to the pop-up, yet it is the field's text that loses its last character; once
  // that text is empty there is nothing to search and the pop-up hides.
  PopupKey(win::VK_BACK);
  driver_.PumpUntilIdle();
  EXPECT_EQ(edit_->GetWindowText(true), L"");
  EXPECT_FALSE(Popup().IsShown());
}

}  // namespace
